#include <gtest/gtest.h>

#include "doc/units.h"

using namespace pellix::doc;

TEST(Units, LengthsAsUsersTypeThem) {
  struct Case {
    const char* text;
    std::optional<double> points;
  } cases[] = {
      {"12", 12.0},          {"210 mm", 210 * 72 / 25.4}, {"1 in", 72.0},   {"6p0", 72.0},
      {"6p6", 78.0},         {"12 px", 12.0},              {"2.54cm", 72.0}, {"1 ft", 864.0},
      {"1 yd", 2592.0},      {"-3 pt", -3.0},              {"1 m", 72 / 0.0254},
      {"", std::nullopt},    {"mm", std::nullopt},         {"12 furlongs", std::nullopt},
      {"1e999 pt", std::nullopt}, {"3 mm extra", std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = parse_length(c.text);
    ASSERT_EQ(v.has_value(), c.points.has_value()) << c.text;
    if (v) EXPECT_NEAR(*v, *c.points, 1e-9) << c.text;
  }
  EXPECT_EQ(length_from_json(pellix::Json("1 in")), 72.0);
  EXPECT_EQ(length_from_json(pellix::Json(true)), std::nullopt);
}

TEST(Units, DocumentUnitNames) {
  EXPECT_EQ(unit_name("mm"), "Millimeters");
  EXPECT_EQ(unit_name("Picas"), "Picas");
  EXPECT_EQ(unit_name("inches"), "Inches");
  EXPECT_EQ(unit_name("parsecs"), std::nullopt);
  EXPECT_EQ(points_per_unit("Feet"), 864.0);
  EXPECT_EQ(points_per_unit("Cubits"), std::nullopt);
}
