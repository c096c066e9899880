// The Parametric Shape panel: the editable recipe of the first selected shape, with the fields of
// the command that edits it.
//  - A live shape (rectangle, ellipse, polygon, line, or a path with live corners): corner radii
//    and their kind, the polygon's sides, radius, side length and angle, the ellipse's pie, each
//    edit one run of object.setLiveShape on every selected live shape of the same kind; Expand
//    Shape makes them plain paths.
//  - A parametric shape of the path tools (star, ring, arrow, gear …): its kind, size, rotation,
//    count, shape factors and corner radius, each edit one run of addon.pathtools.shape.set.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "engine/catalogue.h"
#include "geom/parametric.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

using Shape = doc::LiveShape::Shape;

struct ShapeState {
  std::weak_ptr<const doc::Document> doc;
  std::weak_ptr<const engine::Selection> sel;
  std::string kind;  // the shape's kind label
  // The first selected shape's recipe: a live shape, or else a parametric one.
  std::shared_ptr<const doc::LiveShape> live;
  Json ids = Json::array();  // the selected live shapes of its kind
  std::optional<geom::ParamShape> recipe;
  doc::NodeId recipe_id = 0;
  std::map<std::string, Json> typing;  // numbers being typed, by region
};

void refresh(ShapeState& s, const engine::OpenDocument& d) {
  if (s.doc.lock() == d.doc && s.sel.lock() == d.selection) return;
  s.doc = d.doc;
  s.sel = d.selection;
  s.live = nullptr;
  s.ids = Json::array();
  s.recipe.reset();
  for (doc::NodeId id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n || n->type != doc::NodeType::Path) continue;
    if (n->live && (s.live || !s.recipe)) {
      if (!s.live) {
        s.live = n->live;
        s.kind = doc::kind_label(*n);
      }
      if (n->live->shape == s.live->shape) s.ids.push_back(id);
    } else if (const Json* r = n->ext_field("parametric"); r && !s.live && !s.recipe) {
      s.recipe = geom::parametric_from_json(*r);
      s.recipe_id = id;
      if (s.recipe) {
        s.kind = std::string(geom::param_kind_name(s.recipe->kind));
        if (!s.kind.empty()) s.kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s.kind[0])));
      }
    }
  }
}

constexpr double kDegree = std::numbers::pi / 180;

doc::Point linear(const doc::Affine& m, doc::Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }
double length_of(doc::Point p) { return std::hypot(p.x, p.y); }

// The polygon's vertex k of its own unit circle: clockwise on screen from straight up.
doc::Point unit_vertex(std::uint32_t k, std::uint32_t n) {
  const double a = 2 * std::numbers::pi * k / n;
  return {std::sin(a), -std::cos(a)};
}

// The polygon's mean distance from its centre to a vertex, and its mean side, on the page.
double polygon_radius(const doc::LiveShape& s) {
  double sum = 0;
  for (std::uint32_t k = 0; k < s.sides; ++k) sum += length_of(linear(s.xf, unit_vertex(k, s.sides)));
  return s.sides ? s.radius * sum / s.sides : 0;
}
double polygon_side(const doc::LiveShape& s) {
  double sum = 0;
  for (std::uint32_t k = 0; k < s.sides; ++k) {
    const doc::Point a = unit_vertex(k, s.sides), b = unit_vertex((k + 1) % s.sides, s.sides);
    sum += length_of(linear(s.xf, {b.x - a.x, b.y - a.y}));
  }
  return s.sides ? s.radius * sum / s.sides : 0;
}
// The angle of the first vertex, counter-clockwise on screen from straight up, in degrees.
double polygon_angle(const doc::LiveShape& s) {
  const doc::Point v = linear(s.xf, {0, -1});
  return std::atan2(-v.x, -v.y) / kDegree;
}

// A corner's radius as the fields show it: a percentage of the corner's largest radius when the
// radii are relative, else points on the page.
double corner_radius(const doc::LiveShape& s, std::size_t i) {
  const double r = i < s.radii.size() ? s.radii[i] : 0;
  if (s.radii_relative) return r * 100;
  const doc::Affine& m = s.xf;
  const bool own_space = s.shape == Shape::Rectangle || s.shape == Shape::Polygon;
  return own_space ? r * std::sqrt(std::abs(m.a * m.d - m.b * m.c)) : r;
}

// The command a field runs, with the shapes it edits.
struct Edit {
  const char* command;
  Json target;  // {ids} or {id}
};
Edit edit_of(const ShapeState& s) {
  if (s.live) return {"object.setLiveShape", Json{{"ids", s.ids}}};
  return {"addon.pathtools.shape.set", Json{{"id", s.recipe_id}}};
}
void run(AppState& st, const ShapeState& s, const std::string& name, Json value) {
  Edit e = edit_of(s);
  e.target[name] = std::move(value);
  later(st, e.command, std::move(e.target));
}

// A typed value is sent once its field lets go of the keyboard (or, for a whole number, once a
// step button is let go): the value then, when it differs from the one shown.
std::optional<Json> finished(ShapeState& s, const std::string& region, const Json& shown) {
  if (!ImGui::IsItemDeactivated()) return std::nullopt;
  auto it = s.typing.find(region);
  if (it == s.typing.end()) return std::nullopt;
  Json out = std::move(it->second);
  s.typing.erase(it);
  if (out == shown) return std::nullopt;
  return out;
}

// A number field with its unit; `range` holds what is sent.
std::optional<Json> number_field(AppState& st, ShapeState& s, const char* label, const std::string& region,
                                 double shown, const std::string& format, const Range& range) {
  double v = shown;
  if (auto it = s.typing.find(region); it != s.typing.end()) v = it->second.get<double>();
  ImGui::SetNextItemWidth(90);
  if (ImGui::InputDouble(label, &v, 0, 0, format.c_str()) && std::isfinite(v))
    s.typing[region] = std::clamp(v, range.lo, range.hi);
  record(st, region);
  return finished(s, region, shown);
}

void number_row(AppState& st, ShapeState& s, const char* label, const char* name, double shown,
                const std::string& format, const Range& range) {
  if (auto v = number_field(st, s, label, std::string("parametricShape:") + name, shown, format, range))
    run(st, s, name, *v);
}

// A number parameter with the unit and range its command's schema gives.
void param_row(AppState& st, ShapeState& s, const char* label, const char* name, double shown, Range range = {}) {
  const engine::ParamSpec* spec = engine::param_spec(edit_of(s).command, name);
  number_row(st, s, label, name, shown, unit_format(spec, "%.2f"), param_range(spec, range));
}

// A whole number, typed or stepped.
void count_row(AppState& st, ShapeState& s, const char* label, const char* name, int shown, const Range& range) {
  const std::string region = std::string("parametricShape:") + name;
  int v = shown;
  if (auto it = s.typing.find(region); it != s.typing.end()) v = it->second.get<int>();
  ImGui::SetNextItemWidth(120);
  if (ImGui::InputInt(label, &v)) s.typing[region] = static_cast<int>(std::clamp<double>(v, range.lo, range.hi));
  record(st, region);
  if (auto out = finished(s, region, shown)) run(st, s, name, *out);
}

// A parameter drawn as its schema shapes it (a choice or a checkbox), sent at once.
void choice_row(AppState& st, ShapeState& s, const char* label, const char* name, const Json& shown) {
  const engine::ParamSpec* spec = engine::param_spec(edit_of(s).command, name);
  if (!spec) return;
  Json value = shown;
  ImGui::SetNextItemWidth(120);
  if (param_field(st, *spec, label, std::string("parametricShape:") + name, value) && value != shown)
    run(st, s, name, value);
}

// The corner radius fields (one per corner of a rectangle, one for every corner otherwise), the
// corners' kind and whether the radii scale with the shape.
void corner_rows(AppState& st, ShapeState& s, const doc::LiveShape& live) {
  const engine::ParamSpec* spec = engine::param_spec("object.setLiveShape", "radius");
  const std::string format = live.radii_relative ? "%.1f%%" : unit_format(spec, "%.2f");
  const Range range = param_range(spec);
  if (live.shape == Shape::Rectangle) {
    ImGui::TextUnformatted("Corner radius");
    const char* names[4] = {"Top left", "Top right", "Bottom right", "Bottom left"};
    for (std::size_t i = 0; i < 4; ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (i % 2 == 1) ImGui::SameLine(150);
      const std::string region = "parametricShape:radius" + std::to_string(i);
      const auto v = number_field(st, s, "##radius", region, corner_radius(live, i), format, range);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", names[i]);
      if (v) later(st, "object.setLiveShape", Json{{"ids", s.ids}, {"radius", *v}, {"corners", Json::array({i})}});
      ImGui::PopID();
    }
  } else {
    number_row(st, s, "Corner radius", "radius", corner_radius(live, 0), format, range);
  }
  // Polygons and paths leave their kinds out while every corner is round.
  const Json kinds = doc::live_shape_to_json(live).value("kinds", Json::array());
  choice_row(st, s, "Corners", "kind", kinds.empty() ? Json("round") : kinds[0]);
  choice_row(st, s, "Scale corners with the shape", "relativeRadii", live.radii_relative);
}

void live_rows(AppState& st, ShapeState& s, const doc::LiveShape& live) {
  switch (live.shape) {
    case Shape::Rectangle:
    case Shape::Ellipse:
      ImGui::Text("W: %.2f pt   H: %.2f pt", live.w * length_of({live.xf.a, live.xf.b}),
                  live.h * length_of({live.xf.c, live.xf.d}));
      if (live.shape == Shape::Rectangle) {
        corner_rows(st, s, live);
      } else {
        param_row(st, s, "Pie start", "pieStart", live.pie[0]);
        param_row(st, s, "Pie end", "pieEnd", live.pie[1]);
        if (ImGui::Button("Invert Pie")) run(st, s, "invertPie", true);
        record(st, "parametricShape:invertPie");
      }
      break;
    case Shape::Polygon: {
      const engine::ParamSpec* sides = engine::param_spec("object.setLiveShape", "sides");
      count_row(st, s, "Sides", "sides", static_cast<int>(live.sides), param_range(sides));
      param_row(st, s, "Radius", "polygonRadius", polygon_radius(live));
      param_row(st, s, "Side length", "sideLength", polygon_side(live));
      param_row(st, s, "Angle", "polygonAngle", polygon_angle(live));
      corner_rows(st, s, live);
      if (ImGui::Button("Make Sides Equal")) run(st, s, "makeSidesEqual", true);
      record(st, "parametricShape:makeSidesEqual");
      break;
    }
    case Shape::Line: {
      const doc::Point v{live.b.x - live.a.x, live.b.y - live.a.y};
      ImGui::Text("Length: %.2f pt", length_of(v));
      ImGui::Text("Angle: %.1f\xC2\xB0", std::atan2(-v.y, v.x) / kDegree);
      break;
    }
    case Shape::Path: corner_rows(st, s, live); break;
  }
}

// What a kind's count and shape factors are called.
struct FactorNames {
  const char *count, *a, *b;
};
FactorNames factor_names(geom::ParamKind k) {
  using K = geom::ParamKind;
  switch (k) {
    case K::Polygon: return {"Sides", nullptr, nullptr};
    case K::Star: return {"Points", "Inner radius", nullptr};
    case K::Ring: return {nullptr, "Hole", nullptr};
    case K::Arrow: return {nullptr, "Head length", "Shaft width"};
    case K::Cross: return {nullptr, "Bar offset", "Arm thickness"};
    case K::Heart: return {nullptr, "Notch depth", "Point roundness"};
    case K::Gear: return {"Teeth", "Tooth height", nullptr};
    case K::Bubble: return {nullptr, "Tail height", "Tail tip"};
    default: return {nullptr, nullptr, nullptr};
  }
}

// The sizes and corner radius take the ranges addon.pathtools.shape.create gives them.
void recipe_rows(AppState& st, ShapeState& s, const geom::ParamShape& r) {
  choice_row(st, s, "Kind", "kind", std::string(geom::param_kind_name(r.kind)));
  param_row(st, s, "Width", "width", r.width, param_range("addon.pathtools.shape.create", "width"));
  param_row(st, s, "Height", "height", r.height, param_range("addon.pathtools.shape.create", "height"));
  param_row(st, s, "Rotation", "rotation", r.rotation);
  const FactorNames names = factor_names(r.kind);
  if (names.count && geom::default_count(r.kind))
    count_row(st, s, names.count, "count", r.count, Range{geom::kParamMinCount, geom::kParamMaxCount});
  if (const auto a = geom::a_range(r.kind); a && names.a)
    number_row(st, s, names.a, "a", r.a, "%.3f", Range{a->lo, a->hi});
  if (const auto b = geom::b_range(r.kind); b && names.b)
    number_row(st, s, names.b, "b", r.b, "%.3f", Range{b->lo, b->hi});
  param_row(st, s, "Corner radius", "radius", r.radius, param_range("addon.pathtools.shape.create", "radius"));
}

}  // namespace

void parametric_shape_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<ShapeState>(st, "parametricShape");
  refresh(s, *d);
  if (!s.live && !s.recipe) {
    ImGui::TextDisabled("Select a live shape");
    return;
  }
  if (s.live && s.ids.size() > 1)
    ImGui::Text("%s (%zu shapes)", s.kind.c_str(), s.ids.size());
  else
    ImGui::TextUnformatted(s.kind.c_str());
  ImGui::Separator();
  if (s.recipe) {
    recipe_rows(st, s, *s.recipe);
    return;
  }
  if (s.live->raw)
    ImGui::TextWrapped("This shape was saved by another version and can't be edited here.");
  else
    live_rows(st, s, *s.live);
  ImGui::Separator();
  if (ImGui::Button("Expand Shape")) later(st, "object.expandShape");
  record(st, "parametricShape:expand");
}

}  // namespace pellix::ui::parts
