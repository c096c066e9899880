/*
 * Exercises the artboard.* commands of a Session: creating, deleting, resizing, moving,
 * rearranging, reordering, duplicating, copying, cutting and turning objects into artboards.
 * Results are read back through document.json, document.node and guide.list. Several checks
 * confirm that a refused command leaves the document equal to before and that a change takes one
 * undo step. Guides and ruler origins tied to an artboard follow it when it moves, is renumbered
 * or is deleted, and art fully inside an artboard moves or scales with it when asked.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/session.h"
#include "format/base64.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;
using namespace pellix::test;
using doc::NodeId;

namespace {

// Artboards as stored, with positions and sizes in points; a false flag is left out, as the locked
// check shows.
Json boards(Session& s) { return ok(s, "document.json")["artboards"]; }

Json rect_of(Session& s, std::size_t i) {
  Json a = boards(s)[i];
  return Json::array({a["x"], a["y"], a["width"], a["height"]});
}

// bounds is [x, y, width, height] of the geometry without the stroke, as the rectangle checks
// show.
Json bounds_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["bounds"]; }

Json guides(Session& s) { return ok(s, "guide.list"); }

std::size_t undo_steps(Session& s) { return s.active_document()->undo.size(); }

// Sets the selection directly, without a command or an undo step.
void select(Session& s, std::vector<NodeId> ids) {
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  s.active_document()->selection = std::move(sel);
}

// A document whose first artboard is 100 × 100 at the origin.
void small_doc(Session& s, int artboards = 1) {
  // With several artboards they are laid out left to right 20 pt apart, so three sit at x 0, 120
  // and 240.
  ok(s, "file.new", {{"width", 100}, {"height", 100}, {"artboards", artboards}});
}

}  // namespace

TEST(ArtboardCommands, NewPlacesTheArtboardAfterTheLastAndRefusesBadSizes) {
  Session s;
  ok(s, "file.new");
  // The first new artboard gets the default 612 by 792 size and sits 20 pt right of the last one,
  // at x 632.
  EXPECT_EQ(ok(s, "artboard.new"), Json({{"index", 1}, {"id", 2}}));
  EXPECT_EQ(rect_of(s, 1), Json::array({632.0, 0.0, 612.0, 792.0}));
  // Lengths accept unit strings: 210 mm is 210 × 72 / 25.4 ≈ 595.2756 pt, and x is 632 + 612 + 20
  // because the previous new artboard is still 612 wide.
  ok(s, "artboard.new", {{"width", "210 mm"}, {"y", "1 in"}, {"showCenterMark", true}, {"color", "#ff0000"},
                         {"videoRulerPixelAspectRatio", 2}, {"name", "Cover"}});
  const Json a = boards(s)[2];
  EXPECT_EQ(a["name"], "Cover");
  EXPECT_DOUBLE_EQ(a["x"].get<double>(), 632.0 + 612 + 20);
  EXPECT_DOUBLE_EQ(a["y"].get<double>(), 72.0);
  EXPECT_NEAR(a["width"].get<double>(), 595.2756, 1e-4);
  // The optional fields stand in their wire order, between the name and the rectangle.
  std::vector<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "show_center_mark", "video_ruler_pixel_aspect_ratio", "color",
                                            "x", "y", "width", "height"}));
  // The default name here numbers the artboard one past its index.
  EXPECT_EQ(ok(s, "artboard.new")["index"], 3);
  EXPECT_EQ(boards(s)[3]["name"], "Artboard 4");

  const Json before = ok(s, "document.json");
  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"width", 0}}, "invalid parameters for `artboard.new`: an artboard's width and height must be greater than 0"},
      {{{"height", "-3 mm"}}, "invalid parameters for `artboard.new`: an artboard's width and height must be greater than 0"},
      {{{"width", "12 furlongs"}}, "width must be a number (pt) or a length such as \"210 mm\""},
      {{{"x", "1e999"}}, "x must be a number (pt) or a length such as \"210 mm\""},
      {{{"videoRulerPixelAspectRatio", 20}}, "invalid parameters for `artboard.new`: `videoRulerPixelAspectRatio` must be from 0.1 to 10"},
      {{{"name", ""}}, "invalid parameters for `artboard.new`: `name` must not be empty"},
  };
  // Length parse failures are reported without the command prefix, while range checks carry it;
  // none of the failures may change the document.
  for (const Case& c : cases) EXPECT_EQ(err(s, "artboard.new", c.params), c.message) << c.params.dump();
  EXPECT_EQ(ok(s, "document.json"), before);

  // One undo takes back only the last successful artboard.new, leaving three.
  ok(s, "edit.undo");
  EXPECT_EQ(boards(s).size(), 3u);
}

TEST(ArtboardCommands, ADocumentHoldsAtMostAThousandArtboards) {
  Session s;
  ok(s, "file.new", {{"width", 10}, {"height", 10}, {"artboards", 1000}});
  // 1000 is the cap for both new and duplicate, and a refused add leaves the count unchanged.
  EXPECT_EQ(err(s, "artboard.new"), "the document has 1000 artboards and can have at most 1000");
  EXPECT_EQ(err(s, "artboard.duplicate"), "the document has 1000 artboards and can have at most 1000");
  EXPECT_EQ(boards(s).size(), 1000u);
}

TEST(ArtboardCommands, DeleteTakesArtboardGuidesAlongAndAlwaysLeavesOne) {
  Session s;
  small_doc(s, 3);
  // Guides sit on artboards 0 and 2 and on the canvas, and a ruler origin is tied to artboard 0;
  // guides 1 and 2 are selected before the delete.
  ok(s, "guide.add", {{"vertical", true}, {"pos", 10}, {"artboard", 0}});
  ok(s, "guide.add", {{"vertical", false}, {"pos", 20}});
  ok(s, "guide.add", {{"vertical", true}, {"pos", 250}, {"artboard", 2}});
  ok(s, "document.setRulerOrigin", {{"x", 5}, {"y", 5}, {"artboard", 0}});
  ok(s, "guide.select", {{"indexes", {1, 2}}});
  // Deleting artboard 0 drops its guide and its ruler origin, renumbers artboard 2's guide to 1
  // and keeps both surviving guides selected at their new indexes.
  EXPECT_EQ(ok(s, "artboard.delete", {{"index", 0}}), Json({{"deleted", 1}}));
  const Json g = guides(s);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0]["pos"], 20.0);  // the canvas guide stays
  EXPECT_FALSE(g[0].contains("artboard"));
  EXPECT_EQ(g[1]["artboard"], 1);  // artboard 2 became artboard 1
  EXPECT_EQ(g[0]["selected"], true);
  EXPECT_EQ(g[1]["selected"], true);
  EXPECT_FALSE(ok(s, "document.json").contains("artboard_ruler_origins"));

  ok(s, "artboard.setProps", {{"index", 0}, {"locked", true}});
  // before includes the lock, so the undo below must return exactly here once the later unlock is
  // taken back.
  const Json before = ok(s, "document.json");
  EXPECT_EQ(err(s, "artboard.delete", {{"index", 0}}), "the artboard at index 0 (\"Artboard 2\") is locked");
  // A list is checked as a whole: locked artboard 0 refuses it even though artboard 1 is not
  // locked.
  EXPECT_EQ(err(s, "artboard.delete", {{"indices", {1, 0}}}), "the artboard at index 0 (\"Artboard 2\") is locked");
  EXPECT_EQ(err(s, "artboard.delete", {{"index", 5}}), "invalid parameters for `artboard.delete`: `index` 5 is not an artboard (0 to 1)");
  EXPECT_EQ(err(s, "artboard.delete"), "invalid parameters for `artboard.delete`: `index` or `indices` is required");
  ok(s, "artboard.setProps", {{"index", 0}, {"locked", false}});
  EXPECT_EQ(err(s, "artboard.delete", {{"indices", {0, 1}}}), "can't delete every artboard: a document keeps at least one");
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "document.json"), before);
}

TEST(ArtboardCommands, DeleteEmptyKeepsArtboardsThatArtMeets) {
  // art holds [x, y, width, height] rectangles, and deleted lists the removed indexes.
  struct Case {
    const char* what;
    std::vector<std::array<double, 4>> art;  // rectangles (1 pt strokes)
    bool lock_last;
    Json deleted;
  } cases[] = {
      {"all empty: artboard 1 stays", {}, false, {1, 2}},
      {"only one artboard, empty", {}, false, Json::array()},
      {"art on the middle one", {{{130, 10, 10, 10}}}, false, {0, 2}},
      {"a stroke touching the edge counts", {{{100.5, 10, 5, 5}}}, false, {1, 2}},
      {"a locked artboard is left, so artboard 1 can go", {}, true, {0, 1}},
  };
  // Art at x 130 lies on the middle artboard, so 0 and 2 go. A rectangle at 100.5 with a 1 pt
  // stroke reaches 100.0 and so touches artboard 0 only, removing 1 and 2. With everything empty
  // the first artboard is kept; when the last one is locked it is kept instead, and 0 and 1 go.
  for (const Case& c : cases) {
    Session s;
    // Three artboards at x 0, 120 and 240, each 100 wide, except in the single-artboard case.
    small_doc(s, std::string(c.what) == "only one artboard, empty" ? 1 : 3);
    for (const auto& r : c.art) rect(s, r[0], r[1], r[2], r[3]);
    if (c.lock_last) ok(s, "artboard.setProps", {{"index", 2}, {"locked", true}});
    const std::size_t n = boards(s).size();
    EXPECT_EQ(ok(s, "artboard.deleteEmpty")["deleted"], c.deleted) << c.what;
    EXPECT_EQ(boards(s).size(), n - c.deleted.size()) << c.what;
  }
}

TEST(ArtboardCommands, SetPropsMovesOrScalesTheArtInsideAndGuardsLockedArtboards) {
  Session s;
  small_doc(s, 2);  // artboards at x 0 and 120
  const NodeId inside = rect(s, 10, 10, 20, 20);
  // across runs from 90 to 110, past artboard 0's right edge at 100, so it neither moves nor
  // scales with it.
  const NodeId across = rect(s, 90, 10, 20, 20);
  ok(s, "guide.add", {{"vertical", true}, {"pos", 50}, {"artboard", 0}});
  ok(s, "guide.add", {{"vertical", false}, {"pos", 50}, {"artboard", 0}});

  // Scaling maps the art inside the old rectangle and the guides onto the new one.
  EXPECT_EQ(ok(s, "artboard.setProps", {{"index", 0}, {"width", 200}, {"height", 50}, {"scaleArt", true}}),
            Json({{"scaled", 1}}));
  // Going from 100 by 100 to 200 by 50 scales x by 2 and y by 0.5: (10, 10, 20, 20) becomes (20,
  // 5, 40, 10), the vertical guide at 50 goes to 100 and the horizontal one goes to 25.
  EXPECT_EQ(bounds_of(s, inside), Json::array({20.0, 5.0, 40.0, 10.0}));
  EXPECT_EQ(bounds_of(s, across), Json::array({90.0, 10.0, 20.0, 20.0}));
  EXPECT_EQ(guides(s)[0]["pos"], 100.0);
  EXPECT_EQ(guides(s)[1]["pos"], 25.0);
  ok(s, "edit.undo");

  // A position change moves the art along with `moveArt`, and the artboard's guides always.
  EXPECT_EQ(ok(s, "artboard.setProps", {{"index", 0}, {"x", -100}, {"moveArt", true}}), Json());
  // x −100 shifts inside and the vertical guide by −100, and the command's result is null JSON.
  EXPECT_EQ(bounds_of(s, inside), Json::array({-90.0, 10.0, 20.0, 20.0}));
  EXPECT_EQ(bounds_of(s, across), Json::array({90.0, 10.0, 20.0, 20.0}));
  EXPECT_EQ(guides(s)[0]["pos"], -50.0);
  ok(s, "edit.undo");

  // Several artboards in one step; the locked rule: a new rectangle needs the same call to unlock.
  ok(s, "artboard.setProps", {{"artboards", {{{"index", 0}, {"locked", true}, {"name", "Front"}},
                                              {{"index", 1}, {"showCrossHairs", true}}}}});
  EXPECT_EQ(undo_steps(s), 5u);  // two rectangles, two guides and this one step
  EXPECT_EQ(boards(s)[0]["locked"], true);
  EXPECT_EQ(boards(s)[0]["name"], "Front");
  EXPECT_EQ(boards(s)[1]["show_cross_hairs"], true);
  const Json before = ok(s, "document.json");
  // While locked, a rectangle change is refused, even in a batch where index 1's change alone
  // would pass.
  EXPECT_EQ(err(s, "artboard.setProps", {{"index", 0}, {"width", 10}}), "the artboard at index 0 (\"Front\") is locked");
  EXPECT_EQ(err(s, "artboard.setProps", {{"artboards", {{{"index", 1}, {"x", 5}}, {{"index", 0}, {"y", 5}}}}}),
            "the artboard at index 0 (\"Front\") is locked");
  // Keys inside each artboards entry are checked, and the message names the entry that holds the
  // bad key.
  EXPECT_EQ(err(s, "artboard.setProps", {{"artboards", {{{"index", 1}, {"colour", "#fff"}}}}}),
            "invalid parameters for `artboard.setProps`: unknown parameter `colour` in `artboards[0]`");
  EXPECT_EQ(err(s, "artboard.setProps", {{"index", 1}, {"height", -1}}),
            "invalid parameters for `artboard.setProps`: an artboard's width and height must be greater than 0");
  EXPECT_EQ(ok(s, "document.json"), before);
  // Unlocking in the same call lets the width change go through.
  ok(s, "artboard.setProps", {{"index", 0}, {"width", 10}, {"locked", false}});
  EXPECT_EQ(rect_of(s, 0), Json::array({0.0, 0.0, 10.0, 100.0}));
  EXPECT_FALSE(boards(s)[0].contains("locked"));  // false is left out
}

TEST(ArtboardCommands, MovedArtTakesItsOpacityMaskOnlyWhileLinked) {
  Session s;
  small_doc(s);
  const NodeId art = rect(s, 10, 10, 20, 20);
  const NodeId mask = rect(s, 12, 12, 10, 10);
  // mask becomes the opacity mask of art, and its art is read back to see whether moving the
  // artboard moved it.
  ok(s, "transparency.makeOpacityMask", {{"ids", {art, mask}}});
  auto mask_art = [&] { return ok(s, "document.node", {{"id", art}})["node"]["mask"]["art"]; };
  const Json placed = mask_art();
  // While linked, moving the artboard by 50 pt moves the mask art along with the object.
  ok(s, "artboard.setProps", {{"index", 0}, {"x", 50}, {"moveArt", true}});
  EXPECT_EQ(bounds_of(s, art), Json::array({60.0, 10.0, 20.0, 20.0}));
  EXPECT_NE(mask_art(), placed);
  ok(s, "edit.undo");
  // Once unlinked, the mask art stays put while the object still moves.
  ok(s, "transparency.unlinkOpacityMask", {{"ids", {art}}});
  ok(s, "artboard.setProps", {{"index", 0}, {"x", 50}, {"moveArt", true}});
  EXPECT_EQ(bounds_of(s, art), Json::array({60.0, 10.0, 20.0, 20.0}));
  EXPECT_EQ(mask_art(), placed);
}

TEST(ArtboardCommands, FitToArtUsesTheVisibleArtWithItsStrokes) {
  Session s;
  small_doc(s, 2);
  rect(s, 10, 20, 30, 40);   // 1 pt stroke: visual bounds 9.5 … 40.5
  rect(s, 95, 95, 30, 30);   // meets both artboards
  ok(s, "artboard.fitToArt");
  // The union of both stroked rectangles runs from x 9.5 to 125.5 and y 19.5 to 125.5, giving 116
  // by 106; artboard 0 is the one fitted here.
  EXPECT_EQ(rect_of(s, 0), Json::array({9.5, 19.5, 116.0, 106.0}));

  Session e;
  small_doc(e, 2);
  // Two empty artboards cannot be fitted, and a locked one is refused; the only undo step is the
  // lock.
  EXPECT_EQ(err(e, "artboard.fitToArt", {{"indices", {0, 1}}}), "there is no visible art on the artboards named to fit them to");
  ok(e, "artboard.setProps", {{"index", 1}, {"locked", true}});
  EXPECT_EQ(err(e, "artboard.fitToArt", {{"index", 1}}), "the artboard at index 1 (\"Artboard 2\") is locked");
  EXPECT_EQ(undo_steps(e), 1u);
}

TEST(ArtboardCommands, FitToSelectionTakesTheArtboardTheSelectionIsOn) {
  Session s;
  small_doc(s, 2);
  rect(s, 130, 10, 10, 10);  // a new object is selected
  // The selection at x 130 lies on artboard 1, which takes its stroked bounds, 129.5 to 140.5;
  // artboard 0 is untouched.
  EXPECT_EQ(ok(s, "artboard.fitToSelection"), Json({{"index", 1}}));
  EXPECT_EQ(rect_of(s, 1), Json::array({129.5, 9.5, 11.0, 11.0}));
  EXPECT_EQ(rect_of(s, 0), Json::array({0.0, 0.0, 100.0, 100.0}));
  select(s, {});
  EXPECT_EQ(err(s, "artboard.fitToSelection"), "command `artboard.fitToSelection` is not available right now: nothing selected");
}

TEST(ArtboardCommands, MoveTakesTheArtFullyInsideAndCopiesWithCopy) {
  Session s;
  small_doc(s);
  const NodeId inside = rect(s, 10, 10, 20, 20);
  const NodeId sticking = rect(s, 90, 10, 20, 20);
  // dx of 1 in is 72 pt, so inside moves from x 10 to 82, while sticking, which crosses the right
  // edge at 100, stays.
  EXPECT_EQ(ok(s, "artboard.move", {{"index", 0}, {"dx", "1 in"}, {"dy", 0}}),
            Json({{"index", 0}, {"indices", {0}}, {"moved", 1}}));
  EXPECT_EQ(rect_of(s, 0), Json::array({72.0, 0.0, 100.0, 100.0}));
  EXPECT_EQ(bounds_of(s, inside), Json::array({82.0, 10.0, 20.0, 20.0}));
  EXPECT_EQ(bounds_of(s, sticking), Json::array({90.0, 10.0, 20.0, 20.0}));
  ok(s, "edit.undo");

  // A copy: the original artboard and its art stay; the copy is unlocked and holds a copy of the art.
  ok(s, "artboard.setProps", {{"index", 0}, {"locked", true}});
  // A locked artboard cannot move. With copy, a new unlocked artboard at index 1 gets a copy of
  // the inside art, and both originals stay.
  EXPECT_EQ(err(s, "artboard.move", {{"index", 0}, {"dx", 10}, {"dy", 0}}), "the artboard at index 0 (\"Artboard 1\") is locked");
  EXPECT_EQ(ok(s, "artboard.move", {{"index", 0}, {"dx", 0}, {"dy", 200}, {"copy", true}}),
            Json({{"index", 1}, {"indices", {1}}, {"moved", 1}}));
  const Json b = boards(s);
  EXPECT_EQ(b[1]["name"], "Artboard 1 copy");
  EXPECT_FALSE(b[1].contains("locked"));
  EXPECT_EQ(rect_of(s, 1), Json::array({0.0, 200.0, 100.0, 100.0}));
  EXPECT_EQ(bounds_of(s, inside), Json::array({10.0, 10.0, 20.0, 20.0}));
  // Three rectangles: the two originals plus one copy, since sticking was not inside.
  EXPECT_EQ(ok(s, "document.find", {{"kind", "Rectangle"}})["total"], 3);
}

TEST(ArtboardCommands, LockedAndHiddenArtMovesOnlyWhenAsked) {
  Session s;
  small_doc(s);
  const NodeId art = rect(s, 10, 10, 20, 20);
  // The rectangle is locked through a file edit, as no lock command is needed for this.
  Json doc = ok(s, "document.json");
  doc["layers"][0]["kind"]["children"][0]["locked"] = true;
  // The edited JSON is wrapped in the file envelope and opened, keeping the rectangle's id as
  // written.
  Json file = {{"format", "figuresmith"}, {"version", 4}, {"document", doc}};
  ok(s, "document.open", {{"name", "locked.figuresmith"}, {"dataBase64", format::base64::encode(file.dump())}});
  // By default locked art stays behind; lockedAndHidden takes it along by 5 pt.
  EXPECT_EQ(ok(s, "artboard.move", {{"index", 0}, {"dx", 5}, {"dy", 0}})["moved"], 0);
  EXPECT_EQ(ok(s, "artboard.move", {{"index", 0}, {"dx", 5}, {"dy", 0}, {"lockedAndHidden", true}})["moved"], 1);
  EXPECT_EQ(bounds_of(s, art), Json::array({15.0, 10.0, 20.0, 20.0}));
  // The moveLockedWithArtboard preference has the same effect, and the journal entry records the
  // flag in its environment.
  s.preferences.set_flag("moveLockedWithArtboard", true);
  EXPECT_EQ(ok(s, "artboard.move", {{"index", 0}, {"dx", 5}, {"dy", 0}})["moved"], 1);
  EXPECT_EQ(s.journal.back().env["moveLockedWithArtboard"], true);
}

TEST(ArtboardCommands, RearrangeLaysFiveArtboardsOutInThreeRowsOfTwo) {
  Session s;
  ok(s, "file.new", {{"width", 100}, {"height", 50}, {"artboards", 5}, {"artboardLayout", "row"}});
  // Artboard 0 at (7, 9) becomes the starting corner of the rearranged grid.
  ok(s, "artboard.setProps", {{"index", 0}, {"x", 7}, {"y", 9}});
  const NodeId on_third = rect(s, 260, 10, 10, 10);  // on artboard 3 (x 240)
  ok(s, "guide.add", {{"vertical", true}, {"pos", 250}, {"artboard", 2}});
  // With defaults, five artboards go into 2 columns and 3 rows, 20 pt apart: columns at 7 and 7 +
  // 100 + 20 = 127, and rows at 9, 79 and 149.
  EXPECT_EQ(ok(s, "artboard.rearrange"), Json({{"artboards", 5}, {"rows", 3}, {"columns", 2}}));
  const double expect[5][2] = {{7, 9}, {127, 9}, {7, 79}, {127, 79}, {7, 149}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(boards(s)[i]["x"], expect[i][0]) << i;
    EXPECT_EQ(boards(s)[i]["y"], expect[i][1]) << i;
  }
  // on_third sat at (20, 10) within artboard 2 at (240, 0). That artboard moves to (7, 79), giving
  // (27, 89), and its guide at 250 becomes 7 + 10 = 17.
  EXPECT_EQ(bounds_of(s, on_third), Json::array({27.0, 89.0, 10.0, 10.0}));
  EXPECT_EQ(guides(s)[0]["pos"], 17.0);

  struct Case {
    Json params;
    Json result;
    double x4, y4;  // where the fifth artboard goes
  } cases[] = {
      {{{"layout", "gridByColumn"}, {"columns", 2}, {"spacing", 0}}, {{"artboards", 5}, {"rows", 2}, {"columns", 3}}, 207, 9},
      {{{"layout", "column"}}, {{"artboards", 5}, {"rows", 5}, {"columns", 1}}, 7, 289},
      {{{"order", "rightToLeft"}, {"spacing", "10 pt"}}, {{"artboards", 5}, {"rows", 3}, {"columns", 2}}, 117, 129},
      {{{"byColumn", true}, {"columns", 5}}, {{"artboards", 5}, {"rows", 5}, {"columns", 1}}, 7, 289},
  };
  // Each arrangement is undone before the next. By column, `columns` 2 gives 2 rows and 3 columns,
  // and the fifth artboard tops the third column at 7 + 2 × 100. Right to left with 10 pt spacing
  // puts it in the right column at 117, in the third row at 9 + 2 × 60 = 129.
  for (const Case& c : cases) {
    EXPECT_EQ(ok(s, "artboard.rearrange", c.params), c.result) << c.params.dump();
    EXPECT_EQ(boards(s)[4]["x"], c.x4) << c.params.dump();
    EXPECT_EQ(boards(s)[4]["y"], c.y4) << c.params.dump();
    ok(s, "edit.undo");
  }
  EXPECT_EQ(err(s, "artboard.rearrange", {{"columns", 0}}), "invalid parameters for `artboard.rearrange`: `columns` must be from 1 to 1000");
}

TEST(ArtboardCommands, ReorderRenumbersArtboardsAndTheirGuides) {
  Session s;
  small_doc(s, 3);
  ok(s, "guide.add", {{"vertical", true}, {"pos", 1}, {"artboard", 0}});
  ok(s, "guide.add", {{"vertical", true}, {"pos", 2}, {"artboard", 2}});
  // Moving Artboard 1 to the end shifts the others down, and each guide follows its artboard, so 0
  // becomes 2 and 2 becomes 1.
  ok(s, "artboard.reorder", {{"index", 0}, {"to", 2}});
  Json names = Json::array();
  for (const Json& a : boards(s)) names.push_back(a["name"]);
  EXPECT_EQ(names, Json({"Artboard 2", "Artboard 3", "Artboard 1"}));
  EXPECT_EQ(guides(s)[0]["artboard"], 2);
  EXPECT_EQ(guides(s)[1]["artboard"], 1);
}

TEST(ArtboardCommands, DuplicateCopyAndCut) {
  Session s;
  small_doc(s, 2);
  const NodeId art = rect(s, 10, 10, 20, 20);
  ok(s, "guide.add", {{"vertical", true}, {"pos", 50}, {"artboard", 0}});
  // Duplicating with art copies the rectangle and the guide onto the new artboard, offset with it.
  const Json dup = ok(s, "artboard.duplicate", {{"index", 0}, {"art", true}});
  EXPECT_EQ(dup["indices"], Json({2}));
  ASSERT_EQ(dup["ids"].size(), 1u);
  // Right of the rightmost artboard (x 120, 100 wide) with a 20 pt gap.
  EXPECT_EQ(rect_of(s, 2), Json::array({240.0, 0.0, 100.0, 100.0}));
  EXPECT_EQ(bounds_of(s, dup["ids"][0]), Json::array({250.0, 10.0, 20.0, 20.0}));
  // The copied guide keeps its place relative to its artboard: 50 + 240 = 290.
  EXPECT_EQ(guides(s)[1], Json({{"index", 1}, {"vertical", true}, {"pos", 290.0}, {"selected", false}, {"artboard", 2},
                                {"layer", 1}, {"shown", true}, {"editable", true}}));
  ok(s, "edit.undo");

  // copy puts the artboard, its guides with artboard-relative indexes, and its art on the session
  // clipboard.
  EXPECT_EQ(ok(s, "artboard.copy", {{"index", 0}, {"art", true}}), Json({{"copied", 1}}));
  const Json& clip = *s.clipboard;
  EXPECT_EQ(clip["artboards"][0]["name"], "Artboard 1");
  EXPECT_EQ(clip["guides"][0]["artboard"], 0);
  EXPECT_EQ(clip["objects"][0]["id"], art);
  EXPECT_EQ(undo_steps(s), 2u);  // copying changes no document

  // cut copies the same way and then deletes artboard 0 together with its guide and art; cutting
  // the last remaining artboard is refused.
  EXPECT_EQ(ok(s, "artboard.cut", {{"index", 0}, {"art", true}}), Json({{"copied", 1}}));
  EXPECT_EQ(boards(s).size(), 1u);
  EXPECT_EQ(guides(s).size(), 0u);
  EXPECT_EQ(err(s, "document.node", {{"id", art}}), "no such object " + std::to_string(art));
  EXPECT_EQ(err(s, "artboard.cut"), "can't delete every artboard: a document keeps at least one");
  // Undo brings the art back at its original place.
  ok(s, "edit.undo");
  EXPECT_EQ(bounds_of(s, art), Json::array({10.0, 10.0, 20.0, 20.0}));
}

TEST(ArtboardCommands, ConvertToArtboardsTurnsSelectedObjectsIntoArtboards) {
  Session s;
  small_doc(s);
  const NodeId a = rect(s, 200, 0, 50, 80);
  const NodeId b = rect(s, 300, 10, 5, 5);
  const NodeId keep = rect(s, 10, 10, 5, 5);
  select(s, {a, b});
  // a and b become artboards at their geometry bounds; keep was not selected and remains the only
  // rectangle.
  EXPECT_EQ(ok(s, "artboard.convertToArtboards"), Json({{"artboards", {1, 2}}}));
  EXPECT_EQ(rect_of(s, 1), Json::array({200.0, 0.0, 50.0, 80.0}));
  EXPECT_EQ(boards(s)[2]["name"], "Artboard 3");
  EXPECT_EQ(ok(s, "document.find", {{"kind", "Rectangle"}})["total"], 1);
  // The converted objects are deleted and the selection is emptied; undo restores both.
  EXPECT_TRUE(s.active_document()->selection->objects.empty());
  ok(s, "edit.undo");
  EXPECT_EQ(boards(s).size(), 1u);
  EXPECT_EQ(s.active_document()->selection->objects, (std::vector<NodeId>{a, b}));
  // Selecting the layer itself instead of objects on it is refused.
  select(s, {s.active_document()->doc->layers[0]->id});
  EXPECT_EQ(err(s, "artboard.convertToArtboards"), "a layer can't become an artboard; select the objects on it");
  (void)keep;
}

TEST(ArtboardCommands, EverythingSavesAndReopens) {
  Session s;
  small_doc(s, 2);
  // Sets optional fields on a locked artboard, then adds a guide and a ruler origin tied to it.
  ok(s, "artboard.setProps", {{"index", 1}, {"locked", true}, {"color", "#336699"}, {"showVideoSafeAreas", true},
                              {"videoRulerPixelAspectRatio", 0.5}});
  ok(s, "guide.add", {{"vertical", true}, {"pos", 12.5}, {"artboard", 1}});
  ok(s, "document.setRulerOrigin", {{"x", 130}, {"y", 4}, {"artboard", 1}});
  const Json before = ok(s, "document.json");
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  // Opening the serialized bytes adds a second document, which becomes active at index 1; its
  // artboards, guides and origins must match field for field.
  ok(s, "document.open", {{"name", "boards.figuresmith"}, {"dataBase64", data}});
  EXPECT_EQ(s.active, 1u);
  const Json after = ok(s, "document.json");
  for (const char* key : {"artboards", "guides", "artboard_ruler_origins"}) EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_EQ(ok(s, "document.rulerOrigin", {{"artboard", 1}}), Json({{"x", 130.0}, {"y", 4.0}}));
}
