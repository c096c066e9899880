// shape.rectangle (the other shapes follow with the shape tools)
#include <cmath>
#include <numbers>

#include "engine/cmd/new_art.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::Point;

// Handle length of a quarter circle drawn with one cubic, as a fraction of the radius.
constexpr double kKappa = 0.5522847498307936;

// The outline in the shape's own space (centred on the origin), clockwise on screen from the
// top-left corner.
doc::PathData rectangle_outline(double w, double h, double radius, const doc::Affine& xf) {
  const double l = -w / 2, t = -h / 2, r = w / 2, b = h / 2;
  const double rad = std::min(radius, std::min(w, h) / 2);
  doc::SubPath sp;
  sp.closed = true;
  auto put = [&](Point p, Point in, Point out, AnchorKind k) {
    sp.anchors.push_back({xf.apply(p), xf.apply(in), xf.apply(out), k});
  };
  if (rad <= 0) {
    for (Point p : {Point{l, t}, Point{r, t}, Point{r, b}, Point{l, b}}) put(p, p, p, AnchorKind::Corner);
  } else {
    const double k = kKappa * rad;
    const auto S = AnchorKind::Smooth;
    put({l + rad, t}, {l + rad - k, t}, {l + rad, t}, S);
    put({r - rad, t}, {r - rad, t}, {r - rad + k, t}, S);
    put({r, t + rad}, {r, t + rad - k}, {r, t + rad}, S);
    put({r, b - rad}, {r, b - rad}, {r, b - rad + k}, S);
    put({r - rad, b}, {r - rad + k, b}, {r - rad, b}, S);
    put({l + rad, b}, {l + rad, b}, {l + rad - k, b}, S);
    put({l, b - rad}, {l, b - rad + k}, {l, b - rad}, S);
    put({l, t + rad}, {l, t + rad}, {l, t + rad - k}, S);
  }
  doc::PathData path;
  path.subpaths.push_back(std::move(sp));
  return path;
}

Result<Json> shape_rectangle(Context& ctx, const Json& j) {
  Params p(ctx, j);
  double x = p.number("x"), y = p.number("y");
  double w = p.number("width"), h = p.number("height");
  double radius = p.number("radius", 0);
  double rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  if (radius < 0) return ctx.invalid("`radius` must not be negative");
  // A box given from its other corner (negative size) is the same box.
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  if (w == 0 || h == 0) return ctx.invalid("`width` and `height` must not be 0");

  const double a = rotation * std::numbers::pi / 180.0;
  // Counter-clockwise on screen with y running down.
  const doc::Affine xf{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), x + w / 2, y + h / 2};

  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  auto node = std::make_shared<doc::Node>();
  node->id = d->allocate_id();
  node->type = doc::NodeType::Path;
  node->path = rectangle_outline(w, h, radius, xf);
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Rectangle;
  live->w = w;
  live->h = h;
  live->radii.assign(4, radius);
  live->kinds.assign(4, doc::CornerKind::Round);
  live->xf = xf;
  node->live = std::move(live);
  node->appearance = take_new_art_appearance(ctx.session);
  NodeId id = node->id;
  auto ins = d->insert(current_layer(rec), SIZE_MAX, std::move(node));
  if (!ins) return ins.error();
  ctx.commit(std::move(d));
  auto sel = std::make_shared<Selection>();
  sel->objects.push_back(id);
  rec.selection = std::move(sel);
  return Json::object({{"id", id}});
}

}  // namespace

void register_shape_commands() { register_command("shape.rectangle", {shape_rectangle}); }

}  // namespace pellix::engine
