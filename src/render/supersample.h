#pragma once
// Supersampling: the scene is drawn k times larger and each k × k block averaged back to one pixel,
// which smooths edges the rasteriser's own anti-aliasing leaves jagged (thin hairlines, seams
// between abutting shapes).
#include "render/render.h"

namespace pellix::render {

// The factor for an image of w × h pixels (already clamped): the largest k in 4, 3, 2 whose enlarged
// image stays within 40 million pixels and whose sides stay within what the rasteriser accepts;
// 1 when even k = 2 is too big, meaning draw at the final size.
int supersample_factor(int w, int h);

// The k-times-larger image back at its final size: every k × k block averaged channel by channel
// on the premultiplied bytes, rounded to nearest. k ≤ 1 returns a copy.
Image downsample(const Image& big, int k);

}  // namespace pellix::render
