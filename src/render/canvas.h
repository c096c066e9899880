#pragma once
// The canvas's texture and the decision, frame by frame, of how much of it to redraw: nothing when
// nothing it shows changed, the rectangle the changed objects cover when only the document
// changed, only the uncovered strips when the view moved by whole pixels, everything when the
// zoom, the rotation, the size or the options changed. A slow full redraw goes to a background job
// while the old image stays on screen.
#include <cstdint>
#include <memory>
#include <optional>

#include "render/background_jobs.h"
#include "render/render.h"
#include "render/render_cache.h"

namespace pellix::render {

// The pixels [x0, x1) × [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  PixelRect united(const PixelRect& o) const;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

enum class CanvasAction : std::uint8_t {
  reused,    // the image already shows the frame
  full,      // the whole image was rendered in the frame
  partial,   // only the dirty rectangle was rendered and copied into the image
  deferred,  // a full redraw is on its way from the background; the older image stays meanwhile
  arrived,   // a background redraw was installed and shows the frame
  scrolled,  // the view moved by whole pixels: the image was shifted and the uncovered strips rendered
};

struct CanvasUpdate {
  CanvasAction action = CanvasAction::reused;
  PixelRect dirty;       // what this update changed in the image
  double render_ms = 0;  // the render done within this update; 0 when none
  double background_ms = 0;  // the background redraw that arrived in this update; 0 when none
  // What the image on screen was made for: while a redraw is on its way it may be another view,
  // which the canvas scales to the current one until the new image arrives.
  doc::Affine image_transform;
  int image_width = 0, image_height = 0;
  bool waiting = false;  // a background redraw is on its way
};

class CanvasRenderer {
 public:
  // Full redraws that took longer than `defer_after_ms` the last time go to `jobs` from then on.
  explicit CanvasRenderer(std::unique_ptr<BackgroundJobs> jobs = make_background_jobs(), double defer_after_ms = 8);

  // Called once per frame with what the canvas shows (document, view transform, pixel size,
  // options).
  CanvasUpdate update(const RenderRequest& frame);

  // The texture; null before the first render and after discard().
  const Image* image() const { return image_ ? &*image_ : nullptr; }
  // The part of the texture changed since the last call, for the upload.
  PixelRect take_dirty();
  // Drops the texture and what it was made for; a background redraw still running is ignored.
  void discard();

 private:
  CanvasUpdate render_full(const RenderRequest& frame, CanvasUpdate u);
  CanvasUpdate render_partial(const RenderRequest& frame, const PixelRect& r, CanvasUpdate u);
  CanvasUpdate render_scrolled(const RenderRequest& frame, int dx, int dy, CanvasUpdate u);
  void install(Image image, const RenderRequest& key);
  CanvasUpdate report(CanvasUpdate u) const;

  std::unique_ptr<BackgroundJobs> jobs_;
  double defer_after_ms_;
  // What the frames learnt about the documents shown, for the change finder and culling; used on
  // the calling thread only (a background redraw fills one of its own, taken over when it arrives).
  RenderCache cache_;
  std::optional<Image> image_;
  RenderRequest key_;  // what image_ shows
  PixelRect dirty_;
  double last_full_ms_ = 0;
  // The background redraw on its way: what it renders, its timing (written by the job before its
  // image is handed over), and whether a discard() made it worthless.
  bool in_flight_ = false;
  bool in_flight_stale_ = false;
  RenderRequest in_flight_key_;
  std::shared_ptr<double> in_flight_ms_;
  std::shared_ptr<RenderCache> in_flight_cache_;
};

}  // namespace pellix::render
