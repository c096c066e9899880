#pragma once
// Workspaces: which parts of the window show and where the panels are docked. The dock layout is
// a plain tree (columns of panel groups on each side, floating windows), changed by the window
// commands; a workspace is saved whole by name and comes back as it was left.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/json.h"
#include "doc/result.h"

namespace pellix::ui {

struct PanelInfo {
  const char* id;
  const char* title;
  const char* icon;
};
// Every panel in menu order, then the outer-column panels.
const std::vector<PanelInfo>& panels();
// A panel by id (case-insensitive) or display label.
const PanelInfo* find_panel(std::string_view name);

struct PanelGroup {
  std::vector<std::string> panels;
  std::size_t selected = 0;
  bool minimized = false;
  double size = 0;  // height in window points; 0 shares what is left
};

struct DockColumn {
  std::vector<PanelGroup> groups;
  bool iconic = false;  // shown as a column of icons
  double iconic_width = 36;
  double width = 0;     // 0: the workspace's dock width
  bool stacked = false;  // an accordion: one group open at a time
};

// Where a panel was: the side ("Start", "End") and column, or a floating window, then its group and
// its place among the group's tabs.
struct PanelPlace {
  std::string side = "End";  // Start, End or floating
  std::size_t column = 0, group = 0, index = 0;
  bool own_group = false;  // it was alone in its group
};

struct FloatingWindow {
  PanelGroup group;
  double x = 0, y = 0, width = 240, height = 300;
  bool collapsed = false;
  std::optional<PanelPlace> origin;  // where its first panel floated from
};

struct DockLayout {
  std::vector<DockColumn> start, end;  // columns from the window edge inwards
  std::vector<FloatingWindow> floating;
};

struct HiddenPanel {
  std::string panel;
  PanelPlace place;
};

struct Workspace {
  bool control_bar = true;
  bool rulers = false;
  bool toolbar = true;
  bool toolbar_double = false;
  bool toolbar_advanced = false;
  bool task_bar = true;
  bool dock = true;
  std::optional<std::string> open_panel;  // popped out of an icon column
  bool status_bar = true;
  Json floating_flyouts = Json::array();
  DockLayout docking;
  std::vector<HiddenPanel> docking_hidden;
  std::vector<std::vector<HiddenPanel>> docking_hidden_groups;
  std::optional<std::pair<double, double>> toolbar_pos;
  double dock_width = 280;
};

// The workspace record in its field order (the saved form) and back. A layout that can't be read
// is replaced by the default dock, with the message "Invalid panel layout; restored the default dock".
Json workspace_json(const Workspace& w);
Workspace workspace_from_json(const Json& j, std::vector<std::string>* warnings = nullptr);
// The fields under the names ui.inspect reports them by (`control_bar`, `dock_tab`, …).
Json workspace_inspect(const Workspace& w);
Json layout_json(const DockLayout& d);

// Built-in workspaces in menu order; Essentials is the default.
const std::vector<std::string>& builtin_workspace_names();
Workspace builtin_workspace(std::string_view name);

// Layout queries and edits.
struct PanelLocation {
  std::string side;  // Start, End, floating
  std::size_t column = 0, group = 0, index = 0;
};
std::optional<PanelLocation> locate(const DockLayout& d, std::string_view panel);
PanelGroup* group_at(DockLayout& d, const PanelLocation& at);
// Takes a panel out of the layout (empty groups, columns and windows go) and says where it was.
std::optional<PanelPlace> remove_panel(DockLayout& d, std::string_view panel);
// Puts a panel back where it was, as near as the layout still allows.
void insert_at_place(DockLayout& d, const std::string& panel, const PanelPlace& place);
bool panel_shown(const Workspace& w, std::string_view panel);

}  // namespace pellix::ui
