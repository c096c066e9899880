#pragma once
// Lengths as users type them: a number of points, or a number with a unit ("210 mm", "6p0",
// "5' 6\""), and the document units.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "doc/json.h"

namespace pellix::doc {

// The document units by their stored names, in the order Switch Units cycles through.
inline constexpr std::array<std::string_view, 10> kUnitNames = {
    "Points", "Picas", "Inches", "Millimeters", "Centimeters", "Pixels", "FeetInches", "Meters", "Yards", "Feet"};

// Points per unit for the document units (`Points`, `Millimeters` …); nullopt for an unknown name.
// Feet & Inches counts in inches (a foot is 864 points).
std::optional<double> points_per_unit(std::string_view units);
// The document unit name for a user-facing name or abbreviation ("mm", "Millimeters", "in").
std::optional<std::string> unit_name(std::string_view text);
// How lengths in `units` are written after the number ("mm" for Millimeters); Feet & Inches counts in
// inches ("in"); "pt" for an unknown name.
std::string_view unit_abbreviation(std::string_view units);
// The unit after `units` in kUnitNames, Feet going back to Points; Points for an unknown name.
std::string next_units(std::string_view units);
// Parses a length into points; nullopt when the text is not a length or the value is not finite.
std::optional<double> parse_length(std::string_view text);
std::optional<double> length_from_json(const Json& j);

}  // namespace pellix::doc
