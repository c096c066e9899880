/*
 * Holds the panel catalog and the workspace model: docked columns of tabbed panel groups on the
 * Start and End sides, floating windows, hidden panels and UI toggles. workspace_json and
 * layout_json write this model to JSON, and workspace_from_json reads it back, checking it and
 * falling back to the Essentials preset where it is invalid. builtin_workspace builds the named
 * presets. locate, remove_panel and insert_at_place edit a DockLayout; remove_panel returns a
 * PanelPlace so that insert_at_place can put a panel back near where it was. Panel names are
 * resolved to canonical ids through find_panel, and layout_from rejects duplicates, so locate
 * finds a loaded panel at exactly one spot.
 */
#include "ui/workspace.h"

#include <algorithm>
#include <cctype>

namespace pellix::ui {

// The table is built once on first call and lives for the rest of the program, so find_panel can
// return pointers into it.
const std::vector<PanelInfo>& panels() {
  static const std::vector<PanelInfo> all = {
      {"color", "Color", "color"},
      {"colorGuide", "Color Guide", "colorGuide"},
      {"swatches", "Swatches", "swatches"},
      {"brushes", "Brushes", "brushes"},
      {"symbols", "Symbols", "symbols"},
      {"patternOptions", "Pattern Options", "patternOptions"},
      {"stroke", "Stroke", "stroke"},
      {"gradient", "Gradient", "gradient"},
      {"transparency", "Transparency", "transparency"},
      {"appearance", "Appearance", "appearance"},
      {"graphicStyles", "Graphic Styles", "graphicStyles"},
      {"artboards", "Artboards", "artboards"},
      {"transform", "Transform", "transform"},
      {"align", "Align", "align"},
      {"pathfinder", "Pathfinder", "pathfinder"},
      {"blend", "Blend", "blend"},
      {"character", "Character", "character"},
      {"paragraph", "Paragraph", "paragraph"},
      {"glyphs", "Glyphs", "glyphs"},
      {"charStyles", "Character Styles", "charStyles"},
      {"openType", "OpenType", "openType"},
      {"paraStyles", "Paragraph Styles", "paraStyles"},
      {"tabs", "Tabs", "tabs"},
      {"history", "History", "history"},
      {"actions", "Actions", "actions"},
      {"info", "Info", "info"},
      {"docInfo", "Document Info", "docInfo"},
      {"navigator", "Navigator", "navigator"},
      {"separations", "Separations Preview", "separations"},
      {"imageTrace", "Image Trace", "imageTrace"},
      {"magicWand", "Magic Wand", "magicWand"},
      {"flattenerPreview", "Flattener Preview", "flattenerPreview"},
      {"attributes", "Attributes", "attributes"},
      {"svgInteractivity", "SVG Interactivity", "svgInteractivity"},
      {"colorThemes", "Color Themes", "colorThemes"},
      {"links", "Links", "links"},
      {"assetExport", "Asset Export", "assetExport"},
      {"cssProperties", "CSS Properties", "cssProperties"},
      {"variables", "Variables", "variables"},
      {"artworkCleanup", "Artwork Cleanup", "artworkCleanup"},
      {"colorEffects", "Color Effects", "colorEffects"},
      {"anchorInspector", "Anchor Inspector", "anchorInspector"},
      {"parametricShape", "Parametric Shape", "parametricShape"},
      {"smartPen", "Smart Pen", "smartPen"},
      {"properties", "Properties", "properties"},
      {"layers", "Layers", "layers"},
      {"libraries", "Libraries", "libraries"},
  };
  return all;
}

namespace {

// Compares byte by byte with std::tolower and needs equal lengths first. Each char is cast to
// unsigned char because tolower needs a non-negative value for plain chars above 127.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A fresh group shows its first tab, is not minimized and has size 0, which group_json leaves out.
PanelGroup group_of(std::vector<std::string> ids) { return PanelGroup{std::move(ids), 0, false, 0}; }

// Any side other than "Start", including "floating", maps to the End columns, so callers must
// handle floating windows before calling this.
std::vector<DockColumn>& side_columns(DockLayout& d, const std::string& side) { return side == "Start" ? d.start : d.end; }

Json place_json(const PanelPlace& p) {
  Json j = Json::object();
  j["side"] = p.side;
  j["column"] = p.column;
  j["group"] = p.group;
  j["index"] = p.index;
  // ownGroup is written only when true; place_from reads a missing key as false.
  if (p.own_group) j["ownGroup"] = true;
  return j;
}

PanelPlace place_from(const Json& j) {
  PanelPlace p;
  // Missing fields default to End, column 0, group 0, index 0. insert_at_place clamps out-of-range
  // values, so a partial place still lands somewhere.
  p.side = j.value("side", std::string("End"));
  p.column = j.value("column", std::size_t(0));
  p.group = j.value("group", std::size_t(0));
  p.index = j.value("index", std::size_t(0));
  p.own_group = j.value("ownGroup", false);
  return p;
}

Json group_json(const PanelGroup& g) {
  Json j = Json::object();
  j["panels"] = g.panels;
  j["selected"] = g.selected;
  if (g.minimized) j["minimized"] = true;
  if (g.size > 0) j["size"] = g.size;
  return j;
}

PanelGroup group_from(const Json& j) {
  PanelGroup g;
  // Each entry goes through find_panel and is stored as the canonical id, so "Layers" or "LAYERS"
  // becomes "layers". The throws here are caught in workspace_from_json, which then restores the
  // default dock.
  for (const auto& p : j.at("panels")) {
    const std::string id = p.get<std::string>();
    if (!find_panel(id)) throw std::runtime_error("unknown panel");
    g.panels.push_back(find_panel(id)->id);
  }
  if (g.panels.empty()) throw std::runtime_error("empty group");
  // Keeps selected a valid tab index, for example a saved 5 with three panels becomes 2; dock_tabs
  // and panel_shown index panels with it unchecked.
  g.selected = std::min<std::size_t>(j.value("selected", std::size_t(0)), g.panels.size() - 1);
  g.minimized = j.value("minimized", false);
  g.size = j.value("size", 0.0);
  return g;
}

Json columns_json(const std::vector<DockColumn>& cols) {
  Json out = Json::array();
  for (const auto& c : cols) {
    Json j = Json::object();
    Json groups = Json::array();
    for (const auto& g : c.groups) groups.push_back(group_json(g));
    j["groups"] = std::move(groups);
    // iconic_width is stored only for iconic columns; on load a missing value becomes 36.
    if (c.iconic) {
      j["iconic"] = true;
      j["iconic_width"] = c.iconic_width;
    }
    if (c.width > 0) j["width"] = c.width;
    if (c.stacked) j["stacked"] = true;
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<DockColumn> columns_from(const Json& j) {
  std::vector<DockColumn> cols;
  for (const auto& c : j) {
    DockColumn col;
    for (const auto& g : c.at("groups")) col.groups.push_back(group_from(g));
    col.iconic = c.value("iconic", false);
    col.iconic_width = c.value("iconic_width", 36.0);
    col.width = c.value("width", 0.0);
    col.stacked = c.value("stacked", false);
    // Columns with no groups are dropped, so later columns move down one index and saved places or
    // "Side/column" keys may refer to different columns after reload.
    if (!col.groups.empty()) cols.push_back(std::move(col));
  }
  return cols;
}

DockLayout layout_from(const Json& j) {
  DockLayout d;
  d.start = columns_from(j.at("Start"));
  d.end = columns_from(j.at("End"));
  for (const auto& f : j.value("floating", Json::array())) {
    FloatingWindow w;
    w.group = group_from(f.at("group"));
    w.x = f.value("x", 0.0);
    w.y = f.value("y", 0.0);
    // A floating window without saved geometry opens at 0,0 with a size of 240 by 300.
    w.width = f.value("width", 240.0);
    w.height = f.value("height", 300.0);
    w.collapsed = f.value("collapsed", false);
    // origin is the dock place that remove_panel returns for a panel in this window.
    if (f.contains("origin")) w.origin = place_from(f["origin"]);
    d.floating.push_back(std::move(w));
  }
  // A panel may appear once only.
  std::vector<std::string> seen;
  // Compares canonical ids, so the same panel spelled two ways is still caught. Hidden panel lists
  // are not included in this check.
  auto check = [&](const PanelGroup& g) {
    for (const auto& p : g.panels) {
      if (std::find(seen.begin(), seen.end(), p) != seen.end()) throw std::runtime_error("panel twice");
      seen.push_back(p);
    }
  };
  for (const auto& c : d.start) for (const auto& g : c.groups) check(g);
  for (const auto& c : d.end) for (const auto& g : c.groups) check(g);
  for (const auto& w : d.floating) check(w.group);
  return d;
}

Json hidden_json(const HiddenPanel& h) {
  Json j = Json::object();
  j["panel"] = h.panel;
  j["place"] = place_json(h.place);
  return j;
}

}  // namespace

// Scans in table order and returns the first entry whose id or title matches case-insensitively,
// or nullptr when there is none.
const PanelInfo* find_panel(std::string_view name) {
  for (const auto& p : panels())
    if (iequals(p.id, name) || iequals(p.title, name)) return &p;
  return nullptr;
}

// The floating array and each window's position and size are always written, even when the array
// is empty or the values are defaults; collapsed and origin are written only when set.
Json layout_json(const DockLayout& d) {
  Json j = Json::object();
  j["Start"] = columns_json(d.start);
  j["End"] = columns_json(d.end);
  Json fl = Json::array();
  for (const auto& w : d.floating) {
    Json f = Json::object();
    f["group"] = group_json(w.group);
    f["x"] = w.x;
    f["y"] = w.y;
    f["width"] = w.width;
    f["height"] = w.height;
    if (w.collapsed) f["collapsed"] = true;
    if (w.origin) f["origin"] = place_json(*w.origin);
    fl.push_back(std::move(f));
  }
  j["floating"] = std::move(fl);
  return j;
}

namespace {

// The selected tab and collapsed state of each dock group, keyed "Side/column/group".
Json dock_tabs(const Workspace& w, bool collapsed) {
  // With collapsed false each key maps to the id of the group's selected tab, and with true to its
  // minimized flag. For example, the fourth group of the second End column is keyed "End/1/3".
  Json out = Json::object();
  auto add = [&](const char* side, const std::vector<DockColumn>& cols) {
    for (std::size_t c = 0; c < cols.size(); ++c)
      for (std::size_t g = 0; g < cols[c].groups.size(); ++g) {
        const auto& grp = cols[c].groups[g];
        const std::string key = std::string(side) + "/" + std::to_string(c) + "/" + std::to_string(g);
        if (collapsed) out[key] = grp.minimized;
        else out[key] = grp.panels[grp.selected];
      }
  };
  add("Start", w.docking.start);
  add("End", w.docking.end);
  return out;
}

// Maps "Side/column", for example "Start/0", to whether that column is iconic.
Json dock_collapsed(const Workspace& w) {
  Json out = Json::object();
  for (std::size_t c = 0; c < w.docking.start.size(); ++c) out["Start/" + std::to_string(c)] = w.docking.start[c].iconic;
  for (std::size_t c = 0; c < w.docking.end.size(); ++c) out["End/" + std::to_string(c)] = w.docking.end[c].iconic;
  return out;
}

Json hidden_panels_json(const std::vector<HiddenPanel>& list) {
  Json out = Json::array();
  for (const auto& h : list) out.push_back(hidden_json(h));
  return out;
}

Json hidden_groups_json(const Workspace& w) {
  Json out = Json::array();
  for (const auto& g : w.docking_hidden_groups) out.push_back(hidden_panels_json(g));
  return out;
}

// Writes JSON null when no position is set, otherwise [x, y].
Json opt_pos(const std::optional<std::pair<double, double>>& p) {
  if (!p) return nullptr;
  return Json::array({p->first, p->second});
}

}  // namespace

// dockTab and dockCollapsed are derived from docking; workspace_from_json does not read them back.
Json workspace_json(const Workspace& w) {
  Json j = Json::object();
  j["controlBar"] = w.control_bar;
  j["rulers"] = w.rulers;
  j["toolbar"] = w.toolbar;
  j["toolbarDouble"] = w.toolbar_double;
  j["toolbarAdvanced"] = w.toolbar_advanced;
  j["taskBar"] = w.task_bar;
  j["dock"] = w.dock;
  j["dockTab"] = dock_tabs(w, false);
  j["dockCollapsed"] = dock_collapsed(w);
  j["openPanel"] = w.open_panel ? Json(*w.open_panel) : Json(nullptr);
  j["statusBar"] = w.status_bar;
  j["floatingFlyouts"] = w.floating_flyouts;
  j["docking"] = layout_json(w.docking);
  j["dockingHidden"] = hidden_panels_json(w.docking_hidden);
  j["dockingHiddenGroups"] = hidden_groups_json(w);
  j["toolbarPos"] = opt_pos(w.toolbar_pos);
  j["dockWidth"] = w.dock_width;
  return j;
}

Workspace workspace_from_json(const Json& j, std::vector<std::string>* warnings) {
  // Starts from the Essentials preset, so any key that is missing or has the wrong type keeps the
  // preset value.
  Workspace w = builtin_workspace("Essentials");
  if (!j.is_object()) {
    if (warnings) warnings->push_back("Invalid panel layout; restored the default dock");
    return w;
  }
  // Values that are not booleans are ignored, not converted.
  auto flag = [&](const char* key, bool& out) {
    if (auto it = j.find(key); it != j.end() && it->is_boolean()) out = it->get<bool>();
  };
  flag("controlBar", w.control_bar);
  flag("rulers", w.rulers);
  flag("toolbar", w.toolbar);
  flag("toolbarDouble", w.toolbar_double);
  flag("toolbarAdvanced", w.toolbar_advanced);
  flag("taskBar", w.task_bar);
  flag("dock", w.dock);
  flag("statusBar", w.status_bar);
  // Unknown names leave open_panel as it is; known ones are stored as the canonical id.
  if (auto it = j.find("openPanel"); it != j.end() && it->is_string() && find_panel(it->get<std::string>()))
    w.open_panel = find_panel(it->get<std::string>())->id;
  // Any array is taken as it is; its elements are not checked.
  if (auto it = j.find("floatingFlyouts"); it != j.end() && it->is_array()) w.floating_flyouts = *it;
  // Out-of-range widths are pulled into 160 to 800, so 1000 becomes 800 and 50 becomes 160.
  if (auto it = j.find("dockWidth"); it != j.end() && it->is_number()) w.dock_width = std::clamp(it->get<double>(), 160.0, 800.0);
  // Taken only when it is exactly two numbers; otherwise the preset's position stays.
  if (auto it = j.find("toolbarPos"); it != j.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number() &&
                                       (*it)[1].is_number())
    w.toolbar_pos = std::pair((*it)[0].get<double>(), (*it)[1].get<double>());
  // Docking and both hidden lists are loaded together: any exception below resets all three. The
  // toggles read above are kept either way.
  try {
    // Without a "docking" key the preset layout stays in place.
    if (auto it = j.find("docking"); it != j.end()) w.docking = layout_from(*it);
    // Cleared first so loaded entries replace the preset's hidden panels rather than being added
    // to them.
    w.docking_hidden.clear();
    for (const auto& h : j.value("dockingHidden", Json::array())) {
      // Hidden entries go through find_panel like docked ones, but nothing checks them against
      // panels that are also docked.
      const PanelInfo* p = find_panel(h.at("panel").get<std::string>());
      if (!p) throw std::runtime_error("unknown panel");
      w.docking_hidden.push_back({p->id, place_from(h.at("place"))});
    }
    w.docking_hidden_groups.clear();
    for (const auto& g : j.value("dockingHiddenGroups", Json::array())) {
      std::vector<HiddenPanel> one;
      for (const auto& h : g) {
        const PanelInfo* p = find_panel(h.at("panel").get<std::string>());
        if (!p) throw std::runtime_error("unknown panel");
        one.push_back({p->id, place_from(h.at("place"))});
      }
      w.docking_hidden_groups.push_back(std::move(one));
    }
  } catch (const std::exception&) {
    // Only the docking layout is taken from the preset; the hidden lists are emptied, not copied.
    Workspace def = builtin_workspace("Essentials");
    w.docking = def.docking;
    w.docking_hidden.clear();
    w.docking_hidden_groups.clear();
    if (warnings) warnings->push_back("Invalid panel layout; restored the default dock");
  }
  return w;
}

// Reports the same state as workspace_json under snake_case keys, without rulers and without the
// full docking layout.
Json workspace_inspect(const Workspace& w) {
  Json j = Json::object();
  j["dock"] = w.dock;
  j["dock_tab"] = dock_tabs(w, false);
  j["dock_collapsed"] = dock_collapsed(w);
  j["open_panel"] = w.open_panel ? Json(*w.open_panel) : Json(nullptr);
  j["control_bar"] = w.control_bar;
  j["toolbar"] = w.toolbar;
  j["toolbar_double"] = w.toolbar_double;
  j["toolbar_advanced"] = w.toolbar_advanced;
  j["task_bar"] = w.task_bar;
  j["floating_flyouts"] = w.floating_flyouts;
  j["docking_hidden"] = hidden_panels_json(w.docking_hidden);
  j["docking_hidden_groups"] = hidden_groups_json(w);
  j["dock_width"] = w.dock_width;
  j["toolbar_pos"] = opt_pos(w.toolbar_pos);
  j["status_bar"] = w.status_bar;
  return j;
}

// builtin_workspace accepts any string, and a name not in this list gets the Essentials layout.
const std::vector<std::string>& builtin_workspace_names() {
  static const std::vector<std::string> names = {"Essentials", "Essentials Classic", "Automation", "Painting",
                                                 "Printing and Proofing", "Tracing", "Typography", "Touch"};
  return names;
}

// Each preset puts a column with the properties, layers and libraries group on the End side,
// followed by one iconic column of preset groups. Other fields keep Workspace's defaults, except
// that Essentials Classic turns off the task bar and Touch turns off the control bar and uses the
// double toolbar.
Workspace builtin_workspace(std::string_view name) {
  Workspace w;
  DockColumn outer;
  outer.groups.push_back(group_of({"properties", "layers", "libraries"}));
  // Builds an iconic column with one group per inner list, each showing its first tab.
  auto iconic = [](std::vector<std::vector<std::string>> groups) {
    DockColumn c;
    c.iconic = true;
    for (auto& g : groups) c.groups.push_back(group_of(std::move(g)));
    return c;
  };
  if (name == "Essentials Classic") {
    w.docking.end = {outer, iconic({{"color", "colorGuide"}, {"swatches", "brushes", "symbols"},
                                    {"stroke", "gradient", "transparency"}, {"appearance", "graphicStyles"},
                                    {"transform", "align", "pathfinder"}})};
    w.task_bar = false;
  } else if (name == "Automation") {
    w.docking.end = {outer, iconic({{"actions", "links"}, {"variables"}, {"docInfo", "info"}, {"history"}})};
  } else if (name == "Painting") {
    w.docking.end = {outer, iconic({{"color", "colorGuide"}, {"swatches"}, {"brushes"}, {"transparency", "appearance"},
                                    {"colorThemes"}})};
  } else if (name == "Printing and Proofing") {
    w.docking.end = {outer, iconic({{"separations", "flattenerPreview"}, {"attributes"}, {"docInfo", "info"},
                                    {"color", "swatches"}, {"links"}})};
  } else if (name == "Tracing") {
    w.docking.end = {outer, iconic({{"imageTrace"}, {"color", "swatches"}, {"navigator"}})};
  } else if (name == "Typography") {
    w.docking.end = {outer, iconic({{"character", "paragraph", "openType"}, {"charStyles", "paraStyles"},
                                    {"glyphs"}, {"tabs"}})};
  } else if (name == "Touch") {
    w.control_bar = false;
    w.toolbar_double = true;
    w.docking.end = {outer, iconic({{"color", "swatches"}, {"stroke", "transparency"}})};
  } else {  // Essentials
    w.docking.end = {outer, iconic({{"color", "swatches"}, {"stroke", "gradient", "transparency"},
                                    {"appearance", "graphicStyles"}, {"transform", "align", "pathfinder"},
                                    {"character", "paragraph"}})};
  }
  return w;
}

// Searches Start, then End, then floating windows, and returns the first exact, case-sensitive
// match, so callers should pass the canonical id. For a floating panel, column holds the window
// index and group is 0.
std::optional<PanelLocation> locate(const DockLayout& d, std::string_view panel) {
  auto in_cols = [&](const char* side, const std::vector<DockColumn>& cols) -> std::optional<PanelLocation> {
    for (std::size_t c = 0; c < cols.size(); ++c)
      for (std::size_t g = 0; g < cols[c].groups.size(); ++g) {
        const auto& ps = cols[c].groups[g].panels;
        for (std::size_t i = 0; i < ps.size(); ++i)
          if (ps[i] == panel) return PanelLocation{side, c, g, i};
      }
    return std::nullopt;
  };
  if (auto l = in_cols("Start", d.start)) return l;
  if (auto l = in_cols("End", d.end)) return l;
  for (std::size_t w = 0; w < d.floating.size(); ++w) {
    const auto& ps = d.floating[w].group.panels;
    for (std::size_t i = 0; i < ps.size(); ++i)
      if (ps[i] == panel) return PanelLocation{"floating", w, 0, i};
  }
  return std::nullopt;
}

// Returns nullptr when the location no longer fits the layout. A floating location uses column as
// the window index.
PanelGroup* group_at(DockLayout& d, const PanelLocation& at) {
  if (at.side == "floating") return at.column < d.floating.size() ? &d.floating[at.column].group : nullptr;
  auto& cols = side_columns(d, at.side);
  if (at.column >= cols.size() || at.group >= cols[at.column].groups.size()) return nullptr;
  return &cols[at.column].groups[at.group];
}

// The place records the panel's side, column, group and tab index, and own_group is true when it
// was the only tab, so that insert_at_place recreates a group for it. A floating window with an
// origin returns that origin, which sends the panel back to the dock. One without an origin
// returns side "floating", which insert_at_place treats as End.
std::optional<PanelPlace> remove_panel(DockLayout& d, std::string_view panel) {
  auto at = locate(d, panel);
  if (!at) return std::nullopt;
  PanelGroup* g = group_at(d, *at);
  PanelPlace place{at->side, at->column, at->group, at->index, g->panels.size() == 1};
  if (at->side == "floating" && d.floating[at->column].origin) place = *d.floating[at->column].origin;
  g->panels.erase(g->panels.begin() + static_cast<std::ptrdiff_t>(at->index));
  // selected moves back only when it would fall past the end. For [a, b, c] with c selected,
  // removing c selects b, while removing a from the same group keeps index 1, which now shows c.
  if (g->selected >= g->panels.size() && g->selected > 0) --g->selected;
  // An emptied window, group or column is erased, so later indices on that side shift down and
  // earlier places can point one slot further on.
  if (at->side == "floating") {
    if (g->panels.empty()) d.floating.erase(d.floating.begin() + static_cast<std::ptrdiff_t>(at->column));
  } else if (g->panels.empty()) {
    auto& cols = side_columns(d, at->side);
    auto& groups = cols[at->column].groups;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(at->group));
    if (groups.empty()) cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(at->column));
  }
  return place;
}

// Sides other than "Start" insert on the End side. Nothing here checks whether the panel is
// already in the layout, and locate would report only its first copy.
void insert_at_place(DockLayout& d, const std::string& panel, const PanelPlace& place) {
  const std::string side = place.side == "Start" ? "Start" : "End";
  auto& cols = side_columns(d, side);
  // If the column is past the end and the place wants its own group, or the side has no columns, a
  // new one-panel column is added at the end of the side.
  if (cols.empty() || place.column >= cols.size()) {
    if (cols.empty() || place.own_group) {
      DockColumn c;
      c.groups.push_back(group_of({panel}));
      cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(std::min(place.column, cols.size())), std::move(c));
      return;
    }
  }
  // Otherwise a too-large column falls back to the last one. For example, column 5 with two
  // columns uses column 1.
  auto& col = cols[std::min(place.column, cols.size() - 1)];
  // A new group goes in at the saved group index, clamped to the end of the column.
  if (place.own_group || col.groups.empty()) {
    PanelGroup g = group_of({panel});
    col.groups.insert(col.groups.begin() + static_cast<std::ptrdiff_t>(std::min(place.group, col.groups.size())),
                      std::move(g));
    return;
  }
  auto& g = col.groups[std::min(place.group, col.groups.size() - 1)];
  // The index is clamped to the group's length, and the inserted panel becomes the selected tab.
  const std::size_t at = std::min(place.index, g.panels.size());
  g.panels.insert(g.panels.begin() + static_cast<std::ptrdiff_t>(at), panel);
  g.selected = at;
}

// A panel counts as shown only when the dock is on and the panel is its group's selected tab. It
// must also be in a floating window, in a non-iconic column, or in an iconic column where it is
// the open panel. A group's minimized flag is not checked.
bool panel_shown(const Workspace& w, std::string_view panel) {
  if (!w.dock) return false;
  auto at = locate(w.docking, panel);
  if (!at) return false;
  DockLayout& d = const_cast<DockLayout&>(w.docking);  // group_at only looks
  const PanelGroup* g = group_at(d, *at);
  if (g->panels[g->selected] != panel) return false;
  if (at->side == "floating") return true;
  // Any side that is not "Start" or "floating" is read from the End columns.
  const auto& col = (at->side == "Start" ? w.docking.start : w.docking.end)[at->column];
  return !col.iconic || w.open_panel == std::string(panel);
}

}  // namespace pellix::ui
