// document.setUnits, document.switchUnits, document.rulerOrigin, document.setRulerOrigin,
// document.resetRulerOrigin, document.setup, document.rasterEffectsSettings (document.info and
// file.info are in document_info.cpp, file.documentColorMode in color_mode.cpp, the new-document
// presets in new_document.cpp)
#include "doc/units.h"
#include "engine/commands/artboard/record.h"
#include "engine/commands/document/settings.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

// A Params error, such as a missing `units`, is returned before the name is resolved.
// doc::unit_name gives the name that is stored.
Result<std::string> read_units(Params& p) {
  std::string given = p.required_text("units");
  if (p.error()) return *p.error();
  auto units = doc::unit_name(given);
  if (!units) return fail("unknown units `" + given + "`");
  return *units;
}

Result<Json> set_units(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto units = read_units(p);
  if (!units) return units.error();
  // Returns the same reply without committing when the units already match.
  if (*units == ctx.doc().doc->units) return Json::object({{"units", *units}});
  // Commits a changed copy and does not edit the current document in place.
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  d->units = *units;
  ctx.commit(std::move(d));
  return Json::object({{"units", *units}});
}

// Always commits, moving to whatever doc::next_units gives after the current units.
Result<Json> switch_units(Context& ctx, const Json&) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  d->units = doc::next_units(d->units);
  Json out = Json::object({{"units", d->units}});
  ctx.commit(std::move(d));
  return out;
}

// Whose zero point a ruler command means: `artboard`'s; without it the global one with global
// rulers, else the first artboard's (the engine keeps no active artboard).
std::optional<std::size_t> origin_board(Params& p, const doc::Document& d) {
  if (p.has("artboard")) return read_artboard_index(p, d, "artboard");
  if (d.rulers == "artboard" && !d.artboards.empty()) return 0;
  return std::nullopt;
}

// The artboard's corner plus its stored origin offset, taken as (0,0) when none is stored.
doc::Point board_origin(const doc::Document& d, std::size_t i) {
  const doc::Artboard& a = d.artboards[i];
  doc::Point off = artboard_origin_offset(d, a).value_or(doc::Point{});
  return {a.x + off.x, a.y + off.y};
}

Result<Json> ruler_origin(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& d = *ctx.doc().doc;
  auto board = origin_board(p, d);
  if (p.error()) return *p.error();
  doc::Point o = board ? board_origin(d, *board) : d.ruler_origin;
  return Json::object({{"x", o.x}, {"y", o.y}});
}

// For an artboard, the point is stored as an offset from the artboard's corner. With an artboard
// at (100,50), x=100 and y=50 give (0,0), which clears the offset.
Result<Json> set_ruler_origin(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double x = p.length("x"), y = p.length("y");
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto board = origin_board(p, *d);
  if (p.error()) return *p.error();
  if (board) {
    const doc::Artboard& a = d->artboards[*board];
    const doc::Point off{x - a.x, y - a.y};
    set_artboard_origin_offset(*d, a.id, off == doc::Point{} ? std::nullopt : std::optional<doc::Point>(off));
  } else {
    d->ruler_origin = {x, y};
  }
  ctx.commit(std::move(d));
  return Json::object();
}

// An artboard loses its offset. The global origin moves to the first artboard's corner, or to
// (0,0) when there are no artboards.
Result<Json> reset_ruler_origin(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto board = origin_board(p, *d);
  if (p.error()) return *p.error();
  if (board) set_artboard_origin_offset(*d, d->artboards[*board].id, std::nullopt);
  else d->ruler_origin = d->artboards.empty() ? doc::Point{} : doc::Point{d->artboards[0].x, d->artboards[0].y};
  ctx.commit(std::move(d));
  return Json::object();
}

// Units are validated first, and then every setup parameter is applied to the full values. Any
// error returns before the copy is made. The reply lists the units and every setup value, and a
// commit happens only when the units or fields changed.
Result<Json> document_setup(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  std::string units = cur.units;
  if (p.has("units")) {
    auto u = read_units(p);
    if (!u) return u.error();
    units = *u;
  }
  Json values = setup_values(cur);
  read_setup_params(p, values);
  if (p.error()) return *p.error();
  auto d = std::make_shared<doc::Document>(cur);
  d->units = units;
  store_setup(*d, values);
  Json out = Json::object({{"units", units}});
  out.update(values);
  if (d->units != cur.units || !(d->fields == cur.fields)) ctx.commit(std::move(d));
  return out;
}

// Follows the same read, check, store and compare pattern as document_setup. The reply includes
// the resolution, which is kept on the document rather than in the record.
Result<Json> raster_effects_settings(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  Json values = raster_values(cur);
  read_raster_params(p, cur, values);
  if (p.error()) return *p.error();
  auto d = std::make_shared<doc::Document>(cur);
  store_raster(*d, values);
  if (d->raster_effects_ppi != cur.raster_effects_ppi || !(d->fields == cur.fields)) ctx.commit(std::move(d));
  return values;
}

}  // namespace

void register_document_setup() {
  register_command("document.setUnits", {set_units});
  register_command("document.switchUnits", {switch_units});
  register_command("document.rulerOrigin", {ruler_origin});
  register_command("document.setRulerOrigin", {set_ruler_origin});
  register_command("document.resetRulerOrigin", {reset_ruler_origin});
  register_command("document.setup", {document_setup});
  register_command("document.rasterEffectsSettings", {raster_effects_settings});
}

}  // namespace pellix::engine
