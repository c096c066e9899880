/*
 * Checks the command catalogue that `Catalogue::get()` returns: how many engine commands and
 * effects it holds and in what order, that no id appears twice, the shortcuts, and the application
 * commands that act only when a window is attached. It also checks the suggestions offered for
 * mistyped command and parameter names, and how parameter lists are read. The executor tests go
 * through a `Session` and the `test::ok`/`test::err` helpers, so failures are compared as exact
 * message strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;

// Engine commands are the records whose `app` flag is false; application commands are left out of
// these counts.
TEST(Catalogue, HoldsEveryCommandAndEffectInOrder) {
  const Catalogue& c = Catalogue::get();
  std::vector<const CommandRecord*> engine;
  for (const auto& cmd : c.commands())
    if (!cmd.app) engine.push_back(&cmd);
  ASSERT_EQ(engine.size(), 877u);
  std::map<std::string, int> families;
  std::vector<std::string> order;
  for (const CommandRecord* p : engine) {
    const CommandRecord& cmd = *p;
    // The post-increment is zero only the first time a family is seen, so `order` holds each
    // family once, in the order it first appears; `is_sorted` then checks that those first
    // appearances run in ascending order.
    if (families[cmd.family]++ == 0) order.push_back(cmd.family);
    EXPECT_FALSE(cmd.title.empty()) << cmd.id;
    // `rfind("{", 0) == 0` is a prefix test: every schema must begin with a brace.
    EXPECT_TRUE(cmd.params.rfind("{", 0) == 0) << cmd.id;
  }
  EXPECT_EQ(families.size(), 63u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(families["object"], 151);
  EXPECT_EQ(families["select"], 52);
  EXPECT_EQ(families["document"], 33);
  EXPECT_EQ(engine.front()->id, "action.batch");
  EXPECT_EQ(engine.back()->id, "webExport.presets.delete");
  ASSERT_EQ(c.effects().size(), 101u);
  EXPECT_EQ(c.effects().front().id, "threeD.revolve");
  EXPECT_EQ(c.effects().back().id, "pathfinder.trap");
  EXPECT_EQ(c.find("edit.undo")->shortcut, "Cmd+Z");
  EXPECT_EQ(c.find("edit.redo")->shortcut, "Cmd+Shift+Z");
}

// The application's commands share the catalogue, its schemas and the executor's checks; they run
// only where a window is there to act on.
TEST(Catalogue, ApplicationCommandsRunThroughTheExecutorOnlyWithAWindow) {
  const Catalogue& c = Catalogue::get();
  std::set<std::string> ids;
  std::size_t app = 0;
  for (const auto& cmd : c.commands()) {
    // `insert(...).second` is false for an id already in the set, so this catches duplicates among
    // engine and application commands together.
    EXPECT_TRUE(ids.insert(cmd.id).second) << cmd.id << " is in the catalogue twice";
    if (!cmd.app) continue;
    ++app;
    EXPECT_FALSE(cmd.modifies) << cmd.id;
  }
  EXPECT_GE(app, 60u);
  ASSERT_TRUE(c.find("window.dock") && c.find("window.dock")->app);
  EXPECT_EQ(c.find("window.dock")->shortcut, "Tab");

  // A fresh session has no `app` host, so the command is refused and the reason names the missing
  // window.
  Session s;
  EXPECT_EQ(test::err(s, "window.dock"),
            "command `window.dock` is not available right now: it acts on the editor's window, which this program doesn't have");
  // Without a window, the listing holds no application command.
  for (const Json& row : list_commands(s)) EXPECT_FALSE(c.find(row["id"].get<std::string>())->app) << row["id"];

  // The handler below uses `static_cast` to get back to `Window`, which holds only while `s.app`
  // points at this object.
  struct Window : AppHost {
    bool on = false;
  } window;
  s.app = &window;
  register_app_command("view.snapToPixel", [](AppHost& h, const Json& p) -> Result<Json> {
    auto& w = static_cast<Window&>(h);
    // When `on` is absent, `p.value("on", !w.on)` toggles the flag, so the first call turns false
    // into true.
    w.on = p.value("on", !w.on);
    return Json{{"on", w.on}};
  });
  EXPECT_EQ(test::ok(s, "view.snapToPixel", Json::object())["on"], true);
  EXPECT_EQ(test::err(s, "view.snapToPixel", {{"on", "yes"}}), "invalid parameters for `view.snapToPixel`: `on` must be true or false");
  // Only the start of the message is fixed here; the prefix check leaves whatever follows it
  // unchecked.
  EXPECT_EQ(test::err(s, "view.snapToPixel", {{"of", true}}).rfind("invalid parameters for `view.snapToPixel`: unknown parameter `of`", 0), 0u);
  EXPECT_TRUE(window.on);  // refused calls changed nothing
  // Once a window is attached, the refusal reason for `window.dock` becomes "not built yet",
  // because no handler was registered for it.
  EXPECT_EQ(test::err(s, "window.dock"), "command `window.dock` is not available right now: not built yet");
  bool listed = false;
  for (const Json& row : list_commands(s))
    if (row["id"] == "view.snapToPixel") listed = row["enabled"].get<bool>();
  EXPECT_TRUE(listed);
}

TEST(Catalogue, UnknownIdsGetASuggestionOnlyWithinTheThreshold) {
  const Catalogue& c = Catalogue::get();
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {
      {"object.mve", "unknown command `object.mve`; did you mean `object.move`?"},
      {"Object.move", "unknown command `Object.move`; did you mean `object.move`?"},
      {"edit.undoo", "unknown command `edit.undoo`; did you mean `edit.undo`?"},
      {"zz", "unknown command `zz`"},
      {"something.else.entirely", "unknown command `something.else.entirely`"},
  };
  // "Object.move" differs from "object.move" by a single byte, so it is within the threshold; "zz"
  // and the long id have no catalogue id close enough.
  for (const Case& k : cases) EXPECT_EQ(c.lookup(k.id).error().message, k.message);
}

TEST(Catalogue, SuggestionRule) {
  // Length 2: threshold 1, only ids within one edit; ties go to the byte-wise smaller id.
  EXPECT_EQ(suggest("ab", {"abc", "xbc", "a"}), "a");
  // "cd" is two edits away from "ab", above that id's threshold of 1.
  EXPECT_EQ(suggest("ab", {"cd"}), std::nullopt);
  EXPECT_EQ(suggest("abcdefghi", {"abcdefgxy", "abcdefgxz"}), "abcdefgxy");  // distance 2 ≤ 3
  EXPECT_EQ(suggest("abcdefghi", {"abcdefghijklm"}), std::nullopt);          // length differs by 4
  // The classic example: k→s, e→i and an added g make three edits.
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
}

TEST(Catalogue, ReadsParameterNames) {
  // `?` marks an optional name, `|` joins alternative names (both are collected), a colon starts
  // the type and parentheses hold a default; `…options as X` is recorded as an include, and the
  // text after the closing brace is ignored.
  auto l = parse_param_list("{ids?|id?, dx: pt, mode: \"set\"|\"add\", pt?: [x, y] (0, 0), …options as layer.new} text");
  ASSERT_TRUE(l.readable);
  EXPECT_EQ(l.names, (std::vector<std::string>{"ids", "id", "dx", "mode", "pt"}));
  EXPECT_EQ(l.includes, (std::vector<std::string>{"layer.new"}));
  EXPECT_FALSE(parse_param_list("no braces").readable);
  // An empty brace pair still counts as readable and yields no names.
  EXPECT_TRUE(parse_param_list("{} none").names.empty());
}

TEST(Catalogue, ValidatesParameterNames) {
  const Catalogue& c = Catalogue::get();
  // `unknown_parameter` returns no value when every name is accepted; `value_or("")` turns that
  // into an empty string.
  auto detail = [&](const char* id, Json p) { return c.unknown_parameter(*c.find(id), p).value_or(""); };
  EXPECT_EQ(detail("select.all", {{"x", 1}}), "unknown parameter `x`; the command takes no parameters");
  EXPECT_EQ(detail("shape.rectangle", {{"widt", 1}}), "unknown parameter `widt`; did you mean `width`?");
  // With no close match, the message lists every accepted name in schema order.
  EXPECT_EQ(detail("shape.rectangle", {{"colour", 1}}),
            "unknown parameter `colour`; the command takes: x, y, width, height, radius, rotation");
  // "…options as layer.new" brings layer.new's names in.
  EXPECT_EQ(detail("layer.newSublayer", {{"top", true}, {"name", "a"}}), "");
  EXPECT_TRUE(c.find("object.move")->selects_first);
  EXPECT_TRUE(c.find("object.move")->takes_ids);
}

TEST(Catalogue, UnbuiltCommandsSaySoHonestly) {
  Session s;
  EXPECT_EQ(test::err(s, "object.envelope.makeWithWarp"), "command `object.envelope.makeWithWarp` is not available right now: not built yet");
  Json list = list_commands(s);
  // The listing has one row per engine command, 877 in all, since this session has no window.
  ASSERT_EQ(list.size(), 877u);
  int built = 0;
  for (const Json& row : list) {
    if (row["id"] == "object.envelope.makeWithWarp") {
      EXPECT_FALSE(row["enabled"].get<bool>());
      EXPECT_EQ(row["disabled_reason"], "not built yet");
    }
    if (row["id"] == "file.new") {
      EXPECT_TRUE(row["enabled"].get<bool>());
    }
    if (row["id"] == "edit.undo") {
      // With no document open, undo reports that as its disabled reason.
      EXPECT_EQ(row["disabled_reason"], "no document open");
    }
    // `registration` returns null for an id that has no handler, so `built` counts the commands
    // that have one.
    built += registration(row["id"].get<std::string>()) != nullptr;
  }
  EXPECT_GE(built, 18);
}
