// PVec::for_each_unshared: what one version of a list holds that another may not, found by
// following only the tree nodes the two don't share.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "doc/pvec.h"

namespace pellix::doc {
namespace {

struct Diff {
  std::multiset<int> mine, theirs;
};

template <class V>
Diff diff(const V& now, const V& was) {
  Diff d;
  now.for_each_unshared(was, [&](int x) { d.mine.insert(x); }, [&](int y) { d.theirs.insert(y); });
  return d;
}

template <class V>
V make(int n) {
  std::vector<int> items(static_cast<std::size_t>(n));
  std::iota(items.begin(), items.end(), 0);
  return V(std::move(items));
}

// Every element one version has and the other lacks is reported, and a single edit reports only
// the few leaves on its way.
template <class V>
void check_edits(int n, std::size_t bound) {
  const V base = make<V>(n);
  struct Case {
    const char* name;
    std::function<V(const V&)> edit;
  };
  const int fresh = 1'000'000;
  const Case cases[] = {
      {"unchanged", [](const V& v) { return v; }},
      {"set first", [&](const V& v) { return v.set(0, fresh); }},
      {"set middle", [&](const V& v) { return v.set(v.size() / 2, fresh); }},
      {"set last", [&](const V& v) { return v.set(v.size() - 1, fresh); }},
      {"insert at front", [&](const V& v) { return v.insert(0, fresh); }},
      {"insert in the middle", [&](const V& v) { return v.insert(v.size() / 2, fresh); }},
      {"append", [&](const V& v) { return v.push_back(fresh); }},
      {"erase first", [](const V& v) { return v.erase(0); }},
      {"erase middle", [](const V& v) { return v.erase(v.size() / 2); }},
      {"erase last", [](const V& v) { return v.erase(v.size() - 1); }},
      {"two edits far apart", [&](const V& v) { return v.set(0, fresh).set(v.size() - 1, fresh + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const V now = c.edit(base);
    ASSERT_TRUE(now.valid());
    const Diff d = diff(now, base);
    const std::vector<int> a = now.to_vector(), b = base.to_vector();
    const std::multiset<int> all_now(a.begin(), a.end()), all_was(b.begin(), b.end());
    for (int x : all_now)
      if (!all_was.count(x)) EXPECT_TRUE(d.mine.count(x)) << x << " is new and not reported";
    for (int y : all_was)
      if (!all_now.count(y)) EXPECT_TRUE(d.theirs.count(y)) << y << " is gone and not reported";
    EXPECT_LE(d.mine.size(), bound);
    EXPECT_LE(d.theirs.size(), bound);
    // Swapping the roles swaps the answer.
    const Diff back = diff(base, now);
    EXPECT_EQ(back.mine, d.theirs);
    EXPECT_EQ(back.theirs, d.mine);
  }
}

TEST(PVecUnshared, ReportsWhatAnEditChangedAndLittleElse) {
  // A small fan-out makes deep trees, where roots split and collapse.
  check_edits<PVec<int, 4>>(1000, 4 * 4 * 3);
  check_edits<PVec<int, 4>>(5, 4 * 4 * 3);
  check_edits<PVec<int>>(20'000, 32 * 4);
}

TEST(PVecUnshared, VersionsBuiltApartReportEverything) {
  const auto a = make<PVec<int, 4>>(300), b = make<PVec<int, 4>>(300);
  const Diff d = diff(a, b);
  EXPECT_EQ(d.mine.size(), 300u);
  EXPECT_EQ(d.theirs.size(), 300u);
  const PVec<int, 4> empty;
  EXPECT_EQ(diff(empty, a).theirs.size(), 300u);
  EXPECT_TRUE(diff(empty, a).mine.empty());
  EXPECT_EQ(diff(a, empty).mine.size(), 300u);
  EXPECT_TRUE(diff(empty, empty).mine.empty());
}

// Random runs of edits: whatever the path between two versions, nothing added or removed is missed.
TEST(PVecUnshared, NothingChangedIsMissedAfterManyEdits) {
  std::mt19937 rng(7);
  PVec<int, 4> base = make<PVec<int, 4>>(200);
  int next = 1000;
  for (int round = 0; round < 50; ++round) {
    PVec<int, 4> now = base;
    const int edits = 1 + static_cast<int>(rng() % 20);
    for (int e = 0; e < edits; ++e) {
      const std::size_t size = now.size();
      switch (rng() % 3) {
        case 0: now = now.insert(size ? rng() % (size + 1) : 0, next++); break;
        case 1: if (size > 1) now = now.erase(rng() % size); break;
        default: if (size) now = now.set(rng() % size, next++); break;
      }
    }
    const Diff d = diff(now, base);
    const std::vector<int> a = now.to_vector(), b = base.to_vector();
    const std::set<int> was(b.begin(), b.end()), is(a.begin(), a.end());
    for (int x : a)
      if (!was.count(x)) ASSERT_TRUE(d.mine.count(x)) << "round " << round;
    for (int y : b)
      if (!is.count(y)) ASSERT_TRUE(d.theirs.count(y)) << "round " << round;
    base = now;
  }
}

}  // namespace
}  // namespace pellix::doc
