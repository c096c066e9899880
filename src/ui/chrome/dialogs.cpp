// Dialogs: drawn over the frame, answered by one of their buttons (clicked, or through a script).
// Fields that are parameters of the command a dialog runs take their widget, range and default
// from that command's schema.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/catalogue.h"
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
  std::snprintf(buf, sizeof buf, "%s", value.is_string() ? value.get<std::string>().c_str() : value.dump().c_str());
  if (ImGui::InputTextWithHint(label.c_str(), hint.c_str(), buf, sizeof buf)) value = std::string(buf);
  record(st, region);
}

std::string default_text(const std::string& command, const std::string& name) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  if (!spec || spec->def.is_null()) return std::string();
  if (spec->def.is_string()) return spec->def.get<std::string>();
  if (!spec->def.is_number()) return spec->def.dump();
  char buf[64];
  std::snprintf(buf, sizeof buf, unit_format(spec, "%g").c_str(), spec->def.get<double>());
  return buf;
}

void new_document_fields(AppState& st, Dialog& d, bool& choosing) {
  for (const char* f : {"name", "width", "height"})
    text_field(st, f, std::string("dialog:") + f, d.fields[f], default_text("file.new", f));
  if (!d.fields.contains("artboards")) d.fields["artboards"] = engine::param_default("file.new", "artboards", 1);
  Json& boards = d.fields["artboards"];
  const engine::ParamSpec* spec = engine::param_spec("file.new", "artboards");
  if (!spec || !param_field(st, *spec, "artboards", "dialog:artboards", boards, &choosing))
    text_field(st, "artboards", "dialog:artboards", boards, default_text("file.new", "artboards"));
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
    for (const char* k : {"name", "width", "height", "artboards"})
      if (d.fields.contains(k) && !(d.fields[k].is_string() && d.fields[k].get<std::string>().empty())) p[k] = d.fields[k];
    auto r = st.run("file.new", p);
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
