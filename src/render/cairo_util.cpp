#include "render/cairo_util.h"

#include <array>
#include <cmath>

namespace pellix::render {

namespace {
bool finite(doc::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

void append_path(cairo_t* cr, const doc::PathData& path) {
  for (const auto& sp : path.subpaths) {
    const auto& a = sp.anchors;
    if (a.empty()) continue;
    // Anchors whose coordinates aren't finite can't be drawn; a subpath holding one is left out
    // rather than letting the rasteriser see NaN.
    bool ok = true;
    for (const auto& k : a) ok = ok && finite(k.p) && finite(k.in) && finite(k.out);
    if (!ok) continue;
    cairo_move_to(cr, a[0].p.x, a[0].p.y);
    const std::size_t n = a.size(), segments = sp.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const auto& p = a[i];
      const auto& q = a[(i + 1) % n];
      if (p.out == p.p && q.in == q.p) cairo_line_to(cr, q.p.x, q.p.y);
      else cairo_curve_to(cr, p.out.x, p.out.y, q.in.x, q.in.y, q.p.x, q.p.y);
    }
    if (sp.closed) cairo_close_path(cr);
    // A lone anchor still gets a degenerate segment so that round caps draw a dot.
    if (n == 1 && !sp.closed) cairo_line_to(cr, a[0].p.x, a[0].p.y);
  }
}

cairo_operator_t blend_operator(doc::BlendMode m) {
  static constexpr std::array<cairo_operator_t, 16> ops = {
      CAIRO_OPERATOR_OVER,       CAIRO_OPERATOR_DARKEN,     CAIRO_OPERATOR_MULTIPLY,   CAIRO_OPERATOR_COLOR_BURN,
      CAIRO_OPERATOR_LIGHTEN,    CAIRO_OPERATOR_SCREEN,     CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_SOFT_LIGHT, CAIRO_OPERATOR_HARD_LIGHT, CAIRO_OPERATOR_DIFFERENCE, CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,    CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY};
  return ops[static_cast<int>(m)];
}

}  // namespace pellix::render
