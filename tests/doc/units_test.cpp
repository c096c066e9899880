/*
 * Checks the length parser and the unit-name tables against typed strings, each paired with its
 * expected point value or with no value when the text must be refused. The JSON reader takes
 * either a number or such a string. The unit tests walk the stored names through next_units to
 * confirm they form one closed cycle that starts and ends at Points.
 */
#include <gtest/gtest.h>

#include "doc/units.h"

using namespace pellix::doc;

TEST(Units, LengthsAsUsersTypeThem) {
  // Each case goes through parse_length, and an empty points means the text must be refused. For
  // example, "6p6" is 6 picas of 12 pt plus 6 pt, which is 78, and a leading minus covers the
  // whole compound, so "-1p6" is -18 and "-1' 6\"" is -(864 + 432). Refused inputs include a bare
  // exponent, a comma decimal, trailing words, feet after inches, nan, infinity, and numbers so
  // large that their point value is beyond the finite double range.
  struct Case {
    const char* text;
    std::optional<double> points;
  } cases[] = {
      {"12", 12.0},           {" 12 ", 12.0},          {"210 mm", 210 * 72 / 25.4}, {"1 in", 72.0},
      {"1 inch", 72.0},       {"2\"", 144.0},          {"6p0", 72.0},               {"6p6", 78.0},
      {"6p", 72.0},           {"p6", 6.0},             {"-1p6", -18.0},             {"12 px", 12.0},
      {"2.54cm", 72.0},       {".5 in", 36.0},         {"1 ft", 864.0},             {"1 yd", 2592.0},
      {"-3 pt", -3.0},        {"1 m", 72 / 0.0254},    {"3 Millimeters", 3 * 72 / 25.4},
      {"5' 6\"", 5 * 864.0 + 6 * 72},                  {"5 ft 6 in", 5 * 864.0 + 6 * 72},
      {"-1' 6\"", -(864.0 + 432)},
      {"", std::nullopt},     {"mm", std::nullopt},    {"12 furlongs", std::nullopt}, {"1e999 pt", std::nullopt},
      {"1e3", std::nullopt},  {"3 mm extra", std::nullopt}, {"1,5 mm", std::nullopt},  {"5 in 6 ft", std::nullopt},
      {"5' 6 mm", std::nullopt}, {"nan", std::nullopt}, {"inf pt", std::nullopt},
      {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 yd",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = parse_length(c.text);
    // ASSERT ends the test on the first mismatch, so the dereference below never reads an empty
    // optional.
    ASSERT_EQ(v.has_value(), c.points.has_value()) << c.text;
    if (v) {
      EXPECT_NEAR(*v, *c.points, 1e-9) << c.text;
    }
  }
  // A JSON string goes through the same parser, and a JSON number is taken as points unchanged; a
  // boolean gives no value.
  EXPECT_EQ(length_from_json(pellix::Json("1 in")), 72.0);
  EXPECT_EQ(length_from_json(pellix::Json(4.5)), 4.5);
  EXPECT_EQ(length_from_json(pellix::Json(true)), std::nullopt);
}

TEST(Units, DocumentUnitNamesAndTheirOrder) {
  // unit_name accepts abbreviations, lower-case plurals and a display form with an ampersand, and
  // returns the stored spelling; unknown names give no value.
  EXPECT_EQ(unit_name("mm"), "Millimeters");
  EXPECT_EQ(unit_name("Picas"), "Picas");
  EXPECT_EQ(unit_name("inches"), "Inches");
  EXPECT_EQ(unit_name("Feet & Inches"), "FeetInches");
  EXPECT_EQ(unit_name("parsecs"), std::nullopt);
  EXPECT_EQ(points_per_unit("Feet"), 864.0);
  EXPECT_EQ(points_per_unit("Cubits"), std::nullopt);
  // Every stored name reads back as itself, and the cycle visits them all in order.
  std::string u = "Points";
  for (std::size_t i = 0; i < kUnitNames.size(); ++i) {
    EXPECT_EQ(u, kUnitNames[i]);
    EXPECT_EQ(unit_name(u), u);
    EXPECT_TRUE(points_per_unit(u).has_value()) << u;
    u = next_units(u);
  }
  // After exactly kUnitNames.size() steps the walk is back at Points, so the cycle has no extra or
  // missing stop; Feet wraps straight to Points, which makes it the last name.
  EXPECT_EQ(u, "Points");
  EXPECT_EQ(next_units("Feet"), "Points");
}
