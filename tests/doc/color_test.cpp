/*
 * Table-driven checks of the colour helpers: JSON colour input with its CMYK-document rule,
 * tinting, names derived from values, collision-free naming, swatch links that follow an edited
 * base, and conversions between models. Each test runs a fixed case list through one helper. It
 * then compares exact strings, or colours within a stated tolerance through expect_near. Expected
 * CMYK values are computed with convert itself, so those cases check that input goes through the
 * same conversion rather than matching fixed numbers.
 */
#include <gtest/gtest.h>

#include <set>

#include "doc/color_convert.h"
#include "doc/color_input.h"
#include "doc/pattern_def.h"
#include "doc/swatch.h"
#include "doc/unique_name.h"

using namespace pellix;
using namespace pellix::doc;

namespace {

// The model must match exactly, and all four slots of v are compared, so colours with fewer
// components must also agree in the slots they leave unused.
void expect_near(const Color& got, const Color& want, float tolerance, const std::string& what) {
  EXPECT_EQ(got.model, want.model) << what;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.v[i], want.v[i], tolerance) << what << ", component " << i;
}

TEST(Color, InputFormsGiveTheirModel) {
  struct Case {
    const char* json;
    bool cmyk_document, keep_model;
    Color want;
  };
  const Color red_as_cmyk = convert(Color::rgb(1, 0, 0), ColorModel::Cmyk);
  const Case cases[] = {
      {R"("#FF8000")", false, false, Color::rgb(1, 128 / 255.0f, 0)},
      {R"("#ff8000")", false, false, Color::rgb(1, 128 / 255.0f, 0)},
      {"[0.2, 0.4, 0.6]", false, false, Color::rgb(0.2f, 0.4f, 0.6f)},
      {R"({"c":0.1,"m":0.2,"y":0.3,"k":0.4})", false, false, Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)},
      {R"({"gray":0.4})", false, false, Color::gray(0.4f)},
      {R"({"l":50,"a":-20,"b":30})", false, false, Color::lab(50, -20, 30)},
      // In a CMYK document RGB input is stored as CMYK unless keepModel; gray and Lab stay.
      {R"("#ff0000")", true, false, red_as_cmyk},
      {"[1, 0, 0]", true, false, red_as_cmyk},
      {R"("#ff0000")", true, true, Color::rgb(1, 0, 0)},
      {R"({"gray":0.4})", true, false, Color::gray(0.4f)},
      {R"({"l":50,"a":-20,"b":30})", true, false, Color::lab(50, -20, 30)},
      {R"({"c":0,"m":1,"y":1,"k":0})", false, false, Color::cmyk(0, 1, 1, 0)},
  };
  for (const Case& c : cases) {
    // The second argument names the field, which error messages quote in backticks. The flags say
    // whether the document is CMYK and whether the input's own model is kept.
    auto got = color_from_input(Json::parse(c.json), "color", c.cmyk_document, c.keep_model);
    ASSERT_TRUE(got.ok()) << c.json << ": " << got.error().message;
    expect_near(*got, c.want, 1e-6f, c.json);
  }
}

TEST(Color, InputErrorsSayWhatIsAccepted) {
  const char* kAny = "`color` must be \"#rrggbb\", [r, g, b], {c, m, y, k}, {gray} or {l, a, b}";
  struct Case {
    const char* json;
    std::string message;
  };
  // Input whose shape matches no form, including a CMYK map missing k or a gray map with an extra
  // key, gets the general message. A recognised form with bad content gets that form's own
  // message: [255, 0, 0] fails because channels run from 0 to 1, not from 0 to 255.
  const Case cases[] = {
      {"12", kAny},
      {"null", kAny},
      {R"({"r":1,"g":0,"b":0})", kAny},
      {R"({"c":0,"m":0,"y":0})", kAny},
      {R"({"gray":0.5,"k":1})", kAny},
      {R"("#ff00")", "`color` must be \"#rrggbb\", not \"#ff00\""},
      {R"("ff0000")", "`color` must be \"#rrggbb\", not \"ff0000\""},
      {R"("#gg0000")", "`color` must be \"#rrggbb\", not \"#gg0000\""},
      {"[1, 0]", "`color` must be [r, g, b], each from 0 to 1"},
      {"[255, 0, 0]", "`color` must be [r, g, b], each from 0 to 1"},
      {R"([1, "0", 0])", "`color` must be [r, g, b], each from 0 to 1"},
      {R"({"c":0,"m":0,"y":0,"k":2})", "`color` must be {c, m, y, k}, each from 0 to 1"},
      {R"({"gray":-0.1})", "`color` must be {gray}, the amount of black from 0 to 1"},
      {R"({"l":120,"a":0,"b":0})", "`color` must be {l, a, b} with l from 0 to 100 and a, b from -128 to 127"},
      {R"({"l":50,"a":0,"b":-200})", "`color` must be {l, a, b} with l from 0 to 100 and a, b from -128 to 127"},
  };
  for (const Case& c : cases) {
    auto got = color_from_input(Json::parse(c.json), "color", false, false);
    ASSERT_FALSE(got.ok()) << c.json;
    EXPECT_EQ(got.error().message, c.message) << c.json;
  }
}

TEST(Color, TintKeepsTheModel) {
  struct Case {
    Color c;
    double percent;
    Color want;
  };
  // Worked: rgb(1, 0, 0) at 40 moves each channel toward white, 1 - 0.4 × (1 - 0) = 0.6 for green
  // and blue. CMYK and gray scale their ink, 1 × 0.4 = 0.4. Lab takes L toward 100, 100 - 0.5 ×
  // (100 - 40) = 70, and halves a and b. The percent is clamped to 0..100, so 150 leaves the
  // colour as it is and -10 gives white.
  const Case cases[] = {
      {Color::rgb(1, 0, 0), 40, Color::rgb(1, 0.6f, 0.6f)},
      {Color::cmyk(0, 1, 1, 0), 40, Color::cmyk(0, 0.4f, 0.4f, 0)},
      {Color::rgb(0.2f, 0.4f, 0.6f), 100, Color::rgb(0.2f, 0.4f, 0.6f)},
      {Color::rgb(0.2f, 0.4f, 0.6f), 150, Color::rgb(0.2f, 0.4f, 0.6f)},
      {Color::rgb(0.2f, 0.4f, 0.6f), 0, Color::rgb(1, 1, 1)},
      {Color::rgb(0.2f, 0.4f, 0.6f), -10, Color::rgb(1, 1, 1)},
      {Color::gray(0.8f), 50, Color::gray(0.4f)},
      {Color::lab(40, 20, -10), 50, Color::lab(70, 10, -5)},
  };
  for (const Case& c : cases)
    expect_near(tint(c.c, c.percent), c.want, 1e-6f, default_color_name(c.c) + " at " + std::to_string(c.percent));
}

TEST(Color, DefaultNamesFromValues) {
  struct Case {
    Color c;
    const char* name;
  };
  // Components are scaled to 0..255 or to percent, clamped and rounded. So 0.5 × 255 = 127.5 gives
  // 128, 1.2 gives 255, and CMYK 0.004 gives 0 while 0.006 gives 1. Lab -0.4 rounds to a plain 0,
  // not -0.
  const Case cases[] = {
      {Color::cmyk(0.1f, 0.2f, 0.3f, 0), "C=10 M=20 Y=30 K=0"},
      {Color::rgb(1, 0.5f, 0), "R=255 G=128 B=0"},
      {Color::gray(0.4f), "Gray K=40"},
      {Color::lab(55, 60, 40), "L=55 a=60 b=40"},
      {Color::rgb(1.2f, -0.1f, 0.5f), "R=255 G=0 B=128"},
      {Color::cmyk(1.5f, 0.004f, 0.006f, 1), "C=100 M=0 Y=1 K=100"},
      {Color::lab(54.6f, -0.4f, -39.6f), "L=55 a=0 b=-40"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_color_name(c.c), c.name);
}

TEST(Color, UniqueAndNumberedNames) {
  const std::set<std::string, std::less<>> taken = {"Sky", "Sky 2", "Sea 3", "New Pattern 1", "Sun 0"};
  auto is_taken = [&](std::string_view n) { return taken.count(n) > 0; };
  struct Case {
    const char* name;
    const char* want;
  };
  // A free name is kept. A taken one gets the first free number above its own trailing number, or
  // from 2 if it has none: Sky tries Sky 2, which is taken, then Sky 3, and Sea 3 gives Sea 4. A
  // trailing 0 is not read as a number, so Sun 0 becomes Sun 0 2.
  const Case cases[] = {
      {"Land", "Land"}, {"Sky", "Sky 3"}, {"Sky 2", "Sky 3"}, {"Sea", "Sea"}, {"Sea 3", "Sea 4"}, {"Sun 0", "Sun 0 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_name(c.name, is_taken), c.want) << c.name;
  EXPECT_EQ(numbered_name("New Pattern", is_taken), "New Pattern 2");
  // numbered_name always appends a number, starting at 1.
  EXPECT_EQ(numbered_name("Color Group", is_taken), "Color Group 1");

  std::vector<PatternDef> patterns(1);
  patterns[0].name = "New Pattern 1";
  // new_pattern_name treats the names of the existing patterns as taken.
  EXPECT_EQ(new_pattern_name(patterns), "New Pattern 2");
}

TEST(Color, TintSwatchesFollowTheirBase) {
  std::vector<Swatch> list = builtin_swatches();
  list.push_back({"Ink", solid_paint(Color::rgb(1, 0, 0)), true, false, nullptr});
  // The tint swatch is named with its percentage and stores a link to its base and the tint, next
  // to the colour already computed from them.
  Swatch t = tint_swatch(list.back(), 40);
  EXPECT_EQ(t.name, "Ink 40%");
  ASSERT_TRUE(t.paint.solid());
  EXPECT_EQ(t.paint.solid()->swatch, std::optional<std::string>("Ink"));
  EXPECT_EQ(t.paint.solid()->tint, std::optional<double>(40));
  expect_near(t.paint.solid()->color, Color::rgb(1, 0.6f, 0.6f), 1e-6f, "tint swatch colour");
  list.push_back(t);

  // The base is edited: linked paints take its new colour at their tint, through the tint swatch too.
  list[2].paint = solid_paint(Color::rgb(0, 0, 1));
  // list[2] is Ink because builtin_swatches yields two entries here. The stale colour passed in is
  // replaced by the linked swatch's current colour, so blue at 50 gives (0.5, 0.5, 1).
  const Color stale = Color::rgb(1, 0, 0);
  expect_near(resolve_color(stale, std::string("Ink"), 50.0, list), Color::rgb(0.5f, 0.5f, 1), 1e-6f, "tint of base");
  // The tint swatch has no tint argument, so its stored link to Ink at 40 is followed, giving
  // (0.6, 0.6, 1).
  expect_near(resolve_color(stale, std::string("Ink 40%"), std::nullopt, list), Color::rgb(0.6f, 0.6f, 1), 1e-6f,
              "tint swatch");
  // An unknown swatch name, or no link at all, returns the given colour unchanged.
  expect_near(resolve_color(stale, std::string("Gone"), 50.0, list), stale, 0, "missing swatch");
  expect_near(resolve_color(stale, std::nullopt, std::nullopt, list), stale, 0, "unlinked");
}

TEST(Color, ConversionSanity) {
  const Color red_cmyk = convert(Color::rgb(1, 0, 0), ColorModel::Cmyk);
  EXPECT_EQ(red_cmyk.model, ColorModel::Cmyk);
  // Only bounds are checked, because the CMYK form of red comes out close to 0, 1, 1, 0 but not
  // exactly.
  EXPECT_LT(red_cmyk.v[0], 0.05f);
  EXPECT_GT(red_cmyk.v[1], 0.95f);
  EXPECT_GT(red_cmyk.v[2], 0.95f);
  EXPECT_LT(red_cmyk.v[3], 0.05f);
  // Pure sRGB red lies outside the press gamut, so it comes back a little duller.
  expect_near(convert(red_cmyk, ColorModel::Rgb), Color::rgb(1, 0, 0), 0.15f, "red through CMYK");

  // Gray is an amount of black, so gray 0.25 is rgb 0.75, and gray(0) is white in hex.
  expect_near(convert(Color::gray(0.25f), ColorModel::Rgb), Color::rgb(0.75f, 0.75f, 0.75f), 0.005f, "gray to rgb");
  expect_near(convert(Color::rgb(0.75f, 0.75f, 0.75f), ColorModel::Gray), Color::gray(0.25f), 0.005f, "rgb to gray");
  expect_near(convert(Color::rgb(1, 1, 1), ColorModel::Lab), Color::lab(100, 0, 0), 0.01f, "white to Lab");
  expect_near(convert(Color::rgb(1, 1, 1), ColorModel::Cmyk), Color::cmyk(0, 0, 0, 0), 0.01f, "white to CMYK");
  expect_near(convert(Color::lab(50, 20, -30), ColorModel::Lab), Color::lab(50, 20, -30), 0, "same model");

  struct Case {
    Color c;
    const char* hex;
  };
  // color_hex clamps channels, so rgb(2, -1, 0) gives #ff0000.
  const Case cases[] = {
      {Color::rgb(1, 0.5f, 0), "#ff8000"},   {Color::rgb(2, -1, 0), "#ff0000"}, {Color::gray(0), "#ffffff"},
      {Color::gray(1), "#000000"},           {Color::lab(100, 0, 0), "#ffffff"}, {Color::cmyk(0, 0, 0, 0), "#ffffff"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_hex(c.c), c.hex) << default_color_name(c.c);
}

}  // namespace
