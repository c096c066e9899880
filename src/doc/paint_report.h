#pragma once
// The compact form results report paints in: colours as "#rrggbb".
#include "doc/appearance.h"
#include "doc/json.h"

namespace pellix::doc {

// "none"; "#rrggbb" for a colour; {gradient: kind, stops: ["#rrggbb"…]}; {pattern: name}.
Json paint_report(const Paint& p);

// {fill, stroke}: the top fill's and the top stroke's paint, each null when there is none.
Json appearance_paint_report(const Appearance& a);

}  // namespace pellix::doc
