// The Magic Wand, Attributes, Anchor Inspector, Parametric Shape and Navigator panels, driven as a
// person drives them: fields clicked and typed into, buttons pressed, the picture dragged; the
// document, the settings, the view and the undo history are then read back.
#include <cstddef>
#include <string>

#include "app_fixture.h"
#include "engine/executor.h"

namespace pellix::ui {
namespace {

using namespace test_support;

class ShapePanelsTest : public DialogFieldTest {
 protected:
  void enter(const std::string& region, const std::string& text) {
    type_into(region, text);
    ok("ui.key", Json{{"key", "Enter"}});
  }
  Json undo_names() { return command("document.inspect")["history"]["undo"]; }
  Json node(const Json& id) { return command("document.node", Json{{"id", id}})["node"]; }
};

// Each field edits its shape's recipe, in one undo step that Undo takes back.
TEST_F(ShapePanelsTest, ParametricShapeFieldsEditTheRecipeInOneUndoStep) {
  struct Case {
    const char* what;
    const char* create;
    Json params;
    const char* region;
    const char* typed;
    Json::json_pointer field;  // in the node's record
    Json before, after;
    const char* step;
  };
  const Case cases[] = {
      {"a star's points", "addon.pathtools.shape.create", Json{{"center", {200, 200}}, {"kind", "star"}, {"count", 5}},
       "parametricShape:count", "7", Json::json_pointer("/parametric/count"), 5, 7, "Parametric Shape Options"},
      {"a polygon's sides", "shape.polygon", Json{{"cx", 200}, {"cy", 200}, {"radius", 50}, {"sides", 6}},
       "parametricShape:sides", "8", Json::json_pointer("/kind/live/sides"), 6, 8, "Live Shape Properties"},
      {"a rectangle's corner", "shape.rectangle", Json{{"x", 100}, {"y", 100}, {"width", 80}, {"height", 60}},
       "parametricShape:radius1", "12", Json::json_pointer("/kind/live/radii/1"), 0.0, 12.0, "Live Shape Properties"},
  };
  command("file.new");
  show("parametricShape");
  for (const Case& c : cases) {
    const Json id = command(c.create, c.params)["id"];
    frame();
    EXPECT_EQ(node(id)[c.field], c.before) << c.what;
    const std::size_t steps = undo_names().size();
    enter(c.region, c.typed);
    EXPECT_EQ(node(id)[c.field], c.after) << c.what;
    const Json names = undo_names();
    ASSERT_EQ(names.size(), steps + 1) << c.what;
    EXPECT_EQ(names.back(), c.step) << c.what;
    command("edit.undo");
    EXPECT_EQ(node(id)[c.field], c.before) << c.what;
  }
}

TEST_F(ShapePanelsTest, ExpandShapeLeavesAPlainPath) {
  command("file.new");
  const Json id = command("shape.ellipse", Json{{"x", 50}, {"y", 50}, {"width", 120}, {"height", 80}})["id"];
  show("parametricShape");
  const Json drawn = node(id)["kind"]["path"];
  click("parametricShape:expand");
  const Json plain = node(id);
  EXPECT_FALSE(plain["kind"].contains("live"));
  EXPECT_EQ(plain["kind"]["path"], drawn);
  EXPECT_EQ(undo_names().back(), "Expand Shape");
}

// An attribute's control runs its command as one undo step; while the command isn't built the
// control is disabled and clicking it changes nothing.
TEST_F(ShapePanelsTest, AttributesControlsSetTheirAttribute) {
  struct Case {
    const char* command;
    const char* region;
    const char* choice;  // the value to pick from a list; null for a checkbox
  };
  const Case cases[] = {
      {"attributes.set", "attributes:showCenter", nullptr},
      {"object.setOverprint", "attributes:overprintFill", nullptr},
      {"path.setFillRule", "attributes:fillRule", "evenOdd"},
      {"path.reverse", "attributes:reverseOn", nullptr},
  };
  command("file.new");
  const Json id = command("shape.rectangle", Json{{"x", 10}, {"y", 10}, {"width", 50}, {"height", 40}})["id"];
  show("attributes");
  for (const Case& c : cases) {
    const Json before = node(id);
    const std::size_t steps = undo_names().size();
    click(c.region);
    const bool built = engine::registration(c.command) != nullptr;
    if (built && c.choice) click(std::string(c.region) + ":" + c.choice);
    if (!built) {
      EXPECT_EQ(node(id), before) << c.command;
      EXPECT_EQ(undo_names().size(), steps) << c.command;
      continue;
    }
    EXPECT_NE(node(id), before) << c.command;
    EXPECT_EQ(undo_names().size(), steps + 1) << c.command;
  }
}

// The settings belong to the application: the panel writes them, shows what scripts set, and
// makes no undo step.
TEST_F(ShapePanelsTest, MagicWandOptionsRoundTrip) {
  command("file.new");
  show("magicWand");
  const std::size_t steps = undo_names().size();
  const Json before = command("magicWand.options");
  ASSERT_FALSE(before["strokeColor"].get<bool>());
  click("magicWand:strokeColor");
  enter("magicWand:strokeTolerance", "40");
  enter("magicWand:fillTolerance", "300");  // past the schema's maximum: sent as the maximum
  Json now = command("magicWand.options");
  EXPECT_TRUE(now["strokeColor"].get<bool>());
  EXPECT_EQ(now["strokeTolerance"], 40.0);
  EXPECT_EQ(now["fillTolerance"], 255.0);
  // Set by a script, shown by the panel: clicking the box turns it off again.
  command("magicWand.set", Json{{"opacity", true}});
  frame();
  click("magicWand:opacity");
  EXPECT_FALSE(command("magicWand.options")["opacity"].get<bool>());
  EXPECT_EQ(undo_names().size(), steps);
}

TEST_F(ShapePanelsTest, TypingAnAnchorsPositionAndHandleMovesThem) {
  command("file.new");
  const Json id = command("shape.star", Json{{"cx", 200}, {"cy", 200}, {"radius1", 100}})["id"];
  command("select.anchors", Json{{"id", id}, {"anchors", Json::array({Json::array({0, 1})})}, {"mode", "set"}});
  show("anchorInspector");
  auto anchors = [&] { return node(id)["kind"]["path"]["subpaths"][0]["anchors"]; };
  const Json before = anchors();
  const double y = before[1]["p"][1].get<double>();
  const std::size_t steps = undo_names().size();
  enter("anchorInspector:x", "250");
  Json now = anchors();
  EXPECT_EQ(now[1]["p"], Json::array({250, y}));
  for (const std::size_t other : {0, 2}) EXPECT_EQ(now[other], before[other]) << other;
  EXPECT_EQ(undo_names().size(), steps + 1);
  EXPECT_EQ(undo_names().back(), "Move Anchor");
  // A handle by its length and angle: 30 pt straight up from the anchor.
  enter("anchorInspector:outLength", "30");
  enter("anchorInspector:outAngle", "90");
  now = anchors();
  EXPECT_EQ(now[1]["p"], Json::array({250, y}));
  ASSERT_TRUE(now[1].contains("out"));
  EXPECT_NEAR(now[1]["out"][0].get<double>(), 250, 1e-9);
  EXPECT_NEAR(now[1]["out"][1].get<double>(), y - 30, 1e-9);
  EXPECT_EQ(undo_names().size(), steps + 3);
}

TEST_F(ShapePanelsTest, NavigatorZoomsAndPans) {
  command("file.new");
  show("navigator");
  enter("navigator:zoom", "200");
  EXPECT_NEAR(ok("ui.inspect")["zoom"].get<double>(), 2.0, 1e-9);
  click("navigator:zoomIn");
  EXPECT_GT(ok("ui.inspect")["zoom"].get<double>(), 2.0);
  click("navigator:zoomOut");
  EXPECT_NEAR(ok("ui.inspect")["zoom"].get<double>(), 2.0, 1e-9);
  // Dragging the outlined area to the right moves the view to the right.
  const Json ui = ok("ui.inspect");
  const double x0 = ui["center"][0].get<double>(), y0 = ui["center"][1].get<double>();
  const Json r = ok("ui.docking")["regions"]["navigator:picture"];
  const double cx = r[0].get<double>() + r[2].get<double>() / 2, cy = r[1].get<double>() + r[3].get<double>() / 2;
  ok("ui.drag", Json{{"x", cx}, {"y", cy}, {"toX", cx + 20}, {"toY", cy}});
  const Json after = ok("ui.inspect");
  EXPECT_GT(after["center"][0].get<double>(), x0 + 1);
  EXPECT_NEAR(after["center"][1].get<double>(), y0, 1e-6);
  EXPECT_NEAR(after["zoom"].get<double>(), 2.0, 1e-9);
}

}  // namespace
}  // namespace pellix::ui
