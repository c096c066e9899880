#pragma once
// The anchors and segments picked with Direct Selection, as a selection keeps them in `direct`:
// a list of {id, anchors: [[subpath, anchor]…], segments: [[subpath, segment]…]}, one record per
// path in the order the paths were picked (null when there is none). Segment k of a subpath runs
// from anchor k to anchor k + 1; on a closed subpath the last one returns to anchor 0. A path in
// the selection's object list without a record is selected whole: all its anchors count as picked.
#include <array>
#include <cstdint>
#include <vector>

#include "doc/json.h"
#include "doc/node.h"

namespace pellix::doc {

using PathPoint = std::array<std::uint32_t, 2>;  // (subpath, anchor) or (subpath, segment)

struct DirectPick {
  NodeId id = 0;
  std::vector<PathPoint> anchors, segments;  // sorted, without repeats
};

// Records that are not {id, anchors, segments} and pairs that are not two indexes are skipped.
// A node id or list index in JSON: a whole number ≥ 0.
bool is_json_index(const Json& v);
// A (subpath, anchor) or (subpath, segment) pair as the direct selection writes it.
bool is_path_point(const Json& v);

std::vector<DirectPick> read_direct(const Json& direct);
Json write_direct(const std::vector<DirectPick>& picks);

// Every anchor of a path, in order.
std::vector<PathPoint> all_anchors(const PathData& path);
// The anchors of `path` that count as picked in a selection of `objects` with the records
// `direct`: its record's, or all of them when the path is selected whole; none when it is not
// selected.
std::vector<PathPoint> picked_anchors(const Json& direct, const std::vector<NodeId>& objects, const Node& path);
// The anchors a pick moves: its own and the end anchors of its segments, sorted, without repeats.
std::vector<PathPoint> moved_anchors(const DirectPick& pick, const PathData& path);
// The anchors of `path` that move with a selection of `objects` with the records `direct`: its
// record's moved anchors, or all of them when the path is selected whole; none when it is not
// selected.
std::vector<PathPoint> moved_anchors(const Json& direct, const std::vector<NodeId>& objects, const Node& path);

}  // namespace pellix::doc
