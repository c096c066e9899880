// The dock: columns of panel groups at either edge, shown as tab groups or as an icon column with
// the panel popped out beside it.
#include <algorithm>
#include <map>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

// An iconic column always takes its iconic_width; otherwise the column's own width is used when
// positive, else the workspace's dock_width (width 0 with dock_width 240 gives 240).
double column_width(const Workspace& w, const DockColumn& c) {
  return c.iconic ? c.iconic_width : (c.width > 0 ? c.width : w.dock_width);
}

}  // namespace

void dock_group(AppState& st, PanelGroup& g, const std::string& where, float height) {
  // Static, so it persists across frames and is shared by every group; it is keyed by the `where`
  // string, and entries are never removed.
  static std::map<std::string, std::string> shown_tab;  // the tab each group's bar shows
  ImGui::PushID(where.c_str());
  ImGui::BeginChild("##group", ImVec2(0, height), true);
  if (ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
    for (std::size_t i = 0; i < g.panels.size(); ++i) {
      const std::string& id = g.panels[i];
      const std::string label = std::string(title_of(id)) + "##" + id;
      // The selection changes through commands; the tab bar follows when it was changed elsewhere.
      const ImGuiTabItemFlags flags = (i == g.selected && shown_tab[where] != id) ? ImGuiTabItemFlags_SetSelected : 0;
      bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
      // Noting the tab the flag was sent for means SetSelected goes out once per change of
      // g.selected, not again on every later frame.
      if (flags) shown_tab[where] = id;
      // Rewritten each frame from the tab item just submitted, so the entry always holds the
      // panel's current tab rect and its group's place.
      st.docking_rects[id] = Json{{"tab", Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                               ImGui::GetItemRectSize().x, ImGui::GetItemRectSize().y}.json()},
                                  {"where", where}};
      record(st, "panelTab:" + id);
      // A click only queues commands and leaves g.selected alone; the bar follows once the command
      // has changed the selection. A double-click queues both activate and collapse.
      if (ImGui::IsItemClicked()) {
        later(st, "window.panel.activate", Json{{"panel", id}});
        if (ImGui::IsMouseDoubleClicked(0)) later(st, "window.panel.collapse", Json{{"panel", id}});
      }
      if (open) {
        // A tab chosen with SetSelected shows from the next frame on; until then the tab shown before
        // stays open, which is not a choice of the user's (their clicks activate above).
        shown_tab[where] = id;
        // A minimized group still draws its tab bar, but not the panel's contents.
        if (!g.minimized) panel_contents(st, id);
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

// Columns are laid out from x_edge inward, rightward on Start and leftward on End. For End with
// x_edge 1000 and widths 240 then 48, column 0 spans 760–1000 and column 1 spans 712–760.
void dock_side(AppState& st, const std::string& side, double x_edge, double top, double height) {
  Workspace& w = st.workspace;
  auto& cols = side == "Start" ? w.docking.start : w.docking.end;
  double x = x_edge;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    DockColumn& col = cols[c];
    const double cw = column_width(w, col);
    const double left = side == "End" ? x - cw : x;
    const Rect r{left, top, cw, height};
    // The column index makes each column its own fixed window.
    const std::string name = "##dock" + side + std::to_string(c);
    st.regions["dock:" + side + ":" + std::to_string(c)] = r;
    if (begin_fixed(name.c_str(), r)) {
      if (col.iconic) {
        for (auto& g : col.groups)
          for (const auto& id : g.panels) {
            const PanelInfo* p = find_panel(id);
            // The first two characters of the title show on the button; the hidden "##icon" + id
            // suffix keeps buttons with the same abbreviation distinct.
            std::string abbrev = std::string(p->title).substr(0, 2) + "##icon" + id;
            const bool open = w.open_panel == id;
            // The push and the pop below both test the same `open`, so the style stack stays
            // balanced.
            if (open) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(abbrev.c_str(), ImVec2(static_cast<float>(cw - 12), 26))) {
              // Clicking the icon of the panel already popped out closes it at once; any other
              // icon queues an activation.
              if (open) w.open_panel.reset();
              else later(st, "window.panel.activate", Json{{"panel", id}});
            }
            if (open) ImGui::PopStyleColor();
            record(st, "panelIcon:" + id);
            // The icon rect is read back from the region that record() stored just above.
            st.docking_rects[id] = Json{{"icon", st.regions["panelIcon:" + id].json()}, {"where", side + "/" + std::to_string(c)}};
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", p->title);
          }
      } else {
        const std::size_t n = col.groups.size();
        const float avail = ImGui::GetContentRegionAvail().y;
        std::size_t open_groups = 0;
        for (const auto& g : col.groups) open_groups += g.minimized ? 0 : 1;
        const float tab_h = ImGui::GetFrameHeightWithSpacing() + 8;
        // Minimized groups get one tab bar's height each, and the rest is split among the open
        // groups. With avail 600, three groups, one minimized and tab_h 38: (600 − 38) / 2 − 4 =
        // 277. When all are minimized the share is 0 and goes unused.
        const float share = open_groups ? (avail - static_cast<float>(n - open_groups) * tab_h) / static_cast<float>(open_groups) - 4 : 0;
        for (std::size_t g = 0; g < n; ++g)
          dock_group(st, col.groups[g], side + "/" + std::to_string(c) + "/" + std::to_string(g),
                     col.groups[g].minimized ? tab_h : std::max(60.f, share));
      }
    }
    // Called whether or not begin_fixed returned true, as ImGui requires for each Begin.
    ImGui::End();
    // A panel popped out of an icon column shows beside it.
    if (col.iconic && w.open_panel) {
      auto at = locate(w.docking, *w.open_panel);
      // locate finds where the open panel sits, so the popout is drawn only beside the iconic
      // column that holds it.
      if (at && at->side == side && at->column == c) {
        const double pw = 260;
        // The popout is placed outside the column, to its left on End and to its right on Start.
        // It is 260 wide and at most 420 tall.
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(side == "End" ? left - pw : left + cw), static_cast<float>(top)));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(pw), static_cast<float>(std::min(height, 420.0))));
        bool keep = true;
        // With "###popout" the window ID stays the same whatever panel's title is shown.
        const std::string title = std::string(title_of(*w.open_panel)) + "###popout";
        if (ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse))
          panel_contents(st, *w.open_panel);
        st.regions["panelPopout"] = Rect{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x, ImGui::GetWindowSize().y};
        ImGui::End();
        // Closing with the title-bar button clears open_panel directly, without a command.
        if (!keep) w.open_panel.reset();
      }
    }
    // Steps toward the next column, matching the direction used for left.
    x = side == "End" ? x - cw : x + cw;
  }
}

// Adds up every column's width; no columns give 0.
double dock_extent(const Workspace& w, const std::vector<DockColumn>& cols) {
  double e = 0;
  for (const auto& c : cols) e += column_width(w, c);
  return e;
}

}  // namespace pellix::ui::parts
