/*
 * Computes tight axis-aligned boxes of paths and combines optional boxes. path_bounds walks each
 * subpath's cubic segments and grows one optional Rect through include. It adds each segment's end
 * point and the points where x or y turns, so handles that stick out past the curve don't widen
 * the box. Points with a non-finite coordinate are skipped, so a path with no finite point gives
 * nullopt.
 */
#include "geom/bounds.h"

#include <algorithm>
#include <cmath>

namespace pellix::geom {
namespace {

void include(std::optional<Rect>& r, doc::Point p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (!r) r = Rect{p.x, p.y, p.x, p.y};
  else r = Rect{std::min(r->x0, p.x), std::min(r->y0, p.y), std::max(r->x1, p.x), std::max(r->y1, p.y)};
}

double cubic(double a, double b, double c, double d, double t) {
  double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Parameters in (0, 1) where one coordinate of the cubic has a turning point.
int extrema(double a, double b, double c, double d, double out[2]) {
  // Derivative / 3: (b-a)(1-t)^2 + 2(c-b)(1-t)t + (d-c)t^2 = A t^2 + B t + C
  double A = -a + 3 * b - 3 * c + d, B = 2 * (a - 2 * b + c), C = b - a;
  int n = 0;
  auto keep = [&](double t) {
    // The ends t = 0 and t = 1 are left out because include_segment adds the anchors themselves.
    if (t > 0 && t < 1) out[n++] = t;
  };
  // With A near zero the derivative is linear and has at most one root, −C/B.
  if (std::abs(A) < 1e-12) {
    if (std::abs(B) > 1e-12) keep(-C / B);
    return n;
  }
  double disc = B * B - 4 * A * C;
  if (disc < 0) return 0;
  double s = std::sqrt(disc);
  keep((-B + s) / (2 * A));
  keep((-B - s) / (2 * A));
  return n;
}

void include_segment(std::optional<Rect>& r, const doc::Anchor& a, const doc::Anchor& b) {
  include(r, b.p);
  const doc::Point p0 = a.p, p1 = a.out, p2 = b.in, p3 = b.p;
  // Four slots, because the x and y coordinates give at most two turning points each.
  double ts[4];
  int n = extrema(p0.x, p1.x, p2.x, p3.x, ts);
  n += extrema(p0.y, p1.y, p2.y, p3.y, ts + n);
  for (int i = 0; i < n; ++i)
    include(r, {cubic(p0.x, p1.x, p2.x, p3.x, ts[i]), cubic(p0.y, p1.y, p2.y, p3.y, ts[i])});
}

}  // namespace

Rect Rect::united(const Rect& o) const {
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

std::optional<Rect> path_bounds(const doc::PathData& path) {
  std::optional<Rect> r;
  for (const doc::SubPath& sp : path.subpaths) {
    const auto& as = sp.anchors;
    if (as.empty()) continue;
    include(r, as[0].p);
    for (std::size_t i = 1; i < as.size(); ++i) include_segment(r, as[i - 1], as[i]);
    // A closed subpath also bounds its closing segment, from the last anchor back to the first.
    if (sp.closed && as.size() > 1) include_segment(r, as.back(), as.front());
  }
  return r;
}

std::optional<Rect> unite(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a) return b;
  if (!b) return a;
  return a->united(*b);
}

std::optional<Rect> intersect(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a || !b) return std::nullopt;
  Rect r{std::max(a->x0, b->x0), std::max(a->y0, b->y0), std::min(a->x1, b->x1), std::min(a->y1, b->y1)};
  // Boxes that only touch give a zero-width or zero-height box, not nullopt.
  if (r.x0 > r.x1 || r.y0 > r.y1) return std::nullopt;
  return r;
}

}  // namespace pellix::geom
