// Menus that need parameters, the file dialogs (Export, Save As, Save a Copy, New Document) and the
// keys and states around them, driven as a person and a script would.
#include "app_fixture.h"

namespace pellix::ui {
namespace {

using namespace test_support;

// Fixture for menu and dialog tests: helpers read menu trees from ui.menu.list, build a
// three-object selection, and read node bounds and the undo count, so each test can compare state
// before and after one menu or dialog action.
class MenusDialogs : public AppTest {
 protected:
  // The items of a menu path (top menu first); null when there is no such menu.
  Json menu_items(const std::vector<std::string>& path) {
    // Walks the path from the top level down. For each label it takes the `items` of a matching
    // entry, and if several entries match, the last one wins because the loop never breaks. An
    // empty path returns the whole top-level list.
    Json items = ok("ui.menu.list");
    for (const auto& label : path) {
      Json next;
      for (const auto& it : items)
        if (it["label"] == label && it.contains("items")) next = it["items"];
      // A missing label and a label that names a leaf item (one with no `items`) both end here as
      // null.
      if (next.is_null()) return Json();
      items = next;
    }
    return items;
  }
  std::vector<std::string> labels(const Json& items) {
    std::vector<std::string> out;
    // Each item must have a string label; get<std::string> throws on anything else.
    for (const auto& it : items) out.push_back(it["label"].get<std::string>());
    return out;
  }
  // Three rectangles at different x, all selected.
  std::vector<std::uint64_t> three_rectangles() {
    // The rectangles sit at x 50, 120 and 260, with y at x/2 (25, 60, 130) and width 40 + x/10
    // (45, 52, 66). Each has its own left and right edge, so alignment moves something.
    command("file.new", Json{{"width", 600}, {"height", 400}});
    std::vector<std::uint64_t> ids;
    for (double x : {50.0, 120.0, 260.0})
      ids.push_back(command("shape.rectangle", Json{{"x", x}, {"y", x / 2}, {"width", 40 + x / 10}, {"height", 30}})["id"]);
    // All three are selected so the align commands act on every one.
    command("select.set", Json{{"ids", ids}});
    return ids;
  }
  // bounds[0] is the left edge that alignment tests compare.
  double left_of(std::uint64_t id) { return command("document.node", Json{{"id", id}})["bounds"][0].get<double>(); }
  std::size_t undo_steps() { return command("document.inspect")["history"]["undo"].size(); }
};

TEST_F(MenusDialogs, AlignMenuItemsRunTheChosenAlignmentAsOneStep) {
  const auto ids = three_rectangles();
  EXPECT_EQ(labels(menu_items({"Object", "Align"})),
            (std::vector<std::string>{"Horizontal Align Left", "Horizontal Align Center", "Horizontal Align Right",
                                      "Vertical Align Top", "Vertical Align Center", "Vertical Align Bottom"}));
  const std::size_t before = undo_steps();
  ok("ui.menu.invoke", Json{{"path", {"Object", "Align", "Horizontal Align Left"}}});
  EXPECT_EQ(undo_steps(), before + 1);
  // 50 is the smallest left edge of the three, so a left align keeps the first rectangle in place
  // and brings the other two to it.
  for (auto id : ids) EXPECT_DOUBLE_EQ(left_of(id), 50);
  EXPECT_TRUE(ok("ui.inspect")["status"].get<std::string>().find("invalid") == std::string::npos);
}

TEST_F(MenusDialogs, PropertiesOffersAlignmentOnlyWithSeveralObjectsSelected) {
  const auto ids = three_rectangles();
  frame();
  // ASSERT stops the test before clicking a region that is not laid out, since the region only
  // exists with several objects selected.
  ASSERT_TRUE(ok("ui.docking")["regions"].contains("properties:align:horizontal:right"));
  const std::size_t before = undo_steps();
  click("properties:align:horizontal:right");
  EXPECT_EQ(undo_steps(), before + 1);
  // 260 + 66 = 326: the right edge of the third rectangle, which the other two must reach within
  // 1.5.
  const double right = 260 + 40 + 26;  // the right edge of the widest-placed rectangle
  for (auto id : ids) {
    const Json b = command("document.node", Json{{"id", id}})["bounds"];
    EXPECT_NEAR(b[0].get<double>() + b[2].get<double>(), right, 1.5);
  }
  // With a single object selected, a fresh frame must drop the alignment region.
  command("select.set", Json{{"ids", Json::array({ids[0]})}});
  frame();
  EXPECT_FALSE(ok("ui.docking")["regions"].contains("properties:align:horizontal:right"));
}

TEST_F(MenusDialogs, MovingAPanelRefusesTheFloatingAndDockingPlaces) {
  // Each refused key is sent alone with the value 0, and each must give the same message pointing
  // to float and dock.
  for (const char* k : {"onto", "above", "below", "icon", "column"}) {
    const std::string e = error("command", Json{{"id", "window.panel.move"},
                                                {"params", {{"panel", "stroke"}, {"anchor", "color"}, {k, 0}}}});
    EXPECT_NE(e.find("onto, above, below, icon and a column place belong to window.panel.float and window.panel.dock"),
              std::string::npos)
        << k << ": " << e;
  }
}

TEST_F(MenusDialogs, ACommandNeedingOneChoiceOffersEachChoice) {
  command("file.new");
  EXPECT_EQ(labels(menu_items({"File", "Document Color Mode"})), (std::vector<std::string>{"RGB", "CMYK"}));
  // The menu label is "CMYK" but the document reports the mode in lower case.
  ok("ui.menu.invoke", Json{{"path", {"File", "Document Color Mode", "CMYK"}}});
  EXPECT_EQ(command("document.info")["colorMode"], "cmyk");
}

TEST_F(MenusDialogs, ACommandNeedingValuesAsksForThemInADialog) {
  const auto ids = three_rectangles();
  // object.move is invoked with no values, so the menu opens a command dialog with one field per
  // parameter (dx, dy) instead of running it.
  ok("ui.menu.invoke", Json{{"id", "object.move"}});
  const Json d = ok("ui.inspect")["dialog"];
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["kind"], "command");
  EXPECT_TRUE(d["fields"].contains("dx") && d["fields"].contains("dy")) << d.dump();
  ok("ui.dialog.set", Json{{"fields", {{"dx", 10}, {"dy", 0}}}});
  ok("ui.dialog.confirm");
  EXPECT_FALSE(ok("ui.inspect")["dialog"].is_object());
  // The first rectangle started at x 50, so a confirmed dx of 10 puts it at 60.
  EXPECT_DOUBLE_EQ(left_of(ids[0]), 60);
  // A refused value keeps the dialog open with what was typed, and says why.
  ok("ui.menu.invoke", Json{{"id", "object.move"}});
  ok("ui.dialog.set", Json{{"fields", {{"dx", "far"}, {"dy", 0}}}});
  // The check fails if confirm succeeds, because "far" is not a number.
  EXPECT_NE(error("ui.dialog.confirm"), "(succeeded)");
  EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["dx"], "far");
}

TEST_F(MenusDialogs, HideAndShowItemsNameWhatTheyDoAndPlugInsCloseTheObjectMenu) {
  command("file.new");
  // Finds a View item by id. value("id", "") treats items without an id as non-matching, and a
  // null Json comes back when nothing matches.
  auto view_item = [&](const std::string& id) {
    for (const auto& it : menu_items({"View"}))
      if (it.value("id", "") == id) return it;
    return Json();
  };
  Json guides = view_item("view.guides");
  // Guides start shown, so the item names the action (Hide) and carries no `checked` key. Invoking
  // it flips the label to Show, while Outline is a checked toggle.
  EXPECT_EQ(guides["label"], "Hide Guides");
  EXPECT_FALSE(guides.contains("checked"));
  ok("ui.menu.invoke", Json{{"id", "view.guides"}});
  EXPECT_EQ(view_item("view.guides")["label"], "Show Guides");
  EXPECT_EQ(view_item("view.boundingBox")["label"], "Hide Bounding Box");
  EXPECT_TRUE(view_item("view.outline").contains("checked"));
  const Json object = menu_items({"Object"});
  ASSERT_FALSE(object.empty());
  // Plug-ins must be the last entry of the Object menu.
  EXPECT_EQ(object.back()["label"], "Plug-ins");
}

TEST_F(MenusDialogs, ExportAsksForTheFileAndDownloadsIt) {
  command("file.new", Json{{"width", 100}, {"height", 50}, {"name", "Poster"}});
  command("shape.rectangle", Json{{"x", 10}, {"y", 10}, {"width", 20}, {"height", 20}});
  ok("ui.menu.invoke", Json{{"path", {"File", "Export…"}}});
  Json d = ok("ui.inspect")["dialog"];
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["kind"], "export");
  // The export dialog starts with the document's name, PNG and 72 ppi.
  EXPECT_EQ(d["fields"]["name"], "Poster");
  EXPECT_EQ(d["fields"]["format"], "png");
  EXPECT_EQ(d["fields"]["ppi"], 72);
  ok("ui.dialog.set", Json{{"fields", {{"ppi", 144}}}});
  ok("ui.dialog.confirm");
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0].first, "Poster.png");
  const auto& png = host.download_bytes[0];
  // More than 24 bytes are needed before reading bytes 16 to 23.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[1], 'P');
  // The size in the header: 100 × 50 points at 144 ppi.
  EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 200);
  EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 100);
  EXPECT_EQ(ok("ui.inspect")["status"], "Exported \xE2\x80\x9CPoster.png\xE2\x80\x9D");
}

TEST_F(MenusDialogs, ScriptExportsTakeTheirNameAndFormatFromThePath) {
  command("file.new", Json{{"width", 100}, {"height", 50}});
  // The format comes from the extension, in lower case. The directory part is dropped from the
  // download name, and the extension is lowered there too.
  Json r = ok("app.export", Json{{"path", "pics/cover.JPG"}});
  EXPECT_EQ(r["format"], "jpg");
  ASSERT_EQ(r["downloaded"].size(), 1u);
  EXPECT_EQ(r["downloaded"][0], "cover.jpg");
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0].first, "cover.jpg");
  // 0xFF is the first byte of a JPEG start-of-image marker.
  EXPECT_EQ(host.download_bytes[0][0], 0xFF);  // a JPEG
  // An unknown extension fails, and the message names it.
  EXPECT_EQ(error("app.export", Json{{"path", "cover.xyz"}}).find("xyz") != std::string::npos, true);
}

TEST_F(MenusDialogs, SaveAsRenamesTheDocumentAndSaveACopyLeavesItAsItIs) {
  command("file.new", Json{{"name", "Draft"}});
  command("shape.rectangle", Json{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  ok("ui.menu.invoke", Json{{"id", "file.saveCopy"}});
  // Save a Copy proposes the title plus " copy", and the download gets the .figuresmith extension
  // added.
  ASSERT_EQ(ok("ui.inspect")["dialog"]["fields"]["name"], "Draft copy");
  ok("ui.dialog.confirm");
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0].first, "Draft copy.figuresmith");
  Json doc = command("document.inspect");
  EXPECT_EQ(doc["title"], "Draft");
  // A copy leaves the document's title and unsaved state untouched.
  EXPECT_TRUE(doc["dirty"].get<bool>());

  ok("ui.menu.invoke", Json{{"id", "file.saveAs"}});
  // This form sets one field by name and value, instead of a `fields` object.
  ok("ui.dialog.set", Json{{"field", "name"}, {"value", "Final.figuresmith"}});
  ok("ui.dialog.confirm");
  ASSERT_EQ(host.downloads.size(), 2u);
  EXPECT_EQ(host.downloads[1].first, "Final.figuresmith");
  doc = command("document.inspect");
  // Save As takes the title from the name without its extension, and clears the unsaved flag.
  EXPECT_EQ(doc["title"], "Final");
  EXPECT_FALSE(doc["dirty"].get<bool>());
  // An empty name is refused and the dialog stays.
  ok("ui.menu.invoke", Json{{"id", "file.saveAs"}});
  // A name of only spaces counts as empty.
  ok("ui.dialog.set", Json{{"field", "name"}, {"value", "  "}});
  EXPECT_EQ(error("ui.dialog.confirm"), "give the file a name");
  EXPECT_TRUE(ok("ui.inspect")["dialog"].is_object());
}

TEST_F(MenusDialogs, NewDocumentOffersThePresetsAndTheirSettings) {
  ok("ui.menu.invoke", Json{{"id", "file.newDialog"}});
  Json d = ok("ui.inspect")["dialog"];
  ASSERT_EQ(d["kind"], "newDocument");
  EXPECT_EQ(d["fields"]["preset"], "Print");
  for (const char* k : {"width", "height", "artboards", "colorMode", "rasterEffectsPpi", "bleed"})
    EXPECT_TRUE(d["fields"].contains(k)) << k;
  // Sizes go in as text with units ("1920 px", "3 pt"), and the width comes back as 1920.
  ok("ui.dialog.set", Json{{"fields", {{"preset", "Web"}, {"width", "1920 px"}, {"height", "1080 px"}, {"colorMode", "rgb"},
                                       {"rasterEffectsPpi", 72}, {"bleed", "3 pt"}, {"artboards", 2}}}});
  ok("ui.dialog.confirm");
  const Json doc = command("document.inspect");
  ASSERT_EQ(doc["artboards"].size(), 2u);
  EXPECT_DOUBLE_EQ(doc["artboards"][0]["width"].get<double>(), 1920);
  EXPECT_EQ(command("document.info")["colorMode"], "rgb");
}

TEST_F(MenusDialogs, EscapeClosesAnOpenMenuAndCancelsADialog) {
  command("file.new");
  click("menu:Object");
  EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  ok("ui.key", Json{{"key", "Escape"}});
  // A frame lets the toolkit close the popup before it is queried.
  frame();
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  ok("ui.menu.invoke", Json{{"id", "file.saveAs"}});
  ASSERT_TRUE(ok("ui.inspect")["dialog"].is_object());
  ok("ui.key", Json{{"key", "Escape"}});
  frame();
  EXPECT_FALSE(ok("ui.inspect")["dialog"].is_object());
  // A cancelled Save As downloads nothing.
  EXPECT_TRUE(host.downloads.empty());
}

TEST_F(MenusDialogs, APressOutsideAnOpenMenuClosesItAndActsOnTheChromeButNotOnTheCanvas) {
  command("file.new", Json{{"width", 600}, {"height", 400}});
  frame();
  click("menu:Object");
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  // A press on the toolbar with a menu open both closes the menu and picks the tool.
  click("tool:rectangle");
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  EXPECT_EQ(ok("ui.inspect")["tool"], "rectangle");
  // With a menu open, a click on the canvas only closes the menu: the tool asks for nothing.
  click("menu:Object");
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  // 300, 200 is the centre of the 600 × 400 document, converted to window coordinates.
  const auto [x, y] = to_window(ok("ui.inspect"), 300, 200);
  ok("ui.click", Json{{"x", x}, {"y", y}});
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  EXPECT_TRUE(ok("ui.inspect")["dialog"].is_null());
  // The next click draws as usual.
  ok("ui.click", Json{{"x", x}, {"y", y}});
  // With no menu open, a click with the rectangle tool opens its size dialog.
  EXPECT_EQ(ok("ui.inspect")["dialog"]["kind"], "tool");
}

TEST_F(MenusDialogs, TheToolbarWaitsForADocument) {
  // app.home leaves no document open, so toolbar clicks must not change the tool.
  command("app.home");
  const std::string before = ok("ui.inspect")["tool"];
  click("tool:rectangle");
  EXPECT_EQ(ok("ui.inspect")["tool"], before);
  command("file.new");
  // One frame after file.new comes before the click on the toolbar.
  frame();
  click("tool:rectangle");
  EXPECT_EQ(ok("ui.inspect")["tool"], "rectangle");
}

TEST_F(MenusDialogs, UiSetSetsAnInterfaceValueAndTheToolbarKeepsToItsColumns) {
  command("file.new");
  // Index 2 of a region is its width.
  auto toolbar_width = [&] { return ok("ui.docking")["regions"]["toolbar"][2].get<double>(); };
  const double one = toolbar_width();
  EXPECT_EQ(ok("ui.set", Json{{"name", "toolbar_double"}, {"value", true}}), (Json{{"toolbar_double", true}}));
  frame();
  EXPECT_TRUE(ok("ui.inspect")["toolbar_double"].get<bool>());
  // Two columns must make the toolbar more than 1.5 times as wide as one.
  EXPECT_GT(toolbar_width(), one * 1.5);
  ok("ui.set", Json{{"name", "grid"}, {"value", true}});
  EXPECT_TRUE(ok("ui.inspect")["grid"].get<bool>());
  EXPECT_EQ(error("ui.set", Json{{"name", "grid"}, {"value", "yes"}}), "`value` must be true or false");
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix, leaving the listed names
  // free.
  EXPECT_EQ(error("ui.set", Json{{"name", "sparkles"}, {"value", true}}).rfind("no interface value `sparkles` (one of ", 0), 0u);
}

TEST_F(MenusDialogs, PanelsStillOpenAfterPropertiesIsClosedAndShownAgain) {
  command("file.new");
  // Toggling twice closes Properties and shows it again.
  for (int i = 0; i < 2; ++i) command("window.panel", Json{{"panel", "properties"}, {"toggle", true}});
  frame();

  // Two frames follow before open_panel and the popout region are read.
  EXPECT_EQ(command("window.panel", Json{{"panel", "color"}})["shown"], true);
  frame();
  frame();
  EXPECT_EQ(ok("ui.inspect")["open_panel"], "color");
  EXPECT_TRUE(ok("ui.docking")["regions"].contains("panelPopout"));
  click("panelIcon:swatches");
  frame();
  EXPECT_EQ(ok("ui.inspect")["open_panel"], "swatches");
  EXPECT_TRUE(ok("ui.docking")["regions"].contains("panelPopout"));
}

TEST_F(MenusDialogs, AHugeSelectionDrawsWithinTheToolkitsVertexLimit) {
  command("file.new", Json{{"width", 2000}, {"height", 2000}});
  for (int i = 0; i < 3000; ++i)
    command("shape.polygon", Json{{"cx", 20 + (i % 60) * 30}, {"cy", 20 + (i / 60) * 30}, {"radius", 12}, {"sides", 12}});
  command("select.all");
  // Each tool draws the whole selection for two frames. The test passes if those frames finish and
  // the selection still holds all 3000 objects.
  for (const char* tool : {"selection", "directSelection", "rectangle"}) {
    command("tool.select", Json{{"tool", tool}});
    frame();
    frame();
  }
  EXPECT_EQ(command("document.inspect")["selection"].size(), 3000u);
}

}  // namespace
}  // namespace pellix::ui
