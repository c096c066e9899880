// The Stroke, Gradient and Transparency panels driven as a person would: typing into their fields,
// clicking their buttons and dragging their stops and sliders, then reading the document back.
#include "app_fixture.h"

#include <string>

namespace pellix::ui {
namespace {

using namespace test_support;

class PaintPanelsTest : public AppTest {
 protected:
  // A new document with one selected rectangle (a white fill under a black 1 pt stroke); its id.
  Json rectangle(double x = 100) {
    if (!document) command("file.new", Json{{"width", 600}, {"height", 400}});
    document = true;
    command("shape.rectangle", Json{{"x", x}, {"y", 100}, {"width", 120}, {"height", 80}});
    return command("document.inspect")["selection"][0];
  }
  // A point of a region: `fx` and `fy` are fractions of its width and height.
  std::pair<double, double> at(const std::string& name, double fx, double fy = 0.5) {
    const Json r = region(name);
    return {r[0].get<double>() + r[2].get<double>() * fx, r[1].get<double>() + r[3].get<double>() * fy};
  }
  // Clicks into a field near its left edge, types over what it holds and presses Enter.
  void enter(const std::string& field, const std::string& text) {
    const auto [x, y] = at(field, 0, 0.5);
    ok("ui.click", Json{{"x", x + 6}, {"y", y}});
    ok("ui.text", Json{{"text", text}});
    ok("ui.key", Json{{"key", "Enter"}});
  }
  Json items(const Json& id) { return command("document.node", Json{{"id", id}})["node"]["appearance"]["items"]; }
  Json item(const Json& id, const std::string& kind) {
    for (const Json& i : items(id))
      if (i["kind"] == kind) return i;
    ADD_FAILURE() << "no " << kind << " item";
    return Json::object();
  }
  Json node(const Json& id) { return command("document.node", Json{{"id", id}})["node"]; }
  Json undo_steps() { return command("document.inspect")["history"]["undo"]; }
  Json stops(const Json& id) { return item(id, "fill")["paint"]["gradient"]["gradient"]["stops"]; }

  bool document = false;
};

TEST_F(PaintPanelsTest, ADashedStrokeOfAGivenWeightIsSetFromTheStrokePanel) {
  const Json id = rectangle();
  show("stroke");
  const std::size_t before = undo_steps().size();
  enter("stroke:weight", "4");
  click("stroke:cap:round");
  click("stroke:join:bevel");
  click("stroke:dashed");
  enter("stroke:dash:0", "6");
  enter("stroke:dash:1", "3");
  const Json s = item(id, "stroke");
  EXPECT_EQ(s["width"], 4.0);
  EXPECT_EQ(s["cap"], "Round");
  EXPECT_EQ(s["join"], "Bevel");
  EXPECT_EQ(s["dash"]["pattern"], Json::array({6.0, 3.0}));
  // Each change is one undo step of its own.
  const Json steps = undo_steps();
  ASSERT_EQ(steps.size(), before + 6);
  for (std::size_t i = before; i < steps.size(); ++i) EXPECT_EQ(steps[i], "Stroke");
  command("edit.undo");
  EXPECT_EQ(item(id, "stroke")["dash"]["pattern"], Json::array({6.0}));
  // Unticking makes the stroke solid again.
  click("stroke:dashed");
  EXPECT_FALSE(item(id, "stroke").contains("dash"));
}

TEST_F(PaintPanelsTest, StrokeFieldsChangeEverySelectedObjectAndKeepToTheirRanges) {
  const Json a = rectangle(50), b = rectangle(300);
  command("select.set", Json{{"ids", {a, b}}});
  show("stroke");
  struct Case {
    const char* field;
    const char* typed;
    const char* key;
    Json kept;
  };
  const Case cases[] = {
      {"stroke:weight", "2.5", "width", 2.5},
      {"stroke:weight", "-3", "width", 0.0},           // below the schema's minimum: the minimum
      {"stroke:miterLimit", "900", "miter_limit", 500.0},  // above its maximum: the maximum
      {"stroke:startScale", "150", "arrow_scale", Json::array({150.0, 100.0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    enter(c.field, c.typed);
    EXPECT_EQ(item(a, "stroke")[c.key], c.kept);
    EXPECT_EQ(item(b, "stroke")[c.key], c.kept);
  }
  click("stroke:endArrow");
  click("stroke:endArrow:Barbed");
  EXPECT_EQ(item(a, "stroke")["end_arrow"], "Barbed");
  EXPECT_EQ(item(b, "stroke")["end_arrow"], "Barbed");
}

TEST_F(PaintPanelsTest, AThreeStopGradientIsMadeByClickingBelowTheRamp) {
  const Json id = rectangle();
  show("gradient");
  const std::size_t before = undo_steps().size();
  click("gradient:make");
  ASSERT_EQ(stops(id).size(), 2u);
  EXPECT_FALSE(ok("ui.docking")["regions"].contains("gradient:location"));  // no stop selected yet
  const auto [x, y] = at("gradient:stops", 0.5);
  ok("ui.click", Json{{"x", x}, {"y", y}});
  const Json s = stops(id);
  ASSERT_EQ(s.size(), 3u);
  const double tol = 2 / region("gradient:stops")[2].get<double>();
  EXPECT_NEAR(s[1]["offset"].get<double>(), 0.5, tol);
  // The new stop takes the colour the gradient had there, between white and black.
  EXPECT_NEAR(s[1]["color"]["r"].get<double>(), 0.5, 0.02);
  EXPECT_EQ(undo_steps().size(), before + 2);
  EXPECT_EQ(undo_steps().back(), "Edit Gradient");
  // The new stop is selected: its fields show, and a location typed moves it.
  enter("gradient:location", "30");
  EXPECT_NEAR(stops(id)[1]["offset"].get<double>(), 0.3, 1e-9);
  EXPECT_EQ(undo_steps().size(), before + 3);
}

TEST_F(PaintPanelsTest, DraggingAStopMovesItAsOneUndoStepAndDraggingItOffRemovesIt) {
  const Json id = rectangle();
  command("paint.editGradient", Json{{"stops", {{{"color", "#ff0000"}, {"offset", 0}},
                                                {{"color", "#00ff00"}, {"offset", 0.5}},
                                                {{"color", "#0000ff"}, {"offset", 1}}}}});
  show("gradient");
  const std::size_t before = undo_steps().size();
  const double w = region("gradient:stops")[2].get<double>();
  const auto [x0, y0] = at("gradient:stop:1", 0.5);
  const auto [x1, y1] = at("gradient:stops", 0.8);
  ok("ui.drag", Json{{"x", x0}, {"y", y0}, {"toX", x1}, {"toY", y1}});
  Json s = stops(id);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[1]["offset"].get<double>(), 0.8, 2 / w);
  EXPECT_NEAR(s[1]["color"]["g"].get<double>(), 1, 1e-6);
  EXPECT_EQ(undo_steps().size(), before + 1);
  command("edit.undo");
  EXPECT_NEAR(stops(id)[1]["offset"].get<double>(), 0.5, 1e-9);

  // Dragged past another stop, a stop takes its place in the order.
  frame();
  const auto [x2, y2] = at("gradient:stop:0", 0.5);
  const auto [x3, y3] = at("gradient:stops", 0.7);
  ok("ui.drag", Json{{"x", x2}, {"y", y2}, {"toX", x3}, {"toY", y3}});
  s = stops(id);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[0]["color"]["g"].get<double>(), 1, 1e-6);
  EXPECT_NEAR(s[1]["color"]["r"].get<double>(), 1, 1e-6);
  EXPECT_NEAR(s[1]["offset"].get<double>(), 0.7, 2 / w);
  EXPECT_EQ(undo_steps().size(), before + 1);
  command("edit.undo");

  // Down off the ramp, the stop goes.
  frame();
  const auto [x4, y4] = at("gradient:stop:1", 0.5);
  ok("ui.drag", Json{{"x", x4}, {"y", y4}, {"toX", x4}, {"toY", y4 + 80}});
  s = stops(id);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[1]["color"]["b"].get<double>(), 1, 1e-6);
  EXPECT_EQ(undo_steps().size(), before + 1);
}

TEST_F(PaintPanelsTest, DraggingTheOpacitySliderIsOneUndoStepAndEscapePutsItBack) {
  const Json id = rectangle();
  show("transparency");
  const std::size_t before = undo_steps().size();
  const auto [x0, y0] = at("transparency:opacity", 0.9);
  const auto [x1, y1] = at("transparency:opacity", 0.25);
  ok("ui.drag", Json{{"x", x0}, {"y", y0}, {"toX", x1}, {"toY", y1}});
  const double opacity = node(id)["opacity"].get<double>();
  EXPECT_NEAR(opacity, 0.25, 0.05);
  ASSERT_EQ(undo_steps().size(), before + 1);
  EXPECT_EQ(undo_steps().back(), "Transparency");
  command("edit.undo");
  EXPECT_FALSE(node(id).contains("opacity"));

  // A drag given up with Escape leaves the object as it was and no undo step.
  command("edit.redo");
  ok("ui.pointer", Json{{"events", {{{"type", "move"}, {"x", x1}, {"y", y1}},
                                    {{"type", "down"}, {"x", x1}, {"y", y1}},
                                    {{"type", "move"}, {"x", x0}, {"y", y0}}}}});
  EXPECT_GT(node(id)["opacity"].get<double>(), opacity + 0.3);
  ok("ui.key", Json{{"key", "Escape"}});
  ok("ui.pointer", Json{{"events", {{{"type", "up"}, {"x", x0}, {"y", y0}}}}});
  EXPECT_NEAR(node(id)["opacity"].get<double>(), opacity, 1e-6);
  EXPECT_EQ(undo_steps().size(), before + 1);
  EXPECT_EQ(command("document.inspect")["history"]["redo"].size(), 0u);
}

TEST_F(PaintPanelsTest, TheTransparencyPanelsChoicesApply) {
  const Json id = rectangle();
  const Json top = rectangle(140);
  command("select.set", Json{{"ids", {id}}});
  show("transparency");
  click("transparency:blend");
  click("transparency:blend:Multiply");
  EXPECT_EQ(node(id)["blend"], "Multiply");
  EXPECT_EQ(undo_steps().back(), "Transparency");
  click("transparency:isolate");
  EXPECT_EQ(node(id)["isolate"], true);
  click("transparency:knockout");
  EXPECT_EQ(node(id)["knockout"], "on");

  // The top rectangle masks the other; the mask's options follow.
  command("select.set", Json{{"ids", {id, top}}});
  frame();
  click("transparency:makeMask");
  Json mask = command("transparency.opacityMaskInfo", Json{{"id", id}})["mask"];
  ASSERT_TRUE(mask.is_object());
  const bool clipped = mask["clip"].get<bool>();
  click("transparency:clip");
  click("transparency:link");
  mask = command("transparency.opacityMaskInfo", Json{{"id", id}})["mask"];
  EXPECT_EQ(mask["clip"], !clipped);
  EXPECT_EQ(mask["linked"], false);
  click("transparency:releaseMask");
  EXPECT_TRUE(command("transparency.opacityMaskInfo", Json{{"id", id}})["mask"].is_null());
}

}  // namespace
}  // namespace pellix::ui
