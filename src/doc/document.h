#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The document-level records whose contents belong to features that keep them as JSON (guides,
// symbols, settings, saved selections …), by wire name. Each record sits behind its own shared
// handle, so an edit copies the one record it changes plus a small table of handles, and every
// document version shares the records it did not change.
class DocRecords {
 public:
  // The names kept here, in the order the document record writes them.
  static std::span<const std::string_view> names();
  static bool known(std::string_view key);

  // The record, or null when it is absent.
  const Json* find(std::string_view key) const;
  std::shared_ptr<const Json> handle(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The record when it is a boolean, else `fallback`.
  bool flag(std::string_view key, bool fallback = false) const;

  // Sets or replaces a record; a key that is not known() is not kept (callers name records by
  // their fixed wire names).
  void set(std::string_view key, Json value);
  void set_handle(std::string_view key, std::shared_ptr<const Json> value);
  void erase(std::string_view key);
  bool empty() const;

  // Present records in wire order: f(name, record).
  void for_each(const std::function<void(std::string_view, const Json&)>& f) const;

  // Records compare by handle first, then by value.
  friend bool operator==(const DocRecords& a, const DocRecords& b);

 private:
  static constexpr std::size_t kCount = 28;
  using Table = std::array<std::shared_ptr<const Json>, kCount>;
  static std::optional<std::size_t> slot(std::string_view key);
  Table& writable();
  std::shared_ptr<const Table> table_;  // null while every record is absent
};

// The document's embedded images by key (`images` on the wire), in the order they were added.
// Each image record (`mime`, then `data` in Base64, `proxy` …) sits behind its own shared handle:
// edits of the map or of anything else never copy image data, and keys whose records are equal
// share one record.
class ImageMap {
 public:
  using Record = std::shared_ptr<const Json>;

  const Json* find(std::string_view key) const;
  Record handle(std::string_view key) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // Adds or replaces the record of `key`. An equal record already in the map is shared instead.
  void set(const std::string& key, Json record);
  void set_handle(const std::string& key, Record record);
  bool erase(std::string_view key);
  // Replaces the whole map with `entries` (in order, keys distinct); equal records are shared.
  void assign(std::vector<std::pair<std::string, Record>> entries);

  // In order: f(key, record).
  void for_each(const std::function<void(const std::string&, const Json&)>& f) const;
  // Every record's handle in order, for callers that keep or compare them.
  std::vector<std::pair<std::string, Record>> entries() const;
  Json to_json() const;

  friend bool operator==(const ImageMap& a, const ImageMap& b);

 private:
  struct Table;
  std::shared_ptr<const Table> table_;  // null while there are no images
};

// The id index lives in document.cpp; documents derived from one another share it.
struct IndexCell;

class Document {
 public:
  static constexpr std::uint64_t kModelVersion = 1;

  Document();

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
  // Document fields whose records belong to features that keep them as JSON, by wire name.
  DocRecords fields;
  // The embedded images that image nodes name by key.
  ImageMap images;
  // Data kept from a read file that the model does not interpret; written back unchanged.
  Cow<Json> unknown{Json::object()};

  // Allocation: the next id, then advance the counter. The largest id is never handed out: a
  // counter that has reached it means the ids are used up, and allocation then fails with
  // kIdsExhausted and changes nothing, so ids stay unique and below `next_id` (which a saved
  // file must satisfy to open again).
  Result<NodeId> allocate_id();
  // Whether `count` more ids can be allocated.
  bool can_allocate(std::uint64_t count) const;
  static constexpr const char* kIdsExhausted = "the document has run out of object ids";

  // Lookups. They are safe to run on one document, or on versions derived from one another,
  // from several threads at once.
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
  int index_misses() const;
  // Heap bytes of the id index (for benchmarks); 0 before the first lookup builds it.
  std::size_t index_bytes() const;

 private:
  // The node with `id` (and its index path), found through the index when it can be.
  const NodePtr* locate(NodeId id, IndexPath* path) const;
  const NodePtr* search(NodeId id, IndexPath* path) const;
  // `new_subtree`: the node and what it holds are new to the index (else it was moved).
  Result<NodeId> insert_node(std::optional<NodeId> parent, std::size_t index, NodePtr node, std::size_t* placed,
                             bool new_subtree);
  // Records the nodes along `path` in the index, and with `subtree` everything the last one holds.
  void index_path(const IndexPath& path, bool subtree) const;
  Status replace_at(std::span<const std::uint32_t> path, NodePtr node);
  const Children* children_at(std::span<const std::uint32_t> path) const;

  // Shared by every version derived from this document (copies share it), so the undo history
  // holds one index, not one per step. Every answer it gives is checked against this version's
  // own tree, so an entry made for another version is never trusted.
  std::shared_ptr<IndexCell> cell_;
};

}  // namespace pellix::doc
