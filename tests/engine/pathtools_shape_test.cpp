/*
 * Exercises the path tools add-on through Session commands: cutting and restoring polygon corners,
 * then parametric shapes that keep a JSON recipe in the node's "parametric" extension field. Each
 * test opens a new document with file.new and builds paths outside the undo history. It then
 * issues commands through ok or err and inspects the resulting node, its live record, the undo
 * depth and the document snapshot pointer. Refusal tests compare that pointer before and after
 * each failing call, so a rejected command must not install any new document, not even an equal
 * one. expect_drawn_by_recipe ties the stored recipe back to the drawn outline after each change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "doc/document.h"
#include "geom/live_outline.h"
#include "geom/parametric.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::Point;
using test::err;
using test::ok;

// Puts a closed path of corner anchors on the first layer, outside the undo history.
doc::NodeId add_polygon(Session& s, std::vector<Point> points) {
  // Setting in and out equal to the anchor point gives it no handles, so every segment of the
  // polygon is straight.
  std::vector<Anchor> anchors;
  for (Point p : points) anchors.push_back({p, p, p, AnchorKind::Corner});
  return test::add_path(s, std::move(anchors), true);
}

// The id must name a node in the active document's current snapshot, since the lookup result is
// dereferenced directly.
const doc::Node& node(Session& s, doc::NodeId id) { return *s.active_document()->doc->find(id); }
// Number of entries in the undo history; a command that records one step raises it by exactly one.
std::size_t steps(Session& s) { return s.active_document()->undo.size(); }

// The node's outline is what its recipe draws, to rounding.
void expect_drawn_by_recipe(const doc::Node& n) {
  // Rebuilds the outline from the stored recipe with parametric_outline and compares it with the
  // node's path subpath by subpath and anchor by anchor. The point and both handles must agree to
  // within 1e-9, and the subpath and anchor counts must match exactly.
  ASSERT_TRUE(n.ext_field("parametric"));
  auto recipe = geom::parametric_from_json(*n.ext_field("parametric"));
  ASSERT_TRUE(recipe);
  const doc::PathData want = geom::parametric_outline(*recipe);
  ASSERT_EQ(n.path.subpaths.size(), want.subpaths.size());
  for (std::size_t s = 0; s < want.subpaths.size(); ++s) {
    ASSERT_EQ(n.path.subpaths[s].anchors.size(), want.subpaths[s].anchors.size());
    for (std::size_t i = 0; i < want.subpaths[s].anchors.size(); ++i) {
      const Anchor &a = n.path.subpaths[s].anchors[i], &b = want.subpaths[s].anchors[i];
      for (auto [p, q] : {std::pair{a.p, b.p}, std::pair{a.in, b.in}, std::pair{a.out, b.out}}) {
        // The streamed index names the failing anchor in the test output.
        EXPECT_NEAR(p.x, q.x, 1e-9) << i;
        EXPECT_NEAR(p.y, q.y, 1e-9) << i;
      }
    }
  }
}

// An L of six corner anchors; index 3, at (20, 20), is its one inner corner, where the outline
// turns back inwards.
const std::vector<Point> kL = {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 50}, {0, 50}};

TEST(PathToolsCorners, CornerSetThenCornerRemoveGivesBackTheOutline) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId plain = add_polygon(s, kL);
  const doc::NodeId box = test::rect(s, 100, 0, 80, 40);
  const doc::PathData plain_before = node(s, plain).path, box_before = node(s, box).path;

  // With no anchors or items given, every corner of both objects is chamfered at radius 6.
  Json r = ok(s, "addon.pathtools.cornerSet", {{"ids", {plain, box}}, {"radius", 6}, {"kind", "chamfer"}});
  EXPECT_EQ(r["ids"], Json::array({plain, box}));
  EXPECT_EQ(r["corners"], 10);  // six on the L, four on the rectangle
  EXPECT_NE(node(s, plain).path, plain_before);
  ASSERT_TRUE(node(s, plain).live);
  EXPECT_EQ(node(s, plain).live->base, plain_before);  // the uncut outline stays editable

  // Both objects are restored by one command, which must add exactly one undo step.
  const std::size_t before = steps(s);
  r = ok(s, "addon.pathtools.cornerRemove", {{"ids", {plain, box}}});
  EXPECT_EQ(r["corners"], 10);
  EXPECT_EQ(steps(s), before + 1);
  EXPECT_EQ(node(s, plain).path, plain_before);
  EXPECT_FALSE(node(s, plain).live);  // plain again once no corner is cut
  EXPECT_EQ(node(s, box).path, box_before);
  // The rectangle from test::rect keeps a live record after its corners are restored, unlike the
  // plain polygon.
  ASSERT_TRUE(node(s, box).live);
}

TEST(PathToolsCorners, ARadiusLargerThanFitsDrawsTheLargestThatFits) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId huge = add_polygon(s, kL);
  const doc::NodeId fit = add_polygon(s, kL);
  // corner_limits gives, for each corner of the uncut L, the largest radius that still fits there.
  const std::vector<double> limits = geom::corner_limits(node(s, fit).path);
  // A radius far beyond every limit is drawn at each corner's own limit, so this single call must
  // match the per-corner calls below.
  ok(s, "addon.pathtools.cornerSet", {{"ids", {huge}}, {"radius", 1000000}});
  // Each corner at its own largest radius.
  for (std::size_t i = 0; i < limits.size(); ++i)
    ok(s, "addon.pathtools.cornerSet", {{"items", {{{"id", fit}, {"corners", {i}}}}}, {"radius", limits[i]}});
  EXPECT_EQ(node(s, huge).path, node(s, fit).path);
}

TEST(PathToolsCorners, AnchorsNameCornersByIndexOrPair) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId a = add_polygon(s, kL);
  const doc::NodeId b = add_polygon(s, kL);
  // A bare number is an anchor index on the first subpath, while a pair is [subpath, anchor]; both
  // forms name the inner corner 3 here, so the two paths must come out equal.
  ok(s, "addon.pathtools.cornerSet", {{"ids", {a}}, {"anchors", {3}}, {"radius", 5}});
  ok(s, "addon.pathtools.cornerSet", {{"ids", {b}}, {"anchors", {{0, 3}}}, {"radius", 5}});
  EXPECT_EQ(node(s, a).path, node(s, b).path);
  // radii holds one radius per corner of the base outline, and only corner 3 is nonzero.
  const auto& radii = node(s, a).live->radii;
  for (std::size_t i = 0; i < radii.size(); ++i) EXPECT_EQ(radii[i], i == 3 ? 5 : 0) << i;
  // One more anchor (the cut's second point) than the uncut L.
  EXPECT_EQ(node(s, a).path.subpaths[0].anchors.size(), kL.size() + 1);
}

TEST(PathToolsCorners, Refusals) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = add_polygon(s, kL);
  // Object ids appear in the error messages as plain decimal numbers.
  const std::string n = std::to_string(id);
  const std::string invalid = "invalid parameters for `addon.pathtools.cornerSet`: ";
  // Each case pairs parameters with the exact text err must return. A bare index that is too large
  // is reported as a corner out of range against the count of 6, while a pair is reported as an
  // anchor that does not exist.
  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"ids", {id}}}, invalid + "`radius` is required"},
      {{{"ids", {id}}, {"radius", -1}}, invalid + "`radius` must be from 0 to 1000000"},
      {{{"ids", {id}}, {"radius", 2e6}}, invalid + "`radius` must be from 0 to 1000000"},
      {{{"ids", {id}}, {"radius", 4}, {"kind", "wavy"}}, invalid + "`kind` must be one of round, invertedRound, chamfer"},
      {{{"ids", {id}}, {"radius", 4}, {"anchors", "all"}}, invalid + "`anchors` must be a list of anchor indexes or [subpath, anchor] pairs"},
      {{{"ids", {id}}, {"radius", 4}, {"anchors", {{0, 1, 2}}}}, invalid + "`anchors` must be a list of anchor indexes or [subpath, anchor] pairs"},
      {{{"ids", {id}}, {"radius", 4}, {"anchors", {{0, 9}}}}, "anchor [0,9] is out of range: object " + n + " has no such anchor"},
      {{{"ids", {id}}, {"radius", 4}, {"anchors", {9}}}, "corner 9 is out of range: object " + n + " has 6 corners"},
      {{{"items", {{{"name", 1}}}}, {"radius", 4}}, invalid + "`items` must be a list of {id, corners?}"},
      {{{"items", {{{"id", 777}}}}, {"radius", 4}}, "no such object 777"},
      {{{"ids", {777}}, {"radius", 4}}, "no such object 777"},
      {{{"radius", 4}}, "nothing selected"},
  };
  // Refusals are checked by snapshot identity: after each failed call the active document must
  // still be this same pointer.
  const doc::DocumentPtr before = s.active_document()->doc;
  for (const Case& c : cases) {
    EXPECT_EQ(err(s, "addon.pathtools.cornerSet", c.params), c.message) << c.params.dump();
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

// ---- Parametric shapes ----

Json create(Session& s, Json params) { return ok(s, "addon.pathtools.shape.create", params); }

TEST(ParametricShapes, CreateDrawsTheRecipeAndSelectsIt) {
  Session s;
  ok(s, "file.new");
  Json r = create(s, {{"center", {100, 80}}, {"kind", "star"}, {"width", 60}, {"height", 40}, {"count", 7}});
  const doc::NodeId id = r["id"];
  // The returned recipe fills in every field, including defaults for those not given: rotation 0,
  // and a of 0.5 and radius 0 for the star.
  EXPECT_EQ(r["shape"], Json::parse(R"({"kind":"star","center":[100,80],"width":60,"height":40,"rotation":0,"count":7,"a":0.5,"radius":0})"));
  // The new shape becomes the only selected object.
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<doc::NodeId>{id});
  ASSERT_TRUE(node(s, id).ext_field("parametric"));
  // The stored recipe is exactly the one the command returned.
  EXPECT_EQ(*node(s, id).ext_field("parametric"), r["shape"]);
  expect_drawn_by_recipe(node(s, id));
  EXPECT_TRUE(node(s, id).appearance);  // the current paint
  // The default kind is a polygon of 100 × 100.
  r = create(s, {{"center", {0, 0}}});
  // With no kind, width or count given, create draws a six-sided polygon 100 wide.
  EXPECT_EQ(r["shape"]["kind"], "polygon");
  EXPECT_EQ(r["shape"]["count"], 6);
  EXPECT_EQ(r["shape"]["width"], 100);
}

TEST(ParametricShapes, SetChangesTheRecipeAndTheSameValuesChangeNothing) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = create(s, {{"center", {100, 80}}, {"kind", "star"}, {"count", 7}, {"a", 0.3}})["id"];
  const std::size_t before = steps(s);
  const doc::DocumentPtr doc_before = s.active_document()->doc;
  // A set that gives no values, or only the values already stored, must record no undo step and
  // keep the same document snapshot.
  ok(s, "addon.pathtools.shape.set", {{"id", id}});
  ok(s, "addon.pathtools.shape.set", {{"id", id}, {"kind", "star"}, {"count", 7}, {"a", 0.3}, {"center", {100, 80}}});
  EXPECT_EQ(steps(s), before);
  EXPECT_EQ(s.active_document()->doc, doc_before);

  // Changing only count keeps the other stored values, such as a of 0.3, and records one step.
  Json r = ok(s, "addon.pathtools.shape.set", {{"id", id}, {"count", 9}});
  EXPECT_EQ(r["shape"]["count"], 9);
  EXPECT_EQ(r["shape"]["a"], 0.3);
  EXPECT_EQ(steps(s), before + 1);
  // Nine star points are drawn with 18 anchors, two per point.
  EXPECT_EQ(node(s, id).path.subpaths[0].anchors.size(), 18u);
  // A new kind takes its own defaults for what is not given, and keeps the box.
  r = ok(s, "addon.pathtools.shape.set", {{"id", id}, {"kind", "arrow"}, {"b", 0.2}});
  // Switching to arrow keeps the centre and sets a to the arrow default of 0.4 rather than the
  // star's 0.3. It also takes the given b and drops count, which the arrow recipe does not hold.
  EXPECT_EQ(r["shape"], Json::parse(R"({"kind":"arrow","center":[100,80],"width":100,"height":100,"rotation":0,"a":0.4,"b":0.2,"radius":0})"));
  // Undo brings back the star recipe.
  ok(s, "edit.undo");
  EXPECT_EQ((*node(s, id).ext_field("parametric"))["kind"], "star");
}

TEST(ParametricShapes, MovingTurningAndScalingKeepTheRecipe) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = create(s, {{"center", {100, 100}}, {"kind", "heart"}, {"width", 80}, {"height", 60}})["id"];
  // Moving by (30, −10) shifts the recipe centre from (100, 100) to (130, 90) and keeps the
  // recipe.
  ok(s, "object.move", {{"ids", {id}}, {"dx", 30}, {"dy", -10}});
  Json recipe = *node(s, id).ext_field("parametric");
  EXPECT_EQ(recipe["center"], Json::array({130, 90}));
  expect_drawn_by_recipe(node(s, id));

  // Counter-clockwise −90°: a quarter turn clockwise.
  ok(s, "object.rotate", {{"ids", {id}}, {"angle", -90}, {"origin", {130, 90}}});
  // Rotating about the centre leaves the centre in place and records the turn in rotation with the
  // opposite sign: 90 for an angle of −90.
  recipe = *node(s, id).ext_field("parametric");
  EXPECT_NEAR(recipe["rotation"].get<double>(), 90, 1e-9);
  EXPECT_NEAR(recipe["center"][0].get<double>(), 130, 1e-9);
  EXPECT_NEAR(recipe["center"][1].get<double>(), 90, 1e-9);

  expect_drawn_by_recipe(node(s, id));

  // Along the page's axes, which are the turned shape's own.
  ok(s, "object.scale", {{"ids", {id}}, {"sx", 200}, {"sy", 50}, {"origin", {130, 90}}});
  // After the quarter turn, the recipe's width lies along the page's y axis. So width 80 × 50%
  // gives 40 and height 60 × 200% gives 120, with the centre kept at the origin (130, 90).
  recipe = *node(s, id).ext_field("parametric");
  EXPECT_NEAR(recipe["width"].get<double>(), 40, 1e-9);
  EXPECT_NEAR(recipe["height"].get<double>(), 120, 1e-9);
  expect_drawn_by_recipe(node(s, id));

  // A shear leaves a plain path.
  ok(s, "object.shear", {{"ids", {id}}, {"angle", 20}});
  EXPECT_FALSE(node(s, id).ext_field("parametric"));
}

TEST(ParametricShapes, CuttingItsCornersMakesAPlainPath) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId id = create(s, {{"center", {0, 0}}, {"kind", "rectangle"}})["id"];
  // A rectangle shape has four corners; cutting them replaces the recipe with a live record on
  // what is now a plain path.
  EXPECT_EQ(ok(s, "addon.pathtools.cornerSet", {{"ids", {id}}, {"radius", 5}})["corners"], 4);
  EXPECT_FALSE(node(s, id).ext_field("parametric"));
  ASSERT_TRUE(node(s, id).live);
  ok(s, "edit.undo");  // one step for both
  EXPECT_TRUE(node(s, id).ext_field("parametric"));
  EXPECT_FALSE(node(s, id).live);
}

TEST(ParametricShapes, ConvertFindsRectanglesEllipsesAndEvenPolygons) {
  Session s;
  ok(s, "file.new");
  // A 40 × 40 square of corner anchors, which convert should read as a rectangle centred at (20,
  // 20).
  const doc::NodeId square = add_polygon(s, {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  const doc::NodeId hexagon = create(s, {{"center", {0, 0}}})["id"];
  ok(s, "path.moveAnchor", {{"id", hexagon}, {"anchor", 0}, {"dx", 0}, {"dy", 0.0001}});  // no longer parametric
  // Moving the anchor back returns the outline to a regular hexagon to within rounding, while the
  // recipe stays gone.
  ok(s, "path.moveAnchor", {{"id", hexagon}, {"anchor", 0}, {"dx", 0}, {"dy", -0.0001}});
  const doc::NodeId bent = add_polygon(s, kL);
  ASSERT_FALSE(node(s, hexagon).ext_field("parametric"));
  // convert returns only the ids it turned into shapes; the L is skipped without failing the whole
  // call.
  Json r = ok(s, "addon.pathtools.shape.convert", {{"ids", {square, hexagon, bent}}});
  EXPECT_EQ(r["ids"], Json::array({square, hexagon}));
  EXPECT_EQ((*node(s, square).ext_field("parametric"))["kind"], "rectangle");
  EXPECT_EQ((*node(s, square).ext_field("parametric"))["center"], Json::array({20, 20}));
  EXPECT_EQ((*node(s, hexagon).ext_field("parametric"))["kind"], "polygon");
  EXPECT_EQ((*node(s, hexagon).ext_field("parametric"))["count"], 6);
  EXPECT_FALSE(node(s, bent).ext_field("parametric"));
  // When none of the given objects can be converted, the call fails.
  EXPECT_EQ(err(s, "addon.pathtools.shape.convert", {{"ids", {bent}}}),
            "none of the objects is a rectangle, an ellipse or a polygon with equal sides");
}

TEST(ParametricShapes, Refusals) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId shape = create(s, {{"center", {0, 0}}, {"kind", "cross"}})["id"];
  const doc::NodeId plain = add_polygon(s, kL);
  const std::string create_invalid = "invalid parameters for `addon.pathtools.shape.create`: ";
  const std::string set_invalid = "invalid parameters for `addon.pathtools.shape.set`: ";
  // Limits on a and b depend on the kind: a ring takes a from 0.01 to 0.99, while a cross takes a
  // from -0.9 to 0.9 and b from 0.05 to 0.95.
  struct Case {
    const char* cmd;
    Json params;
    std::string message;
  } cases[] = {
      {"addon.pathtools.shape.create", Json::object(), create_invalid + "`center` is required"},
      {"addon.pathtools.shape.create", {{"center", {0}}}, create_invalid + "`center` must be [x, y], two finite numbers"},
      {"addon.pathtools.shape.create", {{"center", {0, "1"}}}, create_invalid + "`center` must be [x, y], two finite numbers"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"kind", "blob"}},
       create_invalid + "`kind` must be one of rectangle, ellipse, polygon, star, ring, arrow, cross, heart, gear, bubble"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"count", 2}}, create_invalid + "`count` must be a whole number from 3 to 1000"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"count", 1001}}, create_invalid + "`count` must be a whole number from 3 to 1000"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"count", 4.5}}, create_invalid + "`count` must be a whole number from 3 to 1000"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"width", 0}}, create_invalid + "`width` must be from 0.01 to 16384"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"height", 20000}}, create_invalid + "`height` must be from 0.01 to 16384"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"radius", -2}}, create_invalid + "`radius` must be from 0 to 16384"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"kind", "ring"}, {"a", 1}}, create_invalid + "`a` must be from 0.01 to 0.99 for a ring"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"kind", "cross"}, {"b", 0.01}}, create_invalid + "`b` must be from 0.05 to 0.95 for a cross"},
      {"addon.pathtools.shape.create", {{"center", {0, 0}}, {"rotation", "up"}}, create_invalid + "`rotation` must be a finite number"},
      {"addon.pathtools.shape.set", {{"id", plain}, {"count", 5}}, "object " + std::to_string(plain) + " is not a parametric shape"},
      {"addon.pathtools.shape.set", {{"id", 777}}, "no such object 777"},
      {"addon.pathtools.shape.set", {{"id", shape}, {"a", 0.95}}, set_invalid + "`a` must be from -0.9 to 0.9 for a cross"},
      {"addon.pathtools.shape.set", {{"id", shape}, {"kind", "gear"}, {"count", 0}}, set_invalid + "`count` must be a whole number from 3 to 1000"},
      {"addon.pathtools.shape.convert", Json::object(), "command `addon.pathtools.shape.convert` is not available right now: nothing selected"},
  };
  // Clearing the selection makes convert, given no ids, find nothing to work on.
  ok(s, "select.none");
  const doc::DocumentPtr before = s.active_document()->doc;
  for (const Case& c : cases) {
    EXPECT_EQ(err(s, c.cmd, c.params), c.message) << c.cmd << " " << c.params.dump();
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // A recipe spoilt in the file reads as none.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto broken = std::make_shared<doc::Node>(node(s, shape));
  broken->ext = std::make_shared<const Json>(Json::parse(R"({"parametric":{"kind":"cross","center":[0,0],"b":7}})"));
  ASSERT_TRUE(d->replace(shape, broken).ok());
  s.active_document()->doc = d;
  // shape.set treats a recipe it cannot read as no recipe at all.
  EXPECT_EQ(err(s, "addon.pathtools.shape.set", {{"id", shape}, {"b", 0.2}}),
            "object " + std::to_string(shape) + " is not a parametric shape");
  // Moving it leaves the unreadable record alone rather than failing.
  ok(s, "object.move", {{"ids", {shape}}, {"dx", 5}, {"dy", 0}});
}

}  // namespace
}  // namespace pellix::engine
