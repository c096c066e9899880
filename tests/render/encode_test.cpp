// The PNG and JPEG encoders, read back with libpng's and libjpeg's own readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <csetjmp>
#include <string>
#include <vector>

#include "render/encode_jpeg.h"
#include "render/encode_png.h"

namespace pellix::render {
namespace {

// --- Readers ------------------------------------------------------------------------------------

struct PngFile {
  // Each field stays at its default until read_png fills it; interlace starts at -1 so a file that
  // was never read cannot pass for one that is not interlaced.
  int width = 0, height = 0, channels = 0, interlace = -1;
  bool srgb = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  // Left at -1 when the file has no pHYs chunk, because read_png assigns it only when png_get_pHYs
  // reports one.
  int phys_unit = -1;
  std::vector<std::uint8_t> pixels;  // rows of `channels` bytes
};

// A read cursor over a string that must outlive the libpng read; `at` counts the bytes already
// handed out.
struct MemoryReader {
  const std::string* bytes;
  std::size_t at;
};

// The read callback libpng calls for every chunk: it copies `n` bytes from the cursor and advances
// it.
void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // A short file raises a libpng error, which longjmps back to read_png's setjmp, so read_png
  // returns false instead of copying past the string's end.
  if (r->at + n > r->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

// libpng longjmps on errors; this frame holds nothing with a destructor.
bool read_png(const std::string& bytes, PngFile* f) {
  // The reader lives in this frame and its address becomes libpng's I/O pointer, so the callback
  // finds the string through png_get_io_ptr.
  MemoryReader reader{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The jump target is set before any call that can fail. Every libpng error below lands here,
  // frees both structs and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  // The identity transform keeps the samples as the file stores them, so `channels` reports the
  // encoder's choice between RGB and RGBA, and the values are the straight ones the file holds.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  f->width = int(png_get_image_width(png, info));
  f->height = int(png_get_image_height(png, info));
  f->channels = png_get_channels(png, info);
  f->interlace = png_get_interlace_type(png, info);
  f->srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  int unit = -1;
  // The unit is kept only when the chunk exists, so a missing pHYs reads as -1.
  if (png_get_pHYs(png, info, &f->phys_x, &f->phys_y, &unit)) f->phys_unit = unit;
  png_bytepp rows = png_get_rows(png, info);
  // The rows are copied one byte per sample, packed without padding: a 3×2 RGBA file gives 24
  // bytes, row 1 starting at byte 12.
  f->pixels.resize(std::size_t(f->width) * f->height * f->channels);
  for (int y = 0; y < f->height; ++y)
    std::memcpy(f->pixels.data() + std::size_t(y) * f->width * f->channels, rows[y], std::size_t(f->width) * f->channels);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct JpegFile {
  int width = 0, height = 0, components = 0;
  int density_unit = -1, x_density = 0, y_density = 0;
  bool adobe = false;
  unsigned icc_space = 0;  // the embedded profile's colour space signature; 0: none
  std::vector<std::uint8_t> pixels;
};

// `pub` must stay the first member: jpeg_failed receives only the jpeg_error_mgr pointer and casts
// it back to the whole struct to reach `jump`.
struct ReadFailure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg needs error_exit not to return, so this one jumps into read_jpeg's failure branch.
[[noreturn]] void jpeg_failed(j_common_ptr c) { std::longjmp(reinterpret_cast<ReadFailure*>(c->err)->jump, 1); }

// Parses the profile bytes with Little CMS and gives their colour space signature, or 0 when
// Little CMS cannot open them.
unsigned profile_space(const JOCTET* icc, unsigned size) {
  cmsHPROFILE p = cmsOpenProfileFromMem(icc, size);
  if (!p) return 0;
  const unsigned space = cmsGetColorSpace(p);
  cmsCloseProfile(p);
  return space;
}

// CMYK files are read as they are stored (4 components); the others as RGB or gray.
bool read_jpeg(const std::string& bytes, JpegFile* f) {
  jpeg_decompress_struct cinfo;
  // Zeroed first, because the failure branch destroys this struct whichever call the jump came
  // from.
  std::memset(&cinfo, 0, sizeof cinfo);
  ReadFailure failure;
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = jpeg_failed;
  JOCTET* icc = nullptr;
  unsigned icc_size = 0;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The APP2 segments must be kept before the header is read, since jpeg_read_icc_profile
  // reassembles the profile from those saved markers.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // True only when a profile is present. The buffer it hands back is released with free once
  // Little CMS has read it, and with no profile icc_space stays 0.
  if (jpeg_read_icc_profile(&cinfo, &icc, &icc_size)) {
    f->icc_space = profile_space(icc, icc_size);
    std::free(icc);
  }
  jpeg_start_decompress(&cinfo);
  f->width = int(cinfo.output_width), f->height = int(cinfo.output_height);
  f->components = cinfo.output_components;
  f->density_unit = cinfo.density_unit, f->x_density = cinfo.X_density, f->y_density = cinfo.Y_density;
  // Set while the header is read, when the file carries an APP14 Adobe marker; the CMYK test
  // relies on it.
  f->adobe = cinfo.saw_Adobe_marker;
  f->pixels.resize(std::size_t(f->width) * f->height * f->components);
  // Each call decodes one line straight into its place in `pixels` and advances output_scanline,
  // which gives the next row's offset.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = f->pixels.data() + std::size_t(cinfo.output_scanline) * f->width * f->components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The markers of a JPEG file in order (0xC0 SOF0, 0xC2 SOF2, 0xDA SOS …), walking segment lengths
// and skipping entropy-coded data, where 0xFF is always followed by 0 or a restart marker.
std::vector<int> markers(const std::string& b) {
  std::vector<int> out;
  // Starts past the two SOI bytes, so the string is taken to begin with SOI.
  std::size_t i = 2;  // after SOI
  // Four bytes are needed: the 0xFF, the marker code and the two-byte length.
  while (i + 4 <= b.size()) {
    if (std::uint8_t(b[i]) != 0xFF) return out;
    const int m = std::uint8_t(b[i + 1]);
    out.push_back(m);
    // EOI has no length field, so the walk ends there.
    if (m == 0xD9) break;
    // The big-endian length counts its own two bytes but not the marker's: a DQT length of 0x0043
    // (67) moves i on by 69.
    const std::size_t len = std::size_t(std::uint8_t(b[i + 2])) << 8 | std::uint8_t(b[i + 3]);
    i += 2 + len;
    // Only SOS is followed by entropy-coded data that has to be scanned byte by byte.
    if (m != 0xDA) continue;
    // Stops at the next 0xFF whose follower is neither 0 (a stuffed byte) nor D0–D7 (a restart
    // marker): FF 00 and FF D3 are passed over, while FF C4 between progressive scans or FF D9
    // ends the scan.
    while (i + 1 < b.size() &&
           !(std::uint8_t(b[i]) == 0xFF && b[i + 1] != 0 && (std::uint8_t(b[i + 1]) < 0xD0 || std::uint8_t(b[i + 1]) > 0xD7)))
      ++i;
  }
  return out;
}

int count(const std::vector<int>& v, int m) { return int(std::count(v.begin(), v.end(), m)); }

// --- Images -------------------------------------------------------------------------------------

// An image of one premultiplied 0xAARRGGBB word everywhere.
Image flat(int w, int h, std::uint32_t argb) {
  // The word is stored as given, so a colour with alpha 0 must be written as all zeros to be a
  // valid premultiplied pixel.
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.row(y)[x] = argb;
  return img;
}

::testing::AssertionResult near(const std::uint8_t* got, std::vector<int> want, int tol) {
  // Compares only the first want.size() bytes, each within `tol`; a failure prints every compared
  // byte beside the wanted values.
  for (std::size_t i = 0; i < want.size(); ++i)
    if (std::abs(int(got[i]) - want[i]) > tol) {
      auto f = ::testing::AssertionFailure() << "got";
      for (std::size_t k = 0; k < want.size(); ++k) f << " " << int(got[k]);
      f << ", want";
      for (int v : want) f << " " << v;
      return f;
    }
  return ::testing::AssertionSuccess();
}

// --- PNG ----------------------------------------------------------------------------------------

TEST(EncodePng, PixelsComeBackStraight) {
  // Premultiplied words and their straight values worked out by hand: 64 / (128/255) = 127.5 → 128,
  // 128 / (128/255) = 255.
  Image img = flat(3, 2, 0xffff8000);
  img.row(0)[1] = 0x80400080;
  // Fully transparent unpremultiplies to all zeros; the next pixel is opaque blue.
  img.row(1)[2] = 0x00000000;
  img.row(1)[0] = 0xff0000ff;
  auto bytes = encode_png(img);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  PngFile f;
  ASSERT_TRUE(read_png(*bytes, &f));
  ASSERT_EQ(f.width, 3);
  ASSERT_EQ(f.height, 2);
  ASSERT_EQ(f.channels, 4);
  // Row-major, pixel i = y × 3 + x, each entry RGBA as stored; tolerance 0 demands exact values.
  const std::vector<std::vector<int>> want = {{255, 128, 0, 255}, {128, 0, 255, 128}, {255, 128, 0, 255},
                                              {0, 0, 255, 255},   {255, 128, 0, 255}, {0, 0, 0, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(near(&f.pixels[i * 4], want[i], 0)) << "pixel " << i;
}

TEST(EncodePng, OpaqueImagesAreRgb) {
  const struct {
    std::uint32_t corner;
    int channels;
  } cases[] = {{0xff102030, 3}, {0xfe102030, 4}, {0x00000000, 4}};
  // Only the bottom-right pixel varies: alpha 0xfe or 0 there forces a fourth channel, while an
  // all-0xff image drops it. Pixel 0 is the same in every case.
  for (const auto& c : cases) {
    Image img = flat(4, 4, 0xff336699);
    img.row(3)[3] = c.corner;
    PngFile f;
    auto bytes = encode_png(img);
    ASSERT_TRUE(bytes.ok() && read_png(*bytes, &f));
    EXPECT_EQ(f.channels, c.channels) << std::hex << c.corner;
    EXPECT_TRUE(near(&f.pixels[0], {0x33, 0x66, 0x99}, 0));
  }
}

TEST(EncodePng, ResolutionProfileAndInterlacing) {
  // Pixels per metre: ppi / 0.0254, rounded.
  const struct {
    double ppi;
    bool srgb, interlaced;
    png_uint_32 ppm;
  } cases[] = {{72, true, false, 2835}, {150, false, true, 5906}, {300, true, true, 11811}, {96, false, false, 3780}};
  Image img = flat(17, 9, 0xff00ff00);
  img.row(4)[8] = 0x00000000;
  // 72 / 0.0254 = 2834.6 → 2835 and 300 / 0.0254 = 11811.02 → 11811.
  for (const auto& c : cases) {
    PngOptions o;
    o.ppi = c.ppi, o.embed_icc = c.srgb, o.interlaced = c.interlaced;
    auto bytes = encode_png(img, o);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    PngFile f;
    ASSERT_TRUE(read_png(*bytes, &f));
    // The resolution is always written per metre, whatever ppi is asked for.
    EXPECT_EQ(f.phys_unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(f.phys_x, c.ppm) << c.ppi;
    EXPECT_EQ(f.phys_y, c.ppm) << c.ppi;
    EXPECT_EQ(f.srgb, c.srgb);
    EXPECT_EQ(f.interlace, c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
    // Interlacing reorders the file, not the picture.
    EXPECT_TRUE(near(&f.pixels[(4 * 17 + 8) * 4], {0, 0, 0, 0}, 0));
    // The last pixel, (16, 8), stays opaque green, so both ends of the raster survive Adam7
    // reordering.
    EXPECT_TRUE(near(&f.pixels[(8 * 17 + 16) * 4], {0, 255, 0, 255}, 0));
  }
}

// --- JPEG ---------------------------------------------------------------------------------------

TEST(EncodeJpeg, FlatColourSizeAndDensity) {
  JpegOptions o;
  o.ppi = 300;
  auto bytes = encode_jpeg(flat(40, 24, 0xffc86432), o);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  JpegFile f;
  ASSERT_TRUE(read_jpeg(*bytes, &f));
  EXPECT_EQ(f.width, 40);
  EXPECT_EQ(f.height, 24);
  EXPECT_EQ(f.components, 3);
  EXPECT_EQ(f.density_unit, 1);  // dots per inch
  EXPECT_EQ(f.x_density, 300);
  EXPECT_EQ(f.y_density, 300);
  // The first pixel, the centre (20, 12) and the last one; a tolerance of 3 absorbs the lossy
  // rounding.
  for (int i : {0, 40 * 12 + 20, 40 * 24 - 1}) EXPECT_TRUE(near(&f.pixels[i * 3], {200, 100, 50}, 3));
}

TEST(EncodeJpeg, TransparencyShowsTheBackground) {
  // Half-transparent red, premultiplied: (128, 0, 0) at alpha 128; over white each channel gains
  // 255 × 127/255 = 127.
  const struct {
    std::uint32_t pixel, background;
    std::vector<int> want;
  } cases[] = {{0x00000000, 0xffffff, {255, 255, 255}},
               {0x00000000, 0x000000, {0, 0, 0}},
               {0x80800000, 0xffffff, {255, 127, 127}},
               {0x80800000, 0x0000ff, {128, 0, 127}}};
  // Fourth case: the red stays 128 and the blue background adds 255 × 127/255 = 127, giving (128,
  // 0, 127). Quality 100 keeps the drift within 3.
  for (const auto& c : cases) {
    JpegOptions o;
    o.background = c.background;
    o.quality = 100;
    auto bytes = encode_jpeg(flat(16, 16, c.pixel), o);
    JpegFile f;
    ASSERT_TRUE(bytes.ok() && read_jpeg(*bytes, &f));
    EXPECT_TRUE(near(&f.pixels[(8 * 16 + 8) * 3], c.want, 3)) << std::hex << c.pixel << " on " << c.background;
  }
}

TEST(EncodeJpeg, ColorModelsAndTheirProfiles) {
  // Gray is the luma of (200, 100, 50): 0.299·200 + 0.587·100 + 0.114·50 = 124.2.
  const struct {
    JpegColorModel model;
    bool icc;
    int components;
    unsigned space;
  } cases[] = {{JpegColorModel::Rgb, true, 3, cmsSigRgbData},  {JpegColorModel::Rgb, false, 3, 0},
               {JpegColorModel::Gray, true, 1, cmsSigGrayData}, {JpegColorModel::Gray, false, 1, 0},
               {JpegColorModel::Cmyk, true, 4, cmsSigCmykData}, {JpegColorModel::Cmyk, false, 4, 0}};
  Image img = flat(16, 16, 0xffc86432);
  // Columns 8–11 become white and 12–15 black; the left half keeps (200, 100, 50).
  for (int x = 8; x < 16; ++x)
    for (int y = 0; y < 16; ++y) img.row(y)[x] = x < 12 ? 0xffffffff : 0xff000000;
  for (const auto& c : cases) {
    JpegOptions o;
    o.color_model = c.model, o.embed_icc = c.icc, o.quality = 100;
    auto bytes = encode_jpeg(img, o);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    JpegFile f;
    ASSERT_TRUE(read_jpeg(*bytes, &f));
    EXPECT_EQ(f.components, c.components);
    EXPECT_EQ(f.icc_space, c.space);
    // Samples on row 8 at x = 2 (colour), 9 (white) and 14 (black), offset by however many
    // components this model decodes to.
    const std::uint8_t* left = &f.pixels[(8 * 16 + 2) * f.components];
    const std::uint8_t* white = &f.pixels[(8 * 16 + 9) * f.components];
    const std::uint8_t* black = &f.pixels[(8 * 16 + 14) * f.components];
    switch (c.model) {
      case JpegColorModel::Rgb:
        EXPECT_TRUE(near(left, {200, 100, 50}, 3));
        EXPECT_TRUE(near(black, {0, 0, 0}, 3));
        break;
      case JpegColorModel::Gray:
        EXPECT_TRUE(near(left, {124}, 2));
        EXPECT_TRUE(near(white, {255}, 2));
        break;
      case JpegColorModel::Cmyk:
        // Stored inverted, as the Adobe marker says: 255 is no ink. White takes none; black takes
        // most of the black ink.
        EXPECT_TRUE(f.adobe);
        EXPECT_TRUE(near(white, {255, 255, 255, 255}, 3));
        // K is stored inverted, so a low byte means heavy black ink.
        EXPECT_LT(black[3], 64);
        break;
    }
  }
}

TEST(EncodeJpeg, MethodsAndScans) {
  Image img = flat(64, 48, 0xff204080);
  // An 8×8 checkerboard aligned with the JPEG blocks, alternating the two colours.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 8 + y / 8) % 2) img.row(y)[x] = 0xffe0c000;
  JpegOptions base;
  base.embed_icc = false;
  auto baseline = encode_jpeg(img, base);
  ASSERT_TRUE(baseline.ok());
  JpegFile b;
  ASSERT_TRUE(read_jpeg(*baseline, &b));
  const auto mb = markers(*baseline);
  // Baseline output has one SOF0 frame and a single scan.
  EXPECT_EQ(count(mb, 0xC0), 1);
  EXPECT_EQ(count(mb, 0xC2), 0);
  EXPECT_EQ(count(mb, 0xDA), 1);

  // Optimised Huffman tables change the file, not the pixels.
  JpegOptions opt = base;
  opt.method = JpegMethod::Optimized;
  auto optimized = encode_jpeg(img, opt);
  ASSERT_TRUE(optimized.ok());
  // Huffman coding is lossless, so the files differ byte for byte while the decoded pixels match
  // exactly.
  EXPECT_NE(*optimized, *baseline);
  JpegFile of;
  ASSERT_TRUE(read_jpeg(*optimized, &of));
  EXPECT_EQ(of.pixels, b.pixels);

  // Progressive: the first component arrives in `scans` stages (DC, then scans − 1 bands); each
  // other component adds one scan of its own.
  const struct {
    JpegColorModel model;
    int scans, sos;
  } cases[] = {{JpegColorModel::Gray, 3, 3}, {JpegColorModel::Gray, 4, 4}, {JpegColorModel::Gray, 5, 5},
               {JpegColorModel::Rgb, 3, 5},  {JpegColorModel::Rgb, 5, 7},  {JpegColorModel::Cmyk, 4, 7}};
  // Gray with 3 scans gives 3 SOS; RGB with 3 gives 3 + 2 = 5; CMYK with 4 gives 4 + 3 = 7.
  for (const auto& c : cases) {
    JpegOptions o = base;
    // With a profile embedded, APP2 segments come before the scans, so markers() has to walk past
    // them.
    o.method = JpegMethod::Progressive, o.scans = c.scans, o.color_model = c.model, o.embed_icc = true;
    auto bytes = encode_jpeg(img, o);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    const auto m = markers(*bytes);
    EXPECT_EQ(count(m, 0xC2), 1);
    EXPECT_EQ(count(m, 0xC0), 0);
    EXPECT_EQ(count(m, 0xDA), c.sos) << c.scans;
    JpegFile f;
    ASSERT_TRUE(read_jpeg(*bytes, &f));
    if (c.model == JpegColorModel::Rgb) {
      // (4, 20) has x/8 + y/8 = 2, an even square of the first colour; (12, 20) gives 3, an odd
      // square of the second.
      EXPECT_TRUE(near(&f.pixels[(20 * 64 + 4) * 3], {0x20, 0x40, 0x80}, 6));
      EXPECT_TRUE(near(&f.pixels[(20 * 64 + 12) * 3], {0xe0, 0xc0, 0x00}, 6));
    }
  }
}

TEST(Encode, FailuresAreValues) {
  JpegOptions bad_quality;
  bad_quality.quality = 101;
  JpegOptions bad_scans;
  bad_scans.method = JpegMethod::Progressive, bad_scans.scans = 6;
  PngOptions bad_ppi;
  bad_ppi.ppi = 0;
  EXPECT_EQ(encode_png(Image()).error().message, "PNG encoding failed: the image has no pixels");
  EXPECT_EQ(encode_png(flat(2, 2, 0), bad_ppi).error().message,
            "PNG encoding failed: the resolution must be a positive number");
  EXPECT_EQ(encode_jpeg(Image()).error().message, "JPEG encoding failed: the image has no pixels");
  EXPECT_EQ(encode_jpeg(flat(2, 2, 0), bad_quality).error().message,
            "JPEG encoding failed: the quality must be from 0 to 100");
  EXPECT_EQ(encode_jpeg(flat(2, 2, 0), bad_scans).error().message,
            "JPEG encoding failed: a progressive file has 3 to 5 scans");
  // The libraries' own refusals come back through their error handlers, and the process goes on.
  EXPECT_EQ(encode_png(flat(1000001, 1, 0xff000000)).error().message, "PNG encoding failed: Invalid IHDR data");
  EXPECT_TRUE(encode_png(flat(2, 2, 0xff000000)).ok());
  // One pixel past the 65500 limit the message names.
  EXPECT_EQ(encode_jpeg(flat(65501, 1, 0xff000000)).error().message,
            "JPEG encoding failed: Maximum supported image dimension is 65500 pixels");
  EXPECT_TRUE(encode_jpeg(flat(2, 2, 0xff000000)).ok());
}

}  // namespace
}  // namespace pellix::render
