/*
 * Converts appearance records (fills, strokes, dashes, width profiles and effects) between the
 * document structs and JSON. Each reader builds a RecordIn over one object, reads the known keys
 * from it, and ends with finish(), whose result is kept in `rest` so that put_rest can write the
 * unknown keys back. The writers leave out fields at their defaults, and the readers supply the
 * same defaults when a key is absent, so a record survives a round trip. Strict mode adds range
 * checks, and each one runs only when no error has been recorded yet. Enum choices whose default
 * is 0 are stored by name, where a name's position plus 1 gives the value.
 */
#include "doc/appearance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "doc/record_io.h"

namespace pellix::doc {
namespace {

// The non-default names of the stroke's choices; position + 1 is the enum value.
constexpr std::array<std::string_view, 2> kCaps = {"Round", "Square"};
constexpr std::array<std::string_view, 2> kJoins = {"Round", "Bevel"};
constexpr std::array<std::string_view, 2> kAligns = {"Inside", "Outside"};
constexpr std::array<std::string_view, 2> kGradientModes = {"Along", "Across"};
// The only name is "Tip". The stroke keeps just whether it was present, in `arrow_tip`.
constexpr std::array<std::string_view, 1> kArrowAligns = {"Tip"};
// Unlike the stroke choices, the position is used directly: 0 is a fill and 1 is a stroke.
constexpr std::array<std::string_view, 2> kItemKinds = {"fill", "stroke"};

// The default enum value 0 writes nothing. For example, LineJoin::Bevel (2) writes names[1], which
// is "Bevel".
template <class E, std::size_t N>
void put_choice(Json& j, const char* key, E value, const std::array<std::string_view, N>& names) {
  if (int i = static_cast<int>(value); i > 0) j[key] = std::string(names[i - 1]);
}

// A missing or unreadable choice gives value 0, the default. For example, "Square" is found at
// position 1 and becomes LineCap value 2, Square.
template <class E, std::size_t N>
E read_choice(RecordIn& in, std::string_view key, const std::array<std::string_view, N>& names) {
  auto i = in.choice(key, names);
  return static_cast<E>(i ? *i + 1 : 0);
}

// An empty list leaves the key out, and reading a missing list back gives the same empty vector.
void put_effects(Json& j, const std::vector<Effect>& effects) {
  if (effects.empty()) return;
  Json list = Json::array();
  for (const Effect& e : effects) list.push_back(effect_to_json(e));
  j["effects"] = std::move(list);
}

// A missing paint is reported through required(), and a default Paint is still returned so that
// the remaining keys can be read.
Paint read_paint(RecordIn& in) {
  auto p = in.record("paint", paint_from_json);
  in.required("paint", p.has_value());
  return p ? std::move(*p) : Paint{};
}

// Only `kind` and `paint` are always written. The other fields appear only when they differ from
// the FillLayer defaults.
Json fill_to_json(const FillLayer& f) {
  Json j = Json::object();
  j["kind"] = "fill";
  j["paint"] = paint_to_json(f.paint);
  if (f.opacity != 1.0f) j["opacity"] = shortest_float(f.opacity);
  if (f.blend != BlendMode::Normal) j["blend"] = std::string(blend_name(f.blend));
  if (!f.visible) j["visible"] = false;
  put_effects(j, f.effects);
  if (f.overprint) j["overprint"] = true;
  put_rest(j, f.rest);
  return j;
}

// The caller calls finish() after this, so any later checks can still run before the leftover keys
// are gathered.
FillLayer read_fill(RecordIn& in) {
  FillLayer f;
  f.paint = read_paint(in);
  f.opacity = in.fraction("opacity", 1);
  f.blend = in.blend("blend");
  f.visible = in.flag("visible", true);
  f.effects = in.list("effects", effect_from_json);
  f.overprint = in.flag("overprint");
  return f;
}

// Reading stops at the first entry that is not a finite number of 0 or more, and the lengths
// before it stay in the pattern.
Result<Dash> dash_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Dash d;
  if (const Json* p = in.take("pattern")) {
    if (!p->is_array()) in.must("pattern", "a list of lengths");
    else
      for (const Json& v : *p) {
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
          in.must("pattern", "a list of lengths of 0 or more");
          break;
        }
        d.pattern.push_back(v.get<double>());
      }
    // In strict mode, [0, 0] is refused because it has no length above 0. An empty pattern, or one
    // that already failed, is not checked here.
    if (in.strict() && !in.error() && !d.pattern.empty() &&
        std::all_of(d.pattern.begin(), d.pattern.end(), [](double v) { return v == 0; }))
      in.must("pattern", "a list of lengths with one above 0");
  }
  d.offset = in.number("offset", 0);
  d.align_corners = in.flag("align_corners");
  d.rest = in.finish();
  if (in.error()) return *in.error();
  return d;
}

// Unlike most writers here, this one always writes `pattern` and `offset`, even when they are
// empty or 0.
Json dash_to_json(const Dash& d) {
  Json j = Json::object();
  j["pattern"] = d.pattern;
  j["offset"] = d.offset;
  if (d.align_corners) j["align_corners"] = true;
  put_rest(j, d.rest);
  return j;
}

// Each point must be an array of 3 or 4 entries whose first three are finite numbers. A fourth
// entry is kept exactly as read, and the loop stops at the first bad point.
Result<WidthProfile> profile_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  WidthProfile p;
  const Json* pts = in.take("points");
  if (pts) {
    bool good = pts->is_array();
    for (std::size_t i = 0; good && i < pts->size(); ++i) {
      const Json& pj = (*pts)[i];
      good = pj.is_array() && (pj.size() == 3 || pj.size() == 4);
      for (std::size_t k = 0; good && k < 3; ++k) good = pj[k].is_number() && std::isfinite(pj[k].get<double>());
      if (good)
        p.points.push_back({pj[0].get<double>(), pj[1].get<double>(), pj[2].get<double>(),
                            pj.size() == 4 ? pj[3] : Json()});
    }
    if (!good) in.must("points", "a list of [position, left, right] or [position, left, right, flag]");
  }
  // Only strict mode requires two or more points, positions in 0..1, widths in 0..100 and a flag
  // that is absent or true/false. In file mode any flag value passes.
  if (in.strict() && !in.error()) {
    const bool good = p.points.size() >= 2 && std::all_of(p.points.begin(), p.points.end(), [](const WidthPoint& w) {
      return w.t >= 0 && w.t <= 1 && w.left >= 0 && w.left <= 100 && w.right >= 0 && w.right <= 100 &&
             (w.flag.is_null() || w.flag.is_boolean());
    });
    if (!good)
      in.must("points",
              "a list of two or more [position 0..1, left 0..100, right 0..100] with an optional true/false flag");
  }
  p.rest = in.finish();
  if (in.error()) return *in.error();
  return p;
}

Json profile_to_json(const WidthProfile& p) {
  Json points = Json::array();
  for (const WidthPoint& w : p.points) {
    // The flag is appended only when it is non-null, so a point read as [t, left, right] is
    // written back as three entries.
    Json pj = Json::array({w.t, w.left, w.right});
    if (!w.flag.is_null()) pj.push_back(w.flag);
    points.push_back(std::move(pj));
  }
  Json j = Json::object();
  j["points"] = std::move(points);
  put_rest(j, p.rest);
  return j;
}

// `width` is always written. The miter limit is left out at 10 and `arrow_scale` at {100, 100},
// matching the defaults the reader applies.
Json stroke_to_json(const StrokeLayer& s) {
  Json j = Json::object();
  j["kind"] = "stroke";
  j["paint"] = paint_to_json(s.paint);
  j["width"] = s.width;
  put_choice(j, "cap", s.cap, kCaps);
  put_choice(j, "join", s.join, kJoins);
  if (s.miter_limit != 10) j["miter_limit"] = s.miter_limit;
  put_choice(j, "align", s.align, kAligns);
  if (s.dash) j["dash"] = dash_to_json(*s.dash);
  // Arrowhead and kArrowheadNames are in the same order, so the enum value indexes the name
  // directly.
  if (s.start_arrow) j["start_arrow"] = std::string(kArrowheadNames[static_cast<int>(*s.start_arrow)]);
  if (s.end_arrow) j["end_arrow"] = std::string(kArrowheadNames[static_cast<int>(*s.end_arrow)]);
  if (s.arrow_scale != std::array<double, 2>{100, 100}) j["arrow_scale"] = s.arrow_scale;
  if (s.profile) j["profile"] = profile_to_json(*s.profile);
  if (s.brush) j["brush"] = *s.brush;
  if (s.opacity != 1.0f) j["opacity"] = shortest_float(s.opacity);
  if (s.blend != BlendMode::Normal) j["blend"] = std::string(blend_name(s.blend));
  if (!s.visible) j["visible"] = false;
  put_effects(j, s.effects);
  if (s.arrow_tip) j["arrow_align"] = "Tip";
  if (s.overprint) j["overprint"] = true;
  put_choice(j, "gradient_mode", s.gradient_mode, kGradientModes);
  if (!s.pressure.is_null()) j["pressure"] = s.pressure;
  put_rest(j, s.rest);
  return j;
}

// A stroke needs its width. A negative width records an error and leaves the default of 1, and a
// missing width is reported through required().
StrokeLayer read_stroke(RecordIn& in) {
  StrokeLayer s;
  s.paint = read_paint(in);
  auto w = in.number("width");
  if (w && *w >= 0) s.width = *w;
  else if (w) in.must("width", "a weight of 0 or more");
  in.required("width", w.has_value());
  s.cap = read_choice<LineCap>(in, "cap", kCaps);
  s.join = read_choice<LineJoin>(in, "join", kJoins);
  // Missing gives 10. The bounds 1 and 500 are passed to number_in.
  s.miter_limit = in.number_in("miter_limit", 10, 1, 500);
  s.align = read_choice<StrokeAlign>(in, "align", kAligns);
  s.dash = in.record("dash", dash_from_json);
  if (auto a = in.choice("start_arrow", kArrowheadNames)) s.start_arrow = static_cast<Arrowhead>(*a);
  if (auto a = in.choice("end_arrow", kArrowheadNames)) s.end_arrow = static_cast<Arrowhead>(*a);
  // The value must be exactly two numbers. The 1..1000 range is checked only in strict mode, and
  // only when the shape was valid.
  if (const Json* sc = in.take("arrow_scale")) {
    if (sc->is_array() && sc->size() == 2 && (*sc)[0].is_number() && (*sc)[1].is_number())
      s.arrow_scale = {(*sc)[0].get<double>(), (*sc)[1].get<double>()};
    else
      in.must("arrow_scale", "[start %, end %]");
    if (in.strict() && !in.error() &&
        !std::all_of(s.arrow_scale.begin(), s.arrow_scale.end(), [](double v) { return v >= 1 && v <= 1000; }))
      in.must("arrow_scale", "[start %, end %], each from 1 to 1000");
  }
  s.profile = in.record("profile", profile_from_json);
  s.brush = in.text("brush");
  s.opacity = in.fraction("opacity", 1);
  s.blend = in.blend("blend");
  s.visible = in.flag("visible", true);
  s.effects = in.list("effects", effect_from_json);
  s.arrow_tip = in.choice("arrow_align", kArrowAligns).has_value();
  s.overprint = in.flag("overprint");
  s.gradient_mode = read_choice<StrokeGradientMode>(in, "gradient_mode", kGradientModes);
  // A pressure profile must be an object, and it is kept whole without reading the keys inside it.
  if (const Json* p = in.take("pressure")) {
    if (p->is_object()) s.pressure = *p;
    else in.must("pressure", "an object");
  }
  return s;
}

}  // namespace

// The kind is read first. Any error, including a missing kind, returns before `*kind` is
// dereferenced.
Result<AppearanceItem> appearance_item_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  auto kind = in.choice("kind", kItemKinds);
  if (!kind && !in.error()) in.missing("kind");
  if (in.error()) return *in.error();
  AppearanceItem item;
  if (*kind == 0) {
    FillLayer f = read_fill(in);
    f.rest = in.finish();
    item = std::move(f);
  } else {
    StrokeLayer s = read_stroke(in);
    const GradientPaint* g = s.paint.gradient();
    // A freeform gradient is refused only in strict mode and only when the stroke body read
    // without error. The body has to be read before the paint can be checked.
    if (in.strict() && g && g->gradient.kind == GradientKind::Freeform && !in.error())
      in.must("paint", "a colour, a linear or radial gradient, a pattern or none: a stroke can't take a freeform gradient");
    s.rest = in.finish();
    item = std::move(s);
  }
  if (in.error()) return *in.error();
  return item;
}

// Items are walked from the back, because the last item is painted last and so sits on top. The
// pointer refers into `items` and no longer holds after that vector changes.
const FillLayer* Appearance::top_fill() const {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (auto* f = std::get_if<FillLayer>(&*it)) return f;
  return nullptr;
}

const StrokeLayer* Appearance::top_stroke() const {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (auto* s = std::get_if<StrokeLayer>(&*it)) return s;
  return nullptr;
}

// `params` is always written, even as an empty object.
Json effect_to_json(const Effect& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["params"] = e.params;
  if (!e.visible) j["visible"] = false;
  put_rest(j, e.rest);
  return j;
}

// A missing id records an error but leaves an empty id, so the other keys are still read and
// finish() still runs.
Result<Effect> effect_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Effect e;
  auto id = in.text("id");
  if (!id && !in.error()) in.missing("id");
  e.id = id.value_or("");
  if (const Json* p = in.take("params")) {
    if (p->is_object()) e.params = *p;
    else in.must("params", "an object");
  }
  e.visible = in.flag("visible", true);
  e.rest = in.finish();
  if (in.error()) return *in.error();
  return e;
}

// std::visit picks the writer by the item's alternative, so each item writes its own `kind`.
Json appearance_to_json(const Appearance& a) {
  Json j = Json::object();
  Json items = Json::array();
  for (const AppearanceItem& item : a.items)
    items.push_back(std::visit(
        [](const auto& it) {
          if constexpr (std::is_same_v<std::decay_t<decltype(it)>, FillLayer>) return fill_to_json(it);
          else return stroke_to_json(it);
        },
        item));
  j["items"] = std::move(items);
  put_effects(j, a.effects);
  if (a.contents_index) j["contents_index"] = *a.contents_index;
  put_rest(j, a.rest);
  return j;
}

// Items are read before `contents_index`, so the strict upper bound can use their count.
Result<Appearance> appearance_from_json(const Json& j, const std::string& path, ReadMode mode) {
  RecordIn in(j, path, mode);
  Appearance a;
  a.items = in.list("items", appearance_item_from_json);
  a.effects = in.list("effects", effect_from_json);
  if (const Json* ci = in.take("contents_index")) {
    // Accepts an unsigned number or a signed integer of 0 or more. A value up to UINT32_MAX is
    // stored, and anything else records an error.
    const bool whole = ci->is_number_unsigned() || (ci->is_number_integer() && ci->get<std::int64_t>() >= 0);
    if (whole && ci->get<std::uint64_t>() <= UINT32_MAX) a.contents_index = ci->get<std::uint32_t>();
    else in.must("contents_index", "a non-negative integer");
    // In strict mode the index may equal the item count, which puts every item below the Contents
    // row. For example, with 3 items, 3 passes and 4 fails.
    if (in.strict() && a.contents_index && *a.contents_index > a.items.size() && !in.error())
      in.must("contents_index", "at most the number of items (" + std::to_string(a.items.size()) + ")");
  }
  a.rest = in.finish();
  if (in.error()) return *in.error();
  return a;
}

}  // namespace pellix::doc
