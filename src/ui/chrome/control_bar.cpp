// The Control bar: what is selected, with its paint, stroke weight and opacity.
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void control_bar(AppState& st, const Rect& r) {
  if (begin_fixed("##control", r)) {
    auto* d = st.active();
    if (!d || st.home) {
      ImGui::TextDisabled("No document");
    } else {
      SelectionSummary& s = summary(st, *d);
      if (s.count == 0) ImGui::TextUnformatted("No Selection");
      else if (s.count == 1) ImGui::TextUnformatted(s.kind.c_str());
      else ImGui::Text("%zu objects", s.count);
      if (s.count > 0) {
        ImGui::SameLine(160);
        float fill[3] = {0, 0, 0}, stroke[3] = {0, 0, 0};
        if (s.fill) to_floats(*s.fill, fill);
        if (s.stroke) to_floats(*s.stroke, stroke);
        ImGui::ColorButton("Fill##control", ImVec4(fill[0], fill[1], fill[2], s.fill ? 1.f : 0.f));
        ImGui::SameLine();
        ImGui::ColorButton("Stroke##control", ImVec4(stroke[0], stroke[1], stroke[2], s.stroke ? 1.f : 0.f));
        ImGui::SameLine();
        ImGui::Text("Stroke: %.2f pt   Opacity: %.0f%%", s.stroke_width, s.opacity);
      }
    }
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
