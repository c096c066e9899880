#include <gtest/gtest.h>

#include <map>

#include "engine/catalogue.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;

TEST(Catalogue, HoldsEveryCommandAndEffectInOrder) {
  const Catalogue& c = Catalogue::get();
  ASSERT_EQ(c.commands().size(), 877u);
  std::map<std::string, int> families;
  std::vector<std::string> order;
  for (const auto& cmd : c.commands()) {
    if (families[cmd.family]++ == 0) order.push_back(cmd.family);
    EXPECT_FALSE(cmd.title.empty()) << cmd.id;
    EXPECT_TRUE(cmd.params.rfind("{", 0) == 0) << cmd.id;
  }
  EXPECT_EQ(families.size(), 63u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(families["object"], 151);
  EXPECT_EQ(families["select"], 52);
  EXPECT_EQ(families["document"], 33);
  EXPECT_EQ(c.commands().front().id, "action.batch");
  EXPECT_EQ(c.commands().back().id, "webExport.presets.delete");
  ASSERT_EQ(c.effects().size(), 101u);
  EXPECT_EQ(c.effects().front().id, "threeD.revolve");
  EXPECT_EQ(c.effects().back().id, "pathfinder.trap");
  EXPECT_EQ(c.find("edit.undo")->shortcut, "Cmd+Z");
  EXPECT_EQ(c.find("edit.redo")->shortcut, "Cmd+Shift+Z");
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
  for (const Case& k : cases) EXPECT_EQ(c.lookup(k.id).error().message, k.message);
}

TEST(Catalogue, SuggestionRule) {
  // Length 2: threshold 1, only ids within one edit; ties go to the byte-wise smaller id.
  EXPECT_EQ(suggest("ab", {"abc", "xbc", "a"}), "a");
  EXPECT_EQ(suggest("ab", {"cd"}), std::nullopt);
  EXPECT_EQ(suggest("abcdefghi", {"abcdefgxy", "abcdefgxz"}), "abcdefgxy");  // distance 2 ≤ 3
  EXPECT_EQ(suggest("abcdefghi", {"abcdefghijklm"}), std::nullopt);          // length differs by 4
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
}

TEST(Catalogue, ReadsParameterNames) {
  auto l = parse_param_list("{ids?|id?, dx: pt, mode: \"set\"|\"add\", pt?: [x, y] (0, 0), …options as layer.new} text");
  ASSERT_TRUE(l.readable);
  EXPECT_EQ(l.names, (std::vector<std::string>{"ids", "id", "dx", "mode", "pt"}));
  EXPECT_EQ(l.includes, (std::vector<std::string>{"layer.new"}));
  EXPECT_FALSE(parse_param_list("no braces").readable);
  EXPECT_TRUE(parse_param_list("{} none").names.empty());
}

TEST(Catalogue, ValidatesParameterNames) {
  const Catalogue& c = Catalogue::get();
  auto detail = [&](const char* id, Json p) { return c.unknown_parameter(*c.find(id), p).value_or(""); };
  EXPECT_EQ(detail("select.all", {{"x", 1}}), "unknown parameter `x`; the command takes no parameters");
  EXPECT_EQ(detail("shape.rectangle", {{"widt", 1}}), "unknown parameter `widt`; did you mean `width`?");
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
      EXPECT_EQ(row["disabled_reason"], "no document open");
    }
    built += registration(row["id"].get<std::string>()) != nullptr;
  }
  EXPECT_GE(built, 18);
}
