/*
 * Tests the addon.pathtools.inspect command, which measures a path at the point nearest a given x,
 * y. It reports total length and area, the segment and its parameter t, the point, the tangent,
 * the curvature radius and, near an anchor, that anchor's index and turning angle. Paths are
 * written directly into the document, and the refusals check each exact error text.
 */
#include <gtest/gtest.h>

#include "doc/document.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using test::err;
using test::ok;

// Puts a path of corner anchors on the first layer, outside the undo history.
doc::NodeId add_path(Session& s, std::vector<doc::Point> points, bool closed) {
  // Copies the document, adds a path of handle-free corner anchors to the first layer, and
  // installs the copy as the active document, so no undo step is recorded.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto n = std::make_shared<doc::Node>();
  n->id = d->allocate_id().value();
  n->type = doc::NodeType::Path;
  doc::SubPath sp;
  for (doc::Point p : points) sp.anchors.push_back({p, p, p, doc::AnchorKind::Corner});
  sp.closed = closed;
  n->path.subpaths = {sp};
  auto id = d->insert((*d->layers.begin())->id, SIZE_MAX, n);
  EXPECT_TRUE(id.ok());
  s.active_document()->doc = d;
  return *id;
}

TEST(PathTools, InspectMeasuresAtTheNearestPoint) {
  Session s;
  ok(s, "file.new");
  const doc::NodeId square = add_path(s, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  // The point (5, −1) lies one unit below the middle of the first side. So segment 0 at t 0.5 is
  // nearest, with a length of 10 and a tangent angle of 0 along +x.
  Json r = ok(s, "addon.pathtools.inspect", {{"x", 5}, {"y", -1}, {"id", square}});
  EXPECT_EQ(r["length"], 40.0);
  EXPECT_NEAR(r["area"].get<double>(), 100, 1e-9);
  EXPECT_EQ(r["segment"], 0);
  EXPECT_NEAR(r["t"].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(r["point"][0].get<double>(), 5, 1e-5);
  EXPECT_EQ(r["segmentLength"], 10.0);
  EXPECT_EQ(r["tangent"], 0.0);
  EXPECT_TRUE(r["radius"].is_null());  // straight
  EXPECT_FALSE(r.contains("anchor"));

  // Near a corner: the anchor, its angle, and no handles.
  r = ok(s, "addon.pathtools.inspect", {{"x", 9.5}, {"y", 0.5}, {"id", square}});
  ASSERT_TRUE(r.contains("anchor"));
  EXPECT_EQ(r["anchor"]["index"], 1);
  ASSERT_TRUE(r["anchor"]["angle"].is_number()) << r.dump();
  EXPECT_NEAR(r["anchor"]["angle"].get<double>(), 90, 1e-9);
  EXPECT_FALSE(r["anchor"].contains("in"));

  // Where the path doubles straight back the angle is 0; at an open end there is none.
  const doc::NodeId back = add_path(s, {{0, 50}, {20, 50}, {5, 50}}, false);
  // A tolerance of 2 lets a point one unit off count as being at the anchor.
  r = ok(s, "addon.pathtools.inspect", {{"x", 20}, {"y", 51}, {"id", back}, {"tolerance", 2}});
  ASSERT_TRUE(r["anchor"]["angle"].is_number()) << r.dump();
  EXPECT_NEAR(r["anchor"]["angle"].get<double>(), 0, 1e-9);
  r = ok(s, "addon.pathtools.inspect", {{"x", 0}, {"y", 50}, {"id", back}});
  EXPECT_TRUE(r["anchor"]["angle"].is_null());
  // Without `id`, the nearest selected path.
  s.active_document()->selection = std::make_shared<Selection>(Selection{{square, back}});
  // (3, 49) is one unit from the back path and 39 units below the square, so the back path is
  // chosen.
  EXPECT_EQ(ok(s, "addon.pathtools.inspect", {{"x", 3}, {"y", 49}})["id"], back);
}

TEST(PathTools, InspectRefusals) {
  Session s;
  ok(s, "file.new");
  // A single anchor makes no segment to measure.
  const doc::NodeId dot = add_path(s, {{1, 1}}, false);
  const doc::NodeId bad = add_path(s, {{0, 0}, {NAN, 1}}, false);
  const std::string give = "give `x` and `y` (and a `tolerance` of 0 or more)";
  // Missing, negative or non-numeric inputs all give the same message.
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"id", dot}}), give);
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", 1}, {"tolerance", -1}, {"id", dot}}), give);
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", "1"}, {"id", dot}}), give);
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", 1}, {"id", dot}}), "the path has no segments to measure");
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", 1}, {"id", bad}}),
            "the path has coordinates that are not finite numbers");
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", 1}, {"id", 1}}), "`id` is not a path");
  EXPECT_EQ(err(s, "addon.pathtools.inspect", {{"x", 1}, {"y", 1}}), "`id` is not a path");
}

}  // namespace
}  // namespace pellix::engine
