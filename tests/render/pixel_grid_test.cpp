#include <gtest/gtest.h>

#include <cstdint>

#include "render/pixel_grid.h"

using namespace pellix;
using namespace pellix::render;

namespace {

Image filled(int w, int h, std::uint32_t word) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.row(y)[x] = word;
  return img;
}

TEST(PixelGrid, LinesFallOnDocumentPixelBoundaries) {
  // RGBA (64, 64, 64, 96) over a pixel: 64 · 96 / 255 = 24.1 of grey plus 159/255 of what is under.
  // Over opaque white: 24 + 159 = 183 (0xB7), alpha 96 + 159 = 255. Over nothing: 24 (0x18), alpha 96.
  struct Background {
    std::uint32_t word, grid;
  };
  const Background backgrounds[] = {{0xFFFFFFFF, 0xFFB7B7B7}, {0x00000000, 0x60181818}};
  // At zoom 8 each of these views puts the boundaries on columns 3, 11, 19… and rows 5, 13, 21…:
  // a boundary off the pixel edges takes the pixel whose leading edge is nearest.
  const doc::Affine views[] = {{8, 0, 0, 8, 3, 5}, {8, 0, 0, 8, -4.6, 13.2}, {8, 0, 0, 8, 3.4, -2.6}};
  for (const Background& bg : backgrounds) {
    for (const doc::Affine& view : views) {
      Image img = filled(40, 30, bg.word);
      overlay_pixel_grid(img, view);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          const bool line = x % 8 == 3 || y % 8 == 5;
          ASSERT_EQ(img.pixel(x, y), line ? bg.grid : bg.word)
              << "(" << x << ", " << y << ") with view offset " << view.e << ", " << view.f;
        }
    }
  }
}

TEST(PixelGrid, NothingBelowSixHundredPercentOrWhenRotated) {
  const doc::Affine views[] = {{5.99, 0, 0, 5.99, 0, 0}, {8, 0, 0, 5, 0, 0}, {0, 8, -8, 0, 0, 0},
                               {8, 0.01, 0, 8, 0, 0}};
  for (const doc::Affine& view : views) {
    Image img = filled(20, 20, 0xFFFFFFFF);
    overlay_pixel_grid(img, view);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) ASSERT_EQ(img.pixel(x, y), 0xFFFFFFFFu) << view.a << ", " << view.b;
  }
}

}  // namespace
