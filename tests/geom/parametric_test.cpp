/*
 * Tests the parametric shapes: each ParamKind's recipe drawn by parametric_outline, changed by
 * transform_parametric, read back from an outline by recognise_parametric, and sent through its
 * JSON form. Most tests follow one pattern. A recipe is built around (300, 200) by shape_of, an
 * outline or a mapped copy is drawn, and expect_same compares two outlines anchor by anchor,
 * handles included. A recipe produced by a transform or by recognition passes only if drawing it
 * again gives the expected outline within a tolerance.
 */
#include "geom/parametric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geom/curve.h"

namespace pellix::geom {
namespace {

using doc::Affine;
using doc::Point;

// Starts from default_param_shape so kind-specific values such as count, a and b keep their
// defaults; only centre, box, rotation and corner radius are set. The default 120 by 80 box spans
// x 240..360 and y 160..240.
ParamShape shape_of(ParamKind kind, double w = 120, double h = 80, double rotation = 0, double radius = 0) {
  ParamShape s = default_param_shape(kind);
  s.center = {300, 200};
  s.width = w;
  s.height = h;
  s.rotation = rotation;
  s.radius = radius;
  return s;
}

// Maps every anchor point and both of its handles. The tests take this result as the exact image
// of the drawn outline under m.
doc::PathData mapped(doc::PathData p, const Affine& m) {
  for (auto& sp : p.subpaths)
    for (auto& a : sp.anchors) {
      a.p = m.apply(a.p);
      a.in = m.apply(a.in);
      a.out = m.apply(a.out);
    }
  return p;
}

// Order matters: anchor i of a is compared only with anchor i of b, so the same figure started at
// another vertex or run backwards fails. The ASSERTs leave this helper before mismatched counts
// could index past the end.
void expect_same(const doc::PathData& a, const doc::PathData& b, double tol, const std::string& what) {
  ASSERT_EQ(a.subpaths.size(), b.subpaths.size()) << what;
  for (std::size_t s = 0; s < a.subpaths.size(); ++s) {
    ASSERT_EQ(a.subpaths[s].anchors.size(), b.subpaths[s].anchors.size()) << what;
    for (std::size_t i = 0; i < a.subpaths[s].anchors.size(); ++i) {
      const auto &x = a.subpaths[s].anchors[i], &y = b.subpaths[s].anchors[i];
      for (auto [p, q] : {std::pair{x.p, y.p}, std::pair{x.in, y.in}, std::pair{x.out, y.out}}) {
        EXPECT_NEAR(p.x, q.x, tol) << what << " anchor " << i;
        EXPECT_NEAR(p.y, q.y, tol) << what << " anchor " << i;
      }
    }
  }
}

// Every control point lies in the box, so the curves do too (they stay in their control hulls).
TEST(Parametric, EveryKindIsClosedAndInsideItsBox) {
  // Turns each index below kParamKindNames.size() into a kind, so the enum values are taken to run
  // from zero in step with the names table.
  for (std::size_t k = 0; k < kParamKindNames.size(); ++k) {
    const auto kind = static_cast<ParamKind>(k);
    for (double radius : {0.0, 15.0}) {
      for (double rotation : {0.0, 90.0}) {
        const ParamShape s = shape_of(kind, 120, 80, rotation, radius);
        const doc::PathData p = parametric_outline(s);
        const std::string what = std::string(kParamKindNames[k]) + " radius " + std::to_string(radius) +
                                 " rotation " + std::to_string(rotation);
        ASSERT_FALSE(p.subpaths.empty()) << what;
        // Turned a quarter, the box stands on end.
        const double hw = (rotation == 0 ? 60 : 40) + 1e-9, hh = (rotation == 0 ? 40 : 60) + 1e-9;
        double area = 0;
        for (const auto& sp : p.subpaths) {
          EXPECT_TRUE(sp.closed) << what;
          EXPECT_GE(sp.anchors.size(), 3u) << what;
          for (const auto& a : sp.anchors)
            for (Point q : {a.p, a.in, a.out}) {
              EXPECT_LE(std::abs(q.x - 300), hw) << what;
              EXPECT_LE(std::abs(q.y - 200), hh) << what;
            }
          // Summed over all subpaths, so a hole that runs the other way subtracts from the total.
          area += signed_area(sp);
        }
        // Clockwise on screen and of some size: no collapsed or inside-out figure.
        EXPECT_GT(area, 0.1 * 120 * 80) << what;
      }
    }
  }
}

TEST(Parametric, FiguresFollowTheirCountsAndFactors) {
  ParamShape poly = shape_of(ParamKind::Polygon, 100, 100);
  // Six anchors is the vertex count the default polygon recipe is expected to give.
  ASSERT_EQ(parametric_outline(poly).subpaths[0].anchors.size(), 6u);
  // The first vertex straight above the centre.
  EXPECT_NEAR(parametric_outline(poly).subpaths[0].anchors[0].p.x, 300, 1e-9);
  // A 100 by 100 box about (300, 200) has its top at y = 150 and its right side at x = 350.
  EXPECT_NEAR(parametric_outline(poly).subpaths[0].anchors[0].p.y, 150, 1e-9);
  // Turned 90° clockwise, it points right.
  poly.rotation = 90;
  EXPECT_NEAR(parametric_outline(poly).subpaths[0].anchors[0].p.x, 350, 1e-9);

  ParamShape star = shape_of(ParamKind::Star, 100, 100);
  star.count = 7;
  star.a = 0.25;
  const doc::PathData star_path = parametric_outline(star);
  const auto& st = star_path.subpaths[0].anchors;
  // Seven points give 14 anchors, alternating outer and inner. st[1] is the first inner vertex, at
  // a times the outer radius: 0.25 * 50 = 12.5.
  ASSERT_EQ(st.size(), 14u);
  EXPECT_NEAR(std::hypot(st[1].p.x - 300, st[1].p.y - 200), 12.5, 1e-9);

  // The ring's hole runs the other way and has `a` of the size.
  ParamShape ring = shape_of(ParamKind::Ring, 100, 100);
  ring.a = 0.3;
  const doc::PathData r = parametric_outline(ring);
  ASSERT_EQ(r.subpaths.size(), 2u);
  EXPECT_GT(signed_area(r.subpaths[0]), 0);
  EXPECT_LT(signed_area(r.subpaths[1]), 0);
  // The hole is scaled by 0.3 in both directions, so its area is 0.3 * 0.3 = 0.09 of the outer
  // one.
  EXPECT_NEAR(-signed_area(r.subpaths[1]) / signed_area(r.subpaths[0]), 0.09, 1e-9);

  ParamShape gear = shape_of(ParamKind::Gear);
  gear.count = 20;
  // Twenty teeth give 80 anchors, four per tooth.
  EXPECT_EQ(parametric_outline(gear).subpaths[0].anchors.size(), 80u);
}

// The corner radius never passes the middle of a side: a huge one draws the largest that fits.
TEST(Parametric, CornerRadiusIsDrawnNoLargerThanFits) {
  const doc::PathData largest = parametric_outline(shape_of(ParamKind::Rectangle, 100, 40, 0, 20));
  // Half the shorter side of a 100 by 40 box is 20, so a radius of 5000 must draw exactly the
  // radius-20 outline. Radius 10 must differ, which shows that the limit is not applied below it.
  expect_same(parametric_outline(shape_of(ParamKind::Rectangle, 100, 40, 0, 5000)), largest, 1e-9, "rect");
  EXPECT_NE(parametric_outline(shape_of(ParamKind::Rectangle, 100, 40, 0, 10)), largest);
}

// Moving, turning and scaling along the figure's own axes give the recipe of the mapped outline.
TEST(Parametric, TransformKeepsTheRecipeWhereTheFigureStaysOneOfItsKind) {
  // Turn by 0.5 radians. The last two entries of each Affine below are the translation, as the
  // move case shows.
  const double c = std::cos(0.5), s = std::sin(0.5);
  struct Case {
    const char* name;
    Affine m;
  } cases[] = {
      {"move", {1, 0, 0, 1, 25, -40}},
      {"turn", {c, s, -s, c, 10, 20}},
      {"uniform scale", {2.5, 0, 0, 2.5, -7, 3}},
      {"scale along x of an upright shape", {3, 0, 0, 0.5, 0, 0}},
  };
  for (std::size_t k = 0; k < kParamKindNames.size(); ++k) {
    const auto kind = static_cast<ParamKind>(k);
    for (const Case& t : cases) {
      const ParamShape before = shape_of(kind);
      // The final true makes the corner radius scale with the shape; see the radius checks further
      // down.
      auto after = transform_parametric(before, t.m, true);
      const std::string what = std::string(kParamKindNames[k]) + " " + t.name;
      ASSERT_TRUE(after) << what;
      EXPECT_NEAR(after->center.x, t.m.apply(before.center).x, 1e-9) << what;
      EXPECT_NEAR(after->center.y, t.m.apply(before.center).y, 1e-9) << what;
      // Drawing the new recipe must reproduce the mapped old outline in the same anchor order, so
      // width, height and rotation must take up the whole map.
      expect_same(parametric_outline(*after), mapped(parametric_outline(before), t.m), 1e-7, what);
    }
  }
  // A turned shape scaled along the page's axes leans: no recipe draws it.
  EXPECT_FALSE(transform_parametric(shape_of(ParamKind::Star, 100, 100, 30), {2, 0, 0, 1, 0, 0}, true));
  // A shear has no recipe.
  EXPECT_FALSE(transform_parametric(shape_of(ParamKind::Rectangle), {1, 0, 0.5, 1, 0, 0}, true));  // shear
  // Sizes beyond the range are refused too.
  EXPECT_FALSE(transform_parametric(shape_of(ParamKind::Ellipse), {1000, 0, 0, 1000, 0, 0}, true));
  // The corner radius scales with the shape unless asked to keep its size.
  ParamShape round = shape_of(ParamKind::Rectangle, 100, 100, 0, 8);
  // A uniform scale of 2 doubles the radius from 8 to 16 only when the flag is true.
  EXPECT_DOUBLE_EQ(transform_parametric(round, {2, 0, 0, 2, 0, 0}, true)->radius, 16);
  EXPECT_DOUBLE_EQ(transform_parametric(round, {2, 0, 0, 2, 0, 0}, false)->radius, 8);
}

TEST(Parametric, MirrorImagesFlipOnlyTheBubblesTail) {
  ParamShape bubble = shape_of(ParamKind::Bubble);
  const Affine flip{-1, 0, 0, 1, 0, 0};
  auto m = transform_parametric(bubble, flip, true);
  ASSERT_TRUE(m);
  // Only b changes under the mirror; the rotation stays 0.
  EXPECT_DOUBLE_EQ(m->b, 0.4);
  EXPECT_NEAR(m->rotation, 0, 1e-12);
  // Same points, in the other direction.
  const doc::PathData want = mapped(parametric_outline(bubble), flip);
  const doc::PathData got = parametric_outline(*m);
  // Checked as a set of anchor positions, because the mirror reverses the direction and
  // expect_same's ordered comparison would reject it.
  for (const auto& a : want.subpaths[0].anchors) {
    bool found = false;
    for (const auto& b : got.subpaths[0].anchors) found = found || (std::abs(a.p.x - b.p.x) < 1e-9 && std::abs(a.p.y - b.p.y) < 1e-9);
    EXPECT_TRUE(found) << a.p.x << "," << a.p.y;
  }
  ParamShape arrow = shape_of(ParamKind::Arrow);
  // The same flip leaves the arrow's b as it was.
  EXPECT_DOUBLE_EQ(transform_parametric(arrow, flip, true)->b, arrow.b);
}

TEST(Parametric, WireFormRoundTripsAndRefusesBadRecords) {
  ParamShape s = shape_of(ParamKind::Gear, 50, 60, 12.5, 3);
  s.count = 9;
  s.a = 0.3;
  const Json j = parametric_to_json(s);
  // The exact dump fixes the key order and the number format: doubles print with a decimal point
  // (300.0) and count prints as an integer.
  EXPECT_EQ(j.dump(), R"({"kind":"gear","center":[300.0,200.0],"width":50.0,"height":60.0,"rotation":12.5,"count":9,"a":0.3,"radius":3.0})");
  auto back = parametric_from_json(j);
  ASSERT_TRUE(back);
  // The round trip is judged on the JSON, not on the struct.
  EXPECT_EQ(parametric_to_json(*back), j);
  // Missing values are the kind's defaults.
  auto bare = parametric_from_json(Json::parse(R"({"kind":"star","center":[0,0]})"));
  ASSERT_TRUE(bare);
  // The missing count and a come from the star's defaults, 5 and 0.5.
  EXPECT_EQ(bare->count, 5);
  EXPECT_EQ(bare->a, 0.5);

  // Records that are not objects; a missing, unknown or non-string kind; a short or non-numeric
  // centre; a size of zero or 1e9; a count that is too small, not whole or too large; an a of zero
  // or below; and values of the wrong type.
  const char* bad[] = {
      R"(null)", R"([])", R"({"center":[0,0]})", R"({"kind":"blob","center":[0,0]})", R"({"kind":7,"center":[0,0]})",
      R"({"kind":"polygon"})", R"({"kind":"polygon","center":[0]})", R"({"kind":"polygon","center":["a",0]})",
      R"({"kind":"polygon","center":[0,0],"width":0})", R"({"kind":"polygon","center":[0,0],"height":1e9})",
      R"({"kind":"polygon","center":[0,0],"count":2})", R"({"kind":"polygon","center":[0,0],"count":3.5})",
      R"({"kind":"gear","center":[0,0],"count":1001})", R"({"kind":"star","center":[0,0],"a":0})",
      R"({"kind":"cross","center":[0,0],"a":-1})", R"({"kind":"bubble","center":[0,0],"b":"x"})",
      R"({"kind":"rectangle","center":[0,0],"radius":-1})", R"({"kind":"rectangle","center":[0,0],"rotation":"0"})",
  };
  // Each text parses as JSON, so every refusal comes from parametric_from_json itself.
  for (const char* text : bad) EXPECT_FALSE(parametric_from_json(Json::parse(text))) << text;
}

TEST(Parametric, RecognisesRectanglesEllipsesAndEvenPolygons) {
  struct Case {
    ParamKind kind;
    double w, h, rotation;
    int count;
  } cases[] = {
      {ParamKind::Rectangle, 120, 80, 0, 0},   {ParamKind::Rectangle, 120, 80, 30, 0},
      {ParamKind::Ellipse, 50, 90, 0, 0},      {ParamKind::Ellipse, 50, 90, -20, 0},
      {ParamKind::Polygon, 100, 100, 0, 6},    {ParamKind::Polygon, 100, 60, 15, 5},
      {ParamKind::Polygon, 70, 70, 3, 40},  // under half a step, so the same vertex comes first
  };
  for (const Case& c : cases) {
    ParamShape s = shape_of(c.kind, c.w, c.h, c.rotation);
    // A count of 0 in the table keeps the kind's default.
    if (c.count) s.count = c.count;
    const doc::PathData outline = parametric_outline(s);
    auto got = recognise_parametric(outline);
    const std::string what = std::string(param_kind_name(c.kind)) + " " + std::to_string(c.rotation);
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->kind, c.kind) << what;
    // The comparison is ordered, so recognition must begin at the same vertex. That is why the
    // 40-gon is turned only 3°, under half its 9° step.
    expect_same(parametric_outline(*got), outline, 1e-6, what);
    // Run the other way round, it is still found.
    doc::PathData back = outline;
    std::reverse(back.subpaths[0].anchors.begin(), back.subpaths[0].anchors.end());
    // Reversing the anchors and swapping in with out gives the same curves traversed backwards.
    for (auto& a : back.subpaths[0].anchors) std::swap(a.in, a.out);
    EXPECT_TRUE(recognise_parametric(back)) << what;
  }
  // Of the four ways to read an upright rectangle, the unturned one.
  auto r = recognise_parametric(parametric_outline(shape_of(ParamKind::Rectangle, 120, 80, 90)));
  ASSERT_TRUE(r);
  // A 120 by 80 rectangle turned 90° must come back as 80 wide with no rotation.
  EXPECT_NEAR(r->rotation, 0, 1e-9);
  EXPECT_NEAR(r->width, 80, 1e-9);

  // Stars, uneven quadrilaterals, open paths and broken coordinates are not.
  EXPECT_FALSE(recognise_parametric(parametric_outline(shape_of(ParamKind::Star))));
  doc::PathData quad;
  doc::SubPath q;
  // Handles sit on their points, so these are straight sides. The vertex at (12, 9) makes the
  // quadrilateral uneven, so it is no rectangle.
  for (Point p : {Point{0, 0}, Point{10, 0}, Point{12, 9}, Point{0, 10}}) q.anchors.push_back({p, p, p});
  q.closed = true;
  quad.subpaths = {q};
  EXPECT_FALSE(recognise_parametric(quad));
  doc::PathData open = parametric_outline(shape_of(ParamKind::Rectangle));
  open.subpaths[0].closed = false;
  EXPECT_FALSE(recognise_parametric(open));
  doc::PathData nan = parametric_outline(shape_of(ParamKind::Rectangle));
  // A single NaN coordinate is enough for a refusal.
  nan.subpaths[0].anchors[2].p.x = NAN;
  EXPECT_FALSE(recognise_parametric(nan));
  // An empty PathData is refused as well.
  EXPECT_FALSE(recognise_parametric({}));
}

}  // namespace
}  // namespace pellix::geom
