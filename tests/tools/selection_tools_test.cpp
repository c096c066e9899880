/*
 * Drives the selection, group selection and direct selection tools with pointer and key events,
 * then checks the commands each returned ToolResult holds, the selection and the geometry after
 * those commands run. World owns an engine session with one new document and plays the canvas: ctx
 * builds a ToolContext from the active document with snapping off, event sends one pointer event,
 * drag sends press, drag and release, and click sends press and release. Tests apply results
 * through run, which executes each command in order, and then compare boxes or selections. Most
 * loops build a fresh World per case so no state carries over; the marquee test keeps one on
 * purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "../engine/test_util.h"
#include "doc/direct_pick.h"
#include "geom/bounds.h"
#include "geom/curve.h"
#include "tools/selection_tools.h"

namespace pellix::tools {
namespace {

using doc::NodeId;
using test::ok;
using Ids = std::vector<NodeId>;
using K = ToolEvent::Kind;

// Radians per degree: 45 * kDeg is pi/4, and an angle in radians divided by kDeg gives degrees.
constexpr double kDeg = std::numbers::pi / 180;

// A session with one new document, and the tools driven as the canvas drives them.
struct World {
  engine::Session s;
  // rec dereferences active_document unchecked, so a document must exist from construction onward.
  World() { ok(s, "file.new"); }

  engine::OpenDocument& rec() { return *s.active_document(); }
  // A rectangle, left unselected.
  NodeId rect(double x, double y, double w, double h) {
    // Every rectangle is followed by select.none, so each test starts with nothing selected and
    // sets any selection it needs explicitly.
    const NodeId id = test::rect(s, x, y, w, h);
    ok(s, "select.none");
    return id;
  }
  void select(const Ids& ids) { ok(s, "select.set", {{"ids", ids}}); }
  // Returns the object list in order, so comparisons such as Ids{b, a} also check the order in
  // which objects joined.
  Ids selected() { return rec().selection->objects; }
  const doc::Node& node(NodeId id) { return *rec().doc->find(id); }
  // Dereferences what path_bounds returns with no check, so it suits only nodes whose path has
  // bounds.
  geom::Rect box(NodeId id) { return *geom::path_bounds(node(id).path); }

  // The context as the canvas builds it; snapping off unless a test turns it on.
  ToolContext ctx(double zoom = 1) {
    // Built fresh from the document's current state, so a context held across a command that
    // changes isolation goes stale and must be rebuilt, as the group test does.
    ToolContext c;
    c.doc = rec().doc;
    c.selection = rec().selection;
    c.isolated = rec().isolated;
    c.zoom = zoom;
    // All six snapping flags off; the snapping test switches point and smart_guides back on.
    c.snap = {false, false, false, false, false, false};
    return c;
  }

  // The tool keeps state between calls, so press, drag and release must reach the same tool object
  // in that order.
  ToolResult event(Tool& t, const ToolContext& c, K kind, Point p, Modifiers m = {}) {
    ToolEvent e;
    e.kind = kind;
    e.p = p;
    e.mods = m;
    return t.pointer(c, e);
  }
  // Press, one drag and release; `release` gives the modifiers held at the end (default: `m`).
  ToolResult drag(Tool& t, Point from, Point to, Modifiers m = {}, std::optional<Modifiers> release = std::nullopt,
                  double zoom = 1) {
    // One context shared by all three events, so zoom and document state stay fixed across the
    // gesture.
    ToolContext c = ctx(zoom);
    // Press and drag must return no commands; the gesture's commands all come from the release.
    EXPECT_TRUE(event(t, c, K::press, from, m).commands.empty());
    // The drag event already carries the release modifiers, so only the press sees `m`; with
    // release = alt() Alt is held from the drag on.
    EXPECT_TRUE(event(t, c, K::drag, to, release.value_or(m)).commands.empty());
    return event(t, c, K::release, to, release.value_or(m));
  }
  ToolResult click(Tool& t, Point at, Modifiers m = {}, double zoom = 1) {
    ToolContext c = ctx(zoom);
    // The press result is discarded; only what the release returns is handed back.
    event(t, c, K::press, at, m);
    return event(t, c, K::release, at, m);
  }
  void run(const ToolResult& r) {
    // Order matters: a select.set ahead of object.transform must run first so the transform
    // applies to the newly selected object.
    for (const ToolCommand& c : r.commands) ok(s, c.id, c.params);
  }
};

// Command ids in emitted order, for comparing against an expected sequence.
std::vector<std::string> ids_of(const ToolResult& r) {
  std::vector<std::string> out;
  for (const auto& c : r.commands) out.push_back(c.id);
  return out;
}

// Modifiers are four positional flags; shift() sets only the first and alt() only the second.
Modifiers shift() { return {true, false, false, false}; }
Modifiers alt() { return {false, true, false, false}; }

// The 1e-6 tolerance absorbs rounding from the trigonometry in the rotate and constrain tests.
void expect_box(const geom::Rect& b, double x0, double y0, double x1, double y1, const std::string& what = "") {
  EXPECT_NEAR(b.x0, x0, 1e-6) << what;
  EXPECT_NEAR(b.y0, y0, 1e-6) << what;
  EXPECT_NEAR(b.x1, x1, 1e-6) << what;
  EXPECT_NEAR(b.y1, y1, 1e-6) << what;
}

// --- Selection tool ---------------------------------------------------------------------------

TEST(SelectionTool, APressBecomesADragAtThreeScreenPixels) {
  struct Case {
    double zoom, distance;
    bool moves;
  };
  // The threshold is 3 screen pixels, so 3/zoom points: at zoom 1, 2 pt stays a click and 3 pt
  // moves; at zoom 4, 0.7 pt is 2.8 px and stays a click while 0.75 pt is exactly 3 px and moves,
  // so the bound is inclusive.
  for (const Case& c : {Case{1, 2, false}, Case{1, 3, true}, Case{4, 0.7, false}, Case{4, 0.75, true}}) {
    World w;
    const NodeId a = w.rect(0, 0, 10, 10);
    auto tool = make_tool("selection");
    const ToolResult r = w.drag(*tool, {5, 5}, {5 + c.distance, 5}, {}, std::nullopt, c.zoom);
    const std::string what = "zoom " + std::to_string(c.zoom) + ", " + std::to_string(c.distance) + " pt";
    // The unselected object pressed on is selected either way; only a drag moves it.
    ASSERT_FALSE(r.commands.empty()) << what;
    EXPECT_EQ(r.commands[0].id, "select.set") << what;
    EXPECT_EQ(r.commands[0].params["ids"], Json(Ids{a})) << what;
    EXPECT_EQ(r.commands.size(), c.moves ? 2u : 1u) << what;
    w.run(r);
    EXPECT_EQ(w.selected(), Ids{a}) << what;
    // A move shifts the 10 × 10 box right by the drag distance; a click leaves it at 0..10.
    expect_box(w.box(a), c.moves ? c.distance : 0, 0, 10 + (c.moves ? c.distance : 0), 10, what);
  }
}

TEST(SelectionTool, ShiftMoveKeepsToTheConstrainAngleSteps) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  w.select({a});
  auto tool = make_tool("selection");
  // 20 pt from the press at 50° above the horizontal; y is subtracted because it grows downward.
  const Point to{5 + 20 * std::cos(50 * kDeg), 5 - 20 * std::sin(50 * kDeg)};
  const ToolResult r = w.drag(*tool, {5, 5}, to, shift());
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.transform"});
  w.run(r);
  // With Shift the 50° direction lands on the 45° step and keeps its length 20, so each leg is
  // 20·cos 45° ≈ 14.14 and the box moves right and up by that much.
  const double leg = 20 * std::cos(45 * kDeg);
  expect_box(w.box(a), leg, -leg, leg + 10, 10 - leg);
}

TEST(SelectionTool, AltAtReleaseMovesACopy) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  w.select({a});
  auto tool = make_tool("selection");
  // Press without modifiers, Alt from the drag on; the command carries copy = true, the original
  // keeps its place and the moved copy (20 to the right) becomes the only selected object.
  const ToolResult r = w.drag(*tool, {5, 5}, {25, 5}, {}, alt());
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.transform"});
  EXPECT_EQ(r.commands[0].params["copy"], true);
  w.run(r);
  expect_box(w.box(a), 0, 0, 10, 10, "the original stays");
  ASSERT_EQ(w.selected().size(), 1u);
  const NodeId copy = w.selected()[0];
  EXPECT_NE(copy, a);
  expect_box(w.box(copy), 20, 0, 30, 10, "the copy");
}

TEST(SelectionTool, DraggingAnUnselectedObjectSelectsItThenMovesOnlyIt) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10), b = w.rect(20, 0, 10, 10);
  w.select({a});
  auto tool = make_tool("selection");
  // The press is inside b while only a is selected: b is selected first, then moved 10 down, and a
  // stays put.
  const ToolResult r = w.drag(*tool, {25, 5}, {25, 15});
  ASSERT_EQ(ids_of(r), (std::vector<std::string>{"select.set", "object.transform"}));
  w.run(r);
  EXPECT_EQ(w.selected(), Ids{b});
  expect_box(w.box(a), 0, 0, 10, 10);
  expect_box(w.box(b), 20, 10, 30, 20);
}

TEST(SelectionTool, ClickRules) {
  struct Case {
    const char* what;
    Ids selection;  // indexes into {a, b}
    std::optional<std::size_t> key;
    Point at;
    Modifiers mods;
    const char* command;  // "" for none
    Ids after;
    std::optional<std::size_t> key_after;
  };
  // a spans x 0..10 and b 20..30, so (5, 5) hits a, (25, 5) hits b and (100, 100) hits nothing;
  // clicking one of two selected objects makes it the key, clicking the key again clears it, and a
  // plain click on the sole selected object or a Shift click on empty canvas emits nothing.
  const std::vector<Case> cases = {
      {"unselected object", {}, {}, {5, 5}, {}, "select.set", {0}, {}},
      {"Shift adds", {0}, {}, {25, 5}, shift(), "select.toggle", {0, 1}, {}},
      {"Shift removes", {0, 1}, {}, {5, 5}, shift(), "select.toggle", {1}, {}},
      {"one of two becomes the key", {0, 1}, {}, {25, 5}, {}, "select.key", {0, 1}, 1},
      {"the key again cancels it", {0, 1}, 1, {25, 5}, {}, "select.key", {0, 1}, {}},
      {"the only selected object", {0}, {}, {5, 5}, {}, "", {0}, {}},
      {"empty canvas", {0, 1}, {}, {100, 100}, {}, "select.none", {}, {}},
      {"empty canvas with Shift", {0}, {}, {100, 100}, shift(), "", {0}, {}},
  };
  for (const Case& c : cases) {
    World w;
    const Ids objs = {w.rect(0, 0, 10, 10), w.rect(20, 0, 10, 10)};
    Ids sel;
    // The case stores indexes into objs in an Ids list; they become real node ids here.
    for (NodeId i : c.selection) sel.push_back(objs[i]);
    if (!sel.empty()) w.select(sel);
    if (c.key) ok(w.s, "select.key", {{"id", objs[*c.key]}});
    auto tool = make_tool("selection");
    const ToolResult r = w.click(*tool, c.at, c.mods);
    // An empty command string is tested by its first character and means no command is expected.
    if (*c.command) {
      ASSERT_EQ(ids_of(r), std::vector<std::string>{c.command}) << c.what;
    } else {
      EXPECT_TRUE(r.commands.empty()) << c.what;
    }
    w.run(r);
    Ids after;
    for (NodeId i : c.after) after.push_back(objs[i]);
    EXPECT_EQ(w.selected(), after) << c.what;
    EXPECT_EQ(w.rec().selection->key, c.key_after ? std::optional<NodeId>(objs[*c.key_after]) : std::nullopt) << c.what;
  }
}

TEST(SelectionTool, TheFrontmostSelectableObjectIsHit) {
  struct Case {
    const char* what;
    const char* change;  // applied to the front object
    bool path_only;
    Point at;
    int expect;  // 0 back, 1 front, -1 nothing
  };
  // The back square spans x 0..40 and the front one 20..60, both 0..40 in y, so (30, 20) lies in
  // both; (65, 20) is 5 px right of the front outline and (69, 20) is 9 px, one past the 8 px
  // reach at zoom 1; with path-only picking (50, 20) is interior of the front square only, and
  // (50, 3) is 3 px from its top edge.
  const std::vector<Case> cases = {
      {"overlap: the front one", "", false, {30, 20}, 1},
      {"locked front one lets the pointer through", "object.lock", false, {30, 20}, 0},
      {"hidden front one lets the pointer through", "object.hide", false, {30, 20}, 0},
      {"an outline within 8 px", "", false, {65, 20}, 1},
      {"an outline 9 px away", "", false, {69, 20}, -1},
      {"by path only: the interior doesn't count", "", true, {50, 20}, -1},
      {"by path only: the outline does", "", true, {50, 3}, 1},
  };
  for (const Case& c : cases) {
    World w;
    const Ids objs = {w.rect(0, 0, 40, 40), w.rect(20, 0, 40, 40)};
    // The lock or hide goes to the front object only; the select.none that follows clears whatever
    // selection that left.
    if (*c.change) ok(w.s, c.change, {{"ids", Ids{objs[1]}}});
    ok(w.s, "select.none");
    auto tool = make_tool("selection");
    ToolContext ctx = w.ctx();
    ctx.object_selection_by_path_only = c.path_only;
    w.event(*tool, ctx, K::press, c.at);
    const ToolResult r = w.event(*tool, ctx, K::release, c.at);
    // Every click here yields exactly one command: a select with the hit object or select.none.
    ASSERT_EQ(r.commands.size(), 1u) << c.what;
    if (c.expect < 0) {
      EXPECT_EQ(r.commands[0].id, "select.none") << c.what;
    } else {
      EXPECT_EQ(r.commands[0].params["ids"], Json(Ids{objs[static_cast<std::size_t>(c.expect)]})) << c.what;
    }
  }
}

TEST(SelectionTool, ClicksTakeTheWholeGroupOrReachInsideTheIsolatedOne) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10), b = w.rect(20, 0, 10, 10), outside = w.rect(40, 0, 10, 10);
  const NodeId g = ok(w.s, "object.group", {{"ids", Ids{a, b}}})["id"].get<NodeId>();
  ok(w.s, "select.none");
  auto tool = make_tool("selection");
  // A click on a member picks the whole group g, not a.
  EXPECT_EQ(w.click(*tool, {5, 5}).commands.at(0).params["ids"], Json(Ids{g}));

  // Double-clicking the group isolates it; then its members are picked one by one and the rest
  // of the art can't be reached.
  ToolContext c = w.ctx();
  ToolResult r = w.event(*tool, c, K::double_click, {5, 5});
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.isolate"});
  EXPECT_EQ(r.commands[0].params["id"], g);
  // The release after the double-click adds nothing, so isolating costs a single command.
  EXPECT_TRUE(w.event(*tool, c, K::release, {5, 5}).commands.empty());
  w.run(r);
  // click builds a new context, which now carries the isolated group: b alone is picked, and the
  // rectangle outside the group at (45, 5) is unreachable and gives select.none.
  EXPECT_EQ(w.click(*tool, {25, 5}).commands.at(0).params["ids"], Json(Ids{b}));
  EXPECT_EQ(ids_of(w.click(*tool, {45, 5})), std::vector<std::string>{"select.none"});
  (void)outside;

  // Double-clicking empty canvas leaves isolation mode.
  c = w.ctx();
  r = w.event(*tool, c, K::double_click, {200, 200});
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.exitIsolation"});
  w.run(r);
  EXPECT_FALSE(w.rec().isolated);

  // Without doubleClickToIsolate a double-click does nothing.
  c = w.ctx();
  c.double_click_to_isolate = false;
  EXPECT_TRUE(w.event(*tool, c, K::double_click, {5, 5}).commands.empty());
}

TEST(SelectionTool, ClippedArtCountsOnlyInsideItsClippingPath) {
  World w;
  const NodeId art = w.rect(0, 0, 100, 100), clip = w.rect(0, 0, 20, 20);
  const NodeId g = ok(w.s, "object.clippingMask.make", {{"ids", Ids{art, clip}}})["id"].get<NodeId>();
  ok(w.s, "select.none");
  auto tool = make_tool("selection");
  // The 20 × 20 clipping path limits hits: (10, 10) is inside it and picks the mask group; (50,
  // 50) lies on the 100 × 100 art but outside the clip.
  EXPECT_EQ(w.click(*tool, {10, 10}).commands.at(0).params["ids"], Json(Ids{g}));
  EXPECT_EQ(ids_of(w.click(*tool, {50, 50})), std::vector<std::string>{"select.none"});
}

TEST(SelectionTool, MarqueeSelectsWhatItTouches) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10), b = w.rect(20, 0, 10, 10), c = w.rect(40, 0, 10, 10);
  auto tool = make_tool("selection");
  struct Case {
    const char* what;
    Point from, to;
    Modifiers mods;
    Ids after;
  };
  // One World and one tool for all cases, so each case starts from the selection the previous one
  // left: the Shift marquee touches a, b and c, turning a and b off and c on, and the third
  // marquee is dragged from bottom right to top left, so either drag direction works.
  const std::vector<Case> cases = {
      {"across two outlines", {5, -20}, {25, 5}, {}, {a, b}},
      {"Shift toggles", {-20, -20}, {45, 2}, shift(), {c}},
      {"reaching into a fill", {60, 30}, {45, 5}, {}, {c}},
      {"on nothing", {0, 50}, {50, 80}, {}, {}},
  };
  for (const Case& k : cases) {
    const ToolResult r = w.drag(*tool, k.from, k.to, k.mods);
    w.run(r);
    EXPECT_EQ(w.selected(), k.after) << k.what;
  }
}

TEST(SelectionTool, CornerHandlesScaleAboutTheOppositeOne) {
  struct Case {
    const char* what;
    Point from, to;
    Modifiers mods;
    geom::Rect expect;
  };
  // On the 10 × 10 box: Alt scales about the centre (5, 5), so the corner at 15 grows the box to
  // -5..15; with Shift the factors 2 and 1.5 become 2 on both axes; a side handle at (10, 5)
  // changes only the width; dragging the top-left corner to (20, 20) past the pivot (10, 10)
  // leaves a box flipped to 10..20.
  const std::vector<Case> cases = {
      {"bottom right", {10, 10}, {20, 20}, {}, {0, 0, 20, 20}},
      {"Alt: about the centre", {10, 10}, {15, 15}, alt(), {-5, -5, 15, 15}},
      {"Shift: proportional", {10, 10}, {20, 15}, shift(), {0, 0, 20, 20}},
      {"right side: one axis", {10, 5}, {20, 8}, {}, {0, 0, 20, 10}},
      {"top left, flipped past the pivot", {0, 0}, {20, 20}, {}, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    World w;
    const NodeId a = w.rect(0, 0, 10, 10);
    w.select({a});
    auto tool = make_tool("selection");
    const ToolResult r = w.drag(*tool, c.from, c.to, c.mods);
    ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.transform"}) << c.what;
    // Scaling never copies here; copy stays false without Alt at release.
    EXPECT_EQ(r.commands[0].params["copy"], false) << c.what;
    w.run(r);
    expect_box(w.box(a), c.expect.x0, c.expect.y0, c.expect.x1, c.expect.y1, c.what);
  }
}

TEST(SelectionTool, RotatingBesideACornerTurnsAboutTheCentre) {
  struct Case {
    double by;
    Modifiers mods;
    double expect;
  };
  // With Shift the turn snaps to 45° steps, 50 to 45 and 70 to 90; without it 50 stays 50, and -30
  // reads as 330 after the wrap below.
  for (const Case& c : {Case{50, shift(), 45}, Case{70, shift(), 90}, Case{50, {}, 50}, Case{-30, {}, 330}}) {
    World w;
    const NodeId a = w.rect(0, 0, 20, 20);
    w.select({a});
    auto tool = make_tool("selection");
    // 7 px out from the top right corner, at 45° from the centre (10, 10).
    const Point press{25, -5};
    // The press lies 15 right and 15 up of the centre (10, 10), radius √450 ≈ 21.2, at 45°; the
    // drag ends on the same circle at 45 + by degrees.
    const double radius = std::hypot(15, 15), to = (45 + c.by) * kDeg;
    const ToolResult r = w.drag(*tool, press, {10 + radius * std::cos(to), 10 - radius * std::sin(to)}, c.mods);
    ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.transform"}) << c.by;
    const Json& m = r.commands[0].params["matrix"];
    // The matrix's first two entries give the turn; negating the second makes an upward,
    // counter-clockwise turn on this y-down canvas read as positive degrees.
    double angle = std::atan2(-m[1].get<double>(), m[0].get<double>()) / kDeg;
    // atan2 returns -180..180 degrees, so a negative turn maps into 0..360, -30 becoming 330.
    if (angle < 0) angle += 360;
    EXPECT_NEAR(angle, c.expect, 1e-6) << c.by;
    w.run(r);
    // The centre stays.
    const geom::Rect b = w.box(a);
    EXPECT_NEAR((b.x0 + b.x1) / 2, 10, 1e-6);
    EXPECT_NEAR((b.y0 + b.y1) / 2, 10, 1e-6);
  }
  // Within 2 px of the pivot the angle holds where it was.
  World w;
  w.select({w.rect(0, 0, 20, 20)});
  auto tool = make_tool("selection");
  ToolContext c = w.ctx();
  const double radius = std::hypot(15, 15);
  w.event(*tool, c, K::press, {25, -5});
  w.event(*tool, c, K::drag, {10 + radius * std::cos(85 * kDeg), 10 - radius * std::sin(85 * kDeg)});
  // The drag reached 85°, a 40° turn; the release at (11.5, 10) is 1.5 from the pivot, inside 2
  // px, so the turn stays at 40.
  const ToolResult r = w.event(*tool, c, K::release, {11.5, 10});
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.transform"});
  const Json& m = r.commands[0].params["matrix"];
  EXPECT_NEAR(std::atan2(-m[1].get<double>(), m[0].get<double>()) / kDeg, 40, 1e-6);
}

TEST(SelectionTool, MovesSnapToOtherArtButNeverToWhatMoves) {
  struct Case {
    const char* what;
    Point to;
    Point moved_by;
  };
  // a's own centre (20, 20) is within the snapping tolerance of the pointer at the end, but a is
  // left out of the candidates; b's corner (100, 0) attracts.
  const std::vector<Case> cases = {{"near its own centre", {22, 20}, {2, -3}},
                                   {"onto the other's corner", {101, 1}, {80, -23}}};
  for (const Case& c : cases) {
    World w;
    const NodeId a = w.rect(0, 0, 40, 40);
    w.rect(100, 0, 10, 10);
    w.select({a});
    auto tool = make_tool("selection");
    ToolContext ctx = w.ctx();
    ctx.snap.point = ctx.snap.smart_guides = true;
    w.event(*tool, ctx, K::press, {20, 23});
    w.event(*tool, ctx, K::drag, c.to);
    w.run(w.event(*tool, ctx, K::release, c.to));
    expect_box(w.box(a), c.moved_by.x, c.moved_by.y, 40 + c.moved_by.x, 40 + c.moved_by.y, c.what);
  }
}

TEST(SelectionTool, CornerWidgetsSetTheRadiusOfEveryCorner) {
  struct Case {
    double along;  // where the widget is released, along the top-left corner's bisector
    double radius;
  };
  // 5 and 15 become the radius as they are; 30 stops at 20, half the 40 pt side.
  for (const Case& c : {Case{5, 5}, Case{15, 15}, Case{30, 20}}) {
    World w;
    const NodeId a = w.rect(0, 0, 40, 40);
    w.select({a});
    auto tool = make_tool("selection");
    // 1/√2 steps along the 45° bisector, so (r·d, r·d) lies r points from the corner (0, 0).
    const double d = 1 / std::sqrt(2.0);
    // With no radius yet the widget sits 12 px inside the corner.
    const ToolResult r = w.drag(*tool, {12 * d, 12 * d}, {c.along * d, c.along * d});
    ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.setLiveShape"}) << c.along;
    EXPECT_NEAR(r.commands[0].params["radius"].get<double>(), c.radius, 1e-9) << c.along;
    w.run(r);
    const auto& live = *w.node(a).live;
    ASSERT_EQ(live.radii.size(), 4u);
    for (double x : live.radii) EXPECT_NEAR(x, c.radius, 1e-9) << c.along;
    // The widget now sits at the radius (once that is past 12 px): a press there grabs it again.
    if (c.radius > 12) {
      // Dragging the widget back to 10 along the bisector sets radius 10 for all corners.
      const ToolResult again = w.drag(*tool, {c.radius * d, c.radius * d}, {10 * d, 10 * d});
      ASSERT_EQ(ids_of(again), std::vector<std::string>{"object.setLiveShape"});
      EXPECT_NEAR(again.commands[0].params["radius"].get<double>(), 10, 1e-9);
    }
  }
}

TEST(SelectionTool, AltClickOnACornerWidgetStepsTheCornerKind) {
  World w;
  const NodeId a = w.rect(0, 0, 40, 40);
  w.select({a});
  auto tool = make_tool("selection");
  // 12/√2 on each axis puts the press 12 pt in from the bottom-right corner (40, 40), where the
  // widget sits with no radius yet.
  const double d = 12 / std::sqrt(2.0);
  // Each Alt click moves every corner to the next kind in this order: InvertedRound, Chamfer,
  // Round.
  for (auto kind : {doc::CornerKind::InvertedRound, doc::CornerKind::Chamfer, doc::CornerKind::Round}) {
    w.run(w.click(*tool, {40 - d, 40 - d}, alt()));
    for (auto k : w.node(a).live->kinds) EXPECT_EQ(k, kind);
  }
  // Without Alt a click on the widget changes nothing.
  EXPECT_TRUE(w.click(*tool, {40 - d, 40 - d}).commands.empty());
}

TEST(SelectionTool, ArrowKeysNudge) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  w.select({a});
  auto tool = make_tool("selection");
  ToolKey k;
  k.key = ToolKey::Key::right;
  k.mods = shift();
  const ToolResult r = tool->key(w.ctx(), k);
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"object.nudge"});
  // Shift gives a big step, sent as a flag rather than a distance.
  EXPECT_EQ(r.commands[0].params, Json({{"dx", 1}, {"dy", 0}, {"big", true}}));
  w.run(r);
  k.key = ToolKey::Key::up;
  k.mods = {};
  w.run(tool->key(w.ctx(), k));
  // The box ends 10 right and 1 up, so the big step here moved 10 pt and the plain Up key 1 pt.
  expect_box(w.box(a), 10, -1, 20, 9);
  k.key = ToolKey::Key::enter;
  EXPECT_TRUE(tool->key(w.ctx(), k).commands.empty());
}

TEST(SelectionTool, OverlayShowsTheBoxHandlesAndCornerWidgets) {
  World w;
  const NodeId a = w.rect(0, 0, 40, 40);
  w.select({a});
  auto tool = make_tool("selection");
  auto count = [](const Overlay& ov, Overlay::Item::Kind kind) {
    return std::count_if(ov.items.begin(), ov.items.end(), [&](const auto& i) { return i.kind == kind; });
  };
  struct Case {
    bool box, widgets;
    long handles, corner_widgets;
  };
  // A box shows 8 handles and the rectangle 4 corner widgets; each context flag hides only its own
  // items.
  for (const Case& c : {Case{true, true, 8, 4}, Case{false, true, 0, 4}, Case{true, false, 8, 0}}) {
    ToolContext ctx = w.ctx();
    ctx.bounding_box = c.box;
    ctx.corner_widgets = c.widgets;
    Overlay ov;
    tool->overlay(ctx, ov);
    EXPECT_EQ(count(ov, Overlay::Item::Kind::box_handle), c.handles);
    EXPECT_EQ(count(ov, Overlay::Item::Kind::corner_widget), c.corner_widgets);
  }
  // Hovering names what a press would do there.
  struct Hover {
    Point at;
    const char* cursor;
  };
  // Corners and side midpoints name their scale direction, (46, -6) just outside the top-right
  // corner names rotate, the interior names move and empty canvas default.
  for (const Hover& h : {Hover{{40, 40}, "scale-nwse"}, Hover{{40, 0}, "scale-nesw"}, Hover{{20, 0}, "scale-ns"},
                         Hover{{46, -6}, "rotate"}, Hover{{20, 20}, "move"}, Hover{{100, 100}, "default"}}) {
    tool->hover(w.ctx(), h.at);
    EXPECT_EQ(tool->cursor(), h.cursor) << h.at.x << ", " << h.at.y;
  }
}

TEST(SelectionTool, BrokenInputIsIgnored) {
  World w;
  w.rect(0, 0, 10, 10);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const char* id : {"selection", "groupSelection", "directSelection"}) {
    auto tool = make_tool(id);
    ToolContext c = w.ctx();
    // Non-finite points: no hit, no command with a broken number.
    for (Point p : {Point{nan, 5}, Point{5, inf}, Point{-inf, nan}}) {
      w.event(*tool, c, K::press, p);
      w.event(*tool, c, K::drag, {5, 5});
      const ToolResult r = w.event(*tool, c, K::release, p);
      // A JSON dump holding null here is the sign that a non-finite number reached a command's
      // parameters.
      for (const auto& cmd : r.commands) EXPECT_FALSE(cmd.params.dump().find("null") != std::string::npos) << id;
      w.run(r);
      tool->hover(c, p);
    }
    // A release or drag without a press, and no document at all.
    EXPECT_TRUE(w.event(*tool, c, K::release, {5, 5}).commands.empty()) << id;
    // A default-constructed context has no document; every entry point must cope and the tool must
    // end idle.
    ToolContext empty;
    EXPECT_TRUE(w.event(*tool, empty, K::press, {5, 5}).commands.empty()) << id;
    EXPECT_TRUE(w.event(*tool, empty, K::release, {5, 5}).commands.empty()) << id;
    Overlay ov;
    tool->overlay(empty, ov);
    tool->hover(empty, {5, 5});
    EXPECT_FALSE(tool->busy()) << id;
  }
  // The factory gives nullptr for an id that is not one of the selection tools.
  EXPECT_EQ(make_selection_tool("pen"), nullptr);
}

// --- Group Selection --------------------------------------------------------------------------

TEST(GroupSelectionTool, ClicksOnTheSameSpotClimbThroughTheGroups) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10), b = w.rect(20, 0, 10, 10), c = w.rect(40, 0, 10, 10);
  const NodeId inner = ok(w.s, "object.group", {{"ids", Ids{a, b}}})["id"].get<NodeId>();
  const NodeId outer = ok(w.s, "object.group", {{"ids", Ids{inner, c}}})["id"].get<NodeId>();
  ok(w.s, "select.none");
  auto tool = make_tool("groupSelection");
  // Repeated clicks at one spot climb one level each: a, then its group inner, then outer; a
  // fourth click stays at the top.
  for (const Ids& expect : {Ids{a}, Ids{a, inner}, Ids{a, inner, outer}, Ids{a, inner, outer}}) {
    w.run(w.click(*tool, {5, 5}));
    EXPECT_EQ(w.selected(), expect);
  }
  // Elsewhere it starts again from the object under the pointer.
  w.run(w.click(*tool, {45, 5}));
  EXPECT_EQ(w.selected(), Ids{c});
  // A drag on an unselected member moves only that member.
  const ToolResult r = w.drag(*tool, {25, 5}, {25, 25});
  ASSERT_EQ(ids_of(r), (std::vector<std::string>{"select.set", "object.transform"}));
  w.run(r);
  expect_box(w.box(b), 20, 20, 30, 30);
  expect_box(w.box(a), 0, 0, 10, 10);
}

// --- Direct Selection -------------------------------------------------------------------------

TEST(DirectSelectionTool, ClickRules) {
  struct Case {
    const char* what;
    Point at;
    Modifiers mods;
    const char* command;
    Json params;  // with "A" standing for the rectangle's id
  };
  // On the 40 × 40 rectangle anchor 1 of subpath 0 sits at (40, 0) and segment 0 runs along the
  // top edge; "A" stands for the id, which exists only once the rectangle is made.
  const std::vector<Case> cases = {
      {"an anchor", {40.5, 0.5}, {}, "select.anchorsMany",
       {{"items", Json::array({{{"id", "A"}, {"anchors", {{0, 1}}}}})}, {"mode", "set"}}},
      {"an anchor with Shift", {40, 0}, shift(), "select.anchorsMany",
       {{"items", Json::array({{{"id", "A"}, {"anchors", {{0, 1}}}}})}, {"mode", "toggle"}}},
      {"a segment", {20, 2}, {}, "select.segments", {{"id", "A"}, {"segments", {{0, 0}}}, {"mode", "set"}}},
      {"the interior", {20, 20}, {}, "select.set", {{"ids", {"A"}}}},
      {"the interior with Shift", {20, 20}, shift(), "select.toggle", {{"ids", {"A"}}}},
      {"empty canvas", {100, 100}, {}, "select.none", Json::object()},
  };
  for (const Case& c : cases) {
    World w;
    const NodeId a = w.rect(0, 0, 40, 40);
    auto tool = make_tool("directSelection");
    const ToolResult r = w.click(*tool, c.at, c.mods);
    ASSERT_EQ(ids_of(r), std::vector<std::string>{c.command}) << c.what;
    const std::string expect = std::string(c.params.dump());
    std::string want = expect;
    // Replacing three characters removes the quotes with the A, so the id appears in the expected
    // dump as a bare number.
    for (std::size_t at; (at = want.find("\"A\"")) != std::string::npos;) want.replace(at, 3, std::to_string(a));
    EXPECT_EQ(r.commands[0].params.dump(), want) << c.what;
    w.run(r);
  }
}

TEST(DirectSelectionTool, DraggingAnAnchorPicksItThenMovesIt) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  auto tool = make_tool("directSelection");
  ToolResult r = w.drag(*tool, {10, 0}, {15, 5});
  // The press on anchor 1 at (10, 0) picks it first, then moves it by the drag delta (5, 5);
  // anchors 0 and 2 stay.
  ASSERT_EQ(ids_of(r), (std::vector<std::string>{"select.anchorsMany", "path.moveAnchors"}));
  EXPECT_EQ(r.commands[1].params, Json({{"dx", 5.0}, {"dy", 5.0}}));
  w.run(r);
  const auto& anchors = w.node(a).path.subpaths[0].anchors;
  EXPECT_EQ(anchors[1].p, (Point{15, 5}));
  EXPECT_EQ(anchors[0].p, (Point{0, 0}));
  EXPECT_EQ(anchors[2].p, (Point{10, 10}));
  // A picked anchor moves with the others picked, without picking again.
  ok(w.s, "select.anchorsMany", {{"items", Json::array({{{"id", a}, {"anchors", {{0, 1}, {0, 2}}}}})}, {"mode", "set"}});
  // Anchor 2 is already picked, so only the move is sent and it carries anchor 1 along: (15, 5)
  // becomes (15, 15).
  r = w.drag(*tool, {10, 10}, {10, 20});
  ASSERT_EQ(ids_of(r), std::vector<std::string>{"path.moveAnchors"});
  w.run(r);
  EXPECT_EQ(w.node(a).path.subpaths[0].anchors[1].p, (Point{15, 15}));
  EXPECT_EQ(w.node(a).path.subpaths[0].anchors[2].p, (Point{10, 20}));
}

TEST(DirectSelectionTool, DraggingAHandleSetsIt) {
  for (bool independent : {false, true}) {
    World w;
    const NodeId e = ok(w.s, "shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}})["id"].get<NodeId>();
    w.select({e});
    const doc::Anchor before = w.node(e).path.subpaths[0].anchors[0];
    ASSERT_EQ(before.kind, doc::AnchorKind::Smooth);
    auto tool = make_tool("directSelection");
    // The drag target is off the line of the smooth anchor's handles, so the opposite handle must
    // turn to stay aligned.
    const Point to{before.out.x + 3, before.out.y - 10};
    const ToolResult r = w.drag(*tool, before.out, to, independent ? alt() : Modifiers{});
    ASSERT_EQ(ids_of(r), std::vector<std::string>{"path.setHandle"});
    EXPECT_EQ(r.commands[0].params, Json({{"id", e},
                                          {"subpath", 0},
                                          {"anchor", 0},
                                          {"which", "out"},
                                          {"x", to.x},
                                          {"y", to.y},
                                          {"independent", independent}}));
    w.run(r);
    const doc::Anchor after = w.node(e).path.subpaths[0].anchors[0];
    EXPECT_NEAR(after.out.x, to.x, 1e-9);
    EXPECT_NEAR(after.out.y, to.y, 1e-9);
    if (independent) {
      EXPECT_EQ(after.in, before.in);
    } else {
      // The other handle turned to stay opposite.
      const double cross = (after.out.x - after.p.x) * (after.in.y - after.p.y) - (after.out.y - after.p.y) * (after.in.x - after.p.x);
      EXPECT_NEAR(cross, 0, 1e-6);
    }
  }
}

TEST(DirectSelectionTool, DraggingASegmentBendsIt) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  auto tool = make_tool("directSelection");
  // The press at (5, 1) is 1 pt below the top edge; the segment is picked first, then reshaped at
  // t ≈ 0.5 by (0, -10), with Shift sent as perpendicular.
  const ToolResult r = w.drag(*tool, {5, 1}, {5, -9}, shift());
  ASSERT_EQ(ids_of(r), (std::vector<std::string>{"select.segments", "path.reshapeSegment"}));
  const Json& p = r.commands[1].params;
  EXPECT_EQ(p["id"], a);
  EXPECT_EQ(p["segment"], 0);
  EXPECT_NEAR(p["t"].get<double>(), 0.5, 1e-3);
  EXPECT_EQ(p["dx"], 0.0);
  EXPECT_EQ(p["dy"], -10.0);
  EXPECT_EQ(p["perpendicular"], true);
  w.run(r);
  const geom::Cubic seg = geom::segment(w.node(a).path.subpaths[0], 0);
  const Point mid = geom::eval(seg, p["t"].get<double>());
  // The curve point at t, which was (5, 0), ends at (5, -10): it followed the drag exactly.
  EXPECT_NEAR(mid.x, 5, 1e-3);
  EXPECT_NEAR(mid.y, -10, 1e-3);
}

TEST(DirectSelectionTool, MarqueePicksAnchorsAndDropsPathsWithoutAny) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10), b = w.rect(20, 0, 10, 10);
  auto tool = make_tool("directSelection");
  w.select({a});
  // Covering two anchors of b and none of the selected a: a leaves the selection.
  w.run(w.drag(*tool, {15, -15}, {35, 5}));
  EXPECT_EQ(w.selected(), Ids{b});
  auto picks = doc::read_direct(w.rec().selection->direct);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].anchors, (std::vector<doc::PathPoint>{{0, 0}, {0, 1}}));
  // Shift toggles anchors: b's top right leaves, a's top left joins.
  w.run(w.drag(*tool, {-15, -15}, {5, 5}, shift()));
  w.run(w.drag(*tool, {25, -15}, {35, 5}, shift()));
  EXPECT_EQ(w.selected(), (Ids{b, a}));
  // A marquee across a's side that holds none of its anchors deselects it.
  w.run(w.drag(*tool, {-20, 3}, {5, 7}));
  EXPECT_TRUE(w.selected().empty());
}

TEST(DirectSelectionTool, OverlayFillsThePickedAnchors) {
  World w;
  const NodeId a = w.rect(0, 0, 10, 10);
  ok(w.s, "select.anchorsMany", {{"items", Json::array({{{"id", a}, {"anchors", {{0, 1}}}}})}, {"mode", "set"}});
  auto tool = make_tool("directSelection");
  Overlay ov;
  tool->overlay(w.ctx(), ov);
  std::vector<Point> filled, hollow;
  for (const auto& i : ov.items)
    if (i.kind == Overlay::Item::Kind::anchor) (i.filled ? filled : hollow).push_back(i.points[0]);
  // Only the picked anchor 1 at (10, 0) is drawn filled; the rectangle's other three are hollow.
  EXPECT_EQ(filled, std::vector<Point>{(Point{10, 0})});
  EXPECT_EQ(hollow.size(), 3u);
  // Hovering names what lies under the pointer.
  for (auto [at, cursor] : {std::pair{Point{10, 0}, "anchor"}, {Point{5, 0.5}, "segment"}, {Point{50, 50}, "default"}}) {
    tool->hover(w.ctx(), at);
    EXPECT_EQ(tool->cursor(), cursor);
  }
}

}  // namespace
}  // namespace pellix::tools
