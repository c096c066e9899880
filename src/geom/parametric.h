#pragma once
// The parametric shapes of the path tools: a recipe (kind, centre, box size, clockwise rotation,
// count, two shape factors and a corner radius) and the outline it draws. Every kind is a figure of
// the unit box scaled to width × height, turned about its centre and moved there, so scaling along
// the shape's own axes, turning and moving are again recipes of the same kind.
#include <array>
#include <optional>
#include <string_view>

#include "doc/json.h"
#include "doc/path.h"

namespace pellix::geom {

enum class ParamKind { Rectangle, Ellipse, Polygon, Star, Ring, Arrow, Cross, Heart, Gear, Bubble };

inline constexpr std::array<std::string_view, 10> kParamKindNames = {
    "rectangle", "ellipse", "polygon", "star", "ring", "arrow", "cross", "heart", "gear", "bubble"};

std::string_view param_kind_name(ParamKind k);
std::optional<ParamKind> param_kind_from_name(std::string_view s);

inline constexpr double kParamMinSize = 0.01, kParamMaxSize = 16384;
inline constexpr int kParamMinCount = 3, kParamMaxCount = 1000;
inline constexpr double kParamMaxRadius = 16384;

// A factor's allowed values and its default.
struct ParamRange {
  double lo, hi, def;
};
// Which kinds take a count (polygon sides, star points, gear teeth), and `a` and `b`; nullopt where
// the kind has no such value.
std::optional<int> default_count(ParamKind k);
std::optional<ParamRange> a_range(ParamKind k);
std::optional<ParamRange> b_range(ParamKind k);

struct ParamShape {
  ParamKind kind = ParamKind::Polygon;
  doc::Point center;
  double width = 100, height = 100;
  double rotation = 0;  // degrees, clockwise on screen; 0 stands the figure upright
  int count = 0;        // only where the kind takes one
  double a = 0, b = 0;  // only where the kind takes them
  double radius = 0;    // corner radius in points, drawn no larger than fits
};

// A recipe of `kind` with that kind's defaults.
ParamShape default_param_shape(ParamKind kind);

// The closed outline, clockwise on screen when not mirrored: every kind one subpath except the
// ring (the hole runs the other way, so it stays open under either fill rule).
doc::PathData parametric_outline(const ParamShape& s);

// The wire form {kind, center, width, height, rotation, count?, a?, b?, radius}; the reader checks
// every value against its range and gives nullopt for anything else.
Json parametric_to_json(const ParamShape& s);
std::optional<ParamShape> parametric_from_json(const Json& j);

// The recipe of the outline mapped by `m`, when the map keeps it one: a map whose linear part keeps
// the shape's own axes at right angles (moves, turns, uniform scales, scales along its axes, and
// mirror images of those, which flip a bubble's tail). `scale_corners` scales the corner radius
// with the shape. nullopt when the map bends the figure or its size leaves the allowed range.
std::optional<ParamShape> transform_parametric(const ParamShape& s, const doc::Affine& m, bool scale_corners);

// The recipe that draws this outline, for a single closed subpath that is a rectangle (four
// corners), an ellipse (four smooth anchors of the usual construction) or a polygon of equal sides
// and corners, each possibly stretched along its own axes; nullopt otherwise. Of the recipes that
// fit, the one turned least.
std::optional<ParamShape> recognise_parametric(const doc::PathData& path);

}  // namespace pellix::geom
