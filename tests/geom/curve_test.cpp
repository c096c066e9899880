#include "geom/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "doc/document.h"
#include "geom/bounds.h"
#include "geom/hit.h"

namespace pellix::geom {
namespace {

doc::Anchor corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, doc::AnchorKind::Corner}; }
doc::Anchor smooth(Point p, Point in, Point out) { return {p, in, out, doc::AnchorKind::Smooth}; }
doc::SubPath sub(std::vector<doc::Anchor> anchors, bool closed) { return {std::move(anchors), closed}; }

// A quarter of a circle of radius 100 about the origin, from (100, 0) to (0, 100).
constexpr double kKappa = 0.5522847498307936;
Cubic quarter() { return {{Point{100, 0}, Point{100, 100 * kKappa}, Point{100 * kKappa, 100}, Point{0, 100}}, false}; }

double brute_distance(const Cubic& c, Point q) {
  double best = INFINITY;
  for (int i = 0; i <= 20000; ++i) {
    const Point p = eval(c, i / 20000.0);
    best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
  }
  return best;
}

double polyline_length(const Cubic& c, int n) {
  double sum = 0;
  Point prev = c.p[0];
  for (int i = 1; i <= n; ++i) {
    const Point p = eval(c, static_cast<double>(i) / n);
    sum += std::hypot(p.x - prev.x, p.y - prev.y);
    prev = p;
  }
  return sum;
}

TEST(Curve, SegmentsOfOpenAndClosedSubpaths) {
  EXPECT_EQ(segment_count(sub({corner(0, 0)}, false)), 0u);
  EXPECT_EQ(segment_count(sub({corner(0, 0)}, true)), 0u);
  const doc::SubPath two = sub({corner(0, 0), corner(10, 0)}, true);
  ASSERT_EQ(segment_count(two), 2u);
  EXPECT_EQ(segment(two, 1).p[0], (Point{10, 0}));
  EXPECT_EQ(segment(two, 1).p[3], (Point{0, 0}));
  EXPECT_EQ(segment_count(sub({corner(0, 0), corner(1, 0), corner(2, 0)}, false)), 2u);
  // A handle 1e-9 from its anchor is retracted; 2e-9 makes the segment curved.
  doc::SubPath near = sub({corner(0, 0), corner(10, 0)}, false);
  near.anchors[0].out = {1e-9, 0};
  EXPECT_TRUE(segment(near, 0).straight);
  near.anchors[0].out = {2e-9, 0};
  EXPECT_FALSE(segment(near, 0).straight);
}

TEST(Curve, InsertingAnAnchorKeepsTheOutline) {
  doc::SubPath line = sub({corner(0, 0), corner(10, 0)}, true);
  const doc::SubPath before = line;
  EXPECT_EQ(insert_anchor(line, 1, 0.25), 2u);  // the closing segment's anchor goes at the end
  ASSERT_EQ(line.anchors.size(), 3u);
  EXPECT_EQ(line.anchors[0], before.anchors[0]);
  EXPECT_EQ(line.anchors[1], before.anchors[1]);
  EXPECT_EQ(line.anchors[2], corner(8.4375, 0));  // t runs unevenly along a straight segment

  const Cubic q = quarter();
  doc::SubPath arc = sub({smooth(q.p[0], q.p[0], q.p[1]), smooth(q.p[3], q.p[2], q.p[3])}, false);
  EXPECT_EQ(insert_anchor(arc, 0, 0.3), 1u);
  ASSERT_EQ(arc.anchors.size(), 3u);
  EXPECT_EQ(arc.anchors[1].kind, doc::AnchorKind::Smooth);
  for (int i = 0; i <= 10; ++i) {
    const double t = i / 10.0;
    const Point a = eval(segment(arc, 0), t), b = eval(segment(arc, 1), t);
    const Point on_a = eval(q, 0.3 * t), on_b = eval(q, 0.3 + 0.7 * t);
    EXPECT_NEAR(a.x, on_a.x, 1e-9);
    EXPECT_NEAR(a.y, on_a.y, 1e-9);
    EXPECT_NEAR(b.x, on_b.x, 1e-9);
    EXPECT_NEAR(b.y, on_b.y, 1e-9);
  }
}

TEST(Curve, LengthAndAreaAgainstKnownFigures) {
  const Cubic q = quarter();
  EXPECT_NEAR(arc_length(q), polyline_length(q, 200000), 1e-6);
  EXPECT_NEAR(arc_length(q), 100 * std::numbers::pi / 2, 0.03);  // the cubic is close to the arc
  const doc::SubPath square = sub({corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10)}, true);
  EXPECT_DOUBLE_EQ(subpath_length(square), 40);
  EXPECT_DOUBLE_EQ(signed_area(square), 100);  // clockwise on screen
  doc::SubPath reversed = square;
  std::reverse(reversed.anchors.begin(), reversed.anchors.end());
  EXPECT_DOUBLE_EQ(signed_area(reversed), -100);
  // An open subpath is closed by a straight line for its area, not for its length.
  const doc::SubPath open = sub({corner(0, 0), corner(10, 0), corner(10, 10)}, false);
  EXPECT_DOUBLE_EQ(area(open), 50);
  EXPECT_DOUBLE_EQ(subpath_length(open), 20);
  // A circle of four quarters: area of the cubic circle, a little over πr².
  const double k = 100 * kKappa;
  const doc::SubPath circle = sub({smooth({100, 0}, {100, -k}, {100, k}), smooth({0, 100}, {k, 100}, {-k, 100}),
                                   smooth({-100, 0}, {-100, k}, {-100, -k}), smooth({0, -100}, {-k, -100}, {k, -100})},
                                  true);
  EXPECT_NEAR(area(circle) / (std::numbers::pi * 1e4), 1.0, 1e-3);
}

TEST(Curve, NearestPointFindsTheBruteForceMinimumOnRandomAndDegenerateCurves) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-100, 100);
  auto pt = [&] { return Point{coord(rng), coord(rng)}; };
  std::vector<Cubic> curves = {
      {{Point{0, 0}, Point{0, 0}, Point{0, 0}, Point{0, 0}}, true},      // a point
      {{Point{0, 0}, Point{0, 0}, Point{10, 0}, Point{10, 0}}, false},   // coincident handles
      {{Point{0, 0}, Point{10, 10}, Point{0, 10}, Point{10, 0}}, false}, // a cusp
      {{Point{0, 0}, Point{20, 0}, Point{-10, 0}, Point{10, 0}}, false}, // doubling back on a line
      {{Point{1e8, 1e8}, Point{1e8 + 1, 1e8}, Point{1e8, 1e8 + 1}, Point{1e8 + 1, 1e8 + 1}}, false},
  };
  for (int i = 0; i < 200; ++i) curves.push_back({{pt(), pt(), pt(), pt()}, false});
  for (const Cubic& c : curves) {
    for (int k = 0; k < 5; ++k) {
      const Point q = pt();
      const SegmentHit h = nearest_on_segment(c, q);
      ASSERT_TRUE(std::isfinite(h.distance));
      ASSERT_GE(h.t, 0);
      ASSERT_LE(h.t, 1);
      EXPECT_LE(h.distance, brute_distance(c, q) + 1e-6 * (1 + std::abs(c.p[0].x)));
    }
    // Length lies between the chord and the control polygon, and is finite.
    const double len = arc_length(c);
    auto d = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    EXPECT_GE(len + 1e-6, d(c.p[0], c.p[3]));
    EXPECT_LE(len, d(c.p[0], c.p[1]) + d(c.p[1], c.p[2]) + d(c.p[2], c.p[3]) + 1e-6);
    // Tight bounds hold the curve and lie within its control box; splitting keeps the curve.
    doc::SubPath one;
    one.anchors = {{c.p[0], c.p[0], c.p[1]}, {c.p[3], c.p[2], c.p[3]}};
    const auto box = geom::path_bounds(doc::PathData{{one}});
    ASSERT_TRUE(box);
    const double slack = 1e-9 * (1 + std::abs(c.p[0].x) + std::abs(c.p[0].y));
    for (int k = 0; k <= 64; ++k) {
      const Point e = eval(c, k / 64.0);
      EXPECT_TRUE(e.x >= box->x0 - slack && e.x <= box->x1 + slack && e.y >= box->y0 - slack && e.y <= box->y1 + slack);
    }
    double cx0 = c.p[0].x, cx1 = c.p[0].x;
    for (const Point& q : c.p) cx0 = std::min(cx0, q.x), cx1 = std::max(cx1, q.x);
    EXPECT_GE(box->x0 + slack, cx0);
    EXPECT_LE(box->x1 - slack, cx1);
    const auto [left, right] = split(c, 0.3);
    const Point at = eval(c, 0.3), l = eval(left, 0.5), m = eval(c, 0.15);
    EXPECT_NEAR(right.p[0].x, at.x, slack + 1e-9);
    EXPECT_NEAR(l.y, m.y, slack + 1e-9);
    std::vector<Point> flat;
    flatten(c, 0.1, flat);
    EXPECT_FALSE(flat.empty());
    EXPECT_LE(flat.size(), 1u << 16);
  }
  // Non-finite input gives no answer.
  doc::PathData path{{sub({corner(0, 0), corner(10, 0)}, false)}};
  EXPECT_FALSE(nearest_on_path(path, {NAN, 0}));
  ASSERT_TRUE(nearest_on_path(path, {5, 3}));
  EXPECT_NEAR(nearest_on_path(path, {5, 3})->distance, 3, 1e-9);
}

TEST(Curve, PolylineReductions) {
  // A zigzag within the tolerance of its chord collapses to its ends; a corner above it stays.
  const std::vector<Point> zig = {{0, 0}, {1, 0.1}, {2, -0.1}, {3, 0}, {4, 5}, {5, 0}};
  EXPECT_EQ(simplify(zig, 0.5), (std::vector<Point>{{0, 0}, {3, 0}, {4, 5}, {5, 0}}));
  EXPECT_EQ(simplify({{0, 0}, {1, 1}}, 0.5).size(), 2u);
  // A hand-drawn square reduces to its four corners.
  std::vector<Point> loop;
  const Point corners[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < 25; ++i) {
      const Point a = corners[side], b = corners[(side + 1) % 4];
      loop.push_back({a.x + (b.x - a.x) * i / 25 + (i % 2 ? 0.5 : -0.5), a.y + (b.y - a.y) * i / 25});
    }
  const auto reduced = reduce_closed(loop, 12);
  EXPECT_EQ(reduced.size(), 4u);
  EXPECT_NEAR(polygon_area(reduced), 10000, 300);
}

TEST(Hit, TheFrontmostNearestUnlockedShownSegmentWins) {
  doc::Document d;
  auto path_node = [](doc::NodeId id, double y) {
    auto n = std::make_shared<doc::Node>();
    n->id = id;
    n->type = doc::NodeType::Path;
    n->path.subpaths = {sub({corner(0, y), corner(100, y)}, false)};
    return n;
  };
  auto layer = doc::make_layer(1, "Layer 1");
  auto l = std::make_shared<doc::Node>(*layer);
  // 2 and 3 lie on the same line; 3 is in front. 4 (hidden) and 5 (locked) are nearer.
  auto hidden = path_node(4, 9), locked = path_node(5, 9);
  hidden->visible = false;
  locked->locked = true;
  l->children = doc::Children({path_node(2, 10), path_node(3, 10), hidden, locked});
  d.layers = doc::Children({doc::NodePtr(l)});
  auto hit = art_under(d, {50, 12}, 8);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id, 3u);
  EXPECT_NEAR(hit->distance, 2, 1e-4);  // at the interactive accuracy
  EXPECT_FALSE(art_under(d, {50, 30}, 8));     // beyond the radius
  EXPECT_FALSE(art_under(d, {50, 12}, 8, 0));  // no budget
  EXPECT_EQ(art_under(d, {50, 12}, 8, 1)->id, 3u);
}

}  // namespace
}  // namespace pellix::geom
