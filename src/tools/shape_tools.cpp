/*
 * Implements the shape-drawing tools and a corner-rounding tool, both created by one factory. Each
 * ShapeTool is bound to a row of a table that gives its figure, how a drag is read and which
 * command it runs. A press records a snapped start point, and drags move a snapped current point
 * until a screen-pixel threshold marks the gesture as a drag. The release then issues one command
 * built from the drag and the tool's options, or, for a click, asks for a dialog at the start
 * point. Option helpers accept a stored value only when it has the kind of its default, and counts
 * and skews are clamped to the catalogue's ranges. The corner tool picks the nearest cuttable
 * corner on selected paths and sends a corner command whose radius is the drag length.
 */
#include "tools/shape_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalogue.h"
#include "geom/curve.h"
#include "geom/live_outline.h"
#include "geom/shapes.h"
#include "tools/selection_tools.h"
#include "tools/snap.h"

namespace pellix::tools {
namespace {

// Factor from degrees to radians; dividing an atan2 result by it gives degrees.
constexpr double kDeg = std::numbers::pi / 180;

// The figure a ShapeTool draws; it chooses the preview geometry and the kind-specific parameters
// the drag adds.
enum class Kind : std::uint8_t {
  rectangle, roundedRectangle, ellipse, polygon, star, flare, lineSegment, arc, spiral, rectangularGrid,
  polarGrid, parametricShape
};

// What the drag gives: the box, the centre and radius, or the two ends.
enum class Form : std::uint8_t { box, radial, ends };

// One tool's row: the id make_shape_tool matches, its figure, how the drag is read, the command id
// sent or shown in the dialog, and the dialog title. Rectangle and rounded rectangle share one
// command; the rounded one adds a radius.
struct KindInfo {
  const char* id;
  Kind kind;
  Form form;
  const char* command;
  const char* title;
};

// ShapeTool keeps a reference to its row, so every tool relies on this table's static storage.
constexpr KindInfo kKinds[] = {
    {"rectangle", Kind::rectangle, Form::box, "shape.rectangle", "Rectangle"},
    {"roundedRectangle", Kind::roundedRectangle, Form::box, "shape.rectangle", "Rounded Rectangle"},
    {"ellipse", Kind::ellipse, Form::box, "shape.ellipse", "Ellipse"},
    {"polygon", Kind::polygon, Form::radial, "shape.polygon", "Polygon"},
    {"star", Kind::star, Form::radial, "shape.star", "Star"},
    {"flare", Kind::flare, Form::radial, "shape.flare", "Flare"},
    {"lineSegment", Kind::lineSegment, Form::ends, "shape.line", "Line Segment"},
    {"arc", Kind::arc, Form::ends, "shape.arc", "Arc"},
    {"spiral", Kind::spiral, Form::radial, "shape.spiral", "Spiral"},
    {"rectangularGrid", Kind::rectangularGrid, Form::box, "shape.rectangularGrid", "Rectangular Grid"},
    {"polarGrid", Kind::polarGrid, Form::box, "shape.polarGrid", "Polar Grid"},
    {"parametricShape", Kind::parametricShape, Form::box, "addon.pathtools.shape.create", "Parametric Shape"},
};

// Rejects NaN or infinite coordinates, so such a point never becomes a start point or a snap
// query.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An option of the tool when it holds a value of the same kind as `def` (a saved option of the
// wrong type, or a non-finite number, is ignored).
const Json* option(const Json& options, const char* key, const Json& def) {
  // Options that are not an object, such as null, count as no option set.
  if (!options.is_object()) return nullptr;
  const auto it = options.find(key);
  if (it == options.end()) return nullptr;
  // Only the kind of the default matters, not its value: option(o, "ratio", 0.5) accepts any
  // finite number. A default of any other kind (null, array, object) makes every lookup fail.
  if (def.is_number()) return it->is_number() && std::isfinite(it->get<double>()) ? &*it : nullptr;
  if (def.is_boolean()) return it->is_boolean() ? &*it : nullptr;
  if (def.is_string()) return it->is_string() ? &*it : nullptr;
  return nullptr;
}

// Falls back to def when the key is absent, not a finite number, or options is not an object.
double num(const Json& options, const char* key, double def) {
  const Json* v = option(options, key, def);
  return v ? v->get<double>() : def;
}

bool flag(const Json& options, const char* key, bool def) {
  const Json* v = option(options, key, def);
  return v ? v->get<bool>() : def;
}

// The commands' own defaults and ranges, as their schemas declare them.
Json def(const char* command, const char* key, const Json& fallback = nullptr) {
  return engine::param_default(command, key, fallback);
}

// A count the command takes, clamped into its range (`lo` to 1000 where the schema gives none).
int count(const Json& options, const char* command, const char* key, int lo = 0) {
  const engine::ParamSpec* spec = engine::param_spec(command, key);
  // The schema's bounds when given, else lo to 1000. With no schema range, a saved 5000 becomes
  // 1000 and a saved -3 with lo 0 becomes 0.
  const double min = spec && spec->min ? *spec->min : lo, max = spec && spec->max ? *spec->max : 1000;
  // The default from the catalogue, or lo, is read as a double below, so it has to be a number.
  const Json d = def(command, key, lo);
  // The cast truncates the clamped value toward zero: 5.9 gives 5.
  return static_cast<int>(std::clamp(num(options, key, d.get<double>()), min, max));
}

// A grid's skew in percent, clamped into the command's range.
double skew(const Json& options, const char* command, const char* key) {
  const engine::ParamSpec* spec = engine::param_spec(command, key);
  // Without schema bounds the skew is kept within -500 to 500.
  return std::clamp(num(options, key, def(command, key, 0).get<double>()), spec && spec->min ? *spec->min : -500.0,
                    spec && spec->max ? *spec->max : 500.0);
}

std::string text(const Json& options, const char* key, const char* def) {
  // def converts to a string Json here, so only a string option is taken.
  const Json* v = option(options, key, def);
  return v ? v->get<std::string>() : std::string(def);
}

// Copies the options named in `keys` that hold a value of their default's kind.
void copy_options(const Json& options, Json& to, const std::vector<std::pair<const char*, Json>>& keys) {
  // Keys whose option is absent or of the wrong kind are left out of `to`, so the command applies
  // its own default for them.
  for (const auto& [k, def] : keys)
    if (const Json* v = option(options, k, def)) to[k] = *v;
}

// Two decimals with trailing zeros trimmed: 12.50 gives "12.5", 3.00 gives "3". Magnitudes below
// 0.005 become 0 first, so -0.003 prints "0" rather than "-0".
std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::abs(v) < 0.005 ? 0.0 : v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

using Keys = std::vector<std::pair<const char*, Json>>;

// Options the tool hands on to its command, with the command's defaults.
Keys command_keys(const char* command, std::initializer_list<const char*> names) {
  Keys out;
  // Each name is paired with the catalogue default, with a null fallback where none is declared.
  for (const char* n : names) out.emplace_back(n, def(command, n));
  return out;
}

const Keys& rect_grid_keys() {
  // Built once on the first call and kept for the program's life; catalogue defaults are read only
  // then.
  static const Keys k =
      command_keys("shape.rectangularGrid", {"rows", "columns", "rowSkew", "columnSkew", "frame", "fill"});
  return k;
}
const Keys& polar_grid_keys() {
  static const Keys k =
      command_keys("shape.polarGrid", {"concentric", "radial", "concentricSkew", "radialSkew", "compound", "fill"});
  return k;
}
const Keys& flare_keys() {
  static const Keys k = command_keys("shape.flare", {"opacity", "brightness", "growth", "fuzziness", "rays", "longest",
                                                     "rayFuzziness", "rings", "largest", "direction", "pathLength"});
  return k;
}
const Keys& parametric_keys() {
  // The list is built and then patched in a lambda so the static is initialised once, already
  // patched.
  static const Keys k = [] {
    Keys k = command_keys("addon.pathtools.shape.create", {"kind", "count", "a", "b", "radius", "rotation"});
    // Options without a plain default are still numbers.
    for (auto& [name, d] : k)
      if (d.is_null()) d = 0;
    return k;
  }();
  return k;
}

// The click dialog's fields and their defaults, in the order shown.
Keys dialog_defaults(Kind k) {
  // Serves both option_defaults and click_result, so a field added here appears in the options
  // dialog and in the click dialog and is read from the tool's options.
  switch (k) {
    case Kind::rectangle:
    case Kind::ellipse: return {{"width", 100}, {"height", 100}};
    case Kind::roundedRectangle: return {{"width", 100}, {"height", 100}, {"radius", 0}};
    case Kind::polygon: return {{"radius", 50}, {"sides", def("shape.polygon", "sides")}};
    case Kind::star: return {{"radius1", 50}, {"radius2", 25}, {"points", def("shape.star", "points")}};
    case Kind::spiral:
      // Each command_keys call builds a one-element list; [0] takes its name and default pair.
      return {{"radius", 50}, command_keys("shape.spiral", {"decay"})[0], command_keys("shape.spiral", {"segments"})[0],
              command_keys("shape.spiral", {"clockwise"})[0]};
    case Kind::lineSegment: return {{"length", 100}, {"angle", 0}, {"fillLine", false}};
    case Kind::arc:
      return {{"lengthX", 100}, {"lengthY", 100}, {"reference", 0}, {"baseAlong", "x"},
              {"slope", 50},    {"closed", false}, {"fillArc", false}};
    case Kind::rectangularGrid: {
      Keys f = {{"width", 100}, {"height", 100}};
      f.insert(f.end(), rect_grid_keys().begin(), rect_grid_keys().end());
      return f;
    }
    case Kind::polarGrid: {
      Keys f = {{"width", 100}, {"height", 100}};
      f.insert(f.end(), polar_grid_keys().begin(), polar_grid_keys().end());
      return f;
    }
    case Kind::flare: {
      Keys f = {{"diameter", def("shape.flare", "diameter")}};
      f.insert(f.end(), flare_keys().begin(), flare_keys().end());
      return f;
    }
    case Kind::parametricShape:
      return {{"kind", def("addon.pathtools.shape.create", "kind")},
              {"width", def("addon.pathtools.shape.create", "width")},
              {"height", def("addon.pathtools.shape.create", "height")},
              {"rotation", 0}};
  }
  // Reached only for a Kind value outside the listed enumerators.
  return {};
}

// Top-left corner and size; box() always gives a non-negative width and height.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// A drawing gesture runs press, then drags, then release, with end_gesture cancelling it. All
// positions come from snap_point, and the options read at release are ctx.options.
class ShapeTool final : public Tool {
 public:
  // Keeps a reference into kKinds; the row is not copied.
  explicit ShapeTool(const KindInfo& k) : info_(k) {}

  std::string_view id() const override { return info_.id; }
  // The options dialog shows what the click dialog asks for.
  Json option_defaults() const override {
    Json o = Json::object();
    for (auto& [k, def] : dialog_defaults(info_.kind)) o[k] = def;
    return o;
  }
  std::string options_command() const override { return info_.command; }
  // Reports busy from press until release or cancel.
  bool busy() const override { return pressed_; }

  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override {
    switch (e.kind) {
      case ToolEvent::Kind::press:
      case ToolEvent::Kind::double_click: {
        // A press at a non-finite point leaves the tool idle, so its later drags and release are
        // ignored.
        if (!finite(e.p)) return {};
        pressed_ = true;
        dragging_ = false;
        // The unsnapped press point is kept for the drag threshold, since the snapped start can
        // jump by up to the snap tolerance.
        raw_start_ = e.p;
        snap_ = snap_point(ctx, e.p);
        // start_ equals cur_ until the first drag, so a plain click gives a zero-size figure and
        // goes to the dialog.
        start_ = cur_ = snap_.p;
        mods_ = e.mods;
        return {};
      }
      case ToolEvent::Kind::drag:
        // Drags with no accepted press are dropped.
        if (pressed_) update(ctx, e);
        return {};
      case ToolEvent::Kind::release: {
        if (!pressed_) return {};
        // The release position is counted too, so a press and a release far apart still count as a
        // drag even without drag events.
        update(ctx, e);
        pressed_ = false;
        // The guides shown while drawing go with the release; the next hover shows new ones.
        snap_ = hover_ = {};
        // Below the threshold the gesture is a click and opens the dialog at the start point.
        return dragging_ ? drag_result(ctx) : click_result(ctx);
      }
      default: return {};
    }
  }

  void hover(const ToolContext& ctx, Point p) override {
    // Hover snapping only while idle; during a gesture snap_ holds the guides.
    if (!pressed_ && finite(p)) hover_ = snap_point(ctx, p);
  }

  ToolResult end_gesture(const ToolContext&) override {
    // Cancels without a command; whatever was dragged is discarded.
    pressed_ = dragging_ = false;
    snap_ = {};
    return {};
  }

  void overlay(const ToolContext& ctx, Overlay& o) const override {
    show_snap(pressed_ ? snap_ : hover_, o);
    // This branch covers both idle and pressed-but-not-yet-dragging.
    if (!pressed_ || !dragging_) {
      // What was drawn stays selected and shows as such: its outline and its bounding box.
      if (!ctx.doc) return;
      using namespace selection_detail;
      const auto& ids = selection_of(ctx).objects;
      for (doc::NodeId id : ids)
        if (const doc::Node* n = ctx.doc->find(id)) outline_of(*n, {}, o, Overlay::Style::selection);
      // The box is drawn only when the context asks for bounding boxes and something is selected.
      if (ctx.bounding_box && !ids.empty())
        if (auto box = selection_box(ctx, ids))
          o.polygon({{box->x0, box->y0}, {box->x1, box->y0}, {box->x1, box->y1}, {box->x0, box->y1}}, Overlay::Style::selection);
      return;
    }
    // While dragging, only the preview and a size label at the pointer are drawn; the selection is
    // not.
    for (const doc::PathData& p : preview(ctx)) o.path(p, Overlay::Style::preview);
    o.label(cur_, size_label(), Overlay::Style::guide);
  }

 private:
  // Shift keeps a box square and a line's angle on steps; radial figures get no constraint, since
  // Shift instead keeps them upright in rotation().
  Constraint constraint() const {
    if (!mods_.shift) return Constraint::none;
    if (info_.form == Form::box) return Constraint::square;
    if (info_.form == Form::ends) return Constraint::angular;
    return Constraint::none;
  }

  void update(const ToolContext& ctx, const ToolEvent& e) {
    if (!finite(e.p)) return;
    mods_ = e.mods;
    // The threshold is in screen pixels converted to document length; once passed, dragging_ stays
    // set for the rest of the gesture.
    if (dist(e.p, raw_start_) >= ctx.doc_length(kDragThresholdPx)) dragging_ = true;
    // Snaps relative to start_ with 45-degree angle steps for the ends form.
    snap_ = snap_point(ctx, e.p, {}, start_, constraint(), 45);
    cur_ = snap_.p;
  }

  // Alt draws from the centre. With start (10,10) and cur (14,7): normally x 10, y 7, w 4, h 3;
  // with Alt x 6, y 4, w 8, h 6.
  Box box() const {
    const double dx = cur_.x - start_.x, dy = cur_.y - start_.y;
    if (mods_.alt) return {start_.x - std::abs(dx), start_.y - std::abs(dy), 2 * std::abs(dx), 2 * std::abs(dy)};
    return {std::min(start_.x, cur_.x), std::min(start_.y, cur_.y), std::abs(dx), std::abs(dy)};
  }

  // Also the line length for the ends form.
  double radius() const { return dist(start_, cur_); }

  // Turns the figure so that its first vertex points at the pointer; upright with Shift.
  double rotation() const {
    // With no radius the angle is undefined, so the figure stays upright.
    if (mods_.shift || radius() < 1e-9) return 0;
    // y is negated so angles run counter-clockwise on screen. Pointer straight up from the centre:
    // theta 90, rotation 0. Pointer to the right: theta 0, rotation -90.
    const double theta = std::atan2(-(cur_.y - start_.y), cur_.x - start_.x) / kDeg;
    return normalise_angle(theta - 90);
  }

  // A positive ratio option wins; else the radius2/radius1 fields (50 and 25 give 0.5); else 0.5.
  // The star's inner radius is the drag radius times this.
  double star_ratio(const Json& o) const {
    if (const Json* r = option(o, "ratio", 0.5); r && r->get<double>() > 0) return r->get<double>();
    const double r1 = num(o, "radius1", 0), r2 = num(o, "radius2", 0);
    if (r1 > 0 && r2 > 0) return r2 / r1;
    return 0.5;
  }

  // Closed when the boolean option says so or the arcType text is "closed".
  bool closed_arc(const Json& o) const { return flag(o, "closed", false) || text(o, "arcType", "open") == "closed"; }

  ToolResult drag_result(const ToolContext& ctx) const {
    const Json& o = ctx.options;
    ToolCommand c;
    c.id = info_.command;
    Json& p = c.params;
    switch (info_.form) {
      case Form::box: {
        const Box b = box();
        // The negated comparisons also reject NaN sizes; a zero or too small box gives an empty
        // result and creates nothing.
        const double min_size = info_.kind == Kind::parametricShape ? 0.01 : 1e-9;
        if (!(b.w >= min_size) || !(b.h >= min_size)) return {};
        if (info_.kind == Kind::parametricShape) {
          // The parametric command takes a centre and size instead of the top-left corner.
          p["center"] = Json::array({b.x + b.w / 2, b.y + b.h / 2});
          p["width"] = b.w;
          p["height"] = b.h;
          copy_options(o, p, parametric_keys());
          break;
        }
        p["x"] = b.x;
        p["y"] = b.y;
        p["width"] = b.w;
        p["height"] = b.h;
        // Defaults to 12; a negative radius becomes 0. preview() uses the same rule.
        if (info_.kind == Kind::roundedRectangle) p["radius"] = std::max(0.0, num(o, "radius", 12));
        if (info_.kind == Kind::rectangularGrid) copy_options(o, p, rect_grid_keys());
        if (info_.kind == Kind::polarGrid) copy_options(o, p, polar_grid_keys());
        break;
      }
      case Form::radial: {
        const double r = radius();
        // Radial figures are centred on the press point and need a non-zero radius.
        if (!(r > 1e-9)) return {};
        p["cx"] = start_.x;
        p["cy"] = start_.y;
        switch (info_.kind) {
          case Kind::polygon:
            p["radius"] = r;
            p["sides"] = count(o, "shape.polygon", "sides");
            p["rotation"] = rotation();
            break;
          case Kind::star:
            p["radius1"] = r;
            p["radius2"] = r * star_ratio(o);
            p["points"] = count(o, "shape.star", "points");
            p["rotation"] = rotation();
            break;
          case Kind::spiral:
            p["radius"] = r;
            // The decay is passed unclamped, unlike the counts.
            p["decay"] = num(o, "decay", def("shape.spiral", "decay").get<double>());
            // The segment count has a floor of 2 when the schema gives no minimum.
            p["segments"] = count(o, "shape.spiral", "segments", 2);
            copy_options(o, p, command_keys("shape.spiral", {"clockwise"}));
            break;
          // Flare: the drag radius is half the diameter.
          default:  // flare
            p["diameter"] = 2 * r;
            copy_options(o, p, flare_keys());
            // Turning rays or rings off sends a count of 0, overriding any copied rays or rings
            // value.
            if (!flag(o, "raysOn", true)) p["rays"] = 0;
            if (!flag(o, "ringsOn", true)) p["rings"] = 0;
            break;
        }
        break;
      }
      case Form::ends: {
        // A line or arc needs distinct end points.
        if (!(radius() > 1e-9)) return {};
        p["x1"] = start_.x;
        p["y1"] = start_.y;
        p["x2"] = cur_.x;
        p["y2"] = cur_.y;
        if (info_.kind == Kind::lineSegment) {
          // The tool option fillLine is sent as the command's fill.
          if (const Json* f = option(o, "fillLine", false)) p["fill"] = *f;
        } else {
          if (closed_arc(o)) p["closed"] = true;
          // The defaults here only fix the accepted kinds; absent keys are left to the command.
          copy_options(o, p, {{"slope", 100}, {"fillArc", false}});
        }
        break;
      }
    }
    ToolResult r;
    r.commands.push_back(std::move(c));
    return r;
  }

  // The dialog starts from the tool's options where they have the right kind, else from
  // dialog_defaults, and its base holds the snapped press point.
  ToolResult click_result(const ToolContext& ctx) const {
    ToolDialog d;
    d.tool = info_.id;
    d.title = info_.title;
    d.command = info_.command;
    for (auto& [k, def] : dialog_defaults(info_.kind)) {
      const Json* v = option(ctx.options, k, def);
      d.fields[k] = v ? *v : def;
    }
    // Without a boolean closed option, the arc's field is derived from arcType as well.
    if (info_.kind == Kind::arc && !option(ctx.options, "closed", false)) d.fields["closed"] = closed_arc(ctx.options);
    switch (info_.form) {
      case Form::box:
        if (info_.kind == Kind::parametricShape) d.base["center"] = Json::array({start_.x, start_.y});
        else d.base = {{"x", start_.x}, {"y", start_.y}};
        break;
      case Form::radial: d.base = {{"cx", start_.x}, {"cy", start_.y}}; break;
      case Form::ends:
        // A line's base is x1,y1, from which dialog_command_params computes x2,y2 using the length
        // and angle.
        if (info_.kind == Kind::arc) d.base = {{"x", start_.x}, {"y", start_.y}};
        else d.base = {{"x1", start_.x}, {"y1", start_.y}};
        break;
    }
    ToolResult r;
    r.dialog = std::move(d);
    return r;
  }

  // Outlines shown while dragging. A parametric shape previews as its box and a flare as the
  // circle its radius spans, not as the final figures.
  std::vector<doc::PathData> preview(const ToolContext& ctx) const {
    const Json& o = ctx.options;
    std::vector<doc::PathData> out;
    switch (info_.kind) {
      case Kind::rectangle:
      case Kind::parametricShape: {
        const Box b = box();
        out.push_back(geom::rectangle_path(b.x, b.y, b.w, b.h));
        break;
      }
      case Kind::roundedRectangle: {
        const Box b = box();
        const double r = std::max(0.0, num(o, "radius", 12));
        // The four corners are cut with the same radius; only the resulting path is kept.
        out.push_back(geom::cut_corners(geom::rectangle_path(b.x, b.y, b.w, b.h), {r, r, r, r}, {}, false).path);
        break;
      }
      case Kind::ellipse: {
        const Box b = box();
        out.push_back(geom::ellipse_path(b.x, b.y, b.w, b.h));
        break;
      }
      case Kind::polygon:
        out.push_back(geom::polygon_path(start_, radius(), count(o, "shape.polygon", "sides"), rotation()));
        break;
      case Kind::star:
        out.push_back(
            geom::star_path(start_, radius(), radius() * star_ratio(o), count(o, "shape.star", "points"), rotation()));
        break;
      case Kind::spiral:
        out.push_back(geom::spiral_path(start_, radius(), num(o, "decay", def("shape.spiral", "decay").get<double>()), count(o, "shape.spiral", "segments", 2),
                                        flag(o, "clockwise", def("shape.spiral", "clockwise").get<bool>())));
        break;
      case Kind::flare: {
        const double r = radius();
        out.push_back(geom::ellipse_path(start_.x - r, start_.y - r, 2 * r, 2 * r));
        break;
      }
      case Kind::lineSegment: out.push_back(geom::line_path(start_, cur_)); break;
      case Kind::arc: out.push_back(geom::arc_path(start_, cur_, num(o, "slope", 100), closed_arc(o))); break;
      case Kind::rectangularGrid: {
        const Box b = box();
        geom::RectGridSpec g;
        g.x = b.x, g.y = b.y, g.width = b.w, g.height = b.h;
        g.rows = count(o, "shape.rectangularGrid", "rows");
        g.columns = count(o, "shape.rectangularGrid", "columns");
        g.row_skew = skew(o, "shape.rectangularGrid", "rowSkew");
        g.column_skew = skew(o, "shape.rectangularGrid", "columnSkew");
        g.frame = flag(o, "frame", def("shape.rectangularGrid", "frame").get<bool>());
        out = geom::rectangular_grid(g);
        break;
      }
      case Kind::polarGrid: {
        const Box b = box();
        geom::PolarGridSpec g;
        g.x = b.x, g.y = b.y, g.width = b.w, g.height = b.h;
        g.concentric = count(o, "shape.polarGrid", "concentric");
        g.radial = count(o, "shape.polarGrid", "radial");
        g.concentric_skew = skew(o, "shape.polarGrid", "concentricSkew");
        g.radial_skew = skew(o, "shape.polarGrid", "radialSkew");
        g.compound = flag(o, "compound", def("shape.polarGrid", "compound").get<bool>());
        out = geom::polar_grid(g);
        break;
      }
    }
    return out;
  }

  // Sizes in points. The ends form shows length and angle from the start, counter-clockwise
  // positive, within -180 to 180.
  std::string size_label() const {
    switch (info_.form) {
      case Form::box: {
        const Box b = box();
        return "W: " + fmt(b.w) + " pt H: " + fmt(b.h) + " pt";
      }
      case Form::radial: return "R: " + fmt(radius()) + " pt";
      case Form::ends: {
        const double a = std::atan2(-(cur_.y - start_.y), cur_.x - start_.x) / kDeg;
        return "L: " + fmt(radius()) + " pt A: " + fmt(normalise_angle(a)) + "°";
      }
    }
    return {};
  }

  const KindInfo& info_;
  bool pressed_ = false, dragging_ = false;
  // raw_start_ is the unsnapped press point; start_ and cur_ are snapped.
  Point raw_start_, start_, cur_;
  Modifiers mods_;
  // snap_ is drawn while pressed and hover_ while idle.
  Snapped snap_, hover_;
};

// The Corner tool: a drag from a corner anchor of a selected path cuts a live corner there, its
// radius the length of the drag.
class CornerTool final : public Tool {
 public:
  std::string_view id() const override { return "cornerTool"; }
  // Busy only after a press that landed on a corner.
  bool busy() const override { return pressed_; }

  ToolResult pointer(const ToolContext& ctx, const ToolEvent& e) override {
    switch (e.kind) {
      case ToolEvent::Kind::press:
      case ToolEvent::Kind::double_click: {
        if (!finite(e.p)) return {};
        // A press away from any corner starts nothing.
        hit_ = corner_at(ctx, e.p);
        if (!hit_) return {};
        pressed_ = true;
        dragging_ = false;
        // Corner drags use raw points; nothing here snaps.
        start_ = cur_ = e.p;
        return {};
      }
      case ToolEvent::Kind::drag:
        if (pressed_ && finite(e.p)) update(ctx, e.p);
        return {};
      case ToolEvent::Kind::release: {
        if (!pressed_) return {};
        if (finite(e.p)) update(ctx, e.p);
        pressed_ = false;
        // A press and release under the threshold changes nothing.
        if (!dragging_ || !hit_) return {};
        ToolCommand c;
        c.id = "addon.pathtools.cornerSet";
        // One item, one corner: its index counted as in corner_at.
        c.params["items"] = Json::array({Json::object({{"id", hit_->id}, {"corners", Json::array({hit_->corner})}})});
        // The radius is capped at one million.
        c.params["radius"] = std::min(dist(start_, cur_), 1000000.0);
        // The kind is sent only when it is a string option; otherwise the command's default
        // applies.
        if (const Json* k = option(ctx.options, "kind", "round")) c.params["kind"] = *k;
        ToolResult r;
        r.commands.push_back(std::move(c));
        return r;
      }
      default: return {};
    }
  }

  void hover(const ToolContext& ctx, Point p) override {
    if (!pressed_) hover_ = finite(p) ? corner_at(ctx, p) : std::nullopt;
  }

  ToolResult end_gesture(const ToolContext&) override {
    pressed_ = dragging_ = false;
    return {};
  }

  void overlay(const ToolContext&, Overlay& o) const override {
    // Highlights the grabbed corner during a gesture, the hovered one otherwise.
    const auto& h = pressed_ ? hit_ : hover_;
    if (h) o.anchor(h->p, true, Overlay::Style::highlight);
    if (pressed_ && dragging_) {
      o.line(start_, cur_, Overlay::Style::guide);
      o.label(cur_, "R: " + fmt(dist(start_, cur_)) + " pt", Overlay::Style::guide);
    }
  }

 private:
  // Node id, the corner's index across all subpaths of its outline, and the anchor position in
  // page coordinates.
  struct Hit {
    doc::NodeId id = 0;
    int corner = 0;
    Point p;
  };

  // Uses the same threshold as ShapeTool, measured from the unsnapped press point.
  void update(const ToolContext& ctx, Point p) {
    cur_ = p;
    if (dist(p, start_) >= ctx.doc_length(kDragThresholdPx)) dragging_ = true;
  }

  // The corner anchor of a selected path nearest the pointer within the anchor hit radius;
  // corners are counted on the uncut outline, every subpath's anchors in order.
  static std::optional<Hit> corner_at(const ToolContext& ctx, Point q) {
    if (!ctx.doc || !ctx.selection) return std::nullopt;
    // The anchor hit radius converted from screen pixels into document units.
    const double r = ctx.doc_length(anchor_hit_radius_px(ctx.selection_tolerance, ctx.anchor_size));
    std::optional<Hit> best;
    // Only anchors within r qualify; with <=, a later anchor at an equal distance replaces an
    // earlier one.
    double bd = r;
    // Depth-first walk of the selection, descending through non-path nodes to their paths.
    std::vector<const doc::Node*> stack;
    for (doc::NodeId id : ctx.selection->objects)
      if (const doc::Node* n = ctx.doc->find(id)) stack.push_back(n);
    std::size_t visited = 0;
    // The visit counter bounds the walk on very large selections.
    while (!stack.empty() && visited++ < 100000) {
      const doc::Node* n = stack.back();
      stack.pop_back();
      // Hidden or locked nodes are skipped along with all their children.
      if (!n->visible || n->locked) continue;
      if (n->type != doc::NodeType::Path) {
        for (const doc::NodePtr& ch : n->children) stack.push_back(ch.get());
        continue;
      }
      doc::PathData outline = n->path;
      // A live shape that is not raw is searched on its uncut outline, mapped into page space, so
      // indices name original corners and not the anchors made by existing cuts.
      if (n->live && !n->live->raw) {
        outline = geom::uncut_outline(*n->live);
        const doc::Affine m = geom::own_to_page(*n->live);
        for (doc::SubPath& sp : outline.subpaths)
          for (doc::Anchor& a : sp.anchors) a = {m.apply(a.p), m.apply(a.in), m.apply(a.out), a.kind};
      }
      // Anchors with no positive limit, or past the end of the limits list, are not corners that
      // can be cut.
      const std::vector<double> limits = geom::corner_limits(outline);
      int index = 0;
      for (const doc::SubPath& sp : outline.subpaths)
        for (const doc::Anchor& a : sp.anchors) {
          // i advances for every anchor, skipped or not, so the index stays aligned with anchor
          // order.
          const int i = index++;
          if (static_cast<std::size_t>(i) >= limits.size() || !(limits[i] > 0)) continue;
          const double d = dist(a.p, q);
          if (d <= bd) bd = d, best = Hit{n->id, i, a.p};
        }
    }
    return best;
  }

  bool pressed_ = false, dragging_ = false;
  Point start_, cur_;
  std::optional<Hit> hit_, hover_;
};

}  // namespace

// cornerTool is checked first, then the table in order; an unknown id gives nullptr.
std::unique_ptr<Tool> make_shape_tool(std::string_view id) {
  if (id == "cornerTool") return std::make_unique<CornerTool>();
  for (const KindInfo& k : kKinds)
    if (id == k.id) return std::make_unique<ShapeTool>(k);
  return nullptr;
}

// A non-object base becomes an empty object; fields overwrite base keys of the same name.
Json dialog_command_params(const std::string& command, const Json& base, const Json& fields) {
  Json p = base.is_object() ? base : Json::object();
  for (auto it = fields.begin(); it != fields.end(); ++it) p[it.key()] = it.value();
  // Only a line with a length field is converted; other commands get the merged object unchanged.
  if (command == "shape.line" && p.contains("length")) {
    // Length and angle (counter-clockwise on screen) from the clicked point.
    const double len = p["length"].is_number() ? p["length"].get<double>() : 100;
    const double deg = p.contains("angle") && p["angle"].is_number() ? p["angle"].get<double>() : 0;
    // With x1 10, y1 20, length 100 and angle 90: x2 10, y2 -80, straight up on screen because y
    // decreases upward.
    const double x1 = p.value("x1", 0.0), y1 = p.value("y1", 0.0);
    const double a = deg * kDeg;
    p["x2"] = x1 + len * std::cos(a);
    p["y2"] = y1 - len * std::sin(a);
    // The dialog-only keys are removed so the command receives only its own arguments.
    if (p.contains("fillLine")) p["fill"] = p["fillLine"];
    p.erase("length");
    p.erase("angle");
    p.erase("fillLine");
  }
  return p;
}

}  // namespace pellix::tools
