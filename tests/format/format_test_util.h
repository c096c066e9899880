/*
 * Builds inputs for the native file tests and checks their output. It parses documents from wire
 * JSON and makes seeded random bytes, a rich sample document with embedded images, and gzip
 * streams written and unpacked through zlib. It also holds the blob-section marker and a folder
 * per test. The sample document and the gzip writer feed the encoder and decoder under test, while
 * gunzip and TempDir let a test look at exactly what was written. Failures are reported as
 * non-fatal gtest expectations, so a caller must itself check results such as a null document.
 */
#pragma once
// Helpers shared by the native file tests: documents, raw gzip streams and temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "doc/wire.h"
#include "format/base64.h"

namespace pellix::test {

// Parses wire JSON into a document. On failure it records a non-fatal failure with the parser's
// message and returns null, so callers must assert on the pointer before dereferencing it.
inline std::shared_ptr<doc::Document> document(const Json& j) {
  auto d = doc::document_from_json(j);
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
  return d.ok() ? *d : nullptr;
}

// Compact wire JSON gives tests one string to compare documents by: two documents read from
// different files are treated as equal when these strings match.
inline std::string wire(const doc::Document& d) { return doc::document_to_json(d).dump(); }

// The seeded Mersenne Twister makes the same seed yield the same bytes on every run. Each byte is
// the low eight bits of one draw, so it covers 0 to 255, and such bytes barely shrink under
// deflate.
inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// A document with a little of everything the file must keep, and images of both kinds.
inline Json rich_document() {
  // An anchor whose `out` handle has a null coordinate sits beside fully given anchors. `unknown`
  // holds nested lists and objects that round-trip tests expect back unchanged, and `next_id` 40
  // is above every id used.
  Json j = Json::parse(R"({"version":1,"title":"Rich","units":"Millimeters","ruler_origin":[10.5,-3.0],
 "rulers":"artboard","artboard_ruler_origins":{"1":[1.0,2.0]},"color_mode":"Cmyk",
 "artboards":[{"id":1,"name":"A","locked":true,"x":0.0,"y":0.0,"width":100.0,"height":50.0}],
 "layers":[{"id":1,"name":"L","kind":{"type":"layer","color":{"Preset":2},"template":false,"printable":true,"children":[
   {"id":2,"kind":{"type":"group","children":[
     {"id":3,"kind":{"type":"path","path":{"subpaths":[{"anchors":[{"p":[0.0,0.0]},
        {"p":[10.0,0.0],"in":[5.0,-5.0],"out":[15.0,5.0],"kind":"Smooth"},{"p":[3.0,4.0],"out":[null,1.0]}],"closed":true}]},
      "live":{"shape":"line","a":[0.0,0.0],"b":[10.0,0.0]}}},
     {"id":4,"kind":{"type":"compound","children":[{"id":5,"kind":{"type":"path","path":{"subpaths":[]}}}]}}],
    "clip":false}},
   {"id":7,"kind":{"type":"envelope","content":[{"id":8,"kind":{"type":"path","path":{"subpaths":[]}}}],"kind":{"warp":{"style":"arc"}}}},
   {"id":9,"kind":{"type":"image","key":"photo","width":2,"height":3}}]}},
  {"id":10,"kind":{"type":"layer","color":{"Preset":0},"template":true,"printable":false,"children":[]}}],
 "swatches":[{"name":"None"}],"symbols":[{"name":"S","art":{"p":[1,2]}}],"raster_effects_ppi":300.0,
 "next_id":40,"unknown":{"future":[1,{"x":1,"y":2}],"deep":{"a":[[]]}},
 "metadata":{"author":"A","created":"2020-01-01T00:00:00Z"}})");
  // The 8-byte signature plus 3000 random bytes gives 3008 bytes that deflate can't shrink; the
  // blob offsets in the section test depend on this length.
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + random_bytes(3000, 1);
  // The string grows from 2 bytes in steps of 8 until it reaches at least 20000, ending at 2 +
  // 8·2500 = 20002 bytes, the length the section test expects; its repeating pattern compresses
  // well.
  std::string bmp = "BM";
  while (bmp.size() < 20000) bmp += "abcdefgh";
  // Images are stored as Base64 text. `empty` has zero bytes and so yields a zero-length blob, and
  // `scan` carries an extra `proxy` field that must survive.
  j["images"] = {{"photo", {{"mime", "image/png"}, {"data", format::base64::encode(png)}}},
                 {"scan", {{"mime", "image/bmp"}, {"data", format::base64::encode(bmp)}, {"proxy", true}}},
                 {"empty", {{"mime", "image/png"}, {"data", ""}}}};
  return j;
}

// Gzip of `content`, then `zeros` zero bytes, streamed through deflate in 64 KiB pieces.
inline std::string gzip(std::string_view content, std::uint64_t zeros = 0, int level = 6) {
  z_stream z{};
  // Window bits 15 + 16 make deflate write a gzip header and trailer instead of a zlib wrapper.
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  // The static 64 KiB of zeros serves both as the piece size and as the source of the trailing
  // zeros, so runs of hundreds of MiB never sit in memory at once.
  static const std::string kZeros(64 * 1024, '\0');
  std::vector<unsigned char> buf(64 * 1024);
  // Feeds one piece of input, then drains the output. A buffer filled to the end means more output
  // may be pending, so the loop drains again.
  auto feed = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (std::size_t i = 0; i < content.size(); i += kZeros.size()) feed(content.substr(i, kZeros.size()), Z_NO_FLUSH);
  // Zeros go in 64 KiB steps; for example, 257 MiB is 4112 pieces of 65536 bytes.
  for (std::uint64_t left = zeros; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZeros.size()));
    feed(std::string_view(kZeros).substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  // Z_FINISH with no input flushes what deflate still holds and writes the gzip trailer.
  feed({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

inline std::string gunzip(std::string_view gz) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  std::vector<unsigned char> buf(64 * 1024);
  int r = Z_OK;
  // Loops while inflate makes progress and stops at Z_STREAM_END or any error. The expectation
  // after it fails the test on truncated or damaged input but still returns what was unpacked.
  while (r == Z_OK) {
    z.next_out = buf.data();
    z.avail_out = static_cast<uInt>(buf.size());
    r = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
  }
  inflateEnd(&z);
  EXPECT_EQ(r, Z_STREAM_END);
  return out;
}

// Ten bytes: a newline, a NUL, the tag letters and a NUL. The length is given explicitly because
// the embedded NUL would otherwise end the string after one byte. In compressed content it
// separates the JSON text from the blob section.
inline const std::string kMarker("\n\0FSBLOBS\0", 10);

// A fresh folder for one test, removed at the end.
struct TempDir {
  // Canonical absolute path of the folder; every helper resolves names relative to it.
  std::filesystem::path base;
  TempDir() {
    // The counter lets two TempDirs in one test get distinct names, and the pid keeps test
    // processes running at the same time apart.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto p = std::filesystem::temp_directory_path() /
             ("pellix-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
              std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Clears leftovers from an earlier run that used the same name before creating the folder.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    base = std::filesystem::canonical(p);
  }
  // Uses the error_code overload so a failed removal can't throw from the destructor.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  // Only builds the full path string for a name inside the folder; nothing is created.
  std::string operator/(const std::string& rel) const { return (base / rel).string(); }
  void write(const std::string& rel, std::string_view bytes) const {
    // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the bytes are flushed before a later read.
    std::ofstream(base / rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream f(base / rel, std::ios::binary);
    // Reads the whole file. A missing file gives an empty string, because the failed stream yields
    // no characters.
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(base)) out.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted to compare
    // deterministically.
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace pellix::test
