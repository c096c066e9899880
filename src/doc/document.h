#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/cow.h"
#include "doc/graphic_style.h"
#include "doc/json.h"
#include "doc/node.h"
#include "doc/pattern_def.h"
#include "doc/result.h"
#include "doc/swatch.h"

namespace pellix::doc {

using IndexPath = std::vector<std::uint32_t>;

struct Artboard {
  std::uint64_t id = 0;
  std::string name;
  double x = 0, y = 0, width = 612, height = 792;
  // The other artboard fields (locked, marks, colour …) in wire order, omitted when default.
  Json options = Json::object();
  friend bool operator==(const Artboard&, const Artboard&) = default;
};

class Document;
using DocumentPtr = std::shared_ptr<const Document>;

// Maps ids to index paths. Shared between copies of a document; every use is verified, so a
// stale entry costs a search, never a wrong answer.
struct IdIndex {
  struct Entry {
    std::uint32_t offset, length;
  };
  std::unordered_map<NodeId, Entry> entries;
  std::vector<std::uint32_t> steps;
};

class Document {
 public:
  static constexpr std::uint64_t kModelVersion = 1;

  std::uint64_t version = kModelVersion;
  std::string title;
  bool template_ = false;
  std::string units = "Points";
  Point ruler_origin{};
  std::string rulers = "global";
  std::string color_mode = "Rgb";
  std::vector<Artboard> artboards;
  Children layers;
  double raster_effects_ppi = 72;
  NodeId next_id = 1;
  // The Swatches panel (None and [Registration] first), its colour groups, the graphic styles and
  // the pattern definitions that pattern paints name.
  Cow<std::vector<Swatch>> swatches{builtin_swatches()};
  Cow<std::vector<SwatchGroup>> swatch_groups;
  Cow<std::vector<GraphicStyle>> graphic_styles;
  Cow<std::vector<PatternDef>> patterns;
  // Document fields whose records belong to features that keep them as JSON (swatches, styles,
  // symbols, images, settings …), by wire name; written in the record's field order.
  Cow<Json> fields{Json::object()};
  // Data kept from a read file that the model does not interpret; written back unchanged.
  Cow<Json> unknown{Json::object()};

  // Allocation: the next id, then advance the counter, saturating at the largest value.
  NodeId allocate_id();

  // Lookups.
  std::optional<IndexPath> find_path(NodeId id) const;
  const Node* find(NodeId id) const;
  NodePtr find_ptr(NodeId id) const;
  const Node* at(std::span<const std::uint32_t> path) const;
  // Ancestor ids, top-level layer first; nullopt when the id is unknown.
  std::optional<std::vector<NodeId>> ancestry(NodeId id) const;
  std::optional<NodeId> parent_of(NodeId id) const;  // nullopt for top-level layers

  // Edits (copy on write along the path to the changed node). Failures leave *this unchanged.
  // `placed`, when given, receives the index the node ended up at.
  Result<NodeId> insert(std::optional<NodeId> parent, std::size_t index, NodePtr node, std::size_t* placed = nullptr);
  Status remove(NodeId id);
  Status replace(NodeId id, NodePtr node);
  // Returns the index the node ended up at in its new parent.
  Result<std::size_t> move(NodeId id, std::optional<NodeId> parent, std::size_t index);

  // Depth-first, bottom to top within each list; `ancestry` holds the ancestors' ids.
  using Visitor = std::function<void(const Node&, const std::vector<NodeId>& ancestry)>;
  void visit(const Visitor& fn) const;
  void visit_subtree(const NodePtr& root, const Visitor& fn) const;

  std::size_t node_count() const;
  // Misses since the last rebuild of the id index (exposed for tests and benchmarks).
  int index_misses() const { return cell_->misses; }

 private:
  std::optional<IndexPath> verified(NodeId id, bool& stale) const;
  std::optional<IndexPath> search(NodeId id) const;
  void rebuild_index() const;
  // Adds a node appended at `path` (and what it holds) to the index, so that the next lookups of
  // new art need no search.
  void index_appended(const IndexPath& path, const Node& n) const;
  Status replace_at(std::span<const std::uint32_t> path, NodePtr node);
  const Children* children_at(std::span<const std::uint32_t> path) const;

  // The index and the miss count live in one cell shared by every version derived from this
  // document (copies share it), so the undo history holds one index, not one per step. Every
  // use verifies the path it gives, so an entry made for another version is never trusted.
  struct IndexCell {
    std::shared_ptr<IdIndex> index;
    int misses = 0;
  };
  std::shared_ptr<IndexCell> cell_ = std::make_shared<IndexCell>();
};

}  // namespace pellix::doc
