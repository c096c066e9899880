// The gradient commands of the paint family: editing a fill's or stroke's gradient, its vector,
// and painting with the last gradient.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "doc/color_input.h"
#include "doc/record_io.h"
#include "doc/swatch.h"
#include "engine/commands/paint/target.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::GradientKind;
using doc::GradientPaint;
using doc::GradientStop;
using doc::Paint;

// Copies the kind names into a vector for `Params::choice`. A name's position in
// `kGradientKindNames` is the `GradientKind` value that `paint_edit_gradient` casts back from the
// found index.
std::vector<std::string> kind_names() { return {doc::kGradientKindNames.begin(), doc::kGradientKindNames.end()}; }

// One entry of `stops`: {color, offset, opacity?, midpoint?, swatch?, tint?}. A stop may take its
// colour from a colour swatch instead of `color`: linked to a global or spot colour, as a plain
// colour from a process colour.
Result<GradientStop> read_stop(Context& ctx, const Json& v, std::size_t i) {
  const std::string at = "`stops[" + std::to_string(i) + "]";
  if (!v.is_object()) return ctx.invalid(at + "` must be an object {color, offset, …}");
  // Any key outside the six is rejected, so a misspelt key fails instead of being silently
  // ignored.
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it.key() != "color" && it.key() != "offset" && it.key() != "opacity" && it.key() != "midpoint" &&
        it.key() != "swatch" && it.key() != "tint")
      return ctx.invalid("unknown key `" + it.key() + "` in " + at + "`");
  // An absent or null key yields `def`. A given value must be a finite number within [lo, hi],
  // both ends included.
  auto number = [&](const char* key, double def, double lo, double hi) -> Result<double> {
    auto f = v.find(key);
    if (f == v.end() || f->is_null()) return def;
    if (!f->is_number() || !std::isfinite(f->get<double>()) || f->get<double>() < lo || f->get<double>() > hi)
      return ctx.invalid(at + "." + key + "` must be a number from " + doc::number_text(lo) + " to " +
                         doc::number_text(hi));
    return f->get<double>();
  };
  GradientStop s;
  // Checked before `number` runs, because `number` would otherwise quietly give a missing offset
  // the default 0.
  if (auto off = v.find("offset"); off == v.end() || off->is_null()) return ctx.invalid(at + ".offset` is required");
  auto offset = number("offset", 0, 0, 1);
  auto opacity = number("opacity", 1, 0, 1);
  auto midpoint = number("midpoint", 0.5, 0.13, 0.87);
  auto tint = number("tint", 100, 0, 100);
  // All four values are read first. The error returned is the first failing one in the order
  // offset, opacity, midpoint, tint.
  for (auto* r : {&offset, &opacity, &midpoint, &tint})
    if (!*r) return r->error();
  s.offset = *offset;
  s.opacity = *opacity;
  s.midpoint = *midpoint;
  // A null `color` or `swatch` counts as absent.
  const bool has_color = v.contains("color") && !v["color"].is_null();
  const bool has_swatch = v.contains("swatch") && !v["swatch"].is_null();
  if (has_color && has_swatch) return ctx.invalid(at + "` takes `color` or `swatch`, not both");
  // Only the key's presence is tested here, so even `tint: null` without a swatch is refused.
  if (v.contains("tint") && !has_swatch) return ctx.invalid(at + ".tint` needs `swatch`");
  if (has_color) {
    const doc::Document& d = *ctx.doc().doc;
    auto c = doc::color_from_input(v["color"], at.substr(1) + ".color", d.color_mode == "Cmyk", false);
    if (!c) return ctx.invalid(c.error().message);
    s.color = *c;
    // Returns early, so a stop with a plain colour carries no swatch link and no tint.
    return s;
  }
  if (!has_swatch) return ctx.invalid(at + "` needs `color` or `swatch`");
  if (!v["swatch"].is_string()) return ctx.invalid(at + ".swatch` must be a swatch name");
  const std::string name = v["swatch"].get<std::string>();
  const auto& swatches = *ctx.doc().doc->swatches;
  const doc::Swatch* sw = doc::find_swatch(swatches, name);
  if (!sw) return fail("no swatch \"" + name + "\" (see swatch.list)");
  const doc::SolidPaint* solid = sw->paint.solid();
  // The registration swatch is turned away even though its paint is solid.
  if (!solid || name == doc::kRegistrationSwatch) return ctx.invalid(at + ".swatch` must name a colour swatch");
  // A tint of 100, which is also the default, is stored as no tint. A tint of 40 is kept as 40.
  const std::optional<double> pct = *tint < 100 ? std::optional<double>(*tint) : std::nullopt;
  // A global or spot swatch stays linked by name and tint, and `color` holds its resolved value. A
  // process swatch is resolved through its own link, tinted, and copied as a plain colour with no
  // link.
  if (sw->global || sw->spot) {
    s.swatch = name;
    s.tint = pct;
    s.color = doc::resolve_color(solid->color, s.swatch, s.tint, swatches);
  } else {
    s.color = doc::tint(doc::resolve_color(solid->color, solid->swatch, solid->tint, swatches), *tint);
  }
  return s;
}

Result<std::optional<std::vector<GradientStop>>> read_stops(Context& ctx, Params& p) {
  const Json* v = p.get("stops");
  // A missing `stops` gives an empty optional, which tells the caller to keep the gradient's
  // existing stops.
  if (!v) return std::optional<std::vector<GradientStop>>();
  if (!v->is_array() || v->size() < 2) return ctx.invalid("`stops` must be a list of at least two stops");
  std::vector<GradientStop> stops;
  for (std::size_t i = 0; i < v->size(); ++i) {
    auto s = read_stop(ctx, (*v)[i], i);
    if (!s) return s.error();
    stops.push_back(std::move(*s));
  }
  // The stable sort keeps equal offsets in the order given. Offsets 0.5a, 0, 0.5b become 0, 0.5a,
  // 0.5b.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return std::optional<std::vector<GradientStop>>(std::move(stops));
}

Result<Json> paint_edit_gradient(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const ItemKind kind = read_target(ctx, p);
  auto index = p.index("item");
  std::optional<GradientKind> gkind;
  if (p.has("kind")) {
    const std::string k = p.choice("kind", kind_names(), "Linear");
    // The name `choice` accepted is looked up in `kGradientKindNames`, and its index becomes the
    // kind.
    gkind = static_cast<GradientKind>(std::find(doc::kGradientKindNames.begin(), doc::kGradientKindNames.end(), k) -
                                      doc::kGradientKindNames.begin());
  }
  // These stay empty when not given, so the gradient's current dither and method survive the edit.
  std::optional<bool> dither, perceptual;
  if (p.has("dither")) dither = p.flag("dither", false);
  if (p.has("method")) perceptual = p.choice("method", {"classic", "perceptual"}, "classic") == "perceptual";
  const bool reverse = p.flag("reverse", false);
  if (p.error()) return *p.error();
  auto stops = read_stops(ctx, p);
  if (!stops) return stops.error();
  // Only a requested freeform kind is refused here. This happens before any object is touched.
  if (kind == ItemKind::Stroke && gkind == GradientKind::Freeform) return no_freeform_strokes();

  // With `create`, objects lacking the target fill or stroke get one, and it starts from the
  // default gradient.
  return paint_selected(ctx, kind, index, true, [&](Paint& target, const doc::Node& n) -> Status {
    const bool fresh = !target.gradient();
    GradientPaint g = fresh ? doc::default_gradient() : *target.gradient();
    // `before` is a snapshot used to decide whether to refit the vector and whether to drop the
    // swatch link.
    const doc::Gradient before = g.gradient;
    if (gkind) g.gradient.kind = *gkind;
    if (*stops) g.gradient.stops = **stops;
    if (dither) g.gradient.dither = *dither;
    if (perceptual) g.gradient.perceptual = *perceptual;
    // Runs after the stops are replaced, so it reverses the stops just given.
    if (reverse) doc::reverse_stops(g.gradient);
    // The vector is refitted only for a new gradient or a changed kind. A vector set by hand
    // survives edits to stops, dither or method.
    if (fresh || g.gradient.kind != before.kind) fit_gradient(g, n);
    // An edited gradient is no longer the swatch's gradient it was applied from.
    if (!fresh && g.gradient != before) g.swatch.reset();
    // Runs after fitting, so a switch to freeform places its points along the freshly fitted
    // vector. A switch away from freeform drops the points.
    settle_freeform(g);
    target.v = std::move(g);
    // `rest` is cleared only when the paint was not a gradient before.
    if (fresh) target.rest = nullptr;
    return ok();
  });
}

// Maps any angle into (-180, 180]. 540 becomes 180, -190 becomes 170, and 181 becomes -179.
double normal_angle(double a) {
  a = std::fmod(a, 360.0);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  // Adding 0.0 turns a -0.0 result into +0.0.
  return a + 0.0;
}

// Degrees counter-clockwise on screen (y runs down).
double vector_angle(doc::Point a, doc::Point b) {
  // Coincident points would make atan2(0, 0), so they give 0 instead.
  if (a == b) return 0;
  // The y difference is negated because screen y runs down. From (0,0) to (0,-10), which points up
  // on screen, the result is 90.
  return normal_angle(std::atan2(-(b.y - a.y), b.x - a.x) * 180 / std::numbers::pi);
}

Result<Json> paint_set_gradient_geom(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const ItemKind kind = read_target(ctx, p);
  auto index = p.index("item");
  auto start = read_point(p, "start");
  auto end = read_point(p, "end");
  auto focal = read_point(p, "focal");
  std::optional<double> angle, aspect;
  if (p.has("angle")) angle = p.number("angle");
  if (p.has("aspect")) aspect = p.number("aspect");
  if (p.error()) return *p.error();
  // The negated test also rejects NaN.
  if (aspect && !(*aspect > 0 && *aspect <= 10000)) return ctx.invalid("`aspect` must be above 0 and at most 10000");
  if (!start && !end && !angle && !aspect && !focal)
    return ctx.invalid("give at least one of `start`, `end`, `angle`, `aspect` and `focal`");
  if (auto e = check_item(ctx, index, kind)) return *e;

  // Every target must already hold a linear or radial gradient.
  const auto active = ctx.doc().active_item;
  // Every selected object is checked before anything is edited, so one unfit object fails the
  // command with nothing changed.
  for (doc::NodeId id : ctx.doc().selection->objects) {
    const doc::Node* n = ctx.doc().doc->find(id);
    // Ids with no node are skipped.
    if (!n) continue;
    const std::string whose = std::string("the ") + kind_word(kind) + " of object " + std::to_string(id);
    std::optional<std::size_t> i;
    if (n->appearance) i = find_item(*n->appearance, kind, index, active);
    const GradientPaint* g = i ? item_paint(n->appearance->items[*i]).gradient() : nullptr;
    if (!g) return fail(whose + " is not a gradient (paint.editGradient gives it one)");
    if (g->gradient.kind == GradientKind::Freeform)
      return fail(whose + " is a freeform gradient, which has no vector (paint.freeform.setPoint moves its points)");
    if ((aspect || focal) && g->gradient.kind != GradientKind::Radial)
      return fail(whose + " is a linear gradient: `aspect` and `focal` are for radial ones");
  }

  // `create` is false, and the loop above proved each target item holds a linear or radial
  // gradient, so `std::get` finds one.
  return paint_selected(ctx, kind, index, false, [&](Paint& target, const doc::Node&) -> Status {
    auto& g = std::get<GradientPaint>(target.v);
    doc::GradientGeom& geom = g.geom;
    const bool radial = g.gradient.kind == GradientKind::Radial;
    if (start) geom.start = *start;
    if (end) geom.end = *end;
    if (angle) {
      // Linear vectors turn about their middle, radial ones about their centre.
      const double dx = geom.end.x - geom.start.x, dy = geom.end.y - geom.start.y;
      // The vector keeps its length through the turn. Only its direction comes from `angle`.
      const double len = std::hypot(dx, dy), rad = *angle * std::numbers::pi / 180;
      // The sine is negated for screen y. An angle of 90 gives dir (0,-1), pointing up.
      const doc::Point dir{std::cos(rad), -std::sin(rad)};
      if (radial) {
        geom.end = {geom.start.x + dir.x * len, geom.start.y + dir.y * len};
      } else {
        const doc::Point mid{geom.start.x + dx / 2, geom.start.y + dy / 2};
        // For start (0,0), end (100,0) and angle 90: mid is (50,0), start becomes (50,50) and end
        // becomes (50,-50).
        geom.start = {mid.x - dir.x * len / 2, mid.y - dir.y * len / 2};
        geom.end = {mid.x + dir.x * len / 2, mid.y + dir.y * len / 2};
      }
      // The stored angle is normalized, so 450 is kept as 90.
      geom.angle = normal_angle(*angle);
    } else if (start || end) {
      // Without `angle`, moved endpoints set the angle. Giving only `aspect` or `focal` leaves it
      // unchanged.
      geom.angle = vector_angle(geom.start, geom.end);
    }
    if (aspect) geom.aspect = *aspect;
    if (focal) geom.focal = *focal;
    return ok();
  });
}

Result<Json> paint_last_gradient(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const ItemKind kind = read_target(ctx, p);
  if (p.error()) return *p.error();
  // Filled by `remember_paint` whenever a paint with a gradient is remembered.
  if (!ctx.session.paint.last_gradient) return fail("no gradient has been used yet");
  // `last_gradient` is only set to paints holding a gradient, so the dereference finds one.
  const GradientPaint last = *ctx.session.paint.last_gradient->gradient();
  // No item index is taken. `apply_gradient` refits the gradient to each object and refuses
  // freeform on strokes.
  return paint_selected(ctx, kind, std::nullopt, true,
                        [&](Paint& target, const doc::Node& n) { return apply_gradient(target, last, n, kind); });
}

}  // namespace

// The command names under which the three handlers above are dispatched.
void register_paint_gradient() {
  register_command("paint.editGradient", {paint_edit_gradient});
  register_command("paint.setGradientGeom", {paint_set_gradient_geom});
  register_command("paint.lastGradient", {paint_last_gradient});
}

}  // namespace pellix::engine
