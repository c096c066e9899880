#pragma once
// Conversion between the colour models through the colour engine: sRGB for RGB, the compiled-in
// CMYK working profile, a D50 gray with the sRGB tone curve, and CIE L*a*b* (D50).
#include <string>

#include "doc/color.h"

namespace pellix::doc {

// The colour in `to`; RGB, CMYK and gray results are clamped to 0..1.
Color convert(const Color& c, ColorModel to);

// The colour as reports give it: "#rrggbb" in lower case.
std::string color_hex(const Color& c);

}  // namespace pellix::doc
