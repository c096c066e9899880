/*
 * Drives the appearance.* commands through a Session and checks each object's fill and stroke
 * stack, the active row, the Contents row of groups, effects and undo. Documents are built with
 * file.new and rect. Local helpers set the selection or wrap objects in a group by writing the
 * document directly instead of running a command. rows() renders a stack as strings, bottom row
 * first, so expectations read in paint order. Comparing the document pointer before and after a
 * command shows whether the command changed nothing or was fully undone.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "doc/paint_report.h"
#include "engine/handlers.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Dereferences the lookup without a check, so the id must exist in the active document.
const doc::Node& node(Session& s, NodeId id) { return *s.active_document()->doc->find(id); }

// An object's stack, bottom first: "fill #ffffff", "stroke #000000 1"; a hidden item ends in
// " hidden"; on a container the Contents row shows as "contents".
std::vector<std::string> rows(Session& s, NodeId id) {
  const doc::Node& n = node(s, id);
  std::vector<std::string> out;
  if (!n.appearance) return out;
  const auto& a = *n.appearance;
  // Only groups get a Contents row. Its place is contents_index, which defaults to 0, meaning
  // below every item; the loop runs one step past the last item so that an index equal to
  // items.size() puts Contents on top.
  const bool row = n.type == doc::NodeType::Group;
  for (std::size_t i = 0; i <= a.items.size(); ++i) {
    if (row && i == a.contents_index.value_or(0)) out.push_back("contents");
    if (i == a.items.size()) break;
    std::ostringstream o;
    if (auto* f = std::get_if<doc::FillLayer>(&a.items[i])) {
      o << "fill " << doc::paint_report(f->paint).get<std::string>() << (f->visible ? "" : " hidden");
    } else {
      // Any item that is not a fill is read as a stroke, and its row also shows the stroke width.
      auto& st = std::get<doc::StrokeLayer>(a.items[i]);
      o << "stroke " << doc::paint_report(st.paint).get<std::string>() << " " << st.width << (st.visible ? "" : " hidden");
    }
    out.push_back(o.str());
  }
  return out;
}

using Rows = std::vector<std::string>;

doc::FillLayer fill(float r, float g, float b) {
  doc::FillLayer f;
  // A fill item with a solid RGB paint and the FillLayer defaults for every other field.
  f.paint = doc::solid_paint(doc::Color::rgb(r, g, b));
  return f;
}

// No selection command exists yet.
void select(Session& s, std::vector<NodeId> ids) {
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  s.active_document()->selection = std::move(sel);
}

// Puts the given objects into a new group in their layer (no grouping command exists yet); the
// group gets `appearance` when given.
NodeId group(Session& s, const std::vector<NodeId>& members, doc::AppearancePtr appearance = nullptr,
             doc::NodeType type = doc::NodeType::Group) {
  OpenDocument& rec = *s.active_document();
  // Edits a copy of the document and then swaps it in, so pointers taken to the earlier document
  // still see it unchanged.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  auto g = std::make_shared<doc::Node>();
  g->id = d->allocate_id().value();
  g->type = type;
  g->appearance = std::move(appearance);
  std::vector<doc::NodePtr> kids;
  // Each member is taken out of its parent before the group is inserted into the current layer
  // with SIZE_MAX as the position.
  for (NodeId m : members) {
    kids.push_back(d->find_ptr(m));
    EXPECT_TRUE(d->remove(m).ok());
  }
  g->children = doc::Children(std::move(kids));
  EXPECT_TRUE(d->insert(current_layer(rec), SIZE_MAX, g).ok());
  rec.doc = std::move(d);
  return g->id;
}

// Builds a fresh appearance record; `below` becomes contents_index, so with a value of 2, items 0
// and 1 paint below the members and the rest paint above.
doc::AppearancePtr stack(std::vector<doc::AppearanceItem> items, std::optional<std::uint32_t> below = std::nullopt) {
  auto a = std::make_shared<doc::Appearance>();
  a->items = std::move(items);
  a->contents_index = below;
  return a;
}

// The stack that rect() gives a new object under the session's default paint: a white fill under a
// black 1 pt stroke.
const Rows kBasic = {"fill #ffffff", "stroke #000000 1"};

TEST(AppearanceCommands, ItemCommandsEditEverySelectedObjectInOneUndoStep) {
  struct Case {
    std::string id;
    Json params;
    Rows after;  // from white fill, black 1 pt stroke, green fill
    Json item;   // the result's `item`, when it has one
  };
  // The `item` result is the index where the new or moved row ends up. With the active row
  // cleared, additions go on top at 3, a duplicate sits directly above its source at 1, and a move
  // reports its destination.
  const std::vector<Case> cases = {
      {"appearance.addFill", {{"paint", "#ff0000"}}, {"fill #ffffff", "stroke #000000 1", "fill #00ff00", "fill #ff0000"}, 3},
      {"appearance.addFill", Json::object(), {"fill #ffffff", "stroke #000000 1", "fill #00ff00", "fill #00ff00"}, 3},
      {"appearance.addStroke", {{"width", 3}}, {"fill #ffffff", "stroke #000000 1", "fill #00ff00", "stroke #000000 3"}, 3},
      {"appearance.addStroke", {{"paint", "none"}}, {"fill #ffffff", "stroke #000000 1", "fill #00ff00", "stroke none 1"}, 3},
      {"appearance.clear", Json::object(), {}, nullptr},
      {"appearance.reduceToBasic", Json::object(), {"stroke #000000 1", "fill #00ff00"}, nullptr},
      {"appearance.setItem", {{"item", 0}, {"paint", {{"gray", 1}}}}, {"fill #000000", "stroke #000000 1", "fill #00ff00"}, nullptr},
      {"appearance.setItem", {{"item", 1}, {"width", 2}, {"paint", "#0000ff"}, {"visible", false}},
       {"fill #ffffff", "stroke #0000ff 2 hidden", "fill #00ff00"}, nullptr},
      {"appearance.removeItem", {{"item", 1}}, {"fill #ffffff", "fill #00ff00"}, nullptr},
      {"appearance.duplicateItem", {{"item", 0}}, {"fill #ffffff", "fill #ffffff", "stroke #000000 1", "fill #00ff00"}, 1},
      {"appearance.moveItem", {{"from", 2}, {"to", 0}}, {"fill #00ff00", "fill #ffffff", "stroke #000000 1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s), b = rect(s, 20);
    // Both objects get a green fill on top, so each stack is white fill, black stroke, green fill;
    // clearing the active row sends later additions to the top.
    ok(s, "appearance.addFill", {{"ids", {a, b}}, {"paint", "#00ff00"}});
    ok(s, "appearance.setActiveItem", {{"item", nullptr}});
    auto before = s.active_document()->doc;
    // Each command must add exactly one undo step for both objects together.
    const auto steps = s.active_document()->undo.size();
    Json r = ok(s, c.id, c.params);
    EXPECT_EQ(r["ids"], Json({a, b}));
    if (!c.item.is_null()) {
      EXPECT_EQ(r["item"], c.item);
    }
    EXPECT_EQ(rows(s, a), c.after);
    EXPECT_EQ(rows(s, b), c.after);
    EXPECT_EQ(s.active_document()->undo.size(), steps + 1);
    ok(s, "edit.undo");
    // Undo must restore the very same document pointer, not just an equal copy.
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(AppearanceCommands, TheActiveItemPlacesNewItemsAndFollowsItsRow) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // The inspector reports the active row, or null when the whole object is targeted.
  auto active = [&] { return ok(s, "document.inspect")["appearanceItem"]; };
  EXPECT_EQ(active(), nullptr);
  // With no active row the new fill goes on top at index 2 and becomes active.
  EXPECT_EQ(ok(s, "appearance.addFill", {{"paint", "#ff0000"}})["item"], 2);
  EXPECT_EQ(active(), 2);
  // Paint commands act on the active row.
  ok(s, "paint.setFill", {{"color", "#0000ff"}});
  EXPECT_EQ(rows(s, a), Rows({"fill #ffffff", "stroke #000000 1", "fill #0000ff"}));
  EXPECT_EQ(ok(s, "appearance.setActiveItem", {{"item", 0}}), Json({{"item", 0}}));
  // New items go directly above the active row: with row 0 active the stroke lands at 1, and the
  // stroke becomes the active row.
  EXPECT_EQ(ok(s, "appearance.addStroke", {{"width", 4}, {"paint", "#00ff00"}})["item"], 1);
  EXPECT_EQ(rows(s, a), Rows({"fill #ffffff", "stroke #00ff00 4", "stroke #000000 1", "fill #0000ff"}));
  // The active row follows its item: moving it from 1 to 3 makes 3 active, and moving row 0 above
  // it then shifts it down to 2.
  ok(s, "appearance.moveItem", {{"from", 1}, {"to", 3}});
  EXPECT_EQ(active(), 3);
  ok(s, "appearance.moveItem", {{"from", 0}, {"to", 3}});
  EXPECT_EQ(active(), 2);
  EXPECT_EQ(rows(s, a), Rows({"stroke #000000 1", "fill #0000ff", "stroke #00ff00 4", "fill #ffffff"}));
  // Removing a row below the active one shifts the active index down by one; removing the active
  // row itself clears it.
  ok(s, "appearance.removeItem", {{"item", 0}});
  EXPECT_EQ(active(), 1);
  ok(s, "appearance.removeItem", {{"item", 1}});
  EXPECT_EQ(active(), nullptr);
  // Indexes are checked against this object's two rows, and leaving out `item` is an error because
  // null is how the whole object is chosen.
  EXPECT_EQ(err(s, "appearance.setActiveItem", {{"item", 5}}),
            "invalid parameters for `appearance.setActiveItem`: `item` 5 is not a fill or stroke of object " +
                std::to_string(a) + " (it has 2)");
  EXPECT_EQ(err(s, "appearance.setActiveItem"),
            "invalid parameters for `appearance.setActiveItem`: `item` is required (a row index, or null for the whole object)");
}

TEST(AppearanceCommands, AlignedRowsFollowTheFirstObjectsItem) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  // b becomes stroke, white fill, white fill, so a and b hold equal rows at different indexes.
  ok(s, "appearance.moveItem", {{"ids", {b}}, {"from", 1}, {"to", 0}});
  ok(s, "appearance.addFill", {{"ids", {b}}, {"paint", "#ffffff"}});
  ASSERT_EQ(rows(s, b), Rows({"stroke #000000 1", "fill #ffffff", "fill #ffffff"}));
  // Row 1 of a (the stroke) is row 0 of b; the second white fill of a would be b's second.
  ok(s, "appearance.setItem", {{"ids", {a, b}}, {"item", 1}, {"aligned", true}, {"width", 5}});
  EXPECT_EQ(rows(s, a), Rows({"fill #ffffff", "stroke #000000 5"}));
  EXPECT_EQ(rows(s, b), Rows({"stroke #000000 5", "fill #ffffff", "fill #ffffff"}));
  // Without `aligned` the same index in each; a fill takes no stroke fields.
  EXPECT_EQ(err(s, "appearance.setItem", {{"ids", {a, b}}, {"item", 0}, {"cap", "round"}}),
            "invalid parameters for `appearance.setItem`: `cap` applies to strokes; item 0 of object " +
                std::to_string(a) + " is a fill");
  // b's item 2 is its second white fill, and a has only one, so aligned matching also counts
  // repeats and fails here.
  EXPECT_EQ(err(s, "appearance.setItem", {{"ids", {b, a}}, {"item", 2}, {"aligned", true}, {"visible", false}}),
            "invalid parameters for `appearance.setItem`: object " + std::to_string(a) +
                " has no item equal to item 2 of object " + std::to_string(b));
  // Aligned removal of a's white fill removes the first matching white fill from b and leaves its
  // second.
  ok(s, "appearance.removeItem", {{"ids", {a, b}}, {"item", 0}, {"aligned", true}});
  EXPECT_EQ(rows(s, a), Rows({"stroke #000000 5"}));
  EXPECT_EQ(rows(s, b), Rows({"stroke #000000 5", "fill #ffffff"}));
}

TEST(AppearanceCommands, MovingAnItemAcrossTheContentsRow) {
  struct Case {
    Json params;
    Rows after;
  };
  // A group painting r0 and r1 below its members and r2 above them.
  const std::vector<Case> cases = {
      {{{"from", 2}, {"to", 0}}, {"fill #0000ff", "fill #ff0000", "fill #00ff00", "contents"}},
      {{{"from", 2}, {"to", 2}, {"contents", "below"}}, {"fill #ff0000", "fill #00ff00", "fill #0000ff", "contents"}},
      {{{"from", 0}, {"to", 2}}, {"fill #00ff00", "contents", "fill #0000ff", "fill #ff0000"}},
      {{{"from", 0}, {"to", 1}}, {"fill #00ff00", "fill #ff0000", "contents", "fill #0000ff"}},
      {{{"from", 1}, {"to", 1}, {"contents", "above"}}, {"fill #ff0000", "contents", "fill #00ff00", "fill #0000ff"}},
  };
  // Without `contents`, the item takes the side of Contents that its new index falls on, so red
  // moved from 0 to 2 ends up above it. With `contents`, the Contents row shifts instead, as when
  // blue stays at 2 but ends up below it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId g = group(s, {rect(s)}, stack({fill(1, 0, 0), fill(0, 1, 0), fill(0, 0, 1)}, 2));
    Json params = c.params;
    params["ids"] = {g};
    ok(s, "appearance.moveItem", params);
    EXPECT_EQ(rows(s, g), c.after);
  }
  Session s;
  ok(s, "file.new");
  NodeId g = group(s, {rect(s)}, stack({fill(1, 0, 0), fill(0, 1, 0), fill(0, 0, 1)}, 2));
  // Asking for the item to paint above while moving it to index 0, which lies below the Contents
  // row at 2, is refused.
  EXPECT_EQ(err(s, "appearance.moveItem", {{"ids", {g}}, {"from", 2}, {"to", 0}, {"contents", "above"}}),
            "invalid parameters for `appearance.moveItem`: `to` 0 lies below the Contents row of object " +
                std::to_string(g) + ", so the item can't paint above it");
  // Adding, duplicating and removing keep the items on their side.
  select(s, {g});
  ok(s, "appearance.setActiveItem", {{"item", 0}});
  // Red at 0 is the active row, so the new stroke lands at 1, still below Contents, which moves up
  // to 3.
  ok(s, "appearance.addStroke");
  EXPECT_EQ(rows(s, g), Rows({"fill #ff0000", "stroke #000000 1", "fill #00ff00", "contents", "fill #0000ff"}));
  // The duplicate of blue at 3 stays above Contents; removing red from 0 then moves Contents down
  // to 2.
  ok(s, "appearance.duplicateItem", {{"item", 3}});
  ok(s, "appearance.removeItem", {{"item", 0}});
  EXPECT_EQ(rows(s, g), Rows({"stroke #000000 1", "fill #00ff00", "contents", "fill #0000ff", "fill #0000ff"}));
  // Reducing keeps the stroke below Contents and one blue fill above it, each on its own side.
  ok(s, "appearance.reduceToBasic");
  EXPECT_EQ(rows(s, g), Rows({"stroke #000000 1", "contents", "fill #0000ff"}));
}

TEST(AppearanceCommands, TargetingContents) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  NodeId g = group(s, {a, b});
  // Targeting contents applies the fill to the group's members instead of the group, so the
  // reported ids are a, b and c and the group gains no rows.
  Json r = ok(s, "appearance.addFill", {{"ids", {g, c}}, {"target", "contents"}, {"paint", "#ff0000"}});
  EXPECT_EQ(r["ids"], Json({a, b, c}));
  EXPECT_EQ(rows(s, g), Rows());
  EXPECT_EQ(rows(s, a).back(), "fill #ff0000");
  // targetContents also replaces the selection with those expanded ids.
  EXPECT_EQ(ok(s, "appearance.targetContents", {{"ids", {g, c}}}), Json({{"count", 3}, {"ids", {a, b, c}}}));
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>({a, b, c}));

  // The group helper builds an empty Type node here, which any contents targeting refuses.
  NodeId t = group(s, {}, nullptr, doc::NodeType::Text);
  for (const char* id : {"appearance.targetContents", "appearance.transfer"})
    EXPECT_EQ(err(s, id, {{"ids", {t}}}), "can't use this on Type (yet)");
  EXPECT_EQ(err(s, "appearance.clear", {{"ids", {t}}, {"target", "contents"}}), "can't use this on Type (yet)");
}

TEST(AppearanceCommands, TransferMovesAppearancesBetweenAGroupAndItsMembers) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  // The group's own record has red below Contents, blue above it, and one object-level effect.
  auto own = std::make_shared<doc::Appearance>(*stack({fill(1, 0, 0), fill(0, 0, 1)}, 1));
  own->effects.push_back({"blur.gaussian", Json::object(), true, nullptr});
  NodeId g = group(s, {a, b}, own);
  // Moving down puts the rows below Contents under each member's basic stack and the rows above it
  // on top, and carries the effect too; the group is left with no rows.
  EXPECT_EQ(ok(s, "appearance.transfer", {{"ids", {g}}}), Json({{"ids", {g}}}));
  EXPECT_EQ(rows(s, g), Rows());
  const Rows pushed = {"fill #ff0000", "fill #ffffff", "stroke #000000 1", "fill #0000ff"};
  EXPECT_EQ(rows(s, a), pushed);
  EXPECT_EQ(rows(s, b), pushed);
  EXPECT_EQ(node(s, b).appearance->effects.size(), 1u);

  // Back up: the members' shared appearance goes to the Contents row.
  ok(s, "appearance.transfer", {{"to", "object"}});
  EXPECT_EQ(rows(s, a), Rows());
  EXPECT_EQ(rows(s, g), Rows({"contents", "fill #ff0000", "fill #ffffff", "stroke #000000 1", "fill #0000ff"}));
  EXPECT_EQ(node(s, g).appearance->effects.size(), 1u);

  // Members that differ keep their own.
  ok(s, "appearance.clear");
  ok(s, "appearance.addFill", {{"ids", {a}}});
  const auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "appearance.transfer", {{"ids", {g}}, {"to", "object"}}), Json({{"ids", Json::array()}}));
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(AppearanceCommands, CopyFromSharesTheRecordAndTheAttributes) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  ok(s, "appearance.addFill", {{"ids", {a}}, {"paint", "#ff0000"}});
  ok(s, "transparency.set", {{"ids", {a}}, {"opacity", 40}, {"blend", "Multiply"}});
  // copyFrom makes b and c share a's appearance record itself, which the pointer comparisons below
  // check. With attributes false, c keeps its Normal blend.
  ok(s, "appearance.copyFrom", {{"from", a}, {"ids", {b}}});
  ok(s, "appearance.copyFrom", {{"from", a}, {"ids", {c}}, {"attributes", false}});
  EXPECT_EQ(node(s, b).appearance, node(s, a).appearance);
  EXPECT_EQ(node(s, c).appearance, node(s, a).appearance);
  EXPECT_EQ(node(s, b).blend, doc::BlendMode::Multiply);
  EXPECT_EQ(node(s, c).blend, doc::BlendMode::Normal);
  EXPECT_EQ(err(s, "appearance.copyFrom", {{"from", 999}}), "no such object 999");
}

TEST(AppearanceCommands, AddEffectGoesToTheNamedRowTheActiveRowOrTheObject) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  auto effects = [&](std::optional<std::size_t> row) {
    const auto& ap = *node(s, a).appearance;
    // A row selects that fill or stroke's own effect list; no row selects the object-level list.
    const auto& list = row ? std::visit([](auto& l) { return l.effects; }, ap.items[*row]) : ap.effects;
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.id + e.params.dump());
    return out;
  };
  // With no active row the effect goes on the object, at index 0.
  EXPECT_EQ(ok(s, "appearance.addEffect", {{"effect", "blur.gaussian"}, {"params", {{"radius", 2}}}}),
            Json({{"ids", {a}}, {"index", 0}, {"item", nullptr}}));
  ok(s, "appearance.setActiveItem", {{"item", 1}});
  // Once row 1 is active it receives effects unless `item` says otherwise; an explicit null still
  // targets the object and appends at index 1.
  EXPECT_EQ(ok(s, "appearance.addEffect", {{"effect", "distort.roughen"}})["item"], 1);
  EXPECT_EQ(ok(s, "appearance.addEffect", {{"effect", "stylize.dropShadow"}, {"item", nullptr}})["index"], 1);
  EXPECT_EQ(ok(s, "appearance.addEffect", {{"effect", "stylize.feather"}, {"item", 0}})["item"], 0);
  EXPECT_EQ(effects(std::nullopt), std::vector<std::string>({"blur.gaussian{\"radius\":2}", "stylize.dropShadow{}"}));
  EXPECT_EQ(effects(1), std::vector<std::string>({"distort.roughen{}"}));
  EXPECT_EQ(effects(0), std::vector<std::string>({"stylize.feather{}"}));
  EXPECT_EQ(err(s, "appearance.addEffect", {{"effect", "blur.fancy"}}),
            "invalid parameters for `appearance.addEffect`: `effect` \"blur.fancy\" is not an effect (see effect.list)");
}

TEST(AppearanceCommands, ShowAllHiddenCountsWhatWasHidden) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  ok(s, "appearance.setItem", {{"ids", {a, b}}, {"item", 0}, {"visible", false}});
  ok(s, "appearance.setItem", {{"ids", {a}}, {"item", 1}, {"visible", false}});
  // Two hidden rows on a plus one on b give a count of 3.
  EXPECT_EQ(ok(s, "appearance.showAllHidden", {{"ids", {a, b}}}), Json({{"ids", {a, b}}, {"shown", 3}}));
  EXPECT_EQ(rows(s, a), kBasic);
  const auto steps = s.active_document()->undo.size();
  // With nothing hidden the command reports 0 and adds no undo step.
  EXPECT_EQ(ok(s, "appearance.showAllHidden")["shown"], 0);
  EXPECT_EQ(s.active_document()->undo.size(), steps);
}

TEST(AppearanceCommands, NewArtIsBasicOrTheLastSelectedObjects) {
  Session s;
  ok(s, "file.new");
  // New rectangles take the session's current fill and stroke width, so a gets a red fill and a 2
  // pt black stroke.
  s.paint.fill = doc::solid_paint(doc::Color::rgb(1, 0, 0));
  s.paint.stroke_width = 2;
  NodeId a = rect(s);
  EXPECT_EQ(rows(s, a), Rows({"fill #ff0000", "stroke #000000 2"}));
  // newArt reports basic and the stack that new art would get, which here equals a's.
  Json art = ok(s, "appearance.newArt");
  EXPECT_EQ(art["basic"], true);
  EXPECT_EQ(art["appearance"], doc::appearance_to_json(*node(s, a).appearance));

  ok(s, "appearance.addFill", {{"paint", "#00ff00"}});
  // With basic off, new art reuses the last selected object's record: b shares a's appearance
  // pointer, including the added green fill.
  EXPECT_EQ(ok(s, "appearance.setNewArtBasic"), Json({{"on", false}}));
  NodeId b = rect(s, 20);
  EXPECT_EQ(node(s, b).appearance, node(s, a).appearance);
  // The remembered object holds after a deselection, in another document too.
  ok(s, "file.new");
  art = ok(s, "appearance.newArt");
  EXPECT_EQ(art["basic"], false);
  EXPECT_EQ(art["appearance"]["items"].size(), 3u);
  EXPECT_EQ(rows(s, rect(s)), Rows({"fill #ff0000", "stroke #000000 2", "fill #00ff00"}));
  EXPECT_EQ(ok(s, "appearance.setNewArtBasic", {{"on", true}}), Json({{"on", true}}));
  EXPECT_EQ(ok(s, "appearance.newArt")["appearance"]["items"].size(), 2u);

  // Before any object was selected, new art is basic.
  Session fresh;
  ok(fresh, "file.new");
  ok(fresh, "appearance.setNewArtBasic", {{"on", false}});
  EXPECT_EQ(ok(fresh, "appearance.newArt")["basic"], true);
}

TEST(AppearanceCommands, FailuresChangeNothing) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // Each bad call must fail with the invalid-parameters prefix and leave the same document
  // pointer. Item 2 and item 7 are out of range on a two-row stack, and moving to 2 has no such
  // destination.
  const std::vector<std::pair<std::string, Json>> bad = {
      {"appearance.addFill", {{"paint", "#12345"}}},
      {"appearance.addFill", {{"paint", {{"type", "plaid"}}}}},
      {"appearance.addFill", {{"target", "inside"}}},
      {"appearance.addStroke", {{"width", -1}}},
      {"appearance.setItem", {{"item", 2}, {"opacity", 50}}},
      {"appearance.setItem", {{"item", 0}, {"opacity", 150}}},
      {"appearance.setItem", {{"item", 1}, {"cap", "pointed"}}},
      {"appearance.removeItem", Json::object()},
      {"appearance.moveItem", {{"from", 0}, {"to", 2}}},
      {"appearance.duplicateItem", {{"item", 7}}},
      {"appearance.addEffect", {{"effect", "blur.gaussian"}, {"params", 3}}},
      {"appearance.addEffect", {{"effect", "blur.gaussian"}, {"item", 4}}},
      {"appearance.transfer", {{"to", "sideways"}}},
  };
  const auto before = s.active_document()->doc;
  for (const auto& [id, params] : bad) {
    SCOPED_TRACE(id + " " + params.dump());
    const std::string e = err(s, id, params);
    EXPECT_EQ(e.rfind("invalid parameters for `" + id + "`: ", 0), 0u) << e;
    EXPECT_EQ(s.active_document()->doc, before);
  }
  EXPECT_EQ(err(s, "appearance.removeItem", {{"item", 2}}),
            "invalid parameters for `appearance.removeItem`: `item` 2 is not a fill or stroke of object " +
                std::to_string(a) + " (it has 2)");
  // A new document has nothing selected, so commands that act on the selection are unavailable
  // rather than invalid.
  ok(s, "file.new");
  for (const char* id : {"appearance.addFill", "appearance.clear", "appearance.transfer", "appearance.targetContents"})
    EXPECT_EQ(err(s, id), "command `" + std::string(id) + "` is not available right now: nothing selected");
}

}  // namespace
}  // namespace pellix::engine
