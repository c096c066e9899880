/*
 * Snaps pointer positions for the tools. Pixel rounding wins over grid rounding, which wins over
 * snapping to the art; after that, an optional square or angle constraint relative to an origin
 * may move the point and drop the snap. Art snapping reads candidates from a SnapCache, rebuilt
 * only when the document pointer, exclusions, zoom, rotation or snap settings change. A build
 * walks artboards and visible, unlocked nodes into point candidates bucketed on a zoom-scaled grid
 * and sorted by x and by y, plus path outlines bucketed by their bounds. A query tries the nearest
 * point first, then with smart guides tangent, perpendicular and nearest points on nearby
 * segments, then alignment with other candidates.
 */
#include "tools/snap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "geom/bounds.h"
#include "geom/curve.h"
#include "geom/hit.h"
#include "geom/node_bounds.h"

namespace pellix::tools {

namespace {

// The order also breaks distance ties in nearest_point: a lower value wins, so an anchor beats a
// centre, corner or artboard point.
enum class CandKind : std::uint8_t { anchor, center, corner, artboard };

// The text shown beside a point snap through Snapped::label.
const char* kind_label(CandKind k) {
  switch (k) {
    case CandKind::anchor: return "anchor";
    case CandKind::center: return "center";
    case CandKind::corner: return "corner";
    case CandKind::artboard: return "artboard";
  }
  return "";
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Candidates are bucketed by this many screen pixels, so that a query at any snapping tolerance
// (tens of pixels) looks at a handful of cells whatever the zoom.
constexpr double kCellPx = 16;
// A path whose bounds span more cells than this goes on the list every query scans, instead of
// being entered in each cell.
constexpr std::int64_t kMaxOutlineCells = 64;
// At most this many segments near the pointer are searched for tangent, perpendicular and
// nearest points in one query.
constexpr std::size_t kMaxSegsPerQuery = 256;
// At most this many candidates within tolerance on one axis are compared for an alignment.
constexpr std::size_t kMaxAlignScan = 512;
// Even samples per segment in roots().
constexpr int kSamples = 24;

// floor sends negative values to the lower cell: -0.5 with cell 16 is cell -1. The clamp keeps the
// index within int32, which cell_key keeps.
std::int64_t cell_of(double v, double cell) {
  const double c = std::floor(v / cell);
  return static_cast<std::int64_t>(std::clamp(c, -2e9, 2e9));
}

// Packs the x index into the high 32 bits and the y index into the low 32 bits, keeping negative
// indices as two's-complement bits, so (-1,0) and (0,-1) get different keys.
std::uint64_t cell_key(std::int64_t ix, std::int64_t iy) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(ix))) << 32) |
         static_cast<std::uint32_t>(static_cast<std::int32_t>(iy));
}

}  // namespace

// Maps into (-180,180]: 270 gives -90, -180 gives 180, -540 gives 180; a non-finite angle gives 0.
double normalise_angle(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, 360.0);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}

// Guides are drawn whenever present; the label only for an actual snap.
void show_snap(const Snapped& s, Overlay& ov) {
  for (const auto& [a, b] : s.guides) ov.line(a, b, Overlay::Style::guide);
  if (s.snapped && !s.label.empty()) ov.label(s.p, s.label, Overlay::Style::guide);
}

// Items by grid cell: (cell, item) pairs sorted once built, so that building is one sort and
// a cell is one binary search.
struct Buckets {
  // Unsorted until finish(); each() is only meaningful after it.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  void add(std::uint64_t key, std::uint32_t item) { entries.push_back({key, item}); }
  void finish() { std::sort(entries.begin(), entries.end()); }
  template <class F>
  void each(std::uint64_t key, F&& f) const {
    // Item 0 is the smallest item, so lower_bound lands on the key's first entry.
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<std::uint64_t, std::uint32_t>{key, 0});
    for (; it != entries.end() && it->first == key; ++it) f(it->second);
  }
};

struct SnapCache::Candidates {
  // Held so that the document's address keeps naming this version while the cache keeps it.
  engine::DocumentPtr doc;
  // Cell size in document units, kCellPx divided by zoom.
  double cell = 1;
  struct Pt {
    Point p;
    CandKind kind;
  };
  // A point's index here is what the buckets and by_x/by_y store.
  std::vector<Pt> points;
  Buckets point_cells;
  std::vector<std::uint32_t> by_x, by_y;  // point indices sorted by x, by y
  // The paths whose outlines are searched, by their bounds; their segments are read from the
  // (kept) document only near the pointer.
  struct Outline {
    // Points into the document held by doc, so it stays valid while this cache entry lives.
    const doc::PathData* path;
    geom::Rect box;
  };
  std::vector<Outline> outlines;
  Buckets outline_cells;
  // Outlines too large to bucket, added to every bucketed query.
  std::vector<std::uint32_t> big_outlines;

  void add_point(Point p, CandKind k) {
    // Non-finite points are dropped before they get an index.
    if (!finite(p)) return;
    const auto i = static_cast<std::uint32_t>(points.size());
    points.push_back({p, k});
    point_cells.add(cell_key(cell_of(p.x, cell), cell_of(p.y, cell)), i);
  }

  // A box gives its centre and four corners.
  void add_box(const geom::Rect& r) {
    add_point({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, CandKind::center);
    add_point({r.x0, r.y0}, CandKind::corner);
    add_point({r.x1, r.y0}, CandKind::corner);
    add_point({r.x1, r.y1}, CandKind::corner);
    add_point({r.x0, r.y1}, CandKind::corner);
  }

  void add_outline(const doc::PathData& path, const geom::Rect& b) {
    // Non-finite bounds give no outline.
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return;
    const auto i = static_cast<std::uint32_t>(outlines.size());
    outlines.push_back({&path, b});
    const std::int64_t x0 = cell_of(b.x0, cell), x1 = cell_of(b.x1, cell);
    const std::int64_t y0 = cell_of(b.y0, cell), y1 = cell_of(b.y1, cell);
    // At a 16-unit cell, a 200×200 box spans 13×13 = 169 cells, more than 64, so it goes on the
    // big list.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxOutlineCells) {
      big_outlines.push_back(i);
      return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
      for (std::int64_t y = y0; y <= y1; ++y) outline_cells.add(cell_key(x, y), i);
  }
};

namespace {

using Cands = SnapCache::Candidates;

// Recursive walk that fills the candidates; `top` tells whether a non-path node sits directly in a
// layer, and only those add their bounding box.
struct Builder {
  Cands& c;
  const doc::Document& d;
  const std::unordered_set<doc::NodeId>& excluded;
  bool outlines;

  void visit(const doc::Node& n, bool top) {
    // Hidden, locked or excluded nodes are skipped together with all their descendants.
    if (!n.visible || n.locked || excluded.count(n.id)) return;
    if (n.type == doc::NodeType::Layer) {
      // A layer's children count as top-level.
      for (const doc::NodePtr& ch : n.children) visit(*ch, true);
      return;
    }
    if (n.type == doc::NodeType::Path) {
      for (const doc::SubPath& sp : n.path.subpaths)
        for (const doc::Anchor& a : sp.anchors) c.add_point(a.p, CandKind::anchor);
      if (auto b = geom::path_bounds(n.path)) {
        c.add_box(*b);
        // Outlines are collected only with smart guides on, since only outline_snap reads them.
        if (outlines) c.add_outline(n.path, *b);
      }
      return;
    }
    // Nested non-path nodes add no box of their own, only the points of the paths inside them.
    if (top)
      if (auto b = geom::object_bounds(d, n, false)) c.add_box(*b);
    for (const doc::NodePtr& ch : n.children) visit(*ch, false);
  }
};

void build(Cands& c, const ToolContext& ctx, const std::vector<doc::NodeId>& excluded) {
  c.doc = ctx.doc;
  // At zoom 2 a 16-pixel cell is 8 document units.
  c.cell = kCellPx / std::max(ctx.zoom, 1e-9);
  if (!std::isfinite(c.cell) || c.cell <= 0) c.cell = kCellPx;
  // Without a document, or with both point snap and smart guides off, the candidates stay empty,
  // though doc and cell are already set.
  if (!ctx.doc || !(ctx.snap.point || ctx.snap.smart_guides)) return;
  const doc::Document& d = *ctx.doc;
  const std::unordered_set<doc::NodeId> ex(excluded.begin(), excluded.end());
  // A path gives its anchors (four, typically) and its box's five points.
  const std::size_t estimate = d.node_count() * 9 + d.artboards.size() * 5;
  c.points.reserve(estimate);
  c.point_cells.entries.reserve(estimate);
  for (const doc::Artboard& a : d.artboards) {
    c.add_point({a.x, a.y}, CandKind::artboard);
    c.add_point({a.x + a.width, a.y}, CandKind::artboard);
    c.add_point({a.x + a.width, a.y + a.height}, CandKind::artboard);
    c.add_point({a.x, a.y + a.height}, CandKind::artboard);
    c.add_point({a.x + a.width / 2, a.y + a.height / 2}, CandKind::artboard);
  }
  Builder b{c, d, ex, ctx.snap.smart_guides};
  for (const doc::NodePtr& layer : d.layers) b.visit(*layer, true);
  // Queries rely on the sorted order set here.
  c.point_cells.finish();
  c.outline_cells.finish();
  c.by_x.resize(c.points.size());
  for (std::uint32_t i = 0; i < c.by_x.size(); ++i) c.by_x[i] = i;
  c.by_y = c.by_x;
  // Indices ordered by coordinate so aligned() can binary-search a window.
  std::sort(c.by_x.begin(), c.by_x.end(), [&](auto a, auto b) { return c.points[a].p.x < c.points[b].p.x; });
  std::sort(c.by_y.begin(), c.by_y.end(), [&](auto a, auto b) { return c.points[a].p.y < c.points[b].p.y; });
}

// Visits the cells around p within r; false when there are too many to visit one by one.
template <class F>
bool for_cells(const Cands& c, Point p, double r, F&& f) {
  const std::int64_t x0 = cell_of(p.x - r, c.cell), x1 = cell_of(p.x + r, c.cell);
  const std::int64_t y0 = cell_of(p.y - r, c.cell), y1 = cell_of(p.y + r, c.cell);
  // More than 1024 cells, as when the query radius is large relative to the cell, returns false so
  // callers scan everything instead.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > 1024) return false;
  for (std::int64_t x = x0; x <= x1; ++x)
    for (std::int64_t y = y0; y <= y1; ++y) f(cell_key(x, y));
  return true;
}

// The nearest point candidate within r (anchors win ties), or -1.
long nearest_point(const Cands& c, Point p, double r) {
  long best = -1;
  // Squared distances avoid a square root; starting at r² admits only candidates within r.
  double bd = r * r;  // squared distances
  auto consider = [&](std::uint32_t i) {
    const double dx = c.points[i].p.x - p.x, dy = c.points[i].p.y - p.y, dd = dx * dx + dy * dy;
    if (dd > bd) return;
    // On an exact tie the current best stays unless the new kind ranks strictly lower.
    if (best >= 0 && dd == bd && c.points[i].kind >= c.points[static_cast<std::size_t>(best)].kind) return;
    bd = dd;
    best = i;
  };
  const bool bucketed = for_cells(c, p, r, [&](std::uint64_t key) { c.point_cells.each(key, consider); });
  if (!bucketed)
    for (std::uint32_t i = 0; i < c.points.size(); ++i) consider(i);
  return best;
}

// The segments whose control points' box comes within r of p, nearest first, at most
// kMaxSegsPerQuery of them, looking at no more than geom::kHitBudget segments.
std::vector<geom::Cubic> segments_near(const Cands& c, Point p, double r) {
  std::vector<std::uint32_t> found;
  const bool bucketed = for_cells(c, p, r, [&](std::uint64_t key) {
    c.outline_cells.each(key, [&](std::uint32_t i) { found.push_back(i); });
  });
  if (bucketed) {
    // An outline appears once per cell it covers, so the list is sorted and deduplicated after the
    // big outlines are added.
    found.insert(found.end(), c.big_outlines.begin(), c.big_outlines.end());
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  } else {
    // Fallback: every outline is checked.
    found.resize(c.outlines.size());
    for (std::uint32_t i = 0; i < found.size(); ++i) found[i] = i;
  }
  std::vector<std::pair<double, geom::Cubic>> near;
  // The budget counts segments examined across all outlines; once it reaches zero, the remaining
  // segments are skipped.
  std::size_t budget = geom::kHitBudget;
  for (std::uint32_t i : found) {
    const geom::Rect& b = c.outlines[i].box;
    // The distance from p to the box on each axis; a box farther than r on either axis is skipped.
    if (std::max({b.x0 - p.x, 0.0, p.x - b.x1}) > r || std::max({b.y0 - p.y, 0.0, p.y - b.y1}) > r) continue;
    for (const doc::SubPath& sp : c.outlines[i].path->subpaths)
      for (std::size_t k = 0, m = geom::segment_count(sp); k < m && budget > 0; ++k, --budget) {
        const geom::Cubic cu = geom::segment(sp, k);
        // Only the lower bound is computed here; each kept segment carries it for the ordering
        // below.
        const double lb = geom::distance_lower_bound(cu, p);
        if (lb <= r) near.push_back({lb, cu});
      }
  }
  const auto by_distance = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (near.size() > kMaxSegsPerQuery) {
    // Keeps the 256 segments with the smallest bounds before fully sorting them.
    std::nth_element(near.begin(), near.begin() + kMaxSegsPerQuery, near.end(), by_distance);
    near.resize(kMaxSegsPerQuery);
  }
  std::stable_sort(near.begin(), near.end(), by_distance);
  std::vector<geom::Cubic> out;
  out.reserve(near.size());
  for (auto& [lb, cu] : near) out.push_back(cu);
  return out;
}

// The direction of travel at t. Where the first derivative vanishes (a retracted handle at an
// end) the curve leaves along the second derivative and arrives against it.
Point direction(const geom::Cubic& c, double t) {
  Point d = geom::derivative(c, t);
  // A retracted handle makes the first derivative vanish at that end.
  if (std::hypot(d.x, d.y) < 1e-9) {
    d = geom::second_derivative(c, t);
    if (t > 0.5) d = {-d.x, -d.y};
  }
  const double l = std::hypot(d.x, d.y);
  if (l < 1e-12) return {0, 0};
  return {d.x / l, d.y / l};
}

// Parameters where f changes sign, from kSamples even steps refined by bisection.
template <class F>
void roots(F&& f, std::vector<double>& out) {
  // A sample that is exactly zero is pushed as a root; an interval that changes sign is halved 50
  // times, from a width of 1/24.
  std::array<double, kSamples + 1> v{};
  for (int i = 0; i <= kSamples; ++i) v[i] = f(static_cast<double>(i) / kSamples);
  for (int i = 0; i <= kSamples; ++i) {
    if (v[i] == 0) {
      out.push_back(static_cast<double>(i) / kSamples);
      continue;
    }
    // An interval ending in an exact zero is skipped, since that sample is pushed on its own.
    if (i == kSamples || v[i + 1] == 0 || (v[i] < 0) == (v[i + 1] < 0)) continue;
    double lo = static_cast<double>(i) / kSamples, hi = static_cast<double>(i + 1) / kSamples, flo = v[i];
    for (int k = 0; k < 50; ++k) {
      const double mid = (lo + hi) / 2, fm = f(mid);
      if ((fm < 0) == (flo < 0)) lo = mid, flo = fm;
      else hi = mid;
    }
    out.push_back((lo + hi) / 2);
  }
}

// The point of the segment nearest to p; a straight one's exactly (the search in the curve
// parameter is only as exact as its step times the length).
Point nearest_on(const geom::Cubic& c, Point p) {
  // A straight segment is projected onto its chord and clamped: a (0,0), b (10,0), p (15,3) gives
  // t 1.5, clamped to 1, so (10,0).
  if (c.straight) {
    const Point a = c.p[0], b = c.p[3];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    if (l2 < 1e-24) return a;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
    return {a.x + t * dx, a.y + t * dy};
  }
  return geom::nearest_on_segment(c, p, geom::kCommandAccuracy).point;
}

struct Pick {
  Point p;
  // Infinite distance with a null label means nothing is picked yet.
  double d = std::numeric_limits<double>::infinity();
  const char* label = nullptr;
};

// Takes q only within r of the pointer and strictly closer than the current pick.
void consider(Pick& best, Point q, Point p, double r, const char* label) {
  if (!finite(q)) return;
  const double dd = dist(q, p);
  if (dd <= r && dd < best.d) best = {q, dd, label};
}

// The candidate on the outlines near p: tangent or perpendicular points from `origin` first,
// else the nearest point of a path.
std::optional<Snapped> outline_snap(const ToolContext& ctx, const Cands& c, Point p, double r,
                                    std::optional<Point> origin) {
  const auto near = segments_near(c, p, r);
  if (near.empty()) return std::nullopt;
  Pick special, on_path;
  std::vector<double> ts;
  for (const geom::Cubic& cu : near) {
    if (origin && finite(*origin)) {
      const Point o = *origin;
      // A tangent point is where the line from the origin runs along the curve, so the cross
      // product is zero. Straight segments are skipped for this.
      if (ctx.snap.tangent && !cu.straight) {
        ts.clear();
        roots([&](double t) {
          const Point q = geom::eval(cu, t), d = direction(cu, t);
          return (q.x - o.x) * d.y - (q.y - o.y) * d.x;
        }, ts);
        for (double t : ts) consider(special, geom::eval(cu, t), p, r, "tangent");
      }
      // A perpendicular point is where the line from the origin meets the curve at a right angle,
      // so the dot product is zero.
      if (ctx.snap.perpendicular) {
        ts.clear();
        roots([&](double t) {
          const Point q = geom::eval(cu, t), d = direction(cu, t);
          return (q.x - o.x) * d.x + (q.y - o.y) * d.y;
        }, ts);
        for (double t : ts) consider(special, geom::eval(cu, t), p, r, "perpendicular");
      }
    }
    consider(on_path, nearest_on(cu, p), p, r, "path");
  }
  // A tangent or perpendicular point wins over the nearest path point even when it is farther from
  // the pointer.
  const Pick& best = special.label ? special : on_path;
  if (!best.label) return std::nullopt;
  Snapped s;
  s.p = best.p;
  s.snapped = true;
  s.label = best.label;
  return s;
}

// The candidate nearest to `v` along one axis within r (ties: the one nearest along the other).
long aligned(const Cands& c, const std::vector<std::uint32_t>& sorted, bool x_axis, Point p, double r) {
  auto coord = [&](std::uint32_t i) { return x_axis ? c.points[i].p.x : c.points[i].p.y; };
  auto other = [&](std::uint32_t i) { return x_axis ? c.points[i].p.y : c.points[i].p.x; };
  const double v = x_axis ? p.x : p.y, w = x_axis ? p.y : p.x;
  // Binary search to the first candidate at v - r; the scan stops past v + r or after
  // kMaxAlignScan candidates.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), v - r,
                             [&](std::uint32_t i, double key) { return coord(i) < key; });
  long best = -1;
  double bd = 0, bo = 0;
  for (std::size_t n = 0; it != sorted.end() && coord(*it) <= v + r && n < kMaxAlignScan; ++it, ++n) {
    const double dd = std::abs(coord(*it) - v), od = std::abs(other(*it) - w);
    if (best < 0 || dd < bd || (dd == bd && od < bo)) best = *it, bd = dd, bo = od;
  }
  return best;
}

std::optional<Snapped> align_snap(const Cands& c, Point p, double r) {
  // The axes snap independently; when both match, the point lands where the two alignments cross.
  const long ix = aligned(c, c.by_x, true, p, r), iy = aligned(c, c.by_y, false, p, r);
  if (ix < 0 && iy < 0) return std::nullopt;
  Snapped s;
  s.p = p;
  if (ix >= 0) s.p.x = c.points[static_cast<std::size_t>(ix)].p.x;
  if (iy >= 0) s.p.y = c.points[static_cast<std::size_t>(iy)].p.y;
  // Each guide runs from the aligned candidate to the snapped point.
  if (ix >= 0) s.guides.push_back({c.points[static_cast<std::size_t>(ix)].p, s.p});
  if (iy >= 0) s.guides.push_back({c.points[static_cast<std::size_t>(iy)].p, s.p});
  s.snapped = true;
  s.label = "align";
  return s;
}

Snapped art_snap(const ToolContext& ctx, const Cands& c, Point p, std::optional<Point> origin) {
  Snapped none;
  none.p = p;
  // Tolerances are in screen pixels and divided by zoom into document units.
  const double z = std::max(ctx.zoom, 1e-9);
  double point_px = 0;
  // The point tolerance is the larger of the enabled tolerances; a non-finite one gives 0.
  if (ctx.snap.point) point_px = std::max(point_px, ctx.snap_to_point_tolerance);
  if (ctx.snap.smart_guides) point_px = std::max(point_px, ctx.snapping_tolerance);
  const double point_tol = std::isfinite(point_px) ? std::max(point_px, 0.0) / z : 0;
  const long i = nearest_point(c, p, point_tol);
  if (i >= 0) {
    Snapped s;
    s.p = c.points[static_cast<std::size_t>(i)].p;
    s.snapped = true;
    s.label = kind_label(c.points[static_cast<std::size_t>(i)].kind);
    return s;
  }
  // Without smart guides only point snapping applies.
  if (!ctx.snap.smart_guides) return none;
  const double smart_tol = std::isfinite(ctx.snapping_tolerance) ? std::max(ctx.snapping_tolerance, 0.0) / z : 0;
  if (auto s = outline_snap(ctx, c, p, smart_tol, origin)) return *s;
  if (auto s = align_snap(c, p, smart_tol)) return *s;
  return none;
}

}  // namespace

SnapCache::SnapCache() = default;
SnapCache::~SnapCache() = default;

// The exclusions are sorted so their order does not force a rebuild. The returned reference stays
// valid until a later get rebuilds the data.
const SnapCache::Candidates& SnapCache::get(const ToolContext& ctx, const std::vector<doc::NodeId>& excluded) {
  Key k{ctx.doc.get(), excluded, ctx.zoom, ctx.rotation, ctx.snap};
  std::sort(k.excluded.begin(), k.excluded.end());
  if (!data_ || !(k == key_)) {
    data_ = std::make_unique<Candidates>();
    build(*data_, ctx, k.excluded);
    key_ = std::move(k);
    ++builds_;
  }
  return *data_;
}

// Defaults of 72 spacing and 8 subdivisions give 9. Subdivisions are floored and raised to at
// least 1: spacing 100 with 4.7 gives 25.
double grid_step(const doc::Document& d) {
  double spacing = 72, subdivisions = 8;
  if (const Json* it = d.fields.find("grid"); it && it->is_object()) {
    const Json& g = *it;
    if (auto s = g.find("spacing"); s != g.end() && s->is_number() && std::isfinite(s->get<double>()) &&
                                    s->get<double>() > 0)
      spacing = s->get<double>();
    if (auto s = g.find("subdivisions"); s != g.end() && s->is_number() && std::isfinite(s->get<double>()))
      subdivisions = std::floor(s->get<double>());
  }
  return spacing / std::max(subdivisions, 1.0);
}

Snapped snap_point(const ToolContext& ctx, Point p, const std::vector<doc::NodeId>& excluded,
                   std::optional<Point> origin, Constraint c, double step_deg) {
  Snapped s;
  s.p = p;
  if (finite(p)) {
    // Pixel snapping wins over the grid, and both win over art snapping.
    if (ctx.snap.pixel) {
      s.p = {std::round(p.x), std::round(p.y)};
      s.snapped = true;
    } else if (ctx.snap.grid) {
      // With no document, the default step of 9 applies.
      const double step = ctx.doc ? grid_step(*ctx.doc) : 72.0 / 8;
      s.p = {std::round(p.x / step) * step, std::round(p.y / step) * step};
      s.snapped = true;
    } else if ((ctx.snap.point || ctx.snap.smart_guides) && ctx.doc) {
      if (ctx.snap_cache) {
        s = art_snap(ctx, ctx.snap_cache->get(ctx, excluded), p, origin);
      } else {
        // With no shared cache a temporary one is built for this call alone.
        SnapCache local;
        s = art_snap(ctx, local.get(ctx, excluded), p, origin);
      }
    }
  }
  // The constraint is applied after snapping, so it can move the point off a snapped position.
  if (origin && c != Constraint::none) {
    const Point before = s.p;
    s.p = c == Constraint::square ? constrain_square(*origin, s.p)
                                  : constrain_angle(*origin, s.p, step_deg, ctx.constrain_angle, ctx.rotation);
    // The snap no longer describes a point the constraint moved.
    if (dist(before, s.p) > 1e-9) {
      s.snapped = false;
      s.label.clear();
      s.guides.clear();
    }
  }
  return s;
}

// Moves p onto the diagonal through o: o (0,0), p (3,-5) gives (5,-5). A zero dx or dy takes the
// sign of that zero.
Point constrain_square(Point o, Point p) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double m = std::max(std::abs(dx), std::abs(dy));
  return {o.x + std::copysign(m, dx), o.y + std::copysign(m, dy)};
}

// Keeps the distance and rounds the angle to base + k·step. With base 0, step 45 and no rotation,
// p (10,-3) from (0,0) is at about 16.7 degrees, so it rounds to 0 and becomes (10.44, 0).
Point constrain_angle(Point o, Point p, double step_deg, double base_deg, double view_rotation) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double len = std::hypot(dx, dy);
  // A zero or non-finite length or step leaves the point unchanged.
  if (!(len >= 1e-9) || !std::isfinite(len) || !(step_deg > 0) || !std::isfinite(step_deg)) return p;
  constexpr double deg = std::numbers::pi / 180;
  const double b = normalise_angle(base_deg);
  const double rot = std::isfinite(view_rotation) ? view_rotation : 0;
  // On screen the view turns the art clockwise, which takes its angle from counter-clockwise ones.
  const double theta = std::atan2(-dy, dx) / deg - rot;
  const double phi = b + step_deg * std::round((theta - b) / step_deg) + rot;
  return {o.x + len * std::cos(phi * deg), o.y - len * std::sin(phi * deg)};
}

// Presets are percentages; print size scales by 96/72. At zoom 1 without print size, p is 100:
// zooming in gives 1.5 and zooming out gives 0.6667. The 0.01 margin keeps a zoom sitting on a
// preset from choosing that same preset. Past either end, target stays the outermost preset.
double zoom_step(double zoom, bool in, bool print_size) {
  static constexpr double kPresets[] = {3.13, 4.17, 6.25, 8.33, 12.5, 16.67, 25,   33.33, 50,
                                        66.67, 100, 150, 200, 300, 400, 600, 800, 1200,
                                        1600, 2400, 3200, 4800, 6400, 12800, 25600, 64000};
  const double f = print_size ? 96.0 / 72.0 : 1.0;
  // An unusable zoom returns 100% of the print factor, clamped.
  if (!std::isfinite(zoom) || zoom <= 0) return std::clamp(f, kToolMinZoom, kToolMaxZoom);
  const double p = zoom / f * 100;
  double target = in ? kPresets[std::size(kPresets) - 1] : kPresets[0];
  if (in) {
    for (double q : kPresets)
      if (q > p + 0.01) {
        target = q;
        break;
      }
  } else {
    for (auto it = std::rbegin(kPresets); it != std::rend(kPresets); ++it)
      if (*it < p - 0.01) {
        target = *it;
        break;
      }
  }
  return std::clamp(target / 100 * f, kToolMinZoom, kToolMaxZoom);
}

}  // namespace pellix::tools
