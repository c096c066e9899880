#include "render/render.h"

#include <algorithm>
#include <cmath>

#include "render/painter.h"
#include "render/pixel_grid.h"
#include "render/proof.h"
#include "render/scratch_pool.h"
#include "render/supersample.h"

namespace pellix::render {

namespace {

bool usable(const doc::Affine& t) {
  const double det = t.a * t.d - t.b * t.c;
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.e) &&
         std::isfinite(t.f) && std::isfinite(det) && std::abs(det) > 1e-24;
}

// The target's pixels in document points.
geom::Rect visible_area(const doc::Affine& t, int w, int h) {
  cairo_matrix_t inv = to_cairo(t);
  cairo_matrix_invert(&inv);
  geom::Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (auto [x, y] : {std::pair<double, double>{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}}) {
    cairo_matrix_transform_point(&inv, &x, &y);
    r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
  }
  return r;
}

// `origin` is where the target sits in the whole image, so that a region's checkerboard lines up
// with the rest.
void paint_background(cairo_t* cr, const RenderOptions& o, double device_factor, double origin_x, double origin_y) {
  if (o.transparency_grid) {
    // The checkerboard that shows where the page is transparent.
    const int cell = int(8 * device_factor);
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * cell, 2 * cell));
    {
      ContextPtr t(cairo_create(tile.get()));
      cairo_set_source_rgb(t.get(), 1, 1, 1);
      cairo_paint(t.get());
      cairo_set_source_rgb(t.get(), 0.8, 0.8, 0.8);
      cairo_rectangle(t.get(), cell, 0, cell, cell);
      cairo_rectangle(t.get(), 0, cell, cell, cell);
      cairo_fill(t.get());
    }
    PatternPtr p(cairo_pattern_create_for_surface(tile.get()));
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, origin_x, origin_y);
    cairo_pattern_set_matrix(p.get(), &m);
    cairo_set_source(cr, p.get());
    cairo_paint(cr);
    return;
  }
  if (!o.background) return;
  const std::uint32_t c = *o.background;
  cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
  cairo_paint(cr);
}

// Pixel Preview at more than one pixel per point: the art as it would be at 72 ppi, rasterised
// on the document's pixel grid and magnified with hard edges.
bool pixel_preview_applies(const RenderOptions& o, const doc::Affine& t) {
  return o.pixel_preview && t.b == 0 && t.c == 0 && t.a > 1 && t.d > 1;
}

void draw_document(cairo_t* cr, const doc::Document& d, const doc::Affine& t, int w, int h, const RenderOptions& o,
                   double device_factor, RenderStats& stats, RenderCache* cache) {
  cairo_set_antialias(cr, o.anti_alias == AntiAlias::None ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  const cairo_matrix_t m = to_cairo(t);
  cairo_set_matrix(cr, &m);
  if (o.trim_view && !d.artboards.empty()) {
    for (const auto& a : d.artboards) cairo_rectangle(cr, a.x, a.y, a.width, a.height);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
  Painter painter(d, o, stats, visible_area(t, w, h), cache);
  painter.device_factor_ = device_factor;
  painter.draw_page(cr);
}

Image draw_tile(const doc::Document& d, int w, int h, const doc::Affine& t, const RenderOptions& o,
                double device_factor, double origin_x, double origin_y, RenderStats& stats, RenderCache* cache) {
  Image img(w, h);
  SurfacePtr surface(
      cairo_image_surface_create_for_data(img.data.data(), CAIRO_FORMAT_ARGB32, w, h, img.stride));
  ContextPtr cr(cairo_create(surface.get()));
  paint_background(cr.get(), o, device_factor, origin_x, origin_y);
  if (!usable(t)) return img;
  if (!pixel_preview_applies(o, t)) {
    draw_document(cr.get(), d, t, w, h, o, device_factor, stats, cache);
  } else {
    // The document pixels under the target, drawn at one pixel per point …
    const geom::Rect area = visible_area(t, w, h);
    const double x0 = std::floor(area.x0), y0 = std::floor(area.y0);
    const int pw = std::clamp(int(std::ceil(area.x1) - x0), 1, 32768), ph = std::clamp(int(std::ceil(area.y1) - y0), 1, 32768);
    SurfacePtr small = acquire_scratch(Scratch::PixelPreview, pw, ph);
    {
      ContextPtr sc(cairo_create(small.get()));
      draw_document(sc.get(), d, doc::Affine{1, 0, 0, 1, -x0, -y0}, pw, ph, o, 1, stats, cache);
    }
    cairo_surface_flush(small.get());
    // … then magnified.
    PatternPtr p(cairo_pattern_create_for_surface(small.get()));
    cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, 0, 0, t.d, t.e + t.a * x0, t.f + t.d * y0);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(p.get(), &m);
    cairo_set_source(cr.get(), p.get());
    cairo_paint(cr.get());
    p.reset();
    release_scratch(Scratch::PixelPreview, std::move(small));
  }
  cairo_surface_flush(surface.get());
  return img;
}

// The part of the request's image at (x0, y0) of size w × h. Supersampling is chosen by the whole
// image's size, so that a region is exactly that part of the whole.
// cairo's image surfaces stop at 32767 pixels a side; larger targets (32768, or a supersampled
// 8192) are drawn in tiles and put together.
constexpr int kMaxSurface = 32767, kTile = 16384;

Image draw(const doc::Document& d, int w, int h, const doc::Affine& t, const RenderOptions& o, double device_factor,
           double origin_x, double origin_y, RenderStats& stats, RenderCache* cache) {
  if (w <= kMaxSurface && h <= kMaxSurface)
    return draw_tile(d, w, h, t, o, device_factor, origin_x, origin_y, stats, cache);
  Image img(w, h);
  for (int ty = 0; ty < h; ty += kTile)
    for (int tx = 0; tx < w; tx += kTile) {
      const int tw = std::min(kTile, w - tx), th = std::min(kTile, h - ty);
      const doc::Affine tt{t.a, t.b, t.c, t.d, t.e - tx, t.f - ty};
      RenderStats tile_stats;
      Image tile = draw_tile(d, tw, th, tt, o, device_factor, origin_x + tx, origin_y + ty, tile_stats, cache);
      // An object across several tiles counts once.
      stats.drawn = std::max(stats.drawn, tile_stats.drawn);
      stats.skipped = std::max(stats.skipped, tile_stats.skipped);
      for (int y = 0; y < th; ++y) std::copy_n(tile.row(y), tw, img.row(ty + y) + tx);
    }
  return img;
}

Image render_at(const RenderRequest& req, int x0, int y0, int w, int h, RenderStats* stats, RenderCache* cache) {
  RenderStats local;
  RenderStats& st = stats ? *stats : local;
  w = clamp_size(w), h = clamp_size(h);
  if (!req.document) return Image(w, h);
  const RenderOptions& o = req.options;
  const doc::Affine t{req.transform.a, req.transform.b, req.transform.c, req.transform.d, req.transform.e - x0,
                      req.transform.f - y0};
  const int k = o.supersample ? supersample_factor(clamp_size(req.width), clamp_size(req.height)) : 1;
  Image img;
  if (k > 1) {
    const doc::Affine tk{t.a * k, t.b * k, t.c * k, t.d * k, t.e * k, t.f * k};
    img = downsample(draw(*req.document, w * k, h * k, tk, o, k, double(x0) * k, double(y0) * k, st, cache), k);
  } else {
    img = draw(*req.document, w, h, t, o, 1, double(x0), double(y0), st, cache);
  }
  if (o.proof) {
    ProofSetup setup{o.proof_target, o.proof_intent, o.proof_paper};
    // A proof target that can't be prepared shows the colours unproofed; the command that chose
    // it reported why.
    if (auto proof = proof_transform(setup); proof && !proof->identity()) apply_proof(img, *proof);
  }
  if (o.pixel_preview && o.show_pixel_grid) overlay_pixel_grid(img, t);
  return img;
}

}  // namespace

Image render_document(const RenderRequest& req, RenderStats* stats, RenderCache* cache) {
  return render_at(req, 0, 0, req.width, req.height, stats, cache);
}

Image render_region(const RenderRequest& req, int x0, int y0, int x1, int y1, RenderStats* stats, RenderCache* cache) {
  return render_at(req, x0, y0, x1 - x0, y1 - y0, stats, cache);
}

}  // namespace pellix::render
