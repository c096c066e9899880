/*
 * Builds affine maps as six coefficients, where a point (x, y) maps to (a·x + c·y + e, b·x + d·y +
 * f); compose multiplies two such maps, and about is built from it.
 */
#include "geom/affine.h"

#include <cmath>
#include <numbers>

namespace pellix::geom {

using doc::Affine;

Affine compose(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Affine inverse(const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (std::abs(det) < 1e-300) return {};
  Affine r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  r.e = -(r.a * m.e + r.c * m.f);
  r.f = -(r.b * m.e + r.d * m.f);
  return r;
}

Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

Affine rotation(double deg) {
  constexpr double kRad = std::numbers::pi / 180;
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
  // For 90 degrees, (1, 0) maps to (0, −1), which is upward on a screen where y runs down.
  return {c, -s, s, c, 0, 0};
}

Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

Affine about(const Affine& m, doc::Point o) { return compose(translation(o.x, o.y), compose(m, translation(-o.x, -o.y))); }

}  // namespace pellix::geom
