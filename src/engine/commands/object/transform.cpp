// Transforming objects: move, rotate, scale, reflect, shear, an arbitrary matrix, Transform Again,
// Transform Each, nudging, the Transform panel's bounds, and squaring rotated bounding boxes.
// Each applies affine maps to the selected objects (or to copies of them, or to the anchors picked
// with Direct Selection) in one step.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <unordered_map>

#include "doc/direct_pick.h"
#include "engine/commands/guide/record.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_fields.h"
#include "engine/commands/object/node_transform.h"
#include "engine/commands/object/preview_bounds.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"
#include "geom/node_bounds.h"

namespace pellix::engine {
namespace {

using doc::Affine;
using doc::NodeId;
using doc::Point;

constexpr double kRad = std::numbers::pi / 180;

// The options every transforming command reads, defaulting to the preferences.
struct Options {
  bool copy = false;
  TransformOptions t;
};

Result<Options> read_options(Context& ctx, Params& p) {
  Options o;
  o.copy = p.flag("copy", false);
  o.t.strokes = p.flag("strokes", ctx.session.preferences.flag("scaleStrokes"));
  o.t.patterns = p.flag("patterns", ctx.session.preferences.flag("transformPatternTiles"));
  o.t.objects = p.flag("objects", true);
  o.t.corners = p.flag("corners", ctx.session.preferences.flag("scaleCorners"));
  // Area type comes with type; until then there is no type frame to reshape.
  (void)p.flag("typeAreas", false);
  if (p.error()) return *p.error();
  return o;
}

// The objects a command acts on: `ids` when the command takes them and they are given, else the
// selection; objects inside another one move with it.
std::vector<NodeId> targets(Context& ctx, const Json& j) {
  std::vector<NodeId> ids;
  if (auto it = j.find("ids"); it != j.end() && it->is_array() && !ctx.cmd.selects_first)
    for (const Json& v : *it) ids.push_back(v.get<NodeId>());
  else
    ids = ctx.doc().selection->objects;
  return outermost_rows(*ctx.doc().doc, ids);
}

// Whether the selection has anchors picked with Direct Selection, which then transform instead of
// the objects.
bool anchors_picked(const Selection& sel) {
  for (const doc::DirectPick& pick : doc::read_direct(sel.direct))
    if (!pick.anchors.empty() || !pick.segments.empty()) return true;
  return false;
}

// The box of the picked anchors (not their handles).
std::optional<geom::Rect> anchor_box(const OpenDocument& rec) {
  std::optional<geom::Rect> box;
  for (NodeId id : outermost_rows(*rec.doc, rec.selection->objects)) {
    const doc::Node* n = rec.doc->find(id);
    if (!n) continue;
    if (n->type != doc::NodeType::Path) {
      if (auto b = node_bounds(*n)) box = box ? box->united(*b) : *b;
      continue;
    }
    for (const doc::PathPoint& a : doc::moved_anchors(rec.selection->direct, rec.selection->objects, *n)) {
      if (a[0] >= n->path.subpaths.size() || a[1] >= n->path.subpaths[a[0]].anchors.size()) continue;
      const Point p = n->path.subpaths[a[0]].anchors[a[1]].p;
      const geom::Rect r{p.x, p.y, p.x, p.y};
      box = box ? box->united(r) : r;
    }
  }
  return box;
}

std::optional<geom::Rect> objects_box(const doc::Document& d, const std::vector<NodeId>& ids) {
  std::optional<geom::Rect> box;
  for (NodeId id : ids)
    if (const doc::Node* n = d.find(id))
      if (auto b = node_bounds(*n)) box = box ? box->united(*b) : *b;
  return box;
}

using geom::about;
using geom::rotation;
using geom::scaling;

double bbox_angle(const doc::Node& n) {
  const Json* a = n.ext_field("bbox_angle");
  return a && a->is_number() ? a->get<double>() : 0;
}

// An angle in (−180, 180].
double normal_angle(double deg) {
  double a = std::fmod(deg, 360);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}

// The rotation a matrix makes when it is a rotation with a uniform scale; none otherwise.
std::optional<double> rotation_of(const Affine& m) {
  const double scale = std::hypot(m.a, m.b);
  if (scale < 1e-12 || std::abs(m.a - m.d) > 1e-9 * scale || std::abs(m.b + m.c) > 1e-9 * scale) return std::nullopt;
  return std::atan2(-m.b, m.a) / kRad;
}

bool finite(const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

// The node mapped by `m`, with its bounding box turned by the rotation `m` makes.
doc::NodePtr transformed(const doc::NodePtr& src, const Affine& m, const TransformOptions& t) {
  auto moved = std::const_pointer_cast<doc::Node>(transform_node(src, m, t));
  const std::optional<double> turn = t.objects ? rotation_of(m) : std::nullopt;
  if (turn && std::abs(*turn) > 1e-12) {
    // Rounded so that a turn read back from the matrix adds up to the angles asked for.
    const double a = std::round(normal_angle(bbox_angle(*src) + *turn) * 1e9) / 1e9;
    set_ext(*moved, "bbox_angle", std::abs(a) < 1e-9 ? std::nullopt : std::optional<Json>(a));
  }
  return moved;
}

// A path with only the picked anchors and their handles mapped; a live shape no longer describes
// it and is dropped. Picking every anchor maps the whole path.
doc::NodePtr anchors_transformed(const doc::NodePtr& src, const Selection& sel, const Affine& m,
                                 const TransformOptions& t) {
  if (src->type != doc::NodeType::Path) return transformed(src, m, t);
  const std::vector<doc::PathPoint> picked = doc::moved_anchors(sel.direct, sel.objects, *src);
  if (picked.size() == doc::all_anchors(src->path).size()) return transformed(src, m, t);
  auto n = std::make_shared<doc::Node>(*src);
  for (const doc::PathPoint& a : picked) {
    if (a[0] >= n->path.subpaths.size() || a[1] >= n->path.subpaths[a[0]].anchors.size()) continue;
    doc::Anchor& an = n->path.subpaths[a[0]].anchors[a[1]];
    an.p = m.apply(an.p);
    an.in = m.apply(an.in);
    an.out = m.apply(an.out);
  }
  // Anchors moved on their own: neither recipe describes the outline any more.
  n->live = nullptr;
  set_ext(*n, "parametric", std::nullopt);
  return n;
}

// Applies a map to each target (its own for each, so that Transform Each can turn every object
// about its own point): to the objects, to copies placed right above them that then become the
// selection, or to the picked anchors. → {ids}
Result<Json> apply_each(Context& ctx, const std::vector<NodeId>& ids, const std::function<Affine(NodeId)>& map,
                        const Options& o, bool anchors) {
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  std::vector<NodeId> out;
  for (NodeId id : ids) {
    if (is_layer(*d, id)) continue;
    const Affine m = map(id);
    if (!finite(m)) return ctx.invalid("the transform must be made of finite numbers");
    const doc::NodePtr src = d->find_ptr(id);
    doc::NodePtr moved = anchors ? anchors_transformed(src, *rec.selection, m, o.t) : transformed(src, m, o.t);
    if (o.copy) {
      auto copy = copy_with_new_ids(moved, *d);
      if (!copy) return copy.error();
      auto placed = d->insert(d->parent_of(id), d->find_path(id)->back() + 1, *copy);
      if (!placed) return placed.error();
      out.push_back(*placed);
    } else {
      if (auto st = d->replace(id, std::move(moved)); !st) return st.error();
      out.push_back(id);
    }
  }
  if (out.empty()) return Json::object({{"ids", Json::array()}});  // only layers: nothing to do
  ctx.commit(std::move(d));
  if (o.copy) {
    auto sel = std::make_shared<Selection>();
    sel->objects = out;
    rec.selection = std::move(sel);
  }
  return Json::object({{"ids", out}});
}

// The targets of a one-matrix transform and whether their picked anchors move instead.
struct Scope {
  std::vector<NodeId> ids;
  bool anchors = false;
};

Scope scope_of(Context& ctx, const Json& j, const Options& o, bool anchors_allowed = true) {
  Scope s;
  s.ids = targets(ctx, j);
  s.anchors = anchors_allowed && !o.copy && anchors_picked(*ctx.doc().selection);
  if (s.anchors) s.ids = outermost_rows(*ctx.doc().doc, ctx.doc().selection->objects);
  return s;
}

Result<Json> apply(Context& ctx, const Scope& scope, const Affine& m, const Options& o) {
  auto r = apply_each(ctx, scope.ids, [&](NodeId) { return m; }, o, scope.anchors);
  if (r) ctx.session.last_transform = LastTransform{m, o.copy, o.t.strokes, o.t.patterns, o.t.objects, o.t.corners, nullptr};
  return r;
}

// `origin` as given, else the centre of the targets' box (of the picked anchors' box).
Result<Point> read_origin(Context& ctx, Params& p, const Scope& scope) {
  if (const Json* v = p.get("origin")) {
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
        !std::isfinite((*v)[0].get<double>()) || !std::isfinite((*v)[1].get<double>()))
      return ctx.invalid("`origin` must be [x, y] in points");
    return Point{(*v)[0].get<double>(), (*v)[1].get<double>()};
  }
  auto box = scope.anchors ? anchor_box(ctx.doc()) : objects_box(*ctx.doc().doc, scope.ids);
  if (!box) return Point{};
  return Point{(box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2};
}

// Reads the options and the matrix, then transforms the targets.
template <class Build>
Result<Json> transform_command(Context& ctx, const Json& j, Build build) {
  Params p(ctx, j);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  const Scope scope = scope_of(ctx, j, *o);
  auto m = build(p, scope);
  if (!m) return m.error();
  if (p.error()) return *p.error();
  return apply(ctx, scope, *m, *o);
}

Result<Json> object_transform(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  const Json* v = p.get("matrix");
  const bool ids_given = j.contains("ids") && !j["ids"].is_null();
  const bool anchors = p.flag("anchors", !ids_given);
  (void)p.flag("releaseOutside", false);
  if (p.error()) return *p.error();
  if (!v) return ctx.invalid("`matrix` is required");
  auto m = doc::affine_from_json(*v);
  if (!m) return ctx.invalid("`matrix` must be [a, b, c, d, e, f]");
  return apply(ctx, scope_of(ctx, j, *o, anchors), *m, *o);
}

Result<Json> object_move(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p, const Scope&) -> Result<Affine> {
    const double dx = p.length("dx", 0), dy = p.length("dy", 0);
    return translation(dx, dy);
  });
}

Result<Json> object_rotate(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p, const Scope& scope) -> Result<Affine> {
    if (!p.has("angle")) return ctx.invalid("`angle` is required");
    double angle = p.number("angle");
    const bool absolute = p.flag("absolute", false);
    auto o = read_origin(ctx, p, scope);
    if (!o) return o.error();
    if (absolute && !scope.anchors && !scope.ids.empty())  // the first object's box takes the angle
      if (const doc::Node* n = ctx.doc().doc->find(scope.ids.front())) angle -= bbox_angle(*n);
    return about(rotation(angle), *o);
  });
}

Result<Json> object_scale(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p, const Scope& scope) -> Result<Affine> {
    if (!p.has("sx")) return ctx.invalid("`sx` is required");
    const double sx = p.number("sx");
    const double sy = p.has("sy") ? p.number("sy") : sx;
    auto o = read_origin(ctx, p, scope);
    if (!o) return o.error();
    if (p.error()) return *p.error();  // before the zero test: an unreadable factor reads as 0
    if (sx == 0 || sy == 0) return ctx.invalid("`sx` and `sy` must not be 0 %");
    return about(scaling(sx / 100, sy / 100), *o);
  });
}

Result<Json> object_reflect(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p, const Scope& scope) -> Result<Affine> {
    const Json* axis = p.get("axis");
    double deg = 0;
    if (axis && axis->is_string() && *axis == "vertical") deg = 90;
    else if (axis && axis->is_string() && *axis == "horizontal") deg = 0;
    else if (axis && axis->is_number() && std::isfinite(axis->get<double>())) deg = axis->get<double>();
    else return ctx.invalid("`axis` must be \"vertical\", \"horizontal\" or an angle in degrees");
    auto o = read_origin(ctx, p, scope);
    if (!o) return o.error();
    // Across the line through the origin at `deg` counter-clockwise.
    const double c = std::cos(2 * deg * kRad), s = std::sin(2 * deg * kRad);
    return about({c, -s, -s, -c, 0, 0}, *o);
  });
}

Result<Json> object_shear(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p, const Scope& scope) -> Result<Affine> {
    if (!p.has("angle")) return ctx.invalid("`angle` is required");
    const double angle = p.number("angle");
    const bool vertical = p.choice("axis", {"horizontal", "vertical"}, "horizontal") == "vertical";
    auto o = read_origin(ctx, p, scope);
    if (!o) return o.error();
    if (!(std::abs(angle) < 90)) return ctx.invalid("`angle` must be between -90 and 90 degrees");
    // A positive angle slants the upper side to the right (a vertical shear: the right side up).
    const double t = std::tan(angle * kRad);
    return about(vertical ? Affine{1, -t, 0, 1, 0, 0} : Affine{1, 0, -t, 1, 0, 0}, *o);
  });
}

// --- Transform Each ----------------------------------------------------------------------------

// The reference point `r` (0 top left … 4 centre … 8 bottom right) of a box.
Point reference_point(const geom::Rect& b, std::uint64_t r) {
  r = std::min<std::uint64_t>(r, 8);
  const double fx = static_cast<double>(r % 3) / 2, fy = static_cast<double>(r / 3) / 2;
  return {b.x0 + fx * (b.x1 - b.x0), b.y0 + fy * (b.y1 - b.y0)};
}

// xorshift64*: the same seed gives the same draws on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : s_(seed ? seed : 1) {}
  double next() {  // in [0, 1)
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<double>((s_ * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t s_;
};

struct EachParams {
  double scale_h = 100, scale_v = 100, move_h = 0, move_v = 0, rotate = 0;
  bool reflect_x = false, reflect_y = false, random = false;
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  std::uint64_t reference = 4;
};

Result<EachParams> read_each(Context& ctx, Params& p) {
  EachParams e;
  e.scale_h = p.number("scaleH", 100);
  e.scale_v = p.number("scaleV", 100);
  e.move_h = p.length("moveH", 0);
  e.move_v = p.length("moveV", 0);
  e.rotate = p.number("rotate", 0);
  e.reflect_x = p.flag("reflectX", false);
  e.reflect_y = p.flag("reflectY", false);
  e.random = p.flag("random", false);
  if (auto s = p.index("seed")) e.seed = *s;
  if (auto r = p.index("reference")) e.reference = *r;
  if (p.error()) return *p.error();
  if (e.scale_h == 0 || e.scale_v == 0) return ctx.invalid("`scaleH` and `scaleV` must not be 0 %");
  return e;
}

// Each object scaled, reflected and turned about its own reference point, then moved; with
// `random` each amount is drawn anew for every object.
Result<Json> transform_each_with(Context& ctx, const EachParams& e, const Options& o, const Json& repeat) {
  const doc::Document& d = *ctx.doc().doc;
  const Json no_params = Json::object();
  Params none(ctx, no_params);
  const bool preview = read_preview_bounds(ctx, none);
  const std::vector<NodeId> ids = outermost_rows(d, ctx.doc().selection->objects);
  Random rng(e.seed);
  std::unordered_map<NodeId, Affine> maps;
  for (NodeId id : ids) {
    double sh = e.scale_h, sv = e.scale_v, mh = e.move_h, mv = e.move_v, rot = e.rotate;
    if (e.random) {
      sh = 100 + (e.scale_h - 100) * rng.next();
      sv = 100 + (e.scale_v - 100) * rng.next();
      mh = e.move_h * (2 * rng.next() - 1);
      mv = e.move_v * (2 * rng.next() - 1);
      rot = e.rotate * (2 * rng.next() - 1);
    }
    const doc::Node* n = d.find(id);
    auto box = n ? geom::object_bounds(d, *n, preview) : std::nullopt;
    const Point ref = box ? reference_point(*box, e.reference) : Point{};
    Affine m = scaling((e.reflect_x ? -1 : 1) * sh / 100, (e.reflect_y ? -1 : 1) * sv / 100);
    m = compose(rotation(rot), m);
    maps[id] = compose(translation(mh, mv), about(m, ref));
  }
  auto r = apply_each(ctx, ids, [&](NodeId id) { return maps[id]; }, o, false);
  if (r) {
    LastTransform last{};
    last.copy = o.copy, last.strokes = o.t.strokes, last.patterns = o.t.patterns, last.objects = o.t.objects;
    last.corners = o.t.corners;
    last.each = repeat;
    ctx.session.last_transform = last;
  }
  return r;
}

Result<Json> transform_each(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  auto e = read_each(ctx, p);
  if (!e) return e.error();
  return transform_each_with(ctx, *e, *o, j);
}

Result<Json> transform_again(Context& ctx, const Json& j) {
  if (!ctx.session.last_transform) return fail("nothing has been transformed yet");
  const LastTransform last = *ctx.session.last_transform;
  Params p(ctx, j);
  Options o;
  o.copy = p.flag("copy", last.copy);
  o.t.strokes = p.flag("strokes", last.strokes);
  o.t.patterns = p.flag("patterns", last.patterns);
  o.t.objects = last.objects;
  o.t.corners = p.flag("corners", last.corners);
  (void)p.flag("typeAreas", false);
  if (p.error()) return *p.error();
  if (!last.each.is_null()) {
    Params again(ctx, last.each);
    auto e = read_each(ctx, again);
    if (!e) return e.error();
    return transform_each_with(ctx, *e, o, last.each);
  }
  return apply(ctx, scope_of(ctx, Json::object(), o), last.matrix, o);
}

// --- Nudge -------------------------------------------------------------------------------------

Result<Json> nudge(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double dx = p.number("dx"), dy = p.number("dy");
  const bool big = p.flag("big", false);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  if (p.error()) return *p.error();
  for (double v : {dx, dy})
    if (v != -1 && v != 0 && v != 1) return ctx.invalid("`dx` and `dy` must be -1, 0 or 1");
  const Preferences& prefs = ctx.session.preferences;
  const double step = prefs.number("keyboardIncrement") * (big ? 10 : 1);
  OpenDocument& rec = ctx.doc();
  if (rec.selection->objects.empty()) {
    // Only ruler guides are selected: they move along the page axes.
    auto d = std::make_shared<doc::Document>(*rec.doc);
    std::vector<Guide> guides = read_guides(*d);
    for (std::uint64_t g : rec.selection->guides)
      if (g < guides.size()) shift_guide(guides[static_cast<std::size_t>(g)], dx * step, dy * step);
    write_guides(*d, guides);
    ctx.commit(std::move(d));
    return Json::object();
  }
  // The arrow keys move along the axes turned by the constrain angle.
  const double a = prefs.number("constrainAngle") * kRad;
  const double mx = step * (dx * std::cos(a) + dy * std::sin(a));
  const double my = step * (-dx * std::sin(a) + dy * std::cos(a));
  return apply(ctx, scope_of(ctx, Json::object(), *o), translation(mx, my), *o);
}

// --- Set Bounds --------------------------------------------------------------------------------

// The angle the targets' common box is turned by: the one all of them share, else none.
double common_angle(const doc::Document& d, const std::vector<NodeId>& ids) {
  std::optional<double> angle;
  for (NodeId id : ids) {
    const doc::Node* n = d.find(id);
    if (!n) continue;
    const double a = bbox_angle(*n);
    if (angle && std::abs(*angle - a) > 1e-9) return 0;
    angle = a;
  }
  return angle.value_or(0);
}

// The targets' outlines and what they draw (the same without `preview`), measured in the frame
// turned by `angle` (their own coordinates, turned back).
struct FrameBoxes {
  geom::Rect outline, drawn;
};

std::optional<FrameBoxes> frame_boxes(const doc::Document& d, const std::vector<NodeId>& ids, double angle,
                                      bool preview) {
  const Affine back = rotation(-angle);
  std::optional<FrameBoxes> out;
  for (NodeId id : ids) {
    doc::NodePtr n = d.find_ptr(id);
    if (!n) continue;
    if (angle != 0) n = transform_node(n, back, {});
    const auto g = geom::object_bounds(d, *n, false);
    const auto v = preview ? geom::object_bounds(d, *n, true) : g;
    if (!g || !v) continue;
    out = out ? FrameBoxes{out->outline.united(*g), out->drawn.united(*v)} : FrameBoxes{*g, *v};
  }
  return out;
}

// The Transform panel: the box (turned with the objects when they share an angle) takes the size
// asked for, and its reference point goes to (x, y). With preview bounds the sizes and the point
// measure what is drawn; strokes that don't scale keep their width around the scaled outlines.
Result<Json> set_bounds(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  const std::optional<double> x = p.has("x") ? std::optional(p.length("x")) : std::nullopt;
  const std::optional<double> y = p.has("y") ? std::optional(p.length("y")) : std::nullopt;
  const double w = p.has("width") ? p.length("width") : -1, h = p.has("height") ? p.length("height") : -1;
  const std::uint64_t reference = p.index("reference").value_or(4);
  const bool proportional = p.flag("proportional", false);
  const bool preview = read_preview_bounds(ctx, p);
  if (p.error()) return *p.error();
  if ((p.has("width") && !(w > 0)) || (p.has("height") && !(h > 0)))
    return ctx.invalid("`width` and `height` must be more than 0");

  const doc::Document& d = *ctx.doc().doc;
  const std::vector<NodeId> ids = outermost_rows(d, ctx.doc().selection->objects);
  const double angle = common_angle(d, ids);
  const auto boxes = frame_boxes(d, ids, angle, preview);
  if (!boxes) return fail("the selection has no bounds to set");
  const geom::Rect& g = boxes->outline;
  const geom::Rect& v = boxes->drawn;
  // What the strokes add on each side, which stays when they don't scale.
  const double left = g.x0 - v.x0, right = v.x1 - g.x1, top = g.y0 - v.y0, bottom = v.y1 - g.y1;
  auto factor = [&](double want, double drawn, double outline, double extra) -> std::optional<double> {
    if (want < 0) return 1.0;
    const double s = o->t.strokes ? want / drawn : (want - extra) / outline;
    if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
    return s;
  };
  auto fx = factor(w, v.width(), g.width(), left + right), fy = factor(h, v.height(), g.height(), top + bottom);
  if (!fx || !fy) return fail("the selection has no width or height to scale to that size");
  double sx = *fx, sy = *fy;
  if (proportional && w >= 0 && h < 0) sy = sx;
  if (proportional && h >= 0 && w < 0) sx = sy;

  // Worked out in the turned frame: scale about its origin, then move so that the reference
  // point lands where asked (or stays).
  const Affine turn = rotation(angle), back = rotation(-angle);
  const Point ref = reference_point(v, reference);
  Point target = turn.apply(ref);
  if (x) target.x = *x;
  if (y) target.y = *y;
  const Point want = back.apply(target);
  const geom::Rect scaled = o->t.strokes ? geom::Rect{v.x0 * sx, v.y0 * sy, v.x1 * sx, v.y1 * sy}
                                         : geom::Rect{g.x0 * sx - left, g.y0 * sy - top, g.x1 * sx + right, g.y1 * sy + bottom};
  const Point at = reference_point(scaled, reference);
  const Affine frame = compose(translation(want.x - at.x, want.y - at.y), scaling(sx, sy));
  const Affine m = compose(turn, compose(frame, back));
  return apply(ctx, Scope{ids, false}, m, *o);
}

// --- Reset Bounding Box ------------------------------------------------------------------------

Result<Json> reset_bounding_box(Context& ctx, const Json&) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  bool changed = false;
  for (NodeId id : outermost_rows(*d, ctx.doc().selection->objects)) {
    const doc::Node* n = d->find(id);
    if (!n || bbox_angle(*n) == 0) continue;
    auto squared = std::make_shared<doc::Node>(*n);
    set_ext(*squared, "bbox_angle", std::nullopt);
    if (auto st = d->replace(id, std::move(squared)); !st) return st.error();
    changed = true;
  }
  if (changed) ctx.commit(std::move(d));
  return Json::object({{"changed", changed}});
}

std::optional<std::string> nudge_check(const Session& s) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (d->selection->objects.empty() && d->selection->guides.empty()) return "nothing selected";
  return std::nullopt;
}

}  // namespace

void register_object_transform() {
  register_command("object.transform", {object_transform});
  register_command("object.move", {object_move});
  register_command("object.rotate", {object_rotate});
  register_command("object.scale", {object_scale});
  register_command("object.reflect", {object_reflect});
  register_command("object.shear", {object_shear});
  register_command("object.transformAgain", {transform_again});
  register_command("object.transformEach", {transform_each});
  register_command("object.nudge", {nudge, nudge_check});
  register_command("object.setBounds", {set_bounds});
  register_command("object.resetBoundingBox", {reset_bounding_box});
}

}  // namespace pellix::engine
