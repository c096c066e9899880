// node.move: detach a node and insert it elsewhere, keeping its id.
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Node;

Result<Json> node_move(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  // `id` is reported missing only when it was not already rejected for some other reason.
  if (!id && !p.error()) p.missing("id");
  std::optional<NodeId> parent = p.node_id("parent");
  auto index = p.index("index");
  if (p.error()) return *p.error();
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  // A parent that is given must exist; when none is given, it is passed on as empty and reported
  // as null.
  if (parent && !d->find(*parent)) return fail("no such object " + std::to_string(*parent));
  const Node* n = d->find(*id);
  if (!n) return fail("no such object " + std::to_string(*id));
  std::size_t at = index ? *index : SIZE_MAX;  // default: on top
  auto placed = d->move(*id, parent, at);
  if (!placed) return placed.error();
  Json out = Json::object();
  out["id"] = *id;
  out["parent"] = parent ? Json(*parent) : Json(nullptr);
  // The reply gives the index where the move actually placed the node, which can differ from the
  // one asked for.
  out["index"] = *placed;
  ctx.commit(std::move(d));
  return out;
}

}  // namespace

void register_node_move() { register_command("node.move", {node_move}); }

}  // namespace pellix::engine
