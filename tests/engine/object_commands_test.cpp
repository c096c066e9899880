#include <gtest/gtest.h>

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
  const doc::Document& d = *s.active_document()->doc;
  Ids out;
  for (const auto& c : parent ? d.find(*parent)->children : d.layers) out.push_back(c->id);
  return out;
}

TEST(ObjectCommands, ArrangeMovesWithinTheParentKeepingTheSelectedOrder) {
  struct Case {
    const char* command;
    std::vector<int> picked;  // indexes of the four siblings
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
  const NodeId g = ok(s, "object.group", {{"ids", {art[2], art[0]}}})["id"];
  EXPECT_EQ(children(s, layer), (Ids{art[1], g}));  // in place of the frontmost
  EXPECT_EQ(children(s, g), (Ids{art[0], art[2]}));
  EXPECT_EQ(s.active_document()->selection->objects, Ids{g});
  const Json saved = ok(s, "document.json");
  ok(s, "edit.undo");
  EXPECT_EQ(children(s, layer), art);
  ok(s, "edit.redo");
  EXPECT_EQ(ok(s, "document.json"), saved);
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
  EXPECT_EQ(children(s, first), Ids{});
  EXPECT_EQ(children(s, top), (Ids{mine, art[0], art[1]}));
}

}  // namespace
}  // namespace pellix::engine
