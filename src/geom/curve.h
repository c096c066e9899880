#pragma once
// Cubic Bézier segments of the path record and the measurements every path command and tool
// makes on them: evaluation, splitting, nearest point, arc length, area, flattening, and the
// polyline reductions of the drawing tools. Pure functions; non-finite input gives no answer
// rather than a wrong one where the function can tell.
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "doc/path.h"

namespace pellix::geom {

using doc::Point;

// Nearest-point accuracies (in the curve parameter): commands and measurements, and the
// interactive hit test on the canvas.
inline constexpr double kCommandAccuracy = 1e-6;
inline constexpr double kInteractiveAccuracy = 1e-4;
// A handle this close to its anchor counts as retracted.
inline constexpr double kRetracted = 1e-9;

struct Cubic {
  std::array<Point, 4> p;  // start, first handle, second handle, end
  bool straight = false;   // both handles retracted
};

// Segment i of a subpath runs from anchor i to anchor (i + 1) mod n: n − 1 segments when open,
// n when closed, none below two anchors.
std::size_t segment_count(const doc::SubPath& sp);
Cubic segment(const doc::SubPath& sp, std::size_t i);
std::vector<Cubic> segments(const doc::SubPath& sp);

Point eval(const Cubic& c, double t);
Point derivative(const Cubic& c, double t);
Point second_derivative(const Cubic& c, double t);

// de Casteljau at t: the pieces 0..t and t..1.
std::pair<Cubic, Cubic> split(const Cubic& c, double t);

// Inserts an anchor at parameter t of segment i keeping the outline: a smooth anchor on a
// curved segment (the neighbouring handles become the pieces' handles), a corner with retracted
// handles on a straight one (no other handle changes). Returns the new anchor's index, i + 1.
std::size_t insert_anchor(doc::SubPath& sp, std::size_t i, double t);

struct SegmentHit {
  double t = 0;
  Point point;
  double distance = 0;
};
// The point of the segment nearest to `q`, its parameter found to within `accuracy`; the end
// points are always candidates.
SegmentHit nearest_on_segment(const Cubic& c, Point q, double accuracy = kCommandAccuracy);

// A lower bound of the segment's distance from q: the distance to its control points' box (the
// curve lies inside their convex hull).
double distance_lower_bound(const Cubic& c, Point q);

struct PathHit {
  std::size_t subpath = 0, segment = 0;
  double t = 0;
  Point point;
  double distance = 0;
};
// Over every segment of every subpath in order; a later segment wins only when strictly nearer.
// None for a path without segments or for a non-finite query.
std::optional<PathHit> nearest_on_path(const doc::PathData& path, Point q, double accuracy = kCommandAccuracy);

// Arc length to within `accuracy` (points).
double arc_length(const Cubic& c, double accuracy = kCommandAccuracy);
double subpath_length(const doc::SubPath& sp, double accuracy = kCommandAccuracy);
// Signed area in pt² (positive when the outline runs clockwise on screen, y pointing down); an
// open subpath is closed by a straight line.
double signed_area(const doc::SubPath& sp);
double area(const doc::SubPath& sp);

// The segment as a polyline whose points lie within `tolerance` of the curve; the start point is
// left out so that consecutive segments join without repeats.
void flatten(const Cubic& c, double tolerance, std::vector<Point>& out);

// Distance from q to the segment a–b, clamped to its ends; a chord shorter than 1e-6 measures
// plain distance to a.
double distance_to_segment(Point q, Point a, Point b);
// The absolute shoelace area of a polygon.
double polygon_area(const std::vector<Point>& pts);
// Douglas–Peucker: the first and last points and those farther than `tolerance` from their
// chord, in input order.
std::vector<Point> simplify(const std::vector<Point>& pts, double tolerance);
// A closed stroke reduced to its corners.
std::vector<Point> reduce_closed(const std::vector<Point>& pts, double tolerance);

// Whether every coordinate of the path is finite.
bool finite(const doc::PathData& path);

}  // namespace pellix::geom
