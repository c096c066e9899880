/*
 * Parses and applies the options layer commands accept: name, visibility, lock, template,
 * printing, preview, image dimming and color. read_layer_options validates the JSON through Params
 * and returns a LayerOptions whose unset fields mean "leave as is"; apply_layer_options writes the
 * set ones onto a node, replacing its layer data with an edited copy. A color may be a preset
 * index, a preset name matched without regard to case, or a "#rrggbb" string turned into a custom
 * RGB color.
 */
#include "engine/commands/layer/options.h"

#include <array>
#include <cctype>
#include <string_view>

#include "doc/color.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// The stored preset index is the position in this list, so the order matters.
constexpr std::array<std::string_view, 27> kPresetNames = {
    "Light Blue", "Red",        "Green",     "Blue",        "Yellow",      "Magenta",    "Cyan",
    "Gray",       "Black",      "Orange",    "Dark Green",  "Teal",        "Tan",        "Brown",
    "Violet",     "Gold",       "Dark Blue", "Pink",        "Lavender",    "Brick Red",  "Olive Green",
    "Peach",      "Burgundy",   "Grass Green", "Ochre",     "Purple",      "Light Gray"};

// Equality that ignores ASCII case.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Returns -1 for a character that isn't a hex digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::optional<Json> layer_color(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    auto i = v.get<std::int64_t>();
    // Integers 0 to 26 pick a preset directly; -1 or 27 are refused.
    if (i >= 0 && i < static_cast<std::int64_t>(kPresetNames.size())) return Json::object({{"Preset", i}});
    return std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  for (std::size_t i = 0; i < kPresetNames.size(); ++i)
    if (same_letters(s, kPresetNames[i])) return Json::object({{"Preset", i}});
  // Otherwise the string must be exactly "#" and six hex digits: "#FF8000" gives 255/255, 128/255
  // and 0/255, that is 1.0, about 0.502 and 0.0.
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  std::array<float, 3> rgb{};
  for (int k = 0; k < 3; ++k) {
    int hi = hex_digit(s[1 + 2 * k]), lo = hex_digit(s[2 + 2 * k]);
    if (hi < 0 || lo < 0) return std::nullopt;
    rgb[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Json::object({{"Custom", doc::color_to_json(doc::Color::rgb(rgb[0], rgb[1], rgb[2]))}});
}

// An XML name without a colon: a letter or "_" first, then letters, digits, ".", "-" or "_";
// characters beyond ASCII are taken as letters.
bool valid_xml_id(std::string_view s) {
  if (s.empty()) return false;
  auto start = [](unsigned char c) { return c >= 0x80 || std::isalpha(c) || c == '_'; };
  if (!start(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s.substr(1))
    if (!start(c) && !std::isdigit(c) && c != '.' && c != '-') return false;
  return true;
}

}  // namespace

Result<LayerOptions> read_layer_options(Context& ctx, const Json& j) {
  Params p(ctx, j);
  LayerOptions o;
  auto flag = [&](const char* key, std::optional<bool>& out) {
    // A flag is set only when its key is present, so an absent key leaves that option unchanged.
    if (p.has(key)) out = p.flag(key, false);
  };
  if (p.has("name")) o.name = p.text("name");
  flag("visible", o.visible);
  flag("locked", o.locked);
  flag("template", o.template_);
  flag("printable", o.printable);
  flag("preview", o.preview);
  if (const Json* v = p.get("dimImages")) {
    // false means no dimming, held as a set but empty inner value; a number must lie from 0 to
    // 100.
    if (v->is_boolean() && !v->get<bool>()) o.dim_images.emplace();
    else if (v->is_number() && v->get<double>() >= 0 && v->get<double>() <= 100) o.dim_images = v->get<double>();
    else p.set("`dimImages` must be a percentage from 0 to 100, or false");
  }
  if (const Json* v = p.get("color")) {
    o.color = layer_color(*v);
    if (!o.color) p.set("`color` must be a preset index 0..26, a preset name or \"#rrggbb\"");
  }
  if (p.error()) return *p.error();
  if (o.name) {
    const Json& prefs = ctx.session.preferences.values();
    auto it = prefs.find("identifyObjectsBy");
    // The setting defaults to "objectName" when unset or not a string, and the value used is
    // recorded in ctx.env.
    const std::string by = it != prefs.end() && it->is_string() ? it->get<std::string>() : "objectName";
    ctx.env["identifyObjectsBy"] = by;
    if (by != "objectName" && !valid_xml_id(*o.name))
      return ctx.invalid("`name` must be a valid XML ID while objects are identified by XML ID");
  }
  return o;
}

void apply_layer_options(doc::Node& n, const LayerOptions& o) {
  // An empty name leaves the row unnamed: the panel shows its kind.
  if (o.name) n.name = o.name->empty() ? std::nullopt : o.name;
  if (o.visible) n.visible = *o.visible;
  if (o.locked) n.locked = *o.locked;
  // Object rows take only name, visibility and lock.
  if (n.type != doc::NodeType::Layer) return;
  auto lk = std::make_shared<doc::LayerKind>(*n.layer);
  // Switching template also sets the lock unless `locked` is given, and sets dimming to 50 when on
  // or clears it when off unless `dimImages` is given; explicit values applied below still win.
  if (o.template_ && *o.template_ != lk->template_) {
    lk->template_ = *o.template_;
    if (!o.locked) n.locked = lk->template_;
    if (!o.dim_images) lk->dim_images = lk->template_ ? std::optional<double>(50) : std::nullopt;
  }
  if (o.printable) lk->printable = *o.printable;
  if (o.preview) lk->preview = *o.preview;
  if (o.dim_images) lk->dim_images = *o.dim_images;
  if (o.color) lk->color = *o.color;
  n.layer = std::move(lk);
}

}  // namespace pellix::engine
