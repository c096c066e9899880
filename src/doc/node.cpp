/*
 * Node helpers. They map NodeType to and from wire names through a table in enum order, say which
 * types hold children and under which key, and read the rarely used `ext` fields. They also
 * deduplicate freshly made appearance records through a small shared cache, and build the labels
 * and fresh layers that the rest of the engine uses.
 */
#include "doc/node.h"

#include <array>
#include <mutex>

namespace pellix::doc {
namespace {
// Indexed by the enum's numeric value, so this order must match NodeType exactly.
constexpr std::array<std::string_view, kNodeTypeCount> kTypeNames = {
    "layer", "group", "path", "compound", "text", "image", "symbolinstance", "blend", "envelope",
    "mesh", "repeat", "placeddocument", "intertwine"};
}

std::string_view node_type_name(NodeType t) { return kTypeNames[static_cast<int>(t)]; }

// Linear search over the table. Unknown names give nullopt.
std::optional<NodeType> node_type_from_name(std::string_view s) {
  for (int i = 0; i < kNodeTypeCount; ++i)
    if (kTypeNames[i] == s) return static_cast<NodeType>(i);
  return std::nullopt;
}

bool is_container(NodeType t) {
  switch (t) {
    case NodeType::Layer: case NodeType::Group: case NodeType::Compound: case NodeType::Blend:
    case NodeType::Envelope: case NodeType::Repeat: case NodeType::Intertwine:
      return true;
    default:
      return false;
  }
}

std::string_view child_key(NodeType t) {
  if (t == NodeType::Envelope) return "content";
  if (t == NodeType::Repeat) return "source";
  return "children";
}

// Null both when the node has no ext record and when the key is absent.
const Json* Node::ext_field(std::string_view key) const {
  if (!ext) return nullptr;
  auto it = ext->find(key);
  return it == ext->end() ? nullptr : &*it;
}

// Only a JSON `true` counts. A string "true" or the number 1 gives false.
bool Node::ext_flag(std::string_view key) const {
  const Json* j = ext_field(key);
  return j && j->is_boolean() && j->get<bool>();
}

AppearancePtr shared_appearance(AppearancePtr a) {
  if (!a) return a;
  // The last few records handed out; new art mostly repeats the one before it.
  static std::mutex mutex;
  // Weak pointers, so the cache never keeps a record alive. Expired slots simply fail to lock and
  // are skipped. The statics are shared by every caller, hence the mutex.
  static std::array<std::weak_ptr<const Appearance>, 16> recent;
  static std::size_t next = 0;
  std::lock_guard lock(mutex);
  for (const auto& w : recent)
    if (auto seen = w.lock(); seen && (seen == a || *seen == *a)) return seen;
  // Only unmatched records enter the ring. `next` only grows, and the modulo picks the slot, so
  // the 17th new record overwrites slot 0.
  recent[next++ % recent.size()] = a;
  return a;
}

std::string kind_label(const Node& n) {
  switch (n.type) {
    case NodeType::Layer: return "Layer";
    case NodeType::Compound: return "Compound Path";
    case NodeType::Text: return "Type";
    case NodeType::Image: return "Image";
    case NodeType::SymbolInstance: return "Symbol";
    case NodeType::Blend: return "Blend";
    case NodeType::Envelope: return "Envelope";
    case NodeType::Mesh: return "Mesh";
    case NodeType::PlacedDocument: return "Placed Document";
    case NodeType::Intertwine: return "Intertwine";
    // The repeat kind may be a plain string, an object with a string `type`, or a single-key
    // object whose key names it. Anything else, including absent kind_fields, is labelled radial.
    case NodeType::Repeat: {
      std::string kind;
      if (n.kind_fields) {
        auto it = n.kind_fields->find("kind");
        if (it != n.kind_fields->end()) {
          if (it->is_string()) kind = it->get<std::string>();
          else if (it->is_object() && it->contains("type") && (*it)["type"].is_string())
            kind = (*it)["type"].get<std::string>();
          else if (it->is_object() && it->size() == 1) kind = it->begin().key();
        }
      }
      if (kind == "grid") return "Grid Repeat";
      if (kind == "mirror") return "Mirror Repeat";
      return "Radial Repeat";
    }
    // Clipping takes precedence over objects-on-path, which takes precedence over compound shape.
    case NodeType::Group:
      if (n.group_clip) return "Clip Group";
      if (n.ext_field("objects_on_path")) return "Objects on Path";
      if (n.ext_flag("compound_shape")) return "Compound Shape";
      return "Group";
    case NodeType::Path: {
      if (n.live) {
        switch (n.live->shape) {
          case LiveShape::Shape::Rectangle: return n.live->rounded() ? "Rounded Rectangle" : "Rectangle";
          case LiveShape::Shape::Ellipse: return "Ellipse";
          case LiveShape::Shape::Polygon: return "Polygon";
          case LiveShape::Shape::Line: return "Line";
          case LiveShape::Shape::Path: return "Path";
        }
      }
      // Paths without a live recipe are labelled by their guide flag.
      return n.guide ? "Guide" : "Path";
    }
  }
  // Reached only for a type value outside the enum, since every case above returns.
  return "Path";
}

NodePtr make_layer(NodeId id, std::string name) {
  auto n = std::make_shared<Node>();
  n->id = id;
  n->name = std::move(name);
  n->type = NodeType::Layer;
  auto lk = std::make_shared<LayerKind>();
  // Written in the {"Preset": n} form with 0.
  lk->color = Json::object({{"Preset", 0}});
  n->layer = std::move(lk);
  return n;
}

}  // namespace pellix::doc
