// file.revert: the document read again from its file, its history kept in the log.
#include "engine/handlers.h"
#include "engine/params.h"
#include "format/file_io.h"
#include "format/native.h"

namespace pellix::engine {
namespace {

std::optional<std::string> revert_check(const Session& s) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (!d->path) return "the document has never been saved";
  if (!d->dirty) return "the document has no unsaved changes";
  return std::nullopt;
}

Result<Json> file_revert(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // The application asks before it runs the command unless `confirmed`; the engine has no one to ask.
  p.flag("confirmed", false);
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  auto resolved = ctx.session.files.check_read(*rec.path);
  if (!resolved) return resolved.error();
  auto bytes = format::read_file(*resolved);
  if (!bytes) return bytes.error();
  auto dec = format::decode(*bytes);
  if (!dec) return dec.error();
  preserve_history(ctx.session, rec);
  rec.undo.clear();
  rec.redo.clear();
  rec.doc = dec->doc;
  rec.saved = rec.doc;
  rec.dirty = false;
  rec.selection = empty_selection();
  return Json::object({{"path", *rec.path}});
}

}  // namespace

void register_file_revert() { register_command("file.revert", {file_revert, revert_check, true}); }

}  // namespace pellix::engine
