/*
 * Turns an optional rectangle into [x, y, width, height] JSON, or null.
 */
#include "engine/inspect.h"

namespace pellix::engine {

Json rect_json(const std::optional<geom::Rect>& r) {
  if (!r) return nullptr;
  return Json::array({r->x0, r->y0, r->width(), r->height()});
}

}  // namespace pellix::engine
