/*
 * Drives a Session through engine commands to check locking, hiding, isolation and object property
 * edits. Each test starts a fresh document with file.new and builds art with rect and group. It
 * then calls commands through ok, which expects success, or through refused or err, which expect
 * failure. Afterwards it reads the active document's node tree, selection, undo history and
 * isolation back. The edit helper changes a node without running a command, so that setup adds no
 * undo step. The Flag table lets one test body run once for the lock command and once for the hide
 * command, each with its own predicate and "nothing" message.
 */
#include <gtest/gtest.h>

#include <functional>

#include "doc/document.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;
using Ids = std::vector<NodeId>;

// These helpers dereference the active document and the found node without checks, so each one
// expects file.new to have run and the id to exist.
OpenDocument& rec(Session& s) { return *s.active_document(); }
const doc::Node& node(Session& s, NodeId id) { return *rec(s).doc->find(id); }
Ids selected(Session& s) { return rec(s).selection->objects; }
std::size_t steps(Session& s) { return rec(s).undo.size(); }
// Reads the engine's reported isolated id, which is null when nothing is isolated, so tests
// compare it against an id or nullptr.
Json isolation(Session& s) { return ok(s, "document.inspect", {{"depth", 0}})["isolation"]; }
// Takes the last ancestry entry as the layer; a later test isolates that id and then selects the
// layer's art.
NodeId layer_of(Session& s, NodeId id) { return rec(s).doc->ancestry(id)->back(); }
NodeId group(Session& s, const Ids& ids) { return ok(s, "object.group", {{"ids", ids}})["id"]; }

// Changes a node in place, outside the history, to set up a case.
void edit(Session& s, NodeId id, const std::function<void(doc::Node&)>& fn) {
  // Copies the Document and the node, changes the copies and swaps the new document in. A document
  // pointer saved earlier by a test keeps pointing at the unchanged old one. No command runs, so
  // the history and the selection are untouched.
  auto d = std::make_shared<doc::Document>(*rec(s).doc);
  auto n = std::make_shared<doc::Node>(*d->find(id));
  fn(*n);
  // ASSERT_TRUE inside a void helper returns only from this helper, so the calling test goes on
  // even if replace fails.
  ASSERT_TRUE(d->replace(id, n).ok());
  rec(s).doc = d;
}

bool locked(Session& s, NodeId id) { return node(s, id).locked; }
bool hidden(Session& s, NodeId id) { return !node(s, id).visible; }

// Runs a failing command and checks that it changed neither the document nor the selection.
std::string refused(Session& s, const std::string& id, const Json& params = Json::object()) {
  // Pointers are captured before the call, so a refusal must leave the very same document and
  // selection objects in place, not merely equal ones, and the same isolated value.
  auto doc = rec(s).doc;
  auto sel = rec(s).selection;
  auto iso = rec(s).isolated;
  std::string message = err(s, id, params);
  EXPECT_FALSE(message.empty()) << id;
  EXPECT_EQ(rec(s).doc, doc) << id;
  EXPECT_EQ(rec(s).selection, sel) << id;
  EXPECT_EQ(rec(s).isolated, iso) << id;
  return message;
}

// Pairs a command with the predicate that reads its effect and with the message it gives when
// nothing is left to change. kLockFlag and kHideFlag are the two values the loops run over.
struct Flag {
  const char* command;
  bool (*state)(Session&, NodeId);
  const char* nothing;
};
const Flag kLockFlag{"object.lock", locked, "nothing to lock"};
const Flag kHideFlag{"object.hide", hidden, "nothing to hide"};

// For each flag, a, b and c are selected with a as the key, and the command names only a and b.
// Afterwards the whole selection, c included, is empty, the key is gone and exactly one undo step
// was added. Undo restores both the document pointer and the earlier selection with its key.
TEST(ObjectState, LockAndHideTheSelectionDeselectItAndUndoInOneStep) {
  for (const Flag& f : {kLockFlag, kHideFlag}) {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s), b = rect(s), c = rect(s);
    ok(s, "select.set", {{"ids", {a, b, c}}});
    ok(s, "select.key", {{"id", a}});
    ok(s, "object.setProps", {{"id", c}, {"name", "kept"}});  // ids that aren't selected first
    EXPECT_EQ(selected(s), (Ids{a, b, c}));
    // before is a pointer, so the check after undo demands the exact earlier document object
    // rather than a rebuilt equal one.
    const auto before = rec(s).doc;
    const std::size_t n = steps(s);
    EXPECT_EQ(ok(s, f.command, {{"ids", {a, b}}}), Json({{"count", 2}})) << f.command;
    EXPECT_TRUE(f.state(s, a) && f.state(s, b) && !f.state(s, c)) << f.command;
    EXPECT_EQ(selected(s), Ids{}) << f.command;  // the ids were selected first, then left
    EXPECT_FALSE(rec(s).selection->key) << f.command;
    EXPECT_EQ(steps(s), n + 1) << f.command;
    // Named by id again, they need nothing.
    EXPECT_EQ(refused(s, f.command, {{"ids", {a}}}), f.nothing);
    ok(s, "edit.undo");
    EXPECT_EQ(rec(s).doc, before) << f.command;
    EXPECT_EQ(selected(s), (Ids{a, b, c})) << f.command;  // as it was before the ids were selected
    EXPECT_EQ(rec(s).selection->key, a) << f.command;
  }
}

// Art counts as above when it is stacked over base in the same layer and overlaps it. over, at
// 10,10, overlaps; apart, at 100,100, does not; below is stacked under base. g overlaps only
// through m1, so the group is changed as a whole while m1 keeps its own flag: count 2 is over and
// g.
TEST(ObjectState, AboveTakesOverlappingArtAboveInTheSameLayer) {
  for (const Flag& f : {kLockFlag, kHideFlag}) {
    Session s;
    ok(s, "file.new");
    const NodeId below = rect(s, 0, 0, 20, 20);
    const NodeId base = rect(s, 0, 0, 20, 20);
    const NodeId over = rect(s, 10, 10, 20, 20);
    const NodeId apart = rect(s, 100, 100, 5, 5);
    const NodeId m1 = rect(s, 15, 15, 5, 5), m2 = rect(s, 200, 0, 5, 5);
    const NodeId g = group(s, {m1, m2});  // overlaps through m1
    const NodeId hid = rect(s, 0, 0, 20, 20);
    // hid overlaps base and is stacked over it, but it is hidden. The locked check below shows
    // that the lock run skips it, and in the hide run it was already hidden.
    edit(s, hid, [](doc::Node& n) { n.visible = false; n.locked = false; });
    ok(s, "layer.new");
    const NodeId other_layer = rect(s, 0, 0, 20, 20);
    const std::string id = std::string(f.command) + ".above";
    ok(s, "select.set", {{"ids", {base}}});
    EXPECT_EQ(ok(s, id), Json({{"count", 2}})) << id;
    for (NodeId changed : {over, g}) EXPECT_TRUE(f.state(s, changed)) << id;
    for (NodeId kept : {below, base, apart, m1, other_layer}) EXPECT_FALSE(f.state(s, kept)) << id;
    EXPECT_FALSE(locked(s, hid)) << id;
    EXPECT_EQ(selected(s), Ids{base});
    // other_layer is the only art on its layer, so nothing overlaps it from above and the command
    // is refused.
    ok(s, "select.set", {{"ids", {other_layer}}});
    EXPECT_EQ(refused(s, id), f.nothing);
  }
}

// With a selected, the command takes b, which is inside the same group, and top, which is outside
// it: count 2.
TEST(ObjectState, AboveReachesOutOfTheGroupAroundTheSelection) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s);
  const NodeId g = group(s, {a, b});
  const NodeId top = rect(s);
  ok(s, "select.set", {{"ids", {a}}});
  EXPECT_EQ(ok(s, "object.lock.above"), Json({{"count", 2}}));
  EXPECT_TRUE(locked(s, b) && locked(s, top));
  EXPECT_FALSE(locked(s, g));  // it holds the selection
}

// l1 holds a and an empty sublayer; l2 is made on top with its own sublayer. With a selected, the
// command takes l2 and empty_sub, since l1 holds the selection and is looked into: count 2. A
// second run finds nothing left and is refused with some message.
TEST(ObjectState, OtherLayersTakeTheOutermostLayersHoldingNoSelection) {
  struct Case {
    const char* command;
    bool (*state)(Session&, NodeId);
  } cases[] = {{"object.lock.otherLayers", locked}, {"object.hide.otherLayers", hidden}};
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const NodeId l1 = current_layer(rec(s));
    const NodeId a = rect(s);
    const NodeId empty_sub = ok(s, "layer.newSublayer", {{"parent", l1}})["id"];
    const NodeId l2 = ok(s, "layer.new", {{"top", true}})["id"];
    const NodeId sub2 = ok(s, "layer.newSublayer", {{"parent", l2}})["id"];
    ok(s, "select.set", {{"ids", {a}}});
    EXPECT_EQ(ok(s, c.command), Json({{"count", 2}})) << c.command;
    EXPECT_TRUE(c.state(s, empty_sub) && c.state(s, l2)) << c.command;
    EXPECT_FALSE(c.state(s, l1) || c.state(s, sub2)) << c.command;  // sub2 goes with its layer
    EXPECT_EQ(selected(s), Ids{a});
    EXPECT_NE(refused(s, c.command), "");
  }
}

// b shares group g with the selected a, so b is taken on its own rather than g; c is plain
// unselected art. shut, on_locked and the selection itself are all left alone, which leaves count
// 2 for b and c.
TEST(ObjectState, UnselectedTakesMembersOfPartlySelectedGroupsButNotShutArt) {
  for (const Flag& f : {kLockFlag, kHideFlag}) {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s), b = rect(s);
    const NodeId g = group(s, {a, b});
    const NodeId c = rect(s), shut = rect(s);
    // Hidden art stays unlocked; locked art is not what Select All would take, so it stays shown.
    edit(s, shut, [&](doc::Node& n) {
      if (f.state == locked) n.visible = false;
      else n.locked = true;
    });
    // The rectangle is made before its layer is locked, so on_locked has no lock of its own and is
    // shut only through its layer.
    const NodeId l2 = ok(s, "layer.new")["id"];
    const NodeId on_locked = rect(s);
    ok(s, "layer.setProps", {{"id", l2}, {"locked", true}});
    ok(s, "select.set", {{"ids", {a}}});
    const std::string id = std::string(f.command) + ".unselected";
    EXPECT_EQ(ok(s, id), Json({{"count", 2}})) << id;
    EXPECT_TRUE(f.state(s, b) && f.state(s, c)) << id;
    EXPECT_FALSE(f.state(s, a) || f.state(s, g) || f.state(s, shut) || f.state(s, on_locked)) << id;
    EXPECT_EQ(refused(s, id), f.nothing);
  }
}

// a, m1 and on_locked are flagged by id, then group g as a whole, then layer l2 is locked. The
// document-wide command frees 3 objects: a, g and m1. It selects what it freed, with one undo
// step, and leaves on_locked flagged because its layer stays locked.
TEST(ObjectState, UnlockAllAndShowAllSelectWhatTheyFree) {
  struct Case {
    const char* command;
    Flag flag;
    const char* nothing;
  } cases[] = {{"object.unlockAll", kLockFlag, "nothing to unlock"}, {"object.showAll", kHideFlag, "nothing to show"}};
  for (const Case& c : cases) {
    Session s;
    ok(s, "file.new");
    const NodeId a = rect(s), m1 = rect(s), m2 = rect(s), free = rect(s);
    const NodeId g = group(s, {m1, m2});
    const NodeId l2 = ok(s, "layer.new")["id"];
    const NodeId on_locked = rect(s);
    ok(s, c.flag.command, {{"ids", {a, m1, on_locked}}});
    ok(s, c.flag.command, {{"ids", {g}}});
    ok(s, "layer.setProps", {{"id", l2}, {"locked", true}});
    ok(s, "select.set", {{"ids", {free}}});
    const std::size_t n = steps(s);
    EXPECT_EQ(ok(s, c.command), Json({{"count", 3}})) << c.command;
    EXPECT_FALSE(c.flag.state(s, a) || c.flag.state(s, g) || c.flag.state(s, m1)) << c.command;
    EXPECT_TRUE(c.flag.state(s, on_locked)) << c.command;  // its layer is locked
    EXPECT_EQ(selected(s), (Ids{a, g})) << c.command;    // the group, not also its member
    EXPECT_EQ(steps(s), n + 1);
    EXPECT_EQ(refused(s, c.command), c.nothing);
    // Scope "group": only inside the groups holding the selected objects.
    ok(s, c.flag.command, {{"ids", {a, m1}}});
    // m2 is selected, so only the members of g are searched. m1 is freed (count 1) and becomes the
    // selection, while a at layer level stays flagged.
    ok(s, "select.set", {{"ids", {m2}}});
    EXPECT_EQ(ok(s, c.command, {{"scope", "group"}}), Json({{"count", 1}})) << c.command;
    EXPECT_FALSE(c.flag.state(s, m1)) << c.command;
    EXPECT_TRUE(c.flag.state(s, a)) << c.command;
    EXPECT_EQ(selected(s), Ids{m1});
    // Only document and group are accepted as scope; layer fails in parameter checking before
    // anything changes.
    EXPECT_EQ(refused(s, c.command, {{"scope", "layer"}}),
              "invalid parameters for `" + std::string(c.command) + "`: `scope` must be one of document, group");
  }
}

// Isolating g keeps only the part of the selection inside g, so outside drops out and a stays.
// select.all then reaches only g's members a and b. Entering isolation records no undo step.
TEST(ObjectState, IsolationKeepsSelectionInsideAndIsNoUndoStep) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s), outside = rect(s);
  const NodeId g = group(s, {a, b});
  ok(s, "select.set", {{"ids", {a, outside}}});
  const std::size_t n = steps(s);
  EXPECT_EQ(ok(s, "object.isolate", {{"id", g}}), Json({{"id", g}}));
  EXPECT_EQ(isolation(s), g);
  EXPECT_EQ(selected(s), Ids{a});
  EXPECT_EQ(steps(s), n);
  EXPECT_EQ(ok(s, "select.all"), Json({{"count", 2}}));
  EXPECT_EQ(selected(s), (Ids{a, b}));
  // Locking the unselected art stays inside; hiding it is not available.
  ok(s, "select.set", {{"ids", {a}}});
  EXPECT_EQ(refused(s, "object.hide.unselected"),
            "command `object.hide.unselected` is not available right now: isolation mode is on");
  // Inside isolation only b counts as unselected art, so b is locked and outside is not; unlockAll
  // then frees only b, count 1.
  EXPECT_EQ(ok(s, "object.lock.unselected"), Json({{"count", 1}}));
  EXPECT_TRUE(locked(s, b));
  EXPECT_FALSE(locked(s, outside));
  EXPECT_EQ(ok(s, "object.unlockAll"), Json({{"count", 1}}));
  ok(s, "object.exitIsolation");
  EXPECT_EQ(isolation(s), nullptr);
  EXPECT_EQ(refused(s, "object.exitIsolation"),
            "command `object.exitIsolation` is not available right now: isolation mode is not on");
  EXPECT_EQ(ok(s, "select.all"), Json({{"count", 2}}));  // the group and the outside rectangle

  // Isolating one path makes it alone selectable; by default the first selected object.
  ok(s, "select.set", {{"ids", {outside, g}}});
  ok(s, "object.isolate");
  EXPECT_EQ(isolation(s), outside);
  EXPECT_EQ(selected(s), Ids{outside});
  // Only the isolated path itself is selectable, count 1.
  EXPECT_EQ(ok(s, "select.all"), Json({{"count", 1}}));
  // A failing batch takes isolation back as it was.
  EXPECT_EQ(err(s, "command.batch", {{"commands", {{{"command", "object.isolate"}, {"params", {{"id", g}}}},
                                                   {{"command", "object.lock"}, {"params", {{"ids", {12345}}}}}}}}),
            "no such object 12345");
  // The first batch command had switched isolation to g before the unknown id 12345 failed the
  // second one.
  EXPECT_EQ(isolation(s), outside);
  // Once the isolated object is gone (here by undoing the group), nothing is isolated.
  ok(s, "object.isolate", {{"id", g}});
  while (rec(s).doc->find(g)) ok(s, "edit.undo");
  EXPECT_EQ(isolation(s), nullptr);
  // With no isolation and g ungrouped by the undos, select.all reaches a, b and outside
  // separately: 3.
  EXPECT_EQ(ok(s, "select.all")["count"], 3);
}

// plain is isolated first, and refused checks that each refusal leaves the isolated value
// unchanged. text became Type through edit, hid and lock carry their own flags, m is shut through
// hidden g and on_locked through locked l2. l2 itself is reported as a locked object.
TEST(ObjectState, IsolationIsRefusedForTypeAndShutObjects) {
  Session s;
  ok(s, "file.new");
  const NodeId text = rect(s), hid = rect(s), lock = rect(s), m = rect(s), plain = rect(s);
  const NodeId g = group(s, {m});
  edit(s, text, [](doc::Node& n) { n.type = doc::NodeType::Text; });
  ok(s, "object.hide", {{"ids", {hid}}});
  ok(s, "object.lock", {{"ids", {lock}}});
  ok(s, "object.hide", {{"ids", {g}}});
  const NodeId l2 = ok(s, "layer.new")["id"];
  const NodeId on_locked = rect(s);
  ok(s, "layer.setProps", {{"id", l2}, {"locked", true}});
  ok(s, "object.isolate", {{"id", plain}});
  struct Case {
    NodeId id;
    const char* message;
  } cases[] = {
      {text, "type can't be isolated: edit it with a Type tool"},
      {hid, "a hidden object can't be isolated"},
      {lock, "a locked object can't be isolated"},
      {m, "an object in a hidden group can't be isolated"},
      {on_locked, "an object in a locked layer can't be isolated"},
      {l2, "a locked object can't be isolated"},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(s, "object.isolate", {{"id", c.id}}), c.message) << c.id;
  EXPECT_EQ(isolation(s), plain);
  ok(s, "select.none");
  ok(s, "object.exitIsolation");
  // With nothing selected and no id, isolate has no target.
  EXPECT_EQ(refused(s, "object.isolate"), "nothing selected: select the object to isolate or give `id`");
  // A layer can be isolated: its art is what can be selected.
  ok(s, "object.isolate", {{"id", layer_of(s, plain)}});
  EXPECT_EQ(ok(s, "select.all"), Json({{"count", 2}}));  // the type and the plain rectangle
}

// One setProps on the selection a and b sets every attribute in a single undo step and answers
// with the ids it changed. Calls by id then make the two nodes differ, so the wire form can be
// checked for knockout false versus "off" and for data entries removed with null.
TEST(ObjectState, SetPropsSetsTheAttributesInOneStepAndTheyReopen) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s), b = rect(s);
  ok(s, "select.set", {{"ids", {a, b}}});
  const std::size_t n = steps(s);
  EXPECT_EQ(ok(s, "object.setProps", {{"name", "Sun"},
                                      {"opacity", 40},
                                      {"blend", "Multiply"},
                                      {"isolate", true},
                                      {"knockout", true},
                                      {"knockoutShape", true},
                                      {"data", {{"role", "icon"}, {"size", "big"}}}}),
            Json({{"ids", {a, b}}}));
  EXPECT_EQ(steps(s), n + 1);
  ok(s, "object.setProps", {{"id", a}, {"knockout", false}, {"data", {{"size", nullptr}, {"x-y.z_1", "1"}}}});
  ok(s, "object.setProps", {{"id", b}, {"knockout", "off"}, {"data", {{"role", nullptr}, {"size", nullptr}}}});
  const Json wire_a = ok(s, "document.node", {{"id", a}})["node"];
  EXPECT_EQ(wire_a["name"], "Sun");
  // Opacity is given from 0 to 100 and stored as a fraction, so 40 becomes 0.4f.
  EXPECT_EQ(node(s, a).opacity, 0.4f);
  EXPECT_EQ(wire_a["blend"], "Multiply");
  EXPECT_EQ(wire_a["isolate"], true);
  EXPECT_FALSE(wire_a.contains("knockout"));  // false means neutral
  EXPECT_EQ(wire_a["knockout_shape"], true);
  // a kept role from the first call, lost size through null and gained a key made of letters,
  // digits, dashes, dots and an underscore.
  EXPECT_EQ(wire_a["attrs"], Json({{"data", {{"role", "icon"}, {"x-y.z_1", "1"}}}}));
  const Json wire_b = ok(s, "document.node", {{"id", b}})["node"];
  EXPECT_EQ(wire_b["knockout"], "off");
  EXPECT_FALSE(wire_b.contains("attrs"));  // the last entry removed takes the record with it

  // Only the layers are compared after a serialize and reopen round trip, so each attribute set
  // above must come through the file unchanged.
  const Json layers = ok(s, "document.json")["layers"];
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  ok(s, "document.open", {{"name", "props.figuresmith"}, {"dataBase64", data}});
  EXPECT_EQ(ok(s, "document.json")["layers"], layers);

  // Hidden or locked, they leave the selection; named by id, the others stay selected.
  ok(s, "select.set", {{"ids", {a, b}}});
  ok(s, "select.key", {{"id", b}});
  // b was the key and is locked by id. It leaves the selection while a stays, and the key is
  // cleared because it pointed at b.
  ok(s, "object.setProps", {{"id", b}, {"locked", true}});
  EXPECT_EQ(selected(s), Ids{a});
  EXPECT_FALSE(rec(s).selection->key);
  // Without ids the change applies to the selection, which is now a alone. Hiding it empties the
  // selection, and undo brings the selection back.
  ok(s, "object.setProps", {{"visible", false}});
  EXPECT_EQ(selected(s), Ids{});
  EXPECT_TRUE(hidden(s, a));
  ok(s, "edit.undo");
  EXPECT_EQ(selected(s), Ids{a});
  // Setting what is already set makes no undo step.
  const std::size_t m = steps(s);
  // a already holds 0.4, so this call changes nothing.
  ok(s, "object.setProps", {{"opacity", 40}});
  EXPECT_EQ(steps(s), m);
}

// Each case fails in parameter checking under a prefix that names the command. The first check
// shows that with no ids and no selection there is nothing to set.
TEST(ObjectState, SetPropsRefusesBadParameters) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s);
  ok(s, "select.none");
  EXPECT_EQ(refused(s, "object.setProps", {{"opacity", 50}}), "nothing selected");
  ok(s, "select.set", {{"ids", {a}}});
  struct Case {
    Json params;
    const char* detail;
  } cases[] = {
      {{{"opacity", 120}}, "`opacity` must be from 0 to 100"},
      {{{"blend", "multiply"}}, "`blend` must be one of Normal, Darken, Multiply, ColorBurn, Lighten, Screen, "
                                "ColorDodge, Overlay, SoftLight, HardLight, Difference, Exclusion, Hue, "
                                "Saturation, Color, Luminosity"},
      {{{"knockout", "yes"}}, "`knockout` must be \"on\", \"off\", \"neutral\", true or false"},
      {{{"visible", "no"}}, "`visible` must be true or false"},
      {{{"data", "x"}}, "`data` must be an object of texts (or null to remove an entry)"},
      {{{"data", {{"a b", "1"}}}}, "`data` key \"a b\" must be letters, digits, \"-\", \"_\" or \".\""},
      {{{"data", {{"n", 3}}}}, "`data` entry \"n\" must be text, or null to remove it"},
      {{{"ids", {a}}, {"id", a}}, "give `ids` or `id`, not both"},
  };
  // The last case shows that the two ways of naming targets, ids and id, cannot be combined.
  for (const Case& c : cases)
    EXPECT_EQ(refused(s, "object.setProps", c.params), "invalid parameters for `object.setProps`: " + std::string(c.detail))
        << c.params;
}

}  // namespace
}  // namespace pellix::engine
