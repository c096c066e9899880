// The Hand, Zoom and Rotate View tools: they only ask for view changes, worked out from the view.
#include <gtest/gtest.h>

#include "tools/tool.h"

namespace pellix::tools {
namespace {

ToolContext view(double zoom, Point center) {
  ToolContext c;
  c.zoom = zoom;
  c.view_center = center;
  c.canvas_width = 800;
  c.canvas_height = 600;
  return c;
}

ToolEvent at(ToolEvent::Kind k, Point p, bool alt = false) {
  ToolEvent e;
  e.kind = k;
  e.p = p;
  e.mods.alt = alt;
  return e;
}

using K = ToolEvent::Kind;

TEST(ViewTools, ZoomClickStepsAboutThePointClicked) {
  auto zoom = make_tool("zoom");
  ASSERT_TRUE(zoom);
  const ToolContext c = view(1, {300, 300});
  zoom->pointer(c, at(K::press, {400, 350}));
  const auto r = zoom->pointer(c, at(K::release, {400, 350}));
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0].id, "view.setZoom");
  EXPECT_DOUBLE_EQ(r.commands[0].params["zoom"].get<double>(), 150);
  // (400, 350) was 100 px right of and 50 px below the centre; at 150 % it still is.
  const Json& ctr = r.commands[0].params["center"];
  EXPECT_NEAR((400 - ctr[0].get<double>()) * 1.5, 100, 1e-9);
  EXPECT_NEAR((350 - ctr[1].get<double>()) * 1.5, 50, 1e-9);
  // Alt zooms out; the print size factor is taken out of the percent.
  ToolContext p = view(4.0 / 3.0, {0, 0});
  p.print_factor = 4.0 / 3.0;
  zoom->pointer(p, at(K::press, {0, 0}, true));
  EXPECT_NEAR(zoom->pointer(p, at(K::release, {0, 0}, true)).commands[0].params["zoom"].get<double>(), 66.67, 1e-9);
}

TEST(ViewTools, ZoomDragFillsTheCanvasWithTheBox) {
  auto zoom = make_tool("zoom");
  const ToolContext c = view(1, {0, 0});
  zoom->pointer(c, at(K::press, {100, 100}));
  zoom->pointer(c, at(K::drag, {300, 200}));
  Overlay o;
  zoom->overlay(c, o);
  EXPECT_EQ(o.items.size(), 1u);
  const auto r = zoom->pointer(c, at(K::release, {300, 200}));
  // 200 × 100 pt into 800 × 600 px: the width decides, 400 %.
  EXPECT_DOUBLE_EQ(r.commands[0].params["zoom"].get<double>(), 400);
  EXPECT_EQ(r.commands[0].params["center"], Json::array({200.0, 150.0}));
  // A box of 8 px or less is a click.
  zoom->pointer(c, at(K::press, {100, 100}));
  EXPECT_DOUBLE_EQ(zoom->pointer(c, at(K::release, {108, 104})).commands[0].params["zoom"].get<double>(), 150);
}

TEST(ViewTools, HandKeepsThePressedPointUnderThePointer) {
  auto hand = make_tool("hand");
  const ToolContext c = view(2, {100, 100});
  EXPECT_TRUE(hand->pointer(c, at(K::press, {120, 110})).commands.empty());
  const auto r = hand->pointer(c, at(K::drag, {140, 100}));
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0].params["center"], Json::array({80.0, 110.0}));
  EXPECT_DOUBLE_EQ(r.commands[0].params["zoom"].get<double>(), 200);
  hand->pointer(c, at(K::release, {140, 100}));
  EXPECT_FALSE(hand->busy());
}

}  // namespace
}  // namespace pellix::tools
