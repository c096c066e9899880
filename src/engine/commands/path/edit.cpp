// The single-anchor edits the canvas tools return: moving anchors, setting handles, bending segments.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/direct_pick.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_fields.h"
#include "engine/commands/object/node_transform.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/curve.h"
#include "geom/live_outline.h"

namespace pellix::engine {
namespace {

using doc::Anchor;
using doc::AnchorKind;
using doc::Node;
using doc::NodeId;
using doc::NodePtr;
using doc::Point;

std::string id_text(NodeId id) { return std::to_string(id); }

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
double norm(Point a) { return std::hypot(a.x, a.y); }

std::string counted(std::size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// An unlocked path that the edit may change.
Result<const Node*> editable_path(const doc::Document& d, NodeId id) {
  const Node* n = d.find(id);
  if (!n) return fail("no such object " + id_text(id));
  if (n->type != doc::NodeType::Path) return fail("object " + id_text(id) + " is not a path");
  if (locked_within(d, id)) return fail("object " + id_text(id) + " is locked");
  return n;
}

// The subpath an edit names (0 when not given).
Result<std::size_t> subpath_of(Params& p, const Node& n) {
  const std::size_t s = p.index("subpath").value_or(0);
  if (p.error()) return *p.error();
  if (s >= n.path.subpaths.size())
    return fail("subpath " + std::to_string(s) + " is out of range: object " + id_text(n.id) + " has " +
                counted(n.path.subpaths.size(), "subpath"));
  return s;
}

// A required index below `count`; `what` names it in messages ("anchor", "segment").
Result<std::size_t> index_below(Params& p, const char* key, const char* what, std::size_t count, std::size_t sub,
                                const Node& n) {
  auto i = p.index(key);
  if (!i && !p.error()) p.missing(key);
  if (p.error()) return *p.error();
  if (*i >= count)
    return fail(std::string(what) + " " + std::to_string(*i) + " is out of range: subpath " + std::to_string(sub) +
                " of object " + id_text(n.id) + " has " + counted(count, what));
  return static_cast<std::size_t>(*i);
}

// After anchors moved or handles changed: a recipe that can no longer describe the outline goes.
// A live line keeps following its two straight ends; every other live shape and a parametric
// shape become plain paths.
void forget_outdated_recipes(Node& n) {
  set_ext(n, "parametric", std::nullopt);
  if (!n.live) return;
  if (!n.live->raw)
    if (auto drawn = geom::live_outline(*n.live); drawn && drawn->path == n.path) return;
  if (n.live->shape == doc::LiveShape::Shape::Line && !n.live->raw && n.path.subpaths.size() == 1) {
    const auto& sp = n.path.subpaths[0];
    const bool straight = !sp.closed && sp.anchors.size() == 2 &&
                          std::all_of(sp.anchors.begin(), sp.anchors.end(),
                                      [](const Anchor& a) { return a.in == a.p && a.out == a.p; });
    if (straight) {
      auto line = std::make_shared<doc::LiveShape>(*n.live);
      line->a = sp.anchors[0].p;
      line->b = sp.anchors[1].p;
      n.live = std::move(line);
      return;
    }
  }
  n.live = nullptr;
}

void move_anchor(Anchor& a, Point d) {
  a.p = add(a.p, d);
  a.in = add(a.in, d);
  a.out = add(a.out, d);
}

// Puts the edited copy in place and commits; an edit that changed nothing leaves the document
// alone, so that it makes no undo step.
Result<Json> finish(Context& ctx, const Node& before, std::shared_ptr<Node> after) {
  if (after->path == before.path) return Json::object({{"id", before.id}});
  forget_outdated_recipes(*after);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  if (auto st = d->replace(before.id, std::move(after)); !st) return st.error();
  ctx.commit(std::move(d));
  return Json::object({{"id", before.id}});
}

// ---- path.moveAnchor ----

Result<Json> move_anchor_cmd(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  const bool to = p.has("x") || p.has("y"), by = p.has("dx") || p.has("dy");
  if (p.error()) return *p.error();
  if (to == by) return ctx.invalid("give `x` and `y` to move the anchor to, or `dx` and `dy` to move it by");
  auto n = editable_path(*ctx.doc().doc, *id);
  if (!n) return n.error();
  auto sub = subpath_of(p, **n);
  if (!sub) return sub.error();
  auto at = index_below(p, "anchor", "anchor", (*n)->path.subpaths[*sub].anchors.size(), *sub, **n);
  if (!at) return at.error();
  const Anchor& a = (*n)->path.subpaths[*sub].anchors[*at];
  Point d;
  if (to) d = {p.number("x", a.p.x) - a.p.x, p.number("y", a.p.y) - a.p.y};
  else d = {p.number("dx", 0), p.number("dy", 0)};
  if (p.error()) return *p.error();
  auto out = std::make_shared<Node>(**n);
  move_anchor(out->path.subpaths[*sub].anchors[*at], d);
  return finish(ctx, **n, std::move(out));
}

// ---- path.moveAnchors ----

// The paths of a selected group or compound path move whole; locked ones stay.
void gather_whole(const doc::Document& d, const Node& n, std::vector<const Node*>& out) {
  if (n.locked) return;
  if (n.type == doc::NodeType::Path) out.push_back(&n);
  if (n.type == doc::NodeType::Group || n.type == doc::NodeType::Compound)
    for (const NodePtr& c : n.children) gather_whole(d, *c, out);
}

Result<Json> move_anchors_cmd(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Point delta{p.number("dx"), p.number("dy")};
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const Selection& sel = *rec.selection;
  auto d = std::make_shared<doc::Document>(*rec.doc);

  struct Move {
    const Node* path;
    std::vector<doc::PathPoint> anchors;
  };
  std::vector<Move> moves;
  auto add_move = [&](const Node* n, std::vector<doc::PathPoint> anchors) {
    if (anchors.empty()) return;
    if (std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return m.path->id == n->id; })) return;
    moves.push_back({n, std::move(anchors)});
  };
  for (NodeId id : sel.objects) {
    const Node* n = rec.doc->find(id);
    if (!n) continue;
    if (n->type == doc::NodeType::Path) {
      add_move(n, doc::moved_anchors(sel.direct, sel.objects, *n));
    } else {
      std::vector<const Node*> inside;
      gather_whole(*rec.doc, *n, inside);
      for (const Node* path : inside) add_move(path, doc::all_anchors(path->path));
    }
  }
  if (moves.empty()) return fail("no anchors selected");
  for (const Move& m : moves)
    if (locked_within(*rec.doc, m.path->id)) return fail("object " + id_text(m.path->id) + " is locked");
  if (delta.x == 0 && delta.y == 0) return Json::object({{"ids", Json::array()}});

  std::vector<NodeId> ids;
  for (const Move& m : moves) {
    NodePtr moved;
    if (m.anchors.size() == doc::all_anchors(m.path->path).size()) {
      // Every anchor moves: the whole path moves, and its shape recipes and paint go with it.
      moved = transform_node(d->find_ptr(m.path->id), translation(delta.x, delta.y), {});
    } else {
      auto out = std::make_shared<Node>(*m.path);
      for (const doc::PathPoint& pp : m.anchors) move_anchor(out->path.subpaths[pp[0]].anchors[pp[1]], delta);
      forget_outdated_recipes(*out);
      moved = std::move(out);
    }
    if (auto st = d->replace(m.path->id, std::move(moved)); !st) return st.error();
    ids.push_back(m.path->id);
  }
  ctx.commit(std::move(d));
  return Json::object({{"ids", ids}});
}

// ---- path.setHandle ----

// A smooth anchor's other handle turns to lie opposite `moved`, keeping its own length.
void turn_opposite(const Point& anchor, const Point& moved, Point& other) {
  const Point v = sub(moved, anchor);
  const double lv = norm(v), lo = norm(sub(other, anchor));
  if (lv <= geom::kRetracted || lo <= geom::kRetracted) return;
  other = sub(anchor, mul(v, lo / lv));
}

Result<Json> set_handle_cmd(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  if (!p.has("which") && !p.error()) p.missing("which");
  const std::string which = p.choice("which", {"in", "out"}, "in");
  const Point h{p.number("x"), p.number("y")};
  const bool independent = p.flag("independent", false);
  if (p.error()) return *p.error();
  auto n = editable_path(*ctx.doc().doc, *id);
  if (!n) return n.error();
  auto sub_i = subpath_of(p, **n);
  if (!sub_i) return sub_i.error();
  auto at = index_below(p, "anchor", "anchor", (*n)->path.subpaths[*sub_i].anchors.size(), *sub_i, **n);
  if (!at) return at.error();
  auto out = std::make_shared<Node>(**n);
  Anchor& a = out->path.subpaths[*sub_i].anchors[*at];
  Point& mine = which == "in" ? a.in : a.out;
  Point& other = which == "in" ? a.out : a.in;
  mine = h;
  if (independent) a.kind = AnchorKind::Corner;
  else if (a.kind == AnchorKind::Smooth) turn_opposite(a.p, mine, other);
  if (out->path == (*n)->path && a.kind == (*n)->path.subpaths[*sub_i].anchors[*at].kind)
    return Json::object({{"id", *id}});
  forget_outdated_recipes(*out);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  if (auto st = d->replace(*id, std::move(out)); !st) return st.error();
  ctx.commit(std::move(d));
  return Json::object({{"id", *id}});
}

// ---- path.reshapeSegment ----

// Bends the segment so that its point at t moves by `d`: both handles move along `d`, each by a
// weight growing towards its own end, the weights chosen so that the curve point moves exactly by
// `d` (at t = 0.5 both move by 4/3 d). At t = 0 or 1 the point is an anchor, which moves itself.
Result<Json> reshape_segment_cmd(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  if (!p.has("t") && !p.error()) p.missing("t");
  const double t = p.number_in("t", 0, 0, 1);
  Point delta{p.number("dx"), p.number("dy")};
  const bool perpendicular = p.flag("perpendicular", false);
  if (p.error()) return *p.error();
  auto n = editable_path(*ctx.doc().doc, *id);
  if (!n) return n.error();
  auto sub_i = subpath_of(p, **n);
  if (!sub_i) return sub_i.error();
  const doc::SubPath& sp = (*n)->path.subpaths[*sub_i];
  auto seg = index_below(p, "segment", "segment", geom::segment_count(sp), *sub_i, **n);
  if (!seg) return seg.error();

  auto out = std::make_shared<Node>(**n);
  auto& anchors = out->path.subpaths[*sub_i].anchors;
  Anchor& a0 = anchors[*seg];
  Anchor& a1 = anchors[(*seg + 1) % anchors.size()];
  if (perpendicular) {
    // Only the part across the chord counts.
    const Point chord = sub(a1.p, a0.p);
    if (const double l = norm(chord); l > geom::kRetracted) {
      const Point u = mul(chord, 1 / l);
      const double along = delta.x * u.x + delta.y * u.y;
      delta = sub(delta, mul(u, along));
    }
  }
  if (t <= 0 || t >= 1) {
    move_anchor(t <= 0 ? a0 : a1, delta);
    return finish(ctx, **n, std::move(out));
  }
  const geom::Cubic c = geom::segment(sp, *seg);
  const Point target = add(geom::eval(c, t), delta);
  if (c.straight) {
    // A straight segment gets handles at its thirds, which draw the same line, before it bends.
    a0.out = add(a0.p, mul(sub(a1.p, a0.p), 1.0 / 3));
    a1.in = add(a0.p, mul(sub(a1.p, a0.p), 2.0 / 3));
  }
  // The thirds run along the line evenly, so the point at t may have slid along it: aim at where
  // the point at t was, moved.
  const Point need = sub(target, geom::eval(geom::segment(out->path.subpaths[*sub_i], *seg), t));
  const double s = 1 - t;
  const double k = 1 / (3 * s * t * (s * s + t * t));
  a0.out = add(a0.out, mul(need, k * s));
  a1.in = add(a1.in, mul(need, k * t));
  // Smooth ends stay smooth: the handles on the far side of each turn with them.
  if (a0.kind == AnchorKind::Smooth) turn_opposite(a0.p, a0.out, a0.in);
  if (a1.kind == AnchorKind::Smooth) turn_opposite(a1.p, a1.in, a1.out);
  return finish(ctx, **n, std::move(out));
}

}  // namespace

void register_path_edit() {
  register_command("path.moveAnchor", {move_anchor_cmd});
  register_command("path.moveAnchors", {move_anchors_cmd});
  register_command("path.setHandle", {set_handle_cmd});
  register_command("path.reshapeSegment", {reshape_segment_cmd});
}

}  // namespace pellix::engine
