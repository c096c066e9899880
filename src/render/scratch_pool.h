#pragma once
// Offscreen pixmaps for pattern tiles, mask art and effects, kept per thread and handed out again
// to a later request of the same purpose and size instead of being allocated anew.
#include <cstddef>

#include "render/cairo_util.h"

namespace pellix::render {

enum class Scratch : unsigned char { PatternTile, MaskArt, MaskAlpha, PixelPreview };

// A cleared ARGB32 surface (A8 for MaskAlpha) of w × h pixels.
SurfacePtr acquire_scratch(Scratch purpose, int w, int h);
// Hands the surface back for reuse; the pool keeps at most 64 MB per thread and drops the rest.
void release_scratch(Scratch purpose, SurfacePtr s);

// What the calling thread's pool holds and how often it served a request from it (for tests).
struct ScratchPoolStats {
  std::size_t surfaces = 0, bytes = 0, reused = 0, allocated = 0;
};
ScratchPoolStats scratch_pool_stats();

}  // namespace pellix::render
