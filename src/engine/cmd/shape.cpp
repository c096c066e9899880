// shape.rectangle (the other shapes follow with the shape tools)
#include <cmath>
#include <numbers>

#include "engine/cmd/new_art.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/live_outline.h"

namespace pellix::engine {
namespace {

Result<Json> shape_rectangle(Context& ctx, const Json& j) {
  Params p(ctx, j);
  double x = p.number("x"), y = p.number("y");
  double w = p.number("width"), h = p.number("height");
  double radius = p.number("radius", 0);
  double rotation = p.number("rotation", 0);
  if (p.error()) return *p.error();
  // Checked before the box is normalised; width and height may be negative, the radius may not.
  if (radius < 0) return ctx.invalid("`radius` must not be negative");
  // A box given from its other corner (negative size) is the same box.
  if (w < 0) x += w, w = -w;
  // Example: y = 10 with height = -4 becomes y = 6 with height = 4.
  if (h < 0) y += h, h = -h;
  // Tested after normalising, so a size of -0 is rejected too.
  if (w == 0 || h == 0) return ctx.invalid("`width` and `height` must not be 0");

  // Degrees in, radians for the trigonometry; the affine's translation is the box centre (x + w/2,
  // y + h/2).
  const double a = rotation * std::numbers::pi / 180.0;
  // Counter-clockwise on screen with y running down.
  const doc::Affine xf{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), x + w / 2, y + h / 2};

  OpenDocument& rec = ctx.doc();
  // Edits go into a copy of the document, which becomes current only through ctx.commit.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  auto node = std::make_shared<doc::Node>();
  node->id = d->allocate_id();
  node->type = doc::NodeType::Path;
  auto live = std::make_shared<doc::LiveShape>();
  live->shape = doc::LiveShape::Shape::Rectangle;
  live->w = w;
  live->h = h;
  // All four corners get the same radius and the round kind.
  live->radii.assign(4, radius);
  live->kinds.assign(4, doc::CornerKind::Round);
  live->xf = xf;
  // The stored path is generated from the live shape so that the two agree from the start.
  node->path = geom::live_outline(*live)->path;
  node->live = std::move(live);
  node->appearance = take_new_art_appearance(ctx.session);
  // The id is kept before the node is moved into the document.
  NodeId id = node->id;
  auto ins = d->insert(current_layer(rec), SIZE_MAX, std::move(node));
  if (!ins) return ins.error();
  ctx.commit(std::move(d));
  auto sel = std::make_shared<Selection>();
  sel->objects.push_back(id);
  // After the commit, the new rectangle becomes the whole selection.
  rec.selection = std::move(sel);
  return Json::object({{"id", id}});
}

}  // namespace

void register_shape_commands() { register_command("shape.rectangle", {shape_rectangle}); }

}  // namespace pellix::engine
