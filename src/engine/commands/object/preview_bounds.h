#pragma once
// Which bounds a command measures objects by (geom::object_bounds).
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

// Whether a command measures preview bounds: its `bounds` parameter ("preview" or "geometric"),
// else the preference usePreviewBounds (kept in the journal).
bool read_preview_bounds(Context& ctx, Params& p);

}  // namespace pellix::engine
