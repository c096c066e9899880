#include "render/render_cache.h"

#include <cmath>

#include "render/painter.h"

namespace pellix::render {

namespace {

// The float at or below (at or above) v, so that a box kept in floats never misses what the exact
// box meets.
float down(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float up(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}

}  // namespace

RenderCache::Member RenderCache::member(const doc::NodePtr& c, std::optional<geom::Rect>& exact) {
  Member m;
  exact.reset();
  if (!c || !c->visible) return m;
  m.shown = true;
  // A mask's art may fail to read, which is counted wherever the object is.
  m.visit = has_active_mask(*c);
  switch (c->type) {
    case doc::NodeType::Path:
    case doc::NodeType::Compound:
    case doc::NodeType::Image:
      exact = cull_box(*c);
      break;
    case doc::NodeType::Layer:
    case doc::NodeType::Group: {
      const Summary s = summary(c->children);
      exact = s.box;
      m.visit = m.visit || s.visit;
      // A clipping object that can't clip is counted when its container is drawn.
      if (clips_members(*c) && !c->children.empty()) {
        const doc::NodePtr& clipper = c->children[0];
        if (!clipper || (clipper->type != doc::NodeType::Path && clipper->type != doc::NodeType::Compound)) m.visit = true;
      }
      break;
    }
    default:
      // Kinds not drawn yet are counted as skipped; the live kinds keep their art as members.
      if (doc::is_container(c->type)) exact = summary(c->children).box;
      m.visit = true;
      break;
  }
  if (!exact) {
    m.visit = true;
  } else if (!std::isnan(exact->x0) && !std::isnan(exact->y0) && !std::isnan(exact->x1) && !std::isnan(exact->y1)) {
    m.x0 = down(exact->x0), m.y0 = down(exact->y0), m.x1 = up(exact->x1), m.y1 = up(exact->y1);
  }
  return m;
}

const RenderCache::Entry& RenderCache::entry(const View& v) {
  if (auto it = entries_.find(v.identity()); it != entries_.end() && !it->second.owner.expired()) return it->second;
  Entry e;
  e.owner = v.watch();
  e.mark = mark_;
  if (v.leaf()) {
    const auto& items = v.items();
    e.members.reserve(items.size());
    std::optional<geom::Rect> exact;
    for (const doc::NodePtr& c : items) {
      const Member m = member(c, exact);
      e.summary.box = geom::unite(e.summary.box, exact);
      e.summary.visit = e.summary.visit || (m.shown && m.visit);
      e.members.push_back(m);
    }
  } else {
    for (std::size_t k = 0; k < v.kid_count(); ++k) {
      // The kid's entry is copied out: building it may grow the table.
      const Summary s = entry(v.kid(k)).summary;
      e.summary.box = geom::unite(e.summary.box, s.box);
      e.summary.visit = e.summary.visit || s.visit;
    }
  }
  Entry& slot = entries_[v.identity()];
  slot = std::move(e);
  return slot;
}

RenderCache::Summary RenderCache::summary(const doc::Children& kids) {
  if (auto root = kids.root_view()) return entry(*root).summary;
  return {};
}

std::optional<geom::Rect> RenderCache::bounds(const doc::Node& n) {
  if (n.type == doc::NodeType::Layer || n.type == doc::NodeType::Group) return summary(n.children).box;
  return cull_box(n);
}

void RenderCache::mark_list(const doc::Children& kids) {
  auto root = kids.root_view();
  if (!root) return;
  std::vector<View> todo{*root};
  while (!todo.empty()) {
    const View v = todo.back();
    todo.pop_back();
    if (auto it = entries_.find(v.identity()); it != entries_.end()) it->second.mark = mark_;
    if (!v.leaf()) {
      for (std::size_t k = 0; k < v.kid_count(); ++k) todo.push_back(v.kid(k));
      continue;
    }
    for (const doc::NodePtr& c : v.items())
      if (c && doc::is_container(c->type)) mark_list(c->children);
  }
}

void RenderCache::sweep(const doc::Document* shown) {
  if (entries_.size() < std::max<std::size_t>(2 * kept_after_sweep_, 4096)) return;
  ++mark_;
  if (shown) mark_list(shown->layers);
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.mark != mark_ || kv.second.owner.expired(); });
  kept_after_sweep_ = entries_.size();
}

void RenderCache::adopt(RenderCache&& other) {
  for (auto& [key, e] : other.entries_) {
    if (e.owner.expired()) continue;
    auto [it, fresh] = entries_.try_emplace(key);
    if (!fresh && !it->second.owner.expired()) continue;
    it->second = std::move(e);
    it->second.mark = mark_;
  }
  other.entries_.clear();
}

}  // namespace pellix::render
