#pragma once
// Small helpers around cairo shared by the renderer's files.
#include <cairo.h>

#include <cmath>
#include <memory>

#include "doc/blend.h"
#include "doc/path.h"

namespace pellix::render {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct PatternFree {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternFree>;
using ContextPtr = std::unique_ptr<cairo_t, ContextFree>;

inline cairo_matrix_t to_cairo(const doc::Affine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

// A matrix cairo can use: a singular or non-finite one would put the context in an error state.
inline bool invertible(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Appends the subpaths to the current cairo path, in the current user space.
void append_path(cairo_t* cr, const doc::PathData& path);

// The cairo operator of a blend mode (Normal is source-over).
cairo_operator_t blend_operator(doc::BlendMode m);

}  // namespace pellix::render
