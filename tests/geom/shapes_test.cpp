#include "geom/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/live_shape.h"
#include "geom/bounds.h"
#include "geom/curve.h"
#include "geom/live_outline.h"

namespace pellix::geom {
namespace {

using doc::AnchorKind;
using doc::PathData;

constexpr double kEps = 1e-9;

#define EXPECT_PT(p, X, Y)            \
  do {                                \
    EXPECT_NEAR((p).x, (X), kEps);    \
    EXPECT_NEAR((p).y, (Y), kEps);    \
  } while (0)

double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
int total_anchors(const PathData& p) {
  int n = 0;
  for (const auto& sp : p.subpaths) n += static_cast<int>(sp.anchors.size());
  return n;
}

TEST(Shapes, EllipseOfABoxHasItsAnchorsAndHandlesExactly) {
  const PathData p = ellipse_path(0, 0, 100, 50);
  ASSERT_EQ(p.subpaths.size(), 1u);
  const auto& a = p.subpaths[0].anchors;
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(p.subpaths[0].closed);
  const double kx = 50 * kKappa, ky = 25 * kKappa;
  // Left, top, right, bottom; `in` on the side of the previous anchor.
  EXPECT_PT(a[0].p, 0, 25);
  EXPECT_PT(a[0].in, 0, 25 + ky);
  EXPECT_PT(a[0].out, 0, 25 - ky);
  EXPECT_NEAR(a[0].in.y, 38.80711874576984, 1e-12);
  EXPECT_NEAR(a[0].out.y, 11.19288125423016, 1e-12);
  EXPECT_PT(a[1].p, 50, 0);
  EXPECT_PT(a[1].in, 50 - kx, 0);
  EXPECT_PT(a[1].out, 50 + kx, 0);
  EXPECT_PT(a[2].p, 100, 25);
  EXPECT_PT(a[2].in, 100, 25 - ky);
  EXPECT_PT(a[2].out, 100, 25 + ky);
  EXPECT_PT(a[3].p, 50, 50);
  EXPECT_PT(a[3].in, 50 + kx, 50);
  EXPECT_PT(a[3].out, 50 - kx, 50);
  for (const auto& x : a) EXPECT_EQ(x.kind, AnchorKind::Smooth);
  // A box given from its other corner is the same ellipse.
  EXPECT_EQ(ellipse_path(100, 50, -100, -50), p);
}

TEST(Shapes, FiguresAgreeWithTheLiveShapesTheCommandsStore) {
  doc::LiveShape e;
  e.shape = doc::LiveShape::Shape::Ellipse;
  e.w = 80, e.h = 30, e.xf = turn_about({50, 40}, 30);
  EXPECT_EQ(live_outline(e)->path, ellipse_path(10, 25, 80, 30, 30));

  doc::LiveShape poly;
  poly.shape = doc::LiveShape::Shape::Polygon;
  poly.radius = 40, poly.sides = 7, poly.xf = turn_about({5, 6}, -15);
  EXPECT_EQ(live_outline(poly)->path, polygon_path({5, 6}, 40, 7, -15));

  doc::LiveShape r;
  r.shape = doc::LiveShape::Shape::Rectangle;
  r.w = 20, r.h = 10, r.xf = turn_about({10, 5}, 0);
  r.radii.assign(4, 0);
  EXPECT_EQ(live_outline(r)->path, rectangle_path(0, 0, 20, 10));
}

TEST(Shapes, RotationTurnsCounterClockwiseOnScreen) {
  // The right-hand corner of a box turned a quarter turn ends up on top (y runs down).
  const doc::Affine m = turn_about({0, 0}, 90);
  EXPECT_PT(m.apply({10, 0}), 0, -10);
  const PathData e = ellipse_path(-10, -5, 20, 10, 90);
  EXPECT_PT(e.subpaths[0].anchors[2].p, 0, -10);  // the right anchor
}

TEST(Shapes, PolygonStartsStraightUpAndRunsClockwise) {
  const PathData p = polygon_path({100, 100}, 50, 6);
  const auto& a = p.subpaths[0].anchors;
  ASSERT_EQ(a.size(), 6u);
  EXPECT_PT(a[0].p, 100, 50);
  // The second vertex is to the right of the first (clockwise on screen).
  EXPECT_NEAR(a[1].p.x, 100 + 50 * std::sin(std::numbers::pi / 3), kEps);
  EXPECT_NEAR(a[1].p.y, 100 - 50 * std::cos(std::numbers::pi / 3), kEps);
  for (const auto& x : a) EXPECT_NEAR(dist(x.p, {100, 100}), 50, kEps);
  // Turning by one side's angle gives the same vertices, shifted round.
  const PathData q = polygon_path({100, 100}, 50, 6, -60);
  EXPECT_PT(q.subpaths[0].anchors[0].p, a[1].p.x, a[1].p.y);
  EXPECT_TRUE(polygon_path({0, 0}, 10, 2).subpaths.empty());
}

TEST(Shapes, StarAlternatesPointsAndInnerVertices) {
  const PathData s = star_path({0, 0}, 50, 20, 5);
  const auto& a = s.subpaths[0].anchors;
  ASSERT_EQ(a.size(), 10u);
  EXPECT_TRUE(s.subpaths[0].closed);
  EXPECT_PT(a[0].p, 0, -50);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(dist(a[i].p, {0, 0}), i % 2 == 0 ? 50 : 20, kEps) << i;
    EXPECT_EQ(a[i].kind, AnchorKind::Corner);
  }
  EXPECT_GT(a[1].p.x, 0);  // clockwise
}

TEST(Shapes, SpiralFollowsItsConstruction) {
  const Point c{10, 20};
  const double radius = 40, q = 0.8;
  const PathData p = spiral_path(c, radius, 80, 4, true);
  const auto& sp = p.subpaths[0];
  ASSERT_EQ(sp.anchors.size(), 5u);
  EXPECT_FALSE(sp.closed);
  for (int k = 0; k <= 4; ++k) {
    const double th = k * std::numbers::pi / 2, r = radius * std::pow(q, k);
    const Point pk{c.x + r * std::cos(th), c.y + r * std::sin(th)};
    const Point t{-std::sin(th), std::cos(th)};
    const auto& a = sp.anchors[k];
    EXPECT_EQ(a.kind, AnchorKind::Smooth);
    EXPECT_PT(a.p, pk.x, pk.y);
    const double lo = kKappa * (r + r * q) / 2, li = kKappa * (r + r / q) / 2;
    if (k < 4) EXPECT_PT(a.out, pk.x + lo * t.x, pk.y + lo * t.y);
    if (k > 0) EXPECT_PT(a.in, pk.x - li * t.x, pk.y - li * t.y);
  }
  EXPECT_EQ(sp.anchors[0].in, sp.anchors[0].p);
  EXPECT_EQ(sp.anchors[4].out, sp.anchors[4].p);
  // Anchor 1 lies a quarter turn clockwise on screen: below the centre.
  EXPECT_PT(sp.anchors[1].p, 10, 20 + 32);
  // Counter-clockwise: above.
  EXPECT_PT(spiral_path(c, radius, 80, 4, false).subpaths[0].anchors[1].p, 10, 20 - 32);
}

TEST(Shapes, SpiralClampsSegmentsAndDecay) {
  struct Case {
    double decay;
    int segments;
    double q;
    std::size_t anchors;
  };
  for (const Case& k : {Case{80, 1, 0.8, 3}, Case{100, 10, 0.9999, 11}, Case{2, 10, 0.05, 11},
                        Case{80, 5000, 0.8, 1001}, Case{std::nan(""), 3, 0.05, 4}}) {
    const PathData p = spiral_path({0, 0}, 100, k.decay, k.segments, true);
    const auto& a = p.subpaths[0].anchors;
    ASSERT_EQ(a.size(), k.anchors) << k.decay << " " << k.segments;
    EXPECT_NEAR(dist(a[1].p, {0, 0}), 100 * k.q, 1e-9) << k.decay;
  }
}

TEST(Shapes, ArcBendsTowardTheCornerItsSlopePicks) {
  const Point a{0, 0}, b{100, 50};
  const PathData flat = arc_path(a, b, 0, false);
  const auto& f = flat.subpaths[0].anchors;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].out, f[0].p);
  EXPECT_EQ(f[1].in, f[1].p);

  const PathData up_path = arc_path(a, b, 100, false);
  const auto& up = up_path.subpaths[0].anchors;
  EXPECT_PT(up[0].out, 100 * kKappa, 0);  // toward (x2, y1)
  EXPECT_PT(up[1].in, 100, 50 - 50 * kKappa);
  EXPECT_EQ(up[0].kind, AnchorKind::Corner);

  const PathData down_path = arc_path(a, b, -100, false);
  const auto& down = down_path.subpaths[0].anchors;
  EXPECT_PT(down[0].out, 0, 50 * kKappa);  // toward (x1, y2)
  EXPECT_PT(down[1].in, 100 - 100 * kKappa, 50);
  // The curve's middle lies on the bent side of the chord.
  const Cubic c = segment(down_path.subpaths[0], 0);
  const Point mid = eval(c, 0.5);
  EXPECT_LT(mid.x * 50 - mid.y * 100, 0);

  // Slopes past ±100 are clamped; half the slope, half the handle.
  EXPECT_EQ(arc_path(a, b, 900, false), arc_path(a, b, 100, false));
  EXPECT_PT(arc_path(a, b, 50, false).subpaths[0].anchors[0].out, 50 * kKappa, 0);

  const PathData closed = arc_path(a, b, 100, true);
  ASSERT_EQ(closed.subpaths[0].anchors.size(), 3u);
  EXPECT_TRUE(closed.subpaths[0].closed);
  EXPECT_PT(closed.subpaths[0].anchors[2].p, 0, 50);
}

TEST(Shapes, ArcInABoxIsPlacedByItsReferencePoint) {
  // Reference 0: (x, y) is the top-left; 4: the centre; 8: the bottom-right.
  struct Case {
    int reference;
    Point start, end;
  };
  for (const Case& k : {Case{0, {10, 60}, {110, 10}}, Case{4, {-40, 35}, {60, -15}}, Case{8, {-90, 10}, {10, -40}}}) {
    const PathData p = arc_path_in_box(10, 10, 100, 50, k.reference, false, 100, false);
    const auto& a = p.subpaths[0].anchors;
    EXPECT_PT(a[0].p, k.start.x, k.start.y);
    EXPECT_PT(a[1].p, k.end.x, k.end.y);
  }
  // Along x the arc leaves its start horizontally; along y vertically, with the same ends.
  const PathData px = arc_path_in_box(0, 0, 100, 50, 0, false, 100, true);
  const auto& ax = px.subpaths[0].anchors;
  EXPECT_PT(ax[0].out, 100 * kKappa, 50);
  EXPECT_PT(ax[2].p, 0, 0);
  const PathData py = arc_path_in_box(0, 0, 100, 50, 0, true, 100, true);
  const auto& ay = py.subpaths[0].anchors;
  EXPECT_PT(ay[0].p, 0, 50);
  EXPECT_PT(ay[1].p, 100, 0);
  EXPECT_PT(ay[0].out, 0, 50 - 50 * kKappa);
  EXPECT_PT(ay[1].in, 100 - 100 * kKappa, 0);
  EXPECT_PT(ay[2].p, 100, 50);
}

TEST(Shapes, RectangularGridHasItsDividersAndFrame) {
  RectGridSpec g;
  g.x = 0, g.y = 0, g.width = 120, g.height = 60, g.rows = 3, g.columns = 5;
  auto paths = rectangular_grid(g);
  ASSERT_EQ(paths.size(), 3u + 5u + 1u);
  for (int i = 0; i < 3; ++i) {
    const auto& a = paths[i].subpaths[0].anchors;
    EXPECT_PT(a[0].p, 0, 15.0 * (i + 1));
    EXPECT_PT(a[1].p, 120, 15.0 * (i + 1));
  }
  for (int i = 0; i < 5; ++i) EXPECT_PT(paths[3 + i].subpaths[0].anchors[0].p, 20.0 * (i + 1), 0);
  EXPECT_EQ(paths.back(), rectangle_path(0, 0, 120, 60));

  g.frame = false;
  g.rows = 0;
  paths = rectangular_grid(g);
  ASSERT_EQ(paths.size(), 5u + 4u);
  for (std::size_t i = 5; i < paths.size(); ++i) {
    EXPECT_FALSE(paths[i].subpaths[0].closed);
    EXPECT_EQ(paths[i].subpaths[0].anchors.size(), 2u);
  }
}

TEST(Shapes, GridSkewCrowdsDividersTowardTheNamedSide) {
  RectGridSpec g;
  g.width = 100, g.height = 100, g.rows = 4, g.columns = 4;
  g.row_skew = 200, g.column_skew = 200;
  auto paths = rectangular_grid(g);
  // Rows toward the top: every divider above its even place, in order.
  double last = 0;
  for (int i = 0; i < 4; ++i) {
    const double y = paths[i].subpaths[0].anchors[0].p.y;
    EXPECT_LT(y, 20.0 * (i + 1));
    EXPECT_GT(y, last);
    last = y;
  }
  // Columns toward the right.
  for (int i = 0; i < 4; ++i) EXPECT_GT(paths[4 + i].subpaths[0].anchors[0].p.x, 20.0 * (i + 1));
  g.row_skew = -200;
  EXPECT_GT(rectangular_grid(g)[0].subpaths[0].anchors[0].p.y, 20);
}

TEST(Shapes, PolarGridHasItsEllipsesDividersAndOuterEllipse) {
  PolarGridSpec g;
  g.x = 0, g.y = 0, g.width = 200, g.height = 100, g.concentric = 3, g.radial = 4;
  auto paths = polar_grid(g);
  ASSERT_EQ(paths.size(), 3u + 4u + 1u);
  for (int i = 0; i < 3; ++i) {
    const double f = (i + 1) / 4.0;
    EXPECT_EQ(paths[i], ellipse_path(100 - 100 * f, 50 - 50 * f, 200 * f, 100 * f));
  }
  // The radial dividers from the centre clockwise from straight up, ending on the outer ellipse.
  EXPECT_PT(paths[3].subpaths[0].anchors[0].p, 100, 50);
  EXPECT_PT(paths[3].subpaths[0].anchors[1].p, 100, 0);
  EXPECT_PT(paths[4].subpaths[0].anchors[1].p, 200, 50);
  EXPECT_PT(paths[5].subpaths[0].anchors[1].p, 100, 100);
  EXPECT_EQ(paths.back(), ellipse_path(0, 0, 200, 100));

  // Positive radial skew: the dividers after the top one move toward it (smaller turn angle).
  g.radial_skew = 100;
  const Point right = polar_grid(g)[4].subpaths[0].anchors[1].p;
  EXPECT_LT(right.x, 200);
  EXPECT_LT(right.y, 50);
}

TEST(Shapes, CompoundPolarGridPairsEllipsesIntoHollowRings) {
  PolarGridSpec g;
  g.width = 100, g.height = 100, g.concentric = 5, g.radial = 0, g.compound = true;
  auto paths = polar_grid(g);
  ASSERT_EQ(paths.size(), 3u + 1u);  // two rings, one lone ellipse, the outer ellipse
  ASSERT_EQ(paths[0].subpaths.size(), 2u);
  ASSERT_EQ(paths[2].subpaths.size(), 1u);
  // The inner ellipse runs the other way: opposite signed areas.
  const double inner = signed_area(paths[0].subpaths[0]), outer = signed_area(paths[0].subpaths[1]);
  EXPECT_LT(inner * outer, 0);
}

TEST(Shapes, FlareIsTheSameForTheSameSeed) {
  FlareSpec f;
  f.c = {0, 0};
  f.end = {200, -200};
  f.seed = 7;
  const Flare a = flare(f), b = flare(f);
  EXPECT_EQ(a.rays, b.rays);
  EXPECT_EQ(a.rings, b.rings);
  ASSERT_EQ(a.rings.size(), 10u);
  EXPECT_EQ(total_anchors(a.rays), 30);
  f.seed = 8;
  EXPECT_NE(flare(f).rays, a.rays);
  // The largest ring sits at the end, sized by `largest` of the centre's diameter.
  const auto box = path_bounds(a.rings.back());
  ASSERT_TRUE(box);
  EXPECT_NEAR((box->x0 + box->x1) / 2, 200, kEps);
  EXPECT_NEAR(box->width(), 50, kEps);
  // No ray is longer than the longest (300 % of the centre's radius).
  for (const auto& x : a.rays.subpaths[0].anchors) EXPECT_LE(dist(x.p, {0, 0}), 150 + kEps);
  f.rays = 0, f.rings = 0;
  const Flare bare = flare(f);
  EXPECT_TRUE(bare.rays.subpaths.empty());
  EXPECT_TRUE(bare.rings.empty());
  EXPECT_EQ(bare.centre, ellipse_path(-50, -50, 100, 100));
}

TEST(Shapes, ConvertToShapeGrowsEachSideOrCentresAFixedSize) {
  const Rect b{10, 20, 110, 70};
  ConvertToShape p;
  EXPECT_EQ(convert_to_shape(ConvertKind::Rectangle, b, p), rectangle_path(-8, 2, 136, 86));
  EXPECT_EQ(convert_to_shape(ConvertKind::Ellipse, b, p), ellipse_path(-8, 2, 136, 86));
  p.relative = false;
  EXPECT_EQ(convert_to_shape(ConvertKind::Ellipse, b, p), ellipse_path(10, -5, 100, 100));
  // Rounded: eight anchors, none further out than the box.
  const PathData r = convert_to_shape(ConvertKind::RoundedRectangle, b, p);
  ASSERT_EQ(r.subpaths.size(), 1u);
  EXPECT_EQ(r.subpaths[0].anchors.size(), 8u);
  const auto box = path_bounds(r);
  EXPECT_NEAR(box->x0, 10, 1e-9);
  EXPECT_NEAR(box->y1, 95, 1e-9);
  // Shrinking past nothing leaves no outline.
  p.relative = true;
  p.extra_w = -60;
  EXPECT_TRUE(convert_to_shape(ConvertKind::Rectangle, b, p).subpaths.empty());
}

}  // namespace
}  // namespace pellix::geom
