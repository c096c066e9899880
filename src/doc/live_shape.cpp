/*
 * Reads and writes a path's `live` shape recipe. Reading first tries a typed form for each shape
 * kind, then writes that form back and keeps it typed only if the output equals the input.
 * Otherwise the whole JSON is kept in `raw` and written back verbatim, and only `shape` is guessed
 * from it so that labels still work. `rounded` inspects whichever form is held.
 */
#include "doc/live_shape.h"

namespace pellix::doc {
namespace {

// Round falls to the default branch. This is the inverse of corner_from for all three kinds.
const char* corner_name(CornerKind k) {
  switch (k) {
    case CornerKind::InvertedRound: return "invertedRound";
    case CornerKind::Chamfer: return "chamfer";
    default: return "round";
  }
}

std::optional<CornerKind> corner_from(const Json& j) {
  if (j == "round") return CornerKind::Round;
  if (j == "invertedRound") return CornerKind::InvertedRound;
  if (j == "chamfer") return CornerKind::Chamfer;
  return std::nullopt;
}

// Appends to `out` rather than replacing it. On a non-number it stops with the earlier values
// already pushed, and the caller then fails the typed read.
bool numbers(const Json& j, std::vector<double>& out) {
  if (!j.is_array()) return false;
  for (const Json& v : j) {
    if (!v.is_number()) return false;
    out.push_back(v.get<double>());
  }
  return true;
}

// The corner kinds of a polygon or a live-cornered path: written only when a corner is not round.
bool kinds(const Json& j, LiveShape& s) {
  // An absent `kinds` is valid and leaves the list empty, meaning all corners are round. A present
  // value must be an array of known names.
  auto k = j.find("kinds");
  if (k == j.end()) return true;
  if (!k->is_array()) return false;
  for (const Json& v : *k) {
    auto c = corner_from(v);
    if (!c) return false;
    s.kinds.push_back(*c);
  }
  return true;
}

Json kind_names(const std::vector<CornerKind>& kinds) {
  Json out = Json::array();
  for (CornerKind k : kinds) out.push_back(corner_name(k));
  return out;
}

// Reads the typed form; false when any field is missing or of another type.
bool read_typed(const Json& j, LiveShape& s) {
  const std::string shape = j.value("shape", "");
  auto num = [&](const char* key, double& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
  };
  // Required for every shape that calls it. A matrix that affine_from_json cannot parse fails the
  // typed read.
  auto xf = [&]() {
    auto it = j.find("xf");
    if (it == j.end()) return false;
    auto m = affine_from_json(*it);
    if (m) s.xf = *m;
    return m.has_value();
  };
  // Optional, and false when absent. The writer omits it when false, so an explicit `false` in the
  // input makes the round-trip comparison fail.
  auto relative = [&]() {
    auto it = j.find("radii_relative");
    if (it == j.end()) return true;
    if (!it->is_boolean()) return false;
    s.radii_relative = it->get<bool>();
    return true;
  };
  if (shape == "rectangle") {
    s.shape = LiveShape::Shape::Rectangle;
    if (!num("w", s.w) || !num("h", s.h) || !xf() || !relative()) return false;
    // Rectangles need exactly four radii and exactly four kinds. Polygons and paths may omit
    // `kinds`.
    if (!j.contains("radii") || !numbers(j["radii"], s.radii) || s.radii.size() != 4) return false;
    auto k = j.find("kinds");
    if (k == j.end() || !k->is_array() || k->size() != 4) return false;
    for (const Json& v : *k) {
      auto c = corner_from(v);
      if (!c) return false;
      s.kinds.push_back(*c);
    }
    return true;
  }
  if (shape == "ellipse") {
    s.shape = LiveShape::Shape::Ellipse;
    std::vector<double> pie;
    if (!num("w", s.w) || !num("h", s.h) || !xf() || !j.contains("pie") || !numbers(j["pie"], pie) || pie.size() != 2)
      return false;
    s.pie = {pie[0], pie[1]};
    return true;
  }
  if (shape == "polygon") {
    s.shape = LiveShape::Shape::Polygon;
    auto sides = j.find("sides");
    // `sides` must be stored as an unsigned integer, so a negative or fractional count fails the
    // typed read.
    if (!num("radius", s.radius) || sides == j.end() || !sides->is_number_unsigned() || !xf() || !relative()) return false;
    s.sides = sides->get<std::uint32_t>();
    // `has_radii` records whether the key was present. This lets writing reproduce an absent
    // `radii` as distinct from an empty list.
    if (j.contains("radii")) {
      s.has_radii = true;
      if (!numbers(j["radii"], s.radii)) return false;
    }
    return kinds(j, s);
  }
  if (shape == "line") {
    s.shape = LiveShape::Shape::Line;
    auto a = j.contains("a") ? point_from_json(j["a"]) : std::nullopt;
    auto b = j.contains("b") ? point_from_json(j["b"]) : std::nullopt;
    if (!a || !b) return false;
    s.a = *a;
    s.b = *b;
    return true;
  }
  if (shape == "path") {
    s.shape = LiveShape::Shape::Path;
    if (!j.contains("base") || path_from_json(j["base"], s.base) || !relative()) return false;
    return j.contains("radii") && numbers(j["radii"], s.radii) && kinds(j, s);
  }
  // An unknown or missing shape name falls through to the raw form.
  return false;
}

}  // namespace

// A raw recipe is checked through its own `radii` array, counting only numeric entries above 0.
// For example, [0, "x", 2] is rounded and [0, 0] is not.
bool LiveShape::rounded() const {
  if (raw) {
    auto r = raw->find("radii");
    if (r != raw->end() && r->is_array())
      for (const Json& v : *r)
        if (v.is_number() && v.get<double>() > 0) return true;
    return false;
  }
  for (double r : radii)
    if (r > 0) return true;
  return false;
}

Json live_shape_to_json(const LiveShape& s) {
  // A raw recipe is written back exactly as it was read, ignoring the typed fields.
  if (s.raw) return *s.raw;
  Json j = Json::object();
  switch (s.shape) {
    case LiveShape::Shape::Rectangle: {
      j["shape"] = "rectangle";
      j["w"] = s.w;
      j["h"] = s.h;
      j["radii"] = s.radii;
      j["kinds"] = kind_names(s.kinds);
      if (s.radii_relative) j["radii_relative"] = true;
      j["xf"] = affine_to_json(s.xf);
      break;
    }
    case LiveShape::Shape::Ellipse:
      j["shape"] = "ellipse";
      j["w"] = s.w;
      j["h"] = s.h;
      j["pie"] = Json::array({s.pie[0], s.pie[1]});
      j["xf"] = affine_to_json(s.xf);
      break;
    case LiveShape::Shape::Polygon:
      j["shape"] = "polygon";
      j["radius"] = s.radius;
      j["sides"] = s.sides;
      j["xf"] = affine_to_json(s.xf);
      if (s.has_radii) j["radii"] = s.radii;
      if (s.radii_relative) j["radii_relative"] = true;
      // Kinds are written only when the list is non-empty, mirroring `kinds` on the reading side.
      if (!s.kinds.empty()) j["kinds"] = kind_names(s.kinds);
      break;
    case LiveShape::Shape::Line:
      j["shape"] = "line";
      j["a"] = point_to_json(s.a);
      j["b"] = point_to_json(s.b);
      break;
    case LiveShape::Shape::Path:
      j["shape"] = "path";
      j["base"] = path_to_json(s.base);
      j["radii"] = s.radii;
      if (s.radii_relative) j["radii_relative"] = true;
      if (!s.kinds.empty()) j["kinds"] = kind_names(s.kinds);
      break;
  }
  return j;
}

std::shared_ptr<const LiveShape> live_shape_from_json(const Json& j) {
  auto s = std::make_shared<LiveShape>();
  // Typed only when writing it back gives the same JSON; anything else is kept as read.
  if (!j.is_object() || !read_typed(j, *s) || live_shape_to_json(*s) != j) {
    // A fresh object ensures that fields set by the partial typed read do not linger beside `raw`.
    s = std::make_shared<LiveShape>();
    s->raw = std::make_shared<const Json>(j);
    const std::string shape = j.is_object() ? j.value("shape", "") : "";
    if (shape == "ellipse") s->shape = LiveShape::Shape::Ellipse;
    else if (shape == "polygon") s->shape = LiveShape::Shape::Polygon;
    else if (shape == "line") s->shape = LiveShape::Shape::Line;
    else if (shape == "path") s->shape = LiveShape::Shape::Path;
    else if (shape != "rectangle") s->shape = LiveShape::Shape::Path;
  }
  return s;
}

}  // namespace pellix::doc
