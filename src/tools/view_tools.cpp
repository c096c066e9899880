/*
 * Implements the three view tools, which turn pointer events into view commands (view.setZoom or
 * view.rotate) and never edit the art. Each tool starts a gesture on a press or double-click, sets
 * pressed_ and records its start, acts on later events only while pressed, and drops the gesture
 * in end_gesture without sending anything. Screen measures come from on_screen, so the zoom box's
 * 8 and the rotate dead zone of 2 are screen units.
 */
#include "tools/view_tools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/snap.h"

namespace pellix::tools {
namespace {

// Multiplying by this turns degrees into radians, and dividing by it turns radians back into
// degrees.
constexpr double kDeg = std::numbers::pi / 180;

Json point_json(Point p) { return Json::array({p.x, p.y}); }

ToolCommand set_view(const ToolContext& ctx, double zoom, Point center) {
  // The zoom is sent as a percentage scaled by print_factor: zoom 2 with print_factor 1 sends 200.
  return {"view.setZoom", Json{{"zoom", zoom / ctx.print_factor * 100}, {"center", point_json(center)}}};
}

// A document vector as it lies on screen (the view turns the page clockwise by its rotation).
Point on_screen(const ToolContext& ctx, Point v) {
  const double r = ctx.rotation * kDeg, c = std::cos(r), s = std::sin(r);
  // The vector is rotated first and then scaled, so with rotation 90 and zoom 2 the vector (1, 0)
  // becomes (0, 2).
  return {(c * v.x - s * v.y) * ctx.zoom, (s * v.x + c * v.y) * ctx.zoom};
}

// Dragging grabs the page: the point pressed stays under the pointer.
class HandTool : public Tool {
 public:
  std::string_view id() const override { return "hand"; }
  std::string cursor() const override { return pressed_ ? "grabbing" : "grab"; }
  bool busy() const override { return pressed_; }
  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override {
    using K = ToolEvent::Kind;
    if (e.kind == K::press || e.kind == K::double_click) {
      pressed_ = true;
      grab_ = e.p;
      return {};
    }
    if (!pressed_) return {};
    if (e.kind == K::release) pressed_ = false;
    // Shifting the centre by the grab point minus the pointer puts the grabbed point back under
    // the pointer. A pointer 10 units right of the grab moves the centre 10 units left. A release
    // also sends its last move.
    const Point c{ctx.view_center.x + grab_.x - e.p.x, ctx.view_center.y + grab_.y - e.p.y};
    if (c == ctx.view_center) return {};
    return {{set_view(ctx, ctx.zoom, c)}, std::nullopt};
  }
  ToolResult end_gesture(const ToolContext&) override {
    pressed_ = false;
    return {};
  }

 private:
  bool pressed_ = false;
  Point grab_;
};

// A click zooms a step about the point clicked (Alt: out); a drag zooms so that its box fills the
// canvas.
class ZoomTool : public Tool {
 public:
  std::string_view id() const override { return "zoom"; }
  std::string cursor() const override { return out_ ? "zoom-out" : "zoom-in"; }
  bool busy() const override { return pressed_; }
  void hover(const ToolContext&, Point) override {}
  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override {
    using K = ToolEvent::Kind;
    // Alt is read on every event, so the cursor follows the key during a gesture.
    out_ = e.mods.alt;
    if (e.kind == K::press || e.kind == K::double_click) {
      pressed_ = true;
      from_ = to_ = e.p;
      return {};
    }
    if (!pressed_) return {};
    to_ = e.p;
    if (e.kind != K::release) return {};
    pressed_ = false;
    const Point box = on_screen(ctx, {to_.x - from_.x, to_.y - from_.y});
    const double bw = std::abs(box.x), bh = std::abs(box.y);
    // A drag counts as a box only if its longer side passes 8 screen units and the canvas has a
    // size. Anything smaller is handled as a click.
    if (std::max(bw, bh) > 8 && ctx.canvas_width > 0 && ctx.canvas_height > 0) {
      // The 1e-9 floor stops a flat box from dividing by zero, so the other side decides. A
      // 200×100 box at zoom 1 in an 800×600 canvas gives min(4, 6) = 4.
      const double ratio = std::min(ctx.canvas_width / std::max(bw, 1e-9), ctx.canvas_height / std::max(bh, 1e-9));
      const double z = std::clamp(ctx.zoom * ratio, kToolMinZoom, kToolMaxZoom);
      return {{set_view(ctx, z, {(from_.x + to_.x) / 2, (from_.y + to_.y) / 2})}, std::nullopt};
    }
    const double z = zoom_step(ctx.zoom, !e.mods.alt, ctx.print_factor != 1);
    // The clicked point keeps its place on screen.
    const double k = ctx.zoom / z;
    // Scaling the centre's offset from the click by old/new zoom: zoom 1 to 2, click (100, 0),
    // centre (0, 0) gives centre (50, 0), so the click stays 100 screen units right of centre.
    const Point c{e.p.x + (ctx.view_center.x - e.p.x) * k, e.p.y + (ctx.view_center.y - e.p.y) * k};
    return {{set_view(ctx, z, c)}, std::nullopt};
  }
  void overlay(const ToolContext& ctx, Overlay& o) const override {
    if (!pressed_) return;
    // The box is square to the screen: its corners back in document points.
    const double r = ctx.rotation * kDeg, c = std::cos(r), s = std::sin(r);
    const Point d = on_screen(ctx, {to_.x - from_.x, to_.y - from_.y});
    auto back = [&](double sx, double sy) {
      const double x = sx / ctx.zoom, y = sy / ctx.zoom;
      // Inverts on_screen: it divides by zoom, then turns by minus the rotation, measured from
      // from_.
      return Point{from_.x + c * x + s * y, from_.y - s * x + c * y};
    };
    o.polygon({from_, back(d.x, 0), back(d.x, d.y), back(0, d.y)}, Overlay::Style::marquee);
  }
  ToolResult end_gesture(const ToolContext&) override {
    pressed_ = false;
    return {};
  }

 private:
  bool pressed_ = false, out_ = false;
  Point from_, to_;
};

// Dragging turns the view about the canvas's centre; Shift in steps of 15°.
class RotateViewTool : public Tool {
 public:
  std::string_view id() const override { return "rotateView"; }
  bool busy() const override { return pressed_; }
  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override {
    using K = ToolEvent::Kind;
    // This angle is the pointer's angle on screen, whatever the view's current rotation.
    const Point v = on_screen(ctx, {e.p.x - ctx.view_center.x, e.p.y - ctx.view_center.y});
    const double angle = std::atan2(v.y, v.x) / kDeg;  // clockwise on screen
    if (e.kind == K::press || e.kind == K::double_click) {
      pressed_ = true;
      start_angle_ = angle;
      start_rotation_ = ctx.rotation;
      return {};
    }
    if (!pressed_) return {};
    if (e.kind == K::release) pressed_ = false;
    // Within 2 screen units of the centre the angle jumps about, so these moves are ignored.
    if (std::hypot(v.x, v.y) < 2) return {};
    // The view turns as far as the pointer has swung since the press. With Shift, 37 snaps to
    // round(2.47)·15 = 30.
    double rot = start_rotation_ + angle - start_angle_;
    if (e.mods.shift) rot = std::round(rot / 15) * 15;
    return {{{"view.rotate", Json{{"angle", rot}}}}, std::nullopt};
  }
  ToolResult end_gesture(const ToolContext&) override {
    pressed_ = false;
    return {};
  }

 private:
  bool pressed_ = false;
  double start_angle_ = 0, start_rotation_ = 0;
};

}  // namespace

std::unique_ptr<Tool> make_view_tool(std::string_view id) {
  if (id == "hand") return std::make_unique<HandTool>();
  if (id == "zoom") return std::make_unique<ZoomTool>();
  if (id == "rotateView") return std::make_unique<RotateViewTool>();
  return nullptr;
}

}  // namespace pellix::tools
