/*
 * Tests the graphic-style commands of a Session by running them through the `ok` and `err`
 * helpers, then comparing node looks, the style list and the document before and after. `look`
 * gathers what a style carries onto an object (appearance, opacity, blend and the style link).
 * `names` reads the style names in list order, and `select` replaces the active document's
 * selection. The `Styled` fixture gives every test the same start: a red, 50% opacity, Multiply
 * rectangle and a default-painted one. Several tests check that the right number of undos brings
 * the document back.
 */
#include <gtest/gtest.h>

#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Returns the "node" member of the `document.node` reply for `id`.
Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }

// What a style gives an object: its appearance and transparency, and the link.
Json look(Session& s, NodeId id) {
  // `value(key, Json())` yields null when the node lacks the key, so an unset opacity, blend or
  // link reads as null. The tests rely on this when they expect nulls.
  Json n = node_of(s, id);
  return {{"appearance", n.value("appearance", Json())},
          {"opacity", n.value("opacity", Json())},
          {"blend", n.value("blend", Json())},
          {"style", n.value("graphic_style", Json())}};
}

Json names(Session& s) {
  Json out = Json::array();
  // Rows come back in list order, so `names` shows the effect of duplicate, sort, move and merge
  // on that order.
  const Json rows = ok(s, "graphicStyle.list")["styles"];
  for (const Json& row : rows) out.push_back(row["name"]);
  return out;
}

void select(Session& s, std::vector<NodeId> ids) {
  // Installs a fresh Selection holding only `ids`, so any earlier selection is dropped; an empty
  // vector leaves nothing selected.
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  s.active_document()->selection = std::move(sel);
}

// A red-filled, half-transparent, multiplied object and a plain one, each with one fill and one stroke.
struct Styled {
  Session s;
  NodeId red = 0, plain = 0;
  // Commands given without ids act on the selection, which `rect` leaves on the new rectangle, so
  // the fill and transparency below land on `red` only.
  Styled() {
    ok(s, "file.new");
    red = rect(s);
    ok(s, "paint.default");
    ok(s, "paint.setFill", {{"color", "#ff0000"}});
    ok(s, "transparency.set", {{"opacity", 50}, {"blend", "Multiply"}});
    plain = rect(s, 20);
    ok(s, "paint.default");
  }
};

TEST(GraphicStyleCommands, NewApplyAndListCarryTheLookAndTheLink) {
  Styled f;
  Session& s = f.s;
  // An unnamed style is numbered from 1, and the source object is linked to it.
  EXPECT_EQ(ok(s, "graphicStyle.new", {{"id", f.red}}), Json({{"name", "Graphic Style 1"}}));
  EXPECT_EQ(look(s, f.red)["style"], "Graphic Style 1");
  // A name already taken is not refused: it gets the next free number, and `red` is now linked to
  // Graphic Style 2.
  EXPECT_EQ(ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "Graphic Style 1"}})["name"], "Graphic Style 2");

  // The document as it stands after the two news; the two undos at the end must bring back exactly
  // this.
  auto before = s.active_document()->doc;
  // With `ids` given, apply answers with the ids it changed.
  EXPECT_EQ(ok(s, "graphicStyle.apply", {{"name", "Graphic Style 1"}, {"ids", {f.plain}}}), Json({{"ids", {f.plain}}}));
  Json expected = look(s, f.red);
  // `red` is now linked to Graphic Style 2, so only the link is swapped before comparing with
  // `plain`.
  expected["style"] = "Graphic Style 1";
  EXPECT_EQ(look(s, f.plain), expected);
  EXPECT_EQ(expected["blend"], "Multiply");
  // Objects that look the same share one appearance record.
  const auto& d = *s.active_document()->doc;
  // Compares the appearance pointers, not their contents; index 0 is Graphic Style 1, the first in
  // the list.
  EXPECT_EQ(d.find(f.plain)->appearance, (*d.graphic_styles)[0].appearance);

  Json rows = ok(s, "graphicStyle.list")["styles"];
  ASSERT_EQ(rows.size(), 2u);
  // Both styles have one user each (Graphic Style 1 is on `plain`, Graphic Style 2 on `red`), so
  // `used` is true and no style is unused.
  EXPECT_EQ(rows[0], Json::parse(R"({"name":"Graphic Style 1","fills":1,"strokes":1,"effects":0,"opacity":50.0,
                                     "blend":"Multiply","unitBox":false,"used":true})"));
  EXPECT_EQ(ok(s, "graphicStyle.unused"), Json({{"names", Json::array()}}));
  // The copy takes the next free number, 3, and no object links to it, so it is the only unused
  // style.
  EXPECT_EQ(ok(s, "graphicStyle.duplicate", {{"name", "Graphic Style 1"}}), Json({{"name", "Graphic Style 3"}}));
  EXPECT_EQ(ok(s, "graphicStyle.unused"), Json({{"names", {"Graphic Style 3"}}}));
  // The first undo removes the duplicate and the second undoes the apply.
  ok(s, "edit.undo");

  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(GraphicStyleCommands, AddingAStyleStacksItOnTheObjectsOwnLook) {
  Styled f;
  Session& s = f.s;
  ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "Red"}});
  // Gives `plain` a blue stroke so its own items differ from the style's.
  ok(s, "paint.setStroke", {{"ids", {f.plain}}, {"color", "#0000ff"}});
  Json items = look(s, f.plain)["appearance"]["items"];
  const Json style_items = look(s, f.red)["appearance"]["items"];
  // Expected: `plain`'s own items first, then the style's items appended after them.
  items.insert(items.end(), style_items.begin(), style_items.end());
  // With no ids, apply takes the current selection; `add` stacks the style instead of replacing
  // the look.
  ok(s, "graphicStyle.apply", {{"name", "Red"}, {"add", true}});
  Json l = look(s, f.plain);
  EXPECT_EQ(l["appearance"]["items"], items);
  // Adding neither carries the style's 50% opacity nor links the object to the style.
  EXPECT_EQ(l["opacity"], nullptr);
  EXPECT_EQ(l["style"], nullptr);
}

TEST(GraphicStyleCommands, RedefineRepaintsEveryLinkedObject) {
  Styled f;
  Session& s = f.s;
  ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "Sky"}});
  NodeId third = rect(s, 40);
  // `plain` and `third` join `red` as users of Sky.
  ok(s, "graphicStyle.apply", {{"name", "Sky"}, {"ids", {f.plain, third}}});
  NodeId source = rect(s, 60);
  // With no ids, the blue fill goes to `source`, the newly drawn rectangle.
  ok(s, "paint.setFill", {{"color", "#0000ff"}});

  auto before = s.active_document()->doc;
  Json out = ok(s, "graphicStyle.redefine", {{"name", "Sky"}, {"id", source}});
  // The reply lists every object linked to Sky, in order, with `source` last, because redefining
  // links the source too.
  EXPECT_EQ(out, Json({{"name", "Sky"}, {"ids", {f.red, f.plain, third, source}}}));
  for (NodeId id : {f.red, f.plain, third}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(look(s, id), look(s, source));
    // `document.inspect` reports the opacity as a number; 100 shows that `red`'s 50% was replaced
    // by the source's default.
    EXPECT_EQ(ok(s, "document.inspect", {{"ids", {id}}})["nodes"][0]["opacity"], 100.0);
  }
  EXPECT_EQ(look(s, source)["style"], "Sky");
  ok(s, "edit.undo");
  // One undo reverts the whole redefine, links included.
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(GraphicStyleCommands, UnlinkingKeepsTheLook) {
  struct Case {
    std::string id;
    Json params;
    Json left;  // the styles left
    Json links;  // the links of the two objects afterwards
  };
  // Deleting A unlinks `red`, and deleting B then A unlinks both. breakLink acts on the selected
  // `red`. Renaming A to the taken name B yields "B 2", and `red`'s link follows the new name;
  // setOptions renames in the same way.
  const std::vector<Case> cases = {
      {"graphicStyle.delete", {{"name", "A"}}, {"B"}, {nullptr, "B"}},
      {"graphicStyle.delete", {{"names", {"B", "A"}}}, Json::array(), {nullptr, nullptr}},
      {"graphicStyle.breakLink", Json::object(), {"A", "B"}, {nullptr, "B"}},
      {"graphicStyle.rename", {{"name", "A"}, {"newName", "B"}}, {"B 2", "B"}, {"B 2", "B"}},
      {"graphicStyle.setOptions", {{"name", "A"}, {"newName", "C"}}, {"C", "B"}, {"C", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Styled f;
    Session& s = f.s;
    ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "A"}});
    ok(s, "graphicStyle.new", {{"id", f.plain}, {"name", "B"}});
    // Only `red` is selected, so breakLink leaves `plain`'s link to B in place.
    select(s, {f.red});
    Json red = look(s, f.red), plain = look(s, f.plain);
    ok(s, c.id, c.params);
    EXPECT_EQ(names(s), c.left);
    // Only the links may change; appearance, opacity and blend must stay as captured before the
    // command.
    red["style"] = c.links[0];
    plain["style"] = c.links[1];
    EXPECT_EQ(look(s, f.red), red);
    EXPECT_EQ(look(s, f.plain), plain);
  }
}

TEST(GraphicStyleCommands, OrderingDuplicatingAndMerging) {
  Styled f;
  Session& s = f.s;
  // A green stroke makes `plain`'s look, and so the Green style, differ from `red`.
  ok(s, "paint.setStroke", {{"ids", {f.plain}}, {"color", "#00ff00"}});
  ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "red"}});
  ok(s, "graphicStyle.new", {{"id", f.plain}, {"name", "Green"}});
  // The copy is named with the next number and placed right after its original, as the next line
  // shows.
  EXPECT_EQ(ok(s, "graphicStyle.duplicate", {{"name", "red"}}), Json({{"name", "red 2"}}));
  EXPECT_EQ(names(s), Json({"red", "red 2", "Green"}));
  // "Green" sorts before "red" whether or not case is counted.
  EXPECT_EQ(ok(s, "graphicStyle.sortByName"), Json({{"names", {"Green", "red", "red 2"}}}));
  EXPECT_EQ(ok(s, "graphicStyle.move", {{"name", "Green"}, {"to", 2}}), Json({{"index", 2}}));
  EXPECT_EQ(names(s), Json({"red", "red 2", "Green"}));

  // Sorting a sorted list changes nothing, so it adds no undo step.
  ok(s, "graphicStyle.move", {{"name", "Green"}, {"to", 0}});
  // Moving Green to the front left the list sorted, so the sort below must not add to this count.
  const std::size_t steps = s.active_document()->undo.size();
  ok(s, "graphicStyle.sortByName");
  EXPECT_EQ(s.active_document()->undo.size(), steps);

  // With no name given, the merge joins the names with " + " in the order given, and the new style
  // goes to the end of the list.
  EXPECT_EQ(ok(s, "graphicStyle.merge", {{"names", {"Green", "red"}}}), Json({{"name", "Green + red"}}));
  Json merged = ok(s, "graphicStyle.list")["styles"].back();
  // `red` and Green each have one fill and one stroke, so the merge holds two of each.
  EXPECT_EQ(merged["fills"], 2);
  EXPECT_EQ(merged["strokes"], 2);
  EXPECT_EQ(merged["opacity"], 100.0);  // the first style's transparency
  // "red" and "red 2" are taken, so the merged style becomes "red 3".
  EXPECT_EQ(ok(s, "graphicStyle.merge", {{"names", {"red", "Green"}}, {"name", "red"}})["name"], "red 3");
  EXPECT_EQ(ok(s, "graphicStyle.setOptions", {{"name", "red"}, {"unitBox", true}}),
            Json({{"name", "red"}, {"unitBox", true}}));
  // The list is now Green, red, red 2, Green + red, red 3, so index 1 is "red".
  EXPECT_TRUE(ok(s, "graphicStyle.list")["styles"][1]["unitBox"]);
}

TEST(GraphicStyleCommands, RefusalsChangeNothing) {
  Styled f;
  Session& s = f.s;
  ok(s, "graphicStyle.new", {{"id", f.red}, {"name", "A"}});
  ok(s, "graphicStyle.new", {{"id", f.plain}, {"name", "B"}});
  auto before = s.active_document()->doc;
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"graphicStyle.apply", {{"name", "Nope"}, {"ids", {f.plain}}}, "no graphic style \"Nope\" (see graphicStyle.list)"},
      {"graphicStyle.delete", {{"names", {"A", "Nope"}}}, "no graphic style \"Nope\" (see graphicStyle.list)"},
      {"graphicStyle.delete", {{"name", "A"}, {"names", {"B"}}},
       "invalid parameters for `graphicStyle.delete`: give either `name` or `names`, not both"},
      {"graphicStyle.rename", {{"name", "A"}, {"newName", ""}},
       "invalid parameters for `graphicStyle.rename`: `newName` must not be empty"},
      {"graphicStyle.move", {{"name", "A"}, {"to", 2}}, "invalid parameters for `graphicStyle.move`: `to` must be from 0 to 1"},
      {"graphicStyle.merge", {{"names", {"A", "A"}}},
       "invalid parameters for `graphicStyle.merge`: `names` must name two or more different graphic styles"},
      {"graphicStyle.new", {{"name", "C"}}, "nothing selected: select an object or give `id`"},
  };
  // With nothing selected, `graphicStyle.new` without `id` has nothing to copy from.
  select(s, {});
  for (const auto& [id, params, message] : cases) {
    SCOPED_TRACE(id);
    // Each refusal must leave the document as it was: one bad name in `names` stops the whole
    // delete, and `to` 2 is past the last index of two styles.
    EXPECT_EQ(err(s, id, params), message);
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // Apply with neither ids nor a selection is refused as unavailable, not as bad parameters.
  EXPECT_EQ(err(s, "graphicStyle.apply", {{"name", "A"}}),
            "command `graphicStyle.apply` is not available right now: nothing selected");
  EXPECT_EQ(err(s, "graphicStyle.library", {{"name", "A"}}),
            "command `graphicStyle.library` is not available right now: not built yet");
}

}  // namespace
}  // namespace pellix::engine
