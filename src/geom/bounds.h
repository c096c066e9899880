#pragma once
#include <optional>

#include "doc/path.h"

namespace pellix::geom {

struct Rect {
  double x0, y0, x1, y1;  // left, top, right, bottom
  Rect united(const Rect& o) const;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// Either box, or both united; nullopt when neither is there.
std::optional<Rect> unite(const std::optional<Rect>& a, const std::optional<Rect>& b);
// Where both boxes overlap; nullopt when one is missing or they don't meet.
std::optional<Rect> intersect(const std::optional<Rect>& a, const std::optional<Rect>& b);

// The tight bounds of the curves (not of their control points); nullopt for an empty path.
std::optional<Rect> path_bounds(const doc::PathData& path);

}  // namespace pellix::geom
