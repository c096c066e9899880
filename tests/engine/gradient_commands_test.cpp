/*
 * Tests drive the gradient commands of an engine Session by command name and JSON parameters, then
 * read the results back through the document.node command. Each test starts a new document and
 * draws one or more rectangles. The tests cover default gradients fitted to each object's bounds,
 * stop editing and reversal, stops linked to swatches, bad parameters that leave the document
 * untouched, moving and turning the gradient vector, reuse of the last gradient, stop selection,
 * and presets. Alongside command output, the tests read Session state directly: paint.fill,
 * last_gradient, stop_owner and active_stop.
 */
#include <gtest/gtest.h>

#include "doc/document.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Fetches the node with the given id and takes its "node" object from the command's result.
Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }
// Reads the first appearance item, which these tests treat as the fill.
Json fill_paint(Session& s, NodeId id) { return node_of(s, id)["appearance"]["items"][0]["paint"]; }
// The paint's "gradient" value holds a nested "gradient" (kind, stops, method, dither) beside
// "geom", hence the double key in the tests.
Json fill_gradient(Session& s, NodeId id) { return fill_paint(s, id)["gradient"]; }

// Points are two-element JSON arrays, the form that geom start, end and focal use.
Json pt(double x, double y) { return Json::array({x, y}); }

TEST(GradientCommands, NewGradientsAreWhiteToBlackFittedToEachObject) {
  struct Case {
    std::string kind;
    // The rectangle spans x 10 to 30 and y 20 to 30. Linear runs along the middle line y = 25 from
    // edge to edge; radial runs from the centre (20, 25) to the right edge (30, 25).
    Json start, end;  // for a 20 × 10 rectangle at (10, 20)
  };
  const std::vector<Case> cases = {
      {"Linear", pt(10, 25), pt(30, 25)},
      {"Radial", pt(20, 25), pt(30, 25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s, 10, 20, 20, 10);
    // Kept so the undo below can be checked to restore the document exactly.
    auto before = s.active_document()->doc;
    // No ids are passed, yet the result reports a as the object changed.
    EXPECT_EQ(ok(s, "paint.editGradient", {{"kind", c.kind}}), Json({{"ids", {a}}}));
    Json g = fill_gradient(s, a);
    EXPECT_EQ(g["gradient"]["kind"], c.kind);
    EXPECT_EQ(g["gradient"]["stops"], Json::parse(R"([
      {"color":{"model":"rgb","r":1.0,"g":1.0,"b":1.0},"offset":0.0},
      {"color":{"model":"rgb","r":0.0,"g":0.0,"b":0.0},"offset":1.0}])"));
    EXPECT_EQ(g["geom"]["start"], c.start);
    EXPECT_EQ(g["geom"]["end"], c.end);
    // The gradient is the last gradient, and the current fill for new art.
    EXPECT_TRUE(s.paint.last_gradient && s.paint.last_gradient->gradient());
    // Editing a gradient also sets it as the current fill for new art.
    EXPECT_EQ(s.paint.fill, *s.paint.last_gradient);
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(GradientCommands, EditsStopsKindMethodAndReverse) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // The stops are given out of offset order and as hex colours, and the method is given in
  // lowercase; the read-back sorts them and capitalises the method.
  ok(s, "paint.editGradient",
     {{"stops", {{{"color", "#0000ff"}, {"offset", 0.8}}, {{"color", "#ff0000"}, {"offset", 0}, {"midpoint", 0.3}}}},
      {"method", "perceptual"},
      {"dither", true}});
  Json g = fill_gradient(s, a)["gradient"];
  // Stops are kept in offset order.
  EXPECT_EQ(g["stops"], Json::parse(R"([
      {"color":{"model":"rgb","r":1.0,"g":0.0,"b":0.0},"offset":0.0,"midpoint":0.3},
      {"color":{"model":"rgb","r":0.0,"g":0.0,"b":1.0},"offset":0.8}])"));
  EXPECT_EQ(g["dither"], true);
  EXPECT_EQ(g["method"], "Perceptual");

  // Reversing mirrors the offsets and keeps each midpoint between the same two colours.
  ok(s, "paint.editGradient", {{"reverse", true}, {"method", "classic"}, {"dither", false}});
  g = fill_gradient(s, a)["gradient"];
  ASSERT_EQ(g["stops"].size(), 2u);
  EXPECT_NEAR(g["stops"][0]["offset"].get<double>(), 0.2, 1e-9);
  EXPECT_NEAR(g["stops"][0]["midpoint"].get<double>(), 0.7, 1e-9);
  EXPECT_EQ(g["stops"][0]["color"]["b"], 1.0);
  EXPECT_EQ(g["stops"][1]["offset"], 1.0);
  EXPECT_FALSE(g["stops"][1].contains("midpoint"));
  // Classic method and no dither are not written out, so setting them removes the keys.
  EXPECT_FALSE(g.contains("method"));
  EXPECT_FALSE(g.contains("dither"));

  // A stroke gets a gradient too, and its own fitted vector.
  ok(s, "paint.editGradient", {{"target", "stroke"}, {"kind", "Radial"}});
  Json items = node_of(s, a)["appearance"]["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["kind"], "stroke");
  EXPECT_EQ(items[1]["paint"]["gradient"]["gradient"]["kind"], "Radial");
}

TEST(GradientCommands, StopsTakeLinkedSwatchColours) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // The swatches are added by copying the document and swapping it in, not through a command. Sky
  // and Ink differ only in the third field, which the later checks treat as global versus process.
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  d->swatches.mut().push_back({"Sky", doc::solid_paint(doc::Color::rgb(0, 0.5f, 1)), true, false, nullptr});
  d->swatches.mut().push_back({"Ink", doc::solid_paint(doc::Color::rgb(1, 0, 0)), false, false, nullptr});
  s.active_document()->doc = d;
  ok(s, "paint.editGradient",
     {{"stops", {{{"swatch", "Sky"}, {"tint", 40}, {"offset", 0}}, {{"swatch", "Ink"}, {"tint", 50}, {"offset", 1}}}}});
  Json stops = fill_gradient(s, a)["gradient"]["stops"];
  // A global colour stays linked at its tint; a process colour gives its tinted colour.
  EXPECT_EQ(stops[0]["swatch"], "Sky");
  EXPECT_EQ(stops[0]["tint"], 40.0);
  // The tint mixes toward white: Sky's red 0 at tint 40 gives 1 − 0.4 × (1 − 0) = 0.6, and Ink's
  // green 0 at tint 50 gives 1 − 0.5 = 0.5.
  EXPECT_NEAR(stops[0]["color"]["r"].get<double>(), 0.6, 1e-6);
  EXPECT_FALSE(stops[1].contains("swatch"));
  EXPECT_NEAR(stops[1]["color"]["g"].get<double>(), 0.5, 1e-6);
  // An unknown swatch refuses the whole stop list.
  EXPECT_EQ(err(s, "paint.editGradient", {{"stops", {{{"swatch", "Sea"}, {"offset", 0}}, {{"color", "#000000"}, {"offset", 1}}}}}),
            "no swatch \"Sea\" (see swatch.list)");
}

TEST(GradientCommands, BadGradientParametersChangeNothing) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  // Gives a a default gradient, so the setGradientGeom cases reach their parameter checks; before
  // is taken after this.
  ok(s, "paint.editGradient");
  auto before = s.active_document()->doc;
  const Json black = {{"color", "#000000"}, {"offset", 1}};
  // The bad inputs cover an unknown kind, a single stop, a short hex colour, an offset above 1, a
  // midpoint out of range, a missing colour or offset, a tint without a swatch, an unknown stop
  // key, a capitalised method, empty or short geometry, and a zero aspect.
  const std::vector<std::pair<std::string, Json>> bad = {
      {"paint.editGradient", {{"kind", "Conic"}}},
      {"paint.editGradient", {{"stops", Json::array({black})}}},
      {"paint.editGradient", {{"stops", {{{"color", "#fff"}, {"offset", 0}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 1.5}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}, {"midpoint", 0.9}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"offset", 0}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}, {"tint", 50}}, black}}}},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}, {"hue", 3}}, black}}}},
      {"paint.editGradient", {{"method", "Perceptual"}}},
      {"paint.setGradientGeom", Json::object()},
      {"paint.setGradientGeom", {{"start", {1}}}},
      {"paint.setGradientGeom", {{"aspect", 0}}},
  };
  for (const auto& [id, params] : bad) {
    SCOPED_TRACE(id + " " + params.dump());
    std::string e = err(s, id, params);
    // rfind from position 0 returning 0 is a prefix test on the message.
    EXPECT_EQ(e.rfind("invalid parameters for `" + id + "`: ", 0), 0u) << e;
    EXPECT_EQ(s.active_document()->doc, before);
  }
  EXPECT_EQ(err(s, "paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}, {"midpoint", 0.9}}, black}}}),
            "invalid parameters for `paint.editGradient`: `stops[0].midpoint` must be a number from 0.13 to 0.87");
  // Refusals about the object's state carry no "invalid parameters" prefix, unlike the schema
  // errors above.
  EXPECT_EQ(err(s, "paint.editGradient", {{"target", "stroke"}, {"kind", "Freeform"}}),
            "a stroke can't take a freeform gradient");
  EXPECT_EQ(err(s, "paint.setGradientGeom", {{"target", "stroke"}, {"angle", 10}}),
            "the stroke of object " + std::to_string(a) + " is not a gradient (paint.editGradient gives it one)");
  EXPECT_EQ(err(s, "paint.setGradientGeom", {{"focal", pt(1, 1)}}),
            "the fill of object " + std::to_string(a) + " is a linear gradient: `aspect` and `focal` are for radial ones");
  // Neither the schema errors nor the state errors changed the document.
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(GradientCommands, SetGradientGeomMovesAndTurnsTheVector) {
  struct Case {
    std::string kind;
    Json params;
    Json start, end;
    double angle;
  };
  // A 10 × 10 square at the origin: linear [0, 5]→[10, 5], radial [5, 5]→[10, 5].
  const std::vector<Case> cases = {
      {"Linear", {{"start", pt(0, 0)}, {"end", pt(0, -10)}}, pt(0, 0), pt(0, -10), 90},
      {"Linear", {{"angle", 90}}, pt(5, 10), pt(5, 0), 90},
      {"Linear", {{"end", pt(0, 5)}}, pt(0, 5), pt(0, 5), 0},
      {"Radial", {{"angle", 180}}, pt(5, 5), pt(0, 5), 180},
      {"Radial", {{"end", pt(5, 10)}}, pt(5, 5), pt(5, 10), -90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.params.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s);
    ok(s, "paint.editGradient", {{"kind", c.kind}});
    ok(s, "paint.setGradientGeom", c.params);
    Json geom = fill_gradient(s, a)["geom"];
    for (int i = 0; i < 2; ++i) {
      // A tolerance absorbs rounding from the rotations.
      EXPECT_NEAR(geom["start"][i].get<double>(), c.start[i].get<double>(), 1e-9);
      EXPECT_NEAR(geom["end"][i].get<double>(), c.end[i].get<double>(), 1e-9);
    }
    EXPECT_NEAR(geom["angle"].get<double>(), c.angle, 1e-9);
  }
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  ok(s, "paint.editGradient", {{"kind", "Radial"}});
  // aspect and focal are accepted here because the fill is radial.
  ok(s, "paint.setGradientGeom", {{"aspect", 50}, {"focal", pt(4, 4)}});
  Json geom = fill_gradient(s, a)["geom"];
  EXPECT_EQ(geom["aspect"], 50.0);
  EXPECT_EQ(geom["focal"], pt(4, 4));
}

TEST(GradientCommands, LastGradientFitsEachObject) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 100, 0, 40, 20);
  // Before any gradient edit there is nothing to reuse.
  EXPECT_EQ(err(s, "paint.lastGradient", {{"ids", {b}}}), "no gradient has been used yet");
  ok(s, "paint.editGradient", {{"ids", {a}}, {"kind", "Radial"}});
  ok(s, "paint.lastGradient", {{"ids", {b}}});
  Json g = fill_gradient(s, b);
  EXPECT_EQ(g["gradient"]["kind"], "Radial");
  // The gradient is refitted to b, not copied from a: b spans x 100 to 140 and y 0 to 20, so the
  // radial centre is (120, 10) and the end is (140, 10).
  EXPECT_EQ(g["geom"]["start"], pt(120, 10));
  EXPECT_EQ(g["geom"]["end"], pt(140, 10));
}

TEST(GradientCommands, SelectStopReportsTheStopAndRemembersIt) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  ok(s, "paint.editGradient",
     {{"ids", {a}},
      {"stops", {{{"color", "#ff0000"}, {"offset", 0}}, {{"color", "#00ff00"}, {"offset", 0.5}, {"opacity", 0.5}},
                 {{"color", "#0000ff"}, {"offset", 1}}}}});
  // The reply gives the colour as hex and includes the default midpoint 0.5.
  EXPECT_EQ(ok(s, "gradient.selectStop", {{"index", 1}}),
            Json({{"index", 1}, {"color", "#00ff00"}, {"offset", 0.5}, {"opacity", 0.5}, {"midpoint", 0.5}}));
  ASSERT_TRUE(s.paint.stop_owner);
  // With no id given, the command chose a, the only object with a gradient.
  EXPECT_EQ(s.paint.stop_owner->node, a);
  EXPECT_EQ(s.paint.active_stop, 1u);
  EXPECT_EQ(err(s, "gradient.selectStop", {{"index", 3}}),
            "invalid parameters for `gradient.selectStop`: `index` must be below 3 (the gradient has 3 stops)");
  EXPECT_EQ(err(s, "gradient.selectStop", {{"index", 0}, {"id", b}}),
            "the fill of object " + std::to_string(b) + " is not a gradient");
  // A failed selection leaves the remembered stop index unchanged.
  EXPECT_EQ(s.paint.active_stop, 1u);
}

TEST(GradientCommands, PresetsListSaveApplyAndDelete) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20, 0, 20, 10);
  Json list = ok(s, "gradient.presets.list")["presets"];
  ASSERT_GE(list.size(), 1u);
  // Built-in presets come first, and the first one is the default white-to-black gradient.
  EXPECT_EQ(list[0], Json::parse(R"({"name":"White to Black","kind":"Linear","stops":[
      {"color":"#ffffff","offset":0.0,"opacity":1.0,"midpoint":0.5},
      {"color":"#000000","offset":1.0,"opacity":1.0,"midpoint":0.5}],"builtIn":true})"));
  const std::size_t builtins = list.size();

  ok(s, "paint.editGradient", {{"ids", {a}}, {"kind", "Radial"}, {"stops", {{{"color", "#ff0000"}, {"offset", 0}}, {{"color", "#0000ff"}, {"offset", 1}}}}});
  // A save without a name gets a generated numbered name.
  EXPECT_EQ(ok(s, "gradient.presets.save"), Json({{"name", "Gradient 1"}}));
  EXPECT_EQ(ok(s, "gradient.presets.save", {{"name", "Sunset"}}), Json({{"name", "Sunset"}}));
  ok(s, "paint.editGradient", {{"kind", "Linear"}});
  // Saving again under an existing name replaces it in place, so the list grows by two, not three,
  // and Sunset keeps its position but now holds Linear.
  ok(s, "gradient.presets.save", {{"name", "Sunset"}});  // replaces the saved one
  list = ok(s, "gradient.presets.list")["presets"];
  ASSERT_EQ(list.size(), builtins + 2);
  EXPECT_EQ(list[builtins]["name"], "Gradient 1");
  EXPECT_EQ(list[builtins]["kind"], "Radial");
  EXPECT_EQ(list[builtins + 1]["name"], "Sunset");
  EXPECT_EQ(list[builtins + 1]["kind"], "Linear");
  EXPECT_EQ(list[builtins + 1]["builtIn"], false);

  auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "gradient.presets.apply", {{"name", "Gradient 1"}, {"ids", {b}}}), Json({{"ids", {b}}}));
  Json g = fill_gradient(s, b);
  EXPECT_EQ(g["gradient"]["kind"], "Radial");
  EXPECT_EQ(g["gradient"]["stops"][1]["color"]["b"], 1.0);
  // Applying a preset refits it to b, which spans x 20 to 40 and y 0 to 10, so the radial centre
  // is (30, 5).
  EXPECT_EQ(g["geom"]["start"], pt(30, 5));
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  EXPECT_EQ(ok(s, "gradient.presets.delete", {{"name", "Sunset"}}), Json({{"deleted", "Sunset"}}));
  EXPECT_EQ(ok(s, "gradient.presets.list")["presets"].size(), builtins + 1);
  EXPECT_EQ(err(s, "gradient.presets.delete", {{"name", "Sunset"}}),
            "no gradient preset named `Sunset` (see gradient.presets.list)");
  EXPECT_EQ(err(s, "gradient.presets.apply", {{"name", "Sunset"}}),
            "no gradient preset named `Sunset` (see gradient.presets.list)");
  EXPECT_EQ(err(s, "gradient.presets.delete", {{"name", "White to Black"}}),
            "`White to Black` is a built-in preset and stays");
  EXPECT_EQ(err(s, "gradient.presets.save", {{"name", "White to Black"}, {"id", a}}),
            "`White to Black` is a built-in preset: save the gradient under another name");
  // Unknown parameters are refused, and the message lists the ones the command accepts.
  EXPECT_EQ(err(s, "gradient.presets.save", {{"id", b}, {"target", "stroke"}}),
            "invalid parameters for `gradient.presets.save`: unknown parameter `target`; the command takes: name, id, item");
}

}  // namespace
}  // namespace pellix::engine
