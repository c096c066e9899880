#pragma once
// Lengths as users type them: a number of points, or a number with a unit ("210 mm", "6p0").
#include <optional>
#include <string>
#include <string_view>

#include "doc/json.h"

namespace pellix::doc {

// Points per unit for the document units (`Points`, `Millimeters` …); nullopt for an unknown name.
std::optional<double> points_per_unit(std::string_view units);
// The document unit name for a user-facing name or abbreviation ("mm", "Millimeters", "in").
std::optional<std::string> unit_name(std::string_view text);
// Parses a length; nullopt when the text is not a length.
std::optional<double> parse_length(std::string_view text);
std::optional<double> length_from_json(const Json& j);

}  // namespace pellix::doc
