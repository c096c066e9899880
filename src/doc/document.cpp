#include "doc/document.h"

#include <limits>

namespace pellix::doc {

NodeId Document::allocate_id() {
  NodeId id = next_id;
  if (next_id != std::numeric_limits<NodeId>::max()) ++next_id;
  return id;
}

const Children* Document::children_at(std::span<const std::uint32_t> path) const {
  const Children* list = &layers;
  for (std::uint32_t step : path) {
    if (step >= list->size()) return nullptr;
    const Node& n = *(*list)[step];
    if (!is_container(n.type)) return nullptr;
    list = &n.children;
  }
  return list;
}

const Node* Document::at(std::span<const std::uint32_t> path) const {
  if (path.empty()) return nullptr;
  const Children* list = children_at(path.first(path.size() - 1));
  if (!list || path.back() >= list->size()) return nullptr;
  return (*list)[path.back()].get();
}

std::optional<IndexPath> Document::verified(NodeId id, bool& stale) const {
  stale = false;
  const IdIndex* index = cell_->index.get();
  if (!index) return std::nullopt;
  auto it = index->entries.find(id);
  if (it == index->entries.end()) return std::nullopt;
  std::span<const std::uint32_t> path(index->steps.data() + it->second.offset, it->second.length);
  const Node* n = at(path);
  if (n && n->id == id) return IndexPath(path.begin(), path.end());
  stale = true;
  return std::nullopt;
}

std::optional<IndexPath> Document::search(NodeId id) const {
  IndexPath path;
  std::optional<IndexPath> found;
  std::function<bool(const Children&)> walk = [&](const Children& list) {
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      const Node& n = *list[i];
      path.push_back(i);
      if (n.id == id) return true;
      if (is_container(n.type) && walk(n.children)) return true;
      path.pop_back();
    }
    return false;
  };
  if (walk(layers)) found = path;
  return found;
}

void Document::rebuild_index() const {
  auto idx = std::make_shared<IdIndex>();
  IndexPath path;
  std::function<void(const Children&)> walk = [&](const Children& list) {
    std::uint32_t i = 0;
    for (const NodePtr& n : list) {
      path.push_back(i++);
      idx->entries[n->id] = {static_cast<std::uint32_t>(idx->steps.size()),
                             static_cast<std::uint32_t>(path.size())};
      idx->steps.insert(idx->steps.end(), path.begin(), path.end());
      if (is_container(n->type)) walk(n->children);
      path.pop_back();
    }
  };
  walk(layers);
  cell_->index = std::move(idx);
  cell_->misses = 0;
}

void Document::index_appended(const IndexPath& at, const Node& node) const {
  IdIndex* idx = cell_->index.get();
  if (!idx) return;
  IndexPath path = at;
  std::function<void(const Node&)> add = [&](const Node& n) {
    idx->entries[n.id] = {static_cast<std::uint32_t>(idx->steps.size()), static_cast<std::uint32_t>(path.size())};
    idx->steps.insert(idx->steps.end(), path.begin(), path.end());
    if (!is_container(n.type)) return;
    std::uint32_t i = 0;
    for (const NodePtr& c : n.children) {
      path.push_back(i++);
      add(*c);
      path.pop_back();
    }
  };
  add(node);
}

std::optional<IndexPath> Document::find_path(NodeId id) const {
  bool stale = false;
  if (auto p = verified(id, stale)) return p;
  // The index could not answer: search the tree. A stale entry, or a fourth miss since the last
  // rebuild, rebuilds the index so that later lookups are fast again.
  auto found = search(id);
  if (stale || !cell_->index || cell_->misses >= 3) {
    rebuild_index();
  } else {
    ++cell_->misses;
  }
  return found;
}

const Node* Document::find(NodeId id) const {
  auto p = find_path(id);
  return p ? at(*p) : nullptr;
}

NodePtr Document::find_ptr(NodeId id) const {
  auto p = find_path(id);
  if (!p) return nullptr;
  const Children* list = children_at(std::span(*p).first(p->size() - 1));
  return (*list)[p->back()];
}

std::optional<std::vector<NodeId>> Document::ancestry(NodeId id) const {
  auto p = find_path(id);
  if (!p) return std::nullopt;
  std::vector<NodeId> out;
  for (std::size_t depth = 1; depth < p->size(); ++depth) out.push_back(at(std::span(*p).first(depth))->id);
  return out;
}

std::optional<NodeId> Document::parent_of(NodeId id) const {
  auto a = ancestry(id);
  if (!a || a->empty()) return std::nullopt;
  return a->back();
}

// Rebuilds the spine from the top down to `path`, putting `node` at its end (or removing the
// entry when `node` is null). Only the nodes along the path are copied.
Status Document::replace_at(std::span<const std::uint32_t> path, NodePtr node) {
  if (path.empty()) return fail("internal: empty path");
  std::function<Result<Children>(const Children&, std::size_t)> rebuild =
      [&](const Children& list, std::size_t depth) -> Result<Children> {
    std::uint32_t i = path[depth];
    if (i >= list.size()) return fail("internal: stale path");
    if (depth + 1 == path.size()) return node ? list.set(i, node) : list.erase(i);
    const NodePtr& child = list[i];
    if (!is_container(child->type)) return fail("internal: stale path");
    auto inner = rebuild(child->children, depth + 1);
    if (!inner) return inner.error();
    auto copy = std::make_shared<Node>(*child);
    copy->children = std::move(*inner);
    return list.set(i, std::move(copy));
  };
  auto top = rebuild(layers, 0);
  if (!top) return top.error();
  layers = std::move(*top);
  return ok();
}

namespace {
bool within_locked(const Document& doc, std::optional<NodeId> parent) {
  if (!parent) return false;
  auto anc = doc.ancestry(*parent);
  if (!anc) return false;
  anc->push_back(*parent);
  for (NodeId a : *anc)
    if (doc.find(a)->locked) return true;
  return false;
}
}  // namespace

Result<NodeId> Document::insert(std::optional<NodeId> parent, std::size_t index, NodePtr node, std::size_t* placed) {
  if (!node) return fail("internal: no node to insert");
  NodeId id = node->id;
  if (!parent) {
    if (node->type != NodeType::Layer) return fail("the parent must be a layer or sublayer");
    index = std::min(index, layers.size());
    const bool last = index == layers.size();
    const NodePtr kept = node;
    layers = layers.insert(index, std::move(node));
    // Appending shifts no sibling, so every entry stays right and the new one can join them.
    if (last) index_appended({static_cast<std::uint32_t>(index)}, *kept);
    if (placed) *placed = index;
    return id;
  }
  auto ppath = find_path(*parent);
  if (!ppath) return fail("no such object " + std::to_string(*parent));
  const Node* p = at(*ppath);
  if (!is_container(p->type)) return fail("not a layer or group");
  if (node->type == NodeType::Layer && p->type != NodeType::Layer)
    return fail("the parent must be a layer or sublayer");
  if (p->type == NodeType::Compound && node->type != NodeType::Path)
    return fail("a compound path holds only paths");
  if (within_locked(*this, parent)) return fail("the target layer or group is locked");
  auto copy = std::make_shared<Node>(*p);
  index = std::min(index, copy->children.size());
  const bool last = index == copy->children.size();
  const NodePtr kept = node;
  copy->children = copy->children.insert(index, std::move(node));
  auto st = replace_at(*ppath, std::move(copy));
  if (!st) return st.error();
  if (last) {
    IndexPath at = *ppath;
    at.push_back(static_cast<std::uint32_t>(index));
    index_appended(at, *kept);
  }
  if (placed) *placed = index;
  return id;
}

Status Document::remove(NodeId id) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (path->size() == 1 && layers.size() == 1) return fail("a document needs at least one layer");
  return replace_at(*path, nullptr);
}

Status Document::replace(NodeId id, NodePtr node) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (!node) return fail("internal: no node to put in place");
  if (path->size() == 1 && node->type != NodeType::Layer)
    return fail("the parent must be a layer or sublayer");
  return replace_at(*path, std::move(node));
}

Result<std::size_t> Document::move(NodeId id, std::optional<NodeId> parent, std::size_t index) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (parent) {
    if (*parent == id) return fail("a node can't contain itself");
    auto anc = ancestry(*parent);
    if (!anc) return fail("no such object " + std::to_string(*parent));
    for (NodeId a : *anc)
      if (a == id) return fail("a node can't contain itself");
  }
  NodePtr node = at(*path) == nullptr ? nullptr : find_ptr(id);
  Document trial = *this;
  // Taking the last layer out first would break the one-layer rule for a moment; a move keeps
  // the count, so that rule does not apply here.
  auto st = trial.replace_at(*path, nullptr);
  if (!st) return st.error();
  std::size_t placed = 0;
  auto ins = trial.insert(parent, index, std::move(node), &placed);
  if (!ins) return ins.error();
  *this = std::move(trial);
  return placed;
}

void Document::visit_subtree(const NodePtr& root, const Visitor& fn) const {
  std::vector<NodeId> anc;
  std::function<void(const NodePtr&)> walk = [&](const NodePtr& n) {
    fn(*n, anc);
    if (is_container(n->type)) {
      anc.push_back(n->id);
      for (const NodePtr& c : n->children) walk(c);
      anc.pop_back();
    }
  };
  walk(root);
}

void Document::visit(const Visitor& fn) const {
  for (const NodePtr& l : layers) visit_subtree(l, fn);
}

std::size_t Document::node_count() const {
  std::size_t n = 0;
  visit([&](const Node&, const std::vector<NodeId>&) { ++n; });
  return n;
}

}  // namespace pellix::doc
