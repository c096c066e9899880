// The freeform gradient commands of the paint family: the colour points and lines of one object's
// freeform gradient, and the points the Gradient panel has selected.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/color_convert.h"
#include "engine/commands/paint/target.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Freeform;
using doc::GradientKind;
using doc::GradientPaint;
using Indexes = std::vector<std::uint64_t>;

// The object and the appearance item whose freeform gradient a command acts on.
struct Target {
  doc::NodeId node;
  // Index into the node's appearance items; find_target only returns an index whose paint is a
  // freeform gradient.
  std::size_t item;
};

// Indexes `a.items` without a bounds check, so callers must pass `i` below the item count; gives
// null for any paint that isn't a freeform gradient.
const GradientPaint* freeform_paint(const doc::Appearance& a, std::size_t i) {
  const GradientPaint* g = item_paint(a.items[i]).gradient();
  return g && g->gradient.kind == GradientKind::Freeform ? g : nullptr;
}

// `id` (else the first selected object) and `item` (else its top fill holding a freeform gradient).
Result<Target> find_target(Context& ctx, Params& p) {
  auto id = p.node_id("id");
  auto item = p.index("item");
  // Parameter errors are reported before the object is looked up.
  if (p.error()) return *p.error();
  auto found = given_or_first_selected(ctx, id);
  if (!found) return found.error();
  const doc::Node* n = *found;
  // `id` is filled in from the resolved node, so messages and the returned Target name the object
  // even when no `id` was given.
  id = n->id;
  const doc::Appearance* a = n->appearance.get();
  // An explicit `item` may be any appearance item kind, not only a fill, as long as its paint is a
  // freeform gradient.
  if (item) {
    if (!a || *item >= a->items.size() || !freeform_paint(*a, *item))
      return fail("item " + std::to_string(*item) + " of object " + std::to_string(*id) + " has no freeform gradient");
    return Target{*id, static_cast<std::size_t>(*item)};
  }
  if (a)
    for (std::size_t i = a->items.size(); i-- > 0;)
      if (std::holds_alternative<doc::FillLayer>(a->items[i]) && freeform_paint(*a, i)) return Target{*id, i};
  return fail("object " + std::to_string(*id) +
              " has no freeform gradient (paint.editGradient with kind Freeform gives its fill one)");
}

// Assumes `t` came from find_target on the current document, since the node and appearance are
// dereferenced without checks.
const Freeform& freeform_of(Context& ctx, const Target& t) {
  static const Freeform empty;
  const GradientPaint* g = freeform_paint(*ctx.doc().doc->find(t.node)->appearance, t.item);
  // When the gradient has no freeform record yet, readers get a shared empty one with no points or
  // lines, and nothing is created.
  return g->freeform ? *g->freeform : empty;
}

// Edits the freeform record on a copy of the document and commits it when `fn` succeeds.
Result<Json> edit_freeform(Context& ctx, const Target& t, const std::function<Result<Json>(Freeform&)>& fn) {
  // Both the document and the node are copied, so the current document stays untouched if `fn`
  // fails or the replace fails.
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto n = std::make_shared<doc::Node>(*d->find(t.node));
  Result<Json> r = Json();
  edit_appearance(*n, [&](doc::Appearance& a) {
    auto& g = std::get<GradientPaint>(item_paint(a.items[t.item]).v);
    // The first edit of a gradient creates its freeform record.
    if (!g.freeform) g.freeform.emplace();
    r = fn(*g.freeform);
  });
  // On failure nothing is committed and the copies are dropped.
  if (!r) return r;
  if (auto st = d->replace(t.node, std::move(n)); !st) return st.error();
  ctx.commit(std::move(d));
  return r;
}

// A gradient is identified by document uid, node and item, so a selection made on another document
// or item never matches.
PaintState::GradientRef ref_of(Context& ctx, const Target& t) { return {ctx.doc().uid, t.node, t.item}; }

// The selected points of this gradient, below `count`.
Indexes selected_points(Context& ctx, const Target& t, std::size_t count) {
  const PaintState& ps = ctx.session.paint;
  // Only one gradient owns the stored selection; any other gradient reads as having none selected.
  if (ps.freeform_owner != ref_of(ctx, t)) return {};
  Indexes out;
  // Stored indexes at or above `count` are dropped: stored [1, 4] with 3 points gives [1].
  for (auto i : ps.freeform_points)
    if (i < count) out.push_back(i);
  return out;
}

void select_points(Context& ctx, const Target& t, Indexes points) {
  // Stored selections are sorted and free of duplicates: [3, 1, 3] is stored as [1, 3], and any
  // other gradient's selection is replaced.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  ctx.session.paint.freeform_owner = ref_of(ctx, t);
  ctx.session.paint.freeform_points = std::move(points);
}

std::optional<std::uint64_t> as_index(const Json& v) {
  // Accepts only non-negative integers; fractions, negatives and other JSON kinds give nullopt.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) return v.get<std::uint64_t>();
  return std::nullopt;
}

// A colour line is {points: [index…], …}; lines in any other form are kept as they are.
std::optional<Indexes> line_points(const Json& line) {
  // Any line that isn't an object, lacks a `points` array or holds a non-index entry gives
  // nullopt, which callers treat as a line to keep as it is.
  if (!line.is_object()) return std::nullopt;
  auto it = line.find("points");
  if (it == line.end() || !it->is_array()) return std::nullopt;
  Indexes out;
  for (const Json& v : *it) {
    auto i = as_index(v);
    if (!i) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

// Works on a copy, so the line's other keys survive and only `points` is replaced.
Json with_points(Json line, const Indexes& points) {
  line["points"] = points;
  return line;
}

std::optional<std::uint64_t> read_index(Params& p, const char* key, std::size_t count, const char* what) {
  // A missing key is recorded on `p`; an out-of-range index is also recorded but still returned,
  // so callers must check `p.error()` before using it.
  if (!p.has(key)) return p.missing(key), std::nullopt;
  auto i = p.index(key);
  if (i && *i >= count)
    p.set("`" + std::string(key) + "` must be below " + std::to_string(count) + " (the gradient has " +
          std::to_string(count) + " " + what + ")");
  return i;
}

// The point fields given: position, colour, opacity and spread.
struct PointEdit {
  // Fields left empty leave the matching part of the point unchanged in apply.
  std::optional<double> x, y, opacity, spread;
  std::optional<doc::Color> color;
  bool any() const { return x || y || opacity || spread || color; }
  void apply(doc::FreeformPoint& pt) const {
    if (x) pt.at.x = *x;
    if (y) pt.at.y = *y;
    if (color) pt.color = *color;
    if (opacity) pt.opacity = *opacity;
    if (spread) pt.spread = *spread;
  }
};

Result<PointEdit> read_point_edit(Context& ctx, Params& p) {
  PointEdit e;
  if (p.has("x")) e.x = p.number("x");
  if (p.has("y")) e.y = p.number("y");
  if (p.has("opacity")) e.opacity = p.number_in("opacity", 1, 0, 1);
  if (p.has("spread")) e.spread = p.number_in("spread", 0, 0, 100);
  // Number errors are reported before the colour is read.
  if (p.error()) return *p.error();
  if (p.has("color")) {
    auto c = read_color(ctx, p, "color");
    if (!c) return c.error();
    e.color = *c;
  }
  return e;
}

Result<Json> freeform_add_point(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  // Unlike setPoint, adding needs both coordinates, which is what makes the dereferences below
  // valid.
  if (!p.has("x")) p.missing("x");
  if (!p.has("y")) p.missing("y");
  if (p.error()) return *p.error();
  auto e = read_point_edit(ctx, p);
  if (!e) return e.error();
  const Freeform& f = freeform_of(ctx, *t);
  doc::FreeformPoint pt;
  pt.at = {*e->x, *e->y};
  // Without a colour the point takes its nearest neighbour's, as if picked up from the gradient.
  pt.color = doc::Color::rgb(1, 1, 1);
  double best = INFINITY;
  for (const doc::FreeformPoint& q : f.points)
    if (double dist = std::hypot(q.at.x - pt.at.x, q.at.y - pt.at.y); dist < best) {
      best = dist;
      pt.color = q.color;
    }
  // Fields given explicitly, colour included, override the picked-up colour.
  e->apply(pt);
  // The point is appended, so its index is the old point count.
  const std::uint64_t index = f.points.size();
  auto r = edit_freeform(ctx, *t, [&](Freeform& ff) -> Result<Json> {
    ff.points.push_back(pt);
    return Json{{"index", index}};
  });
  // On success the new point becomes the only selected point.
  if (r) select_points(ctx, *t, {index});
  return r;
}

Result<Json> freeform_set_point(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  auto index = read_index(p, "index", freeform_of(ctx, *t).points.size(), "points");
  if (p.error()) return *p.error();
  auto e = read_point_edit(ctx, p);
  if (!e) return e.error();
  // An edit with no fields is rejected rather than committed as a no-op.
  if (!e->any()) return ctx.invalid("give at least one of `x`, `y`, `color`, `opacity` and `spread`");
  return edit_freeform(ctx, *t, [&](Freeform& f) -> Result<Json> {
    // `index` is in range here because read_index's error was checked above.
    e->apply(f.points[*index]);
    return Json{{"index", *index}};
  });
}

Result<Json> freeform_delete_point(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  const std::size_t count = freeform_of(ctx, *t).points.size();
  auto index = read_index(p, "index", count, "points");
  if (p.error()) return *p.error();
  // The selection is read before the edit, against the old point count.
  const Indexes selected = selected_points(ctx, *t, count);
  auto r = edit_freeform(ctx, *t, [&](Freeform& f) -> Result<Json> {
    f.points.erase(f.points.begin() + static_cast<std::ptrdiff_t>(*index));
    // Lines lose the point; a line left with fewer than two points goes.
    Json lines = Json::array();
    for (const Json& line : f.lines) {
      auto pts = line_points(line);
      if (!pts) {
        lines.push_back(line);
        continue;
      }
      // The deleted index is removed and higher indexes shift down: deleting 2 turns [0, 2, 3]
      // into [0, 2], while deleting 1 leaves [1, 2] as [1], which is dropped.
      std::erase(*pts, *index);
      for (auto& i : *pts)
        if (i > *index) --i;
      if (pts->size() >= 2) lines.push_back(with_points(line, *pts));
    }
    f.lines = std::move(lines);
    // With no lines left the gradient falls back to point mode.
    if (f.lines.empty()) f.mode = doc::FreeformMode::Points;
    return Json{{"count", f.points.size()}};
  });
  if (!r) return r;
  Indexes kept;
  // The selection is remapped the same way: selected [1, 3, 4] after deleting 3 becomes [1, 3].
  for (auto i : selected)
    if (i != *index) kept.push_back(i > *index ? i - 1 : i);
  // Only rewritten when this gradient owns the selection, since select_points would otherwise take
  // ownership from another gradient.
  if (ctx.session.paint.freeform_owner == ref_of(ctx, *t)) select_points(ctx, *t, std::move(kept));
  return r;
}

Result<Json> freeform_add_line(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  const std::size_t count = freeform_of(ctx, *t).points.size();
  const Json* v = p.get("points");
  if (!v) return ctx.invalid("`points` is required");
  const Error bad = ctx.invalid("`points` must be a list of two or more different point indexes below " +
                                std::to_string(count));
  if (!v->is_array() || v->size() < 2) return bad;
  Indexes points;
  for (const Json& e : *v) {
    auto i = as_index(e);
    // Each entry must be a valid index below the point count and not already in the list; the
    // first bad entry rejects the whole request.
    if (!i || *i >= count || std::find(points.begin(), points.end(), *i) != points.end()) return bad;
    points.push_back(*i);
  }
  return edit_freeform(ctx, *t, [&](Freeform& f) -> Result<Json> {
    f.lines.push_back(Json{{"points", points}});
    // Adding a line always switches the gradient to line mode.
    f.mode = doc::FreeformMode::Lines;
    return Json{{"line", f.lines.size() - 1}};
  });
}

Result<Json> freeform_split_line(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  const Freeform& current = freeform_of(ctx, *t);
  auto line = read_index(p, "line", current.lines.size(), "lines");
  auto at = p.index("at");
  if (!p.has("at")) p.missing("at");
  if (p.error()) return *p.error();
  // `line` is in range here because the error check above has passed.
  auto pts = line_points(current.lines[*line]);
  if (!pts) return fail("line " + std::to_string(*line) + " is not a list of points and can't be split");
  auto pos = std::find(pts->begin(), pts->end(), *at);
  // `at` must sit strictly inside the line, and its first occurrence is used: line [0, 3, 5, 7]
  // split at 5 gives [0, 3, 5] and [5, 7], sharing point 5.
  if (pos == pts->end() || pos == pts->begin() || pos + 1 == pts->end())
    return ctx.invalid("`at` must be a point inside line " + std::to_string(*line) + " (not one of its ends)");
  const Indexes first(pts->begin(), pos + 1), second(pos, pts->end());
  return edit_freeform(ctx, *t, [&](Freeform& f) -> Result<Json> {
    // The original is copied before being overwritten so both halves keep its other keys.
    const Json original = f.lines[*line];
    f.lines[*line] = with_points(original, first);
    // The second half goes straight after the first, moving later lines up by one index.
    f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(*line) + 1, with_points(original, second));
    return Json{{"lines", {*line, *line + 1}}};
  });
}

Result<Json> freeform_select_point(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  const std::size_t count = freeform_of(ctx, *t).points.size();
  const bool add = p.flag("add", false);
  if (p.has("index") && p.has("indexes")) return ctx.invalid("give `index` or `indexes`, not both");
  Indexes chosen;
  // If read_index fails it has already recorded an error, so the check below returns before
  // `chosen` is used.
  if (p.has("index")) chosen.push_back(read_index(p, "index", count, "points").value_or(0));
  if (const Json* v = p.get("indexes")) {
    if (!v->is_array()) p.set("`indexes` must be a list of point indexes");
    else
      for (const Json& e : *v) {
        auto i = as_index(e);
        // Stops at the first bad entry.
        if (!i || *i >= count) {
          p.set("`indexes` must hold point indexes below " + std::to_string(count));
          break;
        }
        chosen.push_back(*i);
      }
  }
  if (p.error()) return *p.error();
  if (add) {
    // With `add`, the current selection of this gradient is merged in; duplicates are removed by
    // select_points.
    Indexes before = selected_points(ctx, *t, count);
    chosen.insert(chosen.end(), before.begin(), before.end());
  }
  // With neither `index` nor `indexes` and no `add`, the selection is cleared.
  select_points(ctx, *t, std::move(chosen));
  // Returns the stored selection, already sorted and deduplicated.
  return Json{{"selected", ctx.session.paint.freeform_points}};
}

Result<Json> freeform_get(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = find_target(ctx, p);
  if (!t) return t.error();
  const Freeform& f = freeform_of(ctx, *t);
  Json points = Json::array();
  for (std::size_t i = 0; i < f.points.size(); ++i) {
    const doc::FreeformPoint& pt = f.points[i];
    points.push_back(Json{{"index", i},
                          {"at", {pt.at.x, pt.at.y}},
                          {"color", doc::color_hex(pt.color)},
                          {"opacity", pt.opacity},
                          {"spread", pt.spread}});
  }
  Json lines = Json::array();
  for (const Json& line : f.lines) {
    auto pts = line_points(line);
    // Lines in points form are reported with only their `points` key; other lines are reported as
    // stored.
    lines.push_back(pts ? Json{{"points", *pts}} : line);
  }
  Json out = Json::object();
  // The mode name comes from a table indexed by the enum's numeric value.
  out["mode"] = std::string(doc::kFreeformModeNames[static_cast<int>(f.mode)]);
  out["points"] = std::move(points);
  out["lines"] = std::move(lines);
  // The selection is reported only if this gradient owns it, filtered to existing points.
  out["selected"] = selected_points(ctx, *t, f.points.size());
  return out;
}

}  // namespace

void register_paint_freeform() {
  register_command("paint.freeform.addPoint", {freeform_add_point});
  register_command("paint.freeform.setPoint", {freeform_set_point});
  register_command("paint.freeform.deletePoint", {freeform_delete_point});
  register_command("paint.freeform.addLine", {freeform_add_line});
  register_command("paint.freeform.splitLine", {freeform_split_line});
  register_command("paint.freeform.selectPoint", {freeform_select_point});
  register_command("paint.freeform.get", {freeform_get});
}

}  // namespace pellix::engine
