/*
 * Implements the renderer's pixel store: 32-bit words with alpha in the top byte and premultiplied
 * red, green and blue below it. Readers undo the premultiplication by dividing by alpha, rounded
 * to nearest.
 */
#include "render/render.h"

#include <algorithm>

namespace pellix::render {

// Starts fully transparent (all zeros), with rows packed at w × 4 and no padding.
Image::Image(int w, int h) : width(w), height(h), stride(w * 4), data(std::size_t(w) * h * 4, 0) {}

namespace {
// Rounds and caps at 255: c = 128 under a = 128 gives (32640 + 64) / 128 = 255. Zero alpha gives
// 0.
std::uint8_t unpremultiply(std::uint32_t c, std::uint32_t a) {
  return a == 0 ? 0 : std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
}
}  // namespace

std::array<std::uint8_t, 4> Image::rgba(int x, int y) const {
  std::uint32_t p = pixel(x, y), a = p >> 24;
  return {unpremultiply((p >> 16) & 255, a), unpremultiply((p >> 8) & 255, a), unpremultiply(p & 255, a),
          std::uint8_t(a)};
}

// Either way the output is tightly packed RGBA, width × 4 bytes per row.
std::vector<std::uint8_t> Image::to_rgba(bool premultiplied) const {
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* r = row(y);
    for (int x = 0; x < width; ++x, o += 4) {
      std::uint32_t p = r[x], a = p >> 24;
      if (premultiplied) {
        o[0] = (p >> 16) & 255, o[1] = (p >> 8) & 255, o[2] = p & 255;
      } else {
        o[0] = unpremultiply((p >> 16) & 255, a), o[1] = unpremultiply((p >> 8) & 255, a),
        o[2] = unpremultiply(p & 255, a);
      }
      o[3] = std::uint8_t(a);
    }
  }
  return out;
}

// Keeps a side within 1..32768, the same per-side ceiling the decoders enforce.
int clamp_size(int v) { return std::clamp(v, 1, 32768); }

}  // namespace pellix::render
