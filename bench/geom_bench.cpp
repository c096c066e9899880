// Path geometry: tight bounds and nearest-point queries on random cubic paths.
#include <benchmark/benchmark.h>

#include <random>

#include "geom/bounds.h"
#include "geom/curve.h"

namespace {

using namespace pellix;

// Random closed paths of `anchors` smooth anchors with handles up to 50 pt long.
std::vector<doc::PathData> random_paths(int count, int anchors) {
  // A fixed seed gives every run, and both benchmarks, the same 1,000 paths.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 1000), off(-50, 50);
  std::vector<doc::PathData> out;
  for (int i = 0; i < count; ++i) {
    doc::SubPath sp;
    sp.closed = true;
    for (int a = 0; a < anchors; ++a) {
      const doc::Point p{pos(rng), pos(rng)};
      const double dx = off(rng), dy = off(rng);
      // The two handles mirror each other about the anchor (p minus and plus the same offset),
      // which keeps them collinear; each offset component lies within ±50.
      sp.anchors.push_back({p, {p.x - dx, p.y - dy}, {p.x + dx, p.y + dy}, doc::AnchorKind::Smooth});
    }
    out.push_back({{sp}});
  }
  return out;
}

void BM_TightBounds(benchmark::State& state) {
  const auto paths = random_paths(1000, 8);
  std::size_t i = 0;
  // The index wraps at 1,000, so the loop cycles through the same paths.
  for (auto _ : state) benchmark::DoNotOptimize(geom::path_bounds(paths[i++ % paths.size()]));
  // kIsRate divides the iteration count by elapsed time, giving paths per second.
  state.counters["paths_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TightBounds);

void BM_NearestPoint(benchmark::State& state) {
  const auto paths = random_paths(1000, 8);
  // Argument 0 selects kCommandAccuracy, argument 1 kInteractiveAccuracy.
  const double accuracy = state.range(0) == 0 ? geom::kCommandAccuracy : geom::kInteractiveAccuracy;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(0, 1000);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(geom::nearest_on_path(paths[i++ % paths.size()], {pos(rng), pos(rng)}, accuracy));
  state.counters["queries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Counts 8 segments per query, one per anchor of each closed 8-anchor path.
  state.counters["segments_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 8, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NearestPoint)->ArgName("interactive")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
