/*
 * Keeps released cairo image surfaces in a per-thread free list keyed by purpose, width and
 * height. acquire_scratch takes a matching surface and zeroes its pixels, or creates a new one if
 * none matches. release_scratch files a surface back while the thread's pooled bytes stay within
 * kPoolBytes.
 */
#include "render/scratch_pool.h"

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace pellix::render {

namespace {

constexpr std::size_t kPoolBytes = 64u << 20;

struct Pool {
  std::map<std::tuple<Scratch, int, int>, std::vector<SurfacePtr>> free;
  ScratchPoolStats stats;
};

Pool& pool() {
  // Each thread has its own pool, so no locking is needed and a surface released on one thread is
  // only reused on that thread.
  thread_local Pool p;
  return p;
}

std::size_t bytes_of(cairo_surface_t* s) {
  return std::size_t(cairo_image_surface_get_stride(s)) * std::size_t(cairo_image_surface_get_height(s));
}

void clear(cairo_surface_t* s) {
  // Pending drawing is flushed before the pixels are zeroed directly. Marking the surface dirty
  // afterwards makes cairo take the cleared memory as its content.
  cairo_surface_flush(s);
  std::memset(cairo_image_surface_get_data(s), 0, bytes_of(s));
  cairo_surface_mark_dirty(s);
}

}  // namespace

SurfacePtr acquire_scratch(Scratch purpose, int w, int h) {
  Pool& p = pool();
  auto it = p.free.find({purpose, w, h});
  if (it != p.free.end() && !it->second.empty()) {
    SurfacePtr s = std::move(it->second.back());
    it->second.pop_back();
    p.stats.surfaces--;
    p.stats.bytes -= bytes_of(s.get());
    p.stats.reused++;
    clear(s.get());
    return s;
  }
  p.stats.allocated++;
  const cairo_format_t format = purpose == Scratch::MaskAlpha ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
  return SurfacePtr(cairo_image_surface_create(format, w, h));
}

void release_scratch(Scratch purpose, SurfacePtr s) {
  if (!s || cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return;
  Pool& p = pool();
  const std::size_t b = bytes_of(s.get());
  // A surface something else still holds (a pattern not yet released) can't be handed out again.
  if (cairo_surface_get_reference_count(s.get()) != 1 || p.stats.bytes + b > kPoolBytes) return;
  p.stats.surfaces++;
  p.stats.bytes += b;
  p.free[{purpose, cairo_image_surface_get_width(s.get()), cairo_image_surface_get_height(s.get())}].push_back(
      std::move(s));
}

ScratchPoolStats scratch_pool_stats() { return pool().stats; }

}  // namespace pellix::render
