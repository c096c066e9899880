#pragma once
// Applying an affine map to a node and everything in it, and copying a subtree with fresh ids.
// Artboard commands move and scale the art on them with these.
#include "doc/document.h"
#include "geom/affine.h"

namespace pellix::engine {

struct TransformOptions {
  bool strokes = false;   // stroke weights and dashes scale
  bool patterns = false;  // pattern tiles transform with the art
  bool objects = true;    // false: the art stays and only its pattern tiles transform (with `patterns`)
  bool corners = true;    // live corner radii scale; off, they keep their size and the outline is redrawn
};

// The handlers that move art build their maps with these.
using geom::compose;
using geom::translation;

// The node with its outlines, live shape recipes, transforms, gradient vectors and opacity mask
// art mapped by `m`. Live corner radii scale with their shapes, or keep their size. What the records of later
// features keep as JSON besides `xf` (blend spines, envelope meshes, repeat centres …) stays.
doc::NodePtr transform_node(const doc::NodePtr& n, const doc::Affine& m, const TransformOptions& o);

// A deep copy whose nodes take new ids from `d`'s counter.
Result<doc::NodePtr> copy_with_new_ids(const doc::NodePtr& n, doc::Document& d);

}  // namespace pellix::engine
