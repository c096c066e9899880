/*
 * Encodes a rendered image as a PNG in memory through libpng. encode_png checks the image and
 * resolution, picks RGBA when any pixel is less than fully opaque and RGB otherwise, and allocates
 * one row buffer. write_file then drives libpng, which calls on_write to append bytes to the Sink
 * and on_error to record a message and longjmp back to write_file's setjmp. Rows are converted one
 * at a time into that buffer. The Sink's malloc'd bytes are copied into a string and freed by
 * encode_png whether or not writing succeeded.
 */
#include "render/encode_png.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/encode_pixels.h"

namespace pellix::render {
namespace {

// The output grows in memory that libpng's callbacks own through plain pointers: nothing there
// may throw, since an error leaves by longjmp through libpng's C frames.
struct Sink {
  // Grown with realloc and released with free by encode_png, so it can outlive a longjmp with no
  // destructor to run.
  unsigned char* data = nullptr;
  std::size_t size = 0, capacity = 0;
  // Filled by on_error or by write_file before a failed return; snprintf truncates longer messages
  // to fit.
  char message[200] = "";
};

void on_write(png_structp png, png_bytep bytes, png_size_t n) {
  Sink* s = static_cast<Sink*>(png_get_io_ptr(png));
  // Capacity starts at 64 KiB and doubles until the pending bytes fit: appending 100 000 bytes to
  // an empty sink grows it to 131 072.
  if (s->size + n > s->capacity) {
    std::size_t cap = s->capacity ? s->capacity : 1 << 16;
    while (cap < s->size + n) cap *= 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(s->data, cap));
    // png_error leaves through on_error's longjmp, so the old block stays in s->data, where
    // encode_png frees it.
    if (!grown) png_error(png, "out of memory");
    s->data = grown, s->capacity = cap;
  }
  std::memcpy(s->data + s->size, bytes, n);
  s->size += n;
}

void on_flush(png_structp) {}

// Must not return to libpng: the message is copied into the Sink, which was passed as the error
// pointer at creation, and control jumps back to write_file's setjmp.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  Sink* s = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Job {
  const Image* img;
  const PngOptions* options;
  bool alpha;
  // Sized by encode_png to width × 4 bytes with alpha, width × 3 without.
  unsigned char* row;  // one row of the file's pixels
};

// Refills the shared row buffer for row y; called once per row in each interlace pass.
void fill_row(const Job& job, int y) {
  if (job.alpha) {
    encode::row_rgba(*job.img, y, job.row);
  } else {
    // Opaque everywhere, so compositing over anything gives the colour as it is.
    encode::row_rgb_over(*job.img, y, 0, job.row);
  }
}

// Everything between setjmp and the calls that may longjmp lives in this frame, which holds no
// object with a destructor.
bool write_file(const Job& job, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  // libpng errors come back here with a nonzero value; both structs are freed and the Sink already
  // holds the message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const Image& img = *job.img;
  const PngOptions& o = *job.options;
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
               job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Pixels per inch to pixels per metre: 72 ppi gives round(72 / 0.0254) = 2835.
  const double ppm = std::round(o.ppi / 0.0254);
  // A density below 1 or past the 31-bit range writes no pHYs chunk.
  const png_uint_32 density = ppm >= 1 && ppm <= 2147483647.0 ? png_uint_32(ppm) : 0;
  if (density) png_set_pHYs(png, info, density, density, PNG_RESOLUTION_METER);
  if (o.embed_icc) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  // With Adam7 libpng reports seven passes and wants every row once per pass, keeping only that
  // pass's pixels.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < img.height; ++y) {
      fill_row(job, y);
      png_write_row(png, job.row);
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> encode_png(const Image& img, const PngOptions& o) {
  const auto failed = [](const std::string& why) { return fail("PNG encoding failed: " + why); };
  // Rejects an empty image, or a pixel buffer shorter than stride × height, before libpng reads
  // any row.
  if (img.width < 1 || img.height < 1 || img.data.size() < std::size_t(img.stride) * img.height)
    return failed("the image has no pixels");
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(o.ppi > 0) || !std::isfinite(o.ppi)) return failed("the resolution must be a positive number");
  const bool alpha = !encode::opaque(img);
  std::vector<unsigned char> row(std::size_t(img.width) * (alpha ? 4 : 3));
  Sink sink;
  const bool done = write_file(Job{&img, &o, alpha, row.data()}, sink);
  std::string out;
  // Copied only on success; a partial buffer from a failed write is discarded.
  if (done) out.assign(reinterpret_cast<const char*>(sink.data), sink.size);
  std::free(sink.data);
  if (!done) return failed(sink.message);
  return out;
}

}  // namespace pellix::render
