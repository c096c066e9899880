#pragma once
// The appearance record: fills and strokes in paint order, and effects.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/blend.h"
#include "doc/json.h"
#include "doc/paint.h"
#include "doc/result.h"

namespace pellix::doc {

// A live effect: an effect catalogue id and its parameters (missing keys take the catalogue's
// defaults).
struct Effect {
  std::string id;
  Json params = Json::object();
  bool visible = true;
  Json rest;
  friend bool operator==(const Effect&, const Effect&) = default;
};

struct FillLayer {
  Paint paint;
  float opacity = 1;
  BlendMode blend = BlendMode::Normal;
  bool visible = true;
  std::vector<Effect> effects;
  bool overprint = false;
  Json rest;
  friend bool operator==(const FillLayer&, const FillLayer&) = default;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };
enum class StrokeAlign : std::uint8_t { Center, Inside, Outside };
enum class StrokeGradientMode : std::uint8_t { Within, Along, Across };

struct Dash {
  std::vector<double> pattern;  // dash and gap lengths, points
  double offset = 0;
  bool align_corners = false;  // whole periods per run, a dash centred on each corner and end
  Json rest;
  friend bool operator==(const Dash&, const Dash&) = default;
};

enum class Arrowhead : std::uint8_t {
  Arrow, ArrowOpen, Barbed, Concave, DoubleArrow, HalfArrowLeft, HalfArrowRight, Chevron, Feather,
  Swallowtail, Triangle, TriangleOpen, TriangleReverse, TriangleBar, Kite, Leaf, Drop, Circle,
  CircleOpen, HalfCircle, Oval, Target, Square, SquareOpen, Tag, TagOpen, Diamond, DiamondOpen,
  Hexagon, HexagonOpen, Star, Cross, Plus, Bar, DoubleBar, DotOnBar, Slash, DoubleSlash, Bracket, Fork
};
inline constexpr std::array<std::string_view, 40> kArrowheadNames = {
    "Arrow", "ArrowOpen", "Barbed", "Concave", "DoubleArrow", "HalfArrowLeft", "HalfArrowRight", "Chevron",
    "Feather", "Swallowtail", "Triangle", "TriangleOpen", "TriangleReverse", "TriangleBar", "Kite", "Leaf",
    "Drop", "Circle", "CircleOpen", "HalfCircle", "Oval", "Target", "Square", "SquareOpen", "Tag", "TagOpen",
    "Diamond", "DiamondOpen", "Hexagon", "HexagonOpen", "Star", "Cross", "Plus", "Bar", "DoubleBar",
    "DotOnBar", "Slash", "DoubleSlash", "Bracket", "Fork"};

// A point of a variable-width profile, written [t, left, right] or [t, left, right, flag].
struct WidthPoint {
  double t = 0;             // position along the path, 0..1
  double left = 1, right = 1;  // widths on the two sides, relative to the weight
  Json flag;                // null when absent; kept as read
  friend bool operator==(const WidthPoint&, const WidthPoint&) = default;
};

struct WidthProfile {
  std::vector<WidthPoint> points;
  Json rest;
  friend bool operator==(const WidthProfile&, const WidthProfile&) = default;
};

struct StrokeLayer {
  Paint paint;
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 10;
  StrokeAlign align = StrokeAlign::Center;
  std::optional<Dash> dash;
  std::optional<Arrowhead> start_arrow, end_arrow;
  std::array<double, 2> arrow_scale{100, 100};  // percent, start and end
  std::optional<WidthProfile> profile;          // absent: uniform
  std::optional<std::string> brush;
  float opacity = 1;
  BlendMode blend = BlendMode::Normal;
  bool visible = true;
  std::vector<Effect> effects;
  bool arrow_tip = false;  // `arrow_align` "Tip": the tip on the end point, the stroke shortened
  bool overprint = false;
  StrokeGradientMode gradient_mode = StrokeGradientMode::Within;
  Json pressure;  // the pen-pressure profile (`points`), kept as read; null when none
  Json rest;
  friend bool operator==(const StrokeLayer&, const StrokeLayer&) = default;
};

using AppearanceItem = std::variant<FillLayer, StrokeLayer>;

struct Appearance {
  std::vector<AppearanceItem> items;  // paint order: item 0 is painted first
  std::vector<Effect> effects;        // applied to the whole object
  std::optional<std::uint32_t> contents_index;  // items painted below the Contents row
  Json rest;

  // Nodes leave the empty appearance out.
  bool empty() const { return items.empty() && effects.empty(); }
  // The top (last in paint order) fill or stroke; null when there is none.
  const FillLayer* top_fill() const;
  const StrokeLayer* top_stroke() const;
  friend bool operator==(const Appearance&, const Appearance&) = default;
};
using AppearancePtr = std::shared_ptr<const Appearance>;

// ReadMode::Strict holds the items to the ranges the stroke and appearance commands keep (a fill
// or stroke names its paint, a stroke its width of 0 or more; miter limit 1..500; arrowhead scales
// 1..1000 %; dashes of 0 or more with one above 0; width profiles of two or more points at
// positions 0..1 with widths 0..100 and a true/false flag; no freeform gradient on a stroke;
// `contents_index` at most the number of items) besides the paints' own (paint.h).
Json effect_to_json(const Effect& e);
Result<Effect> effect_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);
Json appearance_to_json(const Appearance& a);
// `path` names the value in error texts ("appearance").
Result<Appearance> appearance_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);
// One fill or stroke item.
Result<AppearanceItem> appearance_item_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);

}  // namespace pellix::doc
