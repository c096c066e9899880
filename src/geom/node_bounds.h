#pragma once
// The bounds of a node along the page axes. Three measures, for three kinds of caller:
// - object_bounds: what Align, Distribute, the Transform panel and the tools measure; geometric
//   (the outlines) or preview (with visible strokes, joins and caps). Art whose extent is not
//   known yet measures nothing: see bounds_unknown.
// - node_extent: what artboards fit and hold: kinds whose extent is not known yet (type, symbol
//   instances) count as the point their transform puts their origin on, and strokes add a plain
//   outset.
// - node_bounds: the outlines of the visible paths inside, as document reports give them.
// Hidden members of groups don't count (node_extent: unless `with_hidden`); clipped art counts
// only inside its clipping path, except for node_bounds.
#include <optional>
#include <string>

#include "doc/document.h"
#include "geom/bounds.h"

namespace pellix::geom {

// nullopt when the object draws nothing measurable (an empty group, hidden art, or kinds whose
// extent is not known yet). `preview` adds the strokes of the object and of everything in it
// (live effects, brushes and arrowheads are not measured yet).
std::optional<Rect> object_bounds(const doc::Document& d, const doc::Node& n, bool preview);

// Why the object's bounds can't be measured yet, when it is (or holds visible) art whose extent
// needs a feature that is not built: "the bounds of a Type object are not known yet"; nullopt when
// they can be.
std::optional<std::string> bounds_unknown(const doc::Node& n);

// `visual` adds the strokes.
std::optional<Rect> node_extent(const doc::Node& n, bool visual, bool with_hidden);

std::optional<Rect> node_bounds(const doc::Node& n);

}  // namespace pellix::geom
