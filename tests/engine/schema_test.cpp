/*
 * Checks the catalogue's parameter schemas from several sides. Each command's schema must name the
 * same parameters as its readable parameter text, keep its bounds and enum defaults consistent,
 * and survive a pass through write_schema and read_schema. check_params is called directly to show
 * its detail messages and the plain defaults it writes into `completed`. execute() must refuse bad
 * calls before any handler touches the document, and list_commands must hand scripts a JSON Schema
 * object for every command.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/catalogue.h"
#include "engine/schema.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;

// The schema and the parameter text people read name the same parameters.
TEST(Schema, AgreesWithEveryParameterText) {
  for (const CommandRecord& c : Catalogue::get().commands()) {
    // The text must parse. Its parameter names are then compared, in order, with the schema's own
    // list.
    ParamList text = parse_param_list(c.params);
    ASSERT_TRUE(text.readable) << c.id;
    std::vector<std::string> own;
    for (const ParamSpec& p : c.schema.params) own.push_back(p.name);
    EXPECT_EQ(own, text.names) << c.id;
    EXPECT_EQ(c.schema.includes, text.includes) << c.id;
    // `open` in the schema and `foreign_options` in the text must agree.
    EXPECT_EQ(c.schema.open, text.foreign_options) << c.id;
    for (const ParamSpec& p : c.schema.params) {
      if (p.min && p.max) EXPECT_LE(*p.min, *p.max) << c.id << " " << p.name;
      if (!p.def.is_null() && p.type == ParamType::Enum)
        EXPECT_NE(std::find(p.values.begin(), p.values.end(), p.def), p.values.end()) << c.id << " " << p.name;
      Json completed;
      // A default always passes its own parameter's check.
      if (!p.def.is_null() && !p.required) {
        CommandSchema one;
        one.params = {p};
        // `accepted` holds a pointer into `params`, so it is set only after `params` is filled.
        // Reassigning `params` afterwards would leave the pointer pointing at freed storage.
        one.accepted = {&one.params.front()};
        // check_params returns a violation only on failure, so an empty result means the default
        // passed.
        EXPECT_FALSE(check_params(one, Json{{p.name, p.def}}, completed).has_value()) << c.id << " " << p.name;
      }
    }
  }
}

TEST(Schema, ChecksTypesRangesAndRequiredNames) {
  const Catalogue& cat = Catalogue::get();
  // `sides` 4.5 gets the same range message as 2, so a fractional count is refused as out of
  // range. An empty call to artboard.delete is reported as one requirement covering both `index`
  // and `indices`.
  struct Case {
    const char* id;
    Json params;
    const char* detail;  // "" when the call passes
  } cases[] = {
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 5}}, ""},
      {"shape.polygon", {{"cy", 0}, {"radius", 5}}, "`cx` is required"},
      {"shape.polygon", {{"cx", "a"}, {"cy", 0}, {"radius", 5}}, "`cx` must be a finite number"},
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"sides", 2}}, "`sides` must be from 3 to 1000"},
      {"shape.polygon", {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"sides", 4.5}}, "`sides` must be from 3 to 1000"},
      {"object.align", {{"horizontal", "middle"}}, "`horizontal` must be one of left, center, right"},
      {"object.move", {{"dx", 1}, {"dy", 2}, {"copy", "yes"}}, "`copy` must be true or false"},
      {"object.scale", {{"sx", 50}, {"origin", {1}}}, "`origin` must be a point [x, y] of finite numbers"},
      {"stroke.set", {{"miterLimit", 0.5}}, "`miterLimit` must be from 1 to 500"},
      {"stroke.set", {{"width", -1}}, "`width` must not be negative"},
      {"guide.add", {{"vertical", true}, {"pos", 3}, {"artboard", -1}}, "`artboard` must be a non-negative integer"},
      {"select.set", {{"ids", 5}}, "`ids` must be a list of node ids"},
      {"artboard.delete", Json::object(), "`index` or `indices` is required"},
  };
  for (const Case& k : cases) {
    Json completed;
    // Every id listed here must be in the catalogue, because find()'s result is dereferenced
    // unchecked.
    auto v = check_params(cat.find(k.id)->schema, k.params, completed);
    EXPECT_EQ(v ? v->detail : "", k.detail) << k.id << " " << k.params.dump();
  }
}

// An explicit null counts as absent, so `rotation` null is completed to its default 0, just as the
// absent `sides` is completed to 6.
TEST(Schema, FillsPlainDefaultsAndLeavesTheRest) {
  Json completed;
  ASSERT_FALSE(check_params(Catalogue::get().find("shape.polygon")->schema,
                            {{"cx", 0}, {"cy", 0}, {"radius", 5}, {"rotation", nullptr}}, completed));
  EXPECT_EQ(completed["sides"], 6);
  EXPECT_EQ(completed["rotation"], 0);
  // A default that depends on another value ("radius1 × 0.5") is left to the handler.
  ASSERT_FALSE(check_params(Catalogue::get().find("shape.star")->schema, {{"cx", 0}, {"cy", 0}, {"radius1", 5}}, completed));
  EXPECT_FALSE(completed.contains("radius2"));
  EXPECT_EQ(completed["points"], 5);
}

// Writing, reading and writing again must give the same text. The comparison is on the written
// form, not on the schema structs.
TEST(Schema, ReadsBackWhatItWrites) {
  for (const CommandRecord& c : Catalogue::get().commands()) {
    CommandSchema again = read_schema(write_schema(c.schema));
    EXPECT_EQ(write_schema(again), write_schema(c.schema)) << c.id;
  }
}

// Every call is checked against the schema, whoever makes it, before the handler runs.
TEST(Schema, TheExecutorRefusesBeforeTheHandlerRuns) {
  Session s;
  test::ok(s, "file.new");
  // Taken before the rectangle is drawn, to show at the end that only `rect` changed the document.
  const auto before = s.active_document()->doc;
  const auto steps = s.active_document()->undo.size();
  // In the last case dx 1e308 is finite and passes, so the refusal rests on `copy` alone: 1 is not
  // taken as true.
  struct Case {
    const char* id;
    Json params;
    const char* message;
  } cases[] = {
      {"object.move", Json::object(), "invalid parameters for `object.move`: `dx` is required"},
      {"object.move", {{"dx", 1}}, "invalid parameters for `object.move`: `dy` is required"},
      {"object.move", {{"dx", 1}, {"dy", 1}, {"dz", 1}}, "invalid parameters for `object.move`: unknown parameter `dz`; did you mean `dx`?"},
      {"shape.rectangle", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", true}},
       "invalid parameters for `shape.rectangle`: `height` must be a finite number"},
      {"object.move", {{"dx", 1e308}, {"dy", 0}, {"copy", 1}}, "invalid parameters for `object.move`: `copy` must be true or false"},
  };
  // The rectangle adds one undo step and a new document pointer. Every refused call after it must
  // leave `with_rect` in place.
  test::rect(s);
  const auto with_rect = s.active_document()->doc;
  for (const Case& k : cases) {
    auto r = execute(s, k.id, k.params);
    ASSERT_FALSE(r.ok()) << k.id;
    EXPECT_EQ(r.error().message, k.message);
    EXPECT_EQ(s.active_document()->doc, with_rect);
  }
  EXPECT_NE(before, with_rect);
  // Only the rectangle's step is in the history; the refused calls added none.
  EXPECT_EQ(s.active_document()->undo.size(), steps + 1);
}

TEST(Schema, ScriptsGetJsonSchema) {
  Session s;
  Json list = list_commands(s);
  // Points into `list`, which must stay alive and unchanged while `move` is used.
  const Json* move = nullptr;
  for (const Json& row : list)
    if (row["id"] == "object.move") move = &row;
  ASSERT_NE(move, nullptr);
  const Json& p = (*move)["parameters"];
  EXPECT_EQ(p["type"], "object");
  // `required` lists dx and dy in order. `additionalProperties` false matches the executor's
  // refusal of unknown names such as `dz`.
  EXPECT_EQ(p["required"], Json::array({"dx", "dy"}));
  EXPECT_EQ(p["properties"]["ids"]["type"], "array");
  EXPECT_EQ(p["properties"]["copy"]["type"], "boolean");
  EXPECT_EQ(p["properties"]["objects"]["default"], true);
  EXPECT_EQ(p["additionalProperties"], false);
  // Every command's parameters form an object schema, including commands that take no parameters.
  for (const Json& row : list) {
    EXPECT_EQ(row["parameters"]["type"], "object") << row["id"];
  }
}
