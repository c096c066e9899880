// Native file benchmarks on a document of 100,000 rectangles spread over 10 layers:
//   * save (format::encode) and open (format::decode), plain and gzip-compressed;
//   * reference figures, in process, each on the very text our own step handles:
//       - gzip6 / gunzip: zlib deflate at level 6 with a gzip wrapper (what `gzip -6` does) of
//         the compact JSON text the compressed save writes, and zlib inflate of that stream
//         (`gzip -d`);
//       - dump / dump_compact: nlohmann::ordered_json::dump of the same tree the writer builds
//         (the file's top-level record), indented as the plain file is and compact as the
//         compressed one is: the bare JSON writing our save is measured against;
//       - parse / parse_compact: nlohmann::ordered_json::parse of the plain (indented) text and
//         of the compact text inside the gzip stream.
//
// Counters: bytes (the file's size: the gzip file for the compressed form, the JSON text for the
// references), MB_per_s (bytes / mean wall time, MB = 10^6 bytes); for the compressed form also
// text_bytes and text_MB_per_s, of the JSON text inside the gzip stream (the plain file is
// indented, that text is not); for our save/open the ratios of our mean time to the references'
// (x_gzip6, x_gunzip, x_dump, x_dump_compact, x_parse, x_parse_compact): a save is compared with
// the writing and compressing of the same text, an open with the parsing and inflating of it.
// The references are registered first so their times are known when the ratios are taken.
//
// Run: ./build/bin/native_bench   (the whole run takes well under a minute)
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc/document.h"
#include "engine/executor.h"
#include "engine/session.h"
#include "format/gzip.h"
#include "format/native.h"

namespace {

using namespace pellix;
using Clock = std::chrono::steady_clock;

constexpr int kLayers = 10;
constexpr std::size_t kObjects = 100'000;

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "native_bench: %s failed: %s\n", what, r.error().message.c_str());
    std::abort();
  }
  return std::move(*r);
}

// file.new, nine more layers, one rectangle drawn by command and copied until there are
// kObjects of them, kObjects / 10 per layer.
std::shared_ptr<const doc::Document> build() {
  engine::Session s;
  must(engine::execute(s, "file.new", Json::object()), "file.new");
  doc::Document work = *s.active_document()->doc;
  std::vector<doc::NodeId> layers{work.layers.back()->id};
  for (int k = 2; k <= kLayers; ++k) {
    doc::NodeId id = work.allocate_id().value();
    must(work.insert(std::nullopt, SIZE_MAX, doc::make_layer(id, "Layer " + std::to_string(k))), "insert layer");
    layers.push_back(id);
  }
  s.active_document()->doc = std::make_shared<const doc::Document>(work);
  s.active_document()->current_layer = layers[0];
  Json r = must(engine::execute(s, "shape.rectangle", Json{{"x", 10.0}, {"y", 20.0}, {"width", 8.0}, {"height", 5.0}}),
                "shape.rectangle");
  work = *s.active_document()->doc;
  doc::NodePtr tmpl = work.find_ptr(r["id"].get<doc::NodeId>());
  for (int k = 0; k < kLayers; ++k) {
    for (std::size_t n = k == 0 ? 1 : 0; n < kObjects / kLayers; ++n) {
      auto node = std::make_shared<doc::Node>(*tmpl);
      node->id = work.allocate_id().value();
      must(work.insert(layers[k], SIZE_MAX, std::move(node)), "insert rectangle");
    }
  }
  return std::make_shared<const doc::Document>(std::move(work));
}

struct Fixture {
  std::shared_ptr<const doc::Document> doc = build();
  std::string plain = encoded(false);
  std::string compressed = encoded(true);
  // The JSON text inside the compressed file (there are no images, so nothing follows it).
  std::string compact = unpacked(compressed);
  std::size_t compressed_text = compact.size();
  // The tree the writer dumps: the file's top-level record, read back from the plain file.
  Json tree = Json::parse(plain);

  std::string encoded(bool compress) const {
    format::EncodeOptions o;
    o.compress = compress;
    return must(format::encode(*doc, o), "encode").bytes;
  }

  static std::string unpacked(const std::string& gz) {
    format::GzipReader r(gz);
    std::string out;
    while (true) {
      std::string_view step = must(r.next(), "unpack");
      if (step.empty()) break;
      out.append(step);
    }
    return out;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

std::map<std::string, double>& mean_seconds() {
  static std::map<std::string, double> m;
  return m;
}

// Times each iteration of `body` by wall clock and sets bytes, MB_per_s and the ratios to the
// named references.
template <class Body>
void timed(benchmark::State& state, const char* name, std::size_t bytes, std::vector<const char*> refs, Body body) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    body();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  mean_seconds()[name] = mean;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / mean;
  for (const char* ref : refs) {
    auto it = mean_seconds().find(ref);
    if (it != mean_seconds().end()) state.counters[std::string("x_") + ref] = mean / it->second;
  }
}

std::string gzip6(std::string_view in) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string gunzip(std::string_view in, std::size_t size) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) std::abort();
  std::string out(size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
  return out;
}

// --- References, on the same texts ----------------------------------------------------------

void BM_Ref_Gzip6(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t gz = 0;
  timed(state, "gzip6", f.compact.size(), {}, [&] { gz = gzip6(f.compact).size(); });
  state.counters["gz_bytes"] = static_cast<double>(gz);
  state.SetLabel("deflate -6 of the compact text");
}
BENCHMARK(BM_Ref_Gzip6)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Ref_Gunzip(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::string gz = gzip6(f.compact);
  timed(state, "gunzip", f.compact.size(), {}, [&] { benchmark::DoNotOptimize(gunzip(gz, f.compact.size())); });
  state.SetLabel("inflate to the compact text");
}
BENCHMARK(BM_Ref_Gunzip)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Ref_JsonDump(benchmark::State& state) {
  const Fixture& f = fixture();
  const bool compact = state.range(0) != 0;
  const std::string& text = compact ? f.compact : f.plain;
  auto dump = [&] { return compact ? f.tree.dump() : f.tree.dump(2); };
  if (dump() != text) {
    state.SkipWithError("the dumped tree is not the text the writer wrote: the reference would not be like for like");
    return;
  }
  timed(state, compact ? "dump_compact" : "dump", text.size(), {}, [&] { benchmark::DoNotOptimize(dump()); });
  state.SetLabel(compact ? "nlohmann dump() of the file's record, as the compressed file's text"
                         : "nlohmann dump(2) of the file's record, as the plain file");
}
BENCHMARK(BM_Ref_JsonDump)->ArgName("compact")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Ref_JsonParse(benchmark::State& state) {
  const Fixture& f = fixture();
  const bool compact = state.range(0) != 0;
  const std::string& text = compact ? f.compact : f.plain;
  timed(state, compact ? "parse_compact" : "parse", text.size(), {},
        [&] { benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text)); });
  state.SetLabel(compact ? "nlohmann parse of the compressed file's text" : "nlohmann parse of the plain file");
}
BENCHMARK(BM_Ref_JsonParse)->ArgName("compact")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// --- Our save and open ------------------------------------------------------------------------

void text_counters(benchmark::State& state, const Fixture& f) {
  const double text = static_cast<double>(f.compressed_text);
  state.counters["text_bytes"] = text;
  state.counters["text_MB_per_s"] = state.counters["MB_per_s"] * text / state.counters["bytes"];
}

void BM_Save(benchmark::State& state) {
  const Fixture& f = fixture();
  const bool compress = state.range(0) != 0;
  timed(state, compress ? "save_gz" : "save", compress ? f.compressed.size() : f.plain.size(),
        compress ? std::vector<const char*>{"gzip6", "dump_compact"} : std::vector<const char*>{"dump"},
        [&] { benchmark::DoNotOptimize(f.encoded(compress)); });
  if (compress) text_counters(state, f);
}
BENCHMARK(BM_Save)->ArgName("compressed")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  const Fixture& f = fixture();
  const bool compress = state.range(0) != 0;
  const std::string& bytes = compress ? f.compressed : f.plain;
  timed(state, compress ? "open_gz" : "open", bytes.size(),
        compress ? std::vector<const char*>{"gunzip", "parse_compact"} : std::vector<const char*>{"parse"},
        [&] { benchmark::DoNotOptimize(must(format::decode(bytes), "decode")); });
  if (compress) text_counters(state, f);
}
BENCHMARK(BM_Open)->ArgName("compressed")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
