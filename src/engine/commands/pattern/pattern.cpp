// The pattern family: pattern definitions and the transforms of pattern paints.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "doc/pattern_def.h"
#include "doc/unique_name.h"
#include "engine/commands/object/node_transform.h"
#include "engine/commands/swatch/paint.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Affine;
using doc::Document;
using doc::Node;
using doc::Paint;
using doc::PatternDef;

// Wraps a pattern name in double quotes for error messages.
std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }
// The "not found" error that every command here returns for an unknown pattern name, pointing the
// caller at pattern.list.
Error no_pattern(std::string_view name) { return fail("no pattern " + in_quotes(name) + " (see pattern.list)"); }

// A linear scan that returns the position of the first definition with exactly this name, or
// nullopt when none has it.
std::optional<std::size_t> index_of(const std::vector<PatternDef>& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return i;
  return std::nullopt;
}

// The pattern open in pattern editing mode, if any.
std::optional<std::string> edited_pattern(const Document& d) {
  // Reads the document field "pattern_edit". Only an object holding a string "pattern" counts; a
  // missing field, a non-object or a non-string name all mean that no pattern is being edited.
  const Json* it = d.fields.find("pattern_edit");
  if (!it || !it->is_object()) return std::nullopt;
  auto name = it->find("pattern");
  if (name == it->end() || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

// True when any item of the appearance paints with this pattern. The visitor reads the `paint`
// member of whichever item type is held, so every item alternative must have one.
bool uses(const doc::Appearance& a, std::string_view pattern) {
  for (const auto& item : a.items) {
    const Paint& paint = std::visit([](const auto& l) -> const Paint& { return l.paint; }, item);
    if (paint.pattern() && paint.pattern()->pattern == pattern) return true;
  }
  return false;
}

// Reports the options under the same keys that pattern.options accepts (except `newName`), plus
// the tile as [x, y, width, height]. The tile type's name comes from kTileTypeNames, indexed by
// the enum value.
Json options_of(const PatternDef& p) {
  Json o = Json::object();
  o["tileType"] = std::string(doc::kTileTypeNames[static_cast<int>(p.tile_type)]);
  o["brickOffset"] = p.brick_offset;
  o["hOverlap"] = p.right_in_front ? "rightInFront" : "leftInFront";
  o["vOverlap"] = p.bottom_in_front ? "bottomInFront" : "topInFront";
  o["sizeTileToArt"] = p.size_tile_to_art;
  o["hSpacing"] = p.h_spacing;
  o["vSpacing"] = p.v_spacing;
  o["copies"] = p.copies;
  o["dimCopies"] = p.dim_copies;
  o["showTileEdge"] = p.show_tile_edge;
  o["showSwatchBounds"] = p.show_swatch_bounds;
  o["tile"] = Json::array({p.x, p.y, p.width, p.height});
  return o;
}

// Sized to its art, the tile is the art's bounds with the spacing added, half on each side.
std::optional<Error> fit_tile(Context& ctx, PatternDef& p) {
  // Bounds of the art nodes are united, and nodes without bounds are skipped. When no art has
  // bounds, the tile is left unchanged and no error is returned. Example: art at x0 10, y0 20, 100
  // wide and 50 high, with hSpacing 10 and vSpacing -4, gives width 110, height 46, x 5, y 22.
  std::optional<geom::Rect> bounds;
  for (const doc::NodePtr& n : p.art)
    if (auto b = node_bounds(*n)) bounds = bounds ? bounds->united(*b) : *b;
  if (!bounds) return std::nullopt;
  const double w = bounds->width() + p.h_spacing, h = bounds->height() + p.v_spacing;
  // Written as a negation so that a NaN width or height is also rejected; negative spacing may
  // shrink the tile but must not empty it.
  if (!(w > 0 && h > 0)) return ctx.invalid("`hSpacing` and `vSpacing` must leave the tile a positive size");
  p.x = bounds->x0 - p.h_spacing / 2;
  p.y = bounds->y0 - p.v_spacing / 2;
  p.width = w;
  p.height = h;
  return std::nullopt;
}

// With no option given this only reports a pattern's options. Otherwise it edits a copy of the
// definition and commits only when the copy differs.
Result<Json> pattern_options(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Document& cur = *ctx.doc().doc;
  std::string name = p.text("name");
  if (p.error()) return *p.error();
  // Without `name`, the pattern open in pattern editing mode is the one meant.
  if (!p.has("name")) {
    auto edited = edited_pattern(cur);
    if (!edited) return ctx.invalid("`name` is required: no pattern is being edited");
    name = *edited;
  }
  auto i = index_of(*cur.patterns, name);
  if (!i) return no_pattern(name);
  PatternDef def = (*cur.patterns)[*i];
  static const char* const kOptions[] = {"newName", "tileType", "brickOffset", "hOverlap", "vOverlap", "sizeTileToArt",
                                         "hSpacing", "vSpacing", "copies", "dimCopies", "showTileEdge", "showSwatchBounds"};
  // Any one listed key switches from reporting to editing; with none of them, nothing is changed
  // or committed.
  if (std::none_of(std::begin(kOptions), std::end(kOptions), [&](const char* k) { return p.has(k); }))
    return Json::object({{"name", def.name}, {"options", options_of(def)}});
  if (p.has("tileType")) {
    const std::vector<std::string> types(doc::kTileTypeNames.begin(), doc::kTileTypeNames.end());
    const std::string t = p.choice("tileType", types, "grid");
    // Maps the chosen name back to the enum through its position in kTileTypeNames.
    for (std::size_t k = 0; k < types.size(); ++k)
      if (types[k] == t) def.tile_type = static_cast<doc::TileType>(k);
  }
  if (p.has("brickOffset")) def.brick_offset = p.number_in("brickOffset", 0.5, 0, 1);
  if (p.has("hOverlap"))
    def.right_in_front = p.choice("hOverlap", {"leftInFront", "rightInFront"}, "leftInFront") == "rightInFront";
  if (p.has("vOverlap"))
    def.bottom_in_front = p.choice("vOverlap", {"topInFront", "bottomInFront"}, "topInFront") == "bottomInFront";
  // Flags default to the current value, so an absent key keeps what the definition had.
  def.size_tile_to_art = p.flag("sizeTileToArt", def.size_tile_to_art);
  if (p.has("hSpacing")) def.h_spacing = p.length("hSpacing");
  if (p.has("vSpacing")) def.v_spacing = p.length("vSpacing");
  // A parse error from p.index is not checked here; it is caught by the shared p.error() check
  // below.
  if (auto copies = p.index("copies")) def.copies = *copies;
  if (p.has("dimCopies")) def.dim_copies = p.flag("dimCopies", false);
  def.show_tile_edge = p.flag("showTileEdge", def.show_tile_edge);
  def.show_swatch_bounds = p.flag("showSwatchBounds", def.show_swatch_bounds);
  std::optional<std::string> wanted;
  if (p.has("newName")) {
    wanted = p.text("newName");
    if (!p.error() && wanted->empty()) return ctx.invalid("`newName` must not be empty");
  }
  if (p.error()) return *p.error();
  // Runs after the spacing is applied, so new spacing counts, and it overwrites any tile rectangle
  // already set.
  if (def.size_tile_to_art)
    if (auto e = fit_tile(ctx, def)) return *e;
  // The clash test counts a name as taken only when it belongs to another definition, so this
  // pattern's own entry never blocks the rename.
  if (wanted && *wanted != name)
    def.name = doc::unique_name(*wanted, [&](std::string_view n) {
      auto at = index_of(*cur.patterns, n);
      return at && *at != *i;
    });

  Json out = Json::object({{"name", def.name}, {"options", options_of(def)}});
  // An edit that changes nothing returns the report without committing.
  if (def == (*cur.patterns)[*i]) return out;
  auto d = std::make_shared<Document>(cur);
  d->patterns.mut()[*i] = def;
  // A rename must follow through to every paint that names the pattern, to the swatches and to the
  // pattern-edit field; otherwise they would point at a name that no longer exists.
  if (def.name != name) {
    auto rename = [&](Paint& paint) {
      if (auto* pt = std::get_if<doc::PatternPaint>(&paint.v); pt && pt->pattern == name) pt->pattern = def.name;
    };
    edit_paints(*d, rename);
    // Each swatch is tested through the const view, and mut() is called only for the ones that use
    // the old name.
    for (std::size_t k = 0; k < d->swatches->size(); ++k)
      if (const auto* pt = (*d->swatches)[k].paint.pattern(); pt && pt->pattern == name) rename(d->swatches.mut()[k].paint);
    // Comparing the optional to a string is false when no pattern is being edited.
    if (edited_pattern(*d) == name) {
      Json edit = *d->fields.find("pattern_edit");
      edit["pattern"] = def.name;
      d->fields.set("pattern_edit", std::move(edit));
    }
  }
  ctx.commit(std::move(d));
  return out;
}

Result<Json> pattern_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  const Document& cur = *ctx.doc().doc;
  auto i = index_of(*cur.patterns, name);
  if (!i) return no_pattern(name);
  // Deletion is refused while the pattern is open for editing, since the editing field would then
  // name a missing pattern.
  if (edited_pattern(cur) == name)
    return fail("the pattern " + in_quotes(name) + " is being edited: finish editing it first");
  // Gathered from the document before the change, so `ids` reports the objects whose appearance
  // used the pattern.
  Json ids = Json::array();
  cur.visit([&](const Node& n, const std::vector<NodeId>&) {
    if (n.appearance && uses(*n.appearance, name)) ids.push_back(n.id);
  });
  auto d = std::make_shared<Document>(cur);
  auto& patterns = d->patterns.mut();
  patterns.erase(patterns.begin() + static_cast<std::ptrdiff_t>(*i));
  auto painted = [&](const Paint& paint) { return paint.pattern() && paint.pattern()->pattern == name; };
  // Every paint that names the deleted pattern becomes a default Paint.
  edit_paints(*d, [&](Paint& paint) {
    if (painted(paint)) paint = Paint{};
  });
  // A pattern's swatch is the pattern: it goes with it.
  auto swatch = [&](const doc::Swatch& s) { return painted(s.paint); };
  // The any_of check means mut() is called only when some swatch actually has to go.
  if (std::any_of(d->swatches->begin(), d->swatches->end(), swatch)) std::erase_if(d->swatches.mut(), swatch);
  ctx.commit(std::move(d));
  return Json::object({{"deleted", name}, {"ids", std::move(ids)}});
}

Result<Json> pattern_list(Context& ctx, const Json&) {
  Json rows = Json::array();
  for (const PatternDef& p : *ctx.doc().doc->patterns)
    rows.push_back({{"name", p.name},
                    {"tileType", std::string(doc::kTileTypeNames[static_cast<int>(p.tile_type)])},
                    {"tile", Json::array({p.x, p.y, p.width, p.height})}});
  return Json::object({{"patterns", std::move(rows)}});
}

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

// Applies one matrix to the pattern paints of each selected object. The matrix is either given
// directly or built from an offset, a turn and a scale about the object's centre.
Result<Json> pattern_transform(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool reset = p.flag("reset", false);
  // Presence is recorded separately because the defaults (0 offset, 0°, 100%) look the same as
  // given values.
  const bool moved = p.has("dx") || p.has("dy"), turned = p.has("angle"), scaled = p.has("scale");
  const double dx = p.length("dx", 0.0), dy = p.length("dy", 0.0);
  const double angle = p.number("angle", 0);
  const double scale = p.number("scale", 100);
  if (p.error()) return *p.error();
  std::optional<Affine> matrix;
  // `matrix` excludes the other four keys, but `reset` may go with either form.
  if (const Json* mj = p.get("matrix")) {
    matrix = doc::affine_from_json(*mj);
    if (!matrix || !finite(*matrix)) return ctx.invalid("`matrix` must be six finite numbers [a, b, c, d, e, f]");
    if (moved || turned || scaled) return ctx.invalid("give either `matrix` or `dx`, `dy`, `angle` and `scale`, not both");
  }
  // `reset` alone is allowed: with angle 0 and scale 100 the built matrix is the identity, so each
  // pattern transform simply becomes the identity.
  if (!matrix && !moved && !turned && !scaled && !reset)
    return ctx.invalid("give `matrix`, `dx`, `dy`, `angle`, `scale` or `reset`");
  // Scale is a percentage; 0 would collapse the pattern, and negative values mirror it.
  if (scale == 0) return ctx.invalid("`scale` must not be 0");

  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<Document>(*rec.doc);
  const auto& selected = rec.selection->objects;
  Json ids = Json::array();
  for (NodeId id : selected) {
    const doc::NodePtr n = d->find_ptr(id);
    if (!n) continue;
    // A selected group's patterns already include its members'.
    const auto anc = d->ancestry(id);
    if (std::any_of(anc->begin(), anc->end(), [&](NodeId a) { return std::find(selected.begin(), selected.end(), a) != selected.end(); }))
      continue;
    Affine m;
    if (matrix) {
      m = *matrix;
    } else {
      // Rotation and scale about the object's centre, counter-clockwise on screen (y runs down).
      doc::Point c{0, 0};
      // The centre of the object's bounds, or the origin when it has none.
      if (auto b = node_bounds(*n)) c = {(b->x0 + b->x1) / 2, (b->y0 + b->y1) / 2};
      const double r = angle * std::numbers::pi / 180.0, k = scale / 100.0;
      // Example: angle 0 and scale 50 give k 0.5, a pure halving; angle 90 and scale 100 give cos
      // 0 and sin 1.
      const Affine turn{std::cos(r) * k, -std::sin(r) * k, std::sin(r) * k, std::cos(r) * k, 0, 0};
      // The shift by minus the centre and back keeps the centre fixed under the turn and scale,
      // and dx and dy are added to the shift back.
      m = compose(translation(c.x + dx, c.y + dy), compose(turn, translation(-c.x, -c.y)));
    }
    doc::NodePtr out = edit_paints(n, [&](Paint& paint) {
      // The new transform is m applied on top of the old one; with `reset`, it is applied on top
      // of the identity instead, dropping earlier transforms.
      if (auto* pt = std::get_if<doc::PatternPaint>(&paint.v)) pt->xf = compose(m, reset ? Affine{} : pt->xf);
    });
    // An unchanged pointer is taken to mean that the object has no pattern paint, so it is neither
    // replaced nor reported.
    if (out == n) continue;
    if (auto st = d->replace(id, std::move(out)); !st) return st.error();
    ids.push_back(id);
  }
  // No commit when no object changed.
  if (!ids.empty()) ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

}  // namespace

void register_pattern_pattern() {
  register_command("pattern.options", {pattern_options});
  register_command("pattern.delete", {pattern_delete});
  register_command("pattern.list", {pattern_list});
  register_command("pattern.transform", {pattern_transform});
}

}  // namespace pellix::engine
