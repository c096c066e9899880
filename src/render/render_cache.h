#pragma once
// What the renderer knows about a child list, kept by the identity of the list's tree nodes.
// Documents are immutable and versions share every list node an edit did not copy, so facts
// worked out once for a node hold for every version that still has it: an edit costs the nodes it
// copied, not the whole document or every sibling of the changed object.
//
// Per list node the cache holds the box its members draw in (the union of their cull boxes, as
// cull_box gives them) and whether any member must be visited wherever the drawn area lies (it
// draws or counts without a box of its own); per leaf of the list's tree, each member's box,
// rounded outwards to floats, so culling a member costs four comparisons.
//
// A cache belongs to one thread: the canvas keeps one for its frames, a background redraw makes
// its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "doc/document.h"
#include "geom/bounds.h"

namespace pellix::render {

class RenderCache {
 public:
  // What a list node's members cover: `box` is none when nothing among them has one; `visit` says
  // some member must be visited whatever the area.
  struct Summary {
    std::optional<geom::Rect> box;
    bool visit = false;
  };

  // The node's cull box (what cull_box(n) gives), a container's from its cached list.
  std::optional<geom::Rect> bounds(const doc::Node& n);
  // The summary of a child list; empty lists cover nothing.
  Summary summary(const doc::Children& kids);

  // Calls f(member) in stacking order for the members at index `first` and above that must be
  // visited or whose box meets `area`; null and hidden members are never passed. Subtrees of the
  // list whose box misses the area are skipped whole.
  template <class F>
  void for_each_meeting(const doc::Children& kids, std::size_t first, const geom::Rect& area, F&& f) {
    if (auto root = kids.root_view()) walk(*root, 0, first, area, f);
  }

  // Drops what no longer belongs to `shown` (the document on screen) once the cache has grown to
  // twice what it held after the last sweep, and entries whose list nodes are gone; the canvas
  // calls it once per frame.
  void sweep(const doc::Document* shown);
  // Takes over another cache's entries (a background redraw's), keeping its own where both have one.
  void adopt(RenderCache&& other);
  std::size_t size() const { return entries_.size(); }

 private:
  using View = doc::Children::NodeView;
  struct Member {
    float x0 = 1, y0 = 1, x1 = 0, y1 = 0;  // x0 > x1: no box
    bool visit = false;
    bool shown = false;  // not null and visible
  };
  struct Entry {
    std::weak_ptr<const void> owner;
    Summary summary;
    std::vector<Member> members;  // leaves of the list's tree
    std::uint32_t mark = 0;
  };

  const Entry& entry(const View& v);
  Member member(const doc::NodePtr& c, std::optional<geom::Rect>& exact);
  void mark_list(const doc::Children& kids);

  template <class F>
  void walk(const View& v, std::size_t base, std::size_t first, const geom::Rect& area, F& f) {
    const std::size_t n = v.size();
    if (base + n <= first) return;
    const Entry& e = entry(v);
    const Summary& s = e.summary;
    if (!s.visit && (!s.box || !meets(*s.box, area))) return;
    if (v.leaf()) {
      const auto& items = v.items();
      for (std::size_t i = base < first ? first - base : 0; i < items.size(); ++i) {
        const Member& m = e.members[i];
        if (m.shown && (m.visit || (m.x0 <= area.x1 && area.x0 <= m.x1 && m.y0 <= area.y1 && area.y0 <= m.y1)))
          f(items[i]);
      }
      return;
    }
    std::size_t b = base;
    for (std::size_t k = 0; k < v.kid_count(); ++k) {
      const View kid = v.kid(k);
      const std::size_t kn = kid.size();
      walk(kid, b, first, area, f);
      b += kn;
    }
  }
  static bool meets(const geom::Rect& a, const geom::Rect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  }

  std::unordered_map<const void*, Entry> entries_;
  std::size_t kept_after_sweep_ = 0;
  std::uint32_t mark_ = 0;
};

}  // namespace pellix::render
