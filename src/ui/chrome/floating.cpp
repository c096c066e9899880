// Floating panels: windows inside the main window, each holding one panel group.
#include <cmath>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void floating_windows(AppState& st) {
  auto& fl = st.workspace.docking.floating;
  for (std::size_t i = 0; i < fl.size(); ++i) {
    FloatingWindow& f = fl[i];
    // Position, size and collapse are forced from the stored FloatingWindow every frame. A user's
    // drag shows up only as this frame's differing pos and size, which are queued below as
    // commands rather than written into f.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(f.x), static_cast<float>(f.y)), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(f.width), static_cast<float>(f.height)), ImGuiCond_Always);
    ImGui::SetNextWindowCollapsed(f.collapsed, ImGuiCond_Always);
    bool keep = true;
    // The title follows the selected panel, while "###floating" + i ties the window ID to the
    // index alone.
    const std::string title = std::string(title_of(f.group.panels[f.group.selected])) + "###floating" + std::to_string(i);
    const bool open = ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    st.regions["floating:" + std::to_string(i)] = Rect{pos.x, pos.y, size.x, size.y};
    if (open) dock_group(st, f.group, "floating/" + std::to_string(i), ImGui::GetContentRegionAvail().y);
    // A collapse toggled by the user is queued for the group's first panel.
    if (ImGui::IsWindowCollapsed() != f.collapsed) later(st, "window.panel.collapse", Json{{"panel", f.group.panels[0]}});
    ImGui::End();
    // A move takes precedence over a resize in the same frame. A resize is ignored while
    // collapsed, and differences of 0.5 or less count as none.
    if (std::abs(pos.x - f.x) > 0.5 || std::abs(pos.y - f.y) > 0.5)
      later(st, "window.panel.layout", Json{{"action", {{"type", "MoveFloating"}, {"window", i}, {"x", pos.x}, {"y", pos.y}}}});
    else if (!f.collapsed && (std::abs(size.x - f.width) > 0.5 || std::abs(size.y - f.height) > 0.5))
      later(st, "window.panel.layout", Json{{"action", {{"type", "ResizeWindow"}, {"window", i}, {"width", size.x}, {"height", size.y}}}});
    // The close is queued with the index the window has in this frame.
    if (!keep) later(st, "window.panel.layout", Json{{"action", {{"type", "CloseWindow"}, {"window", i}}}});
  }
}

}  // namespace pellix::ui::parts
