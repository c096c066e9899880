#pragma once
// The art objects of a document as artboards see them: the objects of each layer and sublayer
// (a group, a clip group or a clipping layer counts as one object), with their bounds
// (geom::node_extent) and what keeps them from moving.
#include <optional>
#include <vector>

#include "doc/document.h"
#include "geom/node_bounds.h"

namespace pellix::engine {

struct ArtObject {
  doc::NodeId id = 0;
  std::optional<geom::Rect> bounds;  // geometric: the outlines
  std::optional<geom::Rect> visual;  // with strokes (effects are not measured yet)
  bool hidden = false;    // the object, or a layer it is in, is hidden
  bool locked = false;    // the object, or a layer it is in, is locked, or a template layer holds it
  bool template_ = false; // on a template layer
  bool guide = false;     // a guide path
};

// Every object, bottom to top. Hidden members of groups count for `bounds` and `visual` only
// when `with_hidden`.
std::vector<ArtObject> art_objects(const doc::Document& d, bool with_hidden);

// Rectangles that meet or touch; `inner` lying fully inside `outer` (edges included).
bool meets(const geom::Rect& a, const geom::Rect& b);
bool inside(const geom::Rect& inner, const geom::Rect& outer);

}  // namespace pellix::engine
