// The Layers panel's rows: current layer, highlighting, Select Art, targeting and Locate Object.
#include <algorithm>

#include "engine/commands/layer/layer.h"
#include "engine/commands/layer/state.h"
#include "engine/commands/layer/tree.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;

// Linear scan; the lists here are small row and selection lists.
bool contains(const std::vector<NodeId>& v, NodeId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Walks a layer depth first and skips any child that `open_for_selection` rejects, including a
// whole rejected sublayer. Sublayers are descended into rather than added, while every other
// child, group or object, is added as one id without looking inside it.
void collect_layer_art(const Node& layer, std::vector<NodeId>& out) {
  for (const doc::NodePtr& c : layer.children) {
    if (!open_for_selection(*c)) continue;
    if (c->type == NodeType::Layer) collect_layer_art(*c, out);
    else out.push_back(c->id);
  }
}

// A layer's visible, unlocked art with its sublayers', or the object itself, as far as it can be selected.
std::vector<NodeId> art_of(const OpenDocument& rec, NodeId row) {
  const doc::Document& d = *rec.doc;
  std::vector<NodeId> out;
  // A row that can't be selected in the current scope gives an empty list. Select Art on it then
  // clears the selection, or with `add` leaves it unchanged.
  if (!is_selectable(d, row, select_scope(rec))) return out;
  const Node& n = *d.find(row);
  if (n.type == NodeType::Layer) collect_layer_art(n, out);
  else out.push_back(row);
  return out;
}

// The selection with `art` added, or without it when `art` is all selected already.
std::shared_ptr<Selection> toggled(const Selection& sel, const std::vector<NodeId>& art) {
  // The copy keeps the old key object and order. `all` is false for an empty list, so empty art
  // adds nothing instead of deselecting. Example: art {3,5} with selection {5,7} is not all
  // selected, so 3 is appended, giving {5,7,3}; toggling again removes both, giving {7}.
  auto next = std::make_shared<Selection>(sel);
  const bool all = !art.empty() && std::all_of(art.begin(), art.end(), [&](NodeId id) { return contains(sel.objects, id); });
  if (all) {
    std::erase_if(next->objects, [&](NodeId id) { return contains(art, id); });
    // The key object may only be one of the selected objects, so it is cleared when it leaves.
    if (next->key && !contains(next->objects, *next->key)) next->key.reset();
  } else {
    for (NodeId id : art)
      if (!contains(next->objects, id)) next->objects.push_back(id);
  }
  return next;
}

// A fresh selection with no key object.
std::shared_ptr<Selection> only(std::vector<NodeId> art) {
  auto next = std::make_shared<Selection>();
  next->objects = std::move(art);
  return next;
}

// `id` is reported missing only when Params recorded no other error, so a malformed id keeps its
// own message.
Result<NodeId> required_id(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  if (p.error()) return *p.error();
  return *id;
}

Result<Json> layer_set_current(Context& ctx, const Json& j) {
  auto id = required_id(ctx, j);
  if (!id) return id.error();
  OpenDocument& rec = ctx.doc();
  // `highlight_only` sets `current_layer` to the row's layer, which the reply then reads back.
  highlight_only(rec, *id);
  return Json::object({{"id", *id}, {"layer", *rec.current_layer}});
}

Result<Json> layer_highlight(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string mode = p.choice("mode", {"set", "add", "toggle"}, "set");
  if (!p.get("ids")) p.missing("ids");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  // "set" starts from nothing, while "add" and "toggle" start from the highlighted rows that still
  // exist. Example: highlighted {2,4}, toggle with ids [4,6] gives {2,6}. A repeated id is added
  // once in "add" but flips twice in "toggle".
  std::vector<NodeId> rows = mode == "set" ? std::vector<NodeId>() : highlighted_rows(rec);
  for (const Json& v : j["ids"]) {
    const NodeId id = v.get<NodeId>();
    auto at = std::find(rows.begin(), rows.end(), id);
    if (at == rows.end()) rows.push_back(id);
    else if (mode == "toggle") rows.erase(at);
  }
  rec.highlighted = rows;
  // The current layer follows the last given row that is highlighted now.
  for (auto it = j["ids"].rbegin(); it != j["ids"].rend(); ++it)
    if (contains(rows, it->get<NodeId>())) {
      // If none of the given ids stays highlighted, the current layer is left as it was.
      rec.current_layer = layer_of(*rec.doc, it->get<NodeId>());
      break;
    }
  return Json::object({{"rows", rows}});
}

Result<Json> layer_select_all(Context& ctx, const Json& j) {
  auto id = required_id(ctx, j);
  if (!id) return id.error();
  // Parsed again for the flag because `required_id` uses its own Params.
  Params p(ctx, j);
  const bool add = p.flag("add", false);
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  std::vector<NodeId> art = art_of(rec, *id);
  rec.selection = add ? toggled(*rec.selection, art) : only(std::move(art));
  return Json::object({{"selected", rec.selection->objects.size()}});
}

Result<Json> layer_target(Context& ctx, const Json& j) {
  auto id = required_id(ctx, j);
  if (!id) return id.error();
  Params p(ctx, j);
  const bool add = p.flag("add", false);
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  std::vector<NodeId> art = art_of(rec, *id);
  // `targeted_items` is empty once the selection changed since the last targeting, so "add" then
  // starts over with just this row.
  std::vector<NodeId> items = add ? targeted_items(rec) : std::vector<NodeId>();
  if (!contains(items, *id)) items.push_back(*id);
  std::shared_ptr<Selection> sel;
  if (add) {
    // Unlike Select Art with `add`, adding to a target only ever adds art and never removes it.
    sel = std::make_shared<Selection>(*rec.selection);
    for (NodeId a : art)
      if (!contains(sel->objects, a)) sel->objects.push_back(a);
  } else {
    sel = only(std::move(art));
  }
  // The current layer changes only when the targeted row is itself a layer.
  if (is_layer(*rec.doc, *id)) rec.current_layer = *id;
  // The same pointer becomes both selection and target selection, so a later `targeted_items` sees
  // the selection as unchanged.
  set_targets(rec, std::move(items), std::move(sel));
  return Json::object({{"id", *id}, {"selected", rec.selection->objects.size()}});
}

Result<Json> layer_locate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  if (!id) {
    if (rec.selection->objects.empty()) return fail("nothing selected");
    // Without an id, the last selected object is located.
    id = rec.selection->objects.back();
  }
  auto ancestry = rec.doc->ancestry(*id);
  if (!ancestry) return fail("no such object " + std::to_string(*id));
  // Ancestry runs from the top-level layer down, so with the object appended the reply gives the
  // full path to it.
  ancestry->push_back(*id);
  // Only the object is highlighted; unlike `highlight_only`, the current layer is not changed.
  rec.highlighted = {*id};
  return Json::object({{"id", *id}, {"ancestry", *ancestry}});
}

}  // namespace

void register_layer_panel() {
  register_command("layer.setCurrent", {layer_set_current});
  register_command("layer.highlight", {layer_highlight});
  register_command("layer.selectAll", {layer_select_all});
  register_command("layer.target", {layer_target});
  register_command("layer.locate", {layer_locate});
}

}  // namespace pellix::engine
