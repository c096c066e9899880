/*
 * Reads and writes paint records: solid colours, gradients with their stops, geometry and optional
 * freeform points and lines, and patterns. Each reader wraps its record in a RecordIn and checks
 * `in.error()` before adding its own errors, so the earliest error stands. In strict mode the
 * readers also apply cross-field checks: tint needs swatch, freeform only on Freeform gradients,
 * an invertible pattern matrix, and valid freeform lines. Writers omit fields at their defaults
 * and append unknown keys from `rest`, which readers collect through `finish`. Nested readers
 * share the (json, path, mode) signature so that `record` and `list` can call them with a
 * sub-path.
 */
#include "doc/paint.h"

#include <algorithm>
#include <cmath>

#include "doc/record_io.h"

namespace pellix::doc {
namespace {

Result<Color> read_color(const Json& j, const std::string& path, ReadMode mode) { return color_from_json(j, path, mode); }

// `swatch` and `tint`: the link of a solid paint or a gradient stop to a swatch.
void read_link(RecordIn& in, std::optional<std::string>& swatch, std::optional<double>& tint) {
  swatch = in.text("swatch");
  tint = in.number_in("tint", 0, 100);
  // Only strict reading rejects a tint without a swatch. Lenient reading keeps the tint.
  if (in.strict() && tint && !swatch && !in.error()) in.set(fail("`" + in.path("tint") + "` needs `swatch`"));
}

void put_link(Json& j, const std::optional<std::string>& swatch, const std::optional<double>& tint) {
  if (swatch) j["swatch"] = *swatch;
  if (tint) j["tint"] = *tint;
}

// All six entries and the determinant must be finite, and the determinant non-zero. [2,0,0,0,5,5]
// has det 0 and fails, as does a finite a*d that overflows to infinity.
bool invertible(const Affine& m) {
  const double v[] = {m.a, m.b, m.c, m.d, m.e, m.f};
  const double det = m.a * m.d - m.b * m.c;
  return std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); }) && std::isfinite(det) &&
         det != 0;
}

// A colour line of a freeform gradient: {points: [index…]} through two or more different points
// of the gradient.
std::optional<Error> check_line(const Json& line, const std::string& path, std::size_t count) {
  RecordIn in(line, path, ReadMode::Strict);
  const Json* pts = in.take("points");
  if (in.error()) return in.error();
  if (!pts) return fail("`" + in.path("points") + "` is required");
  const std::string what = "a list of two or more different indexes of the gradient's points (it has " +
                           std::to_string(count) + ")";
  // Indexes may be stored as unsigned or non-negative signed integers. Each must be below the
  // point count and differ from every earlier index. With 3 points, [0,2] passes, while [0,0] and
  // [0,3] fail.
  bool good = pts->is_array() && pts->size() >= 2;
  for (std::size_t i = 0; good && i < pts->size(); ++i) {
    const Json& v = (*pts)[i];
    good = (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
           v.get<std::uint64_t>() < count;
    for (std::size_t k = 0; good && k < i; ++k) good = (*pts)[k] != v;
  }
  // The message includes the point count, so the reader can see which indexes were possible.
  if (!good) in.must("points", what);
  in.finish();
  return in.error();
}

Color required_color(RecordIn& in) {
  auto c = in.record("color", read_color);
  // A missing colour gives a default Color alongside the error, so the record can still be built.
  if (!c && !in.error()) in.missing("color");
  return c.value_or(Color{});
}

Json stop_to_json(const GradientStop& s) {
  Json j = Json::object();
  j["color"] = color_to_json(s.color);
  j["offset"] = s.offset;
  if (s.opacity != 1) j["opacity"] = s.opacity;
  if (s.midpoint != 0.5) j["midpoint"] = s.midpoint;
  put_link(j, s.swatch, s.tint);
  put_rest(j, s.rest);
  return j;
}

Result<GradientStop> stop_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  GradientStop s;
  s.color = required_color(in);
  auto offset = in.number_in("offset", 0, 1);
  in.required("offset", offset.has_value());
  s.offset = offset.value_or(0);
  s.opacity = in.number_in("opacity", 1, 0, 1);
  // Defaults to 0.5 when absent. Any given value must lie between 0.13 and 0.87.
  s.midpoint = in.number_in("midpoint", 0.5, 0.13, 0.87);
  read_link(in, s.swatch, s.tint);
  s.rest = in.finish();
  if (in.error()) return *in.error();
  return s;
}

Json gradient_to_json(const Gradient& g) {
  Json j = Json::object();
  j["kind"] = std::string(kGradientKindNames[static_cast<int>(g.kind)]);
  Json stops = Json::array();
  for (const GradientStop& s : g.stops) stops.push_back(stop_to_json(s));
  j["stops"] = std::move(stops);
  if (g.dither) j["dither"] = true;
  if (g.perceptual) j["method"] = "Perceptual";
  put_rest(j, g.rest);
  return j;
}

Result<Gradient> gradient_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Gradient g;
  // An absent kind falls back to the first kind name.
  g.kind = static_cast<GradientKind>(in.choice("kind", kGradientKindNames).value_or(0));
  g.stops = in.list("stops", stop_from_json);
  // Checked only when the list itself read cleanly, so an error inside a stop is not replaced by
  // this one.
  if (!in.error() && g.stops.size() < 2) in.must("stops", "a list of at least two stops");
  g.dither = in.flag("dither");
  constexpr std::array<std::string_view, 1> kMethods = {"Perceptual"};
  // The only accepted method is Perceptual. An absent key means false, which is why the writer
  // puts `method` only when the flag is set.
  g.perceptual = in.choice("method", kMethods).has_value();
  g.rest = in.finish();
  if (in.error()) return *in.error();
  return g;
}

Json geom_to_json(const GradientGeom& g) {
  Json j = Json::object();
  j["start"] = point_to_json(g.start);
  j["end"] = point_to_json(g.end);
  if (g.aspect) j["aspect"] = *g.aspect;
  if (g.focal) j["focal"] = point_to_json(*g.focal);
  j["angle"] = g.angle;
  put_rest(j, g.rest);
  return j;
}

Result<GradientGeom> geom_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  GradientGeom g;
  g.start = in.point("start").value_or(g.start);
  g.end = in.point("end").value_or(g.end);
  g.aspect = in.number("aspect");
  // Written as a negated range test so that NaN also fails: every comparison with NaN is false.
  if (in.strict() && g.aspect && !(*g.aspect > 0 && *g.aspect <= 10000))
    in.must("aspect", "a number above 0 and at most 10000");
  g.focal = in.point("focal");
  g.angle = in.number("angle", 0);
  g.rest = in.finish();
  if (in.error()) return *in.error();
  return g;
}

Json freeform_to_json(const Freeform& f) {
  Json points = Json::array();
  for (const FreeformPoint& p : f.points) {
    Json pj = Json::object();
    pj["at"] = point_to_json(p.at);
    pj["color"] = color_to_json(p.color);
    if (p.opacity != 1) pj["opacity"] = p.opacity;
    pj["spread"] = p.spread;
    put_rest(pj, p.rest);
    points.push_back(std::move(pj));
  }
  Json j = Json::object();
  j["points"] = std::move(points);
  j["lines"] = f.lines;
  j["mode"] = std::string(kFreeformModeNames[static_cast<int>(f.mode)]);
  put_rest(j, f.rest);
  return j;
}

Result<FreeformPoint> freeform_point_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  FreeformPoint p;
  auto at = in.point("at");
  in.required("at", at.has_value());
  p.at = at.value_or(p.at);
  p.color = required_color(in);
  p.opacity = in.number_in("opacity", 1, 0, 1);
  p.spread = in.number_in("spread", 0, 0, 100);
  p.rest = in.finish();
  if (in.error()) return *in.error();
  return p;
}

Result<Freeform> freeform_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Freeform f;
  f.points = in.list("points", freeform_point_from_json);
  if (const Json* lines = in.take("lines")) {
    if (!lines->is_array()) in.must("lines", "a list");
    else if (in.strict() && !in.error())
      for (std::size_t i = 0; i < lines->size() && !in.error(); ++i)
        if (auto e = check_line((*lines)[i], in.path("lines") + "[" + std::to_string(i) + "]", f.points.size()))
          in.set(*e);
    // Lenient reading keeps an array of lines without checking it. A value that is not an array is
    // dropped.
    if (lines->is_array()) f.lines = *lines;
  }
  f.mode = static_cast<FreeformMode>(in.choice("mode", kFreeformModeNames).value_or(0));
  f.rest = in.finish();
  if (in.error()) return *in.error();
  return f;
}

}  // namespace

// White at offset 0 to black at offset 1, fully opaque, with centred midpoints.
GradientPaint default_gradient() {
  GradientPaint g;
  g.gradient.stops = {GradientStop{Color::rgb(1, 1, 1), 0, 1, 0.5, {}, {}, nullptr},
                      GradientStop{Color::rgb(0, 0, 0), 1, 1, 0.5, {}, {}, nullptr}};
  return g;
}

void reverse_stops(Gradient& g) {
  std::vector<GradientStop>& s = g.stops;
  std::reverse(s.begin(), s.end());
  // The midpoint of a segment is kept on its first stop, which after the reversal is the other end.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) s[i].midpoint = 1 - s[i + 1].midpoint;
  // The last stop starts no segment, so its midpoint is reset to the default.
  if (!s.empty()) s.back().midpoint = 0.5;
  for (GradientStop& stop : s) stop.offset = 1 - stop.offset;
}

Json gradient_paint_to_json(const GradientPaint& g) {
  Json j = Json::object();
  j["gradient"] = gradient_to_json(g.gradient);
  j["geom"] = geom_to_json(g.geom);
  if (g.swatch) j["swatch"] = *g.swatch;
  if (g.freeform) j["freeform"] = freeform_to_json(*g.freeform);
  put_rest(j, g.rest);
  return j;
}

Result<GradientPaint> gradient_paint_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  // Starting from the default keeps a usable gradient even when `gradient` is missing and an error
  // is reported.
  GradientPaint g = default_gradient();
  auto gradient = in.record("gradient", gradient_from_json);
  in.required("gradient", gradient.has_value());
  if (gradient) g.gradient = std::move(*gradient);
  if (auto geom = in.record("geom", geom_from_json)) g.geom = std::move(*geom);
  g.swatch = in.text("swatch");
  g.freeform = in.record("freeform", freeform_from_json);
  // Freeform data on a non-Freeform gradient is an error only in strict mode. Lenient reading
  // keeps it.
  if (in.strict() && g.freeform && g.gradient.kind != GradientKind::Freeform && !in.error())
    in.set(fail("`" + in.path("freeform") + "` is only for Freeform gradients"));
  g.rest = in.finish();
  if (in.error()) return *in.error();
  return g;
}

Json paint_to_json(const Paint& p) {
  Json j = Json::object();
  // The name is indexed by the variant's alternative, so kPaintTypeNames must list types in the
  // variant's order.
  j["type"] = std::string(kPaintTypeNames[p.v.index()]);
  if (const SolidPaint* s = p.solid()) {
    j["color"] = color_to_json(s->color);
    put_link(j, s->swatch, s->tint);
  } else if (const GradientPaint* g = p.gradient()) {
    j["gradient"] = gradient_paint_to_json(*g);
  } else if (const PatternPaint* pt = p.pattern()) {
    j["pattern"] = pt->pattern;
    j["xf"] = affine_to_json(pt->xf);
  }
  put_rest(j, p.rest);
  return j;
}

Result<Paint> paint_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Paint p;
  auto type = in.choice("type", kPaintTypeNames);
  if (!type && !in.error()) in.missing("type");
  // Cases 1 to 3 follow that same order. Index 0, or a missing type, leaves `p.v` as constructed.
  switch (type.value_or(0)) {
    case 1: {
      SolidPaint s;
      s.color = required_color(in);
      read_link(in, s.swatch, s.tint);
      p.v = std::move(s);
      break;
    }
    case 2: {
      auto g = in.record("gradient", gradient_paint_from_json);
      in.required("gradient", g.has_value());
      // Falls back to the default gradient so the variant still holds a gradient when reading it
      // failed.
      p.v = g ? std::move(*g) : default_gradient();
      break;
    }
    case 3: {
      PatternPaint pt;
      auto name = in.text("pattern");
      if (!name && !in.error()) in.missing("pattern");
      pt.pattern = name.value_or("");
      if (const Json* xf = in.take("xf")) {
        auto m = affine_from_json(*xf);
        // Strict reading requires an invertible matrix, while lenient reading keeps any matrix
        // that parsed. A value that does not parse is an error in both modes and leaves `pt.xf`
        // unchanged.
        if (m && in.strict() && !invertible(*m)) in.must("xf", "six finite numbers [a, b, c, d, e, f] that can be inverted");
        else if (m) pt.xf = *m;
        else in.must("xf", "six numbers [a, b, c, d, e, f]");
      }
      p.v = std::move(pt);
      break;
    }
    default:
      break;
  }
  p.rest = in.finish();
  if (in.error()) return *in.error();
  return p;
}

}  // namespace pellix::doc
