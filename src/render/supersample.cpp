#include "render/supersample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pellix::render {

int supersample_factor(int w, int h) {
  const std::int64_t W = w, H = h, area = W * H;
  constexpr std::int64_t kMaxPixels = 40'000'000;
  // The side limits keep k·w and k·h within the rasteriser's 32768.
  if (W <= 8192 && H <= 8192 && 16 * area <= kMaxPixels) return 4;
  if (W <= 10922 && H <= 10922 && area <= 4'444'444) return 3;
  if (W <= 16384 && H <= 16384 && 4 * area <= kMaxPixels) return 2;
  return 1;
}

namespace {

// The factors the renderer uses. Each input word is spread over four 16-bit lanes of one 64-bit
// sum (blue, red, green, alpha from the low end), so a pixel costs one add instead of four; a lane
// holds up to 65535, enough for 16 × 16 × 255. A compile-time K turns the division into a multiply.
template <int K>
void downsample_packed(const Image& big, Image& out) {
  static_assert(K >= 2 && K <= 16);
  constexpr std::uint64_t n = K * K, half = n / 2;
  std::vector<std::uint64_t> acc(std::size_t(out.width));
  for (int y = 0; y < out.height; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int dy = 0; dy < K; ++dy) {
      const std::uint32_t* src = big.row(y * K + dy);
      for (std::uint64_t& sum : acc)
        for (int dx = 0; dx < K; ++dx) {
          const std::uint64_t p = *src++;
          sum += (p & 0x00FF00FF) | (p & 0xFF00FF00) << 24;
        }
    }
    std::uint32_t* dst = out.row(y);
    for (std::uint64_t sum : acc) {
      auto avg = [&](int lane) {
        return std::uint32_t(std::min<std::uint64_t>(255, (((sum >> (16 * lane)) & 0xFFFF) + half) / n));
      };
      *dst++ = avg(3) << 24 | avg(1) << 16 | avg(2) << 8 | avg(0);
    }
  }
}

// Any other factor: one 32-bit sum per channel, enough for blocks of up to 4000 × 4000.
void downsample_plain(const Image& big, Image& out, int k) {
  const std::uint32_t n = std::uint32_t(k) * std::uint32_t(k), half = n / 2;
  std::vector<std::uint32_t> acc(std::size_t(out.width) * 4);
  for (int y = 0; y < out.height; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (int dy = 0; dy < k; ++dy) {
      const std::uint32_t* src = big.row(y * k + dy);
      for (std::size_t i = 0; i < acc.size(); i += 4)
        for (int dx = 0; dx < k; ++dx) {
          const std::uint32_t p = *src++;
          acc[i] += p >> 24, acc[i + 1] += (p >> 16) & 255, acc[i + 2] += (p >> 8) & 255, acc[i + 3] += p & 255;
        }
    }
    std::uint32_t* dst = out.row(y);
    for (std::size_t i = 0; i < acc.size(); i += 4) {
      auto avg = [&](std::uint32_t sum) { return std::min<std::uint32_t>(255, (sum + half) / n); };
      *dst++ = avg(acc[i]) << 24 | avg(acc[i + 1]) << 16 | avg(acc[i + 2]) << 8 | avg(acc[i + 3]);
    }
  }
}

}  // namespace

Image downsample(const Image& big, int k) {
  if (k <= 1) return big;
  Image out(big.width / k, big.height / k);
  switch (k) {
    case 2: downsample_packed<2>(big, out); break;
    case 3: downsample_packed<3>(big, out); break;
    case 4: downsample_packed<4>(big, out); break;
    default: downsample_plain(big, out, k); break;
  }
  return out;
}

}  // namespace pellix::render
