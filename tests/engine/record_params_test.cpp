// Paint records given as command parameters: every field known, present where it has no default
// and in its range, links that name what the document holds; the file reader stays tolerant.
#include <gtest/gtest.h>

#include "doc/paint.h"
#include "doc/pattern_def.h"
#include "doc/record_io.h"
#include "doc/swatch.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using test::err;
using test::ok;
using test::rect;

// Builds a colour record in the rgb model. The strict reader takes each channel only as a finite
// number from 0 to 1, so rgb(5, 0, 0) is a refused case below and rgb(1, 0.6, 0.6) is a valid one.
Json rgb(double r, double g, double b) { return {{"model", "rgb"}, {"r", r}, {"g", g}, {"b", b}}; }
// Wraps a colour record in a solid paint record. Keys such as `swatch`, `tint` or unknown ones are
// added to it afterwards with `with`.
Json solid(Json color) { return {{"type", "solid"}, {"color", std::move(color)}}; }
// Builds a stop with only `color` and `offset`, the two keys every stop needs. `midpoint`,
// `opacity`, `swatch` and `tint` are optional and are added with `with` where a case needs them.
Json stop(Json color, double offset) { return {{"color", std::move(color)}, {"offset", offset}}; }
// Two stops are the fewest the strict reader takes. This is the smallest valid stop list and the
// base that the one-field variants are made from.
Json black_to_white() { return Json::array({stop(rgb(0, 0, 0), 0), stop(rgb(1, 1, 1), 1)}); }

// A gradient paint record as the writer spells it: {type, gradient: {gradient, geom}}.
Json gradient(Json stops, const char* kind = "Linear") {
  // Puts the stop list in the gradient's own record under `gradient.gradient` and adds a fixed
  // geometry from (0, 0) to (10, 0). Cases that need another kind pass "Radial" or "Freeform".
  return {{"type", "gradient"},
          {"gradient",
           {{"gradient", {{"kind", kind}, {"stops", std::move(stops)}}},
            {"geom", {{"start", {0, 0}}, {"end", {10, 0}}, {"angle", 0}}}}}};
}

// `record` with `value` put at the JSON pointer `at`.
Json with(Json record, const char* at, Json value) {
  // `record` is taken by value, so nested calls such as with(with(solid(...), "/swatch", "Ink"),
  // "/tint", 40) build a variant without changing the base. The pointer replaces an existing
  // value, array elements included ("/gradient/freeform/points/0/spread"), or creates a missing
  // key.
  record[Json::json_pointer(at)] = std::move(value);
  return record;
}

// A document with a rectangle selected, the global colour "Ink" (#ff0000), the process colour
// "Plain", the gradient swatch "Sunset" and the pattern "Dots".
struct Fixture {
  // The session under test. Every command in these tests runs against its active document.
  Session s;
  // Id of the rectangle made in the constructor. `fill` reads appearance items from this node.
  NodeId a = 0;
  // `file.new` must come first, because it opens the document that `rect` and each `swatch.new`
  // then write to. "Ink" is global and "Plain" is not, which lets the link cases tell a global
  // colour from a process colour.
  Fixture() {
    ok(s, "file.new");
    a = rect(s);
    ok(s, "swatch.new", {{"name", "Ink"}, {"color", "#ff0000"}, {"global", true}});
    ok(s, "swatch.new", {{"name", "Plain"}, {"color", "#00ff00"}});
    ok(s, "swatch.new", {{"name", "Sunset"}, {"paint", gradient(black_to_white())}});
    // No command adds the pattern. Instead the document is copied into a new shared object, "Dots"
    // is appended to the copy, and the active document is pointed at it. Later checks compare that
    // pointer to see whether a command replaced the document.
    auto d = std::make_shared<doc::Document>(*s.active_document()->doc);
    doc::PatternDef dots;
    dots.name = "Dots";
    // "Dots" is 10 by 10. Pattern paint records link to it by this name.
    dots.width = dots.height = 10;
    d->patterns.mut().push_back(dots);
    s.active_document()->doc = d;
  }
  // Returns the paint of appearance item `item` of the rectangle. std::get throws
  // std::bad_variant_access when that item is not a FillLayer, so callers pass only indexes of
  // fills, such as the `item` that a successful `appearance.addFill` returns.
  const doc::Paint& fill(std::size_t item) {
    return std::get<doc::FillLayer>(s.active_document()->doc->find(a)->appearance->items[item]).paint;
  }
};

// Each case must fail with exactly `want`. Afterwards the document, its undo history and the
// session's current fill must all be as they were before the first case, so a refused record
// changes nothing.
TEST(RecordParams, BadRecordsAreRefusedByPathAndChangeNothing) {
  Fixture f;
  // Two freeform points with colours and zero spread. Each refused freeform case below changes one
  // field of a record built on them.
  const Json freeform_points = {{{"at", {0, 0}}, {"color", rgb(1, 0, 0)}, {"spread", 0}},
                                {{"at", {10, 0}}, {"color", rgb(0, 0, 1)}, {"spread", 0}}};
  // Turns the black-to-white gradient into kind "Freeform" and adds the `freeform` block: the two
  // points, no lines, and mode "points".
  const Json freeform = with(gradient(black_to_white(), "Freeform"), "/gradient/freeform",
                             {{"points", freeform_points}, {"lines", Json::array()}, {"mode", "points"}});
  // The common start of the stop messages. It opens a backquote that each case closes, as in
  // `paint.gradient.gradient.stops[1].offset` for the second stop.
  const std::string stops = "`paint.gradient.gradient.stops";
  // One refused call: the command, its parameters and the expected error text.
  struct Case {
    std::string id;
    Json params;
    std::string message;  // after "invalid parameters for `{id}`: " when `invalid`
    // When false, the message is expected as it stands, with no "invalid parameters" prefix. This
    // is how an unknown swatch or pattern name, or a freeform gradient on a stroke, is reported.
    bool invalid = true;
  };
  // Field paths in the messages follow the record's nesting and use [i] for list elements. Ranges
  // differ by model: rgb, cmyk and gray run from 0 to 1, lab `l` from 0 to 100 and lab `a` from
  // -128 to 127. The setItem case with item 1 targets the rectangle's second appearance item and
  // is refused with the stroke message.
  const std::vector<Case> cases = {
      // Colours, per model.
      {"appearance.addFill", {{"paint", solid(rgb(5, 0, 0))}}, "`paint.color.r` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", solid({{"model", "cmyk"}, {"c", 0}, {"m", 0}, {"y", 0}, {"k", -0.5}})}},
       "`paint.color.k` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", solid({{"model", "gray"}, {"k", 1.5}})}},
       "`paint.color.k` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", solid({{"model", "lab"}, {"l", 120}, {"a", 0}, {"b", 0}})}},
       "`paint.color.l` must be a number from 0 to 100"},
      {"appearance.addFill", {{"paint", solid({{"model", "lab"}, {"l", 50}, {"a", -200}, {"b", 0}})}},
       "`paint.color.a` must be a number from -128 to 127"},
      {"appearance.addFill", {{"paint", solid({{"model", "rgb"}, {"r", "1"}, {"g", 0}, {"b", 0}})}},
       "`paint.color.r` must be a finite number"},
      {"appearance.addFill", {{"paint", solid({{"model", "rgb"}, {"r", 1}, {"g", 0}})}}, "`paint.color.b` is required"},
      {"appearance.addFill", {{"paint", solid(with(rgb(1, 0, 0), "/alpha", 1))}}, "unknown key `alpha` in `paint.color`"},
      // Paints.
      {"appearance.addFill", {{"paint", with(solid(rgb(1, 0, 0)), "/glow", true)}}, "unknown key `glow` in `paint`"},
      {"appearance.addFill", {{"paint", {{"type", "none"}, {"color", rgb(1, 0, 0)}}}}, "unknown key `color` in `paint`"},
      {"appearance.addFill", {{"paint", {{"type", "solid"}}}}, "`paint.color` is required"},
      {"appearance.addFill", {{"paint", with(solid(rgb(1, 0, 0)), "/tint", 40)}}, "`paint.tint` needs `swatch`"},
      {"appearance.addFill", {{"paint", with(with(solid(rgb(1, 0, 0)), "/swatch", "Ink"), "/tint", 150)}},
       "`paint.tint` must be a number from 0 to 100"},
      {"appearance.addFill", {{"paint", {{"type", "pattern"}, {"pattern", "Dots"}, {"xf", {0, 0, 0, 0, 0, 0}}}}},
       "`paint.xf` must be six finite numbers [a, b, c, d, e, f] that can be inverted"},
      // Gradients and their stops.
      {"appearance.addFill", {{"paint", {{"type", "gradient"}}}}, "`paint.gradient` is required"},
      {"appearance.addFill", {{"paint", {{"type", "gradient"}, {"gradient", Json::object()}}}},
       "`paint.gradient.gradient` is required"},
      {"appearance.addFill", {{"paint", with(gradient(nullptr), "/gradient/gradient", {{"kind", "Linear"}})}},
       stops + "` must be a list of at least two stops"},
      {"appearance.addFill", {{"paint", gradient(Json::array({stop(rgb(0, 0, 0), 0)}))}},
       stops + "` must be a list of at least two stops"},
      {"appearance.addFill", {{"paint", gradient({stop(rgb(0, 0, 0), -3), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].offset` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", gradient({stop(rgb(0, 0, 0), 0), stop(rgb(1, 1, 1), 7)})}},
       stops + "[1].offset` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/midpoint", 0.95), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].midpoint` must be a number from 0.13 to 0.87"},
      {"appearance.addFill", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/opacity", 2), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].opacity` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", gradient({stop(rgb(0, 0, 0), 0), {{"color", rgb(1, 1, 1)}}})}},
       stops + "[1].offset` is required"},
      {"appearance.addFill", {{"paint", gradient({stop(rgb(0, 0, 0), 0), stop(rgb(1, 1, 5), 1)})}},
       stops + "[1].color.b` must be a number from 0 to 1"},
      {"appearance.addFill", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/hue", 3), stop(rgb(1, 1, 1), 1)})}},
       "unknown key `hue` in `paint.gradient.gradient.stops[0]`"},
      {"appearance.addFill", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/tint", 50), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].tint` needs `swatch`"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white()), "/gradient/gradient/repeat", true)}},
       "unknown key `repeat` in `paint.gradient.gradient`"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white()), "/gradient/spin", 1)}},
       "unknown key `spin` in `paint.gradient`"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white()), "/gradient/geom/start", {nullptr, 0})}},
       "`paint.gradient.geom.start` must be [x, y] of finite numbers"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white(), "Radial"), "/gradient/geom/aspect", 0)}},
       "`paint.gradient.geom.aspect` must be a number above 0 and at most 10000"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white()), "/gradient/geom/z", 0)}},
       "unknown key `z` in `paint.gradient.geom`"},
      // Freeform gradients.
      {"appearance.addFill", {{"paint", with(freeform, "/gradient/gradient/kind", "Linear")}},
       "`paint.gradient.freeform` is only for Freeform gradients"},
      {"appearance.addFill", {{"paint", with(freeform, "/gradient/freeform/points/0/spread", 200)}},
       "`paint.gradient.freeform.points[0].spread` must be a number from 0 to 100"},
      {"appearance.addFill", {{"paint", with(freeform, "/gradient/freeform/points/1", {{"color", rgb(0, 0, 1)}})}},
       "`paint.gradient.freeform.points[1].at` is required"},
      {"appearance.addFill", {{"paint", with(freeform, "/gradient/freeform/lines", {{{"points", {0, 2}}}})}},
       "`paint.gradient.freeform.lines[0].points` must be a list of two or more different indexes of the "
       "gradient's points (it has 2)"},
      {"appearance.addFill", {{"paint", with(freeform, "/gradient/freeform/lines", {{{"points", {0, 1}}, {"bend", 1}}})}},
       "unknown key `bend` in `paint.gradient.freeform.lines[0]`"},
      {"appearance.addStroke", {{"paint", freeform}}, "a stroke can't take a freeform gradient", false},
      {"appearance.setItem", {{"item", 1}, {"paint", freeform}}, "a stroke can't take a freeform gradient", false},
      // Links to what the document holds.
      {"appearance.addFill", {{"paint", with(solid(rgb(0, 0, 0)), "/swatch", "Nope")}},
       "no swatch \"Nope\" (see swatch.list)", false},
      {"appearance.addFill", {{"paint", with(solid(rgb(0, 0, 0)), "/swatch", "Plain")}},
       "`paint.swatch` must name a global or spot colour swatch: \"Plain\" is a process colour"},
      {"appearance.addFill", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/swatch", "Sunset"), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].swatch` must name a global or spot colour swatch: \"Sunset\" is a gradient swatch"},
      {"appearance.addFill", {{"paint", with(gradient(black_to_white()), "/gradient/swatch", "Ink")}},
       "`paint.gradient.swatch` must name a gradient swatch: \"Ink\" is a global colour"},
      {"appearance.addFill", {{"paint", {{"type", "pattern"}, {"pattern", "Waves"}}}}, "no pattern \"Waves\"", false},
      // The other commands that take paint records, and the stops of paint.editGradient.
      {"appearance.addStroke", {{"paint", solid(rgb(0, -1, 0))}}, "`paint.color.g` must be a number from 0 to 1"},
      {"appearance.setItem", {{"item", 0}, {"paint", with(solid(rgb(0, 0, 0)), "/extra", 1)}},
       "unknown key `extra` in `paint`"},
      {"swatch.new", {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/midpoint", 0.95), stop(rgb(1, 1, 1), 1)})}},
       stops + "[0].midpoint` must be a number from 0.13 to 0.87"},
      {"swatch.edit", {{"name", "Sunset"}, {"paint", with(gradient(black_to_white()), "/gradient/gradient/stops", Json::array())}},
       stops + "` must be a list of at least two stops"},
      {"swatch.edit", {{"name", "Plain"}, {"paint", solid(rgb(0, 0, 2))}}, "`paint.color.b` must be a number from 0 to 1"},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}, {"hue", 3}}, {{"color", "#000000"}, {"offset", 1}}}}},
       "unknown key `hue` in `stops[0]`"},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", 0}}, {{"color", "#000000"}, {"offset", 7}}}}},
       "`stops[1].offset` must be a number from 0 to 1"},
      {"paint.editGradient", {{"stops", {{{"color", "#ffffff"}, {"offset", nullptr}}, {{"color", "#000000"}, {"offset", 1}}}}},
       "`stops[0].offset` is required"},
  };
  // These snapshots are taken once, before any case. Every refusal must leave all three exactly as
  // they are, so one wrongly accepted case fails its own check and those of every case after it.
  const auto before = f.s.active_document()->doc;
  const auto steps = f.s.active_document()->undo.size();
  const auto paint_state = f.s.paint.fill;
  for (const Case& c : cases) {
    // Labels any failure with the command and its parameters, so the failing case can be found in
    // the list.
    SCOPED_TRACE(c.id + " " + c.params.dump());
    // For example, "appearance.addFill" with "`paint.color.r` must be a number from 0 to 1"
    // expects "invalid parameters for `appearance.addFill`: `paint.color.r` must be a number from
    // 0 to 1".
    const std::string want = c.invalid ? "invalid parameters for `" + c.id + "`: " + c.message : c.message;
    EXPECT_EQ(err(f.s, c.id, c.params), want);
    // Compares the stored shared pointer. A document replaced by one with equal content would
    // still fail this check.
    EXPECT_EQ(f.s.active_document()->doc, before);
    EXPECT_EQ(f.s.active_document()->undo.size(), steps);
    EXPECT_EQ(f.s.paint.fill, paint_state);
  }
}

// Each accepted record must come back unchanged from paint_to_json after it is stored. Each
// accepted command must add exactly one undo step.
TEST(RecordParams, GoodRecordsAreStoredAsGiven) {
  Fixture f;
  // A freeform gradient of three points. It uses the optional `opacity` and the spread limits 0
  // and 100, and has one line through points 0, 2 and 1 in mode "lines".
  const Json freeform =
      with(gradient(black_to_white(), "Freeform"), "/gradient/freeform",
           {{"points",
             {{{"at", {0, 0}}, {"color", rgb(1, 0, 0)}, {"opacity", 0.5}, {"spread", 10}},
              {{"at", {10, 0}}, {"color", rgb(0, 0, 1)}, {"spread", 0}},
              {{"at", {5, 5}}, {"color", rgb(0, 1, 0)}, {"spread", 100}}}},
            {"lines", {{{"points", {0, 2, 1}}}}},
            {"mode", "lines"}});
  // Values sit on the range edges that the refused cases step past: lab `a` -128, lab `b` 127 and
  // midpoint 0.13. The last entry is the writer's own form of the default gradient, so the strict
  // reader must take back what paint_to_json writes. The indexes used below are 2 for the cmyk
  // colour, 4 for the lab colour, 6 for the three-stop gradient and 7 for the radial one.
  const Json records[] = {
      {{"type", "none"}},
      solid(rgb(0.2, 0.4, 0.6)),
      solid({{"model", "cmyk"}, {"c", 0}, {"m", 1}, {"y", 0.5}, {"k", 0.25}}),
      solid({{"model", "gray"}, {"k", 0.4}}),
      solid({{"model", "lab"}, {"l", 55}, {"a", -128}, {"b", 127}}),
      gradient(black_to_white()),
      gradient({stop(rgb(0, 0, 0), 0), {{"color", rgb(1, 0, 0)}, {"offset", 0.5}, {"opacity", 0.5}, {"midpoint", 0.13}},
                stop(rgb(1, 1, 1), 1)}),
      with(with(gradient(black_to_white(), "Radial"), "/gradient/geom",
                {{"start", {5, 5}}, {"end", {10, 5}}, {"aspect", 50}, {"focal", {6, 5}}, {"angle", 30}}),
           "/gradient/gradient/method", "Perceptual"),
      with(gradient(black_to_white()), "/gradient/swatch", "Sunset"),
      freeform,
      {{"type", "pattern"}, {"pattern", "Dots"}, {"xf", {2, 0, 0, 2, 5, 5}}},
      doc::paint_to_json(doc::Paint{doc::default_gradient(), nullptr}),
  };
  for (const Json& record : records) {
    SCOPED_TRACE(record.dump());
    const auto steps = f.s.active_document()->undo.size();
    // `item` in the result is the index of the new fill in the rectangle's appearance. The fixture
    // reads the fill back through it.
    const Json r = ok(f.s, "appearance.addFill", {{"paint", record}});
    ASSERT_TRUE(r.contains("item"));
    // The round trip goes record → command → stored Paint → paint_to_json, and the end must equal
    // the input exactly: no key dropped, added or rewritten.
    EXPECT_EQ(doc::paint_to_json(f.fill(r["item"].get<std::size_t>())), record);
    EXPECT_EQ(f.s.active_document()->undo.size(), steps + 1);
  }
  // The same records are swatches, strokes and items too.
  ok(f.s, "swatch.new", {{"name", "Three"}, {"paint", records[6]}});
  EXPECT_EQ(doc::paint_to_json(doc::find_swatch(*f.s.active_document()->doc->swatches, "Three")->paint), records[6]);
  // records[2], a cmyk colour, replaces the paint of the process swatch "Plain".
  ok(f.s, "swatch.edit", {{"name", "Plain"}, {"paint", records[2]}});
  EXPECT_EQ(doc::paint_to_json(doc::find_swatch(*f.s.active_document()->doc->swatches, "Plain")->paint), records[2]);
  // records[7], the radial gradient, is taken as a stroke paint, which a freeform gradient would
  // not be.
  ok(f.s, "appearance.addStroke", {{"paint", records[7]}, {"width", 2}});
  // Item 0 is a fill, so f.fill(0) can read it back after setItem gives it records[4].
  ok(f.s, "appearance.setItem", {{"item", 0}, {"paint", records[4]}});
  EXPECT_EQ(doc::paint_to_json(f.fill(0)), records[4]);
}

// A paint that names a global swatch is stored with the swatch's colour instead of the colour in
// the record, and it follows later edits of that swatch.
TEST(RecordParams, LinkedColoursTakeTheirSwatchAtTheTint) {
  Fixture f;
  // The record's own colour is a placeholder: a link draws with the swatch's colour.
  Json r = ok(f.s, "appearance.addFill",
              {{"paint", with(with(solid(rgb(0, 0, 0)), "/swatch", "Ink"), "/tint", 40)}});
  // The assertion below stops the test before `s` is dereferenced if no solid paint was read back.
  const doc::SolidPaint* s = f.fill(r["item"].get<std::size_t>()).solid();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->swatch, "Ink");
  EXPECT_EQ(s->tint, 40.0);
  // Ink is (1, 0, 0). At tint 40 each channel moves 60 % of the way toward 1, so green and blue
  // become 0 + 0.6 × 1 = 0.6 and red stays at 1.
  EXPECT_EQ(s->color, doc::Color::rgb(1, 0.6f, 0.6f));

  // A stop linked to Ink with no tint takes Ink's full colour in place of the black it was given.
  r = ok(f.s, "appearance.addFill",
         {{"paint", gradient({with(stop(rgb(0, 0, 0), 0), "/swatch", "Ink"), stop(rgb(1, 1, 1), 1)})}});
  const doc::GradientPaint* g = f.fill(r["item"].get<std::size_t>()).gradient();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->gradient.stops[0].swatch, "Ink");
  EXPECT_EQ(g->gradient.stops[0].color, doc::Color::rgb(1, 0, 0));
  // The swatch's edits reach the linked colours.
  ok(f.s, "swatch.edit", {{"name", "Ink"}, {"color", "#0000ff"}});
  EXPECT_EQ(f.fill(r["item"].get<std::size_t>()).gradient()->gradient.stops[0].color, doc::Color::rgb(0, 0, 1));
}

// Each record is read twice. In the default file mode it must succeed and write back unchanged. In
// Strict mode it must fail with the message the command parameters give for it.
TEST(RecordParams, FilesKeepWhatParametersRefuse) {
  // The same records read from a file: unknown fields are kept and written back, and values
  // out of the parameters' ranges are taken as they are.
  struct Case {
    Json record;
    std::string strict_message;
  };
  const Case cases[] = {
      {solid(rgb(5, 0, 0)), "`paint.color.r` must be a number from 0 to 1"},
      {with(solid(rgb(1, 0, 0)), "/glow", true), "unknown key `glow` in `paint`"},
      {gradient({with(stop(rgb(0, 0, 0), 0), "/midpoint", 0.95), stop(rgb(1, 1, 1), 7)}),
       "`paint.gradient.gradient.stops[0].midpoint` must be a number from 0.13 to 0.87"},
      {with(gradient(black_to_white()), "/gradient/gradient/repeat", true),
       "unknown key `repeat` in `paint.gradient.gradient`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    // With no ReadMode argument this is the tolerant reader. "paint" is the prefix of the field
    // paths in its messages.
    auto file = doc::paint_from_json(c.record, "paint");
    ASSERT_TRUE(file.ok()) << file.error().message;
    // Unknown keys and out-of-range values survive: the tolerant read keeps them and the writer
    // puts them back, so the output equals the input.
    EXPECT_EQ(doc::paint_to_json(*file), c.record);
    // The third case has two faults, but the strict reader reports only stop 0's midpoint and not
    // stop 1's offset of 7.
    auto strict = doc::paint_from_json(c.record, "paint", doc::ReadMode::Strict);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().message, c.strict_message);
  }
  // A file's gradient may leave its record out and gets the default one.
  auto file = doc::paint_from_json({{"type", "gradient"}}, "paint");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file->gradient(), doc::default_gradient());
}

// Each item is read in Strict mode, which holds stroke fields to their ranges, and then in file
// mode, which must take every item here, refused ones included.
TEST(RecordParams, StrictAppearanceItemsHoldTheStrokeRanges) {
  // No command takes whole appearance items yet; their strict reader is ready for those that will.
  const Json black = solid(rgb(0, 0, 0));
  struct Case {
    Json item;
    std::string message;  // "" when accepted
  };
  // The first case is a full stroke with every optional field in range: a dash pattern and offset,
  // arrow scales of 50 % and 200 %, and a width profile whose middle point carries the optional
  // flag.
  const Case cases[] = {
      {{{"kind", "stroke"}, {"paint", black}, {"width", 2}, {"miter_limit", 4}, {"dash", {{"pattern", {4, 2}}, {"offset", 1}}},
        {"arrow_scale", {50, 200}}, {"profile", {{"points", {{0, 0, 0}, {0.5, 1, 1, true}, {1, 0, 0}}}}}},
       ""},
      {{{"kind", "fill"}, {"paint", black}, {"opacity", 0.5}, {"blend", "Multiply"}}, ""},
      {{{"kind", "fill"}}, "`item.paint` is required"},
      {{{"kind", "stroke"}, {"paint", black}}, "`item.width` is required"},
      {{{"kind", "stroke"}, {"paint", black}, {"width", 1}, {"miter_limit", 0.5}},
       "`item.miter_limit` must be a number from 1 to 500"},
      {{{"kind", "stroke"}, {"paint", black}, {"width", 1}, {"arrow_scale", {0, 100}}},
       "`item.arrow_scale` must be [start %, end %], each from 1 to 1000"},
      {{{"kind", "stroke"}, {"paint", black}, {"width", 1}, {"dash", {{"pattern", {0, 0}}}}},
       "`item.dash.pattern` must be a list of lengths with one above 0"},
      {{{"kind", "stroke"}, {"paint", black}, {"width", 1}, {"dash", {{"pattern", {4}}, {"gap", 1}}}},
       "unknown key `gap` in `item.dash`"},
      {{{"kind", "stroke"}, {"paint", black}, {"width", 1}, {"profile", {{"points", {{0, 1, 1}, {1.5, 1, 1}}}}}},
       "`item.profile.points` must be a list of two or more [position 0..1, left 0..100, right 0..100] with an "
       "optional true/false flag"},
      {{{"kind", "stroke"}, {"paint", gradient(black_to_white(), "Freeform")}, {"width", 1}},
       "`item.paint` must be a colour, a linear or radial gradient, a pattern or none: a stroke can't take a freeform "
       "gradient"},
      {{{"kind", "fill"}, {"paint", black}, {"opacity", 1}, {"shadow", true}}, "unknown key `shadow` in `item`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump());
    auto r = doc::appearance_item_from_json(c.item, "item", doc::ReadMode::Strict);
    // An accepted item yields an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(r.ok() ? std::string() : r.error().message, c.message);
    // The file reader takes each of them.
    EXPECT_TRUE(doc::appearance_item_from_json(c.item, "item").ok());
  }
  // contents_index may be at most the number of items. With one item the largest allowed value is
  // 1, so 2 is refused.
  auto a = doc::appearance_from_json({{"items", {{{"kind", "fill"}, {"paint", black}}}}, {"contents_index", 2}},
                                     "appearance", doc::ReadMode::Strict);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message, "`appearance.contents_index` must be at most the number of items (1)");
}

}  // namespace
}  // namespace pellix::engine
