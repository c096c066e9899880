#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/json.h"

namespace pellix::doc {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Affine map [a, b, c, d, e, f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  friend bool operator==(const Affine&, const Affine&) = default;
};

enum class AnchorKind : std::uint8_t { Corner, Smooth };

struct Anchor {
  Point p, in, out;
  AnchorKind kind = AnchorKind::Corner;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct SubPath {
  std::vector<Anchor> anchors;
  bool closed = false;
  friend bool operator==(const SubPath&, const SubPath&) = default;
};

struct PathData {
  std::vector<SubPath> subpaths;
  friend bool operator==(const PathData&, const PathData&) = default;
};

// Wire forms. Readers return an error text instead of throwing.
Json point_to_json(Point p);
std::optional<Point> point_from_json(const Json& j);
Json affine_to_json(const Affine& m);
std::optional<Affine> affine_from_json(const Json& j);
Json path_to_json(const PathData& path);
std::optional<std::string> path_from_json(const Json& j, PathData& out);

}  // namespace pellix::doc
