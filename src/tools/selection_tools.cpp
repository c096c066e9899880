/*
 * Hit testing and selection queries shared by the selection tools, the press-drag-release machine
 * that drives them, and the Selection and Group Selection tools. A pointer query walks the
 * selectable top-level objects front to back, testing outlines, fills and clipped groups under one
 * segment budget; a marquee asks whether its rectangle touches each object. GestureTool::pointer
 * calls begin on press, start once the drag threshold is passed and update on each drag. On
 * release it calls click, or update and then finish, and afterwards drop, which ends in reset. The
 * tools return command lists, with selection changes before transforms, and draw previews from
 * their stored gesture.
 */
#include "tools/selection_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/direct_pick.h"
#include "engine/selectable.h"
#include "geom/affine.h"
#include "geom/bounds.h"
#include "geom/curve.h"
#include "geom/hit.h"
#include "geom/live_outline.h"
#include "geom/node_bounds.h"
#include "tools/snap.h"

namespace pellix::tools {
namespace {

using namespace selection_detail;
using doc::Affine;
using doc::Node;
using doc::NodeId;
using doc::NodeType;
using doc::PathData;
using doc::PathPoint;
using Ids = std::vector<NodeId>;

constexpr double kPi = std::numbers::pi;
// Just outside a corner handle, up to this many screen pixels from it, a drag rotates.
constexpr double kRotateZonePx = 15;
// A live-corner widget sits at least this far inside its corner, so that it stays clear of the
// bounding box handle while the radius is small.
constexpr double kCornerWidgetPx = 12;
// Near the pivot the pointer's direction is meaningless: the angle holds.
constexpr double kPivotDeadPx = 2;
// Curves are flattened this finely (screen pixels) for the interior and marquee tests.
constexpr double kFlattenPx = 0.25;

// --- Small geometry ---------------------------------------------------------------------------

using geom::about;
using geom::rotation;
using geom::translation;
// Compared against a default Affine; the tools use it to skip no-op transform commands and the
// copy that mapped would make.
bool identity(const Affine& m) { return m == Affine{}; }

// A direction's angle in degrees, counter-clockwise on screen.
double screen_angle(Point v) { return std::atan2(-v.y, v.x) * 180 / kPi; }

// Maps each anchor and both of its handles; a cubic Bézier maps exactly under an affine map when
// its control points are mapped, so the copy is the transformed path.
PathData mapped(PathData p, const Affine& m) {
  for (auto& sp : p.subpaths)
    for (auto& a : sp.anchors) a.p = m.apply(a.p), a.in = m.apply(a.in), a.out = m.apply(a.out);
  return p;
}

// Orders the two corners, so a marquee dragged up and to the left still gives x0 ≤ x1 and y0 ≤ y1.
geom::Rect rect_of(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
bool contains(const geom::Rect& r, Point p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }
bool overlaps(const geom::Rect& a, const geom::Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Whether the line piece a–b meets the rectangle (Liang–Barsky clipping).
bool meets(Point a, Point b, const geom::Rect& r) {
  // t0..t1 is the part of the piece still inside after each side clips it; a negative p means the
  // line enters across that side, a positive one that it leaves. Example: a = (−1, 0), b = (1, 0)
  // against [0, 0, 2, 2]: the left side raises t0 to 0.5, the right side allows 1.5 so t1 stays 1,
  // and the horizontal sides have p = 0 with q ≥ 0, so the piece meets the box.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: when outside it (q < 0) the piece can never cross into the box.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

// The box of every point and handle: the curves lie inside it.
std::optional<geom::Rect> control_box(const PathData& path) {
  // A cubic lies in the convex hull of its four control points, so the box of all anchors and
  // handles bounds every segment; a path with no anchors gives none.
  std::optional<geom::Rect> r;
  for (const auto& sp : path.subpaths)
    for (const auto& a : sp.anchors)
      for (Point p : {a.p, a.in, a.out}) {
        if (!r) r = geom::Rect{p.x, p.y, p.x, p.y};
        r->x0 = std::min(r->x0, p.x), r->y0 = std::min(r->y0, p.y);
        r->x1 = std::max(r->x1, p.x), r->y1 = std::max(r->y1, p.y);
      }
  return r;
}
geom::Rect grown(geom::Rect r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// A subpath as the polygon its fill covers (an open one is closed by a straight line).
std::vector<Point> polygon_of(const doc::SubPath& sp, double tol) {
  // Starts at the first anchor and lets flatten append each segment's points within tolerance tol.
  std::vector<Point> pts;
  if (sp.anchors.empty()) return pts;
  pts.push_back(sp.anchors[0].p);
  const std::size_t n = geom::segment_count(sp);
  for (std::size_t i = 0; i < n; ++i) geom::flatten(geom::segment(sp, i), tol, pts);
  return pts;
}

// Whether q lies in the area the outlines fill, by the non-zero winding or the even-odd rule.
bool inside(const std::vector<const PathData*>& outlines, bool even_odd, Point q, double tol) {
  // winding adds 1 for an edge crossing q's horizontal line upwards with q on its positive side
  // and subtracts 1 for one crossing downwards on the other side; crossings counts both. Example:
  // a square traced twice in the same direction gives winding 2, inside by non-zero, but crossings
  // 2, outside by even-odd.
  int winding = 0, crossings = 0;
  for (const PathData* path : outlines)
    for (const auto& sp : path->subpaths) {
      // A lone anchor or an empty subpath encloses no area.
      if (sp.anchors.size() < 2) continue;
      const std::vector<Point> pts = polygon_of(sp, tol);
      for (std::size_t k = 0; k < pts.size(); ++k) {
        // Wrapping to index 0 closes the polygon, which is how an open subpath's fill gets its
        // straight closing edge.
        const Point a = pts[k], b = pts[(k + 1) % pts.size()];
        const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        // Half-open in y (a.y ≤ q.y < b.y going one way, the mirror going the other), so a vertex
        // lying exactly on q's line is not counted twice when the outline passes through it.
        if (a.y <= q.y) {
          if (b.y > q.y && side > 0) ++winding, ++crossings;
        } else if (b.y <= q.y && side < 0) {
          --winding, ++crossings;
        }
      }
    }
  return even_odd ? crossings % 2 == 1 : winding != 0;
}

// --- What the art paints ----------------------------------------------------------------------

bool filled(const Node& n) {
  // Needs a visible fill layer whose paint is not none; art with no appearance counts as unfilled,
  // so only its outline can be hit.
  if (!n.appearance) return false;
  for (const auto& item : n.appearance->items)
    if (const auto* f = std::get_if<doc::FillLayer>(&item); f && f->visible && !f->paint.none()) return true;
  return false;
}

// Read from the ext field fill_rule; a missing or non-string value, or any string but evenOdd,
// means the non-zero rule.
bool even_odd(const Node& n) {
  const Json* r = n.ext_field("fill_rule");
  return r && r->is_string() && r->get<std::string>() == "evenOdd";
}

// The outlines a path or compound path fills: its own, or its shown members'.
std::vector<const PathData*> outlines_of(const Node& n) {
  // A compound contributes only those direct children that are visible paths; other children are
  // not looked into.
  std::vector<const PathData*> out;
  if (n.type == NodeType::Path) out.push_back(&n.path);
  else
    for (const auto& c : n.children)
      if (c && c->type == NodeType::Path && c->visible) out.push_back(&c->path);
  return out;
}

// --- Hit testing ------------------------------------------------------------------------------

// One pointer query: where, how near an outline must be, and how many segments may still be
// measured (the canvas's budget, shared by the whole query).
struct Probe {
  const doc::Document& d;
  Point q;
  // How far from an outline still counts, in document units, as converted by the caller; tol is
  // the flattening tolerance for fill tests.
  double radius;
  double tol;
  // When set, fills don't count and only outlines can be hit.
  bool path_only;
  // Decremented for every segment measured, across every path the query visits; once it reaches 0,
  // further outlines count as missed.
  std::size_t budget = geom::kHitBudget;
};

bool near_outline(const PathData& path, Probe& pr) {
  auto box = control_box(path);
  // Cheap rejection: a point farther than radius from the control box is farther than that from
  // every curve inside it.
  if (!box || !contains(grown(*box, pr.radius), pr.q)) return false;
  for (const auto& sp : path.subpaths) {
    // A one-anchor subpath has no segment to measure, so its anchor is hit as a point.
    if (sp.anchors.size() == 1 && dist(sp.anchors[0].p, pr.q) <= pr.radius) return true;
    const std::size_t n = geom::segment_count(sp);
    for (std::size_t i = 0; i < n; ++i) {
      if (pr.budget == 0) return false;
      --pr.budget;
      const geom::Cubic c = geom::segment(sp, i);
      // The lower bound skips the exact nearest-point search for segments that cannot come within
      // reach.
      if (geom::distance_lower_bound(c, pr.q) > pr.radius) continue;
      if (geom::nearest_on_segment(c, pr.q, geom::kInteractiveAccuracy).distance <= pr.radius) return true;
    }
  }
  return false;
}

// Whether q is inside the fill of a path or compound path (whatever it is painted with, when
// `any_paint`: a clipping path's area).
bool in_fill(const Node& n, const Probe& pr, bool any_paint) {
  // With any_paint (a clipping path) the fill counts whatever its paint and whatever path_only
  // says.
  if (!any_paint && (pr.path_only || !filled(n))) return false;
  auto outlines = outlines_of(n);
  // q must fall inside at least one outline's control box before the winding test; outside all of
  // them it cannot be in the fill.
  bool near_box = false;
  for (const PathData* p : outlines)
    if (auto box = control_box(*p); box && contains(*box, pr.q)) near_box = true;
  return near_box && inside(outlines, even_odd(n), pr.q, pr.tol);
}

// The outline is tested first, so a shape is hit near its edge even when it is unfilled or
// path_only is set.
bool hits_shape(const Node& n, Probe& pr) {
  for (const PathData* p : outlines_of(n))
    if (near_outline(*p, pr)) return true;
  return in_fill(n, pr, false);
}

const Node* clipping_child(const Node& group) {
  for (const auto& c : group.children)
    if (c && c->clipping) return c.get();
  return nullptr;
}

// The frontmost art of `n` under the pointer: true when hit, with the ids from the art hit up to
// `n` appended to `chain` (innermost first). Hidden and locked art lets the pointer through.
bool hit_node(const Node& n, Probe& pr, std::vector<NodeId>& chain) {
  if (!engine::open_for_selection(n)) return false;
  bool hit = false;
  switch (n.type) {
    case NodeType::Path:
    case NodeType::Compound:
      hit = hits_shape(n, pr);
      break;
    case NodeType::Group:
    case NodeType::Layer:
    case NodeType::Blend:
    case NodeType::Envelope:
    case NodeType::Repeat:
    case NodeType::Intertwine: {
      // Clipped art only counts inside its clipping path.
      if (n.type == NodeType::Group && n.group_clip)
        if (const Node* clip = clipping_child(n); clip && !in_fill(*clip, pr, true)) {
          const auto outlines = outlines_of(*clip);
          if (std::none_of(outlines.begin(), outlines.end(), [&](const PathData* p) { return near_outline(*p, pr); }))
            return false;
        }
      // Children are tried from last to first and the first hit ends the search, so the last child
      // counts as frontmost.
      for (std::size_t i = n.children.size(); i-- > 0;)
        if (n.children[i] && hit_node(*n.children[i], pr, chain)) {
          hit = true;
          break;
        }
      break;
    }
    // Other node types get no outline test: they are hit inside their object bounds grown by the
    // radius.
    default:
      if (auto box = geom::object_bounds(pr.d, n, false)) hit = contains(grown(*box, pr.radius), pr.q);
      break;
  }
  // Appended after the recursion returns, so the chain runs innermost first: a path in a group in
  // a layer gives [path, group, layer].
  if (hit) chain.push_back(n.id);
  return hit;
}

// Whether the rectangle touches the art: crosses an outline, holds a point of it, or lies in its fill.
bool touches(const Node& n, const geom::Rect& r, const Probe& pr) {
  if (!engine::open_for_selection(n)) return false;
  switch (n.type) {
    case NodeType::Path:
    case NodeType::Compound: {
      auto outlines = outlines_of(n);
      for (const PathData* p : outlines) {
        auto box = control_box(*p);
        if (!box || !overlaps(*box, r)) continue;
        for (const auto& sp : p->subpaths) {
          // A closed subpath's polyline already ends where it began.
          const std::vector<Point> pts = polygon_of(sp, pr.tol);
          // A subpath of a single anchor counts when that point lies in the rectangle.
          if (pts.size() == 1 && contains(r, pts[0])) return true;
          for (std::size_t k = 0; k + 1 < pts.size(); ++k)
            if (meets(pts[k], pts[k + 1], r)) return true;
        }
      }
      // Here no outline crosses r and no outline point lies in it, so r is wholly inside or wholly
      // outside the fill, and one corner decides which.
      return !pr.path_only && filled(n) && inside(outlines, even_odd(n), {r.x0, r.y0}, pr.tol);
    }
    case NodeType::Group:
    case NodeType::Layer:
    case NodeType::Blend:
    case NodeType::Envelope:
    case NodeType::Repeat:
    case NodeType::Intertwine:
      // A container is touched when any of its children is.
      for (const auto& c : n.children)
        if (c && touches(*c, r, pr)) return true;
      return false;
    default: {
      auto box = geom::object_bounds(pr.d, n, false);
      return box && overlaps(*box, r);
    }
  }
}

}  // namespace

// --- Shared queries ---------------------------------------------------------------------------

namespace selection_detail {

engine::SelectScope scope_of(const ToolContext& ctx) {
  // The isolated node scopes the selection only while the document still has it; otherwise the
  // whole document is in scope.
  if (ctx.isolated && ctx.doc && ctx.doc->find(*ctx.isolated)) return {ctx.isolated};
  return {};
}

const engine::Selection& selection_of(const ToolContext& ctx) {
  // An empty selection, returned by reference when the context has none.
  static const engine::Selection none;
  return ctx.selection ? *ctx.selection : none;
}

// Top-level selectable objects are tested from the end of the list forwards, front to back on
// screen. With all = false the first hit ends the search; with all = true every hit is collected
// in that order, for Ctrl-click cycling.
std::vector<Hit> objects_at(const ToolContext& ctx, Point q, bool all) {
  std::vector<Hit> out;
  if (!ctx.doc || !finite(q)) return out;
  const doc::Document& d = *ctx.doc;
  // The hit radius is kSegmentHitPx converted to document length, and curves are flattened to
  // kFlattenPx.
  Probe pr{d, q, ctx.doc_length(kSegmentHitPx), ctx.doc_length(kFlattenPx), ctx.object_selection_by_path_only};
  const Ids tops = engine::selectable_objects(d, scope_of(ctx));
  for (std::size_t i = tops.size(); i-- > 0;) {
    const Node* n = d.find(tops[i]);
    Hit h;
    if (!n || !hit_node(*n, pr, h.chain)) continue;
    out.push_back(std::move(h));
    if (!all) break;
  }
  return out;
}

Ids objects_in(const ToolContext& ctx, const geom::Rect& r) {
  Ids out;
  if (!ctx.doc) return out;
  const doc::Document& d = *ctx.doc;
  // Radius 0: touches works from the rectangle itself and uses the probe only for the document,
  // tolerance and path_only.
  Probe pr{d, {r.x0, r.y0}, 0, ctx.doc_length(kFlattenPx), ctx.object_selection_by_path_only};
  for (NodeId id : engine::selectable_objects(d, scope_of(ctx)))
    if (const Node* n = d.find(id); n && touches(*n, r, pr)) out.push_back(id);
  return out;
}

// Visits paths front to back, depth first, children from last to first. Nodes closed for selection
// are skipped with their subtrees and non-path leaves are passed over. fn returning false ends the
// whole walk.
void for_each_path(const ToolContext& ctx, const std::function<bool(const Node&)>& fn) {
  if (!ctx.doc) return;
  const doc::Document& d = *ctx.doc;
  std::function<bool(const Node&)> walk = [&](const Node& n) {
    if (!engine::open_for_selection(n)) return true;
    if (n.type == NodeType::Path) return fn(n);
    if (!doc::is_container(n.type)) return true;
    for (std::size_t i = n.children.size(); i-- > 0;)
      if (n.children[i] && !walk(*n.children[i])) return false;
    return true;
  };
  const Ids tops = engine::selectable_objects(d, scope_of(ctx));
  for (std::size_t i = tops.size(); i-- > 0;)
    if (const Node* n = d.find(tops[i]); n && !walk(*n)) return;
}

// Finds the visible paths inside the selected objects, reaching through containers. seen keeps
// each path once even when both it and a group holding it are selected.
std::vector<const Node*> selected_paths(const ToolContext& ctx) {
  std::vector<const Node*> out;
  if (!ctx.doc) return out;
  std::unordered_set<NodeId> seen;
  std::function<void(const Node&)> walk = [&](const Node& n) {
    if (!n.visible) return;
    if (n.type == NodeType::Path) {
      if (seen.insert(n.id).second) out.push_back(&n);
    } else if (doc::is_container(n.type)) {
      for (const auto& c : n.children)
        if (c) walk(*c);
    }
  };
  for (NodeId id : selection_of(ctx).objects)
    if (const Node* n = ctx.doc->find(id)) walk(*n);
  return out;
}

std::optional<geom::Rect> selection_box(const ToolContext& ctx, const Ids& ids) {
  std::optional<geom::Rect> box;
  if (!ctx.doc) return box;
  // Ids no longer in the document are skipped.
  for (NodeId id : ids)
    if (const Node* n = ctx.doc->find(id)) box = geom::unite(box, geom::object_bounds(*ctx.doc, *n, false));
  return box;
}

// Clockwise from the top-left corner: even indices are corners, odd ones side midpoints (1 top, 3
// right, 5 bottom, 7 left), and (i + 4) % 8 is the handle opposite i.
std::array<Point, 8> box_handles(const geom::Rect& r) {
  const double mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  return {Point{r.x0, r.y0}, Point{mx, r.y0}, Point{r.x1, r.y0}, Point{r.x1, my},
          Point{r.x1, r.y1}, Point{mx, r.y1}, Point{r.x0, r.y1}, Point{r.x0, my}};
}

std::vector<CornerWidget> corner_widgets(const ToolContext& ctx) {
  std::vector<CornerWidget> out;
  // Needs the corner-widget preference and a document. Only selected, unlocked live shapes that
  // aren't raw get widgets, and among them only rectangles, polygons and paths.
  if (!ctx.corner_widgets || !ctx.doc) return out;
  using Shape = doc::LiveShape::Shape;
  for (NodeId id : selection_of(ctx).objects) {
    const Node* n = ctx.doc->find(id);
    if (!n || n->type != NodeType::Path || !n->live || n->live->raw || n->locked) continue;
    const doc::LiveShape& s = *n->live;
    if (s.shape != Shape::Rectangle && s.shape != Shape::Polygon && s.shape != Shape::Path) continue;
    const PathData own = geom::uncut_outline(s);
    const Affine m = geom::own_to_page(s);
    // One limit per corner, counted across all subpaths in order; g below walks the same count so
    // it indexes limits, radii and kinds alike.
    const std::vector<double> limits = geom::corner_limits(own);
    // The square root of the determinant's magnitude turns own-space lengths into page lengths: a
    // map scaling x by 2 and y by 8 has determinant 16 and scale 4.
    const double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    // A polygon has radii only when has_radii says so; otherwise its corners draw with radius 0.
    const bool radii = s.shape != Shape::Polygon || s.has_radii;
    std::size_t g = 0;
    for (const auto& sp : own.subpaths) {
      const std::size_t count = sp.anchors.size();
      for (std::size_t k = 0; k < count; ++k, ++g) {
        // Corners whose limit is not positive, NaN included, can't be rounded and get no widget.
        if (g >= limits.size() || !(limits[g] > 0)) continue;
        const doc::Anchor& a = sp.anchors[k];
        const doc::Anchor& prev = sp.anchors[(k + count - 1) % count];
        const doc::Anchor& next = sp.anchors[(k + 1) % count];
        const Point c = m.apply(a.p);
        // The sides leave the corner toward its handles, or toward the neighbours when retracted.
        const Point back = dist(a.in, a.p) > geom::kRetracted ? m.apply(a.in) : m.apply(prev.p);
        const Point ahead = dist(a.out, a.p) > geom::kRetracted ? m.apply(a.out) : m.apply(next.p);
        // The sum of the two unit side directions points into the corner; sides running straight
        // through each other cancel to zero, and that corner is skipped.
        const Point bisector = unit(add(unit(sub(back, c)), unit(sub(ahead, c))));
        if (norm(bisector) == 0) continue;
        const double r = radii && g < s.radii.size() ? s.radii[g] : 0;
        // Relative radii are fractions of the limit capped at 1, absolute ones are capped at the
        // limit. For example, relative 0.5 with limit 20 and scale 2 draws at 20.
        const double drawn = (s.radii_relative ? std::min(r, 1.0) * limits[g] : std::min(r, limits[g])) * scale;
        CornerWidget w;
        w.id = n->id;
        w.corner = g;
        w.at_corner = c;
        w.dir = bisector;
        // The widget keeps at least kCornerWidgetPx from the corner even when the radius is
        // smaller.
        w.offset = std::max(drawn, ctx.doc_length(kCornerWidgetPx));
        w.limit = limits[g] * scale;
        // Corners beyond the kinds list count as round.
        w.kind = g < s.kinds.size() ? s.kinds[g] : doc::CornerKind::Round;
        out.push_back(w);
      }
    }
  }
  return out;
}

Json transform_params(const Affine& m, bool copy) {
  return {{"matrix", doc::affine_to_json(m)}, {"copy", copy}, {"objects", true}, {"anchors", false}};
}

// Handles arrow keys only, one unit per press, with big set by Shift; any other key returns an
// empty result.
ToolResult nudge(const ToolKey& k) {
  ToolResult r;
  int dx = 0, dy = 0;
  switch (k.key) {
    case ToolKey::Key::left: dx = -1; break;
    case ToolKey::Key::right: dx = 1; break;
    case ToolKey::Key::up: dy = -1; break;
    case ToolKey::Key::down: dy = 1; break;
    default: return r;
  }
  r.commands.push_back({"object.nudge", {{"dx", dx}, {"dy", dy}, {"big", k.mods.shift}}});
  return r;
}

// A hidden node draws nothing, its children included; the identity check avoids copying the path.
void outline_of(const doc::Node& n, const Affine& m, Overlay& ov, Overlay::Style style) {
  if (!n.visible) return;
  if (n.type == NodeType::Path) {
    ov.path(identity(m) ? n.path : mapped(n.path, m), style);
    return;
  }
  for (const auto& c : n.children)
    if (c) outline_of(*c, m, ov, style);
}

ToolResult GestureTool::pointer(const ToolContext& ctx, const ToolEvent& e) {
  using K = ToolEvent::Kind;
  if (!ctx.doc) return {};
  // A press or double-click ends any gesture and records the point and modifiers; mods_ keeps the
  // modifiers of the press while cur_ follows every later event.
  if (e.kind == K::press || e.kind == K::double_click) {
    drop();
    // A non-finite press leaves the tool idle, so the drag and release that follow are ignored.
    if (!finite(e.p)) return {};
    phase_ = Phase::pressed;
    press_ = now_ = e.p;
    mods_ = cur_ = e.mods;
    begin(ctx);
    return {};
  }
  // Only drags and releases of a gesture that began with a press get further.
  if (phase_ == Phase::idle || (e.kind != K::drag && e.kind != K::release)) return {};
  // A non-finite point keeps the last position, but the modifiers still update.
  if (finite(e.p)) now_ = e.p;
  cur_ = e.mods;
  // The 1e-9 slack lets a move equal to the threshold, up to floating-point error, start a drag.
  if (phase_ == Phase::pressed && dist(now_, press_) >= ctx.doc_length(kDragThresholdPx) * (1 - 1e-9)) {
    phase_ = Phase::dragging;
    start(ctx);
  }
  if (e.kind == K::drag) {
    if (phase_ == Phase::dragging) update(ctx);
    return {};
  }
  ToolResult r;
  // Released before passing the threshold: a click, with no start, update or finish.
  if (phase_ == Phase::pressed) r = click(ctx);
  else {
    // One last update at the release point, so finish sees where the pointer ended.
    update(ctx);
    r = finish(ctx);
  }
  drop();
  return r;
}

ToolResult GestureTool::key(const ToolContext&, const ToolKey& k) {
  // Escape ends the gesture and leaves the tool idle, and nudge returns nothing for it; arrow keys
  // during a gesture are ignored.
  if (k.key == ToolKey::Key::escape) drop();
  return phase_ == Phase::idle ? nudge(k) : ToolResult{};
}

geom::Rect GestureTool::marquee() const { return rect_of(press_, now_); }

// A click when both sides are under the threshold, even if the pointer travelled far enough to
// start a drag. With threshold 3, a drag to (2.5, 2.5) is 3.54 away yet still a click, while a
// straight 10-unit drag is not.
bool GestureTool::marquee_is_click(const ToolContext& ctx) const {
  const geom::Rect box = marquee();
  const double thr = ctx.doc_length(kDragThresholdPx);
  return box.width() < thr && box.height() < thr;
}

// Clears the base state and then calls reset, so the tool drops its gesture too.
void GestureTool::drop() {
  phase_ = Phase::idle;
  press_ = now_ = {};
  mods_ = cur_ = {};
  reset();
}

ToolResult click_on_nothing(bool shift) {
  ToolResult r;
  // A click on empty canvas clears the selection, unless Shift is held.
  if (!shift) r.commands.push_back({"select.none", Json::object()});
  return r;
}

}  // namespace selection_detail

namespace {

using namespace selection_detail;

// --- Selection and Group Selection ------------------------------------------------------------

class SelectionTool final : public GestureTool {
 public:
  explicit SelectionTool(bool group) : group_(group) {}
  std::string_view id() const override { return group_ ? "groupSelection" : "selection"; }

  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override;
  void hover(const ToolContext& ctx, Point p) override;
  std::string cursor() const override;
  void overlay(const ToolContext& ctx, Overlay& ov) const override;

 private:
  // What a drag does; none until the press becomes one.
  enum class Mode : std::uint8_t { none, moving, scaling, rotating, marquee, corner };
  enum class On : std::uint8_t { nothing, object, handle, rotate, widget };

  struct Target {
    On on = On::nothing;
    int handle = -1;
    std::optional<CornerWidget> widget;
    std::optional<Hit> hit;
    // The selection box at the press, kept so scaling and rotation work from where the gesture
    // began.
    std::optional<geom::Rect> box;
  };

  struct Gesture {
    Mode mode = Mode::none;
    Target at;
    std::vector<ToolCommand> pre;  // selection changes the gesture makes first
    Ids moved;
    // The transform the drag would apply, previewed by overlay and sent by finish.
    Affine m;
    Snapped snap;
    double angle = 0;  // rotating: degrees
    double radius = 0;  // corner: points
  };

  Target target_at(const ToolContext& ctx, Point p) const;
  void begin(const ToolContext& ctx) override { g_.at = target_at(ctx, press()); }
  void start(const ToolContext& ctx) override;
  void update(const ToolContext& ctx) override;
  ToolResult finish(const ToolContext& ctx) override;
  ToolResult click(const ToolContext& ctx) override;
  void reset() override { g_ = {}; }
  ToolResult group_click(const ToolContext& ctx, const Hit& hit, bool shift);

  bool group_;
  Gesture g_;
  Target hover_;
  // Group Selection: where the last click was, on what, and the set it made, so that a click on
  // the same spot can climb to the enclosing group.
  std::optional<Point> last_click_;
  NodeId last_leaf_ = 0;
  std::size_t level_ = 0;
  Ids last_set_;
};

// Priority runs from a bounding-box handle to a corner widget, then the rotate zone, then art
// under the pointer. The first three apply only to plain Selection with something selected.
SelectionTool::Target SelectionTool::target_at(const ToolContext& ctx, Point p) const {
  Target t;
  if (!ctx.doc || !finite(p)) return t;
  const engine::Selection& sel = selection_of(ctx);
  const double r = ctx.doc_length(anchor_hit_radius_px(ctx.selection_tolerance, ctx.anchor_size));
  if (!group_ && !sel.objects.empty()) {
    std::optional<geom::Rect> box = ctx.bounding_box ? selection_box(ctx, sel.objects) : std::nullopt;
    if (box) {
      const auto hs = box_handles(*box);
      double best = r;
      for (int i = 0; i < 8; ++i)
        if (const double d = dist(hs[i], p); d <= best) best = d, t.handle = i;
      if (t.handle >= 0) {
        t.on = On::handle;
        t.box = box;
        return t;
      }
    }
    for (const CornerWidget& w : corner_widgets(ctx))
      if (dist(w.at(), p) <= r) {
        t.on = On::widget;
        t.widget = w;
        return t;
      }
    if (box && !contains(*box, p)) {
      const auto hs = box_handles(*box);
      for (int i = 0; i < 8; i += 2)
        if (const double d = dist(hs[i], p); d > r && d <= ctx.doc_length(kRotateZonePx)) {
          t.on = On::rotate;
          t.handle = i;
          t.box = box;
          return t;
        }
    }
  }
  auto hits = objects_at(ctx, p, false);
  if (!hits.empty()) {
    t.on = On::object;
    t.hit = std::move(hits.front());
  }
  return t;
}

ToolResult SelectionTool::pointer(const ToolContext& ctx, const ToolEvent& e) {
  // A double-click enters the object under the pointer in isolation (or leaves it), instead of
  // pressing again; Group Selection takes it as a press.
  if (!ctx.doc || e.kind != ToolEvent::Kind::double_click || group_) return GestureTool::pointer(ctx, e);
  drop();
  ToolResult r;
  // With double-click isolation turned off, the double-click ends any gesture and does nothing
  // else.
  if (!ctx.double_click_to_isolate) return r;
  auto hits = objects_at(ctx, e.p, false);
  // The hit's top-level object is isolated; a double-click on nothing leaves isolation if there is
  // one.
  if (!hits.empty()) r.commands.push_back({"object.isolate", {{"id", hits.front().top()}}});
  else if (ctx.isolated) r.commands.push_back({"object.exitIsolation", Json::object()});
  return r;
}

void SelectionTool::start(const ToolContext& ctx) {
  const engine::Selection& sel = selection_of(ctx);
  switch (g_.at.on) {
    case On::object: {
      const Hit& h = *g_.at.hit;
      auto selected = [&](NodeId id) { return std::find(sel.objects.begin(), sel.objects.end(), id) != sel.objects.end(); };
      // Group Selection counts the press as on the selection when any node in the hit chain is
      // selected, so dragging a member of a selected group moves what is selected.
      const bool on_selection = group_ ? std::any_of(h.chain.begin(), h.chain.end(), selected) : selected(h.top());
      g_.mode = Mode::moving;
      if (on_selection) {
        g_.moved = sel.objects;
      } else {
        // The object pressed on joins the selection (Shift) or becomes it, and then moves.
        const NodeId id = group_ ? h.leaf() : h.top();
        // With Shift, the pressed object is toggled in and moves along with the current selection.
        if (mods().shift) {
          g_.pre.push_back({"select.toggle", {{"ids", Ids{id}}}});
          g_.moved = sel.objects;
          g_.moved.push_back(id);
        } else {
          g_.pre.push_back({"select.set", {{"ids", Ids{id}}}});
          g_.moved = {id};
        }
      }
      break;
    }
    case On::handle:
      g_.mode = Mode::scaling;
      g_.moved = sel.objects;
      break;
    case On::rotate:
      g_.mode = Mode::rotating;
      g_.moved = sel.objects;
      break;
    case On::widget:
      g_.mode = Mode::corner;
      g_.radius = g_.at.widget->offset;
      break;
    case On::nothing:
      g_.mode = Mode::marquee;
      break;
  }
}

void SelectionTool::update(const ToolContext& ctx) {
  const Point delta = sub(now(), press());
  switch (g_.mode) {
    case Mode::moving: {
      // The pointer itself snaps, with the moved objects left out of the snap targets; Shift keeps
      // the move on angular steps from the press.
      g_.snap = snap_point(ctx, now(), g_.moved, press(), cur().shift ? Constraint::angular : Constraint::none);
      g_.m = translation(sub(g_.snap.p, press()));
      break;
    }
    case Mode::scaling: {
      const geom::Rect& box = *g_.at.box;
      const auto hs = box_handles(box);
      const int i = g_.at.handle;
      const Point grabbed = hs[i];
      // Alt scales about the box centre, otherwise about the opposite handle.
      const Point pivot = cur().alt ? Point{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2} : hs[(i + 4) % 8];
      g_.snap = snap_point(ctx, add(grabbed, delta), g_.moved);
      const Point q = g_.snap.p;
      // Corners scale both axes, handles 3 and 7 only x, and handles 1 and 5 only y.
      const bool corner = i % 2 == 0, horizontal = corner || i == 3 || i == 7, vertical = corner || i == 1 || i == 5;
      // The ratio of the pointer's and the handle's distances from the pivot. With pivot x 0 and
      // handle x 100, pointer x 150 gives 1.5 and pointer x −50 gives −0.5, a flip; a flat box
      // scales by 1.
      auto factor = [](double now, double was, double at) {
        return std::abs(was - at) > 1e-12 ? (now - at) / (was - at) : 1.0;
      };
      double sx = horizontal ? factor(q.x, grabbed.x, pivot.x) : 1;
      double sy = vertical ? factor(q.y, grabbed.y, pivot.y) : 1;
      if (cur().shift) {
        // Proportional: both axes take the larger change, each keeping its own flip.
        const double s = corner ? std::max(std::abs(sx), std::abs(sy)) : std::abs(horizontal ? sx : sy);
        // Example: a corner with sx 1.5 and sy −0.8 becomes 1.5 and −1.5; with a side handle the
        // other axis gets +s.
        sx = std::copysign(s, horizontal ? sx : 1.0);
        sy = std::copysign(s, vertical ? sy : 1.0);
      }
      g_.m = about({sx, 0, 0, sy, 0, 0}, pivot);
      break;
    }
    case Mode::rotating: {
      const geom::Rect& box = *g_.at.box;
      const Point pivot{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
      // Inside the dead zone around the pivot, or when the press was on the pivot, the previous
      // angle holds.
      if (dist(now(), pivot) >= ctx.doc_length(kPivotDeadPx) && dist(press(), pivot) > 0) {
        double a = screen_angle(sub(now(), pivot)) - screen_angle(sub(press(), pivot));
        // The angle is normalised to [0, 360); Shift rounds it to 45° steps and the fmod turns 360
        // back to 0. For example, 350 becomes 8 × 45 = 360, then 0.
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360;
        if (cur().shift) a = std::fmod(std::round(a / 45) * 45, 360.0);
        g_.angle = a;
      }
      g_.m = about(rotation(g_.angle), pivot);
      break;
    }
    case Mode::corner: {
      const CornerWidget& w = *g_.at.widget;
      const Point moved = add(w.at(), delta);
      // The widget's dragged position projected onto the bisector, clamped between 0 and the
      // corner's limit.
      g_.radius = std::clamp(dot(sub(moved, w.at_corner), w.dir), 0.0, w.limit);
      break;
    }
    default:
      break;
  }
}

ToolResult SelectionTool::finish(const ToolContext& ctx) {
  ToolResult r;
  switch (g_.mode) {
    case Mode::moving:
      // Selection changes go first, so the transform applies to the objects as they will then be
      // selected.
      r.commands = g_.pre;
      // Alt asks for a copy, which is sent even when the pointer snapped back to where it started.
      if (!identity(g_.m) || cur().alt) r.commands.push_back({"object.transform", transform_params(g_.m, cur().alt)});
      break;
    case Mode::scaling:
      if (!identity(g_.m)) r.commands.push_back({"object.transform", transform_params(g_.m, false)});
      break;
    case Mode::rotating:
      if (!identity(g_.m) || cur().alt) r.commands.push_back({"object.transform", transform_params(g_.m, cur().alt)});
      break;
    case Mode::corner:
      r.commands.push_back({"object.setLiveShape", {{"ids", Ids{g_.at.widget->id}}, {"radius", g_.radius}}});
      break;
    case Mode::marquee: {
      if (marquee_is_click(ctx)) return click_on_nothing(mods().shift);
      Ids touched = objects_in(ctx, marquee());
      if (cur().shift) {
        // Shift toggles the touched objects, and leaves the selection as it is when none were
        // touched.
        if (!touched.empty()) r.commands.push_back({"select.toggle", {{"ids", touched}}});
      } else if (touched.empty()) {
        r.commands.push_back({"select.none", Json::object()});
      } else {
        r.commands.push_back({"select.set", {{"ids", touched}}});
      }
      break;
    }
    default:
      break;
  }
  return r;
}

ToolResult SelectionTool::click(const ToolContext& ctx) {
  ToolResult r;
  const engine::Selection& sel = selection_of(ctx);
  const bool shift = mods().shift;
  if (g_.at.on == On::widget && mods().alt) {
    // Alt-click on a corner widget steps the corner kind round → inverted round → chamfer.
    static const char* const kinds[] = {"invertedRound", "chamfer", "round"};
    // The next kind's name is looked up by the current kind's value modulo 3.
    const char* next = kinds[static_cast<int>(g_.at.widget->kind) % 3];
    r.commands.push_back({"object.setLiveShape", {{"ids", Ids{g_.at.widget->id}}, {"kind", next}}});
    return r;
  }
  if (g_.at.on == On::widget) return r;
  const bool behind = (mods().ctrl || mods().cmd) && ctx.ctrl_click_selects_behind;
  auto hits = objects_at(ctx, press(), behind);
  if (hits.empty()) return click_on_nothing(shift);
  auto selected = [&](NodeId id) { return std::find(sel.objects.begin(), sel.objects.end(), id) != sel.objects.end(); };
  if (group_) return group_click(ctx, hits.front(), shift);
  if (behind && hits.size() > 1) {
    // The object under the frontmost selected one at the pointer (round to the top again).
    std::size_t at = hits.size() - 1;
    for (std::size_t i = 0; i < hits.size(); ++i)
      if (selected(hits[i].top())) {
        at = i;
        break;
      }
    r.commands.push_back({"select.set", {{"ids", Ids{hits[(at + 1) % hits.size()].top()}}}});
    return r;
  }
  const NodeId id = hits.front().top();
  // On an unselected object a click selects it, or adds it with Shift. On a selected one, Shift
  // removes it. A plain click within a selection of two or more objects, or one with guides, makes
  // it the key object, or clears the key if it already is one; on a lone selected object it does
  // nothing.
  if (!selected(id)) {
    r.commands.push_back({shift ? "select.toggle" : "select.set", {{"ids", Ids{id}}}});
  } else if (shift) {
    r.commands.push_back({"select.toggle", {{"ids", Ids{id}}}});
  } else if (sel.objects.size() >= 2 || !sel.guides.empty()) {
    if (sel.key == id) r.commands.push_back({"select.key", Json::object()});
    else r.commands.push_back({"select.key", {{"id", id}}});
  }
  return r;
}

ToolResult SelectionTool::group_click(const ToolContext& ctx, const Hit& hit, bool shift) {
  ToolResult r;
  const engine::Selection& sel = selection_of(ctx);
  if (shift) {
    r.commands.push_back({"select.toggle", {{"ids", Ids{hit.leaf()}}}});
    // Shift toggles the leaf and forgets the climb, so the next click starts from the leaf again.
    last_click_.reset();
    return r;
  }
  // A repeat needs the same spot within the drag threshold, the same leaf, and a selection
  // unchanged since the last click.
  const bool again = last_click_ && dist(*last_click_, press()) < ctx.doc_length(kDragThresholdPx) &&
                     last_leaf_ == hit.leaf() && sel.objects == last_set_;
  // A repeat climbs one step up the chain, capped at its top; the chain holds at least the leaf.
  // With chain [path, group, layer], the first click selects the path, the second adds the group,
  // the third the layer, and later clicks stay there.
  level_ = again ? std::min(level_ + 1, hit.chain.size() - 1) : 0;
  last_click_ = press();
  last_leaf_ = hit.leaf();
  last_set_.assign(hit.chain.begin(), hit.chain.begin() + static_cast<std::ptrdiff_t>(level_ + 1));
  r.commands.push_back({"select.set", {{"ids", last_set_}}});
  return r;
}

// During a gesture the hover target is cleared, so the highlight doesn't follow the pointer.
void SelectionTool::hover(const ToolContext& ctx, Point p) { hover_ = phase() == Phase::idle ? target_at(ctx, p) : Target{}; }

std::string SelectionTool::cursor() const {
  const Target& t = phase() == Phase::idle ? hover_ : g_.at;
  switch (g_.mode) {
    case Mode::moving: return "move";
    case Mode::rotating: return "rotate";
    case Mode::corner: return "corner";
    case Mode::marquee: return "default";
    default: break;
  }
  switch (t.on) {
    case On::handle: {
      static const char* const names[] = {"scale-nwse", "scale-ns", "scale-nesw", "scale-ew"};
      // Opposite handles share a cursor: 0 and 4 nwse, 1 and 5 ns, 2 and 6 nesw, 3 and 7 ew.
      return names[t.handle % 4];
    }
    case On::rotate: return "rotate";
    case On::widget: return "corner";
    case On::object: return "move";
    case On::nothing: break;
  }
  return "default";
}

void SelectionTool::overlay(const ToolContext& ctx, Overlay& ov) const {
  if (!ctx.doc) return;
  const doc::Document& d = *ctx.doc;
  const engine::Selection& sel = selection_of(ctx);
  using S = Overlay::Style;
  // The canvas shows the selection only through the active tool.
  for (NodeId id : sel.objects)
    if (const Node* n = d.find(id)) outline_of(*n, {}, ov, S::selection);
  if (phase() == Phase::idle && hover_.hit)
    if (const Node* n = d.find(group_ ? hover_.hit->leaf() : hover_.hit->top())) outline_of(*n, {}, ov, S::highlight);
  const bool transforming = g_.mode == Mode::moving || g_.mode == Mode::scaling || g_.mode == Mode::rotating;
  if (transforming) {
    for (NodeId id : g_.moved)
      if (const Node* n = d.find(id)) outline_of(*n, g_.m, ov, S::preview);
    show_snap(g_.snap, ov);
  }
  if (g_.mode == Mode::marquee) {
    const geom::Rect r = marquee();
    ov.polygon({{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}, S::marquee);
  }
  // While transforming, the box is that of the moved objects with the preview transform applied to
  // its four corners, so a rotation draws it tilted.
  const Ids& boxed = transforming ? g_.moved : sel.objects;
  if (ctx.bounding_box && !boxed.empty())
    if (auto box = selection_box(ctx, boxed)) {
      const Affine m = transforming ? g_.m : Affine{};
      const auto hs = box_handles(*box);
      ov.polygon({m.apply(hs[0]), m.apply(hs[2]), m.apply(hs[4]), m.apply(hs[6])}, transforming ? S::preview : S::selection);
      // Group Selection moves, but doesn't scale or rotate: no handles.
      if (!transforming && !group_)
        for (Point h : hs) ov.box_handle(h);
    }
  if (group_) return;
  if (phase() != Phase::dragging) {
    // Widgets are hidden during any drag except a corner drag. That drag draws its preview widget
    // at least kCornerWidgetPx out and labels the rounded radius in points.
    for (const CornerWidget& w : corner_widgets(ctx)) ov.corner_widget(w.at());
  } else if (g_.mode == Mode::corner) {
    const CornerWidget& w = *g_.at.widget;
    ov.corner_widget(add(w.at_corner, mul(w.dir, std::max(g_.radius, ctx.doc_length(kCornerWidgetPx)))), S::preview);
    ov.label(w.at_corner, std::to_string(static_cast<long long>(std::lround(g_.radius))) + " pt", S::guide);
  }
}

}  // namespace

// An unknown id gives null.
std::unique_ptr<Tool> make_selection_tool(std::string_view id) {
  if (id == "selection") return std::make_unique<SelectionTool>(false);
  if (id == "groupSelection") return std::make_unique<SelectionTool>(true);
  if (id == "directSelection") return make_direct_selection_tool();
  return nullptr;
}

}  // namespace pellix::tools
