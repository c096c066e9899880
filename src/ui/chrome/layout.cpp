// Helpers every part of the chrome lays itself out with.
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void record(AppState& st, const std::string& name) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  st.regions[name] = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

bool begin_fixed(const char* name, const Rect& r, ImGuiWindowFlags extra) {
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)));
  return ImGui::Begin(name, nullptr, kFixed | extra);
}

}  // namespace pellix::ui::parts
