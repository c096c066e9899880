// Lengths in the document's units, as the panels show and take them.
#include "doc/units.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

LengthUnit length_unit(const doc::Document& d) {
  LengthUnit u;
  if (const auto per = doc::points_per_unit(d.units)) {
    u.points = *per;
    u.abbreviation = doc::unit_abbreviation(d.units);
  }
  return u;
}

std::string length_format(const LengthUnit& u) {
  return std::string(u.points > 1 ? "%.3f " : "%.2f ") + u.abbreviation;
}

}  // namespace pellix::ui::parts
