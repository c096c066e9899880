// The application's own commands: windows, panels, workspaces, the Home screen, quitting, and the
// view state the canvas shows. They change the application, never a document.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "doc/record_io.h"
#include "engine/catalogue.h"
#include "engine/executor.h"
#include "tools/snap.h"
#include "ui/app_state.h"
#include "ui/canvas_tools.h"

namespace pellix::ui {

namespace {

// An empty object stands for success with nothing to report.
Json ok_json() { return Json::object(); }

// {"A", "B"} gives "A, B"; the separator is added only once `out` holds text.
std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Built-in names come first, then user workspaces in their saved order; the error messages, the
// manage dialog and window.workspace.list all use this order.
std::vector<std::string> workspace_names(const AppState& st) {
  std::vector<std::string> names = builtin_workspace_names();
  names.insert(names.end(), st.user_workspace_order.begin(), st.user_workspace_order.end());
  return names;
}

bool workspace_exists(const AppState& st, const std::string& name) {
  auto names = workspace_names(st);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A user workspace of the same name wins over the built-in one.
Workspace saved_workspace(const AppState& st, const std::string& name) {
  if (auto it = st.user_workspaces.find(name); it != st.user_workspaces.end()) return it->second;
  return builtin_workspace(name);
}

// Three outcomes: missing or null gives nullopt and leaves `bad` alone; a non-boolean gives
// nullopt and sets `bad`; a boolean gives its value. `bad` is only ever set, so callers start it
// at false.
std::optional<bool> opt_bool(const Json& p, const char* key, bool& bad) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<bool>();
}

// Null when `panel` is missing, isn't text, or find_panel doesn't know it.
const PanelInfo* panel_param(const Json& p) {
  auto it = p.find("panel");
  if (it == p.end() || !it->is_string()) return nullptr;
  return find_panel(it->get<std::string>());
}

// Shows a panel: back where it was when hidden, floating when it never had a place, selected in its
// group, its group restored, and popped out when it sits in an icon column.
void show_panel(AppState& st, const std::string& id) {
  Workspace& w = st.workspace;
  // Showing any panel also shows the dock.
  w.dock = true;
  // A panel not in the layout comes back to the place hide_panel saved, or else gets a new
  // floating window.
  if (!locate(w.docking, id)) {
    auto hidden = std::find_if(w.docking_hidden.begin(), w.docking_hidden.end(), [&](const auto& h) { return h.panel == id; });
    if (hidden != w.docking_hidden.end()) {
      insert_at_place(w.docking, id, hidden->place);
      w.docking_hidden.erase(hidden);
    } else {
      FloatingWindow f;
      f.group.panels = {id};
      // Each existing floating window shifts the new one 24 down and right: on a 1400-wide window
      // with a 300 dock and two floats, x = 1400 − 300 − 260 + 48 = 888 and y = 128.
      const double n = static_cast<double>(w.docking.floating.size());
      f.x = std::max(0.0, st.size.width - w.dock_width - 260 + 24 * n);
      f.y = 80 + 24 * n;
      w.docking.floating.push_back(std::move(f));
    }
  }
  // Both branches above have put the panel in the layout, so this lookup is dereferenced without a
  // check.
  auto at = locate(w.docking, id);
  PanelGroup* g = group_at(w.docking, *at);
  g->selected = at->index;
  g->minimized = false;
  if (at->side == "floating") {
    // For floating panels `column` indexes the floating window list.
    w.docking.floating[at->column].collapsed = false;
  } else {
    const auto& col = (at->side == "Start" ? w.docking.start : w.docking.end)[at->column];
    // A panel of an icon column pops out beside it; one in an expanded column leaves the panel
    // popped out of the icons as it is.
    if (col.iconic) w.open_panel = id;
  }
}

// Records where the panel sat so show_panel can restore it; false when the panel wasn't in the
// layout.
bool hide_panel(AppState& st, const std::string& id) {
  Workspace& w = st.workspace;
  auto place = remove_panel(w.docking, id);
  if (!place) return false;
  w.docking_hidden.push_back({id, *place});
  // A panel popped out of an icon column must not stay popped out once hidden.
  if (w.open_panel == id) w.open_panel.reset();
  return true;
}

// Callers test only whether this succeeded; the empty object is never used.
Result<Json> need_object(const Json& p) {
  if (!p.is_object()) return fail("params must be an object");
  return ok_json();
}

// Missing or null keys pass; a present one must be a finite number, so {"x": "5"} fails.
bool finite_numbers(const Json& p, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    auto it = p.find(k);
    if (it == p.end() || it->is_null()) continue;
    if (!it->is_number() || !std::isfinite(it->get<double>())) return false;
  }
  return true;
}

// --- window.* ---

Result<Json> window_dock(AppState& st, const Json&) {
  // Hides all three bars and remembers which were on; the next call restores just those. With dock
  // and control bar on and toolbar off, the second call brings back dock and control bar only.
  Workspace& w = st.workspace;
  Json out = Json::object();
  if (w.dock || w.toolbar || w.control_bar) {
    st.tab_hidden = AppState::TabHidden{w.dock, w.toolbar, w.control_bar};
    w.dock = w.toolbar = w.control_bar = false;
    w.open_panel.reset();
    out["shown"] = false;
  } else {
    // With nothing remembered, or all three remembered as off, every bar is shown so the call
    // never leaves the window bare.
    const bool none = !st.tab_hidden || !(st.tab_hidden->dock || st.tab_hidden->toolbar || st.tab_hidden->control_bar);
    w.dock = none || st.tab_hidden->dock;
    w.toolbar = none || st.tab_hidden->toolbar;
    w.control_bar = none || st.tab_hidden->control_bar;
    st.tab_hidden.reset();
    out["shown"] = true;
  }
  return out;
}

Result<Json> window_panels(AppState& st, const Json&) {
  Workspace& w = st.workspace;
  // Flips only the dock; a hidden dock also drops the popped-out panel.
  w.dock = !w.dock;
  if (!w.dock) w.open_panel.reset();
  return Json{{"shown", w.dock}};
}

// Case-insensitive match: each character of `name` is lowered and compared with the lowercase
// literal, so "Tools" and "TOOLS" match.
bool is_tools(const std::string& name) {
  return name.size() == 5 && std::equal(name.begin(), name.end(), "tools",
                                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

Result<Json> window_panel(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  bool bad = false;
  // A toggle that isn't a boolean reads as false here, since `bad` isn't checked.
  const bool toggle = opt_bool(p, "toggle", bad).value_or(false);
  // "tools" names the toolbar.
  if (const auto name = p.value("panel", Json()); name.is_string() && is_tools(name.get<std::string>())) {
    // Without toggle the toolbar is always shown; with toggle a shown toolbar hides and a hidden
    // one shows.
    st.workspace.toolbar = !(toggle && st.workspace.toolbar);
    return Json{{"panel", "tools"}, {"shown", st.workspace.toolbar}};
  }
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  // Without toggle, or when the panel is hidden, the panel is shown, which also brings back a
  // hidden one.
  if (toggle && panel_shown(st.workspace, panel->id)) {
    hide_panel(st, panel->id);
    return Json{{"panel", panel->id}, {"shown", false}};
  }
  show_panel(st, panel->id);
  return Json{{"panel", panel->id}, {"shown", true}};
}

Result<Json> window_panel_activate(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  show_panel(st, panel->id);
  return Json{{"panel", panel->id}};
}

// `closed` is false when the panel was not in the layout.
Result<Json> window_panel_close(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  const bool closed = hide_panel(st, panel->id);
  return Json{{"panel", panel->id}, {"closed", closed}};
}

Result<Json> window_panel_collapse(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  bool bad = false;
  auto collapsed = opt_bool(p, "collapsed", bad);
  if (bad) return fail("collapsed must be true or false");
  Workspace& w = st.workspace;
  // The panel needs a place before it can be collapsed, so a hidden panel is shown first.
  if (!locate(w.docking, panel->id)) show_panel(st, panel->id);
  auto at = locate(w.docking, panel->id);
  bool now;
  if (at->side == "floating") {
    auto& win = w.docking.floating[at->column];
    // A floating panel collapses its whole window; a docked one minimises its group. Without
    // `collapsed` the state flips.
    win.collapsed = collapsed.value_or(!win.collapsed);
    now = win.collapsed;
  } else {
    PanelGroup* g = group_at(w.docking, *at);
    g->minimized = collapsed.value_or(!g->minimized);
    now = g->minimized;
  }
  return Json{{"panel", panel->id}, {"collapsed", now}, {"layout", layout_json(w.docking)}};
}

// The checks the floating and docking destinations share.
std::optional<std::string> destination_errors(const Json& p, bool docking) {
  // Null values count as absent throughout, so {"onto": null} places nothing.
  int places = 0;
  for (const char* k : {"onto", "above", "below", "icon", "column"})
    if (p.contains(k) && !p[k].is_null()) ++places;
  if (p.contains("collapsed") && !p["collapsed"].is_null() && !p["collapsed"].is_boolean())
    return "collapsed must be true or false";
  if (p.contains("icon") && !p["icon"].is_null() && !p["icon"].is_boolean()) return "icon must be true or false";
  if (p.contains("column") && !p["column"].is_null()) {
    const Json& c = p["column"];
    // A column place is an integer of at least 1, or true.
    const bool number = c.is_number_integer() && c.get<std::int64_t>() >= 1;
    if (!(number || (c.is_boolean() && c.get<bool>()))) return "column must be true or a number from 1";
    // This test uses contains, so here even a null onto, above or below is enough to reject
    // column: true.
    if (!docking && c.is_boolean() && (p.contains("onto") || p.contains("above") || p.contains("below")))
      return "column: true floats the whole column and takes no onto, above or below";
  }
  if (places > 1) return "give only one of onto, above, below, icon and a column place";
  // A single place excludes both the anchor options and any geometry.
  if (places == 1) {
    // For floating, an icon place is rejected with a pointer to the dock command.
    if (!docking && p.contains("icon")) return "icon docks a panel in the icon column: use window.panel.dock";
    for (const char* k : {"anchor", "side", "zone", "before"})
      if (p.contains(k) && !p[k].is_null()) return "onto, above, below, icon and a column place take no anchor, side, zone or before";
    for (const char* k : {"x", "y", "width", "height"})
      if (p.contains(k) && !p[k].is_null()) return "onto, above, below, icon and a column place take no x, y, width or height";
  }
  return std::nullopt;
}

Result<Json> window_panel_float(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  // Geometry is checked before anything changes.
  if (!finite_numbers(p, {"x", "y", "width", "height"})) return fail("panel position must be finite");
  if (auto e = destination_errors(p, false)) return fail(*e);
  // Only column: true passes for floating; a numbered column is a docking place.
  if (p.contains("column") && p["column"].is_number())
    return fail("a column place docks a panel: use window.panel.dock");
  Workspace& w = st.workspace;
  w.dock = true;
  Json closed = Json::array();
  // A panel popped out of an icon column is closed first and reported in `closed`.
  if (w.open_panel == panel->id) {
    closed.push_back(panel->id);
    w.open_panel.reset();
  }
  // What floats: the panel, or with `group` its whole group.
  std::vector<std::string> moving = {panel->id};
  bool bad = false;
  // `group` moves the whole tab group only for a docked panel; a floating panel moves alone.
  if (opt_bool(p, "group", bad).value_or(false)) {
    if (auto at = locate(w.docking, panel->id); at && at->side != "floating") moving = group_at(w.docking, *at)->panels;
  }
  // The whole column: each of its groups becomes a floating window, stacked as they were.
  if (p.value("column", Json()).is_boolean()) {
    auto at = locate(w.docking, panel->id);
    // The whole-column form needs the panel in a dock column.
    if (!at || at->side == "floating") return fail("column: true floats the dock column that holds the panel");
    auto& cols = at->side == "Start" ? w.docking.start : w.docking.end;
    // Later columns on that side shift down by one once this one is erased.
    DockColumn col = std::move(cols[at->column]);
    cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(at->column));
    double y = p.value("y", 80.0);
    const double x = p.value("x", std::max(0.0, st.size.width - w.dock_width - 260));
    Json made = Json::array();
    // Groups become windows at the same x, each placed 8 below the previous window's height, and
    // each records its side, column and group index as its origin so docking can send it back.
    for (std::size_t g = 0; g < col.groups.size(); ++g) {
      FloatingWindow f;
      f.group = std::move(col.groups[g]);
      f.x = x;
      f.y = y;
      f.origin = PanelPlace{at->side, at->column, g, 0, true};
      y += f.height + 8;
      w.docking.floating.push_back(std::move(f));
      made.push_back(w.docking.floating.size() - 1);
    }
    return Json{{"layout", layout_json(w.docking)}, {"closed", closed}, {"floating", made}};
  }
  // The origin is the first panel's old place; remove_panel gives none for a hidden panel, which
  // is also dropped from the hidden list so show_panel won't restore it elsewhere.
  std::optional<PanelPlace> origin;
  for (const auto& id : moving) {
    auto place = remove_panel(w.docking, id);
    if (!origin) origin = place;
    std::erase_if(w.docking_hidden, [&](const auto& h) { return h.panel == id; });
  }
  // Above or below a floating window: a window of its own next to it.
  for (const char* k : {"above", "below"}) {
    auto it = p.find(k);
    if (it == p.end() || it->is_null()) continue;
    const PanelInfo* next = it->is_string() ? find_panel(it->get<std::string>()) : nullptr;
    auto at = next ? locate(w.docking, next->id) : std::nullopt;
    // The panels are already removed when this fails; the wrapper in register_app_commands
    // restores the saved workspace.
    if (!at || at->side != "floating") return fail("unknown panel");
    // `beside` is read in full before push_back, which may move the vector's elements.
    const FloatingWindow& beside = w.docking.floating[at->column];
    FloatingWindow f;
    f.group.panels = moving;
    f.x = beside.x;
    f.width = beside.width;
    // Above clamps at the window top: beside at y 500 with f.height 300 gives y 192, beside at y
    // 100 gives 0.
    f.y = std::string(k) == "above" ? std::max(0.0, beside.y - f.height - 8) : beside.y + beside.height + 8;
    f.collapsed = p.value("collapsed", false);
    f.origin = origin;
    w.docking.floating.push_back(std::move(f));
    return Json{{"layout", layout_json(w.docking)}, {"closed", closed}, {"floating", w.docking.floating.size() - 1}};
  }
  if (auto it = p.find("onto"); it != p.end() && !it->is_null()) {
    const PanelInfo* onto = it->is_string() ? find_panel(it->get<std::string>()) : nullptr;
    auto at = onto ? locate(w.docking, onto->id) : std::nullopt;
    if (!at || at->side != "floating") return fail("unknown panel");
    auto& g = w.docking.floating[at->column].group;
    g.panels.insert(g.panels.end(), moving.begin(), moving.end());
    // Selects the first moved panel: a group of 2 taking 1 ends with 3 tabs and selects index 2.
    g.selected = g.panels.size() - moving.size();
    return Json{{"layout", layout_json(w.docking)}, {"closed", closed}, {"floating", at->column}};
  }
  FloatingWindow f;
  f.group.panels = moving;
  const double n = static_cast<double>(w.docking.floating.size());
  // Same cascade as show_panel unless x, y, width or height are given; a new window is 240 × 300
  // by default.
  f.x = p.value("x", std::max(0.0, st.size.width - w.dock_width - 260 + 24 * n));
  f.y = p.value("y", 80 + 24 * n);
  f.width = p.value("width", 240.0);
  f.height = p.value("height", 300.0);
  f.collapsed = p.value("collapsed", false);
  f.origin = origin;
  w.docking.floating.push_back(std::move(f));
  return Json{{"layout", layout_json(w.docking)}, {"closed", closed}, {"floating", w.docking.floating.size() - 1}};
}

// Puts `panel` next to `anchor`: as a tab (before `before`), or in a group of its own above or below
// the anchor's group, or in a new column beside the anchor's column.
Result<Json> place_beside(AppState& st, const std::string& panel, const std::string& anchor_id, std::string zone,
                          const Json& before) {
  Workspace& w = st.workspace;
  // Placing a panel beside itself changes nothing.
  if (panel == anchor_id) return Json{{"panel", panel}, {"layout", layout_json(w.docking)}};
  // The panel comes out first so the anchor's location is read from the layout without it.
  remove_panel(w.docking, panel);
  std::erase_if(w.docking_hidden, [&](const auto& h) { return h.panel == panel; });
  auto at = locate(w.docking, anchor_id);
  // A hidden or closed anchor is shown first so the panel has somewhere to go.
  if (!at) {
    show_panel(st, anchor_id);
    at = locate(w.docking, anchor_id);
  }
  if (zone.empty() || zone == "center") zone = "tab";
  PanelGroup* g = group_at(w.docking, *at);
  if (zone == "tab") {
    // Appends by default; `before` naming a tab in the group inserts in front of it, and an
    // unknown `before` still appends.
    std::size_t pos = g->panels.size();
    if (before.is_string())
      if (auto b = std::find(g->panels.begin(), g->panels.end(), before.get<std::string>()); b != g->panels.end())
        pos = static_cast<std::size_t>(b - g->panels.begin());
    g->panels.insert(g->panels.begin() + static_cast<std::ptrdiff_t>(pos), panel);
    g->selected = pos;
  } else if (zone == "top" || zone == "above" || zone == "bottom" || zone == "below") {
    const bool above = zone == "top" || zone == "above";
    PanelGroup ng;
    ng.panels = {panel};
    // A floating window holds one group, so above and below there join the group as a tab and `ng`
    // goes unused.
    if (at->side == "floating") {
      g->panels.push_back(panel);
      g->selected = g->panels.size() - 1;
    } else {
      auto& col = (at->side == "Start" ? w.docking.start : w.docking.end)[at->column];
      // Above takes the anchor's group index, below the one after it.
      col.groups.insert(col.groups.begin() + static_cast<std::ptrdiff_t>(at->group + (above ? 0 : 1)), std::move(ng));
    }
  } else if (zone == "left" || zone == "right") {
    DockColumn c;
    c.groups.push_back(PanelGroup{{panel}, 0, false, 0});
    if (at->side == "floating") {
      // A floating anchor sends the new column to the end of the End side.
      w.docking.end.push_back(std::move(c));
    } else {
      auto& cols = at->side == "Start" ? w.docking.start : w.docking.end;
      // Columns count from the window's edge inwards.
      const bool outward = (at->side == "End") == (zone == "right");
      // In End column 1 with zone right, the new column takes index 1 and the anchor moves to 2;
      // in Start column 0 with zone right it takes index 1.
      cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at->column + (outward ? 0 : 1)), std::move(c));
    }
  } else {
    // The panel is already out of the layout here; the wrapper's restore puts the workspace back.
    return fail("unknown zone `" + zone + "` (tab, center, left, right, top, bottom, above or below)");
  }
  // Selects the moved panel and un-minimises its group, so the result shows it.
  show_panel(st, panel);
  return Json{{"panel", panel}, {"layout", layout_json(w.docking)}};
}

Result<Json> window_panel_dock(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  Workspace& w = st.workspace;
  // An exact "tools" docks the toolbar back by dropping its free position.
  if (p.value("panel", Json()).is_string() && p["panel"].get<std::string>() == "tools") {
    w.toolbar = true;
    w.toolbar_pos.reset();
    return Json{{"panel", "tools"}, {"docked", true}};
  }
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  if (auto e = destination_errors(p, true)) return fail(*e);
  const bool has_anchor = p.contains("anchor") && !p["anchor"].is_null();
  const bool has_side = p.contains("side") && !p["side"].is_null();
  // Zone alone can't say where to dock.
  if (p.contains("zone") && !p["zone"].is_null() && !has_anchor && !has_side)
    return fail("zone needs an anchor: dock beside a panel with anchor, or in a new dock column with side (Start or End)");
  bool bad = false;
  // `bad` needs no check: destination_errors already rejected a non-boolean collapsed.
  const auto collapsed = opt_bool(p, "collapsed", bad);
  // On success, applies `collapsed` to the panel's group when it ended up docked, then attaches
  // the layout to every success result.
  auto finish = [&](Result<Json> r) -> Result<Json> {
    if (r && collapsed)
      if (auto at = locate(w.docking, panel->id); at && at->side != "floating") group_at(w.docking, *at)->minimized = *collapsed;
    if (r) (*r)["layout"] = layout_json(w.docking);
    return r;
  };
  const std::string id = panel->id;
  if (has_anchor) {
    const PanelInfo* anchor = p["anchor"].is_string() ? find_panel(p["anchor"].get<std::string>()) : nullptr;
    if (!anchor) return fail("unknown panel");
    return finish(place_beside(st, id, anchor->id, p.value("zone", std::string("tab")), p.value("before", Json())));
  }
  // Onto becomes the tab zone; above and below pass through as zones.
  for (const char* k : {"onto", "above", "below"}) {
    if (!p.contains(k) || p[k].is_null()) continue;
    const PanelInfo* anchor = p[k].is_string() ? find_panel(p[k].get<std::string>()) : nullptr;
    if (!anchor) return fail("unknown panel");
    return finish(place_beside(st, id, anchor->id, std::string(k) == "onto" ? "tab" : k, Json()));
  }
  // The new-column forms take the panel out, then add a one-group column.
  if (has_side || p.contains("column") || p.value("icon", false)) {
    remove_panel(w.docking, id);
    std::erase_if(w.docking_hidden, [&](const auto& h) { return h.panel == id; });
    DockColumn c;
    c.groups.push_back(PanelGroup{{id}, 0, false, 0});
    // Icon joins the first iconic column on the End side, or makes that column when none exists.
    if (p.value("icon", false)) {
      auto icon_col = std::find_if(w.docking.end.begin(), w.docking.end.end(), [](const auto& col) { return col.iconic; });
      if (icon_col == w.docking.end.end()) {
        c.iconic = true;
        w.docking.end.push_back(std::move(c));
      } else {
        icon_col->groups.push_back(PanelGroup{{id}, 0, false, 0});
      }
    } else if (p.contains("column")) {
      // The number is used directly as an End-side index, capped at the column count: column 1
      // among three columns goes to index 1.
      const auto n = static_cast<std::size_t>(p["column"].get<std::int64_t>());
      w.docking.end.insert(w.docking.end.begin() + static_cast<std::ptrdiff_t>(std::min(n, w.docking.end.size())), std::move(c));
    } else {
      const std::string side = p["side"].is_string() ? p["side"].get<std::string>() : "";
      if (side != "Start" && side != "End") return fail("side must be Start or End");
      (side == "Start" ? w.docking.start : w.docking.end).push_back(std::move(c));
    }
    show_panel(st, id);
    return finish(Json{{"panel", id}});
  }
  // No destination: a floating panel goes back to where it floated from, a hidden one shows where it was.
  if (auto at = locate(w.docking, id); at && at->side == "floating") {
    // The origin is read before remove_panel takes the panel out of that window.
    std::optional<PanelPlace> origin = w.docking.floating[at->column].origin;
    remove_panel(w.docking, id);
    if (origin) {
      insert_at_place(w.docking, id, *origin);
    } else if (!w.docking.end.empty()) {
      auto& g = w.docking.end.front().groups.front();
      g.panels.push_back(id);
    } else {
      insert_at_place(w.docking, id, PanelPlace{});
    }
  }
  show_panel(st, id);
  return finish(Json{{"panel", id}});
}

Result<Json> window_panel_move(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const PanelInfo* panel = panel_param(p);
  if (!panel) return fail("unknown panel");
  // The floating and docking places are theirs: a move goes beside an anchor.
  for (const char* k : {"onto", "above", "below", "icon", "column"})
    if (p.contains(k) && !p[k].is_null())
      return fail("onto, above, below, icon and a column place belong to window.panel.float and window.panel.dock");
  // Presence of an anchor is tested before its name, so a missing anchor gets the zone message and
  // an unknown one gets "unknown panel".
  const PanelInfo* anchor = p.value("anchor", Json()).is_string() ? find_panel(p["anchor"].get<std::string>()) : nullptr;
  if (!p.contains("anchor") || p["anchor"].is_null())
    return fail("zone needs an anchor: dock beside a panel with anchor, or in a new dock column with side (Start or End)");
  if (!anchor) return fail("unknown panel");
  std::string zone = p.value("zone", std::string("tab"));
  // With `group`, `placement` (below by default) replaces `zone`, so the panel gets a group of its
  // own beside the anchor.
  if (p.value("group", false)) zone = p.value("placement", std::string("below"));
  return place_beside(st, panel->id, anchor->id, zone, p.value("before", Json()));
}

Result<Json> window_panel_layout(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const Json action = p.value("action", Json());
  if (!action.is_object() || !action.value("type", Json()).is_string())
    return fail("`action` must be a docking action: {type, …}");
  const std::string type = action["type"].get<std::string>();
  // Every branch below returns the layout on success; a failure is undone by the wrapper.
  if (!finite_numbers(action, {"x", "y", "width", "height", "size"})) return fail("panel position must be finite");
  Workspace& w = st.workspace;
  auto panel_of = [&]() -> const PanelInfo* {
    return action.value("panel", Json()).is_string() ? find_panel(action["panel"].get<std::string>()) : nullptr;
  };
  auto window_of = [&]() -> FloatingWindow* {
    // Defaults to window 0; an index past the end gives null.
    const auto i = action.value("window", std::size_t(0));
    return i < w.docking.floating.size() ? &w.docking.floating[i] : nullptr;
  };
  if (type == "Activate" || type == "Open") {
    const PanelInfo* panel = panel_of();
    if (!panel) return fail("unknown panel");
    show_panel(st, panel->id);
  } else if (type == "SetMinimized" || type == "ResizeGroup" || type == "CloseGroup") {
    const PanelInfo* panel = panel_of();
    if (!panel) return fail("unknown panel");
    auto at = locate(w.docking, panel->id);
    if (!at) return fail("unknown panel");
    PanelGroup* g = group_at(w.docking, *at);
    // SetMinimized defaults to true; ResizeGroup floors the size at 0; CloseGroup hides each panel
    // from a copy, since hide_panel changes g->panels.
    if (type == "SetMinimized") g->minimized = action.value("minimized", true);
    else if (type == "ResizeGroup") g->size = std::max(0.0, action.value("size", 0.0));
    else for (const auto& id : std::vector<std::string>(g->panels)) hide_panel(st, id);
  } else if (type == "SetIconic" || type == "ResizeColumn" || type == "ResizeIconic") {
    // The side defaults to End.
    auto& cols = action.value("side", std::string("End")) == "Start" ? w.docking.start : w.docking.end;
    const auto c = action.value("column", std::size_t(0));
    if (c >= cols.size()) return fail("no dock column " + std::to_string(c) + " on that side");
    // Column widths clamp to [0, 1200]; icon widths clamp to [24, 400] with 36 by default.
    if (type == "SetIconic") cols[c].iconic = action.value("iconic", true);
    else if (type == "ResizeColumn") cols[c].width = std::clamp(action.value("width", 0.0), 0.0, 1200.0);
    else cols[c].iconic_width = std::clamp(action.value("width", 36.0), 24.0, 400.0);
  } else if (type == "MoveFloating" || type == "ResizeWindow" || type == "CloseWindow") {
    FloatingWindow* win = window_of();
    if (!win) return fail("no floating window " + std::to_string(action.value("window", std::size_t(0))));
    if (type == "MoveFloating") {
      win->x = action.value("x", win->x);
      win->y = action.value("y", win->y);
    } else if (type == "ResizeWindow") {
      // A resized window stays at least 80 × 40.
      win->width = std::max(80.0, action.value("width", win->width));
      win->height = std::max(40.0, action.value("height", win->height));
    } else {
      for (const auto& id : std::vector<std::string>(win->group.panels)) hide_panel(st, id);
    }
  } else if (type == "Move") {
    const PanelInfo* panel = panel_of();
    const PanelInfo* anchor =
        action.value("anchor", Json()).is_string() ? find_panel(action["anchor"].get<std::string>()) : nullptr;
    if (!panel || !anchor) return fail("unknown panel");
    auto r = place_beside(st, panel->id, anchor->id, action.value("zone", std::string("tab")), action.value("before", Json()));
    if (!r) return r;
  } else if (type == "MovePanel" || type == "OpenAt") {
    // An exact place: side, column, group and tab index; a column or group past the end is added.
    const PanelInfo* panel = panel_of();
    if (!panel) return fail("unknown panel");
    const std::string side = action.value("side", std::string("End"));
    if (side != "Start" && side != "End") return fail("side must be Start or End");
    // OpenAt is for closed panels only.
    if (type == "OpenAt" && locate(w.docking, panel->id)) return fail("the panel is open already: use MovePanel");
    remove_panel(w.docking, panel->id);
    std::erase_if(w.docking_hidden, [&](const auto& h) { return h.panel == panel->id; });
    auto& cols = side == "Start" ? w.docking.start : w.docking.end;
    // A column index past the end adds one column: 5 with two columns gives 2 and appends a new
    // column.
    const auto c = std::min(action.value("column", std::size_t(0)), cols.size());
    if (c == cols.size()) cols.push_back(DockColumn{});
    auto& groups = cols[c].groups;
    const auto g = std::min(action.value("group", std::size_t(0)), groups.size());
    if (g == groups.size()) groups.push_back(PanelGroup{});
    auto& ps = groups[g].panels;
    // The tab index defaults to the end and is capped at the tab count.
    const auto i = std::min(action.value("index", ps.size()), ps.size());
    ps.insert(ps.begin() + static_cast<std::ptrdiff_t>(i), panel->id);
    show_panel(st, panel->id);
  } else if (type == "ResizeSplit") {
    // The divider under a group: the group's height.
    auto& cols = action.value("side", std::string("End")) == "Start" ? w.docking.start : w.docking.end;
    const auto c = action.value("column", std::size_t(0)), g = action.value("group", std::size_t(0));
    if (c >= cols.size() || g >= cols[c].groups.size()) return fail("no dock group there");
    // Only the group's size changes; the groups below take what is left.
    cols[c].groups[g].size = std::max(0.0, action.value("size", 0.0));
  } else if (type == "SplitSetStack" || type == "OpenResizeStack") {
    // A stacked column shows one group open at a time, the others as their tab rows (an accordion).
    if (type == "SplitSetStack") {
      auto& cols = action.value("side", std::string("End")) == "Start" ? w.docking.start : w.docking.end;
      const auto c = action.value("column", std::size_t(0));
      if (c >= cols.size()) return fail("no dock column " + std::to_string(c) + " on that side");
      cols[c].stacked = action.value("stacked", true);
      // Stacking minimises every group but the first; unstacking leaves the groups as they are.
      if (cols[c].stacked)
        for (std::size_t g = 1; g < cols[c].groups.size(); ++g) cols[c].groups[g].minimized = true;
    } else {
      const PanelInfo* panel = panel_of();
      if (!panel) return fail("unknown panel");
      show_panel(st, panel->id);
      auto at = locate(w.docking, panel->id);
      if (at->side != "floating") {
        auto& col = (at->side == "Start" ? w.docking.start : w.docking.end)[at->column];
        // In a stacked column only this panel's group stays open; in an unstacked one every group
        // opens.
        for (std::size_t g = 0; g < col.groups.size(); ++g) col.groups[g].minimized = col.stacked && g != at->group;
        // Without `size` the group keeps its height.
        col.groups[at->group].size = std::max(0.0, action.value("size", col.groups[at->group].size));
      }
    }
  } else if (type == "MoveGroup") {
    const PanelInfo* panel = panel_of();
    auto at = panel ? locate(w.docking, panel->id) : std::nullopt;
    if (!at || at->side == "floating") return fail("unknown panel");
    // The side defaults to the group's own side.
    const std::string side = action.value("side", at->side);
    if (side != "Start" && side != "End") return fail("side must be Start or End");
    auto& from = (at->side == "Start" ? w.docking.start : w.docking.end)[at->column].groups;
    PanelGroup group = std::move(from[at->group]);
    // The source column stays, perhaps empty, until the cleanup below, so the target column index
    // means the same before and after the move.
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(at->group));
    auto& cols = side == "Start" ? w.docking.start : w.docking.end;
    auto c = std::min(action.value("column", std::size_t(0)), cols.size());
    if (c == cols.size()) cols.push_back(DockColumn{});
    auto& to = cols[c].groups;
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(std::min(action.value("index", to.size()), to.size())), std::move(group));
    // Columns left with no group disappear from both sides.
    std::erase_if(w.docking.start, [](const auto& col) { return col.groups.empty(); });
    std::erase_if(w.docking.end, [](const auto& col) { return col.groups.empty(); });
  } else if (type == "MoveColumn") {
    auto& cols = action.value("side", std::string("End")) == "Start" ? w.docking.start : w.docking.end;
    const auto c = action.value("column", std::size_t(0));
    if (c >= cols.size()) return fail("no dock column " + std::to_string(c) + " on that side");
    DockColumn col = std::move(cols[c]);
    cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(c));
    // `to` is capped at the count after removal: with three columns, moving 0 to 2 puts it last.
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(std::min(action.value("to", cols.size()), cols.size())), std::move(col));
  } else if (type == "MoveWindow") {
    FloatingWindow* win = window_of();
    if (!win) return fail("no floating window " + std::to_string(action.value("window", std::size_t(0))));
    win->x = action.value("x", win->x);
    win->y = action.value("y", win->y);
  } else if (type == "CloseOthers") {
    const PanelInfo* panel = panel_of();
    auto at = panel ? locate(w.docking, panel->id) : std::nullopt;
    if (!at) return fail("unknown panel");
    // Iterates over a copy because hide_panel removes tabs from this group.
    for (const auto& id : std::vector<std::string>(group_at(w.docking, *at)->panels))
      if (id != panel->id) hide_panel(st, id);
  } else if (type == "SetNative" || type == "SetMonitor") {
    return fail("Move Panel to New Window is not available: floating panels stay in the main window");
  } else {
    return fail("unknown docking action `" + type + "`");
  }
  return Json{{"layout", layout_json(w.docking)}};
}

Result<Json> window_collapse_dock(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  bool bad = false;
  auto collapsed = opt_bool(p, "collapsed", bad);
  if (bad) return fail("collapsed must be true or false");
  Workspace& w = st.workspace;
  // The outer column is the first End column, or the first Start column when End has none.
  auto& outer = !w.docking.end.empty() ? w.docking.end.front() : w.docking.start.front();
  if (w.docking.end.empty() && w.docking.start.empty()) return Json{{"collapsed", collapsed.value_or(false)}};
  // True makes every column on both sides iconic; false expands only the outer column; no value
  // flips the outer column.
  if (collapsed == true) {
    for (auto& c : w.docking.start) c.iconic = true;
    for (auto& c : w.docking.end) c.iconic = true;
  } else if (collapsed == false) {
    outer.iconic = false;
  } else {
    outer.iconic = !outer.iconic;
  }
  // Any popped-out panel closes whichever way the dock changed.
  w.open_panel.reset();
  // Reports the outer column's state, not that of every column.
  return Json{{"collapsed", outer.iconic}};
}

Result<Json> window_brightness(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  const std::string b = p.value("brightness", Json()).is_string() ? p["brightness"].get<std::string>() : "";
  // Only these four names are accepted.
  if (b != "dark" && b != "mediumDark" && b != "mediumLight" && b != "light")
    return fail("brightness must be dark, mediumDark, mediumLight or light");
  st.brightness = b;
  return Json{{"brightness", b}};
}

// A workspace name; nullopt when it isn't text or holds only spaces.
std::optional<std::string> name_param(const Json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || !it->is_string()) return std::nullopt;
  const std::string& s = it->get_ref<const std::string&>();
  // An empty string also gives nullopt: it has no character that isn't a space or tab.
  if (s.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  return s;
}

void switch_workspace(AppState& st, const std::string& name) {
  // Keeps the current layout, with its unsaved changes, so switching back restores it: A → B → A
  // returns to A as it was left.
  st.workspace_left[st.workspace_name] = st.workspace;
  auto left = st.workspace_left.find(name);
  // Without a left copy the saved layout loads, user over built-in.
  st.workspace = left != st.workspace_left.end() ? left->second : saved_workspace(st, name);
  st.workspace_name = name;
  // A remembered Tab-hide belongs to the old workspace.
  st.tab_hidden.reset();
}

Result<Json> window_workspace(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  auto name = name_param(p, "name");
  if (!name || name->empty()) return fail("workspace name can't be empty");
  if (!workspace_exists(st, *name)) return fail("unknown workspace (one of " + join_names(workspace_names(st)) + ")");
  switch_workspace(st, *name);
  return Json{{"workspace", *name}};
}

Result<Json> window_workspace_reset(AppState& st, const Json&) {
  // Drops the left copy so the saved layout is what a later switch loads too.
  st.workspace = saved_workspace(st, st.workspace_name);
  st.workspace_left.erase(st.workspace_name);
  return Json{{"workspace", st.workspace_name}};
}

Result<Json> window_workspace_new(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  std::string name;
  if (p.contains("name") && !p["name"].is_null()) {
    auto n = name_param(p, "name");
    if (!n || n->empty()) return fail("workspace name can't be empty");
    name = *n;
  } else {
    // Picks the smallest free number: with Workspace 1 taken this gives Workspace 2.
    for (int i = 1;; ++i) {
      name = "Workspace " + std::to_string(i);
      if (!workspace_exists(st, name)) break;
    }
  }
  const auto& builtin = builtin_workspace_names();
  // Only a given name can hit this, since generated names skip every existing one.
  if (std::find(builtin.begin(), builtin.end(), name) != builtin.end())
    return fail(name + " is a built-in workspace: choose another name");
  // An existing user name keeps its place and is overwritten with the current layout.
  if (!st.user_workspaces.count(name)) st.user_workspace_order.push_back(name);
  st.user_workspaces[name] = st.workspace;
  // The workspace left keeps its changes; the new one starts as saved.
  st.workspace_left[st.workspace_name] = st.workspace;
  st.workspace_left.erase(name);
  st.workspace_name = name;
  return Json{{"workspace", name}};
}

Result<Json> window_workspace_manage(AppState& st, const Json&) {
  // The dialog lists every workspace in workspace_names order and has only OK.
  Dialog d;
  d.kind = "manageWorkspaces";
  d.title = "Manage Workspaces";
  d.fields["workspaces"] = workspace_names(st);
  d.buttons = {"OK"};
  st.dialog = std::move(d);
  return Json{{"dialog", "manageWorkspaces"}};
}

Result<Json> window_workspace_delete(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  auto name = name_param(p, "name");
  if (!name || name->empty()) return fail("workspace name can't be empty");
  const auto& builtin = builtin_workspace_names();
  if (std::find(builtin.begin(), builtin.end(), *name) != builtin.end()) return fail("built-in workspaces can't be deleted");
  if (!st.user_workspaces.count(*name)) return fail("unknown workspace (one of " + join_names(workspace_names(st)) + ")");
  // Switching first stores the deleted workspace in workspace_left, which the erase below drops
  // again.
  if (st.workspace_name == *name) switch_workspace(st, "Essentials");
  st.user_workspaces.erase(*name);
  st.workspace_left.erase(*name);
  std::erase(st.user_workspace_order, *name);
  return Json{{"deleted", *name}};
}

Result<Json> window_workspace_rename(AppState& st, const Json& p) {
  if (auto r = need_object(p); !r) return r;
  auto name = name_param(p, "name");
  auto to = name_param(p, "to");
  if (!name || name->empty() || !to || to->empty()) return fail("workspace name can't be empty");
  const auto& builtin = builtin_workspace_names();
  if (std::find(builtin.begin(), builtin.end(), *name) != builtin.end()) return fail("built-in workspaces can't be renamed");
  if (!st.user_workspaces.count(*name)) return fail("unknown workspace (one of " + join_names(workspace_names(st)) + ")");
  // Built-in names count as taken; renaming to the same name is allowed.
  if (*to != *name && workspace_exists(st, *to)) return fail("there is already a workspace named " + *to);
  // Node extraction moves the stored Workspace under the new key without rebuilding it.
  auto node = st.user_workspaces.extract(*name);
  node.key() = *to;
  st.user_workspaces.insert(std::move(node));
  if (auto left = st.workspace_left.extract(*name)) {
    left.key() = *to;
    st.workspace_left.insert(std::move(left));
  }
  std::replace(st.user_workspace_order.begin(), st.user_workspace_order.end(), *name, *to);
  if (st.workspace_name == *name) st.workspace_name = *to;
  return Json{{"renamed", *to}};
}

Result<Json> window_workspace_list(AppState& st, const Json&) { return Json(workspace_names(st)); }

Result<Json> step_document(AppState& st, int dir) {
  auto& docs = st.session.documents;
  if (docs.empty()) return fail("no document");
  std::size_t i;
  // From Home or with no active document, forward starts at the first document and back at the
  // last.
  if (st.home || !st.session.active) i = dir > 0 ? 0 : docs.size() - 1;
  else i = (*st.session.active + docs.size() + static_cast<std::size_t>(dir > 0 ? 1 : docs.size() - 1)) % docs.size();
  st.session.active = i;
  // Stepping always leaves Home.
  st.home = false;
  return Json{{"index", i}};
}

Result<Json> window_next_document(AppState& st, const Json&) { return step_document(st, 1); }
Result<Json> window_previous_document(AppState& st, const Json&) { return step_document(st, -1); }

Result<Json> app_home(AppState& st, const Json&) {
  // Documents stay open; only the Home screen shows.
  st.home = true;
  return ok_json();
}

Result<Json> app_quit(AppState& st, const Json&) {
  std::vector<std::uint64_t> uids;
  // Gathers every open document's uid and hands them all to close_documents under "quit".
  for (const auto& d : st.session.documents) uids.push_back(d->uid);
  st.close_documents(std::move(uids), "quit");
  return Json{{"quitting", true}};
}

// Null params flip the flag; an object sets it from `key` or flips it when `key` is absent or
// null; anything else fails. {} flips, {"on": true} sets.
Result<Json> toggle(bool& flag, const Json& p, const char* key = "on") {
  if (!p.is_object() && !p.is_null()) return fail("params must be an object");
  bool bad = false;
  auto on = p.is_object() ? opt_bool(p, key, bad) : std::nullopt;
  if (bad) return fail(std::string(key) + " must be true or false");
  flag = on.value_or(!flag);
  return Json{{"on", flag}};
}

Result<Json> window_control(AppState& st, const Json& p) { return toggle(st.workspace.control_bar, p); }
Result<Json> window_toolbar(AppState& st, const Json& p) { return toggle(st.workspace.toolbar, p); }
Result<Json> window_toolbar_columns(AppState& st, const Json& p) { return toggle(st.workspace.toolbar_double, p); }
Result<Json> window_toolbar_advanced(AppState& st, const Json& p) { return toggle(st.workspace.toolbar_advanced, p); }
Result<Json> window_task_bar(AppState& st, const Json& p) { return toggle(st.workspace.task_bar, p); }
Result<Json> window_new_window(AppState&, const Json&) {
  return fail("Move Panel to New Window is not available: floating panels stay in the main window");
}

// --- File ---

Result<Json> file_open(AppState& st, const Json&) {
  // The result says only that a chooser was asked for; the files arrive later through the host.
  st.host->choose_files_to_open();
  return Json{{"chooser", true}};
}

Result<Json> file_save(AppState& st, const Json&) {
  if (!st.active()) return fail("no document");
  // nullopt is passed when no save location is given.
  return st.save_download(std::nullopt);
}

Result<Json> file_new_dialog(AppState& st, const Json&) {
  Dialog d;
  d.kind = "newDocument";
  d.title = "New Document";
  // Starts with the session's next untitled title.
  d.fields["name"] = st.session.untitled_title();
  // Shown as texts with their unit, so that a size typed with another unit reads the same way.
  for (const char* k : {"width", "height"})
    d.fields[k] = doc::number_text(engine::param_default("file.new", k, 0).get<double>()) + " pt";
  d.fields["artboards"] = engine::param_default("file.new", "artboards", 1);
  // The presets to choose from; the first (Print) fills the fields.
  if (auto presets = st.run("file.newPresets", Json::object()); presets && presets->contains("presets")) {
    d.action["presets"] = (*presets)["presets"];
    if (!d.action["presets"].empty()) parts::apply_new_document_preset(d, d.action["presets"][0]);
  }
  d.buttons = {"Create", "Cancel"};
  st.dialog = std::move(d);
  return Json{{"dialog", "newDocument"}};
}

Result<Json> file_new_without_dialog(AppState& st, const Json&) {
  auto r = st.run("file.new", Json::object());
  // Home closes only when a document was made.
  if (r) st.home = false;
  return r;
}

// --- View ---

View* active_view(AppState& st) {
  auto* d = st.active();
  // Null without an active document; each document has its own View.
  return d ? &st.view_of(*d) : nullptr;
}

Result<Json> zoom_step(AppState& st, int dir) {
  View* v = active_view(st);
  if (!v) return fail("no document");
  // The third argument tells tools::zoom_step whether the print-size factor differs from 1.
  const double z = tools::zoom_step(v->zoom, dir > 0, print_size_factor(st) != 1.0);
  const double w = st.canvas_rect.w, h = st.canvas_rect.h;
  // Zooms about the canvas centre, so the middle of the view stays put.
  zoom_about(*v, z, {w / 2, h / 2}, w, h, 1);
  // The percent divides out the print-size factor: zoom 2 with factor 1 reports 200.
  return Json{{"zoom", v->zoom}, {"percent", v->zoom / print_size_factor(st) * 100}};
}

Result<Json> view_zoom_in(AppState& st, const Json&) { return zoom_step(st, 1); }
Result<Json> view_zoom_out(AppState& st, const Json&) { return zoom_step(st, -1); }

Result<Json> view_fit_artboard(AppState& st, const Json& p) {
  auto* d = st.active();
  if (!d) return fail("no document");
  View& v = st.view_of(*d);
  const auto& abs = d->doc->artboards;
  if (abs.empty()) return fail("the document has no artboards");
  // Null params keep the view's current artboard.
  std::size_t i = p.is_object() ? p.value("artboard", v.artboard) : v.artboard;
  if (i >= abs.size()) return fail("no such artboard");
  v.artboard = i;
  fit_rect(v, abs[i].x, abs[i].y, abs[i].width, abs[i].height, st.canvas_rect.w, st.canvas_rect.h);
  return Json{{"zoom", v.zoom}, {"artboard", i}};
}

Result<Json> view_fit_all(AppState& st, const Json&) {
  auto* d = st.active();
  if (!d) return fail("no document");
  View& v = st.view_of(*d);
  auto b = artboards_bounds(*d->doc);
  if (!b) return fail("the document has no artboards");
  fit_rect(v, (*b)[0], (*b)[1], (*b)[2], (*b)[3], st.canvas_rect.w, st.canvas_rect.h);
  return Json{{"zoom", v.zoom}};
}

Result<Json> view_actual_size(AppState& st, const Json&) {
  View* v = active_view(st);
  if (!v) return fail("no document");
  // This zoom reports 100% because percent divides by the same factor; it isn't passed through
  // clamp_zoom.
  v->zoom = print_size_factor(st);
  v->fitted = false;
  return Json{{"zoom", v->zoom}, {"percent", 100}};
}

Result<Json> view_set_zoom(AppState& st, const Json& p) {
  View* v = active_view(st);
  if (!v) return fail("no document");
  if (!p.is_object() || !p.value("zoom", Json()).is_number()) return fail("zoom must be a number (percent)");
  // Percent to zoom: 150 with factor 1 gives 1.5.
  const double z = p["zoom"].get<double>() / 100 * print_size_factor(st);
  if (!std::isfinite(z) || z <= 0) return fail("zoom must be a number (percent)");
  std::optional<doc::Point> center;
  if (p.contains("center")) {
    const Json& c = p["center"];
    if (!c.is_array() || c.size() != 2 || !c[0].is_number() || !c[1].is_number() || !std::isfinite(c[0].get<double>()) ||
        !std::isfinite(c[1].get<double>()))
      return fail("center must be [x, y] in points");
    center = doc::Point{c[0].get<double>(), c[1].get<double>()};
  }
  v->zoom = clamp_zoom(z);
  // A given centre becomes the canvas middle, as view_transform maps the centre there.
  if (center) v->center = *center;
  v->fitted = false;
  return Json{{"zoom", v->zoom}, {"percent", v->zoom / print_size_factor(st) * 100}};
}

Result<Json> view_rotate_to_selection(AppState& st, const Json&) {
  auto* d = st.active();
  if (!d) return fail("no document");
  if (d->selection->objects.empty()) return fail("nothing selected");
  // The turn of the first selected object that carries its own transform (live shapes, images,
  // type, symbols); the view turns so that it stands upright.
  const doc::Node* n = d->doc->find(d->selection->objects.front());
  std::optional<doc::Affine> xf;
  if (n && n->live && (n->live->shape == doc::LiveShape::Shape::Rectangle || n->live->shape == doc::LiveShape::Shape::Ellipse ||
                       n->live->shape == doc::LiveShape::Shape::Polygon))
    xf = n->live->xf;
  else if (n && n->kind_fields && n->kind_fields->contains("xf"))
    xf = doc::affine_from_json((*n->kind_fields)["xf"]);
  if (!xf) return fail("the selection has no rotation to turn the view to");
  View& v = st.view_of(*d);
  // For a transform turned by 30°, b = sin 30° and a = cos 30°, so the view turns −30° and the two
  // cancel, since view_transform uses the same angle convention.
  v.rotation = normalize_rotation(std::atan2(-xf->b, xf->a) * 180 / 3.141592653589793);
  return Json{{"rotation", v.rotation}};
}

Result<Json> view_rotate(AppState& st, const Json& p) {
  View* v = active_view(st);
  if (!v) return fail("no document");
  if (!p.is_object() || !p.value("angle", Json()).is_number()) return fail("angle must be a number (degrees)");
  // normalize_rotation brings any angle into (−180, 180]: 270 becomes −90.
  v->rotation = normalize_rotation(p["angle"].get<double>());
  return Json{{"rotation", v->rotation}};
}

Result<Json> view_rotate_reset(AppState& st, const Json&) {
  View* v = active_view(st);
  if (!v) return fail("no document");
  v->rotation = 0;
  return Json{{"rotation", 0}};
}

Result<Json> view_toggle(AppState& st, const Json& p, const std::string& id) {
  // These handlers are registered only for ids by_command knows, so `flag` points into the
  // application-wide st.flags.
  bool* flag = st.flags.by_command(id);
  return toggle(*flag, p);
}

}  // namespace

// The handlers of the application's commands; their records (title, shortcut, parameters) are in
// the catalogue with the engine's.
void register_app_commands() {
  using Fn = Result<Json> (*)(AppState&, const Json&);
  // A command that fails leaves the panels and workspaces as they were.
  auto add = [](const char* id, Fn run) {
    // Each handler runs on a copy of the workspace taken beforehand and restored on a failure
    // result or an exception; only st.workspace is restored, so other AppState members such as
    // workspace_left, flags and views keep whatever a failing handler changed.
    engine::register_app_command(id, [run](engine::AppHost& host, const Json& p) -> Result<Json> {
      auto& st = static_cast<AppState&>(host);
      const Workspace before = st.workspace;
      try {
        auto r = run(st, p);
        if (!r) st.workspace = before;
        return r;
      } catch (...) {
        st.workspace = before;
        throw;
      }
    });
  };
  add("file.open", file_open);
  add("file.save", file_save);
  add("file.newDialog", file_new_dialog);
  add("file.newWithoutDialog", file_new_without_dialog);
  add("app.home", app_home);
  add("view.zoomIn", view_zoom_in);
  add("view.zoomOut", view_zoom_out);
  add("view.fitArtboard", view_fit_artboard);
  add("view.fitAll", view_fit_all);
  add("view.actualSize", view_actual_size);
  add("view.setZoom", view_set_zoom);
  add("view.rotate", view_rotate);
  add("view.rotateReset", view_rotate_reset);
  add("window.control", window_control);
  add("window.toolbar", window_toolbar);
  add("window.toolbarColumns", window_toolbar_columns);
  add("window.toolbarAdvanced", window_toolbar_advanced);
  add("window.taskBar", window_task_bar);
  add("window.dock", window_dock);
  add("window.panels", window_panels);
  add("window.panel", window_panel);
  add("window.panel.layout", window_panel_layout);
  add("window.panel.move", window_panel_move);
  add("window.panel.activate", window_panel_activate);
  add("window.panel.close", window_panel_close);
  add("window.panel.collapse", window_panel_collapse);
  add("window.panel.float", window_panel_float);
  add("window.panel.dock", window_panel_dock);
  add("window.collapseDock", window_collapse_dock);
  add("window.brightness", window_brightness);
  add("window.workspace", window_workspace);
  add("window.workspace.reset", window_workspace_reset);
  add("window.workspace.new", window_workspace_new);
  add("window.workspace.manage", window_workspace_manage);
  add("window.workspace.delete", window_workspace_delete);
  add("window.workspace.rename", window_workspace_rename);
  add("window.workspace.list", window_workspace_list);
  add("window.newWindow", window_new_window);
  add("window.nextDocument", window_next_document);
  add("window.previousDocument", window_previous_document);
  add("tool.select", select_tool);
  add("tool.setOption", set_tool_option);
  add("view.rotateToSelection", view_rotate_to_selection);
  add("app.quit", app_quit);
  // The view toggles share one handler: every application command with a view flag of its own.
  ViewFlags flags;
  for (const auto& cmd : engine::Catalogue::get().commands()) {
    // Only application commands of the catalogue with a flag in kFlags get the toggle.
    if (!cmd.app || !flags.by_command(cmd.id)) continue;
    // Registered without `add`, so a failing toggle skips the workspace restore; the id is
    // captured by value for each command.
    engine::register_app_command(cmd.id, [id = cmd.id](engine::AppHost& host, const Json& p) {
      return view_toggle(static_cast<AppState&>(host), p, id);
    });
  }
}

}  // namespace pellix::ui
