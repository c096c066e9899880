// PVec<T>: a persistent (immutable, structurally shared) vector.
//
// Document nodes are immutable values and the undo history keeps old
// documents alive, so a child list with many thousands of entries must not be
// copied whole for every edit. PVec is a counted B+tree: leaves hold up to B
// elements, inner nodes hold up to B children plus the running totals of
// their sizes (so an index finds its leaf in O(log n)). Nodes are never
// changed once a PVec refers to them; every edit copies only the root-to-leaf
// path it touches (plus at most one sibling per level when rebalancing) and
// shares all other subtrees with the original.
//
// Every node except the root holds at least B/2 entries and all leaves are at
// the same depth, so the depth stays O(log n) under any sequence of edits.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellix::doc {

// B is the fan-out; only tests pick a value other than the default (small
// fan-outs make deep trees out of few elements).
template <class T, std::size_t B = 32>
class PVec {
  static_assert(B >= 4, "a full node must split into two half-full nodes");
  static constexpr std::size_t kMin = B / 2;

  struct Node;
  using Ptr = std::shared_ptr<const Node>;
  // One node type for both levels keeps the code short; a node is a leaf
  // exactly when it has no kids (inner nodes always have at least one).
  struct Node {
    std::vector<T> items;           // leaf: the elements
    std::vector<Ptr> kids;          // inner: the children
    std::vector<std::size_t> ends;  // inner: ends[k] = elements in kids[0..k]
  };

 public:
  class const_iterator;

  PVec() = default;
  explicit PVec(std::vector<T> items) {
    if (items.empty()) return;
    std::vector<Ptr> level = chunk(std::move(items));
    while (level.size() > 1) level = chunk(std::move(level));
    root_ = std::move(level.front());
  }
  PVec(std::initializer_list<T> items) : PVec(std::vector<T>(items)) {}

  std::size_t size() const { return root_ ? count(*root_) : 0; }
  bool empty() const { return !root_; }

  const T& operator[](std::size_t i) const {
    assert(i < size());
    const Node* leaf = find_leaf(root_.get(), i);
    return leaf->items[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }

  PVec set(std::size_t i, T v) const {
    assert(i < size());
    return PVec(set_at(*root_, i, std::move(v)));
  }

  PVec insert(std::size_t i, T v) const {
    assert(i <= size());
    if (!root_) return PVec(make(spliced(std::vector<T>(), 0, 0, &v)));
    auto [a, b] = insert_at(*root_, i, std::move(v));
    if (!b) return PVec(std::move(a));
    return PVec(make(std::vector<Ptr>{std::move(a), std::move(b)}));
  }

  PVec erase(std::size_t i) const {
    assert(i < size());
    Ptr r = erase_at(*root_, i);
    // The root is exempt from the minimum fill, but an inner root with a
    // single child is a wasted level and an empty leaf root is an empty vector.
    if (r->kids.size() == 1) r = r->kids.front();
    if (r->kids.empty() && r->items.empty()) r = nullptr;
    return PVec(std::move(r));
  }

  PVec push_back(T v) const { return insert(size(), std::move(v)); }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size());
    for_each([&](const T& x, std::size_t) { out.push_back(x); });
    return out;
  }

  const_iterator begin() const { return const_iterator(root_.get(), 0); }
  const_iterator end() const { return const_iterator(root_.get(), size()); }

  // Faster than iterators: walks the tree once without re-descending.
  template <class F>
  void for_each(F&& f) const {
    std::size_t i = 0;
    if (root_) walk(*root_, f, i);
  }

  // Calls f(element, index) for the indices from..to-1 in order until f returns true; returns
  // whether it did. Costs O(log n) plus the elements visited.
  template <class F>
  bool for_range(std::size_t from, std::size_t to, F&& f) const {
    to = std::min(to, size());
    if (from >= to) return false;
    return scan(*root_, 0, from, to, f);
  }

  // The index of an element for which pred holds, looking outward from `hint` in windows that
  // double in width, so an element k places away costs O(k + log n); nullopt when none does.
  template <class P>
  std::optional<std::size_t> find_near(std::size_t hint, P&& pred) const {
    const std::size_t n = size();
    if (n == 0) return std::nullopt;
    std::optional<std::size_t> found;
    auto probe = [&](const T& x, std::size_t i) {
      if (!pred(x)) return false;
      found = i;
      return true;
    };
    std::size_t lo = std::min(hint, n - 1), hi = lo + 1;
    if (for_range(lo, hi, probe)) return found;
    for (std::size_t w = 1; lo > 0 || hi < n; w *= 2) {
      const std::size_t new_lo = lo > w ? lo - w : 0, new_hi = std::min(n, hi + w);
      if (for_range(new_lo, lo, probe) || for_range(hi, new_hi, probe)) return found;
      lo = new_lo;
      hi = new_hi;
    }
    return std::nullopt;
  }

  bool same_root(const PVec& o) const { return root_ == o.root_; }

  // Calls mine(x) for each element of *this and theirs(y) for each element of `old` that lies
  // outside the tree nodes the two versions share. An edit copies only the nodes on its way down,
  // so this costs what one version changed from the other (each changed element comes with the
  // others of its leaf), not the length of either; versions built apart share nothing and report
  // every element.
  template <class Mine, class Theirs>
  void for_each_unshared(const PVec& old, Mine&& mine, Theirs&& theirs) const {
    if (root_ == old.root_) return;
    if (!root_ || !old.root_) {
      for_each([&](const T& x, std::size_t) { mine(x); });
      old.for_each([&](const T& y, std::size_t) { theirs(y); });
      return;
    }
    // A node sits at the same height in every version that holds it (all leaves are level), so
    // shared nodes are found by comparing the unshared nodes of the two versions level by level.
    std::vector<const Node*> a{root_.get()}, b{old.root_.get()};
    std::size_t ha = depth(), hb = old.depth();
    auto down = [](std::vector<const Node*>& level) {
      std::vector<const Node*> next;
      for (const Node* n : level)
        for (const Ptr& k : n->kids) next.push_back(k.get());
      level = std::move(next);
    };
    for (; ha > hb; --ha) down(a);
    for (; hb > ha; --hb) down(b);
    for (;; --ha) {
      const std::less<const Node*> before;
      std::sort(a.begin(), a.end(), before);
      std::sort(b.begin(), b.end(), before);
      std::vector<const Node*> only_a, only_b;
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a), before);
      std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b), before);
      if (ha == 1) {
        for (const Node* n : only_a)
          for (const T& x : n->items) mine(x);
        for (const Node* n : only_b)
          for (const T& y : n->items) theirs(y);
        return;
      }
      a = std::move(only_a);
      b = std::move(only_b);
      down(a);
      down(b);
    }
  }

  // Levels from root to leaves (0 when empty).
  std::size_t depth() const {
    std::size_t d = 0;
    for (const Node* n = root_.get(); n; n = n->kids.empty() ? nullptr : n->kids.front().get()) ++d;
    return d;
  }

  // Calls f(node identity, approximate heap bytes of that node) for every
  // tree node; lets tests and memory statistics see what two versions share.
  template <class F>
  void for_each_node(F&& f) const {
    if (root_) visit(*root_, f);
  }

  // A read-only look at one tree node, for callers that keep facts per node (bounds, summaries):
  // a node never changes once made and versions share the nodes an edit did not copy, so its
  // identity stands for what it holds. Valid while the PVec it came from lives.
  class NodeView {
   public:
    const void* identity() const { return node_->get(); }
    // A weak handle: expires when the last version holding the node is gone.
    std::weak_ptr<const void> watch() const { return *node_; }
    std::size_t size() const { return count(**node_); }
    bool leaf() const { return (*node_)->kids.empty(); }
    const std::vector<T>& items() const { return (*node_)->items; }  // leaves
    std::size_t kid_count() const { return (*node_)->kids.size(); }  // inner nodes
    NodeView kid(std::size_t k) const { return NodeView(&(*node_)->kids[k]); }

   private:
    friend class PVec;
    explicit NodeView(const Ptr* node) : node_(node) {}
    const Ptr* node_;
  };
  // The root; nullopt when empty. All leaves lie depth() − 1 levels below it.
  std::optional<NodeView> root_view() const {
    if (!root_) return std::nullopt;
    return NodeView(&root_);
  }

  // Checks the tree's structural invariants (fill, equal leaf depth, totals).
  bool valid() const { return !root_ || check(*root_, 1, depth(), true); }

  class Builder {
   public:
    void push_back(T v) { items_.push_back(std::move(v)); }
    std::size_t size() const { return items_.size(); }
    PVec build() && { return PVec(std::move(items_)); }

   private:
    std::vector<T> items_;
  };

  // Leaves are reached by re-descending from the root, which costs O(log n)
  // once per leaf of up to B elements: O(1) amortised per step in practice,
  // and the iterator stays small and allocation-free.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return leaf_->items[pos_]; }
    pointer operator->() const { return &leaf_->items[pos_]; }
    const_iterator& operator++() {
      ++index_;
      if (++pos_ == leaf_->items.size()) seek();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    // Iterators of one PVec compare by position alone.
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    friend class PVec;
    const_iterator(const Node* root, std::size_t index) : root_(root), index_(index) { seek(); }
    void seek() {
      if (!root_ || index_ >= count(*root_)) return;
      pos_ = index_;
      leaf_ = find_leaf(root_, pos_);
    }
    const Node* root_ = nullptr;
    const Node* leaf_ = nullptr;
    std::size_t index_ = 0;  // position in the whole vector
    std::size_t pos_ = 0;    // position in leaf_
  };

 private:
  explicit PVec(Ptr root) : root_(std::move(root)) {}

  static std::size_t count(const Node& n) { return n.kids.empty() ? n.items.size() : n.ends.back(); }
  static std::size_t entries(const Node& n) { return n.kids.empty() ? n.items.size() : n.kids.size(); }
  static std::size_t start(const Node& n, std::size_t k) { return k ? n.ends[k - 1] : 0; }

  // Child holding element i (i < count(n)).
  static std::size_t child_of(const Node& n, std::size_t i) {
    return std::upper_bound(n.ends.begin(), n.ends.end(), i) - n.ends.begin();
  }

  // Descends to the leaf holding element i and makes i relative to it.
  static const Node* find_leaf(const Node* n, std::size_t& i) {
    while (!n->kids.empty()) {
      std::size_t k = child_of(*n, i);
      i -= start(*n, k);
      n = n->kids[k].get();
    }
    return n;
  }

  static Ptr make(std::vector<T> items) {
    auto n = std::make_shared<Node>();
    n->items = std::move(items);
    return n;
  }
  static Ptr make(std::vector<Ptr> kids) {
    auto n = std::make_shared<Node>();
    n->ends.reserve(kids.size());
    std::size_t total = 0;
    for (const Ptr& k : kids) n->ends.push_back(total += count(*k));
    n->kids = std::move(kids);
    return n;
  }

  // Moves [first, first + len) into a vector of exactly that capacity.
  template <class X>
  static std::vector<X> take(std::vector<X>& xs, std::size_t first, std::size_t len) {
    std::vector<X> out;
    out.reserve(len);
    std::move(xs.begin() + first, xs.begin() + first + len, std::back_inserter(out));
    return out;
  }

  // One node for up to B entries, otherwise two half-full ones.
  template <class X>
  static std::pair<Ptr, Ptr> make_split(std::vector<X> xs) {
    if (xs.size() <= B) return {make(std::move(xs)), nullptr};
    std::size_t half = xs.size() / 2;
    Ptr right = make(take(xs, half, xs.size() - half));
    return {make(take(xs, 0, half)), std::move(right)};
  }

  // Groups a level into evenly filled parents, so every group but a lone
  // root holds between B/2 and B entries.
  template <class X>
  static std::vector<Ptr> chunk(std::vector<X> xs) {
    std::size_t groups = (xs.size() + B - 1) / B, pos = 0;
    std::vector<Ptr> out;
    out.reserve(groups);
    for (std::size_t g = 0; g < groups; ++g) {
      std::size_t len = xs.size() / groups + (g < xs.size() % groups ? 1 : 0);
      out.push_back(make(take(xs, pos, len)));
      pos += len;
    }
    return out;
  }

  static Ptr set_at(const Node& n, std::size_t i, T&& v) {
    auto c = std::make_shared<Node>(n);
    if (n.kids.empty()) {
      c->items[i] = std::move(v);
    } else {
      std::size_t k = child_of(n, i);
      c->kids[k] = set_at(*n.kids[k], i - start(n, k), std::move(v));
    }
    return c;
  }

  // Returns the replacement for n: one node, or two when n overflowed.
  static std::pair<Ptr, Ptr> insert_at(const Node& n, std::size_t i, T&& v) {
    if (n.kids.empty()) return make_split(spliced(n.items, i, 0, &v));
    // An index on a boundary between two children may go to either; the
    // left one also covers i == count(n).
    std::size_t k = std::lower_bound(n.ends.begin(), n.ends.end(), i) - n.ends.begin();
    auto [a, b] = insert_at(*n.kids[k], i - start(n, k), std::move(v));
    std::vector<Ptr> kids = spliced(n.kids, k, 1, &a);
    if (b) kids.insert(kids.begin() + k + 1, std::move(b));
    return make_split(std::move(kids));
  }

  // Returns n without element i; the result may be under-full, which the
  // parent repairs by merging it with or borrowing from a sibling.
  static Ptr erase_at(const Node& n, std::size_t i) {
    if (n.kids.empty()) return make(spliced(n.items, i, 1, nullptr));
    std::size_t k = child_of(n, i);
    Ptr c = erase_at(*n.kids[k], i - start(n, k));
    std::vector<Ptr> kids = n.kids;
    kids[k] = std::move(c);
    if (entries(*kids[k]) < kMin && kids.size() > 1) {
      std::size_t l = k > 0 ? k - 1 : k;  // the pair (l, l + 1) holds kid k
      auto [a, b] = rebalance(*kids[l], *kids[l + 1]);
      kids[l] = std::move(a);
      if (b) kids[l + 1] = std::move(b);
      else kids.erase(kids.begin() + l + 1);
    }
    return make(std::move(kids));
  }

  // Pools two siblings' entries: one node if they fit, else two half-full.
  static std::pair<Ptr, Ptr> rebalance(const Node& a, const Node& b) {
    if (a.kids.empty()) return make_split(spliced(a.items, a.items.size(), 0, nullptr, &b.items));
    return make_split(spliced(a.kids, a.kids.size(), 0, nullptr, &b.kids));
  }

  // Copy of xs with `drop` entries at pos replaced by *add (if given), and
  // *tail appended (if given), allocated once at its final size.
  template <class X>
  static std::vector<X> spliced(const std::vector<X>& xs, std::size_t pos, std::size_t drop,
                                std::type_identity_t<X>* add, const std::vector<X>* tail = nullptr) {
    std::vector<X> out;
    out.reserve(xs.size() - drop + (add ? 1 : 0) + (tail ? tail->size() : 0));
    out.insert(out.end(), xs.begin(), xs.begin() + pos);
    if (add) out.push_back(std::move(*add));
    out.insert(out.end(), xs.begin() + pos + drop, xs.end());
    if (tail) out.insert(out.end(), tail->begin(), tail->end());
    return out;
  }

  template <class F>
  static void walk(const Node& n, F& f, std::size_t& i) {
    if (n.kids.empty()) {
      for (const T& x : n.items) f(x, i++);
    } else {
      for (const Ptr& k : n.kids) walk(*k, f, i);
    }
  }

  // Visits the elements of n (whose first element has index `base`) with indices in [from, to);
  // true when f stopped the walk.
  template <class F>
  static bool scan(const Node& n, std::size_t base, std::size_t from, std::size_t to, F& f) {
    if (n.kids.empty()) {
      const std::size_t lo = from > base ? from - base : 0;
      const std::size_t hi = std::min(n.items.size(), to - base);
      for (std::size_t i = lo; i < hi; ++i)
        if (f(n.items[i], base + i)) return true;
      return false;
    }
    for (std::size_t k = from > base ? child_of(n, from - base) : 0; k < n.kids.size(); ++k) {
      const std::size_t s = base + start(n, k);
      if (s >= to) break;
      if (scan(*n.kids[k], s, from, to, f)) return true;
    }
    return false;
  }

  template <class F>
  static void visit(const Node& n, F& f) {
    f(static_cast<const void*>(&n), sizeof(Node) + n.items.capacity() * sizeof(T) +
                                        n.kids.capacity() * sizeof(Ptr) +
                                        n.ends.capacity() * sizeof(std::size_t));
    for (const Ptr& k : n.kids) visit(*k, f);
  }

  static bool check(const Node& n, std::size_t d, std::size_t leaf_depth, bool is_root) {
    std::size_t e = entries(n);
    std::size_t lowest = is_root ? (n.kids.empty() ? 1 : 2) : kMin;
    if (e < lowest || e > B) return false;
    if (n.kids.empty()) return d == leaf_depth;
    if (!n.items.empty() || n.ends.size() != n.kids.size()) return false;
    std::size_t total = 0;
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      if (!n.kids[k] || !check(*n.kids[k], d + 1, leaf_depth, false)) return false;
      if (n.ends[k] != (total += count(*n.kids[k]))) return false;
    }
    return true;
  }

  Ptr root_;  // null exactly when empty
};

template <class T, std::size_t B>
bool operator==(const PVec<T, B>& a, const PVec<T, B>& b) {
  if (a.size() != b.size()) return false;
  return a.same_root(b) || std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace pellix::doc
