// command.batch and action.batch: several commands as one undo step per document; the first
// failure rolls everything back (the executor puts back the session as it was before the call).
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// Batches inside batches run by recursion, each level holding a copy of the session state to put
// back; a list nested deeper than this is refused before it runs.
constexpr int kMaxBatchNesting = 32;

Result<Json> run_list(Context& ctx, const Json& list, const char* key, std::optional<std::uint64_t> artboard) {
  if (!list.is_array()) return ctx.invalid("`" + std::string(key) + "` must be a list of {command, params}");
  Json results = Json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& step = list[i];
    if (!step.is_object()) return ctx.invalid("step " + std::to_string(i + 1) + " of `" + key + "` must be an object {command, params}");
    auto c = step.find("command");
    if (c == step.end()) c = step.find("id");
    if (c == step.end() || !c->is_string()) return fail("missing `command`");
    Json params = step.value("params", Json::object());
    if (artboard && params.is_object() && !params.contains("artboard"))
      if (const CommandRecord* rec = Catalogue::get().find(c->get<std::string>()))
        if (std::find(rec->param_names.begin(), rec->param_names.end(), "artboard") != rec->param_names.end())
          params["artboard"] = *artboard;
    auto r = ctx.run(c->get<std::string>(), params);
    if (!r) return r.error();
    results.push_back(std::move(*r));
  }
  return Json::object({{"count", results.size()}, {"results", std::move(results)}});
}

Result<Json> command_batch(Context& ctx, const Json& j) {
  // The executor counts this call among the running commands.
  if (ctx.session.depth > kMaxBatchNesting)
    return fail("batches are nested more than " + std::to_string(kMaxBatchNesting) + " deep; nothing was changed");
  Params p(ctx, j);
  p.text("label");
  auto artboard = p.index("artboard");
  const Json* list = p.get("commands");
  if (!list && !p.error()) p.missing("commands");
  if (p.error()) return *p.error();
  if (artboard) {
    const OpenDocument* d = ctx.session.active_document();
    if (!d || *artboard >= d->doc->artboards.size())
      return ctx.invalid("`artboard` " + std::to_string(*artboard) + " is not an artboard of the active document");
  }
  return run_list(ctx, *list, "commands", artboard);
}

}  // namespace

void register_command_batch() {
  register_command("command.batch", {command_batch});
}

}  // namespace pellix::engine
