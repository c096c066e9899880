// Commands that rearrange rows: Collect in New Layer, Move Rows, Merge Selected, Flatten Artwork,
// Release to Layers, Reverse Order and the layer clipping mask.
#include <algorithm>

#include "engine/commands/layer/layer.h"
#include "engine/commands/layer/state.h"
#include "engine/commands/layer/tree.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Document;
using doc::IndexPath;
using doc::Node;
using doc::NodePtr;
using doc::NodeType;

// Shared failure message for commands that refuse to edit inside a locked row or any locked
// ancestor.
const char* const kLocked = "the target layer or group is locked";

bool layer_or_group(const Node& n) { return n.type == NodeType::Layer || n.type == NodeType::Group; }

// Expects `id` to exist; the last step of its index path is its position among its siblings.
std::size_t index_in_parent(const Document& d, NodeId id) { return d.find_path(id)->back(); }

// The part of `row` that sits directly in a layer (or at the top level): the row itself, or the
// outermost group around it.
NodeId in_layer_part(const Document& d, NodeId row) {
  // Climbs while the parent is not a layer. Example: layer L > group G1 > group G2 > object X
  // gives G1. A row directly in a layer, or one with no parent, is returned as it is.
  NodeId part = row;
  for (auto parent = d.parent_of(part); parent && !is_layer(d, *parent); parent = d.parent_of(part)) part = *parent;
  return part;
}

Result<Json> collect_in_new(Context& ctx, const Json& j) {
  OpenDocument& rec = ctx.doc();
  auto given = given_rows(ctx, j);
  if (!given) return given.error();
  // Rows come from `ids`/`id` when given, otherwise from the highlighted rows, and otherwise from
  // the selected objects.
  std::vector<NodeId> rows = *given ? **given : highlighted_rows(rec);
  if (!*given && rows.empty()) rows = rec.selection->objects;
  // Every edit works on a copy that is committed only at the end, so any failing return leaves the
  // open document as it was.
  auto d = std::make_shared<Document>(*rec.doc);
  // The result is in stacking order with nested rows dropped, so `back()` is the topmost row.
  rows = outermost_rows(*d, rows);
  if (rows.empty()) return fail("nothing to collect: highlight rows or select objects first");
  const NodeId topmost = rows.back();
  const NodeId anchor = in_layer_part(*d, topmost);
  const auto container = d->parent_of(anchor);
  // An empty container means the anchor is top-level; `locked_within` checks the container and its
  // ancestors.
  if (container && locked_within(*d, *container)) return fail(kLocked);

  auto made = new_layer(*d, next_layer_number(*d));
  if (!made) return made.error();
  auto layer = std::move(*made);
  doc::Children::Builder kids;
  // The new layer shares the existing nodes. Their pointers are taken before the rows are removed
  // from their old places.
  for (NodeId r : rows) kids.push_back(d->find_ptr(r));
  layer->children = std::move(kids).build();
  const NodeId id = layer->id;
  // The new layer takes the topmost row's place, or goes just above the group that held it.
  for (NodeId r : rows)
    if (r != anchor)
      if (auto st = d->remove(r); !st) return st.error();
  // When the topmost row sits directly in a layer, the new layer replaces it in place. When it
  // sits inside a group, the group stays and the layer goes just above it, at an index read after
  // the removals.
  if (anchor == topmost) {
    if (auto st = d->replace(anchor, std::move(layer)); !st) return st.error();
  } else if (auto ins = d->insert(container, index_in_parent(*d, anchor) + 1, std::move(layer)); !ins) {
    return ins.error();
  }
  commit_layer_edit(ctx, std::move(d));
  // The new layer becomes the only highlighted row and the current layer.
  highlight_only(rec, id);
  return Json::object({{"id", id}});
}

Result<Json> move_rows(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto target = p.node_id("target");
  if (!target && !p.error()) p.missing("target");
  const std::string place = p.choice("place", {"above", "below", "inside"}, "inside");
  const bool copy = p.flag("copy", false);
  if (p.error()) return *p.error();
  auto given = given_rows(ctx, j);
  if (!given) return given.error();
  // `given_rows` yields an empty optional when neither key is present.
  if (!*given) return ctx.invalid("`ids` or `id` is required");
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  const Node* t = d->find(*target);
  if (!t) return fail("no such object " + std::to_string(*target));
  const auto target_parent = d->parent_of(*target);
  auto target_anc = *d->ancestry(*target);
  target_anc.push_back(*target);

  std::vector<NodeId> placed;
  // Rows are handled in stacking order from the bottom, so each one can be placed right above the
  // previous one.
  for (NodeId r : outermost_rows(*d, **given)) {
    // The target's ancestry includes the target itself, so this rejects dropping a row onto itself
    // or into any row inside it.
    if (std::find(target_anc.begin(), target_anc.end(), r) != target_anc.end())
      return fail("a node can't contain itself");
    const bool row_is_layer = is_layer(*d, r);
    // Where the row goes: a parent, and an index counted without the row.
    std::optional<NodeId> parent;
    // SIZE_MAX is passed where no index is computed, as for "inside" and for "above" beside a
    // top-level layer.
    std::size_t index = SIZE_MAX;
    // The first moved row goes at `first`, and each later one right above the row placed before
    // it, keeping their order. Example: last placed row at index 4 puts the next at 5.
    auto next_to_last = [&](std::size_t first) { return placed.empty() ? first : index_in_parent(*d, placed.back()) + 1; };
    NodePtr node = d->find_ptr(r);
    // With `copy` the row is cloned with fresh ids and the original stays. Otherwise it is removed
    // first, so later indexes are counted without it.
    if (copy) {
      auto cloned = clone_fresh(*d, *node);
      if (!cloned) return cloned.error();
      node = std::move(*cloned);
    }
    if (!copy)
      if (auto st = d->remove(r); !st) return st.error();
    if (place == "inside") {
      if (!layer_or_group(*d->find(*target))) return fail("not a layer or group");
      parent = *target;
    } else if (!target_parent && !row_is_layer) {
      // Art beside a top-level layer goes inside it.
      parent = *target;
      const Node& l = *d->find(*target);
      // "below" goes to the bottom of the layer, or just above its first child when the layer
      // clips. Index 0 holds the clipping object, and `clipping_mask_toggle` puts the mask there.
      index = place == "above" ? SIZE_MAX : next_to_last(l.layer->clip && !l.children.empty() ? 1 : 0);
    } else {
      if (target_parent && !layer_or_group(*d->find(*target_parent))) return fail("not a layer or group");
      parent = target_parent;
      // "above" takes the slot after the target, and "below" takes the target's own slot, pushing
      // it up. The target's index is read after the row was removed.
      index = next_to_last(index_in_parent(*d, *target) + (place == "above" ? 1 : 0));
    }
    const NodeId id = node->id;
    if (auto ins = d->insert(parent, index, std::move(node)); !ins) return ins.error();
    placed.push_back(id);
  }
  // Nothing is committed when none of the given ids was found, since `outermost_rows` drops
  // unknown ids.
  if (!placed.empty()) commit_layer_edit(ctx, std::move(d));
  return Json::object({{"ids", placed}});
}

// An item to put into a merged row, with the path that gives its place in the stacking order.
struct Item {
  IndexPath path;
  NodePtr node;
  // Index paths compare in stacking order, so sorting Items from different rows restores the
  // document order.
  friend bool operator<(const Item& a, const Item& b) { return a.path < b.path; }
};

// Each child's path is the row's path plus the child's index. Children listed in `skip` are left
// out.
void add_children(const Document& d, NodeId row, std::vector<Item>& items, const std::vector<NodeId>& skip = {}) {
  IndexPath base = *d.find_path(row);
  const Node& n = *d.find(row);
  for (std::uint32_t i = 0; i < n.children.size(); ++i) {
    if (std::find(skip.begin(), skip.end(), n.children[i]->id) != skip.end()) continue;
    IndexPath p = base;
    p.push_back(i);
    items.push_back({std::move(p), n.children[i]});
  }
}

std::vector<NodePtr> nodes(std::vector<Item> items) {
  std::sort(items.begin(), items.end());
  std::vector<NodePtr> out;
  for (Item& i : items) out.push_back(std::move(i.node));
  return out;
}

Result<Json> merge(Context& ctx, const Json& j) {
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  if (rows->size() < 2) return fail("merging needs two or more rows");
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<Document>(*rec.doc);
  // The last row given is the one merged into; all others empty into it.
  const NodeId into = rows->back();
  const Node& target = *d->find(into);
  if (!layer_or_group(target)) return fail("not a layer or group");
  if (locked_within(*d, into)) return fail(kLocked);
  std::vector<NodeId> others(rows->begin(), rows->end() - 1);
  auto into_anc = *d->ancestry(into);
  // Rejects merging a row into one of its own descendants, checked before nested rows are dropped.
  for (NodeId o : others)
    if (std::find(into_anc.begin(), into_anc.end(), o) != into_anc.end())
      return fail("a row can't be merged into a row inside it");
  others = outermost_rows(*d, others);

  std::vector<Item> items;
  for (NodeId o : others) {
    // A layer contributes its children and itself disappears; any other row moves in whole.
    if (is_layer(*d, o)) add_children(*d, o, items);
    else items.push_back({*d->find_path(o), d->find_ptr(o)});
  }
  // A group can't hold layers, so merging a layer's sublayers into a group fails.
  if (target.type == NodeType::Group)
    for (const Item& i : items)
      if (i.node->type == NodeType::Layer) return fail("the parent must be a layer or sublayer");
  std::vector<Item> own;
  // The target's children that are among the other rows are skipped, because they are already in
  // `items` and would appear twice.
  add_children(*d, into, own, others);
  // The other rows go: layers emptied into the target, objects moved into it. The target's own
  // children are taken after that, as rows inside them have left them.
  for (NodeId o : others)
    if (auto st = d->remove(o); !st) return st.error();
  // Each child keeps its path from before the removals, so sorting still uses the original
  // stacking positions.
  for (Item& i : own) items.push_back({std::move(i.path), d->find_ptr(i.node->id)});
  if (auto st = set_children(*d, into, nodes(std::move(items))); !st) return st.error();
  commit_layer_edit(ctx, std::move(d));
  highlight_only(rec, into);
  return Json::object({{"id", into}});
}

Result<Json> flatten(Context& ctx, const Json& j) {
  auto row = row_or_default(ctx, j, "id");
  if (!row) return row.error();
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<Document>(*rec.doc);
  // Flattening always goes into the top-level layer that holds the given row.
  const NodeId into = top_layer_of(*d, *row);
  const Node& target = *d->find(into);
  if (!target.visible) return fail("can't flatten into a hidden layer: show it first");
  if (target.locked) return fail(kLocked);
  std::vector<Item> items;
  std::vector<NodeId> kept;  // the target and the template layers, which stay
  std::size_t discarded = 0;
  for (const NodePtr& l : d->layers) {
    // Template layers stay untouched. Hidden non-template layers are dropped with their art and
    // counted, and visible ones are emptied into the target.
    if (l->id == into || l->layer->template_) kept.push_back(l->id);
    if (l->id == into || (!l->layer->template_ && l->visible)) add_children(*d, l->id, items);
    else if (!l->layer->template_) ++discarded;
  }
  // When only the target and template layers exist, nothing changes and nothing is committed.
  if (kept.size() == d->layers.size()) return Json::object({{"id", into}, {"discarded", 0}});
  std::vector<NodePtr> top;
  for (NodeId id : kept) top.push_back(d->find_ptr(id));
  d->layers = doc::Children(std::move(top));
  // Paths start with the top-level layer's index, so art from lower layers lands below art from
  // higher ones.
  if (auto st = set_children(*d, into, nodes(std::move(items))); !st) return st.error();
  commit_layer_edit(ctx, std::move(d));
  highlight_only(rec, into);
  return Json::object({{"id", into}, {"discarded", discarded}});
}

Result<Json> release_to_layers(Context& ctx, const Json& j, bool build) {
  auto row = row_or_default(ctx, j, "id");
  if (!row) return row.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  const Node& c = *d->find(*row);
  if (!layer_or_group(c)) return fail("not a layer or group");
  if (locked_within(*d, *row)) return fail(kLocked);

  // One new sublayer per object, in stacking order; with `build` each also holds copies of the
  // objects below its own.
  std::vector<NodePtr> kids = c.children.to_vector(), objects;
  // Sublayers already in the row stay where they are; only its other children are released.
  for (const NodePtr& k : kids)
    if (k->type != NodeType::Layer) objects.push_back(k);
  // New sublayers are numbered on from the highest existing "Layer n".
  long long number = next_layer_number(*d);
  std::vector<NodePtr> sublayers;
  Json ids = Json::array();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    auto made = new_layer(*d, number++);
    if (!made) return made.error();
    auto l = std::move(*made);
    doc::Children::Builder b;
    if (build)
      for (std::size_t k = 0; k < i; ++k) {
        auto cloned = clone_fresh(*d, *objects[k]);
        if (!cloned) return cloned.error();
        b.push_back(std::move(*cloned));
      }
    b.push_back(objects[i]);
    l->children = std::move(b).build();
    ids.push_back(l->id);
    sublayers.push_back(std::move(l));
  }
  // A row with no objects is left unchanged, and `ids` is empty.
  if (objects.empty()) return Json::object({{"ids", ids}});

  if (c.type == NodeType::Layer) {
    auto copy = std::make_shared<Node>(c);
    std::vector<NodePtr> next;
    auto s = sublayers.begin();
    // Each object is replaced in place by its sublayer. `s` advances once per object, in step with
    // `sublayers`, which were built in the objects' order.
    for (const NodePtr& k : kids) next.push_back(k->type == NodeType::Layer ? k : *s++);
    copy->children = doc::Children(std::move(next));
    // What clipped the layer is now in a sublayer of its own.
    auto lk = std::make_shared<doc::LayerKind>(*c.layer);
    lk->clip = false;
    copy->layer = std::move(lk);
    if (auto st = d->replace(*row, std::move(copy)); !st) return st.error();
  } else {
    // A group's objects go into sublayers of its layer, where the group was.
    const NodeId part = in_layer_part(*d, *row);
    const NodeId layer = *d->parent_of(part);
    // A group directly in a layer is removed and its sublayers fill its slot. Example: index 2
    // gives 2, 3, 4. A nested group is removed from its outer group, and the sublayers go just
    // above that outermost group.
    std::size_t index = index_in_parent(*d, part) + (part == *row ? 0 : 1);
    if (auto st = d->remove(*row); !st) return st.error();
    for (NodePtr& l : sublayers)
      if (auto ins = d->insert(layer, index++, std::move(l)); !ins) return ins.error();
  }
  commit_layer_edit(ctx, std::move(d));
  return Json::object({{"ids", ids}});
}

Result<Json> reverse(Context& ctx, const Json& j) {
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  if (rows->size() < 2) return fail("reversing needs two or more rows");
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  // An empty parent stands for the top-level layer list; all rows must share one parent.
  const auto parent = d->parent_of(rows->front());
  std::vector<std::size_t> places;
  for (NodeId r : *rows) {
    if (d->parent_of(r) != parent) return fail("reversing needs rows of one parent");
    places.push_back(index_in_parent(*d, r));
  }
  std::sort(places.begin(), places.end());
  std::vector<NodePtr> kids = children_of(*d, parent);
  std::vector<NodePtr> picked;
  for (std::size_t i : places) picked.push_back(kids[i]);
  // Sorted slots are refilled in reverse. Example: rows at 1, 3, 4 holding A, B, C become C, B, A,
  // and the other children keep their slots.
  for (std::size_t k = 0; k < places.size(); ++k) kids[places[k]] = picked[places.size() - 1 - k];
  if (auto st = set_children(*d, parent, std::move(kids)); !st) return st.error();
  commit_layer_edit(ctx, std::move(d));
  return Json::object();
}

Result<Json> clipping_mask_toggle(Context& ctx, const Json& j) {
  auto row = row_or_default(ctx, j, "id");
  if (!row) return row.error();
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  const Node& c = *d->find(*row);
  if (!layer_or_group(c)) return fail("not a layer or group");
  if (locked_within(*d, *row)) return fail(kLocked);
  auto copy = std::make_shared<Node>(c);
  // The clip state lives in the layer kind for layers and in `group_clip` for groups.
  const bool clip = c.type == NodeType::Layer ? c.layer->clip : c.group_clip;
  std::vector<NodePtr> kids = c.children.to_vector();
  if (!clip) {
    if (kids.empty()) return fail("there is no object to clip with: the " + doc::kind_label(c) + " is empty");
    const Node& top = *kids.back();
    if (top.type != NodeType::Path && top.type != NodeType::Compound && top.type != NodeType::Text)
      return fail("the top object can't clip: it is a " + doc::kind_label(top) + ", not a path, compound path or type");
    // The topmost child is copied to the bottom as the mask, with its appearance dropped. Only a
    // path gets the `clipping` flag; compound paths and type do not.
    auto mask = std::make_shared<Node>(top);
    mask->appearance = nullptr;
    if (mask->type == NodeType::Path) mask->clipping = true;
    kids.pop_back();
    kids.insert(kids.begin(), std::move(mask));
  } else if (!kids.empty() && kids.front()->type == NodeType::Path) {
    auto former = std::make_shared<Node>(*kids.front());
    former->clipping = false;
    kids.front() = std::move(former);
  }
  copy->children = doc::Children(std::move(kids));
  if (c.type == NodeType::Layer) {
    auto lk = std::make_shared<doc::LayerKind>(*c.layer);
    lk->clip = !clip;
    copy->layer = std::move(lk);
  } else {
    copy->group_clip = !clip;
  }
  if (auto st = d->replace(*row, std::move(copy)); !st) return st.error();
  commit_layer_edit(ctx, std::move(d));
  return Json::object({{"clip", !clip}});
}

}  // namespace

void register_layer_structure() {
  register_command("layer.collectInNew", {collect_in_new});
  register_command("layer.move", {move_rows});
  register_command("layer.merge", {merge});
  register_command("layer.flatten", {flatten});
  // "layer.releaseToLayers" reads an optional `build` flag, while "layer.releaseToLayersBuild"
  // always builds.
  register_command("layer.releaseToLayers", {[](Context& ctx, const Json& j) -> Result<Json> {
    Params p(ctx, j);
    const bool build = p.flag("build", false);
    if (p.error()) return *p.error();
    return release_to_layers(ctx, j, build);
  }});
  register_command("layer.releaseToLayersBuild",
                   {[](Context& ctx, const Json& j) { return release_to_layers(ctx, j, true); }});
  register_command("layer.reverse", {reverse});
  register_command("layer.clippingMask.toggle", {clipping_mask_toggle});
}

}  // namespace pellix::engine
