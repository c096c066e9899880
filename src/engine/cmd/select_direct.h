#pragma once
// The anchors and segments picked with Direct Selection, as the selection keeps them in `direct`:
// a list of {id, anchors: [[subpath, anchor]…], segments: [[subpath, segment]…]}, one record per
// path in the order the paths were picked (null when there is none). Segment k of a subpath runs
// from anchor k to anchor k + 1; on a closed subpath the last one returns to anchor 0. A path in
// the object list without a record is selected whole: all its anchors count as picked.
#include <array>
#include <cstdint>
#include <vector>

#include "doc/node.h"
#include "engine/session.h"

namespace pellix::engine {

using PathPoint = std::array<std::uint32_t, 2>;  // (subpath, anchor) or (subpath, segment)

struct DirectPick {
  doc::NodeId id = 0;
  std::vector<PathPoint> anchors, segments;  // sorted, without repeats
};

std::vector<DirectPick> read_direct(const Json& direct);
Json write_direct(const std::vector<DirectPick>& picks);

// Every anchor of a path, in order.
std::vector<PathPoint> all_anchors(const doc::PathData& path);
// The anchors of `path` that count as picked in `sel`: its record's, or all of them when the path
// is selected whole; none when it is not selected.
std::vector<PathPoint> picked_anchors(const Selection& sel, const doc::Node& path);
// The anchors a pick moves: its own and the end anchors of its segments, sorted, without repeats.
std::vector<PathPoint> moved_anchors(const DirectPick& pick, const doc::PathData& path);
// The anchors of `path` that move with the selection `sel`: its record's moved anchors, or all of
// them when the path is selected whole; none when it is not selected.
std::vector<PathPoint> moved_anchors(const Selection& sel, const doc::Node& path);

}  // namespace pellix::engine
