/*
 * Tree helpers shared by the layer commands, working through node ids, index paths and ancestry
 * lists that run from the top-level row down. Lookups such as `layer_of`, `locked_within` and
 * `outermost_rows` only read the tree. `clone_fresh`, `new_layer` and `set_children` build nodes
 * with ids from `allocate_id` and swap in a new parent node instead of changing the old one.
 * `next_layer_number` and `new_layer` name new layers after the highest existing "Layer n".
 */
#include "engine/commands/layer/tree.h"

#include <algorithm>
#include <charconv>

namespace pellix::engine {

using doc::Node;
using doc::NodeId;
using doc::NodePtr;
using doc::NodeType;

constexpr long long kMaxLayerNumber = 1'000'000'000'000;

// Returns the nearest layer among the ancestors, or the topmost ancestor when none is a layer.
NodeId layer_of(const doc::Document& d, NodeId row) {
  if (is_layer(d, row)) return row;
  auto anc = d.ancestry(row);
  for (auto it = anc->rbegin(); it != anc->rend(); ++it)
    if (is_layer(d, *it)) return *it;
  return anc->front();
}

NodeId top_layer_of(const doc::Document& d, NodeId row) {
  auto anc = d.ancestry(row);
  // A top-level or unknown row is its own top layer.
  return anc && !anc->empty() ? anc->front() : row;
}

bool is_layer(const doc::Document& d, NodeId id) {
  const Node* n = d.find(id);
  return n && n->type == NodeType::Layer;
}

// True when the row or any ancestor is locked; false for an id the document can't find.
bool locked_within(const doc::Document& d, NodeId id) {
  auto anc = d.ancestry(id);
  if (!anc) return false;
  anc->push_back(id);
  return std::any_of(anc->begin(), anc->end(), [&](NodeId a) { return d.find(a)->locked; });
}

std::vector<NodeId> outermost_rows(const doc::Document& d, const std::vector<NodeId>& rows) {
  std::vector<std::pair<doc::IndexPath, NodeId>> found;
  for (NodeId r : rows)
    if (auto p = d.find_path(r)) found.emplace_back(std::move(*p), r);
  // Index paths compare in stacking order, and a row inside another sorts right after it.
  std::sort(found.begin(), found.end());
  // Drops a row given twice, since the same row gives an equal pair.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<NodeId> out;
  const doc::IndexPath* outer = nullptr;
  for (const auto& [path, id] : found) {
    // Skips paths that extend the last kept one. Example: [0,2] is kept, [0,2,1] dropped and [0,3]
    // kept.
    if (outer && path.size() > outer->size() && std::equal(outer->begin(), outer->end(), path.begin())) continue;
    outer = &path;
    out.push_back(id);
  }
  return out;
}

Result<std::shared_ptr<Node>> clone_fresh(doc::Document& d, const Node& n) {
  auto copy = std::make_shared<Node>(n);
  auto id = d.allocate_id();
  if (!id) return id.error();
  copy->id = *id;
  // Containers are cloned recursively, giving every descendant a new id as well.
  if (doc::is_container(n.type)) {
    doc::Children::Builder kids;
    for (const NodePtr& c : n.children) {
      auto kid = clone_fresh(d, *c);
      if (!kid) return kid.error();
      kids.push_back(std::move(*kid));
    }
    copy->children = std::move(kids).build();
  }
  return copy;
}

long long next_layer_number(const doc::Document& d) {
  long long highest = 0;
  d.visit([&](const Node& n, const std::vector<NodeId>&) {
    // Only names of exactly "Layer " followed by digits count. Example: "Layer 3" and "Layer 12"
    // give 13, while "Layer 3 copy" fails the end check.
    if (n.type != NodeType::Layer || !n.name || n.name->rfind("Layer ", 0) != 0) return;
    const std::string& s = *n.name;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data() + 6, s.data() + s.size(), v);
    // Numbers too large to count on are left out so that the next one never overflows.
    if (ec == std::errc() && end == s.data() + s.size() && v > 0 && v < kMaxLayerNumber) highest = std::max(highest, v);
  });
  return highest + 1;
}

Result<std::shared_ptr<Node>> new_layer(doc::Document& d, long long number) {
  auto id = d.allocate_id();
  if (!id) return id.error();
  auto n = std::make_shared<Node>(*doc::make_layer(*id, "Layer " + std::to_string(number)));
  auto lk = std::make_shared<doc::LayerKind>(*n->layer);
  // The preset cycles through 27 values: layer 1 gets 0, layer 27 gets 26 and layer 28 gets 0
  // again.
  lk->color = Json::object({{"Preset", (number - 1) % 27}});
  n->layer = std::move(lk);
  return n;
}

Status set_children(doc::Document& d, std::optional<NodeId> parent, std::vector<NodePtr> kids) {
  // No parent means the top-level layer list itself is replaced.
  if (!parent) {
    d.layers = doc::Children(std::move(kids));
    return ok();
  }
  auto copy = std::make_shared<Node>(*d.find(*parent));
  copy->children = doc::Children(std::move(kids));
  return d.replace(*parent, std::move(copy));
}

std::vector<NodePtr> children_of(const doc::Document& d, std::optional<NodeId> parent) {
  return parent ? d.find(*parent)->children.to_vector() : d.layers.to_vector();
}

std::vector<doc::NodeId> selected_objects(const doc::Document& d, const std::vector<doc::NodeId>& rows) {
  std::vector<doc::NodeId> out;
  for (doc::NodeId id : rows) {
    auto parent = d.parent_of(id);
    // A row inside a compound path stands for the whole compound.
    out.push_back(parent && d.find(*parent)->type == doc::NodeType::Compound ? *parent : id);
  }
  return outermost_rows(d, out);
}

std::size_t index_of(const doc::Document& d, doc::NodeId id) { return d.find_path(id)->back(); }

// A new selection pointer with no key object, so any targeting ends.
void select_only(OpenDocument& rec, std::vector<doc::NodeId> ids) {
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  rec.selection = std::move(sel);
}

}  // namespace pellix::engine
