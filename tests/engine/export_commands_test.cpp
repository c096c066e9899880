// document.export and document.exportSelection as PNG and JPEG: sizes, pixels, files and every
// refusal, on a document drawn with commands. Images are read back with the image decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <csetjmp>

#include "../format/format_test_util.h"
#include "format/base64.h"
#include "render/image_decode.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using test::err;
using test::ok;

// Two 100 × 50 pt artboards side by side, 20 pt apart: a red rectangle on the first at
// (10, 10)–(40, 30), a blue one on the second at (130, 20)–(170, 40); no strokes.
struct Drawing {
  test::TempDir dir;
  Session s;
  doc::NodeId red = 0, blue = 0;
  Drawing() {
    EXPECT_TRUE(s.files.add_write_root(dir.base.string()).ok());
    ok(s, "file.new", {{"width", 100}, {"height", 50}, {"artboards", 2}});
    red = fill(test::rect(s, 10, 10, 30, 20), "#ff0000");
    blue = fill(test::rect(s, 130, 20, 40, 20), "#0000ff");
    ok(s, "select.none");
  }
  doc::NodeId fill(doc::NodeId id, const std::string& color) {
    ok(s, "paint.setFill", {{"ids", {id}}, {"color", color}});
    ok(s, "paint.setStroke", {{"ids", {id}}, {"none", true}});
    return id;
  }
  Json run(const Json& params) { return ok(s, "document.export", params); }
};

std::string bytes_of(const Json& data) {
  auto b = format::base64::decode(data.get<std::string>());
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::string();
}

render::Image decode(const std::string& bytes) {
  auto img = render::decode_image(bytes, "image");
  EXPECT_TRUE(img.ok()) << (img.ok() ? "" : img.error().message);
  return img.ok() ? *img : render::Image();
}

// A big-endian number in the file.
std::uint32_t be(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | std::uint8_t(b[at + i]);
  return v;
}

// The pixels per metre of a PNG's pHYs chunk (0 when it has none).
std::uint32_t png_ppm(const std::string& b) {
  const std::size_t at = b.find("pHYs");
  return at == std::string::npos ? 0 : be(b, at + 4, 4);
}

using Rgba = std::array<std::uint8_t, 4>;

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tol = 0) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(got[i]) - int(want[i])) > tol)
      return ::testing::AssertionFailure() << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                                           << ", " << int(got[3]) << ")";
  return ::testing::AssertionSuccess();
}

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0}, kWhite{255, 255, 255, 255};

TEST(ExportCommands, ArtboardAtTwoResolutions) {
  Drawing d;
  // 72 ppi is one pixel per point; 144 ppi two. The red rectangle covers points 10..40 × 10..30.
  const struct {
    Json params;
    int w, h;
    std::uint32_t ppm;  // ppi / 0.0254, rounded
    std::vector<std::pair<std::array<int, 2>, Rgba>> pixels;
  } cases[] = {
      {{{"format", "png"}}, 100, 50, 2835, {{{10, 10}, kRed}, {{39, 29}, kRed}, {{40, 15}, kClear}, {{5, 5}, kClear}}},
      {{{"format", "png"}, {"ppi", 144}}, 200, 100, 5669,
       {{{20, 20}, kRed}, {{79, 59}, kRed}, {{80, 59}, kClear}, {{79, 60}, kClear}}},
      {{{"format", "png"}, {"scale", 0.5}}, 50, 25, 1417, {{{5, 5}, kRed}, {{19, 14}, kRed}, {{20, 10}, kClear}}},
      // ppi wins over scale.
      {{{"format", "png"}, {"scale", 3}, {"ppi", 144}}, 200, 100, 5669, {{{20, 20}, kRed}}},
  };
  for (const auto& c : cases) {
    Json out = d.run(c.params);
    EXPECT_EQ(out["format"], "png");
    EXPECT_EQ(out["warnings"], Json::array());
    EXPECT_FALSE(out.contains("files"));
    const std::string bytes = bytes_of(out["dataBase64"]);
    EXPECT_EQ(out["bytes"], bytes.size());
    EXPECT_EQ(png_ppm(bytes), c.ppm) << c.params;
    render::Image img = decode(bytes);
    ASSERT_EQ(img.width, c.w) << c.params;
    ASSERT_EQ(img.height, c.h);
    for (const auto& [xy, want] : c.pixels) EXPECT_TRUE(near(img.rgba(xy[0], xy[1]), want)) << c.params << " " << xy[0] << "," << xy[1];
  }
}

TEST(ExportCommands, AreaAndPixelSize) {
  Drawing d;
  const struct {
    Json params;
    int w, h;
    std::vector<std::pair<std::array<int, 2>, Rgba>> pixels;
  } cases[] = {
      // The rectangle (5, 5)–(25, 15) at 2 px/pt: pixel (12, 12) is the point (11, 11).
      {{{"rect", {5, 5, 20, 10}}, {"scale", 2}}, 40, 20, {{{12, 12}, kRed}, {{9, 9}, kClear}, {{10, 10}, kRed}}},
      // As wide as a PNG may be (drawn in tiles).
      {{{"rect", {0, 15, 32768, 1}}}, 32768, 1, {{{20, 0}, kRed}, {{32767, 0}, kClear}}},
      // A part pixel is a whole pixel.
      {{{"rect", {0, 0, 10.5, 3.2}}}, 11, 4, {}},
      // The pixel width wins over height, ppi and scale; the other side follows the area's shape.
      {{{"width", 300}, {"height", 7}, {"ppi", 600}, {"scale", 4}}, 300, 150, {{{30, 30}, kRed}, {{29, 29}, kClear}}},
      {{{"height", 25}}, 50, 25, {{{5, 5}, kRed}}},
      {{{"artboard", 1}}, 100, 50, {{{10, 20}, kBlue}, {{49, 39}, kBlue}, {{9, 25}, kClear}, {{10, 19}, kClear}}},
      // Without the artboards: the bounds of the visible art, (10, 10)–(170, 40).
      {{{"useArtboards", false}}, 160, 30, {{{0, 0}, kRed}, {{159, 29}, kBlue}, {{60, 5}, kClear}}},
  };
  for (const auto& c : cases) {
    Json params = c.params;
    params["format"] = "png";
    render::Image img = decode(bytes_of(d.run(params)["dataBase64"]));
    ASSERT_EQ(img.width, c.w) << c.params;
    ASSERT_EQ(img.height, c.h) << c.params;
    for (const auto& [xy, want] : c.pixels) EXPECT_TRUE(near(img.rgba(xy[0], xy[1]), want)) << c.params << " " << xy[0] << "," << xy[1];
  }
}

TEST(ExportCommands, SeveralArtboardsGoToAFileEach) {
  Drawing d;
  // Returned: named after the document and the artboards.
  for (const Json& params : {Json{{"format", "png"}, {"range", "1-2"}}, Json{{"format", "png"}, {"artboards", {0, 1}}},
                             Json{{"format", "png"}, {"useArtboards", true}}, Json{{"format", "png"}, {"range", "all"}}}) {
    Json out = d.run(params);
    ASSERT_EQ(out["files"].size(), 2u) << params;
    EXPECT_EQ(out["files"][0]["name"], "Untitled-1-Artboard 1.png");
    EXPECT_EQ(out["files"][1]["name"], "Untitled-1-Artboard 2.png");
    EXPECT_EQ(out["dataBase64"], out["files"][0]["dataBase64"]);
    const std::string second = bytes_of(out["files"][1]["dataBase64"]);
    EXPECT_EQ(out["bytes"], bytes_of(out["files"][0]["dataBase64"]).size() + second.size());
    EXPECT_TRUE(near(decode(second).rgba(20, 25), kBlue));
  }
  // `range` wins over the other two and keeps its order.
  Json out = d.run({{"format", "png"}, {"range", "2, 1"}, {"artboard", 0}, {"artboards", {0}}});
  EXPECT_EQ(out["files"][0]["name"], "Untitled-1-Artboard 2.png");
  // Written: next to the path, which is not written itself.
  out = d.run({{"path", d.dir / "poster.png"}, {"range", "1-2"}});
  EXPECT_EQ(out["files"], Json::array({d.dir / "poster-Artboard 1.png", d.dir / "poster-Artboard 2.png"}));
  EXPECT_EQ(out["path"], d.dir / "poster-Artboard 1.png");
  EXPECT_EQ(d.dir.names(), (std::vector<std::string>{"poster-Artboard 1.png", "poster-Artboard 2.png"}));
  EXPECT_TRUE(near(decode(d.dir.read("poster-Artboard 1.png")).rgba(20, 15), kRed));
  EXPECT_EQ(out["bytes"], d.dir.read("poster-Artboard 1.png").size() + d.dir.read("poster-Artboard 2.png").size());
}

TEST(ExportCommands, JpegByTheExtension) {
  Drawing d;
  Json out = d.run({{"path", d.dir / "card.jpeg"}, {"ppi", 300}, {"quality", 95}});
  EXPECT_EQ(out["format"], "jpg");
  EXPECT_EQ(out["path"], d.dir / "card.jpeg");
  const std::string bytes = d.dir.read("card.jpeg");
  EXPECT_EQ(out["bytes"], bytes.size());
  // JFIF: units 1 (dots per inch) then the densities, after SOI, the APP0 marker, its length,
  // "JFIF\0" and the version.
  ASSERT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(be(bytes, 13, 1), 1u);
  EXPECT_EQ(be(bytes, 14, 2), 300u);
  render::Image img = decode(bytes);
  ASSERT_EQ(img.width, 417);  // 100 pt × 300/72 = 416.7
  ASSERT_EQ(img.height, 209);
  // Transparent areas come out white; the red stays red.
  EXPECT_TRUE(near(img.rgba(10, 10), kWhite, 3));
  EXPECT_TRUE(near(img.rgba(100, 80), kRed, 6));
  // A background asked for replaces white.
  img = decode(bytes_of(d.run({{"format", "jpg"}, {"background", "#204060"}})["dataBase64"]));
  EXPECT_TRUE(near(img.rgba(5, 5), {0x20, 0x40, 0x60, 255}, 3));
}

struct JpegFailure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Row `y` of a JPEG as RGB, read with libjpeg (the image decoder refuses images this wide); the
// width in `width`. This frame holds nothing with a destructor, for libjpeg's longjmp.
bool jpeg_row(const std::string& bytes, int y, std::vector<std::uint8_t>* row, int* width) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegFailure failure;
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); };
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *width = int(cinfo.output_width);
  row->resize(std::size_t(cinfo.output_width) * 3);
  while (int(cinfo.output_scanline) <= y) {
    JSAMPROW r = row->data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

TEST(ExportCommands, WideJpegIsPutTogetherFromTiles) {
  // Wider than the renderer draws at once, so drawn in tiles 16384 pixels wide: green rectangles
  // across the seams must show on both sides of them.
  Drawing d;
  d.fill(test::rect(d.s, 16380, 0, 10, 10), "#00ff00");
  d.fill(test::rect(d.s, 32760, 0, 20, 10), "#00ff00");
  const std::string bytes = bytes_of(d.run({{"format", "jpg"}, {"rect", {0, 0, 40000, 10}}, {"quality", 100}})["dataBase64"]);
  std::vector<std::uint8_t> row;
  int width = 0;
  ASSERT_TRUE(jpeg_row(bytes, 5, &row, &width));
  ASSERT_EQ(width, 40000);
  auto at = [&](int x) { return Rgba{row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255}; };
  for (int x : {16381, 16383, 16384, 16388, 32762, 32767, 32768, 32777}) EXPECT_TRUE(near(at(x), {0, 255, 0, 255}, 4)) << x;
  for (int x : {16395, 32790, 39999}) EXPECT_TRUE(near(at(x), kWhite, 4)) << x;
}

TEST(ExportCommands, BackgroundAndWarnings) {
  Drawing d;
  render::Image img = decode(bytes_of(d.run({{"format", "png"}, {"background", "black"}})["dataBase64"]));
  EXPECT_TRUE(near(img.rgba(5, 5), {0, 0, 0, 255}));
  EXPECT_TRUE(near(img.rgba(15, 15), kRed));
  // A kind the renderer can't draw yet is left out and said so, once.
  OpenDocument& rec = *d.s.active_document();
  auto doc = std::make_shared<doc::Document>(*rec.doc);
  auto text = std::make_shared<doc::Node>();
  text->id = doc->allocate_id().value();
  text->type = doc::NodeType::Text;
  ASSERT_TRUE(doc->insert(doc->layers[0]->id, 0, text).ok());
  rec.doc = doc;
  Json out = d.run({{"format", "png"}});
  EXPECT_EQ(out["warnings"], Json::array({"1 objects can't be drawn yet and were left out"}));
}

TEST(ExportCommands, Refusals) {
  Drawing d;
  const std::string too_big = "40000 × 20000 pixels is too large for PNG (at most 32768 pixels a side): lower the scale";
  const struct {
    Json params;
    std::string message;
  } cases[] = {
      {{{"format", "svg"}}, "no encoder for svg yet"},
      {{{"format", "png8"}}, "no encoder for png8 yet"},
      {{{"path", d.dir / "a.tiff"}}, "no encoder for tiff yet"},
      {{{"format", "png"}, {"rect", {0, 0, 5, 5}}, {"artboard", 0}},
       "rect and artboard contradict each other: give the area or the artboards"},
      {{{"format", "png"}, {"rect", {0, 0, 5, 5}}, {"artboards", {0}}},
       "rect and artboards contradict each other: give the area or the artboards"},
      {{{"format", "png"}, {"rect", {0, 0, 5, 5}}, {"range", "1"}},
       "rect and range contradict each other: give the area or the artboards"},
      {{{"format", "png"}, {"rect", {0, 0, 5, 5}}, {"useArtboards", false}},
       "rect and useArtboards contradict each other: give the area or the artboards"},
      {{{"format", "png"}, {"rect", {0, 0, 0, 5}}}, "rect needs finite numbers and a positive width and height"},
      {{{"format", "png"}, {"rect", {0, 0, 5, -1}}}, "rect needs finite numbers and a positive width and height"},
      {{{"format", "png"}, {"rect", {"1e999", 0, 5, 5}}}, "rect needs finite numbers and a positive width and height"},
      {{{"format", "png"}, {"rect", {0, 0, 5}}}, "rect is [x, y, width, height] in points"},
      {{{"format", "png"}, {"rect", "0 0 5 5"}}, "rect is [x, y, width, height] in points"},
      {{{"format", "png"}, {"ppi", 0}}, "ppi must be a positive number, not 0"},
      {{{"format", "png"}, {"ppi", -72}}, "ppi must be a positive number, not -72"},
      {{{"format", "png"}, {"ppi", "high"}}, "ppi must be a positive number, not \"high\""},
      {{{"format", "png"}, {"scale", 100}}, "scale must be a number from 0.01 to 64, not 100"},
      {{{"format", "png"}, {"scale", 0.001}}, "scale must be a number from 0.01 to 64, not 0.001"},
      {{{"format", "png"}, {"background", "pink"}}, "background `pink`: transparent, white, black or #rrggbb"},
      {{{"format", "png"}, {"antiAlias", "sharp"}}, "antiAlias `sharp`: none, art or type"},
      {{{"format", "png"}, {"ppi", 28800}}, too_big},
      {{{"format", "png"}, {"width", 40000}}, too_big},
      {{{"format", "jpg"}, {"width", 70000}},
       "70000 × 35000 pixels is too large for JPEG (at most 65500 pixels a side): lower the scale"},
      // Within the sides but not in all: the image would not fit in memory.
      {{{"format", "png"}, {"width", 30000}},
       "30000 × 15000 pixels is too large for PNG (at most 268435456 pixels in all): lower the scale"},
      {{{"format", "jpg"}, {"width", 60000}},
       "60000 × 30000 pixels is too large for JPEG (at most 268435456 pixels in all): lower the scale"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(d.s, "document.export", c.params), c.message) << c.params;
  // Nothing visible to export.
  ok(d.s, "file.new");
  EXPECT_EQ(err(d.s, "document.export", {{"format", "png"}, {"useArtboards", false}}), "nothing to export");
}

TEST(ExportCommands, ExportingChangesNothing) {
  Drawing d;
  ok(d.s, "select.set", {{"ids", {d.red}}});
  const OpenDocument& rec = *d.s.active_document();
  const doc::DocumentPtr before = rec.doc;
  const std::size_t undo = rec.undo.size(), journal = d.s.journal.size();
  const bool dirty = rec.dirty;
  const std::optional<std::string> path = rec.path;
  d.run({{"path", d.dir / "a.png"}});
  d.run({{"format", "jpg"}, {"range", "all"}});
  EXPECT_NE(err(d.s, "document.export", {{"format", "png"}, {"ppi", 0}}), "");
  ok(d.s, "document.exportSelection");
  EXPECT_EQ(rec.doc, before);
  EXPECT_EQ(rec.undo.size(), undo);
  EXPECT_EQ(d.s.journal.size(), journal);
  EXPECT_EQ(rec.dirty, dirty);
  EXPECT_EQ(rec.path, path);
}

TEST(ExportCommands, SelectionAlone) {
  Drawing d;
  // Over the blue rectangle's corner, a green one that is not selected.
  d.fill(test::rect(d.s, 120, 10, 20, 20), "#00ff00");
  ok(d.s, "select.set", {{"ids", {d.blue}}});
  Json out = ok(d.s, "document.exportSelection", {{"scale", 2}});
  EXPECT_EQ(out["format"], "png");
  EXPECT_EQ(out["bounds"], Json::array({130, 20, 40, 20}));
  render::Image img = decode(bytes_of(out["dataBase64"]));
  ASSERT_EQ(img.width, 80);
  ASSERT_EQ(img.height, 40);
  // The green rectangle would cover the corner at (130, 20): it is left out.
  EXPECT_TRUE(near(img.rgba(0, 0), kBlue));
  EXPECT_TRUE(near(img.rgba(79, 39), kBlue));
  out = ok(d.s, "document.exportSelection", {{"path", d.dir / "blue.jpg"}});
  EXPECT_EQ(out["format"], "jpg");
  EXPECT_EQ(decode(d.dir.read("blue.jpg")).width, 40);

  // Hidden art has nothing to export.
  ok(d.s, "object.hide", {{"ids", {d.blue}}});
  // (Hiding deselects; the selection is set here as a stale one would be.)
  auto hidden = std::make_shared<Selection>();
  hidden->objects = {d.blue};
  d.s.active_document()->selection = hidden;
  EXPECT_EQ(err(d.s, "document.exportSelection"), "the selection has no art to export");
  EXPECT_EQ(err(d.s, "document.exportSelection", {{"rect", {0, 0, 1, 1}}}),
            "invalid parameters for `document.exportSelection`: `rect` has no place here: the selection is the area");
}

}  // namespace
}  // namespace pellix::engine
