// The selections made by a rule: Select by Color, Select › Same and Select › Object. Each walks
// the selectable objects and takes those the rule holds for; the result replaces the selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include "doc/color_convert.h"
#include "doc/color_input.h"
#include "doc/paint_report.h"
#include "engine/commands/select/common.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {

using doc::Node;
using doc::NodeType;

namespace {

using Rule = std::function<bool(const Node&)>;

Json select_where(Context& ctx, const Json& params, const Rule& rule) {
  OpenDocument& rec = ctx.doc();
  std::vector<NodeId> out;
  visit_candidates(*rec.doc, select_scope(rec), [&](const Node& n) {
    if (rule(n)) out.push_back(n.id);
  });
  return select_by_rule(ctx, params, std::move(out));
}

const doc::Appearance& appearance_of(const Node& n) {
  static const doc::Appearance empty;
  return n.appearance ? *n.appearance : empty;
}

// The first selected object, compared as its compound path when it is a member of one.
Result<const Node*> first_selected(Context& ctx) {
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  for (NodeId id : rec.selection->objects)
    if (d.find(id)) return d.find(compared_object(d, id, select_scope(rec)));
  return fail("nothing selected");
}

// A paint as Select Same compares it: as reports show it, and, for a global or spot colour, the
// swatch it is a tint of and the tint (percent).
struct ColorKey {
  Json shown;
  std::optional<std::string> base;
  double tint = 100;
};

ColorKey color_key(const doc::Paint* p, const std::vector<doc::Swatch>& swatches) {
  if (!p) return {"none", std::nullopt, 100};
  const doc::SolidPaint* s = p->solid();
  if (!s) return {doc::paint_report(*p), std::nullopt, 100};
  ColorKey k{doc::color_hex(doc::resolve_color(s->color, s->swatch, s->tint, swatches)), std::nullopt, 100};
  // A tint swatch stands for its base at its percentage, so links are followed to the colour
  // that is not itself a tint (a cycle in a damaged file ends at the depth limit).
  std::optional<std::string> link = s->swatch;
  double pct = s->tint.value_or(100);
  for (int depth = 0; link && depth < 8; ++depth) {
    const doc::Swatch* sw = doc::find_swatch(swatches, *link);
    const doc::SolidPaint* solid = sw && (sw->global || sw->spot) ? sw->paint.solid() : nullptr;
    if (!solid) break;
    k.base = sw->name;
    k.tint = pct;
    link = solid->swatch;
    pct = pct * solid->tint.value_or(100) / 100;
  }
  return k;
}

bool same_color(const ColorKey& a, const ColorKey& b, bool same_tint) {
  if (a.shown == b.shown) return true;
  return a.base && a.base == b.base && (!same_tint || std::abs(a.tint - b.tint) < 1e-6);
}

const doc::Paint* fill_paint(const Node& n) {
  const doc::FillLayer* f = appearance_of(n).top_fill();
  return f ? &f->paint : nullptr;
}

const doc::Paint* stroke_paint(const Node& n) {
  const doc::StrokeLayer* s = appearance_of(n).top_stroke();
  return s ? &s->paint : nullptr;
}

// The weight of the top stroke when it paints; none without one.
std::optional<double> stroke_weight(const Node& n) {
  const doc::StrokeLayer* s = appearance_of(n).top_stroke();
  if (!s || s->paint.none()) return std::nullopt;
  return s->width;
}

bool same_number(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-9);
}

bool tint_rule(Context& ctx) {
  const bool on = ctx.session.preferences.flag("selectSameTintPercent");
  ctx.env["selectSameTintPercent"] = on;
  return on;
}

// Select › Same by fill colour, stroke colour or both.
Result<Json> same_colors(Context& ctx, const Json& j, bool fill, bool stroke) {
  auto ref = first_selected(ctx);
  if (!ref) return ref.error();
  const bool same_tint = tint_rule(ctx);
  const auto& swatches = *ctx.doc().doc->swatches;
  const ColorKey f = color_key(fill_paint(**ref), swatches), s = color_key(stroke_paint(**ref), swatches);
  return select_where(ctx, j, [&](const Node& n) {
    return (!fill || same_color(color_key(fill_paint(n), swatches), f, same_tint)) &&
           (!stroke || same_color(color_key(stroke_paint(n), swatches), s, same_tint));
  });
}

// Select › Same by a value of the first selected object.
template <class Key>
Result<Json> same_by(Context& ctx, const Json& j, Key key) {
  auto ref = first_selected(ctx);
  if (!ref) return ref.error();
  const auto want = key(**ref);
  return select_where(ctx, j, [&](const Node& n) { return key(n) == want; });
}

Result<Json> same_stroke_weight(Context& ctx, const Json& j) {
  auto ref = first_selected(ctx);
  if (!ref) return ref.error();
  const auto want = stroke_weight(**ref);
  return select_where(ctx, j, [&](const Node& n) { return same_number(stroke_weight(n), want); });
}

Result<Json> same_appearance(Context& ctx, const Json& j) {
  auto ref = first_selected(ctx);
  if (!ref) return ref.error();
  const Node& r = **ref;
  return select_where(ctx, j, [&](const Node& n) {
    return appearance_of(n) == appearance_of(r) && n.opacity == r.opacity && n.blend == r.blend;
  });
}

bool has_effect(const doc::Appearance& a, const doc::Effect& e) {
  return std::any_of(a.effects.begin(), a.effects.end(),
                     [&](const doc::Effect& x) { return x.id == e.id && x.params == e.params; });
}

// One attribute of the first selected object's appearance: the fill or stroke item `item` (by
// default the Appearance panel's active item), else its first effect, else its top fill. Objects
// share a fill by its colour, a stroke by its colour and weight, an effect by its id and settings.
Result<Json> same_appearance_attribute(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const auto item = p.index("item");
  if (p.error()) return *p.error();
  auto ref = first_selected(ctx);
  if (!ref) return ref.error();
  const doc::Appearance& a = appearance_of(**ref);
  if (item && *item >= a.items.size())
    return ctx.invalid("`item` " + std::to_string(*item) + " is not an appearance item of object " +
                       std::to_string((*ref)->id) + " (it has " + std::to_string(a.items.size()) + ")");
  const bool same_tint = tint_rule(ctx);
  const auto& swatches = *ctx.doc().doc->swatches;
  const std::optional<std::uint64_t> index = item ? item : ctx.doc().active_item;
  const doc::AppearanceItem* attr = index && *index < a.items.size() ? &a.items[*index] : nullptr;
  if (!attr && !a.effects.empty()) {
    const doc::Effect effect = a.effects.front();
    return select_where(ctx, j, [&](const Node& n) { return has_effect(appearance_of(n), effect); });
  }
  for (auto it = a.items.rbegin(); !attr && it != a.items.rend(); ++it)
    if (std::holds_alternative<doc::FillLayer>(*it)) attr = &*it;
  if (!attr)  // nothing to share but having no appearance at all
    return select_where(ctx, j, [&](const Node& n) { return appearance_of(n).empty(); });
  if (const auto* fill = std::get_if<doc::FillLayer>(attr)) {
    const ColorKey want = color_key(&fill->paint, swatches);
    return select_where(ctx, j, [&](const Node& n) {
      for (const auto& i : appearance_of(n).items)
        if (const auto* f = std::get_if<doc::FillLayer>(&i); f && same_color(color_key(&f->paint, swatches), want, same_tint))
          return true;
      return false;
    });
  }
  const auto& stroke = std::get<doc::StrokeLayer>(*attr);
  const ColorKey want = color_key(&stroke.paint, swatches);
  return select_where(ctx, j, [&](const Node& n) {
    for (const auto& i : appearance_of(n).items)
      if (const auto* s = std::get_if<doc::StrokeLayer>(&i);
          s && same_number(s->width, stroke.width) && same_color(color_key(&s->paint, swatches), want, same_tint))
        return true;
    return false;
  });
}

std::optional<std::string> graphic_style_of(const Node& n) {
  const Json* s = n.ext_field("graphic_style");
  return s && s->is_string() ? std::optional<std::string>(s->get<std::string>()) : std::nullopt;
}

// Paths compare by their live shape kind (rounded or not, a rectangle is a rectangle); a path
// without one matches the others without one; other objects match their own kind.
int shape_kind(const Node& n) {
  if (n.type != NodeType::Path) return 100 + static_cast<int>(n.type);
  return n.live ? static_cast<int>(n.live->shape) : -1;
}

Result<Json> select_color(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool cmyk = ctx.doc().doc->color_mode == "Cmyk";
  std::optional<std::string> want[2];
  const char* keys[2] = {"fill", "stroke"};
  for (int i = 0; i < 2; ++i)
    if (const Json* v = p.get(keys[i])) {
      auto c = doc::color_from_input(*v, keys[i], cmyk, true);
      if (!c) return ctx.invalid(c.error().message);
      want[i] = doc::color_hex(*c);
    }
  if (!want[0] && !want[1]) return ctx.invalid("give `fill`, `stroke` or both");
  const auto& swatches = *ctx.doc().doc->swatches;
  auto reads_as = [&](const doc::Paint* paint, const std::optional<std::string>& hex) {
    if (!hex) return true;
    const doc::SolidPaint* s = paint ? paint->solid() : nullptr;
    return s && doc::color_hex(doc::resolve_color(s->color, s->swatch, s->tint, swatches)) == *hex;
  };
  return select_where(ctx, j, [&](const Node& n) {
    return reads_as(fill_paint(n), want[0]) && reads_as(stroke_paint(n), want[1]);
  });
}

// A rule on path geometry: a compound path is found through any of its members.
Result<Json> select_paths(Context& ctx, const Json& j, const Rule& holds) {
  return select_where(ctx, j, [&](const Node& n) {
    if (n.type == NodeType::Path) return holds(n);
    if (n.type != NodeType::Compound) return false;
    return std::any_of(n.children.begin(), n.children.end(),
                       [&](const doc::NodePtr& m) { return m->type == NodeType::Path && holds(*m); });
  });
}

Result<Json> all_on_same_layers(Context& ctx, const Json& j) {
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  std::unordered_set<NodeId> layers;
  for (NodeId id : rec.selection->objects) {
    const Node* n = d.find(id);
    if (!n) continue;
    if (n->type == NodeType::Layer) {
      layers.insert(id);
      continue;
    }
    auto ancestors = d.ancestry(id);
    for (auto it = ancestors->rbegin(); it != ancestors->rend(); ++it)
      if (d.find(*it)->type == NodeType::Layer) {
        layers.insert(*it);
        break;
      }
  }
  std::vector<NodeId> out;
  for (NodeId id : selectable_objects(d, select_scope(rec))) {
    auto ancestors = d.ancestry(id);
    if (std::any_of(ancestors->begin(), ancestors->end(), [&](NodeId a) { return layers.count(a) > 0; }))
      out.push_back(id);
  }
  return select_by_rule(ctx, j, std::move(out));
}

std::size_t anchor_count(const doc::PathData& path) {
  std::size_t n = 0;
  for (const auto& sp : path.subpaths) n += sp.anchors.size();
  return n;
}

// ---- the Magic Wand

// A paint as the Magic Wand measures it: a solid colour in display RGB on a 0..255 scale.
std::optional<std::array<double, 3>> display_rgb(const doc::Paint* p, const std::vector<doc::Swatch>& swatches) {
  const doc::SolidPaint* s = p ? p->solid() : nullptr;
  if (!s) return std::nullopt;
  const doc::Color c = doc::convert(doc::resolve_color(s->color, s->swatch, s->tint, swatches), doc::ColorModel::Rgb);
  return std::array<double, 3>{c.v[0] * 255.0, c.v[1] * 255.0, c.v[2] * 255.0};
}

// Solid colours within `tolerance` of each other; any other paints (none, gradients, patterns,
// a missing fill or stroke counting as none) must be equal.
bool similar_paint(const doc::Paint* a, const doc::Paint* b, double tolerance, const std::vector<doc::Swatch>& swatches) {
  const auto ra = display_rgb(a, swatches), rb = display_rgb(b, swatches);
  if (ra && rb) {
    const double dr = (*ra)[0] - (*rb)[0], dg = (*ra)[1] - (*rb)[1], db = (*ra)[2] - (*rb)[2];
    return std::sqrt(dr * dr + dg * dg + db * db) <= tolerance + 1e-9;
  }
  const doc::Paint none;
  return (a ? *a : none) == (b ? *b : none);
}

Result<Json> select_magic_wand(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  const std::string mode = p.choice("mode", {"set", "add", "subtract"}, "set");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  const SelectScope scope = select_scope(rec);
  const Node& ref = *d.find(compared_object(d, *id, scope));
  const MagicWandSettings& m = ctx.session.magic_wand;
  const auto& swatches = *d.swatches;
  auto similar = [&](const Node& n) {
    if (m.fill_color && !similar_paint(fill_paint(n), fill_paint(ref), m.fill_tolerance, swatches)) return false;
    if (m.stroke_color && !similar_paint(stroke_paint(n), stroke_paint(ref), m.stroke_tolerance, swatches)) return false;
    if (m.stroke_weight &&
        std::abs(stroke_weight(n).value_or(0) - stroke_weight(ref).value_or(0)) > m.weight_tolerance + 1e-9)
      return false;
    if (m.opacity && std::abs(n.opacity - ref.opacity) * 100 > m.opacity_tolerance + 1e-6) return false;
    if (m.blending_mode && n.blend != ref.blend) return false;
    return true;
  };
  std::vector<NodeId> found;
  visit_candidates(d, scope, [&](const Node& n) {
    if (similar(n)) found.push_back(n.id);
  });
  if (mode == "set") return select_by_rule(ctx, j, std::move(found));
  std::vector<NodeId> out;
  const std::unordered_set<NodeId> hit(found.begin(), found.end());
  std::unordered_set<NodeId> kept;
  for (NodeId s : rec.selection->objects)
    if (mode == "add" || !hit.count(s)) {
      out.push_back(s);
      kept.insert(s);
    }
  if (mode == "add")
    for (NodeId f : found)
      if (!kept.count(f)) out.push_back(f);
  return select_by_rule(ctx, j, std::move(out));
}

}  // namespace

void register_select_rules() {
  register_command("select.magicWand", {select_magic_wand});
  register_command("select.color", {select_color});
  register_command("select.same.fillColor", {[](Context& ctx, const Json& j) { return same_colors(ctx, j, true, false); }});
  register_command("select.same.strokeColor", {[](Context& ctx, const Json& j) { return same_colors(ctx, j, false, true); }});
  register_command("select.same.fillAndStroke", {[](Context& ctx, const Json& j) { return same_colors(ctx, j, true, true); }});
  register_command("select.same.strokeWeight", {same_stroke_weight});
  register_command("select.same.opacity", {[](Context& ctx, const Json& j) {
                     return same_by(ctx, j, [](const Node& n) { return n.opacity; });
                   }});
  register_command("select.same.blendingMode", {[](Context& ctx, const Json& j) {
                     return same_by(ctx, j, [](const Node& n) { return n.blend; });
                   }});
  register_command("select.same.appearance", {same_appearance});
  register_command("select.same.appearanceAttribute", {same_appearance_attribute});
  register_command("select.same.graphicStyle", {[](Context& ctx, const Json& j) { return same_by(ctx, j, graphic_style_of); }});
  register_command("select.same.shapeType", {[](Context& ctx, const Json& j) { return same_by(ctx, j, shape_kind); }});
  register_command("select.object.allOnSameLayers", {all_on_same_layers});
  register_command("select.object.clippingMasks", {[](Context& ctx, const Json& j) {
                     return select_paths(ctx, j, [](const Node& n) { return n.clipping; });
                   }});
  register_command("select.object.strayPoints", {[](Context& ctx, const Json& j) {
                     return select_paths(ctx, j, [](const Node& n) { return anchor_count(n.path) == 1; });
                   }});
  register_command("select.object.openPaths", {[](Context& ctx, const Json& j) {
                     return select_paths(ctx, j, [](const Node& n) {
                       return n.path.subpaths.empty() ||
                              std::any_of(n.path.subpaths.begin(), n.path.subpaths.end(),
                                          [](const doc::SubPath& sp) { return !sp.closed; });
                     });
                   }});
}

}  // namespace pellix::engine
