// The scene renderer on a 10,000-path document at 1920 × 1080: a full redraw against the same
// paths drawn directly with cairo and against rsvg-convert on the same art written as SVG, and a
// partial redraw after one object moved.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "doc/document.h"
#include "render/canvas.h"
#include "render/render.h"

namespace {

using namespace pellix;

constexpr int kWidth = 1920, kHeight = 1080, kPaths = 10000, kGroups = 20, kGroupSize = 50;

struct Art {
  doc::PathData path;
  float fill[3], stroke[3];
};

// Random closed cubic paths of four anchors, each within a 200 pt box somewhere on the page.
std::vector<Art> make_art() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Art> out;
  for (int i = 0; i < kPaths; ++i) {
    const double cx = u(rng) * kWidth, cy = u(rng) * kHeight, r = 20 + u(rng) * 80;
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
  auto layer = std::make_shared<doc::Node>(*doc::make_layer(d->allocate_id(), "Layer 1"));
  std::size_t i = 0;
  for (int g = 0; g < kGroups; ++g) {
    auto group = std::make_shared<doc::Node>();
    group->id = d->allocate_id();
    group->type = doc::NodeType::Group;
    group->opacity = 0.8f;
    for (int k = 0; k < kGroupSize; ++k, ++i) group->children = group->children.push_back(path_node(d->allocate_id(), art[i]));
    layer->children = layer->children.push_back(group);
  }
  for (; i < art.size(); ++i) layer->children = layer->children.push_back(path_node(d->allocate_id(), art[i]));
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

void BM_RenderFull(benchmark::State& state) {
  render::RenderRequest req{document(), kWidth, kHeight, {}, {}};
  req.options.background = 0xffffff;
  for (auto _ : state) benchmark::DoNotOptimize(render::render_document(req));
}
BENCHMARK(BM_RenderFull)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The same picture drawn with cairo by hand: the floor the renderer's overhead is measured from.
void BM_CairoDirect(benchmark::State& state) {
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}
BENCHMARK(BM_CairoDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// rsvg-convert on the same art: parsing, rendering and PNG encoding in a process of its own.
void BM_RsvgConvert(benchmark::State& state) {
  const std::string svg = "/tmp/pellix-render-bench.svg", png = "/tmp/pellix-render-bench.png";
  write_svg(svg);
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed (Debian package librsvg2-bin)");
    return;
  }
  const std::string cmd = "rsvg-convert -o " + png + " " + svg;
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
}
BENCHMARK(BM_RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One object moved by 30 pt, then back, on the canvas: each frame redraws only the rectangle the
// object's old and new places cover.
void BM_PartialAfterMove(benchmark::State& state) {
  auto moved = std::make_shared<doc::Document>(*document());
  const doc::Node& layer = *moved->layers[0];
  auto n = std::make_shared<doc::Node>(*layer.children[layer.children.size() / 2]);
  for (auto& sp : n->path.subpaths)
    for (auto& a : sp.anchors)
      for (doc::Point* p : {&a.p, &a.in, &a.out}) p->x += 30;
  (void)moved->replace(n->id, n);
  render::CanvasRenderer canvas(std::make_unique<render::DeferredJobs>(), 1e9);
  render::RenderRequest frame{document(), kWidth, kHeight, {}, {}};
  frame.options.background = 0xffffff;
  canvas.update(frame);
  bool there = false;
  render::PixelRect dirty{};
  for (auto _ : state) {
    frame.document = there ? document() : doc::DocumentPtr(moved);
    there = !there;
    auto u = canvas.update(frame);
    if (u.action != render::CanvasAction::partial) state.SkipWithError("not a partial redraw");
    dirty = u.dirty;
  }
  state.counters["dirty_w"] = dirty.x1 - dirty.x0;
  state.counters["dirty_h"] = dirty.y1 - dirty.y0;
}
BENCHMARK(BM_PartialAfterMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
