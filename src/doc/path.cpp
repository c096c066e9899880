/*
 * Writes points, affine maps and paths to JSON and reads them back. A non-finite coordinate is
 * written as null and read back as NaN, so a value JSON cannot hold still round-trips as
 * not-a-number instead of failing the read. The path reader returns an error text at the first
 * malformed piece, or nullopt on success; on error `out` keeps the subpaths completed before it.
 */
#include "doc/path.h"

#include <cmath>
#include <limits>

namespace pellix::doc {
namespace {

// JSON has no NaN or infinity, so both become null here; for example, +inf and NaN both write null
// and both read back as NaN.
Json coord(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

std::optional<double> coord_from(const Json& j) {
  if (j.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (!j.is_number()) return std::nullopt;
  return j.get<double>();
}

}  // namespace

Json point_to_json(Point p) { return Json::array({coord(p.x), coord(p.y)}); }

std::optional<Point> point_from_json(const Json& j) {
  // A point needs exactly two entries, each a number or null; anything else is not a point.
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  auto x = coord_from(j[0]), y = coord_from(j[1]);
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

Json affine_to_json(const Affine& m) {
  return Json::array({coord(m.a), coord(m.b), coord(m.c), coord(m.d), coord(m.e), coord(m.f)});
}

std::optional<Affine> affine_from_json(const Json& j) {
  if (!j.is_array() || j.size() != 6) return std::nullopt;
  double v[6];
  // The six entries are read in a, b, c, d, e, f order, and the first one that is neither a number
  // nor null rejects the whole map.
  for (int i = 0; i < 6; ++i) {
    auto c = coord_from(j[i]);
    if (!c) return std::nullopt;
    v[i] = *c;
  }
  return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Json path_to_json(const PathData& path) {
  Json subpaths = Json::array();
  for (const SubPath& sp : path.subpaths) {
    Json anchors = Json::array();
    for (const Anchor& a : sp.anchors) {
      Json aj = Json::object();
      aj["p"] = point_to_json(a.p);
      // A retracted handle sits on its anchor and is left out.
      if (!(a.in == a.p)) aj["in"] = point_to_json(a.in);
      if (!(a.out == a.p)) aj["out"] = point_to_json(a.out);
      // Corner is the struct's default kind, so only Smooth is written; the reader takes a missing
      // kind as Corner.
      if (a.kind == AnchorKind::Smooth) aj["kind"] = "Smooth";
      anchors.push_back(std::move(aj));
    }
    Json sj = Json::object();
    sj["anchors"] = std::move(anchors);
    sj["closed"] = sp.closed;
    subpaths.push_back(std::move(sj));
  }
  Json out = Json::object();
  out["subpaths"] = std::move(subpaths);
  return out;
}

std::optional<std::string> path_from_json(const Json& j, PathData& out) {
  // Cleared first so subpaths already in `out` never leak into the result.
  out = {};
  if (!j.is_object()) return "a path must be an object";
  auto it = j.find("subpaths");
  // An object without `subpaths` is an empty path, not an error.
  if (it == j.end()) return std::nullopt;
  if (!it->is_array()) return "`subpaths` must be a list";
  for (const Json& sj : *it) {
    if (!sj.is_object()) return "a subpath must be an object";
    SubPath sp;
    if (auto c = sj.find("closed"); c != sj.end()) {
      if (!c->is_boolean()) return "`closed` must be true or false";
      sp.closed = c->get<bool>();
    }
    auto anchors = sj.find("anchors");
    if (anchors != sj.end()) {
      if (!anchors->is_array()) return "`anchors` must be a list";
      sp.anchors.reserve(anchors->size());
      for (const Json& aj : *anchors) {
        if (!aj.is_object()) return "an anchor must be an object";
        Anchor a;
        auto p = aj.find("p");
        if (p == aj.end()) return "an anchor needs `p`";
        auto pp = point_from_json(*p);
        if (!pp) return "an anchor point must be [x, y]";
        // Both handles start on the anchor point, which is how a retracted handle is stored; a
        // given `in` or `out` then overrides only its own handle.
        a.p = a.in = a.out = *pp;
        for (const char* key : {"in", "out"}) {
          auto h = aj.find(key);
          if (h == aj.end()) continue;
          auto hp = point_from_json(*h);
          if (!hp) return std::string("an anchor's `") + key + "` must be [x, y]";
          (key[0] == 'i' ? a.in : a.out) = *hp;
        }
        if (auto k = aj.find("kind"); k != aj.end()) {
          // `kind` must equal one of the two exact strings; any other value, including a
          // non-string, is an error.
          if (*k == "Smooth") a.kind = AnchorKind::Smooth;
          else if (*k == "Corner") a.kind = AnchorKind::Corner;
          else return "an anchor's `kind` must be \"Smooth\" or \"Corner\"";
        }
        sp.anchors.push_back(a);
      }
    }
    out.subpaths.push_back(std::move(sp));
  }
  return std::nullopt;
}

}  // namespace pellix::doc
