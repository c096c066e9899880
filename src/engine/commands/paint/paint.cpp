// The paint family: fill and stroke paints of the selected objects, the Tools panel's fill and
// stroke proxies, and the colour commands of the Color panel.
#include <algorithm>
#include <functional>
#include <optional>

#include "doc/color_convert.h"
#include "doc/paint_report.h"
#include "doc/swatch.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/paint/target.h"
#include "engine/commands/swatch/paint.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Appearance;
using doc::FillLayer;
using doc::Paint;
using doc::StrokeLayer;

// The paint of `color`, `swatch` (at `tint`) or `none` (exactly one of them); absent when
// `optional` and none is given.
Result<std::optional<Paint>> read_paint(Context& ctx, Params& p, bool optional) {
  // Every parameter is read before any is validated, so a parameter error is returned first.
  const bool none = p.flag("none", false);
  std::optional<std::string> swatch;
  if (p.has("swatch")) swatch = p.text("swatch");
  std::optional<double> tint;
  if (p.has("tint")) tint = p.number("tint");
  if (p.error()) return *p.error();
  const Json* c = p.get("color");
  // The bools count as 0 or 1, so the sum is how many forms were given. `color` together with
  // `none` makes 2 and is refused.
  if ((c != nullptr) + none + swatch.has_value() > 1)
    return ctx.invalid("give one of `color`, `swatch` and `none: true`");
  if (tint && !swatch) return ctx.invalid("`tint` goes with `swatch`");
  // The negated test also rejects NaN.
  if (tint && !(*tint >= 0 && *tint <= 100)) return ctx.invalid("`tint` must be from 0 to 100");
  // The default `Paint`, which `paint.none` also writes for no paint.
  if (none) return std::optional<Paint>(Paint{});
  if (swatch) {
    auto paint = swatch_paint(*ctx.doc().doc, *swatch, tint);
    if (!paint) return paint.error();
    return std::optional<Paint>(std::move(*paint));
  }
  if (!c) {
    // An absent paint in optional mode means leave the paint as it is. `setStroke` relies on this
    // when only `width` is given.
    if (optional) return std::optional<Paint>();
    return ctx.invalid("`color`, `swatch` or `none: true` is required");
  }
  auto col = read_color(ctx, p, "color");
  if (!col) return col.error();
  return std::optional<Paint>(doc::solid_paint(*col));
}

// Wraps a plain assignment so it fits the `Status`-returning `PaintFn` that `paint_selected`
// takes.
Status set_to(Paint& target, const Paint& p) {
  target = p;
  return ok();
}

// The current fill and stroke become those of the object, as after picking it up.
void remember_object(Session& s, const doc::Node& n) {
  // An empty appearance lets an object without one read as no fill and no stroke.
  const Appearance empty;
  const Appearance& a = n.appearance ? *n.appearance : empty;
  s.paint.fill = a.top_fill() ? a.top_fill()->paint : Paint{};
  s.paint.stroke = a.top_stroke() ? a.top_stroke()->paint : Paint{};
  // The remembered stroke width changes only when the object has a stroke to take it from.
  if (a.top_stroke()) s.paint.stroke_width = a.top_stroke()->width;
}

// Only the first selected object sets the session paints. A missing node leaves them unchanged.
void remember_first_selected(Context& ctx) {
  const auto& objects = ctx.doc().selection->objects;
  if (objects.empty()) return;
  if (const doc::Node* n = ctx.doc().doc->find(objects.front())) remember_object(ctx.session, *n);
}

Result<Json> paint_set_fill(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  if (p.error()) return *p.error();
  auto paint = read_paint(ctx, p, false);
  if (!paint) return paint.error();
  // With `create`, objects without a fill get one. Gradients not taken from a swatch keep the
  // vector they arrived with.
  return paint_selected(ctx, ItemKind::Fill, index, true, [&](Paint& target, const doc::Node& n) {
    target = **paint;
    // A gradient from a swatch fits each object it paints.
    if (auto* g = std::get_if<doc::GradientPaint>(&target.v); g && g->swatch) fit_gradient(*g, n);
    return ok();
  });
}

Result<Json> paint_set_stroke(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  std::optional<double> width;
  if (p.has("width")) width = p.length("width");
  if (p.error()) return *p.error();
  if (width && *width < 0) return ctx.invalid("`width` must not be negative");
  // The paint is required unless `width` is given, in which case the width alone may be changed.
  auto paint = read_paint(ctx, p, width.has_value());
  if (!paint) return paint.error();
  // The item index is checked before editing, because `target_item` below is assumed to yield a
  // stroke.
  if (auto e = check_item(ctx, index, ItemKind::Stroke)) return *e;
  // `edit_selected` is used directly, not `paint_selected`, because the width is set on the same
  // stroke in the same edit.
  auto r = edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      StrokeLayer* s = target_item<StrokeLayer>(a, index, ctx.doc().active_item);
      if (*paint) s->paint = **paint;
      if (width) s->width = *width;
    });
  });
  // The session is updated only after a successful edit, and only with what was given.
  if (r && *paint) remember_paint(ctx.session, ItemKind::Stroke, **paint);
  if (r && width) ctx.session.paint.stroke_width = *width;
  return r;
}

Result<Json> paint_none(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // Here the default target is the fill, not the Tools panel's active side that `read_target`
  // would use.
  const ItemKind kind = p.choice("target", {"fill", "stroke"}, "fill") == "fill" ? ItemKind::Fill : ItemKind::Stroke;
  auto index = p.index("item");
  if (p.error()) return *p.error();
  return paint_selected(ctx, kind, index, true, [](Paint& target, const doc::Node&) { return set_to(target, Paint{}); });
}

// A missing fill or stroke counts as no paint; the side that receives a paint is created.
Result<Json> paint_swap(Context& ctx, const Json&) {
  auto r = edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      FillLayer* f = top_item<FillLayer>(a);
      StrokeLayer* s = top_item<StrokeLayer>(a);
      const Paint fill = f ? f->paint : Paint{};
      const Paint stroke = s ? s->paint : Paint{};
      // Equal paints need no swap, and then no missing layer is created.
      if (fill == stroke) return;
      // A none stroke creates no fill where there was none. Take fill red with no stroke layer:
      // the fill becomes none and a stroke layer is created with red.
      if (!stroke.none() || f) target_item<FillLayer>(a, std::nullopt)->paint = stroke;
      if (!fill.none() || s) target_item<StrokeLayer>(a, std::nullopt)->paint = fill;
    });
  });
  // The session's current paints follow the first object, as they do when an object is picked up.
  if (r) remember_first_selected(ctx);
  return r;
}

Result<Json> paint_default(Context& ctx, const Json&) {
  auto r = edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      FillLayer f;
      f.paint = doc::solid_paint(doc::Color::rgb(1, 1, 1));
      // Every item of the appearance is replaced by just a white fill and the default stroke, so
      // any other fills, strokes or items are dropped.
      a.items = {f, default_stroke()};
      a.contents_index.reset();
    });
  });
  if (r) remember_first_selected(ctx);
  return r;
}

Result<Json> paint_toggle_active(Context& ctx, const Json&) {
  bool& stroke = ctx.session.paint.stroke_active;
  // Flips the side and returns the new one.
  stroke = !stroke;
  return Json{{"active", stroke ? "stroke" : "fill"}};
}

// What a proxy shows: the paint of the selected objects' fill or stroke ("mixed" when they
// differ), or the current paint for new art when nothing is selected.
Json proxy(Context& ctx, ItemKind kind) {
  const auto& objects = ctx.doc().selection->objects;
  // With nothing selected, the proxy shows the session's current paint for new art.
  if (objects.empty()) return doc::paint_report(kind == ItemKind::Fill ? ctx.session.paint.fill : ctx.session.paint.stroke);
  std::optional<Json> shown;
  for (doc::NodeId id : objects) {
    const doc::Node* n = ctx.doc().doc->find(id);
    if (!n) continue;
    std::optional<std::size_t> i;
    // No index is passed, so the panel's active item, if it is of the kind, wins over the top
    // item.
    if (n->appearance) i = find_item(*n->appearance, kind, std::nullopt, ctx.doc().active_item);
    Json r = i ? doc::paint_report(item_paint(n->appearance->items[*i])) : Json("none");
    // The first object whose report differs from the earlier ones makes the whole answer "mixed".
    if (shown && *shown != r) return "mixed";
    shown = std::move(r);
  }
  // When every id lacks a node, the answer is "none".
  return shown.value_or(Json("none"));
}

Result<Json> paint_proxies(Context& ctx, const Json&) {
  Json out = Json::object();
  out["fill"] = proxy(ctx, ItemKind::Fill);
  out["stroke"] = proxy(ctx, ItemKind::Stroke);
  out["active"] = ctx.session.paint.stroke_active ? "stroke" : "fill";
  return out;
}

Result<Json> paint_recent(Context& ctx, const Json&) {
  Json colors = Json::array();
  // The colours come in the order `remember_color` keeps them, newest first.
  for (const doc::Color& c : ctx.session.paint.recent) colors.push_back(doc::color_hex(c));
  return Json{{"colors", std::move(colors)}};
}

Result<Json> paint_last_color(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const ItemKind kind = read_target(ctx, p);
  if (p.error()) return *p.error();
  if (!ctx.session.paint.last_color) return fail("no colour has been used yet");
  const Paint last = *ctx.session.paint.last_color;
  // The last colour is written as is, with its swatch link if it had one.
  return paint_selected(ctx, kind, std::nullopt, true, [&](Paint& target, const doc::Node&) { return set_to(target, last); });
}

// Every colour of a paint mapped through `fn`; the colours leave the swatches they were linked
// to, since they no longer match them.
void map_colors(Paint& paint, const std::vector<doc::Swatch>& swatches, doc::Color (*fn)(const doc::Color&)) {
  if (auto* s = std::get_if<doc::SolidPaint>(&paint.v)) {
    // The colour is resolved through its swatch and tint first, so the colour as shown is what
    // gets mapped, and then it is unlinked.
    s->color = fn(doc::resolve_color(s->color, s->swatch, s->tint, swatches));
    s->swatch.reset();
    s->tint.reset();
  } else if (auto* g = std::get_if<doc::GradientPaint>(&paint.v)) {
    for (doc::GradientStop& stop : g->gradient.stops) {
      stop.color = fn(doc::resolve_color(stop.color, stop.swatch, stop.tint, swatches));
      stop.swatch.reset();
      stop.tint.reset();
    }
    // Freeform points carry no swatch link and are mapped directly.
    if (g->freeform)
      for (doc::FreeformPoint& pt : g->freeform->points) pt.color = fn(pt.color);
    // The recoloured gradient is no longer the gradient of any swatch.
    g->swatch.reset();
  }
}

Result<Json> recolor(Context& ctx, const Json& j, doc::Color (*fn)(const doc::Color&)) {
  Params p(ctx, j);
  const ItemKind kind = read_target(ctx, p);
  if (p.error()) return *p.error();
  const auto& swatches = *ctx.doc().doc->swatches;
  // `create` is false, so objects lacking the fill or stroke are left alone, not given a new paint
  // to recolour.
  return paint_selected(ctx, kind, std::nullopt, false, [&](Paint& target, const doc::Node&) {
    map_colors(target, swatches, fn);
    return ok();
  });
}

Result<Json> paint_invert(Context& ctx, const Json& j) { return recolor(ctx, j, doc::invert); }
Result<Json> paint_complement(Context& ctx, const Json& j) { return recolor(ctx, j, doc::complement); }

// The Eyedropper: the sampled object's paint goes to the selection.
Result<Json> paint_sample_color(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto source_id = p.node_id("id");
  // `x` and `y` are read only so that a malformed value is reported before sampling at a point is
  // refused.
  const bool at_point = p.has("x") || p.has("y");
  if (at_point) {
    p.number("x");
    p.number("y");
  }
  const std::string what = p.choice("what", {"appearance", "fill", "stroke"}, "appearance");
  if (p.error()) return *p.error();
  if (source_id && at_point) return ctx.invalid("give `id` or `x` and `y`, not both");
  if (!source_id) {
    if (at_point)
      return fail("sampling at a point needs hit testing, which is not built yet: pass the object to sample as `id`");
    return ctx.invalid("`id` (the object to sample) is required");
  }
  // Given targets are selected first; the sampled object is not (it is only read).
  if (const Json* ids = p.get("ids")) {
    // `ids` replaces the selection, dropping duplicates and keeping the first occurrence's order.
    // This happens before the later checks can fail.
    auto sel = std::make_shared<Selection>();
    for (const Json& v : *ids)
      if (std::find(sel->objects.begin(), sel->objects.end(), v.get<doc::NodeId>()) == sel->objects.end())
        sel->objects.push_back(v.get<doc::NodeId>());
    ctx.doc().selection = std::move(sel);
  }
  if (ctx.doc().selection->objects.empty()) return fail("nothing selected");
  const doc::NodePtr source = ctx.doc().doc->find_ptr(*source_id);
  const Appearance empty;
  const Appearance& from = source->appearance ? *source->appearance : empty;
  // Only the source's top fill and stroke are sampled, and missing ones count as no paint.
  const Paint fill = from.top_fill() ? from.top_fill()->paint : Paint{};
  const Paint stroke = from.top_stroke() ? from.top_stroke()->paint : Paint{};

  auto r = edit_selected(ctx, [&](doc::Node& n) {
    if (what == "appearance") {
      // "appearance" copies the whole appearance together with the object's opacity and blend
      // mode.
      n.appearance = source->appearance;
      n.opacity = source->opacity;
      n.blend = source->blend;
      return;
    }
    edit_appearance(n, [&](Appearance& a) {
      if (what == "fill") {
        // The panel's active item is the target when it is a fill. Otherwise the top fill is used,
        // or one is created.
        target_item<FillLayer>(a, std::nullopt, ctx.doc().active_item)->paint = fill;
        return;
      }
      StrokeLayer* s = target_item<StrokeLayer>(a, std::nullopt, ctx.doc().active_item);
      s->paint = stroke;
      // The width is copied only when the source has a stroke. Otherwise the target keeps its own
      // width.
      if (from.top_stroke()) s->width = from.top_stroke()->width;
    });
  });
  if (!r) return r;
  // "appearance" remembers both paints, while "fill" and "stroke" each remember only their own
  // side.
  if (what != "stroke") remember_paint(ctx.session, ItemKind::Fill, fill);
  if (what != "fill") {
    remember_paint(ctx.session, ItemKind::Stroke, stroke);
    if (from.top_stroke()) ctx.session.paint.stroke_width = from.top_stroke()->width;
  }
  return r;
}

}  // namespace

// The command names under which the paint handlers above are dispatched.
void register_paint_paint() {
  register_command("paint.setFill", {paint_set_fill});
  register_command("paint.setStroke", {paint_set_stroke});
  register_command("paint.none", {paint_none});
  register_command("paint.swap", {paint_swap});
  register_command("paint.default", {paint_default});
  register_command("paint.toggleActive", {paint_toggle_active});
  register_command("paint.proxies", {paint_proxies});
  register_command("paint.recent", {paint_recent});
  register_command("paint.lastColor", {paint_last_color});
  register_command("paint.invert", {paint_invert});
  register_command("paint.complement", {paint_complement});
  register_command("paint.sampleColor", {paint_sample_color});
}

}  // namespace pellix::engine
