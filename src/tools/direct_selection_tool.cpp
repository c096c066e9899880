// The Direct Selection tool: picks and drags the anchors, direction handles and segments of paths.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/direct_pick.h"
#include "geom/curve.h"
#include "geom/hit.h"
#include "tools/selection_tools.h"
#include "tools/snap.h"

namespace pellix::tools {
namespace {

using namespace selection_detail;
using doc::Node;
using doc::NodeId;
using doc::NodeType;
using doc::PathData;
using doc::PathPoint;
using Ids = std::vector<NodeId>;

bool has(const std::vector<NodeId>& ids, NodeId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
bool has(const std::vector<PathPoint>& pts, PathPoint p) { return std::find(pts.begin(), pts.end(), p) != pts.end(); }

Json point_list(const std::vector<PathPoint>& pts) {
  Json out = Json::array();
  for (const PathPoint& p : pts) out.push_back(Json::array({p[0], p[1]}));
  return out;
}
Json one_point(std::uint32_t subpath, std::uint32_t index) { return point_list({PathPoint{subpath, index}}); }

const doc::Anchor* anchor_at(const PathData& path, std::uint32_t s, std::uint32_t k) {
  if (s >= path.subpaths.size() || k >= path.subpaths[s].anchors.size()) return nullptr;
  return &path.subpaths[s].anchors[k];
}

// A direction handle: of anchor (subpath, anchor), its `in` or `out` one.
struct HandleRef {
  std::uint32_t subpath = 0, anchor = 0;
  bool out = false;
  friend auto operator<=>(const HandleRef&, const HandleRef&) = default;
};

Point handle_pos(const PathData& path, const HandleRef& h) {
  const doc::Anchor& a = path.subpaths[h.subpath].anchors[h.anchor];
  return h.out ? a.out : a.in;
}

// The handles shown on a path: both of every picked anchor and the facing ones of its neighbours,
// leaving out those drawn back into their anchors.
std::vector<HandleRef> shown_handles(const PathData& path, const std::vector<PathPoint>& picked) {
  std::set<HandleRef> out;
  for (const PathPoint& pp : picked) {
    if (pp[0] >= path.subpaths.size()) continue;
    const doc::SubPath& sp = path.subpaths[pp[0]];
    const std::uint32_t n = static_cast<std::uint32_t>(sp.anchors.size()), k = pp[1];
    if (k >= n) continue;
    out.insert({pp[0], k, false});
    out.insert({pp[0], k, true});
    if (k > 0 || sp.closed) out.insert({pp[0], (k + n - 1) % n, true});
    if (k + 1 < n || sp.closed) out.insert({pp[0], (k + 1) % n, false});
  }
  std::vector<HandleRef> shown;
  for (const HandleRef& h : out) {
    const doc::Anchor& a = path.subpaths[h.subpath].anchors[h.anchor];
    if (dist(h.out ? a.out : a.in, a.p) > geom::kRetracted) shown.push_back(h);
  }
  return shown;
}

// The path as it will be once its anchors move by d.
void move_anchors(PathData& path, const std::vector<PathPoint>& pts, Point d) {
  for (const PathPoint& pp : pts) {
    if (pp[0] >= path.subpaths.size() || pp[1] >= path.subpaths[pp[0]].anchors.size()) continue;
    doc::Anchor& a = path.subpaths[pp[0]].anchors[pp[1]];
    a.p = add(a.p, d), a.in = add(a.in, d), a.out = add(a.out, d);
  }
}

// One handle put at `pos`: a smooth anchor's other handle turns to stay opposite (keeping its
// length), unless the handle moves on its own, which makes the anchor a corner.
void set_handle(doc::Anchor& a, bool out, Point pos, bool independent) {
  (out ? a.out : a.in) = pos;
  if (independent) {
    a.kind = doc::AnchorKind::Corner;
    return;
  }
  if (a.kind != doc::AnchorKind::Smooth) return;
  Point& other = out ? a.in : a.out;
  const Point dir = unit(sub(a.p, pos));
  if (dir.x != 0 || dir.y != 0) other = add(a.p, mul(dir, dist(other, a.p)));
}

// The segment bent so that its point at t moves by d: both of its handles move by d / (3t(1 − t)),
// which carries the point at t exactly; with `perpendicular` only the part of d across the curve.
void reshape(doc::SubPath& sp, std::size_t seg, double t, Point d, bool perpendicular) {
  const std::size_t n = sp.anchors.size();
  if (seg >= geom::segment_count(sp)) return;
  if (perpendicular) {
    const Point tangent = unit(geom::derivative(geom::segment(sp, seg), t));
    const Point normal{-tangent.y, tangent.x};
    if (normal.x != 0 || normal.y != 0) d = mul(normal, dot(d, normal));
  }
  t = std::clamp(t, 0.05, 0.95);
  const Point step = mul(d, 1 / (3 * t * (1 - t)));
  sp.anchors[seg].out = add(sp.anchors[seg].out, step);
  sp.anchors[(seg + 1) % n].in = add(sp.anchors[(seg + 1) % n].in, step);
}

class DirectSelectionTool final : public GestureTool {
 public:
  std::string_view id() const override { return "directSelection"; }
  void hover(const ToolContext& ctx, Point p) override { hover_ = phase() == Phase::idle ? target_at(ctx, p) : Target{}; }
  std::string cursor() const override;
  void overlay(const ToolContext& ctx, Overlay& ov) const override;

 private:
  enum class On : std::uint8_t { nothing, anchor, handle, segment, interior };

  struct Target {
    On on = On::nothing;
    NodeId id = 0;                          // the path (interior: whatever art is there)
    std::uint32_t subpath = 0, index = 0;   // the anchor, the handle's anchor, or the segment
    bool out = false;                       // handle: which one
    double t = 0;                           // segment: where it was grabbed
    Point at;                               // the anchor, the handle, or the point grabbed
  };

  struct Gesture {
    Target at;
    bool marquee = false;          // a drag from nothing: picks the anchors it encloses
    std::vector<ToolCommand> pre;  // selection changes made before the drag's command
    // Anchors being moved, per path (anchor and interior drags).
    std::vector<std::pair<NodeId, std::vector<PathPoint>>> moving;
    bool whole = false;  // interior drag of art that is not a path: moved as an object
    Point delta;         // anchors, interior, segment
    Point handle;        // handle: where it goes
    Snapped snap;
  };

  Target target_at(const ToolContext& ctx, Point q) const;
  void begin(const ToolContext& ctx) override { g_.at = target_at(ctx, press()); }
  void start(const ToolContext& ctx) override;
  void update(const ToolContext& ctx) override;
  ToolResult finish(const ToolContext& ctx) override;
  ToolResult click(const ToolContext& ctx) override;
  void reset() override { g_ = {}; }
  // Dragging an anchor, handle, segment or the art, not a marquee.
  bool editing() const { return phase() == Phase::dragging && !g_.marquee; }
  Ids moving_ids() const {
    Ids ids;
    for (const auto& [id, pts] : g_.moving) ids.push_back(id);
    return ids;
  }

  Gesture g_;
  Target hover_;
};

DirectSelectionTool::Target DirectSelectionTool::target_at(const ToolContext& ctx, Point q) const {
  Target t;
  if (!ctx.doc || !finite(q)) return t;
  const engine::Selection& sel = selection_of(ctx);
  double best = ctx.doc_length(anchor_hit_radius_px(ctx.selection_tolerance, ctx.anchor_size));
  // The nearest anchor or handle wins; an anchor beats a handle at the same spot.
  for (const Node* path : selected_paths(ctx))
    for (const HandleRef& h : shown_handles(path->path, doc::picked_anchors(sel.direct, sel.objects, *path))) {
      const Point at = handle_pos(path->path, h);
      if (const double d = dist(at, q); d <= best) {
        best = d;
        t = {On::handle, path->id, h.subpath, h.anchor, h.out, 0, at};
      }
    }
  for_each_path(ctx, [&](const Node& n) {
    for (std::uint32_t s = 0; s < n.path.subpaths.size(); ++s) {
      const auto& anchors = n.path.subpaths[s].anchors;
      for (std::uint32_t k = 0; k < anchors.size(); ++k)
        if (const double d = dist(anchors[k].p, q); d < best || (d == best && t.on != On::anchor)) {
          best = d;
          t = {On::anchor, n.id, s, k, false, 0, anchors[k].p};
        }
    }
    return true;
  });
  if (t.on != On::nothing) return t;
  // Segments: the nearest within reach, the front one on a tie, within the canvas's budget.
  double reach = ctx.doc_length(kSegmentHitPx);
  std::size_t budget = geom::kHitBudget;
  for_each_path(ctx, [&](const Node& n) {
    for (std::uint32_t s = 0; s < n.path.subpaths.size(); ++s) {
      const doc::SubPath& sp = n.path.subpaths[s];
      const std::size_t count = geom::segment_count(sp);
      for (std::size_t i = 0; i < count; ++i) {
        if (budget == 0) return false;
        --budget;
        const geom::Cubic c = geom::segment(sp, i);
        const bool first = t.on == On::nothing;
        const double bound = geom::distance_lower_bound(c, q);
        if (bound > reach || (bound == reach && !first)) continue;
        const geom::SegmentHit h = geom::nearest_on_segment(c, q, geom::kInteractiveAccuracy);
        if (h.distance < reach || (h.distance == reach && first)) {
          reach = h.distance;
          t = {On::segment, n.id, s, static_cast<std::uint32_t>(i), false, h.t, h.point};
        }
      }
    }
    return true;
  });
  if (t.on != On::nothing) return t;
  auto hits = objects_at(ctx, q, false);
  if (!hits.empty()) t = {On::interior, hits.front().leaf(), 0, 0, false, 0, q};
  return t;
}

void DirectSelectionTool::start(const ToolContext& ctx) {
  const engine::Selection& sel = selection_of(ctx);
  const doc::Document& d = *ctx.doc;
  const Target& t = g_.at;
  // What path.moveAnchors moves: the picked anchors of the selected paths.
  auto selection_moves = [&] {
    for (NodeId id : sel.objects)
      if (const Node* n = d.find(id); n && n->type == NodeType::Path)
        if (auto pts = doc::moved_anchors(sel.direct, sel.objects, *n); !pts.empty()) g_.moving.emplace_back(id, std::move(pts));
  };
  switch (t.on) {
    case On::anchor: {
      const Node* n = d.find(t.id);
      const PathPoint pp{t.subpath, t.index};
      if (n && has(doc::moved_anchors(sel.direct, sel.objects, *n), pp)) {
        selection_moves();
        break;
      }
      // An anchor not yet picked is picked first (added with Shift), then moves.
      g_.pre.push_back({"select.anchorsMany",
                        {{"items", Json::array({{{"id", t.id}, {"anchors", one_point(t.subpath, t.index)}}})},
                         {"mode", mods().shift ? "add" : "set"}}});
      if (mods().shift) selection_moves();
      auto it = std::find_if(g_.moving.begin(), g_.moving.end(), [&](const auto& m) { return m.first == t.id; });
      if (it == g_.moving.end()) g_.moving.emplace_back(t.id, std::vector<PathPoint>{pp});
      else if (!has(it->second, pp)) it->second.push_back(pp);
      break;
    }
    case On::handle:
      g_.handle = t.at;
      break;
    case On::segment:
      if (!has(sel.objects, t.id))
        g_.pre.push_back({"select.segments", {{"id", t.id}, {"segments", one_point(t.subpath, t.index)}, {"mode", "set"}}});
      break;
    case On::interior: {
      const Node* n = d.find(t.id);
      const bool selected = has(sel.objects, t.id);
      if (!selected) g_.pre.push_back({"select.set", {{"ids", Ids{t.id}}}});
      if (n && n->type == NodeType::Path) {
        if (selected) selection_moves();
        else g_.moving.emplace_back(t.id, doc::all_anchors(n->path));
      } else {
        g_.whole = true;
        g_.moving.emplace_back(t.id, std::vector<PathPoint>{});
      }
      break;
    }
    case On::nothing:
      g_.marquee = true;
      break;
  }
}

void DirectSelectionTool::update(const ToolContext& ctx) {
  const Point delta = sub(now(), press());
  const Target& t = g_.at;
  switch (t.on) {
    case On::anchor:
    case On::interior: {
      // The grabbed point snaps (the paths being moved left out) and Shift keeps it on the
      // constrain angle's 45° steps.
      const Point ref = t.on == On::anchor ? t.at : press();
      g_.snap = snap_point(ctx, add(ref, delta), moving_ids(), ref, cur().shift ? Constraint::angular : Constraint::none);
      g_.delta = sub(g_.snap.p, ref);
      break;
    }
    case On::handle: {
      const Node* n = ctx.doc->find(t.id);
      const doc::Anchor* a = n ? anchor_at(n->path, t.subpath, t.index) : nullptr;
      const Point origin = a ? a->p : t.at;
      g_.snap = snap_point(ctx, add(t.at, delta), {t.id}, origin, cur().shift ? Constraint::angular : Constraint::none);
      g_.handle = g_.snap.p;
      break;
    }
    case On::segment:
      g_.delta = delta;
      break;
    case On::nothing:
      break;
  }
}

ToolResult DirectSelectionTool::finish(const ToolContext& ctx) {
  ToolResult r;
  const Target& t = g_.at;
  if (g_.marquee) {
    if (marquee_is_click(ctx)) return click_on_nothing(mods().shift);
    const geom::Rect box = marquee();
    // Every anchor inside, path by path; with mode set the paths with none inside leave.
    Json items = Json::array();
    for_each_path(ctx, [&](const Node& n) {
      std::vector<PathPoint> inside;
      for (std::uint32_t s = 0; s < n.path.subpaths.size(); ++s) {
        const auto& anchors = n.path.subpaths[s].anchors;
        for (std::uint32_t k = 0; k < anchors.size(); ++k) {
          const Point p = anchors[k].p;
          if (p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1) inside.push_back({s, k});
        }
      }
      if (!inside.empty()) items.push_back({{"id", n.id}, {"anchors", point_list(inside)}});
      return true;
    });
    // Bottom to top, as the paths lie in the document.
    std::reverse(items.begin(), items.end());
    if (items.empty()) {
      if (!cur().shift) r.commands.push_back({"select.none", Json::object()});
    } else {
      r.commands.push_back({"select.anchorsMany", {{"items", items}, {"mode", cur().shift ? "toggle" : "set"}}});
    }
    return r;
  }
  r.commands = g_.pre;
  const bool moved = g_.delta.x != 0 || g_.delta.y != 0;
  switch (t.on) {
    case On::anchor:
    case On::interior:
      if (!moved) break;
      if (g_.whole)
        r.commands.push_back({"object.transform", transform_params({1, 0, 0, 1, g_.delta.x, g_.delta.y}, false)});
      else
        r.commands.push_back({"path.moveAnchors", {{"dx", g_.delta.x}, {"dy", g_.delta.y}}});
      break;
    case On::handle:
      r.commands.push_back({"path.setHandle",
                            {{"id", t.id},
                             {"subpath", t.subpath},
                             {"anchor", t.index},
                             {"which", t.out ? "out" : "in"},
                             {"x", g_.handle.x},
                             {"y", g_.handle.y},
                             {"independent", cur().alt}}});
      break;
    case On::segment:
      if (!moved) break;
      r.commands.push_back({"path.reshapeSegment",
                            {{"id", t.id},
                             {"subpath", t.subpath},
                             {"segment", t.index},
                             {"t", t.t},
                             {"dx", g_.delta.x},
                             {"dy", g_.delta.y},
                             {"perpendicular", cur().shift}}});
      break;
    case On::nothing:
      break;
  }
  return r;
}

ToolResult DirectSelectionTool::click(const ToolContext&) {
  ToolResult r;
  const Target& t = g_.at;
  const bool shift = mods().shift;
  switch (t.on) {
    case On::anchor:
      r.commands.push_back({"select.anchorsMany",
                            {{"items", Json::array({{{"id", t.id}, {"anchors", one_point(t.subpath, t.index)}}})},
                             {"mode", shift ? "toggle" : "set"}}});
      break;
    case On::segment:
      r.commands.push_back(
          {"select.segments", {{"id", t.id}, {"segments", one_point(t.subpath, t.index)}, {"mode", shift ? "toggle" : "set"}}});
      break;
    case On::interior:
      r.commands.push_back({shift ? "select.toggle" : "select.set", {{"ids", Ids{t.id}}}});
      break;
    case On::handle:
      break;
    case On::nothing:
      return click_on_nothing(shift);
  }
  return r;
}

std::string DirectSelectionTool::cursor() const {
  const Target& t = phase() == Phase::idle ? hover_ : g_.at;
  if (g_.marquee) return "default";
  switch (t.on) {
    case On::anchor: return "anchor";
    case On::handle: return "handle";
    case On::segment: return "segment";
    case On::interior: return editing() ? "move" : "default";
    case On::nothing: break;
  }
  return "default";
}

void DirectSelectionTool::overlay(const ToolContext& ctx, Overlay& ov) const {
  if (!ctx.doc) return;
  const doc::Document& d = *ctx.doc;
  const engine::Selection& sel = selection_of(ctx);
  using S = Overlay::Style;
  // The art under the pointer, with its anchors.
  if (phase() == Phase::idle && hover_.on != On::nothing)
    if (const Node* n = d.find(hover_.id); n && !has(sel.objects, n->id)) {
      outline_of(*n, {}, ov, S::highlight);
      if (ctx.highlight_anchors_on_hover && n->type == NodeType::Path)
        for (const auto& sp : n->path.subpaths)
          for (const auto& a : sp.anchors) ov.anchor(a.p, false, S::highlight);
    }
  // The selected paths: outlines, anchors (filled when picked) and the handles in reach.
  for (const Node* path : selected_paths(ctx)) {
    ov.path(path->path, S::selection);
    const std::vector<PathPoint> picked = doc::picked_anchors(sel.direct, sel.objects, *path);
    for (const HandleRef& h : shown_handles(path->path, picked))
      ov.handle(handle_pos(path->path, h), path->path.subpaths[h.subpath].anchors[h.anchor].p);
    for (std::uint32_t s = 0; s < path->path.subpaths.size(); ++s) {
      const auto& anchors = path->path.subpaths[s].anchors;
      for (std::uint32_t k = 0; k < anchors.size(); ++k) ov.anchor(anchors[k].p, has(picked, PathPoint{s, k}));
    }
  }
  if (g_.marquee) {
    const Point a = press(), b = now();
    ov.polygon({a, {b.x, a.y}, b, {a.x, b.y}}, S::marquee);
    return;
  }
  if (!editing()) return;
  // The drag's outcome, drawn from a local copy of the paths.
  const Target& t = g_.at;
  switch (t.on) {
    case On::anchor:
    case On::interior:
      for (const auto& [id, pts] : g_.moving)
        if (const Node* n = d.find(id)) {
          if (g_.whole) {
            outline_of(*n, {1, 0, 0, 1, g_.delta.x, g_.delta.y}, ov, S::preview);
            continue;
          }
          PathData p = n->path;
          move_anchors(p, pts, g_.delta);
          ov.path(p, S::preview);
        }
      break;
    case On::handle:
      if (const Node* n = d.find(t.id); n && anchor_at(n->path, t.subpath, t.index)) {
        PathData p = n->path;
        doc::Anchor& a = p.subpaths[t.subpath].anchors[t.index];
        set_handle(a, t.out, g_.handle, cur().alt);
        ov.path(p, S::preview);
        ov.handle(g_.handle, a.p, S::preview);
        const Point other = t.out ? a.in : a.out;
        if (dist(other, a.p) > geom::kRetracted) ov.handle(other, a.p, S::preview);
      }
      break;
    case On::segment:
      if (const Node* n = d.find(t.id); n && t.subpath < n->path.subpaths.size()) {
        PathData p = n->path;
        reshape(p.subpaths[t.subpath], t.index, t.t, g_.delta, cur().shift);
        ov.path(p, S::preview);
      }
      break;
    case On::nothing:
      break;
  }
  show_snap(g_.snap, ov);
}

}  // namespace

std::unique_ptr<Tool> make_direct_selection_tool() { return std::make_unique<DirectSelectionTool>(); }

}  // namespace pellix::tools
