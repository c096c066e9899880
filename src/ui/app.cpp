/*
 * Implements AppState's shared helpers and the App class over it. Most of App's entry points queue
 * work (requests, opened files, wheel notches) into AppState and ask the host for a repaint,
 * leaving a frame to act on it; copy, paste and pinch act at once. Saving and exporting run an
 * engine command, decode the Base64 it returns and hand the bytes to the host as downloads.
 * Closing works through the closing queue: next_close closes clean documents in turn and stops at
 * the first dirty one with an unsaved-changes dialog.
 */
#include "ui/app.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "format/base64.h"
#include "ui/app_state.h"

namespace pellix::ui {

AppState::AppState(Host& h)
    : host(&h), workspace(builtin_workspace("Essentials")), active_tool(tools::make_tool("selection")) {
  // call_once registers the application's commands once per process, however many AppStates are
  // made.
  static std::once_flag registered;
  std::call_once(registered, register_app_commands);
  session.app = this;
}

engine::OpenDocument* AppState::active() { return session.active_document(); }

// views[d.uid] creates a default View on first use. It is set up once: fitted to the first
// artboard when the canvas is larger than 1×1, otherwise only centred on it. A document with no
// artboards keeps the default view.
View& AppState::view_of(const engine::OpenDocument& d) {
  View& v = views[d.uid];
  if (!v.initialised) {
    v.initialised = true;
    if (!d.doc->artboards.empty() && canvas_rect.w > 1 && canvas_rect.h > 1) {
      const auto& a = d.doc->artboards.front();
      fit_rect(v, a.x, a.y, a.width, a.height, canvas_rect.w, canvas_rect.h);
    } else if (!d.doc->artboards.empty()) {
      const auto& a = d.doc->artboards.front();
      v.center = {a.x + a.width / 2, a.y + a.height / 2};
      v.fitted = true;  // fitted for real once the canvas has a size
    }
  }
  return v;
}

Result<Json> AppState::run(const std::string& id, const Json& params) {
  auto r = engine::execute(session, id, params);
  // A command that opened or made a document shows it.
  if (r && (id == "file.new" || id == "document.open" || id == "file.newFromTemplate" || id == "document.activate"))
    home = false;
  return r;
}

Result<Json> AppState::run_chosen(const std::string& id, const Json& params) {
  // Chosen without the parameters it needs (a menu item, a key), a command asks for them.
  if (params.is_object() && params.empty() && active() && open_file_dialog(*this, id)) return Json{{"dialog", id}};
  if (params.is_object() && params.empty())
    if (const engine::CommandRecord* cmd = engine::Catalogue::get().find(id); cmd && !cmd->app && needs_parameters(*cmd)) {
      open_command_dialog(*this, *cmd);
      return Json{{"dialog", "command"}};
    }
  // Every command except the two close commands runs unchanged.
  if (id != "file.close" && id != "file.closeAll") return run(id, params);
  std::vector<std::uint64_t> uids;
  if (id == "file.closeAll") {
    for (const auto& d : session.documents) uids.push_back(d->uid);
  } else {
    const auto index = params.value("index", Json());
    // With no active document, i starts at size, so the check below passes the request on to
    // file.close to refuse.
    std::size_t i = session.active.value_or(session.documents.size());
    if (!index.is_null()) {
      if (!index.is_number_unsigned()) return run(id, params);  // the command's own refusal
      i = index.get<std::size_t>();
    }
    // An index past the end also goes to the command for its own error.
    if (i >= session.documents.size()) return run(id, params);
    uids.push_back(session.documents[i]->uid);
  }
  close_documents(uids, "close");
  // This counts the documents queued for closing; some may still be waiting on the unsaved-changes
  // prompt.
  return Json{{"closing", uids.size()}};
}

void AppState::invoke(const std::string& id, const Json& params) {
  auto r = run(id, params);
  if (!r) fail_status(r.error().message);
}

void AppState::fail_status(const std::string& message) {
  status = message;
  host->log(message);
}

void AppState::request_frames(double after_ms) { host->request_repaint(after_ms); }

Result<Json> AppState::save_download(std::optional<std::uint64_t> uid, SaveMode mode, const std::string& as) {
  // document.save works on the active document. A given uid is made active only for that call, and
  // the previous index is restored before the result is checked, even on failure.
  const auto prev = session.active;
  if (uid) {
    auto i = session.index_of(*uid);
    if (!i) return fail("no document");
    session.active = *i;
  }
  auto* d = active();
  if (!d) return fail("no document");
  auto r = engine::execute(session, "document.save", Json::object());
  if (uid) session.active = prev;
  if (!r) return r;
  // A result without dataBase64 is returned unchanged and marks nothing as saved.
  if (r->contains("dataBase64")) {
    auto bytes = format::base64::decode((*r)["dataBase64"].get<std::string>());
    if (!bytes) return fail(bytes.error().message);
    std::string name = r->value("name", d->title);
    // `as` replaces the name entirely and adds the extension. A name with no dot at all also gets
    // the extension.
    if (!as.empty()) name = as + ".figuresmith";
    if (name.find('.') == std::string::npos) name += ".figuresmith";
    host->download(name, "application/octet-stream",
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (mode == SaveMode::Copy) {
      status = "Saved a copy as \xE2\x80\x9C" + name + "\xE2\x80\x9D";
    } else {
      // The download is the saved file: the document is no longer modified, and undoing back to
      // this state leaves it unmodified again. Saved under a new name, it takes that name.
      if (mode == SaveMode::SaveAs && !as.empty()) d->title = as;
      d->saved = d->doc;
      d->dirty = false;
      status = "Saved \xE2\x80\x9C" + name + "\xE2\x80\x9D";
    }
    Json out = Json::object();
    out["name"] = name;
    out["bytes"] = bytes->size();
    out["downloaded"] = true;
    return out;
  }
  return r;
}

Result<Json> AppState::export_download(const std::string& command, Json params) {
  auto* d = active();
  if (!d) return fail("no document");
  if (!params.is_object()) return fail("params must be an object");
  std::string stem;
  if (auto p = params.find("path"); p != params.end() && !p->is_null()) {
    if (!p->is_string()) return fail("`path` must be text");
    std::string base = p->get<std::string>();
    // Only the file name counts: "out/Logo.JPEG" gives stem "Logo" and, unless a format was
    // passed, format "jpg". A leading dot is not an extension, so ".png" stays the whole stem.
    if (auto slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);
    const auto dot = base.rfind('.');
    stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    if (dot != std::string::npos && dot > 0 && !params.contains("format")) {
      std::string ext = base.substr(dot + 1);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      params["format"] = ext == "jpeg" ? "jpg" : ext;
    }
    // path is removed so the engine command never sees it.
    params.erase("path");
  }
  auto res = engine::execute(session, command, params);
  if (!res) return res;
  const std::string format = res->value("format", std::string());
  const std::string ext = format == "jpeg" ? "jpg" : format;
  Json names = Json::array();
  // Each file is downloaded as soon as it is decoded, so a later file that fails leaves the
  // earlier ones downloaded.
  auto hand_over = [&](std::string name, const Json& data) -> Status {
    auto bytes = format::base64::decode(data.is_string() ? data.get<std::string>() : std::string());
    if (!bytes) return fail(bytes.error().message);
    host->download(name, "application/octet-stream",
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    names.push_back(std::move(name));
    return ok();
  };
  const std::string own = stem.empty() ? d->title : stem;
  if (res->contains("files")) {
    // One file per artboard, named after the document and the artboard; a given name replaces the
    // document's.
    const bool one = (*res)["files"].size() == 1;
    for (const auto& f : (*res)["files"]) {
      std::string name = f.value("name", own + "." + ext);
      // A file named after the document takes the stem instead: title "Untitled", file
      // "Untitled-Artboard 1.png" and stem "Logo" give "Logo-Artboard 1.png".
      if (!stem.empty() && name.rfind(d->title + "-", 0) == 0) name = stem + name.substr(d->title.size());
      // A given name is the file's own when there is only one.
      if (!stem.empty() && one) name = stem + "." + ext;
      if (auto s = hand_over(std::move(name), f.value("dataBase64", Json())); !s) return s.error();
    }
  } else if (res->contains("dataBase64")) {
    if (auto s = hand_over(own + "." + ext, (*res)["dataBase64"]); !s) return s.error();
  }
  Json out = *res;
  // The Base64 payloads are dropped from the reply; downloaded lists the names handed over.
  out.erase("dataBase64");
  out.erase("files");
  out["downloaded"] = names;
  if (!names.empty())
    status = names.size() == 1 ? "Exported \xE2\x80\x9C" + names[0].get<std::string>() + "\xE2\x80\x9D"
                               : "Exported " + std::to_string(names.size()) + " files";
  return out;
}

Result<Json> AppState::open_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  Json p = Json::object();
  p["name"] = name;
  // The bytes go to document.open as Base64 together with the file name.
  p["dataBase64"] = format::base64::encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto r = engine::execute(session, "document.open", p);
  if (r) {
    home = false;
    status = "Opened " + name;
  }
  return r;
}

void AppState::close_documents(std::vector<std::uint64_t> uids, const std::string& then) {
  // This replaces any close queue already under way.
  closing.assign(uids.begin(), uids.end());
  quitting = then == "quit";
  next_close();
}

void AppState::next_close() {
  while (!closing.empty()) {
    const std::uint64_t uid = closing.front();
    auto i = session.index_of(uid);
    // A document that was closed in the meantime is skipped.
    if (!i) {
      closing.pop_front();
      continue;
    }
    const auto& rec = *session.documents[*i];
    // The loop stops here with the dialog open and this uid still at the front of the queue.
    if (rec.dirty) {
      Dialog d;
      d.kind = "unsavedChanges";
      d.title = "Pellix Vector";
      d.fields["message"] = "Do you want to save the changes you made to \xE2\x80\x9C" + rec.title + "\xE2\x80\x9D?";
      d.fields["detail"] = "Your changes will be lost if you don't save them.";
      d.buttons = {"Save", "Don't Save", "Cancel"};
      d.doc_uid = uid;
      d.then = quitting ? "quit" : "close";
      dialog = std::move(d);
      return;
    }
    closing.pop_front();
    // The index is looked up again on each pass, because every close shifts the documents after
    // it.
    auto r = engine::execute(session, "file.close", Json{{"index", *i}});
    // A failed close abandons the rest of the queue and any quit in progress.
    if (!r) {
      fail_status(r.error().message);
      closing.clear();
      quitting = false;
      return;
    }
    views.erase(uid);
  }
  // Once the last document is gone, the Home screen shows. A quit finishes only when the queue has
  // run empty without stopping at a prompt.
  if (session.documents.empty()) home = true;
  if (quitting) {
    quitting = false;
    quit_done = true;
    host->quit();
  }
}

App::App(Host& host) : st_(std::make_unique<AppState>(host)) {}
App::~App() = default;

engine::Session& App::session() { return st_->session; }

void App::enqueue_request(std::string method, Json params, Reply reply) {
  st_->requests.push_back({std::move(method), std::move(params), std::move(reply)});
  st_->request_frames();
}

void App::open_file(std::string name, std::vector<std::uint8_t> bytes) {
  st_->open_files.emplace_back(std::move(name), std::move(bytes));
  st_->request_frames();
}

std::optional<std::string> App::copy_out(bool cut) {
  AppState& st = *st_;
  st.request_frames();
  auto r = st.run(cut ? "edit.cut" : "edit.copy", Json::object());
  if (!r) {
    st.fail_status(r.error().message);
    return std::nullopt;
  }
  if (!st.session.clipboard) return std::nullopt;
  // The clipboard's JSON goes out as text; a null clipboard means nothing was copied.
  return st.session.clipboard->dump();
}

void App::paste_in(const std::string& text) {
  AppState& st = *st_;
  st.request_frames();
  auto refuse = [&](const std::string& why) { st.fail_status("Couldn't paste: " + why); };
  // Nesting is checked before parsing. The parse runs with exceptions off, so bad text comes back
  // discarded instead of throwing.
  if (json_nesting_exceeds(text)) return refuse("the data is nested too deeply");
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("kind", Json()) != "objects" || !j.value("objects", Json()).is_array())
    return refuse("it isn't art copied from Pellix Vector");
  auto before = st.session.clipboard;
  // The pasted data becomes the session clipboard for edit.paste, and the previous clipboard is
  // put back if the paste fails.
  st.session.clipboard = std::make_shared<const Json>(std::move(j));
  auto r = st.run("edit.paste", Json::object());
  if (!r) {
    st.session.clipboard = std::move(before);
    refuse(r.error().message);
  }
}

void App::pinch(double factor, double x, double y) {
  AppState& st = *st_;
  auto* d = st.active();
  if (!d || st.home || !std::isfinite(factor) || factor <= 0 || !st.canvas_rect.contains(x, y)) return;
  View& v = st.view_of(*d);
  // Window points are converted to canvas device pixels, with the pixel ratio floored at 0.25.
  const double dpr = std::max(0.25, st.size.pixel_ratio);
  zoom_about(v, v.zoom * factor, {(x - st.canvas_rect.x) * dpr, (y - st.canvas_rect.y) * dpr},
             st.canvas_rect.w * dpr, st.canvas_rect.h * dpr, dpr);
  st.request_frames();
}

void App::wheel(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  // Notches add up across calls until a frame uses them.
  st_->wheel_x += dx;
  st_->wheel_y += dy;
  st_->request_frames();
}

void App::graphics_restarted(Host& host) {
  st_->host = &host;
  // A zero texture and upload_whole mark the canvas picture for a whole upload to the new host.
  st_->texture = 0;
  st_->upload_whole = true;
  st_->notice = "The graphics were lost and have been restarted";
  st_->request_frames();
}

bool App::wants_frame() const {
  const AppState& s = *st_;
  // Another frame is wanted while any queue holds work, a request is still settling, or a canvas
  // update is waiting.
  return !s.requests.empty() || !s.open_files.empty() || !s.input.empty() || !s.settling.empty() ||
         !s.screenshots.empty() || s.last_update.waiting || !s.invocations.empty();
}

}  // namespace pellix::ui
