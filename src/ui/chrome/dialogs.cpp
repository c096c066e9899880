// Dialogs: drawn over the frame, answered by one of their buttons (clicked, or through a script).
// Fields that are parameters of the command a dialog runs take their widget, range and default
// from that command's schema.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/catalogue.h"
#include "doc/record_io.h"
#include "doc/units.h"
#include "engine/executor.h"
#include "tools/shape_tools.h"
#include "ui/frame_parts.h"

namespace pellix::ui {
namespace parts {
namespace {

// The command a tool dialog runs with its fields; empty when it names none.
std::string command_of(const Dialog& d) {
  auto it = d.action.find("command");
  return it != d.action.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A text field; an emptied one takes the command's default, shown greyed as its hint.
void text_field(AppState& st, const std::string& label, const std::string& region, Json& value,
                const std::string& hint) {
  char buf[128];
  // A value left out (null) shows as an empty field with its hint.
  std::snprintf(buf, sizeof buf, "%s",
                value.is_string() ? value.get<std::string>().c_str() : value.is_null() ? "" : value.dump().c_str());
  if (ImGui::InputTextWithHint(label.c_str(), hint.c_str(), buf, sizeof buf)) value = std::string(buf);
  record(st, region);
}

// A parameter's name as a field's label: "useArtboards" → "Use Artboards". The part after "##"
// (the widget's identity) is kept as it is.
std::string field_label(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 0) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (std::isupper(static_cast<unsigned char>(c)) && std::islower(static_cast<unsigned char>(name[i - 1]))) out += std::string(" ") + c;
    else out += c;
  }
  return out + "##" + name;
}

// A length as the New Document dialog shows it: in pixels for a preset in pixels, else in points.
std::string length_text(double points, const std::string& units) {
  return doc::number_text(points) + (units == "Pixels" ? " px" : " pt");
}

std::string default_text(const std::string& command, const std::string& name);

}  // namespace

void apply_new_document_preset(Dialog& d, const Json& preset) {
  const Json s = preset.value("settings", Json::object());
  const std::string units = s.value("units", std::string("Points"));
  d.fields["preset"] = preset.value("name", std::string());
  d.fields["units"] = units;
  for (const char* k : {"width", "height"})
    if (s.contains(k) && s[k].is_number()) d.fields[k] = length_text(s[k].get<double>(), units);
  for (const char* k : {"artboards", "colorMode", "rasterEffectsPpi"})
    if (s.contains(k)) d.fields[k] = s[k];
  const Json bleed = s.value("bleed", Json());
  d.fields["bleed"] = length_text(bleed.is_object() ? bleed.value("top", 0.0) : bleed.is_number() ? bleed.get<double>() : 0.0, units);
  d.fields.erase("orientation");
}

namespace {

std::string default_text(const std::string& command, const std::string& name) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  if (!spec || spec->def.is_null()) return std::string();
  if (spec->def.is_string()) return spec->def.get<std::string>();
  if (!spec->def.is_number()) return spec->def.dump();
  char buf[64];
  std::snprintf(buf, sizeof buf, unit_format(spec, "%g").c_str(), spec->def.get<double>());
  return buf;
}

// A field of file.new with the widget its schema calls for (a text when it calls for none).
void new_document_field(AppState& st, Dialog& d, const char* key, const char* label, bool& choosing) {
  if (!d.fields.contains(key)) d.fields[key] = engine::param_default("file.new", key, std::string());
  Json& v = d.fields[key];
  const engine::ParamSpec* spec = engine::param_spec("file.new", key);
  const std::string widget = std::string(label) + "##" + key;
  if (!spec || !param_field(st, *spec, widget, std::string("dialog:") + key, v, &choosing))
    text_field(st, widget, std::string("dialog:") + key, v, default_text("file.new", key));
}

void new_document_fields(AppState& st, Dialog& d, bool& choosing) {
  // The presets fill the fields with their settings; what is typed afterwards goes over them.
  const std::string preset = d.fields.value("preset", std::string());
  if (ImGui::BeginCombo("Preset##preset", preset.c_str())) {
    choosing = true;
    for (const Json& p : d.action.value("presets", Json::array())) {
      const std::string name = p.value("name", std::string());
      if (ImGui::Selectable(name.c_str(), name == preset)) apply_new_document_preset(d, p);
    }
    ImGui::EndCombo();
  }
  record(st, "dialog:preset");
  new_document_field(st, d, "name", "Name", choosing);
  new_document_field(st, d, "width", "Width", choosing);
  new_document_field(st, d, "height", "Height", choosing);
  new_document_field(st, d, "orientation", "Orientation", choosing);
  new_document_field(st, d, "artboards", "Artboards", choosing);
  new_document_field(st, d, "bleed", "Bleed", choosing);
  new_document_field(st, d, "colorMode", "Color Mode", choosing);
  new_document_field(st, d, "rasterEffectsPpi", "Raster Effects (ppi)", choosing);
}

void tool_fields(AppState& st, Dialog& d, bool& choosing) {
  const std::string command = command_of(d);
  for (auto it = d.fields.begin(); it != d.fields.end(); ++it) {
    const std::string key = it.key();
    Json& val = it.value();
    const std::string label = key + "##field";
    const engine::ParamSpec* spec = command.empty() ? nullptr : engine::param_spec(command, key);
    if (spec && param_field(st, *spec, label, "dialog:" + key, val, &choosing)) continue;
    if (val.is_boolean()) {
      bool b = val.get<bool>();
      if (ImGui::Checkbox(label.c_str(), &b)) val = b;
    } else if (val.is_number()) {
      double x = val.get<double>();
      if (ImGui::InputDouble(label.c_str(), &x, 0, 0, "%.4g")) val = x;
    } else {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%s", val.is_string() ? val.get<std::string>().c_str() : val.dump().c_str());
      if (ImGui::InputText(label.c_str(), buf, sizeof buf)) val = std::string(buf);
    }
    record(st, "dialog:" + key);
  }
}

// The options a format's export takes, as the export command's schema lists them.
const std::vector<engine::ParamSpec>* format_options(const std::string& command, const std::string& format) {
  const engine::CommandRecord* cmd = engine::Catalogue::get().find(command);
  if (!cmd) return nullptr;
  auto it = cmd->schema.formats.find(format);
  return it == cmd->schema.formats.end() ? nullptr : &it->second;
}

// Export: the file's name, the format, then that format's options; choosing another format offers
// its options with their defaults.
void export_fields(AppState& st, Dialog& d, bool& choosing) {
  const std::string command = command_of(d);
  text_field(st, field_label("name"), "dialog:name", d.fields["name"], "");
  const engine::CommandRecord* cmd = engine::Catalogue::get().find(command);
  std::vector<std::string> formats;
  if (cmd)
    for (const auto& [f, _] : cmd->schema.formats) formats.push_back(f);
  std::string format = d.fields.value("format", std::string());
  if (ImGui::BeginCombo(field_label("format").c_str(), format.c_str())) {
    choosing = true;
    for (const std::string& f : formats)
      if (ImGui::Selectable(f.c_str(), f == format) && f != format) {
        format = f;
        Json kept = Json{{"name", d.fields["name"]}, {"format", f}};
        if (const auto* opts = format_options(command, f))
          for (const engine::ParamSpec& o : *opts) kept[o.name] = o.def;
        d.fields = std::move(kept);
      }
    ImGui::EndCombo();
  }
  record(st, "dialog:format");
  const auto* opts = format_options(command, format);
  if (!opts) return;
  for (const engine::ParamSpec& o : *opts) {
    Json& v = d.fields[o.name];
    if (!param_field(st, o, field_label(o.name), "dialog:" + o.name, v, &choosing))
      text_field(st, field_label(o.name), "dialog:" + o.name, v, o.name == "range" ? "all" : "");
  }
}

// A command dialog's fields: each parameter with the widget its type calls for.
void command_fields(AppState& st, Dialog& d, bool& choosing) {
  const std::string command = command_of(d);
  for (auto it = d.fields.begin(); it != d.fields.end(); ++it) {
    const std::string key = it.key();
    const engine::ParamSpec* spec = engine::param_spec(command, key);
    const std::string label = field_label(key);
    if (spec && param_field(st, *spec, label, "dialog:" + key, it.value(), &choosing)) continue;
    text_field(st, label, "dialog:" + key, it.value(), default_text(command, key));
  }
}

}  // namespace

void dialog_window(AppState& st) {
  if (!st.dialog) return;
  Dialog& d = *st.dialog;
  ImGui::SetNextWindowPos(ImVec2(st.size.width * 0.5f, st.size.height * 0.4f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(440, 0));
  const std::string title = d.title + "###dialog";
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize)) {
    bool choosing = false;
    if (d.kind == "unsavedChanges") {
      ImGui::TextWrapped("%s", d.fields["message"].get<std::string>().c_str());
      ImGui::TextWrapped("%s", d.fields["detail"].get<std::string>().c_str());
    } else if (d.kind == "newDocument") {
      new_document_fields(st, d, choosing);
    } else if (d.kind == "tool" || d.kind == "toolOptions") {
      tool_fields(st, d, choosing);
    } else if (d.kind == "command") {
      command_fields(st, d, choosing);
    } else if (d.kind == "export") {
      export_fields(st, d, choosing);
    } else if (d.kind == "saveAs") {
      text_field(st, field_label("name"), "dialog:name", d.fields["name"], "");
    } else if (d.kind == "manageWorkspaces") {
      for (const auto& n : d.fields["workspaces"]) ImGui::BulletText("%s", n.get<std::string>().c_str());
    } else {
      ImGui::TextWrapped("%s", d.fields.value("message", std::string()).c_str());
    }
    ImGui::Separator();
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
      if (i) ImGui::SameLine();
      const std::string b = d.buttons[i];
      if (ImGui::Button(b.c_str(), ImVec2(110, 0))) {
        st.invocations.emplace_back("$dialog", Json(b));
      }
      record(st, "dialog:button:" + b);
    }
    // The dialog keeps the focus, which closes menus opened meanwhile; not while one of its fields
    // lists its choices, whose list would close too.
    if (!choosing) ImGui::SetWindowFocus();
  }
  ImGui::End();
}

}  // namespace parts

bool needs_parameters(const engine::CommandRecord& cmd) {
  if (!cmd.schema.one_of.empty()) return true;
  for (const engine::ParamSpec* p : cmd.schema.accepted)
    if (p->required) return true;
  return false;
}

namespace {

// What a command dialog's field starts from: the schema's default, else the first choice or the
// lower end of the range.
Json starting_value(const engine::ParamSpec& p) {
  if (!p.def.is_null()) return p.def;
  if (!p.values.empty()) return p.values.front();
  switch (p.type) {
    case engine::ParamType::Bool:
      return false;
    case engine::ParamType::Number:
    case engine::ParamType::Length:
    case engine::ParamType::Integer:
    case engine::ParamType::Index:
      return p.min && *p.min > 0 ? *p.min : 0.0;
    default:
      return std::string();
  }
}

// The parameters a person can type in a dialog: not lists, records or the objects to act on (those
// are the selection).
bool typeable(const engine::ParamSpec& p) {
  using engine::ParamType;
  if (p.name == "ids" || p.name == "id" || p.type == ParamType::Id || p.type == ParamType::Ids) return false;
  switch (p.type) {
    case ParamType::Bool:
    case ParamType::Number:
    case ParamType::Length:
    case ParamType::Integer:
    case ParamType::Index:
    case ParamType::Text:
    case ParamType::Enum:
    case ParamType::Colour:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool open_file_dialog(AppState& st, const std::string& command) {
  auto* doc = st.active();
  if (!doc) return false;
  Dialog d;
  d.buttons = {"OK", "Cancel"};
  d.action = Json{{"command", command}};
  if (command == "document.export" || command == "document.exportSelection") {
    d.kind = "export";
    d.title = command == "document.export" ? "Export" : "Export Selection";
    d.buttons = {"Export", "Cancel"};
    d.fields["name"] = doc->title;
    d.fields["format"] = "png";
    if (const auto* opts = parts::format_options(command, "png"))
      for (const engine::ParamSpec& o : *opts) d.fields[o.name] = o.def;
    if (command == "document.exportSelection") d.fields["scale"] = engine::param_default(command, "scale", 1);
  } else if (command == "file.saveAs" || command == "file.saveCopy") {
    d.kind = "saveAs";
    d.title = command == "file.saveAs" ? "Save As" : "Save a Copy";
    d.buttons = {"Save", "Cancel"};
    d.fields["name"] = command == "file.saveAs" ? doc->title : doc->title + " copy";
  } else {
    return false;
  }
  st.dialog = std::move(d);
  return true;
}

void open_command_dialog(AppState& st, const engine::CommandRecord& cmd) {
  Dialog d;
  d.kind = "command";
  d.title = cmd.title;
  d.buttons = {"OK", "Cancel"};
  d.action = Json{{"command", cmd.id}};
  std::vector<std::string> wanted;
  for (const auto& group : cmd.schema.one_of) wanted.insert(wanted.end(), group.begin(), group.end());
  for (const engine::ParamSpec& p : cmd.schema.params) {
    const bool asked = p.required || std::find(wanted.begin(), wanted.end(), p.name) != wanted.end();
    // Besides what it needs, the options with a plain default are offered as they stand.
    if (typeable(p) && (asked || !p.def.is_null())) d.fields[p.name] = starting_value(p);
  }
  st.dialog = std::move(d);
}

Result<Json> answer_dialog(AppState& st, const std::string& button) {
  if (!st.dialog) return fail("no dialog open");
  Dialog d = *st.dialog;
  if (std::find(d.buttons.begin(), d.buttons.end(), button) == d.buttons.end()) {
    std::string list;
    for (const auto& b : d.buttons) list += (list.empty() ? "" : ", ") + b;
    return fail("the dialog has no button `" + button + "` (" + list + ")");
  }
  st.dialog.reset();
  if (d.kind == "unsavedChanges") {
    if (button == "Cancel") {
      st.closing.clear();
      st.quitting = false;
      return Json{{"closed", false}};
    }
    if (button == "Save") {
      auto r = st.save_download(d.doc_uid);
      if (!r) {
        st.closing.clear();
        st.quitting = false;
        return r;
      }
    }
    // Close it now without asking again.
    if (auto i = st.session.index_of(d.doc_uid)) {
      auto r = engine::execute(st.session, "file.close", Json{{"index", *i}});
      if (!r) return r;
      st.views.erase(d.doc_uid);
    }
    if (!st.closing.empty() && st.closing.front() == d.doc_uid) st.closing.pop_front();
    st.next_close();
    return Json{{"closed", true}};
  }
  if (d.kind == "newDocument" && button != "Cancel") {
    Json p = Json::object();
    for (const char* k : {"preset", "name", "width", "height", "units", "orientation", "artboards", "bleed", "colorMode",
                          "rasterEffectsPpi"})
      if (d.fields.contains(k) && !d.fields[k].is_null() && !(d.fields[k].is_string() && d.fields[k].get<std::string>().empty()))
        p[k] = d.fields[k];
    // A bleed typed with a unit goes in as points, the same on every side.
    if (p.contains("bleed") && p["bleed"].is_string())
      if (auto pt = doc::parse_length(p["bleed"].get<std::string>())) p["bleed"] = *pt;
    auto r = st.run("file.new", p);
    if (!r) st.dialog = d;  // keep it open with what was typed
    return r;
  }
  if (d.kind == "export" && button == "Export") {
    Json p = Json::object();
    std::string name;
    for (auto it = d.fields.begin(); it != d.fields.end(); ++it) {
      if (it.key() == "name") name = it->is_string() ? it->get<std::string>() : "";
      else if (!it->is_null() && !(it->is_string() && it->get<std::string>().empty())) p[it.key()] = *it;
    }
    // The name becomes the download's, with the format's extension unless it was typed.
    const std::string ext = "." + p.value("format", std::string("png"));
    if (!name.empty())
      p["path"] = name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 ? name : name + ext;
    auto r = st.export_download(d.action.value("command", std::string()), p);
    if (!r) st.dialog = d;
    return r;
  }
  if (d.kind == "saveAs" && button == "Save") {
    std::string name = d.fields.value("name", std::string());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string ext = ".figuresmith";
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      name.resize(name.size() - ext.size());
    if (name.empty()) {
      st.dialog = d;
      return fail("give the file a name");
    }
    const bool copy = d.action.value("command", std::string()) == "file.saveCopy";
    auto r = st.save_download(std::nullopt, copy ? AppState::SaveMode::Copy : AppState::SaveMode::SaveAs, name);
    if (!r) st.dialog = d;
    return r;
  }
  if (d.kind == "command" && button == "OK") {
    Json p = Json::object();
    for (auto it = d.fields.begin(); it != d.fields.end(); ++it)
      if (!(it->is_string() && it->get<std::string>().empty())) p[it.key()] = *it;
    auto r = st.run(d.action.value("command", std::string()), p);
    if (!r) st.dialog = d;  // keep it open with what was typed
    return r;
  }
  if (d.kind == "toolOptions" && button == "OK") {
    auto r = st.run("tool.setOption", Json{{"tool", d.action.value("tool", std::string())}, {"values", d.fields}});
    if (!r) st.dialog = d;
    return r;
  }
  if (d.kind == "tool" && button == "OK") {
    // The values become the tool's options, then the shape is drawn with them at the clicked point.
    const std::string tool = d.action.value("tool", std::string());
    auto o = st.run("tool.setOption", Json{{"tool", tool}, {"values", d.fields}});
    if (!o) {
      st.dialog = d;
      return o;
    }
    const std::string command = d.action.value("command", std::string());
    auto r = st.run(command, tools::dialog_command_params(command, d.action.value("base", Json::object()), d.fields));
    if (!r) st.dialog = d;
    return r;
  }
  return Json{{"button", button}};
}

}  // namespace pellix::ui
