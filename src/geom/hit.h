#pragma once
// The art under the pointer: the nearest path segment within a radius, frontmost first.
#include <cstddef>
#include <optional>

#include "doc/document.h"
#include "geom/curve.h"

namespace pellix::geom {

struct ArtHit {
  doc::NodeId id = 0;
  std::size_t subpath = 0, segment = 0;
  double distance = 0;
};

// The canvas's budget: segments tested per query.
inline constexpr std::size_t kHitBudget = 20000;

// Visits the layers from the topmost down and every container's children from the frontmost,
// skipping what is hidden or locked (with what it holds); paths test each segment at the
// interactive accuracy. A hit must be strictly nearer than `radius` and than every hit before
// it. Each segment tested uses one unit of `budget`; when it is spent the best so far stands.
std::optional<ArtHit> art_under(const doc::Document& d, Point q, double radius, std::size_t budget = kHitBudget);

}  // namespace pellix::geom
