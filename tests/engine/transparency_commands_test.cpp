/*
 * Tests for the opacity-mask and transparency commands, all run through the engine's command
 * executor. Covered are making, releasing and changing opacity masks, the preferences that set
 * defaults for new masks, the info queries, the page-level toggles and the refusals. Each test
 * starts its own session through the Three fixture and acts through ok and err from test_util.h.
 * Results are checked by reading nodes back with "document.node". Undo is checked by comparing the
 * active document handle with the one taken before the edit, so only the very same document value
 * passes.
 */
#include <gtest/gtest.h>

#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Both helpers read the "document.node" reply for one id. node_of returns the object's own record,
// and path_of returns its position in the tree as a list of child indexes, such as {0, 1} for the
// second child of the first layer.
Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }
Json path_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["path"]; }
// This is the length of the active document's undo list. Tests take it before and after a command
// to show that the command added no step.
std::size_t steps(Session& s) { return s.active_document()->undo.size(); }

// Three objects a, b and c, bottom to top, each with its own fill.
struct Three {
  // Each Three value owns its own session, so the cases of a table-driven test never share state.
  Session s;
  // These stay 0 until the constructor has created the rectangles.
  NodeId a = 0, b = 0, c = 0;
  // The rectangles are 10 by 10 at x 0, 20 and 40, created in that order so that c ends up
  // topmost. Only c gets a white fill, so the mask art it becomes can be told apart in the
  // records.
  Three() {
    ok(s, "file.new");
    a = rect(s);
    b = rect(s, 20);
    c = rect(s, 40);
    ok(s, "paint.setFill", {{"ids", {c}}, {"color", "#ffffff"}});
  }
  // This builds the mask record a masked object is expected to carry: the art plus four flags. The
  // defaults (clip on, not inverted, enabled, linked) are what makeOpacityMask gives under the
  // default preferences, as the first test shows.
  Json mask(bool clip = true, bool invert = false, bool disabled = false, bool linked = true) {
    return {{"art", art}, {"clip", clip}, {"invert", invert}, {"disabled", disabled}, {"linked", linked}};
  }
  // Tests must fill this, usually with node_of(s, f.c) taken before the mask is made, before they
  // call mask().
  Json art;
};

// The topmost selected object becomes the art. It leaves the tree and lives only in the mask of
// the object below it, and the selection moves to the masked object.
TEST(TransparencyCommands, MakeOpacityMaskUsesTheTopObjectAsArt) {
  Three f;
  Session& s = f.s;
  f.art = node_of(s, f.c);
  auto before = s.active_document()->doc;
  // The ids are given top-first here, yet a is still the result. The stacking order decides which
  // object is the art, not the order of the parameters.
  EXPECT_EQ(ok(s, "transparency.makeOpacityMask", {{"ids", {f.c, f.a}}}), Json({{"id", f.a}}));
  EXPECT_EQ(node_of(s, f.a)["mask"], f.mask());
  // Once c has become a's mask art, it can no longer be found as an object of its own.
  EXPECT_EQ(err(s, "document.node", {{"id", f.c}}), "no such object " + std::to_string(f.c));
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>{f.a});
  // Here a has a mask and b has none, so the shared "mask" value the info query reports is null.
  EXPECT_EQ(ok(s, "transparency.info", {{"ids", {f.a, f.b}}})["mask"], nullptr);
  ok(s, "edit.undo");
  // Comparing the handles shows that undo brings back the exact earlier document value.
  EXPECT_EQ(s.active_document()->doc, before);

  // Several objects are grouped where the topmost of them stood, keeping their order.
  Json out = ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.b, f.c}}});
  // With a, b and c selected, c becomes the art and a and b are grouped. The group takes the mask
  // and sits at index 0 of the first layer, which is left with no other children.
  const NodeId g = out["id"];
  Json group = ok(s, "document.node", {{"id", g}, {"children", true}});
  EXPECT_EQ(group["kind"], "Group");
  EXPECT_EQ(group["path"], Json({0, 0}));
  ASSERT_EQ(group["node"]["kind"]["children"].size(), 2u);
  EXPECT_EQ(group["node"]["kind"]["children"][0]["id"], f.a);
  EXPECT_EQ(group["node"]["kind"]["children"][1]["id"], f.b);
  EXPECT_EQ(group["node"]["mask"], f.mask());
}

// The toggles change preferences without adding undo steps. The mask made afterwards takes its
// clip and invert flags from those preferences.
TEST(TransparencyCommands, NewMaskPreferencesGiveTheDefaults) {
  Three f;
  Session& s = f.s;
  f.art = node_of(s, f.c);
  const std::size_t n = steps(s);
  // Clipping is on by default, so a bare toggle turns it off. Passing "on" sets the value instead
  // of flipping it, which is why the third call leaves invert true.
  EXPECT_EQ(ok(s, "transparency.toggleNewMasksClipping"), Json({{"on", false}}));
  EXPECT_EQ(ok(s, "transparency.toggleNewMasksInverted"), Json({{"on", true}}));
  EXPECT_EQ(ok(s, "transparency.toggleNewMasksInverted", {{"on", true}}), Json({{"on", true}}));
  EXPECT_EQ(steps(s), n);
  ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.c}}});
  EXPECT_EQ(node_of(s, f.a)["mask"], f.mask(false, true));
  // The journal keeps the preference values the command used, so a replay gives the same mask.
  EXPECT_EQ(s.journal.back().env, Json({{"newMasksClipping", false}, {"newMasksInverted", true}}));
  // After undo, an explicit "clip" parameter overrides the clipping preference, while invert still
  // comes from its preference.
  ok(s, "edit.undo");
  ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.c}}, {"clip", true}});
  EXPECT_EQ(node_of(s, f.a)["mask"], f.mask(true, true));
}

// Releasing puts the art back as an ordinary object just above its masked object and removes the
// mask. Objects without a mask are passed over.
TEST(TransparencyCommands, ReleaseBringsTheArtBackAboveItsObject) {
  Three f;
  Session& s = f.s;
  f.art = node_of(s, f.c);
  ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.c}}});
  auto before = s.active_document()->doc;
  // b has no mask, so it contributes nothing to the result instead of causing a refusal.
  EXPECT_EQ(ok(s, "transparency.releaseOpacityMask", {{"ids", {f.a, f.b}}}), Json({{"ids", {f.c}}}));
  EXPECT_EQ(node_of(s, f.c), f.art);
  // Index 1 under the first layer sits directly above a at index 0.
  EXPECT_EQ(path_of(s, f.c), Json({0, 1}));
  EXPECT_FALSE(node_of(s, f.a).contains("mask"));
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  // A copy of the masked object carries art with the same ids: released, it gets fresh ones.
  auto d = std::make_shared<doc::Document>(*before);
  auto copy = std::make_shared<doc::Node>(*d->find(f.a));
  copy->id = d->allocate_id().value();
  // This is the id the next allocation will hand out, so it is the one the release is expected to
  // give the copy's art.
  const NodeId first_free = d->next_id;
  ASSERT_TRUE(d->insert(d->parent_of(f.a), 99, copy).ok());
  s.active_document()->doc = d;
  // The original a gets back c under its own id. c is then taken, so the copy's art is renumbered
  // to first_free. Apart from its id, the renumbered art matches the original art record.
  Json ids = ok(s, "transparency.releaseOpacityMask", {{"ids", {f.a, copy->id}}})["ids"];
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], f.c);
  EXPECT_EQ(ids[1], first_free);
  Json released = node_of(s, first_free);
  f.art["id"] = first_free;
  EXPECT_EQ(released, f.art);
}

// Each row is applied to a (masked) and b (unmasked) in one call. Only a changes, undo restores
// the whole document, and a call naming only b is a no-op that adds no step.
TEST(TransparencyCommands, MaskOptionsChangeOnlyMaskedObjects) {
  struct Case {
    std::string id;
    Json params;
    Json flags;            // clip, invert, disabled, linked afterwards
    std::string opposite;  // the command that puts the flag back, if any
  };
  // The flags in each row are clip, invert, disabled and linked, in the order mask() takes them.
  const std::vector<Case> cases = {
      {"transparency.disableOpacityMask", Json::object(), {true, false, true, true}, "transparency.enableOpacityMask"},
      {"transparency.unlinkOpacityMask", Json::object(), {true, false, false, false}, "transparency.linkOpacityMask"},
      {"transparency.setOpacityMask", {{"clip", false}, {"invert", true}}, {false, true, false, true}, ""},
      {"transparency.setOpacityMask", {{"disabled", true}, {"linked", false}}, {true, false, true, false}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Three f;
    Session& s = f.s;
    f.art = node_of(s, f.c);
    ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.c}}});
    auto before = s.active_document()->doc;
    // The row's own parameters are kept, and the ids of a and b are added to them.
    Json params = c.params;
    params["ids"] = {f.a, f.b};
    EXPECT_EQ(ok(s, c.id, params), Json({{"ids", {f.a}}}));
    const Json& k = c.flags;
    EXPECT_EQ(node_of(s, f.a)["mask"], f.mask(k[0], k[1], k[2], k[3]));
    EXPECT_FALSE(node_of(s, f.b).contains("mask"));
    EXPECT_EQ(ok(s, "transparency.opacityMaskInfo", {{"id", f.a}})["mask"]["disabled"], k[2]);
    // The opposite command must give a's ext back exactly as it was before the option changed.
    // That step is undone first, so that the next undo reaches the state before the option.
    if (!c.opposite.empty()) {
      ok(s, c.opposite);
      EXPECT_EQ(*s.active_document()->doc->find(f.a)->ext, *before->find(f.a)->ext);
      ok(s, "edit.undo");
    }
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
    // Without masks there is nothing to do and no undo step.
    const std::size_t n = steps(s);
    Json none = c.params;
    none["ids"] = {f.b};
    EXPECT_EQ(ok(s, c.id, none), Json({{"ids", Json::array()}}));
    EXPECT_EQ(steps(s), n);
  }
}

// The info query reports the values all the given objects share and null where they differ. The
// mask info query reports on a single object.
TEST(TransparencyCommands, InfoReportsWhatTheObjectsShare) {
  Three f;
  Session& s = f.s;
  // a and b share opacity 40 and knockout on. Only b gets the Screen blend, and only a gets a mask
  // (with c as its art), so blend and mask both come out null for the pair.
  ok(s, "transparency.set", {{"ids", {f.a, f.b}}, {"opacity", 40}, {"knockout", "on"}});
  ok(s, "transparency.set", {{"ids", {f.b}}, {"blend", "Screen"}});
  ok(s, "transparency.makeOpacityMask", {{"ids", {f.a, f.c}}});
  // isolate and knockoutShape were never set, so both objects share false and false is reported
  // rather than null.
  EXPECT_EQ(ok(s, "transparency.info", {{"ids", {f.a, f.b}}}),
            Json::parse(R"({"opacity":40.0,"blend":null,"isolate":false,"knockout":"on","knockoutShape":false,"mask":null})"));
  EXPECT_EQ(ok(s, "transparency.info", {{"ids", {f.b}}})["blend"], "Screen");
  EXPECT_EQ(ok(s, "transparency.opacityMaskInfo", {{"id", f.b}}), Json({{"mask", nullptr}, {"editing", false}}));
  Json info = ok(s, "transparency.opacityMaskInfo", {{"id", f.a}});
  // The art keeps c's id inside the mask.
  EXPECT_EQ(info["mask"]["art"]["id"], f.c);
  EXPECT_TRUE(info["mask"]["clip"]);
}

// Each page toggle flips a field of the document. It shows in "document.json" as true when on, and
// the key is left out entirely when off.
TEST(TransparencyCommands, PageTogglesAreDocumentFields) {
  for (const auto& [id, field] : {std::pair{"transparency.togglePageIsolatedBlending", "page_isolate"},
                                  {"transparency.togglePageKnockoutGroup", "page_knockout"}}) {
    SCOPED_TRACE(id);
    Session s;
    ok(s, "file.new");
    EXPECT_EQ(ok(s, id), Json({{"on", true}}));
    EXPECT_EQ(ok(s, "document.json")[field], true);
    const std::size_t n = steps(s);
    // Passing on true while the field is already on changes nothing.
    EXPECT_EQ(ok(s, id, {{"on", true}}), Json({{"on", true}}));
    EXPECT_EQ(steps(s), n);  // already on: nothing changed
    EXPECT_EQ(ok(s, id), Json({{"on", false}}));
    EXPECT_FALSE(ok(s, "document.json").contains(field));
    ok(s, "edit.undo");
    EXPECT_EQ(ok(s, "document.json")[field], true);
  }
}

// Each refusal must return its exact message and leave the document handle untouched. None of them
// may change a preference either.
TEST(TransparencyCommands, RefusalsChangeNothing) {
  Three f;
  Session& s = f.s;
  // The current layer id is used to build a case that mixes a layer with an object inside it.
  const NodeId layer = ok(s, "document.inspect")["currentLayer"];
  // b is masked with c as its art. A new rectangle placed above b would then become art for an
  // object that already has a mask.
  ok(s, "transparency.makeOpacityMask", {{"ids", {f.b, f.c}}});
  const NodeId top = rect(s, 60);
  auto before = s.active_document()->doc;
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"transparency.makeOpacityMask", {{"ids", {f.a}}}, "select the objects to mask and, on top of them, the mask art"},
      {"transparency.makeOpacityMask", {{"ids", {f.b, top}}},
       "object " + std::to_string(f.b) + " already has an opacity mask: release it first"},
      {"transparency.makeOpacityMask", {{"ids", {layer, f.a}}},
       "an object and its own contents can't take part in one opacity mask"},
      {"transparency.setOpacityMask", {{"ids", {f.b}}},
       "invalid parameters for `transparency.setOpacityMask`: give at least one of `clip`, `invert`, `disabled` and `linked`"},
      {"transparency.toggleNewMasksClipping", {{"on", 1}},
       "invalid parameters for `transparency.toggleNewMasksClipping`: `on` must be true or false"},
      {"transparency.editOpacityMask", Json::object(),
       "command `transparency.editOpacityMask` is not available right now: not built yet"},
  };
  for (const auto& [id, params, message] : cases) {
    SCOPED_TRACE(id + " " + params.dump());
    EXPECT_EQ(err(s, id, params), message);
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // The refused toggle with on set to 1 left the clipping preference at its default of true.
  EXPECT_TRUE(s.preferences.flag("newMasksClipping"));
}

}  // namespace
}  // namespace pellix::engine
