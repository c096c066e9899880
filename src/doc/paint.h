#pragma once
// Paints (`Paint`, tagged by `type`): none, solid colours, gradients and patterns.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/color.h"
#include "doc/json.h"
#include "doc/path.h"
#include "doc/result.h"

namespace pellix::doc {

// Every record keeps the fields its reader did not know in `rest` (null when none) and writes
// them back after its own, so that data of a newer version survives a save.

struct SolidPaint {
  Color color;
  std::optional<std::string> swatch;  // the linked global or spot swatch
  std::optional<double> tint;         // percentage of the linked swatch
  friend bool operator==(const SolidPaint&, const SolidPaint&) = default;
};

struct GradientStop {
  Color color;
  double offset = 0;
  double opacity = 1;
  double midpoint = 0.5;  // where this stop and the next mix half and half
  std::optional<std::string> swatch;
  std::optional<double> tint;
  Json rest;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

enum class GradientKind : std::uint8_t { Linear, Radial, Freeform };
inline constexpr std::array<std::string_view, 3> kGradientKindNames = {"Linear", "Radial", "Freeform"};

struct Gradient {
  GradientKind kind = GradientKind::Linear;
  std::vector<GradientStop> stops;  // at least two
  bool dither = false;
  bool perceptual = false;  // `method` "Perceptual"; otherwise classic interpolation
  Json rest;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct GradientGeom {
  Point start{0, 0}, end{1, 0};  // the gradient vector, document coordinates
  std::optional<double> aspect;  // radial: the ellipse's ratio, percent
  std::optional<Point> focal;    // radial: where the first stop sits
  double angle = 0;              // degrees
  Json rest;
  friend bool operator==(const GradientGeom&, const GradientGeom&) = default;
};

struct FreeformPoint {
  Point at;
  Color color;
  double opacity = 1;
  double spread = 0;
  Json rest;
  friend bool operator==(const FreeformPoint&, const FreeformPoint&) = default;
};

enum class FreeformMode : std::uint8_t { Points, Lines };
inline constexpr std::array<std::string_view, 2> kFreeformModeNames = {"points", "lines"};

struct Freeform {
  std::vector<FreeformPoint> points;
  Json lines = Json::array();  // the colour lines through points, kept as read
  FreeformMode mode = FreeformMode::Points;
  Json rest;
  friend bool operator==(const Freeform&, const Freeform&) = default;
};

struct GradientPaint {
  Gradient gradient;
  GradientGeom geom;
  std::optional<std::string> swatch;  // the gradient swatch it was applied from
  std::optional<Freeform> freeform;   // Freeform gradients
  Json rest;
  friend bool operator==(const GradientPaint&, const GradientPaint&) = default;
};

struct PatternPaint {
  std::string pattern;  // the name of a pattern definition
  Affine xf;
  friend bool operator==(const PatternPaint&, const PatternPaint&) = default;
};

struct NoPaint {
  friend bool operator==(const NoPaint&, const NoPaint&) = default;
};

// In the order of the wire `type` names.
inline constexpr std::array<std::string_view, 4> kPaintTypeNames = {"none", "solid", "gradient", "pattern"};

struct Paint {
  std::variant<NoPaint, SolidPaint, GradientPaint, PatternPaint> v;
  Json rest;

  bool none() const { return std::holds_alternative<NoPaint>(v); }
  const SolidPaint* solid() const { return std::get_if<SolidPaint>(&v); }
  const GradientPaint* gradient() const { return std::get_if<GradientPaint>(&v); }
  const PatternPaint* pattern() const { return std::get_if<PatternPaint>(&v); }
  friend bool operator==(const Paint&, const Paint&) = default;
};

inline Paint solid_paint(Color c) { return Paint{SolidPaint{c, std::nullopt, std::nullopt}, nullptr}; }

// A linear gradient from white to black along `geom`.
GradientPaint default_gradient();

// The stops in the opposite direction: offsets mirrored and each midpoint kept between the same
// two colours (so measured from the other side).
void reverse_stops(Gradient& g);

// The ranges ReadMode::Strict holds paints to, beyond the colours': a stop's offset and opacity
// 0..1 and midpoint 0.13..0.87, tints 0..100 % (only with a `swatch`), at least two stops, a
// radial aspect above 0 and at most 10000 %, freeform points' opacity 0..1 and spread 0..100 %,
// colour lines through two or more of the gradient's points, a freeform record only on a
// Freeform gradient, and a pattern transform of finite numbers that can be inverted.
Json gradient_paint_to_json(const GradientPaint& g);
Result<GradientPaint> gradient_paint_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);
Json paint_to_json(const Paint& p);
// `path` names the value in error texts.
Result<Paint> paint_from_json(const Json& j, const std::string& path, ReadMode mode = ReadMode::File);

}  // namespace pellix::doc
