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
// Opening's memory: BM_OpenPeak opens a file in a fresh process (this program started again with
// --open-peak FILE) and reports that process's peak resident memory over what it held before it
// read the file (peak_MB, which counts the file's bytes), the document text's size (text_MB) and
// their ratio (x_text), with the open's own time (MB_per_s of text). Files: the 100,000-object
// document above, plain (indented) and compressed, and a document of 1,000,000 rectangles as a
// plain file of compact text (its text is past the 256 MB a compressed file may hold). By hand:
//   ./build/bin/native_bench --open-peak FILE
//
// Run: ./build/bin/native_bench   (about two minutes; the files go to $TMPDIR and are removed)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/wire.h"
#include "engine/executor.h"
#include "engine/session.h"
#include "format/file_io.h"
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

// --- Opening's peak memory, each open in a fresh process --------------------------------------

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The child's side: reads and opens the file, then prints "peak_kib base_kib text_bytes seconds".
int open_peak(const char* path) {
  const long base = peak_kib();
  auto bytes = must(format::read_file(path), "read the file");
  std::size_t text = bytes.size();
  if (format::is_gzip(bytes)) {
    format::GzipReader r(bytes);
    text = 0;
    for (std::string_view step; !(step = must(r.next(), "unpack")).empty();) text += step.size();
  }
  auto t0 = Clock::now();
  auto d = must(format::decode(bytes), "decode");
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const long peak = peak_kib();
  std::printf("%ld %ld %zu %.6f %zu\n", peak, base, text, seconds, d.doc->layers.size());
  return 0;
}

std::filesystem::path bench_dir() {
  const char* tmp = std::getenv("TMPDIR");
  auto dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("native_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path write_bench_file(const std::string& name, const std::string& bytes) {
  static const std::filesystem::path dir = bench_dir();
  auto path = dir / name;
  // The folder goes when the program ends; the files as soon as they have been measured.
  static const struct Cleanup {
    std::filesystem::path d;
    ~Cleanup() { std::filesystem::remove_all(d); }
  } cleanup{dir};
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The compact text of a document of `n` rectangles in one layer: the record of one drawn
// rectangle repeated under new ids, written as the writer writes it.
std::string rectangles_text(std::size_t n) {
  engine::Session s;
  must(engine::execute(s, "file.new", Json::object()), "file.new");
  Json r = must(engine::execute(s, "shape.rectangle", Json{{"x", 10.0}, {"y", 20.0}, {"width", 8.0}, {"height", 5.0}}),
                "shape.rectangle");
  const doc::Document& d = *s.active_document()->doc;
  const std::string one = doc::node_to_json(*d.find_ptr(r["id"].get<doc::NodeId>())).dump();
  format::EncodeOptions o;
  const std::string text = Fixture::unpacked(must(format::encode(d, o), "encode").bytes);
  const std::size_t at = text.find(one);
  const std::string id = "{\"id\":" + r["id"].dump();
  if (at == std::string::npos || one.rfind(id, 0) != 0) std::abort();
  const std::string record_tail = one.substr(id.size());
  const doc::NodeId first = d.next_id;
  std::string out = text.substr(0, at);
  out.reserve(n * (one.size() + 8) + text.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += "{\"id\":" + std::to_string(first + i) + record_tail;
  }
  std::string rest = text.substr(at + one.size());
  const std::string next = "\"next_id\":" + std::to_string(first);
  const std::size_t k = rest.find(next);
  if (k == std::string::npos) std::abort();
  rest.replace(k, next.size(), "\"next_id\":" + std::to_string(first + n));
  return out + rest;
}

void BM_OpenPeak(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::filesystem::path file = which == 0 ? write_bench_file("plain.figuresmith", fixture().plain)
                                     : which == 1 ? write_bench_file("compressed.figuresmith", fixture().compressed)
                                                  : write_bench_file("million.figuresmith", rectangles_text(1'000'000));
  const std::string command =
      "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --open-peak '" + file.string() + "'";
  long peak = 0, base = 0;
  std::size_t text = 0, layers = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::FILE* p = popen(command.c_str(), "r");
    if (!p || std::fscanf(p, "%ld %ld %zu %lf %zu", &peak, &base, &text, &seconds, &layers) != 5 || pclose(p) != 0 ||
        layers == 0) {
      std::filesystem::remove(file);
      state.SkipWithError("the open in a child process failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  const double peak_mb = static_cast<double>(peak - base) * 1024 / 1e6, text_mb = static_cast<double>(text) / 1e6;
  state.counters["peak_MB"] = peak_mb;
  state.counters["text_MB"] = text_mb;
  state.counters["x_text"] = peak_mb / text_mb;
  state.counters["MB_per_s"] = text_mb / seconds;
  state.SetLabel(which == 0   ? "100,000 objects, plain (indented)"
                 : which == 1 ? "100,000 objects, compressed"
                              : "1,000,000 rectangles, plain (compact)");
  std::filesystem::remove(file);
}
BENCHMARK(BM_OpenPeak)->ArgName("file")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open-peak") == 0) return open_peak(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
