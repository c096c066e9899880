#pragma once
// The pixel grid of Pixel Preview: at 600 % and closer, a line one screen pixel wide along every
// document pixel boundary, so that the artwork can be aligned to whole pixels by eye.
#include "doc/path.h"
#include "render/render.h"

namespace pellix::render {

// The zoom from which the grid is drawn: below it the lines would cover most of the art.
inline constexpr double kPixelGridMinZoom = 6.0;

// Draws the grid over a finished image. `view` maps document points (one document pixel each) to
// image pixels; nothing is drawn when its scale is below kPixelGridMinZoom or it rotates or skews.
void overlay_pixel_grid(Image& image, const doc::Affine& view);

}  // namespace pellix::render
