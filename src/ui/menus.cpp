// The menu tree: the engine catalogue's menu paths, the application's own items, and a Commands
// menu that reaches every other command by family. Enabled states are worked out when asked.
#include <algorithm>
#include <cctype>
#include <map>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/app_state.h"

namespace pellix::ui {

namespace {

// Top menus in the order the bar shows them; menu_tree creates each one up front, so every one is
// present even when it stays empty, and top() appends any other name after them.
const char* const kTopMenus[] = {"File", "Edit", "Object", "Type", "Select", "Effect", "View", "Window", "Help", "Commands"};

// Builds one leaf item. A leaf carries an "id", while a submenu carries "items" instead, and
// invoke_menu and the searches tell them apart by "items". The shortcut is added only when it is
// non-empty, and checked only when it is given.
Json item(const std::string& id, const std::string& label, Json params, bool enabled, Json reason,
          const std::string& shortcut = "", std::optional<bool> checked = std::nullopt) {
  Json j = Json::object();
  j["id"] = id;
  j["label"] = label;
  j["params"] = std::move(params);
  j["enabled"] = enabled;
  j["disabled_reason"] = std::move(reason);
  if (!shortcut.empty()) j["shortcut"] = shortcut;
  if (checked) j["checked"] = *checked;
  return j;
}

// Only entries that have "items" count as a match, so a leaf with the same label never swallows a
// submenu. The returned reference points into `items` and stays valid only until that array grows.
Json& submenu(Json& items, const std::string& label) {
  for (auto& it : items)
    if (it.contains("items") && it["label"] == label) return it["items"];
  items.push_back(Json{{"label", label}, {"items", Json::array()}});
  return items.back()["items"];
}

// Gives null for an id the catalogue doesn't know; ui_item then labels the item with the bare id.
const engine::CommandRecord* ui_info(const std::string& id) { return engine::Catalogue::get().find(id); }

// A choice as a menu shows it: "rgb" → "RGB", "upper" → "Upper".
std::string choice_label(const std::string& v) {
  std::string out = v;
  // Colour models are written as their initials.
  if (out == "rgb" || out == "cmyk" || out == "hsb" || out == "lab") {
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Items a command is offered as: alignment as six items, a command that needs one choice as one
// item per choice, any other as itself (asking for what it needs when chosen).
std::vector<std::pair<std::string, Json>> menu_entries(const engine::CommandRecord& cmd) {
  std::vector<std::pair<std::string, Json>> out;
  // Align needs two independent choices, so it is split into three horizontal and three vertical
  // entries, each setting just one parameter.
  if (cmd.id == "object.align") {
    for (const char* h : {"left", "center", "right"})
      out.emplace_back(std::string("Horizontal Align ") + choice_label(h), Json{{"horizontal", h}});
    for (const char* v : {"top", "center", "bottom"})
      out.emplace_back(std::string("Vertical Align ") + choice_label(v), Json{{"vertical", v}});
    return out;
  }
  // `only` ends on the last required parameter. It is used only when exactly one is required, so
  // it is never null there.
  const engine::ParamSpec* only = nullptr;
  int required = 0;
  for (const engine::ParamSpec* p : cmd.schema.accepted)
    if (p->required) {
      ++required;
      only = p;
    }
  // One entry per choice only for a single required enum of at most 12 values with no one_of
  // groups. For example, values ["rgb","cmyk"] give "RGB" and "CMYK", each with {name: value}.
  // Values that aren't strings get no entry.
  if (required == 1 && cmd.schema.one_of.empty() && only->type == engine::ParamType::Enum && only->values.size() <= 12) {
    for (const Json& v : only->values)
      if (v.is_string()) out.emplace_back(choice_label(v.get<std::string>()), Json{{only->name, v}});
    return out;
  }
  // The "…" marks a command that asks for its parameters when chosen; params stay empty.
  out.emplace_back(cmd.title + (needs_parameters(cmd) ? "…" : ""), Json::object());
  return out;
}

// A view command that by_command maps to no flag is treated as needing a document, for example a
// zoom command. A default ViewFlags is built only to ask whether the id has a flag.
bool needs_document(const std::string& id) {
  if (id == "file.save" || id == "window.nextDocument" || id == "window.previousDocument") return true;
  ViewFlags flags;
  return id.rfind("view.", 0) == 0 && !flags.by_command(id);
}

// Items whose enabled state is worked out here from AppState, not from the engine's list_commands.
Json ui_item(AppState& st, const std::string& id, Json params = Json::object(), std::string label = "") {
  const engine::CommandRecord* info = ui_info(id);
  if (label.empty()) label = info ? info->title : id;
  const bool enabled = !needs_document(id) || st.active();
  std::optional<bool> checked;
  // With a flag set, "Show Guides" is relabelled "Hide Guides" and the reverse. Flag items not
  // named Hide or Show get a tick from the flag instead.
  if (bool* flag = st.flags.by_command(id)) {
    // "Hide Guides" / "Show Guides" name what choosing does, so they carry no tick.
    if (label.rfind("Hide ", 0) == 0 || label.rfind("Show ", 0) == 0) label = (*flag ? "Hide " : "Show ") + label.substr(5);
    else checked = *flag;
  }
  if (id == "window.control") checked = st.workspace.control_bar;
  if (id == "window.toolbar") checked = st.workspace.toolbar;
  if (id == "window.taskBar") checked = st.workspace.task_bar;
  // A workspace item is ticked when the "name" in its params is the current workspace.
  if (id == "window.workspace") checked = params.value("name", std::string()) == st.workspace_name;
  if (id == "window.panel") checked = panel_shown(st.workspace, params.value("panel", std::string()));
  return item(id, label, std::move(params), enabled, enabled ? Json(nullptr) : Json("no document"),
              info ? info->shortcut : std::string(), checked);
}

}  // namespace

// The whole tree is rebuilt on each call. The order of the steps below decides where items sit
// within each menu.
Json menu_tree(AppState& st) {
  Json menus = Json::array();
  for (const char* m : kTopMenus) menus.push_back(Json{{"label", m}, {"items", Json::array()}});
  auto top = [&](const std::string& label) -> Json& {
    for (auto& m : menus)
      if (m["label"] == label) return m["items"];
    menus.push_back(Json{{"label", label}, {"items", Json::array()}});
    return menus.back()["items"];
  };
  // The application's items first where they lead their menus.
  Json& file = top("File");
  for (const char* id : {"file.newDialog", "file.newWithoutDialog", "file.open", "file.save"}) file.push_back(ui_item(st, id));

  // list_commands supplies each command's enabled state and reason for this session. `state`
  // points into `commands`, which lives for the whole call.
  const Json commands = engine::list_commands(st.session);
  std::map<std::string, const Json*> state;
  for (const auto& c : commands) state[c["id"].get<std::string>()] = &c;
  std::map<std::string, std::vector<const engine::CommandRecord*>> unplaced;
  for (const auto& cmd : engine::Catalogue::get().commands()) {
    if (cmd.app) continue;  // the application's items are placed below
    // Assumes every catalogue command not marked app appears in list_commands; operator[] would
    // otherwise insert a null pointer that is then dereferenced.
    const Json& s = *state[cmd.id];
    if (cmd.menu.empty()) {
      // The two export commands are held back here and placed in File further down.
      if (cmd.id != "document.export" && cmd.id != "document.exportSelection") unplaced[cmd.family].push_back(&cmd);
      continue;
    }
    // The first menu label names the top menu, and each further label is a nested submenu, created
    // as needed.
    Json* items = &top(cmd.menu.front());
    for (std::size_t i = 1; i < cmd.menu.size(); ++i) items = &submenu(*items, cmd.menu[i]);
    auto entries = menu_entries(cmd);
    // Choices go in a submenu of their own unless the menu is already named after the command.
    if (entries.size() > 1 && cmd.menu.back() != cmd.title) items = &submenu(*items, cmd.title);
    // A shortcut runs the command itself, not one of its choices, so it is shown only on a single
    // entry.
    for (auto& [label, params] : entries)
      items->push_back(item(cmd.id, label, std::move(params), s["enabled"].get<bool>(), s["disabled_reason"],
                            entries.size() == 1 ? cmd.shortcut : std::string()));
  }
  // Plug-ins close the Object menu, after the editor's own items.
  Json& object = top("Object");
  // stable_partition keeps the order within both groups and moves the Plug-ins entries to the end.
  std::stable_partition(object.begin(), object.end(), [](const Json& it) { return it["label"] != "Plug-ins"; });
  // Export and Export Selection ask for the file in their dialogs.
  for (const char* id : {"document.export", "document.exportSelection"}) {
    const engine::CommandRecord* cmd = ui_info(id);
    const Json& s = *state[id];
    file.push_back(item(id, cmd->title + "…", Json::object(), s["enabled"].get<bool>(), s["disabled_reason"], cmd->shortcut));
  }
  // Quit closes File, after Export and Export Selection.
  file.push_back(ui_item(st, "app.quit"));

  Json& view = top("View");
  for (const char* id : {"view.zoomIn", "view.zoomOut", "view.fitArtboard", "view.fitAll", "view.actualSize",
                         "view.rotateReset", "view.outline", "view.pixelPreview", "view.trimView", "view.rulers",
                         "view.boundingBox", "view.guides", "view.smartGuides", "view.grid", "view.snapToGrid",
                         "view.snapToPoint", "view.edges", "view.artboards", "view.template"})
    view.push_back(ui_item(st, id));

  Json& window = top("Window");
  Json& ws = submenu(window, "Workspace");
  // Built-in workspaces come first, then user workspaces in the user's order. Each label is the
  // name itself.
  std::vector<std::string> names = builtin_workspace_names();
  names.insert(names.end(), st.user_workspace_order.begin(), st.user_workspace_order.end());
  for (const auto& n : names) ws.push_back(ui_item(st, "window.workspace", Json{{"name", n}}, n));
  ws.push_back(ui_item(st, "window.workspace.new"));
  ws.push_back(ui_item(st, "window.workspace.reset", Json::object(), "Reset " + st.workspace_name));
  ws.push_back(ui_item(st, "window.workspace.manage"));
  for (const char* id : {"window.control", "window.toolbar", "window.taskBar", "window.dock", "window.panels",
                         "window.collapseDock", "window.nextDocument", "window.previousDocument"})
    window.push_back(ui_item(st, id));
  // Panel items carry toggle:true and are ticked by panel_shown.
  for (const auto& p : panels())
    window.push_back(ui_item(st, "window.panel", Json{{"panel", p.id}, {"toggle", true}}, p.title));

  top("Help").push_back(ui_item(st, "app.home"));

  // Every command without a place of its own, by family, so that each can be reached.
  Json& all = top("Commands");
  // std::map sorts families alphabetically; within a family, commands keep catalogue order.
  for (const auto& [family, cmds] : unplaced) {
    Json& fam = submenu(all, family);
    for (const auto* cmd : cmds) {
      const Json& s = *state[cmd->id];
      fam.push_back(item(cmd->id, cmd->title, Json::object(), s["enabled"].get<bool>(), s["disabled_reason"], cmd->shortcut));
    }
  }
  return menus;
}

Result<Json> invoke_menu(AppState& st, const Json& p) {
  if (!p.is_object()) return fail("params must be an object");
  // Items are looked up in a freshly built tree, so enabled states match what the menus show.
  const Json tree = menu_tree(st);
  const Json* found = nullptr;
  if (p.contains("path")) {
    if (!p["path"].is_array() || p["path"].empty()) return fail("`path` must list the menu labels, top menu first");
    const Json* items = &tree;
    for (std::size_t i = 0; i < p["path"].size() && items; ++i) {
      const Json* next = nullptr;
      for (const auto& it : *items)
        if (it["label"] == p["path"][i]) next = &it;
      if (!next) return fail("no menu item " + p["path"].dump());
      // Only the last label picks the item. A middle label that names a leaf sets `items` to null,
      // which ends the loop with nothing found.
      if (i + 1 == p["path"].size()) found = next;
      else items = next->contains("items") ? &(*next)["items"] : nullptr;
    }
  } else if (p.value("id", Json()).is_string()) {
    // Depth-first search for the first leaf with this id and, when params are given, equal params.
    // For example, {"id":"window.workspace"} with no params finds the first workspace listed.
    std::function<const Json*(const Json&)> search = [&](const Json& items) -> const Json* {
      for (const auto& it : items) {
        if (it.contains("items")) {
          if (const Json* f = search(it["items"])) return f;
        } else if (it["id"] == p["id"] && (!p.contains("params") || it["params"] == p["params"])) {
          return &it;
        }
      }
      return nullptr;
    };
    found = search(tree);
    if (!found) return fail("no menu item runs `" + p["id"].get<std::string>() + "`");
  } else {
    return fail("give the item's `path` (menu labels) or its `id`");
  }
  // A path that ends on a submenu fails here.
  if (!found || found->contains("items")) return fail("no menu item " + p.value("path", Json()).dump());
  if (!(*found)["enabled"].get<bool>()) return fail((*found)["disabled_reason"].get<std::string>());
  // The item's own params are run, not the caller's.
  return st.run_chosen((*found)["id"].get<std::string>(), (*found)["params"]);
}

}  // namespace pellix::ui
