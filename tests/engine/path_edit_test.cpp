#include <gtest/gtest.h>

#include <cmath>

#include "doc/document.h"
#include "geom/curve.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::Point;
using test::err;
using test::ok;

using test::add_path;

Anchor corner(Point p) { return {p, p, p, AnchorKind::Corner}; }

const doc::Node& node(Session& s, doc::NodeId id) { return *s.active_document()->doc->find(id); }
const std::vector<Anchor>& anchors(Session& s, doc::NodeId id, std::size_t sub = 0) {
  return node(s, id).path.subpaths[sub].anchors;
}

Anchor moved(Anchor a, double dx, double dy) {
  for (Point* p : {&a.p, &a.in, &a.out}) p->x += dx, p->y += dy;
  return a;
}

// A wavy open path: every anchor has handles, so a move that forgot them would show.
std::vector<Anchor> wave() {
  return {{{0, 0}, {-5, 0}, {5, 5}, AnchorKind::Corner},
          {{20, 0}, {15, -5}, {25, 5}, AnchorKind::Smooth},
          {{40, 0}, {35, 5}, {45, -5}, AnchorKind::Smooth},
          {{60, 0}, {55, 5}, {65, 0}, AnchorKind::Corner}};
}

TEST(PathEdit, MoveAnchorsMovesExactlyThePickedAnchorsInOneStep) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = add_path(s, wave(), false);
  const doc::PathData original = node(s, id).path;
  // Anchors 1 and 3 picked, and segment 0 whose ends (0 and 1) go with it.
  ok(s, "select.anchors", {{"id", id}, {"anchors", {{0, 3}}}, {"mode", "set"}});
  ok(s, "select.segments", {{"id", id}, {"segments", {{0, 0}}}, {"mode", "add"}});
  const Json direct = s.active_document()->selection->direct;
  const std::size_t steps = s.active_document()->undo.size();

  ok(s, "path.moveAnchors", {{"dx", 7}, {"dy", -3}});
  const auto& a = anchors(s, id);
  const auto& w = original.subpaths[0].anchors;
  EXPECT_EQ(a[0], moved(w[0], 7, -3));
  EXPECT_EQ(a[1], moved(w[1], 7, -3));
  EXPECT_EQ(a[2], w[2]);
  EXPECT_EQ(a[3], moved(w[3], 7, -3));
  EXPECT_EQ(s.active_document()->undo.size(), steps + 1);
  EXPECT_EQ(s.active_document()->selection->direct, direct);

  ok(s, "edit.undo");
  EXPECT_EQ(node(s, id).path, original);
}

TEST(PathEdit, MovingEveryAnchorKeepsTheShapeRecipeAndSomeDropIt) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId whole = test::rect(s, 0, 0, 40, 20);
  const doc::NodeId part = test::rect(s, 100, 0, 40, 20);
  ok(s, "select.set", {{"ids", {whole}}});
  ok(s, "path.moveAnchors", {{"dx", 10}, {"dy", 5}});
  ASSERT_TRUE(node(s, whole).live);
  EXPECT_EQ(node(s, whole).live->xf.e, 30);
  EXPECT_EQ(node(s, whole).live->xf.f, 15);
  EXPECT_EQ(anchors(s, whole)[0].p, (Point{10, 5}));

  ok(s, "select.anchors", {{"id", part}, {"anchors", {{0, 2}}}, {"mode", "set"}});
  ok(s, "path.moveAnchors", {{"dx", 10}, {"dy", 5}});
  EXPECT_FALSE(node(s, part).live);
  EXPECT_EQ(anchors(s, part)[2].p, (Point{150, 25}));
  EXPECT_EQ(anchors(s, part)[1].p, (Point{140, 0}));

  // A live line follows its ends.
  const doc::NodeId line = ok(s, "shape.line", {{"x1", 0}, {"y1", 50}, {"x2", 30}, {"y2", 50}})["id"];
  ok(s, "path.moveAnchor", {{"id", line}, {"anchor", 1}, {"x", 30}, {"y", 80}});
  ASSERT_TRUE(node(s, line).live);
  EXPECT_EQ(node(s, line).live->b, (Point{30, 80}));
}

TEST(PathEdit, MoveAnchorToOrBy) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = add_path(s, wave(), false);
  const auto w = wave();
  ok(s, "path.moveAnchor", {{"id", id}, {"anchor", 2}, {"x", 41}, {"y", 9}});
  EXPECT_EQ(anchors(s, id)[2], moved(w[2], 1, 9));
  ok(s, "path.moveAnchor", {{"id", id}, {"subpath", 0}, {"anchor", 2}, {"dy", -9}});
  EXPECT_EQ(anchors(s, id)[2], moved(w[2], 1, 0));
  // Only x: y stays.
  ok(s, "path.moveAnchor", {{"id", id}, {"anchor", 0}, {"x", 2}});
  EXPECT_EQ(anchors(s, id)[0], moved(w[0], 2, 0));
  // Moving nowhere is no step.
  const std::size_t steps = s.active_document()->undo.size();
  ok(s, "path.moveAnchor", {{"id", id}, {"anchor", 0}, {"dx", 0}, {"dy", 0}});
  EXPECT_EQ(s.active_document()->undo.size(), steps);
}

TEST(PathEdit, SetHandleTurnsASmoothAnchorsOtherHandleUnlessIndependent) {
  // The anchor at (50, 50): `in` 10 to the left, `out` 20 to the right.
  const Anchor base{{50, 50}, {40, 50}, {70, 50}, AnchorKind::Smooth};
  struct Case {
    const char* name;
    AnchorKind kind;
    bool independent;
    Point out;
    AnchorKind after;
  } cases[] = {
      // `in` goes straight up: `out` turns straight down, keeping its 20.
      {"smooth", AnchorKind::Smooth, false, {50, 70}, AnchorKind::Smooth},
      {"smooth, independent", AnchorKind::Smooth, true, {70, 50}, AnchorKind::Corner},
      {"corner", AnchorKind::Corner, false, {70, 50}, AnchorKind::Corner},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    Anchor a = base;
    a.kind = c.kind;
    const doc::NodeId id = add_path(s, {corner({0, 50}), a, corner({100, 50})}, false);
    ok(s, "path.setHandle", {{"id", id}, {"anchor", 1}, {"which", "in"}, {"x", 50}, {"y", 35}, {"independent", c.independent}});
    const Anchor& got = anchors(s, id)[1];
    EXPECT_EQ(got.in, (Point{50, 35})) << c.name;
    EXPECT_NEAR(got.out.x, c.out.x, 1e-12) << c.name;
    EXPECT_NEAR(got.out.y, c.out.y, 1e-12) << c.name;
    EXPECT_EQ(got.kind, c.after) << c.name;
    EXPECT_EQ(got.p, base.p) << c.name;
  }
}

TEST(PathEdit, ReshapeSegmentMovesThePointAtTExactly) {
  const std::vector<Anchor> curved = {{{0, 0}, {0, 0}, {10, -20}, AnchorKind::Corner},
                                      {{60, 0}, {40, -25}, {80, 25}, AnchorKind::Smooth},
                                      corner({100, 40})};
  const std::vector<Anchor> straight = {corner({0, 0}), corner({60, 0}), corner({100, 40})};
  struct Case {
    const char* name;
    const std::vector<Anchor>* path;
    std::size_t segment;
    double t, dx, dy;
    bool perpendicular;
    Point want;  // the expected move of the point at t
  } cases[] = {
      {"curved middle", &curved, 0, 0.5, 3, -7, false, {3, -7}},
      {"curved near start", &curved, 0, 0.2, -4, 6, false, {-4, 6}},
      {"curved near end", &curved, 1, 0.85, 5, 5, false, {5, 5}},
      {"straight", &straight, 0, 0.3, 2, 12, false, {2, 12}},
      // Along a horizontal chord only the vertical part counts.
      {"perpendicular", &straight, 0, 0.5, 9, 4, true, {0, 4}},
      {"at its start", &curved, 1, 0, 1, 2, false, {1, 2}},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const doc::NodeId id = add_path(s, *c.path, false);
    const Point before = geom::eval(geom::segment(node(s, id).path.subpaths[0], c.segment), c.t);
    const std::size_t steps = s.active_document()->undo.size();
    ok(s, "path.reshapeSegment", {{"id", id}, {"segment", c.segment}, {"t", c.t}, {"dx", c.dx}, {"dy", c.dy},
                                  {"perpendicular", c.perpendicular}});
    const doc::SubPath& sp = node(s, id).path.subpaths[0];
    const Point after = geom::eval(geom::segment(sp, c.segment), c.t);
    EXPECT_NEAR(after.x - before.x, c.want.x, 1e-9) << c.name;
    EXPECT_NEAR(after.y - before.y, c.want.y, 1e-9) << c.name;
    EXPECT_EQ(s.active_document()->undo.size(), steps + 1) << c.name;
    // The smooth anchor stays smooth: its two handles in line on either side.
    if (c.path == &curved && c.t > 0) {
      const Anchor& m = sp.anchors[1];
      const double cross = (m.in.x - m.p.x) * (m.out.y - m.p.y) - (m.in.y - m.p.y) * (m.out.x - m.p.x);
      const double dot = (m.in.x - m.p.x) * (m.out.x - m.p.x) + (m.in.y - m.p.y) * (m.out.y - m.p.y);
      EXPECT_NEAR(cross, 0, 1e-9) << c.name;
      EXPECT_LT(dot, 0) << c.name;
    }
  }
}

TEST(PathEdit, AnchorEditsDropAParametricRecipe) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = ok(s, "addon.pathtools.shape.create", {{"center", {50, 50}}, {"kind", "star"}})["id"];
  ASSERT_TRUE(node(s, id).ext_field("parametric"));
  ok(s, "path.setHandle", {{"id", id}, {"anchor", 0}, {"which", "out"}, {"x", 60}, {"y", 0}});
  EXPECT_FALSE(node(s, id).ext_field("parametric"));
  EXPECT_EQ(err(s, "addon.pathtools.shape.set", {{"id", id}, {"count", 6}}), "object " + std::to_string(id) + " is not a parametric shape");
}

TEST(PathEdit, Refusals) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = add_path(s, wave(), false);
  const doc::NodeId group = add_path(s, {}, false, doc::NodeType::Group);
  const doc::NodeId locked = add_path(s, wave(), false);
  ok(s, "object.lock", {{"ids", {locked}}});
  const std::string n = std::to_string(id);
  const std::string invalid = "invalid parameters for `";
  struct Case {
    const char* cmd;
    Json params;
    std::string message;
  } cases[] = {
      {"path.moveAnchor", {{"id", 999}, {"anchor", 0}, {"dx", 1}}, "no such object 999"},
      {"path.moveAnchor", {{"id", group}, {"anchor", 0}, {"dx", 1}}, "object " + std::to_string(group) + " is not a path"},
      {"path.moveAnchor", {{"id", locked}, {"anchor", 0}, {"dx", 1}}, "object " + std::to_string(locked) + " is locked"},
      {"path.moveAnchor", {{"id", id}, {"anchor", 7}, {"dx", 1}}, "anchor 7 is out of range: subpath 0 of object " + n + " has 4 anchors"},
      {"path.moveAnchor", {{"id", id}, {"subpath", 2}, {"anchor", 0}, {"dx", 1}}, "subpath 2 is out of range: object " + n + " has 1 subpath"},
      {"path.moveAnchor", {{"id", id}, {"anchor", 0}}, invalid + "path.moveAnchor`: give `x` and `y` to move the anchor to, or `dx` and `dy` to move it by"},
      {"path.moveAnchor", {{"id", id}, {"anchor", 0}, {"x", 1}, {"dx", 1}}, invalid + "path.moveAnchor`: give `x` and `y` to move the anchor to, or `dx` and `dy` to move it by"},
      {"path.moveAnchor", {{"id", id}, {"anchor", -1}, {"dx", 1}}, invalid + "path.moveAnchor`: `anchor` must be a non-negative integer"},
      {"path.moveAnchor", {{"id", id}, {"anchor", 0}, {"dx", "far"}}, invalid + "path.moveAnchor`: `dx` must be a finite number"},
      {"path.setHandle", {{"id", id}, {"anchor", 1}, {"which", "up"}, {"x", 0}, {"y", 0}}, invalid + "path.setHandle`: `which` must be one of in, out"},
      {"path.setHandle", {{"id", id}, {"anchor", 1}, {"x", 0}, {"y", 0}}, invalid + "path.setHandle`: `which` is required"},
      {"path.setHandle", {{"id", id}, {"anchor", 9}, {"which", "in"}, {"x", 0}, {"y", 0}}, "anchor 9 is out of range: subpath 0 of object " + n + " has 4 anchors"},
      {"path.reshapeSegment", {{"id", id}, {"segment", 3}, {"t", 0.5}, {"dx", 1}, {"dy", 1}}, "segment 3 is out of range: subpath 0 of object " + n + " has 3 segments"},
      {"path.reshapeSegment", {{"id", id}, {"segment", 0}, {"t", 1.5}, {"dx", 1}, {"dy", 1}}, invalid + "path.reshapeSegment`: `t` must be from 0 to 1"},
      {"path.reshapeSegment", {{"id", id}, {"segment", 0}, {"dx", 1}, {"dy", 1}}, invalid + "path.reshapeSegment`: `t` is required"},
      {"path.moveAnchors", {{"dx", 1}}, invalid + "path.moveAnchors`: `dy` is required"},
  };
  const doc::DocumentPtr before = s.active_document()->doc;
  ok(s, "select.set", {{"ids", {id}}});
  for (const Case& c : cases) {
    EXPECT_EQ(err(s, c.cmd, c.params), c.message) << c.cmd << " " << c.params.dump();
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // Nothing with anchors among the selected objects.
  ok(s, "select.set", {{"ids", {group}}});
  EXPECT_EQ(err(s, "path.moveAnchors", {{"dx", 1}, {"dy", 1}}), "no anchors selected");
  ok(s, "select.none");
  EXPECT_NE(err(s, "path.moveAnchors", {{"dx", 1}, {"dy", 1}}), "");
}

}  // namespace
}  // namespace pellix::engine
