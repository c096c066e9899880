#include "render/encode_jpeg.h"
#include "doc/cmyk_profile.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/encode_pixels.h"


namespace pellix::render {
namespace {

// --- Colour profiles and the CMYK conversion, made once ---------------------------------------

std::string profile_bytes(cmsHPROFILE p) {
  std::string out;
  cmsUInt32Number n = 0;
  if (p && cmsSaveProfileToMem(p, nullptr, &n) && n > 0) {
    out.resize(n);
    if (!cmsSaveProfileToMem(p, out.data(), &n)) out.clear();
  }
  if (p) cmsCloseProfile(p);
  return out;
}

// Gray with the sRGB tone curve, as the document's gray colours are defined.
cmsHPROFILE gray_profile() {
  const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  if (!curve) return nullptr;
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return p;
}

// The profile embedded for a colour model; empty when it could not be made.
const std::string& profile_for(JpegColorModel m) {
  static const std::string srgb = profile_bytes(cmsCreate_sRGBProfile());
  static const std::string gray = profile_bytes(gray_profile());
  static const std::string cmyk(reinterpret_cast<const char*>(data::kCmykProfile), data::kCmykProfile_size);
  return m == JpegColorModel::Rgb ? srgb : m == JpegColorModel::Gray ? gray : cmyk;
}

// sRGB to the CMYK working profile the way the document converts colours. The samples are
// inverted (255 is no ink), as CMYK JPEGs with the Adobe marker libjpeg writes are read.
cmsHTRANSFORM cmyk_transform() {
  static const cmsHTRANSFORM t = [] {
    cmsHPROFILE rgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(data::kCmykProfile, cmsUInt32Number(data::kCmykProfile_size));
    cmsHTRANSFORM made = rgb && cmyk ? cmsCreateTransform(rgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8_REV,
                                                          INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION)
                                     : nullptr;
    if (rgb) cmsCloseProfile(rgb);
    if (cmyk) cmsCloseProfile(cmyk);
    return made;
  }();
  return t;
}

// --- libjpeg plumbing ---------------------------------------------------------------------------

// libjpeg reports errors through error_exit, which must not return: it longjmps back to
// compress(). Everything here is plain data so that nothing is skipped that needed destroying.
struct Failure {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr c) {
  Failure* f = reinterpret_cast<Failure*>(c->err);
  c->err->format_message(c, f->message);
  std::longjmp(f->jump, 1);
}

void on_output(j_common_ptr) {}  // warnings are not printed

// The output in memory this file owns (libjpeg's own memory destination can't be freed safely
// after an error once it has grown).
struct Sink {
  jpeg_destination_mgr pub;  // first, as above
  unsigned char* data;
  std::size_t capacity, size;
};

void sink_init(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  s->capacity = 1 << 16;
  s->data = static_cast<unsigned char*>(std::malloc(s->capacity));
  if (!s->data) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
  s->pub.next_output_byte = s->data;
  s->pub.free_in_buffer = s->capacity;
}

boolean sink_grow(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  // Called when the whole buffer is full.
  auto* grown = static_cast<unsigned char*>(std::realloc(s->data, s->capacity * 2));
  if (!grown) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  s->data = grown;
  s->pub.next_output_byte = grown + s->capacity;
  s->pub.free_in_buffer = s->capacity;
  s->capacity *= 2;
  return TRUE;
}

void sink_term(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  s->size = s->capacity - s->pub.free_in_buffer;
}

constexpr int kMaxScans = 12;

struct Job {
  const Image* img;
  const JpegOptions* options;
  std::uint32_t background;
  const std::string* profile;  // null: none embedded
  unsigned char* row;          // one row of samples: RGB, or CMYK
  unsigned char* rgb;          // the RGB row a CMYK row is converted from
  jpeg_scan_info script[kMaxScans];
  int scans;  // 0: the library's single sequential scan
};

// The progressive script: the DC coefficients of every component first, then the first component
// (luminance, or cyan) in `stages` − 1 bands of rising frequency, with the AC coefficients of
// each other component after the first band. An AC scan may hold only one component, so colour
// files have one scan more per extra component than `stages`.
int progressive_script(int stages, int components, jpeg_scan_info* out) {
  static const int kBands[3][5] = {{1, 6, 64}, {1, 6, 21, 64}, {1, 3, 10, 27, 64}};
  const int* bands = kBands[std::clamp(stages, 3, 5) - 3];
  const int count = std::clamp(stages, 3, 5) - 1;
  int n = 0;
  out[n] = {components, {0, 1, 2, 3}, 0, 0, 0, 0};
  ++n;
  for (int b = 0; b < count; ++b) {
    out[n++] = {1, {0}, bands[b], bands[b + 1] - 1, 0, 0};
    if (b == 0)
      for (int c = 1; c < components; ++c) out[n++] = {1, {c}, 1, 63, 0, 0};
  }
  return n;
}

void fill_row(const Job& job, int y) {
  if (job.options->color_model != JpegColorModel::Cmyk) {
    encode::row_rgb_over(*job.img, y, job.background, job.row);
    return;
  }
  encode::row_rgb_over(*job.img, y, job.background, job.rgb);
  cmsDoTransform(cmyk_transform(), job.rgb, job.row, cmsUInt32Number(job.img->width));
}

// Between setjmp and every call that may longjmp, this frame holds no object with a destructor.
bool compress(const Job& job, Sink& sink, Failure& failure) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&failure.pub);
  failure.pub.error_exit = on_error;
  failure.pub.output_message = on_output;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  sink.pub.init_destination = sink_init;
  sink.pub.empty_output_buffer = sink_grow;
  sink.pub.term_destination = sink_term;
  cinfo.dest = &sink.pub;

  const JpegOptions& o = *job.options;
  const bool cmyk = o.color_model == JpegColorModel::Cmyk;
  cinfo.image_width = JDIMENSION(job.img->width);
  cinfo.image_height = JDIMENSION(job.img->height);
  cinfo.input_components = cmyk ? 4 : 3;
  cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // libjpeg turns RGB rows into gray itself.
  if (o.color_model == JpegColorModel::Gray) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, std::clamp(o.quality, 0, 100), TRUE);
  // Full-resolution colour at high quality: halved chroma blurs the coloured edges of vector art.
  if (o.color_model == JpegColorModel::Rgb && o.quality >= 90)
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  cinfo.density_unit = 1;  // dots per inch
  const double ppi = std::clamp(std::round(o.ppi), 1.0, 65535.0);
  cinfo.X_density = cinfo.Y_density = UINT16(ppi);
  cinfo.optimize_coding = o.method != JpegMethod::Baseline;
  if (job.scans > 0) {
    cinfo.scan_info = job.script;
    cinfo.num_scans = job.scans;
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (job.profile)
    jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(job.profile->data()),
                           unsigned(job.profile->size()));
  for (int y = 0; y < job.img->height; ++y) {
    fill_row(job, y);
    JSAMPROW rows[1] = {job.row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

Result<std::string> encode_jpeg(const Image& img, const JpegOptions& o) {
  const auto failed = [](const std::string& why) { return fail("JPEG encoding failed: " + why); };
  if (img.width < 1 || img.height < 1 || img.data.size() < std::size_t(img.stride) * img.height)
    return failed("the image has no pixels");
  if (o.quality < 0 || o.quality > 100) return failed("the quality must be from 0 to 100");
  if (o.method == JpegMethod::Progressive && (o.scans < 3 || o.scans > 5))
    return failed("a progressive file has 3 to 5 scans");
  if (!(o.ppi > 0) || !std::isfinite(o.ppi)) return failed("the resolution must be a positive number");
  const bool cmyk = o.color_model == JpegColorModel::Cmyk;
  if (cmyk && !cmyk_transform()) return failed("the CMYK working profile can't be used");
  const std::string* profile = nullptr;
  if (o.embed_icc) {
    profile = &profile_for(o.color_model);
    if (profile->empty()) return failed("the colour profile can't be made");
  }

  std::vector<unsigned char> row(std::size_t(img.width) * (cmyk ? 4 : 3)), rgb(cmyk ? std::size_t(img.width) * 3 : 0);
  Job job{&img, &o, o.background & 0xffffff, profile, row.data(), rgb.data(), {}, 0};
  if (o.method == JpegMethod::Progressive) {
    const int components = o.color_model == JpegColorModel::Gray ? 1 : cmyk ? 4 : 3;
    job.scans = progressive_script(o.scans, components, job.script);
  }
  Sink sink{};
  Failure failure{};
  const bool done = compress(job, sink, failure);
  std::string out;
  if (done) out.assign(reinterpret_cast<const char*>(sink.data), sink.size);
  std::free(sink.data);
  if (!done) return failed(failure.message);
  return out;
}

}  // namespace pellix::render
