/*
 * Converts typed lengths into points and maps unit names to their factors and abbreviations.
 * kUnits holds each unit's points per unit together with the words it may be typed as, and
 * unit_name, unit_abbreviation and points_per_unit look units up there. parse_length trims the
 * text, reads a number with take_number and a unit with take_unit, and also accepts pica forms
 * such as "6p6" and feet followed by inches. Results that are not finite are refused through
 * `finite`.
 */
#include "doc/units.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pellix::doc {
namespace {

// 72 points to the inch; a foot is 12 × 72 = 864.
constexpr double kInch = 72.0, kFoot = 864.0;

// Entries with fewer than four words leave the rest empty, and the lookups skip those.
struct Unit {
  std::string_view name;
  double points;
  std::array<std::string_view, 4> words;  // lower-case abbreviations and names it is typed as
};
// kUnitNames order.
constexpr Unit kUnits[] = {
    {"Points", 1.0, {"pt", "points", "point"}},
    {"Picas", 12.0, {"pc", "picas", "pica"}},
    {"Inches", kInch, {"in", "inches", "inch", "\""}},
    {"Millimeters", kInch / 25.4, {"mm", "millimeters", "millimetres", "millimeter"}},
    {"Centimeters", kInch / 2.54, {"cm", "centimeters", "centimetres", "centimeter"}},
    {"Pixels", 1.0, {"px", "pixels", "pixel"}},
    {"FeetInches", kInch, {"ft-in", "feetinches", "feet & inches", "feet and inches"}},
    {"Meters", kInch / 0.0254, {"m", "meters", "metres", "meter"}},
    {"Yards", 2592.0, {"yd", "yards", "yard"}},
    {"Feet", kFoot, {"ft", "feet", "foot", "'"}},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads a plain decimal number ("12", "-3.5", ".5") at the start of `s`, leaving the rest in `s`.
// Exponents are not lengths anyone types, so "1e999" stops at the "e".
std::optional<double> take_number(std::string_view& s) {
  std::size_t i = 0;
  // The sign is optional, but at least one digit is needed before or after the dot. "-" or "."
  // alone fails and leaves `s` untouched, while "5." reads as 5.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  while (i < s.size() && digit(s[i])) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  double v = std::strtod(std::string(s.substr(0, i)).c_str(), nullptr);
  s.remove_prefix(i);
  return v;
}

// Reads a unit word (letters, or one of the marks ' and ") at the start of `s`; its points per unit.
std::optional<double> take_unit(std::string_view& s) {
  std::size_t n = 0;
  // A quote mark is a one-character word; otherwise the word is the run of letters, so "6in"
  // yields "in".
  if (!s.empty() && (s[0] == '"' || s[0] == '\'')) n = 1;
  else
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
  if (n == 0) return std::nullopt;
  std::string word = lower(s.substr(0, n));
  for (const Unit& u : kUnits)
    if (u.name != "FeetInches")
      for (std::string_view w : u.words)
        if (!w.empty() && w == word) {
          s.remove_prefix(n);
          return u.points;
        }
  return std::nullopt;
}

std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

}  // namespace

std::string_view unit_abbreviation(std::string_view units) {
  // FeetInches is shown in inches. Unknown names fall back to "pt".
  if (units == "FeetInches") return "in";
  for (const Unit& u : kUnits)
    if (u.name == units) return u.words[0];
  return "pt";
}

std::optional<double> points_per_unit(std::string_view units) {
  for (const Unit& u : kUnits)
    if (u.name == units) return u.points;
  return std::nullopt;
}

std::optional<std::string> unit_name(std::string_view text) {
  // The full name matches without regard to case, and so does any listed word, after trimming: "
  // MM " gives "Millimeters".
  std::string t = lower(trim(text));
  for (const Unit& u : kUnits) {
    if (t == lower(u.name)) return std::string(u.name);
    for (std::string_view w : u.words)
      if (!w.empty() && t == w) return std::string(u.name);
  }
  return std::nullopt;
}

std::string next_units(std::string_view units) {
  // The last name wraps round to the first, and an unknown name also gives the first.
  for (std::size_t i = 0; i < kUnitNames.size(); ++i)
    if (kUnitNames[i] == units) return std::string(kUnitNames[(i + 1) % kUnitNames.size()]);
  return std::string(kUnitNames[0]);
}

std::optional<double> parse_length(std::string_view text) {
  std::string_view s = trim(text);
  // Points after a "p": "p6" is six points.
  if (!s.empty() && (s[0] == 'p' || s[0] == 'P') && s.size() > 1 && (digit(s[1]) || s[1] == '.')) {
    s.remove_prefix(1);
    auto pts = take_number(s);
    return pts && s.empty() ? finite(*pts) : std::nullopt;
  }
  auto number = take_number(s);
  if (!number) return std::nullopt;
  s = trim(s);
  // A bare number is taken as points.
  if (s.empty()) return finite(*number);
  // Picas and points: "6p", "6p0", "6p6".
  if ((s[0] == 'p' || s[0] == 'P') && (s.size() == 1 || digit(s[1]) || s[1] == '.')) {
    s.remove_prefix(1);
    double pts = 0;
    if (!s.empty()) {
      auto more = take_number(s);
      if (!more || !s.empty()) return std::nullopt;
      pts = *more;
    }
    // `finite` refuses values that overflowed, for example from a very long run of digits.
    return finite(*number * 12.0 + (*number < 0 ? -pts : pts));
  }
  // A space may sit between number and unit, as in "5 mm".
  auto per = take_unit(s);
  if (!per) return std::nullopt;
  double v = *number * *per;
  s = trim(s);
  if (s.empty()) return finite(v);
  // Feet and inches together: "5' 6\"", "5 ft 6 in".
  if (*per != kFoot) return std::nullopt;
  auto inches = take_number(s);
  if (!inches) return std::nullopt;
  s = trim(s);
  auto unit = take_unit(s);
  // The second unit must have the inch's value and end the text, so "5 ft 6 pt" fails.
  if (!unit || *unit != kInch || !trim(s).empty()) return std::nullopt;
  return finite(v + (*number < 0 ? -*inches : *inches) * kInch);
}

std::optional<double> length_from_json(const Json& j) {
  // A JSON number is taken as points and a string is parsed; any other type gives nullopt.
  if (j.is_number()) return finite(j.get<double>());
  if (j.is_string()) return parse_length(j.get<std::string>());
  return std::nullopt;
}

}  // namespace pellix::doc
