#pragma once
// JPEG files of rendered images. JPEG has no transparency: what is transparent shows the
// background colour.
#include <cstdint>
#include <string>

#include "doc/result.h"
#include "render/render.h"

namespace pellix::render {

enum class JpegColorModel : std::uint8_t { Rgb, Gray, Cmyk };
// Baseline: the standard Huffman tables; Optimized: tables made for the image (smaller files);
// Progressive: the image arrives in stages, the luminance (or the first ink) in `scans` scans of
// rising detail; each other channel adds a scan, since JPEG allows one channel per detail scan.
enum class JpegMethod : std::uint8_t { Baseline, Optimized, Progressive };

struct JpegOptions {
  int quality = 90;  // 0..100
  JpegColorModel color_model = JpegColorModel::Rgb;
  JpegMethod method = JpegMethod::Baseline;
  int scans = 3;  // 3..5, progressive only
  double ppi = 72;  // the JFIF density (CMYK files have no JFIF header)
  // The colour profile in APP2: sRGB, a gray with the sRGB tone curve, or the CMYK working profile.
  bool embed_icc = true;
  std::uint32_t background = 0xffffff;  // 0xRRGGBB under transparent pixels
};

// The file's bytes. Errors: "JPEG encoding failed: {}".
Result<std::string> encode_jpeg(const Image& img, const JpegOptions& o = {});

}  // namespace pellix::render
