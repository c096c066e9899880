/*
 * Tests the tool geometry helpers and the snapping query: zoom presets, the anchor hit radius, the
 * angle and square constraints, and snap_point with its cache. The helpers build paths straight
 * into a Session's document by copying it and swapping the copy in. Because of that, a ToolContext
 * made before a later add_path keeps the older document until its doc is reassigned. context()
 * starts every test with Snap to Point and Smart Guides off, so each test turns on only the snaps
 * it checks.
 */
#include "tools/snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "../engine/test_util.h"
#include "doc/document.h"

namespace pellix::tools {
namespace {

using engine::Session;
using test::ok;

// Multiplies the radius to place each handle of circle() along the tangent at its anchor, so the
// four smooth anchors trace a closed round outline.
constexpr double kKappa = 0.5522847498307936;

// Turns an angle in degrees, counter-clockwise from the positive x axis, and a length into an
// offset. For example, polar(90, 80) is (0, -80), because y grows downward.
Point polar(double deg, double len) {
  const double a = deg * std::numbers::pi / 180;
  return {len * std::cos(a), -len * std::sin(a)};  // counter-clockwise on screen, y down
}

// Inverse of polar: atan2 on the negated y difference gives degrees in (-180, 180], so the tests
// compare angles modulo 360.
double angle_of(Point o, Point p) { return std::atan2(-(p.y - o.y), p.x - o.x) * 180 / std::numbers::pi; }

// Puts a path on the first layer, outside the undo history.
doc::NodeId add_path(Session& s, const doc::SubPath& sp) {
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto n = std::make_shared<doc::Node>();
  n->id = d->allocate_id().value();
  n->type = doc::NodeType::Path;
  n->path.subpaths = {sp};
  auto id = d->insert((*d->layers.begin())->id, SIZE_MAX, n);
  EXPECT_TRUE(id.ok());
  s.active_document()->doc = d;
  return *id;
}

// Each anchor has both handles on its own point, so every segment is straight.
doc::SubPath polyline(std::vector<Point> pts, bool closed = false) {
  doc::SubPath sp;
  for (Point p : pts) sp.anchors.push_back({p, p, p, doc::AnchorKind::Corner});
  sp.closed = closed;
  return sp;
}

// Anchors run left, top, right, bottom around c, with handles kKappa × r along each tangent. With
// y pointing down, the top anchor is at c.y - r.
doc::SubPath circle(Point c, double r) {
  doc::SubPath sp;
  const double k = kKappa * r;
  sp.anchors = {
      {{c.x - r, c.y}, {c.x - r, c.y + k}, {c.x - r, c.y - k}, doc::AnchorKind::Smooth},
      {{c.x, c.y - r}, {c.x - k, c.y - r}, {c.x + k, c.y - r}, doc::AnchorKind::Smooth},
      {{c.x + r, c.y}, {c.x + r, c.y - k}, {c.x + r, c.y + k}, doc::AnchorKind::Smooth},
      {{c.x, c.y + r}, {c.x + k, c.y + r}, {c.x - k, c.y + r}, doc::AnchorKind::Smooth},
  };
  sp.closed = true;
  return sp;
}

// The snap options are reset to their defaults and then point and smart-guide snapping are
// switched off.
ToolContext context(Session& s) {
  ToolContext ctx;
  ctx.doc = s.active_document()->doc;
  ctx.selection = s.active_document()->selection;
  ctx.snap = {};
  ctx.snap.point = false;
  ctx.snap.smart_guides = false;
  return ctx;
}

TEST(ZoomStep, PresetsWithTheirMargin) {
  struct Case {
    double zoom;
    bool in, print;
    double want;
  };
  // The print cases are scaled by f. So f, which is 100 % at printed size, steps in to 1.5 f =
  // 2.0. The top end, 640, is not scaled, but the bottom end is.
  const double f = 96.0 / 72.0;
  const Case cases[] = {
      {1.0, true, false, 1.5},        {0.9998, true, false, 1.0},    {0.99995, true, false, 1.5},
      {1.0, false, false, 0.6667},    {0.0313, false, false, 0.0313}, {640, true, false, 640},
      {0.05, true, false, 0.0625},    {7, false, false, 6},           {f, true, true, 2.0},
      {f, false, true, 0.6667 * f},   {640, true, true, 640},         {0.0313, false, true, 0.0313 * f},
  };
  // At 1.0, zooming in goes to 1.5 and out to 0.6667. 0.9998 is far enough below 1.0 to step up to
  // it, while 0.99995 counts as 1.0 and steps past it. 640 and 0.0313 are the ends of the range
  // and stay where they are.
  for (const Case& c : cases)
    EXPECT_NEAR(zoom_step(c.zoom, c.in, c.print), c.want, 1e-9) << c.zoom << (c.in ? " in" : " out");
}

TEST(ZoomStep, NonFiniteZoomStepsToActualSize) {
  // NaN, infinity and a negative zoom all step to 1.0, whichever way the step goes.
  EXPECT_EQ(zoom_step(std::numeric_limits<double>::quiet_NaN(), true, false), 1.0);
  EXPECT_EQ(zoom_step(std::numeric_limits<double>::infinity(), false, false), 1.0);
  EXPECT_EQ(zoom_step(-2, true, false), 1.0);
}

TEST(AnchorHitRadius, PenFloorScaledByZoom) {
  ToolContext ctx;
  ctx.zoom = 2;
  // With the third argument true, the radius comes out as 5, where the same inputs otherwise give
  // 4.5. doc_length divides pixels by the zoom, so 5 px at 200 % is 2.5 pt.
  const double r = anchor_hit_radius_px(3, 3, true);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(ctx.doc_length(r), 2.5);
  EXPECT_EQ(anchor_hit_radius_px(3, 3), 4.5);
}

TEST(ConstrainAngle, StepsFromTheBaseAngle) {
  struct Case {
    double drag, step, base, rotation, want;
  };
  const Case cases[] = {
      {70, 45, 30, 0, 75},     // the preference's base angle
      {70, 45, 390, 0, 75},    // the base is normalised first
      {21.8, 45, 0, 0, 0},     {42, 45, 0, 0, 45},    {-100, 45, 0, 0, -90},
      {170, 90, 0, 0, 180},    {10, 15, 0, 0, 15},
      // The view turned 90° clockwise: 160° in the document shows at 70° on screen, which goes
      // to 90° on screen, 180° in the document.
      {160, 45, 0, 90, 180},
  };
  const Point o{50, 60};
  for (const Case& c : cases) {
    // Each case drags 80 pt at the given angle and expects the nearest base + n × step. With base
    // 30 and step 45, 70° goes to 75°. With base 0, 21.8° goes to 0°, 42° to 45° and -100° to
    // -90°.
    const Point d = polar(c.drag, 80);
    const Point p = constrain_angle(o, {o.x + d.x, o.y + d.y}, c.step, c.base, c.rotation);
    // The constraint only turns the vector; its 80 pt length must survive.
    EXPECT_NEAR(std::hypot(p.x - o.x, p.y - o.y), 80, 1e-9) << c.drag;
    // std::remainder folds the difference into [-180, 180], so -90 and 270 compare as equal.
    const double got = angle_of(o, p), diff = std::remainder(got - c.want, 360.0);
    EXPECT_NEAR(diff, 0, 1e-9) << c.drag << " → " << got;
  }
}

TEST(ConstrainAngle, ShortVectorsAndBadStepsLeftAlone) {
  // A 1e-10 vector has no usable direction, and a zero or NaN step gives no set of angles. In each
  // case the point is returned exactly as given.
  EXPECT_EQ(constrain_angle({1, 1}, {1, 1 + 1e-10}, 45, 0), (Point{1, 1 + 1e-10}));
  EXPECT_EQ(constrain_angle({0, 0}, {3, 4}, 0, 0), (Point{3, 4}));
  EXPECT_EQ(constrain_angle({0, 0}, {3, 4}, std::numeric_limits<double>::quiet_NaN(), 0), (Point{3, 4}));
}

TEST(ConstrainSquare, LargerSideKeepsEachSign) {
  // The larger of |dx| and |dy| becomes both sides, each keeping its sign. From (10, 10) to (40,
  // 0), dx 30 and dy -10 become 30 and -30, which gives (40, -20).
  EXPECT_EQ(constrain_square({10, 10}, {40, 0}), (Point{40, -20}));
  EXPECT_EQ(constrain_square({10, 10}, {5, 60}), (Point{-40, 60}));
  EXPECT_EQ(constrain_square({0, 0}, {-3, -7}), (Point{-7, -7}));
}

TEST(SnapPoint, PixelThenGridThenArt) {
  Session s;
  ok(s, "file.new");
  add_path(s, polyline({{13.2, 5.1}, {60, 60}}));
  ToolContext ctx = context(s);
  ctx.snap.point = true;

  ctx.snap.pixel = true;
  ctx.snap.grid = true;
  // With pixel and grid both on, (10.4, 20.6) rounds to whole points (10, 21) rather than to the 9
  // pt grid, so pixel snapping is tried first.
  Snapped r = snap_point(ctx, {10.4, 20.6});
  EXPECT_EQ(r.p, (Point{10, 21}));
  EXPECT_TRUE(r.snapped);

  // The default grid: 72 pt in 8 subdivisions.
  ctx.snap.pixel = false;
  // Grid cells are 72 / 8 = 9 pt. 13 / 9 ≈ 1.44 and 5 / 9 ≈ 0.56 both round to one cell, giving
  // (9, 9). -14 / 9 ≈ -1.56 goes to -18 and 4.4 / 9 ≈ 0.49 goes to 0.
  EXPECT_EQ(snap_point(ctx, {13, 5}).p, (Point{9, 9}));
  EXPECT_EQ(snap_point(ctx, {-14, 4.4}).p, (Point{-18, 0}));

  ctx.snap.grid = false;
  // With only art left, (13, 5) is 0.22 pt from the path's first anchor, inside the 2 px Snap to
  // Point tolerance at 100 %.
  r = snap_point(ctx, {13, 5});
  EXPECT_EQ(r.p, (Point{13.2, 5.1}));
  EXPECT_EQ(r.label, "anchor");
}

TEST(SnapPoint, GridStepFromTheDocument) {
  Session s;
  ok(s, "file.new");
  struct Case {
    Json grid;
    double step;
  };
  // grid_step is spacing / subdivisions. Subdivisions are raised to at least 1 and default to 8.
  // Spacing falls back to 72 when it isn't a positive number: "wide" with -3 gives 72 / 1, -5 with
  // 2 gives 72 / 2, and a non-object field gives 72 / 8.
  const Case cases[] = {
      {{{"spacing", 100}, {"subdivisions", 4}}, 25},
      {{{"spacing", 30}, {"subdivisions", 0}}, 30},  // at least one subdivision
      {{{"spacing", 30}}, 30.0 / 8},
      {{{"spacing", "wide"}, {"subdivisions", -3}}, 72},
      {{{"spacing", -5}, {"subdivisions", 2}}, 36},
      {Json("grid"), 9},
  };
  for (const Case& c : cases) {
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    d->fields.set("grid", c.grid);
    EXPECT_DOUBLE_EQ(grid_step(*d), c.step) << c.grid.dump();
    ToolContext ctx = context(s);
    ctx.doc = d;
    ctx.snap.grid = true;
    // 2.4 and -0.6 cells round to 2 and -1 cells, which checks that snap_point uses the same step.
    const Snapped r = snap_point(ctx, {c.step * 2.4, -c.step * 0.6});
    EXPECT_NEAR(r.p.x, c.step * 2, 1e-9);
    EXPECT_NEAR(r.p.y, -c.step, 1e-9);
  }
}

TEST(SnapPoint, AnchorWithinToleranceScaledByZoom) {
  Session s;
  ok(s, "file.new");
  add_path(s, polyline({{100, 100}, {200, 130}}));
  struct Case {
    double zoom, x;
    bool snaps;
  };
  // Snap to Point: 2 px.
  const Case cases[] = {
      {1, 101.5, true}, {1, 102.5, false}, {2, 100.8, true}, {2, 101.5, false}, {0.5, 103.5, true}, {0.5, 104.5, false},
  };
  // The 2 px tolerance is divided by the zoom. At 100 % it is 2 pt, so 1.5 snaps and 2.5 does not.
  // At 200 % it is 1 pt: 0.8 snaps, 1.5 does not. At 50 % it is 4 pt: 3.5 snaps, 4.5 does not.
  for (const Case& c : cases) {
    ToolContext ctx = context(s);
    ctx.snap.point = true;
    ctx.zoom = c.zoom;
    const Snapped r = snap_point(ctx, {c.x, 100});
    EXPECT_EQ(r.snapped, c.snaps) << c.zoom << " " << c.x;
    EXPECT_EQ(r.p, (c.snaps ? Point{100, 100} : Point{c.x, 100}));
    EXPECT_EQ(r.label, c.snaps ? "anchor" : "");
  }
}

TEST(SnapPoint, ExcludedHiddenAndLockedArtIsNotSnappedTo) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId moved = add_path(s, polyline({{100, 100}, {200, 130}}));
  ToolContext ctx = context(s);
  ctx.snap.point = true;
  EXPECT_TRUE(snap_point(ctx, {101, 100}).snapped);
  // The third argument lists nodes left out of the candidates; leaving out the path's own id
  // leaves nothing within reach.
  EXPECT_FALSE(snap_point(ctx, {101, 100}, {moved}).snapped);

  for (bool hide : {true, false}) {
    auto d = std::make_shared<doc::Document>(*ctx.doc);
    // The node is copied, one flag is changed, and the copy is swapped into a copied document, so
    // ctx's document stays as it was for the next pass.
    auto n = std::make_shared<doc::Node>(*d->find(moved));
    if (hide) n->visible = false;
    else n->locked = true;
    ASSERT_TRUE(d->replace(moved, n).ok());
    ToolContext c2 = ctx;
    c2.doc = d;
    EXPECT_FALSE(snap_point(c2, {101, 100}).snapped) << (hide ? "hidden" : "locked");
  }
}

TEST(SnapPoint, BoundsCentresAndArtboardCorners) {
  Session s;
  ok(s, "file.new");
  add_path(s, polyline({{100, 100}, {200, 100}, {200, 140}, {100, 140}}, true));
  ToolContext ctx = context(s);
  ctx.snap.point = true;
  // (151, 119) is 1.4 pt from the rectangle's bounds centre (150, 120) and far from every anchor,
  // so it snaps to the centre, labelled "center".
  Snapped r = snap_point(ctx, {151, 119});
  EXPECT_EQ(r.p, (Point{150, 120}));
  EXPECT_EQ(r.label, "center");
  const doc::Artboard& ab = ctx.doc->artboards.at(0);
  // A point one unit inside the artboard's bottom-right corner horizontally and one beyond it
  // vertically still snaps to that corner.
  r = snap_point(ctx, {ab.x + ab.width - 1, ab.y + ab.height + 1});
  EXPECT_EQ(r.p, (Point{ab.x + ab.width, ab.y + ab.height}));
  EXPECT_EQ(r.label, "artboard");
}

TEST(SnapPoint, SmartGuidesOutlinesTangentsAndPerpendiculars) {
  Session s;
  ok(s, "file.new");
  add_path(s, circle({200, 200}, 50));
  add_path(s, polyline({{300, 300}, {420, 300}}));
  ToolContext ctx = context(s);
  ctx.snap.smart_guides = true;  // 4 px

  // From (200, 100), 100 pt above the centre, the tangents touch at 60° either side of the top.
  Snapped r = snap_point(ctx, {244, 176}, {}, Point{200, 100});
  EXPECT_EQ(r.label, "tangent");
  EXPECT_NEAR(r.p.x, 200 + 50 * std::sin(std::numbers::pi / 3), 0.05);
  EXPECT_NEAR(r.p.y, 175, 0.05);

  // With tangents off, the same query lands on the nearest point of the outline instead.
  ctx.snap.tangent = false;
  r = snap_point(ctx, {244, 176}, {}, Point{200, 100});
  EXPECT_EQ(r.label, "path");

  // The foot of the perpendicular from (350, 250) to the segment along y = 300 is (350, 300), 2.2
  // pt from the query.
  r = snap_point(ctx, {351, 302}, {}, Point{350, 250});
  EXPECT_EQ(r.label, "perpendicular");
  EXPECT_NEAR(r.p.x, 350, 1e-6);
  EXPECT_NEAR(r.p.y, 300, 1e-6);

  ctx.snap.perpendicular = false;
  // Without perpendiculars, the nearest point on the segment is straight below the query, at (351,
  // 300).
  r = snap_point(ctx, {351, 302}, {}, Point{350, 250});
  EXPECT_EQ(r.label, "path");
  EXPECT_NEAR(r.p.x, 351, 1e-3);
  EXPECT_NEAR(r.p.y, 300, 1e-9);

  // Not near anything but in line with the end of the segment.
  r = snap_point(ctx, {421.5, 500});
  EXPECT_EQ(r.label, "align");
  EXPECT_EQ(r.p, (Point{420, 500}));
  ASSERT_EQ(r.guides.size(), 1u);
  EXPECT_EQ(r.guides[0].first, (Point{420, 300}));
  EXPECT_EQ(r.guides[0].second, (Point{420, 500}));

  // Smart Guides off: only Snap to Point, which knows no outlines.
  ctx.snap.smart_guides = false;
  ctx.snap.point = true;
  // (330, 301) lies 1 pt from the segment's outline but 30 pt from its nearest anchor, so Snap to
  // Point alone finds nothing.
  EXPECT_FALSE(snap_point(ctx, {330, 301}).snapped);
}

TEST(SnapPoint, LongOutlinesAndHugeTolerances) {
  Session s;
  ok(s, "file.new");
  add_path(s, polyline({{-3000, 500}, {3000, 500}}));
  ToolContext ctx = context(s);
  ctx.snap.smart_guides = true;
  // At 800 % the segment spans thousands of cells of the candidate grid.
  ctx.zoom = 8;
  // At zoom 8, the 4 px tolerance is 0.5 pt, so a point 0.4 pt off the line snaps onto it at the
  // same x.
  Snapped r = snap_point(ctx, {1000.3, 500.4});
  EXPECT_EQ(r.label, "path");
  EXPECT_NEAR(r.p.x, 1000.3, 1e-3);
  EXPECT_NEAR(r.p.y, 500, 1e-9);
  EXPECT_FALSE(snap_point(ctx, {1000.3, 500.6}).snapped);  // 4.8 px away
  // A tolerance far beyond the grid's reach searches everything.
  ctx.zoom = 1;
  // At 100 %, 1e7 px reaches (1000, 9000), which is 8500 pt from the segment.
  ctx.snapping_tolerance = 1e7;
  r = snap_point(ctx, {1000, 9000});
  EXPECT_TRUE(r.snapped);
  ctx.snapping_tolerance = std::numeric_limits<double>::infinity();
  ctx.snap_to_point_tolerance = std::numeric_limits<double>::quiet_NaN();
  // With the smart-guide tolerance infinite and the point tolerance NaN, nothing snaps, however
  // close the art.
  EXPECT_FALSE(snap_point(ctx, {1000, 9000}).snapped);
}

TEST(SnapPoint, ConstraintAppliedAfterSnapping) {
  Session s;
  ok(s, "file.new");
  ToolContext ctx = context(s);
  ctx.constrain_angle = 30;
  const Point o{0, 0};
  // The constrain_angle field acts as the base angle: a 70° drag from the origin comes to 75°, as
  // in the base 30 case above.
  Snapped r = snap_point(ctx, polar(70, 50), {}, o, Constraint::angular);
  EXPECT_NEAR(angle_of(o, r.p), 75, 1e-9);
  ctx.snap.pixel = true;
  // With pixel snapping and the square constraint together, both sides come out as 21, with their
  // signs kept.
  r = snap_point(ctx, {10.4, 20.6}, {}, Point{0, 0}, Constraint::square);
  EXPECT_EQ(r.p, (Point{21, 21}));
}

TEST(SnapPoint, NonFinitePointComesBackUnchanged) {
  Session s;
  ok(s, "file.new");
  ToolContext ctx = context(s);
  ctx.snap.point = ctx.snap.smart_guides = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN point with a NaN origin comes back as given and unsnapped, even with point and smart
  // guides on.
  const Snapped r = snap_point(ctx, {nan, 5}, {}, Point{nan, 0});
  EXPECT_TRUE(std::isnan(r.p.x));
  EXPECT_FALSE(r.snapped);
  ctx.doc = nullptr;
  // With a null document, the input point is returned unchanged.
  EXPECT_EQ(snap_point(ctx, {3, 4}).p, (Point{3, 4}));
}

TEST(SnapCache, BuiltOnceUntilSomethingChanges) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = add_path(s, polyline({{100, 100}, {200, 130}}));
  SnapCache cache;
  ToolContext ctx = context(s);
  ctx.snap.point = true;
  // The cache is reached through ctx.snap_cache; builds() counts how often its candidates have
  // been gathered.
  ctx.snap_cache = &cache;
  auto query = [&](std::vector<doc::NodeId> ex = {}) { return snap_point(ctx, {101, 100}, ex); };
  EXPECT_TRUE(query().snapped);
  // A second identical query reuses the candidates.
  EXPECT_TRUE(query().snapped);
  EXPECT_EQ(cache.builds(), 1u);

  // Zoom, rotation, the excluded ids and the snap options each force a rebuild when changed.
  // Repeating the same exclusion reuses the last build.
  ctx.zoom = 2;
  query();
  EXPECT_EQ(cache.builds(), 2u);
  ctx.rotation = 15;
  query();
  EXPECT_EQ(cache.builds(), 3u);
  EXPECT_FALSE(query({id}).snapped);
  EXPECT_EQ(cache.builds(), 4u);
  query({id});
  EXPECT_EQ(cache.builds(), 4u);
  ctx.snap.tangent = false;
  query({id});
  EXPECT_EQ(cache.builds(), 5u);

  // A new document version (a moved anchor) is a new set of candidates.
  const doc::NodeId other = add_path(s, polyline({{300, 300}, {301, 350}}));
  // add_path swapped in a new document, so ctx must be pointed at it. The new version alone causes
  // the sixth build, and (300.5, 300.5) snaps to the new anchor.
  ctx.doc = s.active_document()->doc;
  EXPECT_EQ(snap_point(ctx, {300.5, 300.5}).p, (Point{300, 300}));
  EXPECT_EQ(cache.builds(), 6u);
  (void)other;
  // Pixel and grid snaps don't consult it.
  ctx.snap.pixel = true;
  // With pixel snapping on, the query builds nothing, so the count stays at six.
  query();
  EXPECT_EQ(cache.builds(), 6u);
}

}  // namespace
}  // namespace pellix::tools
