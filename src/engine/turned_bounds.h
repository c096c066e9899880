#pragma once
// The bounds of objects measured along a turned box: what the Transform panel shows and
// object.setBounds changes for objects that share a rotation.
#include <optional>
#include <vector>

#include "doc/document.h"
#include "geom/bounds.h"

namespace pellix::engine {

// The box of the objects turned back by `angle` degrees (so that it is upright), in the turned
// frame; preview bounds hold the strokes and effects. Null when none of them has bounds.
std::optional<geom::Rect> turned_bounds(const doc::Document& d, const std::vector<doc::NodeId>& ids, double angle,
                                        bool preview);

}  // namespace pellix::engine
