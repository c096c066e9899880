/*
 * Reads and writes the `direct` records of a Direct Selection and works out which anchors a
 * selection picks or moves. Reading is lenient: malformed records and pairs are dropped, and
 * `read_points` sorts and dedupes what remains, so every DirectPick it builds holds sorted lists
 * without repeats. `picked_anchors` and `moved_anchors` look first for the path's own record.
 * Without one, a path in the object list counts as picked whole.
 */
#include "doc/direct_pick.h"

#include <algorithm>

namespace pellix::doc {

bool is_json_index(const Json& v) {
  // A negative signed integer is refused; unsigned JSON numbers pass without a sign check.
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

bool is_path_point(const Json& v) {
  // The upper bound keeps the later read as uint32 from wrapping.
  return v.is_array() && v.size() == 2 && is_json_index(v[0]) && is_json_index(v[1]) &&
         v[0].get<std::uint64_t>() <= UINT32_MAX && v[1].get<std::uint64_t>() <= UINT32_MAX;
}

namespace {

std::vector<PathPoint> read_points(const Json& list) {
  std::vector<PathPoint> out;
  if (!list.is_array()) return out;
  for (const Json& v : list)
    if (is_path_point(v)) out.push_back({v[0].get<std::uint32_t>(), v[1].get<std::uint32_t>()});
  // Pairs compare subpath first, then index, so the list is ordered by subpath.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Json write_points(const std::vector<PathPoint>& pts) {
  Json out = Json::array();
  for (const PathPoint& p : pts) out.push_back(Json::array({p[0], p[1]}));
  return out;
}

}  // namespace

std::vector<DirectPick> read_direct(const Json& direct) {
  std::vector<DirectPick> out;
  if (!direct.is_array()) return out;
  for (const Json& r : direct) {
    // A record without an id is skipped; missing "anchors" or "segments" read as empty lists.
    if (!r.is_object() || !r.contains("id") || !is_json_index(r["id"])) continue;
    out.push_back({r["id"].get<NodeId>(), read_points(r.value("anchors", Json::array())),
                   read_points(r.value("segments", Json::array()))});
  }
  return out;
}

Json write_direct(const std::vector<DirectPick>& picks) {
  // Null rather than an empty array when there are no picks, as the selection stores it.
  if (picks.empty()) return nullptr;
  Json out = Json::array();
  for (const DirectPick& p : picks)
    out.push_back(Json::object({{"id", p.id}, {"anchors", write_points(p.anchors)}, {"segments", write_points(p.segments)}}));
  return out;
}

std::vector<PathPoint> all_anchors(const PathData& path) {
  std::vector<PathPoint> out;
  for (std::uint32_t s = 0; s < path.subpaths.size(); ++s)
    for (std::uint32_t a = 0; a < path.subpaths[s].anchors.size(); ++a) out.push_back({s, a});
  return out;
}

std::vector<PathPoint> picked_anchors(const Json& direct, const std::vector<NodeId>& objects, const Node& path) {
  for (const DirectPick& p : read_direct(direct))
    if (p.id == path.id) return p.anchors;
  if (std::find(objects.begin(), objects.end(), path.id) != objects.end()) return all_anchors(path.path);
  return {};
}

std::vector<PathPoint> moved_anchors(const DirectPick& pick, const PathData& path) {
  std::vector<PathPoint> out = pick.anchors;
  for (const PathPoint& seg : pick.segments) {
    // A segment whose subpath or index no longer exists on the path is ignored.
    if (seg[0] >= path.subpaths.size()) continue;
    const std::size_t count = path.subpaths[seg[0]].anchors.size();
    if (seg[1] >= count) continue;
    out.push_back(seg);
    // A segment adds both of its ends. On an open 4-anchor subpath, segment (0, 3) has no next
    // anchor and adds only (0, 3); on a closed one it also adds (0, 0).
    if (seg[1] + 1 < count) out.push_back({seg[0], seg[1] + 1});
    else if (path.subpaths[seg[0]].closed) out.push_back({seg[0], 0});
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<PathPoint> moved_anchors(const Json& direct, const std::vector<NodeId>& objects, const Node& path) {
  for (const DirectPick& p : read_direct(direct))
    if (p.id == path.id) return moved_anchors(p, path.path);
  // Without a record of its own, the path moves whole if it is in `objects`, and not at all
  // otherwise.
  return picked_anchors(direct, objects, path);
}

}  // namespace pellix::doc
