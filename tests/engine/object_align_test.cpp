#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "doc/document.h"
#include "geom/node_bounds.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// [x, y, width, height] of an object's outline, without the float noise.
std::vector<double> box(Session& s, NodeId id) {
  auto b = geom::object_bounds(*s.active_document()->doc, *s.active_document()->doc->find(id), false);
  if (!b) return {};
  std::vector<double> out = {b->x0, b->y0, b->width(), b->height()};
  for (double& v : out) v = std::round(v * 1e6) / 1e6;
  return out;
}
double x_of(Session& s, NodeId id) { return box(s, id)[0]; }
double y_of(Session& s, NodeId id) { return box(s, id)[1]; }

std::size_t undo_steps(Session& s) { return s.active_document()->undo.size(); }

// Three rectangles: A 10 × 10 at (0, 0), B 20 × 10 at (30, 20), C 10 × 30 at (60, 50). Together
// they span x 0..70 and y 0..80; the document's artboard is 612 × 792 at (0, 0).
struct Three {
  Session s;
  NodeId a, b, c;
  Three() {
    ok(s, "file.new");
    a = rect(s, 0, 0, 10, 10);
    b = rect(s, 30, 20, 20, 10);
    c = rect(s, 60, 50, 10, 30);
    ok(s, "select.set", {{"ids", {a, b, c}}});
  }
};

TEST(ObjectAlign, AlignsEdgesAndCentresToTheSelectionTheArtboardOrTheKey) {
  struct Case {
    Json params;
    bool key_b;                // B is the key object
    char axis;                 // which coordinate the expectations give
    std::vector<double> want;  // x or y of A, B and C afterwards
  } cases[] = {
      {{{"horizontal", "left"}}, false, 'x', {0, 0, 0}},
      {{{"horizontal", "center"}}, false, 'x', {30, 25, 30}},
      {{{"horizontal", "right"}}, false, 'x', {60, 50, 60}},
      {{{"vertical", "top"}}, false, 'y', {0, 0, 0}},
      {{{"vertical", "center"}}, false, 'y', {35, 35, 25}},
      {{{"vertical", "bottom"}}, false, 'y', {70, 70, 50}},
      {{{"horizontal", "right"}, {"to", "artboard"}}, false, 'x', {602, 592, 602}},
      {{{"vertical", "center"}, {"to", "artboard"}}, false, 'y', {391, 391, 381}},
      {{{"horizontal", "left"}, {"to", "artboard"}, {"artboard", 1}}, false, 'x', {700, 700, 700}},
      // The key object stays and the others line up on it, whatever `to` is left at.
      {{{"horizontal", "left"}}, true, 'x', {30, 30, 30}},
      {{{"vertical", "bottom"}, {"to", "key"}}, true, 'y', {20, 20, 0}},
      {{{"horizontal", "center"}, {"vertical", "center"}}, true, 'y', {20, 20, 10}},
  };
  for (const Case& c : cases) {
    Three t;
    ok(t.s, "artboard.new", {{"x", 700}, {"y", 0}, {"width", 100}, {"height", 100}});
    ok(t.s, "select.set", {{"ids", {t.a, t.b, t.c}}});
    if (c.key_b) ok(t.s, "select.key", {{"id", t.b}});
    ok(t.s, "object.align", c.params);
    std::vector<double> got;
    for (NodeId id : {t.a, t.b, t.c}) got.push_back(c.axis == 'x' ? x_of(t.s, id) : y_of(t.s, id));
    EXPECT_EQ(got, c.want) << c.params.dump();
  }
}

TEST(ObjectAlign, IsOneUndoStepAndNoneWhenNothingMoves) {
  Three t;
  const Json before = ok(t.s, "document.json");
  const std::size_t steps = undo_steps(t.s);
  ok(t.s, "object.align", {{"horizontal", "left"}, {"vertical", "top"}});
  EXPECT_EQ(undo_steps(t.s), steps + 1);
  EXPECT_EQ(t.s.active_document()->undo.back().name, "Align");
  EXPECT_EQ(box(t.s, t.c), (std::vector<double>{0, 0, 10, 30}));
  const Json after = ok(t.s, "document.json");
  ok(t.s, "object.align", {{"horizontal", "left"}, {"vertical", "top"}});  // already in line
  EXPECT_EQ(undo_steps(t.s), steps + 1);
  ok(t.s, "edit.undo");
  EXPECT_EQ(ok(t.s, "document.json"), before);
  ok(t.s, "edit.redo");
  EXPECT_EQ(ok(t.s, "document.json"), after);
}

TEST(ObjectAlign, PreviewBoundsCountTheStrokeByItsAlignment) {
  // Every rectangle has the 1 pt stroke of new art; B gets a 10 pt one.
  struct Case {
    const char* align;  // of B's stroke; "" measures the outlines
    bool by_preference;
    double b_x;         // B's outline x after aligning left
  } cases[] = {
      {"", false, 0},
      {"center", false, 4.5},   // -0.5 (A's stroke) + 5
      {"outside", false, 9.5},  // -0.5 + 10
      {"inside", false, -0.5},
      {"center", true, 4.5},
  };
  for (const Case& c : cases) {
    Three t;
    const bool preview = *c.align != 0;
    if (preview) ok(t.s, "stroke.set", {{"ids", Json::array({t.b})}, {"width", 10}, {"align", c.align}});
    ok(t.s, "select.set", {{"ids", {t.a, t.b, t.c}}});
    Json params = {{"horizontal", "left"}};
    if (c.by_preference) t.s.preferences.set_flag("usePreviewBounds", true);
    else params["bounds"] = preview ? "preview" : "geometric";
    ok(t.s, "object.align", params);
    EXPECT_EQ(x_of(t.s, t.b), c.b_x) << c.align;
    EXPECT_EQ(x_of(t.s, t.a), 0) << c.align;
  }
}

TEST(ObjectAlign, RulerGuidesLineUpAndMove) {
  // A vertical key guide at x = 300: centres go onto it and vertical alignment moves nothing.
  {
    Three t;
    ok(t.s, "guide.add", {{"vertical", true}, {"pos", 300}});
    ok(t.s, "select.set", {{"ids", {t.a, t.b, t.c}}});
    ok(t.s, "guide.select", {{"indexes", Json::array({0})}, {"toggle", true}});
    ok(t.s, "select.key", {{"guide", 0}});
    ok(t.s, "object.align", {{"horizontal", "center"}});
    EXPECT_EQ(x_of(t.s, t.a), 295);
    EXPECT_EQ(x_of(t.s, t.b), 290);
    EXPECT_EQ(ok(t.s, "guide.list")[0]["pos"], 300);
    const std::size_t steps = undo_steps(t.s);
    ok(t.s, "object.align", {{"vertical", "top"}});
    EXPECT_EQ(undo_steps(t.s), steps);
    EXPECT_EQ(y_of(t.s, t.c), 50);
  }
  // With a key object, a selected vertical guide goes to its right edge; to the artboard, to its
  // edge; the horizontal guide stays for horizontal alignment.
  for (const char* to : {"key", "artboard"}) {
    Three t;
    ok(t.s, "guide.add", {{"vertical", true}, {"pos", 300}});
    ok(t.s, "guide.add", {{"vertical", false}, {"pos", 400}});
    ok(t.s, "select.set", {{"ids", {t.a, t.b, t.c}}});
    ok(t.s, "guide.select", {{"indexes", {0, 1}}, {"toggle", true}});
    if (std::string(to) == "key") ok(t.s, "select.key", {{"id", t.b}});
    ok(t.s, "object.align", {{"horizontal", "right"}, {"to", to}});
    const Json guides = ok(t.s, "guide.list");
    EXPECT_EQ(guides[0]["pos"], std::string(to) == "key" ? 50 : 612) << to;
    EXPECT_EQ(guides[1]["pos"], 400) << to;
  }
  // Only guides selected: aligned to the selection they meet at their joint bounds.
  {
    Session s;
    ok(s, "file.new");
    for (double pos : {100, 300, 200}) ok(s, "guide.add", {{"vertical", true}, {"pos", pos}});
    ok(s, "guide.add", {{"vertical", false}, {"pos", 50}});
    ok(s, "guide.select", {{"indexes", {0, 1, 2, 3}}});
    ok(s, "object.align", {{"horizontal", "right"}, {"vertical", "top"}});
    const Json guides = ok(s, "guide.list");
    EXPECT_EQ(guides[0]["pos"], 300);
    EXPECT_EQ(guides[2]["pos"], 300);
    EXPECT_EQ(guides[3]["pos"], 50);
    ok(s, "edit.undo");
    EXPECT_EQ(ok(s, "guide.list")[0]["pos"], 100);
  }
}

const doc::Anchor& anchor(Session& s, NodeId path, std::size_t i) {
  return s.active_document()->doc->find(path)->path.subpaths[0].anchors[i];
}

TEST(ObjectAlign, DirectSelectedAnchorsAlignInsteadOfTheirObjects) {
  Three t;
  // The top-left and bottom-right anchors of A (anchors run from the top left clockwise).
  ok(t.s, "select.anchors", {{"id", t.a}, {"anchors", {{0, 0}, {0, 2}}}, {"mode", "set"}});
  ok(t.s, "select.add", {{"ids", Json::array({t.b})}});  // whole: its anchors count too
  ok(t.s, "object.align", {{"horizontal", "left"}});
  EXPECT_EQ(anchor(t.s, t.a, 2).p, (doc::Point{0, 10}));
  EXPECT_EQ(anchor(t.s, t.a, 1).p, (doc::Point{10, 0}));  // not picked
  EXPECT_EQ(anchor(t.s, t.a, 2).in, (doc::Point{0, 10}));
  EXPECT_EQ(t.s.active_document()->doc->find(t.a)->live, nullptr);  // no longer a rectangle
  EXPECT_EQ(x_of(t.s, t.b), 0);
  EXPECT_EQ(box(t.s, t.b)[2], 0);  // B's anchors all went to x = 0
  EXPECT_EQ(x_of(t.s, t.c), 60);   // not selected

  // To the artboard; and anchors spaced evenly, or `spacing` apart from the first.
  Three u;
  ok(u.s, "select.anchors", {{"id", u.a}, {"anchors", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}}, {"mode", "set"}});
  ok(u.s, "object.distribute", {{"horizontal", "center"}});
  // In order along x: top left, bottom left (both 0), top right, bottom right (both 10).
  EXPECT_NEAR(anchor(u.s, u.a, 3).p.x, 10.0 / 3, 1e-9);
  EXPECT_NEAR(anchor(u.s, u.a, 1).p.x, 20.0 / 3, 1e-9);
  ok(u.s, "object.distributeSpacing", {{"spacing", 4}});
  EXPECT_NEAR(anchor(u.s, u.a, 1).p.x, 8, 1e-9);
  EXPECT_NEAR(anchor(u.s, u.a, 2).p.x, 12, 1e-9);
  ok(u.s, "object.align", {{"vertical", "bottom"}, {"to", "artboard"}});
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(anchor(u.s, u.a, i).p.y, 792);
  EXPECT_EQ(x_of(u.s, u.b), 30);
}

// Rectangles A 10 wide at x 0, B 20 wide at x 15, C 10 wide at x 100, all at y 0.
struct Row {
  Session s;
  NodeId a, b, c;
  Row() {
    ok(s, "file.new");
    a = rect(s, 0, 0, 10, 10);
    b = rect(s, 15, 0, 20, 10);
    c = rect(s, 100, 0, 10, 10);
    ok(s, "select.set", {{"ids", {c, a, b}}});
  }
  std::vector<double> xs() { return {x_of(s, a), x_of(s, b), x_of(s, c)}; }
};

TEST(ObjectAlign, DistributeSpacesEdgesOrCentres) {
  struct Case {
    Json params;
    bool key_b;
    std::vector<double> xs;  // of A, B and C afterwards
  } cases[] = {
      {{{"horizontal", "left"}}, false, {0, 50, 100}},
      {{{"horizontal", "center"}}, false, {0, 45, 100}},  // centres 5, 55, 105
      {{{"horizontal", "right"}}, false, {0, 40, 100}},   // right edges 10, 60, 110
      {{{"horizontal", "left"}}, true, {0, 50, 100}},     // a key without `spacing`: evenly all the same
      // With a key and `spacing`: outward from the key's line, in order.
      {{{"horizontal", "left"}, {"spacing", 5}}, true, {10, 15, 20}},
      {{{"horizontal", "left"}, {"spacing", 0}}, true, {15, 15, 15}},
      {{{"horizontal", "right"}, {"spacing", "10 pt"}}, true, {15, 15, 35}},  // right edges 25, 35, 45
      // To the artboard: the first's left edge and the last's right edge go to its edges.
      {{{"horizontal", "left"}, {"to", "artboard"}}, false, {0, 301, 602}},
      {{{"horizontal", "center"}, {"to", "artboard"}}, false, {0, 296, 602}},
  };
  for (const Case& c : cases) {
    Row r;
    if (c.key_b) ok(r.s, "select.key", {{"id", r.b}});
    ok(r.s, "object.distribute", c.params);
    EXPECT_EQ(r.xs(), c.xs) << c.params.dump();
  }
}

TEST(ObjectAlign, DistributeNeedsThreeUnlessAKeyOrTheArtboardPlacesThem) {
  Row r;
  ok(r.s, "select.set", {{"ids", {r.a, r.c}}});
  const std::size_t steps = undo_steps(r.s);
  ok(r.s, "object.distribute", {{"horizontal", "center"}});
  ok(r.s, "object.distributeSpacing", {});
  EXPECT_EQ(undo_steps(r.s), steps);
  EXPECT_EQ(x_of(r.s, r.c), 100);
  ok(r.s, "select.key", {{"id", r.a}});
  ok(r.s, "object.distribute", {{"horizontal", "left"}, {"spacing", 30}});
  EXPECT_EQ(x_of(r.s, r.c), 30);
  EXPECT_EQ(undo_steps(r.s), steps + 1);
  EXPECT_EQ(r.s.active_document()->undo.back().name, "Distribute");
}

TEST(ObjectAlign, GuidesAcrossTheAxisDistributeAsItemsOfNoSize) {
  Row r;
  ok(r.s, "guide.add", {{"vertical", true}, {"pos", 40}});
  ok(r.s, "guide.add", {{"vertical", false}, {"pos", 7}});
  ok(r.s, "select.set", {{"ids", {r.a, r.b, r.c}}});
  ok(r.s, "guide.select", {{"indexes", {0, 1}}, {"toggle", true}});
  ok(r.s, "object.distribute", {{"horizontal", "left"}});
  // Left edges 0, 15, 40 (the guide), 100 become 0, 33.3, 66.7, 100.
  EXPECT_NEAR(x_of(r.s, r.b), 100.0 / 3, 1e-6);
  const Json guides = ok(r.s, "guide.list");
  EXPECT_NEAR(guides[0]["pos"].get<double>(), 200.0 / 3, 1e-9);
  EXPECT_EQ(guides[1]["pos"], 7);  // along the axis: stays
}

TEST(ObjectAlign, DistributeSpacingEqualsTheGaps) {
  struct Case {
    Json params;
    bool key_b;
    std::vector<double> xs;
  } cases[] = {
      {Json::object(), false, {0, 45, 100}},                        // gaps of 35
      {{{"to", "artboard"}}, false, {0, 296, 602}},                 // gaps of 286
      {{{"spacing", 2}}, true, {3, 15, 37}},                        // 2 pt from the key
      {{{"spacing", 2}, {"axis", "vertical"}}, true, {0, 15, 100}}, // in a column: y changes
  };
  for (const Case& c : cases) {
    Row r;
    if (c.key_b) ok(r.s, "select.key", {{"id", r.b}});
    ok(r.s, "object.distributeSpacing", c.params);
    EXPECT_EQ(r.xs(), c.xs) << c.params.dump();
  }
  Row r;
  ok(r.s, "select.key", {{"id", r.b}});
  ok(r.s, "object.distributeSpacing", {{"spacing", 2}, {"axis", "vertical"}});
  // All tops are 0, so they keep their stacking order A, B, C around the key B.
  EXPECT_EQ(y_of(r.s, r.a), -12);
  EXPECT_EQ(y_of(r.s, r.b), 0);
  EXPECT_EQ(y_of(r.s, r.c), 12);
  EXPECT_EQ(r.s.active_document()->undo.back().name, "Distribute Spacing");
}

TEST(ObjectAlign, AKeyGuideAlongTheAxisLeavesTheSpacingAlone) {
  Row r;
  ok(r.s, "guide.add", {{"vertical", false}, {"pos", 5}});
  ok(r.s, "select.set", {{"ids", {r.a, r.b, r.c}}});
  ok(r.s, "guide.select", {{"indexes", Json::array({0})}, {"toggle", true}});
  ok(r.s, "select.key", {{"guide", 0}});
  const std::size_t steps = undo_steps(r.s);
  ok(r.s, "object.distributeSpacing", {{"spacing", 3}});
  EXPECT_EQ(undo_steps(r.s), steps);
  EXPECT_EQ(r.xs(), (std::vector<double>{0, 15, 100}));
}

TEST(ObjectAlign, PatternTilesMoveOnlyWhenAsked) {
  for (bool patterns : {false, true}) {
    Row r;
    auto d = std::make_shared<doc::Document>(*r.s.active_document()->doc);
    auto n = std::make_shared<doc::Node>(*d->find(r.c));
    auto look = std::make_shared<doc::Appearance>(*n->appearance);
    doc::FillLayer fill;
    fill.paint.v = doc::PatternPaint{"Dots", {}};
    look->items.insert(look->items.begin(), fill);
    n->appearance = look;
    ASSERT_TRUE(d->replace(r.c, n).ok());
    r.s.active_document()->doc = d;
    ok(r.s, "object.align", {{"horizontal", "left"}, {"patterns", patterns}});
    const auto& item = r.s.active_document()->doc->find(r.c)->appearance->items[0];
    const auto* pat = std::get<doc::FillLayer>(item).paint.pattern();
    EXPECT_EQ(pat->xf.e, patterns ? -100 : 0);
  }
}

TEST(ObjectAlign, Errors) {
  Row r;
  EXPECT_EQ(err(r.s, "object.align"), "invalid parameters for `object.align`: give `horizontal`, `vertical` or both");
  EXPECT_EQ(err(r.s, "object.align", {{"horizontal", "middle"}}),
            "invalid parameters for `object.align`: `horizontal` must be one of left, center, right");
  EXPECT_EQ(err(r.s, "object.align", {{"horizontal", "left"}, {"to", "key"}}),
            "there is no key object: set one with select.key");
  EXPECT_EQ(err(r.s, "object.distribute", {{"horizontal", "left"}, {"artboard", 3}, {"to", "artboard"}}),
            "invalid parameters for `object.distribute`: `artboard` 3 is not an artboard (0 to 0)");
  EXPECT_EQ(err(r.s, "object.distributeSpacing", {{"spacing", 4}}),
            "`spacing` needs a key object to space from: set one with select.key");
  EXPECT_EQ(err(r.s, "object.distributeSpacing", {{"bounds", "visual"}}),
            "invalid parameters for `object.distributeSpacing`: `bounds` must be one of preview, geometric");
  // Type has no measured extent yet.
  auto d = std::make_shared<doc::Document>(*r.s.active_document()->doc);
  auto text = std::make_shared<doc::Node>();
  text->id = d->allocate_id().value();
  text->type = doc::NodeType::Text;
  ASSERT_TRUE(d->insert(d->parent_of(r.a), 0, text).ok());
  r.s.active_document()->doc = d;
  ok(r.s, "select.set", {{"ids", {r.a, text->id}}});
  EXPECT_EQ(err(r.s, "object.align", {{"horizontal", "left"}}),
            "aligning is not built yet for these objects: the bounds of Type objects are not known yet");
  ok(r.s, "select.none");
  EXPECT_EQ(err(r.s, "object.distribute", {{"horizontal", "left"}}),
            "command `object.distribute` is not available right now: nothing selected");
}

// ---------------------------------------------------------------------------------------------
// Preview bounds of paths

doc::Anchor corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, doc::AnchorKind::Corner}; }

doc::Node stroked(std::vector<doc::Point> pts, bool closed, double width, doc::StrokeAlign align = doc::StrokeAlign::Center,
                  doc::LineCap cap = doc::LineCap::Butt, doc::LineJoin join = doc::LineJoin::Miter, double limit = 10) {
  doc::Node n;
  n.type = doc::NodeType::Path;
  doc::SubPath sp;
  for (doc::Point p : pts) sp.anchors.push_back(corner(p.x, p.y));
  sp.closed = closed;
  n.path.subpaths.push_back(sp);
  auto look = std::make_shared<doc::Appearance>();
  doc::StrokeLayer s;
  s.paint = doc::solid_paint(doc::Color::rgb(0, 0, 0));
  s.width = width;
  s.align = align;
  s.cap = cap;
  s.join = join;
  s.miter_limit = limit;
  look->items.push_back(s);
  n.appearance = look;
  return n;
}

TEST(ObjectBounds, PreviewBoundsFollowWeightAlignmentCapsAndJoins) {
  using A = doc::StrokeAlign;
  using C = doc::LineCap;
  using J = doc::LineJoin;
  const std::vector<doc::Point> line = {{0, 0}, {100, 0}};
  const std::vector<doc::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // clockwise on screen
  const std::vector<doc::Point> back = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};    // anticlockwise
  const std::vector<doc::Point> vee = {{0, 0}, {10, 40}, {20, 0}};               // a sharp turn at the bottom
  // The tip of the vee's miter: the half weight over sin of half the angle, below the anchor.
  const double tip = 40 + 1 / std::sin(std::atan(10.0 / 40));
  struct Case {
    doc::Node node;
    std::vector<double> want;  // x0, y0, x1, y1; NAN: not checked
  } cases[] = {
      {stroked(line, false, 10), {0, -5, 100, 5}},
      {stroked(line, false, 10, A::Center, C::Square), {-5, -5, 105, 5}},
      {stroked(line, false, 10, A::Center, C::Round), {-5, -5, 105, 5}},
      {stroked(line, false, 10, A::Outside), {0, -5, 100, 5}},  // open paths stroke centred
      {stroked(square, true, 4), {-2, -2, 12, 12}},
      {stroked(square, true, 4, A::Outside), {-4, -4, 14, 14}},
      {stroked(back, true, 4, A::Outside), {-4, -4, 14, 14}},
      {stroked(square, true, 4, A::Inside), {0, 0, 10, 10}},
      {stroked(vee, false, 2), {NAN, NAN, NAN, tip}},
      {stroked(vee, false, 2, A::Center, C::Butt, J::Miter, 4), {NAN, NAN, NAN, 40 + std::sin(std::atan(10.0 / 40))}},
      {stroked(vee, false, 2, A::Center, C::Butt, J::Round), {NAN, NAN, NAN, 41}},
  };
  doc::Document d;
  for (const Case& c : cases) {
    auto b = geom::object_bounds(d, c.node, true);
    ASSERT_TRUE(b);
    const double got[4] = {b->x0, b->y0, b->x1, b->y1};
    for (int i = 0; i < 4; ++i)
      if (!std::isnan(c.want[i])) {
        EXPECT_NEAR(got[i], c.want[i], 1e-9) << &c - cases << " side " << i;
      }
    auto g = geom::object_bounds(d, c.node, false);  // the outline alone
    EXPECT_NEAR(g->x0, 0, 1e-12);
  }
}

TEST(ObjectBounds, GroupsStrokeTheirPathsClipGroupsClipAndHiddenArtDoesNotCount) {
  doc::Node path = stroked({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 4);
  doc::Node bare = path;
  bare.appearance = nullptr;
  doc::Node group;
  group.type = doc::NodeType::Group;
  group.appearance = path.appearance;  // a stroke on the group strokes its members
  doc::Node hidden = stroked({{500, 500}, {600, 500}}, false, 1);
  hidden.visible = false;
  group.children = doc::Children{std::make_shared<doc::Node>(bare), std::make_shared<doc::Node>(hidden)};
  doc::Document d;
  auto b = geom::object_bounds(d, group, true);
  EXPECT_EQ((std::vector<double>{b->x0, b->y0, b->x1, b->y1}), (std::vector<double>{-2, -2, 12, 12}));
  b = geom::object_bounds(d, group, false);
  EXPECT_EQ((std::vector<double>{b->x0, b->y0, b->x1, b->y1}), (std::vector<double>{0, 0, 10, 10}));

  doc::Node clip;
  clip.type = doc::NodeType::Group;
  clip.group_clip = true;
  doc::Node mask = stroked({{5, 5}, {8, 5}, {8, 8}, {5, 8}}, true, 0);
  mask.clipping = true;
  clip.children = doc::Children{std::make_shared<doc::Node>(mask), std::make_shared<doc::Node>(path)};
  b = geom::object_bounds(d, clip, true);
  EXPECT_EQ((std::vector<double>{b->x0, b->y0, b->x1, b->y1}), (std::vector<double>{5, 5, 8, 8}));
}

}  // namespace
}  // namespace pellix::engine
