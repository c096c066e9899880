#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "doc/appearance.h"
#include "doc/blend.h"
#include "doc/json.h"
#include "doc/live_shape.h"
#include "doc/path.h"
#include "doc/pvec.h"

namespace pellix::doc {

using NodeId = std::uint64_t;
struct Node;
using NodePtr = std::shared_ptr<const Node>;
using Children = PVec<NodePtr>;

// The fixed order is also the numeric tag.
enum class NodeType : std::uint8_t {
  Layer, Group, Path, Compound, Text, Image, SymbolInstance, Blend, Envelope, Mesh, Repeat,
  PlacedDocument, Intertwine
};
inline constexpr int kNodeTypeCount = 13;

std::string_view node_type_name(NodeType t);  // the wire `type`
std::optional<NodeType> node_type_from_name(std::string_view s);
bool is_container(NodeType t);
// The wire key that holds a container's child list ("children", "content" or "source").
std::string_view child_key(NodeType t);

enum class Knockout : std::uint8_t { Neutral, Off, On };

struct LayerKind {
  Json color;  // {"Preset": n} or {"Custom": colour}
  bool template_ = false;
  bool printable = true;
  bool clip = false;
  bool preview = true;
  std::optional<double> dim_images;
};

// Field order keeps the small fields together: a node is allocated for every object, so its
// padding is paid a million times over in large documents.
struct Node {
  NodeId id = 0;
  std::optional<std::string> name;
  // The appearance record, shared between nodes that look the same; null when empty.
  AppearancePtr appearance;
  // Rarely present node fields (mask … shape_mode, and keys this version does not know), by wire
  // name; null when the node has none of them.
  std::shared_ptr<const Json> ext;
  Children children;  // containers only
  // Kind-specific fields.
  std::shared_ptr<const LayerKind> layer;  // layers only
  PathData path;                           // paths
  std::shared_ptr<const LiveShape> live;   // paths: the live shape recipe
  // The other fields of the kinds whose records belong to later features (text, image, …), in
  // wire order, without `type` and without the child list.
  std::shared_ptr<const Json> kind_fields;
  float opacity = 1.0f;
  NodeType type = NodeType::Group;
  BlendMode blend = BlendMode::Normal;
  Knockout knockout = Knockout::Neutral;
  bool visible = true;
  bool locked = false;
  bool isolate = false;
  bool knockout_shape = false;
  bool group_clip = false;               // groups
  bool clipping = false, guide = false;  // paths

  const Json* ext_field(std::string_view key) const;
  bool ext_flag(std::string_view key) const;
};

// One record for equal appearances made afresh (new art, records read from a file): an equal
// record among those handed out recently is returned instead of `a`, so that objects painted
// alike share their appearance. Null stays null.
AppearancePtr shared_appearance(AppearancePtr a);

// The label the Layers panel, inspection and messages use for a node.
std::string kind_label(const Node& n);

NodePtr make_layer(NodeId id, std::string name);

}  // namespace pellix::doc
