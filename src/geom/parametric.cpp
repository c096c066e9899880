#include "geom/parametric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geom/live_outline.h"

namespace pellix::geom {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::Point;
using doc::SubPath;

constexpr double kPi = std::numbers::pi;
constexpr double kK = 0.5522847498307936;  // a quarter circle's handle length over its radius

Anchor corner(Point p) { return {p, p, p, AnchorKind::Corner}; }
Anchor smooth(Point p, Point in, Point out) { return {p, in, out, AnchorKind::Smooth}; }

// A point of the unit ellipse (radius 0.5) scaled by `r`, at `angle` radians clockwise from
// straight up.
Point on_circle(double angle, double r) { return {0.5 * r * std::sin(angle), -0.5 * r * std::cos(angle)}; }

SubPath closed(std::vector<Anchor> anchors) { return {std::move(anchors), true}; }

SubPath reversed(SubPath sp) {
  std::reverse(sp.anchors.begin(), sp.anchors.end());
  for (Anchor& a : sp.anchors) std::swap(a.in, a.out);
  return sp;
}

// Left, top, right, bottom, as every ellipse of the shape commands runs.
SubPath unit_ellipse(double r) {
  const double h = 0.5 * r, k = kK * h;
  return closed({smooth({-h, 0}, {-h, k}, {-h, -k}), smooth({0, -h}, {-k, -h}, {k, -h}),
                 smooth({h, 0}, {h, -k}, {h, k}), smooth({0, h}, {k, h}, {-k, h})});
}

SubPath unit_polygon(int n) {
  std::vector<Anchor> v;
  for (int k = 0; k < n; ++k) v.push_back(corner(on_circle(2 * kPi * k / n, 1)));
  return closed(std::move(v));
}

SubPath unit_star(int n, double inner) {
  std::vector<Anchor> v;
  for (int k = 0; k < n; ++k) {
    v.push_back(corner(on_circle(2 * kPi * k / n, 1)));
    v.push_back(corner(on_circle(2 * kPi * (k + 0.5) / n, inner)));
  }
  return closed(std::move(v));
}

// Pointing up: the head takes `head` of the height, the shaft `shaft` of the width.
SubPath unit_arrow(double head, double shaft) {
  const double y = -0.5 + head, s = shaft / 2;
  return closed({corner({0, -0.5}), corner({0.5, y}), corner({s, y}), corner({s, 0.5}), corner({-s, 0.5}),
                 corner({-s, y}), corner({-0.5, y})});
}

// Arms `thick` of the width (upright) and of the height (across); the bar across sits `offset` of
// the free height away from the middle, up when negative.
SubPath unit_cross(double offset, double thick) {
  const double t = thick / 2, c = offset * (1 - thick) / 2;
  const double top = c - t, bottom = c + t;
  return closed({corner({-t, -0.5}), corner({t, -0.5}), corner({t, top}), corner({0.5, top}), corner({0.5, bottom}),
                 corner({t, bottom}), corner({t, 0.5}), corner({-t, 0.5}), corner({-t, bottom}),
                 corner({-0.5, bottom}), corner({-0.5, top}), corner({-t, top})});
}

// Two lobes on top meeting at the notch (`depth` 0 leaves the top flat between them) and a point at
// the bottom that rounds off as `round` goes to 1. Every control point lies in the box.
SubPath unit_heart(double depth, double round) {
  const double yn = -0.5 + 0.35 * depth;  // the notch
  const double ys = -0.2;                 // where the sides are widest
  const double rise = 0.8 * (yn + 0.5);
  const Point tip_in{0.12 * (1 - round) + 0.3 * round, 0.25 * (1 - round) + 0.5 * round};
  std::vector<Anchor> v;
  v.push_back({{0, yn}, {-0.05, yn - rise}, {0.05, yn - rise}, AnchorKind::Corner});
  v.push_back(smooth({0.25, -0.5}, {0.13, -0.5}, {0.25 + 0.25 * kK, -0.5}));
  v.push_back(smooth({0.5, ys}, {0.5, ys - kK * (ys + 0.5)}, {0.5, ys + 0.2}));
  v.push_back({{0, 0.5}, tip_in, {-tip_in.x, tip_in.y}, round >= 1 ? AnchorKind::Smooth : AnchorKind::Corner});
  v.push_back(smooth({-0.5, ys}, {-0.5, ys + 0.2}, {-0.5, ys - kK * (ys + 0.5)}));
  v.push_back(smooth({-0.25, -0.5}, {-0.25 - 0.25 * kK, -0.5}, {-0.13, -0.5}));
  return closed(std::move(v));
}

// Teeth as trapezoids standing on a polygon of root points, the first tooth straight up; `height`
// is the teeth's share of the radius.
SubPath unit_gear(int n, double height) {
  const double p = 2 * kPi / n, root = 1 - height;
  std::vector<Anchor> v;
  for (int k = 0; k < n; ++k) {
    const double c = k * p;
    v.push_back(corner(on_circle(c - 0.25 * p, root)));
    v.push_back(corner(on_circle(c - 0.12 * p, 1)));
    v.push_back(corner(on_circle(c + 0.12 * p, 1)));
    v.push_back(corner(on_circle(c + 0.25 * p, root)));
  }
  return closed(std::move(v));
}

// A box with a tail `tail` of the height below it, whose tip lies `tip` of the half width across
// (−1 the left edge, 1 the right); the tail leaves the body halfway towards the tip.
SubPath unit_bubble(double tail, double tip) {
  const double yb = 0.5 - tail, xt = 0.5 * tip, xc = 0.5 * xt;
  return closed({corner({-0.5, -0.5}), corner({0.5, -0.5}), corner({0.5, yb}), corner({xc + 0.1, yb}),
                 corner({xt, 0.5}), corner({xc - 0.1, yb}), corner({-0.5, yb})});
}

doc::PathData unit_outline(const ParamShape& s) {
  doc::PathData out;
  switch (s.kind) {
    case ParamKind::Rectangle:
      out.subpaths = {closed({corner({-0.5, -0.5}), corner({0.5, -0.5}), corner({0.5, 0.5}), corner({-0.5, 0.5})})};
      break;
    case ParamKind::Ellipse: out.subpaths = {unit_ellipse(1)}; break;
    case ParamKind::Polygon: out.subpaths = {unit_polygon(s.count)}; break;
    case ParamKind::Star: out.subpaths = {unit_star(s.count, s.a)}; break;
    case ParamKind::Ring: out.subpaths = {unit_ellipse(1), reversed(unit_ellipse(s.a))}; break;
    case ParamKind::Arrow: out.subpaths = {unit_arrow(s.a, s.b)}; break;
    case ParamKind::Cross: out.subpaths = {unit_cross(s.a, s.b)}; break;
    case ParamKind::Heart: out.subpaths = {unit_heart(s.a, s.b)}; break;
    case ParamKind::Gear: out.subpaths = {unit_gear(s.count, s.a)}; break;
    case ParamKind::Bubble: out.subpaths = {unit_bubble(s.a, s.b)}; break;
  }
  return out;
}

// Turned clockwise on screen (y runs down).
Point turn(Point p, double deg) {
  const double r = deg * kPi / 180, c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

double normal_angle(double deg) {
  double a = std::fmod(deg, 360.0);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double length(Point v) { return std::hypot(v.x, v.y); }

bool near(Point a, Point b, double tol) { return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol; }

bool same_outline(const SubPath& a, const SubPath& b, double tol) {
  if (a.anchors.size() != b.anchors.size()) return false;
  for (std::size_t i = 0; i < a.anchors.size(); ++i) {
    const Anchor &x = a.anchors[i], &y = b.anchors[i];
    if (!near(x.p, y.p, tol) || !near(x.in, y.in, tol) || !near(x.out, y.out, tol)) return false;
  }
  return true;
}

// A recipe guessed from the outline starting at its first anchor; the caller draws it to check.
std::optional<ParamShape> guess(ParamKind kind, const SubPath& q) {
  const std::size_t n = q.anchors.size();
  Point c{0, 0};
  for (const Anchor& a : q.anchors) c.x += a.p.x / n, c.y += a.p.y / n;
  ParamShape s = default_param_shape(kind);
  s.center = c;
  const Point u0 = minus(q.anchors[0].p, c);
  if (kind == ParamKind::Rectangle) {
    const Point e0 = minus(q.anchors[1].p, q.anchors[0].p), e1 = minus(q.anchors[2].p, q.anchors[1].p);
    s.width = length(e0);
    s.height = length(e1);
    s.rotation = std::atan2(e0.y, e0.x) * 180 / kPi;
  } else if (kind == ParamKind::Ellipse) {
    // The first anchor is the left end of the own x axis.
    s.width = 2 * length(u0);
    s.height = 2 * length(minus(q.anchors[1].p, c));
    s.rotation = std::atan2(-u0.y, -u0.x) * 180 / kPi;
  } else {
    // The first vertex stands straight up in the shape's own frame.
    s.count = static_cast<int>(n);
    s.height = 2 * length(u0);
    s.rotation = std::atan2(u0.x, -u0.y) * 180 / kPi;
    double num = 0, den = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const Point l = turn(minus(q.anchors[k].p, c), -s.rotation);
      const double sn = std::sin(2 * kPi * k / n);
      num += l.x * sn;
      den += sn * sn;
    }
    s.width = den > 0 ? 2 * num / den : 0;
  }
  s.rotation = normal_angle(s.rotation);
  if (!in_range(s.width, kParamMinSize, kParamMaxSize) || !in_range(s.height, kParamMinSize, kParamMaxSize))
    return std::nullopt;
  return s;
}

}  // namespace

std::string_view param_kind_name(ParamKind k) { return kParamKindNames[static_cast<std::size_t>(k)]; }

std::optional<ParamKind> param_kind_from_name(std::string_view s) {
  for (std::size_t i = 0; i < kParamKindNames.size(); ++i)
    if (kParamKindNames[i] == s) return static_cast<ParamKind>(i);
  return std::nullopt;
}

std::optional<int> default_count(ParamKind k) {
  switch (k) {
    case ParamKind::Polygon: return 6;
    case ParamKind::Star: return 5;
    case ParamKind::Gear: return 12;
    default: return std::nullopt;
  }
}

std::optional<ParamRange> a_range(ParamKind k) {
  switch (k) {
    case ParamKind::Star: return ParamRange{0.01, 1, 0.5};
    case ParamKind::Ring: return ParamRange{0.01, 0.99, 0.5};
    case ParamKind::Arrow: return ParamRange{0.05, 0.95, 0.4};
    case ParamKind::Cross: return ParamRange{-0.9, 0.9, 0};
    case ParamKind::Heart: return ParamRange{0, 1, 0.4};
    case ParamKind::Gear: return ParamRange{0.01, 0.9, 0.2};
    case ParamKind::Bubble: return ParamRange{0.05, 0.9, 0.25};
    default: return std::nullopt;
  }
}

std::optional<ParamRange> b_range(ParamKind k) {
  switch (k) {
    case ParamKind::Arrow: return ParamRange{0.05, 0.95, 0.4};
    case ParamKind::Cross: return ParamRange{0.05, 0.95, 1.0 / 3};
    case ParamKind::Heart: return ParamRange{0, 1, 0};
    case ParamKind::Bubble: return ParamRange{-1, 1, -0.4};
    default: return std::nullopt;
  }
}

ParamShape default_param_shape(ParamKind kind) {
  ParamShape s;
  s.kind = kind;
  s.count = default_count(kind).value_or(0);
  s.a = a_range(kind) ? a_range(kind)->def : 0;
  s.b = b_range(kind) ? b_range(kind)->def : 0;
  return s;
}

doc::PathData parametric_outline(const ParamShape& s) {
  doc::PathData path = unit_outline(s);
  auto place = [&](Point p) {
    const Point t = turn({p.x * s.width, p.y * s.height}, s.rotation);
    return Point{s.center.x + t.x, s.center.y + t.y};
  };
  std::size_t count = 0;
  for (SubPath& sp : path.subpaths)
    for (Anchor& a : sp.anchors) {
      a.p = place(a.p);
      a.in = place(a.in);
      a.out = place(a.out);
      ++count;
    }
  if (s.radius > 0) path = cut_corners(path, std::vector<double>(count, s.radius), {}, false).path;
  return path;
}

Json parametric_to_json(const ParamShape& s) {
  Json j = Json::object();
  j["kind"] = std::string(param_kind_name(s.kind));
  j["center"] = Json::array({s.center.x, s.center.y});
  j["width"] = s.width;
  j["height"] = s.height;
  j["rotation"] = s.rotation;
  if (default_count(s.kind)) j["count"] = s.count;
  if (a_range(s.kind)) j["a"] = s.a;
  if (b_range(s.kind)) j["b"] = s.b;
  j["radius"] = s.radius;
  return j;
}

std::optional<ParamShape> parametric_from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto kind_it = j.find("kind");
  if (kind_it == j.end() || !kind_it->is_string()) return std::nullopt;
  auto kind = param_kind_from_name(kind_it->get<std::string>());
  if (!kind) return std::nullopt;
  ParamShape s = default_param_shape(*kind);
  auto c = j.find("center");
  if (c == j.end() || !c->is_array() || c->size() != 2 || !(*c)[0].is_number() || !(*c)[1].is_number())
    return std::nullopt;
  s.center = {(*c)[0].get<double>(), (*c)[1].get<double>()};
  if (!std::isfinite(s.center.x) || !std::isfinite(s.center.y)) return std::nullopt;
  // A missing value is its default; a present one must be a number in range.
  auto number = [&](const char* key, double& out, double lo, double hi) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number()) return false;
    out = it->get<double>();
    return in_range(out, lo, hi);
  };
  if (!number("width", s.width, kParamMinSize, kParamMaxSize) ||
      !number("height", s.height, kParamMinSize, kParamMaxSize) ||
      !number("rotation", s.rotation, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()) || !number("radius", s.radius, 0, kParamMaxRadius))
    return std::nullopt;
  if (default_count(*kind)) {
    double count = s.count;
    if (!number("count", count, kParamMinCount, kParamMaxCount) || count != std::floor(count)) return std::nullopt;
    s.count = static_cast<int>(count);
  }
  if (auto r = a_range(*kind); r && !number("a", s.a, r->lo, r->hi)) return std::nullopt;
  if (auto r = b_range(*kind); r && !number("b", s.b, r->lo, r->hi)) return std::nullopt;
  return s;
}

std::optional<ParamShape> transform_parametric(const ParamShape& s, const doc::Affine& m, bool scale_corners) {
  ParamShape out = s;
  out.center = m.apply(s.center);
  if (!std::isfinite(out.center.x) || !std::isfinite(out.center.y)) return std::nullopt;
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) return out;
  auto linear = [&](Point p) { return Point{m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; };
  // Where the map sends the shape's own axes.
  const Point c1 = linear(turn({s.width, 0}, s.rotation));
  const Point c2 = linear(turn({0, s.height}, s.rotation));
  const double l1 = length(c1), l2 = length(c2);
  const double det = m.a * m.d - m.b * m.c;
  if (!(l1 > 0 && l2 > 0) || !std::isfinite(det) || det == 0) return std::nullopt;
  if (std::abs(c1.x * c2.x + c1.y * c2.y) > 1e-9 * l1 * l2) return std::nullopt;
  out.width = l1;
  out.height = l2;
  // A mirror image is the figure flipped about its own upright axis, which every kind but a
  // bubble with its tail off the middle is symmetric about.
  const bool mirrored = det < 0;
  out.rotation = normal_angle(std::atan2(mirrored ? -c1.y : c1.y, mirrored ? -c1.x : c1.x) * 180 / kPi);
  if (mirrored && s.kind == ParamKind::Bubble) out.b = -s.b;
  if (scale_corners) out.radius = s.radius * std::sqrt(std::abs(det));
  if (!in_range(out.width, kParamMinSize, kParamMaxSize) || !in_range(out.height, kParamMinSize, kParamMaxSize) ||
      !in_range(out.radius, 0, kParamMaxRadius))
    return std::nullopt;
  return out;
}

std::optional<ParamShape> recognise_parametric(const doc::PathData& path) {
  if (path.subpaths.size() != 1 || !path.subpaths[0].closed) return std::nullopt;
  const SubPath& sp = path.subpaths[0];
  const std::size_t n = sp.anchors.size();
  if (n < 3 || n > static_cast<std::size_t>(kParamMaxCount)) return std::nullopt;
  double extent = 1;
  for (const Anchor& a : sp.anchors)
    for (Point p : {a.p, a.in, a.out}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
      extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
    }
  const double tol = 1e-7 * extent;
  std::vector<ParamKind> kinds;
  if (n == 4) kinds = {ParamKind::Rectangle, ParamKind::Ellipse};
  kinds.push_back(ParamKind::Polygon);
  const SubPath back = reversed(sp);
  for (ParamKind kind : kinds) {
    std::optional<ParamShape> best;
    for (const SubPath* dir : {&sp, &back})
      for (std::size_t start = 0; start < n; ++start) {
        SubPath q = *dir;
        std::rotate(q.anchors.begin(), q.anchors.begin() + static_cast<std::ptrdiff_t>(start), q.anchors.end());
        auto s = guess(kind, q);
        if (!s || !same_outline(parametric_outline(*s).subpaths[0], q, tol)) continue;
        if (!best || std::abs(s->rotation) < std::abs(best->rotation) - 1e-9) best = s;
      }
    if (best) return best;
  }
  return std::nullopt;
}

}  // namespace pellix::geom
