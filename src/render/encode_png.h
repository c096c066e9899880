#pragma once
// PNG files of rendered images: 8-bit RGBA, or RGB when every pixel is opaque.
#include <string>

#include "doc/result.h"
#include "render/render.h"

namespace pellix::render {

struct PngOptions {
  bool interlaced = false;  // Adam7
  bool embed_icc = true;    // mark the pixels as sRGB (the sRGB chunk, with gAMA and cHRM for older readers)
  double ppi = 72;          // stored in the pHYs chunk as pixels per metre
};

// The file's bytes. Errors: "PNG encoding failed: {}".
Result<std::string> encode_png(const Image& img, const PngOptions& o = {});

}  // namespace pellix::render
