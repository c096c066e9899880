// paint.setFill, paint.setStroke, paint.none, paint.swap, paint.default, transparency.set
#include <functional>
#include <optional>

#include "doc/color_input.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Appearance;
using doc::FillLayer;
using doc::Paint;
using doc::StrokeLayer;

enum class Kind { Fill, Stroke };

// Applies `edit` to a copy of each selected object's appearance and commits once, so the whole
// selection changes in one undo step. An appearance left empty is dropped, as nodes omit it.
Result<Json> edit_selected(Context& ctx, const std::function<void(doc::Node&)>& edit) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  Json ids = Json::array();
  for (NodeId id : rec.selection->objects) {
    const doc::Node* old = d->find(id);
    if (!old) continue;
    auto n = std::make_shared<doc::Node>(*old);
    edit(*n);
    if (n->appearance && n->appearance->empty()) n->appearance.reset();
    if (auto st = d->replace(id, std::move(n)); !st) return st.error();
    ids.push_back(id);
  }
  ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

// Edits the node's appearance through a private copy (appearances are shared between nodes).
void edit_appearance(doc::Node& n, const std::function<void(Appearance&)>& edit) {
  auto a = n.appearance ? std::make_shared<Appearance>(*n.appearance) : std::make_shared<Appearance>();
  edit(*a);
  n.appearance = std::move(a);
}

template <class Layer>
Layer* top_item(Appearance& a) {
  for (auto it = a.items.rbegin(); it != a.items.rend(); ++it)
    if (auto* l = std::get_if<Layer>(&*it)) return l;
  return nullptr;
}

StrokeLayer default_stroke() {
  StrokeLayer s;
  s.paint = doc::solid_paint(doc::Color::rgb(0, 0, 0));
  return s;
}

// The item a paint goes to: item `index` when given (it must be of the right kind), else the top
// one of the kind; a missing top item is created, a fill below everything and a stroke on top.
template <class Layer>
Layer* target_item(Appearance& a, std::optional<std::uint64_t> index) {
  if (index) return *index < a.items.size() ? std::get_if<Layer>(&a.items[*index]) : nullptr;
  if (Layer* l = top_item<Layer>(a)) return l;
  if constexpr (std::is_same_v<Layer, FillLayer>) {
    a.items.insert(a.items.begin(), FillLayer{});
    return &std::get<FillLayer>(a.items.front());
  } else {
    a.items.emplace_back(default_stroke());
    return &std::get<StrokeLayer>(a.items.back());
  }
}

// With `item` every selected object must have a fill or stroke item of that index.
std::optional<Error> check_item(Context& ctx, std::optional<std::uint64_t> index, Kind kind) {
  if (!index) return std::nullopt;
  const doc::Document& d = *ctx.doc().doc;
  for (NodeId id : ctx.doc().selection->objects) {
    const doc::Node* n = d.find(id);
    if (!n) continue;
    const bool is_fill = n->appearance && *index < n->appearance->items.size() &&
                         std::holds_alternative<FillLayer>(n->appearance->items[*index]);
    const bool is_stroke = n->appearance && *index < n->appearance->items.size() &&
                           std::holds_alternative<StrokeLayer>(n->appearance->items[*index]);
    if (kind == Kind::Fill ? !is_fill : !is_stroke)
      return ctx.invalid("`item` " + std::to_string(*index) + " is not a " +
                         (kind == Kind::Fill ? "fill" : "stroke") + " item of object " + std::to_string(id));
  }
  return std::nullopt;
}

// The paint of `color` or `none` (exactly one of them); absent when `optional` and neither is given.
Result<std::optional<Paint>> read_paint(Context& ctx, Params& p, bool optional) {
  const bool none = p.flag("none", false);
  const bool keep = p.flag("keepModel", false);
  if (p.error()) return *p.error();
  const Json* c = p.get("color");
  if (c && none) return ctx.invalid("give either `color` or `none: true`, not both");
  if (none) return std::optional<Paint>(Paint{});
  if (!c) {
    if (optional) return std::optional<Paint>();
    return ctx.invalid("`color` or `none: true` is required");
  }
  auto col = doc::color_from_input(*c, "color", ctx.doc().doc->color_mode == "Cmyk", keep);
  if (!col) return ctx.invalid(col.error().message);
  return std::optional<Paint>(doc::solid_paint(*col));
}

Result<Json> paint_set_fill(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  if (p.error()) return *p.error();
  auto paint = read_paint(ctx, p, false);
  if (!paint) return paint.error();
  if (auto e = check_item(ctx, index, Kind::Fill)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) { target_item<FillLayer>(a, index)->paint = **paint; });
  });
}

Result<Json> paint_set_stroke(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("item");
  std::optional<double> width;
  if (p.has("width")) width = p.length("width");
  if (p.error()) return *p.error();
  if (width && *width < 0) return ctx.invalid("`width` must not be negative");
  auto paint = read_paint(ctx, p, width.has_value());
  if (!paint) return paint.error();
  if (auto e = check_item(ctx, index, Kind::Stroke)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      StrokeLayer* s = target_item<StrokeLayer>(a, index);
      if (*paint) s->paint = **paint;
      if (width) s->width = *width;
    });
  });
}

Result<Json> paint_none(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string target = p.choice("target", {"fill", "stroke"}, "fill");
  auto index = p.index("item");
  if (p.error()) return *p.error();
  const Kind kind = target == "fill" ? Kind::Fill : Kind::Stroke;
  if (auto e = check_item(ctx, index, kind)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    edit_appearance(n, [&](Appearance& a) {
      if (kind == Kind::Fill)
        target_item<FillLayer>(a, index)->paint = Paint{};
      else
        target_item<StrokeLayer>(a, index)->paint = Paint{};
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
      if (fill == stroke) return;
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
      a.items = {f, default_stroke()};
      a.contents_index.reset();
    });
  });
}

Result<Json> transparency_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<double> opacity;
  if (p.has("opacity")) opacity = p.number_in("opacity", 100, 0, 100);
  std::optional<doc::BlendMode> blend;
  if (p.has("blend")) {
    std::vector<std::string> names(doc::kBlendModeNames.begin(), doc::kBlendModeNames.end());
    blend = doc::blend_from_name(p.choice("blend", names, "Normal"));
  }
  std::optional<bool> isolate, knockout_shape;
  if (p.has("isolate")) isolate = p.flag("isolate", false);
  if (p.has("knockoutShape")) knockout_shape = p.flag("knockoutShape", false);
  std::optional<doc::Knockout> knockout;
  if (p.has("knockout")) {
    const std::string k = p.choice("knockout", {"on", "off", "neutral"}, "neutral");
    knockout = k == "on" ? doc::Knockout::On : k == "off" ? doc::Knockout::Off : doc::Knockout::Neutral;
  }
  if (p.error()) return *p.error();
  return edit_selected(ctx, [&](doc::Node& n) {
    if (opacity) n.opacity = static_cast<float>(*opacity / 100.0);
    if (blend) n.blend = *blend;
    if (isolate) n.isolate = *isolate;
    if (knockout) n.knockout = *knockout;
    if (knockout_shape) n.knockout_shape = *knockout_shape;
  });
}

}  // namespace

void register_paint_commands() {
  register_command("paint.setFill", {paint_set_fill});
  register_command("paint.setStroke", {paint_set_stroke});
  register_command("paint.none", {paint_none});
  register_command("paint.swap", {paint_swap});
  register_command("paint.default", {paint_default});
  register_command("transparency.set", {transparency_set});
}

}  // namespace pellix::engine
