#pragma once
// What the parts of the frame share: the chrome (src/ui/chrome/), the panels (src/ui/panels/) and
// the frame's own steps (src/ui/frame/). Included only by them; frame.cpp puts the parts in order.
#include <imgui.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/color.h"
#include "engine/schema.h"
#include "geom/bounds.h"
#include "ui/app_state.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

constexpr double kControlBarH = 30, kTabsH = 26, kStatusH = 22, kToolbarW = 40;

inline ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

// A command chosen by a widget, run after the frame's widgets are laid out.
inline void later(AppState& st, std::string id, Json params = Json::object()) {
  st.invocations.emplace_back(std::move(id), std::move(params));
}

// Remembers where the last item was laid out, for scripts and tests that point at the chrome.
void record(AppState& st, const std::string& name);

constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
// A window that fills `r` and stays there; call ImGui::End whatever it returns.
bool begin_fixed(const char* name, const Rect& r, ImGuiWindowFlags extra = 0);

// The selection's paint and bounds as the Control bar and the panels show them, worked out again
// only when the document or the selection changed.
struct SelectionSummary {
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::size_t count = 0;
  std::optional<geom::Rect> bounds;
  // What the fill and the stroke show across the selection, a group standing for what it holds:
  // one colour (then in `fill`, `stroke`), no paint, a gradient, a pattern, or mixed when the
  // objects differ.
  enum class Paint : std::uint8_t { None, Color, Gradient, Pattern, Mixed };
  Paint fill_paint = Paint::None, stroke_paint = Paint::None;
  std::optional<doc::Color> fill, stroke;
  double stroke_width = 1, opacity = 100;
  std::string kind;  // of the first object: "Rectangle", "Ellipse", "Group"…
};
SelectionSummary& summary(AppState& st, engine::OpenDocument& d);
// A colour as the toolkit's colour widgets take it (RGB, 0..1), and back as "#rrggbb".
void to_floats(const doc::Color& c, float out[3]);
std::string hex_of(const float c[3]);

// Widgets for a command's parameters, shaped by its schema.
struct Range {
  double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
};
// The range a parameter's schema gives; an end it leaves open comes from `fallback` (unbounded
// unless given).
Range param_range(const engine::ParamSpec* spec, Range fallback = {});
Range param_range(std::string_view command, std::string_view name, Range fallback = {});
// A printf format for a number with the parameter's unit ("%.2f pt", "%.0f%%").
std::string unit_format(const engine::ParamSpec* spec, const char* number_format);
// Edits `value` with the widget the parameter's type calls for: a combo for an Enum, a whole
// number clamped to the range for an Integer, a checkbox for a Bool, a number clamped to the range
// with its unit for a Number or a Length. False (and nothing drawn) when the parameter or the value's
// kind calls for none of them, so that the caller draws its generic widget. `choosing` is set
// while the combo's list is open.
bool param_field(AppState& st, const engine::ParamSpec& spec, const std::string& label, const std::string& region,
                 Json& value, bool* choosing = nullptr);

// A value dragged live: the first change opens an undo group, each change runs its command and the
// release closes the group, so that the drag is one undo step; Escape puts it back.
struct LiveEdit {
  std::string field;
  bool open = false, cancelled = false;
};
// Call right after a widget that edits live; `queue` queues the widget's command.
template <class Fn>
void live_edit(AppState& st, LiveEdit& e, const std::string& field, bool changed, Fn&& queue) {
  const bool active = ImGui::IsItemActive();
  if (active && e.field != field) e = LiveEdit{field};
  const bool mine = e.field == field;
  if (mine && e.cancelled) {
    if (!active) e = LiveEdit{};
    return;
  }
  if (mine && e.open && ImGui::IsKeyPressed(keys::Escape)) {
    later(st, "edit.undoGroup.end", Json{{"cancel", true}});
    e.open = false;
    e.cancelled = true;
    return;
  }
  if (changed) {
    if (active && !e.open) {
      later(st, "edit.undoGroup.begin");
      e.open = true;
    }
    queue();
  }
  if (mine && !active) {
    if (e.open) later(st, "edit.undoGroup.end");
    e = LiveEdit{};
  }
}

// A text field whose typing is taken when it ends (Enter, Tab or a click elsewhere). `typing`
// keeps what was typed while the field is active, so that it is not lost when another widget takes
// the focus in the frame the typing ends. The text once the typing ends; nothing while typing,
// when unchanged or when abandoned with Escape.
struct TypedField {
  std::string region, text;
};
std::optional<std::string> typed_field(AppState& st, TypedField& typing, const char* label, const std::string& region,
                                       const std::string& shown, const char* hint, float width);

// A paint square of the selection's fill or stroke that opens the colour picker (the Properties
// panel, the Control bar), and a paint as words ("#ff8800", "None", "Mixed").
void paint_square(AppState& st, const SelectionSummary& s, bool stroke, const std::string& region);
std::string paint_text(SelectionSummary::Paint paint, const std::optional<doc::Color>& color);

// Lengths in the document's units, as the panels show them; the commands take points.
struct LengthUnit {
  double points = 1;  // points per unit
  std::string abbreviation = "pt";
};
LengthUnit length_unit(const doc::Document& d);
// A printf format for a length in `u` ("%.3f mm"); points and pixels need fewer places.
std::string length_format(const LengthUnit& u);

// Panels.
// The state a panel keeps between frames: one T per panel id, made on first use.
template <class T>
T& panel_state(AppState& st, const std::string& panel) {
  auto& slot = st.panel_states[panel];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}
void panel_contents(AppState& st, const std::string& id);
const char* title_of(const std::string& id);
void properties_panel(AppState& st);
// The alignment buttons Properties shows with several objects selected (aligning as the Align
// panel's Align To says).
void align_quick_actions(AppState& st);
void layers_panel(AppState& st);
void color_panel(AppState& st);
void swatches_panel(AppState& st);
void stroke_panel(AppState& st);
void gradient_panel(AppState& st);
void transparency_panel(AppState& st);
void appearance_panel(AppState& st);
void graphic_styles_panel(AppState& st);
void transform_panel(AppState& st);
void align_panel(AppState& st);
void artboards_panel(AppState& st);
void info_panel(AppState& st);
void doc_info_panel(AppState& st);
void navigator_panel(AppState& st);
void history_panel(AppState& st);
void magic_wand_panel(AppState& st);
void attributes_panel(AppState& st);
void anchor_inspector_panel(AppState& st);
void parametric_shape_panel(AppState& st);

// The chrome, top to bottom; each lays itself out in the rectangle it is given.
double menu_bar(AppState& st);  // its height
void control_bar(AppState& st, const Rect& r);
void document_tabs(AppState& st, const Rect& r);
void toolbar(AppState& st, const Rect& r);
// One dock group (docked or floating): its tabs, and the selected panel unless minimized.
void dock_group(AppState& st, PanelGroup& g, const std::string& where, float height);
void dock_side(AppState& st, const std::string& side, double x_edge, double top, double height);
double dock_extent(const Workspace& w, const std::vector<DockColumn>& cols);
void floating_windows(AppState& st);
void home_screen(AppState& st, const Rect& r);
void canvas_area(AppState& st, const Rect& r);
void status_bar(AppState& st, const Rect& r);
void dialog_window(AppState& st);
void notice(AppState& st);

// The frame's own steps.
void apply_input(AppState& st);   // synthetic input into the toolkit's input
void shortcuts(AppState& st);     // the chords the frame knows
void settle_screenshots(AppState& st);
void settle_input_requests(AppState& st);

}  // namespace pellix::ui::parts

namespace pellix::ui {
// Answers the open dialog with one of its buttons; the result of what the button did.
Result<Json> answer_dialog(AppState& st, const std::string& button);
}  // namespace pellix::ui
