/*
 * Tests the guide commands: adding, listing, selecting, moving, removing and moving guides between
 * layers, and how guides are kept in the document's JSON form. Guides are addressed by their index
 * in list order. The selection holds guide indexes, which shift when an earlier guide is removed.
 * `reopen_edited` round-trips the document JSON through `document.open`, so a test can set up
 * layers and stored fields that no command makes. Tests check that refused commands leave
 * `document.json` unchanged and that undo restores the guides.
 */
#include <gtest/gtest.h>

#include "engine/session.h"
#include "format/base64.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;
using namespace pellix::test;
using doc::NodeId;

namespace {

Json guides(Session& s) { return ok(s, "guide.list"); }

// Guide positions in index order.
Json positions(Session& s) {
  Json out = Json::array();
  for (const Json& g : guides(s)) out.push_back(g["pos"]);
  return out;
}

// Opens a copy of the active document with `edit` applied to its JSON form.
void reopen_edited(Session& s, const std::function<void(Json&)>& edit) {
  Json doc = ok(s, "document.json");
  edit(doc);
  // Wraps the edited document in the envelope `document.open` reads, and passes it base64-encoded
  // as `dataBase64`.
  Json file = {{"format", "figuresmith"}, {"version", 4}, {"document", doc}};
  ok(s, "document.open", {{"name", "edited.figuresmith"}, {"dataBase64", format::base64::encode(file.dump())}});
}

}  // namespace

TEST(GuideCommands, AddAndList) {
  Session s;
  ok(s, "file.new", {{"artboards", 2}});
  // "1 in" is parsed as a length: one inch is 72 pt, which the list shows as 72.0.
  EXPECT_EQ(ok(s, "guide.add", {{"vertical", true}, {"pos", "1 in"}}), Json({{"index", 0}}));
  // `file.new` made two artboards, so `artboard` 1 ties this guide to the second.
  EXPECT_EQ(ok(s, "guide.add", {{"vertical", false}, {"pos", 30}, {"artboard", 1}}), Json({{"index", 1}}));
  // The list adds the index, `selected`, and `shown` and `editable`, taken from the guide's layer;
  // the layer defaults to 1.
  EXPECT_EQ(guides(s), Json::parse(R"([
    {"index":0,"vertical":true,"pos":72.0,"selected":false,"layer":1,"shown":true,"editable":true},
    {"index":1,"vertical":false,"pos":30.0,"selected":false,"artboard":1,"layer":1,"shown":true,"editable":true}])"));
  // The file form leaves `vertical` out when false.
  EXPECT_EQ(ok(s, "document.json")["guides"], Json::parse(R"([{"vertical":true,"pos":72.0,"layer":1},{"pos":30.0,"artboard":1,"layer":1}])"));

  const Json before = ok(s, "document.json");
  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"pos", 3}}, "invalid parameters for `guide.add`: `vertical` is required"},
      {{{"vertical", true}, {"pos", "3 parsecs"}}, "pos must be a number (pt) or a length such as \"210 mm\""},
      {{{"vertical", true}, {"pos", 3}, {"artboard", 2}}, "invalid parameters for `guide.add`: `artboard` 2 is not an artboard (0 to 1)"},
      {{{"vertical", true}, {"pos", 3}, {"layer", 99}}, "no layer 99 (see document.inspect)"},
  };
  // With two artboards the valid range is 0 to 1, so 2 is refused; none of these refusals may
  // change the document.
  for (const Case& c : cases) EXPECT_EQ(err(s, "guide.add", c.params), c.message) << c.params.dump();
  EXPECT_EQ(ok(s, "document.json"), before);
  // One undo removes only the second guide.
  ok(s, "edit.undo");
  EXPECT_EQ(guides(s).size(), 1u);
}

TEST(GuideCommands, SelectRemoveAndMoveWorkOnTheSelectedGuides) {
  Session s;
  ok(s, "file.new");
  // Guides at 10 and 20 are vertical, and those at 30 and 40 horizontal.
  for (double pos : {10.0, 20.0, 30.0, 40.0}) ok(s, "guide.add", {{"vertical", pos < 25}, {"pos", pos}});
  const NodeId art = rect(s);  // selected
  // `toggle` adds guide 2 to the selection without dropping the selected rectangle.
  EXPECT_EQ(ok(s, "guide.select", {{"indexes", {2}}, {"toggle", true}}), Json({{"selected", {2}}}));
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>{art});  // toggling keeps the art
  // The guides are kept in the order given, 3 then 1, and the object selection is cleared.
  EXPECT_EQ(ok(s, "guide.select", {{"indexes", {3, 1}}}), Json({{"selected", {3, 1}}}));
  EXPECT_TRUE(s.active_document()->selection->objects.empty());  // selecting alone drops the art
  EXPECT_EQ(err(s, "guide.select", {{"indexes", {4}}}),
            "invalid parameters for `guide.select`: `indexes` names 4, which is not a guide (the guides are 0 to 3)");

  // Vertical guides move by dx, horizontal ones by dy.
  EXPECT_EQ(ok(s, "guide.move", {{"dx", 5}, {"dy", 100}}), Json({{"count", 2}}));
  // Guide 1 (vertical, 20) gets dx: 20 + 5 = 25. Guide 3 (horizontal, 40) gets dy: 40 + 100 = 140.
  EXPECT_EQ(positions(s), Json({10.0, 25.0, 30.0, 140.0}));
  // Copies go to the end and become the selection.
  ok(s, "guide.move", {{"dx", 1}, {"dy", 1}, {"copy", true}});
  // Copying in selection order, guide 3 becomes 141 at index 4 and guide 1 becomes 26 at index 5.
  EXPECT_EQ(positions(s), Json({10.0, 25.0, 30.0, 140.0, 141.0, 26.0}));
  EXPECT_EQ(s.active_document()->selection->guides, (std::vector<std::uint64_t>{4, 5}));
  // `index` with `pos` sets an absolute position rather than moving by an offset.
  ok(s, "guide.move", {{"index", 0}, {"pos", "1 in"}});
  EXPECT_EQ(guides(s)[0]["pos"], 72.0);
  EXPECT_EQ(err(s, "guide.move", {{"index", 0}}),
            "invalid parameters for `guide.move`: give `index` and `pos` together, or move the selected guides by `dx` and `dy`");

  // Removing renumbers the guides behind, and the selection with them.
  EXPECT_EQ(ok(s, "guide.remove", {{"index", 1}}), Json({{"count", 1}}));
  EXPECT_EQ(s.active_document()->selection->guides, (std::vector<std::uint64_t>{3, 4}));
  // With no index, the selected guides (141 and 26) are removed.
  EXPECT_EQ(ok(s, "guide.remove"), Json({{"count", 2}}));
  EXPECT_EQ(positions(s), Json({72.0, 30.0, 140.0}));
  // With no guide selected, remove succeeds with a count of 0.
  EXPECT_EQ(ok(s, "guide.remove"), Json({{"count", 0}}));
  ok(s, "edit.undo");
  // One undo brings back 141 and 26, which shows that the count-0 remove added no undo step.
  EXPECT_EQ(positions(s), Json({72.0, 30.0, 140.0, 141.0, 26.0}));
}

TEST(GuideCommands, GuidesFollowTheirLayer) {
  Session s;
  ok(s, "file.new");
  ok(s, "guide.add", {{"vertical", true}, {"pos", 1}});
  ok(s, "guide.add", {{"vertical", true}, {"pos", 2}});
  ok(s, "guide.add", {{"vertical", true}, {"pos", 3}});
  // Layers 7 (hidden) and 8 (locked) are added through the file, with guides 1 and 2 on them.
  reopen_edited(s, [](Json& d) {
    Json hidden = d["layers"][0];
    hidden["id"] = 7;
    hidden["visible"] = false;
    Json locked = d["layers"][0];
    locked["id"] = 8;
    locked["locked"] = true;
    d["layers"].push_back(hidden);
    d["layers"].push_back(locked);
    d["next_id"] = 9;
    d["guides"][1]["layer"] = 7;
    d["guides"][2]["layer"] = 8;
  });
  const Json g = guides(s);
  EXPECT_EQ(g[0]["shown"], true);
  // A guide on a hidden layer is neither shown nor editable; one on a locked layer is shown but
  // not editable.
  EXPECT_EQ(g[1]["shown"], false);
  EXPECT_EQ(g[1]["editable"], false);
  EXPECT_EQ(g[2]["shown"], true);
  EXPECT_EQ(g[2]["editable"], false);
  // One uneditable guide among the indexes refuses the whole select.
  EXPECT_EQ(err(s, "guide.select", {{"indexes", {0, 2}}}), "the guide at index 2 can't be changed: its layer is hidden or locked");
  EXPECT_EQ(err(s, "guide.remove", {{"index", 1}}), "the guide at index 1 can't be changed: its layer is hidden or locked");

  EXPECT_EQ(ok(s, "guide.setLayer", {{"indexes", {1, 2}}, {"layer", 1}}), Json({{"count", 2}}));
  // Moving both guides to layer 1 makes them editable again.
  EXPECT_EQ(guides(s)[2]["editable"], true);
  EXPECT_EQ(err(s, "guide.setLayer", {{"index", 0}, {"layer", 99}}),
            "no layer 99 (see document.inspect)");

  // Deleting a layer deletes its guides; undo brings them back.
  ok(s, "guide.setLayer", {{"index", 1}, {"layer", 8}});
  ok(s, "layer.unlockAll");
  ok(s, "guide.select", {{"indexes", {0, 2}}});
  EXPECT_EQ(ok(s, "layer.delete", {{"ids", {8}}}), Json({{"deleted", 1}}));
  EXPECT_EQ(guides(s).size(), 2u);
  EXPECT_EQ(guides(s)[1]["pos"], 3);
  // Guide 1 went with layer 8, so the guide at 3 moves to index 1 and the selection {0, 2} becomes
  // {0, 1}.
  EXPECT_EQ(s.active_document()->selection->guides, std::vector<std::uint64_t>({0, 1}));
  ok(s, "edit.undo");
  EXPECT_EQ(guides(s).size(), 3u);
}

TEST(GuideCommands, GuidesSaveAndReopenWithFieldsOfNewerVersions) {
  Session s;
  ok(s, "file.new");
  ok(s, "guide.add", {{"vertical", true}, {"pos", 5}});
  reopen_edited(s, [](Json& d) {
    // The file form keeps fields and entries it does not understand.
    d["guides"][0]["color"] = "#00ffff";  // a field this version does not know
    d["guides"].push_back("not a guide");
  });
  ok(s, "guide.add", {{"vertical", false}, {"pos", 6}});
  const Json before = ok(s, "document.json")["guides"];
  // The unknown field and the stray entry stay in place, and the new guide follows them.
  EXPECT_EQ(before, Json::parse(R"([{"vertical":true,"pos":5.0,"layer":1,"color":"#00ffff"},"not a guide",{"pos":6.0,"layer":1}])"));
  EXPECT_EQ(guides(s).size(), 2u);  // the entry that is not a guide is kept, not listed
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  // A full serialize and reopen keeps all of them unchanged.
  ok(s, "document.open", {{"name", "guides.figuresmith"}, {"dataBase64", data}});
  EXPECT_EQ(ok(s, "document.json")["guides"], before);
}
