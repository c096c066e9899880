#include "geom/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "doc/live_shape.h"
#include "geom/live_outline.h"

namespace pellix::geom {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::PathData;
using doc::SubPath;

constexpr double kPi = std::numbers::pi;

Anchor corner(Point p) { return Anchor{p, p, p, AnchorKind::Corner}; }

void map_path(PathData& path, const doc::Affine& m) {
  for (auto& sp : path.subpaths)
    for (auto& a : sp.anchors) {
      a.p = m.apply(a.p);
      a.in = m.apply(a.in);
      a.out = m.apply(a.out);
    }
}

PathData one(SubPath sp) {
  PathData p;
  p.subpaths.push_back(std::move(sp));
  return p;
}

PathData segment_path(Point a, Point b) { return one(SubPath{{corner(a), corner(b)}, false}); }

// A box given from its other corner (negative size) is the same box.
void normalise(double& x, double& y, double& w, double& h) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
}

PathData live_path(const doc::LiveShape& s) {
  auto out = live_outline(s);
  return out ? std::move(out->path) : PathData{};
}

// A live rectangle or ellipse filling the box, turned about the box's centre.
doc::LiveShape box_shape(doc::LiveShape::Shape shape, double x, double y, double w, double h, double rotation) {
  normalise(x, y, w, h);
  doc::LiveShape s;
  s.shape = shape;
  s.w = w;
  s.h = h;
  s.xf = turn_about({x + w / 2, y + h / 2}, rotation);
  return s;
}

// A grid's paths turned by its rotation about `c`, the centre of its box.
void turn_grid(std::vector<PathData>& paths, Point c, double degrees) {
  if (degrees == 0) return;
  const doc::Affine m = turn_about(c, degrees);
  // About the centre: take the centre off, turn, put it back.
  const doc::Affine back{1, 0, 0, 1, -c.x, -c.y};
  for (auto& p : paths) {
    map_path(p, back);
    map_path(p, m);
  }
}

// Where `count` dividers sit across 0..1, evenly spaced at skew 0. A skew of s percent moves them
// by the power 1 + |s|/100 toward 0 (s > 0 with `toward_zero`) or toward 1, so ±500 % crowds them
// hard against one side without ever stacking them on it.
std::vector<double> divider_fractions(int count, double skew, bool toward_zero, int slots) {
  std::vector<double> out;
  const double k = 1 + std::abs(skew) / 100;
  const bool zero = (skew >= 0) == toward_zero;
  for (int i = 1; i <= count; ++i) {
    const double t = static_cast<double>(i) / slots;
    out.push_back(skew == 0 ? t : zero ? std::pow(t, k) : 1 - std::pow(1 - t, k));
  }
  return out;
}

// cos and sin of a multiple of a quarter turn, exactly.
Point quarter_turn(long k) {
  switch (((k % 4) + 4) % 4) {
    case 0: return {1, 0};
    case 1: return {0, 1};
    case 2: return {-1, 0};
    default: return {0, -1};
  }
}

// splitmix64: the same numbers on every platform, unlike the standard distributions.
struct Random {
  std::uint64_t state;
  double next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;  // [0, 1)
  }
};

PathData circle(Point c, double r) { return ellipse_path(c.x - r, c.y - r, 2 * r, 2 * r); }

}  // namespace

doc::Affine turn_about(Point c, double degrees) {
  const double a = degrees * kPi / 180.0;
  const double cs = std::cos(a), sn = std::sin(a);
  // Counter-clockwise on screen with y running down.
  return doc::Affine{cs, -sn, sn, cs, c.x, c.y};
}

PathData rectangle_path(double x, double y, double w, double h, double rotation) {
  return live_path(box_shape(doc::LiveShape::Shape::Rectangle, x, y, w, h, rotation));
}

PathData ellipse_path(double x, double y, double w, double h, double rotation) {
  return live_path(box_shape(doc::LiveShape::Shape::Ellipse, x, y, w, h, rotation));
}

PathData polygon_path(Point c, double radius, int sides, double rotation) {
  if (sides < 3) return {};
  doc::LiveShape s;
  s.shape = doc::LiveShape::Shape::Polygon;
  s.radius = radius;
  s.sides = static_cast<std::uint32_t>(sides);
  s.xf = turn_about(c, rotation);
  return live_path(s);
}

PathData star_path(Point c, double r1, double r2, int points, double rotation) {
  if (points < 3) return {};
  SubPath sp;
  sp.closed = true;
  const int n = 2 * points;
  for (int k = 0; k < n; ++k) {
    // Clockwise on screen from straight up, as the polygon's vertices.
    const double a = 2 * kPi * k / n, r = k % 2 == 0 ? r1 : r2;
    sp.anchors.push_back(corner({r * std::sin(a), -r * std::cos(a)}));
  }
  PathData p = one(std::move(sp));
  map_path(p, turn_about(c, rotation));
  return p;
}

PathData spiral_path(Point c, double radius, double decay, int segments, bool clockwise) {
  segments = std::clamp(segments, 2, 1000);
  if (!(decay >= 5)) decay = 5;  // NaN too
  decay = std::min(decay, 99.99);
  const double q = decay / 100, s = clockwise ? 1 : -1;
  SubPath sp;
  for (int k = 0; k <= segments; ++k) {
    const double r = radius * std::pow(q, k);
    // θk = s·k·90°, with y running down.
    const Point u = quarter_turn(clockwise ? k : -k);
    const Point p{c.x + r * u.x, c.y + r * u.y};
    const Point t{s * -u.y, s * u.x};
    const double out_len = kKappa * (r + r * q) / 2, in_len = kKappa * (r + r / q) / 2;
    Anchor a{p, p, p, AnchorKind::Smooth};
    if (k > 0) a.in = {p.x - in_len * t.x, p.y - in_len * t.y};
    if (k < segments) a.out = {p.x + out_len * t.x, p.y + out_len * t.y};
    sp.anchors.push_back(a);
  }
  return one(std::move(sp));
}

PathData arc_path(Point a, Point b, double slope, bool closed) {
  if (!(slope == slope)) slope = 0;
  slope = std::clamp(slope, -100.0, 100.0);
  const double h = std::abs(slope) / 100 * kKappa;
  const Point c = slope >= 0 ? Point{b.x, a.y} : Point{a.x, b.y};
  Anchor first = corner(a), last = corner(b);
  first.out = {a.x + h * (c.x - a.x), a.y + h * (c.y - a.y)};
  last.in = {b.x + h * (c.x - b.x), b.y + h * (c.y - b.y)};
  SubPath sp{{first, last}, closed};
  if (closed) sp.anchors.push_back(corner({a.x, b.y}));
  return one(std::move(sp));
}

Point box_origin(double x, double y, double w, double h, int reference) {
  reference = std::clamp(reference, 0, 8);
  return {x - w * (reference % 3) / 2.0, y - h * (reference / 3) / 2.0};
}

PathData arc_path_in_box(double x, double y, double length_x, double length_y, int reference,
                         bool base_along_y, double slope, bool closed) {
  const Point o = box_origin(x, y, length_x, length_y, reference);
  const double l = o.x, t = o.y, r = o.x + length_x, b = o.y + length_y;
  PathData p = arc_path({l, b}, {r, t}, slope, closed);
  if (base_along_y && length_x != 0 && length_y != 0) {
    // (u, v) → (1 − v, 1 − u) in the box's unit square: the mirror across the diagonal from the
    // bottom-left to the top-right corner, which keeps both ends in place.
    const double kx = length_x / length_y, ky = length_y / length_x;
    map_path(p, doc::Affine{0, -ky, -kx, 0, l + length_x + kx * t, t + length_y + ky * l});
  }
  return p;
}

PathData line_path(Point a, Point b) { return segment_path(a, b); }

std::vector<PathData> rectangular_grid(const RectGridSpec& g) {
  double x = g.x, y = g.y, w = g.width, h = g.height;
  normalise(x, y, w, h);
  const int rows = std::max(g.rows, 0), columns = std::max(g.columns, 0);
  std::vector<PathData> out;
  // Horizontal dividers from the top down: + crowds them toward the top.
  for (double f : divider_fractions(rows, g.row_skew, true, rows + 1))
    out.push_back(segment_path({x, y + f * h}, {x + w, y + f * h}));
  // Vertical dividers from the left: + crowds them toward the right.
  for (double f : divider_fractions(columns, g.column_skew, false, columns + 1))
    out.push_back(segment_path({x + f * w, y}, {x + f * w, y + h}));
  if (g.frame) {
    out.push_back(rectangle_path(x, y, w, h));
  } else {
    const Point tl{x, y}, tr{x + w, y}, br{x + w, y + h}, bl{x, y + h};
    out.push_back(segment_path(tl, tr));
    out.push_back(segment_path(tr, br));
    out.push_back(segment_path(br, bl));
    out.push_back(segment_path(bl, tl));
  }
  turn_grid(out, {x + w / 2, y + h / 2}, g.rotation);
  return out;
}

std::vector<PathData> polar_grid(const PolarGridSpec& g) {
  double x = g.x, y = g.y, w = g.width, h = g.height;
  normalise(x, y, w, h);
  const int concentric = std::max(g.concentric, 0), radial = std::max(g.radial, 0);
  const Point c{x + w / 2, y + h / 2};
  const double rx = w / 2, ry = h / 2;
  std::vector<PathData> out;
  // The ellipses from the innermost out: + crowds them toward the outside.
  std::vector<PathData> rings;
  for (double f : divider_fractions(concentric, g.concentric_skew, false, concentric + 1))
    rings.push_back(ellipse_path(c.x - f * rx, c.y - f * ry, 2 * f * rx, 2 * f * ry));
  if (g.compound) {
    for (std::size_t i = 0; i < rings.size(); i += 2) {
      if (i + 1 == rings.size()) {
        out.push_back(std::move(rings[i]));
        break;
      }
      SubPath inner = rings[i].subpaths[0];
      // The same start, the other way round.
      std::reverse(inner.anchors.begin() + 1, inner.anchors.end());
      for (auto& a : inner.anchors) std::swap(a.in, a.out);
      PathData ring;
      ring.subpaths = {std::move(inner), rings[i + 1].subpaths[0]};
      out.push_back(std::move(ring));
    }
  } else {
    for (auto& r : rings) out.push_back(std::move(r));
  }
  // Radial dividers clockwise from straight up: + crowds them clockwise of the top one.
  std::vector<double> turns{0};
  if (radial > 1) {
    auto rest = divider_fractions(radial - 1, g.radial_skew, true, radial);
    turns.insert(turns.end(), rest.begin(), rest.end());
  }
  for (int i = 0; i < radial; ++i) {
    const double f = turns[i];
    const double a = 2 * kPi * f;
    const Point d{std::sin(a), -std::cos(a)};
    // Where the ray meets the outer ellipse.
    const double k = rx > 0 && ry > 0 ? 1 / std::hypot(d.x / rx, d.y / ry) : 0;
    out.push_back(segment_path(c, {c.x + k * d.x, c.y + k * d.y}));
  }
  out.push_back(ellipse_path(x, y, w, h));
  turn_grid(out, c, g.rotation);
  return out;
}

Flare flare(const FlareSpec& f) {
  Random rnd{f.seed};
  Flare out;
  const double radius = std::abs(f.diameter) / 2;
  const double longest = radius * std::max(f.longest, 0.0) / 100;
  out.centre = circle(f.c, radius);
  out.halo = circle(f.c, radius + longest * std::max(f.growth, 0.0) / 100);
  const int rays = std::clamp(f.rays, 0, 1000);
  if (rays > 0) {
    // A star whose points are the rays, its inner vertices close about the centre.
    SubPath sp;
    sp.closed = true;
    const double fuzz = std::clamp(f.ray_fuzziness, 0.0, 100.0) / 100, inner = radius * 0.04;
    const double turn = f.rotation * kPi / 180;  // clockwise
    for (int i = 0; i < 2 * rays; ++i) {
      const double a = turn + kPi * i / rays;
      const double r = i % 2 == 0 ? longest * (1 - fuzz * rnd.next()) : inner;
      sp.anchors.push_back(corner({f.c.x + r * std::sin(a), f.c.y - r * std::cos(a)}));
    }
    out.rays = one(std::move(sp));
  }
  const int rings = std::clamp(f.rings, 0, 1000);
  const double largest = f.diameter * std::max(f.largest, 0.0) / 100 / 2;
  for (int i = 0; i < rings; ++i) {
    // The largest ring sits at the end; the others anywhere past the centre's middle, smaller.
    const bool last = i + 1 == rings;
    const double t = last ? 1 : 0.1 + 0.9 * rnd.next();
    const double r = last ? largest : largest * (0.15 + 0.75 * rnd.next());
    out.rings.push_back(circle({f.c.x + t * (f.end.x - f.c.x), f.c.y + t * (f.end.y - f.c.y)}, r));
  }
  return out;
}

PathData convert_to_shape(ConvertKind kind, const Rect& bounds, const ConvertToShape& p) {
  double x0 = bounds.x0, y0 = bounds.y0, x1 = bounds.x1, y1 = bounds.y1;
  if (p.relative) {
    x0 -= p.extra_w, x1 += p.extra_w, y0 -= p.extra_h, y1 += p.extra_h;
  } else {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    x0 = cx - p.width / 2, x1 = cx + p.width / 2, y0 = cy - p.height / 2, y1 = cy + p.height / 2;
  }
  if (!(x1 > x0) || !(y1 > y0)) return {};
  switch (kind) {
    case ConvertKind::Ellipse: return ellipse_path(x0, y0, x1 - x0, y1 - y0);
    case ConvertKind::Rectangle: return rectangle_path(x0, y0, x1 - x0, y1 - y0);
    case ConvertKind::RoundedRectangle: {
      doc::LiveShape s;
      s.shape = doc::LiveShape::Shape::Rectangle;
      s.w = x1 - x0;
      s.h = y1 - y0;
      s.radii.assign(4, std::isfinite(p.radius) ? std::max(p.radius, 0.0) : 0.0);
      s.kinds.assign(4, doc::CornerKind::Round);
      s.xf = turn_about({(x0 + x1) / 2, (y0 + y1) / 2}, 0);
      return live_path(s);
    }
  }
  return {};
}

}  // namespace pellix::geom
