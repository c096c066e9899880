// Engine benchmarks on large documents of rectangles spread over 10 layers:
//   * building the document by command (file.new, then shape.rectangle per object);
//   * id look-ups (a hit, and the look-ups that follow a node.move);
//   * node.move + edit.undo through the executor, and the heap bytes one kept move adds;
//   * the heap bytes per object of 100,000 and 1,000,000 rectangles, object.move + edit.undo of
//     one object, and what adding a guide copies in a document holding 50 MB of images.
//
// Heap bytes are counted by replacing the global operator new/delete in this binary: every
// allocation adds its usable size to a live-bytes counter (and to a running total of bytes ever
// allocated), every release subtracts it from the live bytes.
//
// Run: ./build/bin/engine_bench   (the whole run takes well under two minutes)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/live_shape.h"
#include "doc/wire.h"
#include "engine/executor.h"
#include "engine/session.h"
#include "format/base64.h"
#include "geom/live_outline.h"
#include "geom/shapes.h"

// ---------------------------------------------------------------------------------------------
// Heap accounting

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_allocated{0};

void* counted(void* p) {
  if (p) {
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    g_live.fetch_add(n, std::memory_order_relaxed);
    g_allocated.fetch_add(n, std::memory_order_relaxed);
  }
  return p;
}

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return counted(p);
}

void* allocate_nothrow(std::size_t n) noexcept { return counted(std::malloc(n ? n : 1)); }

void* allocate_aligned(std::size_t n, std::align_val_t a) noexcept {
  void* p = nullptr;
  std::size_t al = std::max(sizeof(void*), static_cast<std::size_t>(a));
  if (posix_memalign(&p, al, n ? n : 1) != 0) return nullptr;
  return counted(p);
}

void release(void* p) noexcept {
  if (!p) return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

std::int64_t live_bytes() { return g_live.load(std::memory_order_relaxed); }
std::int64_t allocated_bytes() { return g_allocated.load(std::memory_order_relaxed); }

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = allocate_aligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = allocate_aligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

// ---------------------------------------------------------------------------------------------
// Documents

namespace {

using namespace pellix;
using doc::NodeId;
using Clock = std::chrono::steady_clock;

constexpr int kLayers = 10;

Json must(Result<Json> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "engine_bench: %s failed: %s\n", what, r.error().message.c_str());
    std::abort();
  }
  return std::move(*r);
}

template <class T>
void must(const Result<T>& st, const char* what) {
  if (!st) {
    std::fprintf(stderr, "engine_bench: %s failed: %s\n", what, st.error().message.c_str());
    std::abort();
  }
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One open document of `count` rectangles, count / 10 in each of 10 layers, and its session.
struct BigDoc {
  engine::Session s;
  std::vector<NodeId> layers;              // bottom to top
  std::vector<std::vector<NodeId>> rects;  // per layer
  std::size_t count = 0;
  double build_seconds = 0;
  std::int64_t bytes_before = 0;  // live heap bytes when its build started
  std::map<std::string, double> facts;  // figures taken once, after the build

  engine::OpenDocument& rec() { return *s.active_document(); }
  const doc::Document& doc() { return *rec().doc; }
  std::size_t layer_of(std::size_t r) const { return r % kLayers; }
};

Json rect_params(std::size_t i) {
  return Json{{"x", static_cast<double>(i % 500) * 3.0},
              {"y", static_cast<double>(i / 500 % 500) * 3.0},
              {"width", 8.0},
              {"height", 5.0}};
}

// file.new, then nine more layers put in place as new document values (no command makes layers
// yet); the record's undo list is not touched by that.
void open_with_layers(BigDoc& d) {
  must(engine::execute(d.s, "file.new", Json::object()), "file.new");
  d.layers.push_back(d.doc().layers.back()->id);
  for (int k = 2; k <= kLayers; ++k) {
    auto next = std::make_shared<doc::Document>(d.doc());
    NodeId id = next->allocate_id().value();
    auto ins = next->insert(std::nullopt, SIZE_MAX, doc::make_layer(id, "Layer " + std::to_string(k)));
    if (!ins) must(Status(ins.error()), "insert layer");
    d.rec().doc = std::move(next);
    d.layers.push_back(id);
  }
  d.rects.assign(kLayers, {});
}

// Every rectangle through the executor, as a caller would draw it.
void fill_by_command(BigDoc& d, std::size_t count) {
  d.count = count;
  std::size_t i = 0;
  for (int k = 0; k < kLayers; ++k) {
    d.rec().current_layer = d.layers[k];
    for (std::size_t n = 0; n < count / kLayers; ++n, ++i) {
      Json r = must(engine::execute(d.s, "shape.rectangle", rect_params(i)), "shape.rectangle");
      d.rects[k].push_back(r["id"].get<NodeId>());
    }
  }
}

// The same tree shape as fill_by_command (each rectangle appended to its layer's child list by
// Document::insert), without the executor's per-command costs: for the large size sweep. The
// nodes are copies of one rectangle drawn by command.
void fill_directly(BigDoc& d, std::size_t count) {
  d.count = count;
  d.rec().current_layer = d.layers[0];
  NodeId first = must(engine::execute(d.s, "shape.rectangle", rect_params(0)), "shape.rectangle")["id"].get<NodeId>();
  doc::NodePtr tmpl = d.doc().find_ptr(first);
  d.rects[0].push_back(first);
  doc::Document work = d.doc();
  for (int k = 0; k < kLayers; ++k) {
    for (std::size_t n = k == 0 ? 1 : 0; n < count / kLayers; ++n) {
      auto node = std::make_shared<doc::Node>(*tmpl);
      node->id = work.allocate_id().value();
      auto ins = work.insert(d.layers[k], SIZE_MAX, std::move(node));
      if (!ins) must(Status(ins.error()), "insert rectangle");
      d.rects[k].push_back(*ins);
    }
  }
  d.rec().doc = std::make_shared<const doc::Document>(std::move(work));
}

// Rectangles made as shape.rectangle makes them (a live rectangle and its outline, with the
// new-art appearance the first one drawn by command got, which every later one shares), put in
// place by Document::insert without the executor's per-command costs: for the 1,000,000-object
// document, whose build by command would take most of a minute.
void fill_like_command(BigDoc& d, std::size_t count) {
  d.count = count;
  d.rec().current_layer = d.layers[0];
  NodeId first = must(engine::execute(d.s, "shape.rectangle", rect_params(0)), "shape.rectangle")["id"].get<NodeId>();
  const doc::NodePtr model = d.doc().find_ptr(first);
  d.rects[0].push_back(first);
  doc::Document work = d.doc();
  std::size_t i = 1;
  for (int k = 0; k < kLayers; ++k) {
    for (std::size_t n = k == 0 ? 1 : 0; n < count / kLayers; ++n, ++i) {
      const Json p = rect_params(i);
      const double x = p["x"].get<double>(), y = p["y"].get<double>(), w = p["width"].get<double>(),
                   h = p["height"].get<double>();
      auto live = std::make_shared<doc::LiveShape>(*model->live);
      live->w = w;
      live->h = h;
      live->xf = geom::turn_about({x + w / 2, y + h / 2}, 0);
      auto outline = geom::live_outline(*live);
      auto node = std::make_shared<doc::Node>();
      node->id = work.allocate_id().value();
      node->type = doc::NodeType::Path;
      node->path = std::move(outline->path);
      node->live = std::move(live);
      node->appearance = model->appearance;
      auto ins = work.insert(d.layers[k], SIZE_MAX, std::move(node));
      if (!ins) must(Status(ins.error()), "insert rectangle");
      d.rects[k].push_back(*ins);
    }
  }
  d.rec().doc = std::make_shared<const doc::Document>(std::move(work));
}

// After the build: note what the history and journal hold, empty them (so later figures start
// from a known state) and make sure the id index covers every node.
void settle(BigDoc& d) {
  auto& rec = d.rec();
  d.facts["undo_steps"] = static_cast<double>(rec.undo.size());
  std::int64_t b0 = live_bytes();
  if (!rec.undo.empty() || !rec.redo.empty()) must(engine::execute(d.s, "edit.clearHistory", Json::object()), "clear");
  std::int64_t b1 = live_bytes();
  std::size_t entries = d.s.journal.size();
  d.s.journal.clear();
  d.s.journal.shrink_to_fit();
  // A deque grows by blocks: the later calls add at most one block to the byte counts.
  std::int64_t b2 = live_bytes();
  d.facts["history_B"] = static_cast<double>(b0 - b1);
  d.facts["journal_B_per_entry"] = entries ? static_cast<double>(b1 - b2) / static_cast<double>(entries) : 0;
  // A few misses on ids the index has never seen make it rebuild itself in full.
  for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(d.doc().find(d.rects[kLayers - 1].back()));
  if (d.doc().index_misses() != 0 || !d.doc().find(d.rects[0][0])) {
    std::fprintf(stderr, "engine_bench: the id index did not settle\n");
    std::abort();
  }
  // The document with its id index and session, without history or journal.
  d.facts["doc_MB"] = static_cast<double>(live_bytes() - d.bytes_before) / 1e6;
}

BigDoc& by_command(std::size_t count, int history_states = 500) {
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<BigDoc>> docs;
  auto& slot = docs[{count, history_states}];
  if (!slot) {
    slot = std::make_unique<BigDoc>();
    slot->s.history_states = history_states;
    slot->bytes_before = live_bytes();
    auto t0 = Clock::now();
    open_with_layers(*slot);
    fill_by_command(*slot, count);
    slot->build_seconds = seconds_since(t0);
    settle(*slot);
  }
  return *slot;
}

BigDoc& built_like_command(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<BigDoc>> docs;
  auto& slot = docs[count];
  if (!slot) {
    slot = std::make_unique<BigDoc>();
    slot->bytes_before = live_bytes();
    auto t0 = Clock::now();
    open_with_layers(*slot);
    fill_like_command(*slot, count);
    slot->build_seconds = seconds_since(t0);
    settle(*slot);
  }
  return *slot;
}

BigDoc& built_directly(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<BigDoc>> docs;
  auto& slot = docs[count];
  if (!slot) {
    slot = std::make_unique<BigDoc>();
    slot->bytes_before = live_bytes();
    auto t0 = Clock::now();
    open_with_layers(*slot);
    fill_directly(*slot, count);
    slot->build_seconds = seconds_since(t0);
    settle(*slot);
  }
  return *slot;
}

// A random rectangle and a new place for it in its own layer (never its current place, so its
// old index path goes stale).
struct Move {
  NodeId id, layer;
  std::size_t from, to;
};

Move random_move(BigDoc& d, std::mt19937_64& rng) {
  std::size_t k = rng() % kLayers;
  const auto& list = d.rects[k];
  NodeId id = list[rng() % list.size()];
  auto path = d.doc().find_path(id);
  std::size_t from = path->back();
  std::size_t to = rng() % (list.size() - 1);
  if (to >= from) ++to;
  return {id, d.layers[k], from, to};
}

Json move_params(const Move& m) { return Json{{"id", m.id}, {"parent", m.layer}, {"index", m.to}}; }

void execute_move(BigDoc& d, const Move& m) { must(engine::execute(d.s, "node.move", move_params(m)), "node.move"); }
void execute_undo(BigDoc& d) { must(engine::execute(d.s, "edit.undo", Json::object()), "edit.undo"); }

// ---------------------------------------------------------------------------------------------
// 1. Building by command

void BM_BuildByCommand(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const int history = static_cast<int>(state.range(1));
  BigDoc* d = nullptr;
  for (auto _ : state) {
    d = &by_command(count, history);
    state.SetIterationTime(d->build_seconds);
  }
  state.counters["commands"] = static_cast<double>(count);
  state.counters["per_cmd_us"] = d->build_seconds / static_cast<double>(count) * 1e6;
  for (const auto& [k, v] : d->facts) state.counters[k] = v;
}
BENCHMARK(BM_BuildByCommand)
    ->ArgNames({"objects", "history"})
    ->Args({10'000, 5})
    ->Args({10'000, 500})
    ->Args({100'000, 500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 2. Id look-ups on the 100,000-object document built by command

constexpr std::size_t kMain = 100'000;

void BM_FindHit(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  std::mt19937_64 rng(1);
  std::vector<NodeId> ids(4096);
  for (auto& id : ids) {
    const auto& list = d.rects[rng() % kLayers];
    id = list[rng() % list.size()];
  }
  const doc::Document& doc = d.doc();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(doc.find(ids[i++ & 4095]));
  if (doc.index_misses() != 0) state.SkipWithError("a look-up missed the index");
}
BENCHMARK(BM_FindHit);

// node.move through the executor, then the first and the next look-up of the moved id in the
// new document. (Manual time: only the first look-up; the next one is a counter.)
void BM_FindAfterCommandMove(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  std::mt19937_64 rng(2);
  double next_total = 0;
  for (auto _ : state) {
    Move m = random_move(d, rng);
    execute_move(d, m);
    const doc::Document& doc = d.doc();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(doc.find(m.id));
    state.SetIterationTime(seconds_since(t0));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(doc.find(m.id));
    next_total += seconds_since(t1);
    execute_undo(d);
  }
  state.counters["next_find_ns"] = next_total / static_cast<double>(state.iterations()) * 1e9;
}
BENCHMARK(BM_FindAfterCommandMove)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Document::move on a copy of the document, with no look-up after it: the first look-up of the
// moved id meets a stale index entry, searches the tree and rebuilds the index.
void BM_FindAfterDocumentMove(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  std::mt19937_64 rng(3);
  double next_total = 0;
  for (auto _ : state) {
    Move m = random_move(d, rng);
    doc::Document copy = d.doc();
    must(copy.move(m.id, m.layer, m.to), "Document::move");
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(copy.find(m.id));
    state.SetIterationTime(seconds_since(t0));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(copy.find(m.id));
    next_total += seconds_since(t1);
  }
  state.counters["next_find_ns"] = next_total / static_cast<double>(state.iterations()) * 1e9;
}
BENCHMARK(BM_FindAfterDocumentMove)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// 3. node.move + edit.undo, and the bytes a kept move adds

// Heap bytes, averaged over several moves:
//   retained_B  what one kept node.move step holds: the moves are run through the executor, undone
//               (each moved version then sits in the redo list), and the bytes freed by clearing
//               the history are divided by the number of steps;
//   spine_B     Document::move alone on a copy of the document (the path copies only);
//   index_B     the id index of the whole document (one per document: every version shares it).
void measure_bytes(BigDoc& d, benchmark::State& state) {
  constexpr int kMoves = 8;
  std::mt19937_64 rng(4);
  auto& rec = d.rec();
  std::vector<Move> moves;
  for (int i = 0; i < kMoves; ++i) moves.push_back(random_move(d, rng));

  double spine = 0;
  for (const Move& m : moves) {
    std::int64_t b0 = live_bytes();
    auto copy = std::make_shared<doc::Document>(d.doc());
    must(copy->move(m.id, m.layer, m.to), "Document::move");
    spine += static_cast<double>(live_bytes() - b0);
  }

  if (!rec.undo.empty() || !rec.redo.empty())
    must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
  for (const Move& m : moves) execute_move(d, m);
  if (rec.undo.size() != static_cast<std::size_t>(kMoves)) state.SkipWithError("the moves did not each keep an undo step");
  for (int i = 0; i < kMoves; ++i) execute_undo(d);
  d.s.journal.clear();
  std::int64_t b0 = live_bytes();
  must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
  d.s.journal.clear();
  const double retained = static_cast<double>(b0 - live_bytes()) / kMoves;

  // The index's own size: drop the document's index by rebuilding it into a fresh cell.
  doc::Document fresh;
  fresh.layers = d.doc().layers;
  fresh.next_id = d.doc().next_id;
  std::int64_t i0 = live_bytes();
  benchmark::DoNotOptimize(fresh.find(d.rects[0][0]));
  benchmark::DoNotOptimize(fresh.find(d.rects[0][0]));
  const double index = static_cast<double>(live_bytes() - i0);

  const auto& layer = d.doc().find(d.layers[0])->children;
  state.counters["retained_B"] = retained;
  state.counters["spine_B"] = spine / kMoves;
  state.counters["index_B"] = index;
  state.counters["siblings"] = static_cast<double>(layer.size());
  state.counters["pvec_depth"] = static_cast<double>(layer.depth());
  state.counters["build_s"] = d.build_seconds;
}

void run_move_undo(BigDoc& d, benchmark::State& state) {
  std::mt19937_64 rng(5);
  for (auto _ : state) {
    Move m = random_move(d, rng);
    execute_move(d, m);
    execute_undo(d);
  }
  measure_bytes(d, state);
}

// The 100,000-object document built by command.
void BM_MoveUndo_ByCommand(benchmark::State& state) {
  run_move_undo(by_command(static_cast<std::size_t>(state.range(0))), state);
}
BENCHMARK(BM_MoveUndo_ByCommand)->ArgName("objects")->Arg(kMain)->MinTime(1.0)->Unit(benchmark::kMillisecond);

// The size sweep, on documents of the same shape built without the executor.
void BM_MoveUndo_Sized(benchmark::State& state) {
  run_move_undo(built_directly(static_cast<std::size_t>(state.range(0))), state);
}
BENCHMARK(BM_MoveUndo_Sized)
    ->ArgName("objects")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 4. Transforming: select all and move, rotating one object, and aligning 1,000 objects, on the
//    100,000-object document.
//   retained_B  the bytes the kept move step adds (the new version of every moved object).

void BM_SelectAllMove(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  double retained = 0;
  std::int64_t moves = 0;
  for (auto _ : state) {
    must(engine::execute(d.s, "select.all", Json::object()), "select.all");
    const std::int64_t b0 = live_bytes();
    must(engine::execute(d.s, "object.move", Json{{"dx", 1}, {"dy", 0}}), "object.move");
    state.PauseTiming();
    retained += static_cast<double>(live_bytes() - b0);
    ++moves;
    must(engine::execute(d.s, "edit.undo", Json::object()), "edit.undo");
    must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
    d.s.journal.clear();
    state.ResumeTiming();
  }
  state.counters["retained_B"] = retained / static_cast<double>(moves);
  state.counters["objects"] = static_cast<double>(d.s.active_document()->selection->objects.size());
}
BENCHMARK(BM_SelectAllMove)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RotateOne(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  const Json params = {{"ids", {d.rects[0][0]}}, {"angle", 15}};
  for (auto _ : state) {
    must(engine::execute(d.s, "object.rotate", params), "object.rotate");
    state.PauseTiming();
    must(engine::execute(d.s, "edit.undo", Json::object()), "edit.undo");
    d.s.journal.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RotateOne)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Aligning 1,000 rectangles of the 100,000-object document (the first 1,000 of the bottom layer,
// spread along x) to their left edge: object.align through the executor, then undone.
void BM_AlignThousand(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  const std::vector<NodeId> ids(d.rects[0].begin(), d.rects[0].begin() + 1000);
  must(engine::execute(d.s, "select.set", Json{{"ids", ids}}), "select.set");
  const Json params = {{"horizontal", "left"}, {"bounds", "geometric"}};
  for (auto _ : state) {
    must(engine::execute(d.s, "object.align", params), "object.align");
    state.PauseTiming();
    if (d.rec().undo.size() != 1) state.SkipWithError("the align made no undo step");
    must(engine::execute(d.s, "edit.undo", Json::object()), "edit.undo");
    must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
    d.s.journal.clear();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_AlignThousand)->Iterations(50)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 5. Memory per object, one object moved and undone, and what adding a guide copies.

// Heap bytes of the document (with its id index and session, without history or journal) per
// object: 100,000 rectangles drawn by command, and 1,000,000 made as the command makes them.
//   B_per_object  everything the document holds, divided by the objects;
//   index_B_per_object  the id index's share.
void BM_BytesPerObject(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BigDoc* d = nullptr;
  for (auto _ : state) {
    d = count == kMain ? &by_command(kMain) : &built_like_command(count);
    state.SetIterationTime(d->build_seconds);
  }
  const auto objects = static_cast<double>(d->doc().node_count());
  state.counters["objects"] = objects;
  state.counters["doc_MB"] = d->facts["doc_MB"];
  state.counters["B_per_object"] = d->facts["doc_MB"] * 1e6 / objects;
  state.counters["index_B_per_object"] = static_cast<double>(d->doc().index_bytes()) / objects;
}
BENCHMARK(BM_BytesPerObject)
    ->ArgName("objects")
    ->Arg(kMain)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Heap bytes one kept step of `command` holds: the steps are run, undone (each changed version
// then sits in the redo list), and the bytes freed by clearing the history are divided by their
// number.
double retained_per_step(BigDoc& d, const char* command, const std::vector<Json>& params) {
  auto& rec = d.rec();
  if (!rec.undo.empty() || !rec.redo.empty())
    must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
  for (const Json& p : params) must(engine::execute(d.s, command, p), command);
  for (std::size_t i = 0; i < params.size(); ++i) execute_undo(d);
  d.s.journal.clear();
  const std::int64_t b0 = live_bytes();
  must(engine::execute(d.s, "edit.clearHistory", Json::object()), "edit.clearHistory");
  d.s.journal.clear();
  return static_cast<double>(b0 - live_bytes()) / static_cast<double>(params.size());
}

// object.move of one random rectangle of the 100,000-object document, then edit.undo.
void BM_ObjectMoveUndo(benchmark::State& state) {
  BigDoc& d = by_command(kMain);
  std::mt19937_64 rng(6);
  auto params = [&] {
    const auto& list = d.rects[rng() % kLayers];
    return Json{{"ids", {list[rng() % list.size()]}}, {"dx", 1}, {"dy", 0}};
  };
  for (auto _ : state) {
    must(engine::execute(d.s, "object.move", params()), "object.move");
    execute_undo(d);
  }
  d.s.journal.clear();
  std::vector<Json> kept;
  for (int i = 0; i < 8; ++i) kept.push_back(params());
  state.counters["retained_B"] = retained_per_step(d, "object.move", kept);
}
BENCHMARK(BM_ObjectMoveUndo)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// guide.add in a document holding 50 MB of embedded images (ten of 5 MB) and no guides, then
// edit.undo (not timed):
//   allocated_B  every byte the command allocates (the new document version, the guide list,
//                the undo step, the journal entry);
//   retained_B   what the kept step holds;
//   image_copies how many image records the edited version does not share with the original.
void BM_AddGuideBesideImages(benchmark::State& state) {
  engine::Session s;
  must(engine::execute(s, "file.new", Json::object()), "file.new");
  Json j = doc::document_to_json(*s.active_document()->doc);
  std::mt19937_64 rng(7);
  constexpr std::size_t kImage = 5'000'000;
  Json images = Json::object();
  for (int i = 0; i < 10; ++i) {
    std::string bytes(kImage, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    images["image" + std::to_string(i)] = Json{{"mime", "application/octet-stream"}, {"data", format::base64::encode(bytes)}};
  }
  j["images"] = std::move(images);
  auto read = doc::document_from_json(std::move(j));
  if (!read) must(Status(read.error()), "document_from_json");
  s.active_document()->doc = std::move(*read);
  const doc::DocumentPtr first = s.active_document()->doc;
  std::int64_t allocated = 0, retained = 0, guides = 0;
  std::size_t copies = 0;
  for (auto _ : state) {
    const std::int64_t a0 = allocated_bytes(), l0 = live_bytes();
    must(engine::execute(s, "guide.add", Json{{"vertical", true}, {"pos", static_cast<double>(guides)}}), "guide.add");
    allocated += allocated_bytes() - a0;
    retained += live_bytes() - l0;
    ++guides;
    state.PauseTiming();
    first->images.for_each([&](const std::string& key, const Json& rec) {
      if (s.active_document()->doc->images.find(key) != &rec) ++copies;
    });
    must(engine::execute(s, "edit.undo", Json::object()), "edit.undo");
    must(engine::execute(s, "edit.clearHistory", Json::object()), "edit.clearHistory");
    s.journal.clear();
    state.ResumeTiming();
  }
  state.counters["image_MB"] = 10 * kImage / 1e6;
  state.counters["allocated_B"] = static_cast<double>(allocated) / static_cast<double>(guides);
  state.counters["retained_B"] = static_cast<double>(retained) / static_cast<double>(guides);
  state.counters["image_copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_AddGuideBesideImages)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
