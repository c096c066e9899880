/*
 * Checks commands that change how objects are built: compound paths, clipping masks, live shape
 * corners, polygons, ellipse pies and expanding live shapes. Art comes from rect or from put,
 * which inserts a hand-made Path node into a copied document without a command. That node is
 * either a plain polyline or a live shape whose path comes from geom::live_outline. Results are
 * read from the node tree (children order, anchors, live records) and from the wire form given by
 * document.node. Several tests end with expect_survives_the_file, which serializes, reopens and
 * compares the layers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "doc/document.h"
#include "geom/live_outline.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using doc::Point;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// These helpers dereference the document and the found node without checks, so the id must exist.
const doc::Document& doc_of(Session& s) { return *s.active_document()->doc; }
const doc::Node& node(Session& s, NodeId id) { return *doc_of(s).find(id); }

// Child ids come in stored order, which is how the tests check where a new container lands among
// its siblings.
Ids children(Session& s, NodeId parent) {
  Ids out;
  for (const auto& c : node(s, parent).children) out.push_back(c->id);
  return out;
}

Ids selection(Session& s) { return s.active_document()->selection->objects; }
std::size_t undo_steps(Session& s) { return s.active_document()->undo.size(); }

// Gives null Json when the node reports no appearance, which is how tests see that paint was taken
// away.
Json appearance(Session& s, NodeId id) {
  const Json n = ok(s, "document.node", {{"id", id}})["node"];
  return n.contains("appearance") ? n["appearance"] : Json();
}

// Puts a hand-made node on top of the current layer.
NodeId put(Session& s, std::shared_ptr<doc::Node> n) {
  // The node goes into a copy of the document that then replaces the active one, without an undo
  // step. The id is allocated from that copy, and the index SIZE_MAX asks for the end of the last
  // layer's children.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  n->id = d->allocate_id().value();
  EXPECT_TRUE(d->insert(d->layers.back()->id, SIZE_MAX, n).ok());
  s.active_document()->doc = d;
  return n->id;
}

// Each anchor has both handles on its own point and Corner kind, so all segments are straight;
// closed decides whether the last anchor joins the first.
doc::SubPath polyline(std::vector<Point> pts, bool closed = true) {
  doc::SubPath sp;
  sp.closed = closed;
  for (Point p : pts) sp.anchors.push_back({p, p, p, doc::AnchorKind::Corner});
  return sp;
}

NodeId put_path(Session& s, std::vector<doc::SubPath> subpaths) {
  auto n = std::make_shared<doc::Node>();
  n->type = doc::NodeType::Path;
  n->path.subpaths = std::move(subpaths);
  return put(s, n);
}

// The outline is drawn from the shape, and the shape is kept in live, so the node starts as a live
// shape whose path matches its record.
NodeId put_live(Session& s, doc::LiveShape shape) {
  auto n = std::make_shared<doc::Node>();
  n->type = doc::NodeType::Path;
  n->path = geom::live_outline(shape)->path;
  n->live = std::make_shared<doc::LiveShape>(std::move(shape));
  return put(s, n);
}

// Flattens the anchors of all subpaths in order, so the counts in the tests include every subpath.
std::vector<Point> anchor_points(Session& s, NodeId id) {
  std::vector<Point> out;
  for (const auto& sp : node(s, id).path.subpaths)
    for (const auto& a : sp.anchors) out.push_back(a.p);
  return out;
}

void expect_near(Point a, Point b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

// Saves the document, opens the file again and expects the same document.
void expect_survives_the_file(Session& s) {
  // Only the layers part of document.json is compared; whatever lies outside it is not checked by
  // this round trip.
  const Json before = ok(s, "document.json");
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  ok(s, "document.open", {{"name", "structure.figuresmith"}, {"dataBase64", data}});
  EXPECT_EQ(ok(s, "document.json")["layers"], before["layers"]);
}

// a is red and stacked lowest; b and c are blue and grouped into g. The compound path dissolves g,
// takes b and c as members after a, and takes the place of g, the frontmost, ahead of d. It gets
// a's red and its members lose their own paint. On release every member gets that red, so b and c
// come back red, not blue.
TEST(ObjectStructure, CompoundPathTakesTheBackmostPaintAndReleaseHandsItOut) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40), d = rect(s, 60);
  ok(s, "paint.setFill", {{"ids", {a}}, {"color", "#ff0000"}});
  ok(s, "paint.setFill", {{"ids", {b, c}}, {"color", "#0000ff"}});
  const NodeId layer = *doc_of(s).parent_of(a);
  const NodeId g = ok(s, "object.group", {{"ids", {b, c}}})["id"];  // nested groups give up their paths
  const Json red = appearance(s, a);
  const auto before = s.active_document()->doc;
  const std::size_t steps = undo_steps(s);

  const NodeId cp = ok(s, "object.compoundPath.make", {{"ids", {g, a}}})["id"];
  EXPECT_EQ(children(s, layer), (Ids{cp, d}));  // in place of the frontmost
  EXPECT_EQ(children(s, cp), (Ids{a, b, c}));
  EXPECT_EQ(doc::kind_label(node(s, cp)), "Compound Path");
  EXPECT_EQ(appearance(s, cp), red);
  for (NodeId m : {a, b, c}) EXPECT_TRUE(appearance(s, m).is_null()) << m;
  EXPECT_EQ(doc_of(s).find(g), nullptr);
  EXPECT_EQ(selection(s), Ids{cp});
  EXPECT_EQ(undo_steps(s), steps + 1);
  ok(s, "edit.undo");
  // Undo restores the very document pointer taken before the command.
  EXPECT_EQ(s.active_document()->doc, before);
  ok(s, "edit.redo");
  expect_survives_the_file(s);

  EXPECT_EQ(ok(s, "object.compoundPath.release", {{"ids", {cp}}})["ids"], Json(Ids{a, b, c}));
  EXPECT_EQ(children(s, layer), (Ids{a, b, c, d}));
  for (NodeId m : {a, b, c}) EXPECT_EQ(appearance(s, m), red) << m;
  EXPECT_EQ(selection(s), (Ids{a, b, c}));
  ok(s, "edit.undo");
  EXPECT_EQ(children(s, layer), (Ids{cp, d}));
}

// Release splits one path of three subpaths: the first keeps the id p and the other two get new
// ids. All three take the same green, and the open third subpath stays open. Their first anchors
// at x 0, 20 and 40 (i times 20) show that the subpaths keep their order.
TEST(ObjectStructure, ReleaseSplitsAPathOfSeveralSubpathsKeepingItsPaint) {
  Session s;
  ok(s, "file.new");
  const NodeId p = put_path(s, {polyline({{0, 0}, {10, 0}, {10, 10}}), polyline({{20, 0}, {30, 0}, {30, 10}}),
                                polyline({{40, 0}, {50, 0}}, false)});
  ok(s, "paint.setFill", {{"ids", {p}}, {"color", "#00ff00"}});
  const Json green = appearance(s, p);
  const Ids ids = ok(s, "object.compoundPath.release", {{"ids", {p}}})["ids"];
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], p);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(appearance(s, ids[i]), green);
    ASSERT_EQ(node(s, ids[i]).path.subpaths.size(), 1u);
    EXPECT_EQ(node(s, ids[i]).path.subpaths[0].anchors[0].p.x, 20.0 * static_cast<double>(i));
  }
  EXPECT_FALSE(node(s, ids[2]).path.subpaths[0].closed);
  ok(s, "edit.undo");
  EXPECT_EQ(node(s, p).path.subpaths.size(), 3u);
  // Undo removes the new nodes and puts all three subpaths back into p.
  EXPECT_EQ(doc_of(s).find(ids[1]), nullptr);
}

// Each case is checked only through its message, and the undo count afterwards shows that no
// refusal added a step.
TEST(ObjectStructure, CompoundPathRefusals) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  auto text = std::make_shared<doc::Node>();
  text->type = doc::NodeType::Text;
  const NodeId t = put(s, text);
  // The clip group gives two refusals: the group itself is not a path, and c inside it is a
  // clipping path.
  const NodeId clip = ok(s, "object.clippingMask.make", {{"ids", {b, c}}})["id"];
  const std::size_t steps = undo_steps(s);
  struct Case {
    const char* command;
    Ids ids;
    std::string message;
  } cases[] = {
      {"object.compoundPath.make", {a, t}, "can't use this on Type (yet)"},
      {"object.compoundPath.make", {a, clip},
       "only paths can make a compound path (object " + std::to_string(clip) + " is a Clip Group)"},
      {"object.compoundPath.make", {a, c},
       "object " + std::to_string(c) + " is a clipping path: release its clipping mask first"},
      {"object.compoundPath.release", {a}, "the selection holds no compound path and no path of several subpaths"},
  };
  for (const Case& k : cases) EXPECT_EQ(err(s, k.command, {{"ids", k.ids}}), k.message) << k.command;
  EXPECT_EQ(undo_steps(s), steps);
}

// The mask is made from c and a with b left out, so b keeps its place in front of the new group.
// c, the path that clips, drops its blue fill.
TEST(ObjectStructure, ClippingMaskMakeReleaseAndEditing) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  ok(s, "paint.setFill", {{"ids", {c}}, {"color", "#0000ff"}});
  const NodeId layer = *doc_of(s).parent_of(a);
  const NodeId g = ok(s, "object.clippingMask.make", {{"ids", {c, a}}})["id"];
  EXPECT_EQ(children(s, layer), (Ids{b, g}));  // where the frontmost object was
  EXPECT_EQ(children(s, g), (Ids{c, a}));      // the topmost clips
  EXPECT_EQ(doc::kind_label(node(s, g)), "Clip Group");
  EXPECT_TRUE(node(s, c).clipping);
  EXPECT_TRUE(appearance(s, c).is_null());  // the clipping path loses its paint
  EXPECT_EQ(selection(s), Ids{g});
  expect_survives_the_file(s);

  // Editing the contents or the mask only selects: no undo step.
  ok(s, "select.set", {{"ids", {g}}});
  const std::size_t steps = undo_steps(s);
  // Both edits only move the selection. Contents gives a, then the mask, asked for from a, gives
  // c, count 1 each.
  EXPECT_EQ(ok(s, "object.clippingMask.editContents"), Json({{"count", 1}}));
  EXPECT_EQ(selection(s), Ids{a});
  EXPECT_EQ(ok(s, "object.clippingMask.editMask"), Json({{"count", 1}}));  // from a member: its clip group's
  EXPECT_EQ(selection(s), Ids{c});
  EXPECT_EQ(undo_steps(s), steps);

  // Paint given later stays with the path when the mask is released.
  ok(s, "paint.setFill", {{"ids", {c}}, {"color", "#00ff00"}});
  const Json green = appearance(s, c);
  // g stays as a plain Group with its children in place; only the two flags change, and undo sets
  // both back.
  ok(s, "object.clippingMask.release", {{"ids", {g}}});
  EXPECT_EQ(doc::kind_label(node(s, g)), "Group");
  EXPECT_FALSE(node(s, c).clipping);
  EXPECT_EQ(appearance(s, c), green);
  EXPECT_EQ(children(s, g), (Ids{c, a}));
  ok(s, "edit.undo");
  EXPECT_TRUE(node(s, g).group_clip);
  EXPECT_TRUE(node(s, c).clipping);

  // A compound path clips too, as a whole.
  const NodeId d = rect(s, 60), e = rect(s, 80);
  const NodeId cp = ok(s, "object.compoundPath.make", {{"ids", {e}}})["id"];
  ok(s, "paint.setFill", {{"ids", {cp}}, {"color", "#ff0000"}});
  const NodeId g2 = ok(s, "object.clippingMask.make", {{"ids", {d, cp}}})["id"];
  EXPECT_EQ(children(s, g2), (Ids{cp, d}));
  EXPECT_TRUE(appearance(s, cp).is_null());
}

// The group g can't be the top clipping object, and Type is not supported. One object alone has
// nothing to clip, and release needs a clip group among the ids. editContents with plain a
// selected gives the same message as the failed release.
TEST(ObjectStructure, ClippingMaskRefusals) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  const NodeId g = ok(s, "object.group", {{"ids", {b, c}}})["id"];
  auto text = std::make_shared<doc::Node>();
  text->type = doc::NodeType::Text;
  const NodeId t = put(s, text);
  struct Case {
    const char* command;
    Ids ids;
    std::string message;
  } cases[] = {
      {"object.clippingMask.make", {a, g},
       "the top object can't clip: it is a Group, not a path, compound path or type"},
      {"object.clippingMask.make", {a, t}, "can't use this on Type (yet)"},
      {"object.clippingMask.make", {a}, "select the objects to clip as well as the clipping path above them"},
      {"object.clippingMask.release", {a, g}, "the selection holds no clip group"},
  };
  for (const Case& k : cases) EXPECT_EQ(err(s, k.command, {{"ids", k.ids}}), k.message) << k.command;
  ok(s, "select.set", {{"ids", {a}}});
  EXPECT_EQ(err(s, "object.clippingMask.editContents"), "the selection holds no clip group");
}

// The handle length of a cubic Bézier quarter circle as a fraction of its radius; it predicts the
// handles of round cuts.
constexpr double kKappa = 0.5522847498307936;

// Each case starts with a fresh rectangle. Radius 5 turns each of 4 corners into two anchors: 8.
// Radius 500 is held to 25, half the height, and on the short sides the two cuts meet in one
// anchor: 6. A chamfer on corner 0 alone adds one anchor, 5, and its straight cut keeps the handle
// on the point at x 10. Relative 50 is stored as 0.5 and gives 12.5.
TEST(ObjectStructure, LiveRectangleCorners) {
  // A 100 × 50 rectangle at (0, 0).
  struct Case {
    Json params;
    std::vector<double> radii;  // as stored
    std::vector<Point> outline;  // the first anchors drawn
    std::size_t anchors;
    double first_in;  // x of the first anchor's incoming handle: a round cut's handle runs κ·r
  } cases[] = {
      {{{"radius", 5}}, {5, 5, 5, 5}, {{5, 0}, {95, 0}, {100, 5}}, 8, 5 - 5 * kKappa},
      // Larger than fits: the largest corner that fits; where two cuts meet they join.
      {{{"radius", 500}}, {500, 500, 500, 500}, {{25, 0}, {75, 0}, {100, 25}, {75, 50}}, 6, 25 - 25 * kKappa},
      {{{"radius", 10}, {"corners", {0}}, {"kind", "chamfer"}}, {10, 0, 0, 0}, {{10, 0}, {100, 0}, {100, 50}}, 5, 10},
      // Relative: half of each corner's largest radius (25).
      {{{"radius", 50}, {"relativeRadii", true}}, {0.5, 0.5, 0.5, 0.5}, {{12.5, 0}, {87.5, 0}}, 8,
       12.5 - 12.5 * kKappa},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const NodeId r = test::rect(s, 0, 0, 100, 50);
    Json params = c.params;
    params["ids"] = {r};
    EXPECT_EQ(ok(s, "object.setLiveShape", params), Json({{"ids", {r}}})) << c.params.dump();
    EXPECT_EQ(node(s, r).live->radii, c.radii) << c.params.dump();
    const auto pts = anchor_points(s, r);
    ASSERT_EQ(pts.size(), c.anchors) << c.params.dump();
    for (std::size_t i = 0; i < c.outline.size(); ++i) expect_near(pts[i], c.outline[i], c.params.dump());
    EXPECT_NEAR(node(s, r).path.subpaths[0].anchors[0].in.x, c.first_in, 1e-9) << c.params.dump();
    EXPECT_EQ(doc::kind_label(node(s, r)), "Rounded Rectangle");
    // Undo restores the plain 4-anchor rectangle.
    ok(s, "edit.undo");
    EXPECT_EQ(anchor_points(s, r).size(), 4u);
  }
}

// After the horizontal scale, the cut at the top-left corner still reaches 10 along both edges, at
// (10, 0) and (0, 10), so the radius is not stretched with the shape.
TEST(ObjectStructure, CornerRadiiAreMeasuredOnThePage) {
  Session s;
  ok(s, "file.new");
  const NodeId r = rect(s, 0, 0, 100, 50);
  ok(s, "object.scale", {{"ids", {r}}, {"sx", 200}, {"origin", {0, 0}}});
  ok(s, "object.setLiveShape", {{"ids", {r}}, {"radius", 10}, {"kind", "invertedRound"}});
  const auto& a = node(s, r).path.subpaths[0].anchors;
  expect_near(a[0].p, {10, 0}, "first cut");
  expect_near(a.back().p, {0, 10}, "last cut");
  // The inverted cut bows in towards the corner it replaces.
  EXPECT_LT(a.back().out.x, 10);
  EXPECT_GT(a.back().out.x, 0);
  expect_survives_the_file(s);
}

// The cases run in order on one polygon centred at (100, 100), each changing one property of the
// last. 5 sides put the first vertex straight up at (100, 50), and angle 90 turns it to (50, 100).
// Radius 20 brings it to (80, 100). Side 30 gives radius 15 / sin(π/5), about 25.52, since a side
// is 2·r·sin(π/n).
TEST(ObjectStructure, LivePolygonSidesAngleAndSize) {
  Session s;
  ok(s, "file.new");
  doc::LiveShape shape;
  shape.shape = doc::LiveShape::Shape::Polygon;
  shape.sides = 6;
  shape.radius = 50;
  shape.xf = {1, 0, 0, 1, 100, 100};
  const NodeId p = put_live(s, shape);
  const double pi = std::acos(-1.0);
  struct Case {
    Json params;
    std::size_t sides;
    Point first;  // the first vertex
    double radius;
  } cases[] = {
      {{{"sides", 5}}, 5, {100, 50}, 50},
      {{{"polygonAngle", 90}}, 5, {50, 100}, 50},  // counter-clockwise from straight up
      {{{"polygonRadius", 20}}, 5, {80, 100}, 20},
      {{{"sideLength", 30}}, 5, {100 - 15 / std::sin(pi / 5), 100}, 15 / std::sin(pi / 5)},
  };
  for (const Case& c : cases) {
    ok(s, "object.setLiveShape", [&] {
      Json j = c.params;
      j["id"] = p;
      return j;
    }());
    const auto pts = anchor_points(s, p);
    ASSERT_EQ(pts.size(), c.sides) << c.params.dump();
    expect_near(pts[0], c.first, c.params.dump());
    EXPECT_NEAR(node(s, p).live->radius, c.radius, 1e-9) << c.params.dump();
  }
  // Unevenly scaled, then made equal again: its centre, angle and mean radius stay.
  ok(s, "object.scale", {{"ids", {p}}, {"sx", 200}, {"sy", 100}, {"origin", {100, 100}}});
  // The transform comes back with determinant 1 and e still at 100. The radius is above 30, more
  // than the 25.52 before the scale, and the first vertex still lies to the left of the centre.
  ok(s, "object.setLiveShape", {{"id", p}, {"makeSidesEqual", true}});
  const doc::LiveShape& live = *node(s, p).live;
  EXPECT_NEAR(live.xf.a * live.xf.d - live.xf.b * live.xf.c, 1, 1e-9);
  EXPECT_NEAR(live.xf.e, 100, 1e-9);
  EXPECT_GT(live.radius, 30);
  expect_near(anchor_points(s, p)[0], {100 - live.radius, 100}, "first vertex");
  // A corner of another kind is kept with the polygon through the file.
  ok(s, "object.setLiveShape", {{"id", p}, {"radius", 4}, {"kind", "chamfer"}, {"corners", {1}}});
  EXPECT_EQ(anchor_points(s, p).size(), 6u);
  expect_survives_the_file(s);
  const doc::LiveShape& back = *node(s, p).live;
  EXPECT_EQ(back.kinds.size(), 5u);
  EXPECT_EQ(back.kinds[1], doc::CornerKind::Chamfer);
  EXPECT_EQ(back.raw, nullptr);
}

// A 100 × 50 ellipse centred at (50, 25) has four anchors when whole. Pie angles run
// counter-clockwise from 3 o'clock on the page, so 0 to 90 gives the centre and a quarter arc.
// invertPie swaps the ends to 90 and 0, a three-quarter arc with 5 anchors, and 0 to 360 makes the
// ellipse whole again.
TEST(ObjectStructure, LiveEllipsePie) {
  Session s;
  ok(s, "file.new");
  doc::LiveShape shape;
  shape.shape = doc::LiveShape::Shape::Ellipse;
  shape.w = 100;
  shape.h = 50;
  shape.xf = {1, 0, 0, 1, 50, 25};
  const NodeId e = put_live(s, shape);
  EXPECT_EQ(anchor_points(s, e).size(), 4u);
  ok(s, "object.setLiveShape", {{"id", e}, {"pieStart", 0}, {"pieEnd", 90}});
  auto pts = anchor_points(s, e);
  ASSERT_EQ(pts.size(), 3u);  // the centre and the ends of a quarter arc
  expect_near(pts[0], {50, 25}, "centre");
  expect_near(pts[1], {100, 25}, "3 o'clock");
  expect_near(pts[2], {50, 0}, "12 o'clock");
  ok(s, "object.setLiveShape", {{"id", e}, {"invertPie", true}});
  EXPECT_EQ(node(s, e).live->pie, (std::array<double, 2>{90, 0}));
  EXPECT_EQ(anchor_points(s, e).size(), 5u);
  ok(s, "object.setLiveShape", {{"id", e}, {"pieStart", 0}, {"pieEnd", 360}});
  EXPECT_EQ(anchor_points(s, e).size(), 4u);
  // Properties of another kind of shape are refused: sides need a polygon and radius needs
  // corners, which an ellipse lacks. An empty call and out-of-range sides fail in parameter
  // checking.
  EXPECT_EQ(err(s, "object.setLiveShape", {{"id", e}, {"sides", 5}}), "none of the objects is a live polygon");
  EXPECT_EQ(err(s, "object.setLiveShape", {{"id", e}, {"radius", 5}}), "none of the objects has corners");
  EXPECT_EQ(err(s, "object.setLiveShape", {{"id", e}}),
            "invalid parameters for `object.setLiveShape`: give at least one property to set (radius, kind, "
            "relativeRadii, sides, …)");
  EXPECT_EQ(err(s, "object.setLiveShape", {{"id", e}, {"sides", 2}}),
            "invalid parameters for `object.setLiveShape`: `sides` must be from 3 to 1000");
}

// The live record keeps the uncut square as base with one radius per corner, {0, 5, 0, 0}, and the
// label stays Path. The corner at (40, 0), anchor 1 of the first subpath, becomes (35, 0) and (40,
// 5): 5 anchors.
TEST(ObjectStructure, PlainPathCornersStayEditableAndGoPlainAgain) {
  Session s;
  ok(s, "file.new");
  const NodeId p = put_path(s, {polyline({{0, 0}, {40, 0}, {40, 40}, {0, 40}})});
  const doc::PathData uncut = node(s, p).path;
  // Only the direct-selected anchor's corner.
  ok(s, "select.anchors", {{"id", p}, {"anchors", {{0, 1}}}, {"mode", "set"}});
  ok(s, "object.setLiveShape", {{"radius", 5}});
  const doc::Node& cut = node(s, p);
  ASSERT_NE(cut.live, nullptr);
  EXPECT_EQ(cut.live->base, uncut);
  EXPECT_EQ(cut.live->radii, (std::vector<double>{0, 5, 0, 0}));
  EXPECT_EQ(doc::kind_label(cut), "Path");
  const auto pts = anchor_points(s, p);
  ASSERT_EQ(pts.size(), 5u);
  expect_near(pts[1], {35, 0}, "cut start");
  expect_near(pts[2], {40, 5}, "cut end");
  expect_survives_the_file(s);
  // Its corners as the uncut outline counts them, by `items` (which need no selection).
  ok(s, "object.setLiveShape", {{"items", {{{"id", p}, {"corners", {1}}}}}, {"radius", 0}});
  // Radius 0 on the only cut corner removes the live record and puts back the exact uncut path.
  EXPECT_EQ(node(s, p).live, nullptr);
  EXPECT_EQ(node(s, p).path, uncut);
  // Corner indices count the 4 corners of the uncut outline, so 4 is one past the last.
  EXPECT_EQ(err(s, "object.setLiveShape", {{"id", p}, {"radius", 1}, {"corners", {4}}}),
            "corner 4 is out of range: object " + std::to_string(p) + " has 4 corners");
  EXPECT_EQ(err(s, "object.setLiveShape", {{"radius", 1}}), "nothing selected");
}

// setLiveShape without ids works here because rect leaves the new rectangle selected. Once r is
// grouped, expandShape finds it through the selected group, drops the live record and keeps the
// drawn outline as a plain path. A second try on the group finds nothing live and is refused.
TEST(ObjectStructure, ExpandShapeKeepsTheOutline) {
  Session s;
  ok(s, "file.new");
  const NodeId r = test::rect(s, 0, 0, 30, 20);
  ok(s, "object.setLiveShape", {{"radius", 4}});
  const doc::PathData outline = node(s, r).path;
  const NodeId g = ok(s, "object.group", {{"ids", {r}}})["id"];
  EXPECT_EQ(ok(s, "object.expandShape"), Json({{"ids", {r}}}));  // looks into the selected group
  EXPECT_EQ(node(s, r).live, nullptr);
  EXPECT_EQ(node(s, r).path, outline);
  EXPECT_EQ(doc::kind_label(node(s, r)), "Path");
  ok(s, "edit.undo");
  EXPECT_NE(node(s, r).live, nullptr);
  ok(s, "edit.redo");
  expect_survives_the_file(s);
  ok(s, "select.set", {{"ids", {g}}});
  EXPECT_EQ(err(s, "object.expandShape"), "the selection holds no live shape");
}

}  // namespace
}  // namespace pellix::engine
