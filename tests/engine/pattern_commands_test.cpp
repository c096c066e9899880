/*
 * Tests pattern.list, pattern.options, pattern.delete and pattern.transform against patterns
 * written straight into the document. Helpers build pattern paints, fill appearances and square
 * art, and add_patterns installs two patterns and paints chosen objects with them without
 * recording an undo step. The tests check the JSON each command returns and that renames and
 * deletes reach every place a pattern name is used. They also check that edit.undo, or a refusal,
 * leaves the very same document snapshot as before.
 */
#include <gtest/gtest.h>

#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// A paint that refers to a pattern by name, with its other members left empty.
doc::Paint pattern_paint(const std::string& name) { return doc::Paint{doc::PatternPaint{name, {}}, nullptr}; }

// A one-item appearance whose single fill uses the named pattern.
doc::AppearancePtr filled_with(const std::string& pattern) {
  doc::FillLayer f;
  f.paint = pattern_paint(pattern);
  auto a = std::make_shared<doc::Appearance>();
  a->items.push_back(f);
  return a;
}

// A square path from (x, y), `size` wide.
doc::NodePtr square(NodeId id, double x, double y, double size) {
  auto n = std::make_shared<doc::Node>();
  n->id = id;
  n->type = doc::NodeType::Path;
  doc::SubPath sp;
  // Corners are listed in order around the square, each with its handles on the point.
  for (auto [px, py] : {std::pair{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}})
    sp.anchors.push_back({{px, py}, {px, py}, {px, py}});
  sp.closed = true;
  n->path.subpaths.push_back(sp);
  return n;
}

// The patterns "Dots" (a 6 pt square at (2, 2) on a 10 pt tile) and "Stripes", put in the active
// document as a read file would bring them; `fills` paints objects' fills with them.
void add_patterns(Session& s, const std::vector<std::pair<NodeId, std::string>>& fills = {}) {
  // Both patterns get the same art, and each tile's node takes a fresh id from the copied
  // document.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  for (const char* name : {"Dots", "Stripes"}) {
    doc::PatternDef p;
    p.name = name;
    p.art.push_back(square(d->allocate_id().value(), 2, 2, 6));
    p.width = p.height = 10;
    d->patterns.mut().push_back(p);
  }
  // Each listed object is replaced by a copy whose appearance is the pattern fill; the id must
  // already exist, or the assertion fails.
  for (const auto& [id, name] : fills) {
    auto n = std::make_shared<doc::Node>(*d->find(id));
    n->appearance = filled_with(name);
    ASSERT_TRUE(d->replace(id, n).ok());
  }
  // Installed directly, so the setup adds no undo step.
  s.active_document()->doc = d;
}

Json fill_of(Session& s, NodeId id) {
  // Reads the paint of the first appearance item back through document.node.
  return ok(s, "document.node", {{"id", id}})["node"]["appearance"]["items"][0]["paint"];
}

std::size_t steps(Session& s) { return s.active_document()->undo.size(); }

TEST(PatternCommands, OptionsReadAndSetTheDefinition) {
  Session s;
  ok(s, "file.new");
  add_patterns(s);
  // Each pattern reports a grid tile as [x, y, width, height], matching its 10 pt size.
  EXPECT_EQ(ok(s, "pattern.list"), Json::parse(R"({"patterns":[{"name":"Dots","tileType":"grid","tile":[0.0,0.0,10.0,10.0]},
                                                              {"name":"Stripes","tileType":"grid","tile":[0.0,0.0,10.0,10.0]}]})"));
  const Json defaults = Json::parse(R"({"tileType":"grid","brickOffset":0.5,"hOverlap":"leftInFront","vOverlap":"topInFront",
      "sizeTileToArt":false,"hSpacing":0.0,"vSpacing":0.0,"copies":null,"dimCopies":null,"showTileEdge":false,
      "showSwatchBounds":false,"tile":[0.0,0.0,10.0,10.0]})");
  EXPECT_EQ(ok(s, "pattern.options", {{"name", "Dots"}}), Json({{"name", "Dots"}, {"options", defaults}}));
  // Reading options without changing anything records no undo step.
  EXPECT_EQ(steps(s), 0u);

  struct Case {
    Json params;
    Json changed;  // the options that differ from the defaults afterwards
  };
  // In the sized-to-art case the art spans (2, 2) to (8, 8). An hSpacing of 4 adds 2 on each side,
  // giving x 0 and width 10, and a vSpacing of 2 adds 1 on each side, giving y 1 and height 8.
  const std::vector<Case> cases = {
      {{{"tileType", "brickByRow"}, {"brickOffset", 0.25}}, {{"tileType", "brickByRow"}, {"brickOffset", 0.25}}},
      {{{"hOverlap", "rightInFront"}, {"vOverlap", "bottomInFront"}},
       {{"hOverlap", "rightInFront"}, {"vOverlap", "bottomInFront"}}},
      {{{"copies", 5}, {"dimCopies", true}, {"showTileEdge", true}, {"showSwatchBounds", true}},
       {{"copies", 5}, {"dimCopies", true}, {"showTileEdge", true}, {"showSwatchBounds", true}}},
      {{{"hSpacing", 4}}, {{"hSpacing", 4.0}}},
      // Sized to the art, the tile is the art's bounds with the spacing shared out on both sides.
      {{{"sizeTileToArt", true}, {"hSpacing", 4}, {"vSpacing", 2}},
       {{"sizeTileToArt", true}, {"hSpacing", 4.0}, {"vSpacing", 2.0}, {"tile", {0.0, 1.0, 10.0, 8.0}}}},
  };
  // Each case sets options on Dots, reads them back, then undoes. The undo must return the exact
  // snapshot taken before, so no case builds on another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto before = s.active_document()->doc;
    Json params = c.params;
    params["name"] = "Dots";
    Json expected = defaults;
    // Expected options are the defaults overlaid with the keys the case changes.
    expected.update(c.changed);
    EXPECT_EQ(ok(s, "pattern.options", params), Json({{"name", "Dots"}, {"options", expected}}));
    EXPECT_EQ(ok(s, "pattern.options", {{"name", "Dots"}})["options"], expected);
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(PatternCommands, RenamingFollowsEveryUse) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  add_patterns(s, {{a, "Dots"}, {b, "Stripes"}});
  {
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    // A swatch, a graphic style and the pattern_edit field all refer to Dots, so the rename below
    // must reach each of them.
    d->swatches.mut().push_back(doc::Swatch{"Dots", pattern_paint("Dots"), false, false, nullptr});
    doc::GraphicStyle style;
    style.name = "Dotted";
    style.appearance = filled_with("Dots");
    d->graphic_styles.mut().push_back(style);
    d->fields.set("pattern_edit", {{"pattern", "Dots"}, {"layer", 1}});
    s.active_document()->doc = d;
  }
  // Without a name the pattern being edited is meant.
  EXPECT_EQ(ok(s, "pattern.options", {{"newName", "Stripes"}})["name"], "Stripes 2");
  const doc::Document& d = *s.active_document()->doc;
  EXPECT_EQ(fill_of(s, a)["pattern"], "Stripes 2");
  EXPECT_EQ(fill_of(s, b)["pattern"], "Stripes");
  EXPECT_EQ(d.swatches->back().paint.pattern()->pattern, "Stripes 2");
  EXPECT_EQ(std::get<doc::FillLayer>(d.graphic_styles->back().appearance->items[0]).paint.pattern()->pattern, "Stripes 2");
  EXPECT_EQ((*d.fields.find("pattern_edit"))["pattern"], "Stripes 2");

  // Nothing being edited, the name is needed.
  ok(s, "edit.undo");
  auto plain = std::make_shared<doc::Document>(*s.active_document()->doc);
  plain->fields.erase("pattern_edit");
  s.active_document()->doc = plain;
  EXPECT_EQ(err(s, "pattern.options", {{"newName", "X"}}),
            "invalid parameters for `pattern.options`: `name` is required: no pattern is being edited");
}

TEST(PatternCommands, DeletingTurnsItsPaintsToNone) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20), c = rect(s, 40);
  add_patterns(s, {{a, "Dots"}, {b, "Stripes"}, {c, "Dots"}});
  {
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    d->swatches.mut().push_back(doc::Swatch{"Dot swatch", pattern_paint("Dots"), false, false, nullptr});
    // Another pattern's tile painted with it.
    d->patterns.mut()[1].art[0] = [&] {
      auto n = std::make_shared<doc::Node>(*d->patterns->at(1).art[0]);
      n->appearance = filled_with("Dots");
      return n;
    }();
    s.active_document()->doc = d;
  }
  auto before = s.active_document()->doc;
  // The result lists the objects whose paint changed, a and c, but not b, which uses Stripes.
  EXPECT_EQ(ok(s, "pattern.delete", {{"name", "Dots"}}), Json({{"deleted", "Dots"}, {"ids", {a, c}}}));
  EXPECT_EQ(fill_of(s, a), Json({{"type", "none"}}));
  EXPECT_EQ(fill_of(s, b)["pattern"], "Stripes");
  const doc::Document& d = *s.active_document()->doc;
  EXPECT_EQ(ok(s, "pattern.list")["patterns"].size(), 1u);
  EXPECT_EQ(doc::find_swatch(*d.swatches, "Dot swatch"), nullptr);
  // With Dots gone Stripes moves to index 0, and its art's fill that used Dots is now none.
  EXPECT_TRUE(std::get<doc::FillLayer>(d.patterns->at(0).art[0]->appearance->items[0]).paint.none());
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  EXPECT_EQ(err(s, "pattern.delete", {{"name", "Nope"}}), "no pattern \"Nope\" (see pattern.list)");
  auto editing = std::make_shared<doc::Document>(*before);
  // A pattern named in pattern_edit cannot be deleted.
  editing->fields.set("pattern_edit", {{"pattern", "Dots"}});
  s.active_document()->doc = editing;
  EXPECT_EQ(err(s, "pattern.delete", {{"name", "Dots"}}),
            "the pattern \"Dots\" is being edited: finish editing it first");
}

TEST(PatternCommands, TransformMovesOnlyThePatterns) {
  // Each case gives the transform parameters and the six matrix entries [a, b, c, d, e, f]
  // expected for that change alone.
  struct Case {
    Json params;
    std::vector<double> xf;
  };
  // The object is the 10 pt square at the origin, so its centre is (5, 5).
  const std::vector<Case> cases = {
      {{{"dx", 3}, {"dy", -2}}, {1, 0, 0, 1, 3, -2}},
      {{{"scale", 200}}, {2, 0, 0, 2, -5, -5}},
      {{{"angle", 90}}, {0, -1, 1, 0, 0, 10}},  // counter-clockwise on screen, y running down
      {{{"angle", 90}, {"dx", 1}}, {0, -1, 1, 0, 1, 10}},
      {{{"matrix", {1, 0, 0, 1, 7, 7}}}, {1, 0, 0, 1, 7, 7}},
      {{{"reset", true}, {"dx", 1}}, {1, 0, 0, 1, 1, 0}},
  };
  // Scaling by 200% about (5, 5) gives e = 5 − 2 × 5 = −5. A 90° turn maps (5, 5) to 0·5 + 1·5 + 0
  // = 5 and −1·5 + 0·5 + 10 = 5, so the centre stays put.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s), plain = rect(s, 20);
    add_patterns(s, {{a, "Dots"}});
    ok(s, "pattern.transform", {{"ids", {a}}, {"dx", 50}});  // reset must undo this
    // The node's geometry, captured to show that only the paint's transform changes.
    const Json geometry = ok(s, "document.node", {{"id", a}})["node"]["kind"];
    auto before = s.active_document()->doc;
    Json params = c.params;
    params["ids"] = {a, plain};
    // plain has no pattern paint, so only a is reported.
    EXPECT_EQ(ok(s, "pattern.transform", params), Json({{"ids", {a}}}));
    Json xf = fill_of(s, a)["xf"];
    for (int i = 0; i < 6; ++i) {
      double want = c.xf[i];
      // With reset, the earlier move is discarded, so the expected matrix is the case's own.
      if (!c.params.contains("reset")) {
        // Applied after the earlier move of 50 pt along x.
        const std::vector<double>& m = c.xf;
        // For dx 3 and dy −2, the expected e is 1 × 50 + 3 = 53 and f is 0 × 50 − 2 = −2.
        want = i == 4 ? m[0] * 50 + m[4] : i == 5 ? m[1] * 50 + m[5] : m[i];
      }
      EXPECT_NEAR(xf[i].get<double>(), want, 1e-9) << i;
    }
    EXPECT_EQ(ok(s, "document.node", {{"id", a}})["node"]["kind"], geometry);
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
    // Objects without pattern paints are left alone, and no undo step is made for them.
    const std::size_t n = steps(s);
    EXPECT_EQ(ok(s, "pattern.transform", {{"ids", {plain}}, {"dx", 1}}), Json({{"ids", Json::array()}}));
    EXPECT_EQ(steps(s), n);
  }
}

TEST(PatternCommands, BadParametersChangeNothing) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  add_patterns(s, {{a, "Dots"}});
  auto before = s.active_document()->doc;
  // Each tuple is the command, its parameters and the detail that follows the common "invalid
  // parameters" prefix.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"pattern.options", {{"name", "Dots"}, {"brickOffset", 2}}, "`brickOffset` must be from 0 to 1"},
      {"pattern.options", {{"name", "Dots"}, {"tileType", "hex"}},
       "`tileType` must be one of grid, brickByRow, brickByColumn, hexByColumn, hexByRow"},
      {"pattern.options", {{"name", "Dots"}, {"newName", ""}}, "`newName` must not be empty"},
      {"pattern.options", {{"name", "Dots"}, {"sizeTileToArt", true}, {"hSpacing", -6}},
       "`hSpacing` and `vSpacing` must leave the tile a positive size"},
      {"pattern.transform", Json::object(), "give `matrix`, `dx`, `dy`, `angle`, `scale` or `reset`"},
      {"pattern.transform", {{"scale", 0}}, "`scale` must not be 0"},
      {"pattern.transform", {{"matrix", {1, 0, 0, 1}}}, "`matrix` must be six finite numbers [a, b, c, d, e, f]"},
      {"pattern.transform", {{"matrix", {1, 0, 0, 1, 0, 0}}, {"dx", 1}},
       "give either `matrix` or `dx`, `dy`, `angle` and `scale`, not both"},
  };
  for (const auto& [id, params, detail] : cases) {
    SCOPED_TRACE(id + " " + params.dump());
    EXPECT_EQ(err(s, id, params), "invalid parameters for `" + id + "`: " + detail);
    EXPECT_EQ(s.active_document()->doc, before);
  }
  // An unknown pattern name is reported without that prefix.
  EXPECT_EQ(err(s, "pattern.options", {{"name", "Nope"}}), "no pattern \"Nope\" (see pattern.list)");
}

}  // namespace
}  // namespace pellix::engine
