#pragma once
// The Selection, Direct Selection and Group Selection tools.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/live_shape.h"
#include "engine/selectable.h"
#include "geom/bounds.h"
#include "tools/tool.h"

namespace pellix::tools {

// The tool for `selection`, `directSelection` or `groupSelection`; null for other ids.
std::unique_ptr<Tool> make_selection_tool(std::string_view id);

// What the three tools share: how they find art under the pointer and what they show. Not for
// other tools.
namespace selection_detail {

// Point arithmetic for the tools' geometry.
inline Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double norm(Point a) { return std::hypot(a.x, a.y); }
inline double dist(Point a, Point b) { return norm(sub(a, b)); }
inline Point unit(Point a) {
  const double n = norm(a);
  return n > 0 ? Point{a.x / n, a.y / n} : Point{0, 0};
}
inline bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The pointer and key handling the tools share. A press notes what lies under the pointer
// (`begin`); once the pointer has moved kDragThresholdPx from the press the gesture becomes a drag
// (`start`), which follows every move (`update`) and ends at the release (`update`, then
// `finish`); a release before that is a click. Escape and a tool switch drop the gesture; between
// gestures the arrow keys nudge the selection.
class GestureTool : public Tool {
 public:
  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override;
  ToolResult end_gesture(const ToolContext&) override {
    drop();
    return {};
  }
  ToolResult key(const ToolContext&, const ToolKey& k) override;
  bool busy() const override { return phase_ != Phase::idle; }

 protected:
  enum class Phase : std::uint8_t { idle, pressed, dragging };
  Phase phase() const { return phase_; }
  Point press() const { return press_; }
  Point now() const { return now_; }
  const Modifiers& mods() const { return mods_; }  // at the press
  const Modifiers& cur() const { return cur_; }    // now
  // The rectangle from the press to the pointer.
  geom::Rect marquee() const;
  // Whether the marquee is under the drag threshold both ways: its release is a click on nothing.
  bool marquee_is_click(const ToolContext& ctx) const;
  void drop();

  virtual void begin(const ToolContext& ctx) = 0;
  virtual void start(const ToolContext& ctx) = 0;
  virtual void update(const ToolContext& ctx) = 0;
  virtual ToolResult finish(const ToolContext& ctx) = 0;
  virtual ToolResult click(const ToolContext& ctx) = 0;
  // Forgets the tool's own part of the gesture.
  virtual void reset() = 0;

 private:
  Phase phase_ = Phase::idle;
  Point press_, now_;
  Modifiers mods_, cur_;
};

// A click on nothing, or a marquee too small to count, drops the selection unless Shift is held.
ToolResult click_on_nothing(bool shift);

// A hit: the ids from the art under the pointer (a path, a compound path, an image …) up to the
// object that sits directly in a layer (or in the isolated object), innermost first.
struct Hit {
  std::vector<doc::NodeId> chain;
  doc::NodeId leaf() const { return chain.front(); }
  doc::NodeId top() const { return chain.back(); }
};

engine::SelectScope scope_of(const ToolContext& ctx);
const engine::Selection& selection_of(const ToolContext& ctx);

// The selectable objects under q, frontmost first (only the frontmost unless `all`): a path's
// outline within kSegmentHitPx, or its filled interior (not with objectSelectionByPathOnly);
// other art by its bounds.
std::vector<Hit> objects_at(const ToolContext& ctx, Point q, bool all);
// The selectable top-level objects the rectangle touches, bottom to top.
std::vector<doc::NodeId> objects_in(const ToolContext& ctx, const geom::Rect& r);
// Every selectable path, front to back, until `fn` answers false.
void for_each_path(const ToolContext& ctx, const std::function<bool(const doc::Node&)>& fn);
// The shown paths in the selected objects.
std::vector<const doc::Node*> selected_paths(const ToolContext& ctx);

// The geometric bounds of the objects together.
std::optional<geom::Rect> selection_box(const ToolContext& ctx, const std::vector<doc::NodeId>& ids);
// The bounding box handles: the corners and side middles clockwise from the top-left corner;
// handle i is opposite handle (i + 4) % 8.
std::array<Point, 8> box_handles(const geom::Rect& r);

// A live corner's widget: inside the corner on its bisector, as far in as the radius drawn there
// (but never nearer than a few pixels).
struct CornerWidget {
  doc::NodeId id = 0;
  std::size_t corner = 0;  // index among the shape's corners (its uncut outline's anchors)
  Point at_corner;         // the corner point of the uncut outline, on the page
  Point dir;               // unit bisector, pointing into the corner
  double offset = 0;       // the widget's distance from the corner point
  double limit = 0;        // the largest radius the corner can take, on the page
  doc::CornerKind kind = doc::CornerKind::Round;
  Point at() const { return {at_corner.x + dir.x * offset, at_corner.y + dir.y * offset}; }
};
std::vector<CornerWidget> corner_widgets(const ToolContext& ctx);

// object.transform's parameters for a drag of the selected objects.
Json transform_params(const doc::Affine& m, bool copy);
// object.nudge for an arrow key; nothing for other keys.
ToolResult nudge(const ToolKey& k);
// The outlines of the paths in `n`, mapped by `m`.
void outline_of(const doc::Node& n, const doc::Affine& m, Overlay& ov, Overlay::Style style);

}  // namespace selection_detail

// The Direct Selection tool (built in its own file).
std::unique_ptr<Tool> make_direct_selection_tool();

}  // namespace pellix::tools
