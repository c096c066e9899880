// The path tools' measuring command: length, area, tangent and curvature of a path at the point
// nearest to a query, and the anchor there.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/curve.h"

namespace pellix::engine {
namespace {

using geom::Point;

// Vectors this short count as zero length in first_direction.
constexpr double kDegenerate = 1e-12;

double length(Point v) { return std::hypot(v.x, v.y); }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Degrees counter-clockwise on screen, where y points down.
double angle_of(Point v) { return std::atan2(-v.y, v.x) * 180 / std::numbers::pi; }

// The first direction in the list longer than the degenerate length, normalised; (1, 0) when none.
Point first_direction(std::initializer_list<Point> candidates) {
  // Example: the candidates (0, 0) and (3, 4) give (0.6, 0.8), since the first is skipped as
  // degenerate.
  for (Point v : candidates)
    if (const double l = length(v); l > kDegenerate) return {v.x / l, v.y / l};
  return {1, 0};
}

double tangent(const geom::Cubic& c, double t) {
  const Point d = geom::derivative(c, t);
  // A derivative this short happens where a handle is retracted onto its anchor; the direction
  // then comes from the control points instead.
  if (length(d) > geom::kRetracted) return angle_of(d);
  const auto& p = c.p;
  // Near the start it points from p0 toward the first distinct control point; near the end it
  // points into p3 from the last distinct one.
  const Point dir = t < 0.5 ? first_direction({minus(p[1], p[0]), minus(p[2], p[0]), minus(p[3], p[0])})
                            : first_direction({minus(p[3], p[2]), minus(p[3], p[1]), minus(p[3], p[0])});
  return angle_of(dir);
}

Json radius(const geom::Cubic& c, double t) {
  const Point d1 = geom::derivative(c, t), d2 = geom::second_derivative(c, t);
  const double l = length(d1);
  if (l <= geom::kRetracted) return nullptr;
  // Signed curvature is the cross product of the first and second derivatives over the speed
  // cubed.
  const double k = (d1.x * d2.y - d1.y * d2.x) / (l * l * l);
  // Nearly straight spots give null; the negated comparison also turns a NaN curvature into null.
  if (!(std::abs(k) > 1e-9)) return nullptr;
  // Example: on a circle of radius 10 the curvature is 0.1, so 10 is reported.
  return 1 / std::abs(k);
}

// The handle's length and its angle as seen from the anchor.
Json handle(Point p, Point h) {
  const Point v = minus(h, p);
  return Json::object({{"length", length(v)}, {"angle", angle_of(v)}});
}

Json anchor_report(const doc::SubPath& sp, std::size_t i) {
  const std::size_t n = sp.anchors.size();
  const doc::Anchor& a = sp.anchors[i];
  Json r = Json::object({{"index", i}, {"x", a.p.x}, {"y", a.p.y}, {"smooth", a.kind == doc::AnchorKind::Smooth}});
  // The end anchors of an open subpath have a segment on one side only, so they get no angle.
  if (!sp.closed && (i == 0 || i + 1 == n)) {
    r["angle"] = nullptr;
  } else {
    // The modulo wraps on closed subpaths: anchor 0's previous anchor is n - 1.
    const doc::Anchor& prev = sp.anchors[(i + n - 1) % n];
    const doc::Anchor& next = sp.anchors[(i + 1) % n];
    // Each direction falls back from the anchor's own handle to the neighbour's handle to the
    // neighbour's position.
    const Point in = first_direction({minus(a.p, a.in), minus(a.p, prev.out), minus(a.p, prev.p)});
    const Point out = first_direction({minus(a.out, a.p), minus(next.in, a.p), minus(next.p, a.p)});
    // The incoming direction is reversed, so a straight pass through the anchor gives a cosine of
    // -1 and 180 degrees, and a hairpin gives 0; the clamp keeps rounding inside acos's domain.
    const double cosine = std::clamp(-(in.x * out.x + in.y * out.y), -1.0, 1.0);
    r["angle"] = std::acos(cosine) * 180 / std::numbers::pi;
  }
  // Handles are reported only when pulled away from the anchor.
  if (length(minus(a.in, a.p)) > geom::kRetracted) r["in"] = handle(a.p, a.in);
  if (length(minus(a.out, a.p)) > geom::kRetracted) r["out"] = handle(a.p, a.out);
  return r;
}

// The paths among the selected objects and inside selected groups and compound paths.
void collect_paths(const doc::Node& n, std::vector<const doc::Node*>& out) {
  // The node itself is added before its descendants, so paths come out in document order.
  if (n.type == doc::NodeType::Path) out.push_back(&n);
  for (const auto& c : n.children) collect_paths(*c, out);
}

Result<Json> inspect(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Json* xv = p.get("x");
  const Json* yv = p.get("y");
  auto id = p.node_id("id");
  if (p.error()) return *p.error();
  // Distance in document units within which a segment end counts as the anchor being asked about.
  double tolerance = 3;
  // The negated comparisons reject a NaN tolerance as well as a negative one.
  bool bad = !xv || !yv || !xv->is_number() || !yv->is_number();
  if (!bad && p.has("tolerance")) {
    const Json* tv = p.get("tolerance");
    bad = !tv->is_number() || !(tv->get<double>() >= 0) || !std::isfinite(tv->get<double>());
    if (!bad) tolerance = tv->get<double>();
  }
  // The point is read only when both values are numbers, so get<double> is never called on
  // anything else.
  const Point q = bad ? Point{} : Point{xv->get<double>(), yv->get<double>()};
  if (bad || !std::isfinite(q.x) || !std::isfinite(q.y))
    return fail("give `x` and `y` (and a `tolerance` of 0 or more)");

  const doc::Document& d = *ctx.doc().doc;
  const doc::Node* path = nullptr;
  std::optional<geom::PathHit> hit;
  // With an `id` that path is measured; otherwise the nearest path among the selection is chosen.
  if (id) {
    const doc::Node* n = d.find(*id);
    if (!n) return fail("no such object " + std::to_string(*id));
    if (n->type != doc::NodeType::Path) return fail("`id` is not a path");
    path = n;
  } else {
    std::vector<const doc::Node*> paths;
    for (doc::NodeId sel : ctx.doc().selection->objects)
      if (const doc::Node* n = d.find(sel)) collect_paths(*n, paths);
    // Also reached when nothing selected holds a path, which gives the same message as an `id`
    // that is not a path.
    if (paths.empty()) return fail("`id` is not a path");
    // The nearest selected path; the first on a tie.
    for (const doc::Node* n : paths) {
      // Paths with non-finite coordinates are skipped; the strict comparison keeps the first path
      // on a tie.
      if (!geom::finite(n->path)) continue;
      auto h = geom::nearest_on_path(n->path, q);
      if (h && (!hit || h->distance < hit->distance)) {
        hit = h;
        path = n;
      }
    }
    // With no hit anywhere the first path is kept, so the checks below report why it cannot be
    // measured.
    if (!path) path = paths.front();
  }
  if (!geom::finite(path->path)) return fail("the path has coordinates that are not finite numbers");
  // For a path named by `id` the hit has not been computed yet.
  if (!hit) hit = geom::nearest_on_path(path->path, q);
  if (!hit) return fail("the path has no segments to measure");

  const doc::SubPath& sp = path->path.subpaths[hit->subpath];
  const geom::Cubic c = geom::segment(sp, hit->segment);
  Json r = Json::object();
  r["id"] = path->id;
  // Length and area are those of the hit's subpath only, not of the whole path.
  r["length"] = geom::subpath_length(sp);
  r["area"] = geom::area(sp);
  r["subpath"] = hit->subpath;
  r["segment"] = hit->segment;
  r["t"] = hit->t;
  r["point"] = Json::array({hit->point.x, hit->point.y});
  r["segmentLength"] = geom::arc_length(c);
  r["tangent"] = tangent(c, hit->t);
  r["radius"] = radius(c, hit->t);
  const double to_start = length(minus(c.p[0], q)), to_end = length(minus(c.p[3], q));
  const std::size_t n = sp.anchors.size();
  // The nearer end of the segment is reported when either end lies within the tolerance; the
  // modulo maps the closing segment's end to anchor 0, so on a closed four-anchor subpath segment
  // 3 ends at anchor 0.
  if (to_start <= tolerance || to_end <= tolerance)
    r["anchor"] = anchor_report(sp, to_start <= to_end ? hit->segment % n : (hit->segment + 1) % n);
  return r;
}

}  // namespace

void register_addon_pathtools() { register_command("addon.pathtools.inspect", {inspect}); }

}  // namespace pellix::engine
