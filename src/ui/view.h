#pragma once
// The canvas view of a document (zoom, centre, rotation) and the view flags shown in View menus.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/json.h"
#include "doc/path.h"
#include "geom/affine.h"

namespace pellix::ui {

inline constexpr double kMinZoom = 0.0313;   // 3.13 %
inline constexpr double kMaxZoom = 640;      // 64 000 %

struct View {
  double zoom = 1;
  doc::Point center{306, 396};
  double rotation = 0;  // degrees, clockwise on screen, in (−180, 180]
  bool fitted = false;  // the last zoom was a fit, redone when the canvas changes size
  std::size_t artboard = 0;
  bool initialised = false;
};

// Document points → canvas pixels, for a canvas of `width` × `height` pixels at `scale` pixels per
// window point.
doc::Affine view_transform(const View& v, double width, double height, double scale);
// Canvas pixels → document points.
doc::Point view_to_document(const View& v, double width, double height, double scale, doc::Point px);

using geom::compose;
using geom::inverse;

double clamp_zoom(double z);
double normalize_rotation(double deg);
// Zooms about a point given in canvas pixels, which keeps its place on screen.
void zoom_about(View& v, double new_zoom, doc::Point px, double width, double height, double scale);
// Fits the rectangle (document points) into the canvas (window points) with a margin.
void fit_rect(View& v, double x, double y, double w, double h, double canvas_w, double canvas_h);
// The bounds of every artboard.
std::optional<std::array<double, 4>> artboards_bounds(const doc::Document& d);

// The view flags: on/off states of the View menu, kept for the application (not per document).
struct ViewFlags {
  bool rulers = false, video_rulers = false, grid = false, guides = true, smart_guides = true, bounding_box = true,
       outline = false, pixel_preview = false, snap_to_grid = false, snap_to_point = true, artboards = true,
       edges = true, trim_view = false, corner_widgets = true, snap_to_pixel = false, snap_to_glyph = true,
       text_threads = true, gradient_annotator = true, live_paint_gaps = false, hidden_chars = false,
       templates = true, precise_cursors = false;
  Json json() const;
  // The flag a view toggle command names (view.outline → outline …); null for other ids.
  bool* by_command(const std::string& id);
  // The flag ui.inspect names `name` (bounding_box …); null for other names.
  bool* by_name(const std::string& name);
};

}  // namespace pellix::ui
