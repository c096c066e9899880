// action.batch: a recorded list of commands run through command.batch, one undo step per document.
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// action.batch: a recorded list of commands run on the active document or on files. Each
// document's edits are one undo step; with stopOnError off, a document whose run fails is put
// back as it was and reported.
Result<Json> action_batch(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Json* list = p.get("commands");
  if (!list && !p.error()) p.missing("commands");
  std::string save = p.choice("save", {"none", "save", "saveCopy"}, "none");
  bool stop_on_error = p.flag("stopOnError", true);
  if (p.error()) return *p.error();
  if (p.has("paths") || p.has("folder") || p.has("destination") || p.has("format") || save != "none")
    return fail("running actions on files needs opening and saving documents, which are not built yet; run it on the active document");
  if (!list->is_array()) return ctx.invalid("`commands` must be a list of {command, params}");
  OpenDocument* d = ctx.session.active_document();
  if (!d) return fail("no active document");
  Json batch = Json::object({{"label", ctx.cmd.title}, {"commands", *list}});
  auto r = ctx.run("command.batch", batch);
  Json failed = Json::array();
  if (!r) {
    if (stop_on_error) return r.error();
    failed.push_back({{"file", d->title}, {"error", r.error().message}});
  }
  return Json::object({{"done", r ? 1 : 0}, {"failed", std::move(failed)}});
}

}  // namespace

void register_action_batch() { register_command("action.batch", {action_batch}); }

}  // namespace pellix::engine
