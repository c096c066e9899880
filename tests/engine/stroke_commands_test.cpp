/*
 * Exercises the stroke command family end to end by sending command ids to a Session through the
 * `ok`/`err` helpers and reading the result back as wire JSON from `document.node`. Each test
 * opens a document with `file.new`, draws rectangles with `rect`, then edits their stroke item.
 * Undo checks keep a copy of the document handle taken before the edit and expect one `edit.undo`
 * to bring back a document equal to it. Refused calls must return the message and leave the
 * document unchanged.
 */
#include <gtest/gtest.h>

#include "engine/handlers.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Returns the node's appearance item list; for a freshly drawn rect the tests read index 1 as its
// stroke.
Json items_of(Session& s, NodeId id) {
  return ok(s, "document.node", {{"id", id}})["node"]["appearance"]["items"];
}

// Each case pairs a command id with camelCase parameters and the snake_case wire fields it must
// produce: integers come back as doubles and enum names capitalised. Named profiles expand into
// point lists of [position, side1, side2]; a flip mirrors them, so "taperStart" flipped gives the
// same points as "taperEnd".
TEST(StrokeCommands, SetWritesEveryStrokeField) {
  struct Case {
    std::string id;
    Json params;
    Json fields;  // the stroke item's wire fields that must follow
  };
  const std::vector<Case> cases = {
      {"stroke.set",
       {{"width", 3}, {"cap", "round"}, {"join", "bevel"}, {"miterLimit", 4}, {"align", "inside"}},
       {{"width", 3.0}, {"cap", "Round"}, {"join", "Bevel"}, {"miter_limit", 4.0}, {"align", "Inside"}}},
      {"stroke.set",
       {{"dash", {4, 2}}, {"dashOffset", 1}, {"alignDashes", true}},
       {{"dash", {{"pattern", {4.0, 2.0}}, {"offset", 1.0}, {"align_corners", true}}}}},
      {"stroke.setAdvanced",
       {{"startArrow", "Arrow"}, {"endArrow", "CircleOpen"}, {"arrowScale", {50, 150}}, {"arrowAlign", "tip"}},
       {{"start_arrow", "Arrow"}, {"end_arrow", "CircleOpen"}, {"arrow_scale", {50.0, 150.0}}, {"arrow_align", "Tip"}}},
      {"stroke.setAdvanced", {{"profile", "taperEnd"}}, {{"profile", {{"points", {{0.0, 1.0, 1.0}, {1.0, 0.0, 0.0}}}}}}},
      {"stroke.setAdvanced",
       {{"profile", "teardrop"}, {"flipProfile", true}},
       {{"profile", {{"points", {{0.0, 0.0, 0.0}, {0.75, 1.0, 1.0}, {1.0, 0.0, 0.0}}}}}}},
      {"stroke.widthProfile.set",
       {{"profile", "taperStart"}, {"flip", true}},
       {{"profile", {{"points", {{0.0, 1.0, 1.0}, {1.0, 0.0, 0.0}}}}}}},
      {"stroke.setAdvanced", {{"overprint", true}, {"gradientMode", "across"}}, {{"overprint", true}, {"gradient_mode", "Across"}}},
  };
  // Every case gets a fresh session so earlier edits can't leak into the next comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s), b = rect(s, 20);
    Json params = c.params;
    // Both rects are passed so the command must edit several objects and echo all their ids back.
    params["ids"] = {a, b};
    auto before = s.active_document()->doc;
    EXPECT_EQ(ok(s, c.id, params), Json({{"ids", {a, b}}}));
    for (NodeId id : {a, b}) {
      Json stroke = items_of(s, id)[1];
      for (const auto& [key, value] : c.fields.items()) EXPECT_EQ(stroke[key], value) << key;
    }
    // A single undo must revert the edit on both objects at once.
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(StrokeCommands, TheStrokeChosenAndDefaultsWrittenBack) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // With every appearance item removed, the next `stroke.set` has to create a stroke item rather
  // than edit one.
  ok(s, "appearance.clear");
  // A missing stroke is created, black and 1 pt.
  ok(s, "stroke.set", {{"cap", "square"}});
  EXPECT_EQ(items_of(s, a), Json::parse(R"([{"kind":"stroke","paint":{"type":"solid","color":{"model":"rgb","r":0.0,"g":0.0,"b":0.0}},"width":1.0,"cap":"Square"}])"));
  // Back to the defaults, nothing but paint and width is written.
  ok(s, "stroke.set", {{"cap", "butt"}, {"dash", {3}}});
  // An empty dash list clears the dash, and a `dashOffset` with no dash is not stored.
  ok(s, "stroke.setAdvanced", {{"dash", Json::array()}, {"dashOffset", 2}});
  // Three keys remain, kind, paint and width, so every field set back to its default was dropped
  // from the wire form.
  EXPECT_EQ(items_of(s, a)[0].size(), 3u);

  // Rows are now [old stroke, width-7 stroke, fill]; index 1 is the top stroke and index 2 the
  // fill.
  ok(s, "appearance.addStroke", {{"width", 7}});
  ok(s, "appearance.addFill");
  // The active row is the fill: the top stroke is edited; `item` or a stroke row picks another.
  ok(s, "stroke.set", {{"join", "round"}});
  EXPECT_EQ(items_of(s, a)[1]["join"], "Round");
  ok(s, "stroke.set", {{"item", 0}, {"join", "bevel"}});
  EXPECT_EQ(items_of(s, a)[0]["join"], "Bevel");
  // Once row 0 is the active item, `stroke.set` without `item` edits it.
  ok(s, "appearance.setActiveItem", {{"item", 0}});
  ok(s, "stroke.set", {{"width", 9}});
  EXPECT_EQ(items_of(s, a)[0]["width"], 9.0);
  // Row 2 is the fill, so naming it as the stroke to edit is refused.
  EXPECT_EQ(err(s, "stroke.set", {{"item", 2}, {"width", 1}}),
            "invalid parameters for `stroke.set`: `item` 2 is not a stroke item of object " + std::to_string(a));
}

TEST(StrokeCommands, WidthPointsEditTheProfile) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  using P = std::vector<std::vector<double>>;
  auto points = [](const Json& r) { return r["points"].get<P>(); };
  // A uniform stroke starts from its two end points; a new point takes the widths where it lands.
  EXPECT_EQ(points(ok(s, "stroke.widthPoint.set", {{"position", 0.5}, {"width", 3}})), P({{0, 1, 1}, {0.5, 3, 3}, {1, 1, 1}}));
  // Without `width`, the point takes the width interpolated where it lands: halfway between (0.5,
  // 3) and (1, 1) gives 2 on both sides.
  EXPECT_EQ(points(ok(s, "stroke.widthPoint.set", {{"position", 0.75}})), P({{0, 1, 1}, {0.5, 3, 3}, {0.75, 2, 2}, {1, 1, 1}}));
  // The point at index 2 (0.75) moves to 0.25, so the list is re-sorted and it becomes index 1;
  // only side2 changes, to 0, while side1 keeps 2.
  EXPECT_EQ(points(ok(s, "stroke.widthPoint.set", {{"index", 2}, {"position", 0.25}, {"side2", 0}})),
            P({{0, 1, 1}, {0.25, 2, 0}, {0.5, 3, 3}, {1, 1, 1}}));
  // Copying index 2 (0.5, 3, 3) to position 1 replaces the end point there, so the count stays
  // four.
  EXPECT_EQ(points(ok(s, "stroke.widthPoint.copy", {{"index", 2}, {"position", 1}})), P({{0, 1, 1}, {0.25, 2, 0}, {0.5, 3, 3}, {1, 3, 3}}));
  EXPECT_EQ(points(ok(s, "stroke.widthPoint.remove", {{"index", 1}})), P({{0, 1, 1}, {0.5, 3, 3}, {1, 3, 3}}));
  auto before = s.active_document()->doc;
  // This leaves two points, the minimum, so the next removal is refused without changing anything.
  ok(s, "stroke.widthPoint.remove", {{"id", a}, {"index", 0}});
  EXPECT_EQ(err(s, "stroke.widthPoint.remove", {{"index", 0}}), "a variable width keeps at least two width points");
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  // Each entry is missing a required field, out of range, mixes conflicting fields or names an
  // index or item that doesn't fit.
  const std::vector<Json> bad = {
      Json::object(),
      {{"position", 1.5}},
      {{"position", 0.5}, {"width", 1}, {"side1", 2}},
      {{"index", 9}, {"width", 1}},
      {{"item", 0}, {"position", 0.5}},
  };
  for (const Json& params : bad) {
    SCOPED_TRACE(params.dump());
    // `rfind(prefix, 0) == 0` checks only that the message starts with the parameter-error prefix.
    EXPECT_EQ(err(s, "stroke.widthPoint.set", params).rfind("invalid parameters for `stroke.widthPoint.set`: ", 0), 0u);
    EXPECT_EQ(s.active_document()->doc, before);
  }
  ok(s, "appearance.clear");
  // With no stroke at all the error names the object, not a parameter.
  EXPECT_EQ(err(s, "stroke.widthPoint.set", {{"position", 0.5}}), "object " + std::to_string(a) + " has no stroke");
}

TEST(StrokeCommands, SavedWidthProfilesBelongToTheSession) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // Lists the profiles by name and marks user-saved ones with "*".
  auto names = [&] {
    std::vector<std::string> out;
    const Json list = ok(s, "stroke.widthProfile.list");
    for (const Json& p : list["profiles"])
      out.push_back(p["name"].get<std::string>() + (p["builtIn"].get<bool>() ? "" : "*"));
    return out;
  };
  const std::vector<std::string> builtin = {"uniform", "lens", "taperStart", "taperEnd", "pinch", "teardrop", "wave"};
  EXPECT_EQ(names(), builtin);
  // A uniform stroke has no width points to save, so adding a profile is refused.
  EXPECT_EQ(err(s, "stroke.widthProfile.add", {{"name", "Mine"}}),
            "the stroke of object " + std::to_string(a) + " has a uniform width: there is no width profile to save");
  ok(s, "stroke.widthPoint.set", {{"position", 0.5}, {"width", 2}});
  // Saving profiles must add no undo steps: they belong to the session, not the document.
  const auto steps = s.active_document()->undo.size();
  EXPECT_EQ(ok(s, "stroke.widthProfile.add", {{"name", "Mine"}}), Json({{"name", "Mine"}}));
  // A repeated name gets " 2", and so does a name taken by a built-in profile such as "lens".
  EXPECT_EQ(ok(s, "stroke.widthProfile.add", {{"name", "Mine"}}), Json({{"name", "Mine 2"}}));
  EXPECT_EQ(ok(s, "stroke.widthProfile.add", {{"name", "lens"}}), Json({{"name", "lens 2"}}));
  EXPECT_EQ(s.active_document()->undo.size(), steps);
  auto all = builtin;
  all.insert(all.end(), {"Mine*", "Mine 2*", "lens 2*"});
  EXPECT_EQ(names(), all);

  // A saved profile applies like a built-in one, in any document.
  ok(s, "file.new");
  NodeId b = rect(s);
  ok(s, "stroke.widthProfile.set", {{"profile", "Mine 2"}});
  EXPECT_EQ(items_of(s, b)[1]["profile"]["points"], Json::parse("[[0.0,1.0,1.0],[0.5,2.0,2.0],[1.0,1.0,1.0]]"));
  ok(s, "stroke.widthProfile.set", {{"profile", "uniform"}});
  // Applying "uniform" removes the profile from the stroke's wire form.
  EXPECT_FALSE(items_of(s, b)[1].contains("profile"));

  EXPECT_EQ(ok(s, "stroke.widthProfile.delete", {{"name", "Mine"}}), Json({{"deleted", true}}));
  // Deleting a name that is already gone reports `false` instead of failing.
  EXPECT_EQ(ok(s, "stroke.widthProfile.delete", {{"name", "Mine"}}), Json({{"deleted", false}}));
  EXPECT_EQ(err(s, "stroke.widthProfile.delete", {{"name", "wave"}}), "the built-in width profile \"wave\" can't be deleted");
  // Only the two user profiles still saved, "Mine 2" and "lens 2", are removed; built-in ones
  // stay.
  EXPECT_EQ(ok(s, "stroke.widthProfile.reset"), Json({{"count", 2}}));
  EXPECT_EQ(names(), builtin);
  EXPECT_EQ(err(s, "stroke.widthProfile.set", {{"profile", "Mine"}}),
            "invalid parameters for `stroke.widthProfile.set`: `profile` \"Mine\" is not a width profile (see stroke.widthProfile.list)");
}

TEST(StrokeCommands, BadParametersChangeNothing) {
  Session s;
  ok(s, "file.new");
  rect(s);
  // Covers out-of-range numbers, unknown enum names, a dash with zero total length or a negative
  // entry, an arrow scale without both values and a missing profile.
  const std::vector<std::pair<std::string, Json>> bad = {
      {"stroke.set", {{"width", -2}}},
      {"stroke.set", {{"cap", "pointed"}}},
      {"stroke.set", {{"miterLimit", 0.5}}},
      {"stroke.set", {{"dash", {0, 0}}}},
      {"stroke.set", {{"dash", {2, -1}}}},
      {"stroke.setAdvanced", {{"startArrow", "Harpoon"}}},
      {"stroke.setAdvanced", {{"arrowScale", {100}}}},
      {"stroke.setAdvanced", {{"profile", "zigzag"}}},
      {"stroke.setAdvanced", {{"gradientMode", "around"}}},
      {"stroke.widthProfile.set", Json::object()},
  };
  const auto before = s.active_document()->doc;
  for (const auto& [id, params] : bad) {
    SCOPED_TRACE(id + " " + params.dump());
    const std::string e = err(s, id, params);
    // Every refusal must carry the parameter-error prefix naming its own command id.
    EXPECT_EQ(e.rfind("invalid parameters for `" + id + "`: ", 0), 0u) << e;
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // The full messages state the accepted range and how to clear a dash.
  EXPECT_EQ(err(s, "stroke.set", {{"dash", {0, 0}}}),
            "invalid parameters for `stroke.set`: `dash` needs a length above 0 ([] for no dashes)");
  EXPECT_EQ(err(s, "stroke.set", {{"miterLimit", 0.5}}),
            "invalid parameters for `stroke.set`: `miterLimit` must be from 1 to 500");
}

}  // namespace
}  // namespace pellix::engine
