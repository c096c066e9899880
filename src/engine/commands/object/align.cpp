// Align, Distribute and Distribute Spacing. Each command works on items laid out along the page
// axes: the outermost selected objects by their bounds, the selected ruler guides as lines of no
// size across one axis, or, when anchors are picked with Direct Selection, those anchors as
// points. It works out how far each item moves along each axis, then moves them all in one step
// (none when nothing moves).
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doc/direct_pick.h"
#include "engine/commands/artboard/record.h"
#include "engine/commands/guide/record.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_transform.h"
#include "engine/commands/object/preview_bounds.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/node_bounds.h"

namespace pellix::engine {
namespace {

using doc::NodeId;
using geom::Rect;

// Moves shorter than this are no moves.
constexpr double kStill = 1e-9;

enum Axis { X = 0, Y = 1 };
enum class Edge { Low, Mid, High };  // left or top, centre, right or bottom

struct Item {
  enum class Kind { Object, Guide, Anchor } kind = Kind::Object;
  NodeId id = 0;           // the object, or the path of an anchor
  std::size_t guide = 0;   // a guide's index
  doc::PathPoint anchor{};  // an anchor's (subpath, anchor)
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  bool on[2] = {true, true};  // whether it has a place along the axis: a vertical guide only along x
  double delta[2] = {0, 0};

  double line(Axis a, Edge e) const { return e == Edge::Low ? lo[a] : e == Edge::High ? hi[a] : (lo[a] + hi[a]) / 2; }
  double size(Axis a) const { return hi[a] - lo[a]; }
};

struct Span {
  double lo, hi;
  double at(Edge e) const { return e == Edge::Low ? lo : e == Edge::High ? hi : (lo + hi) / 2; }
};

// What the three commands read and gather before they work anything out.
struct Work {
  std::vector<Item> items;
  bool anchors = false;           // the items are direct-selected anchors
  std::optional<std::size_t> key;  // the key object or key guide among the items
  std::string to;                  // "selection", "artboard" or "key"
  std::optional<std::size_t> artboard;
  bool preview = false;  // measure preview bounds
  TransformOptions t;
};

bool pref(Context& ctx, const char* key) {
  const bool on = ctx.session.preferences.flag(key);
  ctx.env[key] = on;
  return on;
}

std::optional<std::string> selection_check(const Session& s) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (d->selection->objects.empty() && d->selection->guides.empty()) return "nothing selected";
  return std::nullopt;
}

std::optional<Edge> edge_of(const std::string& v) {
  if (v == "left" || v == "top") return Edge::Low;
  if (v == "center") return Edge::Mid;
  if (v == "right" || v == "bottom") return Edge::High;
  return std::nullopt;
}

// The picked anchors, with the end anchors of picked segments, of the paths in and under the
// selected objects; a path without picks of its own counts whole.
std::vector<Item> picked_anchor_items(const doc::Document& d, const Selection& sel) {
  std::map<NodeId, doc::DirectPick> picks;
  for (doc::DirectPick& p : doc::read_direct(sel.direct)) picks[p.id] = std::move(p);
  std::vector<Item> out;
  for (NodeId id : outermost_rows(d, sel.objects)) {
    const doc::NodePtr root = d.find_ptr(id);
    d.visit_subtree(root, [&](const doc::Node& n, const std::vector<NodeId>&) {
      if (n.type != doc::NodeType::Path) return;
      const auto& subs = n.path.subpaths;
      auto it = picks.find(n.id);
      const std::vector<doc::PathPoint> pts = it != picks.end() ? doc::moved_anchors(it->second, n.path) : doc::all_anchors(n.path);
      for (const doc::PathPoint& pt : pts) {
        if (pt[0] >= subs.size() || pt[1] >= subs[pt[0]].anchors.size()) continue;
        const doc::Point p = subs[pt[0]].anchors[pt[1]].p;
        Item it;
        it.kind = Item::Kind::Anchor;
        it.id = n.id;
        it.anchor = pt;
        it.lo[X] = it.hi[X] = p.x;
        it.lo[Y] = it.hi[Y] = p.y;
        out.push_back(it);
      }
    });
  }
  return out;
}

// The parameters the three commands share.
Work read_common(Context& ctx, Params& p) {
  Work w;
  const doc::Document& d = *ctx.doc().doc;
  w.to = p.choice("to", {"selection", "artboard", "key"}, "selection");
  if (p.has("artboard")) {
    if (d.artboards.empty()) p.set("`artboard`: the document has no artboards");
    else w.artboard = read_artboard_index(p, d, "artboard");
  }
  w.preview = read_preview_bounds(ctx, p);
  w.t.patterns = p.has("patterns") ? p.flag("patterns", false) : pref(ctx, "transformPatternTiles");
  return w;
}

// Gathers the items. `verb` names the command in messages ("aligning").
Status gather(Context& ctx, Work& w, const char* verb) {
  const OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  const Selection& sel = *rec.selection;
  if (!doc::read_direct(sel.direct).empty()) {
    w.anchors = true;
    w.items = picked_anchor_items(d, sel);
    return ok();
  }
  for (NodeId id : outermost_rows(d, sel.objects)) {
    if (is_layer(d, id)) continue;
    const doc::Node& n = *d.find(id);
    if (auto why = geom::bounds_unknown(n)) return fail(std::string(verb) + " is not built yet for these objects: " + *why);
    auto b = geom::object_bounds(d, n, w.preview);
    if (!b) {
      if (sel.key == id) return fail("the key object has no bounds to line up with");
      continue;  // draws nothing: nothing to place
    }
    Item it;
    it.id = id;
    it.lo[X] = b->x0, it.hi[X] = b->x1;
    it.lo[Y] = b->y0, it.hi[Y] = b->y1;
    if (sel.key == id) w.key = w.items.size();
    w.items.push_back(it);
  }
  const std::vector<Guide> guides = read_guides(d);
  for (std::uint64_t g : sel.guides) {
    if (g >= guides.size() || !guides[g].opaque.is_null()) continue;
    Item it;
    it.kind = Item::Kind::Guide;
    it.guide = static_cast<std::size_t>(g);
    const Axis a = guides[g].vertical ? X : Y;
    it.on[a == X ? Y : X] = false;
    it.lo[a] = it.hi[a] = guides[g].pos;
    if (sel.key_guide == g) w.key = w.items.size();
    w.items.push_back(it);
  }
  if (w.to == "key" && !w.key) return fail("there is no key object: set one with select.key");
  return ok();
}

// The joint extent of the items placed along the axis.
std::optional<Span> joint(const std::vector<Item>& items, Axis a) {
  std::optional<Span> s;
  for (const Item& it : items) {
    if (!it.on[a]) continue;
    if (!s) s = Span{it.lo[a], it.hi[a]};
    else s = Span{std::min(s->lo, it.lo[a]), std::max(s->hi, it.hi[a])};
  }
  return s;
}

// The artboard asked for, else the first one under the centre of the items, else the first.
Result<Rect> target_artboard(const doc::Document& d, const Work& w) {
  if (d.artboards.empty()) return fail("the document has no artboards");
  if (w.artboard) return artboard_rect(d.artboards[*w.artboard]);
  const std::optional<Span> sx = joint(w.items, X), sy = joint(w.items, Y);
  for (const doc::Artboard& a : d.artboards) {
    const Rect r = artboard_rect(a);
    const bool in_x = !sx || (r.x0 <= sx->at(Edge::Mid) && sx->at(Edge::Mid) <= r.x1);
    const bool in_y = !sy || (r.y0 <= sy->at(Edge::Mid) && sy->at(Edge::Mid) <= r.y1);
    if (in_x && in_y) return r;
  }
  return artboard_rect(d.artboards.front());
}

Span rect_span(const Rect& r, Axis a) { return a == X ? Span{r.x0, r.x1} : Span{r.y0, r.y1}; }

// The items placed along the axis (their indexes), in order of `line`; ties keep the stacking
// order.
std::vector<std::size_t> ordered(const Work& w, Axis a, Edge e) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < w.items.size(); ++i)
    if (w.items[i].on[a]) out.push_back(i);
  std::stable_sort(out.begin(), out.end(),
                   [&](std::size_t x, std::size_t y) { return w.items[x].line(a, e) < w.items[y].line(a, e); });
  return out;
}

bool key_along(const Work& w, Axis a) { return w.key && !w.items[*w.key].on[a]; }

// Moves the items by their deltas in one step: objects (with their pattern tiles as asked),
// guides along their axis, and anchors with their handles.
Result<Json> commit_moves(Context& ctx, const Work& w) {
  auto moves = [](const Item& it) { return std::abs(it.delta[X]) > kStill || std::abs(it.delta[Y]) > kStill; };
  if (std::none_of(w.items.begin(), w.items.end(), moves)) return Json::object();
  OpenDocument& rec = ctx.doc();
  auto d = std::make_shared<doc::Document>(*rec.doc);
  std::vector<Guide> guides;
  bool guides_moved = false;
  std::map<NodeId, std::vector<const Item*>> by_path;
  for (const Item& it : w.items) {
    if (!moves(it)) continue;
    switch (it.kind) {
      case Item::Kind::Object: {
        auto moved = transform_node(d->find_ptr(it.id), translation(it.delta[X], it.delta[Y]), w.t);
        if (auto st = d->replace(it.id, std::move(moved)); !st) return st.error();
        break;
      }
      case Item::Kind::Guide:
        if (!guides_moved) guides = read_guides(*d);
        guides_moved = true;
        guides[it.guide].pos += it.delta[guides[it.guide].vertical ? X : Y];
        break;
      case Item::Kind::Anchor:
        by_path[it.id].push_back(&it);
        break;
    }
  }
  if (guides_moved) write_guides(*d, guides);
  for (const auto& entry : by_path) {
    const NodeId id = entry.first;
    const std::vector<const Item*>& picked = entry.second;
    const doc::NodePtr src = d->find_ptr(id);
    std::size_t total = 0;
    for (const auto& sp : src->path.subpaths) total += sp.anchors.size();
    const bool together = picked.size() == total && std::all_of(picked.begin(), picked.end(), [&](const Item* it) {
                            return std::abs(it->delta[X] - picked[0]->delta[X]) <= kStill &&
                                   std::abs(it->delta[Y] - picked[0]->delta[Y]) <= kStill;
                          });
    doc::NodePtr out;
    if (together) {
      // The whole path moves as one: it stays what it was (a live shape keeps its recipe).
      out = transform_node(src, translation(picked[0]->delta[X], picked[0]->delta[Y]), w.t);
    } else {
      // Anchors moved apart make a plain path of a live shape.
      auto n = std::make_shared<doc::Node>(*src);
      n->live = nullptr;
      for (const Item* it : picked) {
        doc::Anchor& a = n->path.subpaths[it->anchor[0]].anchors[it->anchor[1]];
        for (doc::Point* q : {&a.p, &a.in, &a.out}) {
          q->x += it->delta[X];
          q->y += it->delta[Y];
        }
      }
      out = std::move(n);
    }
    if (auto st = d->replace(id, std::move(out)); !st) return st.error();
  }
  ctx.commit(std::move(d));
  return Json::object();
}

Result<Json> align(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string h = p.choice("horizontal", {"left", "center", "right"}, "");
  const std::string v = p.choice("vertical", {"top", "center", "bottom"}, "");
  Work w = read_common(ctx, p);
  if (p.error()) return *p.error();
  if (h.empty() && v.empty()) return ctx.invalid("give `horizontal`, `vertical` or both");
  if (auto st = gather(ctx, w, "aligning"); !st) return st.error();
  const doc::Document& d = *ctx.doc().doc;
  for (Axis a : {X, Y}) {
    const std::optional<Edge> e = edge_of(a == X ? h : v);
    if (!e) continue;
    // The reference: the anchors' own bounds or the artboard; the artboard; the key; the
    // selection's joint bounds. A key guide along this axis sets no place on it.
    std::optional<Span> ref;
    if (w.to == "artboard") {
      auto board = target_artboard(d, w);
      if (!board) return board.error();
      ref = rect_span(*board, a);
    } else if (w.key && !w.anchors) {
      if (key_along(w, a)) continue;
      ref = Span{w.items[*w.key].lo[a], w.items[*w.key].hi[a]};
    } else {
      ref = joint(w.items, a);
    }
    if (!ref) continue;
    const double target = ref->at(*e);
    for (std::size_t i = 0; i < w.items.size(); ++i) {
      Item& it = w.items[i];
      if (!it.on[a] || (w.key && i == *w.key && !w.anchors)) continue;
      it.delta[a] = target - it.line(a, *e);
    }
  }
  return commit_moves(ctx, w);
}

// Places the lines of the ordered items: item k's line goes to place(k).
template <class Place>
void place_lines(Work& w, const std::vector<std::size_t>& order, Axis a, Edge e, Place place) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    Item& it = w.items[order[k]];
    it.delta[a] = place(k) - it.line(a, e);
  }
}

Result<Json> distribute(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string h = p.choice("horizontal", {"left", "center", "right"}, "");
  const std::string v = p.choice("vertical", {"top", "center", "bottom"}, "");
  const std::optional<double> spacing = p.has("spacing") ? std::optional<double>(p.length("spacing")) : std::nullopt;
  Work w = read_common(ctx, p);
  if (p.error()) return *p.error();
  if (h.empty() && v.empty()) return ctx.invalid("give `horizontal`, `vertical` or both");
  if (auto st = gather(ctx, w, "distributing"); !st) return st.error();
  if (spacing && !w.anchors && w.to != "artboard" && !w.key)
    return fail("`spacing` needs a key object to space from: set one with select.key");
  const doc::Document& d = *ctx.doc().doc;
  for (Axis a : {X, Y}) {
    const std::optional<Edge> e = edge_of(a == X ? h : v);
    if (!e) continue;
    const std::vector<std::size_t> order = ordered(w, a, *e);
    const std::size_t n = order.size();
    auto evenly = [&](double first, double last) {
      place_lines(w, order, a, *e, [&](std::size_t k) { return first + (last - first) * double(k) / double(n - 1); });
    };
    if (w.anchors) {
      if (n >= 3) evenly(w.items[order.front()].line(a, *e), w.items[order.back()].line(a, *e));
    } else if (w.to == "artboard") {
      if (n < 2) continue;
      auto board = target_artboard(d, w);
      if (!board) return board.error();
      const Span s = rect_span(*board, a);
      const Item &first = w.items[order.front()], &last = w.items[order.back()];
      evenly(first.line(a, *e) + s.lo - first.lo[a], last.line(a, *e) + s.hi - last.hi[a]);
    } else if (spacing) {
      if (key_along(w, a)) continue;  // a key guide along the axis sets no place on it
      const std::size_t k = static_cast<std::size_t>(std::find(order.begin(), order.end(), *w.key) - order.begin());
      const double from = w.items[*w.key].line(a, *e);
      place_lines(w, order, a, *e, [&](std::size_t i) { return from + (double(i) - double(k)) * *spacing; });
    } else if (n >= 3) {
      evenly(w.items[order.front()].line(a, *e), w.items[order.back()].line(a, *e));
    }
  }
  return commit_moves(ctx, w);
}

Result<Json> distribute_spacing(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Axis a = p.choice("axis", {"horizontal", "vertical"}, "horizontal") == "vertical" ? Y : X;
  const std::optional<double> spacing = p.has("spacing") ? std::optional<double>(p.length("spacing")) : std::nullopt;
  Work w = read_common(ctx, p);
  if (p.error()) return *p.error();
  if (auto st = gather(ctx, w, "distributing spacing"); !st) return st.error();
  if (spacing && !w.anchors && w.to != "artboard" && !w.key)
    return fail("`spacing` needs a key object to space from: set one with select.key");
  // A key guide along the axis leaves everything where it is.
  if (!w.anchors && key_along(w, a)) return Json::object();
  const std::vector<std::size_t> order = ordered(w, a, Edge::Low);
  const std::size_t n = order.size();
  auto item = [&](std::size_t k) -> Item& { return w.items[order[k]]; };
  // Lays the items out from `left`, `gap` apart, keeping their order.
  auto lay_out = [&](double left, double gap) {
    double at = left;
    for (std::size_t k = 0; k < n; ++k) {
      item(k).delta[a] = at - item(k).lo[a];
      at += item(k).size(a) + gap;
    }
  };
  auto equal_gaps = [&](double left, double right) {
    double sizes = 0;
    for (std::size_t k = 0; k < n; ++k) sizes += item(k).size(a);
    lay_out(left, (right - left - sizes) / double(n - 1));
  };
  if (w.anchors) {
    if (spacing && n >= 2) lay_out(item(0).lo[a], *spacing);
    else if (n >= 3) equal_gaps(item(0).lo[a], item(n - 1).hi[a]);
  } else if (w.to == "artboard") {
    if (n >= 2) {
      auto board = target_artboard(*ctx.doc().doc, w);
      if (!board) return board.error();
      const Span s = rect_span(*board, a);
      equal_gaps(s.lo, s.hi);
    }
  } else if (spacing) {
    // Outward from the key, `spacing` between neighbours.
    const std::size_t k = static_cast<std::size_t>(std::find(order.begin(), order.end(), *w.key) - order.begin());
    double right = item(k).hi[a];
    for (std::size_t i = k + 1; i < n; ++i) {
      item(i).delta[a] = right + *spacing - item(i).lo[a];
      right += *spacing + item(i).size(a);
    }
    double left = item(k).lo[a];
    for (std::size_t i = k; i-- > 0;) {
      item(i).delta[a] = left - *spacing - item(i).hi[a];
      left -= *spacing + item(i).size(a);
    }
  } else if (n >= 3) {
    equal_gaps(item(0).lo[a], item(n - 1).hi[a]);
  }
  return commit_moves(ctx, w);
}

}  // namespace

void register_object_align() {
  register_command("object.align", {align, selection_check});
  register_command("object.distribute", {distribute, selection_check});
  register_command("object.distributeSpacing", {distribute_spacing, selection_check});
}

}  // namespace pellix::engine
