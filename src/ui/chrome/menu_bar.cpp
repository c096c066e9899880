// The menu bar: the top-level menus, each filled from the menu tree while it is open.
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

void menu_items(AppState& st, const Json& items) {
  for (const auto& it : items) {
    const std::string label = it["label"].get<std::string>();
    if (it.contains("items")) {
      if (ImGui::BeginMenu(label.c_str())) {
        menu_items(st, it["items"]);
        ImGui::EndMenu();
      }
      continue;
    }
    const std::string shortcut = it.value("shortcut", std::string());
    const bool checked = it.value("checked", false);
    const std::string id = label + "##" + it["id"].get<std::string>() + it["params"].dump();
    if (ImGui::MenuItem(id.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), checked, it["enabled"].get<bool>()))
      later(st, it["id"].get<std::string>(), it["params"]);
    if (!it["enabled"].get<bool>() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) &&
        it["disabled_reason"].is_string())
      ImGui::SetTooltip("%s", it["disabled_reason"].get<std::string>().c_str());
  }
}

}  // namespace

double menu_bar(AppState& st) {
  double h = 0;
  // Menus are opaque: the art must not show through their text.
  ImVec4 popup = ImGui::GetStyleColorVec4(ImGuiCol_PopupBg);
  popup.w = 1;
  ImGui::PushStyleColor(ImGuiCol_PopupBg, popup);
  if (ImGui::BeginMainMenuBar()) {
    // The tree is worked out only while a menu is open (enabled states cost a catalogue pass).
    static const char* tops[] = {"File", "Edit", "Object", "Type", "Select", "Effect", "View", "Window", "Help", "Commands"};
    std::optional<Json> tree;
    const float bar_h = ImGui::GetWindowSize().y;
    for (const char* top : tops) {
      // A menu taller than the window scrolls below the menu bar instead of covering it.
      ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(100.f, st.size.height - bar_h - 8)));
      if (ImGui::BeginMenu(top)) {
        if (!tree) tree = menu_tree(st);
        for (const auto& m : *tree)
          if (m["label"] == top) menu_items(st, m["items"]);
        ImGui::EndMenu();
      }
      record(st, std::string("menu:") + top);
    }
    // The size limit of a menu that stayed closed is not left for the next window.
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
    h = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
  }
  ImGui::PopStyleColor();
  st.regions["menuBar"] = Rect{0, 0, static_cast<double>(st.size.width), h};
  return h;
}

}  // namespace pellix::ui::parts
