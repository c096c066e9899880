/*
 * Walks the layers recursively to list art objects bottom to top, and gives two rectangle tests. A
 * layer that is not a clipping layer is opened rather than listed, so its contents become entries
 * while its hidden, locked and template state passes down to them; any other node, including a
 * clipping layer, becomes one entry measured as a whole.
 */
#include "engine/commands/object/art_objects.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;
using geom::Rect;

void walk(const doc::Children& list, bool hidden, bool locked, bool templ, bool with_hidden,
          std::vector<ArtObject>& out) {
  for (const doc::NodePtr& c : list) {
    const bool layer = c->type == NodeType::Layer;
    // A clipping layer falls through to become a single entry, so its contents are never listed
    // one by one.
    if (layer && !c->layer->clip) {
      // Once a template layer is met, everything below it is template and also counts as locked.
      const bool t = templ || c->layer->template_;
      walk(c->children, hidden || !c->visible, locked || c->locked || t, t, with_hidden, out);
      continue;
    }
    ArtObject o;
    o.id = c->id;
    o.bounds = geom::node_extent(*c, false, with_hidden);
    // The same measure taken with strokes included, which gives the visual bounds.
    o.visual = geom::node_extent(*c, true, with_hidden);
    o.hidden = hidden || !c->visible;
    o.locked = locked || c->locked || templ;
    o.template_ = templ;
    o.guide = c->type == NodeType::Path && c->guide;
    out.push_back(std::move(o));
  }
}

}  // namespace

std::vector<ArtObject> art_objects(const doc::Document& d, bool with_hidden) {
  std::vector<ArtObject> out;
  walk(d.layers, false, false, false, with_hidden, out);
  return out;
}

// The comparisons are closed, so rectangles that only share an edge or a corner still meet.
bool meets(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

bool inside(const Rect& inner, const Rect& outer) {
  // A margin of 1e-9 lets floating-point noise on a shared edge still count as inside.
  constexpr double eps = 1e-9;
  return inner.x0 >= outer.x0 - eps && inner.y0 >= outer.y0 - eps && inner.x1 <= outer.x1 + eps &&
         inner.y1 <= outer.y1 + eps;
}

}  // namespace pellix::engine
