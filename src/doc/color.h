#pragma once
// Colours in the four colour models, their wire form, tints and default names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/json.h"
#include "doc/result.h"

namespace pellix::doc {

// In this order; the names are the wire `model`.
enum class ColorModel : std::uint8_t { Rgb, Cmyk, Gray, Lab };
inline constexpr std::array<std::string_view, 4> kColorModelNames = {"rgb", "cmyk", "gray", "lab"};

struct Color {
  ColorModel model = ColorModel::Rgb;
  // rgb: r, g, b (0..1); cmyk: c, m, y, k (0..1); gray: k, the amount of black (0..1);
  // lab: L*, a*, b*. Unused components are 0.
  std::array<float, 4> v{};

  static Color rgb(float r, float g, float b) { return {ColorModel::Rgb, {r, g, b, 0}}; }
  static Color cmyk(float c, float m, float y, float k) { return {ColorModel::Cmyk, {c, m, y, k}}; }
  static Color gray(float k) { return {ColorModel::Gray, {k, 0, 0, 0}}; }
  static Color lab(float l, float a, float b) { return {ColorModel::Lab, {l, a, b, 0}}; }
  friend bool operator==(const Color&, const Color&) = default;
};

// How a reader treats a record. A file may come from a newer version, so its reader keeps the
// fields it does not know (written back unchanged) and takes any finite number where no range is
// essential. A record given as a command parameter is what the caller means to store: every
// field must be known, present where it has no default, and in its range. (Declared here, with
// the record every paint reader builds on; the reading helpers are in record_io.h.)
enum class ReadMode : std::uint8_t { File, Strict };

Json color_to_json(const Color& c);
// `path` names the value in error texts. Unknown fields are refused in every mode (a colour has
// nowhere to keep them); ReadMode::Strict also holds the components to their ranges: 0..1 for
// rgb, cmyk and gray, L* 0..100 and a*, b* -128..127 for lab.
Result<Color> color_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);

// The colour at `percent` of its strength (clamped to 0..100), in its own model.
Color tint(const Color& c, double percent);

// The name a swatch of this colour gets by default: "R=255 G=128 B=0", "C=10 M=20 Y=30 K=0",
// "Gray K=40" or "L=55 a=60 b=40".
std::string default_color_name(const Color& c);

}  // namespace pellix::doc
