// The canvas tools on a busy document: building the snap candidates after an edit, a snap query
// as the pointer moves, and a Selection-tool hover (hit testing front to back).
//   tools_bench --benchmark_filter=. (10 000 rectangles and ellipses on a 2000 × 2000 pt page)
#include <benchmark/benchmark.h>

#include <random>

#include "engine/executor.h"
#include "tools/snap.h"
#include "tools/tool.h"

namespace {

using namespace pellix;

struct Scene {
  engine::Session s;
  Scene() {
    engine::execute(s, "file.new", Json{{"width", 2000}, {"height", 2000}});
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 1950), size(4, 50);
    for (int i = 0; i < 10000; ++i)
      engine::execute(s, i % 2 ? "shape.ellipse" : "shape.rectangle",
                      Json{{"x", pos(rng)}, {"y", pos(rng)}, {"width", size(rng)}, {"height", size(rng)}});
    engine::execute(s, "select.none", Json::object());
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
