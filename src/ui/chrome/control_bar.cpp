// The Control bar: what is selected, with its fill and stroke (each opening a colour picker), its
// stroke weight and its opacity. Ranges and units come from stroke.set's and transparency.set's
// schemas.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

// In color.cpp.

namespace {

// A number field for one parameter of a command: typed and entered (or left), the value, brought
// into the schema's range, runs the command as one undo step.
void number_control(AppState& st, const char* label, const char* command, const char* name, double value,
                    const std::string& region) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  const Range range = param_range(spec);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(72);
  ImGui::InputDouble((std::string("##") + name).c_str(), &value, 0, 0, unit_format(spec, "%.4g").c_str());
  record(st, region);
  if (ImGui::IsItemDeactivatedAfterEdit() && std::isfinite(value))
    later(st, command, Json{{name, std::clamp(value, range.lo, range.hi)}});
}

}  // namespace

void control_bar(AppState& st, const Rect& r) {
  if (begin_fixed("##control", r)) {
    auto* d = st.active();
    if (!d || st.home) {
      ImGui::TextDisabled("No document");
    } else {
      SelectionSummary& s = summary(st, *d);
      ImGui::AlignTextToFramePadding();
      if (s.count == 0) ImGui::TextUnformatted("No Selection");
      else if (s.count == 1) ImGui::TextUnformatted(s.kind.c_str());
      else ImGui::Text("%zu objects", s.count);
      if (s.count > 0) {
        ImGui::SameLine(160);
        paint_square(st, s, false, "controlBar:fill");
        ImGui::SameLine();
        paint_square(st, s, true, "controlBar:stroke");
        ImGui::SameLine(0, 16);
        number_control(st, "Stroke:", "stroke.set", "width", s.stroke_width, "controlBar:strokeWidth");
        ImGui::SameLine(0, 16);
        number_control(st, "Opacity:", "transparency.set", "opacity", s.opacity, "controlBar:opacity");
      }
    }
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
