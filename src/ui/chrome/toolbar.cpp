// The toolbar: one slot per tool group, each with its flyout.
#include <string>

#include "tools/tool.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void toolbar(AppState& st, const Rect& r) {
  if (begin_fixed("##toolbar", r)) {
    // The tools wait for a document: on the Home screen they are shown disabled.
    const bool idle = st.home || !st.active();
    ImGui::BeginDisabled(idle);
    // One slot per group; the slot shows the group's last chosen tool, and its flyout (right-click,
    // or a press held on the slot) the whole group.
    const auto& list = tools::tool_list();
    const int cols = r.w > kToolbarW ? 2 : 1;
    int i = 0;
    for (std::size_t k = 0; k < list.size();) {
      const int group = list[k].group;
      std::size_t end = k;
      while (end < list.size() && list[end].group == group) ++end;
      auto slot = st.toolbar_slots.find(group);
      const tools::ToolInfo* shown = &list[k];
      if (slot != st.toolbar_slots.end())
        if (const auto* t = tools::find_tool(slot->second)) shown = t;
      const bool current = st.tool == shown->id;
      if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      const std::string label = std::string(shown->title).substr(0, 2) + "##tool" + std::to_string(group);
      if (ImGui::Button(label.c_str(), ImVec2(26, 24))) later(st, "tool.select", Json{{"tool", shown->id}});
      if (current) ImGui::PopStyleColor();
      record(st, std::string("tool:") + shown->id);
      const std::string popup = "##flyout" + std::to_string(group);
      if (end - k > 1) {
        // The flyout mark in the slot's corner.
        const ImVec2 b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(b.x - 2, b.y - 6), ImVec2(b.x - 2, b.y - 2), ImVec2(b.x - 6, b.y - 2),
                                                     rgb(0xd0, 0xd0, 0xd0));
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right) ||
            (ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] > 0.4f && !ImGui::IsPopupOpen(popup.c_str())))
          ImGui::OpenPopup(popup.c_str());
      }
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        later(st, "$toolOptions", Json(shown->id));
      if (ImGui::IsItemHovered()) {
        std::string tip = shown->title;
        if (*shown->shortcut) tip += std::string(" (") + shown->shortcut + ")";
        ImGui::SetTooltip("%s", tip.c_str());
      }
      if (ImGui::BeginPopup(popup.c_str())) {
        for (std::size_t j = k; j < end; ++j) {
          if (ImGui::MenuItem(list[j].title, *list[j].shortcut ? list[j].shortcut : nullptr, st.tool == list[j].id))
            later(st, "tool.select", Json{{"tool", list[j].id}});
          record(st, std::string("flyout:") + list[j].id);
        }
        ImGui::EndPopup();
      }
      if (++i % cols != 0) ImGui::SameLine();
      k = end;
    }
    ImGui::EndDisabled();
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
