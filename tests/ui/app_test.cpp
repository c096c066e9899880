// The application driven headless: the toolkit lays out real frames without a GPU, script requests
// go through the same queue the page uses, and a fake host stands in for the browser.
#include "app_fixture.h"

#include <cmath>
#include <set>

#include "engine/catalogue.h"
#include "format/base64.h"
#include "ui/keys.h"

namespace pellix::ui {
namespace {

using namespace test_support;

// Requests are only queued until the next frame, which runs them in the order given. The unknown
// method's callback gets its error, and the rectangle after it is still drawn in the new document.
TEST_F(AppTest, RequestsRunInOrderAndAFailureDoesNotStopTheNext) {
  std::vector<std::string> order;
  auto note = [&](std::string tag) {
    // Each callback records its tag, with the error appended after a colon on failure, so one
    // vector shows both order and outcome.
    return [&order, tag](Result<Json> r) { order.push_back(tag + (r ? "" : ":" + r.error().message)); };
  };
  app->enqueue_request("engine.execute", Json{{"command", "file.new"}, {"params", Json::object()}}, note("new"));
  app->enqueue_request("nope", Json::object(), note("nope"));
  app->enqueue_request("engine.execute", Json{{"command", "shape.rectangle"}, {"params", {{"x", 10}, {"y", 10}, {"width", 50}, {"height", 40}}}},
                       note("rect"));
  EXPECT_TRUE(order.empty());  // nothing runs before the frame
  frame();
  EXPECT_EQ(order, (std::vector<std::string>{"new", "nope:unknown method `nope`", "rect"}));
  // The rectangle is the only child of the first layer, and opening a document leaves the Home
  // screen.
  EXPECT_EQ(ok("document.inspect")["layers"][0]["children"].size(), 1u);
  EXPECT_FALSE(ok("ui.inspect")["home"].get<bool>());
}

TEST_F(AppTest, RequestErrorsSayWhatIsWrong) {
  struct Case {
    const char* method;
    Json params;
    const char* message;
  };
  // With no document open, inspect, render and save answer "no document". The dialog requests need
  // an open dialog, ui.key needs a known key, and ui.pointer needs a non-empty list of events.
  const Case cases[] = {
      {"engine.execute", Json::object(), "missing `command`"},
      {"document.inspect", Json::object(), "no document"},
      {"ui.render", Json::object(), "no document"},
      {"ui.dialog.confirm", Json::object(), "no dialog open"},
      {"ui.dialog.set", Json{{"field", "name"}, {"value", "x"}}, "no dialog open"},
      {"ui.key", Json{{"key", "Hyper"}}, "unknown or missing `key`"},
      {"ui.key", Json::object(), "unknown or missing `key`"},
      {"ui.pointer", Json::object(), "missing `events`"},
      {"ui.pointer", Json{{"events", Json::array()}}, "synthetic input event count is out of range"},
      {"app.save", Json::object(), "no document"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.method, c.params), c.message) << c.method << " " << c.params.dump();
  ok("engine.execute", Json{{"command", "file.new"}});
  // Once a document exists, ui.render checks the artboard index, and 3 names none here.
  EXPECT_EQ(error("ui.render", Json{{"artboard", 3}}), "no such artboard");
}

TEST_F(AppTest, InputQueueHoldsAtMost256Events) {
  Json events = Json::array();
  // Three requests of 128 move events each: the first two make 256, the limit. The third would
  // make 384, so its callback fires with the refusal during the first frame.
  for (int i = 0; i < 128; ++i) events.push_back(Json{{"type", "move"}, {"x", 100 + i}, {"y", 300}});
  std::vector<Result<Json>> got;
  for (int i = 0; i < 3; ++i)
    app->enqueue_request("ui.pointer", Json{{"events", events}}, [&](Result<Json> r) { got.push_back(std::move(r)); });
  frame();
  ASSERT_EQ(got.size(), 1u);  // the third was refused at once; the others wait for their input
  EXPECT_EQ(got[0].error().message, "synthetic input queue limit (256 events); retry after pending input drains");
  // The two accepted requests settle only as frames consume their events, which can take more than
  // the 60 frames request() allows, so this loop drives up to 300 frames itself.
  for (int i = 0; i < 300 && got.size() < 3; ++i) frame();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[1].ok() && got[2].ok());
}

TEST_F(AppTest, ClickingALayersEyeHidesTheLayerAsOneUndoStep) {
  ok("engine.execute", Json{{"command", "file.new"}});
  const Json doc = ok("document.inspect");
  const auto layer = doc["layers"][0]["id"].get<std::uint64_t>();
  frame();
  // The Layers tab is clicked to bring it to the front. dock_tab then reports it for End column 0,
  // group 0.
  click("panelTab:layers");  // Properties is in front of it
  EXPECT_EQ(ok("ui.inspect")["dock_tab"]["End/0/0"], "layers");
  // The eye's region is named after the layer id with ":visible" appended.
  click("layer:" + std::to_string(layer) + ":visible");
  // value("visible", true) reads an absent flag as visible, so only an explicit false passes. A
  // single undo must bring the layer back.
  EXPECT_FALSE(ok("document.inspect")["layers"][0].value("visible", true));
  ok("engine.execute", Json{{"command", "edit.undo"}});
  EXPECT_TRUE(ok("document.inspect")["layers"][0].value("visible", true));
}

TEST_F(AppTest, TabHidesThePanelsAndShowsThemAgain) {
  auto shown = [&] {
    Json j = ok("ui.inspect");
    return std::tuple(j["dock"].get<bool>(), j["toolbar"].get<bool>(), j["control_bar"].get<bool>());
  };
  // The toolbar is hidden by command first. So the first Tab hides only the dock and control bar,
  // and the second Tab restores only those two.
  command("window.toolbar", Json{{"on", false}});
  ok("ui.key", Json{{"key", "Tab"}});
  EXPECT_EQ(shown(), std::tuple(false, false, false));
  ok("ui.key", Json{{"key", "Tab"}});
  EXPECT_EQ(shown(), std::tuple(true, false, true));  // what the last Tab hid
  // Nothing shown and nothing hidden by a Tab: all three come back.
  command("window.panels");
  // Hiding the dock and control bar by command leaves no record of a Tab, so window.dock then
  // shows all three.
  command("window.control");
  EXPECT_EQ(shown(), std::tuple(false, false, false));
  EXPECT_TRUE(command("window.dock")["shown"].get<bool>());
  EXPECT_EQ(shown(), std::tuple(true, true, true));
}

// Every command's default chord comes from its catalogue record, the engine's and the
// application's alike.
TEST_F(AppTest, ShortcutsComeFromTheCatalogue) {
  ok("engine.execute", Json{{"command", "file.new"}});
  ok("ui.key", Json{{"key", "Shift+D"}});  // view.drawMode, an engine command
  // Shift+D, a chord from the engine's catalogue, sets the draw mode to "behind".
  EXPECT_EQ(ok("ui.inspect")["drawMode"], "behind");
  ok("ui.key", Json{{"key", "Cmd+Y"}});  // view.outline, the application's: Outline on
  // Cmd+Y turned Outline on, so invoking view.outline toggles it back and reports on as false.
  EXPECT_EQ(command("view.outline")["on"], false);  // so toggling turns it off again
  // Delete and Backspace clear the selection.
  for (const char* key : {"Delete", "Backspace"}) {
    // The new rectangle is selected, so the key removes it and document.node then fails for its
    // id.
    const auto id = command("shape.rectangle", Json{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}})["id"];
    ok("ui.key", Json{{"key", key}});
    EXPECT_EQ(error("command", Json{{"id", "document.node"}, {"params", {{"id", id}}}}), "no such object " + id.dump()) << key;
  }
}

// The page's copy, cut and paste: the clipboard as text and back; anything the editor didn't write
// is refused with a message and changes nothing, the clipboard included.
TEST_F(AppTest, ThePagesClipboardCarriesTheEditorsDataAndRefusesOthers) {
  ok("engine.execute", Json{{"command", "file.new"}});
  command("shape.rectangle", Json{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  // copy_out(false) copies the selection as text and leaves it in place; pasting that text back
  // adds exactly one object.
  const auto text = app->copy_out(false);
  ASSERT_TRUE(text);
  // The total from document.find with no criteria serves as the object count that every paste is
  // checked against.
  const auto count = [&] { return command("document.find")["total"].get<int>(); };
  const int one = count();
  app->paste_in(*text);
  EXPECT_EQ(count(), one + 1);
  const auto clip = app->session().clipboard;
  // Plain words, a bare array, the wrong kind, an object with a text id, an image entry holding a
  // number, and 5000 levels of nested arrays: each must be refused.
  const std::string cases[] = {
      "words", "[1, 2]", R"({"kind": "artboards", "objects": []})", R"({"kind": "objects", "objects": [{"id": "x"}]})",
      R"({"kind": "objects", "objects": [], "images": {"k": 5}})", std::string(5000, '[') + std::string(5000, ']')};
  for (const auto& bad : cases) {
    app->paste_in(bad);
    // rfind(..., 0) == 0 tests whether the status starts with the refusal prefix.
    EXPECT_EQ(ok("ui.inspect")["status"].get<std::string>().rfind("Couldn't paste: ", 0), 0u) << bad.substr(0, 40);
    EXPECT_EQ(count(), one + 1) << bad.substr(0, 40);
    // The session's clipboard must still equal the copy taken before the bad pastes.
    EXPECT_EQ(app->session().clipboard, clip);
  }
  // copy_out(true) cuts: it returns the text and removes the selection, which brings the count
  // back down.
  EXPECT_TRUE(app->copy_out(true));  // cut
  EXPECT_EQ(count(), one);
}

TEST_F(AppTest, NextAndPreviousDocumentWrapAndStartFromHome) {
  // With no document open, the command is unavailable and says why.
  EXPECT_EQ(error("command", Json{{"id", "window.nextDocument"}}),
            "command `window.nextDocument` is not available right now: no document open");
  for (int i = 0; i < 3; ++i) ok("engine.execute", Json{{"command", "file.new"}});
  // The last new document is the active one, so next wraps to index 0.
  EXPECT_EQ(command("window.nextDocument")["index"], 0);  // after the last: the first
  command("app.home");
  // From Home, previous starts at the last document and next at the first, and either one leaves
  // Home.
  EXPECT_EQ(command("window.previousDocument")["index"], 2);  // from Home: the last
  command("app.home");
  EXPECT_EQ(command("window.nextDocument")["index"], 0);  // from Home: the first
  EXPECT_FALSE(ok("ui.inspect")["home"].get<bool>());
}

TEST_F(AppTest, PanelCommandsRefuseBadArguments) {
  struct Case {
    const char* id;
    Json params;
    const char* message;
  };
  // Each case gives a window command an argument that is malformed or clashes with another, and
  // checks the exact message rather than just a failure.
  const Case cases[] = {
      {"window.panel", Json::array(), "params must be an object"},
      {"window.panel", Json{{"panel", "nosuch"}}, "unknown panel"},
      {"window.panel", Json{{"panel", "color"}, {"toggle", "yes"}}, "invalid parameters for `window.panel`: `toggle` must be true or false"},
      {"window.panel.move", Json{{"panel", "color"}, {"anchor", "layers"}, {"group", 1}},
       "invalid parameters for `window.panel.move`: `group` must be true or false"},
      {"window.dock", Json{{"panels", true}}, "invalid parameters for `window.dock`: unknown parameter `panels`; the command takes no parameters"},
      {"window.panel.float", Json{{"panel", "color"}, {"x", nullptr}, {"y", "1e999"}}, "panel position must be finite"},
      {"window.panel.dock", Json{{"panel", "color"}, {"zone", "left"}},
       "zone needs an anchor: dock beside a panel with anchor, or in a new dock column with side (Start or End)"},
      {"window.panel.float", Json{{"panel", "color"}, {"icon", true}}, "icon docks a panel in the icon column: use window.panel.dock"},
      {"window.panel.dock", Json{{"panel", "color"}, {"onto", "stroke"}, {"anchor", "layers"}},
       "onto, above, below, icon and a column place take no anchor, side, zone or before"},
      {"window.panel.float", Json{{"panel", "color"}, {"onto", "stroke"}, {"x", 3}},
       "onto, above, below, icon and a column place take no x, y, width or height"},
      {"window.panel.float", Json{{"panel", "color"}, {"column", true}, {"onto", "stroke"}},
       "column: true floats the whole column and takes no onto, above or below"},
      {"window.panel.dock", Json{{"panel", "color"}, {"onto", "stroke"}, {"below", "layers"}},
       "give only one of onto, above, below, icon and a column place"},
      {"window.panel.dock", Json{{"panel", "color"}, {"column", 0}}, "column must be true or a number from 1"},
      {"window.panel.dock", Json{{"panel", "color"}, {"icon", "yes"}}, "icon must be true or false"},
      {"window.panel.collapse", Json{{"panel", "color"}, {"collapsed", 1}}, "collapsed must be true or false"},
      {"window.workspace", Json{{"name", ""}}, "workspace name can't be empty"},
      {"window.workspace.new", Json{{"name", "   "}}, "workspace name can't be empty"},
      {"window.newWindow", Json::object(), "Move Panel to New Window is not available: floating panels stay in the main window"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error("command", Json{{"id", c.id}, {"params", c.params}}), c.message) << c.id << " " << c.params.dump();
  // An unknown name is answered with the names of the built-in workspaces.
  EXPECT_EQ(error("command", Json{{"id", "window.workspace"}, {"params", {{"name", "Nope"}}}}),
            "unknown workspace (one of Essentials, Essentials Classic, Automation, Painting, Printing and Proofing, "
            "Tracing, Typography, Touch)");
}

// Null is the same as leaving a parameter out; a wrong type is refused before the command runs, and
// a command that fails leaves every panel where it was.
TEST_F(AppTest, WindowCommandsTakeNullAsLeftOutAndRefuseWrongTypes) {
  // The layout is recorded before the failing commands so it can be compared after them.
  const Json layout = ok("ui.docking")["layout"];
  EXPECT_EQ(error("command", Json{{"id", "window.panel.move"}, {"params", {{"panel", "stroke"}, {"anchor", "color"}, {"zone", 5}}}}),
            "invalid parameters for `window.panel.move`: `zone` must be text");
  // A MoveFloating action with a null window fails, and the layout afterwards must equal the
  // snapshot.
  const std::string broken = error("command", Json{{"id", "window.panel.layout"},
                                                    {"params", {{"action", {{"type", "MoveFloating"}, {"window", nullptr}}}}}});
  EXPECT_NE(broken, "(succeeded)");
  EXPECT_EQ(ok("ui.docking")["layout"], layout);
  // A null x counts as left out, so this float succeeds.
  command("window.panel.float", Json{{"panel", "stroke"}, {"x", nullptr}});
  // "tools" names the toolbar.
  EXPECT_EQ(command("window.panel", Json{{"panel", "Tools"}, {"toggle", true}})["shown"], false);
  // The capitalised "Tools" toggled the toolbar off. Without toggle, the same command shows it
  // again.
  EXPECT_FALSE(ok("ui.inspect")["toolbar"].get<bool>());
  EXPECT_EQ(command("window.panel", Json{{"panel", "tools"}})["shown"], true);
  // Null column and icon leave a plain dock, after which "stroke" appears in the docked layout
  // again.
  command("window.panel.dock", Json{{"panel", "stroke"}, {"column", nullptr}, {"icon", nullptr}});
  EXPECT_TRUE(ok("ui.docking")["layout"].dump().find("\"stroke\"") != std::string::npos);
}

TEST_F(AppTest, PanelsComeBackWhereTheyWere) {
  // where() reports a panel as side/column/group/index among docked columns, as floating/window
  // index among floating windows, or as "hidden". Docked places are searched first.
  auto where = [&](const char* panel) {
    Json layout = ok("ui.docking")["layout"];
    for (const char* side : {"Start", "End"})
      for (std::size_t c = 0; c < layout[side].size(); ++c)
        for (std::size_t g = 0; g < layout[side][c]["groups"].size(); ++g) {
          const Json& ps = layout[side][c]["groups"][g]["panels"];
          for (std::size_t i = 0; i < ps.size(); ++i)
            if (ps[i] == panel) return std::string(side) + "/" + std::to_string(c) + "/" + std::to_string(g) + "/" + std::to_string(i);
        }
    for (std::size_t w = 0; w < layout["floating"].size(); ++w)
      for (const auto& p : layout["floating"][w]["group"]["panels"])
        if (p == panel) return "floating/" + std::to_string(w);
    return std::string("hidden");
  };
  const std::string home = where("gradient");
  // Closing by the label "Gradient" hides the panel whose id is "gradient".
  command("window.panel.close", Json{{"panel", "Gradient"}});  // by its label
  EXPECT_EQ(where("gradient"), "hidden");
  // Docking with no place given returns a closed panel to where it was, and later a floated one
  // too.
  command("window.panel.dock", Json{{"panel", "gradient"}});
  EXPECT_EQ(where("gradient"), home);
  command("window.panel.float", Json{{"panel", "gradient"}, {"x", 300}, {"y", 200}});
  EXPECT_EQ(where("gradient"), "floating/0");
  command("window.panel.dock", Json{{"panel", "gradient"}});
  EXPECT_EQ(where("gradient"), home);
  // Beside an anchor: a group of its own below the Layers group.
  command("window.panel.move", Json{{"panel", "gradient"}, {"anchor", "layers"}, {"zone", "bottom"}});
  // The zone "bottom" beside Layers makes a new group at index 1 of End column 0, with gradient as
  // its only panel.
  EXPECT_EQ(where("gradient"), "End/0/1/0");
}

TEST_F(AppTest, SwitchingWorkspacesKeepsChangesUntilReset) {
  // Closing Layers changes Essentials. The change is kept while Painting is shown and comes back
  // with Essentials; only reset drops it.
  command("window.panel.close", Json{{"panel", "layers"}});
  command("window.workspace", Json{{"name", "Painting"}});
  EXPECT_EQ(ok("ui.inspect")["workspace"], "Painting");
  command("window.workspace", Json{{"name", "Essentials"}});
  EXPECT_EQ(ok("ui.inspect")["docking_hidden"].size(), 1u);  // the change came back
  command("window.workspace.reset");
  EXPECT_EQ(ok("ui.inspect")["docking_hidden"].size(), 0u);
  // A saved one of the user's own, renamed and deleted.
  command("window.workspace.new", Json{{"name", "Mine"}});
  // Workspaces are created and renamed by name, and the renamed one is listed last.
  command("window.workspace.rename", Json{{"name", "Mine"}, {"to", "Ours"}});
  EXPECT_EQ(command("window.workspace.list").back(), "Ours");
  // Built-in workspaces refuse deletion with a message.
  EXPECT_EQ(error("command", Json{{"id", "window.workspace.delete"}, {"params", {{"name", "Essentials"}}}}),
            "built-in workspaces can't be deleted");
  command("window.workspace.delete", Json{{"name", "Ours"}});
  // After "Ours" is deleted, Essentials is the workspace reported.
  EXPECT_EQ(ok("ui.inspect")["workspace"], "Essentials");
}

// Save in the page is a download: it says so, and the document is no longer modified.
TEST_F(AppTest, SavingByDownloadClearsTheModifiedMark) {
  ok("engine.execute", Json{{"command", "file.new"}});
  command("shape.rectangle", Json{{"x", 1}, {"y", 1}, {"width", 5}, {"height", 5}});
  // The rectangle marks the document as modified.
  EXPECT_TRUE(command("document.inspect")["dirty"].get<bool>());
  // In the page, file.save downloads through the host; that single download clears the modified
  // mark and sets the status.
  command("file.save");
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_FALSE(command("document.inspect")["dirty"].get<bool>());
  EXPECT_EQ(ok("ui.inspect")["status"], "Saved \xE2\x80\x9CUntitled-1.figuresmith\xE2\x80\x9D");
  // With nothing modified, quitting opens no dialog.
  command("app.quit");  // nothing to ask about
  EXPECT_TRUE(ok("ui.inspect")["dialog"].is_null());
}

TEST_F(AppTest, QuittingAsksAboutEachModifiedDocument) {
  ok("engine.execute", Json{{"command", "file.new"}});
  ok("engine.execute", Json{{"command", "shape.rectangle"}, {"params", {{"x", 1}, {"y", 1}, {"width", 5}, {"height", 5}}}});
  ok("engine.execute", Json{{"command", "file.new"}, {"params", {{"name", "Second"}}}});
  ok("engine.execute", Json{{"command", "shape.rectangle"}, {"params", {{"x", 1}, {"y", 1}, {"width", 5}, {"height", 5}}}});
  // Both documents are modified, so app.quit asks about Untitled-1 first and waits.
  ok("app.quit");
  Json dialog = ok("ui.inspect")["dialog"];
  ASSERT_TRUE(dialog.is_object());
  EXPECT_EQ(dialog["fields"]["message"], "Do you want to save the changes you made to \xE2\x80\x9CUntitled-1\xE2\x80\x9D?");
  EXPECT_EQ(dialog["fields"]["detail"], "Your changes will be lost if you don't save them.");
  // Cancel abandons the quit: both documents stay, and the host's quit is never called.
  ok("ui.dialog.cancel");
  EXPECT_EQ(ok("ui.inspect")["documents"].size(), 2u);
  EXPECT_FALSE(host.quit_called);
  ok("app.quit");
  // Save downloads the first document under its name with the .figuresmith ending, and the dialog
  // moves on to the second.
  ok("ui.dialog.confirm", Json{{"button", "Save"}});  // downloads the first, then asks about the second
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0].first, "Untitled-1.figuresmith");
  // Don't Save for the last document lets the quit finish: the host's quit is called and no
  // documents remain.
  ok("ui.dialog.confirm", Json{{"button", "Don't Save"}});
  EXPECT_TRUE(host.quit_called);
  EXPECT_EQ(ok("ui.inspect")["documents"].size(), 0u);
}

// Closing from the menu or with Cmd+W asks about unsaved changes as quitting does; a script's own
// file.close is not asked about.
TEST_F(AppTest, ClosingFromTheMenuOrTheKeyAsksAboutUnsavedChanges) {
  // Each way of closing is tried on a fresh modified document. After Cancel the document is still
  // open, and the script's file.close then closes it without asking, leaving none for the next
  // pass.
  for (const Json& how : {Json{{"menu", "file.close"}}, Json{{"menu", "file.closeAll"}}, Json{{"key", "Cmd+W"}}}) {
    ok("engine.execute", Json{{"command", "file.new"}});
    ok("engine.execute", Json{{"command", "shape.rectangle"}, {"params", {{"x", 1}, {"y", 1}, {"width", 5}, {"height", 5}}}});
    if (how.contains("menu")) ok("ui.menu.invoke", Json{{"id", how["menu"]}});
    else ok("ui.key", Json{{"key", how["key"]}});
    const Json dialog = ok("ui.inspect")["dialog"];
    ASSERT_TRUE(dialog.is_object()) << how;
    EXPECT_EQ(dialog["kind"], "unsavedChanges") << how;
    ok("ui.dialog.cancel");
    EXPECT_EQ(ok("ui.inspect")["documents"].size(), 1u) << how;
    ok("engine.execute", Json{{"command", "file.close"}});
    EXPECT_EQ(ok("ui.inspect")["documents"].size(), 0u) << how;
  }
}

TEST_F(AppTest, ScreenshotsComeFromThePresentedFrame) {
  // The host's frame, 1200 × 800 with every byte 0x30, comes back base64-encoded under "$bytes".
  // Bytes 1 to 3 of a PNG file spell "PNG".
  auto shot = ok("ui.screenshot");
  auto png = format::base64::decode(shot["$bytes"].get<std::string>());
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png->substr(1, 3), "PNG");
  host.presented = false;
  // Without a presented frame, the request fails with a message pointing to ui.render.
  EXPECT_EQ(error("ui.screenshot"),
            "no frame was presented (screen locked, window minimized or fully covered); ui.render still renders the artboard");
}

TEST_F(AppTest, CanvasUploadsOnlyWhatChanged) {
  ok("engine.execute", Json{{"command", "file.new"}});
  auto rect = ok("engine.execute", Json{{"command", "shape.rectangle"}, {"params", {{"x", 100}, {"y", 100}, {"width", 80}, {"height", 60}}}});
  frame();
  const int whole = host.whole_uploads;
  // Drawing the first document uploads the whole canvas at least once.
  EXPECT_GE(whole, 1);
  const int before = host.uploads;
  frame();
  // The host returns the same texture id for every upload, and an unchanged frame makes no upload
  // at all.
  EXPECT_EQ(host.uploads, before);  // nothing changed: the texture is reused
  // Moving the rectangle 10 pt uploads only a dirty rectangle narrower than 400 px, with no new
  // whole upload.
  ok("engine.execute", Json{{"command", "object.move"}, {"params", {{"ids", {rect["id"]}}, {"dx", 10}, {"dy", 0}}}});
  frame();
  EXPECT_EQ(host.whole_uploads, whole);
  EXPECT_FALSE(host.last_dirty.empty());
  EXPECT_LT(host.last_dirty.x1 - host.last_dirty.x0, 400);
}

TEST_F(AppTest, MenusReachEveryCommandAndRunThroughTheOnePath) {
  Json tree = ok("ui.menu.list");
  std::set<std::string> ids;
  // walk recurses into entries that have "items" and collects the ids of the leaf entries.
  std::function<void(const Json&)> walk = [&](const Json& items) {
    for (const auto& it : items) {
      if (it.contains("items")) walk(it["items"]);
      else ids.insert(it["id"].get<std::string>());
    }
  };
  walk(tree);
  // Every catalogue command not marked app must be reachable from some menu.
  for (const auto& cmd : engine::Catalogue::get().commands())
    if (!cmd.app) EXPECT_TRUE(ids.count(cmd.id)) << cmd.id;
  // Invoking by path goes through the same checks, so Zoom In needs a document.
  EXPECT_EQ(error("ui.menu.invoke", Json{{"path", {"View", "Zoom In"}}}), "no document");
  // A path names each menu label in turn, down to the item.
  ok("ui.menu.invoke", Json{{"path", {"Window", "Workspace", "Painting"}}});
  EXPECT_EQ(ok("ui.inspect")["workspace"], "Painting");
  ok("ui.menu.invoke", Json{{"path", {"File", "New Without Dialog"}}});
  EXPECT_EQ(ok("ui.inspect")["documents"].size(), 1u);
}

TEST_F(AppTest, DroppedFilesOpenInOrderAndBadOnesSaySo) {
  ok("engine.execute", Json{{"command", "file.new"}, {"params", {{"name", "Saved"}}}});
  // app.save downloads the document; document.save returns the same document's bytes as base64,
  // ready to reopen.
  ok("app.save");
  ASSERT_EQ(host.downloads.size(), 1u);
  auto saved = ok("engine.execute", Json{{"command", "document.save"}});
  auto bytes = format::base64::decode(saved["dataBase64"].get<std::string>());
  // open_file only queues the bytes, and both files are handled in the next frame.
  app->open_file("Saved.figuresmith", std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  app->open_file("broken.figuresmith", std::vector<std::uint8_t>{0x1f, 0x8b, 0, 1, 2});
  frame();
  Json ui = ok("ui.inspect");
  // The good file opens beside the document already open, making two. The broken one adds nothing,
  // and the status names it.
  EXPECT_EQ(ui["documents"].size(), 2u);
  EXPECT_NE(ui["status"].get<std::string>().find("broken.figuresmith"), std::string::npos);
}

}  // namespace
}  // namespace pellix::ui

namespace pellix::ui {
namespace {

TEST_F(AppTest, WheelPansAndCtrlWheelOrPinchZoomsAboutThePointer) {
  ok("engine.execute", Json{{"command", "file.new"}});
  frame();
  // canvas is [x, y, width, height] in window points.
  const Json canvas = ok("ui.inspect")["canvas"];
  // Whole points: the toolkit floors pointer positions.
  const double x = std::floor(canvas[0].get<double>() + canvas[2].get<double>() * 0.3),
               y = std::floor(canvas[1].get<double>() + canvas[3].get<double>() * 0.6);
  auto view = [&] { return ok("ui.inspect"); };
  const Json before = view();
  ok("ui.wheel", Json{{"x", x}, {"y", y}, {"dx", 0}, {"dy", 100}});  // one notch down: the view moves down
  const Json panned = view();
  EXPECT_EQ(panned["zoom"], before["zoom"]);
  // The wheel pans without zooming; one notch down raises the centre's y.
  EXPECT_GT(panned["center"][1].get<double>(), before["center"][1].get<double>());
  // The document point under the pointer stays under it while zooming.
  auto under = [&](const Json& v) {
    // under() finds the document point below (x, y): the centre plus the pointer's offset from the
    // canvas middle, divided by the zoom.
    const double z = v["zoom"].get<double>();
    return std::pair(v["center"][0].get<double>() + (x - canvas[0].get<double>() - canvas[2].get<double>() / 2) / z,
                     v["center"][1].get<double>() + (y - canvas[1].get<double>() - canvas[3].get<double>() / 2) / z);
  };
  // Ctrl with the wheel rolled up zooms in by a factor of 1.2, and the document point under the
  // pointer must not move.
  ok("ui.wheel", Json{{"x", x}, {"y", y}, {"dy", -100}, {"ctrl", true}});
  const Json zoomed = view();
  EXPECT_NEAR(zoomed["zoom"].get<double>(), panned["zoom"].get<double>() * 1.2, 1e-9);
  EXPECT_NEAR(under(zoomed).first, under(panned).first, 1e-6);
  EXPECT_NEAR(under(zoomed).second, under(panned).second, 1e-6);
  // A pinch scale of 2 doubles the zoom about the same pointer position.
  app->pinch(2, x, y);
  const Json pinched = view();
  EXPECT_NEAR(pinched["zoom"].get<double>(), zoomed["zoom"].get<double>() * 2, 1e-9);
  EXPECT_NEAR(under(pinched).first, under(zoomed).first, 1e-6);
}

}  // namespace
}  // namespace pellix::ui

namespace pellix::ui {
namespace {

TEST_F(AppTest, DockingActionsAndFloatingPlacesRearrangeTheLayout) {
  auto layout = [&] { return ok("ui.docking")["layout"]; };
  auto act = [&](Json action) { return command("window.panel.layout", Json{{"action", std::move(action)}}); };
  // MovePanel puts gradient at index 1 of the first group in End column 0, just after properties.
  act(Json{{"type", "MovePanel"}, {"panel", "gradient"}, {"side", "End"}, {"column", 0}, {"group", 0}, {"index", 1}});
  EXPECT_EQ(layout()["End"][0]["groups"][0]["panels"], (Json{"properties", "gradient", "layers", "libraries"}));
  // CloseOthers leaves layers alone in its group and hides the three other panels.
  act(Json{{"type", "CloseOthers"}, {"panel", "layers"}});
  EXPECT_EQ(layout()["End"][0]["groups"][0]["panels"], Json{"layers"});
  EXPECT_EQ(ok("ui.inspect")["docking_hidden"].size(), 3u);
  // Moving End column 1 to position 0 brings the icon column to the edge.
  act(Json{{"type", "MoveColumn"}, {"side", "End"}, {"column", 1}, {"to", 0}});
  EXPECT_TRUE(layout()["End"][0].value("iconic", false));  // the icon column is at the edge now
  // MoveGroup moves layers' whole group to Start column 0.
  act(Json{{"type", "MoveGroup"}, {"panel", "layers"}, {"side", "Start"}, {"column", 0}});
  EXPECT_EQ(layout()["Start"][0]["groups"][0]["panels"], Json{"layers"});
  EXPECT_EQ(error("command", Json{{"id", "window.panel.layout"}, {"params", {{"action", {{"type", "SetNative"}, {"panel", "layers"}}}}}}),
            "Move Panel to New Window is not available: floating panels stay in the main window");
  EXPECT_EQ(error("command", Json{{"id", "window.panel.layout"}, {"params", {{"action", {{"type", "Wiggle"}}}}}}),
            "unknown docking action `Wiggle`");
  // Floating: a window below another, and a whole column floated as stacked windows.
  command("window.panel.float", Json{{"panel", "stroke"}, {"x", 300}, {"y", 100}});
  // Floating transparency below stroke keeps stroke's x and places the new window under stroke's
  // bottom edge.
  Json r = command("window.panel.float", Json{{"panel", "transparency"}, {"below", "stroke"}});
  Json fl = r["layout"]["floating"];
  ASSERT_EQ(fl.size(), 2u);
  EXPECT_EQ(fl[1]["x"], fl[0]["x"]);
  EXPECT_GT(fl[1]["y"].get<double>(), fl[0]["y"].get<double>() + fl[0]["height"].get<double>());
  // End column 0 is now the icon column. Floating that whole column makes one window per group,
  // added to the two windows already floating.
  const std::size_t icon_groups = layout()["End"][0]["groups"].size();
  r = command("window.panel.float", Json{{"panel", "color"}, {"column", true}});
  EXPECT_EQ(r["floating"].size(), icon_groups);
  EXPECT_EQ(r["layout"]["floating"].size(), 2 + icon_groups);
}


TEST_F(AppTest, ChoosingToolsAndKeepingTheirOptions) {
  // A tool that isn't built can still be selected; it reports built as false and says so in the
  // status.
  const Json pen = command("tool.select", Json{{"tool", "pen"}});
  EXPECT_EQ(pen["built"], false);
  EXPECT_EQ(pen["message"], "The Pen Tool isn't built yet");
  EXPECT_EQ(ok("ui.inspect")["status"], "The Pen Tool isn't built yet");
  EXPECT_EQ(command("tool.select", Json{{"tool", "star"}})["built"], true);
  EXPECT_EQ(error("command", Json{{"id", "tool.select"}, {"params", {{"tool", "nope"}}}}), "unknown tool `nope`");
  // Options are kept per tool, for the active one by default, and read back with {}.
  command("tool.setOption", Json{{"key", "points"}, {"value", 7}});
  // With no tool named, key and value go to the active tool, star; polygon's values are set by
  // naming it.
  command("tool.setOption", Json{{"tool", "polygon"}, {"values", {{"sides", 8}}}});
  command("tool.select", Json{{"tool", "selection"}});
  // After switching to Selection, each tool's options are read back unchanged by giving only its
  // name.
  EXPECT_EQ(command("tool.setOption", Json{{"tool", "star"}})["options"], (Json{{"points", 7}}));
  EXPECT_EQ(command("tool.setOption", Json{{"tool", "polygon"}})["options"]["sides"], 8);
  // A key with no value is refused.
  EXPECT_EQ(error("command", Json{{"id", "tool.setOption"}, {"params", {{"key", "x"}}}}), "give `value` with `key`");
  // Every tool of the list is listed, with the built ones marked.
  const Json list = ok("ui.tool.list");
  std::size_t built = 0;
  for (const auto& t : list) built += t["built"].get<bool>() ? 1 : 0;
  EXPECT_GE(list.size(), 90u);
  EXPECT_GE(built, 14u);
  // Double-clicking a tool opens its options with the command they go to, whose schema types the
  // fields; OK keeps them. The toolbar works once a document is open.
  command("file.new");
  // The toolbar's tool regions exist only once a document is open.
  command("tool.select", Json{{"tool", "star"}});
  frame();
  const Json regions = ok("ui.docking")["regions"];
  ASSERT_TRUE(regions.contains("tool:star"));
  const Json s = regions["tool:star"];
  // A double click 8 points inside the star button's top-left corner.
  ok("ui.click", Json{{"x", s[0].get<double>() + 8}, {"y", s[1].get<double>() + 8}, {"double", true}});
  const Json dialog = ok("ui.inspect")["dialog"];
  ASSERT_TRUE(dialog.is_object());
  EXPECT_EQ(dialog["kind"], "toolOptions");
  EXPECT_EQ(dialog["command"], "shape.star");
  // The dialog takes its fields from the kept options, and OK keeps 7.
  EXPECT_EQ(dialog["fields"]["points"], 7);
  ok("ui.dialog.confirm");
  EXPECT_EQ(command("tool.setOption", Json{{"tool", "star"}})["options"]["points"], 7);
}

TEST_F(AppTest, DraggingWithTheRectangleToolDrawsOneUndoableShape) {
  command("file.new", Json{{"width", 600}, {"height", 400}});
  frame();
  const Json ui = ok("ui.inspect");
  // Document points are turned into window points with the canvas transform from the last frame.
  const auto [x0, y0] = to_window(ui, 100, 100);
  const auto [x1, y1] = to_window(ui, 300, 220);
  // The "tool" parameter chooses the Rectangle tool for this drag.
  ok("ui.drag", Json{{"x", x0}, {"y", y0}, {"toX", x1}, {"toY", y1}, {"tool", "rectangle"}});
  const Json d = command("document.inspect");
  ASSERT_EQ(d["selection"].size(), 1u);
  // The drag makes one undo step named "Rectangle" and selects the new shape.
  EXPECT_EQ(d["history"]["undo"].back(), "Rectangle");
  const Json n = command("document.node", Json{{"id", d["selection"][0]}});
  const Json& a = n["node"]["kind"]["path"]["subpaths"][0]["anchors"];
  ASSERT_EQ(a.size(), 4u);
  // The toolkit floors pointer positions, so the corners land within a window point's worth.
  const double tol = 1.5 / ui["zoom"].get<double>();
  // Anchors 0 and 2 are opposite corners: the press point and the release point.
  EXPECT_NEAR(a[0]["p"][0].get<double>(), 100, tol);
  EXPECT_NEAR(a[0]["p"][1].get<double>(), 100, tol);
  EXPECT_NEAR(a[2]["p"][0].get<double>(), 300, tol);
  EXPECT_NEAR(a[2]["p"][1].get<double>(), 220, tol);
  // A click (no drag) asks for the size instead; Cancel draws nothing.
  ok("ui.click", Json{{"x", x0}, {"y", y0}});
  // A click without a drag opens the Rectangle tool's size dialog.
  EXPECT_EQ(ok("ui.inspect")["dialog"]["kind"], "tool");
  ok("ui.dialog.cancel");
  // Cancelling adds no undo step.
  EXPECT_EQ(command("document.inspect")["history"]["undo"].size(), d["history"]["undo"].size());
  // One undo removes the dragged rectangle, which empties the selection.
  command("edit.undo");
  EXPECT_TRUE(command("document.inspect")["selection"].empty());
}


TEST_F(DialogFieldTest, ToolDialogFieldsKeepToTheirCommandsRange) {
  command("file.new", Json{{"width", 600}, {"height", 400}});
  frame();
  struct Case {
    const char* tool;
    const char* field;
    const char* typed;
    Json kept;
  };
  const Case cases[] = {
      {"polygon", "sides", "1", 3},          // an integer below the range: its minimum
      {"polygon", "sides", "5000", 1000},    // above: its maximum
      {"star", "points", "12", 12},          // inside: as typed
      {"arc", "slope", "500", 100.0},        // a number
      {"arc", "slope", "-40", -40.0},
      {"flare", "opacity", "-20", 0.0},      // a percentage
      {"flare", "direction", "1e999", 45.0}, // beyond any number: what it held stays
      {"lineSegment", "length", "-5", -5.0}, // not a parameter of the command: no range to keep to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.field + " " + c.typed);
    // Each case opens the tool's dialog with a canvas click, types into one field, and reads back
    // what the field kept before cancelling.
    open_tool_dialog(c.tool);
    type_into(std::string("dialog:") + c.field, c.typed);
    // Out-of-range values are held at the bound from the command's schema; 1e999 leaves the
    // field's previous value in place.
    EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"][c.field], c.kept);
    ok("ui.dialog.cancel");
  }
  // What was kept is what OK draws with.
  open_tool_dialog("polygon");
  // Two sides are held at 3, and OK draws a polygon with 3 anchors.
  type_into("dialog:sides", "2");
  ok("ui.dialog.confirm");
  const Json d = command("document.inspect");
  ASSERT_EQ(d["selection"].size(), 1u);
  const Json n = command("document.node", Json{{"id", d["selection"][0]}});
  EXPECT_EQ(n["node"]["kind"]["path"]["subpaths"][0]["anchors"].size(), 3u);
}

TEST_F(DialogFieldTest, AnEnumFieldOffersTheCommandsChoices) {
  command("file.new");
  frame();
  open_tool_dialog("arc");
  // The arc's baseAlong field starts at "x".
  EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["baseAlong"], "x");
  // Clicking the field opens its choices, each one a region named after the field and the choice.
  click("dialog:baseAlong");
  click("dialog:baseAlong:y");
  EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["baseAlong"], "y");
}

TEST_F(DialogFieldTest, NewDocumentArtboardsKeepToTheRangeOfFileNew) {
  command("file.newDialog");
  frame();
  type_into("dialog:artboards", "5000");
  // 5000 and 0 are held at 1000 and 1, the bounds of file.new's artboards; then 3 makes three
  // artboards.
  EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["artboards"], 1000);
  type_into("dialog:artboards", "0");
  EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["artboards"], 1);
  type_into("dialog:artboards", "3");
  ok("ui.dialog.confirm");
  EXPECT_EQ(ok("document.inspect")["artboards"].size(), 3u);
}

TEST_F(DialogFieldTest, PropertiesStrokeWeightKeepsToTheRangeOfStrokeSet) {
  command("file.new");
  command("shape.rectangle", Json{{"x", 10}, {"y", 10}, {"width", 50}, {"height", 40}});
  frame();
  const Json id = command("document.inspect")["selection"][0];
  type_into("properties:strokeWidth", "-3");
  // The Properties stroke field takes -3, and Enter commits one Stroke step with the weight held
  // at the minimum, 0.
  ok("ui.key", Json{{"key", "Enter"}});
  EXPECT_EQ(command("document.inspect")["history"]["undo"].back(), "Stroke");
  // The weight typed below the schema's minimum is sent as the minimum.
  const Json items = command("document.node", Json{{"id", id}})["node"]["appearance"]["items"];
  // The appearance has two items, and the second is the stroke.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["kind"], "stroke");
  EXPECT_EQ(items[1]["width"], 0.0);
}

}  // namespace
}  // namespace pellix::ui
