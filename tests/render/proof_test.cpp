/*
 * Checks the soft-proof transforms that proof_transform builds from a ProofSetup and apply_proof
 * applies to an Image, comparing packed pixel words with values worked out independently. Most
 * cases proof a single pixel through the proofed helper and compare alpha exactly and colour
 * channels within one level. The colour-vision cases recompute their expectations with a local
 * sRGB decode, matrix and encode. The cache case depends on the order of its proof_transform
 * calls, because the cache keeps the most recently used entries. The error cases check the exact
 * message text and that nothing is cached for a failed setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "render/proof.h"

using namespace pellix;
using namespace pellix::render;

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Wraps one packed word in a 1 × 1 image, so that a single colour can be proofed on its own.
Image one_pixel(std::uint32_t word) {
  Image img(1, 1);
  img.row(0)[0] = word;
  return img;
}

// Returns the proofed pixel, or 0 after a non-fatal failure that carries the error message when
// the transform cannot be built. Returning 0 lets the caller's comparisons fail instead of
// dereferencing a failed result.
std::uint32_t proofed(const ProofSetup& setup, std::uint32_t word) {
  auto proof = proof_transform(setup);
  EXPECT_TRUE(proof.ok()) << setup.target << ": " << (proof.ok() ? "" : proof.error().message);
  if (!proof.ok()) return 0;
  Image img = one_pixel(word);
  apply_proof(img, *proof);
  return img.pixel(0, 0);
}

// Reads the 8-bit channel at a shift. The tests read shift 24 as alpha and 16, 8 and 0 as red,
// green and blue.
int byte(std::uint32_t word, int shift) { return int((word >> shift) & 255); }

// The colour-vision simulations written out: linearise, matrix, clip, encode.
double decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The inverse of decode: it turns linear light back into the sRGB-encoded 0..1 range, using the
// straight segment below 0.0031308 and the 1/2.4 power above it.
double encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
// Predicts the proofed channels for one matrix. Each output is the matrix row dotted with the
// linearised inputs, clamped to 0..1 so that negative or over-range sums never reach the power,
// then encoded and rounded to 0..255. For protanopia on pure red the input (1, 0, 0) stays (1, 0,
// 0) in linear light, so each channel comes from the first column alone: 0.152286, 0.114503, and a
// negative blue that clamps to 0.
std::array<int, 3> simulate(const Matrix& m, std::array<double, 3> display) {
  std::array<int, 3> out;
  for (int i = 0; i < 3; ++i) {
    double lin = 0;
    for (int j = 0; j < 3; ++j) lin += m[i][j] * decode(display[j]);
    out[i] = int(std::lround(255 * encode(std::clamp(lin, 0.0, 1.0))));
  }
  return out;
}

TEST(Proof, LegacyMacRgbLightensMidtones) {
  // 0.5 ^ 1.8 = 0.287 of light, which sRGB encodes as 1.055 · 0.287 ^ (1/2.4) − 0.055 = 0.572:
  // 146 of 255. Half covered, the same grey is 64 premultiplied and comes out 0.572 · 128 = 73.
  struct Case {
    std::uint32_t in, want;
  };
  const Case cases[] = {
      {0xFF808080, 0xFF929292},
      {0x80404040, 0x80494949},
      {0xFF000000, 0xFF000000},
      {0xFFFFFFFF, 0xFFFFFFFF},
      {0x00000000, 0x00000000},
  };
  for (const Case& c : cases) {
    const std::uint32_t got = proofed({"legacyMacRgb"}, c.in);
    // Alpha must come back exactly. Each colour channel may differ by one level to allow for
    // rounding inside the transform. The black, white and empty cases show that the ends of the
    // range and transparent pixels are left fixed.
    EXPECT_EQ(got >> 24, c.want >> 24) << std::hex << c.in;
    for (int shift : {16, 8, 0}) EXPECT_NEAR(byte(got, shift), byte(c.want, shift), 1) << std::hex << c.in;
  }
}

// Proofs pure primaries and two-channel mixes through each simulation and compares the result with
// simulate applied to the same matrix. Tritanopia uses one of two matrices, depending on which
// side of its plane the input lies.
TEST(Proof, ColourBlindnessAtGridPointsFollowsTheMatrices) {
  const Matrix protanopia = {{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
  const Matrix deuteranopia = {{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
  // Blue lies on the positive side of the tritanopia plane, yellow on the negative one.
  const Matrix tritanopia_positive = {{{1.1181644, -0.35112113, 0.23295665},
                                       {0.82872766, 0.05378219, 0.11749016},
                                       {0.19643703, 0.93831569, -0.13475274}}};
  const Matrix tritanopia_negative = {{{0.81509113, 0.07285880, 0.11205007},
                                       {0.87515020, -0.01115999, 0.13600975},
                                       {0.14319368, 1.01279974, -0.15599337}}};
  struct Case {
    const char* target;
    std::uint32_t in;
    // This is a reference to one of the local matrices above. Those matrices outlive the cases
    // array, so the reference stays valid for the whole loop.
    const Matrix& m;
    std::array<double, 3> display;
  };
  const Case cases[] = {
      {"protanopia", 0xFFFF0000, protanopia, {1, 0, 0}},
      {"protanopia", 0xFF00FF00, protanopia, {0, 1, 0}},
      {"deuteranopia", 0xFF00FF00, deuteranopia, {0, 1, 0}},
      {"deuteranopia", 0xFFFF00FF, deuteranopia, {1, 0, 1}},
      {"tritanopia", 0xFF0000FF, tritanopia_positive, {0, 0, 1}},
      {"tritanopia", 0xFFFFFF00, tritanopia_negative, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const std::uint32_t got = proofed({c.target}, c.in);
    const std::array<int, 3> want = simulate(c.m, c.display);
    // Opaque inputs must stay fully opaque under every simulation.
    EXPECT_EQ(got >> 24, 255u);
    EXPECT_NEAR(byte(got, 16), want[0], 1) << c.target << " " << std::hex << c.in;
    EXPECT_NEAR(byte(got, 8), want[1], 1) << c.target << " " << std::hex << c.in;
    EXPECT_NEAR(byte(got, 0), want[2], 1) << c.target << " " << std::hex << c.in;
  }
}

TEST(Proof, DisplayTargetsLeaveTheImageAlone) {
  Image original(16, 9);
  for (int y = 0; y < original.height; ++y)
    for (int x = 0; x < original.width; ++x) {
      // Because y never exceeds 8, c = a·y/8 is at most a. Red is then at most alpha, green a − c
      // is never negative, and blue a/2 is at most alpha, so every pixel is a valid premultiplied
      // word. For example, x = 3 and y = 4 give a = 52 and c = 26, which produces 0x341A1A1A.
      const std::uint32_t a = std::uint32_t(x * 16 + y) & 255, c = a * std::uint32_t(y) / 8;
      original.row(y)[x] = a << 24 | c << 16 | (a - c) << 8 | a / 2;
    }
  for (const char* target : {"srgb", "monitorRgb"}) {
    // A non-default intent with paper simulation on shows that display targets ignore both
    // options.
    auto proof = proof_transform({target, "perceptual", true});
    ASSERT_TRUE(proof.ok()) << target;
    // The transform must report itself as an identity, and applying it must leave every byte
    // unchanged.
    EXPECT_TRUE(proof->identity()) << target;
    Image img = original;
    apply_proof(img, *proof);
    EXPECT_EQ(img.data, original.data) << target;
  }
}

TEST(Proof, CacheKeepsTheFourMostRecentlyUsed) {
  const ProofSetup a{"legacyMacRgb"}, b{"protanopia"}, c{"deuteranopia"}, d{"tritanopia"},
      e{"workingCmyk", "perceptual", false};
  // The order is a, b, c, d, a, e. After d the cache is full. Using a again leaves b as the least
  // recently used entry, so e evicts b.
  for (const ProofSetup& s : {a, b, c, d, a, e}) ASSERT_TRUE(proof_transform(s).ok()) << s.target;
  EXPECT_EQ(proof_cache_size(), kProofCacheSize);
  // b was used longest ago when e came in; a had been used again.
  EXPECT_FALSE(proof_cached(b));
  for (const ProofSetup& s : {a, c, d, e}) EXPECT_TRUE(proof_cached(s)) << s.target;
  // A CMYK proof depends on the intent and the paper; the simulations don't.
  EXPECT_FALSE(proof_cached({"workingCmyk", "relative", false}));
  EXPECT_FALSE(proof_cached({"workingCmyk", "perceptual", true}));
  // The simulations ignore intent and paper, so tritanopia with other options finds the entry
  // stored for d.
  EXPECT_TRUE(proof_cached({"tritanopia", "absolute", true}));
  // Display targets need no table.
  ASSERT_TRUE(proof_transform({"srgb"}).ok());
  EXPECT_FALSE(proof_cached({"srgb"}));
  // A is still cached, which shows that the display request evicted nothing.
  EXPECT_TRUE(proof_cached(a));
}

TEST(Proof, TargetsThatCannotBeProofedSaySo) {
  struct Case {
    ProofSetup setup;
    std::string message;
  };
  const Case cases[] = {
      {{"cmyk:Coated FOGRA39"}, "no CMYK profile `Coated FOGRA39` here: proof with workingCmyk"},
      {{"sepia"}, "unknown proof target `sepia`"},
      {{""}, "unknown proof target ``"},
      {{"workingCmyk", "vivid"}, "unknown proof intent `vivid`: perceptual, saturation, relative or absolute"},
  };
  for (const Case& c : cases) {
    auto proof = proof_transform(c.setup);
    ASSERT_FALSE(proof.ok()) << c.setup.target;
    EXPECT_EQ(proof.error().message, c.message);
    // A setup that fails leaves no cache entry behind.
    EXPECT_FALSE(proof_cached(c.setup));
  }
}

TEST(Proof, WorkingCmykDullsScreenBlue) {
  // Press inks can't reach the display's pure blue: it comes back darker and less saturated,
  // but still blue.
  for (const char* intent : {"perceptual", "relative"}) {
    const std::uint32_t got = proofed({"workingCmyk", intent}, 0xFF0000FF);
    const int r = byte(got, 16), g = byte(got, 8), b = byte(got, 0);
    EXPECT_EQ(got >> 24, 255u);
    // Blue must still lead both red and green by more than 60 levels, so the colour reads as blue.
    EXPECT_GT(b, std::max(r, g) + 60) << intent << ": " << r << ", " << g << ", " << b;
    // The saturation is (b − min(r, g)) / b. For the input (0, 0, 255) it is 1, so a value below
    // 0.85 means the proof brought up red or green.
    const double saturation = double(b - std::min(r, g)) / b;  // 1 for the input
    EXPECT_LT(saturation, 0.85) << intent << ": " << r << ", " << g << ", " << b;
  }
}

TEST(Proof, PaperSimulationShowsThePaperWhite) {
  // Without paper the press white is the display white; with it the paper's own, duller white
  // shows, and black is the ink's, short of the display's black.
  EXPECT_EQ(proofed({"workingCmyk", "relative", false}, 0xFFFFFFFF), 0xFFFFFFFFu);
  const std::uint32_t white = proofed({"workingCmyk", "relative", true}, 0xFFFFFFFF);
  const std::uint32_t black = proofed({"workingCmyk", "relative", true}, 0xFF000000);
  for (int shift : {16, 8, 0}) {
    // With paper simulation on, every channel of white falls below 245 and every channel of black
    // stays above 15.
    EXPECT_LT(byte(white, shift), 245) << std::hex << white;
    EXPECT_GT(byte(black, shift), 15) << std::hex << black;
  }
}

}  // namespace
