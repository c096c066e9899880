// The Properties panel: the document when nothing is selected; else the selection's transform and
// appearance. Ranges and units come from the schemas of the commands the fields run.
#include <algorithm>
#include <string>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

// In color.cpp.

namespace {

struct PropertiesState {
  double angle = 0;  // the last rotation typed
};

// A fill or stroke square that opens a colour picker, with what it shows in words.
void paint_row(AppState& st, const SelectionSummary& s, bool stroke) {
  paint_square(st, s, stroke, stroke ? "properties:stroke" : "properties:fill");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%-7s %s", stroke ? "Stroke" : "Fill",
              stroke ? paint_text(s.stroke_paint, s.stroke).c_str() : paint_text(s.fill_paint, s.fill).c_str());
}

}  // namespace

void properties_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  SelectionSummary& s = summary(st, *d);
  if (s.count == 0) {
    ImGui::TextUnformatted("Document");
    ImGui::Separator();
    const View& v = st.view_of(*d);
    if (v.artboard < d->doc->artboards.size()) {
      const auto& a = d->doc->artboards[v.artboard];
      ImGui::Text("Artboard: %s", a.name.c_str());
      ImGui::Text("W: %.2f pt   H: %.2f pt", a.width, a.height);
    }
    ImGui::Text("Units: %s", d->doc->units.c_str());
    ImGui::Text("Artboards: %zu", d->doc->artboards.size());
    return;
  }
  ImGui::Text("%s%s", s.count == 1 ? s.kind.c_str() : (std::to_string(s.count) + " objects").c_str(), "");
  ImGui::Separator();
  ImGui::TextUnformatted("Transform");
  if (s.bounds) {
    double vals[4] = {s.bounds->x0, s.bounds->y0, s.bounds->width(), s.bounds->height()};
    const char* names[4] = {"X", "Y", "W", "H"};
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      ImGui::PushID(i);
      ImGui::SetNextItemWidth(90);
      const std::string format = unit_format(engine::param_spec("object.setBounds", keys[i]), "%.2f");
      ImGui::InputDouble(names[i], &vals[i], 0, 0, format.c_str());
      record(st, std::string("properties:") + keys[i]);
      if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "object.setBounds", Json{{keys[i], vals[i]}, {"reference", 0}});
      ImGui::PopID();
      if (i % 2 == 0) ImGui::SameLine(130);
    }
  }
  double& angle = panel_state<PropertiesState>(st, "properties").angle;
  ImGui::SetNextItemWidth(90);
  ImGui::InputDouble("Rotate", &angle, 0, 0, unit_format(engine::param_spec("object.rotate", "angle"), "%.1f").c_str());
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "object.rotate", Json{{"angle", angle}});
  // Quick actions: with several objects selected, the alignment buttons.
  if (s.count >= 2) {
    ImGui::Separator();
    ImGui::TextUnformatted("Align");
    align_quick_actions(st);
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Appearance");
  paint_row(st, s, false);
  paint_row(st, s, true);
  double width = s.stroke_width;
  const engine::ParamSpec* width_spec = engine::param_spec("stroke.set", "width");
  const Range weights = param_range(width_spec);
  ImGui::SetNextItemWidth(90);
  ImGui::InputDouble("Stroke weight", &width, 0, 0, unit_format(width_spec, "%.2f").c_str());
  record(st, "properties:strokeWidth");
  if (ImGui::IsItemDeactivatedAfterEdit())
    later(st, "stroke.set", Json{{"width", std::clamp(width, weights.lo, weights.hi)}});
  // A slider needs both ends: a percentage's when the schema leaves one open.
  const engine::ParamSpec* opacity_spec = engine::param_spec("transparency.set", "opacity");
  const Range opacities = param_range(opacity_spec, {0, 100});
  float opacity = static_cast<float>(s.opacity);
  ImGui::SetNextItemWidth(140);
  ImGui::SliderFloat("Opacity", &opacity, static_cast<float>(opacities.lo), static_cast<float>(opacities.hi),
                     unit_format(opacity_spec, "%.0f").c_str());
  record(st, "properties:opacity");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "transparency.set", Json{{"opacity", opacity}});
}

}  // namespace pellix::ui::parts
