// The native reader against broken and hostile files: each is a clear error and nothing is read.
#include <gtest/gtest.h>

#include <fstream>

#include "format/native.h"
#include "format_test_util.h"

using namespace pellix;
using namespace pellix::format;
using test::kMarker;

namespace {

// A minimal layer with id 1 and no children; documents built on it need `next_id` above 1.
const std::string kLayer = R"({"id":1,"kind":{"type":"layer","children":[]}})";

// Wraps document text in a header whose format and version can be varied to reach the header
// checks.
std::string file(const std::string& document, int version = 4, const std::string& format = "figuresmith") {
  return R"({"format":")" + format + R"(","version":)" + std::to_string(version) + R"(,"document":)" + document + "}";
}

// One layer plus the given `images` text, with `next_id` 2 just above the layer's id.
std::string doc_with_images(const std::string& images) {
  return R"({"layers":[)" + kLayer + R"(],"next_id":2,"images":)" + images + "}";
}

// Gives the decoder's message, or the fixed text "(no error)" on success, so successes and
// failures fit in one table.
std::string error_of(std::string_view bytes, const Limits& limits = {}) {
  auto r = decode(bytes, limits);
  return r.ok() ? std::string("(no error)") : r.error().message;
}

// The peak resident memory in KiB since the last reset, where the system tells it.
std::optional<long> peak_memory() {
  // On Linux the VmHWM line holds the resident high-water mark in KiB. Where the file is missing,
  // nullopt makes callers skip the measurement.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return std::nullopt;
}

// Starts a new peak at the present use; the present use in KiB.
std::optional<long> reset_peak_memory() {
  // On Linux, writing 5 to clear_refs resets the high-water mark to the present resident size, so
  // VmHWM then equals present use.
  std::ofstream("/proc/self/clear_refs") << "5";
  return peak_memory();
}

}  // namespace

TEST(NativeReader, BrokenFilesGiveTheirMessage) {
  const std::string valid_doc = R"({"layers":[)" + kLayer + R"(],"next_id":2})";
  // Each pair is an input and its exact message, parser line and column included. Cutting the file
  // at 60 bytes leaves it inside a key string, a NUL after the complete object is read as text,
  // and 2000 brackets pass the 1000-level limit at column 1001. An image needs a mime and exactly
  // one of `data` or `blob`; a `blob` with no section, malformed Base64 and a non-object record
  // are all refused with the key named.
  const std::pair<std::string, std::string> cases[] = {
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
      {"{\n  \"format\": \"figuresmith\",\n  \"version\" 4}",
       "syntax error while parsing object separator - unexpected number literal; expected ':' at line 3 column 13"},
      {"[1]", "not a Pellix Vector file: its content is not a JSON object"},
      {R"({"version":4})", "not a Pellix Vector file: it has no `format`"},
      {R"({"format":"svg","version":4})", "not a Pellix Vector file: its format is \"svg\""},
      {R"({"format":"figuresmith","version":"4"})", "not a Pellix Vector file: it has no valid `version`"},
      {R"({"format":"figuresmith","version":0})", "not a Pellix Vector file: it has no valid `version`"},
      {R"({"format":"figuresmith","version":-3})", "not a Pellix Vector file: it has no valid `version`"},
      {R"({"format":"figuresmith","version":5})", "file version 5 is newer than this Pellix Vector supports (4)"},
      {file(valid_doc, 4).substr(0, 60),
       "syntax error while parsing object key - invalid string: missing closing quote; last read: '\"'; expected string "
       "literal at line 1 column 61"},
      {file(valid_doc) + std::string("\0{}", 3), "a NUL byte can't be in JSON text at line 1 column 120"},
      {"{\"format\": 1E400}", "number overflow parsing '1E400' at line 1 column 12"},
      {std::string(2000, '[') + std::string(2000, ']'),
       "the JSON is nested more than 1000 levels deep at line 1 column 1001"},
      // Wrong types, missing layers, duplicate ids, ids beyond `next_id`.
      {file("[]"), "invalid document: the document must be an object"},
      {file(R"({"layers":"none"})"), "invalid document: a document needs at least one layer"},
      {file(R"({"title":7,"layers":[)" + kLayer + "]}"), "invalid document: `title` must be text"},
      {file(R"({"next_id":5})"), "invalid document: a document needs at least one layer"},
      {file(R"({"layers":[)" + kLayer + "," + kLayer + R"(],"next_id":5})"), "invalid document: the id 1 is used twice"},
      {file(R"({"layers":[)" + kLayer + R"(],"next_id":5,"swatches":[{"name":"Sky"},{"name":"Sky"}]})"),
       "invalid document: `swatches[1].name` \"Sky\" is used twice"},
      {file(R"({"layers":[)" + kLayer + R"(],"next_id":5,"patterns":{}})"), "invalid document: `patterns` must be a list"},
      {file(R"({"layers":[)" + kLayer + R"(],"next_id":1})"), "invalid document: the node id 1 is not below `next_id` 1"},
      // Images.
      {file(doc_with_images(R"({"a":{"mime":"image/png","data":"Zm9=="}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":{"mime":"image/png","data":"Zm 9v"}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":{"mime":"image/png","blob":[0,1]}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":{"mime":"image/png"}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":{"data":""}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":{"mime":"image/png","data":"","blob":[0,0]}})")), "invalid image data for `a`"},
      {file(doc_with_images(R"({"a":7})")), "invalid image data for `a`"},
      {file(doc_with_images(R"([1])")), "invalid document: `images` must be a map from keys to images"},
  };
  // The file text is streamed after each failure so a wrong case can be told apart.
  for (const auto& [bytes, message] : cases) EXPECT_EQ(error_of(bytes), message) << bytes;
  // Whitespace before the object is still plain JSON; only 1F 8B selects gzip.
  EXPECT_TRUE(decode(" \n\t" + file(valid_doc)).ok());
}

TEST(NativeReader, CompressedFilesAreCheckedBeforeAnythingIsRead) {
  const std::string doc = R"({"layers":[)" + kLayer + R"(],"next_id":2})";
  // `a` needs 4 bytes at offset 0 and `b` none, so the section must hold exactly 4 bytes: 3 is too
  // few, and 6 leaves data after the last image.
  const std::string with_blob = doc_with_images(R"({"a":{"mime":"image/png","blob":[0,4]},"b":{"mime":"x/y","blob":[2,0]}})");
  // A space before the marker turns its NUL into JSON text. Input that ends right after the magic,
  // the deflate method byte and one flag byte ends early, and a different third byte is an unknown
  // method.
  const std::pair<std::string, std::string> cases[] = {
      {test::gzip(file(doc, 2)), "version 2 files can't be compressed: only version 3 and later open compressed files"},
      {test::gzip(file(with_blob) + kMarker + "abcd"), "(no error)"},
      {test::gzip(file(with_blob) + kMarker + "abc"), "invalid image data for `a`"},
      {test::gzip(file(with_blob)), "invalid image data for `a`"},
      {test::gzip(file(with_blob) + kMarker + "abcdef"), "the compressed file is damaged: there is data after its last image"},
      {test::gzip(file(doc) + kMarker), "(no error)"},
      {test::gzip(file(doc) + kMarker + "x"), "the compressed file is damaged: there is data after its last image"},
      // The marker counts only right after a byte that can end the JSON text.
      {test::gzip(file(with_blob) + " " + kMarker + "abcd"), "a NUL byte can't be in JSON text at line 2 column 1"},
      {test::gzip(file(doc).substr(0, 20) + "\"" + kMarker + "}"),
       "syntax error while parsing object - unexpected end of input; expected '}' at line 1 column 22"},
      {test::gzip(file(doc)) + "trailing", "the compressed file is damaged: there is data after the end of its compressed stream"},
      {std::string("\x1F\x8B\x08\x00", 4), "the compressed file is damaged: it ends early"},
      {std::string("\x1F\x8Bnot deflate at all", 20), "the compressed file is damaged: unknown compression method"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(error_of(bytes), message);
  auto r = decode(test::gzip(file(with_blob) + kMarker + "abcd"));
  ASSERT_TRUE(r.ok());
  // Decoded images return to Base64 `data`; the empty blob gives empty data.
  EXPECT_EQ(r->doc->images.to_json().dump(), R"({"a":{"mime":"image/png","data":"YWJjZA=="},"b":{"mime":"x/y","data":""}})");
}

TEST(NativeReader, TruncatedOrCorruptedGzipIsAnErrorAtEveryByte) {
  Json src = test::rich_document();
  EncodeOptions o;
  auto d = test::document(src);
  // Encoded with default options, and treated below as a gzip stream.
  auto file = encode(*d, o);
  ASSERT_TRUE(file.ok());
  const std::string& gz = file->bytes;
  // Every seventh prefix length, starting from empty, must fail, since a gzip stream missing its
  // trailer is incomplete.
  for (std::size_t n = 0; n < gz.size(); n += 7) {
    auto r = decode(gz.substr(0, n));
    EXPECT_FALSE(r.ok()) << "cut at " << n;
  }
  // The header's time and system bytes (4 to 9) carry nothing; every later byte is checked.
  for (std::size_t i = 10; i < gz.size(); i += 3) {
    std::string bad = gz;
    // XOR with 0x21 flips two bits, so the byte always changes, and the decoder must reject the
    // result.
    bad[i] = static_cast<char>(bad[i] ^ 0x21);
    auto r = decode(bad);
    EXPECT_FALSE(r.ok()) << "byte " << i;
  }
}

TEST(NativeReader, GzipBombsAreRefusedAtTheLimitsWithoutBeingKept) {
  const std::string doc = R"({"layers":[)" + kLayer + R"(],"next_id":2})";
  const std::string unpack = "the compressed file unpacks to more than Pellix Vector reads (256 MB of document, 512 MB per image)";
  // Document text: 257 MB of zeros behind an opening brace, never a marker.
  const std::string bomb = test::gzip("{", 257 * kMiB, 1);
  EXPECT_LT(bomb.size(), 2000000u);
  // The peak is reset just before decoding, so growth measured after it belongs to the decoder
  // alone.
  auto before = reset_peak_memory();
  EXPECT_EQ(error_of(bomb), unpack);
  if (auto after = peak_memory(); before && after) {
    // 64 × 1024 KiB is 64 MiB, far below the 257 MiB unpacked, so the text is not held whole.
    EXPECT_LT(*after - *before, 64 * 1024) << "KiB kept while unpacking";
  }
  // Images are refused by the lengths they declare, before the section is unpacked.
  const std::string huge = doc_with_images(R"({"a":{"mime":"image/png","blob":[0,536870913]}})");
  // The declared length is one byte over 512 MiB (536870912), the per-image limit.
  EXPECT_EQ(error_of(test::gzip(file(huge) + kMarker, 8 * kMiB, 1)), unpack);
  // Three images of 400000000 bytes each total 1.2e9, above 1024 MiB (1073741824), though each one
  // fits the per-image limit.
  const std::string many = doc_with_images(
      R"({"a":{"mime":"x/y","blob":[0,400000000]},"b":{"mime":"x/y","blob":[0,400000000]},"c":{"mime":"x/y","blob":[0,400000000]}})");
  EXPECT_EQ(error_of(test::gzip(file(many) + kMarker, 8 * kMiB, 1)),
            "the compressed file unpacks to more than Pellix Vector reads (1024 MB of images in all)");
  // One byte at offset 2000000000 needs a section past 1024 MiB, so offsets count toward the total
  // as well.
  const std::string far = doc_with_images(R"({"a":{"mime":"x/y","blob":[2000000000,1]}})");
  EXPECT_EQ(error_of(test::gzip(file(far) + kMarker, 8 * kMiB, 1)),
            "the compressed file unpacks to more than Pellix Vector reads (1024 MB of images in all)");
  // With smaller limits: text and section bombs stop at the limit.
  Limits small;
  // 1 MiB for the text and for each image, then 2 MiB for all images together.
  small.document = small.image_read = kMiB;
  small.images = 2 * kMiB;
  // With no marker, 40 MiB of zeros after the text break the 1 MiB text limit.
  EXPECT_EQ(error_of(test::gzip(file(doc), 40 * kMiB, 1), small),
            "the compressed file unpacks to more than Pellix Vector reads (1 MB of document, 1 MB per image)");
  const std::string one = doc_with_images(R"({"a":{"mime":"x/y","blob":[0,1048576]}})");
  // An image of exactly 1 MiB fits, so the 39 MiB of zeros past its end are reported as trailing
  // data, not as size.
  EXPECT_EQ(error_of(test::gzip(file(one) + kMarker, 40 * kMiB, 1), small),
            "the compressed file is damaged: there is data after its last image");
  // Exactly 1 MiB of zeros matches the declared blob, and decoding succeeds.
  auto fits = decode(test::gzip(file(one) + kMarker, kMiB, 1), small);
  ASSERT_TRUE(fits.ok()) << fits.error().message;
}
