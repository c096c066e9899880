#include "geom/live_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/curve.h"

namespace pellix::geom {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::CornerKind;
using doc::LiveShape;

constexpr double kPi = std::numbers::pi;
// Handle length of a quarter ellipse drawn with one cubic, as a fraction of its half-axis.
constexpr double kKappa = 0.5522847498307936;

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double norm(Point a) { return std::hypot(a.x, a.y); }
Point unit(Point a) {
  const double n = norm(a);
  return n > 0 ? Point{a.x / n, a.y / n} : Point{0, 0};
}
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The direction of travel where a segment leaves its start and where it reaches its end, taken
// from the first control point that differs.
Point start_dir(const Cubic& c) {
  for (int i = 1; i < 4; ++i)
    if (norm(sub(c.p[i], c.p[0])) > kRetracted) return unit(sub(c.p[i], c.p[0]));
  return {0, 0};
}
Point end_dir(const Cubic& c) {
  for (int i = 2; i >= 0; --i)
    if (norm(sub(c.p[3], c.p[i])) > kRetracted) return unit(sub(c.p[3], c.p[i]));
  return {0, 0};
}

// The angle between two unit directions, 0..π.
double turn(Point a, Point b) { return std::atan2(std::abs(cross(a, b)), dot(a, b)); }

// An anchor's corner: how far a cut may reach along each side, and tan(θ/2) of the angle θ
// between the sides, which turns a cut's reach into its radius.
struct Corner {
  bool is = false;
  double reach = 0;  // half the shorter side
  double tan_half = 0;
  double limit() const { return reach * tan_half; }
};

Corner corner_at(const doc::SubPath& sp, std::size_t i) {
  const std::size_t n = sp.anchors.size();
  const bool inner = sp.closed ? n >= 2 : i > 0 && i + 1 < n;
  if (!inner || sp.anchors[i].kind == AnchorKind::Smooth) return {};
  const Cubic prev = segment(sp, (i + n - 1) % n), next = segment(sp, i);
  const Point din = end_dir(prev), dout = start_dir(next);
  if (norm(din) == 0 || norm(dout) == 0) return {};
  const double phi = turn(din, dout), theta = kPi - phi;
  if (phi < 1e-7 || theta < 1e-7) return {};
  Corner c;
  c.is = true;
  c.reach = std::min(arc_length(prev), arc_length(next)) / 2;
  c.tan_half = std::tan(theta / 2);
  return c;
}

// The parameter where the arc length from the segment's start reaches `s`.
double param_at(const Cubic& c, double s, double length) {
  if (s <= 0) return 0;
  if (s >= length) return 1;
  double lo = 0, hi = 1;
  for (int k = 0; k < 50 && hi - lo > 1e-12; ++k) {
    const double mid = (lo + hi) / 2;
    (arc_length(split(c, mid).first) < s ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// The piece of a segment left between a cut reaching `from_start` along it from its start and one
// reaching `from_end` back from its end.
Cubic trimmed(const Cubic& c, double from_start, double from_end) {
  if (from_start <= 0 && from_end <= 0) return c;
  const double len = arc_length(c);
  if (len <= 0) return c;
  if (c.straight) {
    const Point a = lerp(c.p[0], c.p[3], std::min(from_start / len, 1.0));
    const Point b = lerp(c.p[0], c.p[3], std::max(1 - from_end / len, 0.0));
    return Cubic{{a, a, b, b}, true};
  }
  const double u0 = param_at(c, from_start, len), u1 = std::max(u0, param_at(c, len - from_end, len));
  Cubic piece = c;
  if (u1 < 1) piece = split(piece, u1).first;
  if (u0 > 0) {
    if (u1 <= 0) return Cubic{{c.p[0], c.p[0], c.p[0], c.p[0]}, true};
    piece = split(piece, u0 / u1).second;
  }
  return piece;
}

struct Out {
  Anchor a;
  int corner;
  bool cut;  // one of the two anchors a cut puts in place of its corner
};

Anchor anchor(Point p, Point in, Point out, AnchorKind k) { return Anchor{p, in, out, k}; }

// Joins the anchors of two cuts that meet mid-side (the side between them has shrunk to nothing).
void join_meeting_cuts(std::vector<Out>& v) {
  std::vector<Out> out;
  for (Out& o : v) {
    if (!out.empty()) {
      Out& last = out.back();
      const double tol = 1e-9 * (1 + std::abs(o.a.p.x) + std::abs(o.a.p.y));
      if (last.cut && o.cut && norm(sub(last.a.p, o.a.p)) <= tol && norm(sub(last.a.out, last.a.p)) <= tol &&
          norm(sub(o.a.in, o.a.p)) <= tol) {
        last.a.out = o.a.out;
        last.a.kind = last.a.kind == AnchorKind::Smooth && o.a.kind == AnchorKind::Smooth ? AnchorKind::Smooth
                                                                                          : AnchorKind::Corner;
        continue;
      }
    }
    out.push_back(o);
  }
  v = std::move(out);
}

doc::SubPath ellipse(double w, double h, std::array<double, 2> pie) {
  const double rx = w / 2, ry = h / 2;
  doc::SubPath sp;
  sp.closed = true;
  double span = std::fmod(pie[1] - pie[0], 360.0);
  if (span < 0) span += 360;
  if (span == 0) {
    const double kx = kKappa * rx, ky = kKappa * ry;
    const auto S = AnchorKind::Smooth;
    sp.anchors = {anchor({-rx, 0}, {-rx, ky}, {-rx, -ky}, S), anchor({0, -ry}, {-kx, -ry}, {kx, -ry}, S),
                  anchor({rx, 0}, {rx, -ky}, {rx, ky}, S), anchor({0, ry}, {kx, ry}, {-kx, ry}, S)};
    return sp;
  }
  // Angles run counter-clockwise on screen from 3 o'clock; y points down.
  auto at = [&](double a) { return Point{rx * std::cos(a), -ry * std::sin(a)}; };
  auto tangent = [&](double a) { return Point{-rx * std::sin(a), -ry * std::cos(a)}; };
  const int n = std::max(1, static_cast<int>(std::ceil(span / 90 - 1e-9)));
  const double start = pie[0] * kPi / 180, step = span / n * kPi / 180;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  sp.anchors.push_back(anchor({0, 0}, {0, 0}, {0, 0}, AnchorKind::Corner));
  for (int j = 0; j <= n; ++j) {
    const double a = start + j * step;
    const Point p = at(a), t = mul(tangent(a), k);
    const bool end = j == 0 || j == n;
    sp.anchors.push_back(anchor(p, j == 0 ? p : sub(p, t), j == n ? p : add(p, t),
                                end ? AnchorKind::Corner : AnchorKind::Smooth));
  }
  return sp;
}

void map_path(doc::PathData& path, const doc::Affine& m) {
  for (auto& sp : path.subpaths)
    for (auto& a : sp.anchors) {
      a.p = m.apply(a.p);
      a.in = m.apply(a.in);
      a.out = m.apply(a.out);
    }
}

}  // namespace

doc::PathData uncut_outline(const LiveShape& s) {
  doc::PathData path;
  if (s.raw) return path;
  doc::SubPath sp;
  auto corner = [&](Point p) { sp.anchors.push_back(anchor(p, p, p, AnchorKind::Corner)); };
  switch (s.shape) {
    case LiveShape::Shape::Rectangle: {
      const double l = -s.w / 2, t = -s.h / 2, r = s.w / 2, b = s.h / 2;
      for (Point p : {Point{l, t}, Point{r, t}, Point{r, b}, Point{l, b}}) corner(p);
      sp.closed = true;
      break;
    }
    case LiveShape::Shape::Polygon:
      if (s.sides < 3) return path;
      for (std::uint32_t k = 0; k < s.sides; ++k) {
        // Clockwise on screen from straight up.
        const double a = 2 * kPi * k / s.sides;
        corner({s.radius * std::sin(a), -s.radius * std::cos(a)});
      }
      sp.closed = true;
      break;
    case LiveShape::Shape::Line:
      corner(s.a);
      corner(s.b);
      break;
    case LiveShape::Shape::Path:
      return s.base;
    case LiveShape::Shape::Ellipse:
      return path;
  }
  path.subpaths.push_back(std::move(sp));
  return path;
}

doc::Affine own_to_page(const LiveShape& s) {
  switch (s.shape) {
    case LiveShape::Shape::Rectangle:
    case LiveShape::Shape::Ellipse:
    case LiveShape::Shape::Polygon: return s.xf;
    default: return {};
  }
}

std::vector<double> corner_limits(const doc::PathData& path) {
  std::vector<double> out;
  for (const auto& sp : path.subpaths)
    for (std::size_t i = 0; i < sp.anchors.size(); ++i) {
      const Corner c = corner_at(sp, i);
      out.push_back(c.is ? c.limit() : 0);
    }
  return out;
}

LiveOutline cut_corners(const doc::PathData& path, const std::vector<double>& radii,
                        const std::vector<CornerKind>& kinds, bool relative) {
  LiveOutline result;
  int g = 0;  // the index of the subpath's first anchor among all
  for (const auto& sp : path.subpaths) {
    const std::size_t n = sp.anchors.size();
    // How far each corner's cut reaches along its sides.
    std::vector<double> reach(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t gi = static_cast<std::size_t>(g) + i;
      const double r = gi < radii.size() && std::isfinite(radii[gi]) ? std::max(radii[gi], 0.0) : 0;
      if (r <= 0) continue;
      const Corner c = corner_at(sp, i);
      if (!c.is || c.limit() <= 0) continue;
      const double drawn = relative ? std::min(r, 1.0) * c.limit() : std::min(r, c.limit());
      reach[i] = std::min(drawn / c.tan_half, c.reach);
      any = any || reach[i] > 0;
    }
    if (!any) {
      result.path.subpaths.push_back(sp);
      for (std::size_t i = 0; i < n; ++i) result.corner.push_back(g + static_cast<int>(i));
      g += static_cast<int>(n);
      continue;
    }
    const std::size_t segs = segment_count(sp);
    std::vector<Cubic> pieces;
    for (std::size_t k = 0; k < segs; ++k) pieces.push_back(trimmed(segment(sp, k), reach[k], reach[(k + 1) % n]));
    std::vector<Out> outs;
    for (std::size_t i = 0; i < n; ++i) {
      const Anchor& a = sp.anchors[i];
      const bool has_prev = sp.closed || i > 0, has_next = sp.closed || i + 1 < n;
      const Cubic* prev = has_prev ? &pieces[(i + n - 1) % n] : nullptr;
      const Cubic* next = has_next ? &pieces[i] : nullptr;
      const int src = g + static_cast<int>(i);
      if (reach[i] <= 0) {
        outs.push_back({anchor(a.p, prev ? prev->p[2] : a.in, next ? next->p[1] : a.out, a.kind), src, false});
        continue;
      }
      const Point p1 = prev->p[3], p2 = next->p[0];
      Point d1 = end_dir(*prev), d2 = start_dir(*next);
      // A side used up by the cut has no direction left: take the corner's own.
      if (norm(d1) == 0) d1 = end_dir(segment(sp, (i + n - 1) % n));
      if (norm(d2) == 0) d2 = start_dir(segment(sp, i));
      const std::size_t gi = static_cast<std::size_t>(g) + i;
      const CornerKind kind = gi < kinds.size() ? kinds[gi] : CornerKind::Round;
      Anchor first = anchor(p1, prev->p[2], p1, AnchorKind::Corner);
      Anchor second = anchor(p2, p2, next->p[1], AnchorKind::Corner);
      if (kind == CornerKind::Round) {
        // A circular arc tangent to both sides.
        const double phi = turn(d1, d2), chord = norm(sub(p2, p1));
        if (phi > 0 && chord > 0) {
          const double radius = chord / (2 * std::sin(phi / 2));
          const double h = 4.0 / 3.0 * std::tan(phi / 4) * radius;
          first.out = add(p1, mul(d1, h));
          second.in = sub(p2, mul(d2, h));
        }
        first.kind = second.kind = AnchorKind::Smooth;
      } else if (kind == CornerKind::InvertedRound) {
        // An arc about the corner point, bowing inwards.
        const Point u1 = unit(sub(p1, a.p)), u2 = unit(sub(p2, a.p));
        const double rho = (norm(sub(p1, a.p)) + norm(sub(p2, a.p))) / 2, beta = turn(u1, u2);
        const double h = 4.0 / 3.0 * std::tan(beta / 4) * rho;
        first.out = add(p1, mul(unit(sub(u2, mul(u1, dot(u1, u2)))), h));
        second.in = add(p2, mul(unit(sub(u1, mul(u2, dot(u1, u2)))), h));
      }
      outs.push_back({first, src, true});
      outs.push_back({second, src, true});
    }
    // A closed outline starts where its first corner's cut ends, as if the corner were drawn last.
    if (sp.closed && reach[0] > 0) std::rotate(outs.begin(), outs.begin() + 1, outs.end());
    join_meeting_cuts(outs);
    doc::SubPath cut;
    cut.closed = sp.closed;
    for (const Out& o : outs) {
      cut.anchors.push_back(o.a);
      result.corner.push_back(o.corner);
    }
    result.path.subpaths.push_back(std::move(cut));
    g += static_cast<int>(n);
  }
  return result;
}

std::optional<LiveOutline> live_outline(const LiveShape& s) {
  if (s.raw) return std::nullopt;
  LiveOutline out;
  switch (s.shape) {
    case LiveShape::Shape::Ellipse: {
      out.path.subpaths.push_back(ellipse(s.w, s.h, s.pie));
      out.corner.assign(out.path.subpaths[0].anchors.size(), -1);
      break;
    }
    case LiveShape::Shape::Line: {
      out.path = uncut_outline(s);
      out.corner = {-1, -1};
      return out;
    }
    case LiveShape::Shape::Polygon:
      out = cut_corners(uncut_outline(s), s.has_radii ? s.radii : std::vector<double>{}, s.kinds, s.radii_relative);
      break;
    case LiveShape::Shape::Rectangle:
    case LiveShape::Shape::Path:
      out = cut_corners(uncut_outline(s), s.radii, s.kinds, s.radii_relative);
      break;
  }
  map_path(out.path, own_to_page(s));
  return out;
}

}  // namespace pellix::geom
