// The shape commands: rectangles, ellipses, polygons, stars, flares, lines, spirals, arcs and grids.
// Each makes one new object where the drawing mode puts new art, with the new-art appearance, and
// selects it.
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/commands/appearance/new_art.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/live_outline.h"
#include "geom/shapes.h"

namespace pellix::engine {
namespace {

using doc::Point;

// A whole number within lo..hi; anything else is refused with the range.
int whole(Params& p, const char* key, int def, int lo, int hi) {
  // The number is read before the check, so a Params already in error returns `def` untouched.
  // Fractions, values outside lo..hi and NaN (which never equals its own floor) are all refused.
  // For example, `sides` 2 with lo 3 gives "`sides` must be from 3 to 1000".
  const double v = p.number(key, def);
  if (p.error()) return def;
  if (v != std::floor(v) || v < lo || v > hi) {
    p.set("`" + std::string(key) + "` must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return def;
  }
  return static_cast<int>(v);
}

// The new-art appearance with every fill emptied: the figures drawn without "Fill".
doc::AppearancePtr without_fill(doc::AppearancePtr a) {
  if (!a) return a;
  // Works on a copy, so the shared appearance that other objects may hold is left unchanged;
  // stroke layers are kept as they are.
  auto out = std::make_shared<doc::Appearance>(*a);
  for (auto& item : out->items)
    if (auto* f = std::get_if<doc::FillLayer>(&item)) f->paint = doc::Paint{};
  return doc::shared_appearance(std::move(out));
}

// The id comes from the document copy being built, so ids stay unique within it; a failed
// allocation returns its error and no node is made.
Result<doc::NodePtr> path_node(doc::Document& d, doc::PathData path, doc::AppearancePtr look,
                               std::shared_ptr<const doc::LiveShape> live = nullptr) {
  auto id = d.allocate_id();
  if (!id) return id.error();
  auto node = std::make_shared<doc::Node>();
  node->id = *id;
  node->type = doc::NodeType::Path;
  node->path = std::move(path);
  node->live = std::move(live);
  node->appearance = std::move(look);
  return doc::NodePtr(std::move(node));
}

Result<doc::NodePtr> live_node(doc::Document& d, std::shared_ptr<doc::LiveShape> live, doc::AppearancePtr look) {
  // If the outline gives nothing, the node still carries the live shape, but with an empty path.
  auto outline = geom::live_outline(*live);
  return path_node(d, outline ? std::move(outline->path) : doc::PathData{}, std::move(look), std::move(live));
}

// Groups get no appearance of their own; each child keeps its own.
Result<doc::NodePtr> group_node(doc::Document& d, std::vector<doc::NodePtr> kids) {
  auto id = d.allocate_id();
  if (!id) return id.error();
  auto g = std::make_shared<doc::Node>();
  g->id = *id;
  g->type = doc::NodeType::Group;
  g->children = doc::Children(std::move(kids));
  return doc::NodePtr(std::move(g));
}

// Makes the object `build` returns from the document copy and the new-art appearance, places it by
// the drawing mode, commits and selects it.
Result<Json> add_art(Context& ctx,
                     const std::function<Result<doc::NodePtr>(doc::Document&, doc::AppearancePtr)>& build) {
  OpenDocument& rec = ctx.doc();
  // Taken before the selection changes: it remembers the selected object's appearance.
  doc::AppearancePtr look = take_new_art_appearance(ctx.session);
  // Everything is built on a copy, so if `build` or placement fails the open document stays
  // untouched; only the commit makes the copy current.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  auto built = build(*d, std::move(look));
  if (!built) return built.error();
  auto placed = place_new_art(ctx.session, rec, *d, std::move(*built));
  if (!placed) return placed.error();
  ctx.commit(std::move(d));
  // The old selection is replaced by one that holds only the new object.
  auto sel = std::make_shared<Selection>();
  sel->objects.push_back(*placed);
  rec.selection = std::move(sel);
  return Json::object({{"id", *placed}});
}

// A box given from its other corner (negative size) is the same box.
void read_box(Params& p, double& x, double& y, double& w, double& h) {
  x = p.number("x"), y = p.number("y"), w = p.number("width"), h = p.number("height");
  // For example, x 100 with width -40 becomes x 60 with width 40.
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
}

std::optional<Error> empty_box(Context& ctx, double w, double h) {
  // Negative sizes have already been flipped by read_box, so zero is the only empty case left.
  if (w == 0 || h == 0) return ctx.invalid("`width` and `height` must not be 0");
  return std::nullopt;
}

Result<Json> shape_rectangle(Context& ctx, const Json& j) {
  Params p(ctx, j);
  double x = 0, y = 0, w = 0, h = 0;
  read_box(p, x, y, w, h);
  const double radius = p.number("radius", 0), rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  if (radius < 0) return ctx.invalid("`radius` must not be negative");
  if (auto e = empty_box(ctx, w, h)) return *e;
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Rectangle;
  live->w = w;
  live->h = h;
  // All four corners get the same radius and the round kind.
  live->radii.assign(4, radius);
  live->kinds.assign(4, doc::CornerKind::Round);
  // The shape holds only its size, so its place comes from `xf`, which turns about the box centre.
  // For example, x 0, y 0, w 100, h 50 turns about (50, 25).
  live->xf = geom::turn_about({x + w / 2, y + h / 2}, rotation);
  // Capturing by reference works because add_art calls `build` before it returns.
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) { return live_node(d, live, look); });
}

Result<Json> shape_ellipse(Context& ctx, const Json& j) {
  Params p(ctx, j);
  double x = 0, y = 0, w = 0, h = 0;
  read_box(p, x, y, w, h);
  const double rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  if (auto e = empty_box(ctx, w, h)) return *e;
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Ellipse;
  live->w = w;
  live->h = h;
  live->xf = geom::turn_about({x + w / 2, y + h / 2}, rotation);
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) { return live_node(d, live, look); });
}

Result<Json> shape_polygon(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double cx = p.number("cx"), cy = p.number("cy"), radius = p.number("radius");
  const int sides = whole(p, "sides", 6, 3, 1000);
  const double rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  // Written as !(radius > 0) so that NaN is refused as well as 0 and negative values.
  if (!(radius > 0)) return ctx.invalid("`radius` must be greater than 0");
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Polygon;
  live->radius = radius;
  live->sides = static_cast<std::uint32_t>(sides);
  live->xf = geom::turn_about({cx, cy}, rotation);
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) { return live_node(d, live, look); });
}

Result<Json> shape_star(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double cx = p.number("cx"), cy = p.number("cy"), r1 = p.number("radius1");
  // The inner radius defaults to half the outer one: radius1 40 gives radius2 20.
  const double r2 = p.number("radius2", r1 * 0.5);
  const int points = whole(p, "points", 5, 3, 1000);
  const double rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  if (!(r1 > 0)) return ctx.invalid("`radius1` must be greater than 0");
  if (!(r2 > 0)) return ctx.invalid("`radius2` must be greater than 0");
  auto path = geom::star_path({cx, cy}, r1, r2, points, rotation);
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) { return path_node(d, path, look); });
}

Result<Json> shape_spiral(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double cx = p.number("cx"), cy = p.number("cy"), radius = p.number("radius");
  const double decay = p.number("decay", 80), segments = p.number("segments", 10);
  const bool clockwise = p.flag("clockwise", true);
  if (p.error()) return *p.error();
  if (!(radius > 0)) return ctx.invalid("`radius` must be greater than 0");
  // Segments are rounded and then clamped instead of refused. For example, 0.4 becomes 2, 2.5
  // becomes 3 and 5000 becomes 1000.
  const int n = static_cast<int>(std::clamp(std::round(segments), 2.0, 1000.0));
  auto path = geom::spiral_path({cx, cy}, radius, decay, n, clockwise);
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) { return path_node(d, path, look); });
}

Result<Json> shape_line(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double x1 = p.number("x1"), y1 = p.number("y1"), x2 = p.number("x2"), y2 = p.number("y2");
  const bool fill = p.flag("fill", false);
  if (p.error()) return *p.error();
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Line;
  live->a = {x1, y1};
  live->b = {x2, y2};
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) {
    // Unless `fill` is true, the line keeps only the non-fill layers of the new-art appearance.
    return live_node(d, live, fill ? look : without_fill(look));
  });
}

Result<Json> shape_arc(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // Giving any one endpoint key selects the two-point form, and then all four coordinates are
  // read.
  const bool ends = p.has("x1") || p.has("y1") || p.has("x2") || p.has("y2");
  const bool closed = p.flag("closed", false), fill = p.flag("fillArc", false);
  doc::PathData path;
  if (ends) {
    const double x1 = p.number("x1"), y1 = p.number("y1"), x2 = p.number("x2"), y2 = p.number("y2");
    const double slope = p.number("slope", 100);
    if (p.error()) return *p.error();
    // In this form the slope defaults to 100; the box form below uses 50.
    path = geom::arc_path({x1, y1}, {x2, y2}, slope, closed);
  } else {
    const double x = p.number("x"), y = p.number("y");
    const double lx = p.number("lengthX", 100), ly = p.number("lengthY", 100);
    const auto reference = p.index("reference");
    const std::string base = p.choice("baseAlong", {"x", "y"}, "x");
    const double slope = p.number("slope", 50);
    if (p.error()) return *p.error();
    // A missing `reference` counts as 0.
    if (reference && *reference > 8) return ctx.invalid("`reference` must be from 0 to 8");
    // Negative lengths are passed on as given; only zero is refused.
    if (lx == 0 || ly == 0) return ctx.invalid("`lengthX` and `lengthY` must not be 0");
    path = geom::arc_path_in_box(x, y, lx, ly, static_cast<int>(reference.value_or(0)), base == "y", slope, closed);
  }
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) {
    return path_node(d, path, fill ? look : without_fill(look));
  });
}

// A grid command: the box, "Fill" and the rotation around the grid's own settings, which `read`
// takes (in that order, so that the first bad parameter is the one reported). `make` gives the
// grid's paths and how many of them, at the end, draw the frame; the grid is grouped with the
// frame at the bottom, so that a filled frame does not hide the dividers.
template <class Spec, class Read, class Make>
Result<Json> add_grid(Context& ctx, const Json& j, Read read, Make make) {
  Params p(ctx, j);
  Spec g;
  read_box(p, g.x, g.y, g.width, g.height);
  read(p, g);
  const bool fill = p.flag("fill", false);
  g.rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  if (auto e = empty_box(ctx, g.width, g.height)) return *e;
  const std::pair<std::vector<doc::PathData>, std::size_t> made = make(g);
  const std::vector<doc::PathData>& paths = made.first;
  const std::size_t frame = made.second;
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr look) -> Result<doc::NodePtr> {
    // The grid's pieces keep their fills only when `fill` is true.
    if (!fill) look = without_fill(look);
    std::vector<doc::NodePtr> kids;
    // The frame paths are the last `frame` entries. For example, with 12 paths and a frame of 1,
    // path 11 becomes the first child and paths 0 to 10 follow it.
    const std::size_t first_frame = paths.size() - frame;
    auto add = [&](std::size_t i) -> std::optional<Error> {
      auto n = path_node(d, paths[i], look);
      if (!n) return n.error();
      kids.push_back(std::move(*n));
      return std::nullopt;
    };
    for (std::size_t i = first_frame; i < paths.size(); ++i)
      if (auto e = add(i)) return *e;
    for (std::size_t i = 0; i < first_frame; ++i)
      if (auto e = add(i)) return *e;
    return group_node(d, std::move(kids));
  });
}

Result<Json> shape_rectangular_grid(Context& ctx, const Json& j) {
  return add_grid<geom::RectGridSpec>(
      ctx, j,
      [](Params& p, geom::RectGridSpec& g) {
        // Zero rows or columns are allowed.
        g.rows = whole(p, "rows", 5, 0, 1000);
        g.columns = whole(p, "columns", 5, 0, 1000);
        g.row_skew = p.number_in("rowSkew", 0, -500, 500);
        g.column_skew = p.number_in("columnSkew", 0, -500, 500);
        g.frame = p.flag("frame", true);
      },
      [](const geom::RectGridSpec& g) { return std::pair(geom::rectangular_grid(g), std::size_t{g.frame ? 1u : 4u}); });
}

Result<Json> shape_polar_grid(Context& ctx, const Json& j) {
  return add_grid<geom::PolarGridSpec>(
      ctx, j,
      [](Params& p, geom::PolarGridSpec& g) {
        g.concentric = whole(p, "concentric", 5, 0, 1000);
        g.radial = whole(p, "radial", 5, 0, 1000);
        g.concentric_skew = p.number_in("concentricSkew", 0, -500, 500);
        g.radial_skew = p.number_in("radialSkew", 0, -500, 500);
        g.compound = p.flag("compound", false);
      },
      [](const geom::PolarGridSpec& g) { return std::pair(geom::polar_grid(g), std::size_t{1}); });
}

// White fading out from the centre: `stops` as (offset, opacity).
doc::Paint glow(Point c, double r, std::vector<std::pair<double, double>> stops) {
  doc::GradientPaint g = doc::default_gradient();
  g.gradient.kind = doc::GradientKind::Radial;
  // The default gradient's stops are dropped, so only the given stops remain.
  g.gradient.stops.clear();
  for (auto [offset, opacity] : stops)
    g.gradient.stops.push_back(doc::GradientStop{doc::Color::rgb(1, 1, 1), offset, opacity, 0.5, {}, {}, nullptr});
  g.geom.start = c;
  // The end point lies `r` to the right of the centre, which sets the radial extent to `r`.
  g.geom.end = {c.x + r, c.y};
  return doc::Paint{std::move(g), nullptr};
}

doc::AppearancePtr filled(doc::Paint paint) {
  // A fresh appearance with one fill layer and no stroke.
  auto a = std::make_shared<doc::Appearance>();
  doc::FillLayer f;
  f.paint = std::move(paint);
  a->items = {std::move(f)};
  return a;
}

Result<Json> shape_flare(Context& ctx, const Json& j) {
  Params p(ctx, j);
  geom::FlareSpec f;
  f.c = {p.number("cx"), p.number("cy")};
  f.diameter = p.number("diameter", 100);
  // Percentages are scaled to 0..1: opacity 50 becomes 0.5.
  const double opacity = p.number_in("opacity", 50, 0, 100) / 100;
  const double brightness = p.number_in("brightness", 30, 0, 100) / 100;
  f.growth = p.number_in("growth", 20, 0, 1000);
  const double fuzziness = p.number_in("fuzziness", 50, 0, 100) / 100;
  f.rays = whole(p, "rays", 15, 0, 1000);
  f.longest = p.number_in("longest", 300, 0, 1000);
  f.ray_fuzziness = p.number_in("rayFuzziness", 100, 0, 100);
  f.rotation = p.number("rotation", 0);
  const bool end_given = p.has("x2") || p.has("y2");
  const double x2 = end_given ? p.number("x2") : 0, y2 = end_given ? p.number("y2") : 0;
  const double length = p.number("pathLength", 300), direction = p.number("direction", 45);
  f.rings = whole(p, "rings", 10, 0, 1000);
  f.largest = p.number_in("largest", 50, 0, 1000);
  const auto seed = p.index("seed");
  if (p.error()) return *p.error();
  if (!(f.diameter > 0)) return ctx.invalid("`diameter` must be greater than 0");
  if (length < 0) return ctx.invalid("`pathLength` must not be negative");
  if (end_given) {
    f.end = {x2, y2};
  } else {
    // Counter-clockwise from 3 o'clock, y running down.
    const double a = direction * std::numbers::pi / 180;
    // For example, direction 45 with pathLength 300 from (0, 0) gives an end point of about
    // (212.1, -212.1).
    f.end = {f.c.x + length * std::cos(a), f.c.y - length * std::sin(a)};
  }
  // The new-art appearance is ignored; every piece gets a white fill of its own.
  return add_art(ctx, [&](doc::Document& d, doc::AppearancePtr) -> Result<doc::NodePtr> {
    // Without a seed each flare still comes out the same when the journal is run again.
    auto gid = d.allocate_id();
    if (!gid) return gid.error();
    const doc::NodeId group_id = *gid;
    f.seed = seed.value_or(group_id);
    // The group's pieces, some with an opacity of their own.
    std::vector<doc::NodePtr> kids;
    auto piece = [&](const doc::PathData& path, doc::AppearancePtr look,
                     std::optional<double> alpha) -> std::optional<Error> {
      auto made = path_node(d, path, std::move(look));
      if (!made) return made.error();
      if (!alpha) {
        kids.push_back(std::move(*made));
        return std::nullopt;
      }
      // Copies the node that path_node made and puts the opacity on the copy.
      auto n = std::make_shared<doc::Node>(**made);
      n->opacity = static_cast<float>(*alpha);
      kids.push_back(std::move(n));
      return std::nullopt;
    };
    const geom::Flare fl = geom::flare(f);
    const double radius = f.diameter / 2;
    // For example, diameter 100, longest 300 and growth 20 give 50 + 50 × 3 × 0.2 = 80.
    const double halo_r = radius + radius * f.longest / 100 * f.growth / 100;
    // The halo is added first, at the bottom, with no opacity of its own. For example, brightness
    // 0.3 and fuzziness 0.5 give stops (0, 0.3), (0.5, 0.3) and (1, 0).
    if (auto e = piece(fl.halo, filled(glow(f.c, halo_r, {{0, brightness}, {1 - fuzziness, brightness}, {1, 0}})),
                       std::nullopt))
      return *e;
    const doc::AppearancePtr white = filled(doc::solid_paint(doc::Color::rgb(1, 1, 1)));
    for (const auto& ring : fl.rings)
      if (auto e = piece(ring, white, opacity * 0.4)) return *e;
    // No rays node is added when the ray path has no subpaths.
    if (!fl.rays.subpaths.empty())
      if (auto e = piece(fl.rays, white, opacity)) return *e;
    // The centre glow goes on top: fully opaque at the centre, fading to nothing at `radius`, with
    // the flare's opacity on the node.
    if (auto e = piece(fl.centre, filled(glow(f.c, radius, {{0, 1}, {1, 0}})), opacity)) return *e;
    auto g = std::make_shared<doc::Node>();
    g->id = group_id;
    g->type = doc::NodeType::Group;
    g->children = doc::Children(std::move(kids));
    return doc::NodePtr(std::move(g));
  });
}

}  // namespace

// Each command name is tied to the handler that builds its shape.
void register_shape_shape() {
  register_command("shape.rectangle", {shape_rectangle});
  register_command("shape.ellipse", {shape_ellipse});
  register_command("shape.polygon", {shape_polygon});
  register_command("shape.star", {shape_star});
  register_command("shape.flare", {shape_flare});
  register_command("shape.line", {shape_line});
  register_command("shape.spiral", {shape_spiral});
  register_command("shape.arc", {shape_arc});
  register_command("shape.rectangularGrid", {shape_rectangular_grid});
  register_command("shape.polarGrid", {shape_polar_grid});
}

}  // namespace pellix::engine
