#include <gtest/gtest.h>

#include "doc/color_convert.h"
#include "doc/document.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

Json node_of(Session& s, NodeId id) { return ok(s, "document.node", {{"id", id}})["node"]; }
Json items_of(Session& s, NodeId id) { return node_of(s, id)["appearance"]["items"]; }

std::vector<std::string> recent(Session& s) {
  std::vector<std::string> out;
  const Json r = ok(s, "paint.recent");
  for (const Json& c : r["colors"]) out.push_back(c.get<std::string>());
  return out;
}

void deselect(Session& s) { s.active_document()->selection = empty_selection(); }

// A rectangle without fills or strokes, whatever new art gets.
NodeId bare_rect(Session& s, double x) {
  NodeId id = rect(s, x);
  auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
  auto n = std::make_shared<doc::Node>(*d->find(id));
  n->appearance.reset();
  EXPECT_TRUE(d->replace(id, std::move(n)).ok());
  s.active_document()->doc = std::move(d);
  return id;
}

TEST(PaintState, PaintCommandsKeepTheCurrentPaintsLastColourAndRecentColours) {
  Session s;
  ok(s, "file.new");
  rect(s);
  ok(s, "paint.setFill", {{"color", "#ff0000"}});
  ok(s, "paint.setStroke", {{"color", "#00ff00"}, {"width", 3}});
  EXPECT_EQ(s.paint.fill, doc::solid_paint(doc::Color::rgb(1, 0, 0)));
  EXPECT_EQ(s.paint.stroke, doc::solid_paint(doc::Color::rgb(0, 1, 0)));
  EXPECT_EQ(s.paint.stroke_width, 3);
  EXPECT_EQ(recent(s), (std::vector<std::string>{"#00ff00", "#ff0000"}));
  // A colour used again moves to the front instead of appearing twice.
  ok(s, "paint.setFill", {{"color", "#ff0000"}});
  EXPECT_EQ(recent(s), (std::vector<std::string>{"#ff0000", "#00ff00"}));
  ok(s, "paint.none");
  EXPECT_TRUE(s.paint.fill.none());
  EXPECT_EQ(s.paint.last_color, doc::solid_paint(doc::Color::rgb(1, 0, 0)));

  for (int i = 0; i < 12; ++i) ok(s, "paint.setFill", {{"color", {i / 16.0, 0, 0}}});
  auto r = recent(s);
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r.front(), doc::color_hex(doc::Color::rgb(11 / 16.0f, 0, 0)));

  // A failed command leaves the paint state as it was.
  const PaintState before = s.paint;
  EXPECT_NE(err(s, "paint.setFill", {{"color", "#123456"}, {"item", 7}}), "");
  EXPECT_EQ(s.paint.fill, before.fill);
  EXPECT_EQ(s.paint.recent, before.recent);

  // Swapping and the default paint make the object's paints current.
  ok(s, "paint.default");
  EXPECT_EQ(s.paint.fill, doc::solid_paint(doc::Color::rgb(1, 1, 1)));
  EXPECT_EQ(s.paint.stroke_width, 1);
  ok(s, "paint.swap");
  EXPECT_EQ(s.paint.fill, doc::solid_paint(doc::Color::rgb(0, 0, 0)));
  EXPECT_EQ(s.paint.stroke, doc::solid_paint(doc::Color::rgb(1, 1, 1)));
}

TEST(PaintState, TheActiveSideIsWhatColourCommandsPaintByDefault) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  EXPECT_EQ(err(s, "paint.lastColor"), "no colour has been used yet");
  ok(s, "paint.default");
  ok(s, "paint.setFill", {{"color", "#336699"}});
  EXPECT_EQ(ok(s, "paint.toggleActive"), Json({{"active", "stroke"}}));
  ok(s, "paint.lastColor");
  EXPECT_EQ(ok(s, "paint.proxies"), Json({{"fill", "#336699"}, {"stroke", "#336699"}, {"active", "stroke"}}));
  ok(s, "paint.invert");
  EXPECT_EQ(ok(s, "paint.proxies")["stroke"], "#cc9966");
  EXPECT_EQ(ok(s, "paint.toggleActive"), Json({{"active", "fill"}}));
  ok(s, "paint.invert", {{"ids", {a}}});
  EXPECT_EQ(ok(s, "paint.proxies"), Json({{"fill", "#cc9966"}, {"stroke", "#cc9966"}, {"active", "fill"}}));
}

TEST(PaintCommandsMore, InvertAndComplementKeepTheColourModel) {
  struct Case {
    Json input;
    std::string id;
    std::string model;
    std::string hex;  // "" when the exact colour is checked instead
    Json exact;
  };
  const Json lab = {{"l", 50}, {"a", 20}, {"b", -30}};
  const std::vector<Case> cases = {
      {"#ff8040", "paint.invert", "rgb", "#007fbf", nullptr},
      {"#ff8040", "paint.complement", "rgb", "#40bfff", nullptr},
      {{{"gray", 0.25}}, "paint.invert", "gray", "", {{"model", "gray"}, {"k", 0.75}}},
      {{{"gray", 0.25}}, "paint.complement", "gray", "", {{"model", "gray"}, {"k", 0.25}}},
      {lab, "paint.complement", "lab", "", {{"model", "lab"}, {"l", 50.0}, {"a", -20.0}, {"b", 30.0}}},
      {lab, "paint.invert", "lab", "", nullptr},
      {{{"c", 1}, {"m", 0}, {"y", 0}, {"k", 0}}, "paint.invert", "cmyk", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.input.dump());
    Session s;
    ok(s, "file.new");
    NodeId a = rect(s), bare = bare_rect(s, 20);
    ok(s, "paint.setFill", {{"ids", {a}}, {"color", c.input}});
    const Json in = items_of(s, a)[0]["paint"]["color"];
    auto before = s.active_document()->doc;
    ok(s, c.id, {{"ids", {a, bare}}});
    const Json out = items_of(s, a)[0]["paint"]["color"];
    EXPECT_EQ(out["model"], c.model);
    if (!c.exact.is_null()) {
      EXPECT_EQ(out, c.exact);
    } else {
      EXPECT_NE(out, in);
    }
    if (!c.hex.empty()) {
      EXPECT_EQ(ok(s, "document.inspect", {{"ids", {a}}})["nodes"][0]["paint"]["fill"], c.hex);
    }
    // The object without a fill is left without one.
    EXPECT_FALSE(node_of(s, bare).contains("appearance"));
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
}

TEST(PaintCommandsMore, InvertReachesGradientStops) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  ok(s, "paint.editGradient");
  ok(s, "paint.invert");
  Json stops = items_of(s, a)[0]["paint"]["gradient"]["gradient"]["stops"];
  EXPECT_EQ(stops[0]["color"]["r"], 0.0);
  EXPECT_EQ(stops[1]["color"]["r"], 1.0);
}

TEST(PaintCommandsMore, ProxiesShowTheSelectionOrTheCurrentPaints) {
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s), b = rect(s, 20);
  ok(s, "paint.default", {{"ids", {a, b}}});
  EXPECT_EQ(ok(s, "paint.proxies"), Json({{"fill", "#ffffff"}, {"stroke", "#000000"}, {"active", "fill"}}));
  ok(s, "paint.none", {{"ids", {b}}, {"target", "stroke"}});
  ok(s, "paint.setFill", {{"ids", {b}}, {"color", "#ff0000"}});
  ok(s, "paint.default", {{"ids", {a}}});
  s.active_document()->selection = std::make_shared<Selection>(Selection{{a, b}, {}, {}, {}});
  EXPECT_EQ(ok(s, "paint.proxies"), Json({{"fill", "mixed"}, {"stroke", "mixed"}, {"active", "fill"}}));
  // With nothing selected the proxies show the paints for new art: the last ones set.
  deselect(s);
  ok(s, "paint.setStroke", {{"ids", {b}}, {"color", "#00ff00"}});
  deselect(s);
  EXPECT_EQ(ok(s, "paint.proxies"), Json({{"fill", "#ffffff"}, {"stroke", "#00ff00"}, {"active", "fill"}}));
}

TEST(PaintCommandsMore, SampleColorCopiesTheSampledObjectsPaint) {
  struct Case {
    std::string what;
    Json paint;  // of the target afterwards
    double width;
    double opacity;
  };
  const std::vector<Case> cases = {
      {"appearance", {{"fill", "#ff0000"}, {"stroke", "#0000ff"}}, 4, 50},
      {"fill", {{"fill", "#ff0000"}, {"stroke", "#000000"}}, 1, 100},
      {"stroke", {{"fill", "#ffffff"}, {"stroke", "#0000ff"}}, 4, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ok(s, "file.new");
    NodeId src = rect(s), dst = rect(s, 20);
    ok(s, "paint.default", {{"ids", {dst}}});
    ok(s, "paint.setFill", {{"ids", {src}}, {"color", "#ff0000"}});
    ok(s, "paint.setStroke", {{"color", "#0000ff"}, {"width", 4}});
    ok(s, "transparency.set", {{"opacity", 50}});
    auto before = s.active_document()->doc;
    EXPECT_EQ(ok(s, "paint.sampleColor", {{"id", src}, {"ids", {dst}}, {"what", c.what}}), Json({{"ids", {dst}}}));
    auto row = ok(s, "document.inspect", {{"ids", {dst}}})["nodes"][0];
    EXPECT_EQ(row["paint"], c.paint);
    EXPECT_NEAR(row["opacity"].get<double>(), c.opacity, 1e-4);
    EXPECT_EQ(items_of(s, dst)[1]["width"], c.width);
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
  Session s;
  ok(s, "file.new");
  NodeId a = rect(s);
  EXPECT_EQ(err(s, "paint.sampleColor", {{"x", 5}, {"y", 5}}),
            "sampling at a point needs hit testing, which is not built yet: pass the object to sample as `id`");
  EXPECT_EQ(err(s, "paint.sampleColor"),
            "invalid parameters for `paint.sampleColor`: `id` (the object to sample) is required");
  deselect(s);
  EXPECT_EQ(err(s, "paint.sampleColor", {{"id", a}}), "nothing selected");
}

// A square whose fill is a freeform gradient made from three stops (red, green, blue) along the
// vector [0, 5] → [10, 5].
NodeId freeform_square(Session& s) {
  ok(s, "file.new");
  NodeId a = rect(s);
  ok(s, "paint.editGradient",
     {{"kind", "Freeform"},
      {"stops", {{{"color", "#ff0000"}, {"offset", 0}}, {{"color", "#00ff00"}, {"offset", 0.5}},
                 {{"color", "#0000ff"}, {"offset", 1}}}}});
  return a;
}

TEST(FreeformGradient, PointsAndLinesAreEditedOnTheRecord) {
  Session s;
  NodeId a = freeform_square(s);
  EXPECT_EQ(ok(s, "paint.freeform.get"), Json::parse(R"({"mode":"points","points":[
      {"index":0,"at":[0.0,5.0],"color":"#ff0000","opacity":1.0,"spread":0.0},
      {"index":1,"at":[5.0,5.0],"color":"#00ff00","opacity":1.0,"spread":0.0},
      {"index":2,"at":[10.0,5.0],"color":"#0000ff","opacity":1.0,"spread":0.0}],"lines":[],"selected":[]})"));

  // A new point takes its nearest neighbour's colour and becomes the selected point.
  EXPECT_EQ(ok(s, "paint.freeform.addPoint", {{"x", 9}, {"y", 9}, {"spread", 40}}), Json({{"index", 3}}));
  Json got = ok(s, "paint.freeform.get", {{"id", a}});
  EXPECT_EQ(got["points"][3], Json::parse(R"({"index":3,"at":[9.0,9.0],"color":"#0000ff","opacity":1.0,"spread":40.0})"));
  EXPECT_EQ(got["selected"], Json::array({3}));

  ok(s, "paint.freeform.setPoint", {{"index", 1}, {"color", "#ffff00"}, {"opacity", 0.5}, {"y", 2}});
  got = ok(s, "paint.freeform.get");
  EXPECT_EQ(got["points"][1]["color"], "#ffff00");
  EXPECT_EQ(got["points"][1]["at"], Json::array({5.0, 2.0}));
  EXPECT_EQ(got["points"][1]["opacity"], 0.5);

  EXPECT_EQ(ok(s, "paint.freeform.addLine", {{"points", {0, 1, 2, 3}}}), Json({{"line", 0}}));
  EXPECT_EQ(ok(s, "paint.freeform.splitLine", {{"line", 0}, {"at", 2}}), Json({{"lines", {0, 1}}}));
  got = ok(s, "paint.freeform.get");
  EXPECT_EQ(got["mode"], "lines");
  EXPECT_EQ(got["lines"], Json::parse(R"([{"points":[0,1,2]},{"points":[2,3]}])"));

  // Deleting a point takes it out of the lines (a line left with one point goes) and renumbers.
  EXPECT_EQ(ok(s, "paint.freeform.selectPoint", {{"indexes", {0, 3}}}), Json({{"selected", {0, 3}}}));
  auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "paint.freeform.deletePoint", {{"index", 2}}), Json({{"count", 3}}));
  got = ok(s, "paint.freeform.get");
  EXPECT_EQ(got["lines"], Json::parse(R"([{"points":[0,1]}])"));
  EXPECT_EQ(got["selected"], Json::array({0, 2}));
  ok(s, "paint.freeform.deletePoint", {{"index", 0}});
  got = ok(s, "paint.freeform.get");
  EXPECT_EQ(got["lines"], Json::array());
  EXPECT_EQ(got["mode"], "points");
  EXPECT_EQ(ok(s, "paint.freeform.selectPoint", {{"index", 0}, {"add", true}}), Json({{"selected", {0, 1}}}));

  ok(s, "edit.undo");
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(FreeformGradient, RefusesWhatTheGradientDoesNotHave) {
  Session s;
  NodeId a = freeform_square(s);
  NodeId plain = bare_rect(s, 20);
  ok(s, "paint.freeform.addLine", {{"id", a}, {"points", {0, 1, 2}}});
  auto before = s.active_document()->doc;
  const std::vector<std::pair<std::string, Json>> invalid = {
      {"paint.freeform.setPoint", {{"id", a}, {"index", 3}, {"x", 1}}},
      {"paint.freeform.setPoint", {{"id", a}, {"index", 0}}},
      {"paint.freeform.addPoint", {{"id", a}, {"x", 1}}},
      {"paint.freeform.addPoint", {{"id", a}, {"x", 1}, {"y", 1}, {"spread", 101}}},
      {"paint.freeform.addLine", {{"id", a}, {"points", {0, 0}}}},
      {"paint.freeform.addLine", {{"id", a}, {"points", {0, 5}}}},
      {"paint.freeform.splitLine", {{"id", a}, {"line", 0}, {"at", 0}}},
      {"paint.freeform.splitLine", {{"id", a}, {"line", 1}, {"at", 1}}},
      {"paint.freeform.deletePoint", {{"id", a}, {"index", 9}}},
      {"paint.freeform.selectPoint", {{"id", a}, {"indexes", {7}}}},
  };
  for (const auto& [id, params] : invalid) {
    SCOPED_TRACE(id + " " + params.dump());
    std::string e = err(s, id, params);
    EXPECT_EQ(e.rfind("invalid parameters for `" + id + "`: ", 0), 0u) << e;
    EXPECT_EQ(s.active_document()->doc, before);
  }
  EXPECT_EQ(err(s, "paint.freeform.deletePoint", {{"id", a}, {"index", 9}}),
            "invalid parameters for `paint.freeform.deletePoint`: `index` must be below 3 (the gradient has 3 points)");
  EXPECT_EQ(err(s, "paint.freeform.get", {{"id", plain}}),
            "object " + std::to_string(plain) +
                " has no freeform gradient (paint.editGradient with kind Freeform gives its fill one)");
  EXPECT_EQ(err(s, "paint.freeform.get", {{"id", a}, {"item", 1}}),
            "item 1 of object " + std::to_string(a) + " has no freeform gradient");
  // Switching the kind back drops the points.
  ok(s, "paint.editGradient", {{"ids", {a}}, {"kind", "Linear"}});
  EXPECT_FALSE(items_of(s, a)[0]["paint"]["gradient"].contains("freeform"));
}

}  // namespace
}  // namespace pellix::engine
