/*
 * Turns a command's colour parameter, given in one of five JSON shapes, into a Color, and in a
 * CMYK document stores RGB input as CMYK. `read` tells the shapes apart: a string, then an array,
 * then an object whose exact key set picks the model. Each refusal goes through `must`, so every
 * error text starts with the parameter's name in backticks.
 */
#include "doc/color_input.h"

#include <cmath>
#include <set>
#include <string>

#include "doc/color_convert.h"

namespace pellix::doc {
namespace {

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

bool in_range(const Json& v, double lo, double hi) {
  return v.is_number() && v.get<double>() >= lo && v.get<double>() <= hi;
}

std::set<std::string> keys_of(const Json& o) {
  std::set<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.insert(it.key());
  return k;
}

Result<Color> read(const Json& v, const std::string& name) {
  auto must = [&](const std::string& what) { return fail(name + " must be " + what); };
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // The value as JSON text for the error message; invalid UTF-8 is replaced instead of raising
    // an error.
    const std::string quoted = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (s.size() != 7 || s[0] != '#') return must("\"#rrggbb\", not " + quoted);
    float c[3];
    for (int i = 0; i < 3; ++i) {
      int hi = hex_digit(s[1 + 2 * i]), lo = hex_digit(s[2 + 2 * i]);
      if (hi < 0 || lo < 0) return must("\"#rrggbb\", not " + quoted);
      // Each pair of hex digits gives a byte scaled to 0..1: for "#ff8000", "ff" gives 255/255 = 1
      // and "80" gives 128/255 ≈ 0.502.
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color::rgb(c[0], c[1], c[2]);
  }
  if (v.is_array()) {
    if (v.size() != 3 || !in_range(v[0], 0, 1) || !in_range(v[1], 0, 1) || !in_range(v[2], 0, 1))
      return must("[r, g, b], each from 0 to 1");
    return Color::rgb(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  }
  if (v.is_object()) {
    auto keys = keys_of(v);
    // The key sets must match exactly, so {c, m, y} without k, or one with an extra key, falls
    // through to the general message at the end.
    if (keys == std::set<std::string>{"c", "m", "y", "k"}) {
      for (const char* k : {"c", "m", "y", "k"})
        if (!in_range(v[k], 0, 1)) return must("{c, m, y, k}, each from 0 to 1");
      return Color::cmyk(v["c"].get<float>(), v["m"].get<float>(), v["y"].get<float>(), v["k"].get<float>());
    }
    if (keys == std::set<std::string>{"gray"}) {
      if (!in_range(v["gray"], 0, 1)) return must("{gray}, the amount of black from 0 to 1");
      return Color::gray(v["gray"].get<float>());
    }
    if (keys == std::set<std::string>{"l", "a", "b"}) {
      if (!in_range(v["l"], 0, 100) || !in_range(v["a"], -128, 127) || !in_range(v["b"], -128, 127))
        return must("{l, a, b} with l from 0 to 100 and a, b from -128 to 127");
      return Color::lab(v["l"].get<float>(), v["a"].get<float>(), v["b"].get<float>());
    }
  }
  return must("\"#rrggbb\", [r, g, b], {c, m, y, k}, {gray} or {l, a, b}");
}

}  // namespace

Result<Color> color_from_input(const Json& v, std::string_view key, bool cmyk_document, bool keep_model) {
  auto c = read(v, "`" + std::string(key) + "`");
  if (!c) return c;
  // Only RGB is converted; gray and Lab keep their model even in a CMYK document.
  if (cmyk_document && !keep_model && c->model == ColorModel::Rgb) return convert(*c, ColorModel::Cmyk);
  return c;
}

}  // namespace pellix::doc
