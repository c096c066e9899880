/*
 * Shared helpers for the paint commands. `find_item` chooses which fill or stroke of an appearance
 * a command touches, and `paint_selected` runs a `PaintFn` on that item of each selected object
 * through `edit_selected`. It then passes the first result to `remember_paint`, which updates the
 * session's current paints, its last colour and gradient, and the bounded list of recent colours.
 * `fit_gradient`, `settle_freeform` and `apply_gradient` derive gradient geometry from object
 * bounds. `read_point` and `given_or_first_selected` parse and resolve command parameters.
 */
#include "engine/commands/paint/target.h"

#include <algorithm>
#include <cmath>

#include "engine/inspect.h"

namespace pellix::engine {
namespace {

// As many as the Color panel's row of recent colours shows.
constexpr std::size_t kRecentColors = 10;

// Moves the colour to the front without duplicates. Remembering B in [A, B, C] gives [B, A, C]. An
// eleventh distinct colour pushes out the oldest.
void remember_color(Session& s, const doc::Color& c) {
  auto& recent = s.paint.recent;
  std::erase(recent, c);
  recent.insert(recent.begin(), c);
  if (recent.size() > kRecentColors) recent.resize(kRecentColors);
}

bool of_kind(const doc::AppearanceItem& item, ItemKind kind) {
  return kind == ItemKind::Fill ? std::holds_alternative<doc::FillLayer>(item)
                                : std::holds_alternative<doc::StrokeLayer>(item);
}

}  // namespace

// With no `target`, the side the Tools panel marks active is used.
ItemKind read_target(Context& ctx, Params& p) {
  const std::string active = ctx.session.paint.stroke_active ? "stroke" : "fill";
  return p.choice("target", {"fill", "stroke"}, active) == "stroke" ? ItemKind::Stroke : ItemKind::Fill;
}

const char* kind_word(ItemKind kind) { return kind == ItemKind::Fill ? "fill" : "stroke"; }

std::optional<std::size_t> find_item(const doc::Appearance& a, ItemKind kind, std::optional<std::uint64_t> index,
                                     std::optional<std::uint64_t> active) {
  if (index) {
    // An explicit index never falls back. If that item is of the other kind, the result is nullopt
    // even when the object has items of this kind.
    if (*index < a.items.size() && of_kind(a.items[*index], kind)) return *index;
    return std::nullopt;
  }
  if (active && *active < a.items.size() && of_kind(a.items[*active], kind)) return *active;
  // The search runs from the end because the top item is the last. In [Fill, Stroke, Fill] the
  // fill found is index 2.
  for (std::size_t i = a.items.size(); i-- > 0;)
    if (of_kind(a.items[i], kind)) return i;
  return std::nullopt;
}

doc::Paint& item_paint(doc::AppearanceItem& item) {
  // Each alternative of the item variant has a `paint` member, so the same lambda serves all of
  // them.
  return std::visit([](auto& layer) -> doc::Paint& { return layer.paint; }, item);
}

const doc::Paint& item_paint(const doc::AppearanceItem& item) {
  return std::visit([](const auto& layer) -> const doc::Paint& { return layer.paint; }, item);
}

Result<Json> paint_selected(Context& ctx, ItemKind kind, std::optional<std::uint64_t> item, bool create,
                            const PaintFn& fn) {
  if (auto e = check_item(ctx, item, kind)) return *e;
  const auto active = ctx.doc().active_item;
  std::optional<Error> error;
  std::optional<doc::Paint> first;
  auto r = edit_selected(ctx, [&](doc::Node& n) {
    // After the first failing `fn`, the remaining objects are skipped.
    if (error) return;
    // Without `create`, objects that lack a matching item are left untouched.
    if (!create && !(n.appearance && find_item(*n.appearance, kind, item, active))) return;
    edit_appearance(n, [&](doc::Appearance& a) {
      doc::Paint* p = nullptr;
      if (create && kind == ItemKind::Fill) p = &target_item<doc::FillLayer>(a, item, active)->paint;
      else if (create) p = &target_item<doc::StrokeLayer>(a, item, active)->paint;
      else p = &item_paint(a.items[*find_item(a, kind, item, active)]);
      // The first paint recorded is the one after `fn` has run on it.
      if (auto st = fn(*p, n); !st) error = st.error();
      else if (!first) first = *p;
    });
  });
  // An error from `fn` is returned in place of `edit_selected`'s result.
  if (error) return *error;
  if (r && first) remember_paint(ctx.session, kind, *first);
  return r;
}

void fit_gradient(doc::GradientPaint& g, const doc::Node& n) {
  auto b = node_bounds(n);
  if (!b) return;
  const double cx = (b->x0 + b->x1) / 2, cy = (b->y0 + b->y1) / 2;
  doc::GradientGeom geom;
  // Only `rest` carries over. The rest of the geometry starts fresh, so the angle is 0.
  geom.rest = g.geom.rest;
  if (g.gradient.kind == doc::GradientKind::Radial) {
    geom.start = {cx, cy};
    // The radius is half the larger side. A 200×100 box at the origin gives start (100,50) and end
    // (200,50).
    geom.end = {cx + std::max(b->width(), b->height()) / 2, cy};
  } else {
    geom.start = {b->x0, cy};
    geom.end = {b->x1, cy};
  }
  g.geom = std::move(geom);
}

void settle_freeform(doc::GradientPaint& g) {
  if (g.gradient.kind != doc::GradientKind::Freeform) {
    g.freeform.reset();
    return;
  }
  // An existing freeform keeps its points. Only a missing record is built.
  if (g.freeform) return;
  doc::Freeform f;
  const doc::Point a = g.geom.start, b = g.geom.end;
  for (const doc::GradientStop& s : g.gradient.stops) {
    doc::FreeformPoint pt;
    // Each point lies along the vector at its stop's offset. From (0,0) to (100,0), offset 0.25
    // gives (25,0).
    pt.at = {a.x + (b.x - a.x) * s.offset, a.y + (b.y - a.y) * s.offset};
    pt.color = s.color;
    pt.opacity = s.opacity;
    f.points.push_back(std::move(pt));
  }
  g.freeform = std::move(f);
}

Error no_freeform_strokes() { return fail("a stroke can't take a freeform gradient"); }

Status apply_gradient(doc::Paint& target, doc::GradientPaint g, const doc::Node& n, ItemKind kind) {
  if (kind == ItemKind::Stroke && g.gradient.kind == doc::GradientKind::Freeform) return no_freeform_strokes();
  fit_gradient(g, n);
  // The old points are dropped, so `settle_freeform` rebuilds them along the refitted vector.
  g.freeform.reset();
  settle_freeform(g);
  target = doc::Paint{std::move(g), nullptr};
  return ok();
}

void remember_paint(Session& s, ItemKind kind, const doc::Paint& p) {
  (kind == ItemKind::Fill ? s.paint.fill : s.paint.stroke) = p;
  // A none paint only updates the current fill or stroke. It touches neither the last colour nor
  // the last gradient.
  if (const doc::SolidPaint* solid = p.solid()) {
    s.paint.last_color = p;
    remember_color(s, solid->color);
  }
  if (p.gradient()) s.paint.last_gradient = p;
}

Result<const doc::Node*> given_or_first_selected(Context& ctx, std::optional<doc::NodeId> id) {
  if (!id) {
    const auto& objects = ctx.doc().selection->objects;
    if (objects.empty()) return fail("nothing selected");
    id = objects.front();
  }
  const doc::Node* n = ctx.doc().doc->find(*id);
  if (!n) return fail("no such object " + std::to_string(*id));
  return n;
}

std::optional<doc::Point> read_point(Params& p, const char* key) {
  const Json* v = p.get(key);
  if (!v) return std::nullopt;
  if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
      !std::isfinite((*v)[0].get<double>()) || !std::isfinite((*v)[1].get<double>())) {
    // The error is only recorded on `p`, so the caller must check `p.error()` before using the
    // result.
    p.set("`" + std::string(key) + "` must be a point [x, y] of finite numbers");
    return std::nullopt;
  }
  return doc::Point{(*v)[0].get<double>(), (*v)[1].get<double>()};
}

}  // namespace pellix::engine
