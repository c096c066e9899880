#include "geom/node_bounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "geom/curve.h"

namespace pellix::geom {
namespace {

using doc::Node;
using doc::NodeType;
using doc::Point;

// --- object_bounds: outlines, and the strokes with their joins and caps ----------------------

void include(std::optional<Rect>& r, Point p) {
  if (std::isfinite(p.x) && std::isfinite(p.y)) r = unite(r, Rect{p.x, p.y, p.x, p.y});
}

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
bool is_zero(Point v) { return v.x == 0 && v.y == 0; }

// The direction of v, or (0, 0) for a vector too short to have one.
Point unit(Point v) {
  const double len = std::hypot(v.x, v.y);
  return len > 1e-12 && std::isfinite(len) ? mul(v, 1 / len) : Point{};
}

// The directions a segment leaves its start and reaches its end with, looking past retracted
// handles.
Point start_dir(const Cubic& c) {
  for (int i = 1; i <= 3; ++i)
    if (Point d = unit(sub(c.p[i], c.p[0])); !is_zero(d)) return d;
  return {};
}
Point end_dir(const Cubic& c) {
  for (int i = 2; i >= 0; --i)
    if (Point d = unit(sub(c.p[3], c.p[i])); !is_zero(d)) return d;
  return {};
}

// The normal of a direction on one side: side +1 is the outer side of an outline that runs
// clockwise on screen (positive signed area, y pointing down), −1 the other.
Point normal(Point dir, double side) { return {side * dir.y, -side * dir.x}; }

// What a stroke reaches: half its widest drawn width, and how its ends and corners are drawn.
struct Reach {
  double half = 0;
  doc::StrokeAlign align = doc::StrokeAlign::Center;
  doc::LineCap cap = doc::LineCap::Butt;
  doc::LineJoin join = doc::LineJoin::Miter;
  double miter_limit = 10;
};

// The visible strokes of an appearance. A width profile draws at most its widest point. Dashes
// are measured as a solid stroke (their gaps can only take away), brushes as a plain stroke of
// the weight, and arrowheads and live effects (of the stroke or of the object) are not measured
// yet: their geometry isn't built.
void collect_strokes(const doc::AppearancePtr& a, std::vector<Reach>& out) {
  if (!a) return;
  for (const auto& item : a->items) {
    const auto* s = std::get_if<doc::StrokeLayer>(&item);
    if (!s || !s->visible || s->paint.none() || !std::isfinite(s->width) || !(s->width > 0)) continue;
    double widest = 1;
    if (s->profile && !s->profile->points.empty()) {
      widest = 0;
      for (const auto& p : s->profile->points)
        if (std::isfinite(p.left) && std::isfinite(p.right)) widest = std::max({widest, std::abs(p.left), std::abs(p.right)});
    }
    if (widest > 0) out.push_back({s->width * widest / 2, s->align, s->cap, s->join, s->miter_limit});
  }
}

// The short arc of radius r about c from direction `from` to direction `to` (unit vectors): its
// ends and the axis extremes it passes.
void include_arc(std::optional<Rect>& r, Point c, double radius, Point from, Point to) {
  include(r, add(c, mul(from, radius)));
  include(r, add(c, mul(to, radius)));
  constexpr double kTurn = 2 * std::numbers::pi;
  const double a0 = std::atan2(from.y, from.x);
  const double sweep = std::remainder(std::atan2(to.y, to.x) - a0, kTurn);
  for (int k = 0; k < 4; ++k) {
    const double ak = k * std::numbers::pi / 2;
    const double d = std::remainder(ak - a0, kTurn);
    if (sweep >= 0 ? (d >= 0 && d <= sweep) : (d <= 0 && d >= sweep))
      include(r, add(c, Point{radius * std::cos(ak), radius * std::sin(ak)}));
  }
}

// Parameters in (0, 1) where one coordinate of the cubic turns.
void turning_points(double a, double b, double c, double d, std::vector<double>& out) {
  const double A = -a + 3 * b - 3 * c + d, B = 2 * (a - 2 * b + c), C = b - a;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out.push_back(t);
  };
  if (std::abs(A) < 1e-12) {
    if (std::abs(B) > 1e-12) keep(-C / B);
    return;
  }
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return;
  const double s = std::sqrt(disc);
  keep((-B + s) / (2 * A));
  keep((-B - s) / (2 * A));
}

// The edge of the stroke along one side of a segment, `reach` away from it. Where the segment's
// tangent runs along an axis its offset reaches exactly as far as the segment does plus `reach`;
// samples in between catch the rest.
void include_offset(std::optional<Rect>& r, const Cubic& c, double reach, double side) {
  std::vector<double> ts = {0, 1};
  if (!c.straight) {
    turning_points(c.p[0].x, c.p[1].x, c.p[2].x, c.p[3].x, ts);
    turning_points(c.p[0].y, c.p[1].y, c.p[2].y, c.p[3].y, ts);
    for (int k = 1; k < 16; ++k) ts.push_back(k / 16.0);
  }
  for (double t : ts) {
    const Point dir = t == 0 ? start_dir(c) : t == 1 ? end_dir(c) : unit(derivative(c, t));
    if (is_zero(dir)) continue;  // a cusp: its neighbourhood is sampled
    include(r, add(eval(c, t), mul(normal(dir, side), reach)));
  }
}

// The corner drawn where segment `in` meets segment `out` at p, on the stroked sides.
void include_join(std::optional<Rect>& r, const Cubic& in, const Cubic& out, Point p, const Reach& s,
                  const std::vector<std::pair<double, double>>& sides) {
  const Point t1 = end_dir(in), t2 = start_dir(out);
  if (is_zero(t1) || is_zero(t2)) return;
  const double turn = cross(t1, t2);
  const bool reverse = std::abs(turn) < 1e-9 && dot(t1, t2) < 0;
  if (std::abs(turn) < 1e-9 && !reverse) return;  // smooth: the offsets meet
  for (const auto& [side, reach] : sides) {
    if (!reverse && turn * side <= 0) continue;  // the inner side of the turn: the offsets cross
    const Point n1 = normal(t1, side), n2 = normal(t2, side);
    switch (s.join) {
      case doc::LineJoin::Miter: {
        // The tip lies reach / sin(θ/2) from the corner; past the limit the corner is bevelled.
        const double c = dot(n1, n2);
        if (1 + c > 1e-12 && std::sqrt(2 / (1 + c)) <= s.miter_limit) include(r, add(p, mul(add(n1, n2), reach / (1 + c))));
        break;
      }
      case doc::LineJoin::Round:
        if (reverse) {
          include_arc(r, p, reach, n1, t1);
          include_arc(r, p, reach, t1, n2);
        } else {
          include_arc(r, p, reach, n1, n2);
        }
        break;
      case doc::LineJoin::Bevel:
        break;  // the bevel joins the offsets' ends, already counted
    }
  }
}

// The cap at an open end p, whose stroke leaves the path in direction u.
void include_cap(std::optional<Rect>& r, Point p, Point u, const Reach& s) {
  if (is_zero(u)) return;
  const Point n = normal(u, 1);
  switch (s.cap) {
    case doc::LineCap::Butt:
      break;
    case doc::LineCap::Square:
      include(r, add(p, mul(add(u, n), s.half)));
      include(r, add(p, mul(sub(u, n), s.half)));
      break;
    case doc::LineCap::Round:
      include_arc(r, p, s.half, n, u);
      include_arc(r, p, s.half, u, mul(n, -1));
      break;
  }
}

// The stroke of one subpath. A centred stroke reaches half the weight on both sides; on a closed
// subpath an outside stroke reaches the whole weight on the outer side only and an inside stroke
// stays within the outline. Open subpaths are stroked centred whatever their alignment.
void include_stroke(std::optional<Rect>& r, const doc::SubPath& sp, const Reach& s) {
  const std::vector<Cubic> segs = segments(sp);
  if (segs.empty()) return;
  std::vector<std::pair<double, double>> sides;  // (side, reach)
  if (!sp.closed || s.align == doc::StrokeAlign::Center) {
    sides = {{1, s.half}, {-1, s.half}};
  } else if (s.align == doc::StrokeAlign::Inside) {
    return;
  } else {
    const double area = signed_area(sp);
    if (area > 0) sides = {{1, 2 * s.half}};
    else if (area < 0) sides = {{-1, 2 * s.half}};
    else sides = {{1, 2 * s.half}, {-1, 2 * s.half}};  // no inside to tell from the outside
  }
  for (const Cubic& c : segs)
    for (const auto& [side, reach] : sides) include_offset(r, c, reach, side);
  const std::size_t n = segs.size();
  if (sp.closed) {
    for (std::size_t i = 0; i < n; ++i) include_join(r, segs[(i + n - 1) % n], segs[i], segs[i].p[0], s, sides);
  } else {
    for (std::size_t i = 1; i < n; ++i) include_join(r, segs[i - 1], segs[i], segs[i].p[0], s, sides);
    include_cap(r, segs.front().p[0], mul(start_dir(segs.front()), -1), s);
    include_cap(r, segs.back().p[3], end_dir(segs.back()), s);
  }
}

bool has_stroke(const Node& n) {
  std::vector<Reach> strokes;
  collect_strokes(n.appearance, strokes);
  return !strokes.empty();
}

bool is_clip(const Node& n) {
  return (n.type == NodeType::Group && n.group_clip) || (n.type == NodeType::Layer && n.layer && n.layer->clip);
}

// `inherited`: the strokes of the groups and compound paths around the node, which stroke the
// paths inside them too.
std::optional<Rect> extent(const Node& n, bool preview, const std::vector<Reach>& inherited) {
  std::vector<Reach> strokes = inherited;
  if (preview) collect_strokes(n.appearance, strokes);
  switch (n.type) {
    case NodeType::Path: {
      std::optional<Rect> r = path_bounds(n.path);
      if (r)
        for (const doc::SubPath& sp : n.path.subpaths)
          for (const Reach& s : strokes) include_stroke(r, sp, s);
      return r;
    }
    case NodeType::Image:
    case NodeType::PlacedDocument:
    case NodeType::Mesh:
      // Their extent through their placement (a mesh: its points).
      return node_extent(n, false, false);
    case NodeType::Text:
    case NodeType::SymbolInstance:
    case NodeType::Envelope:
    case NodeType::Repeat:
      return std::nullopt;  // not known yet: see bounds_unknown
    default:
      break;
  }
  // Containers. A blend counts as its key objects (the steps between them are not measured).
  if (is_clip(n) && !n.children.empty()) {
    // Clipped art shows only inside the clipping path (child 0); paint given to the clipping
    // path later shows too, its stroke over the whole outline.
    const Node& mask = *n.children[0];
    std::optional<Rect> content;
    for (std::size_t i = 1; i < n.children.size(); ++i)
      if (n.children[i]->visible) content = unite(content, extent(*n.children[i], preview, strokes));
    std::optional<Rect> r = intersect(extent(mask, false, {}), content);
    if (preview && mask.visible && has_stroke(mask)) r = unite(r, extent(mask, true, {}));
    return r;
  }
  std::optional<Rect> r;
  for (const doc::NodePtr& c : n.children)
    if (c->visible) r = unite(r, extent(*c, preview, strokes));
  return r;
}

// --- node_extent: kinds kept as JSON through their placement, strokes as a plain outset ------

// How far the visible strokes reach outside the outline.
double stroke_outset(const doc::AppearancePtr& a) {
  double out = 0;
  if (!a) return 0;
  for (const auto& item : a->items) {
    const auto* s = std::get_if<doc::StrokeLayer>(&item);
    if (!s || !s->visible || s->paint.none() || !std::isfinite(s->width)) continue;
    double w = std::abs(s->width);
    out = std::max(out, s->align == doc::StrokeAlign::Center ? w / 2 : s->align == doc::StrokeAlign::Outside ? w : 0.0);
  }
  return out;
}

double field_number(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Kinds kept as JSON: images and placed documents span their size through `xf`; type and symbol
// instances count as their origin; a mesh spans its points.
std::optional<Rect> kind_extent(const Node& n) {
  if (!n.kind_fields) return std::nullopt;
  const Json& k = *n.kind_fields;
  std::optional<Rect> r;
  doc::Affine xf;
  if (auto it = k.find("xf"); it != k.end())
    if (auto m = doc::affine_from_json(*it)) xf = *m;
  switch (n.type) {
    case NodeType::Image:
    case NodeType::PlacedDocument: {
      double w = field_number(k, "width"), h = field_number(k, "height");
      for (doc::Point p : {doc::Point{0, 0}, doc::Point{w, 0}, doc::Point{w, h}, doc::Point{0, h}})
        include(r, xf.apply(p));
      return r;
    }
    case NodeType::Text:
    case NodeType::SymbolInstance:
      include(r, xf.apply({0, 0}));
      return r;
    case NodeType::Mesh:
      if (auto it = k.find("points"); it != k.end() && it->is_array())
        for (const Json& pt : *it)
          if (pt.is_object() && pt.contains("p"))
            if (auto p = doc::point_from_json(pt["p"])) include(r, *p);
      return r;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Rect> object_bounds(const doc::Document&, const doc::Node& n, bool preview) {
  if (!n.visible && n.type != NodeType::Layer) return std::nullopt;
  return extent(n, preview, {});
}

std::optional<std::string> bounds_unknown(const doc::Node& n) {
  if (!n.visible && n.type != NodeType::Layer) return std::nullopt;
  switch (n.type) {
    case NodeType::Text:
    case NodeType::SymbolInstance:
    case NodeType::Envelope:
    case NodeType::Repeat:
      return "the bounds of " + doc::kind_label(n) + " objects are not known yet";
    default:
      break;
  }
  for (const doc::NodePtr& c : n.children)
    if (auto why = bounds_unknown(*c)) return why;
  return std::nullopt;
}

std::optional<Rect> node_extent(const Node& n, bool visual, bool with_hidden) {
  std::optional<Rect> r;
  const bool clip = (n.type == NodeType::Group && n.group_clip) || (n.type == NodeType::Layer && n.layer->clip);
  if (n.type == NodeType::Path) {
    r = path_bounds(n.path);
  } else if (clip && !n.children.empty()) {
    // Clipped art shows only inside the clipping path (child 0).
    std::optional<Rect> content;
    for (std::size_t i = 1; i < n.children.size(); ++i)
      if (with_hidden || n.children[i]->visible)
        content = unite(content, node_extent(*n.children[i], visual, with_hidden));
    r = intersect(node_extent(*n.children[0], false, with_hidden), content);
  } else if (doc::is_container(n.type)) {
    for (const doc::NodePtr& c : n.children)
      if (with_hidden || c->visible) r = unite(r, node_extent(*c, visual, with_hidden));
  } else {
    r = kind_extent(n);
  }
  if (visual && r) {
    double o = stroke_outset(n.appearance);
    r = Rect{r->x0 - o, r->y0 - o, r->x1 + o, r->y1 + o};
  }
  return r;
}

std::optional<Rect> node_bounds(const doc::Node& n) {
  if (!n.visible && n.type != doc::NodeType::Layer) return std::nullopt;
  switch (n.type) {
    case doc::NodeType::Path:
      return path_bounds(n.path);
    default: {
      std::optional<Rect> r;
      for (const doc::NodePtr& c : n.children) {
        if (!c->visible) continue;
        auto b = node_bounds(*c);
        if (b) r = r ? r->united(*b) : *b;
      }
      return r;
    }
  }
}

}  // namespace pellix::geom
