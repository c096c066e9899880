/*
 * Turns PNG or JPEG bytes into premultiplied Images, choosing the decoder from the leading
 * signature bytes. PNG goes through libpng's simplified png_image API, which yields straight RGBA
 * that store_rgba premultiplies. JPEG goes through libjpeg with a setjmp-based error manager and
 * is decoded scanline by scanline into opaque pixels. Both paths refuse, before allocating, an
 * image with no pixels, more than 32768 on a side, or more than kMaxImagePixels in total. Every
 * failure becomes a fail() message.
 */
#include "render/image_decode.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace pellix::render {

namespace {

std::string size_text(long long w, long long h) { return std::to_string(w) + " × " + std::to_string(h); }

// Taking long long keeps w × h from overflowing. The 2^28 limit means a square image can be at
// most 16384 on a side, although each side alone may reach 32768.
Result<Image> checked_image(long long w, long long h) {
  if (w <= 0 || h <= 0) return fail("the image has no pixels");
  if (w > 32768 || h > 32768 || w * h > kMaxImagePixels)
    return fail("the image is too large to draw (" + size_text(w, h) + " pixels)");
  return Image(int(w), int(h));
}

// Straight RGBA rows to premultiplied words.
void store_rgba(Image& img, const std::uint8_t* rgba) {
  for (int y = 0; y < img.height; ++y) {
    std::uint32_t* row = img.row(y);
    for (int x = 0; x < img.width; ++x, rgba += 4) {
      const std::uint32_t a = rgba[3];
      // Rounded premultiply: a channel of 255 under alpha 128 stores (32640 + 127) / 255 = 128.
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pm(rgba[0]) << 16) | (pm(rgba[1]) << 8) | pm(rgba[2]);
    }
  }
}

Result<Image> decode_png(std::string_view bytes) {
  png_image png;
  // The simplified API needs the struct zeroed and the version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string why = png.message;
    png_image_free(&png);
    return fail("the PNG image can't be read: " + why);
  }
  // The size is checked from the header, before PNG_IMAGE_SIZE allocates the pixel buffer.
  auto img = checked_image(png.width, png.height);
  if (!img) {
    png_image_free(&png);
    return img.error();
  }
  // Asks libpng to convert any colour type and bit depth to 8-bit straight RGBA.
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  // A row stride of 0 lets libpng pack rows at width × 4 bytes, which is what store_rgba walks.
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return fail("the PNG image can't be read: " + why);
  }
  store_rgba(*img, rgba.data());
  return img;
}

// mgr must come first: libjpeg hands back only the jpeg_error_mgr pointer, and jpeg_fail casts it
// to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit on error: the formatted message is kept and control returns to
// jpeg_decode's setjmp.
void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool jpeg_decode(std::string_view bytes, JpegError& err, Image& out, std::string& problem) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  // Any libjpeg error lands here; destroying the decompressor frees its pools, the line buffer
  // included.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    problem = err.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // CMYK JPEGs are converted by hand below; everything else comes out as RGB.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // YCCK is requested as CMYK so libjpeg converts it, leaving four channels per pixel.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const long long w = info.output_width, h = info.output_height;
  // "size" is a marker that decode_jpeg turns into its own message; the limits match
  // checked_image's.
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || w * h > kMaxImagePixels) {
    problem = "size";
    jpeg_destroy_decompress(&info);
    return false;
  }
  out = Image(int(w), int(h));
  // The line buffer belongs to the decoder, so that a jump out of it leaks nothing.
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              JDIMENSION(w * info.output_components), 1);
  while (info.output_scanline < info.output_height) {
    // This is the buffer's start, so it sees the row that the next call reads into it.
    const unsigned char* p = line[0];
    // Read before jpeg_read_scanlines advances it, so it names the row being filled.
    const int y = int(info.output_scanline);
    jpeg_read_scanlines(&info, line, 1);
    std::uint32_t* row = out.row(y);
    for (long long x = 0; x < w; ++x) {
      unsigned r, g, b;
      if (cmyk) {
        // Adobe's CMYK JPEGs store inverted inks; the plain conversion is enough for display.
        const unsigned c = p[x * 4], m = p[x * 4 + 1], yy = p[x * 4 + 2], k = p[x * 4 + 3];
        // Each channel is scaled by k: with c = 200 and k = 128, r = 25600 / 255 = 100.
        r = c * k / 255, g = m * k / 255, b = yy * k / 255;
      } else {
        r = p[x * 3], g = p[x * 3 + 1], b = p[x * 3 + 2];
      }
      // JPEG has no alpha, so every pixel is opaque and its premultiplied and straight values are
      // the same.
      row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

Result<Image> decode_jpeg(std::string_view bytes) {
  // The error state and the Image live in this frame, so jpeg_decode's frame holds no destructors
  // across the longjmp.
  JpegError err;
  Image img;
  std::string problem;
  if (!jpeg_decode(bytes, err, img, problem)) {
    if (problem == "size") return fail("the JPEG image is too large to draw");
    return fail("the JPEG image can't be read: " + problem);
  }
  return img;
}

}  // namespace

Result<Image> decode_image(std::string_view bytes, std::string_view mime) {
  // Checks the eight-byte PNG signature and the JPEG start-of-image marker plus the next marker
  // byte; mime plays no part in choosing a decoder.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return decode_png(bytes);
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xff\xd8\xff", 3) == 0) return decode_jpeg(bytes);
  return fail("images of type " + std::string(mime.empty() ? "unknown" : mime) + " can't be drawn yet");
}

}  // namespace pellix::render
