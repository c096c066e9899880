/*
 * Tests for the engine's command executor, driven only through named commands. Each test builds a
 * fresh Session and runs commands through the `ok` and `err` helpers, which return a command's
 * JSON result or its error text. The test then reads the session's public state: open documents,
 * active index, undo and redo lists, selection, journal and settings. The tests cover exact error
 * wording, refusals that leave the document untouched, undo and redo, the history limit,
 * all-or-nothing batches, undo groups, opening and closing documents, rectangle geometry,
 * inspection queries and a JSON round trip.
 */
#include <gtest/gtest.h>

#include "doc/wire.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;
using test::err;
using test::ok;
using test::rect;

namespace {

// Names of the active document's undo steps, oldest first. It needs an open document, since it
// dereferences `active_document()`.
std::vector<std::string> undo_names(Session& s) {
  std::vector<std::string> names;
  for (const auto& st : s.active_document()->undo) names.push_back(st.name);
  return names;
}

}  // namespace

TEST(Executor, ErrorsComeOutWordForWord) {
  Session s;
  // Parameters are checked before availability: with no document open, an unknown parameter is
  // still reported as a parameter error rather than "no document open".
  EXPECT_EQ(err(s, "select.all", {{"x", 1}}),
            "invalid parameters for `select.all`: unknown parameter `x`; the command takes no parameters");
  EXPECT_EQ(err(s, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}),
            "command `shape.rectangle` is not available right now: no document open");
  EXPECT_EQ(err(s, "edit.undo"), "command `edit.undo` is not available right now: no document open");
  // A JSON array is refused as the parameter object, while the null on the next line is accepted
  // as an empty object.
  EXPECT_EQ(err(s, "file.new", Json::array()),
            "invalid parameters for `file.new`: the parameters must be a JSON object, not array");
  ok(s, "file.new", nullptr);  // a null parameter object counts as {}
  EXPECT_EQ(err(s, "edit.undo"), "command `edit.undo` is not available right now: nothing to undo");
  EXPECT_EQ(err(s, "edit.redo"), "command `edit.redo` is not available right now: nothing to redo");
  EXPECT_EQ(err(s, "edit.clearHistory"), "command `edit.clearHistory` is not available right now: no history to clear");
  // Once a document is open, checks reach the parameter values: a string width is refused, and so
  // is a missing `y` below.
  EXPECT_EQ(err(s, "shape.rectangle", {{"x", 0}, {"y", 0}, {"width", "wide"}, {"height", 1}}),
            "invalid parameters for `shape.rectangle`: `width` must be a finite number");
  EXPECT_EQ(err(s, "shape.rectangle", {{"x", 0}, {"width", 1}, {"height", 1}}),
            "invalid parameters for `shape.rectangle`: `y` is required");
}

TEST(Executor, BadIdsAreRefusedAndChangeNothing) {
  Session s;
  ok(s, "file.new");
  NodeId r = rect(s);
  // The document as it stands before any refused command, compared again at the end.
  auto before = s.active_document()->doc;
  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"id", -1}}, "invalid parameters for `node.move`: node ids must be non-negative integers, not -1"},
      {{{"id", 1.5}}, "invalid parameters for `node.move`: node ids must be non-negative integers, not 1.5"},
      {{{"id", "2"}}, "invalid parameters for `node.move`: node ids must be non-negative integers, not \"2\""},
      {{{"id", 999}}, "no such object 999"},
      {{{"id", r}, {"parent", 999}}, "no such object 999"},
      {{{"id", r}, {"parent", r}}, "a node can't contain itself"},
      {{{"id", r}, {"index", -3}}, "invalid parameters for `node.move`: `index` must be a non-negative integer"},
  };
  // The failing case's parameters are dumped so the message shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(err(s, "node.move", c.params), c.message) << c.params.dump();
  // One unknown id in the list fails the whole inspect, even though id 1 (the layer) exists.
  EXPECT_EQ(err(s, "document.inspect", {{"ids", {1, 999}}}), "no such object 999");
  EXPECT_EQ(err(s, "document.inspect", {{"ids", 5}}), "invalid parameters for `document.inspect`: `ids` must be a list of node ids");
  EXPECT_EQ(s.active_document()->doc, before);
  // Only the step from `rect` remains, so none of the refused commands added an undo step.
  EXPECT_EQ(undo_names(s), std::vector<std::string>{"Rectangle"});
}

TEST(Executor, UndoAndRedoRestoreDocumentAndSelection) {
  Session s;
  ok(s, "file.new");
  auto empty = s.active_document()->doc;
  NodeId a = rect(s);
  auto with_a = s.active_document()->doc;
  NodeId b = rect(s, 20);
  // The newest rectangle becomes the selection, and undo puts back the selection that went with
  // the earlier state.
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>{b});
  EXPECT_TRUE(s.active_document()->dirty);
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, with_a);
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>{a});
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, empty);
  EXPECT_TRUE(s.active_document()->selection->objects.empty());
  // Undoing to the state the document was created in clears `dirty` again.
  EXPECT_FALSE(s.active_document()->dirty);  // back to the state it was created in
  ok(s, "edit.redo");
  EXPECT_EQ(s.active_document()->doc, with_a);
  // A new edit empties the redo list.
  rect(s, 40);
  // Redo had one step before this edit; a fresh edit discards it.
  EXPECT_TRUE(s.active_document()->redo.empty());
  EXPECT_EQ(err(s, "edit.redo"), "command `edit.redo` is not available right now: nothing to redo");
  Json h = ok(s, "document.inspect")["history"];
  // After the redo and the new rectangle, history shows two Rectangle steps, and clearing reports
  // that count.
  EXPECT_EQ(h["undo"], Json::array({"Rectangle", "Rectangle"}));
  EXPECT_EQ(ok(s, "edit.clearHistory")["cleared"], 2);
  EXPECT_TRUE(s.active_document()->undo.empty());
}

TEST(Executor, HistoryKeepsAtMostHistoryStatesSteps) {
  Session s;
  // The limit is set before the document is created; eight rectangles then leave five steps.
  s.history_states = 5;
  ok(s, "file.new");
  for (int i = 0; i < 8; ++i) rect(s, i);
  EXPECT_EQ(s.active_document()->undo.size(), 5u);
}

TEST(Executor, ABatchIsOneStepAndAFailingStepRollsEverythingBack) {
  Session s;
  ok(s, "file.new", {{"title", "A"}});
  ok(s, "file.new", {{"title", "B"}});
  rect(s);
  auto b_before = s.active_document()->doc;
  // Immediately invoked lambda building one `shape.rectangle` batch step at the given x.
  Json cmd = [](double x) {
    return Json{{"command", "shape.rectangle"}, {"params", {{"x", x}, {"y", 0}, {"width", 5}, {"height", 5}}}};
  }(1);
  // Draw, open a document, close A, then fail: every part is undone, documents included.
  Json failing = {{"commands", Json::array({cmd,
                                            {{"command", "file.new"}, {"params", {{"title", "C"}}}},
                                            {{"command", "file.close"}, {"params", {{"index", 0}}}},
                                            {{"command", "node.move"}, {"params", {{"id", 999}}}}})}};
  // The failing step's own message becomes the batch's error.
  EXPECT_EQ(err(s, "command.batch", failing), "no such object 999");
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.documents[0]->title, "A");
  EXPECT_EQ(s.documents[1]->title, "B");
  // The active index is back at 1 (B), although the batch opened C and closed A before failing.
  EXPECT_EQ(*s.active, 1u);
  EXPECT_EQ(s.active_document()->doc, b_before);
  EXPECT_EQ(undo_names(s), std::vector<std::string>{"Rectangle"});
  EXPECT_TRUE(s.journal.size() == 3u);  // the two file.new and the rectangle; nothing of the batch

  // The label names the single undo step the batch makes; `count` is the number of steps run.
  Json good = {{"label", "Two boxes"}, {"commands", Json::array({cmd, cmd})}};
  EXPECT_EQ(ok(s, "command.batch", good)["count"], 2);
  EXPECT_EQ(undo_names(s), (std::vector<std::string>{"Rectangle", "Two boxes"}));
  ok(s, "edit.undo");
  // One undo removes both boxes, since the batch was one step.
  EXPECT_EQ(s.active_document()->doc, b_before);
  // A step with an unknown parameter name is refused too, since the batch came from outside.
  EXPECT_EQ(err(s, "command.batch", {{"commands", Json::array({{{"command", "shape.rectangle"}, {"params", {{"q", 1}}}}})}}),
            "invalid parameters for `shape.rectangle`: unknown parameter `q`; did you mean `x`?");
}

// Whatever session state a batch changed comes back when a later step fails, not only the
// documents: here the drawing mode, the selection and the Magic Wand's settings.
TEST(Executor, AFailingBatchPutsBackEverySessionSetting) {
  Session s;
  ok(s, "file.new");
  const auto id = rect(s);
  // Starts from an empty selection, so the check after the batch shows `select.set` was reversed.
  ok(s, "select.none");
  Json failing = {{"commands", Json::array({{{"command", "view.drawMode"}, {"params", {{"mode", "behind"}}}},
                                            {{"command", "select.set"}, {"params", {{"ids", {id}}}}},
                                            {{"command", "magicWand.set"}, {"params", {{"opacity", true}}}},
                                            {{"command", "node.move"}, {"params", {{"id", 999}}}}})}};
  EXPECT_EQ(err(s, "command.batch", failing), "no such object 999");
  EXPECT_EQ(s.draw_mode, "normal");
  EXPECT_TRUE(s.active_document()->selection->objects.empty());
  // The default-constructed settings are the ones in force before the batch.
  EXPECT_EQ(s.magic_wand, MagicWandSettings{});
}

TEST(Executor, TheJournalKeepsTheLatestCommands) {
  Session s;
  ok(s, "file.new");
  rect(s);
  // With `file.new` and the rectangle, this makes kJournalLimit + 7 commands; only kJournalLimit
  // stay, and the last one is the newest move.
  for (std::size_t i = 0; i < Session::kJournalLimit + 5; ++i)
    ok(s, "object.move", {{"dx", 1}, {"dy", 0}});
  EXPECT_EQ(s.journal.size(), Session::kJournalLimit);
  EXPECT_EQ(s.journal.back().id, "object.move");
}

TEST(Executor, ActionBatchRunsOnTheActiveDocument) {
  Session s;
  ok(s, "file.new");
  Json list = Json::array({{{"command", "shape.rectangle"}, {"params", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}}},
                           {{"command", "node.move"}, {"params", {{"id", 404}}}}});
  // By default the batch stops at the first error and returns it.
  EXPECT_EQ(err(s, "action.batch", {{"commands", list}}), "no such object 404");
  // With `stopOnError` false the run completes and reports each failure in `failed` instead of
  // erroring.
  Json r = ok(s, "action.batch", {{"commands", list}, {"stopOnError", false}});
  EXPECT_EQ(r["done"], 0);
  EXPECT_EQ(r["failed"][0]["error"], "no such object 404");
  // Neither run left an undo step on the active document.
  EXPECT_TRUE(s.active_document()->undo.empty());
  // Giving `paths` with the commands is refused; only the presence of an error is checked.
  EXPECT_NE(err(s, "action.batch", {{"commands", list}, {"paths", {"a.figuresmith"}}}), "");
}

TEST(Executor, UndoGroups) {
  Session s;
  ok(s, "file.new");
  auto start = s.active_document()->doc;
  // The two rectangles drawn inside the group collapse into one step named by the label.
  ok(s, "edit.undoGroup.begin", {{"label", "Layout"}});
  rect(s);
  rect(s, 20);
  ok(s, "edit.undoGroup.end");
  EXPECT_EQ(undo_names(s), std::vector<std::string>{"Layout"});

  ok(s, "edit.undoGroup.begin");
  rect(s, 40);
  // A cancelled group leaves no step of its own; one undo of Layout then returns to the start.
  ok(s, "edit.undoGroup.end", {{"cancel", true}});
  EXPECT_EQ(undo_names(s), std::vector<std::string>{"Layout"});
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, start);

  // A document open before the begin and switched to keeps a step per edit.
  ok(s, "file.new", {{"title", "Other"}});
  // The group is begun while document 0 is active, so document 0's two rectangles become one step.
  // Document 1's two rectangles, drawn during the group, keep a step each.
  ok(s, "document.activate", {{"index", 0}});
  ok(s, "edit.undoGroup.begin");
  ok(s, "document.activate", {{"index", 1}});
  rect(s);
  rect(s);
  ok(s, "document.activate", {{"index", 0}});
  rect(s);
  rect(s);
  ok(s, "edit.undoGroup.end");
  EXPECT_EQ(undo_names(s), std::vector<std::string>{"Rectangle"});
  ok(s, "document.activate", {{"index", 1}});
  EXPECT_EQ(undo_names(s), (std::vector<std::string>{"Rectangle", "Rectangle"}));
  // A second end with no group open is refused.
  EXPECT_EQ(err(s, "edit.undoGroup.end"), "command `edit.undoGroup.end` is not available right now: no undo group is open");
}

TEST(Executor, OnlyTopLevelModifyingCommandsAreJournalled) {
  Session s;
  ok(s, "file.new", {{"title", "J"}});
  rect(s);
  // Read-only commands are not journalled, and the batch is journalled once, not per inner step.
  // The three entries are file.new, the rectangle and the batch.
  ok(s, "document.inspect");
  ok(s, "command.batch", {{"commands", Json::array({{{"command", "shape.rectangle"}, {"params", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}}})}});
  ASSERT_EQ(s.journal.size(), 3u);
  EXPECT_EQ(s.journal[0].id, "file.new");
  // The journal entry records the clock value used for the creation time, so a replay can
  // reproduce it.
  EXPECT_TRUE(s.journal[0].env.contains("created"));  // the clock's value, for replay
  EXPECT_EQ(s.journal[2].id, "command.batch");
  // The nesting depth returns to 0 after the batch.
  EXPECT_EQ(s.depth, 0);
}

TEST(Session, NewDocumentsClosingAndTheActiveIndex) {
  Session s;
  // `file.new` returns the new document's index, here 0, 1 and 2 in turn.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ok(s, "file.new")["index"], i);
  EXPECT_EQ(s.documents[2]->title, "Untitled-3");
  // Closing the active last tab makes its left neighbour (index 1) active.
  ok(s, "file.close");  // the active last tab of three
  EXPECT_EQ(*s.active, 1u);
  // Closing a tab before the active one shifts the active index down, from 1 to 0.
  ok(s, "file.close", {{"index", 0}});
  EXPECT_EQ(*s.active, 0u);
  EXPECT_EQ(s.documents[0]->title, "Untitled-2");
  EXPECT_EQ(ok(s, "file.new")["previewMode"], "default");
  // Untitled-1 was freed by the close, so the new document takes that lowest free number and is
  // appended at index 1.
  EXPECT_EQ(s.documents[1]->title, "Untitled-1");  // the next number not in use
  EXPECT_EQ(err(s, "file.close", {{"index", 5}}),
            "invalid parameters for `file.close`: `index` 5 is not an open document (0 to 1)");
  // `closeAll` reports how many it closed and leaves no active index.
  EXPECT_EQ(ok(s, "file.closeAll")["closed"], 2);
  EXPECT_FALSE(s.active.has_value());
  EXPECT_EQ(err(s, "select.all"), "command `select.all` is not available right now: no document open");
  EXPECT_EQ(err(s, "document.json"), "command `document.json` is not available right now: no document open");
}

TEST(Session, FileNewTakesLengthsWithUnitsAndRefusesBadSizes) {
  Session s;
  // Lengths with units are converted to points: 210 mm is 210 / 25.4 × 72 ≈ 595.2756 pt.
  ok(s, "file.new", {{"width", "210 mm"}, {"height", "297 mm"}, {"units", "mm"}, {"title", "A4"}});
  Json d = ok(s, "document.json");
  EXPECT_NEAR(d["artboards"][0]["width"].get<double>(), 595.2756, 1e-3);
  EXPECT_EQ(d["units"], "Millimeters");
  EXPECT_EQ(d["title"], "A4");
  EXPECT_EQ(d["layers"][0]["name"], "Layer 1");
  // The default layer took id 1, so the next free id is 2.
  EXPECT_EQ(d["next_id"], 2);
  struct Case {
    Json params;
    // The unit-length message has no "invalid parameters" prefix, unlike the others.
    const char* message;
  } cases[] = {
      {{{"width", "12 furlongs"}}, "width must be a number (pt) or a length such as \"210 mm\""},
      {{{"width", -5}}, "invalid parameters for `file.new`: `width` and `height` must be greater than 0"},
      {{{"rasterEffectsPpi", 5000}}, "invalid parameters for `file.new`: `rasterEffectsPpi` must be from 1 to 2400"},
      {{{"colorMode", "hsv"}}, "invalid parameters for `file.new`: `colorMode` must be one of rgb, cmyk"},
      {{{"artboards", 0}}, "invalid parameters for `file.new`: `artboards` must be from 1 to 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(s, "file.new", c.params), c.message) << c.params.dump();
  // None of the refused calls opened a document.
  EXPECT_EQ(s.documents.size(), 1u);
}

TEST(Commands, RectangleIsALiveShapeInTheCurrentLayer) {
  Session s;
  ok(s, "file.new");
  NodeId id = ok(s, "shape.rectangle", {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 50}, {"radius", 5}, {"rotation", 90}})["id"];
  Json n = ok(s, "document.node", {{"id", id}});
  // A nonzero radius makes it a Rounded Rectangle, and its path has eight anchors, two per corner.
  EXPECT_EQ(n["kind"], "Rounded Rectangle");
  EXPECT_EQ(n["ancestry"], Json::array({1}));
  const Json& live = n["node"]["kind"]["live"];
  EXPECT_EQ(live["shape"], "rectangle");
  EXPECT_EQ(live["w"], 100.0);
  EXPECT_EQ(n["node"]["kind"]["path"]["subpaths"][0]["anchors"].size(), 8u);
  // Rotated a quarter turn about its centre (60, 45): the box is 50 wide and 100 high.
  EXPECT_NEAR(n["bounds"][0].get<double>(), 35, 1e-9);
  // Bounds are [x, y, width, height], so x is 60 − 25 = 35 and y is 45 − 50 = −5.
  EXPECT_NEAR(n["bounds"][1].get<double>(), -5, 1e-9);
  EXPECT_NEAR(n["bounds"][2].get<double>(), 50, 1e-9);
  EXPECT_NEAR(n["bounds"][3].get<double>(), 100, 1e-9);
  // A plain rectangle with negative size is the same box drawn from the other corner.
  NodeId plain = ok(s, "shape.rectangle", {{"x", 10}, {"y", 10}, {"width", -10}, {"height", 10}})["id"];
  Json p = ok(s, "document.node", {{"id", plain}});
  EXPECT_EQ(p["kind"], "Rectangle");
  // x 10 with width −10 spans 0 to 10, so the box starts at x 0.
  EXPECT_EQ(p["bounds"], Json::array({0.0, 10.0, 10.0, 10.0}));
  // The first anchor is the normalized box's corner at (0, 10).
  EXPECT_EQ(p["node"]["kind"]["path"]["subpaths"][0]["anchors"][0].dump(), R"({"p":[0.0,10.0]})");
}

TEST(Commands, InspectFindAndNodeMove) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  // `total` counts all three matches while `limit` caps the list at two, topmost (last drawn)
  // first.
  Json found = ok(s, "document.find", {{"kind", "Rectangle"}, {"limit", 2}});
  EXPECT_EQ(found["total"], 3);
  EXPECT_EQ(found["matches"][0]["id"], c);  // top first
  EXPECT_EQ(found["matches"].size(), 2u);
  // Index 0 is the first child in the layer's list, putting c ahead of a and b.
  Json moved = ok(s, "node.move", {{"id", c}, {"parent", 1}, {"index", 0}});
  EXPECT_EQ(moved["index"], 0);
  Json tree = ok(s, "document.inspect");
  const Json& kids = tree["layers"][0]["children"];
  EXPECT_EQ(kids[0]["id"], c);
  EXPECT_EQ(kids[1]["id"], a);
  EXPECT_EQ(kids[2]["id"], b);
  // The three 10 × 10 rectangles at x 0, 20 and 40 give the layer the bounds 0 to 50 by 0 to 10.
  EXPECT_EQ(tree["layers"][0]["bounds"], Json::array({0.0, 0.0, 50.0, 10.0}));
  // The moved node becomes the selection.
  EXPECT_EQ(tree["selection"], Json::array({c}));
  EXPECT_EQ(undo_names(s).back(), "Move Node");
  // Depth 0 leaves out the children.
  EXPECT_EQ(ok(s, "document.inspect", {{"depth", 0}})["layers"][0].contains("children"), false);
  // With three rectangles, offset 1 skips one and returns two.
  EXPECT_EQ(ok(s, "document.inspect", {{"kind", "Rectangle"}, {"offset", 1}})["nodes"].size(), 2u);
  // Id 1 is the layer holding a, so moving it into a would put it inside itself.
  EXPECT_EQ(err(s, "node.move", {{"id", 1}, {"parent", a}}), "a node can't contain itself");
  EXPECT_EQ(err(s, "node.move", {{"id", a}}), "the parent must be a layer or sublayer");
}

TEST(Commands, DocumentJsonRoundTripsThroughTheReader) {
  Session s;
  ok(s, "file.new");
  rect(s);
  Json j = ok(s, "document.json");
  // The reader returns a result; `**back` unwraps the result and then the document pointer.
  auto back = doc::document_from_json(j);
  ASSERT_TRUE(back.ok()) << back.error().message;
  // Writing the read-back document gives the same JSON, so nothing was lost in the round trip.
  EXPECT_EQ(doc::document_to_json(**back), j);
}
