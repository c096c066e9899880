/*
 * Measures objects in a rotated frame by turning each one back by the angle about the origin and
 * uniting their bounds, so the box is upright in that frame.
 */
#include "engine/turned_bounds.h"

#include "engine/commands/object/node_transform.h"
#include "geom/affine.h"
#include "geom/node_bounds.h"

namespace pellix::engine {

std::optional<geom::Rect> turned_bounds(const doc::Document& d, const std::vector<doc::NodeId>& ids, double angle,
                                        bool preview) {
  const doc::Affine back = geom::rotation(-angle);
  std::optional<geom::Rect> box;
  for (doc::NodeId id : ids) {
    doc::NodePtr n = d.find_ptr(id);
    if (!n) continue;
    // At angle 0 objects are measured as stored, without copying them through a transform.
    if (angle != 0) n = transform_node(n, back, {});
    box = geom::unite(box, geom::object_bounds(d, *n, preview));
  }
  return box;
}

}  // namespace pellix::engine
