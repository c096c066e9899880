/*
 * Lists the sixteen blend modes and their names. A mode's enum value is its index in
 * kBlendModeNames, so blend_name is a direct lookup.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellix::doc {

// In this order; the position is the mode's numeric code.
enum class BlendMode : std::uint8_t {
  Normal, Darken, Multiply, ColorBurn, Lighten, Screen, ColorDodge, Overlay,
  SoftLight, HardLight, Difference, Exclusion, Hue, Saturation, Color, Luminosity
};

inline constexpr std::array<std::string_view, 16> kBlendModeNames = {
    "Normal", "Darken", "Multiply", "ColorBurn", "Lighten", "Screen", "ColorDodge", "Overlay",
    "SoftLight", "HardLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"};

inline std::string_view blend_name(BlendMode m) { return kBlendModeNames[static_cast<int>(m)]; }

// Uses a linear, exact-match and case-sensitive search. An unknown name gives nullopt.
inline std::optional<BlendMode> blend_from_name(std::string_view s) {
  for (std::size_t i = 0; i < kBlendModeNames.size(); ++i)
    if (kBlendModeNames[i] == s) return static_cast<BlendMode>(i);
  return std::nullopt;
}

}  // namespace pellix::doc
