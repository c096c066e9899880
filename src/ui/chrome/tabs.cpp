// The document tabs, with Home leading them.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void document_tabs(AppState& st, const Rect& r) {
  // These statics keep, across frames, the selection the tab bar was last given; a uid of 0 stands
  // for Home.
  static std::uint64_t shown_uid = 0;
  static bool shown_home = true;
  if (begin_fixed("##tabs", r)) {
    if (ImGui::BeginTabBar("##documents", ImGuiTabBarFlags_AutoSelectNewTabs | ImGuiTabBarFlags_FittingPolicyScroll)) {
      if (ImGui::TabItemButton("Home", ImGuiTabItemFlags_Leading)) later(st, "app.home");
      record(st, "tab:home");
      const auto* active = st.active();
      const std::uint64_t want = st.home || !active ? 0 : active->uid;
      // Force is true only in the frame where the active document or the Home state changes, so
      // SetSelected is sent once and does not override the user's own tab choice afterwards.
      const bool force = want != shown_uid || st.home != shown_home;
      for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
        const auto& d = *st.session.documents[i];
        // "Name* @ 150% (RGB/Preview)": the zoom, colour mode and view mode, as the window shows them.
        const auto it = st.views.find(d.uid);
        // A document with no view entry shows 100%; a zoom of 1.5 prints "150%" through %.4g.
        const double zoom = it == st.views.end() ? 1 : it->second.zoom;
        char zoom_text[32];
        std::snprintf(zoom_text, sizeof zoom_text, "%.4g%%", zoom * 100);
        std::string mode = d.doc ? d.doc->color_mode : std::string("Rgb");
        // The colour mode is upper-cased, so "Rgb" becomes "RGB".
        for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string view_mode = st.flags.outline ? "Outline" : st.flags.pixel_preview ? "Pixel Preview" : "Preview";
        // The "###doc<uid>" suffix keeps the tab's toolkit id fixed while the visible label
        // changes with zoom, dirty mark or view mode.
        const std::string label = d.title + (d.dirty ? "*" : "") + " @ " + zoom_text + " (" + mode + "/" + view_mode + ")" +
                                  "###doc" + std::to_string(d.uid);
        bool open = true;
        const ImGuiTabItemFlags flags = (force && d.uid == want) ? ImGuiTabItemFlags_SetSelected : 0;
        const bool selected = ImGui::BeginTabItem(label.c_str(), &open, flags);
        record(st, "tab:" + std::to_string(i));
        // A click queues activation only when it would change something: from Home, or on a tab
        // other than the active one.
        if (ImGui::IsItemClicked() && (st.home || d.uid != want)) later(st, "document.activate", Json{{"index", i}});
        if (selected) ImGui::EndTabItem();
        if (!open) {
          st.close_documents({d.uid}, "close");
          // The loop stops after the first close, so the remaining tabs are not drawn this frame.
          break;
        }
      }
      // Updated even after a close breaks the loop.
      shown_uid = want;
      shown_home = st.home;
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
