// The Transform, Align and Artboards panels driven as a person drives them: clicks on their
// buttons and values typed into their fields, each change one undo step.
#include "app_fixture.h"

#include <array>
#include <string>
#include <vector>

namespace pellix::ui {
namespace {

using namespace test_support;

class ArrangePanelsTest : public AppTest {
 protected:
  void SetUp() override { command("file.new", Json{{"width", 600}, {"height", 400}}); }

  Json rectangle(double x, double y, double w, double h) {
    return command("shape.rectangle", Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}})["id"];
  }
  // [x, y, width, height] of the object's outlines.
  std::array<double, 4> bounds(const Json& id) {
    const Json b = command("document.inspect", Json{{"ids", {id}}})["nodes"][0]["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
  }
  std::size_t undo_steps() { return command("document.inspect")["history"]["undo"].size(); }
  // Clicks into a field near its left edge and types over what it holds, then commits with Enter.
  void type_into(const std::string& region, const std::string& text) {
    const Json r = ok("ui.docking")["regions"].value(region, Json());
    ASSERT_TRUE(r.is_array()) << region;
    ok("ui.click", Json{{"x", r[0].get<double>() + 8}, {"y", r[1].get<double>() + r[3].get<double>() / 2}});
    ok("ui.text", Json{{"text", text}});
    ok("ui.key", Json{{"key", "Enter"}});
  }
};

TEST_F(ArrangePanelsTest, AlignButtonsLineTheSelectionUpInOneStep) {
  const Json ids[3] = {rectangle(10, 10, 40, 30), rectangle(80, 50, 20, 60), rectangle(30, 120, 60, 20)};
  command("select.set", Json{{"ids", {ids[0], ids[1], ids[2]}}});
  show("align");
  // The selection spans x 10..100 and y 10..140; each button brings one edge of every object to it.
  struct Case {
    const char* button;
    int axis;      // 0 x, 1 y
    double edge;   // 0 left or top, 0.5 centre, 1 right or bottom
    double where;
  };
  const Case cases[] = {
      {"align:horizontal:left", 0, 0, 10},  {"align:horizontal:center", 0, 0.5, 55}, {"align:horizontal:right", 0, 1, 100},
      {"align:vertical:top", 1, 0, 10},     {"align:vertical:center", 1, 0.5, 75},   {"align:vertical:bottom", 1, 1, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const std::size_t before = undo_steps();
    click(c.button);
    EXPECT_EQ(undo_steps(), before + 1);
    for (const Json& id : ids) {
      const auto b = bounds(id);
      EXPECT_NEAR(b[c.axis] + c.edge * b[c.axis + 2], c.where, 1e-6);
    }
    command("edit.undo");
  }
}

TEST_F(ArrangePanelsTest, DistributeCentresSpacesThemEvenlyAndNeedsThreeObjects) {
  const Json a = rectangle(0, 0, 20, 20), b = rectangle(30, 0, 40, 20), c = rectangle(150, 0, 20, 20);
  command("select.set", Json{{"ids", {a, b, c}}});
  show("align");
  std::size_t before = undo_steps();
  click("align:distribute:horizontal:center");
  EXPECT_EQ(undo_steps(), before + 1);
  // The outer centres (10 and 160) stay; the middle one goes halfway.
  EXPECT_NEAR(bounds(a)[0], 0, 1e-6);
  EXPECT_NEAR(bounds(b)[0] + 20, 85, 1e-6);
  EXPECT_NEAR(bounds(c)[0], 150, 1e-6);
  // Two objects are too few: the button is disabled and changes nothing.
  command("edit.undo");
  command("select.set", Json{{"ids", {a, b}}});
  frame();
  before = undo_steps();
  click("align:distribute:horizontal:center");
  EXPECT_EQ(undo_steps(), before);
  EXPECT_NEAR(bounds(b)[0], 30, 1e-6);
}

TEST_F(ArrangePanelsTest, DistributeSpacingFromAKeyObjectUsesTheSpacingTyped) {
  const Json a = rectangle(0, 0, 20, 20), b = rectangle(50, 0, 20, 20), c = rectangle(200, 0, 20, 30);
  command("select.set", Json{{"ids", {a, b, c}}});
  show("align");
  click("align:to");
  click("align:to:key");  // the first selected object becomes the key
  type_into("align:spacing", "10");
  const std::size_t before = undo_steps();
  click("align:spacing:horizontal");
  EXPECT_EQ(undo_steps(), before + 1);
  // The key stays; the others follow it 10 pt apart.
  EXPECT_NEAR(bounds(a)[0], 0, 1e-6);
  EXPECT_NEAR(bounds(b)[0], 30, 1e-6);
  EXPECT_NEAR(bounds(c)[0], 60, 1e-6);
}

TEST_F(ArrangePanelsTest, TypingAWidthResizesAboutTheReferencePoint) {
  const Json id = rectangle(100, 100, 50, 40);
  show("transform");
  struct Case {
    int reference;
    bool linked;  // Constrain Proportions on
    std::array<double, 4> expected;
  };
  const Case cases[] = {
      {0, false, {100, 100, 80, 40}},  // the left edge stays
      {4, false, {85, 100, 80, 40}},   // the centre stays
      {8, false, {70, 100, 80, 40}},   // the right edge stays
      {4, true, {85, 88, 80, 64}},     // the height follows, about the centre
  };
  bool linked = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reference " << c.reference << (c.linked ? " linked" : ""));
    click("transform:reference:" + std::to_string(c.reference));
    if (c.linked != linked) click("transform:link");
    linked = c.linked;
    const std::size_t before = undo_steps();
    type_into("transform:width", "80");
    EXPECT_EQ(undo_steps(), before + 1);
    const auto b = bounds(id);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], c.expected[i], 1e-6) << i;
    command("edit.undo");
  }
}

TEST_F(ArrangePanelsTest, TheAngleFieldTurnsTheSelectionToTheAngleTyped) {
  const Json id = rectangle(100, 100, 100, 20);
  show("transform");
  click("transform:reference:4");
  const std::size_t before = undo_steps();
  type_into("transform:angle", "30");
  EXPECT_EQ(undo_steps(), before + 1);
  auto b = bounds(id);
  // Turned about its centre (150, 110): 100 cos 30° + 20 sin 30° wide, 100 sin 30° + 20 cos 30° high.
  EXPECT_NEAR(b[2], 96.6025, 1e-3);
  EXPECT_NEAR(b[3], 67.3205, 1e-3);
  EXPECT_NEAR(b[0] + b[2] / 2, 150, 1e-6);
  EXPECT_NEAR(b[1] + b[3] / 2, 110, 1e-6);
  // The field holds the box's angle, not an amount: 0 squares it again.
  type_into("transform:angle", "0");
  EXPECT_EQ(undo_steps(), before + 2);
  b = bounds(id);
  EXPECT_NEAR(b[0], 100, 1e-6);
  EXPECT_NEAR(b[1], 100, 1e-6);
  EXPECT_NEAR(b[2], 100, 1e-6);
  EXPECT_NEAR(b[3], 20, 1e-6);
}

TEST_F(ArrangePanelsTest, ArtboardsAreAddedRenamedMovedAndDeletedFromThePanel) {
  show("artboards");
  auto boards = [&] { return command("document.inspect")["artboards"]; };
  auto active = [&] { return ok("ui.inspect")["artboard"].get<std::size_t>(); };
  std::size_t before = undo_steps();
  click("artboards:new");
  ASSERT_EQ(boards().size(), 2u);
  EXPECT_EQ(active(), 1u);  // the new one
  EXPECT_EQ(undo_steps(), before + 1);

  const Json r = ok("ui.docking")["regions"]["artboard:1:name"];
  ok("ui.click", Json{{"x", r[0].get<double>() + 8}, {"y", r[1].get<double>() + r[3].get<double>() / 2}, {"double", true}});
  ok("ui.text", Json{{"text", "Cover"}});
  ok("ui.key", Json{{"key", "Enter"}});
  EXPECT_EQ(boards()[1]["name"], "Cover");
  EXPECT_EQ(undo_steps(), before + 2);

  // Moved up, it is artboard 1 and stays the active one.
  click("artboards:up");
  EXPECT_EQ(boards()[0]["name"], "Cover");
  EXPECT_EQ(active(), 0u);
  EXPECT_EQ(undo_steps(), before + 3);

  click("artboard:1:name");
  EXPECT_EQ(active(), 1u);
  click("artboards:delete");
  ASSERT_EQ(boards().size(), 1u);
  EXPECT_EQ(boards()[0]["name"], "Cover");
  EXPECT_EQ(undo_steps(), before + 4);
  // The last artboard can't be deleted: the button is disabled.
  click("artboards:delete");
  EXPECT_EQ(boards().size(), 1u);
  EXPECT_EQ(undo_steps(), before + 4);
}

}  // namespace
}  // namespace pellix::ui
