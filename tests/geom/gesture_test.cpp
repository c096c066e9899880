#include "geom/gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pellix::geom {
namespace {

using K = Gesture::Kind;

// A closed outline through `corners`, `per_side` samples a side, back to the start.
std::vector<Point> outline(const std::vector<Point>& corners, int per_side = 40) {
  std::vector<Point> out;
  for (std::size_t s = 0; s < corners.size(); ++s) {
    const Point a = corners[s], b = corners[(s + 1) % corners.size()];
    for (int i = 0; i < per_side; ++i)
      out.push_back({a.x + (b.x - a.x) * i / per_side, a.y + (b.y - a.y) * i / per_side});
  }
  out.push_back(corners[0]);
  return out;
}

// The vertices of a shape.polygon: the first straight up from the centre, then clockwise.
std::vector<Point> polygon(Point c, double r, int sides, double rotation) {
  std::vector<Point> out;
  for (int k = 0; k < sides; ++k) {
    const double a = (90 + rotation - 360.0 * k / sides) * std::numbers::pi / 180;
    out.push_back({c.x + r * std::cos(a), c.y - r * std::sin(a)});
  }
  return out;
}

TEST(Gesture, SamplerKeepsSpacedSamplesAndTellsClicks) {
  GestureSampler s(2);  // 1.5 px is 0.75 pt at 200 %
  s.add({0, 0});
  s.add({0.5, 0});
  s.add({1, 0});
  EXPECT_EQ(s.samples().size(), 2u);
  EXPECT_TRUE(s.is_click());  // within 3 px (1.5 pt)
  s.add({10, 0});
  EXPECT_FALSE(s.is_click());
  GestureSampler many(0);  // the zoom is floored, never divided by zero
  for (int i = 0; i < 5000; ++i) many.add({i * 1e8, 0});
  ASSERT_GT(many.samples().size(), 1u);
  EXPECT_EQ(many.samples()[1].x, 1.5e9);  // 1.5 px at the floored zoom of 1e-9
  GestureSampler full(1);
  for (int i = 0; i < 5000; ++i) full.add({i * 2.0, 0});
  EXPECT_EQ(full.samples().size(), GestureSampler::kMaxSamples);
}

TEST(Gesture, RefusesWhatIsNoShape) {
  EXPECT_EQ(recognize({}, 1).kind, K::None);
  EXPECT_EQ(recognize({{0, 0}, {1.5, 1.5}, {0, 1}}, 1).kind, K::None);  // under 2 pt both ways
  EXPECT_EQ(recognize({{0, 0}, {NAN, 5}, {10, 10}}, 1).kind, K::None);
  EXPECT_EQ(recognize({{0, 0}, {1e308, 0}, {-1e308, 0}}, 1).kind, K::None);
  EXPECT_EQ(recognize({{0, 0}, {50, 0}, {50, 50}}, 1).kind, K::None);  // an open corner
}

TEST(Gesture, LinesRectanglesPolygonsAndEllipses) {
  Gesture line = recognize({{0, 0}, {30, 0.5}, {60, 0}, {100, 0}}, 1);
  ASSERT_EQ(line.kind, K::Line);
  EXPECT_EQ(line.b, (Point{100, 0}));
  EXPECT_EQ(gesture_command(line, {})["command"], "shape.line");

  Gesture rect = recognize(outline({{0, 0}, {100, 0}, {100, 50}, {0, 50}}), 1);
  ASSERT_EQ(rect.kind, K::Rectangle);
  EXPECT_NEAR(rect.width, 100, 1e-9);
  EXPECT_NEAR(rect.height, 50, 1e-9);
  EXPECT_EQ(rect.rotation, 0);
  EXPECT_EQ(gesture_command(rect, {})["params"]["x"], 0.0);

  // A pentagon fills about 70 % of its box.
  Gesture five = recognize(outline(polygon({200, 200}, 50, 5, 0)), 1);
  ASSERT_EQ(five.kind, K::Polygon);
  EXPECT_EQ(five.sides, 5);
  EXPECT_EQ(five.rotation, 0);

  // A triangle's rotation turns shape.polygon's vertices onto the drawn ones (its centre and
  // radius come from the box, so only the angle is exact).
  Gesture three = recognize(outline(polygon({0, 0}, 60, 3, 20)), 1);
  ASSERT_EQ(three.kind, K::Polygon);
  EXPECT_EQ(three.sides, 3);
  EXPECT_NEAR(std::fmod(three.rotation, 120), 20, 1);

  std::vector<Point> circle;
  for (int i = 0; i <= 200; ++i) {
    const double a = 2 * std::numbers::pi * i / 200;
    circle.push_back({500 + 80 * std::cos(a), 300 + 40 * std::sin(a)});
  }
  Gesture oval = recognize(circle, 1);
  ASSERT_EQ(oval.kind, K::Ellipse);
  EXPECT_NEAR(oval.width, 160, 0.5);
  EXPECT_NEAR(oval.height, 80, 0.5);
  EXPECT_NEAR(oval.center.x, 500, 0.5);
  EXPECT_EQ(gesture_command(oval, circle)["command"], "shape.ellipse");
}

TEST(Gesture, BackAndForthIsAScribble) {
  std::vector<Point> zig;
  for (int i = 0; i < 8; ++i) {
    zig.push_back({0, i * 10.0});
    zig.push_back({100, i * 10.0 + 5});
  }
  Gesture g = recognize(zig, 1);
  ASSERT_EQ(g.kind, K::Scribble);
  EXPECT_EQ(g.x1, 100);
  const Json cmd = gesture_command(g, zig);
  EXPECT_EQ(cmd["command"], "shaper.scribble");
  EXPECT_EQ(cmd["params"]["points"].size(), zig.size());
}

}  // namespace
}  // namespace pellix::geom
