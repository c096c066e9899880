/*
 * Exercises the engine's object commands through a Session: each case opens a document with
 * file.new, draws rectangles with rect, runs commands through ok or err, then checks the tree
 * order, selection, undo stack or node bounds. The helpers read results back. children gives a
 * parent's child ids, bounds_of gives a node's rounded box, and anchors_of gives rounded anchor
 * points. Some tests build a changed copy of the document and assign it to the active document, to
 * reach states that no command here creates (clip groups, pattern fills). Undo checks compare
 * document pointers or saved JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/document.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// The ids of a parent's children, back to front.
Ids children(Session& s, std::optional<NodeId> parent) {
  // With no parent this lists the document's top-level layers. Otherwise the parent id must exist,
  // since find is dereferenced unchecked.
  const doc::Document& d = *s.active_document()->doc;
  Ids out;
  for (const auto& c : parent ? d.find(*parent)->children : d.layers) out.push_back(c->id);
  return out;
}

TEST(ObjectCommands, ArrangeMovesWithinTheParentKeepingTheSelectedOrder) {
  struct Case {
    const char* command;
    std::vector<int> picked;  // indexes of the four siblings
    // Traced: sendBackward on {1, 2} swaps 1 behind 0, giving 1 0 2 3, then moves 2 behind 0,
    // giving 1 2 0 3. sendToBack on {3, 1} yields 1 3, so the picked ones keep their stacking
    // order, not the order of `ids`.
    std::vector<int> order;   // the siblings' original indexes, back to front, afterwards
  } cases[] = {
      {"object.arrange.bringToFront", {0, 1}, {2, 3, 0, 1}},
      {"object.arrange.bringForward", {0}, {1, 0, 2, 3}},
      {"object.arrange.bringForward", {2, 3}, {0, 1, 2, 3}},  // the front one can't go further
      {"object.arrange.sendBackward", {1, 2}, {1, 2, 0, 3}},
      {"object.arrange.sendToBack", {3, 1}, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    Ids art = {rect(s), rect(s), rect(s), rect(s)};
    // All four rectangles share this layer, so every expected order below is a permutation of the
    // same four siblings.
    const NodeId layer = *s.active_document()->doc->parent_of(art[0]);
    Ids picked;
    for (int i : c.picked) picked.push_back(art[i]);
    ok(s, c.command, {{"ids", picked}});
    Ids expected;
    for (int i : c.order) expected.push_back(art[i]);
    EXPECT_EQ(children(s, layer), expected) << c.command;
  }
}

TEST(ObjectCommands, TheClippingPathStaysAtTheBottomOfItsGroup) {
  Session s;
  ok(s, "file.new");
  Ids art = {rect(s), rect(s), rect(s)};
  const NodeId g = ok(s, "object.group", {{"ids", art}})["id"];
  // Make it a clip group whose bottom member clips.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto clip = std::make_shared<doc::Node>(*d->find(g));
  clip->group_clip = true;
  ASSERT_TRUE(d->replace(g, clip).ok());
  auto path = std::make_shared<doc::Node>(*d->find(art[0]));
  path->clipping = true;
  ASSERT_TRUE(d->replace(art[0], path).ok());
  s.active_document()->doc = d;

  // art[2] lands just above art[0], because the clipping member keeps index 0 however far back
  // another member is sent.
  ok(s, "object.arrange.sendToBack", {{"ids", {art[2]}}});
  EXPECT_EQ(children(s, g), (Ids{art[0], art[2], art[1]}));
  ok(s, "object.arrange.bringToFront", {{"ids", {art[0]}}});  // the clipping path does not move
  EXPECT_EQ(children(s, g), (Ids{art[0], art[2], art[1]}));
  // Ungrouping a clip group leaves a plain path.
  EXPECT_EQ(ok(s, "object.ungroup", {{"ids", {g}}})["ids"], Json(Ids{art[0], art[2], art[1]}));
  EXPECT_FALSE(s.active_document()->doc->find(art[0])->clipping);
}

TEST(ObjectCommands, GroupAndUngroupAreOneStepEachAndSurviveTheFile) {
  Session s;
  ok(s, "file.new");
  Ids art = {rect(s), rect(s), rect(s)};
  const NodeId layer = *s.active_document()->doc->parent_of(art[0]);
  // The ids are passed front-first on purpose. The group still takes art[2]'s place, which is
  // frontmost, and holds its members in stacking order, art[0] then art[2].
  const NodeId g = ok(s, "object.group", {{"ids", {art[2], art[0]}}})["id"];
  EXPECT_EQ(children(s, layer), (Ids{art[1], g}));  // in place of the frontmost
  EXPECT_EQ(children(s, g), (Ids{art[0], art[2]}));
  EXPECT_EQ(s.active_document()->selection->objects, Ids{g});
  // Saved before undo, so the comparison after redo proves the regrouped document comes back
  // identical, group id included.
  const Json saved = ok(s, "document.json");
  ok(s, "edit.undo");
  EXPECT_EQ(children(s, layer), art);
  ok(s, "edit.redo");
  EXPECT_EQ(ok(s, "document.json"), saved);
  // Without `ids` the command acts on the selection, which grouping left as the group itself.
  EXPECT_EQ(ok(s, "object.ungroup")["ids"], Json(Ids{art[0], art[2]}));
  EXPECT_EQ(children(s, layer), (Ids{art[1], art[0], art[2]}));
  EXPECT_EQ(err(s, "object.group", {{"ids", {layer}}}), "layers can't be grouped: select the art on them");
  ok(s, "select.none");
  EXPECT_EQ(err(s, "object.group"), "command `object.group` is not available right now: nothing selected");
}

TEST(ObjectCommands, SendToCurrentLayerPutsTheArtOnTopThere) {
  Session s;
  ok(s, "file.new");
  Ids art = {rect(s), rect(s)};
  const NodeId first = *s.active_document()->doc->parent_of(art[0]);
  const NodeId top = ok(s, "layer.new", {{"name", "Top"}})["id"];
  const NodeId mine = rect(s);
  ok(s, "layer.setCurrent", {{"id", top}});
  ok(s, "object.arrange.sendToCurrentLayer", {{"ids", {art[1], art[0]}}});
  // The art is moved to the current layer, leaving the first layer empty.
  EXPECT_EQ(children(s, first), Ids{});
  // mine was drawn before the move, so the moved art stacks above it, in stacking order and not in
  // the order of `ids`.
  EXPECT_EQ(children(s, top), (Ids{mine, art[0], art[1]}));
}

Json bounds_of(Session& s, NodeId id) {
  Json b = ok(s, "document.node", {{"id", id}})["bounds"];
  // Bounds are [x, y, width, height]. Rounding to six decimals lets rotated or scaled results
  // compare exactly with the integers in the cases.
  for (Json& v : b) v = std::round(v.get<double>() * 1e6) / 1e6;  // without the float noise
  return b;
}

TEST(ObjectCommands, MoveRotateScaleReflectAndShear) {
  struct Case {
    const char* command;
    Json params;
    // Worked cases. "1 in" becomes 72 pt. A 90° turn about the centre (10, 5) gives x 5, y -5 with
    // the sides swapped. sx alone scales both axes, about the centre. Reflecting across x = 30
    // maps 0..20 to 40..60. A 45° shear fixing y = 10 pushes the top edge 10 along, making it 30
    // wide. The matrix (1, 0, 0, 2, 3, 4) doubles y and offsets by (3, 4).
    Json bounds;  // of a 20 × 10 rectangle at (0, 0): [x, y, width, height]
  } cases[] = {
      {"object.move", {{"dx", 5}, {"dy", "1 in"}}, {5, 72, 20, 10}},
      {"object.rotate", {{"angle", 90}}, {5, -5, 10, 20}},
      {"object.rotate", {{"angle", 90}, {"origin", {0, 0}}}, {0, -20, 10, 20}},
      {"object.scale", {{"sx", 200}}, {-10, -5, 40, 20}},
      {"object.scale", {{"sx", 50}, {"sy", 100}, {"origin", {0, 0}}}, {0, 0, 10, 10}},
      {"object.reflect", {{"axis", "vertical"}, {"origin", {30, 0}}}, {40, 0, 20, 10}},
      {"object.reflect", {{"axis", 90}, {"origin", {30, 0}}}, {40, 0, 20, 10}},
      {"object.reflect", {{"axis", "horizontal"}, {"origin", {0, 0}}}, {0, -10, 20, 10}},
      {"object.shear", {{"angle", 45}, {"origin", {0, 10}}}, {0, 0, 30, 10}},
      {"object.transform", {{"matrix", {1, 0, 0, 2, 3, 4}}}, {3, 4, 20, 20}},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s, 0, 0, 20, 10);
    const auto before = s.active_document()->doc;
    // The command omits `ids` and still reports a, so it acts on the selection, which holds the
    // new rectangle.
    EXPECT_EQ(ok(s, c.command, c.params), Json({{"ids", {a}}})) << c.command << c.params.dump();
    EXPECT_EQ(bounds_of(s, a), c.bounds) << c.command << c.params.dump();
    ok(s, "edit.undo");
    // Undo restores the very same document pointer, not merely an equal copy.
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(ObjectCommands, RotationsKeepTheBoxAngleAndAbsoluteZeroSquaresIt) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 20, 10);
  ok(s, "object.rotate", {{"angle", 30}});
  // A relative rotation records the turn as the box angle.
  EXPECT_EQ(ok(s, "document.node", {{"id", a}})["node"]["bbox_angle"], 30);
  // An absolute angle of 0 removes bbox_angle and brings the box back to the unrotated 20 × 10 at
  // the origin.
  ok(s, "object.rotate", {{"angle", 0}, {"absolute", true}});
  EXPECT_FALSE(ok(s, "document.node", {{"id", a}})["node"].contains("bbox_angle"));
  EXPECT_EQ(bounds_of(s, a), Json({0, 0, 20, 10}));
}

TEST(ObjectCommands, CopiesAndTransformAgain) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10);
  EXPECT_EQ(err(s, "object.transformAgain"), "nothing has been transformed yet");
  // A copying move leaves the original in place and selects the copy.
  const NodeId b = ok(s, "object.move", {{"dx", 20}, {"dy", 0}, {"copy", true}})["ids"][0];
  EXPECT_NE(a, b);
  EXPECT_EQ(bounds_of(s, a), Json({0, 0, 10, 10}));
  EXPECT_EQ(bounds_of(s, b), Json({20, 0, 10, 10}));
  EXPECT_EQ(s.active_document()->selection->objects, Ids{b});
  // Again: another copy, of the copy, another 20 pt along.
  const NodeId c = ok(s, "object.transformAgain")["ids"][0];
  EXPECT_EQ(bounds_of(s, c), Json({40, 0, 10, 10}));
  EXPECT_EQ(s.active_document()->doc->find(*s.active_document()->doc->parent_of(a))->children.size(), 3u);
}

TEST(ObjectCommands, TransformRefusals) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10);
  const auto before = s.active_document()->doc;
  const std::vector<std::pair<std::string, Json>> bad = {
      {"object.transform", {{"matrix", {1, 0, 0}}}},
      {"object.transform", Json::object()},
      {"object.rotate", Json::object()},
      {"object.scale", {{"sx", 0}}},
      {"object.reflect", {{"axis", "diagonal"}}},
      {"object.shear", {{"angle", 90}}},
      {"object.rotate", {{"angle", 10}, {"origin", {1}}}},
      {"object.move", {{"dx", "3 furlongs"}}},
  };
  // Every parameter set is rejected, and none of them changes the document, as the pointer check
  // below confirms.
  for (const auto& [id, params] : bad) EXPECT_FALSE(err(s, id, params).empty()) << id << params.dump();
  EXPECT_EQ(err(s, "object.shear", {{"angle", 90}}),
            "invalid parameters for `object.shear`: `angle` must be between -90 and 90 degrees");
  EXPECT_EQ(s.active_document()->doc, before);
  // A selection of layers alone gives nothing to transform and no undo step.
  const std::size_t steps = s.active_document()->undo.size();
  const NodeId layer = *s.active_document()->doc->parent_of(a);
  // Layers are skipped as transform targets. The empty `ids` result comes with no new undo step.
  EXPECT_EQ(ok(s, "object.move", {{"ids", {layer}}, {"dx", 1}, {"dy", 1}}), Json({{"ids", Json::array()}}));
  EXPECT_EQ(s.active_document()->undo.size(), steps);
  EXPECT_EQ(err(s, "object.nudge", {{"dx", 2}, {"dy", 0}}), "invalid parameters for `object.nudge`: `dx` and `dy` must be -1, 0 or 1");
  EXPECT_EQ(err(s, "object.setBounds", {{"width", 0}}),
            "invalid parameters for `object.setBounds`: `width` and `height` must be more than 0");
  EXPECT_EQ(err(s, "object.transformEach", {{"scaleH", 0}}),
            "invalid parameters for `object.transformEach`: `scaleH` and `scaleV` must not be 0 %");
  EXPECT_EQ(s.active_document()->doc, before);
}

// The anchors of a path, [[x, y]…] over its subpaths.
Json anchors_of(Session& s, NodeId id) {
  // Anchors are flattened in subpath order, so index i in the result follows the path's own anchor
  // order. The node must exist.
  Json out = Json::array();
  for (const auto& sp : s.active_document()->doc->find(id)->path.subpaths)
    for (const auto& a : sp.anchors) out.push_back(Json::array({std::round(a.p.x * 1e6) / 1e6, std::round(a.p.y * 1e6) / 1e6}));
  return out;
}

TEST(ObjectCommands, PickedAnchorsTransformInsteadOfTheirObjects) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10);
  // Each pick is [subpath, anchor]. Anchors 1 and 2 are the right-hand corners (10, 0) and (10,
  // 10), which the move shifts to x 15.
  ok(s, "select.anchors", {{"id", a}, {"anchors", Json::array({Json::array({0, 1}), Json::array({0, 2})})}, {"mode", "set"}});
  ok(s, "object.move", {{"dx", 5}, {"dy", 0}});
  EXPECT_EQ(anchors_of(s, a), Json::parse("[[0,0],[15,0],[15,10],[0,10]]"));
  EXPECT_EQ(s.active_document()->doc->find(a)->live, nullptr);  // no longer a rectangle
  // Scaling goes about the centre of the picked anchors, not of the object.
  ok(s, "object.scale", {{"sx", 100}, {"sy", 50}});
  EXPECT_EQ(anchors_of(s, a), Json::parse("[[0,0],[15,2.5],[15,7.5],[0,10]]"));
  // A copy transforms whole objects; `ids` without `anchors` too.
  const NodeId b = rect(s, 50, 50, 10, 10);
  ok(s, "select.anchors", {{"id", a}, {"anchors", Json::array({Json::array({0, 0})})}, {"mode", "set"}});
  // Explicit `ids` override the anchor pick, so only b moves and a's anchor 0 stays at (0, 0).
  ok(s, "object.transform", {{"matrix", {1, 0, 0, 1, 0, 7}}, {"ids", Ids{b}}});
  EXPECT_EQ(bounds_of(s, b), Json({50, 57, 10, 10}));
  EXPECT_EQ(anchors_of(s, a)[0], Json({0, 0}));
  ok(s, "object.nudge", {{"dx", 1}, {"dy", 0}});
  EXPECT_EQ(anchors_of(s, a), Json::parse("[[1,0],[15,2.5],[15,7.5],[0,10]]"));
}

TEST(ObjectCommands, TransformEachTurnsEveryObjectAboutItsOwnPoint) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10), b = rect(s, 100, 0, 20, 10);
  ok(s, "select.all");
  ok(s, "object.transformEach", {{"scaleH", 200}, {"moveV", 5}});
  // Each object scales about its own centre. a's centre is (5, 5), so its width 20 starts at -5.
  // b's centre is (110, 5), so its width 40 starts at 90. Both then move down 5.
  EXPECT_EQ(bounds_of(s, a), Json({-5, 5, 20, 10}));
  EXPECT_EQ(bounds_of(s, b), Json({90, 5, 40, 10}));
  // About a's bottom-right corner (15, 15): halving the height keeps y 10..15, and reflecting
  // across x = 15 gives 15..35.
  ok(s, "object.transformEach", {{"scaleV", 50}, {"reference", 12}, {"reflectX", true}});  // about the bottom right
  EXPECT_EQ(bounds_of(s, a), Json({15, 10, 20, 5}));
  // Transform Again repeats Transform Each, object by object.
  ok(s, "object.transformAgain");
  // The repeat works about the new bottom right (35, 15): height 2.5 from y 12.5, and a reflection
  // to x 35..55.
  EXPECT_EQ(bounds_of(s, a), Json({35, 12.5, 20, 2.5}));

  // Random amounts come from the seed: the same seed gives the same result, another one not.
  auto random_run = [](std::uint64_t seed) {
    Session r;
    ok(r, "file.new");
    const NodeId x = rect(r, 0, 0, 10, 10), y = rect(r, 50, 0, 10, 10);
    ok(r, "select.all");
    ok(r, "object.transformEach", {{"moveH", 40}, {"rotate", 90}, {"scaleH", 300}, {"random", true}, {"seed", seed}});
    return Json::array({bounds_of(r, x), bounds_of(r, y)});
  };
  const Json first = random_run(7);
  EXPECT_EQ(random_run(7), first);
  EXPECT_NE(random_run(8), first);
  // The random amounts must actually move the art, so a run that ignores them cannot pass.
  EXPECT_NE(first[0], Json({0, 0, 10, 10}));
  EXPECT_EQ(random_run(0), random_run(1));  // a seed of 0 starts at 1
}

TEST(ObjectCommands, NudgeMovesByTheKeyboardIncrementAlongTheTurnedAxes) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10);
  ok(s, "object.nudge", {{"dx", 1}, {"dy", 0}});
  EXPECT_EQ(bounds_of(s, a), Json({1, 0, 10, 10}));
  // With the starting preferences, a normal step moved 1 pt and a big step 10 pt.
  ok(s, "object.nudge", {{"dx", 0}, {"dy", -1}, {"big", true}});
  EXPECT_EQ(bounds_of(s, a), Json({1, -10, 10, 10}));
  s.preferences.set_number("keyboardIncrement", 2);
  s.preferences.set_number("constrainAngle", 30);
  ok(s, "object.nudge", {{"dx", 1}, {"dy", 0}});  // along x turned 30° counter-clockwise: up and right
  const Json b = bounds_of(s, a);
  // The step of 2 follows the x axis turned 30°, so x gains 2·cos 30° ≈ 1.732 and y loses 2·sin
  // 30° = 1.
  EXPECT_NEAR(b[0].get<double>(), 1 + 2 * std::cos(std::numbers::pi / 6), 1e-6);
  EXPECT_NEAR(b[1].get<double>(), -10 - 2 * std::sin(std::numbers::pi / 6), 1e-6);
  // With only ruler guides selected they move along the page axes.
  ok(s, "guide.add", {{"vertical", true}, {"pos", 100}});
  ok(s, "select.none");
  ok(s, "guide.select", {{"indexes", Json::array({0})}});
  ok(s, "object.nudge", {{"dx", 1}, {"dy", 1}});
  // Guides ignore the constrain angle. The vertical guide takes only the x part of the step,
  // moving from 100 by the increment of 2.
  EXPECT_EQ(ok(s, "guide.list")[0]["pos"], 102.0);
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "guide.list")[0]["pos"], 100.0);
  ok(s, "select.none");
  EXPECT_EQ(err(s, "object.nudge", {{"dx", 1}, {"dy", 0}}), "command `object.nudge` is not available right now: nothing selected");
}

TEST(ObjectCommands, SetBoundsPlacesAndSizesTheBoxAtTheReferencePoint) {
  struct Case {
    Json params;
    // The group spans 30 × 20 with its centre at (15, 10). reference 0 pins the top-left corner.
    // Both 8 and 12 pin the bottom right, as the last case shows: width 60 keeps the right edge at
    // 30 and height 10 keeps the bottom at 20.
    Json bounds;  // of two rectangles (0, 0, 10, 10) and (20, 10, 10, 10) afterwards
  } cases[] = {
      {{{"x", 100}, {"y", 50}}, {85, 40, 30, 20}},  // the centre goes there
      {{{"x", 100}, {"y", 50}, {"reference", 0}}, {100, 50, 30, 20}},
      {{{"x", 100}, {"y", 50}, {"reference", 12}}, {70, 30, 30, 20}},  // above 8 is the bottom right
      {{{"width", 60}, {"reference", 0}}, {0, 0, 60, 20}},
      {{{"width", 60}, {"reference", 0}, {"proportional", true}}, {0, 0, 60, 40}},
      {{{"width", 60}, {"height", 10}, {"reference", 8}}, {-30, 10, 60, 10}},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    rect(s, 0, 0, 10, 10);
    rect(s, 20, 10, 10, 10);
    ok(s, "select.all");
    const NodeId g = ok(s, "object.group")["id"];
    ok(s, "object.setBounds", c.params);
    EXPECT_EQ(bounds_of(s, g), c.bounds) << c.params.dump();
  }
  // With preview bounds the values measure the stroke too; a stroke that doesn't scale keeps its
  // width around the scaled outline.
  {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s, 0, 0, 10, 10);
    ok(s, "stroke.set", {{"width", 2}});
    s.preferences.set_flag("usePreviewBounds", true);
    ok(s, "object.setBounds", {{"width", 22}, {"x", 100}, {"reference", 0}});
    // The preview box is 12 wide from x -1. Sizing it to 22 at x 100 leaves a 20-wide outline at x
    // 101, because the 2 pt stroke is not scaled.
    EXPECT_EQ(bounds_of(s, a), Json({101, 0, 20, 10}));
  }
  // A rotated object's box is measured and sized along its angle, and keeps it.
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 20, 10);
  ok(s, "object.rotate", {{"angle", 30}});
  ok(s, "object.setBounds", {{"width", 40}, {"height", 5}});
  ok(s, "object.rotate", {{"angle", 0}, {"absolute", true}});
  // The new size is applied along the 30° box about the centre (10, 5). Turning back to 0° shows a
  // 40 × 5 box centred there.
  EXPECT_EQ(bounds_of(s, a), Json({-10, 2.5, 40, 5}));
}

TEST(ObjectCommands, ResetBoundingBoxSquaresTheBoxAndKeepsTheArt) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 20, 10);
  const std::size_t steps = s.active_document()->undo.size();
  // An unrotated box has nothing to reset. It reports false and adds no undo step.
  EXPECT_EQ(ok(s, "object.resetBoundingBox"), Json({{"changed", false}}));
  EXPECT_EQ(s.active_document()->undo.size(), steps);
  ok(s, "object.rotate", {{"angle", 45}});
  const Json turned = bounds_of(s, a);
  EXPECT_EQ(ok(s, "object.resetBoundingBox"), Json({{"changed", true}}));
  // Only the recorded angle is dropped, and the art's geometry is unchanged.
  EXPECT_EQ(bounds_of(s, a), turned);
  EXPECT_FALSE(ok(s, "document.node", {{"id", a}})["node"].contains("bbox_angle"));
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "document.node", {{"id", a}})["node"]["bbox_angle"], 45);
}

TEST(ObjectCommands, PatternTilesTransformWithTheArtOrAlone) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s, 0, 0, 10, 10);
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto n = std::make_shared<doc::Node>(*d->find(a));
  auto look = std::make_shared<doc::Appearance>();
  doc::FillLayer fill;
  fill.paint = doc::Paint{doc::PatternPaint{"Dots", {}}, nullptr};
  look->items.push_back(fill);
  n->appearance = look;
  ASSERT_TRUE(d->replace(a, n).ok());
  s.active_document()->doc = d;
  // The lambda reads the pattern transform of the first fill. std::get throws if that item is not
  // a pattern-painted fill layer.
  auto tile = [&] {
    const auto& item = s.active_document()->doc->find(a)->appearance->items[0];
    return std::get<doc::PatternPaint>(std::get<doc::FillLayer>(item).paint.v).xf;
  };
  ok(s, "object.move", {{"dx", 5}, {"dy", 0}});  // the tiles stay by default
  EXPECT_EQ(tile().e, 0);
  ok(s, "object.move", {{"dx", 5}, {"dy", 0}, {"patterns", true}});
  // `patterns` moves the tiles along with the art. Their x offset e goes from 0 to 5, and the art
  // reaches x 10.
  EXPECT_EQ(tile().e, 5);
  EXPECT_EQ(bounds_of(s, a), Json({10, 0, 10, 10}));
  // With objects false only the tiles move, so e goes from 5 to 8 while the bounds stay put.
  ok(s, "object.move", {{"dx", 3}, {"dy", 0}, {"patterns", true}, {"objects", false}});  // the tiles alone
  EXPECT_EQ(tile().e, 8);
  EXPECT_EQ(bounds_of(s, a), Json({10, 0, 10, 10}));
}

TEST(ObjectCommands, ScaleCornersDecidesWhetherLiveRadiiGrow) {
  for (bool corners : {false, true}) {
    Session s;
    ok(s, "file.new");
    const NodeId a = ok(s, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 20}, {"height", 20}, {"radius", 5}})["id"];
    ok(s, "object.scale", {{"sx", 200}, {"origin", {0, 0}}, {"corners", corners}});
    EXPECT_EQ(bounds_of(s, a), Json({0, 0, 40, 40}));
    // The top side's first anchor is where the top-left corner's cut ends.
    EXPECT_NEAR(anchors_of(s, a)[0][0].get<double>(), corners ? 10 : 5, 1e-9) << corners;
    const Json saved = ok(s, "document.json");
    // Undo then redo must reproduce the saved JSON exactly, whichever way the corners were scaled.
    ok(s, "edit.undo");
    ok(s, "edit.redo");
    EXPECT_EQ(ok(s, "document.json"), saved);
  }
}

}  // namespace
}  // namespace pellix::engine
