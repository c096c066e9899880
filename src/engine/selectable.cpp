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
  for (std::size_t n = 1; n <= path.size(); ++n) {
    const Node* at = d.at(std::span<const std::uint32_t>(path.data(), n));
    if (!at || !open_for_selection(*at)) return false;
  }
  return true;
}

// The lists a walk starts from: the layers, or the contents of the isolated object (none when it
// is gone or can't be selected into).
const Children* roots(const doc::Document& d, const SelectScope& scope) {
  if (!scope.isolated) return &d.layers;
  auto path = d.find_path(*scope.isolated);
  if (!path || !open_chain(d, *path)) return nullptr;
  return &d.at(*path)->children;
}

void collect_top(const Children& list, std::vector<NodeId>& out) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c)) continue;
    if (c->type == NodeType::Layer) collect_top(c->children, out);
    else out.push_back(c->id);
  }
}

void visit_list(const Children& list, const std::function<void(const Node&)>& fn) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c)) continue;
    if (c->type == NodeType::Layer || c->type == NodeType::Group) visit_list(c->children, fn);
    else fn(*c);
  }
}

void collect_unselected(const Children& list, const std::unordered_set<NodeId>& selected,
                        const std::unordered_set<NodeId>& holders, std::vector<NodeId>& out) {
  for (const doc::NodePtr& c : list) {
    if (!open_for_selection(*c) || selected.count(c->id)) continue;
    if (c->type == NodeType::Layer || holders.count(c->id)) collect_unselected(c->children, selected, holders, out);
    else out.push_back(c->id);
  }
}

}  // namespace

SelectScope select_scope(const OpenDocument&) { return {}; }

bool open_for_selection(const Node& n) {
  return n.visible && !n.locked && !(n.type == NodeType::Layer && n.layer && n.layer->template_);
}

bool is_selectable(const doc::Document& d, NodeId id, const SelectScope& scope) {
  auto path = d.find_path(id);
  if (!path || !open_chain(d, *path)) return false;
  if (!scope.isolated) return true;
  if (*scope.isolated == id) return false;
  auto ancestors = d.ancestry(id);
  return ancestors && std::find(ancestors->begin(), ancestors->end(), *scope.isolated) != ancestors->end();
}

std::vector<NodeId> selectable_objects(const doc::Document& d, const SelectScope& scope) {
  std::vector<NodeId> out;
  if (const Children* list = roots(d, scope)) collect_top(*list, out);
  return out;
}

void visit_candidates(const doc::Document& d, const SelectScope& scope, const std::function<void(const Node&)>& fn) {
  if (const Children* list = roots(d, scope)) visit_list(*list, fn);
}

NodeId compared_object(const doc::Document& d, NodeId id, const SelectScope& scope) {
  auto parent = d.parent_of(id);
  if (!parent || scope.isolated == *parent) return id;
  const Node* p = d.find(*parent);
  return p && p->type == NodeType::Compound ? *parent : id;
}

std::vector<NodeId> unselected_objects(const doc::Document& d, const SelectScope& scope,
                                       const std::vector<NodeId>& selected) {
  std::unordered_set<NodeId> picked(selected.begin(), selected.end()), holders;
  for (NodeId id : selected)
    if (auto ancestors = d.ancestry(id)) holders.insert(ancestors->begin(), ancestors->end());
  std::vector<NodeId> out;
  if (const Children* list = roots(d, scope)) collect_unselected(*list, picked, holders, out);
  return out;
}

}  // namespace pellix::engine
