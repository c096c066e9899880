/*
 * Tests the layer panel commands end to end through a Session. Each test opens a fresh document,
 * builds layers and named rectangles with commands, runs one layer command, and checks the result.
 * The checks cover the tree rendered as text, the current layer, the highlighted rows, the
 * selection and the size of the undo history. The helpers read the active OpenDocument record
 * directly, and select writes the selection without running a command. refused snapshots the
 * document and panel state before a failing command and checks that the same objects are still in
 * place afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/commands/layer/state.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using doc::NodeType;
using test::err;
using test::ok;
using test::rect;

// Valid only while a document is open; every test runs file.new first.
OpenDocument& rec(Session& s) { return *s.active_document(); }
// Goes through the document.node command, so the checks see the JSON form: "name", "locked",
// "visible" on the node and the layer options under "kind".
Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }
// Tests compare this before and after a command to tell whether it recorded an undo step.
std::size_t steps(Session& s) { return rec(s).undo.size(); }

// The layer tree as text, bottom first: layers and groups list their rows in brackets; rows show
// their names, unnamed ones their kind.
std::string tree(Session& s) {
  // A std::function so the lambda can call itself for nested rows; only Layer and Group get
  // brackets, so an empty layer shows as "Name[]" and a rectangle as its name alone.
  std::function<std::string(const doc::Node&)> row = [&](const doc::Node& n) {
    std::string out = n.name ? *n.name : doc::kind_label(n);
    if (n.type == NodeType::Layer || n.type == NodeType::Group) {
      out += "[";
      bool first = true;
      // The comma operator clears `first` after each child, so siblings are joined by single
      // spaces, e.g. "Layer 2[Layer 4[] Layer 5[a]]".
      for (const doc::NodePtr& c : n.children) out += (first ? "" : " ") + row(*c), first = false;
      out += "]";
    }
    return out;
  };
  std::string out;
  // Top-level layers in the order of doc->layers, which the expectations read as bottom first.
  for (const doc::NodePtr& l : rec(s).doc->layers) out += (out.empty() ? "" : " ") + row(*l);
  return out;
}

// A named rectangle in the current layer.
NodeId art(Session& s, const std::string& name) {
  NodeId id = rect(s);
  ok(s, "layer.setProps", {{"id", id}, {"name", name}});
  return id;
}

// With empty params the new layer goes just above the current one and becomes current and
// highlighted.
NodeId new_layer(Session& s, const Json& params = Json::object()) { return ok(s, "layer.new", params)["id"]; }

// Selecting through the panel state directly keeps these tests to the layer commands.
void select(Session& s, std::vector<NodeId> ids) {
  // A new Selection each time, with only `objects` set, so the key and other fields start from
  // their defaults.
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  rec(s).selection = std::move(sel);
}
std::vector<NodeId> selected(Session& s) { return rec(s).selection->objects; }

Json kind_of(Session& s, NodeId id) { return node_of(s, id)["kind"]; }

// Runs a failing command and checks that it left the document and the panel state alone.
std::string refused(Session& s, const std::string& id, const Json& params) {
  // Pointer copies: a refusal must keep the same Document and Selection objects, not merely equal
  // ones.
  auto doc = rec(s).doc;
  auto sel = rec(s).selection;
  auto rows = rec(s).highlighted;
  auto current = rec(s).current_layer;
  std::string message = err(s, id, params);
  // Every refusal has to carry a message for the caller.
  EXPECT_FALSE(message.empty()) << id;
  EXPECT_EQ(rec(s).doc, doc) << id;
  EXPECT_EQ(rec(s).selection, sel) << id;
  EXPECT_EQ(rec(s).highlighted, rows) << id;
  EXPECT_EQ(rec(s).current_layer, current) << id;
  return message;
}

TEST(LayerCommands, NewLayersGoBesideTheCurrentLayerAndBecomeCurrent) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId l2 = new_layer(s);
  EXPECT_EQ(tree(s), "Layer 1[] Layer 2[]");
  EXPECT_EQ(current_layer(rec(s)), l2);
  EXPECT_EQ(rec(s).highlighted, std::vector<NodeId>{l2});
  EXPECT_EQ(kind_of(s, l2)["color"], Json({{"Preset", 1}}));  // the colours go round the presets

  ok(s, "layer.setCurrent", {{"id", l1}});
  // `below` puts the layer under the current Layer 1; `top` on the next line puts Layer 3 above
  // everything, whatever is current.
  new_layer(s, {{"below", true}, {"name", "Under"}});
  new_layer(s, {{"top", true}});
  EXPECT_EQ(tree(s), "Under[] Layer 1[] Layer 2[] Layer 3[]");

  // Beside a current sublayer, at its level.
  const NodeId sub = ok(s, "layer.newSublayer", {{"parent", l2}})["id"];
  // The new sublayer becomes current, so the layer.new after it lands beside it inside Layer 2
  // rather than at the top level.
  EXPECT_EQ(current_layer(rec(s)), sub);
  new_layer(s);
  EXPECT_EQ(tree(s), "Under[] Layer 1[] Layer 2[Layer 4[] Layer 5[]] Layer 3[]");
  // New art goes into the current layer.
  art(s, "a");
  EXPECT_EQ(tree(s), "Under[] Layer 1[] Layer 2[Layer 4[] Layer 5[a]] Layer 3[]");

  // A refusal for conflicting options leaves the tree, selection, highlight and current layer as
  // they were.
  EXPECT_EQ(refused(s, "layer.new", {{"top", true}, {"below", true}}),
            "invalid parameters for `layer.new`: `top` and `below` can't be used together");
  // Two undos take away the art alone, which shows art records two steps, the rectangle and the
  // rename, while the refusal recorded none; Layer 5 stays.
  const std::size_t n = steps(s);
  ok(s, "edit.undo");
  ok(s, "edit.undo");
  EXPECT_EQ(steps(s), n - 2);
  EXPECT_EQ(tree(s), "Under[] Layer 1[] Layer 2[Layer 4[] Layer 5[]] Layer 3[]");
}

TEST(LayerCommands, NewSublayerGoesOnTopOrAtTheBottomAboveAClippingPath) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  art(s, "a");
  art(s, "clip");
  // The topmost object, clip, becomes the mask and moves to the bottom of the layer, so the tree
  // now lists it first.
  EXPECT_EQ(ok(s, "layer.clippingMask.toggle"), Json({{"clip", true}}));
  EXPECT_EQ(tree(s), "Layer 1[clip a]");
  // `bottom` puts the sublayer at the bottom but still above the clipping path; with `parent` and
  // no `bottom` the next one goes on top.
  ok(s, "layer.newSublayer", {{"bottom", true}});
  ok(s, "layer.newSublayer", {{"parent", l1}, {"name", "Top"}, {"locked", true}});
  EXPECT_EQ(tree(s), "Layer 1[clip Layer 2[] a Top[]]");
  // The options of layer.new are taken too.
  EXPECT_EQ(node_of(s, rec(s).highlighted.front())["locked"], true);

  // Index 2 under the order clip, Layer 2, a, Top.
  const NodeId a = rec(s).doc->find(l1)->children[2]->id;
  EXPECT_EQ(refused(s, "layer.newSublayer", {{"parent", a}}), "the parent must be a layer or sublayer");
  // 999 is an id no node has in this document.
  EXPECT_EQ(refused(s, "layer.newSublayer", {{"parent", 999}}), "no layer 999 (see document.inspect)");
  // A locked layer takes no new children.
  const NodeId top = rec(s).highlighted.front();
  EXPECT_EQ(refused(s, "layer.newSublayer", {{"parent", top}}), "the target layer or group is locked");
}

TEST(LayerCommands, SetPropsAppliesLayerOptions) {
  struct Case {
    Json params;
    Json before;  // options set first
    Json node;    // the node fields expected afterwards (besides id and kind)
    Json kind;    // the kind fields expected afterwards (besides type and children)
  };
  // The kind fields of a fresh second layer: preset colour 1, not a template, printable.
  const Json plain = {{"color", {{"Preset", 1}}}, {"template", false}, {"printable", true}};
  // Json::update overwrites just the keys given, so each case lists only what differs from plain.
  auto with = [&](Json changes) {
    Json k = plain;
    k.update(changes);
    return k;
  };
  const std::vector<Case> cases = {
      {{{"name", "Sky"}, {"visible", false}}, {}, {{"name", "Sky"}, {"visible", false}}, plain},
      {{{"template", true}}, {}, {{"name", "Layer 2"}, {"locked", true}}, with({{"template", true}, {"dim_images", 50}})},
      {{{"template", true}, {"locked", false}, {"dimImages", 20}},
       {},
       {{"name", "Layer 2"}},
       with({{"template", true}, {"dim_images", 20}})},
      {{{"template", false}}, {{"template", true}}, {{"name", "Layer 2"}}, plain},
      {{{"printable", false}, {"preview", false}, {"dimImages", 30}},
       {},
       {{"name", "Layer 2"}},
       with({{"printable", false}, {"preview", false}, {"dim_images", 30}})},
      {{{"dimImages", false}}, {{"dimImages", 30}}, {{"name", "Layer 2"}}, plain},
      {{{"color", 14}}, {}, {{"name", "Layer 2"}}, with({{"color", {{"Preset", 14}}}})},
      {{{"color", "dark blue"}}, {}, {{"name", "Layer 2"}}, with({{"color", {{"Preset", 16}}}})},
      {{{"color", "#FF8000"}},
       {},
       {{"name", "Layer 2"}},
       with({{"color", {{"Custom", {{"model", "rgb"}, {"r", 1}, {"g", 0.5019608}, {"b", 0}}}}}})},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const NodeId l = new_layer(s);
    // setProps without an id acts on the new layer, which layer.new left highlighted and current;
    // `before` sets up the state that the toggle-off cases undo.
    if (!c.before.empty()) ok(s, "layer.setProps", c.before);
    ok(s, "layer.setProps", c.params);
    Json n = node_of(s, l);
    Json kind = n["kind"];
    // Dropping id and the kind's type and children leaves just the options for the comparison.
    n.erase("id");
    n.erase("kind");
    kind.erase("type");
    kind.erase("children");
    EXPECT_EQ(n, c.node) << c.params;
    EXPECT_EQ(kind, c.kind) << c.params;
  }

  // Rows that are not layers take only name, visible and locked.
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s);
  // `printable` and `template` are ignored on a rectangle rather than refused; name and locked
  // still apply.
  ok(s, "layer.setProps", {{"id", a}, {"name", "a"}, {"locked", true}, {"printable", false}, {"template", true}});
  EXPECT_EQ(node_of(s, a)["name"], "a");
  EXPECT_EQ(node_of(s, a)["locked"], true);
  EXPECT_FALSE(node_of(s, a)["kind"].contains("printable"));

  // Colour 27 is one past the last preset index 26, and "#12345" has five hex digits instead of
  // six.
  for (auto [params, detail] : std::vector<std::pair<Json, std::string>>{
           {{{"color", 27}}, "`color` must be a preset index 0..26, a preset name or \"#rrggbb\""},
           {{{"color", "#12345"}}, "`color` must be a preset index 0..26, a preset name or \"#rrggbb\""},
           {{{"dimImages", 101}}, "`dimImages` must be a percentage from 0 to 100, or false"},
           {{{"dimImages", true}}, "`dimImages` must be a percentage from 0 to 100, or false"},
           {{{"visible", "yes"}}, "`visible` must be true or false"},
           {{{"ids", {a}}, {"id", a}}, "give `ids` or `id`, not both"},
       })
    EXPECT_EQ(refused(s, "layer.setProps", params), "invalid parameters for `layer.setProps`: " + detail) << params;
}

TEST(LayerCommands, LayerOptionsAndPasteRemembersLayersSaveAndReopen) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  art(s, "a");
  art(s, "b");
  ok(s, "layer.clippingMask.toggle");
  const NodeId l2 = new_layer(s, {{"name", "Trace"}, {"template", true}, {"color", "#336699"}});
  const NodeId sub = ok(s, "layer.newSublayer", {{"parent", l1}, {"printable", false}, {"preview", false}})["id"];
  // Without `on` the command toggles, so the first call turns the option on.
  EXPECT_EQ(ok(s, "layer.pasteRemembersLayers"), Json({{"on", true}}));
  EXPECT_EQ(ok(s, "document.inspect", {{"depth", 0}})["pasteRemembersLayers"], true);

  const Json before = ok(s, "document.json");
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  // The serialized data opens as a second document, index 1, which becomes active.
  ok(s, "document.open", {{"name", "layers.figuresmith"}, {"dataBase64", data}});
  EXPECT_EQ(s.active, 1u);
  EXPECT_EQ(ok(s, "document.json")["layers"], before["layers"]);
  EXPECT_EQ(kind_of(s, l1)["clip"], true);
  EXPECT_EQ(kind_of(s, l2)["template"], true);
  EXPECT_EQ(node_of(s, l2)["locked"], true);
  EXPECT_EQ(kind_of(s, sub)["preview"], false);
  // With an explicit `on` the value is set rather than toggled.
  EXPECT_EQ(ok(s, "layer.pasteRemembersLayers", {{"on", true}}), Json({{"on", true}}));
  const std::size_t n = steps(s);
  // Turning it off records one undo step, and undoing brings the option back to true.
  EXPECT_EQ(ok(s, "layer.pasteRemembersLayers"), Json({{"on", false}}));
  EXPECT_EQ(steps(s), n + 1);
  ok(s, "edit.undo");
  EXPECT_EQ(ok(s, "document.inspect", {{"depth", 0}})["pasteRemembersLayers"], true);
}

TEST(LayerCommands, DeleteTakesTheRowsWithTheirContentsButKeepsTheLastLayer) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId a = art(s, "a");
  const NodeId l2 = new_layer(s);
  const NodeId b = art(s, "b");
  select(s, {a, b});
  // Deleting every top-level layer is refused, even when both hold art.
  EXPECT_EQ(refused(s, "layer.delete", {{"ids", {l1, l2}}}), "a document needs at least one layer");
  // The highlighted row, Layer 2, goes with its art, which leaves the selection.
  EXPECT_EQ(ok(s, "layer.delete"), Json({{"deleted", 1}}));
  EXPECT_EQ(tree(s), "Layer 1[a]");
  EXPECT_EQ(selected(s), std::vector<NodeId>{a});
  EXPECT_EQ(current_layer(rec(s)), l1);
  // Listing a with l1 still counts as deleting the only layer, so the whole request is refused.
  EXPECT_EQ(refused(s, "layer.delete", {{"ids", {a, l1}}}), "a document needs at least one layer");
  EXPECT_EQ(ok(s, "layer.delete", {{"id", a}}), Json({{"deleted", 1}}));
  EXPECT_EQ(tree(s), "Layer 1[]");
  // Two undos bring back a, then Layer 2 with b.
  ok(s, "edit.undo");
  ok(s, "edit.undo");
  EXPECT_EQ(tree(s), "Layer 1[a] Layer 2[b]");
}

TEST(LayerCommands, DuplicateCopiesRowsJustAboveThemAndHighlightsTheCopies) {
  Session s;
  ok(s, "file.new");
  const NodeId sky = current_layer(rec(s));
  ok(s, "layer.setProps", {{"name", "Sky"}});
  const NodeId a = art(s, "a");
  const NodeId l2 = new_layer(s);
  // Each copy is placed just above its original; the copies come back in `ids` in the order the
  // rows were given.
  Json out = ok(s, "layer.duplicate", {{"ids", {sky, l2}}});
  // "Layer 1" is free again once the first layer is renamed.
  EXPECT_EQ(tree(s), "Sky[a] Sky copy[a] Layer 1[] Layer 1 copy[]");
  ASSERT_EQ(out["ids"].size(), 2u);
  EXPECT_EQ(rec(s).highlighted, out["ids"].get<std::vector<NodeId>>());
  // The copies have fresh ids all the way down.
  const auto& copy = *rec(s).doc->find(out["ids"][0].get<NodeId>());
  EXPECT_NE(copy.children[0]->id, a);
  // An object copy goes just above the original in the same layer, hence "Sky[a a]".
  ok(s, "layer.duplicate", {{"id", a}});
  EXPECT_EQ(tree(s), "Sky[a a] Sky copy[a] Layer 1[] Layer 1 copy[]");
}

TEST(LayerCommands, CurrentLayerAndHighlightAreNotUndoSteps) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId a = art(s, "a");
  const NodeId l2 = new_layer(s);
  const NodeId sub = ok(s, "layer.newSublayer")["id"];
  const std::size_t n = steps(s);
  // Making art current makes its layer current and highlights the art row; the reply names both.
  EXPECT_EQ(ok(s, "layer.setCurrent", {{"id", a}}), Json({{"id", a}, {"layer", l1}}));
  EXPECT_EQ(rec(s).highlighted, std::vector<NodeId>{a});

  struct Case {
    Json params;
    std::vector<NodeId> rows;
    NodeId current;
  };
  // In these cases the current layer follows the last row added, or the layer holding it when it
  // is art; rows toggled away or an empty set leave it where it was.
  for (const Case& c : std::vector<Case>{
           {{{"ids", {l2, a}}}, {l2, a}, l1},
           {{{"ids", {sub}}, {"mode", "add"}}, {l2, a, sub}, sub},
           {{{"ids", {a, l1}}, {"mode", "toggle"}}, {l2, sub, l1}, l1},
           {{{"ids", {l1}}, {"mode", "toggle"}}, {l2, sub}, l1},
           {{{"ids", Json::array()}}, {}, l1},
       }) {
    EXPECT_EQ(ok(s, "layer.highlight", c.params), Json({{"rows", c.rows}})) << c.params;
    EXPECT_EQ(current_layer(rec(s)), c.current) << c.params;
  }
  // Neither setting the current layer nor highlighting rows records an undo step.
  EXPECT_EQ(steps(s), n);
  EXPECT_EQ(refused(s, "layer.highlight", {{"ids", {a}}, {"mode", "swap"}}),
            "invalid parameters for `layer.highlight`: `mode` must be one of set, add, toggle");
  EXPECT_EQ(refused(s, "layer.highlight", {{"ids", {12345}}}), "no such object 12345");
}

TEST(LayerCommands, MoveRowsAboveBelowOrInside) {
  struct Case {
    std::vector<std::string> rows;
    std::string target;
    Json extra;
    std::string tree;
  };
  // With no `place` a layer target takes the rows inside at the top; `above` and `below` place
  // them beside the target; `copy` leaves the originals in place.
  const std::vector<Case> cases = {
      {{"a"}, "L2", {}, "L1[b c] L2[x a]"},
      {{"a", "b"}, "x", {{"place", "above"}}, "L1[c] L2[x a b]"},
      {{"b", "a"}, "x", {{"place", "below"}}, "L1[c] L2[a b x]"},
      {{"c"}, "a", {{"place", "below"}}, "L1[c a b] L2[x]"},
      // Art beside a top-level layer goes inside it.
      {{"a"}, "L2", {{"place", "above"}}, "L1[b c] L2[x a]"},
      {{"a", "b"}, "L2", {{"place", "below"}}, "L1[c] L2[a b x]"},
      {{"L1"}, "L2", {{"place", "above"}}, "L2[x] L1[a b c]"},
      {{"L2"}, "L1", {}, "L1[a b c L2[x]]"},
      {{"a"}, "L2", {{"copy", true}}, "L1[a b c] L2[x a]"},
      {{"L1", "x"}, "L2", {{"place", "above"}, {"copy", true}}, "L1[a b c] L2[x x] L1[a b c]"},
  };
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    std::map<std::string, NodeId> ids;
    ids["L1"] = current_layer(rec(s));
    ok(s, "layer.setProps", {{"name", "L1"}});
    for (const char* n : {"a", "b", "c"}) ids[n] = art(s, n);
    ids["L2"] = new_layer(s, {{"name", "L2"}});
    ids["x"] = art(s, "x");
    Json params = c.extra;
    // Rows are sent in the order listed, which sets their order at the destination, e.g. {"b",
    // "a"} below x gives "a b x".
    params["target"] = ids[c.target];
    for (const auto& r : c.rows) params["ids"].push_back(ids[r]);
    const Json out = ok(s, "layer.move", params);
    EXPECT_EQ(tree(s), c.tree) << params;
    EXPECT_EQ(out["ids"].size(), c.rows.size());
    // Each move is a single undo step back to the starting tree.
    ok(s, "edit.undo");
    EXPECT_EQ(tree(s), "L1[a b c] L2[x]");
  }
}

TEST(LayerCommands, MoveRefusesWhatCannotGoThere) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId a = art(s, "a");
  const NodeId b = art(s, "b");
  const NodeId sub = ok(s, "layer.newSublayer")["id"];
  // A locked layer on top to test moving into it; setCurrent then sends the next rectangle into
  // Layer 1, to serve as a target that is not a container.
  const NodeId l2 = new_layer(s, {{"top", true}, {"locked", true}});
  ok(s, "layer.setCurrent", {{"id", l1}});
  const NodeId g = rect(s);  // an object as target of "inside"
  for (auto [params, message] : std::vector<std::pair<Json, std::string>>{
           {{{"id", a}, {"target", l2}}, "the target layer or group is locked"},
           {{{"id", l1}, {"target", sub}}, "a node can't contain itself"},
           {{{"id", l1}, {"target", l1}, {"place", "above"}}, "a node can't contain itself"},
           {{{"id", b}, {"target", g}}, "not a layer or group"},
           {{{"id", a}, {"target", 999}}, "no such object 999"},
           {{{"target", l1}}, "invalid parameters for `layer.move`: `ids` or `id` is required"},
           {{{"id", a}}, "invalid parameters for `layer.move`: `target` is required"},
       })
    EXPECT_EQ(refused(s, "layer.move", params), message) << params;
}

TEST(LayerCommands, ArtLandingInAHiddenOrLockedLayerLeavesTheSelection) {
  Session s;
  ok(s, "file.new");
  const NodeId a = art(s, "a");
  const NodeId b = art(s, "b");
  const NodeId hidden = new_layer(s, {{"visible", false}});
  select(s, {a, b});
  // The same two objects, now with a as the key object.
  rec(s).selection = std::make_shared<Selection>(Selection{{a, b}, a, {}, {}});
  // Moving a into the hidden layer drops it from the selection and clears the key, which was a;
  // undo restores both.
  ok(s, "layer.move", {{"id", a}, {"target", hidden}});
  EXPECT_EQ(selected(s), std::vector<NodeId>{b});
  EXPECT_EQ(rec(s).selection->key, std::nullopt);
  ok(s, "edit.undo");
  EXPECT_EQ(selected(s), (std::vector<NodeId>{a, b}));
}

TEST(LayerCommands, CollectInNewLayerTakesThePlaceOfTheTopmostRow) {
  Session s;
  ok(s, "file.new");
  const NodeId a = art(s, "a");
  art(s, "b");
  const NodeId c = art(s, "c");
  const NodeId l2 = new_layer(s);
  const NodeId x = art(s, "x");
  // Objects collect into a sublayer where the topmost of them was.
  select(s, {c, a});
  // An explicit empty `ids` is refused even though objects are selected; clearing the highlight
  // then makes the call without `ids` fall back to the selected objects.
  EXPECT_EQ(refused(s, "layer.collectInNew", {{"ids", Json::array()}}),
            "nothing to collect: highlight rows or select objects first");
  rec(s).highlighted.clear();
  // The sublayer takes the place of c, the topmost of the two, and keeps a and c in their stacking
  // order.
  const NodeId sub = ok(s, "layer.collectInNew")["id"];
  EXPECT_EQ(tree(s), "Layer 1[b Layer 3[a c]] Layer 2[x]");
  EXPECT_EQ(current_layer(rec(s)), sub);
  // Rows from several layers: the new layer is where the topmost one was.
  ok(s, "layer.collectInNew", {{"ids", {x, sub}}});
  // x sits in Layer 2, above Layer 3's layer, so the new Layer 4 goes where x was.
  EXPECT_EQ(tree(s), "Layer 1[b] Layer 2[Layer 4[Layer 3[a c] x]]");
  // Top-level layers collect into a new top-level layer.
  const NodeId l1 = rec(s).doc->layers[0]->id;
  // Only top-level layers given, so the new layer is itself top-level and holds both.
  ok(s, "layer.collectInNew", {{"ids", {l1, l2}}});
  EXPECT_EQ(tree(s), "Layer 5[Layer 1[b] Layer 2[Layer 4[Layer 3[a c] x]]]");
}

TEST(LayerCommands, MergeMovesContentsIntoTheRowListedLastInStackingOrder) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  art(s, "a");
  const NodeId l2 = new_layer(s);
  art(s, "b");
  const NodeId l3 = new_layer(s);
  const NodeId c = art(s, "c");
  // One row is refused before any check on the kinds of the rows.
  EXPECT_EQ(refused(s, "layer.merge", {{"ids", {l1}}}), "merging needs two or more rows");
  EXPECT_EQ(refused(s, "layer.merge", {{"ids", {l1, c}}}), "not a layer or group");
  // The rows are listed l3, l1, l2; the contents gather in l2, the last listed, in stacking order,
  // and l2 becomes current.
  EXPECT_EQ(ok(s, "layer.merge", {{"ids", {l3, l1, l2}}}), Json({{"id", l2}}));
  EXPECT_EQ(tree(s), "Layer 2[a b c]");
  EXPECT_EQ(current_layer(rec(s)), l2);
  ok(s, "edit.undo");
  // A sublayer merged into its parent layer gives up its contents in place.
  ok(s, "layer.setCurrent", {{"id", l1}});
  const NodeId sub = ok(s, "layer.newSublayer")["id"];
  art(s, "s");
  ok(s, "layer.setCurrent", {{"id", l1}});
  art(s, "t");
  // The sublayer's s takes its own place between a and t instead of moving to an end.
  ok(s, "layer.merge", {{"ids", {sub, l1}}});
  EXPECT_EQ(tree(s), "Layer 1[a s t] Layer 2[b] Layer 3[c]");
}

TEST(LayerCommands, FlattenDiscardsHiddenLayersAndKeepsTemplates) {
  Session s;
  ok(s, "file.new");
  art(s, "a");
  const NodeId l2 = new_layer(s, {{"name", "Hidden"}});
  art(s, "h");
  ok(s, "layer.setProps", {{"id", l2}, {"visible", false}});
  new_layer(s, {{"name", "Trace"}});
  art(s, "t");
  // Without ids, the template option applies to the current layer, Trace.
  ok(s, "layer.template", {{"on", true}});
  const NodeId top = new_layer(s, {{"name", "Top"}});
  art(s, "z");
  // The hidden layer is discarded and counted; Trace, a template, stays apart; the rest merges
  // into the top layer.
  EXPECT_EQ(ok(s, "layer.flatten"), Json({{"id", top}, {"discarded", 1}}));
  EXPECT_EQ(tree(s), "Trace[t] Top[a z]");
  EXPECT_EQ(refused(s, "layer.flatten", {{"id", l2}}), "no such object " + std::to_string(l2));
  ok(s, "edit.undo");
  // After undo the hidden layer is back, and flattening into it is refused.
  EXPECT_EQ(refused(s, "layer.flatten", {{"id", l2}}), "can't flatten into a hidden layer: show it first");
}

TEST(LayerCommands, ReleaseToLayersInSequenceAndAsABuild) {
  struct Case {
    std::string command;
    Json params;
    std::string tree;
  };
  // In sequence each object gets its own sublayer; as a build each sublayer also holds copies of
  // everything below it.
  for (const Case& c : std::vector<Case>{
           {"layer.releaseToLayers", {}, "Layer 1[Layer 2[a] Layer 3[b] Layer 4[c]]"},
           {"layer.releaseToLayers", {{"build", true}}, "Layer 1[Layer 2[a] Layer 3[a b] Layer 4[a b c]]"},
           {"layer.releaseToLayersBuild", {}, "Layer 1[Layer 2[a] Layer 3[a b] Layer 4[a b c]]"},
       }) {
    Session s;
    ok(s, "file.new");
    for (const char* n : {"a", "b", "c"}) art(s, n);
    EXPECT_EQ(ok(s, c.command, c.params)["ids"].size(), 3u);
    EXPECT_EQ(tree(s), c.tree) << c.command << c.params;
  }

  // A group's objects go into sublayers of its layer, where the group was.
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  art(s, "under");
  const NodeId a = art(s, "a");
  const NodeId b = art(s, "b");
  art(s, "over");
  // Builds a group by editing a copy of the document and swapping the pointer, with no command and
  // no undo step.
  auto d = std::make_shared<doc::Document>(*rec(s).doc);
  auto g = std::make_shared<doc::Node>();
  g->id = d->allocate_id().value();
  g->type = NodeType::Group;
  // Inserted at index 2, between a and b; moving a and b into it leaves the layer as under, group,
  // over.
  ASSERT_TRUE(d->insert(l1, 2, g).ok());
  ASSERT_TRUE(d->move(a, g->id, 0).ok());
  ASSERT_TRUE(d->move(b, g->id, 1).ok());
  rec(s).doc = d;
  EXPECT_EQ(tree(s), "Layer 1[under Group[a b] over]");
  ok(s, "layer.releaseToLayers", {{"id", g->id}});
  EXPECT_EQ(tree(s), "Layer 1[under Layer 2[a] Layer 3[b] over]");
  EXPECT_EQ(refused(s, "layer.releaseToLayers", {{"id", a}}), "not a layer or group");
}

TEST(LayerCommands, ReverseOrderNeedsRowsOfOneParent) {
  Session s;
  ok(s, "file.new");
  const NodeId a = art(s, "a");
  art(s, "b");
  const NodeId c = art(s, "c");
  const NodeId d = art(s, "d");
  const NodeId l2 = new_layer(s);
  // Only the listed rows swap among their own slots, so b keeps position 1: "d b c a".
  ok(s, "layer.reverse", {{"ids", {a, c, d}}});
  EXPECT_EQ(tree(s), "Layer 1[d b c a] Layer 2[]");
  EXPECT_EQ(refused(s, "layer.reverse", {{"ids", {a}}}), "reversing needs two or more rows");
  EXPECT_EQ(refused(s, "layer.reverse", {{"ids", {a, l2}}}), "reversing needs rows of one parent");
}

TEST(LayerCommands, ClippingMaskTakesTheTopObjectAndReleaseLeavesItUnpainted) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  EXPECT_EQ(refused(s, "layer.clippingMask.toggle", {}), "there is no object to clip with: the Layer is empty");
  art(s, "a");
  const NodeId m = art(s, "m");
  ASSERT_TRUE(node_of(s, m).contains("appearance"));
  // The top object m becomes the mask: it moves to the bottom and loses its appearance.
  EXPECT_EQ(ok(s, "layer.clippingMask.toggle", {{"id", l1}}), Json({{"clip", true}}));
  EXPECT_EQ(tree(s), "Layer 1[m a]");
  EXPECT_FALSE(node_of(s, m).contains("appearance"));
  EXPECT_EQ(kind_of(s, m)["clipping"], true);
  // Without an id, toggling again releases the clip of the current layer; m keeps its place and
  // stays unpainted.
  EXPECT_EQ(ok(s, "layer.clippingMask.toggle"), Json({{"clip", false}}));
  EXPECT_EQ(tree(s), "Layer 1[m a]");
  EXPECT_FALSE(kind_of(s, m).contains("clipping"));
  EXPECT_FALSE(node_of(s, m).contains("appearance"));
  EXPECT_FALSE(kind_of(s, l1).contains("clip"));

  // A sublayer on top now makes the top row a Layer, which can't clip.
  ok(s, "layer.newSublayer");
  ok(s, "layer.setCurrent", {{"id", l1}});
  EXPECT_EQ(refused(s, "layer.clippingMask.toggle", {}),
            "the top object can't clip: it is a Layer, not a path, compound path or type");
}

TEST(LayerCommands, SelectArtAndTargetTakeVisibleUnlockedArt) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId a = art(s, "a");
  const NodeId hidden = art(s, "hidden");
  ok(s, "layer.setProps", {{"id", hidden}, {"visible", false}});
  const NodeId sub = ok(s, "layer.newSublayer")["id"];
  const NodeId b = art(s, "b");
  const NodeId locked = ok(s, "layer.newSublayer", {{"parent", l1}, {"locked", true}})["id"];
  const NodeId l2 = new_layer(s, {{"top", true}});
  const NodeId x = art(s, "x");
  (void)locked;
  const std::size_t n = steps(s);

  // Hidden art is skipped, and b counts because it sits in a sublayer of Layer 1.
  EXPECT_EQ(ok(s, "layer.selectAll", {{"id", l1}}), Json({{"selected", 2}}));
  EXPECT_EQ(selected(s), (std::vector<NodeId>{a, b}));
  EXPECT_EQ(ok(s, "layer.selectAll", {{"id", x}, {"add", true}}), Json({{"selected", 3}}));
  // Adding what is all selected already takes it away.
  EXPECT_EQ(ok(s, "layer.selectAll", {{"id", sub}, {"add", true}}), Json({{"selected", 2}}));
  EXPECT_EQ(selected(s), (std::vector<NodeId>{a, x}));
  // A hidden object selects nothing, and no error is raised.
  EXPECT_EQ(ok(s, "layer.selectAll", {{"id", hidden}}), Json({{"selected", 0}}));

  // Targeting selects the layer's art and makes that layer current and targeted.
  EXPECT_EQ(ok(s, "layer.target", {{"id", l1}}), Json({{"id", l1}, {"selected", 2}}));
  EXPECT_EQ(current_layer(rec(s)), l1);
  EXPECT_EQ(targeted_items(rec(s)), std::vector<NodeId>{l1});
  EXPECT_EQ(ok(s, "layer.target", {{"id", l2}, {"add", true}}), Json({{"id", l2}, {"selected", 3}}));
  EXPECT_EQ(targeted_items(rec(s)), (std::vector<NodeId>{l1, l2}));
  // Any other selection change ends the targeting.
  ok(s, "layer.selectAll", {{"id", x}});
  EXPECT_TRUE(targeted_items(rec(s)).empty());
  // None of the selecting or targeting recorded an undo step.
  EXPECT_EQ(steps(s), n);
}

TEST(LayerCommands, LocateReportsTheAncestryAndHighlightsTheRow) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId sub = ok(s, "layer.newSublayer")["id"];
  const NodeId a = art(s, "a");
  select(s, {});
  EXPECT_EQ(refused(s, "layer.locate", {}), "nothing selected");
  select(s, {a});
  // The ancestry runs from the top-level layer down to the row itself.
  EXPECT_EQ(ok(s, "layer.locate"), Json({{"id", a}, {"ancestry", {l1, sub, a}}}));
  EXPECT_EQ(rec(s).highlighted, std::vector<NodeId>{a});
  EXPECT_EQ(ok(s, "layer.locate", {{"id", sub}}), Json({{"id", sub}, {"ancestry", {l1, sub}}}));
}

TEST(LayerCommands, OthersAndAllCommandsSetTopLevelOrEveryLayer) {
  struct Case {
    std::string command;
    std::size_t count;
    std::string field;  // the node field each top-level layer shows afterwards
    std::vector<Json> values;
  };
  // Setup: l1, then l2 with a hidden, locked sublayer, then l3 on top. The *Others commands keep
  // l2, the top-level layer of the given sublayer, and change the other two, so count is 2. The
  // *All commands count only rows they change: showAll and unlockAll change just the sublayer, and
  // previewAll changes nothing.
  for (const Case& c : std::vector<Case>{
           {"layer.hideOthers", 2, "visible", {false, nullptr, false}},
           {"layer.lockOthers", 2, "locked", {true, nullptr, true}},
           {"layer.outlineOthers", 2, "preview", {false, nullptr, false}},
           {"layer.showAll", 1, "visible", {nullptr, nullptr, nullptr}},
           {"layer.unlockAll", 1, "locked", {nullptr, nullptr, nullptr}},
           {"layer.previewAll", 0, "preview", {nullptr, nullptr, nullptr}},
       }) {
    Session s;
    ok(s, "file.new");
    const NodeId l1 = current_layer(rec(s));
    const NodeId l2 = new_layer(s);
    const NodeId sub = ok(s, "layer.newSublayer", {{"visible", false}, {"locked", true}})["id"];
    const NodeId l3 = new_layer(s, {{"top", true}});
    const std::size_t n = steps(s);
    // The row is a sublayer: its top-level layer is the one kept.
    EXPECT_EQ(ok(s, c.command, c.command.ends_with("Others") ? Json({{"id", sub}}) : Json::object()),
              Json({{"count", c.count}}))
        << c.command;
    // An undo step is recorded only when something changed.
    EXPECT_EQ(steps(s), n + (c.count ? 1 : 0)) << c.command;
    std::vector<NodeId> tops = {l1, l2, l3};
    for (std::size_t i = 0; i < 3; ++i) {
      Json node = node_of(s, tops[i]);
      // preview sits in the kind and the others on the node; a missing field reads as null, which
      // is how the default state shows.
      Json v = c.field == "preview" ? node["kind"].value("preview", Json()) : node.value(c.field, Json());
      EXPECT_EQ(v, c.values[i]) << c.command << " layer " << i;
    }
  }
}

TEST(LayerCommands, TemplateTogglesFromTheFirstRowsLayer) {
  Session s;
  ok(s, "file.new");
  const NodeId l1 = current_layer(rec(s));
  const NodeId a = art(s, "a");
  const NodeId l2 = new_layer(s);
  // The first row is a, whose layer l1 is not a template, so both layers are turned on and get the
  // template's lock and 50% dimming.
  EXPECT_EQ(ok(s, "layer.template", {{"ids", {a, l2}}}), Json({{"on", true}}));
  for (NodeId l : {l1, l2}) {
    EXPECT_EQ(node_of(s, l)["locked"], true);
    EXPECT_EQ(kind_of(s, l)["dim_images"], 50);
  }
  // l1 is now a template, so the toggle turns it off and removes both the lock and the dimming.
  EXPECT_EQ(ok(s, "layer.template", {{"id", l1}}), Json({{"on", false}}));
  EXPECT_FALSE(node_of(s, l1).contains("locked"));
  EXPECT_FALSE(kind_of(s, l1).contains("dim_images"));
}

}  // namespace
}  // namespace pellix::engine
