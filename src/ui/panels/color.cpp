// The Color panel: the fill and stroke proxies, a saturation/brightness field with a hue bar,
// sliders for the chosen colour model and a hex field; and the colour squares with a picker popup
// that Properties and the Control bar show. Colours go to paint.setFill or paint.setStroke; a drag
// is one undo step, from the press to the release.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "doc/color_convert.h"
#include "engine/catalogue.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

namespace {

using Shown = SelectionSummary::Paint;

// A paint as a colour editor follows it.
struct Source {
  Shown paint = Shown::None;
  std::optional<doc::Color> color;
  friend bool operator==(const Source&, const Source&) = default;
};

Source fill_of(const SelectionSummary& s) { return {s.fill_paint, s.fill}; }
Source stroke_of(const SelectionSummary& s) { return {s.stroke_paint, s.stroke}; }

// New art's paint, which the proxies show while nothing is selected.
Source source_of(const doc::Paint& p) {
  if (const doc::SolidPaint* s = p.solid()) return {Shown::Color, s->color};
  if (p.gradient()) return {Shown::Gradient, std::nullopt};
  if (p.pattern()) return {Shown::Pattern, std::nullopt};
  return {};
}

// Hue, saturation and brightness, each 0..1.
struct Hsv {
  float h = 0, s = 0, v = 1;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};

// A change made by dragging: an undo group from the press to the release makes the whole drag one
// undo step, and Escape takes back what it did so far.
class DragStep {
 public:
  // A group opened by someone else stays theirs: the drag's changes join it.
  void press(AppState& st) {
    state_ = st.session.group ? State::Joined : State::Open;
    if (state_ == State::Open) later(st, "edit.undoGroup.begin");
  }
  void release(AppState& st) {
    if (state_ == State::Open) later(st, "edit.undoGroup.end");
    state_ = State::Idle;
  }
  void cancel(AppState& st) {
    if (state_ == State::Open) later(st, "edit.undoGroup.end", Json{{"cancel", true}});
    state_ = State::Cancelled;
  }
  bool busy() const { return state_ != State::Idle; }                 // pressed, not yet let go
  bool live() const { return busy() && state_ != State::Cancelled; }  // its changes apply

 private:
  enum class State : std::uint8_t { Idle, Open, Joined, Cancelled };
  State state_ = State::Idle;
};

bool about_equal(const doc::Color& a, const doc::Color& b, float tolerance) {
  if (a.model != b.model) return false;
  for (std::size_t i = 0; i < a.v.size(); ++i)
    if (std::abs(a.v[i] - b.v[i]) > tolerance) return false;
  return true;
}

// What a colour editor shows: the colour in its model's space, and as HSV, which keeps the hue of
// a grey and the saturation of black for the picker.
struct ColorEditing {
  doc::Color color = doc::Color::rgb(1, 1, 1);
  Hsv hsv;
  std::optional<Source> followed;  // what the selection showed when last taken
  DragStep drag;
  char hex[16] = "";
  bool hex_active = false;

  void set_color(const doc::Color& c) {
    color = c;
    const doc::Color rgb = doc::convert(c, doc::ColorModel::Rgb);
    float h = 0, s = 0, v = 0;
    ImGui::ColorConvertRGBtoHSV(rgb.v[0], rgb.v[1], rgb.v[2], h, s, v);
    if (s > 0 && v > 0) hsv.h = h;
    if (v > 0) hsv.s = s;
    hsv.v = v;
  }
  void set_hsv(const Hsv& to, doc::ColorModel space) {
    hsv = to;
    float r = 0, g = 0, b = 0;
    ImGui::ColorConvertHSVtoRGB(std::min(to.h, 0.9999f), to.s, to.v, r, g, b);
    color = doc::convert(doc::Color::rgb(r, g, b), space);
  }
  // Takes the selection's colour when it changed, unless a drag is under way (the selection
  // follows the drag a frame behind) or it is the colour shown, give or take rounding.
  void follow(const Source& src, doc::ColorModel space) {
    if (color.model != space) set_color(doc::convert(color, space));
    if (drag.busy() || followed == src) return;
    followed = src;
    if (!src.color) return;
    const doc::Color shown = doc::convert(*src.color, space);
    if (!about_equal(shown, color, 1.f / 512)) set_color(shown);
  }
};

// The colour form paint.setFill and paint.setStroke take, in the colour's own model.
Json color_param(const doc::Color& c) {
  auto unit = [](float x) { return static_cast<double>(std::clamp(x, 0.f, 1.f)); };
  switch (c.model) {
    case doc::ColorModel::Gray: return Json{{"gray", unit(c.v[0])}};
    case doc::ColorModel::Cmyk:
      return Json{{"c", unit(c.v[0])}, {"m", unit(c.v[1])}, {"y", unit(c.v[2])}, {"k", unit(c.v[3])}};
    default: {
      const doc::Color rgb = doc::convert(c, doc::ColorModel::Rgb);
      return Json::array({unit(rgb.v[0]), unit(rgb.v[1]), unit(rgb.v[2])});
    }
  }
}

void apply(AppState& st, bool stroke, const Json& color) {
  later(st, stroke ? "paint.setStroke" : "paint.setFill", Json{{"color", color}});
}

// "#rrggbb", "rrggbb" or the short "#rgb"; nullopt for anything else.
std::optional<doc::Color> parse_hex(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
  if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return std::nullopt;
  const unsigned long v = std::stoul(text, nullptr, 16);
  return doc::Color::rgb(static_cast<float>((v >> 16) & 0xff) / 255, static_cast<float>((v >> 8) & 0xff) / 255,
                         static_cast<float>(v & 0xff) / 255);
}

ImU32 im_color(const doc::Color& c) {
  float rgb[3];
  to_floats(c, rgb);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(rgb[0], rgb[1], rgb[2], 1));
}

// A paint drawn in a square: its colour; no paint as white crossed by a red line; mixed as bands
// of several colours; a gradient and a pattern by their look.
void draw_paint(ImDrawList* dl, ImVec2 a, ImVec2 b, const Source& p) {
  const float w = b.x - a.x, h = b.y - a.y;
  switch (p.paint) {
    case Shown::Color: dl->AddRectFilled(a, b, im_color(*p.color)); break;
    case Shown::None:
      dl->AddRectFilled(a, b, IM_COL32_WHITE);
      dl->AddLine(ImVec2(a.x + 1, b.y - 1), ImVec2(b.x - 1, a.y + 1), IM_COL32(220, 30, 30, 255), 2);
      break;
    case Shown::Mixed: {
      const ImU32 bands[3] = {IM_COL32(196, 92, 92, 255), IM_COL32(96, 168, 104, 255), IM_COL32(88, 120, 196, 255)};
      for (int i = 0; i < 3; ++i)
        dl->AddRectFilled(ImVec2(a.x + w * i / 3, a.y), ImVec2(a.x + w * (i + 1) / 3, b.y), bands[i]);
      break;
    }
    case Shown::Gradient:
      dl->AddRectFilledMultiColor(a, b, IM_COL32_WHITE, IM_COL32_BLACK, IM_COL32_BLACK, IM_COL32_WHITE);
      break;
    case Shown::Pattern:
      dl->AddRectFilled(a, b, IM_COL32(230, 230, 230, 255));
      for (int i = 0; i < 4; ++i)
        for (int j = (i % 2); j < 4; j += 2)
          dl->AddRectFilled(ImVec2(a.x + w * i / 4, a.y + h * j / 4), ImVec2(a.x + w * (i + 1) / 4, a.y + h * (j + 1) / 4),
                            IM_COL32(120, 120, 120, 255));
      break;
  }
  dl->AddRect(a, b, IM_COL32(20, 20, 20, 255));
}

// A stroke proxy: the paint as a thick frame around the background.
void draw_stroke_paint(ImDrawList* dl, ImVec2 a, ImVec2 b, const Source& p) {
  draw_paint(dl, a, b, p);
  const float inset = std::max(4.f, (b.x - a.x) * 0.3f);
  const ImVec2 ia(a.x + inset, a.y + inset), ib(b.x - inset, b.y - inset);
  dl->AddRectFilled(ia, ib, ImGui::GetColorU32(ImGuiCol_WindowBg, 1));
  dl->AddRect(ia, ib, IM_COL32(20, 20, 20, 255));
}

// The saturation/brightness field and the hue bar beside it, recorded as `prefix` "field" and
// "hueBar". Reports whether either was pressed, changed the colour or let go this frame.
struct PickerUse {
  bool pressed = false, changed = false, released = false;
};

PickerUse hsv_picker(AppState& st, const std::string& prefix, Hsv& c, float width, float height) {
  PickerUse use;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bar = 14, gap = 6;
  const float fw = std::max(40.f, width - bar - gap);
  const ImVec2 m = ImGui::GetIO().MousePos;
  auto track = [&] {
    use.pressed |= ImGui::IsItemActivated();
    use.released |= ImGui::IsItemDeactivated();
  };
  Hsv to = c;
  const ImVec2 f0 = ImGui::GetCursorScreenPos(), f1(f0.x + fw, f0.y + height);
  ImGui::InvisibleButton("##field", ImVec2(fw, height));
  record(st, prefix + "field");
  track();
  if (ImGui::IsItemActive()) {
    to.s = std::clamp((m.x - f0.x) / fw, 0.f, 1.f);
    to.v = 1 - std::clamp((m.y - f0.y) / height, 0.f, 1.f);
  }
  ImGui::SameLine(0, gap);
  const ImVec2 b0 = ImGui::GetCursorScreenPos(), b1(b0.x + bar, b0.y + height);
  ImGui::InvisibleButton("##hue", ImVec2(bar, height));
  record(st, prefix + "hueBar");
  track();
  if (ImGui::IsItemActive()) to.h = std::clamp((m.y - b0.y) / height, 0.f, 1.f);
  if (!(to == c)) {
    c = to;
    use.changed = true;
  }

  float r = 0, g = 0, b = 0;
  ImGui::ColorConvertHSVtoRGB(std::min(c.h, 0.9999f), 1, 1, r, g, b);
  const ImU32 hue = ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1));
  dl->AddRectFilledMultiColor(f0, f1, IM_COL32_WHITE, hue, hue, IM_COL32_WHITE);
  dl->AddRectFilledMultiColor(f0, f1, IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0), IM_COL32_BLACK, IM_COL32_BLACK);
  const ImVec2 at(f0.x + c.s * fw, f0.y + (1 - c.v) * height);
  dl->AddCircle(at, 5, IM_COL32_BLACK, 12, 2);
  dl->AddCircle(at, 4, IM_COL32_WHITE, 12, 1);
  static const ImU32 spectrum[7] = {IM_COL32(255, 0, 0, 255),   IM_COL32(255, 255, 0, 255), IM_COL32(0, 255, 0, 255),
                                    IM_COL32(0, 255, 255, 255), IM_COL32(0, 0, 255, 255),   IM_COL32(255, 0, 255, 255),
                                    IM_COL32(255, 0, 0, 255)};
  for (int i = 0; i < 6; ++i) {
    const float y0 = b0.y + height * i / 6, y1 = b0.y + height * (i + 1) / 6;
    dl->AddRectFilledMultiColor(ImVec2(b0.x, y0), ImVec2(b1.x, y1), spectrum[i], spectrum[i], spectrum[i + 1],
                                spectrum[i + 1]);
  }
  const float y = b0.y + c.h * height;
  dl->AddRect(ImVec2(b0.x - 2, y - 2), ImVec2(b1.x + 2, y + 2), IM_COL32_WHITE, 0, 0, 2);
  return use;
}

// The picker, applying as it is dragged: one undo step from the press to the release.
void picker(AppState& st, ColorEditing& e, const std::string& prefix, bool stroke, doc::ColorModel space, float width,
            float height) {
  Hsv hsv = e.hsv;
  const PickerUse use = hsv_picker(st, prefix, hsv, width, height);
  if (use.pressed) e.drag.press(st);
  if (use.changed && e.drag.live()) {
    e.set_hsv(hsv, space);
    apply(st, stroke, color_param(e.color));
  }
  if (e.drag.live() && ImGui::IsKeyPressed(keys::Escape, false)) {
    e.drag.cancel(st);
    e.followed.reset();  // show the colour the drag took back
  }
  if (use.released) e.drag.release(st);
}

// The hex field; a valid value typed and entered (or left) is applied as one undo step.
void hex_field(AppState& st, ColorEditing& e, const std::string& region, bool stroke, const Source& src, float width) {
  if (!e.hex_active) {
    // Empty while the selection shows no one colour.
    const bool shown = src.color || e.drag.busy();
    std::snprintf(e.hex, sizeof e.hex, "%s", shown ? doc::color_hex(e.color).c_str() : "");
  }
  ImGui::SetNextItemWidth(width);
  const bool entered = ImGui::InputText("##hex", e.hex, sizeof e.hex,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                                            ImGuiInputTextFlags_CharsNoBlank);
  record(st, region);
  e.hex_active = ImGui::IsItemActive();
  if ((entered || ImGui::IsItemDeactivatedAfterEdit()) && e.hex[0] != '\0') {
    if (auto c = parse_hex(e.hex)) {
      const std::string hex = doc::color_hex(*c);
      if (!src.color || doc::color_hex(*src.color) != hex) {
        e.set_color(doc::convert(*c, e.color.model));
        apply(st, stroke, Json(hex));
      }
    } else {
      st.fail_status("Enter a color as six hex digits, such as #ff8000");
    }
    e.hex_active = false;
  }
}

// ---- the Color panel ----

enum class Model : std::uint8_t { Gray, Rgb, Hsb, Cmyk };

struct ModelInfo {
  const char* name;
  int count;
  std::array<const char*, 4> labels, keys, formats;
  std::array<float, 4> max;
};

// The components of each model in the units people use: 0..255 for RGB, degrees of hue and
// percentages for the others.
constexpr std::array<ModelInfo, 4> kModels = {{
    {"Grayscale", 1, {"K"}, {"gray"}, {"%.4g%%"}, {100}},
    {"RGB", 3, {"R", "G", "B"}, {"red", "green", "blue"}, {"%.0f", "%.0f", "%.0f"}, {255, 255, 255}},
    {"HSB", 3, {"H", "S", "B"}, {"hue", "saturation", "brightness"}, {"%.4g\xC2\xB0", "%.4g%%", "%.4g%%"}, {360, 100, 100}},
    {"CMYK", 4, {"C", "M", "Y", "K"}, {"cyan", "magenta", "yellow", "black"}, {"%.4g%%", "%.4g%%", "%.4g%%", "%.4g%%"},
     {100, 100, 100, 100}},
}};

const ModelInfo& info(Model m) { return kModels[static_cast<std::size_t>(m)]; }

doc::ColorModel space_of(Model m) {
  switch (m) {
    case Model::Gray: return doc::ColorModel::Gray;
    case Model::Cmyk: return doc::ColorModel::Cmyk;
    default: return doc::ColorModel::Rgb;
  }
}

std::array<float, 4> components(Model m, const ColorEditing& e) {
  const doc::Color& c = e.color;
  switch (m) {
    case Model::Gray: return {c.v[0] * 100, 0, 0, 0};
    case Model::Rgb: return {c.v[0] * 255, c.v[1] * 255, c.v[2] * 255, 0};
    case Model::Hsb: return {e.hsv.h * 360, e.hsv.s * 100, e.hsv.v * 100, 0};
    case Model::Cmyk: return {c.v[0] * 100, c.v[1] * 100, c.v[2] * 100, c.v[3] * 100};
  }
  return {};
}

// Sets the colour from the model's components.
void set_components(Model m, ColorEditing& e, const std::array<float, 4>& v) {
  switch (m) {
    case Model::Gray: e.set_color(doc::Color::gray(v[0] / 100)); break;
    case Model::Rgb: e.set_color(doc::Color::rgb(v[0] / 255, v[1] / 255, v[2] / 255)); break;
    case Model::Hsb: e.set_hsv({v[0] / 360, v[1] / 100, v[2] / 100}, doc::ColorModel::Rgb); break;
    case Model::Cmyk: e.set_color(doc::Color::cmyk(v[0] / 100, v[1] / 100, v[2] / 100, v[3] / 100)); break;
  }
}

struct ColorPanelState {
  std::optional<Model> chosen;  // else the document's colour mode
  ColorEditing edit;
  std::array<DragStep, 4> sliders;
};

// The title of a command as the catalogue gives it, with its shortcut.
std::string title_of_command(const char* id) {
  const engine::CommandRecord* c = engine::Catalogue::get().find(id);
  if (!c) return id;
  return c->shortcut.empty() ? c->title : c->title + " (" + c->shortcut + ")";
}

void tooltip(const std::string& text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

constexpr const char* kSelectFirst = "Select objects to paint them";

// The fill and stroke squares, the active one in front; a click on the one behind brings it forward.
void proxies(AppState& st, const Source& fill, const Source& stroke, bool stroke_active) {
  const float size = 30, offset = 16;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImVec2 fill_at = o, stroke_at(o.x + offset, o.y + offset);
  // The front one first: of overlapping items the first laid out takes the pointer.
  for (int pass = 0; pass < 2; ++pass) {
    const bool is_stroke = (pass == 0) == stroke_active;
    ImGui::SetCursorScreenPos(is_stroke ? stroke_at : fill_at);
    if (ImGui::InvisibleButton(is_stroke ? "##stroke" : "##fill", ImVec2(size, size)) && is_stroke != stroke_active)
      later(st, "paint.toggleActive");
    record(st, is_stroke ? "color:stroke" : "color:fill");
    const Source& shown = is_stroke ? stroke : fill;
    tooltip(std::string(is_stroke ? "Stroke: " : "Fill: ") + paint_text(shown.paint, shown.color));
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto draw_fill = [&] { draw_paint(dl, fill_at, ImVec2(fill_at.x + size, fill_at.y + size), fill); };
  auto draw_stroke = [&] { draw_stroke_paint(dl, stroke_at, ImVec2(stroke_at.x + size, stroke_at.y + size), stroke); };
  if (stroke_active) {
    draw_fill();
    draw_stroke();
  } else {
    draw_stroke();
    draw_fill();
  }
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(size + offset, size + offset));
}

}  // namespace

std::string paint_text(Shown paint, const std::optional<doc::Color>& color) {
  switch (paint) {
    case Shown::Color: return color ? doc::color_hex(*color) : "None";
    case Shown::Gradient: return "Gradient";
    case Shown::Pattern: return "Pattern";
    case Shown::Mixed: return "Mixed";
    case Shown::None: break;
  }
  return "None";
}

void color_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  ColorPanelState& cs = panel_state<ColorPanelState>(st, "color");
  const SelectionSummary& s = summary(st, *d);
  const bool selected = s.count > 0;
  const bool stroke_active = st.session.paint.stroke_active;
  const Source fill = selected ? fill_of(s) : source_of(st.session.paint.fill);
  const Source stroke = selected ? stroke_of(s) : source_of(st.session.paint.stroke);
  const Source& active = stroke_active ? stroke : fill;
  const Model model = cs.chosen.value_or(d->doc->color_mode == "Cmyk" ? Model::Cmyk : Model::Rgb);
  const doc::ColorModel space = space_of(model);
  ColorEditing& e = cs.edit;
  const bool sliding = std::any_of(cs.sliders.begin(), cs.sliders.end(), [](const DragStep& g) { return g.busy(); });
  if (!sliding) e.follow(active, space);

  // The proxies, and what paints them.
  proxies(st, fill, stroke, stroke_active);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::BeginDisabled(!selected);
  if (ImGui::SmallButton("None")) later(st, "paint.none", Json{{"target", stroke_active ? "stroke" : "fill"}});
  record(st, "color:none");
  tooltip(selected ? title_of_command("paint.none") : kSelectFirst);
  ImGui::SameLine();
  if (ImGui::SmallButton("Default")) later(st, "paint.default");
  record(st, "color:default");
  tooltip(selected ? title_of_command("paint.default") : kSelectFirst);
  ImGui::SameLine();
  if (ImGui::SmallButton("Swap")) later(st, "paint.swap");
  record(st, "color:swap");
  tooltip(selected ? title_of_command("paint.swap") : kSelectFirst);
  ImGui::EndDisabled();
  ImGui::Text("%s: %s", stroke_active ? "Stroke" : "Fill", paint_text(active.paint, active.color).c_str());
  ImGui::EndGroup();

  // The model.
  ImGui::SetNextItemWidth(110);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  st.regions["color:model"] = Rect{at.x, at.y, 110, ImGui::GetFrameHeight()};
  if (ImGui::BeginCombo("##model", info(model).name)) {
    for (std::size_t i = 0; i < kModels.size(); ++i) {
      if (ImGui::Selectable(kModels[i].name, static_cast<Model>(i) == model)) {
        cs.chosen = static_cast<Model>(i);
        e.set_color(doc::convert(e.color, space_of(*cs.chosen)));
      }
      record(st, std::string("color:model:") + kModels[i].name);
    }
    ImGui::EndCombo();
  }

  ImGui::BeginDisabled(!selected);
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  picker(st, e, "color:", stroke_active, space, width, 110);
  ImGui::EndGroup();
  if (!selected) tooltip(kSelectFirst);

  // The model's components: a slider and a number each.
  const ModelInfo& m = info(model);
  const float number_w = 58, label_w = 18;
  for (int i = 0; i < m.count; ++i) {
    ImGui::PushID(i);
    std::array<float, 4> v = components(model, e);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m.labels[i]);
    ImGui::SameLine(label_w + ImGui::GetStyle().WindowPadding.x);
    ImGui::SetNextItemWidth(std::max(40.f, ImGui::GetContentRegionAvail().x - number_w - ImGui::GetStyle().ItemSpacing.x));
    float slid = v[i];
    const bool moved = ImGui::SliderFloat("##slider", &slid, 0, m.max[i], "", ImGuiSliderFlags_NoInput);
    record(st, std::string("color:") + m.keys[i] + "Slider");
    DragStep& drag = cs.sliders[static_cast<std::size_t>(i)];
    if (ImGui::IsItemActivated()) drag.press(st);
    if (moved && drag.live()) {
      v[i] = std::clamp(slid, 0.f, m.max[i]);
      set_components(model, e, v);
      apply(st, stroke_active, color_param(e.color));
    }
    if (drag.live() && ImGui::IsKeyPressed(keys::Escape, false)) {
      drag.cancel(st);
      e.followed.reset();
    }
    if (ImGui::IsItemDeactivated()) drag.release(st);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(number_w);
    float typed = components(model, e)[static_cast<std::size_t>(i)];
    ImGui::InputFloat("##value", &typed, 0, 0, m.formats[i]);
    record(st, std::string("color:") + m.keys[i]);
    if (ImGui::IsItemDeactivatedAfterEdit() && std::isfinite(typed)) {
      v = components(model, e);
      v[i] = std::clamp(typed, 0.f, m.max[i]);
      const doc::Color before = e.color;
      set_components(model, e, v);
      if (!about_equal(before, e.color, 1e-6f)) apply(st, stroke_active, color_param(e.color));
    }
    ImGui::PopID();
  }

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("#");
  ImGui::SameLine(label_w + ImGui::GetStyle().WindowPadding.x);
  hex_field(st, e, "color:hex", stroke_active, active, 90);
  ImGui::EndDisabled();
}

void paint_square(AppState& st, const SelectionSummary& s, bool stroke, const std::string& region) {
  struct PopupState {
    std::string region;  // the square whose popup is open
    ColorEditing edit;
  };
  PopupState& ps = panel_state<PopupState>(st, "colorPopup");
  const Source src = stroke ? stroke_of(s) : fill_of(s);
  const float size = ImGui::GetFrameHeight();
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + size, a.y + size);
  ImGui::PushID(region.c_str());
  if (ImGui::InvisibleButton("##square", ImVec2(size, size))) {
    ps.region = region;
    ps.edit = ColorEditing{};
    ImGui::OpenPopup("##picker");
  }
  record(st, region);
  tooltip(std::string(stroke ? "Stroke: " : "Fill: ") + paint_text(src.paint, src.color));
  if (stroke) draw_stroke_paint(ImGui::GetWindowDrawList(), a, b, src);
  else draw_paint(ImGui::GetWindowDrawList(), a, b, src);
  if (ImGui::BeginPopup("##picker")) {
    ColorEditing& e = ps.edit;
    e.follow(src, doc::ColorModel::Rgb);
    picker(st, e, region + ":", stroke, doc::ColorModel::Rgb, 200, 120);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("#");
    ImGui::SameLine();
    hex_field(st, e, region + ":hex", stroke, src, 90);
    ImGui::EndPopup();
  } else if (ps.region == region && ps.edit.drag.busy()) {
    ps.edit.drag.release(st);  // closed during a drag: what it did so far stays, as one step
  }
  ImGui::PopID();
}

}  // namespace pellix::ui::parts
