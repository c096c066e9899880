/*
 * Keeps the Document Setup and raster effects settings in the document's field records, storing
 * only values that differ from their defaults. setup_values and raster_values rebuild a complete
 * object with the defaults filled in. read_setup_params and read_raster_params apply command
 * parameters onto that object and record any error in the Params. store_setup and store_raster
 * write it back without the defaults, keep keys they do not know, drop an empty record and leave
 * an unchanged one alone. The read functions expect a full object from the matching *_values call,
 * and the store functions read every field without checking it.
 */
#include "engine/commands/document/settings.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "doc/units.h"

namespace pellix::engine {
namespace {

// One setup field. Its default is both the fallback value and the pattern a stored value must
// match to be accepted.
struct Field {
  const char* key;
  Json def;
};

// Gives the same length to all four sides, as bleed expects.
Json sides(double v) { return Json::object({{"top", v}, {"bottom", v}, {"left", v}, {"right", v}}); }
Json script(double size, double position) { return Json::object({{"size", size}, {"position", position}}); }
Json quote_pair(const char* dbl, const char* sgl) { return Json::object({{"double", dbl}, {"single", sgl}}); }

// In the record's order.
const std::vector<Field>& setup_fields() {
  // Built once, on the first call. setup_values falls back to each default, and store_setup leaves
  // out any value equal to it.
  static const std::vector<Field> f = {
      {"bleed", sides(0)},
      {"outlineImages", false},
      {"highlightSubstitutedFonts", true},
      {"highlightSubstitutedGlyphs", false},
      {"gridSize", "medium"},
      {"gridColors", "Light"},
      {"simulatePaper", false},
      {"flattenerPreset", "Medium Resolution"},
      {"discardWhiteOverprint", true},
      {"language", "English: USA"},
      {"quotes", quote_pair("\u201C\u201D", "\u2018\u2019")},
      {"typographersQuotes", true},
      {"superscript", script(58.3, 33.3)},
      {"subscript", script(58.3, 33.3)},
      {"smallCapsSize", 70.0},
      {"exportText", "appearance"},
      {"backgroundContents", "transparent"},
  };
  return f;
}

// The quote marks each text language sets.
const std::vector<std::pair<std::string, Json>>& language_quotes() {
  // read_setup_params matches these names exactly, including case. A language not listed leaves
  // the current quotes unchanged.
  static const std::vector<std::pair<std::string, Json>> q = {
      {"English: USA", quote_pair("\u201C\u201D", "\u2018\u2019")},
      {"English: UK", quote_pair("\u201C\u201D", "\u2018\u2019")},
      {"German: 2006 Reform", quote_pair("\u201E\u201C", "\u201A\u2018")},
      {"German: Swiss 2006 Reform", quote_pair("\u00AB\u00BB", "\u2039\u203A")},
      {"French", quote_pair("\u00AB\u00BB", "\u2039\u203A")},
      {"Italian", quote_pair("\u00AB\u00BB", "\u201C\u201D")},
      {"Spanish: Castilian", quote_pair("\u00AB\u00BB", "\u201C\u201D")},
      {"Portuguese", quote_pair("\u00AB\u00BB", "\u201C\u201D")},
      {"Dutch: 2005 Reform", quote_pair("\u201C\u201D", "\u2018\u2019")},
      {"Danish", quote_pair("\u00BB\u00AB", "\u203A\u2039")},
      {"Swedish", quote_pair("\u201D\u201D", "\u2019\u2019")},
      {"Finnish", quote_pair("\u201D\u201D", "\u2019\u2019")},
      {"Norwegian: Bokmal", quote_pair("\u00AB\u00BB", "\u2018\u2019")},
      {"Polish", quote_pair("\u201E\u201D", "\u201A\u2019")},
      {"Czech", quote_pair("\u201E\u201C", "\u201A\u2018")},
      {"Russian", quote_pair("\u00AB\u00BB", "\u201E\u201C")},
      {"Japanese", quote_pair("\u300C\u300D", "\u300E\u300F")},
  };
  return q;
}

// Checks shape only, never the value. Any number matches a number default. An object must contain
// every key of the default, each of a matching kind, and may have extra keys. Anything else needs
// the same JSON type, so any string passes for a string default. Example:
// {top:3,bottom:3,left:3,right:3,x:1} matches the bleed default, but {top:3} does not.
bool same_kind(const Json& def, const Json& v) {
  if (def.is_number()) return v.is_number();
  if (def.is_object()) {
    if (!v.is_object()) return false;
    for (auto it = def.begin(); it != def.end(); ++it)
      if (!v.contains(it.key()) || !same_kind(it.value(), v[it.key()])) return false;
    return true;
  }
  return def.type() == v.type();
}

// Exactly '#' followed by six hex digits in either case, so "#fff" is rejected.
bool is_hex_colour(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 7 && s[0] == '#' &&
         std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Named grid colours, compared with case.
const std::vector<std::string> kGridColors = {"Light", "Medium", "Dark", "Red", "Orange", "Green", "Blue", "Purple"};

// Either one named colour or exactly two hex colours.
bool valid_grid_colors(const Json& v) {
  if (v.is_string())
    return std::find(kGridColors.begin(), kGridColors.end(), v.get<std::string>()) != kGridColors.end();
  return v.is_array() && v.size() == 2 && is_hex_colour(v[0]) && is_hex_colour(v[1]);
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). A pair of three-byte marks
// therefore counts as 2, not 6.
std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Lowercases ASCII byte by byte. The cast to unsigned char keeps std::tolower defined for bytes
// above 0x7F.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Starts from the current bleed, so an object that names only some sides changes only those sides.
// Any unknown key or bad length returns before anything is written, leaving values untouched.
void read_bleed(Params& p, Json& values) {
  const Json* b = p.get("bleed");
  if (!b) return;
  Json out = values["bleed"];
  const char* kSides[] = {"top", "bottom", "left", "right"};
  if (b->is_object()) {
    for (auto it = b->begin(); it != b->end(); ++it)
      if (std::none_of(std::begin(kSides), std::end(kSides), [&](const char* s) { return it.key() == s; }))
        return p.set("`bleed` takes top, bottom, left and right, not `" + it.key() + "`");
    for (const char* side : kSides)
      if (b->contains(side)) {
        auto v = doc::length_from_json((*b)[side]);
        if (!v) return p.set("`bleed." + std::string(side) + "` must be a number (pt) or a length such as \"210 mm\"");
        out[side] = *v;
      }
  } else {
    auto v = doc::length_from_json(*b);
    if (!v) return p.set("`bleed` must be a length for every side, or {top, bottom, left, right}");
    out = sides(*v);
  }
  // Checked after merging, so every side is tested, including the ones kept from before. The
  // negated test also rejects NaN.
  for (const char* side : kSides)
    if (!(out[side].get<double>() >= 0 && out[side].get<double>() <= 72))
      return p.set("`bleed` must be from 0 to 72 pt on each side");
  values["bleed"] = std::move(out);
}

namespace {

// {size, position} in percent.
void read_script(Params& p, const char* key, Json& values) {
  // Keys that are not given keep their current value; for example {"position": -20} keeps size at
  // 58.3.
  const Json* v = p.get(key);
  if (!v) return;
  Json out = values[key];
  if (!v->is_object()) return p.set("`" + std::string(key) + "` must be {size, position} in %");
  for (auto it = v->begin(); it != v->end(); ++it) {
    const bool size = it.key() == "size";
    if (!size && it.key() != "position")
      return p.set("`" + std::string(key) + "` takes size and position, not `" + it.key() + "`");
    // Size runs from 1 to 500 % and position from -500 to 500 %.
    const double lo = size ? 1 : -500, hi = 500;
    if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi))
      return p.set("`" + std::string(key) + "." + it.key() + "` must be from " + (size ? "1" : "-500") + " to 500 %");
    out[it.key()] = it->get<double>();
  }
  values[key] = std::move(out);
}

// Each given entry must be a string of exactly two code points, and the missing entry stays as it
// was. On error, values is not changed.
void read_quotes(Params& p, Json& values) {
  const Json* q = p.get("quotes");
  if (!q) return;
  Json out = values["quotes"];
  if (!q->is_object()) return p.set("`quotes` must be {double, single}, each an opening and a closing mark");
  for (auto it = q->begin(); it != q->end(); ++it) {
    if (it.key() != "double" && it.key() != "single")
      return p.set("`quotes` takes double and single, not `" + it.key() + "`");
    if (!it->is_string() || code_points(it->get<std::string>()) != 2)
      return p.set("`quotes." + it.key() + "` must be two marks: the opening and the closing one");
    out[it.key()] = *it;
  }
  values["quotes"] = std::move(out);
}

// Matching ignores case, and the bare first word is also accepted: "HIGH" lowercases to "high",
// and "high resolution" matches. The preset is then stored in its canonical spelling.
void read_flattener(Params& p, Json& values) {
  if (!p.has("flattenerPreset")) return;
  std::string name = lower(p.text("flattenerPreset"));
  if (p.error()) return;
  for (const char* preset : {"High Resolution", "Medium Resolution", "Low Resolution"}) {
    std::string l = lower(preset);
    if (name == l || name + " resolution" == l) return void(values["flattenerPreset"] = preset);
  }
  p.set("`flattenerPreset` must be High Resolution, Medium Resolution or Low Resolution");
}

}  // namespace

// A missing or non-object setup record counts as empty. Stored keys that are not setup fields are
// not reported.
Json setup_values(const doc::Document& d) {
  const Json* it = d.fields.find("setup");
  const Json stored = it && it->is_object() ? *it : Json::object();
  Json out = Json::object();
  for (const Field& f : setup_fields()) {
    auto v = stored.find(f.key);
    // gridColors needs its own check because its default is a name, while a two-colour array is
    // also valid.
    const bool ok =
        v != stored.end() && (std::string_view(f.key) == "gridColors" ? valid_grid_colors(*v) : same_kind(f.def, *v));
    out[f.key] = ok ? *v : f.def;
  }
  return out;
}

// Only parameters that are present change values. Errors stay in p for the caller to check. Bleed
// is read first, so an error there is already recorded when the later reads run.
void read_setup_params(Params& p, Json& values) {
  read_bleed(p, values);
  for (const char* key : {"outlineImages", "highlightSubstitutedFonts", "highlightSubstitutedGlyphs", "simulatePaper",
                          "discardWhiteOverprint", "typographersQuotes"})
    if (p.has(key)) values[key] = p.flag(key, false);
  if (p.has("gridSize")) values["gridSize"] = p.choice("gridSize", {"small", "medium", "large"}, "medium");
  if (const Json* g = p.get("gridColors")) {
    if (valid_grid_colors(*g)) values["gridColors"] = *g;
    else
      p.set("`gridColors` must be one of Light, Medium, Dark, Red, Orange, Green, Blue, Purple, "
            "or two colours [#rrggbb, #rrggbb]");
  }
  read_flattener(p, values);
  // An empty language still records an error and is written. The caller discards values once p
  // holds an error.
  if (p.has("language")) {
    std::string lang = p.text("language");
    if (!p.error() && lang.empty()) p.set("`language` must not be empty");
    values["language"] = lang;
    // The language sets the quote marks unless the call gives them.
    for (const auto& [name, quotes] : language_quotes())
      if (name == lang) values["quotes"] = quotes;
  }
  // Runs after the language, so quotes given in the same call override the marks the language set.
  read_quotes(p, values);
  read_script(p, "superscript", values);
  read_script(p, "subscript", values);
  if (p.has("smallCapsSize")) values["smallCapsSize"] = p.number_in("smallCapsSize", 70, 1, 500);
  if (p.has("exportText")) values["exportText"] = p.choice("exportText", {"appearance", "editable"}, "appearance");
  if (p.has("backgroundContents"))
    values["backgroundContents"] = p.choice("backgroundContents", {"transparent", "white"}, "transparent");
}

// Rewrites only known fields, writing each one that differs from its default. Keys the record
// holds that are not setup fields are copied unchanged. If every field is at its default and
// nothing else remains, the record is erased.
void store_setup(doc::Document& d, const Json& values) {
  const Json* it = d.fields.find("setup");
  const Json stored = it && it->is_object() ? *it : Json::object();
  Json out = Json::object();
  for (const Field& f : setup_fields())
    if (values.contains(f.key) && values[f.key] != f.def) out[f.key] = values[f.key];
  for (auto s = stored.begin(); s != stored.end(); ++s)
    if (std::none_of(setup_fields().begin(), setup_fields().end(), [&](const Field& f) { return s.key() == f.key; }))
      out[s.key()] = s.value();
  if (out.empty()) {
    if (it) d.fields.erase("setup");
  } else if (!it || *it != out) {
    d.fields.set("setup", std::move(out));
  }
}

namespace {

// Default addAround in points. store_raster stores addAround only when it differs from this.
constexpr double kAddAround = 36;

// Any colour mode other than "Cmyk" counts as rgb.
std::string mode_name(const doc::Document& d) { return d.color_mode == "Cmyk" ? "cmyk" : "rgb"; }

}  // namespace

// Resolution comes from the document member, not from the record. The colour model follows the
// document's mode unless the record holds grayscale or bitmap. Each flag is true only when stored
// as boolean true, and background is transparent only when stored exactly so.
Json raster_values(const doc::Document& d) {
  const Json* it = d.fields.find("raster_effects");
  const Json stored = it && it->is_object() ? *it : Json::object();
  auto flag = [&](const char* key) {
    auto v = stored.find(key);
    return v != stored.end() && v->is_boolean() && v->get<bool>();
  };
  std::string model = mode_name(d);
  if (auto m = stored.find("colorModel"); m != stored.end() && (*m == "grayscale" || *m == "bitmap")) model = *m;
  auto around = stored.find("addAround");
  auto bg = stored.find("background");
  Json out = Json::object();
  out["resolution"] = d.raster_effects_ppi;
  out["colorModel"] = model;
  out["background"] = bg != stored.end() && *bg == "transparent" ? "transparent" : "white";
  out["antiAlias"] = flag("antiAlias");
  out["clippingMask"] = flag("clippingMask");
  out["addAround"] = around != stored.end() && around->is_number() ? around->get<double>() : kAddAround;
  out["preserveSpotColors"] = flag("preserveSpotColors");
  return out;
}

// Example: "high" gives 300 and 150 gives 150. Both 3000 and "ultra" record an error and return
// def.
double read_resolution(Params& p, const char* key, double def) {
  const Json* v = p.get(key);
  if (!v) return def;
  if (v->is_string()) {
    for (auto [name, ppi] : {std::pair{"screen", 72.0}, {"medium", 150.0}, {"high", 300.0}})
      if (*v == name) return ppi;
  } else if (v->is_number() && v->get<double>() >= 1 && v->get<double>() <= 2400) {
    return v->get<double>();
  }
  p.set("`" + std::string(key) + "` must be from 1 to 2400 ppi, or screen, medium or high");
  return def;
}

void read_raster_params(Params& p, const doc::Document& d, Json& values) {
  // Always reassigned; read_resolution returns the current value when the key is absent.
  values["resolution"] = read_resolution(p, "resolution", values["resolution"].get<double>());
  if (p.has("colorModel")) {
    std::string m = p.choice("colorModel", {"rgb", "cmyk", "grayscale", "bitmap"}, "");
    // rgb or cmyk is accepted only when it matches the document's mode; for example, "cmyk" in an
    // RGB document is an error.
    if ((m == "rgb" || m == "cmyk") && m != mode_name(d))
      p.set("`colorModel` must be the document's colour mode (" + mode_name(d) + "), grayscale or bitmap");
    values["colorModel"] = m;
  }
  if (p.has("background")) values["background"] = p.choice("background", {"transparent", "white"}, "white");
  for (const char* key : {"antiAlias", "clippingMask", "preserveSpotColors"})
    if (p.has(key)) values[key] = p.flag(key, false);
  if (p.has("addAround")) {
    // Read as a length, so units are accepted like bleed; the limits are in points.
    double around = p.length("addAround");
    if (!p.error() && !(around >= 0 && around <= 1000)) p.set("`addAround` must be from 0 to 1000 pt");
    values["addAround"] = around;
  }
}

// Writes the resolution to the document member, then stores only non-default values in the record.
// rgb and cmyk are never stored because they follow the document's colour mode.
void store_raster(doc::Document& d, const Json& values) {
  d.raster_effects_ppi = values["resolution"].get<double>();
  const Json* it = d.fields.find("raster_effects");
  const Json stored = it && it->is_object() ? *it : Json::object();
  Json out = Json::object();
  if (values["colorModel"] == "grayscale" || values["colorModel"] == "bitmap") out["colorModel"] = values["colorModel"];
  for (const char* key : {"antiAlias", "clippingMask"})
    if (values[key].get<bool>()) out[key] = true;
  if (values["addAround"].get<double>() != kAddAround) out["addAround"] = values["addAround"];
  if (values["preserveSpotColors"].get<bool>()) out["preserveSpotColors"] = true;
  if (values["background"] == "transparent") out["background"] = "transparent";
  // These keys are always rebuilt from values above, so a stale stored entry for one of them is
  // dropped. Any other stored key is kept.
  constexpr std::string_view kKnown[] = {"colorModel", "antiAlias", "clippingMask", "addAround", "preserveSpotColors",
                                         "background"};
  for (auto s = stored.begin(); s != stored.end(); ++s)
    if (std::find(std::begin(kKnown), std::end(kKnown), s.key()) == std::end(kKnown)) out[s.key()] = s.value();
  if (out.empty()) {
    if (it) d.fields.erase("raster_effects");
  } else if (!it || *it != out) {
    d.fields.set("raster_effects", std::move(out));
  }
}

}  // namespace pellix::engine
