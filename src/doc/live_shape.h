#pragma once
// The parametric shape a path remembers (its `live` field), so that it can be edited as a shape.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "doc/json.h"
#include "doc/path.h"

namespace pellix::doc {

enum class CornerKind : std::uint8_t { Round, InvertedRound, Chamfer };

struct LiveShape {
  enum class Shape : std::uint8_t { Rectangle, Ellipse, Polygon, Line, Path };
  Shape shape = Shape::Rectangle;
  double w = 0, h = 0;                                  // rectangle, ellipse
  std::vector<double> radii;                            // corner radii (rectangle: four)
  std::vector<CornerKind> kinds;                        // rectangle: four; polygon, path: one per
                                                        // corner, or none when all are round
  bool has_radii = false;                               // polygon: `radii` present
  bool radii_relative = false;
  std::array<double, 2> pie{0, 360};                    // ellipse: start and end angle
  double radius = 0;                                    // polygon: centre to vertex
  std::uint32_t sides = 0;                              // polygon
  Affine xf;                                            // rectangle, ellipse, polygon
  Point a, b;                                           // line
  PathData base;                                        // path: the outline before live corners
  // A recipe this version cannot hold exactly is kept as it was read and written back unchanged.
  std::shared_ptr<const Json> raw;

  bool rounded() const;  // any corner radius above 0
};

Json live_shape_to_json(const LiveShape& s);
// Never fails: what cannot be typed exactly is kept as `raw`.
std::shared_ptr<const LiveShape> live_shape_from_json(const Json& j);

}  // namespace pellix::doc
