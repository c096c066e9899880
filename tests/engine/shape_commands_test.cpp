/*
 * Tests the shape-drawing commands of the engine session. Every test opens a fresh Session, runs
 * "file.new", issues commands through the `ok` and `err` helpers, and then reads the active
 * document's node tree, selection and undo stack. The tests cover the following: where each
 * command in `kEvery` places its object, what it selects and how it undoes; drawing behind a
 * selection; paths against the `geom` builders; default parameter values; the child layout of
 * grids and flares; when fill is applied; and the exact refusal message for bad parameters, which
 * must leave the document unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/document.h"
#include "geom/live_outline.h"
#include "geom/shapes.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// Dereferences the active document without a check, so a document must already be open, as it is
// after "file.new".
const doc::Document& doc_of(Session& s) { return *s.active_document()->doc; }
// `find` is dereferenced unchecked, so `id` must name a node that is in the document.
const doc::Node& node(Session& s, NodeId id) { return *doc_of(s).find(id); }
// Returns a copy of the selected object ids, so later commands do not change a list already taken.
Ids selection(Session& s) { return s.active_document()->selection->objects; }
// Child ids in stored order; the tests read the last entry as the topmost object.
Ids children(Session& s, NodeId parent) {
  Ids out;
  for (const auto& c : node(s, parent).children) out.push_back(c->id);
  return out;
}

// Runs the command, which must succeed, and takes the new object's id from the "id" field of its
// result.
NodeId make(Session& s, const std::string& id, const Json& params) { return ok(s, id, params)["id"].get<NodeId>(); }

// True only when the appearance holds a `FillLayer` whose paint is not none; a node with no
// appearance, or with only other layers, counts as unfilled.
bool has_fill(const doc::Node& n) {
  if (!n.appearance) return false;
  for (const auto& item : n.appearance->items)
    if (auto* f = std::get_if<doc::FillLayer>(&item); f && !f->paint.none()) return true;
  return false;
}

// Every shape command, with the least it needs.
const std::vector<std::pair<std::string, Json>> kEvery = {
    {"shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 40}, {"height", 20}}},
    {"shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 40}, {"height", 20}}},
    {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 30}}},
    {"shape.star", {{"cx", 0}, {"cy", 0}, {"radius1", 30}}},
    {"shape.flare", {{"cx", 0}, {"cy", 0}}},
    {"shape.line", {{"x1", 0}, {"y1", 0}, {"x2", 30}, {"y2", 10}}},
    {"shape.spiral", {{"cx", 0}, {"cy", 0}, {"radius", 30}}},
    {"shape.arc", {{"x1", 0}, {"y1", 0}, {"x2", 30}, {"y2", 10}}},
    {"shape.arc", {{"x", 0}, {"y", 0}}},
    {"shape.rectangularGrid", {{"x", 0}, {"y", 0}, {"width", 40}, {"height", 20}}},
    {"shape.polarGrid", {{"x", 0}, {"y", 0}, {"width", 40}, {"height", 20}}},
};

// For every command, the new object must land above an existing rectangle in the same parent and
// become the only selection. It must add exactly one undo entry, and one undo must bring back the
// earlier document and selection.
TEST(ShapeCommands, EachMakesOneSelectedObjectInOneUndoStep) {
  for (const auto& [id, params] : kEvery) {
    Session s;
    ok(s, "file.new");
    const NodeId other = rect(s, 100, 100);
    // Captured after the rectangle is made, so the undo is expected to remove only the shape.
    const auto before = s.active_document()->doc;
    const std::size_t steps = s.active_document()->undo.size();
    const NodeId made = make(s, id, params);
    // The layer is found through `other`, because the new object is expected to share its parent.
    const NodeId layer = *doc_of(s).parent_of(other);
    EXPECT_EQ(children(s, layer), (Ids{other, made})) << id;  // on top
    EXPECT_EQ(selection(s), Ids{made}) << id;
    EXPECT_EQ(s.active_document()->undo.size(), steps + 1) << id;
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before) << id;
    // After undo, the selection must again be `{other}`, the state it had before the shape command
    // ran.
    EXPECT_EQ(selection(s), Ids{other}) << id;
  }
}

// With `b` selected and draw mode "behind", the new object must go directly under `b` and above
// `a`, and still become the selection.
TEST(ShapeCommands, DrawingBehindPutsTheNewObjectBehindTheSelectedOne) {
  for (const auto& [id, params] : kEvery) {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s), b = rect(s, 20);
    ok(s, "select.set", {{"ids", {b}}});
    s.draw_mode = "behind";
    const NodeId made = make(s, id, params);
    EXPECT_EQ(children(s, *doc_of(s).parent_of(a)), (Ids{a, made, b})) << id;
    EXPECT_EQ(selection(s), Ids{made}) << id;
  }
}

// Live shapes keep their recipe, and the stored path must equal both the direct `geom` builder and
// `live_outline` of that recipe.
TEST(ShapeCommands, LiveShapesDrawWhatTheirRecipesSay) {
  Session s;
  ok(s, "file.new");
  const NodeId e = make(s, "shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 50}});
  const doc::Node& en = node(s, e);
  ASSERT_TRUE(en.live);
  EXPECT_EQ(en.live->shape, doc::LiveShape::Shape::Ellipse);
  EXPECT_EQ(en.path, geom::ellipse_path(0, 0, 100, 50));
  EXPECT_EQ(en.path, geom::live_outline(*en.live)->path);
  EXPECT_EQ(doc::kind_label(en), "Ellipse");

  const NodeId p = make(s, "shape.polygon", {{"cx", 50}, {"cy", 50}, {"radius", 40}});
  const doc::Node& pn = node(s, p);
  ASSERT_TRUE(pn.live);
  // No `sides` is given, so the hexagon comes from the command's default.
  EXPECT_EQ(pn.live->sides, 6u);  // a hexagon unless told
  EXPECT_EQ(pn.path, geom::polygon_path({50, 50}, 40, 6));
  // The first vertex sits at (cx, cy - radius): 50 - 40 = 10.
  EXPECT_NEAR(pn.path.subpaths[0].anchors[0].p.x, 50, 1e-12);
  EXPECT_NEAR(pn.path.subpaths[0].anchors[0].p.y, 10, 1e-12);

  const NodeId l = make(s, "shape.line", {{"x1", 1}, {"y1", 2}, {"x2", 30}, {"y2", 40}});
  ASSERT_TRUE(node(s, l).live);
  EXPECT_EQ(node(s, l).live->shape, doc::LiveShape::Shape::Line);
  EXPECT_EQ(node(s, l).path, geom::line_path({1, 2}, {30, 40}));

  // Rectangles and ellipses turn the same way.
  const NodeId r = make(s, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 20}, {"height", 10}, {"rotation", 30}});
  const NodeId t = make(s, "shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 20}, {"height", 10}, {"rotation", 30}});
  // This assumes `r` and `t` are live; `live` is not checked before it is dereferenced.
  EXPECT_EQ(node(s, r).live->xf, node(s, t).live->xf);
  EXPECT_EQ(node(s, r).path, geom::rectangle_path(0, 0, 20, 10, 30));
}

// Checks values that commands fill in when parameters are omitted, on shapes that are stored as
// plain paths.
TEST(ShapeCommands, PlainFiguresFollowTheirDefaults) {
  Session s;
  ok(s, "file.new");
  // A star without radius2 takes half of radius1.
  const NodeId st = make(s, "shape.star", {{"cx", 0}, {"cy", 0}, {"radius1", 60}});
  // radius2 defaults to 60 / 2 = 30, and the point count to 5.
  EXPECT_EQ(node(s, st).path, geom::star_path({0, 0}, 60, 30, 5));
  EXPECT_FALSE(node(s, st).live);

  // `q` is the expected ratio of the second anchor's distance from the centre to `radius`, and
  // `anchors` is the expected anchor count of the first subpath.
  struct Case {
    Json params;
    double q;
    std::size_t anchors;
  };
  // With radius 100, the default spiral puts its second anchor 80 from the centre. `decay` 100
  // gives 99.99, `decay` 2 gives 5, and `segments` 1 cuts the spiral to 3 anchors.
  for (const Case& c : {Case{{{"segments", 1}}, 0.8, 3}, Case{{{"decay", 100}}, 0.9999, 11},
                        Case{{{"decay", 2}}, 0.05, 11}, Case{Json::object(), 0.8, 11}}) {
    Json params = c.params;
    params["cx"] = 0, params["cy"] = 0, params["radius"] = 100;
    const auto& a = node(s, make(s, "shape.spiral", params)).path.subpaths[0].anchors;
    ASSERT_EQ(a.size(), c.anchors) << params.dump();
    EXPECT_NEAR(std::hypot(a[1].p.x, a[1].p.y), 100 * c.q, 1e-9) << params.dump();
    // Positive y on the second anchor is what this test takes as clockwise.
    EXPECT_GT(a[1].p.y, 0);  // clockwise unless told
  }

  // Slope 0 must match the straight `arc_path`.
  const NodeId straight = make(s, "shape.arc", {{"x1", 0}, {"y1", 0}, {"x2", 100}, {"y2", 50}, {"slope", 0}});
  EXPECT_EQ(node(s, straight).path, geom::arc_path({0, 0}, {100, 50}, 0, false));
  const NodeId bent = make(s, "shape.arc", {{"x1", 0}, {"y1", 0}, {"x2", 100}, {"y2", 50}, {"slope", -100}});
  const auto& a = node(s, bent).path.subpaths[0].anchors;
  // Slope -100 turns the first handle toward (x1, y2) = (0, 50), with length 50 × kKappa.
  EXPECT_NEAR(a[0].out.x, 0, 1e-12);  // toward (x1, y2)
  EXPECT_NEAR(a[0].out.y, 50 * geom::kKappa, 1e-12);
  // The end-point form bends fully unless told; the lengths form by half.
  EXPECT_EQ(node(s, make(s, "shape.arc", {{"x1", 0}, {"y1", 0}, {"x2", 100}, {"y2", 50}})).path,
            geom::arc_path({0, 0}, {100, 50}, 100, false));
  EXPECT_EQ(node(s, make(s, "shape.arc", {{"x", 0}, {"y", 0}})).path,
            geom::arc_path_in_box(0, 0, 100, 100, 0, false, 50, false));
}

// A grid is a group whose first child is the frame. Rows 2 and columns 3 give 1 + 2 + 3 = 6
// children, and no child is filled unless fill is asked for.
TEST(ShapeCommands, GridsAreGroupsOfTheirDividersWithTheFrameAtTheBottom) {
  Session s;
  ok(s, "file.new");
  const NodeId g = make(s, "shape.rectangularGrid", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 60}, {"rows", 2}, {"columns", 3}});
  const doc::Node& gn = node(s, g);
  EXPECT_EQ(gn.type, doc::NodeType::Group);
  ASSERT_EQ(gn.children.size(), 1u + 2u + 3u);
  EXPECT_EQ(gn.children[0]->path, geom::rectangle_path(0, 0, 100, 60));
  for (const auto& c : gn.children) EXPECT_FALSE(has_fill(*c));  // no fill unless asked

  // Without rows or columns and with `frame` false, the command's defaults must yield 4 + 5 + 5 =
  // 14 children, and the first child must carry fill.
  const NodeId open = make(s, "shape.rectangularGrid", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 60}, {"frame", false}, {"fill", true}});
  EXPECT_EQ(node(s, open).children.size(), 4u + 5u + 5u);
  EXPECT_TRUE(has_fill(*node(s, open).children[0]));

  // Polar grid with 8 radial dividers and `compound` true.
  const NodeId p = make(s, "shape.polarGrid", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}, {"radial", 8}, {"compound", true}});
  const doc::Node& pn = node(s, p);
  ASSERT_EQ(pn.children.size(), 1u + 3u + 8u);  // outer, two rings and an ellipse, the dividers
  EXPECT_EQ(pn.children[0]->path, geom::ellipse_path(0, 0, 100, 100));
  // With `compound`, the second child holds two subpaths in one path.
  EXPECT_EQ(pn.children[1]->path.subpaths.size(), 2u);
}

// The session fill paints a rectangle. A line takes it only with `fill` true, and a closed arc
// only with `fillArc` true; `closed` alone is not enough.
TEST(ShapeCommands, LinesAndArcsTakeTheFillOnlyWhenAsked) {
  Session s;
  ok(s, "file.new");
  s.paint.fill = doc::solid_paint(doc::Color::rgb(1, 0, 0));
  EXPECT_TRUE(has_fill(node(s, rect(s))));
  EXPECT_FALSE(has_fill(node(s, make(s, "shape.line", {{"x1", 0}, {"y1", 0}, {"x2", 9}, {"y2", 9}}))));
  EXPECT_TRUE(has_fill(node(s, make(s, "shape.line", {{"x1", 0}, {"y1", 0}, {"x2", 9}, {"y2", 9}, {"fill", true}}))));
  EXPECT_FALSE(has_fill(node(s, make(s, "shape.arc", {{"x", 0}, {"y", 0}, {"closed", true}}))));
  EXPECT_TRUE(has_fill(node(s, make(s, "shape.arc", {{"x", 0}, {"y", 0}, {"closed", true}, {"fillArc", true}}))));
}

// Two flares with the same seed and counts must give identical child paths. Seed 43 must change
// child 5, which follows the halo and four rings.
TEST(ShapeCommands, FlareIsTheSameForTheSameSeed) {
  Session s;
  ok(s, "file.new");
  const Json params = {{"cx", 0}, {"cy", 0}, {"seed", 42}, {"rays", 12}, {"rings", 4}};
  const NodeId a = make(s, "shape.flare", params), b = make(s, "shape.flare", params);
  const doc::Node &an = node(s, a), &bn = node(s, b);
  EXPECT_EQ(an.type, doc::NodeType::Group);
  ASSERT_EQ(an.children.size(), 1u + 4u + 1u + 1u);  // halo, rings, rays, centre
  ASSERT_EQ(bn.children.size(), an.children.size());
  for (std::size_t i = 0; i < an.children.size(); ++i) EXPECT_EQ(an.children[i]->path, bn.children[i]->path) << i;
  const NodeId c = make(s, "shape.flare", {{"cx", 0}, {"cy", 0}, {"seed", 43}, {"rays", 12}, {"rings", 4}});
  EXPECT_NE(node(s, c).children[5]->path, an.children[5]->path);
  // The ring end lies where x2, y2 say.
  const NodeId d = make(s, "shape.flare", {{"cx", 0}, {"cy", 0}, {"x2", 300}, {"y2", 0}, {"rings", 1}, {"rays", 0}});
  const auto box = geom::path_bounds(node(s, d).children[1]->path);
  ASSERT_TRUE(box);
  EXPECT_NEAR((box->x0 + box->x1) / 2, 300, 1e-9);
}

// Every refusal must give the exact text "invalid parameters for `<id>`: <message>" and leave the
// document equal to its starting state.
TEST(ShapeCommands, BrokenParametersAreRefusedAndChangeNothing) {
  Session s;
  ok(s, "file.new");
  const auto before = s.active_document()->doc;
  const std::string inv = "invalid parameters for `";
  struct Case {
    std::string id;
    Json params;
    std::string message;  // after "invalid parameters for `<id>`: "
  };
  const Json box = {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
  // Copies `j` and replaces one key, so each case changes only that key of `box`.
  auto with = [](Json j, const std::string& k, Json v) {
    j[k] = std::move(v);
    return j;
  };
  const std::vector<Case> cases = {
      {"shape.ellipse", with(box, "width", 0), "`width` and `height` must not be 0"},
      {"shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 10}}, "`height` is required"},
      {"shape.ellipse", with(box, "rotation", "ten"), "`rotation` must be a finite number"},
      {"shape.rectangularGrid", with(box, "height", 0), "`width` and `height` must not be 0"},
      {"shape.rectangularGrid", with(box, "rows", -1), "`rows` must be from 0 to 1000"},
      {"shape.rectangularGrid", with(box, "rowSkew", 501), "`rowSkew` must be from -500 to 500"},
      {"shape.polarGrid", with(box, "radial", 2.5), "`radial` must be from 0 to 1000"},
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 0}}, "`radius` must be greater than 0"},
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"sides", 2}}, "`sides` must be from 3 to 1000"},
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"sides", 1e9}}, "`sides` must be from 3 to 1000"},
      {"shape.star", {{"cx", 0}, {"cy", 0}, {"radius1", 5}, {"points", 2}}, "`points` must be from 3 to 1000"},
      {"shape.star", {{"cx", 0}, {"cy", 0}, {"radius1", -5}}, "`radius1` must be greater than 0"},
      {"shape.spiral", {{"cx", 0}, {"cy", 0}, {"radius", -1}}, "`radius` must be greater than 0"},
      {"shape.spiral", {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"decay", nullptr}, {"segments", "many"}},
       "`segments` must be a finite number"},
      {"shape.line", {{"x1", 0}, {"y1", 0}, {"x2", 1}}, "`y2` is required"},
      {"shape.line", {{"x1", 0}, {"y1", 0}, {"x2", 1}, {"y2", 1}, {"fill", 1}}, "`fill` must be true or false"},
      {"shape.arc", {{"x1", 0}, {"y1", 0}, {"x2", 1}}, "`y2` is required"},
      {"shape.arc", {{"x", 0}, {"y", 0}, {"reference", 9}}, "`reference` must be from 0 to 8"},
      {"shape.arc", {{"x", 0}, {"y", 0}, {"baseAlong", "z"}}, "`baseAlong` must be one of x, y"},
      {"shape.arc", {{"x", 0}, {"y", 0}, {"lengthX", 0}}, "`lengthX` and `lengthY` must not be 0"},
      {"shape.flare", {{"cx", 0}, {"cy", 0}, {"diameter", 0}}, "`diameter` must be greater than 0"},
      {"shape.flare", {{"cx", 0}, {"cy", 0}, {"x2", 5}}, "`y2` is required"},
      {"shape.flare", {{"cx", 0}, {"cy", 0}, {"rays", 1001}}, "`rays` must be from 0 to 1000"},
      {"shape.flare", {{"cx", 0}, {"cy", 0}, {"seed", -1}}, "`seed` must be a non-negative integer"},
  };
  // The document is compared after every case, so a refused command that leaves a partial change
  // fails here.
  for (const Case& c : cases) {
    EXPECT_EQ(err(s, c.id, c.params), inv + c.id + "`: " + c.message) << c.params.dump();
    EXPECT_EQ(s.active_document()->doc, before) << c.id;
  }
  // An infinite width must be refused as not finite, even though it is a number.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(err(s, "shape.ellipse", {{"x", 0}, {"y", 0}, {"width", inf}, {"height", 5}}),
            inv + "shape.ellipse`: `width` must be a finite number");
  EXPECT_EQ(s.active_document()->doc, before);
}

}  // namespace
}  // namespace pellix::engine
