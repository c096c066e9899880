/*
 * Converts swatches and swatch groups to and from JSON, builds tint swatches, and resolves the
 * colour a linked paint draws with. The readers keep their unread fields in `rest`, and the
 * writers put those fields back with put_rest. The document list is read through read_named_list,
 * which refuses duplicate names, and is then merged over builtin_swatches, so None and
 * [Registration] always sit at positions 0 and 1. resolve_color follows swatch links by name
 * through find_swatch.
 */
#include "doc/swatch.h"

#include <cmath>

#include "doc/record_io.h"

namespace pellix::doc {
namespace {

// When `text` has already reported a wrong type, no second "required" error is added. On failure
// the result is "", so the caller must check in.error().
std::string required_name(RecordIn& in) {
  auto name = in.text("name");
  if (!name && !in.error()) in.missing("name");
  return name.value_or("");
}

// A tint swatch links to its base in turn; a cycle in a damaged file ends at the depth limit.
Color resolve(const Color& own, const std::optional<std::string>& swatch, const std::optional<double>& tint_pct,
              const std::vector<Swatch>& list, int depth) {
  // `depth` counts the links followed; from 8 onward the own colour is returned, so a cycle A → B
  // → A ends. A missing swatch or a non-solid one also gives the own colour.
  const Swatch* s = swatch && depth < 8 ? find_swatch(list, *swatch) : nullptr;
  const SolidPaint* solid = s ? s->paint.solid() : nullptr;
  if (!solid) return own;
  // The base is resolved first, so a tint of a tint starts from the base swatch's current colour,
  // and this link's tint is then applied to it.
  Color base = resolve(solid->color, solid->swatch, solid->tint, list, depth + 1);
  return tint_pct ? tint(base, *tint_pct) : base;
}

}  // namespace

std::vector<Swatch> builtin_swatches() {
  Swatch none{std::string(kNoneSwatch), Paint{}, false, false, nullptr};
  Swatch reg{std::string(kRegistrationSwatch), solid_paint(Color::cmyk(1, 1, 1, 1)), true, false, nullptr};
  return {std::move(none), std::move(reg)};
}

Json swatch_to_json(const Swatch& s) {
  Json j = Json::object();
  j["name"] = s.name;
  j["paint"] = paint_to_json(s.paint);
  // False flags are left out. A spot swatch is always written with global true.
  if (s.global || s.spot) j["global"] = true;
  if (s.spot) j["spot"] = true;
  put_rest(j, s.rest);
  return j;
}

Result<Swatch> swatch_from_json(const Json& j, const std::string& path) {
  RecordIn in(j, path);
  Swatch s;
  s.name = required_name(in);
  // `record` passes the field's path and this reader's mode to paint_from_json. An absent paint
  // leaves the default Paint.
  if (auto p = in.record("paint", paint_from_json)) s.paint = std::move(*p);
  s.global = in.flag("global");
  s.spot = in.flag("spot");
  // Spot forces global, so {"spot": true} reads as global and spot.
  s.global = s.global || s.spot;
  // rest() is used rather than finish(), so unknown keys are always kept.
  s.rest = in.rest();
  if (in.error()) return *in.error();
  return s;
}

Json swatch_group_to_json(const SwatchGroup& g) {
  Json j = Json::object();
  j["name"] = g.name;
  j["swatches"] = g.swatches;
  put_rest(j, g.rest);
  return j;
}

Result<SwatchGroup> swatch_group_from_json(const Json& j, const std::string& path) {
  RecordIn in(j, path);
  SwatchGroup g;
  g.name = required_name(in);
  if (const Json* list = in.take("swatches")) {
    // A non-array, or the first entry that is not a string, ends the loop and is reported once.
    // Names read before that entry stay in g.swatches, but the error makes the call fail.
    bool good = list->is_array();
    for (std::size_t i = 0; good && i < list->size(); ++i)
      if ((good = (*list)[i].is_string())) g.swatches.push_back((*list)[i].get<std::string>());
    if (!good) in.must("swatches", "a list of swatch names");
  }
  g.rest = in.rest();
  if (in.error()) return *in.error();
  return g;
}

Json swatches_to_json(const std::vector<Swatch>& list) { return write_list(list, swatch_to_json); }

Result<std::vector<Swatch>> swatches_from_json(const Json& j) {
  auto read = read_named_list(j, "swatches", swatch_from_json);
  if (!read) return read;
  // Builtins come first. A read None or [Registration] replaces the builtin at its slot, and every
  // other swatch is appended in file order. Duplicates were already refused, so each slot is
  // replaced at most once.
  std::vector<Swatch> out = builtin_swatches();
  for (Swatch& s : *read) {
    if (s.name == kNoneSwatch) out[0] = std::move(s);
    else if (s.name == kRegistrationSwatch) out[1] = std::move(s);
    else out.push_back(std::move(s));
  }
  return out;
}

Json swatch_groups_to_json(const std::vector<SwatchGroup>& list) { return write_list(list, swatch_group_to_json); }

Result<std::vector<SwatchGroup>> swatch_groups_from_json(const Json& j) {
  return read_named_list(j, "swatch_groups", swatch_group_from_json);
}

const Swatch* find_swatch(const std::vector<Swatch>& list, std::string_view name) {
  for (const Swatch& s : list)
    if (s.name == name) return &s;
  return nullptr;
}

std::string tint_swatch_name(std::string_view base, double percent) {
  // The percentage is rounded to a whole number: base "Blue" at 39.6 gives "Blue 40%".
  return std::string(base) + " " + std::to_string(std::lround(percent)) + "%";
}

Swatch tint_swatch(const Swatch& base, double percent) {
  Swatch t;
  t.name = tint_swatch_name(base.name, percent);
  const SolidPaint* solid = base.paint.solid();
  // A base that is not solid gives a default Color. The paint links to the base by name, with
  // `percent` as its tint, so resolve_color follows the base's later edits.
  Color c = solid ? tint(solid->color, percent) : Color{};
  t.paint = Paint{SolidPaint{c, base.name, percent}, nullptr};
  t.global = true;
  t.spot = base.spot;
  return t;
}

Color resolve_color(const Color& own, const std::optional<std::string>& swatch, const std::optional<double>& tint_pct,
                    const std::vector<Swatch>& list) {
  return resolve(own, swatch, tint_pct, list, 0);
}

}  // namespace pellix::doc
