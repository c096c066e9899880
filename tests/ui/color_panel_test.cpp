// The Color and Swatches panels, and the selection's paint and kind as Properties and the Control
// bar show them, driven as a person would: drags in the colour field, typing, clicks on chips.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"

namespace pellix::ui {
namespace {

using namespace test_support;

class ColorPanelTest : public AppTest {
 protected:
  // A new document with one rectangle, selected and painted grey.
  Json grey_rectangle() {
    ok("engine.execute", Json{{"command", "file.new"}});
    const Json id = command("shape.rectangle", Json{{"x", 100}, {"y", 100}, {"width", 80}, {"height", 60}})["id"];
    command("paint.setFill", Json{{"color", "#808080"}});
    return id;
  }
  Json undo_steps() { return ok("document.inspect")["history"]["undo"]; }
  Json paints() { return command("paint.proxies"); }
  Json fill() { return paints()["fill"]; }
  void drag_in(const std::string& field, bool stroke, bool escape);
  // Clicks into a field and types over what it holds, then Enter.
  void enter(const std::string& field, const std::string& text) {
    click(field);
    ok("ui.text", Json{{"text", text}});
    ok("ui.key", Json{{"key", "Enter"}});
  }
};

// A press, a drag to the top right and a release in a colour field, with Escape before the
// release or not: the paint changes as it is dragged (on the canvas); the release makes one undo
// step, Escape takes the drag back and makes none. `field` is the field's region.
void ColorPanelTest::drag_in(const std::string& field, bool stroke, bool escape) {
  const Json before = paints()[stroke ? "stroke" : "fill"];
  const std::size_t steps = undo_steps().size();
  const Json f = region(field);
  const double x = f[0].get<double>(), y = f[1].get<double>(), w = f[2].get<double>(), h = f[3].get<double>();
  const Json press = Json::array({Json{{"type", "move"}, {"x", x + w * 0.5}, {"y", y + h * 0.5}},
                                  Json{{"type", "down"}, {"x", x + w * 0.5}, {"y", y + h * 0.5}},
                                  Json{{"type", "move"}, {"x", x + w * 0.7}, {"y", y + h * 0.3}},
                                  Json{{"type", "move"}, {"x", x + w * 0.95}, {"y", y + h * 0.05}}});
  ok("ui.pointer", Json{{"events", press}});
  EXPECT_NE(paints()[stroke ? "stroke" : "fill"], before) << field << ": the drag shows as it goes";
  if (escape) ok("ui.key", Json{{"key", "Escape"}});
  ok("ui.pointer", Json{{"events", {Json{{"type", "up"}, {"x", x + w * 0.95}, {"y", y + h * 0.05}}}}});
  const Json undo = undo_steps();
  if (escape) {
    EXPECT_EQ(undo.size(), steps) << field;
    EXPECT_EQ(paints()[stroke ? "stroke" : "fill"], before) << field;
    return;
  }
  ASSERT_EQ(undo.size(), steps + 1) << field;
  EXPECT_EQ(undo.back(), stroke ? "Set Stroke" : "Set Fill") << field;
  // Grey and black have no hue of their own: the field shows red's, strong and bright at its top
  // right.
  const std::string hex = paints()[stroke ? "stroke" : "fill"].get<std::string>();
  EXPECT_GT(std::stoi(hex.substr(1, 2), nullptr, 16), 200) << field << " " << hex;
  EXPECT_LT(std::stoi(hex.substr(3, 2), nullptr, 16), 40) << field << " " << hex;
  EXPECT_LT(std::stoi(hex.substr(5, 2), nullptr, 16), 40) << field << " " << hex;
  command("edit.undo");
  EXPECT_EQ(paints()[stroke ? "stroke" : "fill"], before) << field;
}

TEST_F(ColorPanelTest, ADragInTheColorFieldIsOneUndoStep) {
  for (const bool escape : {false, true}) {
    grey_rectangle();
    show("color");
    drag_in("color:field", false, escape);
  }
}

// The squares of Properties and the Control bar open a picker whose drags are one step each.
TEST_F(ColorPanelTest, ADragInTheSquaresPickerIsOneUndoStep) {
  for (const auto& [square, stroke] : {std::pair{"properties:fill", false}, std::pair{"controlBar:stroke", true}}) {
    grey_rectangle();
    frame();
    click(square);
    drag_in(std::string(square) + ":field", stroke, false);
    ok("ui.key", Json{{"key", "Escape"}});
  }
}

// A hex value or a component typed and entered is one undo step, on the fill or, after a click on
// the stroke proxy, on the stroke.
TEST_F(ColorPanelTest, TypingAValueAndEnterSetsThePaint) {
  struct Case {
    const char* field;
    const char* text;
    bool stroke;
    const char* paint;
  };
  const Case cases[] = {
      {"color:hex", "#3366cc", false, "#3366cc"},
      {"color:hex", "f80", false, "#ff8800"},
      {"color:red", "255", false, "#ff8080"},
      {"color:blue", "0", false, "#808000"},
      {"color:hex", "#3366cc", true, "#3366cc"},
  };
  for (const Case& c : cases) {
    grey_rectangle();
    show("color");
    if (c.stroke != (paints()["active"] == "stroke")) click(c.stroke ? "color:stroke" : "color:fill");
    ASSERT_EQ(paints()["active"], c.stroke ? "stroke" : "fill");
    const std::size_t steps = undo_steps().size();
    enter(c.field, c.text);
    EXPECT_EQ(paints()[c.stroke ? "stroke" : "fill"], c.paint) << c.field << " " << c.text;
    EXPECT_EQ(undo_steps().size(), steps + 1) << c.field << " " << c.text;
  }
}

// The Control bar's weight and opacity take what is typed, within the commands' ranges.
TEST_F(ColorPanelTest, TheControlBarSetsWeightAndOpacity) {
  const Json id = grey_rectangle();
  frame();
  const std::size_t steps = undo_steps().size();
  enter("controlBar:strokeWidth", "4");
  enter("controlBar:opacity", "150");
  const Json node = command("document.node", Json{{"id", id}})["node"];
  EXPECT_EQ(undo_steps().size(), steps + 2);
  EXPECT_NE(node.dump().find("\"width\":4"), std::string::npos) << node.dump();
  EXPECT_EQ(node.value("opacity", 1.0), 1.0) << node.dump();
  enter("controlBar:opacity", "40");
  EXPECT_NEAR(command("document.node", Json{{"id", id}})["node"].value("opacity", 1.0), 0.4, 1e-6);
}

TEST_F(ColorPanelTest, ClickingASwatchPaintsTheFill) {
  grey_rectangle();
  command("swatch.new", Json{{"name", "Brick"}, {"color", "#aa3322"}});
  show("swatches");
  const std::size_t steps = undo_steps().size();
  click("swatch:Brick");
  EXPECT_EQ(fill(), "#aa3322");
  EXPECT_EQ(undo_steps().size(), steps + 1);
}

TEST_F(ColorPanelTest, NewSwatchAddsTheFillAsOneStep) {
  grey_rectangle();
  command("paint.setFill", Json{{"color", "#2266aa"}});
  show("swatches");
  const Json before = command("swatch.list")["swatches"];
  const std::size_t steps = undo_steps().size();
  click("swatches:new");
  const Json after = command("swatch.list")["swatches"];
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back()["color"], "#2266aa");
  EXPECT_EQ(undo_steps().size(), steps + 1);
}

// A double-click paints once and opens the swatch's options; Cmd-click picks more swatches, and
// Delete deletes the picked ones as one step.
TEST_F(ColorPanelTest, SwatchesAreEditedAndDeletedFromThePanel) {
  grey_rectangle();
  command("swatch.new", Json{{"name", "Brick"}, {"color", "#aa3322"}});
  command("swatch.new", Json{{"name", "Sand"}, {"color", "#ddcc99"}});
  show("swatches");
  std::size_t steps = undo_steps().size();
  const Json brick = region("swatch:Brick");
  ok("ui.click", Json{{"x", brick[0].get<double>() + 10}, {"y", brick[1].get<double>() + 10}, {"double", true}});
  EXPECT_EQ(undo_steps().size(), steps + 1);
  enter("swatchEdit:name", "Clay");
  click("swatchEdit:ok");
  auto names = [&] {
    std::vector<std::string> out;
    const Json listed = command("swatch.list");
    for (const Json& s : listed["swatches"]) out.push_back(s["name"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"None", "[Registration]", "Clay", "Sand"}));
  EXPECT_EQ(undo_steps().size(), steps + 2);
  steps = undo_steps().size();
  click("swatch:Clay");
  const Json sand = region("swatch:Sand");
  ok("ui.click", Json{{"x", sand[0].get<double>() + 10}, {"y", sand[1].get<double>() + 10}, {"ctrl", true}});
  click("swatches:delete");
  EXPECT_EQ(names(), (std::vector<std::string>{"None", "[Registration]"}));
  EXPECT_EQ(undo_steps().size(), steps + 2);  // Clay painted the fill; Delete is one step
}

// Objects whose fills differ, alone or in a group, show a mixed fill, not one of their colours.
TEST_F(ColorPanelTest, DifferentFillsShowMixed) {
  ok("engine.execute", Json{{"command", "file.new"}});
  const Json a = command("shape.rectangle", Json{{"x", 100}, {"y", 100}, {"width", 80}, {"height", 60}})["id"];
  command("paint.setFill", Json{{"color", "#ff0000"}});
  const Json b = command("shape.rectangle", Json{{"x", 300}, {"y", 100}, {"width", 80}, {"height", 60}})["id"];
  command("paint.setFill", Json{{"color", "#0000ff"}});
  command("select.set", Json{{"ids", {a, b}}});
  std::string text = shown_text();
  EXPECT_NE(text.find("Mixed"), std::string::npos) << text;
  EXPECT_EQ(text.find("#0000ff"), std::string::npos) << text;
  command("object.group");
  text = shown_text();
  EXPECT_NE(text.find("\nGroup"), std::string::npos) << text;
  EXPECT_NE(text.find("Mixed"), std::string::npos) << text;
  command("paint.setFill", Json{{"color", "#00ff00"}, {"ids", {a, b}}});
  command("select.set", Json{{"ids", {a, b}}});
  text = shown_text();
  EXPECT_EQ(text.find("Mixed"), std::string::npos) << text;
  EXPECT_NE(text.find("#00ff00"), std::string::npos) << text;
}

// The kind shown names the live shape.
TEST_F(ColorPanelTest, TheKindNamesTheShape) {
  ok("engine.execute", Json{{"command", "file.new"}});
  struct Case {
    const char* command;
    Json params;
    const char* kind;
  };
  const Case cases[] = {
      {"shape.rectangle", Json{{"x", 0}, {"y", 0}, {"width", 50}, {"height", 40}}, "Rectangle"},
      {"shape.rectangle", Json{{"x", 0}, {"y", 0}, {"width", 50}, {"height", 40}, {"radius", 5}}, "Rounded Rectangle"},
      {"shape.ellipse", Json{{"x", 0}, {"y", 0}, {"width", 50}, {"height", 40}}, "Ellipse"},
      {"shape.polygon", Json{{"cx", 50}, {"cy", 50}, {"radius", 30}}, "Polygon"},
  };
  for (const Case& c : cases) {
    command(c.command, c.params);
    const std::string text = shown_text();
    EXPECT_NE(text.find(std::string("\n") + c.kind + "\n"), std::string::npos) << c.kind << text;
  }
}

}  // namespace
}  // namespace pellix::ui
