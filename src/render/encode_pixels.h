#pragma once
// Rows of a rendered image in the byte layouts the encoders write, one row at a time so that an
// encoder never holds a second copy of the whole image.
#include <cstdint>

#include "render/render.h"

namespace pellix::render::encode {

// Straight r, g, b, a bytes (the colour divided by alpha, rounded, as Image::rgba gives it).
inline void row_rgba(const Image& img, int y, std::uint8_t* out) {
  const std::uint32_t* r = img.row(y);
  for (int x = 0; x < img.width; ++x, out += 4) {
    const std::uint32_t p = r[x], a = p >> 24;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = (p >> (16 - 8 * c)) & 255;
      const std::uint32_t u = a == 0 ? 0 : (v * 255 + a / 2) / a;
      out[c] = std::uint8_t(u > 255 ? 255 : u);
    }
    out[3] = std::uint8_t(a);
  }
}

// r, g, b bytes of the image composited over the opaque colour `background` (0xRRGGBB). The
// colour is premultiplied already, so what shows through is the background times 1 − alpha.
inline void row_rgb_over(const Image& img, int y, std::uint32_t background, std::uint8_t* out) {
  const std::uint32_t* r = img.row(y);
  for (int x = 0; x < img.width; ++x, out += 3) {
    const std::uint32_t p = r[x], rest = 255 - (p >> 24);
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const std::uint32_t v = ((p >> shift) & 255) + (((background >> shift) & 255) * rest + 127) / 255;
      out[c] = std::uint8_t(v > 255 ? 255 : v);
    }
  }
}

// Whether every pixel is fully opaque.
inline bool opaque(const Image& img) {
  for (int y = 0; y < img.height; ++y) {
    const std::uint32_t* r = img.row(y);
    for (int x = 0; x < img.width; ++x)
      if ((r[x] >> 24) != 255) return false;
  }
  return true;
}

}  // namespace pellix::render::encode
