#include "engine/inspect.h"

namespace pellix::engine {

std::optional<geom::Rect> node_bounds(const doc::Node& n) {
  if (!n.visible && n.type != doc::NodeType::Layer) return std::nullopt;
  switch (n.type) {
    case doc::NodeType::Path:
      return geom::path_bounds(n.path);
    default: {
      std::optional<geom::Rect> r;
      for (const doc::NodePtr& c : n.children) {
        if (!c->visible) continue;
        auto b = node_bounds(*c);
        if (b) r = r ? r->united(*b) : *b;
      }
      return r;
    }
  }
}

Json rect_json(const std::optional<geom::Rect>& r) {
  if (!r) return nullptr;
  return Json::array({r->x0, r->y0, r->width(), r->height()});
}

}  // namespace pellix::engine
