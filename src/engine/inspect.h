#pragma once
// Reports about nodes shared by the query commands.
#include <optional>

#include "doc/document.h"
#include "geom/bounds.h"

namespace pellix::engine {

std::optional<geom::Rect> node_bounds(const doc::Node& n);
Json rect_json(const std::optional<geom::Rect>& r);  // [x, y, width, height] or null

}  // namespace pellix::engine
