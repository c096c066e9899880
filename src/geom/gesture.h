#pragma once
// The Shaper tool's gesture recogniser: the pointer samples of one drag in, a shape out.
#include <cstddef>
#include <optional>
#include <vector>

#include "doc/json.h"
#include "geom/curve.h"

namespace pellix::geom {

// Collects the samples of a drag: a sample is kept only when it lies at least 1.5 screen pixels
// (1.5 / zoom in document units) from the last kept one, up to kMaxSamples.
class GestureSampler {
 public:
  static constexpr std::size_t kMaxSamples = 4094;
  explicit GestureSampler(double zoom);
  void add(Point p);
  const std::vector<Point>& samples() const { return samples_; }
  // Whether every sample lies within 3 screen pixels of the first: a click, not a gesture.
  bool is_click() const;

 private:
  double zoom_;
  std::vector<Point> samples_;
};

struct Gesture {
  enum class Kind { None, Line, Rectangle, Ellipse, Polygon, Scribble } kind = Kind::None;
  Point a, b;                       // a line's ends
  Point center;                     // rectangles, ellipses and polygons
  double width = 0, height = 0;     // rectangles and ellipses, before rotation
  double radius = 0;                // polygons
  int sides = 0;                    // polygons
  double rotation = 0;              // degrees counter-clockwise
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a scribble's box
};

Gesture recognize(const std::vector<Point>& samples, double zoom);

// The catalogue command a recognised gesture runs: {command, params}; null for none. A scribble
// passes the samples.
Json gesture_command(const Gesture& g, const std::vector<Point>& samples);

}  // namespace pellix::geom
