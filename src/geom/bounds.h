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

// The tight bounds of the curves (not of their control points); nullopt for an empty path.
std::optional<Rect> path_bounds(const doc::PathData& path);

}  // namespace pellix::geom
