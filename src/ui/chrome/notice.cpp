// A notice over the canvas, until it is dismissed.
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void notice(AppState& st) {
  // An empty string means no notice; pressing OK empties it, which hides the window from the next
  // frame on.
  if (st.notice.empty()) return;
  const Rect& c = st.canvas_rect;
  // The pivot (0.5, 0) centres the window on the canvas and hangs it 16 below the canvas's top
  // edge.
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(c.x + c.w / 2), static_cast<float>(c.y + 16)), ImGuiCond_Always, ImVec2(0.5f, 0));
  if (ImGui::Begin("##notice", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(st.notice.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("OK")) st.notice.clear();
    record(st, "notice");
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
