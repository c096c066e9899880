// The canvas tools on a busy document: building the snap candidates after an edit, a snap query
// as the pointer moves, and a Selection-tool hover (hit testing front to back).
//   tools_bench --benchmark_filter=. (10 000 rectangles and ellipses on a 2000 × 2000 pt page)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/executor.h"
#include "tools/snap.h"
#include "tools/tool.h"

namespace {

using namespace pellix;

constexpr int kObjects = 10000;

// Runs a command that building the scene needs; a refusal would leave a scene other than the one
// the figures are about, so it ends the run.
Json must(engine::Session& s, const char* id, const Json& params) {
  auto r = engine::execute(s, id, params);
  if (!r) {
    std::fprintf(stderr, "tools_bench: building the scene, %s %s failed: %s\n", id, params.dump().c_str(),
                 r.error().message.c_str());
    std::abort();
  }
  return *r;
}

struct Scene {
  engine::Session s;
  Scene() {
    must(s, "file.new", Json{{"width", 2000}, {"height", 2000}});
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 1950), size(4, 50);
    for (int i = 0; i < kObjects; ++i)
      must(s, i % 2 ? "shape.ellipse" : "shape.rectangle",
           Json{{"x", pos(rng)}, {"y", pos(rng)}, {"width", size(rng)}, {"height", size(rng)}});
    must(s, "select.none", Json::object());
    std::size_t objects = 0;
    for (const auto& layer : s.active_document()->doc->layers) objects += layer->children.size();
    if (objects != kObjects) {
      std::fprintf(stderr, "tools_bench: the scene holds %zu objects, not %d\n", objects, kObjects);
      std::abort();
    }
  }
  tools::ToolContext context(tools::SnapCache* cache) const {
    tools::ToolContext c;
    c.doc = s.active_document()->doc;
    c.selection = s.active_document()->selection;
    c.zoom = 1;
    c.snap_cache = cache;
    return c;
  }
};

Scene& scene() {
  static Scene sc;
  return sc;
}

void BM_SnapCandidatesBuild(benchmark::State& state) {
  const Scene& sc = scene();
  for (auto _ : state) {
    tools::SnapCache cache;
    benchmark::DoNotOptimize(tools::snap_point(sc.context(&cache), {1000.3, 1000.7}));
  }
}
BENCHMARK(BM_SnapCandidatesBuild)->Unit(benchmark::kMillisecond);

void BM_SnapQuery(benchmark::State& state) {
  const Scene& sc = scene();
  tools::SnapCache cache;
  const tools::ToolContext c = sc.context(&cache);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> pos(0, 2000);
  for (auto _ : state) benchmark::DoNotOptimize(tools::snap_point(c, {pos(rng), pos(rng)}));
}
BENCHMARK(BM_SnapQuery)->Unit(benchmark::kMicrosecond);

void BM_SelectionHover(benchmark::State& state) {
  const Scene& sc = scene();
  tools::SnapCache cache;
  const tools::ToolContext c = sc.context(&cache);
  auto tool = tools::make_tool("selection");
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> pos(0, 2000);
  for (auto _ : state) tool->hover(c, {pos(rng), pos(rng)});
}
BENCHMARK(BM_SelectionHover)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
