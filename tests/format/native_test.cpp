// The native file: round trips in every form, the blob section, the legacy versions and the
// writer's and reader's messages and limits.
#include <gtest/gtest.h>

#include "format/gzip.h"
#include "format/native.h"
#include "format_test_util.h"

using namespace pellix;
using namespace pellix::format;
using test::kMarker;

namespace {

// Only version, compression and limits are set; every other option keeps its EncodeOptions
// default.
Result<Encoded> write(const doc::Document& d, std::int64_t version, bool compress, Limits limits = {}) {
  EncodeOptions o;
  o.version = version;
  o.compress = compress;
  o.limits = limits;
  return encode(d, o);
}

// Walks from layer 0 to its first child (a group), then to that group's first child (a path), then
// to the first subpath's anchors. With outer_tags the kind is an object whose single key names the
// type, so its body is the first value; otherwise the kind holds a `type` field itself.
const Json& first_path_anchors(const Json& document, bool outer_tags) {
  auto kind = [&](const Json& node) -> const Json& {
    const Json& k = node["kind"];
    return outer_tags ? k.begin().value() : k;
  };
  const Json& layer = document["layers"][0];
  const Json& group = kind(layer)["children"][0];
  const Json& path = kind(group)["children"][0];
  return kind(path)["path"]["subpaths"][0]["anchors"];
}

}  // namespace

TEST(NativeFile, EveryVersionAndFormReadsBackTheSameDocument) {
  auto d = test::document(test::rich_document());
  ASSERT_TRUE(d);
  const std::string want = test::wire(*d);
  for (int version = 1; version <= 4; ++version)
    for (bool compress : {false, true}) {
      // Compression exists only from version 3, so versions 1 and 2 are tried plain only: six
      // encodings in all, each expected to read back as the same wire text.
      if (compress && version < 3) continue;
      SCOPED_TRACE("version " + std::to_string(version) + (compress ? " compressed" : " plain"));
      auto file = write(*d, version, compress);
      ASSERT_TRUE(file.ok()) << file.error().message;
      EXPECT_EQ(is_gzip(file->bytes), compress);
      auto back = decode(file->bytes);
      ASSERT_TRUE(back.ok()) << back.error().message;
      EXPECT_EQ(test::wire(*back->doc), want);
      // `next_id` 40 from the sample must survive every version and form.
      EXPECT_EQ(back->doc->next_id, 40u);
      EXPECT_EQ(back->version, version);
      // Versions 3 and up carry the newer format name in their header, and versions 1 and 2 carry
      // the older one.
      EXPECT_EQ(back->format, version >= 3 ? "figuresmith" : "pictorium");
      EXPECT_EQ(back->compressed, compress);
      // decode_header reads only the header and must agree with the full decode.
      auto header = decode_header(file->bytes);
      ASSERT_TRUE(header.ok()) << header.error().message;
      EXPECT_EQ(header->format, back->format);
      EXPECT_EQ(header->version, version);
    }
}

TEST(NativeFile, LongCompressedTextsAreMeasuredBeforeTheyAreKept) {
  auto d = test::document(test::rich_document());
  auto file = write(*d, 4, true);
  ASSERT_TRUE(file.ok());
  const std::string want = test::wire(*d);
  // Limits that put the text in the measuring path, and one that keeps it in one pass.
  for (std::uint64_t kept : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{1} << 20}) {
    // Limits of 0 and 100 bytes are below the size of the sample's unpacked text, while 1 MiB is
    // above it, so both reading paths must produce the same wire text.
    Limits limits;
    limits.one_pass_text = kept;
    auto back = decode(file->bytes, limits);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(test::wire(*back->doc), want);
  }
}

TEST(NativeFile, TopLevelKeysComeInTheirOrderAndPlainFilesAreIndented) {
  auto d = test::document(test::rich_document());
  auto plain = write(*d, 4, false);
  ASSERT_TRUE(plain.ok());
  // Plain files are pretty-printed with a two-space indent and compressed content is compact. Both
  // put format, version, generator and document first, in that order.
  const std::string plain_start =
      "{\n  \"format\": \"figuresmith\",\n  \"version\": 4,\n  \"generator\": \"Pellix Vector 0.18.0\",\n  \"document\": {\n";
  EXPECT_EQ(plain->bytes.substr(0, plain_start.size()), plain_start);
  auto gz = write(*d, 4, true);
  ASSERT_TRUE(gz.ok());
  // The compressed content is unpacked with zlib directly to see its exact bytes.
  std::string content = test::gunzip(gz->bytes);
  const std::string start = R"({"format":"figuresmith","version":4,"generator":"Pellix Vector 0.18.0","document":{)";
  EXPECT_EQ(content.substr(0, start.size()), start);
}

TEST(NativeFile, TheBlobSectionHoldsEachImageOnceAfterTheMarker) {
  Json src = test::rich_document();
  auto d = test::document(src);
  auto gz = write(*d, 4, true);
  ASSERT_TRUE(gz.ok());
  const std::string content = test::gunzip(gz->bytes);
  const std::size_t marker = content.find(kMarker);
  ASSERT_NE(marker, std::string::npos);
  // The marker must follow the JSON's closing brace directly, with no whitespace between.
  EXPECT_EQ(content[marker - 1], '}');
  Json top = Json::parse(content.substr(0, marker));
  const std::string section = content.substr(marker + kMarker.size());
  std::uint64_t total = 0;
  for (auto& [key, rec] : top["document"]["images"].items()) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(rec.contains("data"));
    EXPECT_EQ(rec.begin().key(), "mime");
    // In compressed content each image keeps `mime` as its first key and swaps `data` for a `blob`
    // pair of offset and length into the section.
    const std::uint64_t offset = rec["blob"][0], length = rec["blob"][1];
    EXPECT_EQ(section.substr(offset, length), *base64::decode(src["images"][key]["data"].get<std::string>()));
    total += length;
  }
  EXPECT_EQ(total, section.size());  // one after another, nothing between
  // With keys in sorted order, `empty` adds no bytes and `photo` takes 3008, so `scan` starts at
  // 3008 and runs 20002 bytes; `proxy` stays after `blob`.
  EXPECT_EQ(top["document"]["images"]["scan"].dump(), R"({"mime":"image/bmp","blob":[3008,20002],"proxy":true})");
  // The PNG went in at level 0, so its bytes stand in the file as they are; the BMP was compressed.
  const std::string png = *base64::decode(src["images"]["photo"]["data"].get<std::string>());
  // The random PNG bytes stand verbatim in the gzip output and the BMP's first 64 bytes do not.
  // The whole file staying within 2000 bytes of the PNG's size is possible only because the
  // repeating BMP shrank.
  const std::string bmp = *base64::decode(src["images"]["scan"]["data"].get<std::string>());
  EXPECT_NE(gz->bytes.find(png), std::string::npos);
  EXPECT_EQ(gz->bytes.find(bmp.substr(0, 64)), std::string::npos);
  EXPECT_LT(gz->bytes.size(), png.size() + 2000);

  // Without images the JSON ends the content; a plain file keeps the images as Base64.
  src.erase("images");
  // The sample with `images` removed still parses as a document.
  auto bare = write(*test::document(src), 4, true);
  ASSERT_TRUE(bare.ok());
  const std::string bare_content = test::gunzip(bare->bytes);
  EXPECT_EQ(bare_content.find("FSBLOBS"), std::string::npos);
  EXPECT_EQ(bare_content.back(), '}');
  auto plain = write(*d, 4, false);
  // The plain record matches the source exactly, including `proxy`.
  EXPECT_EQ(Json::parse(plain->bytes)["document"]["images"]["scan"], test::rich_document()["images"]["scan"]);
}

TEST(NativeFile, OlderVersionsUseTheirOwnRepresentation) {
  auto d = test::document(test::rich_document());
  auto v3 = write(*d, 3, true);
  auto v2 = write(*d, 2, false);
  auto v1 = write(*d, 1, false);
  ASSERT_TRUE(v3.ok() && v2.ok() && v1.ok());
  // Version 3 content is cut at the marker before parsing, because its images follow in a blob
  // section.
  Json j3 = Json::parse(test::gunzip(v3->bytes).substr(0, test::gunzip(v3->bytes).find(kMarker)));
  Json j2 = Json::parse(v2->bytes), j1 = Json::parse(v1->bytes);
  EXPECT_EQ(j3["format"], "figuresmith");
  EXPECT_EQ(j2["format"], "pictorium");
  EXPECT_EQ(j1["format"], "pictorium");
  // Version 3 fills missing handles from the anchor's point, so the first anchor gains `in` and
  // `out` of [0,0].
  EXPECT_EQ(first_path_anchors(j3["document"], false)[0].dump(), R"({"p":[0.0,0.0],"in":[0.0,0.0],"out":[0.0,0.0]})");
  // The third anchor's `in` is filled from `p`, while its `out` keeps the null coordinate as
  // given.
  EXPECT_EQ(first_path_anchors(j3["document"], false)[2].dump(), R"({"p":[3.0,4.0],"in":[3.0,4.0],"out":[null,1.0]})");
  // Versions 1 and 2 write points as objects with x and y.
  EXPECT_EQ(first_path_anchors(j2["document"], false)[1].dump(),
            R"({"p":{"x":10.0,"y":0.0},"in":{"x":5.0,"y":-5.0},"out":{"x":15.0,"y":5.0},"kind":"Smooth"})");
  EXPECT_EQ(j2["document"]["ruler_origin"].dump(), R"({"x":10.5,"y":-3.0})");
  EXPECT_EQ(j2["document"]["artboard_ruler_origins"].dump(), R"({"1":{"x":1.0,"y":2.0}})");
  EXPECT_EQ(j2["document"]["symbols"], test::rich_document()["symbols"]);  // records of later features as they are
  // Version 1 tags a kind with an outer key naming its type instead of a `type` field.
  EXPECT_EQ(j1["document"]["layers"][1]["kind"].dump(),
            R"({"layer":{"color":{"Preset":0},"template":true,"printable":false,"children":[]}})");
  EXPECT_EQ(first_path_anchors(j1["document"], true)[0].dump(), R"({"p":{"x":0.0,"y":0.0},"in":{"x":0.0,"y":0.0},"out":{"x":0.0,"y":0.0}})");
}

// Records kept as read may hold an older version's shapes in a current file; they read the same
// before and after a save in an older version.
TEST(NativeFile, OlderShapesInACurrentFileSurviveASaveInAnOlderVersion) {
  // The document mixes shapes: an artboard origin as an x/y object, a live line with one point in
  // each form, and a live path carrying an extra field.
  Json doc = Json::parse(R"({"version":1,"title":"Old shapes","units":"Points","ruler_origin":[0.0,0.0],
 "rulers":"global","artboard_ruler_origins":{"1":{"x":1.0,"y":2.0}},"color_mode":"Rgb","artboards":[],
 "layers":[{"id":1,"name":"L","kind":{"type":"layer","color":{"Preset":2},"template":false,"printable":true,"children":[
   {"id":2,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"line","a":{"x":0.0,"y":0.0},"b":[10.0,0.0]}}},
   {"id":3,"kind":{"type":"path","path":{"subpaths":[]},"live":{"shape":"path","base":{"subpaths":[{"anchors":[
     {"p":[1.0,1.0],"in":[1.0,1.0]}]}]},"extra":1}}}]}}],"next_id":4})");
  // Wrapping it as a version 4 file makes these records read as a current file's.
  Json top = Json::object({{"format", "figuresmith"}, {"version", 4}, {"document", doc}});
  auto read = decode(top.dump());
  ASSERT_TRUE(read.ok()) << read.error().message;
  const std::string want = test::wire(*read->doc);
  // Each older version must write them so that reading back gives the wire text of the first read.
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    auto file = write(*read->doc, version, false);
    ASSERT_TRUE(file.ok()) << file.error().message;
    auto back = decode(file->bytes);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(test::wire(*back->doc), want);
  }
}

TEST(NativeFile, WriterMessages) {
  auto d = test::document(test::rich_document());
  // Each case holds version, compress, preview, pdf_compatible and the exact message expected.
  const std::tuple<std::int64_t, bool, bool, bool, const char*> cases[] = {
      {5, false, false, false, "can't save version 5: Pellix Vector writes versions 1 to 4"},
      {0, false, false, false, "can't save version 0: Pellix Vector writes versions 1 to 4"},
      {2, true, false, false, "version 2 files can't be compressed: only version 3 and later open compressed files"},
      {1, true, false, false, "version 1 files can't be compressed: only version 3 and later open compressed files"},
      {4, true, true, false, "a preview picture needs the renderer, which is not built yet: save with `preview` off"},
      {4, false, false, true,
       "a PDF-compatible file needs the PDF writer, which is not built yet: save with `pdfCompatible` off"},
  };
  for (auto [version, compress, preview, pdf, message] : cases) {
    EncodeOptions o;
    o.version = version;
    o.compress = compress;
    o.preview = preview;
    o.pdf_compatible = pdf;
    auto r = encode(*d, o);
    ASSERT_FALSE(r.ok()) << message;
    EXPECT_EQ(r.error().message, message);
  }
  Json bad = test::rich_document();
  // document_from_json accepts this text; the encoder refuses it and names the image key.
  bad["images"]["photo"]["data"] = "not base64!";
  auto r = write(*test::document(bad), 4, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid image data for `photo`");
}

TEST(NativeFile, CompressedSavesAreHeldToTheirSizeLimits) {
  Limits small;
  // kMiB serves as a 1 MiB limit for the document text, for one written image and for all images
  // together.
  small.document = small.image_write = small.images = kMiB;
  // 1.5 MiB is over each 1 MiB limit, and the messages round it to 2 MB.
  const std::string over = std::string(1536 * 1024, 'x');
  const std::string part = std::string(800 * 1024, 'y');
  Json big_text = test::rich_document(), big_image = big_text, two_images = big_text;
  big_text["unknown"]["text"] = over;
  big_image["images"]["photo"]["data"] = base64::encode(over);
  // Two images of 800 KiB each fit the per-image limit but total 1.6 MiB, which breaks the
  // all-images limit and is reported as 2 MB.
  two_images["images"]["photo"]["data"] = base64::encode(part);
  two_images["images"]["scan"]["data"] = base64::encode(part);
  const std::pair<Json*, const char*> cases[] = {
      {&big_text, "2 MB of document, at most 1 MB"},
      {&big_image, "an image of 2 MB, at most 1 MB"},
      {&two_images, "2 MB of images, at most 1 MB"},
  };
  for (auto [doc, what] : cases) {
    auto d = test::document(*doc);
    auto r = write(*d, 4, true, small);
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error().message,
              std::string("the document is too large to save compressed (") + what + "): save it with Use Compression off");
    EXPECT_TRUE(write(*d, 4, false, small).ok());  // the limits are for compressed saves
  }
}
