// file.new, file.close, file.closeAll, file.list
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/clock.h"
#include "engine/commands/file/new_presets.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

Result<Json> file_new(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // The title falls back to name, and to the session's next untitled title when both are empty.
  std::string title = p.text("title", p.text("name"));
  std::string created = p.text("created");
  if (p.error()) return *p.error();
  auto settings = read_new_document_settings(ctx, p);
  if (!settings) return settings.error();

  auto d = make_new_document(*settings, title.empty() ? ctx.session.untitled_title() : title);
  // With no created time given, the current UTC time is used and recorded in ctx.env, the way
  // read_new_document_settings records a preset, so the journal keeps the time this run used.
  if (created.empty()) {
    created = utc_now();
    ctx.env["created"] = created;
  }
  d->fields.set("metadata", Json::object({{"created", created}}));

  auto rec = std::make_shared<OpenDocument>();
  // The current layer is the last top-level layer, and make_new_document makes that the only one.
  rec->current_layer = d->layers.back()->id;
  rec->doc = std::move(d);
  rec->title = rec->doc->title;
  // Saved is set to the same document, so the new document starts out not dirty.
  rec->saved = rec->doc;
  std::size_t index = ctx.session.add_document(std::move(rec));
  Json out = Json::object();
  out["index"] = index;
  // The previewMode setting is returned to the caller but not stored in the document.
  out["previewMode"] = (*settings)["previewMode"];
  return out;
}

Result<Json> file_close(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("index");
  if (p.error()) return *p.error();
  Session& s = ctx.session;
  // Without an index, the active document is closed, or document 0 when none is active.
  std::size_t i = index.value_or(s.active.value_or(0));
  if (i >= s.documents.size())
    return ctx.invalid("`index` " + std::to_string(i) + " is not an open document (0 to " +
                       std::to_string(s.documents.size() - 1) + ")");
  s.close_document(i);
  return Json::object();
}

Result<Json> file_close_all(Context& ctx, const Json&) {
  Session& s = ctx.session;
  std::size_t n = s.documents.size();
  while (!s.documents.empty()) s.close_document(s.documents.size() - 1);
  return Json::object({{"closed", n}});
}

Result<Json> file_list(Context& ctx, const Json& j) {
  namespace fs = std::filesystem;
  Params p(ctx, j);
  std::string path = p.required_text("path");
  if (p.error()) return *p.error();
  auto resolved = ctx.session.files.check_read(path);
  if (!resolved) return resolved.error();
  std::error_code ec;
  if (!fs::is_directory(*resolved, ec)) return fail(path + ": not a folder");
  constexpr std::size_t kLimit = 5000;
  std::vector<Json> entries;
  bool truncated = false;
  // The loop stops at the first error from opening or advancing, and that error fails the whole
  // listing.
  for (fs::directory_iterator it(*resolved, ec), end; !ec && it != end; it.increment(ec)) {
    Json e = Json::object();
    e["name"] = it->path().filename().string();
    // symlink_status does not follow links, so a link to a folder is listed with kind link.
    auto st = it->symlink_status(ec);
    if (fs::is_symlink(st)) e["kind"] = "link";
    else if (fs::is_directory(st)) e["kind"] = "folder";
    else {
      e["kind"] = "file";
      // A size that can't be read is left out and its error cleared, so one unreadable file
      // doesn't end the listing.
      auto size = it->file_size(ec);
      if (!ec) e["size"] = size;
      ec.clear();
    }
    entries.push_back(std::move(e));
  }
  if (ec) return fail(path + ": " + ec.message());
  // Entries are sorted by name before truncating. With 6000 entries, the first 5000 in name order
  // are kept and truncated is true.
  std::sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
  if (entries.size() > kLimit) {
    entries.resize(kLimit);
    truncated = true;
  }
  Json out = Json::object();
  out["path"] = resolved->string();
  out["entries"] = Json(entries);
  out["truncated"] = truncated;
  return out;
}

}  // namespace

void register_file_documents() {
  register_command("file.new", {file_new});
  register_command("file.close", {file_close});
  register_command("file.closeAll", {file_close_all});
  register_command("file.list", {file_list});
}

}  // namespace pellix::engine
