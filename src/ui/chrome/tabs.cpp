// The document tabs, with Home leading them.
#include <cstdint>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void document_tabs(AppState& st, const Rect& r) {
  static std::uint64_t shown_uid = 0;
  static bool shown_home = true;
  if (begin_fixed("##tabs", r)) {
    if (ImGui::BeginTabBar("##documents", ImGuiTabBarFlags_AutoSelectNewTabs | ImGuiTabBarFlags_FittingPolicyScroll)) {
      if (ImGui::TabItemButton("Home", ImGuiTabItemFlags_Leading)) later(st, "app.home");
      record(st, "tab:home");
      const auto* active = st.active();
      const std::uint64_t want = st.home || !active ? 0 : active->uid;
      const bool force = want != shown_uid || st.home != shown_home;
      for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
        const auto& d = *st.session.documents[i];
        const std::string label = d.title + (d.dirty ? "*" : "") + "###doc" + std::to_string(d.uid);
        bool open = true;
        const ImGuiTabItemFlags flags = (force && d.uid == want) ? ImGuiTabItemFlags_SetSelected : 0;
        const bool selected = ImGui::BeginTabItem(label.c_str(), &open, flags);
        record(st, "tab:" + std::to_string(i));
        if (ImGui::IsItemClicked() && (st.home || d.uid != want)) later(st, "document.activate", Json{{"index", i}});
        if (selected) ImGui::EndTabItem();
        if (!open) {
          st.close_documents({d.uid}, "close");
          break;
        }
      }
      shown_uid = want;
      shown_home = st.home;
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
