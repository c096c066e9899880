#include <gtest/gtest.h>

#include "doc/document.h"
#include "engine/handlers.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// The {fill, stroke} report of one object.
Json paint_of(Session& s, NodeId id) {
  return ok(s, "document.inspect", {{"ids", {id}}})["nodes"][0]["paint"];
}

Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }

TEST(PaintCommands, EachCommandPaintsTheSelectionAndUndoRestores) {
  struct Case {
    std::string id;
    Json params;
    Json paint;  // after the command, from a white fill and a black stroke
  };
  const std::vector<Case> cases = {
      {"paint.setFill", {{"color", "#ff8000"}}, {{"fill", "#ff8000"}, {"stroke", "#000000"}}},
      {"paint.setFill", {{"color", {0, 0, 1}}}, {{"fill", "#0000ff"}, {"stroke", "#000000"}}},
      {"paint.setFill", {{"none", true}}, {{"fill", "none"}, {"stroke", "#000000"}}},
      {"paint.setStroke", {{"color", "#00ff00"}}, {{"fill", "#ffffff"}, {"stroke", "#00ff00"}}},
      {"paint.setStroke", {{"color", {{"gray", 1}}}}, {{"fill", "#ffffff"}, {"stroke", "#000000"}}},
      {"paint.none", {{"target", "stroke"}}, {{"fill", "#ffffff"}, {"stroke", "none"}}},
      {"paint.none", Json::object(), {{"fill", "none"}, {"stroke", "#000000"}}},
      {"paint.swap", Json::object(), {{"fill", "#000000"}, {"stroke", "#ffffff"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s), b = rect(s, 20);
    ok(s, "paint.default", {{"ids", {a, b}}});
    auto before = s.active_document()->doc;
    EXPECT_EQ(ok(s, c.id, c.params), Json({{"ids", {a, b}}}));
    EXPECT_EQ(paint_of(s, a), c.paint);
    EXPECT_EQ(paint_of(s, b), c.paint);
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(PaintCommands, DefaultAndMissingItems) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // Start from an object without fills or strokes, whatever new art gets.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto bare = std::make_shared<doc::Node>(*d->find(a));
  bare->appearance.reset();
  ASSERT_TRUE(d->replace(a, std::move(bare)).ok());
  s.active_document()->doc = std::move(d);
  EXPECT_EQ(paint_of(s, a), nullptr);
  // A stroke set on an object without one is created on top.
  ok(s, "paint.setStroke", {{"color", "#ff0000"}, {"width", 3}});
  EXPECT_EQ(node_of(s, a)["appearance"]["items"],
            Json::parse(R"([{"kind":"stroke","paint":{"type":"solid","color":{"model":"rgb","r":1.0,"g":0.0,"b":0.0}},"width":3.0}])"));
  ok(s, "paint.setFill", {{"color", "#ffffff"}});
  EXPECT_EQ(node_of(s, a)["appearance"]["items"][0]["kind"], "fill");
  ok(s, "paint.swap");
  EXPECT_EQ(paint_of(s, a), Json({{"fill", "#ff0000"}, {"stroke", "#ffffff"}}));
  EXPECT_EQ(node_of(s, a)["appearance"]["items"][1]["width"], 3.0);

  NodeId b = rect(s, 20);
  ok(s, "paint.default");
  auto items = node_of(s, b)["appearance"]["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["width"], 1.0);
  EXPECT_EQ(paint_of(s, b), Json({{"fill", "#ffffff"}, {"stroke", "#000000"}}));
  // `item` names an item of the right kind.
  ok(s, "paint.setFill", {{"item", 0}, {"color", "#123456"}});
  EXPECT_EQ(paint_of(s, b)["fill"], "#123456");
  ok(s, "paint.none", {{"target", "stroke"}, {"item", 1}});
  EXPECT_EQ(paint_of(s, b)["stroke"], "none");
}

TEST(PaintCommands, CmykDocumentsStoreRgbInputAsCmykUnlessKeepModel) {
  Session s;
  ok(s, "file.new", {{"colorMode", "cmyk"}});
  NodeId a = rect(s);
  ok(s, "paint.setFill", {{"color", "#ff0000"}});
  EXPECT_EQ(node_of(s, a)["appearance"]["items"][0]["paint"]["color"]["model"], "cmyk");
  ok(s, "paint.setFill", {{"color", "#ff0000"}, {"keepModel", true}});
  EXPECT_EQ(node_of(s, a)["appearance"]["items"][0]["paint"]["color"]["model"], "rgb");
}

TEST(PaintCommands, TransparencySetsOpacityAndBlend) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  auto before = s.active_document()->doc;
  ok(s, "transparency.set", {{"ids", {a}}, {"opacity", 40}, {"blend", "Multiply"}});
  auto row = ok(s, "document.inspect", {{"ids", {a, b}}})["nodes"];
  EXPECT_NEAR(row[0]["opacity"].get<double>(), 40.0, 1e-4);
  EXPECT_EQ(row[0]["blend"], "Multiply");
  EXPECT_EQ(row[1]["opacity"], 100.0);
  EXPECT_EQ(s.active_document()->selection->objects, std::vector<NodeId>{a});
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(PaintCommands, SwatchesApplyLinkedAndFollowTheirEdits) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  ok(s, "swatch.new", {{"name", "Ink"}, {"color", "#0000ff"}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Plain"}, {"color", "#00ff00"}});
  ok(s, "paint.setFill", {{"swatch", "Ink"}, {"tint", 50}});
  ok(s, "paint.setStroke", {{"swatch", "Plain"}});
  Json fill = node_of(s, a)["appearance"]["items"][0]["paint"];
  EXPECT_EQ(fill["swatch"], "Ink");
  EXPECT_EQ(fill["tint"], 50);
  EXPECT_EQ(paint_of(s, a), Json({{"fill", "#8080ff"}, {"stroke", "#00ff00"}}));
  // The global colour is linked, the process colour only copied.
  ok(s, "swatch.edit", {{"name", "Ink"}, {"color", "#ff0000"}});
  ok(s, "swatch.edit", {{"name", "Plain"}, {"color", "#ffffff"}});
  EXPECT_EQ(paint_of(s, a), Json({{"fill", "#ff8080"}, {"stroke", "#00ff00"}}));
  ok(s, "paint.setFill", {{"swatch", "None"}});
  EXPECT_EQ(paint_of(s, a)["fill"], "none");

  auto before = s.active_document()->doc;
  const std::string bad = "invalid parameters for `paint.setFill`: ";
  EXPECT_EQ(err(s, "paint.setFill", {{"swatch", "Nope"}}), "no swatch \"Nope\" (see swatch.list)");
  EXPECT_EQ(err(s, "paint.setFill", {{"swatch", "Ink"}, {"color", "#000000"}}),
            bad + "give one of `color`, `swatch` and `none: true`");
  EXPECT_EQ(err(s, "paint.setFill", {{"color", "#000000"}, {"tint", 20}}), bad + "`tint` goes with `swatch`");
  EXPECT_EQ(err(s, "paint.setFill", {{"swatch", "Ink"}, {"tint", 120}}), bad + "`tint` must be from 0 to 100");
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(PaintCommands, BadParametersAndNoSelectionChangeNothing) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  ok(s, "paint.default");
  const std::vector<std::pair<std::string, Json>> bad = {
      {"paint.setFill", {{"color", "#12345"}}},
      {"paint.setFill", {{"color", {1, 2, 0}}}},
      {"paint.setFill", Json::object()},
      {"paint.setFill", {{"color", "#000000"}, {"none", true}}},
      {"paint.setFill", {{"item", 1}, {"color", "#000000"}}},
      {"paint.setStroke", {{"width", -1}}},
      {"paint.none", {{"target", "both"}}},
      {"transparency.set", {{"opacity", 101}}},
      {"transparency.set", {{"blend", "Dissolve"}}},
  };
  auto before = s.active_document()->doc;
  for (const auto& [id, params] : bad) {
    SCOPED_TRACE(id + " " + params.dump());
    std::string e = err(s, id, params);
    EXPECT_EQ(e.rfind("invalid parameters for `" + id + "`: ", 0), 0u) << e;
    EXPECT_EQ(s.active_document()->doc, before);
  }
  EXPECT_EQ(err(s, "paint.setFill", {{"color", "#12345"}}),
            "invalid parameters for `paint.setFill`: `color` must be \"#rrggbb\", not \"#12345\"");
  EXPECT_EQ(err(s, "transparency.set", {{"opacity", 101}}),
            "invalid parameters for `transparency.set`: `opacity` must be from 0 to 100");

  EXPECT_EQ(paint_of(s, a), Json({{"fill", "#ffffff"}, {"stroke", "#000000"}}));
  ok(s, "file.new");
  for (const char* id : {"paint.setFill", "paint.setStroke", "paint.none", "paint.swap", "paint.default",
                         "transparency.set"})
    EXPECT_EQ(err(s, id, Json::object()),
              "command `" + std::string(id) + "` is not available right now: nothing selected");
}

}  // namespace
}  // namespace pellix::engine
