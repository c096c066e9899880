#pragma once
// The bounds of an object as Align, Distribute and the Transform panel measure them, along the
// page axes: geometric bounds (the outlines) or preview bounds (what is drawn: the outlines with
// their visible strokes, joins and caps).
#include <optional>
#include <string>

#include "doc/document.h"
#include "engine/executor.h"
#include "engine/params.h"
#include "geom/bounds.h"

namespace pellix::engine {

// The object's bounds; nullopt when it draws nothing measurable (an empty group, hidden art, or
// kinds whose extent is not known yet: see bounds_unknown). Hidden members of groups don't count;
// clipped art counts only inside its clipping path. `preview` adds the strokes of the object and
// of everything in it (live effects, brushes and arrowheads are not measured yet).
std::optional<geom::Rect> object_bounds(const doc::Document& d, const doc::Node& n, bool preview);

// Why the object's bounds can't be measured yet, when it is (or holds visible) art whose extent
// needs a feature that is not built: "the bounds of a Type object are not known yet"; nullopt when
// they can be.
std::optional<std::string> bounds_unknown(const doc::Node& n);

// Whether a command measures preview bounds: its `bounds` parameter ("preview" or "geometric"),
// else the preference usePreviewBounds (kept in the journal).
bool read_preview_bounds(Context& ctx, Params& p);

}  // namespace pellix::engine
