// The Appearance, Graphic Styles, History, Document Info and Info panels driven as a person does:
// clicks, drags and typing into the panels, the document checked through the engine's reports.
#include "app_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pellix::ui {
namespace {

using namespace test_support;

// Fixture for the stack panels: every helper reads the document back through engine reports rather
// than through the panels, so the tests check what the panels did and not what they display.
class StackPanels : public AppTest {
 protected:
  // Runs file.new through engine.execute so each test starts from an empty document with an empty
  // undo history; the History test relies on this and asserts that no steps are left to undo.
  StackPanels() { ok("engine.execute", Json{{"command", "file.new"}}); }

  // Draws a 40 by 30 rectangle with its corner at (x, y) and returns its node id; y defaults to
  // 100, so rect(100) and rect(200) sit side by side on one row.
  std::uint64_t rect(double x, double y = 100) {
    return command("shape.rectangle", Json{{"x", x}, {"y", y}, {"width", 40}, {"height", 30}})["id"].get<std::uint64_t>();
  }
  Json node(std::uint64_t id) { return command("document.node", Json{{"id", id}})["node"]; }
  // Lists each appearance item's kind in stored order, for example {"fill", "stroke"} for a new
  // rectangle, so a case can compare the whole stack at once.
  std::vector<std::string> kinds(std::uint64_t id) {
    const Json n = node(id);
    std::vector<std::string> out;
    for (const Json& item : n["appearance"]["items"]) out.push_back(item["kind"]);
    return out;
  }
  // steps() counts the undo list; tests take this count just before an action and expect exactly
  // one more afterwards.
  Json history() { return ok("document.inspect", Json{{"depth", 0}})["history"]; }
  std::size_t steps() { return history()["undo"].size(); }
  // Finds a docked region's centre from its [x, y, width, height]: a region at [10, 20, 40, 30]
  // gives (30, 35). A missing region fails the expectation and returns (0, 0), so the test goes on
  // instead of indexing a null value.
  std::pair<double, double> centre(const std::string& region) {
    const Json r = ok("ui.docking")["regions"].value(region, Json());
    EXPECT_TRUE(r.is_array()) << region;
    if (!r.is_array()) return {0, 0};
    return {r[0].get<double>() + r[2].get<double>() / 2, r[1].get<double>() + r[3].get<double>() / 2};
  }
  // Presses at the centre of one region and releases at the centre of the other with a single
  // ui.drag, which drops one row onto another.
  void drag(const std::string& from, const std::string& to) {
    const auto [x, y] = centre(from);
    const auto [tx, ty] = centre(to);
    ok("ui.drag", Json{{"x", x}, {"y", y}, {"toX", tx}, {"toY", ty}});
  }
};

// The cases run in order on one object, each starting from the stack the previous one left.
TEST_F(StackPanels, AddButtonsPutANewItemAboveTheActiveOneAsOneStepEach) {
  const auto id = rect(100);
  EXPECT_EQ(kinds(id), (std::vector<std::string>{"fill", "stroke"}));
  show("appearance");
  struct Case {
    const char* button;
    std::vector<std::string> kinds;
    Json active;  // null: the whole object
  };
  // After each add, the active item is the new one, placed just above the previously active one:
  // the duplicated stroke at 3 lands at 4. Delete leaves null, which means the whole object.
  const Case cases[] = {
      {"appearance:addFill", {"fill", "stroke", "fill"}, 2},
      {"appearance:addStroke", {"fill", "stroke", "fill", "stroke"}, 3},
      {"appearance:duplicate", {"fill", "stroke", "fill", "stroke", "stroke"}, 4},
      {"appearance:delete", {"fill", "stroke", "fill", "stroke"}, nullptr},
  };
  for (const auto& c : cases) {
    const auto before = steps();
    click(c.button);
    EXPECT_EQ(kinds(id), c.kinds) << c.button;
    EXPECT_EQ(steps(), before + 1) << c.button;
    EXPECT_EQ(ok("document.inspect", Json{{"depth", 0}})["appearanceItem"], c.active) << c.button;
  }
}

// Clicking a row makes that index active; clicking the header makes the whole object active again,
// which is reported as null.
TEST_F(StackPanels, ClickingARowMakesItTheActiveItem) {
  rect(100);
  show("appearance");
  click("appearance:item:0");
  EXPECT_EQ(ok("document.inspect", Json{{"depth", 0}})["appearanceItem"], 0);
  click("appearance:header");
  EXPECT_TRUE(ok("document.inspect", Json{{"depth", 0}})["appearanceItem"].is_null());
}

// Items are compared as whole records taken before the drags, so the test checks their order
// without depending on what each item holds.
TEST_F(StackPanels, DraggingARowOntoAnotherMovesTheItemAsOneUndoStep) {
  const auto id = rect(100);
  command("appearance.addFill", Json{{"paint", "#ff0000"}});  // fill, stroke, red fill
  show("appearance");
  const Json items = node(id)["appearance"]["items"];
  const auto before = steps();
  // Dropping index 2 onto index 0 moves that item to the bottom and shifts the others up: [a, b,
  // c] becomes [c, a, b].
  drag("appearance:item:2", "appearance:item:0");  // the top row onto the bottom one
  EXPECT_EQ(node(id)["appearance"]["items"], Json::array({items[2], items[0], items[1]}));
  EXPECT_EQ(steps(), before + 1);
  // Starting from [c, a, b], moving index 1 to index 2 gives [c, b, a]. The two undos that follow
  // restore [a, b, c], which shows that each drag was its own step.
  drag("appearance:item:1", "appearance:item:2");  // the white fill back over the stroke
  EXPECT_EQ(node(id)["appearance"]["items"], Json::array({items[2], items[1], items[0]}));
  EXPECT_EQ(steps(), before + 2);
  command("edit.undo");
  command("edit.undo");
  EXPECT_EQ(node(id)["appearance"]["items"], items);
}

TEST_F(StackPanels, DraggingAnItemsOpacityIsOneUndoStepAndEscapeCancelsIt) {
  const auto id = rect(100);
  show("appearance");
  const Json r = ok("ui.docking")["regions"]["appearance:item:1:opacity"];
  ASSERT_TRUE(r.is_array());
  // y is the slider's vertical centre; x0 is 2 pixels inside its right edge and x1 is its
  // horizontal centre, so the drag runs from near the top of the range to about the middle.
  const double y = r[1].get<double>() + r[3].get<double>() / 2, x0 = r[0].get<double>() + r[2].get<double>() - 2;
  const double x1 = r[0].get<double>() + r[2].get<double>() / 2;
  auto press_and_move = [&] {
    Json events = Json::array({Json{{"type", "move"}, {"x", x0}, {"y", y}}, Json{{"type", "down"}, {"x", x0}, {"y", y}}});
    // Four moves reach x1 in quarter steps after the press, so the panel sees a drag rather than
    // one jump.
    for (int i = 1; i <= 4; ++i) events.push_back(Json{{"type", "move"}, {"x", x0 + (x1 - x0) * i / 4}, {"y", y}});
    ok("ui.pointer", Json{{"events", events}});
  };
  auto release = [&] { ok("ui.pointer", Json{{"events", {Json{{"type", "up"}, {"x", x1}, {"y", y}}}}}); };
  // An item without an opacity key reads as 1.0.
  auto opacity = [&] { return node(id)["appearance"]["items"][1].value("opacity", 1.0); };

  const auto before = steps();
  press_and_move();
  const double live = opacity();  // previewed while the button is down
  EXPECT_GT(live, 0.2);
  EXPECT_LT(live, 0.8);
  release();
  EXPECT_DOUBLE_EQ(opacity(), live);
  EXPECT_EQ(steps(), before + 1);

  // The second drag is cancelled with Escape before the release, so opacity keeps the value from
  // the first drag and no step is added.
  press_and_move();
  ok("ui.key", Json{{"key", "Escape"}});
  release();
  EXPECT_DOUBLE_EQ(opacity(), live);
  EXPECT_EQ(steps(), before + 1);
}

// With New Art Has Basic Appearance off, new art takes the whole appearance of the object selected
// when the last one was drawn: here three items instead of the basic fill and stroke.
TEST_F(StackPanels, NothingSelectedShowsTheNewArtAppearanceAndItsBasicToggle) {
  rect(100);
  command("appearance.addFill", Json{{"paint", "#ff0000"}});
  rect(200);
  command("select.none");
  show("appearance");
  const auto regions = [&] { return ok("ui.docking")["regions"]; };
  // With basic appearance on, the new-art stack has two rows, indices 0 and 1.
  EXPECT_TRUE(regions().contains("appearance:item:1"));
  EXPECT_FALSE(regions().contains("appearance:item:2"));
  EXPECT_NE(shown_text().find("No Selection"), std::string::npos);
  click("appearance:newArtBasic");
  const Json art = command("appearance.newArt");
  EXPECT_FALSE(art["basic"].get<bool>());
  EXPECT_EQ(art["appearance"]["items"].size(), 3u);
  // Redraws the panel so the docking regions reflect the three-item stack before they are read.
  frame();
  EXPECT_TRUE(regions().contains("appearance:item:2"));
}

// Steps: the Open state (row 0), then one row per rectangle drawn.
TEST_F(StackPanels, ClickingAHistoryStepUndoesOrRedoesToJustAfterIt) {
  // start is read before drawing; each of the five rectangles, at x 20, 70 and so on to 220, adds
  // one undo step.
  const auto start = steps();
  for (int i = 0; i < 5; ++i) rect(20 + 50 * i);
  show("history");
  const auto n = start + 5;
  const auto count = [&] { return command("document.find", Json{{"kind", "Rectangle"}})["total"].get<std::size_t>(); };
  struct Case {
    std::size_t row, undo, shapes;
  };
  ASSERT_EQ(start, 0u);  // a new document has no steps to undo
  // Clicking row r leaves r steps to undo, n minus r to redo and r rectangles. With n = 5, row 2
  // keeps two shapes and row 0 is the Open state. The cases alternate between undoing and redoing.
  const Case cases[] = {{n - 3, n - 3, 2}, {n - 1, n - 1, 4}, {0, 0, 0}, {n, n, 5}};
  for (const auto& c : cases) {
    click("history:step:" + std::to_string(c.row));
    const Json h = history();
    EXPECT_EQ(h["undo"].size(), c.undo) << c.row;
    EXPECT_EQ(h["redo"].size(), n - c.undo) << c.row;
    EXPECT_EQ(count(), c.shapes) << c.row;
  }
}

// Rectangle a is filled red and saved as style Red; the click is expected to change b, the
// rectangle drawn last.
TEST_F(StackPanels, ClickingAStyleInTheGridAppliesItToTheSelection) {
  const auto a = rect(100);
  command("paint.setFill", Json{{"color", "#ff0000"}});
  command("graphicStyle.new", Json{{"name", "Red"}});
  const auto b = rect(200);
  show("graphicStyles");
  const auto before = steps();
  click("graphicStyles:style:Red");
  // Applying a style copies its whole appearance and records the style name on the node, in one
  // step.
  EXPECT_EQ(node(b)["appearance"], node(a)["appearance"]);
  EXPECT_EQ(node(b)["graphic_style"], "Red");
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(StackPanels, StyleButtonsAndDoubleClickManageTheStyles) {
  rect(100);
  show("graphicStyles");
  const auto names = [&] {
    std::vector<std::string> out;
    const Json list = command("graphicStyle.list");
    for (const Json& s : list["styles"]) out.push_back(s["name"]);
    return out;
  };
  click("graphicStyles:new");
  ASSERT_EQ(names().size(), 1u);
  const std::string first = names()[0];
  // Redraws so the new style's cell is in the regions before it is clicked.
  frame();
  click("graphicStyles:style:" + first);
  click("graphicStyles:duplicate");
  EXPECT_EQ(names().size(), 2u);
  // Double-clicking the cell starts a rename; the typed text and Enter commit it, and the renamed
  // style stays first in the list.
  const auto [x, y] = centre("graphicStyles:style:" + first);
  ok("ui.click", Json{{"x", x}, {"y", y}, {"double", true}});
  ok("ui.text", Json{{"text", "Outline"}});
  ok("ui.key", Json{{"key", "Enter"}});
  EXPECT_EQ(names()[0], "Outline");
  click("graphicStyles:style:Outline");
  click("graphicStyles:delete");
  EXPECT_EQ(names().size(), 1u);
  EXPECT_NE(names()[0], "Outline");
}

TEST_F(StackPanels, DocumentInfoCountsObjectsByKindOfTheDocumentOrTheSelection) {
  for (int i = 0; i < 3; ++i) rect(20 + 50 * i);
  command("shape.ellipse", Json{{"x", 300}, {"y", 300}, {"width", 20}, {"height", 20}});
  show("docInfo");
  std::string text = shown_text();
  EXPECT_NE(text.find("Objects (4)"), std::string::npos) << text;
  EXPECT_NE(text.find("Rectangle: 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Ellipse: 1"), std::string::npos) << text;
  click("docInfo:selectionOnly");  // the ellipse drawn last is selected
  text = shown_text();
  EXPECT_NE(text.find("Objects (1)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Rectangle: 3"), std::string::npos) << text;
}

TEST_F(StackPanels, InfoShowsThePointerAndTheSelectionInDocumentUnits) {
  rect(100, 200);  // 40 × 30 at (100, 200)
  show("info");
  const Json canvas = ok("ui.inspect")["canvas"];
  // The pointer goes one third of the way across and down the canvas, rounded to whole pixels so
  // the move lands exactly there.
  const double x = std::round(canvas[0].get<double>() + canvas[2].get<double>() / 3);
  const double y = std::round(canvas[1].get<double>() + canvas[3].get<double>() / 3);
  ok("ui.move", Json{{"x", x}, {"y", y}});
  const std::string text = shown_text();
  // The window point back in document points, through the transform the canvas was drawn with.
  const Json m = ok("ui.inspect")["canvasTransform"];
  // Inverts the transform x' = a·x + c·y + e, y' = b·x + d·y + f, where m is [a, b, c, d, e, f]:
  // it removes (e, f), then divides by ad − bc. With identity scale and (e, f) = (100, 50), window
  // point (400, 250) gives (300, 200).
  const double det = m[0].get<double>() * m[3].get<double>() - m[1].get<double>() * m[2].get<double>();
  const double dx = x - m[4].get<double>(), dy = y - m[5].get<double>();
  char pointer[64];
  std::snprintf(pointer, sizeof pointer, "X: %.2f pt Y: %.2f pt", (m[3].get<double>() * dx - m[2].get<double>() * dy) / det,
                (m[0].get<double>() * dy - m[1].get<double>() * dx) / det);
  // Expected lines: the pointer, then the selection's origin and size, then the rectangle's white
  // fill and black stroke.
  const std::string wants[] = {pointer, "X: 100.00 pt Y: 200.00 pt", "W: 40.00 pt H: 30.00 pt",
                               "Fill: R=255 G=255 B=255", "Stroke: R=0 G=0 B=0"};
  for (const auto& want : wants)
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // At 25.4/72 mm per point, 40 pt gives 14.11 mm and 30 pt gives 10.58 mm.
  command("document.setUnits", Json{{"units", "Millimeters"}});
  EXPECT_NE(shown_text().find("W: 14.11 mm H: 10.58 mm"), std::string::npos);
}

}  // namespace
}  // namespace pellix::ui
