#pragma once
// Image nodes: where they sit and their decoded pixels.
#include <array>
#include <memory>
#include <optional>

#include "doc/document.h"
#include "geom/bounds.h"
#include "render/render.h"

namespace pellix::render {

// The image's own space is its pixel grid, [0, width] × [0, height]; `xf` maps it onto the page.
doc::Affine image_transform(const doc::Node& n);
// The four corners on the page, in order round the image.
std::array<doc::Point, 4> image_frame(const doc::Node& n);
std::optional<geom::Rect> image_box(const doc::Node& n);

// The decoded pixels of the image's data in the document, kept while the data is unchanged;
// null when the data is missing or can't be decoded.
std::shared_ptr<const Image> image_pixels(const doc::Document& d, const doc::Node& n);

}  // namespace pellix::render
