#pragma once
// Decoding the PNG and JPEG images a document embeds, for drawing.
#include <string_view>

#include "doc/result.h"
#include "render/render.h"

namespace pellix::render {

// The most pixels a decoded image may have (an image larger than this is refused, not cut).
inline constexpr long long kMaxImagePixels = 1LL << 28;

// The image, premultiplied in the renderer's layout. The format is found from the bytes
// (`mime` is only used in the message when they are neither PNG nor JPEG).
Result<Image> decode_image(std::string_view bytes, std::string_view mime);

}  // namespace pellix::render
