/*
 * Drives the selection commands on small documents built as native-file JSON. The node, layer,
 * group, compound and path helpers assemble node records, and open_doc splices them into the
 * record of a fresh document and opens it through document.open. Each test then runs commands and
 * reads the active document's selection directly. Results are checked three ways: the command's
 * JSON reply, the selected ids in order, and the undo step count. Plain selection changes add no
 * step, while saving and editing saved selections do.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "format/base64.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// Node records as the native file holds them.
Json node(NodeId id, Json kind, Json fields = Json::object()) {
  // `id` is written first and `kind` last, so a `kind` key in `fields` is overwritten. Fields such
  // as `locked`, `visible`, `opacity` or `appearance` are copied as given.
  Json n = Json::object({{"id", id}});
  for (auto it = fields.begin(); it != fields.end(); ++it) n[it.key()] = it.value();
  n["kind"] = std::move(kind);
  return n;
}
// Lists are taken as vectors: a braced list of one JSON value would be that value under clang.
using List = std::vector<Json>;
Json layer(List children, bool template_ = false) {
  // Every layer gets colour preset 0 and is printable. `template_` marks a template layer, whose
  // objects select.all leaves out.
  return {{"type", "layer"}, {"color", {{"Preset", 0}}}, {"template", template_}, {"printable", true}, {"children", Json(children)}};
}
Json group(List children) { return {{"type", "group"}, {"children", Json(children)}, {"clip", false}}; }
Json compound(List children) { return {{"type", "compound"}, {"children", Json(children)}}; }
// A path of subpaths, each a list of [x, y] anchors and whether it is closed.
Json path(std::vector<std::pair<std::vector<std::array<double, 2>>, bool>> subpaths, Json extra = Json::object()) {
  Json list = Json::array();
  for (const auto& [pts, closed] : subpaths) {
    Json anchors = Json::array();
    for (const auto& p : pts) anchors.push_back({{"p", {p[0], p[1]}}});
    list.push_back({{"anchors", anchors}, {"closed", closed}});
  }
  Json k = {{"type", "path"}, {"path", {{"subpaths", list}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) k[it.key()] = it.value();
  return k;
}
// A closed square of four anchors starting at (x, y), going right and then up, with side `size`.
// For example, square(60) covers x 60 to 70 and y 0 to 10.
Json square(double x, double y = 0, double size = 10, Json extra = Json::object()) {
  return path({{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, true}}, std::move(extra));
}
Json rgb(double r, double g, double b) { return {{"model", "rgb"}, {"r", r}, {"g", g}, {"b", b}}; }
Json solid(Json color) { return {{"type", "solid"}, {"color", std::move(color)}}; }
Json fill(Json paint) { return {{"kind", "fill"}, {"paint", std::move(paint)}}; }
Json stroke(Json paint, double width) { return {{"kind", "stroke"}, {"paint", std::move(paint)}, {"width", width}}; }
Json look(List items) { return {{"items", Json(std::move(items))}}; }

// Opens a document holding `layers`, with `fields` added to its record.
void open_doc(Session& s, List layers, Json fields = Json::object()) {
  ok(s, "file.new");
  Json d = ok(s, "document.json");
  ok(s, "file.close");
  d["layers"] = Json(std::move(layers));
  // Set above every node id these documents use.
  d["next_id"] = 1000;
  for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
  Json file = {{"format", "figuresmith"}, {"version", 4}, {"document", d}};
  // The record is dumped uncompressed and base64-encoded, the form document.open takes in
  // `dataBase64`.
  ok(s, "document.open", {{"name", "t.figuresmith"}, {"dataBase64", format::base64::encode(file.dump())}});
}

// Returns ids in selection order, not document order: after select.set with {b, a}, this reads
// back {b, a}.
Ids selected(Session& s) { return s.active_document()->selection->objects; }
std::size_t steps(Session& s) { return s.active_document()->undo.size(); }
Ids ids_of(const Json& r) { return r["ids"].get<Ids>(); }

// Layer 1 (locked) holds 2; layer 3 holds 4, 5 (hidden), 6 (locked), group 7 {8, 9, 10 (locked)}
// and sublayer 11 {12}; template layer 13 holds 14.
void open_tree(Session& s) {
  open_doc(s, {node(1, layer({node(2, square(0))}), {{"locked", true}}),
               node(3, layer({node(4, square(0)), node(5, square(0), {{"visible", false}}),
                              node(6, square(0), {{"locked", true}}),
                              node(7, group({node(8, square(0)), node(9, square(0)), node(10, square(0), {{"locked", true}})})),
                              node(11, layer({node(12, square(0))}))})),
               node(13, layer({node(14, square(0))}, true))});
}

// select.all takes the top-level objects of unlocked, non-template layers, sublayers included: 4,
// group 7 as one object, and 12. It leaves out 2 (locked layer), 5 (hidden), 6 (locked) and 14
// (template layer).
TEST(SelectCommands, AllAndInverseTakeOnlySelectableObjects) {
  Session s;
  open_tree(s);
  EXPECT_EQ(ok(s, "select.all"), Json({{"count", 3}}));
  EXPECT_EQ(selected(s), Ids({4, 7, 12}));
  ok(s, "select.none");
  // With nothing selected, the inverse is the same set that select.all takes.
  EXPECT_EQ(ok(s, "select.inverse"), Json({{"count", 3}}));
  EXPECT_EQ(selected(s), Ids({4, 7, 12}));
  // Inside a group that holds a selected object, the other members are taken one by one.
  ok(s, "select.set", {{"ids", {8}}});
  ok(s, "select.inverse");
  EXPECT_EQ(selected(s), Ids({4, 9, 12}));
  // Inverting {4, 9, 12} gives back 8 alone, because locked 10 is never taken.
  ok(s, "select.inverse");
  EXPECT_EQ(selected(s), Ids({8}));

  // A document whose only layer is locked has nothing selectable, and select.all still succeeds
  // with count 0.
  Session locked;
  open_doc(locked, {node(1, layer({node(2, square(0))}), {{"locked", true}})});
  EXPECT_EQ(ok(locked, "select.all"), Json({{"count", 0}}));
  EXPECT_TRUE(selected(locked).empty());
}

TEST(SelectCommands, NextAboveAndBelowStepThroughSelectableSiblings) {
  Session s;
  open_tree(s);
  // Each case selects `from`, runs the command and expects `to`. An object with no selectable
  // sibling in that direction stays selected. In the last case, 12 is alone in its sublayer and 4
  // is the bottom of its layer, so both stay.
  struct Case {
    Ids from;
    const char* command;
    Ids to;
  } cases[] = {
      {{8}, "select.nextAbove", {9}},
      {{9}, "select.nextAbove", {9}},   // the one above is locked
      {{9}, "select.nextBelow", {8}},
      {{8}, "select.nextBelow", {8}},   // the bottom of the group
      {{10}, "select.nextAbove", {10}}, // the top of the group
      {{4}, "select.nextAbove", {7}},   // past the hidden and the locked one
      {{12, 4}, "select.nextBelow", {12, 4}},
  };
  for (const Case& c : cases) {
    ok(s, "select.set", {{"ids", c.from}});
    Json r = ok(s, c.command);
    // The failure label names only the first id of `from`.
    EXPECT_EQ(selected(s), c.to) << c.command << " from " << c.from[0];
    EXPECT_EQ(ids_of(r), c.to);
  }
  ok(s, "select.none");
  // With nothing selected the command is refused as unavailable; it does not run as a no-op.
  EXPECT_EQ(err(s, "select.nextAbove"), "command `select.nextAbove` is not available right now: nothing selected");
}

TEST(SelectCommands, SetAddAndToggleChangeOnlyTheSelection) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  const std::size_t before = steps(s);
  // Duplicates are dropped and the first occurrence is kept, so {b, a, b} becomes {b, a}.
  EXPECT_EQ(ok(s, "select.set", {{"ids", {b, a, b}}}), Json({{"count", 2}, {"ids", {b, a}}}));
  // select.add appends only ids not yet selected: c joins, and a is already there.
  EXPECT_EQ(ids_of(ok(s, "select.add", {{"ids", {c, a}}})), Ids({b, a, c}));
  ok(s, "select.set", {{"ids", {a}}});
  // The toggle removes the selected a and adds the unselected b.
  EXPECT_EQ(ids_of(ok(s, "select.toggle", {{"ids", {a, b}}})), Ids({b}));
  EXPECT_EQ(ids_of(ok(s, "select.toggle", {{"id", c}})), Ids({b, c}));
  // One unknown id refuses the whole call, and the selection stays {b, c}.
  EXPECT_EQ(err(s, "select.set", {{"ids", {a, 999}}}), "no such object 999");
  EXPECT_EQ(selected(s), Ids({b, c}));
  EXPECT_EQ(ok(s, "select.none"), Json({{"count", 0}}));
  // None of these selection commands added an undo step.
  EXPECT_EQ(steps(s), before);
}

// Undo restores the selection that was current when the step was recorded, here {a} from the fill
// change. Redo brings back the selection that undo replaced.
TEST(SelectCommands, UndoBringsBackTheSelectionOfTheStepsTime) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s, 20);
  ok(s, "select.set", {{"ids", {a}}});
  ok(s, "paint.setFill", {{"color", "#ff0000"}});
  ok(s, "select.set", {{"ids", {b}}});
  ok(s, "edit.undo");
  EXPECT_EQ(selected(s), Ids({a}));
  ok(s, "edit.redo");
  EXPECT_EQ(selected(s), Ids({b}));
}

// Layer 1 holds 2, 3, group 4 {5} and compound path 6 {7}.
void open_key_doc(Session& s) {
  open_doc(s, {node(1, layer({node(2, square(0)), node(3, square(20)), node(4, group({node(5, square(40))})),
                              node(6, compound({node(7, square(60))}))}))});
}

TEST(SelectCommands, KeyObjectRules) {
  Session s;
  open_key_doc(s);
  // With 5 inside selected group 4, key 4 is refused just as if 4 were the only selected object.
  // Layers and compound path members are refused by kind, before anything else about the selection
  // is checked.
  struct Case {
    Ids selection;
    Json params;
    std::string error;  // empty: becomes the key
  } cases[] = {
      {{2, 3}, {{"id", 3}}, ""},
      {{2}, {{"id", 2}}, "the key object must be one of two or more selected objects"},
      {{2, 3}, {{"id", 5}}, "object 5 is not selected"},
      {{4, 5}, {{"id", 5}}, "object 5 lies inside another selected object"},
      {{4, 5}, {{"id", 4}}, "the key object must be one of two or more selected objects"},
      {{1, 2}, {{"id", 1}}, "a layer can't be the key object"},
      {{7, 2}, {{"id", 7}}, "a compound path member can't be the key object"},
      {{2, 3}, {{"guide", 0}}, "ruler guide 0 is not selected"},
      {{2, 3}, {{"id", 2}, {"guide", 0}}, "invalid parameters for `select.key`: give `id` or `guide`, not both"},
  };
  // select.set runs before each case. After a refusal the key must be unset, which also shows that
  // select.set drops the key an earlier case gave.
  for (const Case& c : cases) {
    ok(s, "select.set", {{"ids", c.selection}});
    if (c.error.empty()) {
      // On success the reply is {"key": id}, and the selection's key holds the same id.
      EXPECT_EQ(ok(s, "select.key", c.params), Json({{"key", c.params["id"]}}));
      EXPECT_EQ(s.active_document()->selection->key, c.params["id"].get<NodeId>());
    } else {
      EXPECT_EQ(err(s, "select.key", c.params), c.error) << c.params.dump();
      EXPECT_FALSE(s.active_document()->selection->key);
    }
  }
  // A refused key leaves the one before; without id or guide the key is cancelled.
  ok(s, "select.set", {{"ids", {2, 3}}});
  ok(s, "select.key", {{"id", 2}});
  EXPECT_NE(err(s, "select.key", {{"id", 5}}), "");
  EXPECT_EQ(s.active_document()->selection->key, 2u);
  EXPECT_EQ(ok(s, "select.key"), Json({{"key", nullptr}}));
  // Left selected alone, the key is cancelled.
  ok(s, "select.key", {{"id", 2}});
  ok(s, "select.toggle", {{"id", 3}});
  EXPECT_FALSE(s.active_document()->selection->key);

  // While a ruler guide is selected, one object can be the key, or the guide can while objects
  // are selected with it.
  ok(s, "guide.add", {{"vertical", true}, {"pos", 50}});
  ok(s, "select.set", {{"ids", {2}}});
  ok(s, "guide.select", {{"indexes", {0}}, {"toggle", true}});
  // With the guide selected as well, one selected object can be the key.
  EXPECT_EQ(ok(s, "select.key", {{"id", 2}}), Json({{"key", 2}}));
  // Making the guide the key clears the object key, and the reply reports both.
  EXPECT_EQ(ok(s, "select.key", {{"guide", 0}}), Json({{"key", nullptr}, {"guide", 0}}));
  // Toggling 2 off leaves only the guide selected, and the key guide is dropped with it.
  ok(s, "select.toggle", {{"id", 2}});
  EXPECT_FALSE(s.active_document()->selection->key_guide);
  EXPECT_EQ(s.active_document()->selection->guides, std::vector<std::uint64_t>{0});
  EXPECT_EQ(err(s, "select.key", {{"guide", 0}}), "a key guide needs selected objects");
}

// Path 2: an open subpath of three anchors and a closed one of two; group 3 {4}.
void open_path_doc(Session& s) {
  open_doc(s, {node(1, layer({node(2, path({{{{0, 0}, {10, 0}, {20, 0}}, false}, {{{0, 10}, {10, 10}}, true}})),
                              node(3, group({node(4, square(40))}))}))});
}

// Takes a braced list, so a single pick still makes an array.
Json picks(std::initializer_list<Json> records) { return Json(records); }
// `anchors` holds [subpath, anchor] pairs and `segments` holds [subpath, segment] pairs, both
// within path `id`.
Json pick(NodeId id, Json anchors, Json segments = Json::array()) {
  return {{"id", id}, {"anchors", std::move(anchors)}, {"segments", std::move(segments)}};
}

TEST(SelectCommands, DirectSelectionOfAnchorsAndSegments) {
  Session s;
  open_path_doc(s);
  // The steps run in order on one session, each starting from the picks the step before left. Path
  // 2's open subpath 0 has anchors 0 to 2 and segments 0 and 1; its closed subpath 1 has anchors 0
  // and 1. A toggle drops the picked {0, 0} and adds the unpicked {1, 1}. With no `mode`,
  // select.anchorsMany replaces the picks, and `add` true adds {1, 0}, which is already picked.
  struct Step {
    const char* command;
    Json params;
    Json direct;
    Ids ids;
  } steps_[] = {
      {"select.anchors", {{"id", 2}, {"anchors", {{0, 1}}}, {"mode", "set"}}, picks({pick(2, {{0, 1}})}), {2}},
      {"select.anchors", {{"id", 2}, {"anchors", {{0, 0}}}, {"mode", "add"}}, picks({pick(2, {{0, 0}, {0, 1}})}), {2}},
      {"select.anchors", {{"id", 2}, {"anchors", {{0, 0}, {1, 1}}}, {"mode", "toggle"}},
       picks({pick(2, {{0, 1}, {1, 1}})}), {2}},
      {"select.segments", {{"id", 2}, {"segments", {{1, 1}}}, {"mode", "add"}},
       picks({pick(2, {{0, 1}, {1, 1}}, {{1, 1}})}), {2}},
      {"select.add", {{"ids", {4}}}, picks({pick(2, {{0, 1}, {1, 1}}, {{1, 1}})}), {2, 4}},
      // Subtracting the last picked anchors leaves the segment, then the segment's toggle the path.
      {"select.anchorsMany", {{"items", {{{"id", 2}, {"anchors", {{0, 1}, {1, 1}}}}}}, {"mode", "subtract"}},
       picks({pick(2, Json::array(), {{1, 1}})}), {2, 4}},
      {"select.segments", {{"id", 2}, {"segments", {{1, 1}}}, {"mode", "toggle"}}, Json::array(), {4}},
      // A path selected whole counts as having every anchor picked.
      {"select.set", {{"ids", {2}}}, Json::array(), {2}},
      {"select.anchorsMany", {{"items", {{{"id", 2}, {"anchors", {{0, 0}}}}}}, {"mode", "toggle"}},
       picks({pick(2, {{0, 1}, {0, 2}, {1, 0}, {1, 1}})}), {2}},
      {"select.anchorsMany", {{"items", {{{"id", 2}, {"anchors", {{1, 0}}}}}}, {"add", true}},
       picks({pick(2, {{0, 1}, {0, 2}, {1, 0}, {1, 1}})}), {2}},
      {"select.anchorsMany", {{"items", {{{"id", 2}, {"anchors", {{0, 0}}}}}}}, picks({pick(2, {{0, 0}})}), {2}},
  };
  // Replies that carry `direct` must match too, but not every reply carries it.
  for (const Step& st : steps_) {
    Json r = ok(s, st.command, st.params);
    if (r.contains("direct")) {
      EXPECT_EQ(r["direct"], st.direct) << st.command << " " << st.params.dump();
    }
    const Json& direct = s.active_document()->selection->direct;
    // A null `direct` means no picks and is compared as an empty list.
    EXPECT_EQ(direct.is_null() ? Json::array() : direct, st.direct) << st.command << " " << st.params.dump();
    EXPECT_EQ(selected(s), st.ids) << st.command << " " << st.params.dump();
  }
  const std::string seg = "invalid parameters for `select.segments`: ";
  // Subpath 0 is open with three anchors, so its only segments are 0 and 1.
  EXPECT_EQ(err(s, "select.segments", {{"id", 2}, {"segments", {{0, 2}}}}),
            seg + "`segments`: subpath 0 of path 2 has no segment 2");
  EXPECT_EQ(err(s, "select.anchors", {{"id", 2}, {"anchors", {{2, 0}}}, {"mode", "set"}}),
            "invalid parameters for `select.anchors`: `anchors`: path 2 has no subpath 2");
  EXPECT_EQ(err(s, "select.anchors", {{"id", 2}, {"anchors", {{0, 0}}}}),
            "invalid parameters for `select.anchors`: `mode` is required");
  // A group is refused as not a path. After these refusals the selection is still {2}.
  EXPECT_EQ(err(s, "select.anchors", {{"id", 3}, {"anchors", Json::array()}, {"mode", "set"}}), "object 3 is not a path");
  EXPECT_EQ(selected(s), Ids({2}));
}

TEST(SelectCommands, DirectionHandlesPickEveryAnchorOfTheSelectablePaths) {
  Session s;
  open_doc(s, {node(1, layer({node(2, square(0)),
                              node(3, group({node(4, path({{{{0, 0}, {5, 5}, {9, 0}}, false}})),
                                             node(5, square(30), {{"visible", false}})}))}))});
  // Group 3 is replaced, in its place, by its selectable member 4, and hidden 5 is left out. The
  // reply counts every anchor picked: 3 on path 4 plus 4 on square 2 makes 7.
  ok(s, "select.set", {{"ids", {3, 2}}});
  EXPECT_EQ(ok(s, "select.object.directionHandles"), Json({{"anchors", 7}}));
  EXPECT_EQ(selected(s), Ids({4, 2}));
  EXPECT_EQ(s.active_document()->selection->direct,
            picks({pick(4, {{0, 0}, {0, 1}, {0, 2}}), pick(2, {{0, 0}, {0, 1}, {0, 2}, {0, 3}})}));
}

// 2: rectangle, red fill, black 1 pt stroke, opacity 50 %, style "S1"; 3: rectangle, blue fill,
// black 2 pt stroke, opacity 50 %, Multiply; 4: ellipse as 2 but Multiply, style "S1"; 5: red fill
// only; compound path 6 (green, 50 %) of an open member 7 and a closed clipping member 8; 9 and 10:
// one anchor, open and closed; group 13 {11: as 2 without shape or style}; 12: hidden, as 2.
void open_same_doc(Session& s) {
  const Json red = solid(rgb(1, 0, 0)), blue = solid(rgb(0, 0, 1)), black = solid(rgb(0, 0, 0));
  const Json rect_shape = {{"live", {{"shape", "rectangle"}}}}, ellipse = {{"live", {{"shape", "ellipse"}}}};
  const Json basic = look({fill(red), stroke(black, 1)});
  open_doc(s, {node(1, layer({
                  node(2, square(0, 0, 10, rect_shape), {{"opacity", 0.5}, {"appearance", basic}, {"graphic_style", "S1"}}),
                  node(3, square(20, 0, 10, rect_shape),
                       {{"opacity", 0.5}, {"blend", "Multiply"}, {"appearance", look({fill(blue), stroke(black, 2)})}}),
                  node(4, square(40, 0, 10, ellipse), {{"blend", "Multiply"}, {"appearance", basic}, {"graphic_style", "S1"}}),
                  node(5, square(60), {{"appearance", look({fill(red)})}}),
                  node(6, compound({node(7, path({{{{0, 50}, {10, 50}}, false}})),
                                    node(8, square(0, 60, 10, {{"clipping", true}}))}),
                       {{"opacity", 0.5}, {"appearance", look({fill(solid(rgb(0, 1, 0)))})}}),
                  node(9, path({{{{0, 90}}, false}})),
                  node(10, path({{{{10, 90}}, true}})),
                  node(13, group({node(11, square(80), {{"opacity", 0.5}, {"appearance", basic}})})),
                  node(12, square(0), {{"visible", false}, {"opacity", 0.5}, {"appearance", basic}}),
              }))});
}

TEST(SelectCommands, SameAndObjectRules) {
  Session s;
  open_same_doc(s);
  // `first` is selected, the command runs, and `expected` is compared in document order. Hidden 12
  // never matches, and group 13 is passed over while its member 11 matches on its own. Objects
  // with no stroke match one another on stroke weight (5, 6, 9, 10). Paths with no live shape, 11
  // included, share a shape type with 5.
  struct Case {
    const char* command;
    NodeId first;
    Ids expected;
    // appearanceAttribute takes `item`, the index of the appearance item to compare. Without it,
    // the match follows 2's red fill, which takes in 5 as well.
    Json params = Json::object();
  } cases[] = {
      {"select.same.fillColor", 5, {2, 4, 5, 11}},
      {"select.same.fillColor", 7, {6}},  // a member compares as its compound path
      {"select.same.strokeColor", 3, {2, 3, 4, 11}},
      {"select.same.fillAndStroke", 2, {2, 4, 11}},
      {"select.same.strokeWeight", 2, {2, 4, 11}},
      {"select.same.strokeWeight", 5, {5, 6, 9, 10}},
      {"select.same.opacity", 2, {2, 3, 6, 11}},
      {"select.same.blendingMode", 3, {3, 4}},
      {"select.same.appearance", 2, {2, 11}},
      {"select.same.graphicStyle", 4, {2, 4}},
      {"select.same.shapeType", 2, {2, 3}},
      {"select.same.shapeType", 5, {5, 9, 10, 11}},
      {"select.same.appearanceAttribute", 2, {2, 4, 11}, {{"item", 1}}},
      {"select.same.appearanceAttribute", 2, {2, 4, 5, 11}},
      {"select.object.openPaths", 2, {6, 9}},
      {"select.object.strayPoints", 2, {9, 10}},
      {"select.object.clippingMasks", 2, {6}},
  };
  for (const Case& c : cases) {
    ok(s, "select.set", {{"ids", {c.first}}});
    // The reply's count must equal the number of objects expected.
    EXPECT_EQ(ok(s, c.command, c.params), Json({{"count", c.expected.size()}})) << c.command << " from " << c.first;
    EXPECT_EQ(selected(s), c.expected) << c.command << " from " << c.first;
  }
  ok(s, "select.set", {{"ids", {2}}});
  // Object 2 has two appearance items, so item 5 is out of range.
  EXPECT_EQ(err(s, "select.same.appearanceAttribute", {{"item", 5}}),
            "invalid parameters for `select.same.appearanceAttribute`: `item` 5 is not an appearance item of object 2 (it has 2)");
  ok(s, "select.none");
  EXPECT_EQ(err(s, "select.same.opacity"), "command `select.same.opacity` is not available right now: nothing selected");
}

// Global colour "Ink" (red) and its tint swatch "Ink 40%". 2: Ink; 3: Ink at 40 %; 4: plain red;
// 5: blue with a red stroke; 6: hidden red; 7: the "Ink 40%" swatch.
void open_ink_doc(Session& s) {
  const Json red = rgb(1, 0, 0), pale = rgb(1, 0.6, 0.6);
  const Json swatches = {{{"name", "Ink"}, {"paint", solid(red)}, {"global", true}},
                         {{"name", "Ink 40%"}, {"paint", {{"type", "solid"}, {"color", pale}, {"swatch", "Ink"}, {"tint", 40}}}, {"global", true}}};
  // `tint` is written only when given, so objects 2 and 7 link without one.
  auto linked = [](Json color, const char* swatch, std::optional<double> tint) {
    Json p = {{"type", "solid"}, {"color", std::move(color)}, {"swatch", swatch}};
    if (tint) p["tint"] = *tint;
    return look({fill(p)});
  };
  open_doc(s, {node(1, layer({node(2, square(0), {{"appearance", linked(red, "Ink", std::nullopt)}}),
                              node(3, square(0), {{"appearance", linked(pale, "Ink", 40)}}),
                              node(4, square(0), {{"appearance", look({fill(solid(red))})}}),
                              node(5, square(0), {{"appearance", look({fill(solid(rgb(0, 0, 1))), stroke(solid(red), 1)})}}),
                              node(6, square(0), {{"visible", false}, {"appearance", look({fill(solid(red))})}}),
                              node(7, square(0), {{"appearance", linked(pale, "Ink 40%", std::nullopt)}})}))},
           {{"swatches", swatches}});
}

TEST(SelectCommands, SameFillColorFollowsGlobalColoursAndTheTintPreference) {
  Session s;
  open_ink_doc(s);
  // Plain red matches untinted Ink in either setting. With the preference off, every tint of Ink
  // also matches; with it on, only the same tint does. Object 7 links to "Ink 40%", which is Ink
  // at 40, so it counts together with 3.
  struct Case {
    NodeId first;
    bool same_tint;
    Ids expected;
  } cases[] = {
      {2, false, {2, 3, 4, 7}},
      {2, true, {2, 4}},
      {3, false, {2, 3, 7}},  // plain red is no tint of Ink
      {3, true, {3, 7}},
      {4, true, {2, 4}},
  };
  for (const Case& c : cases) {
    // The preference is set on the session between cases and is read when the command runs.
    s.preferences.set_flag("selectSameTintPercent", c.same_tint);
    ok(s, "select.set", {{"ids", {c.first}}});
    ok(s, "select.same.fillColor");
    EXPECT_EQ(selected(s), c.expected) << c.first << (c.same_tint ? " same tint" : " any tint");
  }
  // The journal entry of the last command keeps, under `env`, the preference value that command
  // read.
  EXPECT_EQ(s.journal.back().env, Json({{"selectSameTintPercent", true}}));
}

TEST(SelectCommands, SelectByColorReadsTheDrawnColour) {
  Session s;
  open_ink_doc(s);
  // "#ff9999" is the colour Ink at 40 draws (0.6 × 255 = 153 = 0x99), so linked and tinted paints
  // are matched by that drawn colour whatever their link. Hidden 6 never matches. A stroke may be
  // given as [1, 0, 0]. When both fill and stroke are given, an object must match both.
  struct Case {
    Json params;
    Ids expected;
  } cases[] = {
      {{{"fill", "#ff0000"}}, {2, 4}},
      {{{"fill", "#ff9999"}}, {3, 7}},
      {{{"stroke", {1, 0, 0}}}, {5}},
      {{{"fill", "#0000ff"}, {"stroke", "#ff0000"}}, {5}},
      {{{"fill", "#0000ff"}, {"stroke", "#00ff00"}}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok(s, "select.color", c.params), Json({{"count", c.expected.size()}}));
    EXPECT_EQ(selected(s), c.expected) << c.params.dump();
  }
  // A call with neither `fill` nor `stroke` is refused, and so are colour names: only "#rrggbb"
  // strings are taken.
  EXPECT_EQ(err(s, "select.color"), "invalid parameters for `select.color`: give `fill`, `stroke` or both");
  EXPECT_EQ(err(s, "select.color", {{"fill", "red"}}),
            "invalid parameters for `select.color`: `fill` must be \"#rrggbb\", not \"red\"");
}

// Each match is measured against reference object 2 with per-attribute tolerances, and locked 6
// never matches.
TEST(SelectCommands, MagicWandTakesObjectsWithinItsTolerances) {
  Session s;
  const Json black = solid(rgb(0, 0, 0));
  open_doc(s, {node(1, layer({node(2, square(0), {{"appearance", look({fill(solid(rgb(1, 0, 0))), stroke(black, 1)})}}),
                              node(3, square(0), {{"appearance", look({fill(solid(rgb(0.9, 0, 0))), stroke(black, 3)})}}),
                              node(4, square(0), {{"opacity", 0.5},
                                                  {"appearance", look({fill(solid(rgb(0.7, 0, 0))), stroke(black, 1)})}}),
                              node(5, square(0), {{"appearance", look({stroke(black, 10)})}}),
                              node(6, square(0), {{"locked", true}, {"appearance", look({fill(solid(rgb(1, 0, 0)))})}})}))});
  // The wand settings live on the session and are read back with magicWand.options.
  const Json defaults = ok(s, "magicWand.options");
  EXPECT_EQ(defaults["fillColor"], true);
  EXPECT_EQ(defaults["fillTolerance"], 32);
  // Each magicWand.set changes only the keys it gives, so each case switches off what the one
  // before switched on. With "1 pt", stroke weights of 1, 3, 1 and 10 leave 2 and 4. Opacity
  // tolerance 10 drops 4 at 50 %, and 5, which has no fill, matches on opacity alone. Stroke
  // tolerance 0 takes the four black strokes.
  struct Case {
    Json settings;
    Ids expected;  // with object 2 as the reference
  } cases[] = {
      {Json::object(), {2, 3}},  // 0.1 of red is 25.5 away, 0.3 is 76.5
      {{{"fillTolerance", 80}}, {2, 3, 4}},
      {{{"fillColor", false}, {"strokeWeight", true}, {"weightTolerance", "1 pt"}}, {2, 4}},
      {{{"strokeWeight", false}, {"opacity", true}, {"opacityTolerance", 10}}, {2, 3, 5}},
      {{{"opacity", false}, {"strokeColor", true}, {"strokeTolerance", 0}}, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    ok(s, "magicWand.set", c.settings);
    EXPECT_EQ(ok(s, "select.magicWand", {{"id", 2}}), Json({{"count", c.expected.size()}})) << c.settings.dump();
    EXPECT_EQ(selected(s), c.expected) << c.settings.dump();
  }
  // Back to fill colour alone at 32 before the modes are tried.
  ok(s, "magicWand.set", {{"strokeColor", false}, {"fillColor", true}, {"fillTolerance", 32}});
  ok(s, "select.set", {{"ids", {5}}});
  // `add` keeps 5 and appends the matches of 2, which are 2 and 3.
  ok(s, "select.magicWand", {{"id", 2}, {"mode", "add"}});
  EXPECT_EQ(selected(s), Ids({5, 2, 3}));
  // `subtract` removes the matches of 3: 2 lies 25.5 from its red and 4 lies 51, so only 2 and 3
  // go.
  ok(s, "select.magicWand", {{"id", 3}, {"mode", "subtract"}});
  EXPECT_EQ(selected(s), Ids({5}));
  // Neither the wand settings nor these selections added an undo step.
  EXPECT_EQ(steps(s), 0u);

  const Json settings = ok(s, "magicWand.options");
  // A refused set applies none of its keys, `opacity` true included, as the unchanged options
  // below show.
  EXPECT_EQ(err(s, "magicWand.set", {{"fillTolerance", 300}, {"opacity", true}}),
            "invalid parameters for `magicWand.set`: `fillTolerance` must be from 0 to 255");
  EXPECT_EQ(err(s, "magicWand.set", {{"opacityTolerance", -1}}),
            "invalid parameters for `magicWand.set`: `opacityTolerance` must be from 0 to 100");
  EXPECT_EQ(ok(s, "magicWand.options"), settings);
  EXPECT_EQ(err(s, "select.magicWand"), "invalid parameters for `select.magicWand`: `id` is required");
  EXPECT_EQ(err(s, "select.magicWand", {{"id", 99}}), "no such object 99");
  EXPECT_EQ(selected(s), Ids({5}));
}

TEST(SelectCommands, ReselectRepeatsTheLastRuleOnTheSelectionOfNow) {
  Session s;
  open_same_doc(s);
  // No rule has run yet, so the reply names no command.
  EXPECT_EQ(ok(s, "select.reselect"), Json({{"command", nullptr}}));
  ok(s, "select.set", {{"ids", {3}}});
  ok(s, "select.same.blendingMode");
  EXPECT_EQ(selected(s), Ids({3, 4}));
  // Selections made otherwise do not replace the rule.
  ok(s, "select.set", {{"ids", {2}}});
  // The rule runs on {2} and takes the normally blended objects 2, 5, 6, 9, 10 and 11. 3 and 4 use
  // Multiply, and 12 is hidden.
  EXPECT_EQ(ok(s, "select.reselect"), Json({{"command", "select.same.blendingMode"}, {"count", 6}}));
  EXPECT_EQ(selected(s), Ids({2, 5, 6, 9, 10, 11}));
  // A rule is kept with its parameters, so item 1 is replayed against object 3.
  ok(s, "select.same.appearanceAttribute", {{"item", 1}});
  ok(s, "select.set", {{"ids", {3}}});
  EXPECT_EQ(ok(s, "select.reselect")["count"], 1);  // stroke item 1 of object 3: black at 2 pt
  // Reselect takes no parameters at all.
  EXPECT_EQ(err(s, "select.reselect", {{"x", 1}}),
            "invalid parameters for `select.reselect`: unknown parameter `x`; the command takes no parameters");
}

TEST(SelectCommands, AllOnArtboardAndAllOnSameLayers) {
  Session s;
  const Json boards = {{{"id", 1}, {"name", "A"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}},
                       {{"id", 2}, {"name", "B"}, {"x", 200}, {"y", 0}, {"width", 100}, {"height", 100}}};
  open_doc(s, {node(1, layer({node(2, square(10, 10)), node(3, square(95, 10)), node(4, square(210, 10)),
                              node(5, square(150, 10)), node(6, path({{{{10, 100}, {20, 100}}, false}})),
                              node(7, square(20, 20), {{"visible", false}})})),
               node(8, layer({node(9, square(290, 90)), node(10, layer({node(11, square(20, 20))}))}))},
           {{"artboards", boards}});
  // Artboard 0 is A, from 0 to 100; artboard 1 is B, from 200 to 300. Without `artboard` the call
  // takes 2 inside A, 3 and open path 6 touching its edges, and 11 from the sublayer. 5, between
  // the boards, and hidden 7 stay out.
  struct Case {
    Json params;
    Ids expected;
  } cases[] = {{Json::object(), {2, 3, 6, 11}}, {{{"artboard", 1}}, {4, 9}}};
  for (const Case& c : cases) {
    EXPECT_EQ(ok(s, "select.allOnArtboard", c.params), Json({{"count", c.expected.size()}}));
    EXPECT_EQ(selected(s), c.expected) << c.params.dump();
  }
  // Index 2 is past the document's two artboards.
  EXPECT_EQ(err(s, "select.allOnArtboard", {{"artboard", 2}}),
            "invalid parameters for `select.allOnArtboard`: `artboard` 2 is not an artboard (0 to 1)");

  // From an object, the selectable objects of its layer are taken, including those in its
  // sublayers: from 9, 11 in sublayer 10 joins. From 11, only sublayer 10's own objects are taken.
  // A selected layer, 10, counts for its own objects.
  struct Layers {
    Ids from, expected;
  } layers[] = {{{2}, {2, 3, 4, 5, 6}}, {{11}, {11}}, {{9}, {9, 11}}, {{10, 6}, {2, 3, 4, 5, 6, 11}}};
  for (const Layers& c : layers) {
    ok(s, "select.set", {{"ids", c.from}});
    ok(s, "select.object.allOnSameLayers");
    EXPECT_EQ(selected(s), c.expected) << Json(c.from).dump();
  }
}

// Null when the document holds no saved selections.
Json saved_of(Session& s) { return ok(s, "document.json").value("saved_selections", Json()); }

TEST(SelectCommands, SavedSelectionsAreUndoableAndKeptInTheFile) {
  Session s;
  open_doc(s, {node(1, layer({node(2, square(0)), node(3, square(20)), node(4, square(40), {{"visible", false}})}))});
  // Each command is unavailable until its condition holds: something selected, a saved selection,
  // or a recalled one.
  EXPECT_EQ(err(s, "select.save"), "command `select.save` is not available right now: nothing selected");
  EXPECT_EQ(err(s, "select.recall", {{"name", "x"}}),
            "command `select.recall` is not available right now: the document has no saved selection");
  EXPECT_EQ(err(s, "select.editSaved", {{"name", "x"}, {"delete", true}}),
            "command `select.editSaved` is not available right now: the document has no saved selection");
  EXPECT_EQ(err(s, "select.update"), "command `select.update` is not available right now: no saved selection was recalled");

  ok(s, "select.set", {{"ids", {2, 3}}});
  // Default names are numbered, and each save is an undo step named "Save Selection…".
  EXPECT_EQ(ok(s, "select.save"), Json({{"name", "Selection 1"}}));
  EXPECT_EQ(s.active_document()->undo.back().name, "Save Selection…");
  ok(s, "select.set", {{"ids", {3}}});
  EXPECT_EQ(ok(s, "select.save", {{"name", "Mine"}}), Json({{"name", "Mine"}}));
  EXPECT_EQ(ok(s, "select.save"), Json({{"name", "Selection 2"}}));
  EXPECT_EQ(ok(s, "select.savedList"), Json({"Selection 1", "Mine", "Selection 2"}));
  // Undo removes the last save but leaves the current selection {3} as it is.
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "select.savedList"), Json({"Selection 1", "Mine"}));
  EXPECT_EQ(selected(s), Ids({3}));

  // The file keeps the records as they are, and recalling one selects its objects.
  const Json expected = {{{"name", "Selection 1"}, {"objects", {2, 3}}}, {{"name", "Mine"}, {"objects", {3}}}};
  EXPECT_EQ(saved_of(s), expected);
  // The saved selections survive serialize and reopen unchanged.
  Json bytes = ok(s, "document.serialize", {{"compress", false}});
  ok(s, "document.open", {{"name", "again.figuresmith"}, {"dataBase64", bytes["dataBase64"]}});
  EXPECT_EQ(saved_of(s), expected);
  EXPECT_EQ(ok(s, "select.recall", {{"name", "Selection 1"}}), Json({{"count", 2}}));
  EXPECT_EQ(selected(s), Ids({2, 3}));

  // Update rewrites the saved selection recalled last, in one undo step.
  ok(s, "select.set", {{"ids", {4}}});
  const std::size_t before = steps(s);
  // Update rewrites "Selection 1", the one recalled last, in a single step. Hidden 4 is stored,
  // yet recalling it selects nothing.
  EXPECT_EQ(ok(s, "select.update"), Json({{"name", "Selection 1"}}));
  EXPECT_EQ(steps(s), before + 1);
  EXPECT_EQ(saved_of(s)[0]["objects"], Json({4}));
  EXPECT_EQ(ok(s, "select.recall", {{"name", "Selection 1"}}), Json({{"count", 0}}));  // 4 is hidden
  EXPECT_EQ(err(s, "select.recall", {{"name", "Nope"}}), "no saved selection \"Nope\" (see select.savedList)");
}

// Recall drops the missing 999 and the locked 4 and keeps the stored order of the rest. It adds no
// undo step.
TEST(SelectCommands, RecallLeavesOutDeletedAndUnselectableObjects) {
  Session s;
  open_doc(s, {node(1, layer({node(2, square(0)), node(3, square(20)), node(4, square(40), {{"locked", true}})}))},
           {{"saved_selections", {{{"name", "Old"}, {"objects", {3, 999, 4, 2}}}}}});
  EXPECT_EQ(ok(s, "select.recall", {{"name", "Old"}}), Json({{"count", 2}}));
  EXPECT_EQ(selected(s), Ids({3, 2}));
  EXPECT_EQ(steps(s), 0u);
}

// Each refused edit leaves both the names and the history as they were. Names in `edits` refer to
// the state before the edit, so A→B together with B→A is a swap, not a clash.
TEST(SelectCommands, EditSavedRenamesAndDeletesByTheNamesBeforeTheEdit) {
  Session s;
  open_doc(s, {node(1, layer({node(2, square(0))}))},
           {{"saved_selections",
             {{{"name", "A"}, {"objects", {2}}}, {{"name", "B"}, {"objects", Json::array()}}, {{"name", "C"}, {"objects", {2}}}}}});
  const std::string bad = "invalid parameters for `select.editSaved`: ";
  struct Refused {
    Json params;
    std::string error;
  } refused[] = {
      {{{"name", "A"}, {"newName", "B"}}, "a saved selection named \"B\" already exists"},
      {{{"name", "Z"}, {"delete", true}}, "no saved selection \"Z\" (see select.savedList)"},
      {{{"name", "A"}}, bad + "give `newName` or `delete: true`"},
      {{{"name", "A"}, {"newName", "D"}, {"delete", true}}, bad + "give `newName` or `delete: true`, not both"},
      {{{"edits", {{{"name", "A"}, {"delete", true}}, {{"name", "A"}, {"newName", "E"}}}}},
       bad + "saved selection \"A\" is edited twice"},
      {{{"edits", {{{"name", "A"}, {"newName", ""}}}}}, bad + "`edits[0]`: `newName` must not be empty"},
      {{{"name", "A"}, {"edits", Json::array()}}, bad + "give `edits` or {name, newName?, delete?}, not both"},
  };
  const std::size_t before = steps(s);
  // Every refusal must leave the list and the step count untouched, which the two checks after the
  // loop confirm.
  for (const Refused& r : refused) EXPECT_EQ(err(s, "select.editSaved", r.params), r.error) << r.params.dump();
  EXPECT_EQ(ok(s, "select.savedList"), Json({"A", "B", "C"}));
  EXPECT_EQ(steps(s), before);

  // Swapping two names and deleting a third is one step.
  ok(s, "select.recall", {{"name", "A"}});
  // The reply lists the new names of the records kept, in list order, and the deleted C is gone.
  Json r = ok(s, "select.editSaved",
              {{"edits", {{{"name", "A"}, {"newName", "B"}}, {{"name", "B"}, {"newName", "A"}}, {{"name", "C"}, {"delete", true}}}}});
  EXPECT_EQ(r, Json({{"names", {"B", "A"}}}));
  EXPECT_EQ(steps(s), before + 1);
  EXPECT_EQ(saved_of(s), Json({{{"name", "B"}, {"objects", {2}}}, {{"name", "A"}, {"objects", Json::array()}}}));
  // The saved selection recalled last is followed through its rename.
  EXPECT_EQ(ok(s, "select.update"), Json({{"name", "B"}}));
  // Two undos take back the update and the edit, which brings back A, B and C.
  ok(s, "edit.undo");
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "select.savedList"), Json({"A", "B", "C"}));
}

TEST(SelectCommands, SavedSelectionLimits) {
  Session s;
  ok(s, "file.new");
  rect(s);
  for (int i = 1; i <= 25; ++i) ok(s, "select.save");
  EXPECT_EQ(err(s, "select.save"), "a document keeps at most 25 saved selections");
  // At the limit, saving under an existing name is still taken, and the count stays 25.
  EXPECT_EQ(ok(s, "select.save", {{"name", "Selection 7"}}), Json({{"name", "Selection 7"}}));
  EXPECT_EQ(ok(s, "select.savedList").size(), 25u);
  ok(s, "select.editSaved", {{"name", "Selection 7"}, {"delete", true}});
  // With "Selection 7" deleted, the next default name reuses its number.
  EXPECT_EQ(ok(s, "select.save"), Json({{"name", "Selection 7"}}));

  // Deleting one makes room for the name-length checks.
  ok(s, "select.editSaved", {{"name", "Selection 1"}, {"delete", true}});
  std::string name;
  // 255 "é" characters take 510 bytes in UTF-8 and are accepted, so the limit counts characters.
  // One more character is refused.
  for (int i = 0; i < 255; ++i) name += "é";
  EXPECT_EQ(ok(s, "select.save", {{"name", name}}), Json({{"name", name}}));
  EXPECT_EQ(err(s, "select.save", {{"name", name + "x"}}),
            "invalid parameters for `select.save`: `name` is longer than 255 characters");
  EXPECT_EQ(err(s, "select.save", {{"name", ""}}), "invalid parameters for `select.save`: `name` must not be empty");
}

}  // namespace
}  // namespace pellix::engine
