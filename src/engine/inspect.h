#pragma once
// Reports about nodes shared by the query commands.
#include <optional>

#include "doc/document.h"
#include "geom/node_bounds.h"

namespace pellix::engine {

// The reports measure nodes with geom::node_bounds.
using geom::node_bounds;

Json rect_json(const std::optional<geom::Rect>& r);  // [x, y, width, height] or null

}  // namespace pellix::engine
