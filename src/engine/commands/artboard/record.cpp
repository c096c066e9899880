/*
 * Reads and writes artboard records for the artboard commands. Optional flags live in the
 * `options` JSON object. `set_artboard_option` rebuilds that object on each write, drops defaults
 * and keeps unknown keys, while `option_flag` reads it leniently. Geometry is converted between
 * x/y/width/height and rectangles. The `Params`-based readers record a message with `p.set`
 * instead of returning an error, so callers must check `p.error()` after reading. Per-artboard
 * ruler origins are kept in a document-level map keyed by artboard id.
 */
#include "engine/commands/artboard/record.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "doc/color_input.h"

namespace pellix::engine {
namespace {

// The optional fields in wire order.
constexpr std::array<std::string_view, 6> kOptionOrder = {
    "locked", "show_center_mark", "show_cross_hairs", "show_video_safe_areas", "video_ruler_pixel_aspect_ratio",
    "color"};

// Null always counts as default. The ratio is default only at exactly 1.0. Any non-null colour is
// kept. Other keys are default when false or when not a boolean.
bool is_default(std::string_view key, const Json& v) {
  if (v.is_null()) return true;
  if (key == "video_ruler_pixel_aspect_ratio") return v.is_number() && v.get<double>() == 1.0;
  if (key == "color") return false;
  return v.is_boolean() && !v.get<bool>();
}

std::string quoted_name(const doc::Artboard& a) { return "\"" + a.name + "\""; }

// Read leniently: a file may hold anything in these fields.
bool option_flag(const doc::Artboard& a, const char* key) {
  auto it = a.options.find(key);
  // A missing key, or a non-boolean value such as "yes" or 1, reads as false.
  return it != a.options.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool artboard_locked(const doc::Artboard& a) { return option_flag(a, "locked"); }

// Rebuilds `options` from scratch. Known keys are added in `kOptionOrder` sequence, with `value`
// in place of `key`'s old value. Any key whose value is default is dropped, so passing null or
// false removes a field.
void set_artboard_option(doc::Artboard& a, std::string_view key, Json value) {
  Json out = Json::object();
  for (std::string_view k : kOptionOrder) {
    const std::string name(k);
    Json v = k == key ? value : a.options.value(name, Json());
    if (!is_default(k, v)) out[name] = std::move(v);
  }
  // Fields of a newer version stay, after the known ones.
  for (auto it = a.options.begin(); it != a.options.end(); ++it)
    if (std::find(kOptionOrder.begin(), kOptionOrder.end(), it.key()) == kOptionOrder.end()) out[it.key()] = it.value();
  a.options = std::move(out);
}

// Converts x/y/width/height to corner form: x=10, width=30 gives x0=10, x1=40.
geom::Rect artboard_rect(const doc::Artboard& a) { return {a.x, a.y, a.x + a.width, a.y + a.height}; }

void set_artboard_rect(doc::Artboard& a, const geom::Rect& r) {
  a.x = r.x0;
  a.y = r.y0;
  a.width = r.width();
  a.height = r.height();
}

// One above the largest id in use, so ids freed by deleted boards are not reused. An empty
// document gets 1.
std::uint64_t next_artboard_id(const doc::Document& d) {
  std::uint64_t top = 0;
  for (const auto& a : d.artboards) top = std::max(top, a.id);
  return top + 1;
}

std::string default_artboard_name(const doc::Document& d) {
  // Example: three boards named "Artboard 1", "Artboard 4" and "Artboard 3" make the search start
  // at 4, find it taken, and return "Artboard 5".
  for (std::size_t n = d.artboards.size() + 1;; ++n) {
    std::string name = "Artboard " + std::to_string(n);
    if (std::none_of(d.artboards.begin(), d.artboards.end(), [&](const auto& a) { return a.name == name; }))
      return name;
  }
}

// Fails only when the total would exceed the maximum: 998 existing plus 2 passes, plus 3 fails.
std::optional<Error> artboard_limit(const doc::Document& d, std::size_t adding) {
  if (d.artboards.size() + adding <= kMaxArtboards) return std::nullopt;
  return fail("the document has " + std::to_string(d.artboards.size()) + " artboards and can have at most " +
              std::to_string(kMaxArtboards));
}

std::optional<std::size_t> read_artboard_index(Params& p, const doc::Document& d, const char* key) {
  auto i = p.index(key);
  // An absent key yields nullopt without an error.
  if (!i) return std::nullopt;
  if (*i >= d.artboards.size()) {
    p.set("`" + std::string(key) + "` " + std::to_string(*i) + " is not an artboard (0 to " +
          std::to_string(d.artboards.size() - 1) + ")");
    return std::nullopt;
  }
  return static_cast<std::size_t>(*i);
}

std::vector<std::size_t> read_artboard_indices(Params& p, const doc::Document& d, std::optional<std::size_t> def) {
  std::vector<std::size_t> out;
  // Both keys together are an error, and an empty list is returned.
  if (p.has("index") && p.has("indices")) {
    p.set("give `index` or `indices`, not both");
    return out;
  }
  if (p.has("index")) {
    if (auto i = read_artboard_index(p, d, "index")) out.push_back(*i);
    return out;
  }
  if (const Json* list = p.get("indices")) {
    if (!list->is_array() || list->empty()) {
      p.set("`indices` must be a list of artboard indices");
      return out;
    }
    for (const Json& v : *list) {
      // Accepts unsigned or non-negative integers below the artboard count. Floats, strings and
      // negatives fail. One bad entry discards the whole list.
      if (!(v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) ||
          v.get<std::uint64_t>() >= d.artboards.size()) {
        p.set("`indices` names " + v.dump() + ", which is not an artboard (0 to " +
              std::to_string(d.artboards.size() - 1) + ")");
        return {};
      }
      auto i = v.get<std::size_t>();
      // Repeats are dropped, keeping first-seen order: [2, 0, 2] gives [2, 0].
      if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    return out;
  }
  // With a default, an omitted index quietly means that artboard. Without one, it is an error.
  if (def) out.push_back(*def);
  else p.set("`index` or `indices` is required");
  return out;
}

Error artboard_locked_error(const doc::Document& d, std::size_t index) {
  return fail("the artboard at index " + std::to_string(index) + " (" + quoted_name(d.artboards[index]) +
              ") is locked");
}

void read_artboard_display(Params& p, const doc::Document& d, doc::Artboard& a) {
  if (p.has("name")) {
    std::string name = p.text("name");
    // An empty name is recorded as an error, but `a.name` is still assigned. Callers must check
    // `p.error()` before using `a`.
    if (!p.error() && name.empty()) p.set("`name` must not be empty");
    a.name = name;
  }
  if (const Json* c = p.get("color")) {
    // The string "none" clears the colour by storing null, which `set_artboard_option` drops.
    if (c->is_string() && c->get<std::string>() == "none") {
      set_artboard_option(a, "color", nullptr);
    } else {
      // Colour input is interpreted as CMYK when the document's colour mode is "Cmyk".
      auto color = doc::color_from_input(*c, "color", d.color_mode == "Cmyk", true);
      if (!color) p.set(color.error().message);
      else set_artboard_option(a, "color", doc::color_to_json(*color));
    }
  }
  for (auto [param, key] : {std::pair{"showCenterMark", "show_center_mark"}, {"showCrossHairs", "show_cross_hairs"},
                            {"showVideoSafeAreas", "show_video_safe_areas"}})
    if (p.has(param)) set_artboard_option(a, key, p.flag(param, false));
  if (p.has("videoRulerPixelAspectRatio"))
    set_artboard_option(a, "video_ruler_pixel_aspect_ratio", p.number_in("videoRulerPixelAspectRatio", 1, 0.1, 10));
}

std::optional<Error> check_artboard_size(const Context& ctx, double width, double height) {
  // NaN and infinities fail the `isfinite` test, so only finite positive sizes pass.
  if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) return std::nullopt;
  return ctx.invalid("an artboard's width and height must be greater than 0");
}

std::optional<doc::Point> artboard_origin_offset(const doc::Document& d, const doc::Artboard& a) {
  const Json* map = d.fields.find("artboard_ruler_origins");
  if (!map || !map->is_object()) return std::nullopt;
  // Keys are decimal artboard ids, not indices, so offsets survive reordering.
  auto it = map->find(std::to_string(a.id));
  if (it == map->end()) return std::nullopt;
  return doc::point_from_json(*it);
}

void set_artboard_origin_offset(doc::Document& d, std::uint64_t artboard_id, std::optional<doc::Point> offset) {
  const Json* found = d.fields.find("artboard_ruler_origins");
  const bool present = found && found->is_object();
  // Clearing an entry that does not exist returns early, so no empty map is created.
  if (!offset && (!present || !found->contains(std::to_string(artboard_id)))) return;
  Json map = present ? *found : Json::object();
  if (offset) map[std::to_string(artboard_id)] = doc::point_to_json(*offset);
  else map.erase(std::to_string(artboard_id));
  // The map is removed from `fields` once its last entry is erased.
  if (map.empty()) d.fields.erase("artboard_ruler_origins");
  else d.fields.set("artboard_ruler_origins", std::move(map));
}

}  // namespace pellix::engine
