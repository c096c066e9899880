#include "doc/document.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace pellix::doc {

// --- Document-level records -----------------------------------------------------------------

namespace {

// In the order the document record writes them.
constexpr std::array<std::string_view, 28> kRecordNames = {
    "artboard_ruler_origins", "text_threads", "symbols", "graph_designs", "guides", "views",
    "saved_selections", "variables", "grid", "pattern_edit", "page_isolate", "page_knockout",
    "spot_use_lab", "setup", "paste_remembers_layers", "metadata", "raster_effects", "last_view",
    "transparency_grid", "layers_open", "color_profiles", "export_settings", "slices",
    "slices_clip_to_artboard", "print_setup", "assets", "svg_scripts", "dimensions"};

}  // namespace

static_assert(kRecordNames.size() == 28);

std::span<const std::string_view> DocRecords::names() { return kRecordNames; }

std::optional<std::size_t> DocRecords::slot(std::string_view key) {
  for (std::size_t i = 0; i < kRecordNames.size(); ++i)
    if (kRecordNames[i] == key) return i;
  return std::nullopt;
}

bool DocRecords::known(std::string_view key) { return slot(key).has_value(); }

const Json* DocRecords::find(std::string_view key) const {
  if (!table_) return nullptr;
  auto s = slot(key);
  return s ? (*table_)[*s].get() : nullptr;
}

std::shared_ptr<const Json> DocRecords::handle(std::string_view key) const {
  if (!table_) return nullptr;
  auto s = slot(key);
  return s ? (*table_)[*s] : nullptr;
}

bool DocRecords::flag(std::string_view key, bool fallback) const {
  const Json* j = find(key);
  return j && j->is_boolean() ? j->get<bool>() : fallback;
}

DocRecords::Table& DocRecords::writable() {
  // The table was made as a non-const value; it is written only while this document alone holds
  // it, like Cow::mut.
  if (!table_) table_ = std::make_shared<Table>();
  else if (table_.use_count() != 1) table_ = std::make_shared<Table>(*table_);
  return const_cast<Table&>(*table_);
}

void DocRecords::set(std::string_view key, Json value) {
  set_handle(key, std::make_shared<const Json>(std::move(value)));
}

void DocRecords::set_handle(std::string_view key, std::shared_ptr<const Json> value) {
  auto s = slot(key);
  if (!s) return;
  if (!value) return erase(key);
  writable()[*s] = std::move(value);
}

void DocRecords::erase(std::string_view key) {
  auto s = slot(key);
  if (!s || !table_ || !(*table_)[*s]) return;
  writable()[*s] = nullptr;
}

bool DocRecords::empty() const {
  if (!table_) return true;
  return std::all_of(table_->begin(), table_->end(), [](const auto& p) { return !p; });
}

void DocRecords::for_each(const std::function<void(std::string_view, const Json&)>& f) const {
  if (!table_) return;
  for (std::size_t i = 0; i < kCount; ++i)
    if ((*table_)[i]) f(kRecordNames[i], *(*table_)[i]);
}

bool operator==(const DocRecords& a, const DocRecords& b) {
  if (a.table_ == b.table_) return true;
  for (std::size_t i = 0; i < DocRecords::kCount; ++i) {
    const Json* x = a.table_ ? (*a.table_)[i].get() : nullptr;
    const Json* y = b.table_ ? (*b.table_)[i].get() : nullptr;
    if (x == y) continue;
    if (!x || !y || !(*x == *y)) return false;
  }
  return true;
}

// --- Images ---------------------------------------------------------------------------------

struct ImageMap::Table {
  std::vector<std::pair<std::string, Record>> entries;
  // Positions by key; the views point into `entries`, which never changes once built.
  std::unordered_map<std::string_view, std::size_t> by_key;

  explicit Table(std::vector<std::pair<std::string, Record>> e) : entries(std::move(e)) {
    by_key.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) by_key[entries[i].first] = i;
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const Record* find(std::string_view key) const {
    auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : &entries[it->second].second;
  }
};

const Json* ImageMap::find(std::string_view key) const {
  const Record* r = table_ ? table_->find(key) : nullptr;
  return r ? r->get() : nullptr;
}

ImageMap::Record ImageMap::handle(std::string_view key) const {
  const Record* r = table_ ? table_->find(key) : nullptr;
  return r ? *r : nullptr;
}

std::size_t ImageMap::size() const { return table_ ? table_->entries.size() : 0; }

void ImageMap::set(const std::string& key, Json record) {
  set_handle(key, std::make_shared<const Json>(std::move(record)));
}

void ImageMap::set_handle(const std::string& key, Record record) {
  if (!record) {
    erase(key);
    return;
  }
  std::vector<std::pair<std::string, Record>> entries;
  if (table_) {
    entries = table_->entries;
    // Equal image data is kept once, however many keys name it.
    for (const auto& [k, r] : entries)
      if (r != record && *r == *record) {
        record = r;
        break;
      }
  }
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (it != entries.end()) {
    if (it->second == record) return;
    it->second = std::move(record);
  } else {
    entries.emplace_back(key, std::move(record));
  }
  table_ = std::make_shared<const Table>(std::move(entries));
}

bool ImageMap::erase(std::string_view key) {
  if (!table_ || !table_->find(key)) return false;
  std::vector<std::pair<std::string, Record>> entries;
  entries.reserve(table_->entries.size() - 1);
  for (const auto& e : table_->entries)
    if (e.first != key) entries.push_back(e);
  table_ = entries.empty() ? nullptr : std::make_shared<const Table>(std::move(entries));
  return true;
}

void ImageMap::assign(std::vector<std::pair<std::string, Record>> entries) {
  std::erase_if(entries, [](const auto& e) { return !e.second; });
  // Equal records are looked for among those whose data has the same length, so that reading
  // many images compares each with few others.
  auto length = [](const Json& r) -> std::size_t {
    const Json* data = nullptr;
    if (r.is_object())
      if (auto it = r.find("data"); it != r.end()) data = &*it;
    return data && data->is_string() ? data->get_ref<const std::string&>().size() : r.size();
  };
  std::unordered_map<std::size_t, std::vector<std::size_t>> by_length;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Record& r = entries[i].second;
    auto& same = by_length[length(*r)];
    bool shared = false;
    for (std::size_t k : same)
      if (*entries[k].second == *r) {
        r = entries[k].second;
        shared = true;
        break;
      }
    if (!shared) same.push_back(i);
  }
  table_ = entries.empty() ? nullptr : std::make_shared<const Table>(std::move(entries));
}

void ImageMap::for_each(const std::function<void(const std::string&, const Json&)>& f) const {
  if (!table_) return;
  for (const auto& [k, r] : table_->entries) f(k, *r);
}

std::vector<std::pair<std::string, ImageMap::Record>> ImageMap::entries() const {
  return table_ ? table_->entries : std::vector<std::pair<std::string, Record>>{};
}

Json ImageMap::to_json() const {
  Json out = Json::object();
  for_each([&](const std::string& k, const Json& r) { out[k] = r; });
  return out;
}

bool operator==(const ImageMap& a, const ImageMap& b) {
  if (a.table_ == b.table_) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& [ka, ra] = a.table_->entries[i];
    const auto& [kb, rb] = b.table_->entries[i];
    if (ka != kb || (ra != rb && !(*ra == *rb))) return false;
  }
  return true;
}

// --- The id index ---------------------------------------------------------------------------
//
// Each entry holds a node's parent (as the parent's slot) and the position the node last had in
// its parent's child list. A lookup follows the parents up to a top-level layer, then walks down
// checking at every level that the list holds the expected id, near its recorded position when
// siblings have shifted. So an insertion or removal that shifts thousands of siblings leaves
// their entries usable, and moving a node changes only its own entry (its descendants name it,
// not a path through it). Versions share the index; every answer is checked against the version
// asked, so an entry written for another version costs a search, never a wrong answer.

namespace {

class IdTable {
 public:
  static constexpr std::uint32_t kTop = 0xFFFFFFFF;    // no parent: a top-level layer
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFE;  // an unused slot (held in `parent`)
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;   // no slot, no place
  // 20 bytes: the id is kept in two halves so that no padding follows the 32-bit fields.
  struct Slot {
    std::uint32_t id_lo = 0, id_hi = 0;
    std::uint32_t parent = kEmpty;
    std::uint32_t hint = 0;
    // The place it had before it last moved within the same list: undo and redo go back and
    // forth between two versions, and this finds it in either.
    std::uint32_t before = kNone;
    NodeId id() const { return (NodeId(id_hi) << 32) | id_lo; }
  };

  explicit IdTable(std::size_t expected) { slots_.assign(capacity_for(expected), Slot{}); }

  std::size_t count() const { return count_; }
  std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }
  const Slot& at(std::uint32_t s) const { return slots_[s]; }
  Slot& at(std::uint32_t s) { return slots_[s]; }

  std::uint32_t find(NodeId id) const {
    for (std::size_t s = home(id);; s = next(s)) {
      if (slots_[s].parent == kEmpty) return kNone;
      if (slots_[s].id() == id) return static_cast<std::uint32_t>(s);
    }
  }

  // Adds or updates the entry of `id`; returns its slot. Growing moves every slot, so a caller
  // holding slot numbers must look them up again when `grew` is set.
  std::uint32_t put(NodeId id, std::uint32_t parent, std::uint32_t hint, bool& grew) {
    grew = false;
    if ((count_ + 1) * 5 > slots_.size() * 4) {
      grow(parent);
      grew = true;
    }
    std::size_t s = home(id);
    for (; slots_[s].parent != kEmpty; s = next(s))
      if (slots_[s].id() == id) break;
    Slot& e = slots_[s];
    if (e.parent == kEmpty) {
      ++count_;
      e = Slot{static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), parent, hint, kNone};
    } else {
      e.before = e.parent == parent && e.hint != hint ? e.hint : e.parent == parent ? e.before : kNone;
      e.parent = parent;
      e.hint = hint;
    }
    return static_cast<std::uint32_t>(s);
  }

 private:
  // At most 80 % full.
  static std::size_t capacity_for(std::size_t count) { return std::max<std::size_t>(16, count + count / 4 + 1); }
  std::size_t home(NodeId id) const {
    const std::uint64_t h = (id * 0x9E3779B97F4A7C15ull) >> 32;
    return static_cast<std::size_t>((h * slots_.size()) >> 32);
  }
  std::size_t next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }

  // Grows the table by half; `parent` (a slot of the old table, or kTop) is renumbered too.
  void grow(std::uint32_t& parent) {
    std::vector<Slot> old(capacity_for(count_ + count_ / 2));
    old.swap(slots_);
    std::vector<std::uint32_t> moved(old.size(), kNone);
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (old[i].parent == kEmpty) continue;
      std::size_t s = home(old[i].id());
      while (slots_[s].parent != kEmpty) s = next(s);
      slots_[s] = old[i];
      moved[i] = static_cast<std::uint32_t>(s);
    }
    for (Slot& s : slots_)
      if (s.parent != kEmpty && s.parent != kTop) s.parent = moved[s.parent];
    if (parent != kTop && parent != kEmpty) parent = moved[parent];
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};
static_assert(sizeof(IdTable::Slot) == 20);

// One step of a lookup's chain: a node, its slot and where it last stood.
struct Link {
  NodeId id;
  std::uint32_t slot;
  std::uint32_t parent;  // the parent's slot, or kTop
  std::uint32_t hint;
  std::uint32_t before;  // where it stood before it last moved within the same list, or kNone
  std::int64_t drift;    // how far its siblings were last found from their recorded places
};

// The chain of one lookup: short trees need no allocation.
class Chain {
 public:
  void push_back(const Link& l) {
    if (size_ < near_.size()) near_[size_] = l;
    else far_.push_back(l);
    ++size_;
  }
  std::size_t size() const { return size_; }
  const Link& operator[](std::size_t i) const { return i < near_.size() ? near_[i] : far_[i - near_.size()]; }

 private:
  std::array<Link, 12> near_;
  std::vector<Link> far_;
  std::size_t size_ = 0;
};

// Chains longer than this are taken for a cycle among stale entries.
constexpr std::size_t kMaxChain = 1 << 16;

// How far around its expected place a node is looked for before its whole list is searched.
constexpr std::size_t kReach = 64;

// Where `id` stands in `list` within `reach` places of `centre`.
std::optional<std::size_t> near(const Children& list, std::size_t centre, NodeId id, std::size_t reach) {
  const std::size_t lo = centre > reach ? centre - reach : 0;
  std::optional<std::size_t> found;
  list.for_range(lo, centre + reach + 1, [&](const NodePtr& c, std::size_t i) {
    if (c->id != id) return false;
    found = i;
    return true;
  });
  return found;
}

}  // namespace

struct IndexCell {
  std::mutex mutex;
  std::unique_ptr<IdTable> table;  // null until the first lookup builds it
  int misses = 0;
  // Bumped whenever slots move or the table is replaced, so that a reader's repairs made from an
  // older table are dropped.
  std::uint64_t generation = 0;
  // Per parent slot: how far its children were last found from their recorded places (a run of
  // removals shifts the rest of a list alike, so the next lookup looks there first).
  std::unordered_map<std::uint32_t, std::int64_t> drift;
};

Document::Document() : cell_(std::make_shared<IndexCell>()) {}

int Document::index_misses() const {
  std::lock_guard lock(cell_->mutex);
  return cell_->misses;
}

std::size_t Document::index_bytes() const {
  std::lock_guard lock(cell_->mutex);
  if (!cell_->table) return 0;
  return sizeof(IdTable) + cell_->table->bytes() + cell_->drift.size() * 48;
}

// --- Allocation -----------------------------------------------------------------------------

Result<NodeId> Document::allocate_id() {
  if (next_id == std::numeric_limits<NodeId>::max()) return fail(kIdsExhausted);
  return next_id++;
}

bool Document::can_allocate(std::uint64_t count) const {
  return count <= std::numeric_limits<NodeId>::max() - next_id;
}

// --- Lookups --------------------------------------------------------------------------------

const Children* Document::children_at(std::span<const std::uint32_t> path) const {
  const Children* list = &layers;
  for (std::uint32_t step : path) {
    if (step >= list->size()) return nullptr;
    const Node& n = *(*list)[step];
    if (!is_container(n.type)) return nullptr;
    list = &n.children;
  }
  return list;
}

const Node* Document::at(std::span<const std::uint32_t> path) const {
  if (path.empty()) return nullptr;
  const Children* list = children_at(path.first(path.size() - 1));
  if (!list || path.back() >= list->size()) return nullptr;
  return (*list)[path.back()].get();
}

const NodePtr* Document::search(NodeId id, IndexPath* path) const {
  struct Frame {
    const Children* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&layers, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.list->size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = f.next++;
    const NodePtr& n = (*f.list)[i];
    if (n->id == id) {
      if (path) {
        path->clear();
        for (const Frame& g : stack) path->push_back(static_cast<std::uint32_t>(g.next - 1));
      }
      return &n;
    }
    if (is_container(n->type) && !n->children.empty()) stack.push_back({&n->children, 0});
  }
  return nullptr;
}

namespace {

// Fills a new table from the whole tree.
std::unique_ptr<IdTable> build_table(const Children& layers) {
  std::size_t count = 0;
  std::vector<const Children*> todo{&layers};
  while (!todo.empty()) {
    const Children* list = todo.back();
    todo.pop_back();
    count += list->size();
    list->for_each([&](const NodePtr& n, std::size_t) {
      if (is_container(n->type) && !n->children.empty()) todo.push_back(&n->children);
    });
  }
  auto table = std::make_unique<IdTable>(count);
  // Sized for every node, so no insertion below grows the table and slot numbers stay put.
  struct Frame {
    const Children* list;
    std::uint32_t parent;
  };
  std::vector<Frame> stack{{&layers, IdTable::kTop}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    f.list->for_each([&](const NodePtr& n, std::size_t i) {
      bool grew = false;
      const std::uint32_t s = table->put(n->id, f.parent, static_cast<std::uint32_t>(i), grew);
      if (is_container(n->type) && !n->children.empty()) stack.push_back({&n->children, s});
    });
  }
  return table;
}

}  // namespace

const NodePtr* Document::locate(NodeId id, IndexPath* path) const {
  IndexCell& cell = *cell_;
  // 1. The chain of entries from the node up to its top-level layer, read under the lock.
  Chain chain;
  bool had_entry = false, complete = false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(cell.mutex);
    if (cell.table) {
      generation = cell.generation;
      std::uint32_t s = cell.table->find(id);
      had_entry = s != IdTable::kNone;
      while (s != IdTable::kNone && chain.size() < kMaxChain) {
        const IdTable::Slot& e = cell.table->at(s);
        std::int64_t drift = 0;
        if (!cell.drift.empty())
          if (auto it = cell.drift.find(e.parent); it != cell.drift.end()) drift = it->second;
        chain.push_back({e.id(), s, e.parent, e.hint, e.before, drift});
        if (e.parent == IdTable::kTop) {
          complete = true;
          break;
        }
        s = e.parent;
      }
    }
  }

  // 2. Walk down this version's tree, checking every level's id.
  if (complete) {
    struct Repair {
      NodeId id;
      std::uint32_t slot, parent, hint, old_hint;
      std::optional<std::int64_t> drift;
    };
    std::vector<Repair> repairs;
    const Children* list = &layers;
    const NodePtr* found = nullptr;
    if (path) path->clear();
    for (std::size_t k = chain.size(); k-- > 0;) {
      const Link& l = chain[k];
      const std::size_t n = list->size();
      auto at = [&](std::size_t i) { return i < n && (*list)[i]->id == l.id; };
      std::optional<std::size_t> pos;
      std::optional<std::int64_t> drift;
      if (at(l.hint)) {
        pos = l.hint;
      } else if (n > 0) {
        // Where an edit last took it from, then where its siblings have drifted to, then ever
        // further around its recorded place.
        const std::size_t guess = static_cast<std::size_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(l.hint) + l.drift, 0, static_cast<std::int64_t>(n) - 1));
        if (l.before != IdTable::kNone && at(l.before)) pos = l.before;
        else if ((pos = near(*list, guess, l.id, kReach))) drift = static_cast<std::int64_t>(*pos) - l.hint;
        else if ((pos = list->find_near(l.hint, [&](const NodePtr& c) { return c->id == l.id; })))
          drift = static_cast<std::int64_t>(*pos) - l.hint;
        if (pos) repairs.push_back({l.id, l.slot, l.parent, static_cast<std::uint32_t>(*pos), l.hint, drift});
      }
      if (!pos) {
        found = nullptr;
        break;
      }
      found = &(*list)[*pos];
      if (path) path->push_back(static_cast<std::uint32_t>(*pos));
      if (k > 0) {
        if (!is_container((*found)->type)) {
          found = nullptr;
          break;
        }
        list = &(*found)->children;
      }
    }
    if (found) {
      if (!repairs.empty()) {
        std::lock_guard lock(cell.mutex);
        if (cell.table && cell.generation == generation) {
          if (cell.drift.size() > 4096) cell.drift.clear();
          for (const Repair& r : repairs) {
            IdTable::Slot& e = cell.table->at(r.slot);
            if (e.id() != r.id || e.parent != r.parent) continue;
            e.before = r.old_hint;
            e.hint = r.hint;
            if (r.drift) cell.drift[r.parent] = *r.drift;
          }
        }
      }
      return found;
    }
  }

  // 3. The index could not answer: search the tree. A stale entry, or a fourth miss since the
  // last rebuild, rebuilds the index so that later lookups are fast again.
  const NodePtr* found = search(id, path);
  bool rebuild = false;
  {
    std::lock_guard lock(cell.mutex);
    if (had_entry || !cell.table || cell.misses >= 3) rebuild = true;
    else ++cell.misses;
  }
  if (rebuild) {
    auto table = build_table(layers);
    std::lock_guard lock(cell.mutex);
    cell.table = std::move(table);
    cell.drift.clear();
    ++cell.generation;
    cell.misses = 0;
  }
  return found;
}

void Document::index_path(const IndexPath& at_path, bool subtree) const {
  IndexCell& cell = *cell_;
  std::lock_guard lock(cell.mutex);
  if (!cell.table || at_path.empty()) return;
  IdTable& t = *cell.table;
  bool grew = false;
  // The ancestors first, so that every entry on the way has its parent's slot.
  std::uint32_t parent = IdTable::kTop;
  const Children* list = &layers;
  const NodePtr* node = nullptr;
  for (std::size_t d = 0; d < at_path.size(); ++d) {
    if (at_path[d] >= list->size()) return;
    node = &(*list)[at_path[d]];
    const std::uint32_t s = t.put((*node)->id, parent, at_path[d], grew);
    if (grew) ++cell.generation, cell.drift.clear();
    parent = s;
    if (d + 1 < at_path.size()) {
      if (!is_container((*node)->type)) return;
      list = &(*node)->children;
    }
  }
  if (!subtree) return;
  // Then what the node holds (new to this document, so not in the index yet).
  struct Frame {
    const Children* list;
    NodeId parent;
  };
  std::vector<Frame> stack;
  if (is_container((*node)->type) && !(*node)->children.empty()) stack.push_back({&(*node)->children, (*node)->id});
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    std::uint32_t ps = t.find(f.parent);
    f.list->for_each([&](const NodePtr& n, std::size_t i) {
      t.put(n->id, ps, static_cast<std::uint32_t>(i), grew);
      if (grew) {
        ++cell.generation;
        cell.drift.clear();
        ps = t.find(f.parent);
      }
      if (is_container(n->type) && !n->children.empty()) stack.push_back({&n->children, n->id});
    });
  }
}

std::optional<IndexPath> Document::find_path(NodeId id) const {
  IndexPath path;
  if (!locate(id, &path)) return std::nullopt;
  return path;
}

const Node* Document::find(NodeId id) const {
  const NodePtr* p = locate(id, nullptr);
  return p ? p->get() : nullptr;
}

NodePtr Document::find_ptr(NodeId id) const {
  const NodePtr* p = locate(id, nullptr);
  return p ? *p : nullptr;
}

std::optional<std::vector<NodeId>> Document::ancestry(NodeId id) const {
  IndexPath p;
  if (!locate(id, &p)) return std::nullopt;
  std::vector<NodeId> out;
  const Children* list = &layers;
  for (std::size_t depth = 0; depth + 1 < p.size(); ++depth) {
    const Node& n = *(*list)[p[depth]];
    out.push_back(n.id);
    list = &n.children;
  }
  return out;
}

std::optional<NodeId> Document::parent_of(NodeId id) const {
  auto a = ancestry(id);
  if (!a || a->empty()) return std::nullopt;
  return a->back();
}

// --- Edits ----------------------------------------------------------------------------------

// Rebuilds the spine from the top down to `path`, putting `node` at its end (or removing the
// entry when `node` is null). Only the nodes along the path are copied.
Status Document::replace_at(std::span<const std::uint32_t> path, NodePtr node) {
  if (path.empty()) return fail("internal: empty path");
  std::vector<const Node*> spine;
  spine.reserve(path.size());
  const Children* list = &layers;
  for (std::size_t d = 0; d + 1 < path.size(); ++d) {
    if (path[d] >= list->size()) return fail("internal: stale path");
    const Node* n = (*list)[path[d]].get();
    if (!is_container(n->type)) return fail("internal: stale path");
    spine.push_back(n);
    list = &n->children;
  }
  if (path.back() >= list->size()) return fail("internal: stale path");
  Children rebuilt = node ? list->set(path.back(), std::move(node)) : list->erase(path.back());
  for (std::size_t d = spine.size(); d-- > 0;) {
    auto copy = std::make_shared<Node>(*spine[d]);
    copy->children = std::move(rebuilt);
    const Children& parent = d == 0 ? layers : spine[d - 1]->children;
    rebuilt = parent.set(path[d], std::move(copy));
  }
  layers = std::move(rebuilt);
  return ok();
}

Result<NodeId> Document::insert(std::optional<NodeId> parent, std::size_t index, NodePtr node, std::size_t* placed) {
  return insert_node(parent, index, std::move(node), placed, true);
}

Result<NodeId> Document::insert_node(std::optional<NodeId> parent, std::size_t index, NodePtr node,
                                     std::size_t* placed, bool new_subtree) {
  if (!node) return fail("internal: no node to insert");
  const NodeId id = node->id;
  IndexPath at_path;
  if (!parent) {
    if (node->type != NodeType::Layer) return fail("the parent must be a layer or sublayer");
    index = std::min(index, layers.size());
    layers = layers.insert(index, std::move(node));
  } else {
    auto ppath = find_path(*parent);
    if (!ppath) return fail("no such object " + std::to_string(*parent));
    // The parent and its ancestors, read along the path: a locked one takes no new children.
    const Children* list = &layers;
    const Node* p = nullptr;
    bool locked = false;
    for (std::uint32_t step : *ppath) {
      p = (*list)[step].get();
      locked = locked || p->locked;
      list = &p->children;
    }
    if (!is_container(p->type)) return fail("not a layer or group");
    if (node->type == NodeType::Layer && p->type != NodeType::Layer)
      return fail("the parent must be a layer or sublayer");
    if (p->type == NodeType::Compound && node->type != NodeType::Path)
      return fail("a compound path holds only paths");
    if (locked) return fail("the target layer or group is locked");
    auto copy = std::make_shared<Node>(*p);
    index = std::min(index, copy->children.size());
    copy->children = copy->children.insert(index, std::move(node));
    auto st = replace_at(*ppath, std::move(copy));
    if (!st) return st.error();
    at_path = std::move(*ppath);
  }
  at_path.push_back(static_cast<std::uint32_t>(index));
  // A moved node keeps its descendants' entries: they name it, not a path through it.
  index_path(at_path, new_subtree);
  if (placed) *placed = index;
  return id;
}

Status Document::remove(NodeId id) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (path->size() == 1 && layers.size() == 1) return fail("a document needs at least one layer");
  return replace_at(*path, nullptr);
}

Status Document::replace(NodeId id, NodePtr node) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (!node) return fail("internal: no node to put in place");
  if (path->size() == 1 && node->type != NodeType::Layer)
    return fail("the parent must be a layer or sublayer");
  return replace_at(*path, std::move(node));
}

Result<std::size_t> Document::move(NodeId id, std::optional<NodeId> parent, std::size_t index) {
  auto path = find_path(id);
  if (!path) return fail("no such object " + std::to_string(id));
  if (parent) {
    if (*parent == id) return fail("a node can't contain itself");
    auto anc = ancestry(*parent);
    if (!anc) return fail("no such object " + std::to_string(*parent));
    for (NodeId a : *anc)
      if (a == id) return fail("a node can't contain itself");
  }
  NodePtr node = (*children_at(std::span(*path).first(path->size() - 1)))[path->back()];
  const Children before = layers;
  // Taking the last layer out first would break the one-layer rule for a moment; a move keeps
  // the count, so that rule does not apply here.
  auto st = replace_at(*path, nullptr);
  if (!st) return st.error();
  std::size_t placed = 0;
  auto ins = insert_node(parent, index, std::move(node), &placed, false);
  if (!ins) {
    layers = before;
    return ins.error();
  }
  return placed;
}

void Document::visit_subtree(const NodePtr& root, const Visitor& fn) const {
  std::vector<NodeId> anc;
  std::function<void(const NodePtr&)> walk = [&](const NodePtr& n) {
    fn(*n, anc);
    if (is_container(n->type)) {
      anc.push_back(n->id);
      for (const NodePtr& c : n->children) walk(c);
      anc.pop_back();
    }
  };
  walk(root);
}

void Document::visit(const Visitor& fn) const {
  for (const NodePtr& l : layers) visit_subtree(l, fn);
}

std::size_t Document::node_count() const {
  std::size_t n = 0;
  visit([&](const Node&, const std::vector<NodeId>&) { ++n; });
  return n;
}

}  // namespace pellix::doc
