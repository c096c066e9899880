/*
 * Finds the nearest visible, unlocked path segment under the pointer within a segment budget.
 * Search carries the query point, the best distance so far (starting at the radius), the remaining
 * budget and the current hit through a depth-first walk.
 */
#include "geom/hit.h"

#include <cmath>

namespace pellix::geom {
namespace {

bool container(doc::NodeType t) {
  using T = doc::NodeType;
  return t == T::Layer || t == T::Group || t == T::Compound || t == T::Blend || t == T::Envelope ||
         t == T::Repeat || t == T::Intertwine;
}

struct Search {
  Point q;
  double best;
  std::size_t budget;
  std::optional<ArtHit> hit;

  // False once the budget is spent.
  bool visit(const doc::Children& list) {
    // Visits the list from its back, frontmost first; a false return unwinds the whole walk.
    for (std::size_t i = list.size(); i-- > 0;)
      if (!visit(*list[i])) return false;
    return true;
  }

  bool visit(const doc::Node& n) {
    if (!n.visible || n.locked) return true;
    // Containers recurse, while nodes that are neither containers nor paths hold nothing to hit.
    if (container(n.type)) return visit(n.children);
    if (n.type != doc::NodeType::Path) return true;
    for (std::size_t s = 0; s < n.path.subpaths.size(); ++s) {
      const doc::SubPath& sp = n.path.subpaths[s];
      const std::size_t count = segment_count(sp);
      for (std::size_t i = 0; i < count; ++i) {
        if (budget == 0) return false;
        // The unit is spent before the bound test, so pruned segments count against the budget
        // too.
        --budget;
        const Cubic c = segment(sp, i);
        if (distance_lower_bound(c, q) >= best) continue;  // can't be strictly nearer
        const SegmentHit h = nearest_on_segment(c, q, kInteractiveAccuracy);
        if (h.distance < best) {
          best = h.distance;
          hit = ArtHit{n.id, s, i, h.distance};
        }
      }
    }
    return true;
  }
};

}  // namespace

std::optional<ArtHit> art_under(const doc::Document& d, Point q, double radius, std::size_t budget) {
  // The negated comparison also turns away a NaN radius.
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !(radius >= 0)) return std::nullopt;
  Search s{q, radius, budget, std::nullopt};
  // The walk's result is ignored, because a spent budget leaves the best hit so far in s.hit.
  s.visit(d.layers);
  return s.hit;
}

}  // namespace pellix::geom
