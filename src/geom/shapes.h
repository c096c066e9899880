#pragma once
// The outlines of the ready-made figures the shape commands draw and the shape tools preview.
// Angles are degrees; a positive rotation turns counter-clockwise on screen (y runs down), as the
// shape commands' `rotation` does, unless a function says otherwise.
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/json.h"
#include "doc/path.h"
#include "geom/bounds.h"

namespace pellix::geom {

using doc::Point;

inline constexpr double kKappa = 0.5522847498307936;

// Turns by `degrees` counter-clockwise on screen about `c`: the map the shape commands' `rotation`
// makes, and the `xf` of the live shapes they draw centred on `c`.
doc::Affine turn_about(Point c, double degrees);

// A box's rectangle: four corner anchors from the top-left clockwise.
doc::PathData rectangle_path(double x, double y, double w, double h, double rotation = 0);
// Four smooth anchors: left, top, right, bottom, handles along the box sides at κ·r.
doc::PathData ellipse_path(double x, double y, double w, double h, double rotation = 0);
// First vertex straight up from the centre, the others clockwise.
doc::PathData polygon_path(Point c, double radius, int sides, double rotation = 0);
// Points at r1 (the first straight up), inner vertices at r2, alternating.
doc::PathData star_path(Point c, double r1, double r2, int points, double rotation = 0);
// `decay` in percent (clamped to 5..99.99), `segments` clamped to 2..1000.
doc::PathData spiral_path(Point c, double radius, double decay, int segments, bool clockwise);
// From a to b; slope −100..100 (0 straight); closed adds the corner (a.x, b.y).
doc::PathData arc_path(Point a, Point b, double slope, bool closed);
// The arc of a lengthX × lengthY box whose reference point (0 top left, 1 top centre … 4 centre …
// 8 bottom right) is at (x, y). It runs from the box's bottom-left corner to its top-right one;
// with `base_along_y` false it leaves its start along x (a positive slope bulges toward the
// bottom-right corner, a closed arc closes at the top-left one), with `base_along_y` the figure is
// mirrored across the box's diagonal through those two corners, so it leaves its start along y.
doc::PathData arc_path_in_box(double x, double y, double length_x, double length_y, int reference,
                              bool base_along_y, double slope, bool closed);
// The top-left corner of a w × h box whose reference point (as above) is at (x, y).
Point box_origin(double x, double y, double w, double h, int reference);
doc::PathData line_path(Point a, Point b);

// The box a grid fills, and its turn about the box's centre.
struct GridBox {
  double x = 0, y = 0, width = 0, height = 0;
  double rotation = 0;
};

struct RectGridSpec : GridBox {
  // The number of dividers inside the frame: `rows` horizontal ones, `columns` vertical ones.
  int rows = 5, columns = 5;
  double row_skew = 0, column_skew = 0;  // percent, −500..500
  bool frame = true;
};
// The dividers (horizontal, then vertical), then the frame (one rectangle, or its four sides).
std::vector<doc::PathData> rectangular_grid(const RectGridSpec& g);

struct PolarGridSpec : GridBox {
  // The ellipses inside the outer one, and the dividers from the centre (the first straight up).
  int concentric = 5, radial = 5;
  double concentric_skew = 0, radial_skew = 0;  // percent, −500..500
  bool compound = false;
};
// The concentric ellipses (innermost first; with `compound`, paired into two-subpath rings), the
// radial dividers, then the outer ellipse.
// Each pair's inner ellipse runs the other way round, so the ring is hollow by either fill rule.
std::vector<doc::PathData> polar_grid(const PolarGridSpec& g);

struct FlareSpec {
  Point c;
  double diameter = 100;      // the centre's
  double growth = 20;         // percent of the longest ray: how far the halo reaches past the centre
  int rays = 15;
  double longest = 300;       // percent of the centre's radius: the longest ray
  double ray_fuzziness = 100; // percent: how much shorter than the longest a ray may be
  double rotation = 0;        // degrees, turns the rays clockwise
  Point end;                  // where the rings run to
  int rings = 10;
  double largest = 50;        // percent of the centre's diameter: the largest ring
  std::uint64_t seed = 0;
};
struct Flare {
  doc::PathData centre, halo;
  doc::PathData rays;  // one outline of thin spikes; empty without rays
  std::vector<doc::PathData> rings;  // circles from the centre toward `end`, the largest at `end`
};
// The same settings (seed included) always give the same flare, on every platform.
Flare flare(const FlareSpec& f);

// The Convert to Shape effect: the outline an object of the given bounds is drawn as.
enum class ConvertKind : std::uint8_t { Rectangle, RoundedRectangle, Ellipse };
struct ConvertToShape {
  bool relative = true;
  double extra_w = 18, extra_h = 18;  // relative: added on each side (the width grows by 2 × extra_w)
  double width = 100, height = 100;   // absolute: the size, centred on the bounds' centre
  double radius = 9;                  // rounded rectangle
};
// Empty when the outline would have no width or height.
doc::PathData convert_to_shape(ConvertKind kind, const Rect& bounds, const ConvertToShape& p);

}  // namespace pellix::geom
