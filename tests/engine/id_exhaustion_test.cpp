// A document whose object ids are used up: every command that makes objects refuses with one
// clear message and changes nothing, and the document still saves and opens.
#include <gtest/gtest.h>

#include <limits>

#include "engine/executor.h"
#include "engine/session.h"
#include "test_util.h"

namespace pellix {
namespace {

using test::err;
using test::ok;

// The largest NodeId: putting the counter here leaves no id to hand out, so any command that must
// allocate one has to refuse.
constexpr doc::NodeId kMax = std::numeric_limits<doc::NodeId>::max();
constexpr const char* kUsedUp = "the document has run out of object ids";

// Puts the counter of the active document at `next`, outside the undo history.
void set_next_id(engine::Session& s, doc::NodeId next) {
  // Copies the document and swaps the pointer instead of running a command, so no undo step is
  // recorded and the old shared Document is left untouched.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  d->next_id = next;
  s.active_document()->doc = std::move(d);
}

TEST(IdExhaustion, CommandsThatMakeObjectsRefuseAndChangeNothing) {
  struct Case {
    const char* id;
    Json params;
  };
  const Case cases[] = {
      {"shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}},
      {"shape.flare", {{"cx", 50}, {"cy", 50}}},
      {"shape.rectangularGrid", {{"x", 0}, {"y", 0}, {"width", 50}, {"height", 50}}},
      {"object.group", Json::object()},
      {"object.move", {{"dx", 5}, {"dy", 0}, {"copy", true}}},
      {"object.compoundPath.make", Json::object()},
      {"object.clippingMask.make", Json::object()},
      {"layer.new", Json::object()},
      {"layer.duplicate", Json::object()},
      {"artboard.duplicate", {{"art", true}}},
  };
  // Each case starts from a fresh session with two rectangles selected, so every command has
  // something to group, copy, clip or duplicate and gets as far as asking for an id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    engine::Session s;
    ok(s, "file.new");
    test::rect(s, 0, 0);
    test::rect(s, 20, 0);
    ok(s, "select.all");
    set_next_id(s, kMax);
    const engine::OpenDocument& rec = *s.active_document();
    // Kept as a pointer: after the refusal the record must still hold this very Document, not an
    // equal rebuilt copy.
    const doc::DocumentPtr before = rec.doc;
    const auto selection = rec.selection;
    const std::size_t steps = rec.undo.size();
    EXPECT_EQ(err(s, c.id, c.params), kUsedUp);
    EXPECT_EQ(s.active_document()->doc, before);
    EXPECT_EQ(s.active_document()->selection, selection);
    EXPECT_EQ(s.active_document()->undo.size(), steps);
  }
}

TEST(IdExhaustion, TheLastIdIsHandedOutAndTheDocumentStillOpens) {
  engine::Session s;
  ok(s, "file.new");
  test::rect(s);
  // One below the limit: the rectangle gets kMax - 1 and the counter then rests at kMax, so the
  // ellipse right after is refused.
  set_next_id(s, kMax - 1);
  const doc::NodeId last = test::rect(s, 30, 30);
  EXPECT_EQ(last, kMax - 1);
  EXPECT_EQ(err(s, "shape.ellipse", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}), kUsedUp);

  const Json saved = ok(s, "document.save", Json::object());
  ASSERT_TRUE(saved.contains("dataBase64")) << saved.dump();
  ok(s, "document.open", {{"name", "used-up.figuresmith"}, {"dataBase64", saved["dataBase64"]}});
  const doc::Document& again = *s.active_document()->doc;
  // The counter survives the save and open, so the reopened document is still used up and refuses
  // new objects too.
  EXPECT_EQ(again.next_id, kMax);
  ASSERT_NE(again.find(last), nullptr);
  EXPECT_EQ(err(s, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}), kUsedUp);
}

}  // namespace
}  // namespace pellix
