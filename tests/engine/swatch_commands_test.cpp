/*
 * Exercises the swatch command family: creating, naming, tinting, editing, deleting, merging,
 * grouping, ordering and spot options, driven through a Session with the `ok`/`err` helpers and
 * read back from `swatch.list`. Some helpers bypass the commands: `paint_object` writes
 * appearances straight into the document and `select` swaps the selection, so tests can set up
 * linked paints without extra undo steps. `Linked` builds a document where one global swatch and
 * its tint swatch are used by art, a gradient stop, a graphic style and opacity-mask art, so edits
 * can be checked in every place a link can live. Undo checks copy the document handle beforehand
 * and expect the right number of `edit.undo` calls to restore an equal document.
 */
#include <gtest/gtest.h>

#include "doc/wire.h"
#include "engine/commands/swatch/paint.h"
#include "test_util.h"

namespace pellix::engine {
namespace {

using doc::Color;
using doc::NodeId;
using doc::Paint;
using test::err;
using test::ok;
using test::rect;

// Dereferences the active document's handle; the reference is only good until the next command
// replaces it.
const doc::Document& cur(Session& s) { return *s.active_document()->doc; }

// Names in the order `swatch.list` reports them, which is the panel order the tests compare
// against.
std::vector<std::string> names(Session& s) {
  std::vector<std::string> out;
  const Json list = ok(s, "swatch.list");
  for (const Json& row : list["swatches"]) out.push_back(row["name"]);
  return out;
}

// Returns a null JSON value when no row has that name.
Json row(Session& s, const std::string& name) {
  const Json list = ok(s, "swatch.list");
  for (const Json& r : list["swatches"])
    if (r["name"] == name) return r;
  return nullptr;
}

Json groups(Session& s) { return ok(s, "swatch.list")["groups"]; }

// Resolves a swatch to a paint through `swatch_paint` directly; on failure it records a test
// failure and returns a default Paint so the caller can continue.
Paint swatch(Session& s, const std::string& name, std::optional<double> tint = std::nullopt) {
  auto p = swatch_paint(cur(s), name, tint);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error().message);
  return p.ok() ? *p : Paint{};
}

// Paints an object's appearance directly (applying swatches through the paint commands belongs to
// another family); the session's document is replaced without an undo step.
void paint_object(Session& s, NodeId id, const Paint& fill, const std::optional<Paint>& stroke = std::nullopt) {
  // Both the document and the node are copied before editing, so handles kept in `before`
  // variables still see the old state.
  auto d = std::make_shared<doc::Document>(cur(s));
  auto n = std::make_shared<doc::Node>(*d->find(id));
  doc::Appearance a;
  // The fill is always item 0 and the stroke, if given, item 1; `item` and the tests rely on this
  // order.
  a.items.push_back(doc::FillLayer{fill});
  if (stroke) a.items.push_back(doc::StrokeLayer{*stroke});
  n->appearance = std::make_shared<const doc::Appearance>(a);
  // ASSERT in a void helper only returns from the helper, leaving the document as it was.
  ASSERT_TRUE(d->replace(id, n).ok());
  s.active_document()->doc = d;
}

void select(Session& s, std::vector<NodeId> ids) {
  // A fresh Selection object replaces the old one, so earlier selection handles are left
  // untouched.
  auto sel = std::make_shared<Selection>();
  sel->objects = std::move(ids);
  s.active_document()->selection = sel;
}

const Paint& item(Session& s, NodeId id, std::size_t i) {
  // Every layer alternative exposes `paint`, so one generic lambda reads it whatever the item's
  // kind.
  return std::visit([](const auto& l) -> const Paint& { return l.paint; }, cur(s).find(id)->appearance->items[i]);
}

void expect_color(const Color& got, const Color& want, const std::string& what) {
  EXPECT_EQ(got.model, want.model) << what;
  // All four components are compared even for models with fewer, within a float tolerance of 1e-5.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.v[i], want.v[i], 1e-5f) << what << " component " << i;
}

// A solid paint's colour, link and tint.
void expect_solid(const Paint& p, const Color& c, std::optional<std::string> link, std::optional<double> tint,
                  const std::string& what) {
  // ASSERT stops here so `solid()` is not dereferenced when the paint is a gradient, pattern or
  // none.
  ASSERT_TRUE(p.solid()) << what;
  expect_color(p.solid()->color, c, what);
  EXPECT_EQ(p.solid()->swatch, link) << what;
  EXPECT_EQ(p.solid()->tint, tint) << what;
}

// Forwards its parameters to `file.new`, for example a `colorMode`.
Session with_doc(const Json& params = Json::object()) {
  Session s;
  ok(s, "file.new", params);
  return s;
}

TEST(SwatchCommands, NewSwatchesAreNamedAfterTheirValuesAndMadeUnique) {
  Session s = with_doc();
  struct Case {
    Json params;
    std::string name;
  };
  // Names come from the value: 0.5 in RGB becomes 128, CMYK and gray become whole percents. A
  // repeated name gets " 2", including a clash with the built-in "None", and an unnamed gradient
  // is numbered from 1.
  const std::vector<Case> cases = {
      {{{"color", "#ff8000"}}, "R=255 G=128 B=0"},
      {{{"color", {{"c", 0.1}, {"m", 0.2}, {"y", 0.3}, {"k", 0}}}}, "C=10 M=20 Y=30 K=0"},
      {{{"color", {{"gray", 0.4}}}}, "Gray K=40"},
      {{{"color", {{"l", 55}, {"a", 60}, {"b", 40}}}}, "L=55 a=60 b=40"},
      {{{"color", "#ff8000"}}, "R=255 G=128 B=0 2"},
      {{{"color", "#000000"}, {"name", "Sky"}}, "Sky"},
      {{{"color", "#000000"}, {"name", "Sky"}}, "Sky 2"},
      {{{"color", "#000000"}, {"name", "None"}}, "None 2"},
      {{{"paint", doc::paint_to_json(Paint{doc::default_gradient(), nullptr})}}, "New Gradient Swatch 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ok(s, "swatch.new", c.params)["name"], c.name) << c.params.dump();
  // The two fixed swatches come first and new ones are appended in creation order.
  std::vector<std::string> want = {"None", "[Registration]"};
  for (const auto& c : cases) want.push_back(c.name);
  EXPECT_EQ(names(s), want);

  EXPECT_EQ(row(s, "R=255 G=128 B=0"), Json::parse(R"({"name":"R=255 G=128 B=0","type":"solid","color":"#ff8000",
            "model":"rgb","global":false,"spot":false})"));
  EXPECT_EQ(row(s, "New Gradient Swatch 1")["paint"], Json::parse(R"({"gradient":"Linear","stops":["#ffffff","#000000"]})"));
  EXPECT_EQ(row(s, "[Registration]")["global"], true);

  // `index` places it; the default colour is the selected object's fill; one undo removes it.
  NodeId a = rect(s);
  // With no `color` given, the selected object's blue fill becomes the new swatch, placed at index
  // 2, just after the fixed pair.
  paint_object(s, a, doc::solid_paint(Color::rgb(0, 0, 1)));
  select(s, {a});
  auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "swatch.new", {{"index", 2}, {"global", true}})["name"], "R=0 G=0 B=255");
  EXPECT_EQ(names(s)[2], "R=0 G=0 B=255");
  EXPECT_EQ(row(s, "R=0 G=0 B=255")["global"], true);
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  // A CMYK document stores RGB input as CMYK, and names it so.
  Session c = with_doc({{"colorMode", "cmyk"}});
  // In a CMYK document RGB input is converted and named with a "C=" prefix; `keepModel` keeps it
  // RGB.
  EXPECT_EQ(ok(c, "swatch.new", {{"color", "#ff0000"}})["name"].get<std::string>().substr(0, 2), "C=");
  EXPECT_EQ(ok(c, "swatch.new", {{"color", "#ff0000"}, {"keepModel", true}})["name"], "R=255 G=0 B=0");
}

TEST(SwatchCommands, TintsOfGlobalColoursBecomeTintSwatchesLinkedToTheirBase) {
  Session s = with_doc();
  ok(s, "swatch.new", {{"name", "Red"}, {"color", {1, 0, 0}}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Ink"}, {"color", {{"c", 0}, {"m", 1}, {"y", 1}, {"k", 0}}}, {"spot", true}});
  ok(s, "swatch.new", {{"name", "Plain"}, {"color", {0, 0, 1}}});

  // A tint of a global or spot swatch makes a new swatch named "<base> <tint>%".
  EXPECT_EQ(ok(s, "swatch.new", {{"from", "Red"}, {"tint", 40}})["name"], "Red 40%");
  EXPECT_EQ(ok(s, "swatch.new", {{"from", "Ink"}, {"tint", 40}})["name"], "Ink 40%");
  const doc::Swatch* red40 = doc::find_swatch(*cur(s).swatches, "Red 40%");
  const doc::Swatch* ink40 = doc::find_swatch(*cur(s).swatches, "Ink 40%");
  // RGB tints mix towards white, (1,0,0) at 40 giving (1,0.6,0.6); CMYK tints scale the inks, M=1
  // at 40 giving 0.4.
  expect_solid(red40->paint, Color::rgb(1, 0.6f, 0.6f), "Red", 40, "Red 40%");
  expect_solid(ink40->paint, Color::cmyk(0, 0.4f, 0.4f, 0), "Ink", 40, "Ink 40%");
  // The tint swatch of a spot colour is itself spot and global.
  EXPECT_TRUE(ink40->spot && ink40->global);
  EXPECT_EQ(row(s, "Red 40%")["base"], "Red");
  EXPECT_EQ(row(s, "Red 40%")["tint"], 40.0);

  // Applying swatches: linked for global and spot colours, a tint swatch standing for its base.
  struct Case {
    std::string name;
    std::optional<double> tint;
    Color color;
    std::optional<std::string> link;
    std::optional<double> kept;
  };
  // Tint 100 stores no tint. A tint of a tint swatch multiplies: 50% of 40 keeps 20, giving
  // (1,0.8,0.8). A plain process swatch is tinted but not linked, (0,0,1) at 50 giving
  // (0.5,0.5,1).
  const std::vector<Case> cases = {
      {"Red", std::nullopt, Color::rgb(1, 0, 0), "Red", std::nullopt},
      {"Red", 100, Color::rgb(1, 0, 0), "Red", std::nullopt},
      {"Red", 40, Color::rgb(1, 0.6f, 0.6f), "Red", 40},
      {"Red 40%", std::nullopt, Color::rgb(1, 0.6f, 0.6f), "Red", 40},
      {"Red 40%", 50, Color::rgb(1, 0.8f, 0.8f), "Red", 20},
      {"Ink", 40, Color::cmyk(0, 0.4f, 0.4f, 0), "Ink", 40},
      {"Plain", 50, Color::rgb(0.5f, 0.5f, 1), std::nullopt, std::nullopt},
      {"[Registration]", std::nullopt, Color::cmyk(1, 1, 1, 1), "[Registration]", std::nullopt},
  };
  for (const auto& c : cases) expect_solid(swatch(s, c.name, c.tint), c.color, c.link, c.kept, c.name);
  EXPECT_TRUE(swatch(s, "None").none());

  // The current fill at a tint of a global colour makes a tint swatch too.
  NodeId a = rect(s);
  // The rect's fill is Red linked at tint 25, so an unparameterised `swatch.new` makes "Red 25%".
  paint_object(s, a, swatch(s, "Red", 25));
  select(s, {a});
  EXPECT_EQ(ok(s, "swatch.new")["name"], "Red 25%");

  ok(s, "swatch.new", {{"paint", doc::paint_to_json(Paint{doc::default_gradient(), nullptr})}});
  const std::vector<std::pair<std::optional<double>, std::string>> refused = {
      {std::nullopt, "no swatch \"Blue\" (see swatch.list)"},
      {50, "a tint needs a colour swatch; \"New Gradient Swatch 1\" is a gradient"},
  };
  // `swatch_paint` is called directly so the error messages can be compared without a command
  // wrapper.
  EXPECT_EQ(swatch_paint(cur(s), "Blue", refused[0].first).error().message, refused[0].second);
  EXPECT_EQ(swatch_paint(cur(s), "New Gradient Swatch 1", refused[1].first).error().message, refused[1].second);
  // Applying a gradient swatch links the gradient paint to the swatch by name.
  EXPECT_EQ(swatch(s, "New Gradient Swatch 1").gradient()->swatch, std::optional<std::string>("New Gradient Swatch 1"));
}

// A document whose art, style and opacity mask are painted with the global swatch "Brand" and its
// tint swatch "Brand 40%", with "Brand" in the colour group "Warm".
struct Linked {
  Session s = with_doc();
  // Set in the constructor: `a` gets the Brand fill and Brand 40% stroke, `b` the gradient.
  NodeId a = 0, b = 0;
  Linked() {
    ok(s, "swatch.new", {{"name", "Brand"}, {"color", {1, 0, 0}}, {"global", true}});
    ok(s, "swatch.new", {{"from", "Brand"}, {"tint", 40}});
    ok(s, "swatch.newGroup", {{"name", "Warm"}, {"swatches", {"Brand"}}});
    a = rect(s);
    b = rect(s, 20);
    Paint gradient{doc::default_gradient(), nullptr};
    // Only stop 0 is linked to Brand; stop 1 stays unlinked and serves as a control in the edit
    // test.
    auto& stop = std::get<doc::GradientPaint>(gradient.v).gradient.stops[0];
    stop.swatch = "Brand";
    stop.color = Color::rgb(1, 0, 0);
    paint_object(s, a, swatch(s, "Brand"), swatch(s, "Brand 40%"));
    paint_object(s, b, gradient);

    // Another copy is taken because `paint_object` has already replaced the document.
    auto d = std::make_shared<doc::Document>(cur(s));
    doc::Appearance look;
    look.items.push_back(doc::FillLayer{swatch(s, "Brand")});
    d->graphic_styles.mut().push_back(doc::GraphicStyle{"Style", std::make_shared<const doc::Appearance>(look)});
    auto n = std::make_shared<doc::Node>(*d->find(b));
    // The mask art is a JSON copy of `a`, so its fill carries the Brand link inside `ext` rather
    // than in a typed appearance.
    Json art = doc::node_to_json(*d->find(a));
    n->ext = std::make_shared<const Json>(Json{{"mask", {{"art", art}}}});
    EXPECT_TRUE(d->replace(b, n).ok());
    s.active_document()->doc = d;
  }
  // Fill of the first graphic style's first item.
  const Paint& style_fill() { return std::get<doc::FillLayer>((*cur(s).graphic_styles)[0].appearance->items[0]).paint; }
  // Parses the mask art's fill from `ext` on each call, so it reflects the current document.
  Paint mask_fill() {
    const Json& p = (*cur(s).find(b)->ext)["mask"]["art"]["appearance"]["items"][0]["paint"];
    return *doc::paint_from_json(p, "paint");
  }
};

TEST(SwatchCommands, EditingAGlobalSwatchRecoloursEverythingLinkedAndUndoRestores) {
  Linked l;
  Session& s = l.s;
  auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "swatch.edit", {{"name", "Brand"}, {"color", {0, 0, 1}}}), Json({{"name", "Brand"}}));
  // Blue at tint 40 is (0.6,0.6,1); 0.6 × 255 = 153 = 0x99, which the list shows as "#9999ff".
  const Color blue = Color::rgb(0, 0, 1), blue40 = Color::rgb(0.6f, 0.6f, 1);
  expect_solid(item(s, l.a, 0), blue, "Brand", std::nullopt, "fill");
  expect_solid(item(s, l.a, 1), blue40, "Brand", 40, "stroke at 40 %");
  expect_color(item(s, l.b, 0).gradient()->gradient.stops[0].color, blue, "gradient stop");
  // The unlinked stop keeps its black.
  expect_color(item(s, l.b, 0).gradient()->gradient.stops[1].color, Color::rgb(0, 0, 0), "unlinked stop");
  expect_solid(l.style_fill(), blue, "Brand", std::nullopt, "graphic style");
  expect_solid(l.mask_fill(), blue, "Brand", std::nullopt, "opacity mask art");
  expect_solid(doc::find_swatch(*cur(s).swatches, "Brand 40%")->paint, blue40, "Brand", 40, "tint swatch");
  EXPECT_EQ(row(s, "Brand 40%")["color"], "#9999ff");
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  // A rename follows everywhere; making it process drops the links but keeps the colours.
  ok(s, "swatch.edit", {{"name", "Brand"}, {"newName", "Corporate"}});
  expect_solid(item(s, l.a, 1), Color::rgb(1, 0.6f, 0.6f), "Corporate", 40, "renamed link");
  expect_solid(l.mask_fill(), Color::rgb(1, 0, 0), "Corporate", std::nullopt, "renamed in the mask");
  EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Warm","swatches":["Corporate"]}])"));
  // The new name clashes with the existing "Brand 40%", so " 2" is appended.
  EXPECT_EQ(ok(s, "swatch.edit", {{"name", "Corporate"}, {"newName", "Brand 40%"}})["name"], "Brand 40% 2");
  // Turning global off removes every link to the swatch but keeps each paint's colour; the tint
  // swatch also loses its base.
  ok(s, "swatch.edit", {{"name", "Brand 40% 2"}, {"global", false}});
  expect_solid(item(s, l.a, 0), Color::rgb(1, 0, 0), std::nullopt, std::nullopt, "unlinked fill");
  expect_solid(l.style_fill(), Color::rgb(1, 0, 0), std::nullopt, std::nullopt, "unlinked style");
  expect_solid(doc::find_swatch(*cur(s).swatches, "Brand 40%")->paint, Color::rgb(1, 0.6f, 0.6f), std::nullopt,
               std::nullopt, "tint swatch left its base");
}

TEST(SwatchCommands, DeletingKeepsColoursAndMergingRelinksToTheFirst) {
  {
    Linked l;
    Session& s = l.s;
    auto before = s.active_document()->doc;
    // Deleting a swatch unlinks its uses, keeps their colours and empties its group membership.
    EXPECT_EQ(ok(s, "swatch.delete", {{"name", "Brand"}}), Json({{"deleted", {"Brand"}}}));
    expect_solid(item(s, l.a, 0), Color::rgb(1, 0, 0), std::nullopt, std::nullopt, "fill");
    expect_solid(item(s, l.a, 1), Color::rgb(1, 0.6f, 0.6f), std::nullopt, std::nullopt, "stroke");
    EXPECT_EQ(item(s, l.b, 0).gradient()->gradient.stops[0].swatch, std::nullopt);
    expect_solid(l.mask_fill(), Color::rgb(1, 0, 0), std::nullopt, std::nullopt, "mask");
    EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "Brand 40%"}));
    EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Warm","swatches":[]}])"));
    ok(s, "edit.undo");
    EXPECT_EQ(s.active_document()->doc, before);
  }
  Linked l;
  Session& s = l.s;
  ok(s, "swatch.new", {{"name", "Green"}, {"color", {0, 1, 0}}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Blue"}, {"color", {0, 0, 1}}});
  // The group's members are replaced by Green and Blue, so Brand leaves "Warm".
  ok(s, "swatch.editGroup", {{"name", "Warm"}, {"swatches", {"Green", "Blue"}}});
  paint_object(s, l.a, swatch(s, "Green", 50), doc::solid_paint(Color::rgb(0, 0, 1)));
  // The first name in `names` survives and the rest are folded into it.
  EXPECT_EQ(ok(s, "swatch.merge", {{"names", {"Brand", "Green", "Blue"}}}), Json({{"name", "Brand"}}));
  // A Green tint at 50 relinks to Brand at the same tint: red at 50 gives (1,0.5,0.5).
  expect_solid(item(s, l.a, 0), Color::rgb(1, 0.5f, 0.5f), "Brand", 50, "a linked tint follows the first");
  // The unlinked stroke equal to Blue's colour becomes Brand too.
  expect_solid(item(s, l.a, 1), Color::rgb(1, 0, 0), "Brand", std::nullopt, "a merged process colour");
  EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "Brand", "Brand 40%"}));
  // Green and Blue are gone, so "Warm" has no members left.
  EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Warm","swatches":[]}])"));
}

TEST(SwatchCommands, RefusalsChangeNothing) {
  Linked l;
  Session& s = l.s;
  ok(s, "swatch.new", {{"name", "Sunset"}, {"paint", doc::paint_to_json(Paint{doc::default_gradient(), nullptr})}});
  struct Case {
    std::string id;
    Json params;
    std::string message;
  };
  // Covers the fixed None and [Registration] swatches, unknown names and groups, gradient swatches
  // where only colours are allowed, spot without global, a missing pattern and malformed
  // parameters. "Warm" has one member, so two colours don't fit.
  const std::vector<Case> cases = {
      {"swatch.delete", {{"name", "None"}}, "\"None\" can't be deleted"},
      {"swatch.delete", {{"names", {"Brand", "[Registration]"}}}, "\"[Registration]\" can't be deleted"},
      {"swatch.edit", {{"name", "[Registration]"}, {"color", "#ff0000"}}, "\"[Registration]\" can't be edited"},
      {"swatch.move", {{"name", "[Registration]"}, {"to", 4}}, "\"[Registration]\" can't be moved"},
      {"swatch.merge", {{"names", {"Brand", "None"}}}, "\"None\" can't be merged"},
      {"swatch.duplicate", {{"name", "None"}}, "\"None\" can't be duplicated"},
      {"swatch.setSpot", {{"name", "[Registration]"}}, "\"[Registration]\" can't be edited"},
      {"swatch.delete", {{"name", "Sky"}}, "no swatch \"Sky\" (see swatch.list)"},
      {"swatch.ungroup", {{"name", "Cold"}}, "no colour group \"Cold\" (see swatch.list)"},
      {"swatch.new", {{"color", "#000000"}, {"group", "Cold"}}, "no colour group \"Cold\" (see swatch.list)"},
      {"swatch.merge", {{"names", {"Brand", "Sunset"}}},
       "only colour swatches can be merged: \"Sunset\" is a gradient swatch"},
      {"swatch.move", {{"name", "Sunset"}, {"to", 0}, {"group", "Warm"}},
       "colour groups hold colours only: \"Sunset\" is a gradient swatch"},
      {"swatch.edit", {{"name", "Brand"}, {"paint", doc::paint_to_json(Paint{doc::default_gradient(), nullptr})}},
       "colour groups hold colours only: \"Brand\" is in \"Warm\""},
      {"swatch.edit", {{"name", "Brand"}, {"spot", true}, {"global", false}},
       "a spot colour is always global"},
      {"swatch.new", {{"paint", doc::paint_to_json(Paint{doc::PatternPaint{"Dots", {}}, nullptr})}}, "no pattern \"Dots\""},
      {"swatch.move", {{"name", "Brand"}, {"to", 1}},
       "invalid parameters for `swatch.move`: `to` must be 2 or more: None and [Registration] stay first"},
      {"swatch.new", {{"color", "#000000"}, {"index", 0}},
       "invalid parameters for `swatch.new`: `index` must be 2 or more: None and [Registration] stay first"},
      {"swatch.new", {{"tint", 40}}, "invalid parameters for `swatch.new`: `tint` needs `from`"},
      {"swatch.delete", Json::object(), "invalid parameters for `swatch.delete`: `name` or `names` is required"},
      {"swatch.merge", {{"names", {"Brand"}}},
       "invalid parameters for `swatch.merge`: `names` must name two or more different swatches"},
      {"swatch.editGroup", {{"name", "Warm"}, {"colors", {"#ff0000", "#00ff00"}}},
       "invalid parameters for `swatch.editGroup`: `colors` must be a list of one colour per member (1)"},
      {"swatch.new", {{"color", "#ff0000"}, {"paint", doc::paint_to_json(doc::solid_paint(Color::gray(1)))}},
       "invalid parameters for `swatch.new`: give either `color` or `paint`, not both"},
  };
  auto before = s.active_document()->doc;
  // Every refusal must give its exact message and leave the document as it was.
  for (const auto& c : cases) {
    EXPECT_EQ(err(s, c.id, c.params), c.message) << c.id << " " << c.params.dump();
    EXPECT_EQ(s.active_document()->doc, before) << c.id;
  }
  // A new session with no selection, for the refusals that need the current paint or selection.
  Session empty;
  ok(empty, "file.new");
  EXPECT_EQ(err(empty, "swatch.newGroup", {{"fromSelection", true}}), "nothing selected");
  NodeId a = rect(empty);
  // An empty Paint is none, so there is no current paint to make a swatch from.
  paint_object(empty, a, Paint{});
  EXPECT_EQ(err(empty, "swatch.new"), "nothing to make a swatch of: the current paint is none; give `color` or `paint`");
}

TEST(SwatchCommands, GroupsAndOrdering) {
  Session s = with_doc();
  // Three grays by name, then a gradient inserted at index 2, giving None, [Registration], G, b,
  // C, a.
  for (const char* n : {"b", "C", "a"}) ok(s, "swatch.new", {{"name", n}, {"color", "#808080"}});
  ok(s, "swatch.new", {{"name", "G"}, {"paint", doc::paint_to_json(Paint{doc::default_gradient(), nullptr})}, {"index", 2}});
  auto before = s.active_document()->doc;

  // Colours are placed before gradients, keeping their relative order.
  ok(s, "swatch.sortByKind");
  EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "b", "C", "a", "G"}));
  // Names sort without regard to case: a, b, C.
  ok(s, "swatch.sortByName");
  EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "a", "b", "C", "G"}));
  // Positions count in the list with the moved swatches taken out: None, [Registration], b, C, and
  // both go in at 3, before C.
  ok(s, "swatch.move", {{"names", {"G", "a"}}, {"to", 3}});
  EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "b", "G", "a", "C"}));
  // An index past the end puts the swatch last.
  ok(s, "swatch.move", {{"name", "b"}, {"to", 99}});
  EXPECT_EQ(names(s).back(), "b");

  EXPECT_EQ(ok(s, "swatch.newGroup", {{"swatches", {"C", "a"}}})["name"], "Color Group 1");
  // The requested name is already taken, so the next free number is used.
  EXPECT_EQ(ok(s, "swatch.newGroup", {{"name", "Color Group 1"}})["name"], "Color Group 2");
  ok(s, "swatch.move", {{"name", "b"}, {"to", 0}, {"group", "Color Group 2"}});
  // The duplicate "C 2" is placed right after C in the list and joins C's group.
  ok(s, "swatch.duplicate", {{"name", "C"}});
  EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Color Group 1","swatches":["C","C 2","a"]},
                                       {"name":"Color Group 2","swatches":["b"]}])"));
  EXPECT_EQ(names(s), std::vector<std::string>({"None", "[Registration]", "G", "a", "C", "C 2", "b"}));
  EXPECT_EQ(row(s, "C 2")["group"], "Color Group 1");
  ok(s, "swatch.sortByName");
  // Sorting also orders members inside a group.
  EXPECT_EQ(groups(s)[0]["swatches"], Json({"a", "C", "C 2"}));

  // Renames the group and replaces its members; "a" leaves Color Group 1 to join it.
  ok(s, "swatch.editGroup", {{"name", "Color Group 2"}, {"newName", "Cool"}, {"swatches", {"b", "a"}}});
  // `colors` recolours the members in member order: b gets blue, a gets green.
  ok(s, "swatch.editGroup", {{"name", "Cool"}, {"colors", {"#0000ff", {0, 1, 0}}}});
  EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Color Group 1","swatches":["C","C 2"]},
                                       {"name":"Cool","swatches":["b","a"]}])"));
  EXPECT_EQ(row(s, "b")["color"], "#0000ff");
  EXPECT_EQ(row(s, "a")["color"], "#00ff00");
  // An empty `group` takes the swatch out of any group while moving it.
  ok(s, "swatch.move", {{"name", "a"}, {"to", 2}, {"group", ""}});
  // Ungrouping removes the group but keeps its swatches in the list.
  ok(s, "swatch.ungroup", {{"name", "Color Group 1"}});
  EXPECT_EQ(groups(s), Json::parse(R"([{"name":"Cool","swatches":["b"]}])"));
  EXPECT_EQ(names(s)[2], "a");

  // Each change was one undo step.
  for (int i = 0; i < 13; ++i) ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
}

TEST(SwatchCommands, UsedColoursUnusedSwatchesAndDefaults) {
  Session s = with_doc();
  ok(s, "swatch.new", {{"name", "Brand"}, {"color", {1, 0, 0}}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Spare"}, {"color", {0, 1, 0}}, {"global", true}});
  ok(s, "swatch.new", {{"name", "Blue"}, {"color", {0, 0, 1}}});
  ok(s, "swatch.new", {{"name", "Olive"}, {"color", {0.5, 0.5, 0}}});
  NodeId a = rect(s), b = rect(s, 20);
  // `a` uses Brand at tint 30 and a plain blue equal to the Blue swatch; `b` uses yellow and gray,
  // which match no swatch.
  paint_object(s, a, swatch(s, "Brand", 30), doc::solid_paint(Color::rgb(0, 0, 1)));
  paint_object(s, b, doc::solid_paint(Color::rgb(1, 1, 0)), doc::solid_paint(Color::gray(0.5)));

  // Only swatches used neither by link nor by an equal colour are reported, so Blue counts as
  // used.
  EXPECT_EQ(ok(s, "swatch.unused"), Json({{"names", {"Spare", "Olive"}}}));
  select(s, {a});
  // With `selected`, only `a`'s colours are considered; its tinted Brand becomes "Brand 30%" and
  // its blue already has a swatch.
  EXPECT_EQ(ok(s, "swatch.addUsedColors", {{"selected", true}}), Json({{"added", {"Brand 30%"}}}));
  EXPECT_EQ(ok(s, "swatch.addUsedColors"), Json({{"added", {"R=255 G=255 B=0", "Gray K=50"}}}));
  // A second run finds every used colour already has a swatch, so nothing is added.
  EXPECT_EQ(ok(s, "swatch.addUsedColors"), Json({{"added", Json::array()}}));
  // Colours added this way become global swatches and the art is linked to them.
  expect_solid(item(s, b, 0), Color::rgb(1, 1, 0), "R=255 G=255 B=0", std::nullopt, "linked to its new swatch");
  expect_solid(item(s, a, 1), Color::rgb(0, 0, 1), std::nullopt, std::nullopt, "has a process swatch already");
  EXPECT_EQ(row(s, "Gray K=50")["global"], true);

  select(s, {a, b});
  EXPECT_EQ(ok(s, "swatch.newGroup", {{"fromSelection", true}})["name"], "Color Group 1");
  // Members follow the selection's used colours: `a`'s fill and stroke, then `b`'s.
  EXPECT_EQ(groups(s)[0]["swatches"], Json({"Brand 30%", "Blue", "R=255 G=255 B=0", "Gray K=50"}));

  auto before = s.active_document()->doc;
  // With `delete`, the unused swatches are removed and their names returned.
  EXPECT_EQ(ok(s, "swatch.unused", {{"delete", true}}), Json({{"names", {"Spare", "Olive"}}}));
  EXPECT_EQ(ok(s, "swatch.unused"), Json({{"names", Json::array()}}));
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);

  // The seven swatches left are the fixed pair and those the art uses; unused ones and every group
  // are dropped.
  EXPECT_EQ(ok(s, "swatch.resetDefaults"), Json({{"count", 7}}));
  EXPECT_EQ(names(s), std::vector<std::string>(
                          {"None", "[Registration]", "Brand", "Blue", "Brand 30%", "R=255 G=255 B=0", "Gray K=50"}));
  EXPECT_EQ(groups(s), Json::array());
}

TEST(SwatchCommands, SpotColoursAndTheirOptions) {
  Session s = with_doc();
  ok(s, "swatch.new", {{"name", "Ink"}, {"color", {{"c", 0}, {"m", 1}, {"y", 1}, {"k", 0}}}});
  ok(s, "swatch.new", {{"name", "Ink 2"}, {"color", {{"c", 1}, {"m", 0}, {"y", 0}, {"k", 0}}}, {"global", true}});
  ok(s, "swatch.new", {{"from", "Ink 2"}, {"tint", 50}});
  // Making a swatch spot also makes it global, and the tint swatch of "Ink 2" follows its base.
  ok(s, "swatch.setSpot", {{"names", {"Ink", "Ink 2"}}});
  for (const char* n : {"Ink", "Ink 2", "Ink 2 50%"}) {
    EXPECT_EQ(row(s, n)["spot"], true) << n;
    EXPECT_EQ(row(s, n)["global"], true) << n;
  }
  // Turning spot off leaves the swatch global, and its tint swatch follows.
  ok(s, "swatch.setSpot", {{"name", "Ink 2"}, {"spot", false}});
  EXPECT_EQ(row(s, "Ink 2 50%")["spot"], false);
  EXPECT_EQ(row(s, "Ink 2")["global"], true);

  // Without parameters `swatch.spotOptions` only reports the setting.
  EXPECT_EQ(ok(s, "swatch.spotOptions"), Json({{"useLab", false}}));
  auto before = s.active_document()->doc;
  EXPECT_EQ(ok(s, "swatch.spotOptions", {{"useLab", true}}), Json({{"useLab", true}}));
  // The option is stored in the document as `spot_use_lab`, so one undo restores it.
  EXPECT_EQ(ok(s, "document.json")["spot_use_lab"], true);
  EXPECT_EQ(ok(s, "swatch.spotOptions"), Json({{"useLab", true}}));
  ok(s, "edit.undo");
  EXPECT_EQ(s.active_document()->doc, before);
}

}  // namespace
}  // namespace pellix::engine
