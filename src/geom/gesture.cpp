/*
 * Turns the pointer samples of one drag into a shape command. GestureSampler thins and caps the
 * samples as they arrive, recognize classifies the finished stroke, and gesture_command turns that
 * result into a catalogue command. recognize runs its tests in a fixed order: scribble, line, open
 * stroke, triangle, rectangle, regular polygon, then ellipse. The first test that decides returns,
 * so a stroke that reaches a later test has already failed the earlier ones. Every threshold is a
 * fraction of S, the longer side of the stroke's box, so a shape gets the same answer at any size.
 */
#include "geom/gesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellix::geom {
namespace {

// Degrees per radian, so dividing degrees by it gives radians.
constexpr double kDeg = 180 / std::numbers::pi;

double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
// A non-finite zoom, or one below 1e-9, is floored to 1e-9 so the pixel thresholds divided by it
// stay finite.
double floor_zoom(double z) { return std::isfinite(z) && z > 1e-9 ? z : 1e-9; }

// A rotation by `deg` counter-clockwise on screen (y pointing down).
Point rotate(Point p, double deg) {
  const double r = deg / kDeg, c = std::cos(r), s = std::sin(r);
  return {p.x * c + p.y * s, -p.x * s + p.y * c};
}

// The screen angle of a direction, counter-clockwise in degrees.
double angle_of(Point v) { return std::atan2(-v.y, v.x) * kDeg; }

// A remainder in 0..m even for negative a: mod(-30, 180) is 150.
double mod(double a, double m) {
  const double r = std::fmod(a, m);
  return r < 0 ? r + m : r;
}

struct Box {
  double x0, y0, x1, y1;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  Point center() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
};

// Needs a non-empty list, because the first point seeds all four edges.
Box box_of(const std::vector<Point>& pts) {
  Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (Point p : pts) {
    b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

double polyline_length(const std::vector<Point>& pts) {
  double l = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) l += dist(pts[i - 1], pts[i]);
  return l;
}

// `count` points evenly spaced by arc length, the last being the final sample.
std::vector<Point> resample(const std::vector<Point>& pts, double length, int count) {
  std::vector<Point> out;
  out.reserve(static_cast<std::size_t>(count));
  // seg indexes the end of the current polyline edge and only moves forward, so the walk is linear
  // in the input. It stops at the last edge, so a target past the end clamps to that edge's end.
  std::size_t seg = 1;
  double walked = 0;  // arc length up to pts[seg - 1]
  for (int k = 0; k < count; ++k) {
    // The last point is copied rather than interpolated, so rounding in the arc-length walk cannot
    // leave it short of the stroke's end.
    if (k == count - 1) {
      out.push_back(pts.back());
      break;
    }
    // With count 256, point k lies k/255 of the way along the stroke.
    const double target = length * k / (count - 1);
    while (seg + 1 < pts.size() && walked + dist(pts[seg - 1], pts[seg]) < target) {
      walked += dist(pts[seg - 1], pts[seg]);
      ++seg;
    }
    const double d = dist(pts[seg - 1], pts[seg]);
    // A zero-length edge from a repeated sample gives t = 0 instead of a division by zero.
    const double t = d > 0 ? std::clamp((target - walked) / d, 0.0, 1.0) : 0.0;
    out.push_back({pts[seg - 1].x + (pts[seg].x - pts[seg - 1].x) * t, pts[seg - 1].y + (pts[seg].y - pts[seg - 1].y) * t});
  }
  return out;
}

// The mean distance of the samples to a closed polygon's outline.
double mean_distance(const std::vector<Point>& samples, const std::vector<Point>& poly) {
  double sum = 0;
  for (Point p : samples) {
    double best = INFINITY;
    // The edge from the last vertex back to the first closes the polygon.
    for (std::size_t i = 0; i < poly.size(); ++i) best = std::min(best, distance_to_segment(p, poly[i], poly[(i + 1) % poly.size()]));
    sum += best;
  }
  return sum / static_cast<double>(samples.size());
}

// Counts interior vertices where the path turns back by more than 120°, meaning the cosine between
// the incoming and outgoing edges is below −0.5. A vertex next to an edge no longer than min_edge
// is not counted, so short jitter adds nothing.
int reversals(const std::vector<Point>& pts, double min_edge) {
  int n = 0;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const Point e1{pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y};
    const Point e2{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y};
    const double l1 = std::hypot(e1.x, e1.y), l2 = std::hypot(e2.x, e2.y);
    if (l1 > min_edge && l2 > min_edge && (e1.x * e2.x + e1.y * e2.y) / (l1 * l2) < -0.5) ++n;
  }
  return n;
}

// The rotation of a regular polygon of `sides` whose vertices best match `vertices` about `c`:
// a shape.polygon vertex stands at 90° + rotation + k·360°/sides.
double polygon_rotation(const std::vector<Point>& vertices, Point c, int sides) {
  const double period = 360.0 / sides;
  double sx = 0, sy = 0;
  for (Point v : vertices) {
    // Each vertex angle, measured from straight up, is scaled by 360/period so that every vertex
    // of an exact regular polygon maps to the same phase. For a triangle (period 120°), vertices
    // at 90°, 210° and 330° all give phase 0.
    const double phase = (angle_of({v.x - c.x, v.y - c.y}) - 90) * 360 / period / kDeg;
    sx += std::cos(phase), sy += std::sin(phase);
  }
  // The circular mean of the phases is scaled back by period/360 and brought into 0..period.
  return mod(std::atan2(sy, sx) * kDeg * period / 360, period);
}

// The samples' box in the frame turned by `deg`: its centre (in document coordinates) and size.
void rotated_box(const std::vector<Point>& samples, double deg, Gesture& g) {
  std::vector<Point> turned;
  turned.reserve(samples.size());
  // Turning by −deg lays the shape's axes on x and y, so the axis-aligned box gives the true width
  // and height. Only the centre is turned back.
  for (Point p : samples) turned.push_back(rotate(p, -deg));
  const Box b = box_of(turned);
  g.center = rotate(b.center(), deg);
  g.width = b.width();
  g.height = b.height();
  g.rotation = deg;
}

// Folds into 0..180, since these boxes look the same turned by 180°. For example, 100° rounds to
// 90°, and 170° rounds to 180° and so to 0.
double round_to_45(double deg) { return mod(std::round(deg / 45) * 45, 180); }

}  // namespace

GestureSampler::GestureSampler(double zoom) : zoom_(floor_zoom(zoom)) {}

void GestureSampler::add(Point p) {
  // Samples past kMaxSamples are dropped, so a long drag keeps only its beginning.
  if (samples_.size() >= kMaxSamples) return;
  // At zoom 2, a sample must lie at least 0.75 document units from the last kept one.
  if (!samples_.empty() && dist(samples_.back(), p) < 1.5 / zoom_) return;
  samples_.push_back(p);
}

// Also true for an empty sampler, since all_of over no samples holds and front() is then never
// read.
bool GestureSampler::is_click() const {
  return std::all_of(samples_.begin(), samples_.end(),
                     [&](Point p) { return dist(p, samples_.front()) <= 3 / zoom_; });
}

Gesture recognize(const std::vector<Point>& samples, double) {
  Gesture none;
  // Fewer than two samples, or any non-finite one, recognises nothing.
  if (samples.size() < 2) return none;
  for (Point p : samples)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return none;
  const Box box = box_of(samples);
  const double S = std::max(box.width(), box.height());
  const double L = polyline_length(samples);
  // The negated comparison also rejects a NaN size. A stroke whose box is under 2 units on both
  // sides is too small to classify.
  if (!(S >= 2.0) || !std::isfinite(L)) return none;

  // The scribble test runs on 256 points evenly spaced by arc length, so uneven sample density
  // along the stroke doesn't weigh on it.
  const std::vector<Point> even = resample(samples, L, 256);
  const Point first = samples.front(), last = samples.back();
  // G is the gap between the stroke's ends; a G small next to S means the stroke closes on itself.
  const double G = dist(first, last);

  // A scribble, unless it is a closed triangle drawn over itself.
  if (L > 1.5 * S && reversals(simplify(even, 0.08 * S), 0.08 * S) >= 2) {
    // The stroke is kept as a triangle, and goes on to the later tests, when it closes within
    // 0.25·S, reduces to three corners enclosing more than 0.2·S², and stays within 0.055·S of
    // them on average.
    const std::vector<Point> tri = reduce_closed(even, 0.12 * S);
    const bool triangle = G <= 0.25 * S && tri.size() == 3 && polygon_area(tri) > 0.2 * S * S &&
                          mean_distance(samples, tri) < 0.055 * S;
    if (!triangle) {
      Gesture g;
      g.kind = Gesture::Kind::Scribble;
      g.x0 = box.x0, g.y0 = box.y0, g.x1 = box.x1, g.y1 = box.y1;
      return g;
    }
  }

  double D = 0;
  // D is the farthest any sample strays from the chord between the ends.
  for (Point p : samples) D = std::max(D, distance_to_segment(p, first, last));
  // A line spans more than half the box, is less than 30% longer than its chord, and deviates by
  // less than 8% of it. A stroke from (0,0) to (100,0) that sags 5 units has S = 100, G = 100 and
  // D = 5 < 8, so it is a line.
  if (G > 0.5 * S && L < 1.3 * G && D < 0.08 * std::max(G, 1.0)) {
    Gesture g;
    g.kind = Gesture::Kind::Line;
    g.a = first, g.b = last;
    return g;
  }
  if (G > 0.25 * S) return none;  // an open stroke

  // From here on the stroke is closed, and its corners come from the raw samples.
  const std::vector<Point> poly = reduce_closed(samples, 0.12 * S);
  // A is the share of its box that the outline fills: about 0.785 for a circle and 1 for an
  // axis-aligned rectangle. The floor keeps a flat box from dividing by zero.
  const double A = polygon_area(samples) / std::max(box.width() * box.height(), 1e-9);
  const Point c = box.center();
  // Centred on the box centre, with the mean distance of the corners from it as the radius.
  auto regular = [&](int sides, double rotation) {
    Gesture g;
    g.kind = Gesture::Kind::Polygon;
    g.center = c;
    g.sides = sides;
    double r = 0;
    for (Point v : poly) r += dist(v, c);
    g.radius = r / static_cast<double>(poly.size());
    g.rotation = rotation;
    return g;
  };
  const int n = static_cast<int>(poly.size());
  // Three corners always give a triangle, with no fit test.
  if (n == 3) return regular(3, polygon_rotation(poly, c, 3));
  if (n == 4 && mean_distance(samples, poly) < 0.055 * S) {
    bool square_corners = true;
    double sx = 0, sy = 0;
    for (int i = 0; i < 4; ++i) {
      const Point e1{poly[(i + 1) % 4].x - poly[i].x, poly[(i + 1) % 4].y - poly[i].y};
      const Point e2{poly[(i + 2) % 4].x - poly[(i + 1) % 4].x, poly[(i + 2) % 4].y - poly[(i + 1) % 4].y};
      const double l1 = std::hypot(e1.x, e1.y), l2 = std::hypot(e2.x, e2.y);
      // Each edge must be longer than 0.03·S and meet the next at roughly 63° to 117° (|cos| <
      // 0.45).
      if (!(l1 > 0.03 * S) || !(std::abs((e1.x * e2.x + e1.y * e2.y) / (l1 * l2)) < 0.45)) square_corners = false;
      // Quadrupling the edge angles makes edges 90° apart coincide, so their circular mean gives
      // the orientation modulo 90°. For example, edges at 10°, 100°, 190° and 280° all map to 40°,
      // which divides back to 10° and rounds to 0.
      const double four = 4 * angle_of(e1) / kDeg;
      sx += std::cos(four), sy += std::sin(four);
    }
    if (square_corners) {
      Gesture g;
      g.kind = Gesture::Kind::Rectangle;
      rotated_box(samples, round_to_45(std::atan2(sy, sx) * kDeg / 4), g);
      return g;
    }
  }
  // Five to eight corners need a box fill between 0.6 and 0.85 and a mean fit within 0.02·S. Only
  // a hexagon's rotation is fitted; the others get 0. Four corners that fail the rectangle test
  // fall through to the ellipse.
  if (n >= 5 && n <= 8 && A > 0.6 && A < 0.85 && mean_distance(samples, poly) < 0.02 * S)
    return regular(n, n == 6 ? polygon_rotation(poly, c, 6) : 0);

  // An ellipse along the samples' principal axes, rounded to 45°.
  double mx = 0, my = 0;
  for (Point p : samples) mx += p.x, my += p.y;
  mx /= static_cast<double>(samples.size()), my /= static_cast<double>(samples.size());
  double sxx = 0, syy = 0, sxy = 0;
  for (Point p : samples) {
    sxx += (p.x - mx) * (p.x - mx), syy += (p.y - my) * (p.y - my), sxy += (p.x - mx) * (p.y - my);
  }
  const double ax = sxx - syy, ay = -2 * sxy;  // y negated: angles run counter-clockwise on screen
  // The principal axis lies at half the angle of (sxx − syy, −2·sxy). When that vector is under a
  // tenth of the total variance, the spread is nearly round and the angle is taken as 0.
  const double angle = std::hypot(ax, ay) < 0.1 * (sxx + syy) ? 0 : round_to_45(std::atan2(ay, ax) * kDeg / 2);
  Gesture g;
  g.kind = Gesture::Kind::Ellipse;
  rotated_box(samples, angle, g);
  // The stroke must fill more than 60% of the fitted box (an ellipse fills about 78.5%). The
  // negation also rejects NaN.
  if (!(polygon_area(samples) > 0.6 * g.width * g.height)) return none;
  return g;
}

Json gesture_command(const Gesture& g, const std::vector<Point>& samples) {
  using K = Gesture::Kind;
  auto box = [&](const char* id) {
    // The params give the unrotated box's top-left corner, found from the centre minus half the
    // size, with the rotation alongside.
    return Json::object({{"command", id},
                         {"params", Json::object({{"x", g.center.x - g.width / 2},
                                                  {"y", g.center.y - g.height / 2},
                                                  {"width", g.width},
                                                  {"height", g.height},
                                                  {"rotation", g.rotation}})}});
  };
  switch (g.kind) {
    case K::None: return nullptr;
    case K::Line:
      return Json::object({{"command", "shape.line"},
                           {"params", Json::object({{"x1", g.a.x}, {"y1", g.a.y}, {"x2", g.b.x}, {"y2", g.b.y}})}});
    case K::Rectangle: return box("shape.rectangle");
    case K::Ellipse: return box("shape.ellipse");
    case K::Polygon:
      return Json::object({{"command", "shape.polygon"},
                           {"params", Json::object({{"cx", g.center.x},
                                                    {"cy", g.center.y},
                                                    {"radius", g.radius},
                                                    {"sides", g.sides},
                                                    {"rotation", g.rotation}})}});
    case K::Scribble: {
      Json points = Json::array();
      // Passes the raw samples, not the resampled ones, as [x, y] pairs.
      for (Point p : samples) points.push_back(Json::array({p.x, p.y}));
      return Json::object({{"command", "shaper.scribble"}, {"params", Json::object({{"points", std::move(points)}})}});
    }
  }
  // Reached only for a value outside the enumeration.
  return nullptr;
}

}  // namespace pellix::geom
