#include "doc/units.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pellix::doc {
namespace {

struct Unit {
  std::string_view name, abbrev, alt;
  double points;
};
constexpr Unit kUnits[] = {
    {"Points", "pt", "points", 1.0},
    {"Picas", "pc", "picas", 12.0},
    {"Inches", "in", "inches", 72.0},
    {"Millimeters", "mm", "millimeters", 72.0 / 25.4},
    {"Centimeters", "cm", "centimeters", 72.0 / 2.54},
    {"Pixels", "px", "pixels", 1.0},
    {"FeetInches", "ft-in", "feet & inches", 72.0},
    {"Meters", "m", "meters", 72.0 / 0.0254},
    {"Yards", "yd", "yards", 2592.0},
    {"Feet", "ft", "feet", 864.0},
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

// Reads a plain decimal number at the start of `s`; the rest is left in `s`.
std::optional<double> take_number(std::string_view& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  double v = std::strtod(std::string(s.substr(0, i)).c_str(), nullptr);
  s.remove_prefix(i);
  return v;
}

}  // namespace

std::optional<double> points_per_unit(std::string_view units) {
  for (const Unit& u : kUnits)
    if (u.name == units) return u.points;
  return std::nullopt;
}

std::optional<std::string> unit_name(std::string_view text) {
  std::string t = lower(trim(text));
  for (const Unit& u : kUnits)
    if (t == lower(u.name) || t == u.abbrev || t == u.alt) return std::string(u.name);
  return std::nullopt;
}

std::optional<double> parse_length(std::string_view text) {
  std::string_view s = trim(text);
  auto number = take_number(s);
  if (!number) return std::nullopt;
  s = trim(s);
  double v = *number;
  if (s.empty()) return v;
  // Picas and points: "6p0", "6p", "p6".
  if (s[0] == 'p' && s.size() > 1 && s[1] != 't' && s[1] != 'x' && s[1] != 'c') {
    s.remove_prefix(1);
    auto pts = take_number(s);
    if (!pts || !trim(s).empty()) return std::nullopt;
    return v * 12.0 + *pts;
  }
  if (s == "p") return v * 12.0;
  std::string unit = lower(s);
  for (const Unit& u : kUnits)
    if (unit == u.abbrev || unit == lower(u.name) || unit == u.alt) {
      double r = v * u.points;
      return std::isfinite(r) ? std::optional<double>(r) : std::nullopt;
    }
  if (unit == "\"") return v * 72.0;
  return std::nullopt;
}

std::optional<double> length_from_json(const Json& j) {
  if (j.is_number()) {
    double v = j.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (j.is_string()) return parse_length(j.get<std::string>());
  return std::nullopt;
}

}  // namespace pellix::doc
