// The paint family: fill and stroke paints of the selected objects.
#include <functional>
#include <optional>

#include "doc/color_input.h"
#include "engine/cmd/appearance_edit.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Appearance;
using doc::FillLayer;
using doc::Paint;
using doc::StrokeLayer;

// The paint of `color` or `none` (exactly one of them); absent when `optional` and neither is given.
Result<std::optional<Paint>> read_paint(Context& ctx, Params& p, bool optional) {
  const bool none = p.flag("none", false);
  // Errors from reading `none` are returned before `color` is looked at, so a malformed flag is
  // reported instead of a missing colour.
  if (p.error()) return *p.error();
  const Json* c = p.get("color");
  if (c && none) return ctx.invalid("give either `color` or `none: true`, not both");
  // An empty Paint{} is the no-paint value; paint_swap treats a missing layer the same way.
  if (none) return std::optional<Paint>(Paint{});
  if (!c) {
    // Success with an empty optional: the caller keeps the paint it already has.
    if (optional) return std::optional<Paint>();
    return ctx.invalid("`color` or `none: true` is required");
  }
  auto col = read_color(ctx, p, "color");
  if (!col) return col.error();
  return std::optional<Paint>(doc::solid_paint(*col));
}

Result<Json> paint_set_fill(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  if (p.error()) return *p.error();
  // Not optional here, so a successful read always holds a paint and the double unwrap below never
  // meets an empty optional.
  auto paint = read_paint(ctx, p, false);
  if (!paint) return paint.error();
  // The item index is checked against fill items before any node is edited, so a bad index leaves
  // the document untouched.
  if (auto e = check_item(ctx, index, ItemKind::Fill)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) { target_item<FillLayer>(a, index, ctx.doc().active_item)->paint = **paint; });
  });
}

Result<Json> paint_set_stroke(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  std::optional<double> width;
  if (p.has("width")) width = p.length("width");
  if (p.error()) return *p.error();
  // Checked before read_paint, so a negative width is reported even when the paint is also wrong.
  if (width && *width < 0) return ctx.invalid("`width` must not be negative");
  // The paint becomes optional once a width is given: {width: 2} alone changes only the width,
  // while a call with neither is rejected.
  auto paint = read_paint(ctx, p, width.has_value());
  if (!paint) return paint.error();
  if (auto e = check_item(ctx, index, ItemKind::Stroke)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      StrokeLayer* s = target_item<StrokeLayer>(a, index, ctx.doc().active_item);
      // An empty optional here means a width-only edit, so the stroke keeps its paint.
      if (*paint) s->paint = **paint;
      if (width) s->width = *width;
    });
  });
}

Result<Json> paint_none(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // Without `target` the fill is the side cleared.
  const std::string target = p.choice("target", {"fill", "stroke"}, "fill");
  auto index = p.index("item");
  if (p.error()) return *p.error();
  const ItemKind kind = target == "fill" ? ItemKind::Fill : ItemKind::Stroke;
  if (auto e = check_item(ctx, index, kind)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      if (kind == ItemKind::Fill)
        target_item<FillLayer>(a, index, ctx.doc().active_item)->paint = Paint{};
      else
        target_item<StrokeLayer>(a, index, ctx.doc().active_item)->paint = Paint{};
    });
  });
}

// A missing fill or stroke counts as no paint; the side that receives a paint is created.
Result<Json> paint_swap(Context& ctx, const Json&) {
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      FillLayer* f = top_item<FillLayer>(a);
      StrokeLayer* s = top_item<StrokeLayer>(a);
      const Paint fill = f ? f->paint : Paint{};
      const Paint stroke = s ? s->paint : Paint{};
      // Equal paints, including both sides missing, leave the appearance as it was and create no
      // layer.
      if (fill == stroke) return;
      // A side is written only if it would get a real paint or already exists, so no layer is
      // created just to hold no paint. Example: no fill and a black stroke gives a black fill and
      // a stroke with no paint.
      if (!stroke.none() || f) target_item<FillLayer>(a, std::nullopt)->paint = stroke;
      if (!fill.none() || s) target_item<StrokeLayer>(a, std::nullopt)->paint = fill;
    });
  });
}

Result<Json> paint_default(Context& ctx, const Json&) {
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      FillLayer f;
      f.paint = doc::solid_paint(doc::Color::rgb(1, 1, 1));
      // The whole item list is replaced, so any other items on the object are dropped.
      a.items = {f, default_stroke()};
      // Cleared together with the list it was counted in.
      a.contents_index.reset();
    });
  });
}

}  // namespace

void register_paint_commands() {
  register_command("paint.setFill", {paint_set_fill});
  register_command("paint.setStroke", {paint_set_stroke});
  register_command("paint.none", {paint_none});
  register_command("paint.swap", {paint_swap});
  register_command("paint.default", {paint_default});
}

}  // namespace pellix::engine
