// The editor's frame on a busy document, headless: the toolkit lays out real frames without a GPU
// and a host that keeps nothing stands in for the page.
//   ui_bench --benchmark_filter=Panel   (each panel shown beside the default ones, 10 000 objects)
//   ui_bench --benchmark_filter=ColourDrag   (a fill colour changed every frame, as a drag does)
// The panel's cost is its figure less Baseline's.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "engine/executor.h"
#include "ui/app.h"
#include "ui/host.h"

namespace {

using namespace pellix;

constexpr int kObjects = 10000;

struct NullHost : ui::Host {
  std::uint64_t upload_canvas(const render::Image&, const render::PixelRect&, bool) override { return 1; }
  std::optional<ui::RgbaPixels> read_presented_frame() override { return std::nullopt; }
  void download(const std::string&, const std::string&, std::span<const std::uint8_t>) override {}
  void choose_files_to_open() override {}
  void request_repaint(double) override {}
  void quit() override {}
  void log(const std::string&) override {}
};

// Runs a command that building the scene needs; a refusal would measure another scene.
Json must(engine::Session& s, const std::string& id, const Json& params) {
  auto r = engine::execute(s, id, params);
  if (!r) {
    std::fprintf(stderr, "ui_bench: %s %s failed: %s\n", id.c_str(), params.dump().c_str(), r.error().message.c_str());
    std::abort();
  }
  return *r;
}

class Editor {
 public:
  Editor() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1600, 1000);
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    app_ = std::make_unique<ui::App>(host_);
    engine::Session& s = app_->session();
    must(s, "file.new", Json{{"width", 2000}, {"height", 2000}});
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 1950), size(4, 50);
    for (int i = 0; i < kObjects; ++i) {
      const Json made = must(s, i % 2 ? "shape.ellipse" : "shape.rectangle",
                             Json{{"x", pos(rng)}, {"y", pos(rng)}, {"width", size(rng)}, {"height", size(rng)}});
      if (i == 0) first_ = made["id"].get<std::uint64_t>();
    }
    must(s, "select.set", Json{{"ids", {first_}}});
    request("command", Json{{"id", "document.activate"}, {"params", {{"index", 0}}}});
    for (int i = 0; i < 10; ++i) frame();  // the view settles and the first full redraw lands
  }
  ~Editor() {
    app_.reset();
    ImGui::DestroyContext();
  }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.f / 60;
    t_ += 1.0 / 60;
    app_->before_frame(ui::FrameSize{1600, 1000, 1, t_});
    ImGui::NewFrame();
    app_->layout();
    ImGui::Render();
    app_->after_present();
  }
  void request(const std::string& method, Json params) {
    bool done = false;
    app_->enqueue_request(method, std::move(params), [&](Result<Json> r) {
      done = true;
      if (!r) {
        std::fprintf(stderr, "ui_bench: %s failed: %s\n", method.c_str(), r.error().message.c_str());
        std::abort();
      }
    });
    for (int i = 0; i < 10 && !done; ++i) frame();
  }
  engine::Session& session() { return app_->session(); }
  std::uint64_t first() const { return first_; }

 private:
  NullHost host_;
  std::unique_ptr<ui::App> app_;
  std::uint64_t first_ = 0;
  double t_ = 0;
};

Editor& editor() {
  static Editor e;
  return e;
}

void run_frames(benchmark::State& state) {
  Editor& e = editor();
  for (auto _ : state) e.frame();
}

// The default workspace (Properties and Layers open), one object selected.
void BM_PanelBaseline(benchmark::State& state) { run_frames(state); }
BENCHMARK(BM_PanelBaseline)->Unit(benchmark::kMillisecond);

void BM_Panel(benchmark::State& state, const char* panel) {
  Editor& e = editor();
  e.request("command", Json{{"id", "window.panel"}, {"params", {{"panel", panel}}}});
  for (int i = 0; i < 3; ++i) e.frame();
  run_frames(state);
  e.request("command", Json{{"id", "window.panel.close"}, {"params", {{"panel", panel}}}});
}

// A fill changed every frame inside one undo group, as a drag in the colour picker does.
void BM_ColourDrag(benchmark::State& state) {
  Editor& e = editor();
  engine::Session& s = e.session();
  must(s, "edit.undoGroup.begin", Json::object());
  int i = 0;
  for (auto _ : state) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x80", i % 256, (i * 7) % 256);
    ++i;
    must(s, "paint.setFill", Json{{"color", hex}});
    e.frame();
  }
  must(s, "edit.undoGroup.end", Json::object());
}
BENCHMARK(BM_ColourDrag)->Unit(benchmark::kMillisecond);

}  // namespace

#define PANEL(id) BENCHMARK_CAPTURE(BM_Panel, id, #id)->Unit(benchmark::kMillisecond)
PANEL(color);
PANEL(swatches);
PANEL(stroke);
PANEL(gradient);
PANEL(transparency);
PANEL(appearance);
PANEL(graphicStyles);
PANEL(transform);
PANEL(align);
PANEL(artboards);
PANEL(info);
PANEL(docInfo);
PANEL(navigator);
PANEL(history);
PANEL(magicWand);
PANEL(attributes);
PANEL(anchorInspector);
PANEL(parametricShape);
PANEL(layers);
PANEL(properties);

BENCHMARK_MAIN();
