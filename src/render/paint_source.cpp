// Paints as cairo sources: colours, gradients (with their midpoints, focal points, aspect and
// dithering), freeform gradients and pattern tiles.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "doc/color_convert.h"
#include "doc/swatch.h"
#include "render/painter.h"
#include "render/scratch_pool.h"

namespace pellix::render {

namespace {

// Converts any colour model to RGB, clamps each channel to 0..1, and maps NaN or infinity to 0.
std::array<double, 3> display_rgb(const doc::Color& c) {
  const doc::Color rgb = c.model == doc::ColorModel::Rgb ? c : doc::convert(c, doc::ColorModel::Rgb);
  auto ch = [](float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; };
  return {ch(rgb.v[0]), ch(rgb.v[1]), ch(rgb.v[2])};
}

struct Stop {
  double offset;
  std::array<double, 3> rgb;
  double alpha;
  double midpoint;
};

// The stops in order of offset, colours resolved through their swatches.
std::vector<Stop> resolved_stops(const doc::Gradient& g, const std::vector<doc::Swatch>& swatches, double alpha) {
  std::vector<Stop> out;
  for (const auto& s : g.stops) {
    const doc::Color c = doc::resolve_color(s.color, s.swatch, s.tint, swatches);
    // Non-finite values fall back to offset 0, opacity 1 and midpoint 0.5. The midpoint stays
    // within 0.01..0.99, so its logarithm in add_stops is never 0.
    const double off = std::isfinite(s.offset) ? std::clamp(s.offset, 0.0, 1.0) : 0.0;
    const double op = std::isfinite(s.opacity) ? std::clamp(s.opacity, 0.0, 1.0) : 1.0;
    const double mid = std::isfinite(s.midpoint) ? std::clamp(s.midpoint, 0.01, 0.99) : 0.5;
    // The paint's alpha is folded into every stop's opacity.
    out.push_back({off, display_rgb(c), op * alpha, mid});
  }
  // Stable, so stops that share an offset reach cairo in document order.
  std::stable_sort(out.begin(), out.end(), [](const Stop& a, const Stop& b) { return a.offset < b.offset; });
  return out;
}

// Between two stops the colours mix along t^(ln ½ / ln m), so that they are half and half at the
// midpoint m; cairo interpolates linearly, so the curve is laid down as extra stops.
void add_stops(cairo_pattern_t* p, const std::vector<Stop>& stops) {
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const Stop& a = stops[i];
    cairo_pattern_add_color_stop_rgba(p, a.offset, a.rgb[0], a.rgb[1], a.rgb[2], a.alpha);
    if (i + 1 == stops.size()) break;
    const Stop& b = stops[i + 1];
    // A midpoint within 0.001 of the centre is already linear, and stops closer than 1e-6 leave no
    // room for extra stops.
    if (std::abs(a.midpoint - 0.5) < 1e-3 || b.offset - a.offset < 1e-6) continue;
    // With m = 0.25 the exponent is ln 0.5 / ln 0.25 = 0.5, so at u = 0.25 the mix is 0.25^0.5 =
    // 0.5. That is half and half at the midpoint.
    const double exponent = std::log(0.5) / std::log(a.midpoint);
    constexpr int kSteps = 16;
    // Fifteen extra stops go between each pair; the ends are the real stops themselves.
    for (int k = 1; k < kSteps; ++k) {
      const double u = double(k) / kSteps, f = std::pow(u, exponent);
      cairo_pattern_add_color_stop_rgba(p, a.offset + u * (b.offset - a.offset), a.rgb[0] + f * (b.rgb[0] - a.rgb[0]),
                                        a.rgb[1] + f * (b.rgb[1] - a.rgb[1]), a.rgb[2] + f * (b.rgb[2] - a.rgb[2]),
                                        a.alpha + f * (b.alpha - a.alpha));
    }
  }
}

bool finite(doc::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool Painter::set_paint(cairo_t* cr, const doc::Paint& paint, double alpha, const geom::Rect& bounds, bool& baked) {
  // Colours and gradients carry alpha in their source. A pattern carries none, so baked stays true
  // only when alpha is 1 and otherwise tells the caller the alpha is not yet applied.
  baked = true;
  if (const auto* s = paint.solid()) {
    const auto rgb = display_rgb(doc::resolve_color(s->color, s->swatch, s->tint, *doc_.swatches));
    cairo_set_source_rgba(cr, rgb[0], rgb[1], rgb[2], alpha);
    return true;
  }
  if (const auto* g = paint.gradient()) {
    if (g->gradient.kind == doc::GradientKind::Freeform) return set_freeform(cr, *g, alpha, bounds);
    return set_gradient(cr, *g, alpha, bounds);
  }
  if (const auto* p = paint.pattern()) {
    baked = alpha >= 1;
    return set_pattern(cr, *p);
  }
  return false;
}

bool Painter::set_gradient(cairo_t* cr, const doc::GradientPaint& g, double alpha, const geom::Rect&) {
  auto stops = resolved_stops(g.gradient, *doc_.swatches, alpha);
  // Returns false without touching cr when there are no stops or an endpoint isn't finite.
  if (stops.empty() || !finite(g.geom.start) || !finite(g.geom.end)) return false;
  const doc::Point a = g.geom.start, b = g.geom.end;
  PatternPtr pattern;
  if (g.gradient.kind == doc::GradientKind::Linear) {
    pattern.reset(cairo_pattern_create_linear(a.x, a.y, b.x, b.y));
  } else {
    // The circle is centred on start, and its radius is the distance from start to end.
    const double r = std::hypot(b.x - a.x, b.y - a.y);
    doc::Point f = g.geom.focal && finite(*g.geom.focal) ? *g.geom.focal : a;
    // A focal point on or outside the circle would turn the gradient into a cone.
    const double fd = std::hypot(f.x - a.x, f.y - a.y);
    // Pulled in along the same direction to 0.99 of the radius: r = 10 with a focal point 20 away
    // gives k = 0.495, leaving it 9.9 from the centre. When r is 0, k = 0 puts the focal point on
    // the centre.
    if (fd > 0.99 * r) {
      const double k = r > 0 ? 0.99 * r / fd : 0;
      f = {a.x + (f.x - a.x) * k, a.y + (f.y - a.y) * k};
    }
    pattern.reset(cairo_pattern_create_radial(f.x, f.y, 0, a.x, a.y, std::max(r, 1e-9)));
    // aspect is a percentage: 50 halves the size across the gradient vector.
    const double aspect = g.geom.aspect && std::isfinite(*g.geom.aspect) ? *g.geom.aspect / 100 : 1;
    if (aspect > 0 && std::abs(aspect - 1) > 1e-9) {
      // An ellipse: the vector's length along it, `aspect` of that across it.
      const double angle = r > 0 ? std::atan2(b.y - a.y, b.x - a.x) : 0;
      cairo_matrix_t m;
      // Built as translate · rotate · scale · unrotate · untranslate, which scales by aspect
      // across the vector about its start. It is inverted because a cairo pattern matrix maps user
      // space to pattern space.
      cairo_matrix_init_translate(&m, a.x, a.y);
      cairo_matrix_rotate(&m, angle);
      cairo_matrix_scale(&m, 1, aspect);
      cairo_matrix_rotate(&m, -angle);
      cairo_matrix_translate(&m, -a.x, -a.y);
      if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) cairo_pattern_set_matrix(pattern.get(), &m);
    }
  }
  // PAD holds the end colours past the first and last offsets.
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  add_stops(pattern.get(), stops);
  cairo_set_source(cr, pattern.get());
  return true;
}

// A freeform gradient's colour at a point is the points' colours weighted by inverse squared
// distance (a point's `spread` widens its reach), computed on a coarse grid over the object and
// smoothed by the rasteriser's bilinear filter.
bool Painter::set_freeform(cairo_t* cr, const doc::GradientPaint& g, double alpha, const geom::Rect& bounds) {
  if (!g.freeform || g.freeform->points.empty()) return false;
  struct P {
    double x, y, spread;
    std::array<double, 3> rgb;
    double a;
  };
  std::vector<P> pts;
  for (const auto& fp : g.freeform->points) {
    if (!finite(fp.at)) continue;
    const double op = std::isfinite(fp.opacity) ? std::clamp(fp.opacity, 0.0, 1.0) : 1.0;
    pts.push_back({fp.at.x, fp.at.y, std::isfinite(fp.spread) ? std::max(0.0, fp.spread) : 0.0,
                   display_rgb(doc::resolve_color(fp.color, std::nullopt, std::nullopt, *doc_.swatches)), op});
  }
  // There must be a usable point and bounds with area for the grid to cover.
  if (pts.empty() || !(bounds.width() > 0) || !(bounds.height() > 0)) return false;
  constexpr int kGrid = 64;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kGrid, kGrid));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Distances are taken relative to the larger side, so spread 0.1 on an object 200 units wide
  // reaches 20 units before the falloff starts.
  const double size = std::max(bounds.width(), bounds.height());
  for (int j = 0; j < kGrid; ++j) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(j) * stride);
    for (int i = 0; i < kGrid; ++i) {
      const double x = bounds.x0 + (i + 0.5) / kGrid * bounds.width(), y = bounds.y0 + (j + 0.5) / kGrid * bounds.height();
      double wsum = 0, c[4] = {0, 0, 0, 0};
      for (const auto& p : pts) {
        // Inside a point's spread d is 0, so its weight tops out at 1e6 instead of dividing by
        // zero.
        const double d = std::max(0.0, std::hypot(x - p.x, y - p.y) - p.spread * size) / size;
        const double w = 1 / (d * d + 1e-6);
        wsum += w;
        for (int k = 0; k < 3; ++k) c[k] += w * p.rgb[k];
        c[3] += w * p.a;
      }
      const double a = std::clamp(c[3] / wsum * alpha, 0.0, 1.0);
      // Channels are premultiplied as ARGB32 stores them: colour 0.5 at alpha 0.5 gives
      // round(63.75) = 64.
      auto byte = [&](double v) { return std::uint32_t(std::lround(std::clamp(v / wsum, 0.0, 1.0) * a * 255)); };
      row[i] = (std::uint32_t(std::lround(a * 255)) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
    }
  }
  // The pixels were written directly, so cairo must be told the surface changed.
  cairo_surface_mark_dirty(surface.get());
  PatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_BILINEAR);
  cairo_matrix_t m;
  // Maps the bounds onto the grid: x0 lands on pixel 0 and x1 on pixel 64.
  cairo_matrix_init_scale(&m, kGrid / bounds.width(), kGrid / bounds.height());
  cairo_matrix_translate(&m, -bounds.x0, -bounds.y0);
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_set_source(cr, pattern.get());
  return true;
}

bool Painter::set_pattern(cairo_t* cr, const doc::PatternPaint& p) {
  const doc::PatternDef* def = doc::find_pattern(*doc_.patterns, p.pattern);
  // Each nesting level draws pattern art through a nested Painter; at depth_ 6 no further pattern
  // is set.
  if (!def || depth_ >= 6) return false;
  // A cell is the tile plus its spacing; negative spacing counts as 0.
  const double cw = def->width + std::max(0.0, def->h_spacing), ch = def->height + std::max(0.0, def->v_spacing);
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) return false;
  const cairo_matrix_t xf = to_cairo(p.xf);
  if (!invertible(xf)) return false;
  // The tile is drawn at the resolution it will be seen at.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_t dev;
  cairo_matrix_multiply(&dev, &xf, &ctm);
  // The device scale along each tile axis is the length of the combined matrix's column vectors.
  const double sx = std::hypot(dev.xx, dev.yx), sy = std::hypot(dev.xy, dev.yy);
  // Capped at 2048 pixels a side: a 20-unit cell seen at scale 3 gets 60 pixels.
  const int w = std::clamp(int(std::ceil(cw * sx)), 1, 2048), h = std::clamp(int(std::ceil(ch * sy)), 1, 2048);
  // Bricks repeat every two rows (or columns): the second is shifted by the brick offset.
  const bool by_row = def->tile_type == doc::TileType::BrickByRow, by_col = def->tile_type == doc::TileType::BrickByColumn;
  // A brick tile is two cells high (by row) or two cells wide (by column), so one repeat covers
  // the shifted second row or column.
  const int tw = by_col ? 2 * w : w, th = by_row ? 2 * h : h;
  SurfacePtr tile = acquire_scratch(Scratch::PatternTile, tw, th);
  {
    ContextPtr tc(cairo_create(tile.get()));
    cairo_set_antialias(tc.get(), cairo_get_antialias(cr));
    Painter nested(doc_, opt_, stats_, geom::Rect{def->x - cw, def->y - ch, def->x + 2 * cw, def->y + 2 * ch});
    nested.depth_ = depth_ + 1;
    auto draw_at = [&](double dx, double dy) {
      cairo_save(tc.get());
      // Scales cell units to tile pixels, then moves the cell origin (def->x, def->y) to (dx, dy).
      cairo_scale(tc.get(), w / cw, h / ch);
      cairo_translate(tc.get(), dx - def->x, dy - def->y);
      for (const auto& n : def->art)
        if (n) nested.draw_node(tc.get(), *n, false);
      cairo_restore(tc.get());
    };
    // Offset as a fraction of a cell: 0.5 staggers alternate rows by half a brick.
    const double off = std::clamp(def->brick_offset, 0.0, 1.0);
    draw_at(0, 0);
    // The second row is drawn at offset × cw and again one cell to the left, so the brick split by
    // the tile edge appears on both sides.
    if (by_row) draw_at(off * cw, ch), draw_at(off * cw - cw, ch), draw_at(cw, 0);
    if (by_col) draw_at(cw, off * ch), draw_at(cw, off * ch - ch), draw_at(0, ch);
  }
  cairo_surface_flush(tile.get());
  PatternPtr pattern(cairo_pattern_create_for_surface(tile.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
  // Tile pixels → tile space → the page.
  cairo_matrix_t m, tile_to_space;
  // Undoes the pixel scale and moves to the cell origin; multiplying by xf then reaches user
  // space, and the inverse is what cairo wants.
  cairo_matrix_init_translate(&tile_to_space, def->x, def->y);
  cairo_matrix_scale(&tile_to_space, cw / w, ch / h);
  cairo_matrix_multiply(&m, &tile_to_space, &xf);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
    // No pattern refers to the tile any longer, so it can go straight back to the pool.
    release_scratch(Scratch::PatternTile, std::move(tile));
    return false;
  }
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_set_source(cr, pattern.get());
  // The context holds the pattern now; the surface goes back to the pool once the fill is done
  // (the pool refuses it while a pattern still refers to it).
  pattern.reset();
  pending_tiles_.push_back(std::move(tile));
  return true;
}

// Adds fixed noise of −1, 0 or +1 to each channel of every non-transparent pixel. This only
// happens when the group is an ARGB32 image surface; any other source is left untouched.
void Painter::add_dither(cairo_pattern_t* group) {
  cairo_surface_t* s = nullptr;
  if (cairo_pattern_get_surface(group, &s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
    return;
  // One tile of noise, made once: values −1, 0 or +1 from a fixed generator.
  static const std::array<signed char, 64 * 64> noise = [] {
    std::array<signed char, 64 * 64> n{};
    std::uint32_t state = 0x9e3779b9u;
    for (auto& v : n) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      // xorshift steps with a fixed seed give the same tile on every run, and each state taken
      // modulo 3, minus 1, gives −1..1.
      v = static_cast<signed char>(int(state % 3) - 1);
    }
    return n;
  }();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      if (a == 0) continue;
      // The 64 × 64 tile repeats across the surface, indexed by the low six bits of x and y.
      const int d = noise[(y & 63) * 64 + (x & 63)];
      auto ch = [&](int shift) {
        // Clamped to 0..a, so a premultiplied channel never exceeds its alpha: with a = 10 and a
        // channel of 10, adding 1 leaves 10.
        return std::uint32_t(std::clamp(int((p >> shift) & 255) + d, 0, int(a))) << shift;
      };
      row[x] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace pellix::render
