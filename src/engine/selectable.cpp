/*
 * Decides which objects the selection commands may pick, given an optional isolated object. A node
 * is selectable only if it and every node above it are visible, unlocked and not template layers.
 * Under isolation, only the isolated object's contents count, or the object itself when it holds
 * nothing. Walks start from the layers or from the isolated object's children. selectable_objects
 * flattens layers but keeps groups whole; visit_candidates also descends into groups;
 * unselected_objects gives the complement of a selection.
 */
#include "engine/selectable.h"

#include <algorithm>
#include <unordered_set>

namespace pellix::engine {
namespace {

using doc::Children;
using doc::Node;
using doc::NodeId;
using doc::NodeType;

// Whether the node at `path` and everything around it is open for selection.
bool open_chain(const doc::Document& d, const doc::IndexPath& path) {
  // Checks every prefix of the path, so [0, 3, 1] tests [0], then [0, 3], then [0, 3, 1]. A hidden
  // or locked ancestor closes the whole chain.
  for (std::size_t n = 1; n <= path.size(); ++n) {
    const Node* at = d.at(std::span<const std::uint32_t>(path.data(), n));
    if (!at || !open_for_selection(*at)) return false;
  }
  return true;
}

// The isolated object while it exists and can be selected into; null when nothing is isolated.
const Node* isolated_node(const doc::Document& d, const SelectScope& scope) {
  if (!scope.isolated) return nullptr;
  auto path = d.find_path(*scope.isolated);
  // An isolated object that is gone, or that sits in a closed chain, yields null. roots then
  // returns null and nothing can be selected.
  return path && open_chain(d, *path) ? d.at(*path) : nullptr;
}

// An isolated object that holds nothing (a path, an image …) is itself all there is to select.
const Node* isolated_leaf(const doc::Document& d, const SelectScope& scope) {
  const Node* n = isolated_node(d, scope);
  return n && !doc::is_container(n->type) ? n : nullptr;
}

// The lists a walk starts from: the layers, or the contents of the isolated object (none when it
// is gone, holds nothing or can't be selected into).
const Children* roots(const doc::Document& d, const SelectScope& scope) {
  if (!scope.isolated) return &d.layers;
  const Node* n = isolated_node(d, scope);
  return n && doc::is_container(n->type) ? &n->children : nullptr;
}

void collect_top(const Children& list, std::vector<NodeId>& out) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c)) continue;
    // Layers are flattened into their contents; groups and every other kind are taken whole.
    if (c->type == NodeType::Layer) collect_top(c->children, out);
    else out.push_back(c->id);
  }
}

void visit_list(const Children& list, const std::function<void(const Node&)>& fn) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c)) continue;
    // Both layers and groups are descended, so every other kind, compounds included, is visited as
    // one unit.
    if (c->type == NodeType::Layer || c->type == NodeType::Group) visit_list(c->children, fn);
    else fn(*c);
  }
}

void collect_unselected(const Children& list, const std::unordered_set<NodeId>& selected,
                        const std::unordered_set<NodeId>& holders, std::vector<NodeId>& out) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c) || selected.count(c->id)) continue;
    // A layer, or a group holding part of the selection, contributes only its unselected members.
    // An untouched group is returned whole. Selected nodes are skipped together with their
    // contents.
    if (c->type == NodeType::Layer || holders.count(c->id)) collect_unselected(c->children, selected, holders, out);
    else out.push_back(c->id);
  }
}

}  // namespace

SelectScope select_scope(const OpenDocument& rec) {
  // An isolated id whose node no longer exists gives an empty scope, so selection covers the whole
  // document.
  if (rec.isolated && rec.doc && rec.doc->find(*rec.isolated)) return {rec.isolated};
  return {};
}

bool open_for_selection(const Node& n) {
  return n.visible && !n.locked && !(n.type == NodeType::Layer && n.layer && n.layer->template_);
}

bool is_selectable(const doc::Document& d, NodeId id, const SelectScope& scope) {
  auto path = d.find_path(id);
  if (!path || !open_chain(d, *path)) return false;
  if (!scope.isolated) return true;
  // The isolated object itself is selectable only when it holds nothing. A container isolated this
  // way offers only its contents.
  if (*scope.isolated == id) return !doc::is_container(d.find(id)->type);
  auto ancestors = d.ancestry(id);
  // Otherwise the isolated object must appear among the node's ancestors.
  return ancestors && std::find(ancestors->begin(), ancestors->end(), *scope.isolated) != ancestors->end();
}

std::vector<NodeId> selectable_objects(const doc::Document& d, const SelectScope& scope) {
  if (const Node* leaf = isolated_leaf(d, scope)) return {leaf->id};
  std::vector<NodeId> out;
  if (const Children* list = roots(d, scope)) collect_top(*list, out);
  return out;
}

void visit_candidates(const doc::Document& d, const SelectScope& scope, const std::function<void(const Node&)>& fn) {
  if (const Node* leaf = isolated_leaf(d, scope)) return fn(*leaf);
  if (const Children* list = roots(d, scope)) visit_list(*list, fn);
}

// A member of a compound is compared as its compound. Under isolation of that compound the member
// stands for itself.
NodeId compared_object(const doc::Document& d, NodeId id, const SelectScope& scope) {
  auto parent = d.parent_of(id);
  if (!parent || scope.isolated == *parent) return id;
  const Node* p = d.find(*parent);
  return p && p->type == NodeType::Compound ? *parent : id;
}

std::vector<NodeId> unselected_objects(const doc::Document& d, const SelectScope& scope,
                                       const std::vector<NodeId>& selected) {
  // `holders` collects every ancestor of a selected node; these are the nodes collect_unselected
  // opens instead of returning whole.
  std::unordered_set<NodeId> picked(selected.begin(), selected.end()), holders;
  for (NodeId id : selected)
    if (auto ancestors = d.ancestry(id)) holders.insert(ancestors->begin(), ancestors->end());
  std::vector<NodeId> out;
  // An isolated leaf is either the whole answer or, when it is already selected, there is nothing
  // left.
  if (const Node* leaf = isolated_leaf(d, scope)) {
    if (!picked.count(leaf->id)) out.push_back(leaf->id);
    return out;
  }
  if (const Children* list = roots(d, scope)) collect_unselected(*list, picked, holders, out);
  return out;
}

}  // namespace pellix::engine
