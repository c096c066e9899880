/*
 * Tests drive each shape tool through synthetic press, drag and release events and check what the
 * gesture produces. A drag should produce exactly one engine command whose parameters describe the
 * dragged figure, and a short move should produce a dialog instead. Saved tool options fill the
 * remaining parameters, and values of the wrong JSON kind fall back to defaults. The tests also
 * check overlay previews, snapping, cancelled and non-finite gestures, and the corner tool.
 * Generated parameters are checked against the engine catalogue so that a tool never emits a key
 * that its command would reject.
 */
#include "tools/shape_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "../engine/test_util.h"
#include "doc/document.h"
#include "engine/catalogue.h"

namespace pellix::tools {
namespace {

using engine::Session;
using test::ok;

// Builds a context on the active document and its selection. Point snapping and smart guides are
// turned off so released points reach the tool as given. The snap struct is reset first, so every
// other snap setting keeps its default.
ToolContext context(Session& s, double zoom = 1) {
  ToolContext ctx;
  ctx.doc = s.active_document()->doc;
  ctx.selection = s.active_document()->selection;
  ctx.zoom = zoom;
  ctx.snap = {};
  ctx.snap.point = false;
  ctx.snap.smart_guides = false;
  return ctx;
}

// Wraps a kind, a point and modifiers into one event; the modifiers default to none.
ToolEvent event(ToolEvent::Kind k, Point p, Modifiers m = {}) {
  ToolEvent e;
  e.kind = k;
  e.p = p;
  e.mods = m;
  return e;
}

// Press at a, drag to b, release there.
ToolResult gesture(Tool& t, const ToolContext& ctx, Point a, Point b, Modifiers m = {}) {
  // Only the release may return anything. The press and the drag must yield no commands, and the
  // tool must report busy from the press until the release ends the gesture.
  EXPECT_TRUE(t.pointer(ctx, event(ToolEvent::Kind::press, a, m)).commands.empty());
  EXPECT_TRUE(t.busy());
  EXPECT_TRUE(t.pointer(ctx, event(ToolEvent::Kind::drag, b, m)).commands.empty());
  ToolResult r = t.pointer(ctx, event(ToolEvent::Kind::release, b, m));
  EXPECT_FALSE(t.busy());
  return r;
}

// Designated initializers leave every flag that is not named false.
Modifiers shift() { return {.shift = true}; }
Modifiers alt() { return {.alt = true}; }
Modifiers shift_alt() { return {.shift = true, .alt = true}; }

// SetUp opens a new document, so active_document() has a document and a selection for context() to
// read.
struct ShapeTools : ::testing::Test {
  Session s;
  void SetUp() override { ok(s, "file.new"); }

  // The one command a drag gives.
  ToolCommand drag(std::string_view tool, Point a, Point b, Modifiers m = {}, Json options = Json::object()) {
    // An unknown tool name yields an empty pointer. The test records the failure and returns an
    // empty command instead of dereferencing it.
    auto t = make_shape_tool(tool);
    EXPECT_TRUE(t);
    if (!t) return {};
    ToolContext ctx = context(s);
    ctx.options = std::move(options);
    ToolResult r = gesture(*t, ctx, a, b, m);
    EXPECT_FALSE(r.dialog);
    EXPECT_EQ(r.commands.size(), 1u) << tool;
    // Returns the first command even when the count check fails, so the caller's own expectations
    // still run.
    return r.commands.empty() ? ToolCommand{} : r.commands[0];
  }
};

// Checks only the keys listed in want, so extra parameters in got pass. Numbers are compared
// within 1e-9, which makes an int in want match a double in got. Other values, such as the nested
// centre array, must match exactly.
void expect_params(const Json& got, const Json& want) {
  for (const auto& [k, v] : want.items()) {
    ASSERT_TRUE(got.contains(k)) << k << " in " << got.dump();
    if (v.is_number()) EXPECT_NEAR(got[k].get<double>(), v.get<double>(), 1e-9) << k << " in " << got.dump();
    else EXPECT_EQ(got[k], v) << k;
  }
}

TEST_F(ShapeTools, BoxToolsGiveTheDraggedBox) {
  struct Case {
    const char* tool;
    Point a, b;
    Modifiers m;
    const char* command;
    Json box;
  };
  // Worked cases. A reversed drag gives the same normalised box. Shift from (10,20) to (110,70)
  // squares the box on the longer side, giving 100 by 100. Shift toward (-30,10) gives a 40-unit
  // square that grows up and left: x=-30 and y=20-40=-20. Alt treats the press as the centre:
  // (100,100) to (130,120) gives half-sizes 30 and 20, so x=70, y=80, width 60, height 40.
  // Shift+Alt takes the larger half-size, 30, for both sides. The rounded rectangle adds radius 12
  // when no option is set.
  const Case cases[] = {
      {"rectangle", {10, 20}, {110, 70}, {}, "shape.rectangle", {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 50}}},
      {"rectangle", {110, 70}, {10, 20}, {}, "shape.rectangle", {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 50}}},
      {"rectangle", {10, 20}, {110, 70}, shift(), "shape.rectangle",
       {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 100}}},
      {"rectangle", {10, 20}, {-30, 10}, shift(), "shape.rectangle",
       {{"x", -30}, {"y", -20}, {"width", 40}, {"height", 40}}},
      {"rectangle", {100, 100}, {130, 120}, alt(), "shape.rectangle",
       {{"x", 70}, {"y", 80}, {"width", 60}, {"height", 40}}},
      {"ellipse", {100, 100}, {130, 120}, shift_alt(), "shape.ellipse",
       {{"x", 70}, {"y", 70}, {"width", 60}, {"height", 60}}},
      {"roundedRectangle", {0, 0}, {50, 40}, {}, "shape.rectangle",
       {{"x", 0}, {"y", 0}, {"width", 50}, {"height", 40}, {"radius", 12}}},
      {"rectangularGrid", {0, 0}, {50, 40}, {}, "shape.rectangularGrid", {{"x", 0}, {"width", 50}, {"height", 40}}},
      {"polarGrid", {5, 5}, {55, 45}, {}, "shape.polarGrid", {{"x", 5}, {"y", 5}, {"width", 50}, {"height", 40}}},
      {"parametricShape", {0, 0}, {50, 40}, {}, "addon.pathtools.shape.create",
       {{"center", {25, 20}}, {"width", 50}, {"height", 40}}},
  };
  for (const Case& c : cases) {
    const ToolCommand cmd = drag(c.tool, c.a, c.b, c.m);
    EXPECT_EQ(cmd.id, c.command) << c.tool;
    expect_params(cmd.params, c.box);
  }
}

TEST_F(ShapeTools, OptionsFillTheOtherParameters) {
  // Each option is mixed into the drag-derived geometry. The star drag is 40 long, so radius1=40
  // and ratio 0.25 gives radius2=10. With saved radii 50 and 30 the ratio 0.6 is kept, so
  // 40×0.6=24. The spiral radius is hypot(30,40)=50. The flare's 30-unit drag is a radius, so the
  // diameter is 60, and ringsOn false becomes rings 0.
  ToolCommand c = drag("roundedRectangle", {0, 0}, {50, 40}, {}, {{"radius", 5}});
  EXPECT_EQ(c.params["radius"], 5.0);
  c = drag("rectangularGrid", {0, 0}, {50, 40}, {}, {{"rows", 3}, {"frame", false}, {"columns", "many"}});
  EXPECT_EQ(c.params["rows"], 3);
  EXPECT_EQ(c.params["frame"], false);
  EXPECT_FALSE(c.params.contains("columns"));  // a saved value of the wrong kind is ignored
  c = drag("star", {0, 0}, {0, -40}, {}, {{"ratio", 0.25}, {"points", 7}});
  expect_params(c.params, {{"cx", 0}, {"cy", 0}, {"radius1", 40}, {"radius2", 10}, {"points", 7}, {"rotation", 0}});
  c = drag("star", {0, 0}, {0, -40}, {}, {{"radius1", 50}, {"radius2", 30}});
  EXPECT_NEAR(c.params["radius2"].get<double>(), 24, 1e-9);  // the last dialog's proportion
  c = drag("spiral", {0, 0}, {30, 40}, {}, {{"decay", 60}, {"segments", 4}, {"clockwise", false}});
  expect_params(c.params, {{"radius", 50}, {"decay", 60}, {"segments", 4}, {"clockwise", false}});
  c = drag("flare", {10, 10}, {10, 40}, {}, {{"rays", 8}, {"ringsOn", false}});
  expect_params(c.params, {{"cx", 10}, {"cy", 10}, {"diameter", 60}, {"rays", 8}, {"rings", 0}});
  // The option arcType "closed" becomes the boolean closed parameter. On the next drag, fillLine
  // becomes fill.
  c = drag("arc", {0, 0}, {40, 30}, {}, {{"arcType", "closed"}, {"slope", -20}});
  expect_params(c.params, {{"x1", 0}, {"y1", 0}, {"x2", 40}, {"y2", 30}, {"closed", true}, {"slope", -20}});
  c = drag("lineSegment", {0, 0}, {40, 30}, {}, {{"fillLine", true}});
  EXPECT_EQ(c.params["fill"], true);
  c = drag("parametricShape", {0, 0}, {50, 40}, {}, {{"kind", "gear"}, {"count", 12}});
  expect_params(c.params, {{"kind", "gear"}, {"count", 12}});
}

TEST_F(ShapeTools, PolygonFromTheCentreTurnsTowardThePointer) {
  struct Case {
    Point b;
    Modifiers m;
    double rotation;
  };
  // Every drag starts at (100,100) and is 50 long, so the radius is always 50 and the default is 6
  // sides. Pointing up gives rotation 0, right gives -90, left gives 90 and down gives 180. With
  // Shift, the rightward drag keeps rotation 0.
  const Case cases[] = {
      {{100, 50}, {}, 0}, {{150, 100}, {}, -90}, {{50, 100}, {}, 90}, {{100, 150}, {}, 180}, {{150, 100}, shift(), 0},
  };
  for (const Case& c : cases) {
    const ToolCommand cmd = drag("polygon", {100, 100}, c.b, c.m);
    EXPECT_EQ(cmd.id, "shape.polygon");
    expect_params(cmd.params, {{"cx", 100}, {"cy", 100}, {"radius", 50}, {"sides", 6}, {"rotation", c.rotation}});
  }
}

TEST_F(ShapeTools, LineWithShiftTakes45DegreeSteps) {
  struct Case {
    Point b;
    Point want;
  };
  // Shift keeps the line length but snaps the direction to a multiple of 45 degrees. For
  // (100,-40), about 22 degrees off horizontal, the direction snaps to horizontal with length
  // hypot(100,40). For (100,-90) it snaps to the diagonal, so each component is l/√2 with
  // l=hypot(100,90). For (-5,90) it snaps straight down with length hypot(5,90).
  const double l = std::hypot(100, 90), h = l / std::sqrt(2.0);
  const Case cases[] = {
      {{100, -40}, {std::hypot(100, 40), 0}},
      {{100, -90}, {h, -h}},
      {{-5, 90}, {0, std::hypot(5, 90)}},
  };
  for (const Case& c : cases) {
    const ToolCommand cmd = drag("lineSegment", {0, 0}, c.b, shift());
    EXPECT_EQ(cmd.id, "shape.line");
    expect_params(cmd.params, {{"x1", 0}, {"y1", 0}, {"x2", c.want.x}, {"y2", c.want.y}});
  }
  // Without Shift the end is where the pointer is.
  expect_params(drag("lineSegment", {0, 0}, {100, -40}).params, {{"x2", 100}, {"y2", -40}});
}

TEST_F(ShapeTools, ShortMovesAreClicksThatAskForTheDialog) {
  struct Case {
    double zoom;
    Point b;
    bool click;
  };
  // The threshold is 3 screen pixels.
  const Case cases[] = {
      {1, {52, 60}, true},       {1, {51.2, 61.6}, true},  {1, {52.4, 63.2}, false}, {0.5, {52.4, 63.2}, true},
      {0.5, {55, 64}, false},    {2, {50.6, 60.8}, true},  {2, {51.2, 61.6}, false},
  };
  // Distances from (50,60) are measured in document units times zoom. (51.2,61.6) is 2 units away,
  // so it is 2 px at zoom 1 (a click) but 4 px at zoom 2 (a drag). (52.4,63.2) is 4 units away,
  // which is 2 px at zoom 0.5. (55,64) is about 6.4 units, which is 3.2 px at zoom 0.5.
  for (const Case& c : cases) {
    auto t = make_shape_tool("rectangle");
    ToolContext ctx = context(s, c.zoom);
    const ToolResult r = gesture(*t, ctx, {50, 60}, c.b);
    EXPECT_EQ(r.dialog.has_value(), c.click) << c.zoom << " " << c.b.x;
    EXPECT_EQ(r.commands.empty(), c.click);
  }
}

TEST_F(ShapeTools, ClickDialogDefaultsAndSavedOptions) {
  struct Case {
    const char* tool;
    Json options;
    const char* command;
    const char* title;
    Json fields, base;
  };
  // A one-unit move from (50,60) is a click. The dialog's base holds the click point under each
  // command's own keys (x/y, cx/cy or x1/y1). The fields hold defaults overridden by saved
  // options. In the second polygon case the string sides and null radius are ignored, so 6 and 50
  // remain. An options value that is not an object gives plain defaults.
  const Case cases[] = {
      {"rectangle", Json::object(), "shape.rectangle", "Rectangle", {{"width", 100}, {"height", 100}},
       {{"x", 50}, {"y", 60}}},
      {"roundedRectangle", Json::object(), "shape.rectangle", "Rounded Rectangle",
       {{"width", 100}, {"height", 100}, {"radius", 0}}, {{"x", 50}, {"y", 60}}},
      {"ellipse", {{"width", 30}}, "shape.ellipse", "Ellipse", {{"width", 30}, {"height", 100}}, {{"x", 50}, {"y", 60}}},
      {"polygon", {{"sides", 8}}, "shape.polygon", "Polygon", {{"radius", 50}, {"sides", 8}}, {{"cx", 50}, {"cy", 60}}},
      {"polygon", {{"sides", "many"}, {"radius", nullptr}}, "shape.polygon", "Polygon", {{"radius", 50}, {"sides", 6}},
       {{"cx", 50}, {"cy", 60}}},
      {"star", Json::object(), "shape.star", "Star", {{"radius1", 50}, {"radius2", 25}, {"points", 5}},
       {{"cx", 50}, {"cy", 60}}},
      {"spiral", {{"decay", 70}}, "shape.spiral", "Spiral", {{"radius", 50}, {"decay", 70}, {"segments", 10}},
       {{"cx", 50}, {"cy", 60}}},
      {"lineSegment", Json::object(), "shape.line", "Line Segment", {{"length", 100}, {"angle", 0}},
       {{"x1", 50}, {"y1", 60}}},
      {"arc", {{"lengthY", 40}}, "shape.arc", "Arc", {{"lengthX", 100}, {"lengthY", 40}, {"slope", 50}},
       {{"x", 50}, {"y", 60}}},
      {"rectangularGrid", Json::object(), "shape.rectangularGrid", "Rectangular Grid",
       {{"width", 100}, {"height", 100}, {"rows", 5}, {"columns", 5}}, {{"x", 50}, {"y", 60}}},
      {"polarGrid", Json::object(), "shape.polarGrid", "Polar Grid", {{"width", 100}, {"height", 100}},
       {{"x", 50}, {"y", 60}}},
      {"flare", Json::object(), "shape.flare", "Flare", {{"diameter", 100}, {"rays", 15}}, {{"cx", 50}, {"cy", 60}}},
      {"rectangle", Json("not an object"), "shape.rectangle", "Rectangle", {{"width", 100}, {"height", 100}},
       {{"x", 50}, {"y", 60}}},
  };
  for (const Case& c : cases) {
    auto t = make_shape_tool(c.tool);
    ASSERT_TRUE(t) << c.tool;
    ToolContext ctx = context(s);
    ctx.options = c.options;
    const ToolResult r = gesture(*t, ctx, {50, 60}, {51, 61});
    ASSERT_TRUE(r.dialog) << c.tool;
    EXPECT_TRUE(r.commands.empty());
    EXPECT_EQ(r.dialog->tool, c.tool);
    EXPECT_EQ(r.dialog->command, c.command);
    EXPECT_EQ(r.dialog->title, c.title);
    expect_params(r.dialog->fields, c.fields);
    EXPECT_EQ(r.dialog->base, c.base) << c.tool;
    // OK runs the command with the point and the fields (a line's length and angle become its end).
    const Json merged = dialog_command_params(r.dialog->command, r.dialog->base, r.dialog->fields);
    // A line of length 100 at angle 0 from (50,60) ends at (150,60).
    if (std::string_view(c.tool) == "lineSegment") {
      EXPECT_DOUBLE_EQ(merged["x2"].get<double>(), 150);
      EXPECT_DOUBLE_EQ(merged["y2"].get<double>(), 60);
    }
    const engine::CommandRecord* rec = engine::Catalogue::get().find(c.command);
    ASSERT_TRUE(rec);
    // A nullopt result means the catalogue record for the command accepts every merged key.
    EXPECT_EQ(engine::Catalogue::get().unknown_parameter(*rec, merged), std::nullopt) << c.tool;
  }
}

TEST_F(ShapeTools, CommandsCarryOnlyParametersTheCatalogueAccepts) {
  // Every option a tool keeps, so that whatever it passes on is checked.
  const Json options = {{"radius", 4},      {"sides", 5},        {"ratio", 0.3},      {"points", 6},
                        {"decay", 70},      {"segments", 8},     {"clockwise", false}, {"fillLine", true},
                        {"arcType", "closed"}, {"slope", 30},    {"fillArc", true},   {"rows", 2},
                        {"columns", 3},     {"rowSkew", 10},     {"columnSkew", -10}, {"frame", false},
                        {"fill", true},     {"concentric", 2},   {"radial", 7},       {"concentricSkew", 5},
                        {"radialSkew", 5},  {"compound", true},  {"opacity", 40},     {"brightness", 20},
                        {"growth", 10},     {"fuzziness", 30},   {"rays", 9},         {"longest", 200},
                        {"rayFuzziness", 50}, {"rings", 4},      {"largest", 30},     {"direction", 90},
                        {"pathLength", 200}, {"raysOn", true},   {"ringsOn", false},  {"kind", "star"},
                        {"count", 7},       {"a", 0.4},          {"b", 0.3},          {"rotation", 15},
                        {"reference", 4},   {"baseAlong", "y"},  {"length", 80},      {"angle", 30}};
  // Every tool gets the full option set. Any option a tool does not use must stay out of its
  // parameters, or the catalogue check would name it.
  const engine::Catalogue& cat = engine::Catalogue::get();
  for (const char* id : {"rectangle", "roundedRectangle", "ellipse", "polygon", "star", "flare", "lineSegment", "arc",
                         "spiral", "rectangularGrid", "polarGrid", "parametricShape"}) {
    const ToolCommand c = drag(id, {10, 20}, {130, 100}, {}, options);
    const engine::CommandRecord* rec = cat.find(c.id);
    ASSERT_TRUE(rec) << c.id;
    EXPECT_EQ(cat.unknown_parameter(*rec, c.params), std::nullopt) << id << ": " << c.params.dump();
  }
}

TEST_F(ShapeTools, DraggedRectangleIsDrawn) {
  const ToolCommand c = drag("rectangle", {10, 20}, {110, 70});
  // Running the command through the session draws the node and returns its id. The node's anchors
  // must span exactly the dragged box.
  const doc::NodeId id = ok(s, c.id, c.params)["id"].get<doc::NodeId>();
  const doc::Node* n = s.active_document()->doc->find(id);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->path.subpaths.size(), 1u);
  // The sentinels start outside any coordinate this box can have, so the first anchor replaces
  // them.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const doc::Anchor& a : n->path.subpaths[0].anchors) {
    x0 = std::min(x0, a.p.x), y0 = std::min(y0, a.p.y), x1 = std::max(x1, a.p.x), y1 = std::max(y1, a.p.y);
  }
  EXPECT_NEAR(x0, 10, 1e-9);
  EXPECT_NEAR(y0, 20, 1e-9);
  EXPECT_NEAR(x1, 110, 1e-9);
  EXPECT_NEAR(y1, 70, 1e-9);
}

TEST_F(ShapeTools, PointsAreSnapped) {
  auto t = make_shape_tool("rectangle");
  ToolContext ctx = context(s);
  ctx.snap.pixel = true;
  // Pixel snapping rounds each point: (10.4,20.6) becomes (10,21) and (110.2,70.7) becomes
  // (110,71). That gives width 100 and height 50.
  const ToolResult r = gesture(*t, ctx, {10.4, 20.6}, {110.2, 70.7});
  ASSERT_EQ(r.commands.size(), 1u);
  expect_params(r.commands[0].params, {{"x", 10}, {"y", 21}, {"width", 100}, {"height", 50}});
}

TEST_F(ShapeTools, PreviewAndSizeLabelWhileDragging) {
  auto t = make_shape_tool("rectangle");
  ToolContext ctx = context(s);
  // A press alone does not count as a drag, so the overlay stays empty until the pointer moves.
  t->pointer(ctx, event(ToolEvent::Kind::press, {10, 20}));
  Overlay before;
  t->overlay(ctx, before);
  EXPECT_TRUE(before.items.empty());  // nothing to show until it is a drag
  // The preview is a four-anchor path that starts at the press corner. Its label shows 130-10=120
  // by 100-20=80.
  t->pointer(ctx, event(ToolEvent::Kind::drag, {130, 100}));
  Overlay o;
  t->overlay(ctx, o);
  bool path = false, label = false;
  for (const Overlay::Item& i : o.items) {
    if (i.kind == Overlay::Item::Kind::path) {
      path = true;
      ASSERT_EQ(i.path.subpaths.size(), 1u);
      ASSERT_EQ(i.path.subpaths[0].anchors.size(), 4u);
      EXPECT_EQ(i.path.subpaths[0].anchors[0].p, (Point{10, 20}));
    }
    if (i.kind == Overlay::Item::Kind::label && i.text == "W: 120 pt H: 80 pt") label = true;
  }
  EXPECT_TRUE(path);
  EXPECT_TRUE(label);
}

TEST_F(ShapeTools, EveryShapeToolPreviewsItsFigure) {
  for (const char* id : {"rectangle", "roundedRectangle", "ellipse", "polygon", "star", "flare", "lineSegment", "arc",
                         "spiral", "rectangularGrid", "polarGrid", "parametricShape"}) {
    auto t = make_shape_tool(id);
    ASSERT_TRUE(t) << id;
    // Each tool reports the name it was made from. Names that are not shape tools, including an
    // empty one, give no tool.
    EXPECT_EQ(t->id(), id);
    ToolContext ctx = context(s);
    t->pointer(ctx, event(ToolEvent::Kind::press, {10, 20}));
    t->pointer(ctx, event(ToolEvent::Kind::drag, {130, 100}));
    Overlay o;
    t->overlay(ctx, o);
    std::size_t paths = 0;
    // Only path items with at least one subpath count as a drawn figure.
    for (const Overlay::Item& i : o.items) paths += i.kind == Overlay::Item::Kind::path && !i.path.subpaths.empty();
    EXPECT_GE(paths, 1u) << id;
  }
  EXPECT_FALSE(make_shape_tool("selection"));
  EXPECT_FALSE(make_shape_tool(""));
}

TEST_F(ShapeTools, EndGestureDropsTheDrag) {
  auto t = make_shape_tool("ellipse");
  ToolContext ctx = context(s);
  t->pointer(ctx, event(ToolEvent::Kind::press, {0, 0}));
  t->pointer(ctx, event(ToolEvent::Kind::drag, {50, 50}));
  EXPECT_TRUE(t->busy());
  // end_gesture drops the drag without emitting a command. A later release then finds no gesture
  // and gives neither a command nor a dialog.
  EXPECT_TRUE(t->end_gesture(ctx).commands.empty());
  EXPECT_FALSE(t->busy());
  const ToolResult r = t->pointer(ctx, event(ToolEvent::Kind::release, {50, 50}));
  EXPECT_TRUE(r.commands.empty());
  EXPECT_FALSE(r.dialog);
}

TEST_F(ShapeTools, DegenerateAndNonFiniteDragsGiveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ToolContext ctx = context(s);
  auto t = make_shape_tool("rectangle");
  // A flat box has no area to draw.
  ToolResult r = gesture(*t, ctx, {0, 0}, {50, 0});
  EXPECT_TRUE(r.commands.empty());
  EXPECT_FALSE(r.dialog);
  // A non-finite press starts nothing; a non-finite drag point is ignored.
  EXPECT_TRUE(t->pointer(ctx, event(ToolEvent::Kind::press, {nan, 0})).commands.empty());
  EXPECT_FALSE(t->busy());
  t->pointer(ctx, event(ToolEvent::Kind::press, {0, 0}));
  t->pointer(ctx, event(ToolEvent::Kind::drag, {40, 30}));
  // A non-finite release point is ignored, and the last valid drag point (40,30) closes the box.
  r = t->pointer(ctx, event(ToolEvent::Kind::release, {nan, nan}));
  ASSERT_EQ(r.commands.size(), 1u);
  expect_params(r.commands[0].params, {{"width", 40}, {"height", 30}});
  // A release with no press.
  EXPECT_TRUE(t->pointer(ctx, event(ToolEvent::Kind::release, {5, 5})).commands.empty());
}

TEST_F(ShapeTools, CornerToolCutsTheDraggedCorner) {
  // The rectangle is selected once drawn, so the corner tool can find its corners through the
  // context's selection.
  const doc::NodeId id = test::rect(s, 0, 0, 100, 80);  // selected once drawn
  auto t = make_shape_tool("cornerTool");
  ASSERT_TRUE(t);
  ToolContext ctx = context(s);
  // Off every corner: nothing starts.
  EXPECT_TRUE(t->pointer(ctx, event(ToolEvent::Kind::press, {50, 40})).commands.empty());
  EXPECT_FALSE(t->busy());

  // The press lands one unit from the corner at (100,80), which the command names as corner index
  // 2. Dragging 10 units to (99,69) sets the corner radius to 10.
  ToolResult r = gesture(*t, ctx, {99, 79}, {99, 69});
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0].id, "addon.pathtools.cornerSet");
  EXPECT_EQ(r.commands[0].params["items"], Json::parse(R"([{"id":)" + std::to_string(id) + R"(,"corners":[2]}])"));
  EXPECT_NEAR(r.commands[0].params["radius"].get<double>(), 10, 1e-9);

  // Without a selection there is nothing to cut.
  ctx.selection = engine::empty_selection();
  // With an empty selection there are no corners to hit, so the press starts no gesture.
  EXPECT_TRUE(t->pointer(ctx, event(ToolEvent::Kind::press, {99, 79})).commands.empty());
  EXPECT_FALSE(t->busy());
}

}  // namespace
}  // namespace pellix::tools
