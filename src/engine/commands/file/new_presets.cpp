// What file.new builds from, and file.newPresets, file.newPresets.save, file.newPresets.delete
#include "engine/commands/file/new_presets.h"

#include <algorithm>
#include <cctype>

#include "doc/units.h"
#include "engine/commands/artboard/edit.h"
#include "engine/commands/artboard/record.h"
#include "engine/commands/document/settings.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

// The most presets the session can save. Built-in presets don't count toward it.
constexpr std::size_t kMaxSavedPresets = 100;

// Builds a complete settings record: every key make_new_document reads, with one artboard and no
// bleed.
Json settings(double w, double h, const char* units, const char* mode, double ppi) {
  Json s = Json::object();
  s["width"] = w;
  s["height"] = h;
  s["units"] = units;
  s["artboards"] = 1;
  s["artboardLayout"] = "gridByRow";
  s["artboardColumns"] = 2;
  s["artboardSpacing"] = 20.0;
  s["bleed"] = Json::object({{"top", 0.0}, {"bottom", 0.0}, {"left", 0.0}, {"right", 0.0}});
  s["backgroundContents"] = "transparent";
  s["colorMode"] = mode;
  s["rasterEffectsPpi"] = ppi;
  s["previewMode"] = "default";
  return s;
}

// The base that read_new_document_settings starts from, before a preset and the parameters are
// laid over it.
const Json& defaults() {
  static const Json d = settings(612, 792, "Points", "rgb", 72);
  return d;
}

// file.newPresets lists these in this order, before the saved ones. Their names can't be saved
// over or deleted.
const std::vector<std::pair<std::string, Json>>& builtin_presets() {
  static const std::vector<std::pair<std::string, Json>> p = {
      {"Print", settings(612, 792, "Points", "cmyk", 300)},
      {"Web", settings(1920, 1080, "Pixels", "rgb", 72)},
      {"Mobile", settings(375, 812, "Pixels", "rgb", 72)},
      {"Film & Video", settings(1920, 1080, "Pixels", "rgb", 72)},
      {"Art & Illustration", settings(1920, 1080, "Points", "rgb", 300)},
  };
  return p;
}

// Compares byte by byte with tolower, so only single-byte letters fold. The lengths must match.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The preset of that name, built-in or saved (an exact name first, then ignoring case).
std::optional<std::pair<std::string, Json>> find_new_document_preset(const Session& s, const std::string& name) {
  // Built-in presets are searched first, then saved ones in the order they were saved.
  std::vector<std::pair<std::string, Json>> all = builtin_presets();
  all.insert(all.end(), s.new_document_presets.begin(), s.new_document_presets.end());
  // The exact pass over every preset runs before the case-insensitive pass. So "Web" matches
  // exactly, while "web" only finds "Web" in the second pass.
  for (const auto& p : all)
    if (p.first == name) return p;
  for (const auto& p : all)
    if (same_name(p.first, name)) return p;
  return std::nullopt;
}

// Ignores case, so "print" also counts as built-in.
bool is_builtin_new_document_preset(const std::string& name) {
  const auto& b = builtin_presets();
  return std::any_of(b.begin(), b.end(), [&](const auto& p) { return same_name(p.first, name); });
}

}  // namespace

Result<Json> read_new_document_settings(Context& ctx, Params& p) {
  // Settings are built in layers: the defaults, then the preset's keys through update, then each
  // parameter given. A parameter therefore overrides the preset.
  Json s = defaults();
  if (p.has("preset")) {
    std::string name = p.text("preset");
    // Returned at once, since the preset name is needed for the lookup.
    if (p.error()) return *p.error();
    auto found = find_new_document_preset(ctx.session, name);
    if (!found) return fail("no document preset `" + name + "` (file.newPresets lists them)");
    // A saved preset is session state: the journal keeps what it gave, so a replay makes the same.
    ctx.env["preset"] = found->second;
    s.update(found->second);
  }
  if (p.has("width")) s["width"] = p.length("width");
  if (p.has("height")) s["height"] = p.length("height");
  if (p.has("units")) {
    std::string given = p.text("units");
    if (p.error()) return *p.error();
    // Unit names are normalised through unit_name, and unknown ones fail here.
    auto units = doc::unit_name(given);
    if (!units) return fail("unknown units `" + given + "`");
    s["units"] = *units;
  }
  // Orientation is read now but applied only once width and height are final.
  const std::string orientation = p.choice("orientation", {"portrait", "landscape"}, "");
  if (auto n = p.index("artboards")) {
    // An out-of-range count is flagged but still written. The error check below returns before s
    // is used.
    if (*n < 1 || *n > kMaxArtboards) p.set("`artboards` must be from 1 to 1000");
    s["artboards"] = *n;
  }
  if (p.has("artboardLayout"))
    s["artboardLayout"] = p.choice("artboardLayout", {"gridByRow", "gridByColumn", "row", "column"}, "gridByRow");
  if (auto c = p.index("artboardColumns")) {
    if (*c < 1 || *c > kMaxArtboards) p.set("`artboardColumns` must be from 1 to 1000");
    s["artboardColumns"] = *c;
  }
  if (p.has("artboardSpacing")) {
    double gap = p.length("artboardSpacing");
    if (!p.error() && gap < 0) p.set("`artboardSpacing` must not be negative");
    s["artboardSpacing"] = gap;
  }
  read_bleed(p, s);
  if (p.has("backgroundContents"))
    s["backgroundContents"] = p.choice("backgroundContents", {"transparent", "white"}, "transparent");
  if (p.has("colorMode")) s["colorMode"] = p.choice("colorMode", {"rgb", "cmyk"}, "rgb");
  if (p.has("rasterEffectsPpi")) s["rasterEffectsPpi"] = p.number_in("rasterEffectsPpi", 72, 1, 2400);
  if (p.has("previewMode")) s["previewMode"] = p.choice("previewMode", {"default", "pixel", "overprint"}, "default");
  if (p.error()) return *p.error();
  // Written as !(w > 0) so that NaN fails as well.
  double w = s["width"].get<double>(), h = s["height"].get<double>();
  if (!(w > 0) || !(h > 0)) return ctx.invalid("`width` and `height` must be greater than 0");
  // Example: landscape with width 612 and height 792 swaps to width 792 and height 612. A size
  // already in the asked orientation, or a square, is left alone.
  if ((orientation == "landscape" && w < h) || (orientation == "portrait" && w > h)) {
    s["width"] = h;
    s["height"] = w;
  }
  return s;
}

// Expects a record holding every key settings() writes, such as one returned by
// read_new_document_settings.
std::shared_ptr<doc::Document> make_new_document(const Json& s, const std::string& title) {
  auto d = std::make_shared<doc::Document>();
  d->title = title;
  d->units = s["units"].get<std::string>();
  d->color_mode = s["colorMode"] == "cmyk" ? "Cmyk" : "Rgb";
  d->raster_effects_ppi = s["rasterEffectsPpi"].get<double>();
  // A new document's counter starts at 1, so its first id is always there.
  d->layers = doc::Children({doc::make_layer(*d->allocate_id(), "Layer 1")});
  const double w = s["width"].get<double>(), h = s["height"].get<double>(), gap = s["artboardSpacing"].get<double>();
  const auto n = s["artboards"].get<std::size_t>();
  // Artboard i goes in the row and column the grid gives it, stepped by its size plus the gap.
  // With width 612, gap 20 and cell (0, 1), x is 632 and y is 0. Artboard ids and names count from
  // 1.
  const Grid g = layout_grid(n, s["artboardLayout"].get<std::string>(), s["artboardColumns"].get<std::size_t>(), false);
  for (std::size_t i = 0; i < n; ++i) {
    auto [r, c] = g.cells[i];
    d->artboards.push_back(doc::Artboard{i + 1, "Artboard " + std::to_string(i + 1), static_cast<double>(c) * (w + gap),
                                         static_cast<double>(r) * (h + gap), w, h, Json::object()});
  }
  // Bleed and background are laid over the document's own setup values before they are stored.
  Json setup = setup_values(*d);
  setup["bleed"] = s["bleed"];
  setup["backgroundContents"] = s["backgroundContents"];
  store_setup(*d, setup);
  return d;
}

namespace {

Json preset_row(const std::string& name, bool builtin, const Json& settings) {
  return Json::object({{"name", name}, {"builtIn", builtin}, {"settings", settings}});
}

// Lists built-in presets first, then saved ones in the order they were saved.
Result<Json> new_presets(Context& ctx, const Json&) {
  Json list = Json::array();
  for (const auto& [name, s] : builtin_presets()) list.push_back(preset_row(name, true, s));
  for (const auto& [name, s] : ctx.session.new_document_presets) list.push_back(preset_row(name, false, s));
  return Json::object({{"presets", list}});
}

Result<Json> new_presets_save(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string name = p.required_text("name");
  if (!p.error() && name.empty()) p.set("`name` must not be empty");
  // The same reader that file.new uses runs below, so these document-only parameters are refused
  // first.
  if (p.has("title") || p.has("created")) p.set("`title` and `created` belong to a document, not to a preset");
  if (p.error()) return *p.error();
  // The check ignores case, so a name that differs from a built-in only by case is refused too.
  if (is_builtin_new_document_preset(name)) return fail("the built-in preset `" + name + "` can't be replaced");
  // The settings are checked exactly as file.new would check them, and a preset parameter can base
  // the new preset on another one.
  auto s = read_new_document_settings(ctx, p);
  if (!s) return s.error();
  auto& saved = ctx.session.new_document_presets;
  // Replacing matches the exact name, so names that differ only by case are kept as separate
  // presets.
  auto at = std::find_if(saved.begin(), saved.end(), [&](const auto& e) { return e.first == name; });
  const bool created = at == saved.end();
  // The cap applies only to new names; replacing a preset at the limit still works.
  if (created && saved.size() >= kMaxSavedPresets)
    return fail("at most " + std::to_string(kMaxSavedPresets) + " document presets can be saved");
  if (created) saved.emplace_back(name, *s);
  else at->second = *s;
  return Json::object({{"name", name}, {"created", created}, {"settings", *s}});
}

Result<Json> new_presets_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  if (is_builtin_new_document_preset(name)) return fail("the built-in preset `" + name + "` can't be deleted");
  auto& saved = ctx.session.new_document_presets;
  // Deleting needs the exact name, with case matching.
  auto at = std::find_if(saved.begin(), saved.end(), [&](const auto& e) { return e.first == name; });
  if (at == saved.end()) return fail("no saved document preset `" + name + "`");
  saved.erase(at);
  return Json::object({{"deleted", name}});
}

}  // namespace

void register_file_new_presets() {
  register_command("file.newPresets", {new_presets});
  register_command("file.newPresets.save", {new_presets_save});
  register_command("file.newPresets.delete", {new_presets_delete});
}

}  // namespace pellix::engine
