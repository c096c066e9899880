/*
 * Checks the document-level settings commands as they run through a `Session`: units, ruler
 * origins, Document Setup, raster effects settings, new-document presets, document and file info,
 * colour mode, and a save-and-reopen round trip. Most tests start with `file.new` and then read
 * the stored state back through `document.json`. Stored field names (such as `ruler_origin` or
 * `raster_effects_ppi`) differ from the command parameter names. Refused calls are checked to
 * leave that JSON unchanged, and the undo stack length shows which calls record a step.
 */
#include <gtest/gtest.h>

#include "engine/session.h"
#include "test_util.h"

using namespace pellix;
using namespace pellix::engine;
using namespace pellix::test;
using doc::NodeId;

namespace {

// Goes through `ok`, so the test fails at once if `document.json` itself reports an error.
Json doc_json(Session& s) { return ok(s, "document.json"); }
// The length of the active document's undo stack, used to see whether a call recorded a step.
std::size_t undo_steps(Session& s) { return s.active_document()->undo.size(); }

}  // namespace

TEST(DocumentSetup, UnitsBySetAndSwitch) {
  Session s;
  ok(s, "file.new");
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"mm", "Millimeters"}, {"Picas", "Picas"}, {"INCHES", "Inches"}, {"ft-in", "FeetInches"}, {"px", "Pixels"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ok(s, "document.setUnits", {{"units", c.given}}), Json({{"units", c.stored}})) << c.given;
    EXPECT_EQ(doc_json(s)["units"], c.stored);
  }
  const Json before = doc_json(s);
  // All three commands share one units check and refuse the same way; the failed `file.new` adds
  // no document, as the size check below confirms.
  EXPECT_EQ(err(s, "document.setUnits", {{"units", "cubits"}}), "unknown units `cubits`");
  EXPECT_EQ(err(s, "document.setup", {{"units", "cubits"}}), "unknown units `cubits`");
  EXPECT_EQ(err(s, "file.new", {{"units", "cubits"}}), "unknown units `cubits`");
  EXPECT_EQ(doc_json(s), before);
  EXPECT_EQ(s.documents.size(), 1u);

  // Switching cycles through the list in order, Feet going back to Points.
  ok(s, "document.setUnits", {{"units", "Points"}});
  std::vector<std::string> seen;
  // Each switch moves to the next entry of a fixed cycle of ten units, so ten calls starting from
  // Points visit every unit once and end back on Points.
  for (int i = 0; i < 10; ++i) seen.push_back(ok(s, "document.switchUnits")["units"]);
  EXPECT_EQ(seen, (std::vector<std::string>{"Picas", "Inches", "Millimeters", "Centimeters", "Pixels", "FeetInches",
                                            "Meters", "Yards", "Feet", "Points"}));
  // Undo takes back only the last switch, from Points back to Feet, so each switch is a step of
  // its own.
  ok(s, "edit.undo");
  EXPECT_EQ(doc_json(s)["units"], "Feet");
}

TEST(DocumentSetup, RulerOriginsGlobalAndPerArtboard) {
  Session s;
  ok(s, "file.new", {{"width", 100}, {"height", 100}, {"artboards", 2}});
  // An artboard's own zero point defaults to its top-left corner; artboard 1 sits at x 120, which
  // puts it 20 pt past the end of the 100-pt first board.
  EXPECT_EQ(ok(s, "document.rulerOrigin"), Json({{"x", 0.0}, {"y", 0.0}}));
  EXPECT_EQ(ok(s, "document.rulerOrigin", {{"artboard", 1}}), Json({{"x", 120.0}, {"y", 0.0}}));
  // "1 in" is read as 72 pt.
  ok(s, "document.setRulerOrigin", {{"x", "1 in"}, {"y", 10}});
  EXPECT_EQ(doc_json(s)["ruler_origin"], Json::array({72.0, 10.0}));
  ok(s, "document.setRulerOrigin", {{"x", 130}, {"y", 5}, {"artboard", 1}});
  // The per-artboard origin is stored relative to the artboard: 130 − 120 = 10 and 5 − 0 = 5.
  // Artboard index 1 is stored under the key "2".
  EXPECT_EQ(doc_json(s)["artboard_ruler_origins"], Json({{"2", {10.0, 5.0}}}));
  // An artboard's zero point moves with the artboard.
  ok(s, "artboard.move", {{"index", 1}, {"dx", 100}, {"dy", 100}});
  // The artboard moved to (220, 100), and the stored offset (10, 5) gives 230 and 105.
  EXPECT_EQ(ok(s, "document.rulerOrigin", {{"artboard", 1}}), Json({{"x", 230.0}, {"y", 105.0}}));
  ok(s, "document.resetRulerOrigin", {{"artboard", 1}});
  // Removing the last per-artboard origin drops the whole key from the stored document.
  EXPECT_FALSE(doc_json(s).contains("artboard_ruler_origins"));
  ok(s, "document.resetRulerOrigin");
  EXPECT_EQ(doc_json(s)["ruler_origin"], Json::array({0.0, 0.0}));
  EXPECT_EQ(err(s, "document.rulerOrigin", {{"artboard", 2}}),
            "invalid parameters for `document.rulerOrigin`: `artboard` 2 is not an artboard (0 to 1)");
}

TEST(DocumentSetup, SetupReportsDefaultsStoresChangesAndTakesItsReplyBack) {
  Session s;
  ok(s, "file.new");
  // With no parameters, setup reports every setting, defaults included, and records no undo step.
  const Json defaults = ok(s, "document.setup");
  EXPECT_EQ(defaults["units"], "Points");
  EXPECT_EQ(defaults["bleed"], Json({{"top", 0.0}, {"bottom", 0.0}, {"left", 0.0}, {"right", 0.0}}));
  EXPECT_EQ(defaults["quotes"], Json({{"double", "\u201C\u201D"}, {"single", "\u2018\u2019"}}));
  EXPECT_EQ(defaults["flattenerPreset"], "Medium Resolution");
  EXPECT_EQ(undo_steps(s), 0u);
  // The reply passed back changes nothing and makes no step.
  EXPECT_EQ(ok(s, "document.setup", defaults), defaults);
  EXPECT_EQ(undo_steps(s), 0u);
  EXPECT_FALSE(doc_json(s).contains("setup"));

  // The parameters mix forms on purpose: a unit abbreviation, a partial bleed with a length string
  // and a bare number, a named language, explicit grid colours and a lower-case preset name.
  const Json set = ok(s, "document.setup", {{"units", "mm"}, {"bleed", {{"top", "3 mm"}, {"left", 2}}}, {"language", "German: 2006 Reform"},
                                            {"gridColors", {"#000000", "#ffffff"}}, {"flattenerPreset", "high"},
                                            {"typographersQuotes", false}, {"superscript", {{"size", 60}}}});
  EXPECT_EQ(set["units"], "Millimeters");
  // The language setting picks the quote marks that are reported.
  EXPECT_EQ(set["quotes"], Json({{"double", "\u201E\u201C"}, {"single", "\u201A\u2018"}}));
  // A partial `superscript` keeps the default `position` for the field left out.
  EXPECT_EQ(set["superscript"], Json({{"size", 60.0}, {"position", 33.3}}));
  EXPECT_EQ(undo_steps(s), 1u);
  // Stored with the defaults left out, in the record's order.
  Json stored = doc_json(s)["setup"];
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  // Only the settings that differ from the defaults are stored, in the record's fixed order rather
  // than the order of the request; units live outside `setup`.
  EXPECT_EQ(keys, (std::vector<std::string>{"bleed", "gridColors", "flattenerPreset", "language", "quotes",
                                            "typographersQuotes", "superscript"}));
  // 3 mm is 3 × 72 / 25.4 ≈ 8.5039 pt, so bleed is stored in points.
  EXPECT_NEAR(stored["bleed"]["top"].get<double>(), 8.5039, 1e-4);
  EXPECT_EQ(ok(s, "document.setup"), set);

  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"bleed", 73}}, "invalid parameters for `document.setup`: `bleed` must be from 0 to 72 pt on each side"},
      {{{"bleed", {{"inside", 3}}}}, "invalid parameters for `document.setup`: `bleed` takes top, bottom, left and right, not `inside`"},
      {{{"gridColors", "Teal"}}, "invalid parameters for `document.setup`: `gridColors` must be one of Light, Medium, Dark, Red, Orange, Green, Blue, Purple, or two colours [#rrggbb, #rrggbb]"},
      {{{"quotes", {{"double", "\""}}}}, "invalid parameters for `document.setup`: `quotes.double` must be two marks: the opening and the closing one"},
      {{{"flattenerPreset", "Ultra"}}, "invalid parameters for `document.setup`: `flattenerPreset` must be High Resolution, Medium Resolution or Low Resolution"},
      {{{"smallCapsSize", 0}}, "invalid parameters for `document.setup`: `smallCapsSize` must be from 1 to 500"},
  };
  const Json before = doc_json(s);
  // Each case carries one bad value, and the message names the field and its allowed range or
  // choices.
  for (const Case& c : cases) EXPECT_EQ(err(s, "document.setup", c.params), c.message) << c.params.dump();
  EXPECT_EQ(doc_json(s), before);
  // One undo takes back the single setup step and removes the stored `setup` record entirely.
  ok(s, "edit.undo");
  EXPECT_FALSE(doc_json(s).contains("setup"));
}

TEST(DocumentSetup, RasterEffectsSettings) {
  Session s;
  ok(s, "file.new");
  EXPECT_EQ(ok(s, "document.rasterEffectsSettings"),
            Json({{"resolution", 72.0}, {"colorModel", "rgb"}, {"background", "white"}, {"antiAlias", false},
                  {"clippingMask", false}, {"addAround", 36.0}, {"preserveSpotColors", false}}));
  const Json set = ok(s, "document.rasterEffectsSettings",
                      {{"resolution", "high"}, {"colorModel", "grayscale"}, {"background", "transparent"}, {"addAround", "1 in"}});
  // The named level "high" is reported as 300 ppi.
  EXPECT_EQ(set["resolution"], 300.0);
  const Json d = doc_json(s);
  EXPECT_EQ(d["raster_effects_ppi"], 300.0);
  // Resolution is stored apart from the other settings, and `raster_effects` keeps only the values
  // that differ from the defaults; "1 in" becomes 72.
  EXPECT_EQ(d["raster_effects"], Json({{"colorModel", "grayscale"}, {"addAround", 72.0}, {"background", "transparent"}}));
  EXPECT_EQ(err(s, "document.rasterEffectsSettings", {{"resolution", 2401}}),
            "invalid parameters for `document.rasterEffectsSettings`: `resolution` must be from 1 to 2400 ppi, or screen, medium or high");
  EXPECT_EQ(err(s, "document.rasterEffectsSettings", {{"colorModel", "cmyk"}}),
            "invalid parameters for `document.rasterEffectsSettings`: `colorModel` must be the document's colour mode (rgb), grayscale or bitmap");
  EXPECT_EQ(doc_json(s), d);
}

TEST(DocumentSetup, NewDocumentsFromPresetsAndOptions) {
  Session s;
  ok(s, "file.new", {{"preset", "print"}, {"orientation", "landscape"}, {"artboards", 3}, {"artboardSpacing", 10},
                     {"bleed", "3 mm"}, {"backgroundContents", "white"}, {"title", "Flyer"}});
  Json d = doc_json(s);
  EXPECT_EQ(d["title"], "Flyer");
  // The print preset gives a CMYK document at 300 ppi.
  EXPECT_EQ(d["color_mode"], "Cmyk");
  EXPECT_EQ(d["raster_effects_ppi"], 300.0);
  ASSERT_EQ(d["artboards"].size(), 3u);
  EXPECT_EQ(d["artboards"][2]["name"], "Artboard 3");
  // Landscape Letter pages in rows of two, 10 pt apart.
  EXPECT_EQ(d["artboards"][1]["x"], 802.0);
  EXPECT_EQ(d["artboards"][2]["y"], 622.0);
  EXPECT_EQ(d["artboards"][2]["width"], 792.0);
  EXPECT_NEAR(d["setup"]["bleed"]["left"].get<double>(), 8.5039, 1e-4);
  EXPECT_EQ(d["setup"]["backgroundContents"], "white");

  // The Web preset keeps its height of 1080 and its Pixels units while the width is overridden;
  // the reply echoes `previewMode`.
  EXPECT_EQ(ok(s, "file.new", {{"preset", "Web"}, {"width", 800}, {"previewMode", "pixel"}})["previewMode"], "pixel");
  d = doc_json(s);
  EXPECT_EQ(d["units"], "Pixels");
  EXPECT_EQ(d["artboards"][0]["width"], 800.0);
  EXPECT_EQ(d["artboards"][0]["height"], 1080.0);

  struct Case {
    Json params;
    std::string message;
  } cases[] = {
      {{{"preset", "Poster"}}, "no document preset `Poster` (file.newPresets lists them)"},
      {{{"width", "12 furlongs"}}, "width must be a number (pt) or a length such as \"210 mm\""},
      {{{"bleed", 100}}, "invalid parameters for `file.new`: `bleed` must be from 0 to 72 pt on each side"},
      {{{"artboards", 1001}}, "invalid parameters for `file.new`: `artboards` must be from 1 to 1000"},
      {{{"artboardLayout", "spiral"}}, "invalid parameters for `file.new`: `artboardLayout` must be one of gridByRow, gridByColumn, row, column"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(s, "file.new", c.params), c.message) << c.params.dump();
  // None of the refused calls added a document; the two documents come from the earlier successful
  // calls.
  EXPECT_EQ(s.documents.size(), 2u);
}

TEST(DocumentSetup, SavedNewDocumentPresets) {
  Session s;
  // Saving a preset needs no open document; "cm" is canonicalised and `created` is true for a new
  // name.
  const Json saved = ok(s, "file.newPresets.save", {{"name", "Square"}, {"width", "10 cm"}, {"height", "10 cm"}, {"units", "cm"}});
  EXPECT_EQ(saved["created"], true);
  EXPECT_EQ(saved["settings"]["units"], "Centimeters");
  // Saving under an existing name replaces the preset, so `created` is false. Basing it on the
  // saved "Square" keeps the 10 cm size while changing the colour mode.
  EXPECT_EQ(ok(s, "file.newPresets.save", {{"name", "Square"}, {"preset", "Square"}, {"colorMode", "cmyk"}})["created"], false);
  const Json list = ok(s, "file.newPresets")["presets"];
  // The five built-in presets come first, and saved presets follow them.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]["name"], "Print");
  EXPECT_EQ(list[5]["name"], "Square");
  EXPECT_EQ(list[5]["builtIn"], false);
  EXPECT_EQ(list[5]["settings"]["colorMode"], "cmyk");
  ok(s, "file.new", {{"preset", "Square"}});
  // 10 cm is 100 × 72 / 25.4 ≈ 283.4646 pt.
  EXPECT_NEAR(doc_json(s)["artboards"][0]["width"].get<double>(), 283.4646, 1e-4);
  EXPECT_EQ(doc_json(s)["color_mode"], "Cmyk");

  // "web" is matched against the built-in Web preset regardless of case.
  EXPECT_EQ(err(s, "file.newPresets.save", {{"name", "web"}}), "the built-in preset `web` can't be replaced");
  EXPECT_EQ(err(s, "file.newPresets.delete", {{"name", "Mobile"}}), "the built-in preset `Mobile` can't be deleted");
  EXPECT_EQ(err(s, "file.newPresets.delete", {{"name", "Round"}}), "no saved document preset `Round`");
  // A batch that fails takes back the preset it saved.
  EXPECT_NE(err(s, "command.batch", {{"commands", {{{"command", "file.newPresets.save"}, {"params", {{"name", "Tall"}}}},
                                                   {{"command", "file.newPresets.delete"}, {"params", {{"name", "Round"}}}}}}}),
            "");
  EXPECT_EQ(s.new_document_presets.size(), 1u);
  EXPECT_EQ(ok(s, "file.newPresets.delete", {{"name", "Square"}}), Json({{"deleted", "Square"}}));
  EXPECT_EQ(ok(s, "file.newPresets")["presets"].size(), 5u);
}

TEST(DocumentSetup, DocumentInfoAndFileInfo) {
  Session s;
  ok(s, "file.new", {{"title", "Info"}});
  const NodeId a = rect(s);
  rect(s, 20, 20);
  Json info = ok(s, "document.info");
  EXPECT_EQ(info["title"], "Info");
  EXPECT_EQ(info["colorMode"], "rgb");
  EXPECT_EQ(info["objects"], Json({{"Rectangle", 2}}));
  EXPECT_EQ(info["artboards"][0]["name"], "Artboard 1");
  // The selection is set on the document directly here rather than through `select.set`.
  auto sel = std::make_shared<Selection>();
  sel->objects = {a};
  s.active_document()->selection = sel;
  EXPECT_EQ(ok(s, "document.info", {{"selectionOnly", true}})["objects"], Json({{"Rectangle", 1}}));

  // `file.info` with parameters stores metadata, and its `title` also renames the document.
  const Json meta = ok(s, "file.info", {{"author", "Ada"}, {"keywords", {"poster", "blue"}}, {"rating", 4},
                                        {"copyrightStatus", "copyrighted"}, {"title", "Poster"}});
  EXPECT_EQ(meta["author"], "Ada");
  // Fields that were never set are reported as empty or null, while `created` is always filled in.
  EXPECT_EQ(meta["description"], "");
  EXPECT_TRUE(meta["created"].is_string());
  EXPECT_EQ(meta["modified"], nullptr);
  const Json d = doc_json(s);
  EXPECT_EQ(d["title"], "Poster");
  EXPECT_EQ(d["metadata"]["keywords"], Json({"poster", "blue"}));
  // Empty metadata fields are left out of the stored document.
  EXPECT_FALSE(d["metadata"].contains("description"));
  const std::size_t steps = undo_steps(s);
  // Calling `file.info` with no parameters only reads the metadata and records no step.
  EXPECT_EQ(ok(s, "file.info"), meta);
  EXPECT_EQ(undo_steps(s), steps);
  EXPECT_EQ(err(s, "file.info", {{"rating", 6}}), "invalid parameters for `file.info`: `rating` must be from 0 to 5");
}

TEST(DocumentSetup, ColorModeConvertsTheColoursOfArtAndSwatches) {
  Session s;
  ok(s, "file.new");
  const NodeId a = rect(s);  // white fill, black stroke
  const Json r = ok(s, "file.documentColorMode", {{"mode", "cmyk"}});
  EXPECT_EQ(r["mode"], "cmyk");
  // The rectangle's white fill and black stroke account for at least two converted colours.
  EXPECT_GE(r["converted"].get<int>(), 2);
  EXPECT_EQ(doc_json(s)["color_mode"], "Cmyk");
  const Json fill = ok(s, "document.node", {{"id", a}})["node"]["appearance"];
  // After conversion, no `rgb` key is left anywhere in the node's appearance.
  EXPECT_EQ(fill.dump().find("\"rgb\""), std::string::npos) << fill.dump();
  ok(s, "edit.undo");
  EXPECT_EQ(doc_json(s)["color_mode"], "Rgb");
  EXPECT_EQ(err(s, "file.documentColorMode", {{"mode", "lab"}}),
            "invalid parameters for `file.documentColorMode`: `mode` must be one of rgb, cmyk");
}

TEST(DocumentSetup, SettingsSaveAndReopen) {
  Session s;
  ok(s, "file.new", {{"units", "in"}, {"bleed", 9}});
  ok(s, "document.setup", {{"outlineImages", true}, {"exportText", "editable"}});
  ok(s, "document.rasterEffectsSettings", {{"resolution", 150}, {"antiAlias", true}});
  ok(s, "file.info", {{"author", "Ada"}});
  const Json before = doc_json(s);
  // The document is serialised to base64 and opened again as a new document; the keys below are
  // compared between the two.
  const std::string data = ok(s, "document.serialize")["dataBase64"];
  ok(s, "document.open", {{"name", "setup.figuresmith"}, {"dataBase64", data}});
  const Json after = doc_json(s);
  for (const char* key : {"units", "setup", "raster_effects_ppi", "raster_effects", "metadata"})
    EXPECT_EQ(after[key], before[key]) << key;
  // A setting stored only in `setup` survives the reopen and is reported again.
  EXPECT_EQ(ok(s, "document.setup")["exportText"], "editable");
}
