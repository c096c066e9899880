// The scene renderer on a 10,000-path document at 1920 × 1080, and what it is measured against:
//   BM_RenderFull        our full redraw: document to pixels in memory. Before it is timed, its
//                        picture is held against BM_CairoDirect's (every object drawn, pixels
//                        equal within a small tolerance), so a renderer that skipped objects
//                        fails here instead of looking faster.
//   BM_CairoDirect       the same paths drawn with cairo by hand: the floor.
//   BM_RenderToPng       our full redraw plus PNG encoding (what a raster export does, minus
//                        writing the file): the in-process counterpart of rsvg-convert's work
//                        after its start-up, except that we parse no SVG.
//   BM_RsvgConvert       rsvg-convert on the same art written as SVG: process start-up, SVG
//                        parsing, rendering and PNG writing. Its counters split off the start-up,
//                        measured on a trivial SVG: startup_ms, and less_startup_ms (parsing,
//                        rendering and PNG writing), the figure to set beside BM_RenderToPng.
//   BM_PartialAfterMove  one object moved by 30 pt on the canvas, then back: the change finder plus
//                        the partial redraw of the rectangle its old and new places cover. On
//                        rects_100k, the 100,000-object document of the engine's benchmarks (ten
//                        layers of 10,000 rectangles of 8 × 5 pt on a 3 pt grid, 500 a row), shown
//                        whole; on the 10,000-path art above; and on paths_100k, that art ten
//                        times over at a tenth of the area each, where a point of the page lies
//                        under some seventy objects and the rectangle meets over a thousand.
//                        Before it is timed, the canvas's picture after the move and after the move
//                        back is held against a full render of the same document. Counters:
//                        region_ms, the share spent drawing the rectangle (the rest is finding
//                        what changed and copying pixels), and drawn, the objects it drew.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "doc/document.h"
#include "render/canvas.h"
#include "render/encode_png.h"
#include "render/render.h"

namespace {

using namespace pellix;

constexpr int kWidth = 1920, kHeight = 1080, kPaths = 10000, kGroups = 20, kGroupSize = 50;

struct Art {
  doc::PathData path;
  float fill[3], stroke[3];
};

// Random closed cubic paths of four anchors, each within a 200 pt box (times `scale`) somewhere on
// the page.
std::vector<Art> make_art(int count = kPaths, double scale = 1) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Art> out;
  for (int i = 0; i < count; ++i) {
    const double cx = u(rng) * kWidth, cy = u(rng) * kHeight, r = (20 + u(rng) * 80) * scale;
    doc::SubPath sp;
    sp.closed = true;
    for (int k = 0; k < 4; ++k) {
      doc::Point p{cx + (u(rng) - 0.5) * 2 * r, cy + (u(rng) - 0.5) * 2 * r};
      doc::Point in{p.x + (u(rng) - 0.5) * r, p.y + (u(rng) - 0.5) * r};
      doc::Point o{2 * p.x - in.x, 2 * p.y - in.y};
      sp.anchors.push_back({p, in, o, doc::AnchorKind::Smooth});
    }
    Art a;
    a.path.subpaths.push_back(sp);
    for (float& c : a.fill) c = float(u(rng));
    for (float& c : a.stroke) c = float(u(rng) * 0.5);
    out.push_back(a);
  }
  return out;
}

doc::NodePtr path_node(doc::NodeId id, const Art& a) {
  auto n = std::make_shared<doc::Node>();
  n->id = id;
  n->type = doc::NodeType::Path;
  n->path = a.path;
  auto ap = std::make_shared<doc::Appearance>();
  doc::FillLayer f;
  f.paint = doc::solid_paint(doc::Color::rgb(a.fill[0], a.fill[1], a.fill[2]));
  doc::StrokeLayer s;
  s.paint = doc::solid_paint(doc::Color::rgb(a.stroke[0], a.stroke[1], a.stroke[2]));
  s.width = 2;
  ap->items = {f, s};
  n->appearance = ap;
  return n;
}

// The first kGroups × kGroupSize paths sit in groups at 80 % opacity, the rest directly in the layer.
doc::DocumentPtr make_document(const std::vector<Art>& art) {
  auto d = std::make_shared<doc::Document>();
  auto layer = std::make_shared<doc::Node>(*doc::make_layer(d->allocate_id().value(), "Layer 1"));
  std::size_t i = 0;
  for (int g = 0; g < kGroups; ++g) {
    auto group = std::make_shared<doc::Node>();
    group->id = d->allocate_id().value();
    group->type = doc::NodeType::Group;
    group->opacity = 0.8f;
    for (int k = 0; k < kGroupSize; ++k, ++i) group->children = group->children.push_back(path_node(d->allocate_id().value(), art[i]));
    layer->children = layer->children.push_back(group);
  }
  for (; i < art.size(); ++i) layer->children = layer->children.push_back(path_node(d->allocate_id().value(), art[i]));
  d->layers = d->layers.push_back(layer);
  return d;
}

const std::vector<Art>& art() {
  static const std::vector<Art> a = make_art();
  return a;
}

const doc::DocumentPtr& document() {
  static const doc::DocumentPtr d = make_document(art());
  return d;
}

// Ten times the paths, each a tenth of the area.
const doc::DocumentPtr& dense_document() {
  static const doc::DocumentPtr d = make_document(make_art(10 * kPaths, 1 / std::sqrt(10.0)));
  return d;
}

// Ten layers of 10,000 rectangles of 8 × 5 pt, rectangle i at ((i mod 500) · 3, (i div 500) · 3),
// filled in one of a few colours, stroked 1 pt black.
const doc::DocumentPtr& rect_document() {
  static const doc::DocumentPtr doc = [] {
    constexpr int kLayers = 10, kPerLayer = 10'000;
    auto d = std::make_shared<doc::Document>();
    std::vector<doc::AppearancePtr> looks;
    for (int k = 0; k < 7; ++k) {
      auto ap = std::make_shared<doc::Appearance>();
      doc::FillLayer f;
      f.paint = doc::solid_paint(doc::Color::rgb(0.2 + 0.1 * k, 0.9 - 0.1 * k, 0.5));
      doc::StrokeLayer s;
      s.paint = doc::solid_paint(doc::Color::rgb(0, 0, 0));
      s.width = 1;
      ap->items = {f, s};
      looks.push_back(ap);
    }
    for (int l = 0; l < kLayers; ++l) {
      auto layer = std::make_shared<doc::Node>(*doc::make_layer(d->allocate_id().value(), "Layer " + std::to_string(l + 1)));
      doc::Children::Builder kids;
      for (int k = 0; k < kPerLayer; ++k) {
        const int i = l * kPerLayer + k;
        const double x = (i % 500) * 3.0, y = (i / 500) * 3.0;
        auto n = std::make_shared<doc::Node>();
        n->id = d->allocate_id().value();
        n->type = doc::NodeType::Path;
        auto corner = [](double px, double py) { return doc::Anchor{{px, py}, {px, py}, {px, py}}; };
        n->path.subpaths.push_back({{corner(x, y), corner(x + 8, y), corner(x + 8, y + 5), corner(x, y + 5)}, true});
        n->appearance = looks[std::size_t(i % 7)];
        kids.push_back(std::move(n));
      }
      layer->children = std::move(kids).build();
      d->layers = d->layers.push_back(layer);
    }
    return doc::DocumentPtr(d);
  }();
  return doc;
}

render::RenderRequest full_request() {
  render::RenderRequest req{document(), kWidth, kHeight, {}, {}};
  req.options.background = 0xffffff;
  return req;
}

void draw_direct(cairo_t* cr, const Art& a) {
  for (const auto& sp : a.path.subpaths) {
    const auto& an = sp.anchors;
    cairo_move_to(cr, an[0].p.x, an[0].p.y);
    for (std::size_t k = 0; k < an.size(); ++k) {
      const auto& p = an[k];
      const auto& q = an[(k + 1) % an.size()];
      cairo_curve_to(cr, p.out.x, p.out.y, q.in.x, q.in.y, q.p.x, q.p.y);
    }
    cairo_close_path(cr);
  }
  cairo_set_source_rgb(cr, a.fill[0], a.fill[1], a.fill[2]);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, a.stroke[0], a.stroke[1], a.stroke[2]);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// The whole picture drawn with cairo by hand, on white; the caller destroys the surface.
cairo_surface_t* draw_reference() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  std::size_t i = 0;
  for (int g = 0; g < kGroups; ++g) {
    cairo_push_group(cr);
    for (int k = 0; k < kGroupSize; ++k, ++i) draw_direct(cr, art()[i]);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.8);
  }
  for (; i < art().size(); ++i) draw_direct(cr, art()[i]);
  cairo_surface_flush(s);
  cairo_destroy(cr);
  return s;
}

// How far the renderer's picture may stray from the hand-drawn one. The renderer must skip no
// object and draw every one that shows on the page; the pixels then catch objects drawn wrongly
// or left out. The art is many layers deep, so most of an object is hidden by others: leaving out
// one near the top changes only about a hundred pixels, so few may be wrong. Colours and
// opacity may reach the pixels by other roundings, so a channel may be off by a few levels: a
// pixel further off than kChannelTolerance counts as wrong, and at most kWrongPixels may be.
constexpr int kChannelTolerance = 8;
constexpr long kWrongPixels = 20;

struct PictureCheck {
  std::optional<std::string> fault;
  long wrong = 0;      // pixels off by more than the tolerance
  int largest = 0;     // the largest channel difference
  int drawn = 0;       // objects the renderer drew
};

// Computed once, before anything is timed.
const PictureCheck& picture_check() {
  static const PictureCheck check = [] {
    PictureCheck c;
    render::RenderStats stats;
    const render::Image img = render::render_document(full_request(), &stats);
    // Objects wholly off the page may be culled, but one with an anchor on the page shows.
    int on_page = 0;
    for (const Art& a : art()) {
      const auto& an = a.path.subpaths[0].anchors;
      on_page += std::any_of(an.begin(), an.end(), [](const doc::Anchor& k) {
        return k.p.x > 0 && k.p.x < kWidth && k.p.y > 0 && k.p.y < kHeight;
      });
    }
    if (stats.skipped != 0 || stats.drawn < on_page || stats.drawn > kPaths) {
      c.fault = "the renderer drew " + std::to_string(stats.drawn) + " objects and skipped " +
                std::to_string(stats.skipped) + "; " + std::to_string(on_page) + " of the " +
                std::to_string(kPaths) + " have an anchor on the page";
      return c;
    }
    c.drawn = stats.drawn;
    if (img.width != kWidth || img.height != kHeight) {
      c.fault = "the renderer's picture is " + std::to_string(img.width) + " × " + std::to_string(img.height);
      return c;
    }
    cairo_surface_t* ref = draw_reference();
    const unsigned char* ref_data = cairo_image_surface_get_data(ref);
    const int ref_stride = cairo_image_surface_get_stride(ref);
    for (int y = 0; y < kHeight; ++y) {
      const auto* ours = img.row(y);
      const auto* theirs = reinterpret_cast<const std::uint32_t*>(ref_data + std::size_t(y) * ref_stride);
      for (int x = 0; x < kWidth; ++x) {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((ours[x] >> shift) & 0xff) - int((theirs[x] >> shift) & 0xff)));
        c.largest = std::max(c.largest, worst);
        if (worst > kChannelTolerance) ++c.wrong;
      }
    }
    cairo_surface_destroy(ref);
    if (c.wrong > kWrongPixels)
      c.fault = std::to_string(c.wrong) + " pixels differ from cairo's picture by more than " +
                std::to_string(kChannelTolerance) + " levels (at most " + std::to_string(kWrongPixels) +
                " may); the largest difference is " + std::to_string(c.largest);
    return c;
  }();
  return check;
}

// Fails the benchmark unless the renderer's picture is the reference one.
bool picture_checked(benchmark::State& state) {
  const PictureCheck& c = picture_check();
  if (c.fault) {
    state.SkipWithError(("the picture is wrong: " + *c.fault).c_str());
    return false;
  }
  state.counters["wrong_px"] = static_cast<double>(c.wrong);
  state.counters["max_channel_diff"] = c.largest;
  state.counters["drawn"] = c.drawn;
  return true;
}

void BM_RenderFull(benchmark::State& state) {
  if (!picture_checked(state)) return;
  const render::RenderRequest req = full_request();
  for (auto _ : state) benchmark::DoNotOptimize(render::render_document(req));
  state.SetLabel("render to memory");
}
BENCHMARK(BM_RenderFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture drawn with cairo by hand: the floor the renderer's overhead is measured from.
void BM_CairoDirect(benchmark::State& state) {
  for (auto _ : state) {
    cairo_surface_t* s = draw_reference();
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_surface_destroy(s);
  }
  state.SetLabel("cairo by hand, to memory");
}
BENCHMARK(BM_CairoDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our render plus PNG encoding, in process.
void BM_RenderToPng(benchmark::State& state) {
  if (!picture_checked(state)) return;
  const render::RenderRequest req = full_request();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = render::encode_png(render::render_document(req));
    if (!png) {
      state.SkipWithError(png.error().message.c_str());
      return;
    }
    bytes = png->size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetLabel("render + PNG encode, no SVG parsing, no process");
}
BENCHMARK(BM_RenderToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string hex(const float c[3]) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(c[0] * 255 + 0.5f), int(c[1] * 255 + 0.5f), int(c[2] * 255 + 0.5f));
  return buf;
}

void write_svg(const std::string& file) {
  std::ofstream out(file);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight << "\">\n";
  out << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  auto path = [&](const Art& a) {
    out << "<path fill=\"" << hex(a.fill) << "\" stroke=\"" << hex(a.stroke) << "\" stroke-width=\"2\" d=\"";
    for (const auto& sp : a.path.subpaths) {
      const auto& an = sp.anchors;
      out << "M" << an[0].p.x << " " << an[0].p.y;
      for (std::size_t k = 0; k < an.size(); ++k) {
        const auto& p = an[k];
        const auto& q = an[(k + 1) % an.size()];
        out << "C" << p.out.x << " " << p.out.y << " " << q.in.x << " " << q.in.y << " " << q.p.x << " " << q.p.y;
      }
      out << "Z";
    }
    out << "\"/>\n";
  };
  std::size_t i = 0;
  for (int g = 0; g < kGroups; ++g) {
    out << "<g opacity=\"0.8\">\n";
    for (int k = 0; k < kGroupSize; ++k, ++i) path(art()[i]);
    out << "</g>\n";
  }
  for (; i < art().size(); ++i) path(art()[i]);
  out << "</svg>\n";
}

double run_seconds(const std::string& cmd, int times, bool& failed) {
  double total = 0;
  for (int i = 0; i < times; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    failed = failed || std::system(cmd.c_str()) != 0;
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return total / times;
}

// rsvg-convert on the same art, in a process of its own: start-up, parsing, rendering and PNG
// writing. The start-up, measured on an SVG of one pixel, is reported apart and taken off.
void BM_RsvgConvert(benchmark::State& state) {
  const std::string svg = "/tmp/pellix-render-bench.svg", png = "/tmp/pellix-render-bench.png";
  const std::string tiny = "/tmp/pellix-render-bench-tiny.svg", tiny_png = "/tmp/pellix-render-bench-tiny.png";
  write_svg(svg);
  std::ofstream(tiny) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>\n";
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed (Debian package librsvg2-bin)");
    return;
  }
  bool failed = false;
  const double startup = run_seconds("rsvg-convert -o " + tiny_png + " " + tiny, 5, failed);
  const std::string cmd = "rsvg-convert -o " + png + " " + svg;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    failed = failed || std::system(cmd.c_str()) != 0;
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if (failed) {
    state.SkipWithError("rsvg-convert failed");
    return;
  }
  const double mean = total / static_cast<double>(state.iterations());
  state.counters["startup_ms"] = startup * 1e3;
  state.counters["less_startup_ms"] = (mean - startup) * 1e3;
  state.SetLabel("process start-up + SVG parsing + render + PNG writing");
}
BENCHMARK(BM_RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One object moved by 30 pt, then back, on the canvas: each frame finds what changed between the
// two versions and redraws only the rectangle the object's old and new places cover.
void BM_PartialAfterMove(benchmark::State& state, const doc::DocumentPtr& (*make)(), doc::Affine view) {
  const doc::DocumentPtr& original = make();
  auto moved = std::make_shared<doc::Document>(*original);
  const doc::Node& layer = *moved->layers[moved->layers.size() / 2];
  auto n = std::make_shared<doc::Node>(*layer.children[layer.children.size() / 2]);
  for (auto& sp : n->path.subpaths)
    for (auto& a : sp.anchors)
      for (doc::Point* p : {&a.p, &a.in, &a.out}) p->x += 30;
  (void)moved->replace(n->id, n);
  render::CanvasRenderer canvas(std::make_unique<render::DeferredJobs>(), 1e9);
  render::RenderRequest frame{original, kWidth, kHeight, view, {}};
  frame.options.background = 0xffffff;
  canvas.update(frame);
  // The picture, once: each partial redraw must leave what a full render of its document gives.
  // A region is drawn under the transform moved by whole pixels, which may round an edge's
  // coverage the other way, so the tolerance of the full picture's check applies.
  for (const doc::DocumentPtr& d : {doc::DocumentPtr(moved), original}) {
    frame.document = d;
    if (canvas.update(frame).action != render::CanvasAction::partial) {
      state.SkipWithError("not a partial redraw");
      return;
    }
    const render::Image full = render::render_document(frame);
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t a = canvas.image()->pixel(x, y), b = full.pixel(x, y);
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > kChannelTolerance) {
            ++wrong;
            break;
          }
      }
    if (wrong > kWrongPixels) {
      state.SkipWithError(("after the partial redraw " + std::to_string(wrong) +
                           " pixels differ from a full render of the same document")
                              .c_str());
      return;
    }
  }
  bool there = false;
  render::PixelRect dirty{};
  double drawing_ms = 0;
  for (auto _ : state) {
    frame.document = there ? original : doc::DocumentPtr(moved);
    there = !there;
    auto u = canvas.update(frame);
    if (u.action != render::CanvasAction::partial) state.SkipWithError("not a partial redraw");
    dirty = u.dirty;
    drawing_ms += u.render_ms;
  }
  state.counters["region_ms"] = drawing_ms / static_cast<double>(state.iterations());
  render::RenderStats stats;
  render::render_region(frame, dirty.x0, dirty.y0, dirty.x1, dirty.y1, &stats);
  state.counters["drawn"] = stats.drawn;
  state.counters["objects"] = static_cast<double>(original->node_count());
  state.counters["dirty_w"] = dirty.x1 - dirty.x0;
  state.counters["dirty_h"] = dirty.y1 - dirty.y0;
}
BENCHMARK_CAPTURE(BM_PartialAfterMove, rects_100k, rect_document, doc::Affine{1.25, 0, 0, 1.25, 20, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PartialAfterMove, paths_10k, document, doc::Affine{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PartialAfterMove, paths_100k, dense_document, doc::Affine{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
