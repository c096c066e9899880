// Transforming objects: move, rotate, scale, reflect, shear, an arbitrary matrix, and Transform
// Again. Each applies one affine map to the selected objects (or to copies of them) in one step.
#include <cmath>
#include <numbers>

#include "engine/cmd/layer_tree.h"
#include "engine/cmd/node_fields.h"
#include "engine/cmd/node_transform.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"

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
  // Live corners scale with their shapes; type areas come with type.
  (void)p.flag("corners", ctx.session.preferences.flag("scaleCorners"));
  (void)p.flag("typeAreas", false);
  const bool objects = p.flag("objects", true);
  if (p.error()) return *p.error();
  if (!objects) return fail("transforming only the pattern tiles (`objects: false`) is not built yet");
  const Selection& sel = *ctx.doc().selection;
  if (!o.copy && !sel.direct.is_null() && !sel.direct.empty())
    return fail("transforming direct-selected anchors is not built yet: select whole objects");
  return o;
}

// The centre of the selected objects' bounding box.
std::optional<Point> selection_centre(const OpenDocument& rec) {
  std::optional<geom::Rect> box;
  for (NodeId id : rec.selection->objects)
    if (const doc::Node* n = rec.doc->find(id))
      if (auto b = node_bounds(*n)) box = box ? box->united(*b) : *b;
  if (!box) return std::nullopt;
  return Point{(box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2};
}

// `origin` as given, else the centre of the selection.
Result<Point> read_origin(Context& ctx, Params& p) {
  if (const Json* v = p.get("origin")) {
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
        !std::isfinite((*v)[0].get<double>()) || !std::isfinite((*v)[1].get<double>()))
      return ctx.invalid("`origin` must be [x, y] in points");
    return Point{(*v)[0].get<double>(), (*v)[1].get<double>()};
  }
  auto c = selection_centre(ctx.doc());
  return c ? *c : Point{};
}

// `m` about the point o.
Affine about(const Affine& m, Point o) { return compose(translation(o.x, o.y), compose(m, translation(-o.x, -o.y))); }

// A rotation by `deg` counter-clockwise on screen (y pointing down).
Affine rotation(double deg) {
  const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
  return {c, -s, s, c, 0, 0};
}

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

Status check_matrix(Context& ctx, const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return ctx.invalid("the transform must be made of finite numbers");
  return ok();
}

// Applies `m` to the outermost selected objects, or to copies placed right above them that then
// become the selection; the map is remembered for Transform Again. → {ids}
Result<Json> apply(Context& ctx, const Affine& m, const Options& o) {
  if (auto st = check_matrix(ctx, m); !st) return st.error();
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  const std::optional<double> turn = rotation_of(m);
  std::vector<NodeId> out;
  for (NodeId id : outermost_rows(*d, rec.selection->objects)) {
    if (is_layer(*d, id)) continue;
    const doc::NodePtr src = d->find_ptr(id);
    auto moved = std::const_pointer_cast<doc::Node>(transform_node(src, m, o.t));
    if (turn && std::abs(*turn) > 1e-12) {
      // Rounded so that a turn read back from the matrix adds up to the angles asked for.
      const double a = std::round(normal_angle(bbox_angle(*src) + *turn) * 1e9) / 1e9;
      set_ext(*moved, "bbox_angle", std::abs(a) < 1e-9 ? std::nullopt : std::optional<Json>(a));
    }
    if (o.copy) {
      doc::NodePtr copy = copy_with_new_ids(moved, *d);
      auto placed = d->insert(d->parent_of(id), d->find_path(id)->back() + 1, copy);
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
  ctx.session.last_transform = LastTransform{m, o.copy, o.t.strokes, o.t.patterns};
  return Json::object({{"ids", out}});
}

template <class Build>
Result<Json> transform_command(Context& ctx, const Json& j, Build build) {
  Params p(ctx, j);
  auto o = read_options(ctx, p);
  if (!o) return o.error();
  auto m = build(p);
  if (!m) return m.error();
  if (p.error()) return *p.error();
  return apply(ctx, *m, *o);
}

Result<Json> object_transform(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    const Json* v = p.get("matrix");
    (void)p.flag("anchors", false);
    (void)p.flag("releaseOutside", false);
    if (!v) return ctx.invalid("`matrix` is required");
    auto m = doc::affine_from_json(*v);
    if (!m) return ctx.invalid("`matrix` must be [a, b, c, d, e, f]");
    return *m;
  });
}

Result<Json> object_move(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    const double dx = p.length("dx", 0), dy = p.length("dy", 0);
    return translation(dx, dy);
  });
}

Result<Json> object_rotate(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    if (!p.has("angle")) return ctx.invalid("`angle` is required");
    double angle = p.number("angle");
    const bool absolute = p.flag("absolute", false);
    auto o = read_origin(ctx, p);
    if (!o) return o.error();
    if (absolute) {  // the first object's box takes the angle
      const auto& objects = ctx.doc().selection->objects;
      if (!objects.empty())
        if (const doc::Node* n = ctx.doc().doc->find(objects.front())) angle -= bbox_angle(*n);
    }
    return about(rotation(angle), *o);
  });
}

Result<Json> object_scale(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    if (!p.has("sx")) return ctx.invalid("`sx` is required");
    const double sx = p.number("sx");
    const double sy = p.has("sy") ? p.number("sy") : sx;
    auto o = read_origin(ctx, p);
    if (!o) return o.error();
    if (sx == 0 || sy == 0) return ctx.invalid("`sx` and `sy` must not be 0 %");
    return about({sx / 100, 0, 0, sy / 100, 0, 0}, *o);
  });
}

Result<Json> object_reflect(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    const Json* axis = p.get("axis");
    double deg = 0;
    if (axis && axis->is_string() && *axis == "vertical") deg = 90;
    else if (axis && axis->is_string() && *axis == "horizontal") deg = 0;
    else if (axis && axis->is_number() && std::isfinite(axis->get<double>())) deg = axis->get<double>();
    else return ctx.invalid("`axis` must be \"vertical\", \"horizontal\" or an angle in degrees");
    auto o = read_origin(ctx, p);
    if (!o) return o.error();
    // Across the line through the origin at `deg` counter-clockwise.
    const double c = std::cos(2 * deg * kRad), s = std::sin(2 * deg * kRad);
    return about({c, -s, -s, -c, 0, 0}, *o);
  });
}

Result<Json> object_shear(Context& ctx, const Json& j) {
  return transform_command(ctx, j, [&](Params& p) -> Result<Affine> {
    if (!p.has("angle")) return ctx.invalid("`angle` is required");
    const double angle = p.number("angle");
    const bool vertical = p.choice("axis", {"horizontal", "vertical"}, "horizontal") == "vertical";
    auto o = read_origin(ctx, p);
    if (!o) return o.error();
    if (!(std::abs(angle) < 90)) return ctx.invalid("`angle` must be between -90 and 90 degrees");
    // A positive angle slants the upper side to the right (a vertical shear: the right side up).
    const double t = std::tan(angle * kRad);
    return about(vertical ? Affine{1, -t, 0, 1, 0, 0} : Affine{1, 0, -t, 1, 0, 0}, *o);
  });
}

Result<Json> transform_again(Context& ctx, const Json& j) {
  if (!ctx.session.last_transform) return fail("nothing has been transformed yet");
  const LastTransform& last = *ctx.session.last_transform;
  Params p(ctx, j);
  Options o;
  o.copy = p.flag("copy", last.copy);
  o.t.strokes = p.flag("strokes", last.strokes);
  o.t.patterns = p.flag("patterns", last.patterns);
  (void)p.flag("corners", false);
  (void)p.flag("typeAreas", false);
  if (p.error()) return *p.error();
  return apply(ctx, last.matrix, o);
}

}  // namespace

void register_object_transform_commands() {
  register_command("object.transform", {object_transform});
  register_command("object.move", {object_move});
  register_command("object.rotate", {object_rotate});
  register_command("object.scale", {object_scale});
  register_command("object.reflect", {object_reflect});
  register_command("object.shear", {object_shear});
  register_command("object.transformAgain", {transform_again});
}

}  // namespace pellix::engine
