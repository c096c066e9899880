#pragma once
// Affine maps of the page: composing and inverting them, and the common ones (moves, turns,
// scales, a map about a point). Angles run counter-clockwise on screen, where y runs down.
#include "doc/path.h"

namespace pellix::geom {

// outer ∘ inner: first inner, then outer.
doc::Affine compose(const doc::Affine& outer, const doc::Affine& inner);
// The inverse map; the identity for a map that can't be inverted.
doc::Affine inverse(const doc::Affine& m);

doc::Affine translation(double dx, double dy);
inline doc::Affine translation(doc::Point d) { return translation(d.x, d.y); }
// A turn by `deg` degrees.
doc::Affine rotation(double deg);
doc::Affine scaling(double sx, double sy);
// `m` applied about the point o, which stays where it is.
doc::Affine about(const doc::Affine& m, doc::Point o);

}  // namespace pellix::geom
