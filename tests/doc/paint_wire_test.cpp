/*
 * Checks that the paint and appearance records survive reading from JSON and writing back
 * unchanged. It also checks that the writer leaves default values out, that each reader error
 * names the exact field path, and that nodes and document lists (swatches, colour groups, graphic
 * styles, patterns) keep their rules. Each reader/writer pair is wrapped by `via` into a single
 * `RoundTrip` function, so one table-driven loop can test every record type. A round trip passes
 * only if the dumped output text equals the dumped input text, so field order and number spelling
 * count as much as values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "doc/appearance.h"
#include "doc/graphic_style.h"
#include "doc/paint_report.h"
#include "doc/pattern_def.h"
#include "doc/swatch.h"
#include "doc/wire.h"

using namespace pellix;
using namespace pellix::doc;

namespace {

using RoundTrip = std::function<Result<Json>(const Json&)>;

// Joins a reader returning `Result<T>` and a writer taking `T` into one JSON-to-JSON function, so
// different record types share the `RoundTrip` signature.
template <class Read, class Write>
RoundTrip via(Read read, Write write) {
  // Captures `read` and `write` by copy so the returned function stays usable after `via` returns,
  // as the global constants below need.
  return [=](const Json& j) -> Result<Json> {
    auto r = read(j);
    // Passes the reader's error on unchanged, so a failing case reports the reader's own message
    // rather than a writer problem.
    if (!r) return r.error();
    return write(*r);
  };
}

// The second argument is the path prefix the reader puts at the start of its error messages, as
// the `appearance.items[0]...` messages in the error test show.
const RoundTrip kAppearance = via([](const Json& j) { return appearance_from_json(j, "appearance"); }, appearance_to_json);
const RoundTrip kPaint = via([](const Json& j) { return paint_from_json(j, "paint"); }, paint_to_json);
// The list readers take no prefix argument; their messages begin with their own list name
// (`swatches`, `swatch_groups`, `graphic_styles`, `patterns`).
const RoundTrip kSwatches = via(swatches_from_json, swatches_to_json);
const RoundTrip kGroups = via(swatch_groups_from_json, swatch_groups_to_json);
const RoundTrip kStyles = via(graphic_styles_from_json, graphic_styles_to_json);
const RoundTrip kPatterns = via(pattern_defs_from_json, pattern_defs_to_json);

// Every field at a value other than its default, in the order the writer puts them; fields this
// version does not know (`future`) come last and are kept.
const char* kFullAppearance = R"({"items":[
 {"kind":"fill","paint":{"type":"solid","color":{"model":"cmyk","c":0.1,"m":0.2,"y":0.3,"k":0.4},"swatch":"Ink","tint":40.0},
  "opacity":0.5,"blend":"Multiply","visible":false,
  "effects":[{"id":"stylize.dropShadow","params":{"x":3},"visible":false,"future":1}],"overprint":true,"future":2},
 {"kind":"fill","paint":{"type":"gradient","gradient":{
   "gradient":{"kind":"Radial","stops":[
     {"color":{"model":"gray","k":0.25},"offset":0.0,"opacity":0.5,"midpoint":0.3,"swatch":"G","tint":50.0,"future":3},
     {"color":{"model":"lab","l":55.0,"a":-60.0,"b":40.0},"offset":1.0}],"dither":true,"method":"Perceptual","future":4},
   "geom":{"start":[1.0,2.0],"end":[3.0,4.0],"aspect":50.0,"focal":[1.5,2.5],"angle":30.0,"future":5},
   "swatch":"Sunset","future":6},"future":7}},
 {"kind":"fill","paint":{"type":"gradient","gradient":{
   "gradient":{"kind":"Freeform","stops":[{"color":{"model":"rgb","r":1.0,"g":1.0,"b":1.0},"offset":0.0},
                                        {"color":{"model":"rgb","r":0.0,"g":0.0,"b":0.0},"offset":1.0}]},
   "geom":{"start":[0.0,0.0],"end":[1.0,0.0],"angle":0.0},
   "freeform":{"points":[{"at":[5.0,6.0],"color":{"model":"rgb","r":0.2,"g":0.4,"b":0.6},"opacity":0.5,"spread":20.0,"future":8}],
               "lines":[{"points":[0,1]}],"mode":"lines","future":9}}}},
 {"kind":"fill","paint":{"type":"pattern","pattern":"Dots","xf":[2.0,0.0,0.0,2.0,5.0,6.0]}},
 {"kind":"stroke","paint":{"type":"none"},"width":2.5,"cap":"Round","join":"Bevel","miter_limit":4.0,"align":"Inside",
  "dash":{"pattern":[4.0,2.0],"offset":1.0,"align_corners":true,"future":10},"start_arrow":"Arrow","end_arrow":"Fork",
  "arrow_scale":[100.0,50.0],"profile":{"points":[[0.0,0.5,0.25],[1.0,1.0,1.0,true]],"future":11},"brush":"Charcoal",
  "opacity":0.75,"blend":"Luminosity","visible":false,"effects":[{"id":"distort.roughen","params":{}}],
  "arrow_align":"Tip","overprint":true,"gradient_mode":"Across","pressure":{"points":[[0.0,1.0]]},"future":12}
],"effects":[{"id":"stylize.outerGlow","params":{"blur":5}}],"contents_index":1,"future":13})";

// Each case is parsed, read, written and dumped; the dump must match the parsed input exactly.
// That is why the inputs spell every number as a float (`1.0`, not `1`), as the writer does, and
// list keys in the writer's order.
TEST(PaintWire, EveryRecordRoundTripsInOrder) {
  struct Case {
    const char* what;
    RoundTrip trip;
    std::string json;
  };
  // Spliced into the graphic-styles case below so a style's nested appearance goes through the
  // same exact comparison.
  const std::string style_appearance = R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"rgb","r":1.0,"g":0.0,"b":0.0}}}]})";
  // The swatch case already puts `None` and `[Registration]` first, matching where the reader
  // places built-in swatches. The second pattern shows which pattern fields are still written when
  // zero or empty.
  const Case cases[] = {
      {"appearance, every field set", kAppearance, kFullAppearance},
      {"appearance, every field default", kAppearance,
       R"({"items":[{"kind":"fill","paint":{"type":"none"}},{"kind":"stroke","paint":{"type":"none"},"width":1.0}]})"},
      {"paint none", kPaint, R"({"type":"none"})"},
      {"default gradient", kPaint,
       R"({"type":"gradient","gradient":{"gradient":{"kind":"Linear","stops":[{"color":{"model":"rgb","r":1.0,"g":1.0,"b":1.0},"offset":0.0},{"color":{"model":"rgb","r":0.0,"g":0.0,"b":0.0},"offset":1.0}]},"geom":{"start":[0.0,0.0],"end":[1.0,0.0],"angle":0.0}}})"},
      {"swatches", kSwatches,
       R"([{"name":"None","paint":{"type":"none"}},)"
       R"({"name":"[Registration]","paint":{"type":"solid","color":{"model":"cmyk","c":1.0,"m":1.0,"y":1.0,"k":1.0}},"global":true},)"
       R"({"name":"Plain","paint":{"type":"solid","color":{"model":"rgb","r":0.5,"g":0.5,"b":0.5}}},)"
       R"({"name":"Spot Red","paint":{"type":"solid","color":{"model":"cmyk","c":0.0,"m":1.0,"y":1.0,"k":0.0}},"global":true,"spot":true,"future":1},)"
       R"({"name":"Spot Red 40%","paint":{"type":"solid","color":{"model":"cmyk","c":0.0,"m":0.4,"y":0.4,"k":0.0},"swatch":"Spot Red","tint":40.0},"global":true}])"},
      {"colour groups", kGroups, R"([{"name":"Warm","swatches":["Plain","Spot Red"],"future":1},{"name":"Empty","swatches":[]}])"},
      {"graphic styles", kStyles,
       R"([{"name":"Glow","appearance":)" + style_appearance +
           R"(,"opacity":0.5,"blend":"Screen","isolate":true,"knockout":"on","unit_box":true,"future":1},)"
           R"({"name":"Plain","appearance":{"items":[]}}])"},
      {"patterns", kPatterns,
       R"([{"name":"Dots","art":[{"id":1,"kind":{"type":"path","path":{"subpaths":[]}}}],"tile":[1.0,2.0,10.0,20.0],)"
       R"("tileType":"brickByRow","brickOffset":0.25,"rightInFront":true,"bottomInFront":true,"sizeTileToArt":true,)"
       R"("hSpacing":2.0,"vSpacing":3.0,"copies":"5x5","dimCopies":70,"showTileEdge":true,"showSwatchBounds":true,"future":1},)"
       R"({"name":"New Pattern 1","art":[],"tile":[0.0,0.0,0.0,0.0],"tileType":"grid","hSpacing":0.0,"vSpacing":0.0}])"},
  };
  // Each case is parsed once; `in` is both the reader's input and the expected output.
  for (const Case& c : cases) {
    Json in = Json::parse(c.json);
    auto out = c.trip(in);
    // ASSERT ends the whole test at the first case that fails to read or write, and prints the
    // case name and the error.
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error().message;
    // Comparing dumped text instead of JSON values also catches changes in key order and in how
    // numbers are printed.
    EXPECT_EQ(out->dump(), in.dump()) << c.what;
  }
}

// Reads an appearance that spells out every default and expects the writer to drop all of them
// except the stroke `width`, which appears even at its default of 1.
TEST(PaintWire, DefaultsAreLeftOutWhenWritten) {
  // Every default spelled out: the writer leaves each of them out.
  Json in = Json::parse(R"({"items":[
    {"kind":"fill","paint":{"type":"solid","color":{"model":"gray","k":1}},"opacity":1,"blend":"Normal","visible":true,"effects":[],"overprint":false},
    {"kind":"stroke","paint":{"type":"none"},"width":1,"miter_limit":10,"arrow_scale":[100,100],"opacity":1,"blend":"Normal",
     "visible":true,"overprint":false,"effects":[]}],"effects":[]})");
  // The integers in the input (`1`, `10`, `100`) come back as floats in the output, so only the
  // written form is compared, not the input dump.
  auto a = appearance_from_json(in, "appearance");
  ASSERT_TRUE(a.ok()) << a.error().message;
  // Only the solid paint's colour and the stroke's width are left: `opacity`, `blend`, `visible`,
  // `overprint`, empty `effects`, `miter_limit` 10 and `arrow_scale` [100,100] have all gone.
  EXPECT_EQ(appearance_to_json(*a).dump(),
            R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"gray","k":1.0}}},)"
            R"({"kind":"stroke","paint":{"type":"none"},"width":1.0}]})");
  // A stroke whose arrow scale is default on one side only: both entries are written, not just the
  // one that differs.
  StrokeLayer s;
  s.arrow_scale = {100, 50};
  // Builds the appearance directly with this single stroke as its only item and reads back just
  // that field.
  EXPECT_EQ(appearance_to_json(Appearance{{s}, {}, {}, nullptr})["items"][0]["arrow_scale"].dump(), "[100.0,50.0]");
}

// Each malformed appearance must fail with a message naming the dotted path to the offending
// field, with list indices in brackets.
TEST(PaintWire, ReadersNameTheWrongField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each case breaks one thing and leaves the rest minimal, so the message must come from that
  // field. Note that `cap` accepts only the listed Round and Square, so the string Butt is
  // refused.
  const Case cases[] = {
      {"[]", "`appearance` must be an object"},
      {R"({"items":{}})", "`appearance.items` must be a list"},
      {R"({"items":[{"paint":{"type":"none"}}]})", "`appearance.items[0].kind` is required"},
      {R"({"items":[{"kind":"hatch"}]})", "`appearance.items[0].kind` must be one of fill, stroke"},
      {R"({"items":[{"kind":"fill","opacity":2}]})", "`appearance.items[0].opacity` must be a number from 0 to 1"},
      {R"({"items":[{"kind":"fill","blend":"Glow"}]})",
       "`appearance.items[0].blend` must be a blend mode (Normal, Multiply, Screen …)"},
      {R"({"items":[{"kind":"fill","visible":"no"}]})", "`appearance.items[0].visible` must be true or false"},
      {R"({"items":[{"kind":"fill","paint":{"color":{}}}]})", "`appearance.items[0].paint.type` is required"},
      {R"({"items":[{"kind":"fill","paint":{"type":"hatch"}}]})",
       "`appearance.items[0].paint.type` must be one of none, solid, gradient, pattern"},
      {R"({"items":[{"kind":"fill","paint":{"type":"solid"}}]})", "`appearance.items[0].paint.color` is required"},
      {R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"hsv"}}}]})",
       "`appearance.items[0].paint.color.model` must be one of rgb, cmyk, gray, lab"},
      {R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"rgb","r":"1","g":0,"b":0}}}]})",
       "`appearance.items[0].paint.color.r` must be a finite number"},
      {R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"gray"}}}]})",
       "`appearance.items[0].paint.color.k` is required"},
      {R"({"items":[{"kind":"fill","paint":{"type":"solid","color":{"model":"gray","k":0,"alpha":1}}}]})",
       "`appearance.items[0].paint.color` has an unknown field `alpha`"},
      {R"({"items":[{"kind":"fill","paint":{"type":"gradient","gradient":{"gradient":{"stops":[{"color":{"model":"gray","k":0},"offset":0}]}}}}]})",
       "`appearance.items[0].paint.gradient.gradient.stops` must be a list of at least two stops"},
      {R"({"items":[{"kind":"fill","paint":{"type":"gradient","gradient":{"geom":{"start":[1]}}}}]})",
       "`appearance.items[0].paint.gradient.geom.start` must be [x, y]"},
      {R"({"items":[{"kind":"fill","paint":{"type":"pattern","xf":[1,0,0,1,0,0]}}]})",
       "`appearance.items[0].paint.pattern` is required"},
      {R"({"items":[{"kind":"fill","paint":{"type":"pattern","pattern":"P","xf":[1,0]}}]})",
       "`appearance.items[0].paint.xf` must be six numbers [a, b, c, d, e, f]"},
      {R"({"items":[{"kind":"stroke","cap":"Butt"}]})", "`appearance.items[0].cap` must be one of Round, Square"},
      {R"({"items":[{"kind":"stroke","width":-1}]})", "`appearance.items[0].width` must be a weight of 0 or more"},
      {R"({"items":[{"kind":"stroke","dash":{"pattern":[4,"x"]}}]})",
       "`appearance.items[0].dash.pattern` must be a list of lengths of 0 or more"},
      {R"({"items":[{"kind":"stroke","profile":{"points":[[0,1]]}}]})",
       "`appearance.items[0].profile.points` must be a list of [position, left, right] or [position, left, right, flag]"},
      {R"({"items":[{"kind":"stroke","arrow_scale":100}]})", "`appearance.items[0].arrow_scale` must be [start %, end %]"},
      {R"({"items":[{"kind":"stroke","gradient_mode":"Within"}]})",
       "`appearance.items[0].gradient_mode` must be one of Along, Across"},
      {R"({"effects":[{"params":{}}]})", "`appearance.effects[0].id` is required"},
      {R"({"effects":[{"id":"e","params":[]}]})", "`appearance.effects[0].params` must be an object"},
      {R"({"contents_index":-1})", "`appearance.contents_index` must be a non-negative integer"},
  };
  // Every case must fail; on failure the input JSON is printed so the broken case can be found.
  for (const Case& c : cases) {
    auto a = appearance_from_json(Json::parse(c.json), "appearance");
    // ASSERT stops the test here, because calling `error()` on a successful result below would not
    // be valid.
    ASSERT_FALSE(a.ok()) << c.json;
    EXPECT_EQ(a.error().message, c.message) << c.json;
  }
}

// A node keeps its appearance as a typed object. An appearance with no items and no effects is
// stored as absent and is not written back.
TEST(PaintWire, NodesHoldTheTypedAppearanceAndLeaveTheEmptyOneOut) {
  // The node's `id`, `kind` and one-fill appearance are in the writer's key order, so the dumps
  // below can be compared directly.
  Json node = Json::parse(R"({"id":1,"appearance":{"items":[{"kind":"fill","paint":{"type":"none"}}]},"kind":{"type":"group","children":[],"clip":false}})");
  auto n = node_from_json(node);
  ASSERT_TRUE(n.ok()) << n.error().message;
  // The appearance pointer must be set before it is dereferenced on the next line.
  ASSERT_TRUE((*n)->appearance);
  EXPECT_EQ((*n)->appearance->items.size(), 1u);
  // A node with an appearance writes that appearance back exactly as it was read.
  EXPECT_EQ(node_to_json(**n).dump(), node.dump());

  // Empty lists only: reading turns this into a null appearance rather than an empty object.
  node["appearance"] = Json::parse(R"({"items":[],"effects":[]})");
  n = node_from_json(node);
  ASSERT_TRUE(n.ok());
  EXPECT_FALSE((*n)->appearance);
  // Because the appearance is null, the written node has no `appearance` key, so the round trip
  // does not keep the empty object.
  EXPECT_FALSE(node_to_json(**n).contains("appearance"));

  // A bad appearance makes the whole node fail to read.
  node["appearance"] = Json::parse(R"({"items":[{"kind":"fill","opacity":"half"}]})");
  n = node_from_json(node);
  ASSERT_FALSE(n.ok());
  // The node reader puts `invalid node: ` in front of the appearance reader's field-path message.
  EXPECT_EQ(n.error().message, "invalid node: `appearance.items[0].opacity` must be a number from 0 to 1");
}

// Swatches read from a list gain the built-in `None` swatch and are reordered so built-ins come
// first. Names must be unique in every list type.
TEST(PaintWire, DocumentListsKeepNamesUniqueAndBuiltInSwatchesFirst) {
  // Input has `Sky` then `[Registration]`, the latter with no paint. Output is `None`,
  // `[Registration]`, `Sky`: three entries from two.
  auto list = swatches_from_json(Json::parse(
      R"([{"name":"Sky","paint":{"type":"solid","color":{"model":"rgb","r":0,"g":0.5,"b":1}}},{"name":"[Registration]"}])"));
  ASSERT_TRUE(list.ok()) << list.error().message;
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "None");
  // The added `None` swatch carries the none paint.
  EXPECT_TRUE((*list)[0].paint.none());
  EXPECT_EQ((*list)[1].name, "[Registration]");
  EXPECT_EQ((*list)[2].name, "Sky");

  struct Case {
    std::function<std::optional<std::string>(const Json&)> read;
    const char* json;
    const char* message;
  };
  // Turns any reader's result into its error message, or `nullopt` when it succeeds. A reader that
  // wrongly accepts a case then shows as a mismatch against the expected message.
  auto error_of = [](auto r) -> std::optional<std::string> {
    if (r.ok()) return std::nullopt;
    return r.error().message;
  };
  // Duplicate names are reported on the second entry with the name quoted. A bad node inside a
  // pattern's art is reported as the node reader's message, wrapped with the pattern path.
  const Case cases[] = {
      {[&](const Json& j) { return error_of(swatches_from_json(j)); }, R"([{"name":"Sky"},{"name":"Sky"}])",
       "`swatches[1].name` \"Sky\" is used twice"},
      {[&](const Json& j) { return error_of(swatches_from_json(j)); }, R"({})", "`swatches` must be a list"},
      {[&](const Json& j) { return error_of(swatches_from_json(j)); }, R"([{"paint":{"type":"none"}}])",
       "`swatches[0].name` is required"},
      {[&](const Json& j) { return error_of(swatch_groups_from_json(j)); }, R"([{"name":"G","swatches":[1]}])",
       "`swatch_groups[0].swatches` must be a list of swatch names"},
      {[&](const Json& j) { return error_of(graphic_styles_from_json(j)); },
       R"([{"name":"S","appearance":{}},{"name":"S","appearance":{}}])", "`graphic_styles[1].name` \"S\" is used twice"},
      {[&](const Json& j) { return error_of(graphic_styles_from_json(j)); }, R"([{"name":"S","knockout":"yes"}])",
       "`graphic_styles[0].knockout` must be one of off, on"},
      {[&](const Json& j) { return error_of(pattern_defs_from_json(j)); }, R"([{"name":"P","tile":[0,0,1]}])",
       "`patterns[0].tile` must be [x, y, width, height]"},
      {[&](const Json& j) { return error_of(pattern_defs_from_json(j)); }, R"([{"name":"P","art":[{"id":1}]}])",
       "in `patterns[0].art[0]`: invalid node: node 1 has no `kind`"},
      {[&](const Json& j) { return error_of(pattern_defs_from_json(j)); }, R"([{"name":"P","tileType":"spiral"}])",
       "`patterns[0].tileType` must be one of grid, brickByRow, brickByColumn, hexByColumn, hexByRow"},
  };
  // Every case must fail with exactly its message; a success would compare `nullopt` with the
  // expected string and fail.
  for (const Case& c : cases) EXPECT_EQ(c.read(Json::parse(c.json)), std::optional<std::string>(c.message)) << c.json;
}

// The paint report takes the topmost fill and stroke, meaning the last of each in `items`, and
// shows solid colours as hex. Gradients are shown by kind and stop colours, and patterns by name.
TEST(PaintWire, ReportGivesTopFillAndStrokeWithHexColours) {
  Appearance a;
  FillLayer under, top;
  // The lower black fill comes before `top` in the items, so it must not be reported.
  under.paint = solid_paint(Color::rgb(0, 0, 0));
  // Channels 1, 0.5 and 0 map to ff, 80 and 00: 0.5 × 255 = 127.5, which rounds to 128 = 0x80,
  // giving `#ff8000`.
  top.paint = solid_paint(Color::rgb(1, 0.5f, 0));
  StrokeLayer stroke;
  // The default gradient is the linear white-to-black one from the round-trip cases, hence
  // `Linear` with `#ffffff` and `#000000`.
  stroke.paint.v = default_gradient();
  a.items = {under, stroke, top};
  EXPECT_EQ(appearance_paint_report(a).dump(),
            R"({"fill":"#ff8000","stroke":{"gradient":"Linear","stops":["#ffffff","#000000"]}})");

  // A default-constructed fill reports `none`, and an appearance without a stroke reports `stroke`
  // as null, not as a missing key.
  a.items = {FillLayer{}};
  EXPECT_EQ(appearance_paint_report(a).dump(), R"({"fill":"none","stroke":null})");
  PatternPaint dots{"Dots", {}};
  // A pattern paint is reported by name only; its empty transform does not appear.
  EXPECT_EQ(paint_report(Paint{dots, nullptr}).dump(), R"({"pattern":"Dots"})");
}

}  // namespace
