#pragma once
// The outline a live shape draws from its recipe: rectangles, ellipses with their pies, polygons
// and lines from their parameters, and live corners (round, inverted round, chamfer) cut into any
// outline. Shape commands draw with it, and commands that change a recipe redraw with it.
#include <optional>
#include <vector>

#include "doc/live_shape.h"
#include "doc/path.h"

namespace pellix::geom {

struct LiveOutline {
  doc::PathData path;
  // For each anchor of `path`, subpath by subpath: the index of the anchor of the uncut outline
  // it was drawn for (counting every subpath's anchors in order); -1 where none (an ellipse's).
  std::vector<int> corner;
};

// The outline before its corners are cut, in the shape's own space (see `own_to_page`): a
// rectangle's four corners from the top-left one clockwise (centred on the origin), a polygon's
// vertices from the one straight above the centre clockwise, a live-cornered path's base, a line's
// two ends; empty for an ellipse and for a recipe kept raw.
doc::PathData uncut_outline(const doc::LiveShape& s);
// Maps the shape's own space onto the page: `xf` for rectangles, ellipses and polygons, else the
// identity.
doc::Affine own_to_page(const doc::LiveShape& s);

// For each anchor of `path` (counting every subpath's anchors in order), the largest radius a cut
// there can have: the one whose cut points lie half the shorter side away from the anchor. 0 where
// the anchor is no corner: a smooth anchor, an open end, or where the sides run on straight.
std::vector<double> corner_limits(const doc::PathData& path);

// `path` with its corners cut: radii[i] in the path's units, or with `relative` as a fraction of
// the corner's limit; kinds[i] round when missing. Each cut is drawn no larger than its limit;
// where two cuts meet mid-side their anchors join into one.
LiveOutline cut_corners(const doc::PathData& path, const std::vector<double>& radii,
                        const std::vector<doc::CornerKind>& kinds, bool relative);

// What the recipe draws, on the page; nullopt for a recipe kept raw.
std::optional<LiveOutline> live_outline(const doc::LiveShape& s);

}  // namespace pellix::geom
