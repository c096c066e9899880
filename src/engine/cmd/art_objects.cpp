/*
 * Measures nodes and flattens the layer tree into ArtObject records. node_extent recurses over
 * paths, containers and clipped art, and uses kind_extent for kinds kept as JSON. When visual
 * bounds are asked for, it widens the box by stroke_outset. walk descends through non-clipping
 * layers and passes their hidden, locked and template state down to each object. meets and inside
 * compare rectangles, inside with a small tolerance.
 */
#include "engine/cmd/art_objects.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;
using geom::intersect;
using geom::Rect;
using geom::unite;

void include(std::optional<Rect>& r, doc::Point p) {
  // Non-finite points are dropped, so one bad coordinate cannot spoil the whole box.
  if (std::isfinite(p.x) && std::isfinite(p.y)) r = unite(r, Rect{p.x, p.y, p.x, p.y});
}

// How far the visible strokes reach outside the outline.
double stroke_outset(const doc::AppearancePtr& a) {
  double out = 0;
  if (!a) return 0;
  for (const auto& item : a->items) {
    const auto* s = std::get_if<doc::StrokeLayer>(&item);
    // Hidden, unpainted or non-finite strokes add nothing; the widest remaining stroke sets the
    // outset.
    if (!s || !s->visible || s->paint.none() || !std::isfinite(s->width)) continue;
    double w = std::abs(s->width);
    // A centred stroke reaches half its width outside, an outside stroke its full width, an inside
    // stroke none: a centred 4 pt stroke adds 2.
    out = std::max(out, s->align == doc::StrokeAlign::Center ? w / 2 : s->align == doc::StrokeAlign::Outside ? w : 0.0);
  }
  return out;
}

double field_number(const Json& j, const char* key) {
  auto it = j.find(key);
  // A missing or non-numeric field reads as 0, so an image without a width gets a box of zero
  // width.
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Kinds kept as JSON: images and placed documents span their size through `xf`; type and symbol
// instances count as their origin; a mesh spans its points.
std::optional<Rect> kind_extent(const Node& n) {
  if (!n.kind_fields) return std::nullopt;
  const Json& k = *n.kind_fields;
  std::optional<Rect> r;
  doc::Affine xf;
  if (auto it = k.find("xf"); it != k.end())
    if (auto m = doc::affine_from_json(*it)) xf = *m;
  switch (n.type) {
    case NodeType::Image:
    case NodeType::PlacedDocument: {
      double w = field_number(k, "width"), h = field_number(k, "height");
      // All four corners are mapped, so the box of a rotated image encloses its turned outline.
      for (doc::Point p : {doc::Point{0, 0}, doc::Point{w, 0}, doc::Point{w, h}, doc::Point{0, h}})
        include(r, xf.apply(p));
      return r;
    }
    case NodeType::Text:
    case NodeType::SymbolInstance:
      include(r, xf.apply({0, 0}));
      return r;
    case NodeType::Mesh:
      if (auto it = k.find("points"); it != k.end() && it->is_array())
        for (const Json& pt : *it)
          if (pt.is_object() && pt.contains("p"))
            if (auto p = doc::point_from_json(pt["p"])) include(r, *p);
      return r;
    default:
      return std::nullopt;
  }
}

void walk(const doc::Children& list, bool hidden, bool locked, bool templ, bool with_hidden,
          std::vector<ArtObject>& out) {
  for (const doc::NodePtr& c : list) {
    const bool layer = c->type == NodeType::Layer;
    // Clipping layers are recorded as objects; other layers are only descended into and never
    // appear in the output.
    if (layer && !c->layer->clip) {
      // A template layer makes everything beneath it template and locked.
      const bool t = templ || c->layer->template_;
      walk(c->children, hidden || !c->visible, locked || c->locked || t, t, with_hidden, out);
      continue;
    }
    ArtObject o;
    o.id = c->id;
    o.bounds = node_extent(*c, false, with_hidden);
    o.visual = node_extent(*c, true, with_hidden);
    o.hidden = hidden || !c->visible;
    o.locked = locked || c->locked || templ;
    o.template_ = templ;
    o.guide = c->type == NodeType::Path && c->guide;
    out.push_back(std::move(o));
  }
}

}  // namespace

std::optional<Rect> node_extent(const Node& n, bool visual, bool with_hidden) {
  std::optional<Rect> r;
  const bool clip = (n.type == NodeType::Group && n.group_clip) || (n.type == NodeType::Layer && n.layer->clip);
  if (n.type == NodeType::Path) {
    r = geom::path_bounds(n.path);
  } else if (clip && !n.children.empty()) {
    // Clipped art shows only inside the clipping path (child 0).
    std::optional<Rect> content;
    // Content starts at child 1; hidden members count only when with_hidden is set.
    for (std::size_t i = 1; i < n.children.size(); ++i)
      if (with_hidden || n.children[i]->visible)
        content = unite(content, node_extent(*n.children[i], visual, with_hidden));
    // The clipping path is measured without strokes, even when visual bounds are asked for.
    r = intersect(node_extent(*n.children[0], false, with_hidden), content);
  } else if (doc::is_container(n.type)) {
    for (const doc::NodePtr& c : n.children)
      if (with_hidden || c->visible) r = unite(r, node_extent(*c, visual, with_hidden));
  } else {
    r = kind_extent(n);
  }
  // The node's own strokes are added on top of the children's visual boxes: box (0,0,10,10) with a
  // centred 2 pt stroke becomes (-1,-1,11,11).
  if (visual && r) {
    double o = stroke_outset(n.appearance);
    r = Rect{r->x0 - o, r->y0 - o, r->x1 + o, r->y1 + o};
  }
  return r;
}

std::vector<ArtObject> art_objects(const doc::Document& d, bool with_hidden) {
  std::vector<ArtObject> out;
  walk(d.layers, false, false, false, with_hidden, out);
  return out;
}

// The intervals are closed, so rectangles that only touch at an edge or corner count as meeting.
bool meets(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

bool inside(const Rect& inner, const Rect& outer) {
  // The tolerance lets a box that matches the outer edge up to rounding count as inside.
  constexpr double eps = 1e-9;
  return inner.x0 >= outer.x0 - eps && inner.y0 >= outer.y0 - eps && inner.x1 <= outer.x1 + eps &&
         inner.y1 <= outer.y1 + eps;
}

}  // namespace pellix::engine
