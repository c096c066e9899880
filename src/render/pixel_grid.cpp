#include "render/pixel_grid.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace pellix::render {
namespace {

// The grid colour, RGBA (64, 64, 64, 96): dark enough to show on white, faint enough to see
// through. Source-over on premultiplied bytes: out = source + destination · (255 − 96) / 255.
constexpr std::uint32_t kGray = 64, kAlpha = 96;

std::uint32_t over(std::uint32_t dst) {
  auto channel = [](std::uint32_t src_premul_255, std::uint32_t d) {
    return (src_premul_255 + d * (255 - kAlpha) + 127) / 255;
  };
  const std::uint32_t a = channel(kAlpha * 255, dst >> 24), r = channel(kGray * kAlpha, (dst >> 16) & 255),
                      g = channel(kGray * kAlpha, (dst >> 8) & 255), b = channel(kGray * kAlpha, dst & 255);
  return a << 24 | r << 16 | g << 8 | b;
}

// Which of `size` image columns (or rows) carry a line: a boundary at screen position s takes the
// pixel whose leading edge is nearest to s, so that a boundary on a pixel edge draws exactly the
// first pixel of the document pixel after it.
std::vector<std::uint8_t> lines_along(int size, double scale, double offset) {
  std::vector<std::uint8_t> on(std::size_t(size), 0);
  const double first = std::floor(-offset / scale) - 1, last = std::ceil((size - offset) / scale) + 1;
  for (double n = first; n <= last; ++n) {
    const double pixel = std::floor(scale * n + offset + 0.5);
    if (pixel >= 0 && pixel < size) on[std::size_t(pixel)] = 1;
  }
  return on;
}

}  // namespace

void overlay_pixel_grid(Image& image, const doc::Affine& view) {
  if (view.b != 0 || view.c != 0) return;
  if (!(view.a >= kPixelGridMinZoom && view.d >= kPixelGridMinZoom)) return;
  if (!std::isfinite(view.a) || !std::isfinite(view.d) || !std::isfinite(view.e) || !std::isfinite(view.f)) return;
  const std::vector<std::uint8_t> column = lines_along(image.width, view.a, view.e);
  const std::vector<std::uint8_t> row = lines_along(image.height, view.d, view.f);
  std::vector<int> columns;
  for (int x = 0; x < image.width; ++x)
    if (column[x]) columns.push_back(x);
  for (int y = 0; y < image.height; ++y) {
    std::uint32_t* px = image.row(y);
    if (row[y]) {
      // Crossings are painted once, like the rest of the line they belong to.
      for (int x = 0; x < image.width; ++x) px[x] = over(px[x]);
    } else {
      for (int x : columns) px[x] = over(px[x]);
    }
  }
}

}  // namespace pellix::render
