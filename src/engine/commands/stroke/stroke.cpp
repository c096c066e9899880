// The stroke family: the stroke items' fields, and variable widths (width profiles and points).
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "doc/unique_name.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/stroke/fields.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Appearance;
using doc::StrokeLayer;
using doc::WidthPoint;
using doc::WidthProfile;

// stroke.set and stroke.setAdvanced: the item `item`, else the active row when it is a stroke,
// else the top stroke, created when the object has none.
Result<Json> edit_strokes(Context& ctx, const Json& j, unsigned keys) {
  Params p(ctx, j);
  const auto index = p.index("item");
  // The item index is read before the stroke fields, and a bad field returns here, before the item
  // check or any edit.
  auto edit = read_stroke_edit(ctx, p, keys);
  if (!edit) return edit.error();
  // The item is checked once, before edit_selected runs, so a refusal leaves every selected object
  // as it was.
  if (auto e = check_item(ctx, index, ItemKind::Stroke)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    // Each selected object gets the same edit, but target_item picks its row per object from
    // `index` and the document's active row; only the fields present in the edit change.
    edit_appearance(n, [&](Appearance& a) { edit->apply(*target_item<StrokeLayer>(a, index, ctx.doc().active_item)); });
  });
}

// stroke.set reads both groups of keys; stroke.setAdvanced reads only the advanced group, so
// width, cap, join, miterLimit and align are not taken from it.
Result<Json> stroke_set(Context& ctx, const Json& j) { return edit_strokes(ctx, j, kStrokeBasic | kStrokeAdvanced); }
Result<Json> stroke_set_advanced(Context& ctx, const Json& j) { return edit_strokes(ctx, j, kStrokeAdvanced); }

// Looks the name up among the built-in and saved profiles and puts that profile, optionally
// reversed, on the chosen stroke of every selected object.
Result<Json> stroke_width_profile_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const auto index = p.index("item");
  const std::string name = p.required_text("profile");
  const bool flip = p.flag("flip", false);
  if (p.error()) return *p.error();
  auto profile = profile_named(ctx.session, name);
  // Outer nullopt: neither a built-in nor a saved profile has this name.
  if (!profile) return ctx.invalid("`profile` \"" + name + "\" is not a width profile (see stroke.widthProfile.list)");
  // Uniform gives an inner nullopt, so there is nothing to reverse and `flip` has no effect for
  // it.
  if (*profile && flip) **profile = flipped(**profile);
  if (auto e = check_item(ctx, index, ItemKind::Stroke)) return *e;
  return edit_selected(ctx, [&](doc::Node& n) {
    // The inner optional is assigned as it stands, so uniform clears the stroke's profile.
    edit_appearance(n, [&](Appearance& a) { target_item<StrokeLayer>(a, index, ctx.doc().active_item)->profile = *profile; });
  });
}

// The one stroke the width commands act on: of object `id`, else of the first selected object;
// item `item`, else the active row when it is a stroke, else the top stroke.
struct StrokeRef {
  NodeId id;
  std::size_t row;
};

// Unlike edit_strokes this never creates a stroke: an object without one is refused.
Result<StrokeRef> one_stroke(Context& ctx, Params& p) {
  const auto id = p.node_id("id");
  const auto item = p.index("item");
  if (p.error()) return *p.error();
  const OpenDocument& rec = ctx.doc();
  // Without `id`, the first selected object is used.
  const NodeId target = id ? *id : rec.selection->objects.front();
  const doc::Node* n = rec.doc->find(target);
  if (!n) return fail("no such object " + std::to_string(target));
  // An object without an appearance counts as having no items, so every `item` is refused and the
  // search below finds nothing.
  const std::size_t count = n->appearance ? n->appearance->items.size() : 0;
  auto is_stroke = [&](std::uint64_t i) {
    return i < count && std::holds_alternative<StrokeLayer>(n->appearance->items[i]);
  };
  if (item) {
    if (!is_stroke(*item))
      return ctx.invalid("`item` " + std::to_string(*item) + " is not a stroke item of object " + std::to_string(target));
    return StrokeRef{target, static_cast<std::size_t>(*item)};
  }
  if (rec.active_item && is_stroke(*rec.active_item))
    return StrokeRef{target, static_cast<std::size_t>(*rec.active_item)};
  // Counts down from the last row: with rows [fill, stroke, stroke] it returns row 2.
  for (std::size_t i = count; i-- > 0;)
    if (is_stroke(i)) return StrokeRef{target, i};
  return fail("object " + std::to_string(target) + " has no stroke");
}

// Expects `ref` to come from one_stroke on the current document; the object, row and stroke
// alternative are not checked again.
const StrokeLayer& stroke_of(Context& ctx, const StrokeRef& ref) {
  return std::get<StrokeLayer>(ctx.doc().doc->find(ref.id)->appearance->items[ref.row]);
}

// Puts `profile` on the stroke in one undo step. → {points}
Result<Json> put_profile(Context& ctx, const StrokeRef& ref, const WidthProfile& profile) {
  // The document and node are copied and edited, and the copy is committed, so the change is one
  // undo step and the previous document is left as it was.
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto n = std::make_shared<doc::Node>(*d->find(ref.id));
  edit_appearance(*n, [&](Appearance& a) { std::get<StrokeLayer>(a.items[ref.row]).profile = profile; });
  // When the replace fails nothing is committed.
  if (auto st = d->replace(ref.id, std::move(n)); !st) return st.error();
  ctx.commit(std::move(d));
  return Json::object({{"points", profile_points(profile)}});
}

// The widths between two points change linearly along the path.
WidthPoint width_at(const WidthProfile& p, double t) {
  const auto& pts = p.points;
  // Finds the first point at or after `t`. With points at t=0 (widths 1) and t=0.5 (widths 3),
  // t=0.25 has f = 0.25/0.5 = 0.5 and both widths 1 + 0.5 × 2 = 2.
  auto after = std::find_if(pts.begin(), pts.end(), [&](const WidthPoint& w) { return w.t >= t; });
  // Past the last point the last widths hold; before the first, the first point's widths hold
  // (next line). The profile needs at least one point.
  if (after == pts.end()) return {t, pts.back().left, pts.back().right, nullptr};
  if (after == pts.begin() || after->t == t) return {t, after->left, after->right, nullptr};
  const WidthPoint& a = *(after - 1);
  const double f = (t - a.t) / (after->t - a.t);
  return {t, a.left + f * (after->left - a.left), a.right + f * (after->right - a.right), nullptr};
}

// Keeps the points in order along the path; a point put where another stands takes its place.
void put_point(WidthProfile& p, WidthPoint w) {
  // Erasing first means a point at the same position is replaced, never duplicated.
  std::erase_if(p.points, [&](const WidthPoint& o) { return o.t == w.t; });
  // Inserts after any point with a smaller position. With points at 0, 0.5 and 1, a point at 0.3
  // goes in at index 1.
  auto at = std::upper_bound(p.points.begin(), p.points.end(), w.t, [](double t, const WidthPoint& o) { return t < o.t; });
  p.points.insert(at, std::move(w));
}

// `index` is required; a missing one is reported through the shared Params error.
Result<std::size_t> point_index(Context& ctx, Params& p, const WidthProfile& profile, const StrokeRef& ref) {
  const auto index = p.index("index");
  if (!index && !p.error()) p.missing("index");
  if (p.error()) return *p.error();
  if (*index >= profile.points.size())
    return ctx.invalid("`index` " + std::to_string(*index) + " is not a width point of object " + std::to_string(ref.id) +
                       " (it has " + std::to_string(profile.points.size()) + ")");
  return static_cast<std::size_t>(*index);
}

Result<Json> stroke_width_point_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto ref = one_stroke(ctx, p);
  if (!ref) return ref.error();
  std::optional<double> position, width, side1, side2;
  // The position is checked against 0..1 and the widths against 0..100.
  if (p.has("position")) position = p.number_in("position", 0, 0, 1);
  if (p.has("width")) width = p.number_in("width", 1, 0, 100);
  if (p.has("side1")) side1 = p.number_in("side1", 1, 0, 100);
  if (p.has("side2")) side2 = p.number_in("side2", 1, 0, 100);
  // `width` sets both sides at once; `side1` and `side2` set one side each.
  if (width && (side1 || side2)) p.set("give `width` or `side1` and `side2`, not both");
  if (p.error()) return *p.error();
  // A uniform stroke starts from its two end points of width 1, so adding one point makes it
  // variable.
  WidthProfile profile = profile_or_uniform(stroke_of(ctx, *ref));
  WidthPoint w;
  if (p.has("index")) {
    auto i = point_index(ctx, p, profile, *ref);
    if (!i) return i.error();
    w = profile.points[*i];
    // The point is taken out before put_point so that moving it leaves no copy at the old
    // position.
    profile.points.erase(profile.points.begin() + static_cast<std::ptrdiff_t>(*i));
    if (position) w.t = *position;
  } else {
    if (!position) return ctx.invalid("`position` is required to add a width point");
    // A new point takes the widths the stroke already has there, so adding it alone does not
    // change the stroke's shape.
    w = width_at(profile, *position);
  }
  if (width) w.left = w.right = *width;
  if (side1) w.left = *side1;
  if (side2) w.right = *side2;
  put_point(profile, std::move(w));
  return put_profile(ctx, *ref, profile);
}

Result<Json> stroke_width_point_remove(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto ref = one_stroke(ctx, p);
  if (!ref) return ref.error();
  WidthProfile profile = profile_or_uniform(stroke_of(ctx, *ref));
  auto i = point_index(ctx, p, profile, *ref);
  if (!i) return i.error();
  // Checked after the index, so a bad index is reported first. A uniform stroke has exactly two
  // points, so none can be removed from it.
  if (profile.points.size() <= 2) return fail("a variable width keeps at least two width points");
  profile.points.erase(profile.points.begin() + static_cast<std::ptrdiff_t>(*i));
  return put_profile(ctx, *ref, profile);
}

// Duplicates point `index` at `position`; the source point stays unless it is at that same
// position, where the copy replaces it.
Result<Json> stroke_width_point_copy(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto ref = one_stroke(ctx, p);
  if (!ref) return ref.error();
  if (!p.has("position")) p.missing("position");
  const double position = p.number_in("position", 0, 0, 1);
  if (p.error()) return *p.error();
  WidthProfile profile = profile_or_uniform(stroke_of(ctx, *ref));
  auto i = point_index(ctx, p, profile, *ref);
  if (!i) return i.error();
  WidthPoint w = profile.points[*i];
  w.t = position;
  put_point(profile, std::move(w));
  return put_profile(ctx, *ref, profile);
}

// Saved profiles belong to the session, not to a document: no undo step.
Result<Json> stroke_width_profile_add(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  // A name made only of spaces counts as empty.
  if (!p.error() && name.find_first_not_of(' ') == std::string::npos) p.set("`name` must not be empty");
  // one_stroke returns any error already in `p`, so a bad `name` is reported from here.
  auto ref = one_stroke(ctx, p);
  if (!ref) return ref.error();
  const StrokeLayer& s = stroke_of(ctx, *ref);
  if (!s.profile)
    return fail("the stroke of object " + std::to_string(ref->id) + " has a uniform width: there is no width profile to save");
  const auto all = width_profiles(ctx.session);
  // The name is made unique against built-in and saved names alike, so a saved profile never
  // shares a built-in's name.
  const std::string unique = doc::unique_name(name, [&](std::string_view n) {
    return std::any_of(all.begin(), all.end(), [&](const NamedProfile& o) { return o.name == n; });
  });
  ctx.session.paint.width_profiles.emplace_back(unique, *s.profile);
  return Json::object({{"name", unique}});
}

Result<Json> stroke_width_profile_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string name = p.required_text("name");
  if (p.error()) return *p.error();
  if (is_builtin_profile(name)) return fail("the built-in width profile \"" + name + "\" can't be deleted");
  auto& saved = ctx.session.paint.width_profiles;
  // An unknown name is not an error; the result then says `deleted: false`.
  const bool deleted = std::erase_if(saved, [&](const auto& s) { return s.first == name; }) > 0;
  return Json::object({{"deleted", deleted}});
}

Result<Json> stroke_width_profile_reset(Context& ctx, const Json&) {
  auto& saved = ctx.session.paint.width_profiles;
  // Only saved profiles are cleared; the count is how many there were.
  const std::size_t count = saved.size();
  saved.clear();
  return Json::object({{"count", count}});
}

Result<Json> stroke_width_profile_list(Context& ctx, const Json&) {
  Json out = Json::array();
  for (const NamedProfile& n : width_profiles(ctx.session))
    out.push_back({{"name", n.name}, {"builtIn", n.built_in}, {"points", profile_points(n.profile)}});
  return Json::object({{"profiles", std::move(out)}});
}

}  // namespace

void register_stroke_stroke() {
  register_command("stroke.set", {stroke_set});
  register_command("stroke.setAdvanced", {stroke_set_advanced});
  register_command("stroke.widthProfile.add", {stroke_width_profile_add});
  register_command("stroke.widthProfile.delete", {stroke_width_profile_delete});
  register_command("stroke.widthProfile.reset", {stroke_width_profile_reset});
  register_command("stroke.widthProfile.list", {stroke_width_profile_list});
  register_command("stroke.widthPoint.set", {stroke_width_point_set});
  register_command("stroke.widthPoint.remove", {stroke_width_point_remove});
  register_command("stroke.widthPoint.copy", {stroke_width_point_copy});
  register_command("stroke.widthProfile.set", {stroke_width_profile_set});
}

}  // namespace pellix::engine
