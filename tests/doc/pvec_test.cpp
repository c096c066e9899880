/*
 * Tests `PVec`, a persistent sequence held as a tree with fan-out B. Each edit returns a new
 * version and leaves the old one readable and unchanged. `expect_matches` checks every read path
 * against a `std::vector` reference. Other tests check building, single edits, long random edit
 * runs with saved snapshots, depth bounds, and how much one edit allocates and copies. The
 * remaining tests cover element lifetimes, equality, and range and hint searches. Default-fan-out
 * depths are computed with 32 elements per node.
 */
#include "doc/pvec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pellix::doc {
namespace {

// Lets the iterator be used with standard algorithms that need a forward iterator; a break in the
// iterator's traits fails at compile time.
static_assert(std::forward_iterator<PVec<int>::const_iterator>);

// Stand-in for the document's node type: the real element is a shared handle.
struct FakeNode {
  int id;
};
using NodeRef = std::shared_ptr<const FakeNode>;

// Checks every read path (index, iterator, for_each, to_vector) against ref.
template <class V>
void expect_matches(const V& pv, const std::vector<int>& ref) {
  // ASSERTs here return only from this helper. Callers that need to stop wrap the call in
  // `ASSERT_NO_FATAL_FAILURE`.
  ASSERT_EQ(pv.size(), ref.size());
  ASSERT_EQ(pv.empty(), ref.empty());
  // `valid()` is checked before any read, so a broken tree fails here first instead of as a
  // confusing element mismatch.
  ASSERT_TRUE(pv.valid());
  EXPECT_EQ(pv.to_vector(), ref);
  std::vector<int> seen;
  for (int x : pv) seen.push_back(x);
  EXPECT_EQ(seen, ref);
  std::size_t next = 0;
  // `for_each` passes each element with its index; `next` checks that indices arrive in order 0,
  // 1, 2, … with none skipped.
  pv.for_each([&](const int& x, std::size_t i) {
    EXPECT_EQ(i, next++);
    EXPECT_EQ(x, ref[i]);
  });
  EXPECT_EQ(next, ref.size());
  // Index reads are checked one by one, and the first wrong index stops the helper and is named.
  for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(pv[i], ref[i]) << "index " << i;
  if (!ref.empty()) {
    EXPECT_EQ(pv.front(), ref.front());
    EXPECT_EQ(pv.back(), ref.back());
  }
}

// Each value equals its index, which later tests rely on (for example `x == i` in `for_range`).
std::vector<int> iota_vec(std::size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(PVec, EveryWayOfBuildingGivesTheSameSequence) {
  // Sizes sit around the leaf limit 32 (31, 32, 33) and the two-level limit 1024 (1000, 1025);
  // 10000 needs three levels.
  for (std::size_t n : {0u, 1u, 2u, 31u, 32u, 33u, 1000u, 1025u, 10000u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<int> ref = iota_vec(n);

    PVec<int> bulk(ref);
    expect_matches(bulk, ref);
    // A bulk build is as shallow as the fan-out allows.
    std::size_t min_depth = n == 0 ? 0 : 1;
    // One level per factor of 32 that `n` exceeds. For n = 1000, 32 < 1000 gives depth 2 and 1024
    // stops. For n = 1025, 1024 < 1025 gives depth 3. For n = 32 the depth stays 1.
    for (std::size_t cap = 32; cap < n; cap *= 32) ++min_depth;
    EXPECT_EQ(bulk.depth(), min_depth);

    PVec<int>::Builder builder;
    for (int x : ref) builder.push_back(x);
    EXPECT_EQ(builder.size(), n);
    // `build` is called on an rvalue, so the builder is consumed and must not be used afterwards.
    PVec<int> built = std::move(builder).build();
    expect_matches(built, ref);
    EXPECT_EQ(built.depth(), min_depth);

    PVec<int> pushed, front_inserted;
    for (std::size_t i = 0; i < n; ++i) {
      // `push_back` returns a new version rather than changing `pushed`, so the result must be
      // assigned back.
      pushed = pushed.push_back(ref[i]);
      // Inserting the elements back to front at index 0 gives ref order: for n = 3 it inserts 2,
      // then 1, then 0, giving 0, 1, 2.
      front_inserted = front_inserted.insert(0, ref[n - 1 - i]);
    }
    expect_matches(pushed, ref);
    expect_matches(front_inserted, ref);
  }
  // Initializer-list construction for a small fixed sequence.
  expect_matches(PVec<int>{4, 5, 6}, {4, 5, 6});
}

TEST(PVec, EditsReturnNewVersionsAndLeaveTheOriginalIntact) {
  const std::vector<int> ref = iota_vec(1000);
  const PVec<int> original(ref);
  struct Case {
    const char* name;
    std::size_t pos;
    char op;  // 's'et, 'i'nsert, 'e'rase
  };
  // Positions 0, 517 and 999 of a 1000-element tree hit the first leaf, an inner leaf and the last
  // leaf.
  const Case cases[] = {{"set first", 0, 's'},   {"set middle", 517, 's'},   {"set last", 999, 's'},
                        {"insert first", 0, 'i'}, {"insert middle", 517, 'i'}, {"append", 1000, 'i'},
                        {"erase first", 0, 'e'},  {"erase middle", 517, 'e'},  {"erase last", 999, 'e'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> want = ref;
    PVec<int> got;
    if (c.op == 's') {
      want[c.pos] = -1;
      got = original.set(c.pos, -1);
    } else if (c.op == 'i') {
      want.insert(want.begin() + c.pos, -1);
      // Inserting at the end goes through `push_back`, so both append paths are covered.
      got = c.pos == ref.size() ? original.push_back(-1) : original.insert(c.pos, -1);
    } else {
      want.erase(want.begin() + c.pos);
      got = original.erase(c.pos);
    }
    expect_matches(got, want);
    // The original must still read as 0..999 after every edit made from it.
    expect_matches(original, ref);
    // Each edit makes a new root, even a `set` at the end.
    EXPECT_FALSE(got.same_root(original));
    EXPECT_FALSE(got == original);
  }
  // Copying a version shares its root; nothing is duplicated.
  PVec<int> copy = original;
  EXPECT_TRUE(copy.same_root(original));
  EXPECT_TRUE(PVec<int>().same_root(PVec<int>()));
  // Erasing the only element leaves a version with the same root as a freshly made empty one.
  EXPECT_TRUE(PVec<int>{7}.erase(0).same_root(PVec<int>()));
}

// Long random edit sequences against std::vector; old versions are kept and
// re-checked at the end to catch any node changed after it was shared.
template <std::size_t B>
void random_edits(unsigned seed, int steps) {
  std::mt19937 rng(seed);
  PVec<int, B> pv;
  std::vector<int> ref;
  std::vector<std::pair<PVec<int, B>, std::vector<int>>> snapshots;
  std::size_t max_depth = 0, emptied = 0;
  for (int step = 0; step < steps; ++step) {
    // Alternate growing and shrinking phases so the size keeps sweeping
    // through empty, one-leaf and multi-level trees.
    const bool growing = (step / 6000) % 2 == 0;
    // The roll picks the edit. While growing: insert below 55, erase below 85, otherwise set, so
    // 55% vs 30% makes the size grow. While shrinking: insert below 25, so erases (60%) win.
    const int roll = static_cast<int>(rng() % 100);
    // Using the step number as the value makes every inserted or set value distinct.
    const int value = step;
    if (ref.empty() || roll < (growing ? 55 : 25)) {
      std::size_t i = rng() % (ref.size() + 1);
      pv = pv.insert(i, value);
      ref.insert(ref.begin() + i, value);
      ASSERT_EQ(pv[i], value);
    } else if (roll < 85) {
      std::size_t i = rng() % ref.size();
      pv = pv.erase(i);
      ref.erase(ref.begin() + i);
    } else {
      std::size_t i = rng() % ref.size();
      pv = pv.set(i, value);
      ref[i] = value;
      ASSERT_EQ(pv[i], value);
    }
    ASSERT_EQ(pv.size(), ref.size());
    max_depth = std::max(max_depth, pv.depth());
    emptied += pv.empty();
    // A full comparison walks the whole vector, so it runs only every 97 steps; the size is
    // checked on every step.
    if (step % 97 == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(pv, ref)) << "step " << step;
    }
    // Each snapshot pairs a version with a copy of its reference; all are checked again after
    // later edits.
    if (step % 1000 == 0) snapshots.emplace_back(pv, ref);
  }
  expect_matches(pv, ref);
  // Confirms the run really reached trees at least three levels deep, not only shallow ones.
  EXPECT_GE(max_depth, 3u);  // the run did exercise multi-level trees
  EXPECT_GT(emptied, 0u);
  for (const auto& [old_pv, old_ref] : snapshots) ASSERT_NO_FATAL_FAILURE(expect_matches(old_pv, old_ref));
}

TEST(PVec, RandomEditsMatchStdVector) {
  random_edits<32>(1, 36000);
  // Small fan-outs 4 and 5 make deep trees from few elements. With 5, half of B is not a whole
  // number.
  random_edits<4>(2, 36000);
  random_edits<5>(3, 24000);
}

// With every non-root node at least half full, depth <= 1 + log_{B/2}(n / 2).
template <std::size_t B>
void depth_stays_logarithmic(unsigned seed) {
  std::mt19937 rng(seed);
  const auto bound = [](std::size_t n) {
    // For B = 32 and n = 100000: ln 50000 / ln 16 ≈ 3.90, which floors to 3, so the bound is 4.
    // For n = 10000: ≈ 3.07, so also 4. The 1e-9 stops an exact power from flooring one level too
    // low.
    return 1 + static_cast<std::size_t>(std::log(n / 2.0) / std::log(B / 2.0) + 1e-9);
  };
  PVec<int, B> pv;
  // Random positions, including the end (`size + 1` choices), spread splits across the whole tree.
  for (int i = 0; i < 100000; ++i) pv = pv.insert(rng() % (pv.size() + 1), i);
  ASSERT_TRUE(pv.valid());
  EXPECT_LE(pv.depth(), bound(pv.size()));
  for (int i = 0; i < 90000; ++i) pv = pv.erase(rng() % pv.size());
  // 100000 inserts minus 90000 erases leaves exactly 10000.
  ASSERT_EQ(pv.size(), 10000u);
  ASSERT_TRUE(pv.valid());
  EXPECT_LE(pv.depth(), bound(pv.size()));
  // Values are unique, so a lost or duplicated element would show here.
  std::set<int> distinct;
  pv.for_each([&](int x, std::size_t) { distinct.insert(x); });
  EXPECT_EQ(distinct.size(), pv.size());
}

TEST(PVec, DepthStaysLogarithmicUnderRandomInsertsAndErases) {
  depth_stays_logarithmic<32>(7);
  depth_stays_logarithmic<4>(8);
}

// Element that counts its copies, to see how much of the sequence an edit copies.
struct Counted {
  // Counts copies over all `Counted` objects and is reset before each edit. Moves are defaulted
  // and not counted, so only real copies are measured.
  static inline int copies = 0;
  int v = 0;
  explicit Counted(int x) : v(x) {}
  Counted(const Counted& o) : v(o.v) { ++copies; }
  Counted& operator=(const Counted& o) {
    v = o.v;
    ++copies;
    return *this;
  }
  Counted(Counted&&) = default;
  Counted& operator=(Counted&&) = default;
  bool operator==(const Counted&) const = default;
};

// One edit of a 10,000-element vector must create only a root-to-leaf path
// (plus a sibling per level when splitting or merging), never a flat copy.
// Two bases: a bulk build has full leaves (inserts split), one built by
// push_back has half-full leaves (erases merge or borrow).
template <class T>
void one_edit_allocates_a_path(T (*make)(int)) {
  // 32 matches the fan-out the depth checks above use for `PVec<T>`.
  constexpr std::size_t n = 10000, fanout = 32;
  std::vector<T> items;
  PVec<T> pushed;
  for (std::size_t i = 0; i < n; ++i) {
    items.push_back(make(static_cast<int>(i)));
    pushed = pushed.push_back(make(static_cast<int>(i)));
  }
  // The bulk-built base has full leaves, so inserts split. The pushed base has half-full leaves,
  // so erases merge or borrow.
  const PVec<T> bases[] = {PVec<T>(std::move(items)), pushed};
  // The size of one flat copy of all elements, used as the yardstick for new bytes.
  const std::size_t flat_bytes = n * sizeof(T);

  for (const PVec<T>& base : bases) {
    std::set<const void*> old_nodes;
    // Records the identity of every node in the base, so nodes the edit created can be told from
    // shared ones.
    base.for_each_node([&](const void* id, std::size_t) { old_nodes.insert(id); });
    for (std::size_t pos : {std::size_t{0}, std::size_t{4321}, n - 1}) {
      for (char op : {'s', 'i', 'e'}) {
        SCOPED_TRACE(std::string("op ") + op + " at " + std::to_string(pos));
        Counted::copies = 0;
        const PVec<T> edited = op == 's' ? base.set(pos, make(-1))
                               : op == 'i' ? base.insert(pos, make(-1))
                                           : base.erase(pos);
        std::size_t new_nodes = 0, new_bytes = 0;
        edited.for_each_node([&](const void* id, std::size_t bytes) {
          // Any node not in the base is new to this edit, and its bytes are added up.
          if (!old_nodes.count(id)) ++new_nodes, new_bytes += bytes;
        });
        // One new node per level on the root-to-leaf path, plus at most one sibling per level,
        // plus one for a new root.
        EXPECT_LE(new_nodes, 2 * edited.depth() + 1);
        // New nodes must total under an eighth of a flat copy: for `int`, 40000 flat bytes allows
        // under 5000 new bytes.
        EXPECT_LT(new_bytes * 8, flat_bytes) << "new bytes " << new_bytes;
        // At most three leaves' worth of copies (3 × 32 = 96): the changed leaf and up to two
        // neighbours in a split or merge.
        EXPECT_LE(Counted::copies, static_cast<int>(3 * fanout));
      }
    }
  }
}

TEST(PVec, OneEditAllocatesOnlyAPathNotAFlatCopy) {
  one_edit_allocates_a_path<int>([](int i) { return i; });
  one_edit_allocates_a_path<NodeRef>([](int i) { return std::make_shared<const FakeNode>(FakeNode{i}); });
  one_edit_allocates_a_path<Counted>([](int i) { return Counted(i); });
}

TEST(PVec, ElementsLiveExactlyAsLongAsSomeVersionHoldsThem) {
  std::vector<NodeRef> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(std::make_shared<const FakeNode>(FakeNode{i}));
  std::vector<std::weak_ptr<const FakeNode>> watch(nodes.begin(), nodes.end());
  // The vector is moved in, so after this line `v1` is the only strong holder of the nodes;
  // `watch` holds only weak references.
  auto v1 = std::make_unique<PVec<NodeRef>>(std::move(nodes));
  // `v2` drops original node 10, so only `v1` still holds it.
  auto v2 = std::make_unique<PVec<NodeRef>>(v1->erase(10));
  // `v3` replaces index 20 of `v2`, which is original node 21, so only `v2` still holds that node.
  auto v3 = std::make_unique<PVec<NodeRef>>(v2->set(20, std::make_shared<const FakeNode>(FakeNode{-1})));
  EXPECT_EQ((*v2)[19]->id, 20);  // index 20 of v2 is the original node 21
  v1.reset();
  // Releasing `v1` frees node 10, because no other version kept it.
  EXPECT_TRUE(watch[10].expired());   // only v1 held it
  EXPECT_FALSE(watch[21].expired());  // replaced in v3, still held by v2
  v2.reset();
  EXPECT_TRUE(watch[21].expired());
  // Node 0 is still shared by `v3`.
  EXPECT_FALSE(watch[0].expired());
  v3.reset();
  // With all versions gone, every original node is freed, so no tree node kept an extra reference.
  for (const auto& w : watch) EXPECT_TRUE(w.expired());
}

TEST(PVec, EqualityComparesElementsNotTrees) {
  const std::vector<int> ref = iota_vec(500);
  PVec<int> bulk(ref), pushed;
  for (int x : ref) pushed = pushed.push_back(x);
  // The two are built differently, so `same_root` is false while their contents are equal.
  ASSERT_FALSE(bulk.same_root(pushed));
  struct Case {
    const char* name;
    PVec<int> a, b;
    bool equal;
  };
  const Case cases[] = {
      {"both empty", {}, {}, true},
      {"same content, different shapes", bulk, pushed, true},
      {"one element differs", bulk, bulk.set(499, -1), false},
      {"prefix", bulk, bulk.erase(499), false},
      {"empty vs one", {}, PVec<int>{0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Both orders are checked so equality stays symmetric.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

// for_range visits exactly the indices asked for, in order, and stops when told; find_near
// finds the element whatever the hint and reports an absent one.
TEST(PVec, RangesAndSearchesNearAHint) {
  for (std::size_t n : {0u, 1u, 33u, 1000u, 10000u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    PVec<int> pushed;
    for (std::size_t i = 0; i < n; ++i) pushed = pushed.push_back(static_cast<int>(i));
    for (const PVec<int>& pv : {PVec<int>(iota_vec(n)), pushed}) {
      // Full range, an interior slice, an empty range (`n/2` to `n/2`), a start at `n` with an end
      // past it, and a reversed pair (5, 1). Visits are clamped to `min(to, n)`, so the last two
      // visit nothing.
      const std::pair<std::size_t, std::size_t> ranges[] = {{0, n}, {n / 3, n / 2}, {n / 2, n / 2}, {n, n + 5}, {5, 1}};
      for (auto [from, to] : ranges) {
        std::vector<std::size_t> seen;
        // A callback that never returns true lets the walk finish, and `for_range` then returns
        // false.
        EXPECT_FALSE(pv.for_range(from, to, [&](int x, std::size_t i) {
          EXPECT_EQ(static_cast<std::size_t>(x), i);
          seen.push_back(i);
          return false;
        }));
        std::vector<std::size_t> want;
        for (std::size_t i = from; i < std::min(to, n); ++i) want.push_back(i);
        EXPECT_EQ(seen, want);
      }
      if (n > 10) {
        std::size_t visits = 0;
        // Returning true on the fifth call stops the walk at once, and `for_range` reports the
        // early stop by returning true.
        EXPECT_TRUE(pv.for_range(3, n, [&](int, std::size_t) { return ++visits == 5; }));
        EXPECT_EQ(visits, 5u);
      }
      for (std::size_t target : {std::size_t{0}, n / 2, n ? n - 1 : 0})
        for (std::size_t hint : {std::size_t{0}, target, n / 3, n + 7}) {
          // The hint is only a starting point: hints of 0, the target, a third of the way, and
          // past the end (`n + 7`) must all find the same index.
          auto found = pv.find_near(hint, [&](int x) { return static_cast<std::size_t>(x) == target; });
          if (n == 0) EXPECT_FALSE(found);
          else EXPECT_EQ(found, target) << "hint " << hint;
        }
      // All values are non-negative, so the predicate matches nothing and an empty result is
      // expected.
      EXPECT_FALSE(pv.find_near(n / 2, [](int x) { return x < 0; }));
    }
  }
}

}  // namespace
}  // namespace pellix::doc
