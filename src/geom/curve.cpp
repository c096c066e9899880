/*
 * Treats each subpath as a chain of cubic Béziers, one per pair of neighbouring anchors plus a
 * wrap-around segment when closed, and measures them: evaluation, splitting, nearest points, arc
 * length, area and flattening. segment builds each Cubic from an anchor's out handle and the next
 * anchor's in handle, and marks it straight when both handles sit on their anchors. Nearest-point
 * search, length and flattening are numeric and take an accuracy or tolerance. The polyline
 * helpers work on plain point lists such as those flatten appends.
 */
#include "geom/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellix::geom {
namespace {

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
double dist2(Point a, Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The speed |B'(t)| integrated over [a, b] by 8-point Gauss–Legendre.
double gauss_length(const Cubic& c, double a, double b) {
  // The nodes are symmetric about the middle, so each of the four is used at ±x on the interval
  // mapped from [−1, 1] to [a, b], giving eight samples.
  static constexpr double x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  static constexpr double w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  const double half = (b - a) / 2, mid = (a + b) / 2;
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    for (double s : {-1.0, 1.0}) {
      const Point d = derivative(c, mid + s * half * x[i]);
      sum += w[i] * std::hypot(d.x, d.y);
    }
  return sum * half;
}

// Adaptive: halves are integrated apart until they agree with the whole; the budget halves with
// each level, so the total error stays within `accuracy`. Near a cusp (where the speed has a kink)
// only the piece holding it keeps dividing, down to the depth limit.
double adaptive_length(const Cubic& c, double a, double b, double whole, double accuracy, int depth) {
  const double m = (a + b) / 2;
  const double left = gauss_length(c, a, m), right = gauss_length(c, m, b);
  // The depth cap of 40 ends the division where the speed is not smooth and the halves never
  // agree.
  if (depth >= 40 || std::abs(left + right - whole) <= accuracy) return left + right;
  return adaptive_length(c, a, m, left, accuracy / 2, depth + 1) +
         adaptive_length(c, m, b, right, accuracy / 2, depth + 1);
}

void flatten_into(const Cubic& c, double tolerance, std::vector<Point>& out, int depth) {
  const bool flat = distance_to_segment(c.p[1], c.p[0], c.p[3]) <= tolerance &&
                    distance_to_segment(c.p[2], c.p[0], c.p[3]) <= tolerance;
  // Only end points are appended, never the start, so a caller flattening consecutive segments
  // gets each joint once; the depth cap bounds the output at 2^16 points per cubic.
  if (flat || depth >= 16) {
    out.push_back(c.p[3]);
    return;
  }
  auto [a, b] = split(c, 0.5);
  flatten_into(a, tolerance, out, depth + 1);
  flatten_into(b, tolerance, out, depth + 1);
}

}  // namespace

std::size_t segment_count(const doc::SubPath& sp) {
  const std::size_t n = sp.anchors.size();
  if (n < 2) return 0;
  return sp.closed ? n : n - 1;
}

Cubic segment(const doc::SubPath& sp, std::size_t i) {
  const std::size_t n = sp.anchors.size();
  const doc::Anchor& a = sp.anchors[i % n];
  const doc::Anchor& b = sp.anchors[(i + 1) % n];
  Cubic c{{a.p, a.out, b.in, b.p}, false};
  // Straight when both handles lie within kRetracted of their anchors; arc_length, flatten and
  // insert_anchor take a shortcut for such segments.
  c.straight = dist(a.out, a.p) <= kRetracted && dist(b.in, b.p) <= kRetracted;
  return c;
}

std::vector<Cubic> segments(const doc::SubPath& sp) {
  std::vector<Cubic> out;
  const std::size_t n = segment_count(sp);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(segment(sp, i));
  return out;
}

Point eval(const Cubic& c, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
          b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

Point derivative(const Cubic& c, double t) {
  const double u = 1 - t;
  const double a = 3 * u * u, b = 6 * u * t, d = 3 * t * t;
  return {a * (c.p[1].x - c.p[0].x) + b * (c.p[2].x - c.p[1].x) + d * (c.p[3].x - c.p[2].x),
          a * (c.p[1].y - c.p[0].y) + b * (c.p[2].y - c.p[1].y) + d * (c.p[3].y - c.p[2].y)};
}

Point second_derivative(const Cubic& c, double t) {
  const double u = 1 - t;
  return {6 * u * (c.p[2].x - 2 * c.p[1].x + c.p[0].x) + 6 * t * (c.p[3].x - 2 * c.p[2].x + c.p[1].x),
          6 * u * (c.p[2].y - 2 * c.p[1].y + c.p[0].y) + 6 * t * (c.p[3].y - 2 * c.p[2].y + c.p[1].y)};
}

// De Casteljau's construction at t: the shared point m lies on the curve, and both halves keep the
// parent's straight flag.
std::pair<Cubic, Cubic> split(const Cubic& c, double t) {
  const Point p01 = lerp(c.p[0], c.p[1], t), p12 = lerp(c.p[1], c.p[2], t), p23 = lerp(c.p[2], c.p[3], t);
  const Point p012 = lerp(p01, p12, t), p123 = lerp(p12, p23, t);
  const Point m = lerp(p012, p123, t);
  return {Cubic{{c.p[0], p01, p012, m}, c.straight}, Cubic{{m, p123, p23, c.p[3]}, c.straight}};
}

std::size_t insert_anchor(doc::SubPath& sp, std::size_t i, double t) {
  const std::size_t n = sp.anchors.size();
  const Cubic c = segment(sp, i);
  auto [first, second] = split(c, t);
  doc::Anchor fresh;
  fresh.p = first.p[3];
  // A straight segment gets a corner anchor with retracted handles and leaves its neighbours
  // alone.
  if (c.straight) {
    fresh.in = fresh.out = fresh.p;
    fresh.kind = doc::AnchorKind::Corner;
  } else {
    // For a curve, the neighbours' facing handles are replaced by the split's, so the two new
    // segments trace the old one exactly.
    sp.anchors[i % n].out = first.p[1];
    sp.anchors[(i + 1) % n].in = second.p[2];
    fresh.in = first.p[2];
    fresh.out = second.p[1];
    fresh.kind = doc::AnchorKind::Smooth;
  }
  // For the closing segment of a closed subpath with n = 4 and i = 3, the new anchor lands at
  // index 4, between the last anchor and the first.
  sp.anchors.insert(sp.anchors.begin() + static_cast<std::ptrdiff_t>(i % n + 1), fresh);
  return i % n + 1;
}

SegmentHit nearest_on_segment(const Cubic& c, Point q, double accuracy) {
  auto d2 = [&](double t) { return dist2(eval(c, t), q); };
  constexpr int kSamples = 32;
  std::array<double, kSamples + 1> v;
  // 33 samples at t = 0, 1/32, …, 1 locate the basins of the squared distance.
  for (int k = 0; k <= kSamples; ++k) v[k] = d2(static_cast<double>(k) / kSamples);
  // The sampled local minima, nearest first; the best few are refined.
  std::vector<int> minima;
  for (int k = 0; k <= kSamples; ++k)
    if ((k == 0 || v[k] <= v[k - 1]) && (k == kSamples || v[k] <= v[k + 1])) minima.push_back(k);
  std::stable_sort(minima.begin(), minima.end(), [&](int a, int b) { return v[a] < v[b]; });
  if (minima.size() > 3) minima.resize(3);

  SegmentHit best{0, c.p[0], std::numeric_limits<double>::infinity()};
  double best_d2 = std::numeric_limits<double>::infinity();
  auto consider = [&](double t, double value) {
    if (value < best_d2) {
      best_d2 = value;
      best.t = t;
    }
  };
  // The end points are always candidates; if every sample is NaN, best_d2 stays infinite and so
  // does the hit's distance, which nearest_on_path skips.
  consider(0, v[0]);
  consider(1, v[kSamples]);
  const double step = 1.0 / kSamples, golden = (std::sqrt(5.0) - 1) / 2;
  const double tol = std::max(accuracy, 1e-12);
  // Golden-section search over the two sample intervals around each minimum; one inner point is
  // reused each step, so each iteration evaluates d2 once.
  for (int k : minima) {
    double a = std::max(0.0, (k - 1) * step), b = std::min(1.0, (k + 1) * step);
    double x1 = b - golden * (b - a), x2 = a + golden * (b - a);
    double f1 = d2(x1), f2 = d2(x2);
    for (int it = 0; it < 200 && b - a > tol; ++it) {
      if (f1 <= f2) {
        b = x2, x2 = x1, f2 = f1;
        x1 = b - golden * (b - a);
        f1 = d2(x1);
      } else {
        a = x1, x1 = x2, f1 = f2;
        x2 = a + golden * (b - a);
        f2 = d2(x2);
      }
    }
    const double t = (a + b) / 2;
    consider(t, d2(t));
  }
  best.point = eval(c, best.t);
  best.distance = std::sqrt(best_d2);
  return best;
}

// The curve lies within its control points' box, so the distance to that box never exceeds the
// distance to the curve; for a box [0, 10] × [0, 10] and q = (13, 14), dx = 3 and dy = 4 give 5.
double distance_lower_bound(const Cubic& c, Point q) {
  double x0 = c.p[0].x, x1 = x0, y0 = c.p[0].y, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c.p[i].x), x1 = std::max(x1, c.p[i].x);
    y0 = std::min(y0, c.p[i].y), y1 = std::max(y1, c.p[i].y);
  }
  const double dx = std::max({x0 - q.x, 0.0, q.x - x1}), dy = std::max({y0 - q.y, 0.0, q.y - y1});
  return std::hypot(dx, dy);
}

std::optional<PathHit> nearest_on_path(const doc::PathData& path, Point q, double accuracy) {
  if (!finite(q)) return std::nullopt;
  std::optional<PathHit> best;
  for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
    const doc::SubPath& sp = path.subpaths[s];
    const std::size_t n = segment_count(sp);
    for (std::size_t i = 0; i < n; ++i) {
      const Cubic c = segment(sp, i);
      if (best && distance_lower_bound(c, q) >= best->distance) continue;  // can't be strictly nearer
      const SegmentHit h = nearest_on_segment(c, q, accuracy);
      if (!std::isfinite(h.distance)) continue;
      // Strict < keeps the earlier segment on a tie.
      if (!best || h.distance < best->distance) best = PathHit{s, i, h.t, h.point, h.distance};
    }
  }
  return best;
}

double arc_length(const Cubic& c, double accuracy) {
  if (c.straight) return dist(c.p[0], c.p[3]);
  const double whole = gauss_length(c, 0, 1);
  // A NaN or infinite first estimate is returned as is instead of recursing.
  if (!std::isfinite(whole)) return whole;
  return adaptive_length(c, 0, 1, whole, std::max(accuracy, 1e-12), 0);
}

double subpath_length(const doc::SubPath& sp, double accuracy) {
  const std::size_t n = segment_count(sp);
  if (n == 0) return 0;
  double sum = 0;
  // The accuracy is shared evenly among the n segments, so their budgets add up to the whole.
  for (std::size_t i = 0; i < n; ++i) sum += arc_length(segment(sp, i), accuracy / static_cast<double>(n));
  return sum;
}

double signed_area(const doc::SubPath& sp) {
  // ½∮(x dy − y dx): the integrand is a polynomial of degree 5 on each segment, which 3-point
  // Gauss–Legendre integrates exactly.
  static constexpr double x[3] = {0.5 - 0.3872983346207417, 0.5, 0.5 + 0.3872983346207417};
  static constexpr double w[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  const std::size_t n = sp.anchors.size();
  if (n < 2) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < segment_count(sp); ++i) {
    const Cubic c = segment(sp, i);
    for (int k = 0; k < 3; ++k) {
      const Point p = eval(c, x[k]), d = derivative(c, x[k]);
      sum += w[k] * (p.x * d.y - p.y * d.x);
    }
  }
  if (!sp.closed) {  // the closing chord from the last anchor back to the first
    const Point a = sp.anchors.back().p, b = sp.anchors.front().p;
    sum += a.x * b.y - b.x * a.y;
  }
  // The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives +1; with y running down, that
  // order runs clockwise on screen.
  return sum / 2;
}

double area(const doc::SubPath& sp) { return std::abs(signed_area(sp)); }

void flatten(const Cubic& c, double tolerance, std::vector<Point>& out) {
  // The check !(tolerance > 0) also catches a NaN tolerance; both cases append only the end point.
  if (c.straight || !(tolerance > 0)) {
    out.push_back(c.p[3]);
    return;
  }
  flatten_into(c, tolerance, out, 0);
}

double distance_to_segment(Point q, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 < 1e-12) return dist(q, a);
  // t is q's projection onto the line, clamped so the nearest point stays on the segment.
  const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0);
  return dist(q, {a.x + t * dx, a.y + t * dy});
}

double polygon_area(const std::vector<Point>& pts) {
  if (pts.size() < 3) return 0;
  double sum = 0;
  const Point o = pts[0];
  // Builds a fan of triangles from pts[0]; the triangle (0,0), (4,0), (0,3) gives 4·3 − 0·0 = 12,
  // halved to 6.
  for (std::size_t i = 1; i + 1 < pts.size(); ++i)
    sum += (pts[i].x - o.x) * (pts[i + 1].y - o.y) - (pts[i + 1].x - o.x) * (pts[i].y - o.y);
  return std::abs(sum) / 2;
}

// Ramer–Douglas–Peucker with an explicit stack: both ends are kept, and each span's point farthest
// from its chord is kept and splits the span when beyond tolerance.
std::vector<Point> simplify(const std::vector<Point>& pts, double tolerance) {
  if (pts.size() < 3) return pts;
  std::vector<bool> keep(pts.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, pts.size() - 1}};
  while (!stack.empty()) {
    auto [first, last] = stack.back();
    stack.pop_back();
    double far = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = distance_to_segment(pts[i], pts[first], pts[last]);
      if (d > far) far = d, at = i;
    }
    if (at != first && far > tolerance) {
      keep[at] = true;
      stack.push_back({first, at});
      stack.push_back({at, last});
    }
  }
  std::vector<Point> out;
  for (std::size_t i = 0; i < pts.size(); ++i)
    if (keep[i]) out.push_back(pts[i]);
  return out;
}

std::vector<Point> reduce_closed(const std::vector<Point>& pts, double tolerance) {
  if (pts.size() < 3) return pts;
  std::size_t split_at = 0;
  double far = -1;
  // Splitting at the point farthest from pts[0] gives each half two distinct ends, so neither half
  // is simplified against a zero-length chord.
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (const double d = dist2(pts[i], pts[0]); d > far) far = d, split_at = i;
  std::vector<Point> there(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(split_at) + 1);
  std::vector<Point> back(pts.begin() + static_cast<std::ptrdiff_t>(split_at), pts.end());
  back.push_back(pts[0]);
  std::vector<Point> poly = simplify(there, tolerance);
  const std::vector<Point> rest = simplify(back, tolerance);
  // Join without repeating the split point, and without the first point again at the end.
  poly.insert(poly.end(), rest.begin() + 1, rest.end() - 1);
  bool removed = true;
  // Drops one vertex at a time that lies within tolerance of the chord joining its ring
  // neighbours, rescanning after each removal, and stops at three vertices.
  while (removed && poly.size() > 3) {
    removed = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point prev = poly[(i + poly.size() - 1) % poly.size()], next = poly[(i + 1) % poly.size()];
      if (distance_to_segment(poly[i], prev, next) <= tolerance) {
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        break;
      }
    }
  }
  return poly;
}

bool finite(const doc::PathData& path) {
  // Handles are checked as well as anchor points, since segment uses them as control points.
  for (const doc::SubPath& sp : path.subpaths)
    for (const doc::Anchor& a : sp.anchors)
      if (!finite(a.p) || !finite(a.in) || !finite(a.out)) return false;
  return true;
}

}  // namespace pellix::geom
