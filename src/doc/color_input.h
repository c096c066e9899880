#pragma once
// Colours as commands take them: "#rrggbb", [r, g, b], {c, m, y, k}, {gray} or {l, a, b}.
#include <string_view>

#include "doc/color.h"
#include "doc/json.h"
#include "doc/result.h"

namespace pellix::doc {

// RGB and CMYK components and gray are 0..1, L* 0..100, a* and b* -128..127. In a CMYK document
// RGB input is stored as CMYK unless `keep_model`; gray and Lab keep their model. Error texts name
// the parameter `key`.
Result<Color> color_from_input(const Json& v, std::string_view key, bool cmyk_document, bool keep_model);

}  // namespace pellix::doc
