/*
 * Reads and writes colours as JSON objects made of a `model` name and one key for each of that
 * model's components, tints colours, and builds default swatch names from component values.
 * components() drives the reader and the writer alike, and an empty name ends a model's list.
 */
#include "doc/color.h"

#include <algorithm>
#include <cmath>

#include "doc/record_io.h"

namespace pellix::doc {
namespace {

// The component names of each model, in order.
std::array<std::string_view, 4> components(ColorModel m) {
  switch (m) {
    case ColorModel::Rgb: return {"r", "g", "b", ""};
    case ColorModel::Cmyk: return {"c", "m", "y", "k"};
    case ColorModel::Gray: return {"k", "", "", ""};
    case ColorModel::Lab: return {"l", "a", "b", ""};
  }
  return {};
}

}  // namespace

Json color_to_json(const Color& c) {
  Json j = Json::object();
  j["model"] = std::string(kColorModelNames[static_cast<int>(c.model)]);
  auto names = components(c.model);
  // The loop stops at the first empty name, so Gray writes only `k`.
  for (int i = 0; i < 4 && !names[i].empty(); ++i) j[std::string(names[i])] = shortest_float(c.v[i]);
  return j;
}

Result<Color> color_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Color c;
  auto model = in.choice("model", kColorModelNames);
  if (!model && !in.error()) in.missing("model");
  if (in.error()) return *in.error();
  c.model = static_cast<ColorModel>(*model);
  auto names = components(c.model);
  for (int i = 0; i < 4 && !names[i].empty(); ++i) {
    const bool lab = c.model == ColorModel::Lab;
    // Lab L takes 0..100 and a/b take -128..127. Every other component takes 0..1. The lower bound
    // also serves as the default, and a missing component records an error and stores 0.
    auto v = in.number_in(names[i], lab ? (i == 0 ? 0 : -128) : 0, lab ? (i == 0 ? 100 : 127) : 1);
    if (!v && !in.error()) in.missing(names[i]);
    c.v[i] = static_cast<float>(v.value_or(0));
  }
  // Strict mode uses the usual finish(). In file mode the first unknown key becomes an error,
  // because Color has no `rest` field.
  if (in.strict()) {
    in.finish();
  } else if (Json rest = in.rest(); !in.error() && rest.is_object()) {
    // A colour has nowhere to keep other fields, so a file's are refused rather than dropped.
    in.set(fail("`" + path + "` has an unknown field `" + rest.begin().key() + "`"));
  }
  if (in.error()) return *in.error();
  return c;
}

Color tint(const Color& c, double percent) {
  // The percentage is clamped to 0..100. For example, RGB r 0.2 at 50% becomes 0.2 + 0.5 × 0.8 =
  // 0.6, moving toward 1. CMYK and Gray components scale toward 0, and Lab L moves toward 100.
  double t = std::clamp(percent / 100.0, 0.0, 1.0);
  if (t == 1) return c;
  Color out = c;
  auto f = [](double x) { return static_cast<float>(x); };
  switch (c.model) {
    case ColorModel::Rgb:
      for (int i = 0; i < 3; ++i) out.v[i] = f(c.v[i] + (1 - t) * (1 - c.v[i]));
      break;
    case ColorModel::Cmyk:
      for (int i = 0; i < 4; ++i) out.v[i] = f(t * c.v[i]);
      break;
    case ColorModel::Gray:
      out.v[0] = f(t * c.v[0]);
      break;
    case ColorModel::Lab:
      out.v[0] = f(100 - t * (100 - c.v[0]));
      out.v[1] = f(t * c.v[1]);
      out.v[2] = f(t * c.v[2]);
      break;
  }
  return out;
}

std::string default_color_name(const Color& c) {
  // Components are clamped to 0..1 and rounded. For example, r 0.5 × 255 = 127.5 rounds to 128.
  auto scaled = [&](int i, double scale) {
    return std::to_string(std::lround(std::clamp(static_cast<double>(c.v[i]), 0.0, 1.0) * scale));
  };
  // Lab values are rounded but not clamped, since they already sit in their own ranges.
  auto whole = [&](int i) { return std::to_string(std::lround(c.v[i])); };
  switch (c.model) {
    case ColorModel::Rgb: return "R=" + scaled(0, 255) + " G=" + scaled(1, 255) + " B=" + scaled(2, 255);
    case ColorModel::Cmyk:
      return "C=" + scaled(0, 100) + " M=" + scaled(1, 100) + " Y=" + scaled(2, 100) + " K=" + scaled(3, 100);
    case ColorModel::Gray: return "Gray K=" + scaled(0, 100);
    case ColorModel::Lab: return "L=" + whole(0) + " a=" + whole(1) + " b=" + whole(2);
  }
  return {};
}

}  // namespace pellix::doc
