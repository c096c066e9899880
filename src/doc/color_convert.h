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

// The inverse, in the colour's own model: each RGB component c becomes 1 − c; gray inverts its
// black; CMYK and Lab colours are inverted as their RGB equivalents and converted back.
Color invert(const Color& c);

// The complement, in the colour's own model: the hue turned 180° with lightness and saturation
// kept (each RGB component c becomes max + min − c); Lab turns a* and b* round; a gray is its own
// complement; CMYK goes through RGB.
Color complement(const Color& c);

}  // namespace pellix::doc
