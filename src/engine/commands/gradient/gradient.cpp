// The gradient family: the Gradient panel's active stop, and the gradient presets kept with the
// application (built-in ones and the ones the user saved).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/color_convert.h"
#include "doc/swatch.h"
#include "doc/unique_name.h"
#include "engine/commands/paint/target.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Color;
using doc::Gradient;
using doc::GradientKind;
using doc::GradientStop;
using Preset = std::pair<std::string, Gradient>;

// Builds one stop. `opacity` defaults to 1 (fully opaque), and the stop's other fields, such as
// midpoint, swatch and tint, keep the struct's defaults.
GradientStop stop(Color c, double offset, double opacity = 1) {
  GradientStop s;
  s.color = c;
  s.offset = offset;
  s.opacity = opacity;
  return s;
}

// Builds a gradient of the given kind from its stops. Every other field of the gradient keeps its
// default.
Gradient gradient(GradientKind kind, std::vector<GradientStop> stops) {
  Gradient g;
  g.kind = kind;
  g.stops = std::move(stops);
  return g;
}

// Built once, on the first call, as a function-local static. It is returned by reference, so
// `find_preset` can hand out pointers into it that stay valid for the rest of the run. The order
// here is the order `gradient.presets.list` reports.
const std::vector<Preset>& builtin_presets() {
  static const std::vector<Preset> presets = [] {
    const Color white = Color::rgb(1, 1, 1), black = Color::rgb(0, 0, 0);
    std::vector<GradientStop> spectrum;
    const Color hues[] = {Color::rgb(1, 0, 0), Color::rgb(1, 1, 0), Color::rgb(0, 1, 0), Color::rgb(0, 1, 1),
                          Color::rgb(0, 0, 1), Color::rgb(1, 0, 1), Color::rgb(1, 0, 0)};
    // Seven hues spread evenly at offsets i/6: red 0, yellow about 0.167, green about 0.333, cyan
    // 0.5, blue about 0.667, magenta about 0.833 and red again at 1. The last stop repeats the
    // first so the spectrum closes on itself. `6.0` keeps the division in floating point; `i / 6`
    // would make every offset but the last 0.
    for (int i = 0; i < 7; ++i) spectrum.push_back(stop(hues[i], i / 6.0));
    return std::vector<Preset>{
        {"White to Black", gradient(GradientKind::Linear, {stop(white, 0), stop(black, 1)})},
        {"Black to White", gradient(GradientKind::Linear, {stop(black, 0), stop(white, 1)})},
        {"White to Black Radial", gradient(GradientKind::Radial, {stop(white, 0), stop(black, 1)})},
        {"Black to Transparent", gradient(GradientKind::Linear, {stop(black, 0), stop(black, 1, 0)})},
        {"Spectrum", gradient(GradientKind::Linear, std::move(spectrum))},
    };
  }();
  return presets;
}

// Looks only at the built-in names. Save and delete use it to refuse those names.
bool is_builtin(std::string_view name) {
  const auto& b = builtin_presets();
  return std::any_of(b.begin(), b.end(), [&](const Preset& p) { return p.first == name; });
}

// Built-in presets are searched before saved ones. A saved preset could never shadow a built-in,
// and `gradient_presets_save` refuses built-in names anyway. The result points into a vector, so
// use it before `gradient_presets` is added to or erased from.
const Gradient* find_preset(const Session& s, std::string_view name) {
  for (const auto* list : {&builtin_presets(), &s.paint.gradient_presets})
    for (const Preset& p : *list)
      if (p.first == name) return &p.second;
  return nullptr;
}

Error no_preset(std::string_view name) {
  return fail("no gradient preset named `" + std::string(name) + "` (see gradient.presets.list)");
}

// {color, offset, opacity, midpoint}: a stop as the Gradient panel shows it.
Json stop_report(const GradientStop& s, const Color& shown) {
  // `shown` is passed apart from the stop. `gradient.selectStop` passes the colour resolved
  // through the document's swatches, while the preset list passes the stored colour because there
  // is no document to resolve against.
  return Json{{"color", doc::color_hex(shown)}, {"offset", s.offset}, {"opacity", s.opacity}, {"midpoint", s.midpoint}};
}

// The gradient a command reads: of object `id` (else the first selected one), item `item` (else
// the active fill or stroke).
struct Owner {
  doc::NodeId node;
  std::size_t item;
  const doc::GradientPaint* paint;
};

// Reads `id` and `item` into the caller's Params, then resolves the object. With `item`, an index
// past the end and a paint that is not a gradient both give the same "has no gradient" error.
// Without it, the session's fill/stroke toggle and the document's active item pick the item. An
// object with no appearance gives the "is not a gradient" error.
Result<Owner> gradient_owner(Context& ctx, Params& p) {
  auto id = p.node_id("id");
  auto item = p.index("item");
  if (p.error()) return *p.error();
  auto found = given_or_first_selected(ctx, id);
  if (!found) return found.error();
  const doc::Node* n = *found;
  // `id` may not have been given, so it is set from the object actually found. It then serves both
  // the error text and the returned Owner.
  id = n->id;
  const doc::Appearance* a = n->appearance.get();
  const std::string object = "object " + std::to_string(*id);
  if (item) {
    const doc::GradientPaint* g = a && *item < a->items.size() ? item_paint(a->items[*item]).gradient() : nullptr;
    if (!g) return fail("item " + std::to_string(*item) + " of " + object + " has no gradient");
    return Owner{*id, static_cast<std::size_t>(*item), g};
  }
  const ItemKind kind = ctx.session.paint.stroke_active ? ItemKind::Stroke : ItemKind::Fill;
  std::optional<std::size_t> i;
  if (a) i = find_item(*a, kind, std::nullopt, ctx.doc().active_item);
  const doc::GradientPaint* g = i ? item_paint(a->items[*i]).gradient() : nullptr;
  if (!g) return fail(std::string("the ") + kind_word(kind) + " of " + object + " is not a gradient");
  return Owner{*id, *i, g};
}

// Changes no document and commits nothing. It only records, in the session's paint state, which
// stop of which gradient is active. The document's uid, the node and the item together identify
// that gradient. `index` is checked before the owner, so a missing index is reported first.
Result<Json> gradient_select_stop(Context& ctx, const Json& j) {
  Params p(ctx, j);
  if (!p.has("index")) p.missing("index");
  auto index = p.index("index");
  if (p.error()) return *p.error();
  auto owner = gradient_owner(ctx, p);
  if (!owner) return owner.error();
  const auto& stops = owner->paint->gradient.stops;
  // The range is exclusive: for a gradient with 3 stops, `index` 3 fails with "must be below 3".
  if (*index >= stops.size())
    return ctx.invalid("`index` must be below " + std::to_string(stops.size()) + " (the gradient has " +
                       std::to_string(stops.size()) + " stops)");
  PaintState& ps = ctx.session.paint;
  ps.stop_owner = PaintState::GradientRef{ctx.doc().uid, owner->node, owner->item};
  ps.active_stop = *index;
  const GradientStop& s = stops[*index];
  Json out = Json{{"index", *index}};
  const Json report = stop_report(s, doc::resolve_color(s.color, s.swatch, s.tint, *ctx.doc().doc->swatches));
  // Appends the stop's fields after `index`, giving {index, color, offset, opacity, midpoint}.
  out.insert(report.begin(), report.end());
  return out;
}

// Lists built-in presets first, then saved ones, each in stored order. `builtIn` comes from
// comparing which of the two vectors is being walked.
Result<Json> gradient_presets_list(Context& ctx, const Json&) {
  Json presets = Json::array();
  const std::vector<Preset>& saved = ctx.session.paint.gradient_presets;
  for (const auto* list : {&builtin_presets(), &saved})
    for (const auto& [name, g] : *list) {
      Json stops = Json::array();
      for (const GradientStop& s : g.stops) stops.push_back(stop_report(s, s.color));
      presets.push_back(Json{{"name", name},
                             {"kind", std::string(doc::kGradientKindNames[static_cast<int>(g.kind)])},
                             {"stops", std::move(stops)},
                             {"builtIn", list == &builtin_presets()}});
    }
  return Json{{"presets", std::move(presets)}};
}

// Needs `name`. The fill or stroke target comes from `read_target`, and `item` is optional. The
// preset is copied into a fresh GradientPaint, and `apply_gradient` puts it on each selected
// object.
Result<Json> gradient_presets_apply(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  const ItemKind kind = read_target(ctx, p);
  auto item = p.index("item");
  if (p.error()) return *p.error();
  const Gradient* preset = find_preset(ctx.session, name);
  if (!preset) return no_preset(name);
  doc::GradientPaint g;
  g.gradient = *preset;
  return paint_selected(ctx, kind, item, true,
                        [&](doc::Paint& target, const doc::Node& n) { return apply_gradient(target, g, n, kind); });
}

// With no `name`, picks a numbered "Gradient" name that no built-in or saved preset uses, so such
// a name always gets past the built-in check below. A given name that matches a saved preset
// replaces that preset in place, keeping its position in the list.
Result<Json> gradient_presets_save(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<std::string> name;
  if (p.has("name")) name = p.text("name");
  if (p.error()) return *p.error();
  if (name && name->empty()) return ctx.invalid("`name` must not be empty");
  auto owner = gradient_owner(ctx, p);
  if (!owner) return owner.error();
  auto& saved = ctx.session.paint.gradient_presets;
  if (!name)
    name = doc::numbered_name("Gradient", [&](std::string_view n) { return find_preset(ctx.session, n) != nullptr; });
  if (is_builtin(*name)) return fail("`" + *name + "` is a built-in preset: save the gradient under another name");
  // A preset belongs to no document: stops linked to swatches keep only their colours.
  Gradient g = owner->paint->gradient;
  g.rest = nullptr;
  // Each stop linked to a swatch gets the colour it showed, tint included. The swatch and tint
  // links are then dropped.
  for (GradientStop& s : g.stops) {
    s.color = doc::resolve_color(s.color, s.swatch, s.tint, *ctx.doc().doc->swatches);
    s.swatch.reset();
    s.tint.reset();
    s.rest = nullptr;
  }
  // Overwrites the saved preset of the same name, or appends a new one at the end of the list.
  auto it = std::find_if(saved.begin(), saved.end(), [&](const Preset& pr) { return pr.first == *name; });
  if (it != saved.end()) it->second = std::move(g);
  else saved.emplace_back(*name, std::move(g));
  return Json{{"name", *name}};
}

// Built-in names are refused before the lookup, so deleting one gives its own error rather than
// "no gradient preset".
Result<Json> gradient_presets_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  if (is_builtin(name)) return fail("`" + name + "` is a built-in preset and stays");
  auto& saved = ctx.session.paint.gradient_presets;
  auto it = std::find_if(saved.begin(), saved.end(), [&](const Preset& pr) { return pr.first == name; });
  if (it == saved.end()) return no_preset(name);
  saved.erase(it);
  return Json{{"deleted", name}};
}

}  // namespace

void register_gradient_gradient() {
  register_command("gradient.selectStop", {gradient_select_stop});
  register_command("gradient.presets.list", {gradient_presets_list});
  register_command("gradient.presets.apply", {gradient_presets_apply});
  register_command("gradient.presets.save", {gradient_presets_save});
  register_command("gradient.presets.delete", {gradient_presets_delete});
}

}  // namespace pellix::engine
