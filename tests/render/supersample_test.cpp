#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/supersample.h"

using namespace pellix::render;

namespace {

Image image_of(int w, int h, const std::vector<std::uint32_t>& words) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.row(y)[x] = words[std::size_t(y) * w + x];
  return img;
}

TEST(Supersample, FactorShrinksWithTheImage) {
  struct Case {
    int w, h, k;
  };
  const Case cases[] = {
      {1, 1, 4},
      {2000, 1250, 4},  // 16 · 2.5 M = exactly 40 M
      {2001, 1250, 3},
      {3000, 1400, 3},
      {956, 4649, 3},  // 4,444,444 pixels: 9× is 39,999,996
      {957, 4649, 2},
      {5000, 2000, 2},
      {2500, 4000, 2},  // 4 · 10 M = exactly 40 M
      {2501, 4000, 1},
      {9000, 9000, 1},
      {32768, 32768, 1},
      // The sides: k times a side must stay within 32768.
      {8192, 1, 4},
      {8193, 1, 3},
      {10922, 1, 3},
      {10923, 1, 2},
      {1, 16384, 2},
      {1, 16385, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(supersample_factor(c.w, c.h), c.k) << c.w << " × " << c.h;
}

TEST(Supersample, BlocksAverageEachByteRoundingToNearest) {
  // Four 2 × 2 blocks; the output words were worked out by hand, channel by channel:
  // (sum + 2) / 4.
  const Image big = image_of(4, 4, {
      // block (0,0): opaque; red 10,11,11,11 = 43 → 10.75 → 11; green 2 → 0.5 → 1; blue 1 → 0.25 → 0
      0xFF0A0000, 0xFF0B0000, /* block (1,0): one opaque pixel among transparent ones */ 0xFFFF6406, 0x00000000,
      0xFF0B0000, 0xFF0B0201, 0x00000000, 0x00000000,
      // block (0,1): all alike stays as it is; block (1,1): a = 1+1+1+0 = 3 → 0.75 → 1
      0x80402010, 0x80402010, 0x01010000, 0x01000000,
      0x80402010, 0x80402010, 0x01000000, 0x00000000,
  });
  const Image small = downsample(big, 2);
  ASSERT_EQ(small.width, 2);
  ASSERT_EQ(small.height, 2);
  EXPECT_EQ(small.pixel(0, 0), 0xFF0B0100u);
  // alpha and red 255 → 63.75 → 64; green 100 → 25; blue 6 → 1.5 → 2
  EXPECT_EQ(small.pixel(1, 0), 0x40401902u);
  EXPECT_EQ(small.pixel(0, 1), 0x80402010u);
  // red 1 → 0.25 → 0
  EXPECT_EQ(small.pixel(1, 1), 0x01000000u);
}

TEST(Supersample, EveryFactorReachesTheLastRowAndColumnOfItsBlock) {
  // A 2 × 2 result from transparent blocks, with one pixel set in the far corner of the last block.
  struct Case {
    int k;
    std::uint32_t corner, want;
  };
  const Case cases[] = {
      {2, 0xFF804002, 0x40201001},  // 255/4 = 63.75 → 64, 32, 16, 2/4 = 0.5 → 1
      {3, 0xFF804005, 0x1C0E0701},  // 255/9 = 28.3, 128/9 = 14.2, 64/9 = 7.1, 5/9 = 0.56 → 1
      {4, 0xFF804008, 0x10080401},  // 255/16 = 15.9, 8, 4, 8/16 = 0.5 → 1
      {5, 0xFF80400D, 0x0A050301},  // 255/25 = 10.2, 5.12, 2.56 → 3, 13/25 = 0.52 → 1
  };
  for (const Case& c : cases) {
    Image big(2 * c.k, 2 * c.k);
    big.row(2 * c.k - 1)[2 * c.k - 1] = c.corner;
    const Image small = downsample(big, c.k);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 2);
    EXPECT_EQ(small.pixel(1, 1), c.want) << "k = " << c.k;
    EXPECT_EQ(small.pixel(0, 0) | small.pixel(1, 0) | small.pixel(0, 1), 0u) << "k = " << c.k;
  }
}

}  // namespace
