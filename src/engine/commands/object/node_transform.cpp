#include "engine/commands/object/node_transform.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "doc/wire.h"
#include "geom/live_outline.h"
#include "geom/parametric.h"

namespace pellix::engine {
namespace {

using doc::Affine;
using doc::Point;

void map_path(doc::PathData& path, const Affine& m) {
  for (auto& sp : path.subpaths)
    for (auto& a : sp.anchors) {
      a.p = m.apply(a.p);
      a.in = m.apply(a.in);
      a.out = m.apply(a.out);
    }
}

// How much lengths grow on average under `m` (the square root of its area scale).
double length_scale(const Affine& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

void map_paint(doc::Paint& paint, const Affine& m, const TransformOptions& o) {
  if (!o.objects) {
    if (auto* pat = std::get_if<doc::PatternPaint>(&paint.v); pat && o.patterns) pat->xf = compose(m, pat->xf);
    return;
  }
  if (auto* g = std::get_if<doc::GradientPaint>(&paint.v)) {
    g->geom.start = m.apply(g->geom.start);
    g->geom.end = m.apply(g->geom.end);
    if (g->geom.focal) g->geom.focal = m.apply(*g->geom.focal);
    if (g->freeform)
      for (auto& p : g->freeform->points) p.at = m.apply(p.at);
  } else if (auto* pat = std::get_if<doc::PatternPaint>(&paint.v); pat && o.patterns) {
    pat->xf = compose(m, pat->xf);
  }
}

// Whether the map changes the paint: gradients follow the art, pattern tiles when asked.
bool paint_moves(const doc::Paint& p, const TransformOptions& o) {
  return (p.gradient() && o.objects) || (p.pattern() && o.patterns);
}

doc::AppearancePtr map_appearance(const doc::AppearancePtr& a, const Affine& m, const TransformOptions& o) {
  if (!a) return a;
  const double k = length_scale(m);
  // Plain colours under a map that keeps stroke weights: the record stays shared.
  const bool changes = std::any_of(a->items.begin(), a->items.end(), [&](const doc::AppearanceItem& item) {
    if (const auto* f = std::get_if<doc::FillLayer>(&item)) return paint_moves(f->paint, o);
    if (const auto* s = std::get_if<doc::StrokeLayer>(&item))
      return paint_moves(s->paint, o) || (o.strokes && o.objects && k != 1);
    return false;
  });
  if (!changes) return a;
  auto out = std::make_shared<doc::Appearance>(*a);
  for (auto& item : out->items) {
    if (auto* f = std::get_if<doc::FillLayer>(&item)) {
      map_paint(f->paint, m, o);
    } else if (auto* s = std::get_if<doc::StrokeLayer>(&item)) {
      map_paint(s->paint, m, o);
      if (o.strokes && o.objects) {
        s->width *= k;
        if (s->dash) {
          for (double& v : s->dash->pattern) v *= k;
          s->dash->offset *= k;
        }
      }
    }
  }
  return out;
}

void map_live(doc::Node& n, const Affine& m, const TransformOptions& o) {
  if (!n.live || n.live->raw) return;
  auto live = std::make_shared<doc::LiveShape>(*n.live);
  const double k = length_scale(m);
  switch (live->shape) {
    case doc::LiveShape::Shape::Line:
      live->a = m.apply(live->a);
      live->b = m.apply(live->b);
      break;
    case doc::LiveShape::Shape::Path:
      map_path(live->base, m);
      if (!live->radii_relative && o.corners)
        for (double& r : live->radii) r *= k;
      break;
    default:
      live->xf = compose(m, live->xf);
      // The radii are in the shape's own space, which the map scales.
      if (!live->radii_relative && !o.corners && k > 0)
        for (double& r : live->radii) r /= k;
  }
  // Corners that keep their size while the shape scales cut the outline anew.
  const bool redraw = !o.corners && !live->radii_relative && live->rounded() && std::abs(k - 1) > 1e-12 &&
                      live->shape != doc::LiveShape::Shape::Line && live->shape != doc::LiveShape::Shape::Ellipse;
  if (redraw)
    if (auto outline = geom::live_outline(*live)) n.path = std::move(outline->path);
  n.live = std::move(live);
}

// A parametric shape keeps its recipe while the map keeps the figure one of its kind (moves, turns,
// scales along its own axes); a shear or a slanted scale makes it a plain path. Rounded corners
// are drawn anew from the recipe, since a scale that keeps them would otherwise stretch them.
void map_parametric(doc::Node& n, const Affine& m, const TransformOptions& o) {
  const Json* recipe = n.ext_field("parametric");
  if (!recipe) return;
  auto shape = geom::parametric_from_json(*recipe);
  if (!shape) return;
  auto moved = geom::transform_parametric(*shape, m, o.corners);
  Json ext = *n.ext;
  if (moved) {
    ext["parametric"] = geom::parametric_to_json(*moved);
    if (moved->radius > 0) n.path = geom::parametric_outline(*moved);
  } else {
    ext.erase("parametric");
  }
  n.ext = ext.empty() ? nullptr : std::make_shared<const Json>(std::move(ext));
}

// Records of later features carry their placement in `xf`.
void map_kind_xf(doc::Node& n, const Affine& m) {
  if (!n.kind_fields) return;
  auto it = n.kind_fields->find("xf");
  if (it == n.kind_fields->end()) return;
  auto xf = doc::affine_from_json(*it);
  if (!xf) return;
  Json fields = *n.kind_fields;
  fields["xf"] = doc::affine_to_json(compose(m, *xf));
  n.kind_fields = std::make_shared<const Json>(std::move(fields));
}

void map_mask(doc::Node& n, const Affine& m, const TransformOptions& o) {
  const Json* mask = n.ext_field("mask");
  if (!mask || !mask->is_object() || !mask->contains("art")) return;
  // An unlinked mask stays where it is while its object moves.
  if (auto linked = mask->find("linked"); linked != mask->end() && *linked == false) return;
  auto art = doc::node_from_json((*mask)["art"]);
  if (!art) return;
  Json ext = *n.ext;
  ext["mask"]["art"] = doc::node_to_json(*transform_node(*art, m, o));
  n.ext = std::make_shared<const Json>(std::move(ext));
}

}  // namespace

doc::NodePtr transform_node(const doc::NodePtr& src, const Affine& m, const TransformOptions& o) {
  auto n = std::make_shared<doc::Node>(*src);
  n->appearance = map_appearance(n->appearance, m, o);
  if (o.objects) map_mask(*n, m, o);
  if (n->type == doc::NodeType::Path && o.objects) {
    map_path(n->path, m);
    map_live(*n, m, o);
    map_parametric(*n, m, o);
  }
  if (o.objects) map_kind_xf(*n, m);
  if (!n->children.empty()) {
    doc::Children::Builder kids;
    for (const doc::NodePtr& c : n->children) kids.push_back(transform_node(c, m, o));
    n->children = std::move(kids).build();
  }
  return n;
}

Result<doc::NodePtr> copy_with_new_ids(const doc::NodePtr& src, doc::Document& d) {
  auto n = std::make_shared<doc::Node>(*src);
  auto id = d.allocate_id();
  if (!id) return id.error();
  n->id = *id;
  if (!n->children.empty()) {
    doc::Children::Builder kids;
    for (const doc::NodePtr& c : n->children) {
      auto kid = copy_with_new_ids(c, d);
      if (!kid) return kid.error();
      kids.push_back(std::move(*kid));
    }
    n->children = std::move(kids).build();
  }
  return doc::NodePtr(std::move(n));
}

}  // namespace pellix::engine
