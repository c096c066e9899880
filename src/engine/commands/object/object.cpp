// Arranging objects: the stacking order within their parents, sending them to the current layer,
// grouping and ungrouping.
#include <algorithm>
#include <map>

#include "engine/commands/layer/tree.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeId;
using doc::NodeType;

// The lowest index art may take in a parent: 1 above the clipping path of a clip group or a
// clipping layer, else 0.
std::size_t lowest_index(const doc::Document& d, std::optional<NodeId> parent) {
  if (!parent) return 0;
  const Node* p = d.find(*parent);
  const bool clips = (p->type == NodeType::Group && p->group_clip) || (p->layer && p->layer->clip);
  return clips && !p->children.empty() ? 1 : 0;
}

std::size_t child_count(const doc::Document& d, std::optional<NodeId> parent) {
  return parent ? d.find(*parent)->children.size() : d.layers.size();
}


enum class Arrange { ToFront, Forward, Backward, ToBack };

Result<Json> arrange(Context& ctx, Arrange how) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  // The objects by parent; objects inside another selected object move with it.
  std::map<std::optional<NodeId>, std::vector<NodeId>> by_parent;
  for (NodeId id : outermost_rows(*d, ctx.doc().selection->objects)) by_parent[d->parent_of(id)].push_back(id);
  bool changed = false;
  for (auto& [parent, ids] : by_parent) {
    const std::size_t n = child_count(*d, parent), b = lowest_index(*d, parent);
    const bool front_first = how == Arrange::ToFront || how == Arrange::Forward;
    std::sort(ids.begin(), ids.end(), [&](NodeId x, NodeId y) {
      return front_first ? index_of(*d, x) > index_of(*d, y) : index_of(*d, x) < index_of(*d, y);
    });
    std::size_t k = 0;
    for (NodeId id : ids) {
      const std::size_t i = index_of(*d, id);
      if (b == 1 && i == 0) continue;  // the clipping path stays at the bottom
      std::size_t to = i;
      switch (how) {
        case Arrange::ToFront: to = std::max(n - 1 - k, b); break;
        case Arrange::Forward: to = std::max(i, std::min(i + 1, n - 1 - k)); break;
        case Arrange::Backward: to = std::min(i, std::max(i == 0 ? 0 : i - 1, b + k)); break;
        case Arrange::ToBack: to = std::min(b + k, n - 1); break;
      }
      ++k;
      if (to == i) continue;
      if (auto moved = d->move(id, parent, to); !moved) return moved.error();
      changed = true;
    }
  }
  if (changed) ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> send_to_current_layer(Context& ctx, const Json&) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  const NodeId layer = current_layer(ctx.doc());
  bool changed = false;
  for (NodeId id : outermost_rows(*d, ctx.doc().selection->objects)) {
    if (is_layer(*d, id)) continue;
    if (d->parent_of(id) == layer && index_of(*d, id) + 1 == child_count(*d, layer)) continue;
    // On top of the layer's art, in the order they had.
    if (auto moved = d->move(id, layer, child_count(*d, layer) - (d->parent_of(id) == layer ? 1 : 0)); !moved)
      return moved.error();
    changed = true;
  }
  if (changed) ctx.commit(std::move(d));
  return Json::object();
}

// The new group takes the place of the frontmost object; the others join it in their stacking
// order (bottom first).
Result<Json> group(Context& ctx, const Json&) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  const std::vector<NodeId> ids = outermost_rows(*d, ctx.doc().selection->objects);
  for (NodeId id : ids)
    if (is_layer(*d, id)) return fail("layers can't be grouped: select the art on them");
  const NodeId front = ids.back();
  const std::optional<NodeId> parent = d->parent_of(front);
  auto g = std::make_shared<Node>();
  auto gid = d->allocate_id();
  if (!gid) return gid.error();
  g->id = *gid;
  g->type = NodeType::Group;
  auto placed = d->insert(parent, index_of(*d, front) + 1, g);
  if (!placed) return placed.error();
  for (NodeId id : ids)
    if (auto moved = d->move(id, g->id, SIZE_MAX); !moved) return moved.error();
  ctx.commit(std::move(d));
  auto sel = std::make_shared<Selection>();
  sel->objects = {g->id};
  ctx.doc().selection = std::move(sel);
  return Json::object({{"id", g->id}});
}

// Each selected group's members take its place in its parent, in their order; a clip group's
// clipping path becomes a plain path. The members become the selection.
Result<Json> ungroup(Context& ctx, const Json&) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  std::vector<NodeId> selected;
  bool changed = false;
  for (NodeId id : outermost_rows(*d, ctx.doc().selection->objects)) {
    const Node* n = d->find(id);
    if (n->type != NodeType::Group) {
      selected.push_back(id);
      continue;
    }
    const bool clip = n->group_clip;
    const std::optional<NodeId> parent = d->parent_of(id);
    std::size_t at = index_of(*d, id);
    std::vector<NodeId> members;
    for (const auto& c : n->children) members.push_back(c->id);
    for (NodeId m : members) {
      if (auto moved = d->move(m, parent, at++); !moved) return moved.error();
      if (clip && d->find(m)->clipping) {
        auto plain = std::make_shared<Node>(*d->find(m));
        plain->clipping = false;
        if (auto st = d->replace(m, std::move(plain)); !st) return st.error();
      }
    }
    if (auto st = d->remove(id); !st) return st.error();
    selected.insert(selected.end(), members.begin(), members.end());
    changed = true;
  }
  if (!changed) return Json::object({{"ids", Json::array()}});
  ctx.commit(std::move(d));
  auto sel = std::make_shared<Selection>();
  sel->objects = selected;
  ctx.doc().selection = std::move(sel);
  return Json::object({{"ids", selected}});
}

}  // namespace

void register_object_object() {
  register_command("object.arrange.bringToFront", {[](Context& ctx, const Json&) { return arrange(ctx, Arrange::ToFront); }});
  register_command("object.arrange.bringForward", {[](Context& ctx, const Json&) { return arrange(ctx, Arrange::Forward); }});
  register_command("object.arrange.sendBackward", {[](Context& ctx, const Json&) { return arrange(ctx, Arrange::Backward); }});
  register_command("object.arrange.sendToBack", {[](Context& ctx, const Json&) { return arrange(ctx, Arrange::ToBack); }});
  register_command("object.arrange.sendToCurrentLayer", {send_to_current_layer});
  register_command("object.group", {group});
  register_command("object.ungroup", {ungroup});
}

}  // namespace pellix::engine
