#include <gtest/gtest.h>

#include "engine/executor.h"
#include "geom/node_bounds.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using test::err;
using test::ok;
using test::rect;

const doc::Document& active(Session& s) { return *s.active_document()->doc; }

geom::Rect bounds(Session& s, doc::NodeId id) { return *geom::node_bounds(*active(s).find(id)); }

std::vector<doc::NodeId> ids_of(const Json& r) { return r["ids"].get<std::vector<doc::NodeId>>(); }

// Where each id sits in its parent.
std::size_t index_of(Session& s, doc::NodeId id) { return active(s).find_path(id)->back(); }

TEST(ClipboardCommands, CopyAndThePasteKindsPlaceCopiesWhereTheirRulesSay) {
  Session s;
  ok(s, "file.new", {{"width", 200}, {"height", 100}, {"artboards", 2}});
  const auto& boards = active(s).artboards;
  ASSERT_EQ(boards.size(), 2u);
  const doc::Artboard a0 = boards[0], a1 = boards[1];
  const auto below = rect(s, a1.x + 5, a1.y + 5, 10, 10);
  const auto r = rect(s, a1.x + 20, a1.y + 30, 10, 10);
  ok(s, "select.set", {{"ids", {r}}});
  EXPECT_EQ(err(s, "edit.paste"), "command `edit.paste` is not available right now: clipboard is empty");
  EXPECT_EQ(ok(s, "edit.copy")["count"], 1);
  const auto steps = s.active_document()->undo.size();

  // Paste: centred on the first artboard, on top of the current layer, selected; one undo step.
  const auto pasted = ids_of(ok(s, "edit.paste"));
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_NE(pasted[0], r);
  const geom::Rect p = bounds(s, pasted[0]);
  EXPECT_NEAR((p.x0 + p.x1) / 2, a0.x + a0.width / 2, 1e-9);
  EXPECT_NEAR((p.y0 + p.y1) / 2, a0.y + a0.height / 2, 1e-9);
  EXPECT_EQ(s.active_document()->selection->objects, pasted);
  EXPECT_EQ(s.active_document()->undo.size(), steps + 1);

  // In front of / in back of the first selected object, where it was copied from.
  ok(s, "select.set", {{"ids", {below}}});
  const auto front = ids_of(ok(s, "edit.pasteInFront"))[0];
  EXPECT_EQ(index_of(s, front), index_of(s, below) + 1);
  EXPECT_EQ(bounds(s, front).x0, bounds(s, r).x0);
  ok(s, "select.set", {{"ids", {below}}});
  const auto back = ids_of(ok(s, "edit.pasteInBack"))[0];
  EXPECT_EQ(index_of(s, back) + 1, index_of(s, below));

  // In place: the same spot relative to the artboard, on the first artboard.
  const auto in_place = ids_of(ok(s, "edit.pasteInPlace"))[0];
  EXPECT_NEAR(bounds(s, in_place).x0 - a0.x, bounds(s, r).x0 - a1.x, 1e-9);
  EXPECT_NEAR(bounds(s, in_place).y0 - a0.y, bounds(s, r).y0 - a1.y, 1e-9);
  // On every artboard.
  const auto all = ids_of(ok(s, "edit.pasteOnAllArtboards"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NEAR(bounds(s, all[1]).x0, bounds(s, r).x0, 1e-9);

  // Undo takes one paste back at a time.
  const auto count = active(s).node_count();
  ok(s, "edit.undo");
  EXPECT_EQ(active(s).node_count(), count - 2);
}

TEST(ClipboardCommands, CutClearAndDuplicate) {
  Session s;
  ok(s, "file.new");
  const auto a = rect(s, 0, 0), b = rect(s, 50, 0);
  const auto before = s.active_document()->doc;
  ok(s, "select.set", {{"ids", {a, b}}});
  EXPECT_EQ(ok(s, "edit.cut")["count"], 2);
  EXPECT_FALSE(active(s).find(a) || active(s).find(b));
  EXPECT_TRUE(s.active_document()->selection->objects.empty());
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
  // What was cut pastes back, bottom first.
  const auto back = ids_of(ok(s, "edit.pasteInPlace"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_LT(bounds(s, back[0]).x0, bounds(s, back[1]).x0);

  ok(s, "select.set", {{"ids", {a}}});
  EXPECT_EQ(ok(s, "edit.clear")["deleted"], 1);
  EXPECT_FALSE(active(s).find(a));
  EXPECT_EQ(err(s, "edit.clear"), "command `edit.clear` is not available right now: nothing selected");

  const auto copy = ids_of(ok(s, "edit.duplicate", {{"ids", {b}}, {"dx", 5}, {"dy", 7}}))[0];
  EXPECT_EQ(index_of(s, copy), index_of(s, b) + 1);
  EXPECT_EQ(bounds(s, copy).x0, bounds(s, b).x0 + 5);
  EXPECT_EQ(bounds(s, copy).y0, bounds(s, b).y0 + 7);
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<doc::NodeId>{copy});
}

// Between documents the objects take their images along; a key the other document uses for
// another image is renamed. With Paste Remembers Layers they go back into layers of their names.
TEST(ClipboardCommands, PastingIntoAnotherDocumentBringsImagesAndLayers) {
  Session s;
  ok(s, "file.new");
  {
    auto d = std::make_shared<doc::Document>(active(s));
    d->images.set("img", Json{{"mime", "image/png"}, {"data", "AAAA"}});
    auto n = std::make_shared<doc::Node>();
    n->id = d->allocate_id().value();
    n->type = doc::NodeType::Image;
    n->kind_fields = std::make_shared<const Json>(Json{{"key", "img"}});
    ASSERT_TRUE(d->insert(d->layers[0]->id, SIZE_MAX, n).ok());
    s.active_document()->doc = d;
    ok(s, "select.set", {{"ids", {n->id}}});
  }
  ok(s, "layer.setProps", {{"id", active(s).layers[0]->id}, {"name", "Photos"}});
  ok(s, "edit.copy");

  ok(s, "file.new", {{"artboards", 2}});
  {
    auto d = std::make_shared<doc::Document>(active(s));
    d->images.set("img", Json{{"mime", "image/png"}, {"data", "BBBB"}});
    s.active_document()->doc = d;
  }
  ok(s, "layer.pasteRemembersLayers", {{"on", true}});
  const auto id = ids_of(ok(s, "edit.paste"))[0];
  const doc::Node* n = active(s).find(id);
  ASSERT_TRUE(n);
  const std::string key = (*n->kind_fields)["key"].get<std::string>();
  EXPECT_EQ(key, "img-2");
  EXPECT_EQ((*active(s).images.find("img-2"))["data"], "AAAA");
  EXPECT_EQ((*active(s).images.find("img"))["data"], "BBBB");
  const doc::Node* layer = active(s).find(*active(s).parent_of(id));
  ASSERT_TRUE(layer->name);
  EXPECT_EQ(*layer->name, "Photos");
  EXPECT_EQ(active(s).layers.size(), 2u);  // the layer was made
  // A paste on every artboard adds the renamed image once.
  EXPECT_EQ(ids_of(ok(s, "edit.pasteOnAllArtboards")).size(), 2u);
  EXPECT_EQ(active(s).images.size(), 2u);
}

TEST(ClipboardCommands, CopiedArtboardsDontPasteAsObjectsYet) {
  Session s;
  ok(s, "file.new");
  ok(s, "artboard.copy", {{"index", 0}});
  const auto before = s.active_document()->doc;
  EXPECT_EQ(err(s, "edit.paste"), "pasting copied artboards isn't built yet: copy objects to paste them");
  EXPECT_EQ(s.active_document()->doc, before);
}

}  // namespace
}  // namespace pellix::engine
