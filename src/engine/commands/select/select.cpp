// The select family: All, All on Artboard, Deselect, Reselect, Inverse, the next object above and
// below, selecting objects by id and the key object. The direct selection, the rule-based
// selections and the saved selections live in select_direct.cpp, select_rules.cpp and
// select_saved.cpp.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "doc/direct_pick.h"
#include "engine/commands/select/common.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {

using doc::Node;

namespace {

// Linear search; the lists involved are selection lists, compared element by element.
bool holds(const std::vector<NodeId>& list, NodeId id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// Brings the parts of a selection into line with its objects: direct picks, the key object and the
// key guide. put_selection runs it on every selection it stores.
void settle(Selection& sel, const doc::Document& d) {
  // Anchor picks are kept only for objects still selected.
  if (sel.direct.is_array()) {
    auto picks = doc::read_direct(sel.direct);
    std::erase_if(picks, [&](const doc::DirectPick& p) { return !holds(sel.objects, p.id); });
    sel.direct = doc::write_direct(picks);
  }
  if (sel.key && !holds(sel.objects, *sel.key)) sel.key.reset();
  // Only when no guides are selected, the key is cleared if every selected object is the key or
  // lies inside it. For example, a group as key with two of its children selected leaves no key.
  if (sel.key && sel.guides.empty()) {
    // Alone with what it holds, the key has nothing to be the key among.
    const bool alone = std::all_of(sel.objects.begin(), sel.objects.end(), [&](NodeId id) {
      if (id == *sel.key) return true;
      auto ancestors = d.ancestry(id);
      return ancestors && holds(*ancestors, *sel.key);
    });
    if (alone) sel.key.reset();
  }
  // A key guide needs at least one selected object and must itself be among the selected guides.
  if (sel.key_guide && (sel.objects.empty() || !holds(sel.guides, *sel.key_guide))) sel.key_guide.reset();
}

Result<Json> select_all(Context& ctx, const Json& j) {
  OpenDocument& rec = ctx.doc();
  return select_by_rule(ctx, j, selectable_objects(*rec.doc, select_scope(rec)));
}

// Over the artboard: sharing some of its area, or, for an object of no width or height, lying
// within or on its edge.
bool overlaps(const geom::Rect& b, const doc::Artboard& a) {
  const double x1 = a.x + a.width, y1 = a.y + a.height;
  // Bounds with no width or height use inclusive tests, so a vertical line at x = a.x + a.width
  // still counts. Objects with area must overlap; merely touching an edge is not enough.
  if (b.width() == 0 || b.height() == 0) return b.x0 <= x1 && b.x1 >= a.x && b.y0 <= y1 && b.y1 >= a.y;
  return b.x0 < x1 && b.x1 > a.x && b.y0 < y1 && b.y1 > a.y;
}

Result<Json> select_all_on_artboard(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // With no `artboard` given, the first artboard, index 0, is used.
  const std::uint64_t index = p.index("artboard").value_or(0);
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  if (index >= d.artboards.size())
    return ctx.invalid("`artboard` " + std::to_string(index) + " is not an artboard (0 to " +
                       std::to_string(d.artboards.size() - 1) + ")");
  const doc::Artboard& a = d.artboards[index];
  std::vector<NodeId> over;
  for (NodeId id : selectable_objects(d, select_scope(rec)))
    if (auto b = node_bounds(*d.find(id)); b && overlaps(*b, a)) over.push_back(id);
  return select_by_rule(ctx, j, std::move(over));
}

// Assigned directly instead of going through select_by_rule, so last_select is kept and Reselect
// still repeats the previous rule.
Result<Json> select_none(Context& ctx, const Json&) {
  ctx.doc().selection = empty_selection();
  return Json::object({{"count", 0}});
}

// Runs the stored command again with its stored params through ctx.run. The reply puts `command`
// first, then copies every field of that command's result over it. With nothing stored, it reports
// a null command.
Result<Json> select_reselect(Context& ctx, const Json&) {
  const Json last = ctx.doc().last_select;
  if (last.is_null()) return Json::object({{"command", nullptr}});
  const std::string id = last.at("command").get<std::string>();
  auto r = ctx.run(id, last.at("params"));
  if (!r) return r.error();
  Json out = Json::object({{"command", id}});
  for (auto it = r->begin(); it != r->end(); ++it) out[it.key()] = it.value();
  return out;
}

// The new selection carries only objects: no direct picks, key or guides. remember_rule is not
// called.
Result<Json> select_inverse(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  Selection sel;
  sel.objects = unselected_objects(*rec.doc, select_scope(rec), rec.selection->objects);
  put_selection(ctx, std::move(sel));
  return Json::object({{"count", ctx.doc().selection->objects.size()}});
}

// The first selectable sibling of the first selected object, upwards or downwards in its
// parent's list; when there is none, nothing changes.
Result<Json> select_next(Context& ctx, bool above) {
  // find_path gives the index path from the layer list. A path of length 1 means a top-level
  // layer, whose siblings are d.layers. For an object at index 2 of 5, above tries 3 then 4, and
  // below tries 1 then 0, skipping any that are not selectable.
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  const SelectScope scope = select_scope(rec);
  auto path = d.find_path(rec.selection->objects.front());
  if (path) {
    const doc::Children& list =
        path->size() == 1 ? d.layers : d.at(std::span<const std::uint32_t>(path->data(), path->size() - 1))->children;
    const std::int64_t step = above ? 1 : -1;
    for (std::int64_t i = static_cast<std::int64_t>(path->back()) + step;
         i >= 0 && i < static_cast<std::int64_t>(list.size()); i += step) {
      const NodeId id = list[static_cast<std::size_t>(i)]->id;
      if (!is_selectable(d, id, scope)) continue;
      Selection sel;
      sel.objects = {id};
      put_selection(ctx, std::move(sel));
      break;
    }
  }
  return selection_report(*ctx.doc().selection);
}

// A missing key is reported through p.missing. A value that is present but not an array yields an
// empty list, which select_set then applies as an empty selection.
std::vector<NodeId> ids_param(Params& p, const char* key) {
  const Json* list = p.get(key);
  if (!list) return p.missing(key), std::vector<NodeId>();
  return distinct_ids(*list);
}

Result<Json> select_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  Selection sel;
  sel.objects = ids_param(p, "ids");
  if (p.error()) return *p.error();
  put_selection(ctx, std::move(sel));
  return selection_report(*ctx.doc().selection);
}

// Keeps the existing order, key and picks; new ids go to the end.
Result<Json> select_add(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::vector<NodeId> ids = ids_param(p, "ids");
  if (p.error()) return *p.error();
  Selection sel = *ctx.doc().selection;
  auto picks = doc::read_direct(sel.direct);
  for (NodeId id : ids) {
    if (!holds(sel.objects, id)) sel.objects.push_back(id);
    // An object added while some of its anchors are picked is now selected whole.
    std::erase_if(picks, [&](const doc::DirectPick& pick) { return pick.id == id; });
  }
  sel.direct = doc::write_direct(picks);
  put_selection(ctx, std::move(sel));
  return selection_report(*ctx.doc().selection);
}

Result<Json> select_toggle(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::vector<NodeId> ids;
  // `id` comes first, then `ids` without repeats, so an id given in both is toggled once, not
  // twice.
  if (p.has("id")) ids.push_back(*p.node_id("id"));
  if (const Json* list = p.get("ids"))
    for (NodeId id : distinct_ids(*list))
      if (!holds(ids, id)) ids.push_back(id);
  if (!p.has("id") && !p.has("ids")) p.set("give `id` or `ids`");
  if (p.error()) return *p.error();
  Selection sel = *ctx.doc().selection;
  for (NodeId id : ids) {
    auto it = std::find(sel.objects.begin(), sel.objects.end(), id);
    if (it != sel.objects.end()) sel.objects.erase(it);
    else sel.objects.push_back(id);
  }
  put_selection(ctx, std::move(sel));
  return selection_report(*ctx.doc().selection);
}

Result<Json> select_key(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const auto id = p.node_id("id");
  const auto guide = p.index("guide");
  if (id && guide) p.set("give `id` or `guide`, not both");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  Selection sel = *rec.selection;
  // Both are cleared first, so a call giving neither `id` nor `guide` removes the key object and
  // the key guide.
  sel.key.reset();
  sel.key_guide.reset();
  if (id) {
    const std::string which = "object " + std::to_string(*id);
    if (!holds(sel.objects, *id)) return fail(which + " is not selected");
    if (d.find(*id)->type == doc::NodeType::Layer) return fail("a layer can't be the key object");
    auto ancestors = d.ancestry(*id);
    if (auto parent = d.parent_of(*id); parent && d.find(*parent)->type == doc::NodeType::Compound)
      return fail("a compound path member can't be the key object");
    for (NodeId a : *ancestors)
      if (holds(sel.objects, a)) return fail(which + " lies inside another selected object");
    sel.key = *id;
    // settle clears the key when nothing else is selected beside it and its contents. For example,
    // a lone selected object, or a group with only its children selected, cannot be the key.
    settle(sel, d);
    if (!sel.key) return fail("the key object must be one of two or more selected objects");
  } else if (guide) {
    if (!holds(sel.guides, *guide)) return fail("ruler guide " + std::to_string(*guide) + " is not selected");
    if (sel.objects.empty()) return fail("a key guide needs selected objects");
    sel.key_guide = *guide;
  }
  // put_selection settles again; with a key guide, this keeps it only while it stays among the
  // selected guides.
  put_selection(ctx, sel);
  Json out = Json::object({{"key", sel.key ? Json(*sel.key) : Json(nullptr)}});
  if (sel.key_guide) out["guide"] = *sel.key_guide;
  return out;
}

}  // namespace

// Every stored selection passes through settle. The record's selection is replaced by a new shared
// const object, not edited.
void put_selection(Context& ctx, Selection sel) {
  OpenDocument& rec = ctx.doc();
  settle(sel, *rec.doc);
  rec.selection = std::make_shared<const Selection>(std::move(sel));
}

Json selection_report(const Selection& sel) {
  return Json::object({{"count", sel.objects.size()}, {"ids", sel.objects}});
}

// Replaces the whole selection, then records the running command and its params so Reselect can
// repeat it. `count` is taken before the move.
Json select_by_rule(Context& ctx, const Json& params, std::vector<NodeId> objects) {
  Selection sel;
  sel.objects = std::move(objects);
  const std::size_t count = sel.objects.size();
  put_selection(ctx, std::move(sel));
  remember_rule(ctx, params);
  return Json::object({{"count", count}});
}

// Uses the id of the command now running, so every rule that reaches select_by_rule becomes the
// one Reselect repeats.
void remember_rule(Context& ctx, const Json& params) {
  ctx.doc().last_select = Json::object({{"command", ctx.cmd.id}, {"params", params}});
}

// Accepts only non-negative integers and keeps the first occurrence of each. For example, [3, 1,
// 3, -2, "x"] gives [3, 1]. A value that is not an array gives an empty list.
std::vector<NodeId> distinct_ids(const Json& list) {
  std::vector<NodeId> out;
  if (!list.is_array()) return out;
  std::unordered_set<NodeId> seen;
  for (const Json& v : list)
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0))
      if (seen.insert(v.get<NodeId>()).second) out.push_back(v.get<NodeId>());
  return out;
}

void register_select_select() {
  register_command("select.all", {select_all});
  register_command("select.allOnArtboard", {select_all_on_artboard});
  register_command("select.none", {select_none});
  register_command("select.reselect", {select_reselect});
  register_command("select.inverse", {select_inverse});
  register_command("select.nextAbove", {[](Context& ctx, const Json&) { return select_next(ctx, true); }});
  register_command("select.nextBelow", {[](Context& ctx, const Json&) { return select_next(ctx, false); }});
  register_command("select.set", {select_set});
  register_command("select.add", {select_add});
  register_command("select.toggle", {select_toggle});
  register_command("select.key", {select_key});
}

}  // namespace pellix::engine
