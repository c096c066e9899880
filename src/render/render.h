#pragma once
// The scene renderer: a document snapshot to pixels. The canvas, thumbnails, screenshots and raster
// export all call render_document (or render_region for a dirty rectangle of an existing image).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/path.h"

namespace pellix::render {

enum class AntiAlias : std::uint8_t { None, Art, Type };

// The switches an image depends on, compared field by field by the canvas.
struct RenderOptions {
  bool outline = false;        // Outline view: every path as a thin black line, no paint
  bool pixel_preview = false;
  bool trim_view = false;
  bool transparency_grid = false;
  bool overprint_preview = false;
  bool separations_preview = false;
  std::vector<std::string> plates;  // the visible plates of Separations Preview
  bool proof = false;               // Proof Colors
  // workingCmyk, cmyk:<profile>, legacyMacRgb, srgb, monitorRgb, protanopia, deuteranopia, tritanopia
  std::string proof_target = "workingCmyk";
  std::string proof_intent = "relative";  // perceptual, saturation, relative, absolute
  bool proof_paper = false;               // simulate the paper colour
  bool supersample = false;
  AntiAlias anti_alias = AntiAlias::Art;
  std::optional<doc::NodeId> isolated;  // the object being edited in isolation, if any
  // The page colour under the art as 0xRRGGBB; none: transparent.
  std::optional<std::uint32_t> background;
  bool show_pixel_grid = false;   // the preference showPixelGrid (drawn in Pixel Preview at ≥ 600 %)
  bool smooth_images = true;      // the preference antiAliasedBitmaps (Pixel Preview only)
  bool leave_out_templates = false;  // exports leave template layers out
  friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

struct RenderRequest {
  doc::DocumentPtr document;
  int width = 1, height = 1;  // clamped to 1..32768
  doc::Affine transform;      // document points to target pixels
  RenderOptions options;
};

// An image in the rasteriser's own layout: one 32-bit word per pixel, 0xAARRGGBB with the colour
// premultiplied by alpha, rows `stride` bytes apart.
struct Image {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> data;

  Image() = default;
  Image(int w, int h);  // transparent
  std::uint32_t* row(int y) { return reinterpret_cast<std::uint32_t*>(data.data() + std::size_t(y) * stride); }
  const std::uint32_t* row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(data.data() + std::size_t(y) * stride);
  }
  std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
  // The pixel un-premultiplied, as {r, g, b, a}.
  std::array<std::uint8_t, 4> rgba(int x, int y) const;
  // Rows of r, g, b, a bytes with nothing between them: un-premultiplied (for encoders) or as is.
  std::vector<std::uint8_t> to_rgba(bool premultiplied = false) const;
};

// What a render left out: nodes whose kind can't be drawn yet (type, symbols, the live kinds…),
// skipped rather than faked.
struct RenderStats {
  int skipped = 0;
  int drawn = 0;  // leaf objects painted
};

class RenderCache;

// Size clamping: 0 becomes 1, more than 32768 becomes 32768.
int clamp_size(int v);

// The whole request. A `cache` (render_cache.h) kept from one call to the next lets the walk pass
// over art outside the target by what it learnt before; the picture is the same without one.
Image render_document(const RenderRequest& req, RenderStats* stats = nullptr, RenderCache* cache = nullptr);

// The rectangle [x0, x1) × [y0, y1) of what render_document(req) would give, as an image of that
// size (the transform translated by (−x0, −y0)).
Image render_region(const RenderRequest& req, int x0, int y0, int x1, int y1, RenderStats* stats = nullptr,
                    RenderCache* cache = nullptr);

}  // namespace pellix::render
