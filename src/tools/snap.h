#pragma once
// Snapping and constraining of the points tools place or drag, and the view's zoom steps.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/tool.h"

namespace pellix::tools {

// A snapped point and, when it came from the art or a Smart Guide, what to show for it.
// `snapped` is also set by the pixel and grid snaps, which leave `label` empty.
struct Snapped {
  Point p;
  bool snapped = false;
  std::string label;  // "anchor", "path", "center", "corner", "artboard", "tangent", "perpendicular", "align"
  std::vector<std::pair<Point, Point>> guides;  // Smart Guide lines to draw (document points)
};

// The snap candidates of a document, built once and kept until the document, the list of excluded
// objects, the view transform or a snapping switch changes.
class SnapCache {
 public:
  struct Key {
    const void* doc = nullptr;
    std::vector<doc::NodeId> excluded;
    double zoom = 0, rotation = 0;
    SnapSwitches switches;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // How many times the candidates were built (for tests of the cache).
  std::size_t builds() const { return builds_; }

  // Internal: the candidate points and the outlines searched for tangents and perpendiculars.
  struct Candidates;
  const Candidates& get(const ToolContext& ctx, const std::vector<doc::NodeId>& excluded);
  ~SnapCache();
  SnapCache();
  SnapCache(const SnapCache&) = delete;
  SnapCache& operator=(const SnapCache&) = delete;

 private:
  Key key_;
  std::unique_ptr<Candidates> data_;
  std::size_t builds_ = 0;
};

enum class Constraint : std::uint8_t { none, square, angular };

// Snaps p (pixel, else grid, else art / Smart Guides), then applies the constraint relative to
// `origin` (angular steps of `step_deg` from the constrain angle). `excluded`: objects being moved,
// left out of the candidates (with everything inside them). `origin` is also the point tangent and
// perpendicular candidates are found from: the start of the segment being drawn.
Snapped snap_point(const ToolContext& ctx, Point p, const std::vector<doc::NodeId>& excluded = {},
                   std::optional<Point> origin = std::nullopt, Constraint c = Constraint::none, double step_deg = 45);

// The Smart Guide lines of a snap and the label naming what it snapped to.
void show_snap(const Snapped& s, Overlay& ov);

// The Snap to Grid step of a document: its gridline spacing over its subdivisions (72 pt and 8
// when the document keeps no grid settings).
double grid_step(const doc::Document& d);

// |dx| and |dy| both become the larger, each keeping its sign.
Point constrain_square(Point origin, Point p);
// The vector from origin keeps its length and takes the nearest direction base + k·step, angles
// counter-clockwise on screen (view rotation `view_rotation` degrees clockwise).
Point constrain_angle(Point origin, Point p, double step_deg, double base_deg, double view_rotation = 0);

// An angle in degrees brought into (−180, 180]; 0 when it is not finite.
double normalise_angle(double a);

// The view's zoom steps: the zoom after one step in or out, through the presets (percent), with
// f = 96/72 when Display Print Size at 100% Zoom is on.
double zoom_step(double zoom, bool in, bool print_size);
inline constexpr double kToolMinZoom = 0.0313, kToolMaxZoom = 640;

}  // namespace pellix::tools
