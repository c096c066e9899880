// The Transform panel: the selection's box at the chosen reference point, its size, angle and
// shear, in the document's units. A value typed and committed (Enter, Tab or a click elsewhere)
// runs one command, which is one undo step.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "doc/units.h"
#include "engine/catalogue.h"
#include "engine/turned_bounds.h"
#include "geom/affine.h"
#include "geom/node_bounds.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

namespace {

// The selection measured as object.setBounds measures it: the drawn box (the outlines, or with
// their strokes under Use Preview Bounds) in the frame turned by the objects' common angle.
struct Measure {
  const void* doc = nullptr;
  const void* sel = nullptr;
  bool preview = false;
  std::size_t count = 0;
  std::optional<geom::Rect> box;  // in the turned frame
  double angle = 0;               // degrees, counter-clockwise
};

struct TransformState {
  std::optional<int> reference;  // 0 top left … 4 centre … 8 bottom right
  bool linked = false;           // a new width or height keeps the proportions
  double shear = 0;
  Measure measure;
};

// The angle a rotated object's bounding box keeps; 0 for one never rotated.
double box_angle(const doc::Node& n) {
  const Json* a = n.ext_field("bbox_angle");
  return a && a->is_number() ? a->get<double>() : 0;
}

void measure(Measure& m, const engine::OpenDocument& d, bool preview) {
  if (m.doc == d.doc.get() && m.sel == d.selection.get() && m.preview == preview) return;
  m = Measure{d.doc.get(), d.selection.get(), preview};
  const auto& ids = d.selection->objects;
  m.count = ids.size();
  // Objects turned alike keep their turned box; any other mix is measured along the page.
  std::optional<double> common;
  for (doc::NodeId id : ids)
    if (const doc::Node* n = d.doc->find(id)) {
      const double a = box_angle(*n);
      if (common && std::abs(*common - a) > 1e-9) {
        common = 0;
        break;
      }
      common = a;
    }
  m.angle = common.value_or(0);
  m.box = engine::turned_bounds(*d.doc, ids, m.angle, preview);
}

// Where reference point `r` of the measured box lies on the page.
doc::Point reference_on_page(const Measure& m, int r) {
  const geom::Rect& b = *m.box;
  const doc::Point p{b.x0 + (r % 3) / 2.0 * b.width(), b.y0 + (r / 3) / 2.0 * b.height()};
  return geom::rotation(m.angle).apply(p);
}

// A frame-sized button drawn by `draw` into its rectangle; true when clicked.
template <class Draw>
bool icon_button(const char* id, float size, Draw draw) {
  const bool pressed = ImGui::InvisibleButton(id, ImVec2(size, size));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemActive()) dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_ButtonActive), 3);
  else if (ImGui::IsItemHovered()) dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3);
  draw(dl, a, b);
  return pressed;
}

void tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Nine small squares on a box's corners, edges and centre; the chosen one filled.
void reference_picker(AppState& st, TransformState& s) {
  constexpr float kCell = 14;
  const ImU32 line = ImGui::GetColorU32(ImGuiCol_TextDisabled), mark = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRect(ImVec2(origin.x + kCell / 2, origin.y + kCell / 2),
                                      ImVec2(origin.x + kCell * 2.5f, origin.y + kCell * 2.5f), line);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  for (int i = 0; i < 9; ++i) {
    if (i % 3) ImGui::SameLine();
    ImGui::PushID(i);
    const bool chosen = s.reference == i;
    if (icon_button("##reference", kCell, [&](ImDrawList* dl, ImVec2 a, ImVec2 b) {
          const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
          const ImVec2 lo(c.x - 3, c.y - 3), hi(c.x + 3, c.y + 3);
          if (chosen) dl->AddRectFilled(lo, hi, mark);
          else {
            dl->AddRectFilled(lo, hi, ImGui::GetColorU32(ImGuiCol_FrameBg));
            dl->AddRect(lo, hi, mark);
          }
        }))
      s.reference = i;
    record(st, "transform:reference:" + std::to_string(i));
    tooltip("Reference Point");
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// Two links of a chain; joined while proportions are kept.
void link_button(AppState& st, TransformState& s) {
  const float size = ImGui::GetFrameHeight();
  const bool on = s.linked;
  if (icon_button("##link", size, [&](ImDrawList* dl, ImVec2 a, ImVec2 b) {
        const ImU32 col = ImGui::GetColorU32(on ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        const float cx = (a.x + b.x) / 2, h = b.y - a.y;
        dl->AddRect(ImVec2(cx - 3, a.y + h * 0.15f), ImVec2(cx + 3, a.y + h * 0.45f), col, 2);
        dl->AddRect(ImVec2(cx - 3, a.y + h * 0.55f), ImVec2(cx + 3, a.y + h * 0.85f), col, 2);
        if (on) dl->AddLine(ImVec2(cx, a.y + h * 0.35f), ImVec2(cx, a.y + h * 0.65f), col, 1.5f);
      }))
    s.linked = !s.linked;
  record(st, "transform:link");
  tooltip(on ? "Proportions Kept" : "Constrain Width and Height Proportions");
}

// A triangle and its mirror image across a line, side by side along x or along y.
void flip_icon(ImDrawList* dl, ImVec2 a, ImVec2 b, bool horizontal) {
  const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text), dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  const float w = b.x - a.x, h = b.y - a.y;
  auto at = [&](float u, float v) { return horizontal ? ImVec2(a.x + u * w, a.y + v * h) : ImVec2(a.x + v * w, a.y + u * h); };
  dl->AddLine(at(0.5f, 0.15f), at(0.5f, 0.85f), dim);
  dl->AddTriangleFilled(at(0.42f, 0.3f), at(0.42f, 0.7f), at(0.15f, 0.7f), col);
  dl->AddTriangle(at(0.58f, 0.3f), at(0.58f, 0.7f), at(0.85f, 0.7f), col);
}

}  // namespace

void transform_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  TransformState& s = panel_state<TransformState>(st, "transform");
  if (!s.reference) s.reference = static_cast<int>(engine::param_default("object.setBounds", "reference", 4).get<double>());
  const auto& prefs = st.session.preferences;
  measure(s.measure, *d, prefs.flag("usePreviewBounds"));
  const Measure& m = s.measure;
  const int ref = *s.reference;
  const LengthUnit unit = length_unit(*d->doc);
  const std::string length = length_format(unit);

  reference_picker(st, s);
  ImGui::SameLine(0, 12);

  const bool measured = m.count > 0 && m.box;
  const doc::Point at = measured ? reference_on_page(m, ref) : doc::Point{};
  const Json origin = Json::array({at.x, at.y});
  ImGui::BeginDisabled(!measured);
  // Two columns of fields share what the picker leaves, with room for their labels and the link.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float label_w = ImGui::CalcTextSize("W").x + style.ItemInnerSpacing.x;
  const float field = std::max(48.f, (ImGui::GetContentRegionAvail().x - 2 * label_w - ImGui::GetFrameHeight() -
                                      2 * style.ItemSpacing.x) / 2);
  ImGui::BeginGroup();
  struct Field {
    const char* label;
    const char* key;
    double points;
  };
  const Field fields[4] = {{"X", "x", at.x},
                           {"W", "width", measured ? m.box->width() : 0},
                           {"Y", "y", at.y},
                           {"H", "height", measured ? m.box->height() : 0}};
  for (int i = 0; i < 4; ++i) {
    const Field& f = fields[i];
    if (i % 2) ImGui::SameLine();
    double shown = f.points / unit.points;
    ImGui::SetNextItemWidth(field);
    ImGui::InputDouble(f.label, &shown, 0, 0, length.c_str());
    record(st, std::string("transform:") + f.key);
    if (ImGui::IsItemDeactivatedAfterEdit() && std::isfinite(shown)) {
      Json p{{f.key, shown * unit.points}, {"reference", ref}};
      if (i % 2) p["proportional"] = s.linked;
      later(st, "object.setBounds", std::move(p));
    }
    if (i == 1) {
      ImGui::SameLine();
      link_button(st, s);
    }
  }
  ImGui::EndGroup();

  const float angle_label = ImGui::CalcTextSize("Angle").x + style.ItemInnerSpacing.x;
  const float angle_field = std::max(48.f, (ImGui::GetContentRegionAvail().x - 2 * angle_label - style.ItemSpacing.x) / 2);
  double angle = m.angle;
  ImGui::SetNextItemWidth(angle_field);
  ImGui::InputDouble("Angle", &angle, 0, 0, unit_format(engine::param_spec("object.rotate", "angle"), "%.2f").c_str());
  record(st, "transform:angle");
  tooltip("Rotate");
  // The angle is the box's own: typing one turns the selection to it about the reference point.
  if (ImGui::IsItemDeactivatedAfterEdit() && std::isfinite(angle))
    later(st, "object.rotate", Json{{"angle", angle}, {"absolute", true}, {"origin", origin}});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(angle_field);
  ImGui::InputDouble("Shear", &s.shear, 0, 0, unit_format(engine::param_spec("object.shear", "angle"), "%.2f").c_str());
  record(st, "transform:shear");
  tooltip("Shear by an angle about the reference point");
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    if (std::isfinite(s.shear) && s.shear != 0)
      later(st, "object.shear", Json{{"angle", s.shear}, {"axis", "horizontal"}, {"origin", origin}});
    s.shear = 0;
  }

  const float icon = ImGui::GetFrameHeight();
  if (icon_button("##flipHorizontal", icon, [](ImDrawList* dl, ImVec2 a, ImVec2 b) { flip_icon(dl, a, b, true); }))
    later(st, "object.reflect", Json{{"axis", "vertical"}, {"origin", origin}});
  record(st, "transform:flipHorizontal");
  tooltip("Flip Horizontal");
  ImGui::SameLine();
  if (icon_button("##flipVertical", icon, [](ImDrawList* dl, ImVec2 a, ImVec2 b) { flip_icon(dl, a, b, false); }))
    later(st, "object.reflect", Json{{"axis", "horizontal"}, {"origin", origin}});
  record(st, "transform:flipVertical");
  tooltip("Flip Vertical");
  ImGui::EndDisabled();

  // The commands scale strokes and corners as these preferences say.
  ImGui::Separator();
  bool strokes = prefs.flag("scaleStrokes"), corners = prefs.flag("scaleCorners");
  if (ImGui::Checkbox("Scale Strokes & Effects", &strokes))
    later(st, "prefs.set", Json{{"key", "scaleStrokes"}, {"value", strokes}});
  record(st, "transform:scaleStrokes");
  if (ImGui::Checkbox("Scale Corners", &corners))
    later(st, "prefs.set", Json{{"key", "scaleCorners"}, {"value", corners}});
  record(st, "transform:scaleCorners");
}

}  // namespace pellix::ui::parts
