// Direct Selection: anchors and segments of paths (select.anchors, select.segments,
// select.anchorsMany) and Select › Object › Direction Handles.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>

#include "doc/direct_pick.h"
#include "engine/commands/select/common.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {

using doc::all_anchors;
using doc::DirectPick;
using doc::Node;
using doc::PathPoint;
using doc::read_direct;
using doc::write_direct;

namespace {


// How a list of picked anchors or segments combines with what a path already has selected.
enum class Mode { Set, Add, Toggle, Subtract };

// Any string other than the three named modes means Set; callers limit the strings with p.choice.
Mode mode_of(const std::string& m) {
  return m == "add" ? Mode::Add : m == "toggle" ? Mode::Toggle : m == "subtract" ? Mode::Subtract : Mode::Set;
}

// An open subpath has one segment fewer than its anchors, and a closed one has as many as its
// anchors. Example: 4 anchors give 3 segments open and 4 closed; no anchors give 0.
std::size_t segment_count(const doc::SubPath& sp) {
  const std::size_t n = sp.anchors.size();
  return sp.closed ? n : (n == 0 ? 0 : n - 1);
}

// The [subpath, index] pairs of `list`, checked against the path; the error detail names `key`.
std::optional<std::vector<PathPoint>> path_points(Params& p, const Json* list, const std::string& key,
                                                  const Node& path, bool segments) {
  const char* unit = segments ? "segment" : "anchor";
  // On any problem the error is recorded in `p` and nullopt is returned; callers check p.error()
  // before dereferencing the result.
  if (!list || !list->is_array()) return p.set("`" + key + "` must be a list of [subpath, " + unit + "] pairs"), std::nullopt;
  std::vector<PathPoint> out;
  for (const Json& v : *list) {
    if (!doc::is_path_point(v))
      return p.set("`" + key + "` must be a list of [subpath, " + unit + "] pairs, not " + v.dump()), std::nullopt;
    const std::uint32_t sub = v[0].get<std::uint32_t>(), at = v[1].get<std::uint32_t>();
    const std::string which = "path " + std::to_string(path.id);
    if (sub >= path.path.subpaths.size())
      return p.set("`" + key + "`: " + which + " has no subpath " + std::to_string(sub)), std::nullopt;
    const doc::SubPath& sp = path.path.subpaths[sub];
    // Anchors are bounded by the anchor count and segments by segment_count, so [0, 3] is valid as
    // an anchor but not as a segment on a 4-anchor open subpath.
    if (at >= (segments ? segment_count(sp) : sp.anchors.size()))
      return p.set("`" + key + "`: subpath " + std::to_string(sub) + " of " + which + " has no " + unit + " " +
                   std::to_string(at)),
             std::nullopt;
    out.push_back({sub, at});
  }
  // The result must be sorted and free of repeats, because combine uses the sorted-range set
  // algorithms. Example: [[0,2],[0,1],[0,2]] becomes [[0,1],[0,2]].
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Both inputs must be sorted. Example: with have {[0,1],[0,2]} and given {[0,2],[0,3]}, Add gives
// 1, 2, 3; Toggle gives 1, 3; Subtract gives 1.
std::vector<PathPoint> combine(const std::vector<PathPoint>& have, const std::vector<PathPoint>& given, Mode mode) {
  std::vector<PathPoint> out;
  switch (mode) {
    case Mode::Set:
      return given;
    case Mode::Add:
      std::set_union(have.begin(), have.end(), given.begin(), given.end(), std::back_inserter(out));
      break;
    case Mode::Toggle:
      std::set_symmetric_difference(have.begin(), have.end(), given.begin(), given.end(), std::back_inserter(out));
      break;
    case Mode::Subtract:
      std::set_difference(have.begin(), have.end(), given.begin(), given.end(), std::back_inserter(out));
      break;
  }
  return out;
}

// Applies one path's anchors or segments to the selection; a path left with nothing picked
// leaves it, a path that gets something picked joins it at the end.
void apply(Selection& sel, std::vector<DirectPick>& picks, const Node& path, const std::vector<PathPoint>& given,
           bool segments, Mode mode) {
  auto it = std::find_if(picks.begin(), picks.end(), [&](const DirectPick& p) { return p.id == path.id; });
  // A path counts as selected whole when it is in the object list but has no direct pick entry.
  const bool whole = it == picks.end() && std::find(sel.objects.begin(), sel.objects.end(), path.id) != sel.objects.end();
  // Adding to a path selected whole leaves it whole; the other modes start from all its anchors.
  if (whole && mode == Mode::Add) return;
  if (it == picks.end()) {
    // A new entry starts from every anchor of a whole path, so that Toggle and Subtract work on
    // them, or from nothing for a path not yet selected.
    picks.push_back({path.id, whole ? all_anchors(path.path) : std::vector<PathPoint>{}, {}});
    it = std::prev(picks.end());
  }
  // Anchors and segments are kept in separate lists, and only the one this call names changes.
  auto& list = segments ? it->segments : it->anchors;
  list = combine(list, given, mode);
  auto in_objects = std::find(sel.objects.begin(), sel.objects.end(), path.id);
  // An emptied entry is removed together with its object, so the object list and the picks stay in
  // step.
  if (it->anchors.empty() && it->segments.empty()) {
    picks.erase(it);
    if (in_objects != sel.objects.end()) sel.objects.erase(in_objects);
  } else if (in_objects == sel.objects.end()) {
    sel.objects.push_back(path.id);
  }
}

Result<const Node*> path_node(const doc::Document& d, NodeId id) {
  const Node* n = d.find(id);
  if (!n) return fail("no such object " + std::to_string(id));
  if (n->type != doc::NodeType::Path) return fail("object " + std::to_string(id) + " is not a path");
  return n;
}

// A null `direct` is reported as an empty list, so callers always get an array.
Json direct_report(const Selection& sel) {
  Json out = selection_report(sel);
  out["direct"] = sel.direct.is_null() ? Json::array() : sel.direct;
  return out;
}

// select.anchors and select.segments: one path.
Result<Json> pick_one(Context& ctx, const Json& j, bool segments) {
  Params p(ctx, j);
  const char* key = segments ? "segments" : "anchors";
  // `mode` is required for anchors, while segments default to Set, and only anchors get Subtract
  // through select.anchorsMany.
  if (!segments && !p.has("mode")) p.missing("mode");
  const Mode mode = mode_of(p.choice("mode", {"set", "add", "toggle"}, "set"));
  const auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  auto path = path_node(*rec.doc, *id);
  if (!path) return path.error();
  auto given = path_points(p, p.get(key), key, **path, segments);
  if (p.error()) return *p.error();
  // Set starts from an empty selection and then adds, which leaves exactly the given points on
  // this path and nothing else selected.
  Selection sel = mode == Mode::Set ? Selection{} : *rec.selection;
  auto picks = read_direct(sel.direct);
  apply(sel, picks, **path, *given, segments, mode == Mode::Set ? Mode::Add : mode);
  sel.direct = write_direct(picks);
  put_selection(ctx, std::move(sel));
  return direct_report(*ctx.doc().selection);
}

Result<Json> select_anchors_many(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool add = p.flag("add", false);
  const Mode mode = mode_of(p.choice("mode", {"set", "add", "toggle", "subtract"}, add ? "add" : "set"));
  const Json* items = p.get("items");
  if (!items) p.missing("items");
  else if (!items->is_array()) p.set("`items` must be a list of {id, anchors}");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  Selection sel = mode == Mode::Set ? Selection{} : *rec.selection;
  auto picks = read_direct(sel.direct);
  // Items apply in order to the same working selection; an error in any item returns before
  // put_selection, so nothing is selected.
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& item = (*items)[i];
    const std::string at = "items[" + std::to_string(i) + "]";
    if (!item.is_object() || !item.contains("id") || !doc::is_json_index(item["id"]))
      return ctx.invalid("`" + at + "` must be {id, anchors} with a node id");
    auto path = path_node(d, item["id"].get<NodeId>());
    if (!path) return path.error();
    // A missing `anchors` passes null, which path_points reports as an error naming this item.
    auto given = path_points(p, item.contains("anchors") ? &item["anchors"] : nullptr, at + ".anchors", **path, false);
    if (p.error()) return *p.error();
    apply(sel, picks, **path, *given, false, mode == Mode::Set ? Mode::Add : mode);
  }
  sel.direct = write_direct(picks);
  put_selection(ctx, std::move(sel));
  return direct_report(*ctx.doc().selection);
}

Result<Json> select_direction_handles(Context& ctx, const Json& j) {
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  // The scope decides which paths inside the selected objects count as selectable.
  const SelectScope scope = select_scope(rec);
  std::vector<const Node*> paths;
  std::unordered_set<NodeId> seen;
  for (NodeId id : rec.selection->objects) {
    doc::NodePtr root = d.find_ptr(id);
    if (!root) continue;
    // The visit includes the root itself. `seen` keeps a path from being added twice when both a
    // group and its member are selected.
    d.visit_subtree(root, [&](const Node& n, const std::vector<NodeId>&) {
      if (n.type == doc::NodeType::Path && is_selectable(d, n.id, scope) && seen.insert(n.id).second) paths.push_back(&n);
    });
  }
  Selection sel;
  std::vector<DirectPick> picks;
  std::size_t anchors = 0;
  for (const Node* n : paths) {
    auto all = all_anchors(n->path);
    // Paths with no anchors are skipped, so they leave the selection.
    if (all.empty()) continue;
    anchors += all.size();
    sel.objects.push_back(n->id);
    picks.push_back({n->id, std::move(all), {}});
  }
  // With no path to show the handles of, the selection stays as it is.
  if (anchors == 0) return Json::object({{"anchors", 0}});
  sel.direct = write_direct(picks);
  put_selection(ctx, std::move(sel));
  // Remembered only after the new selection is in place.
  remember_rule(ctx, j);
  return Json::object({{"anchors", anchors}});
}

}  // namespace

void register_select_direct() {
  register_command("select.anchors", {[](Context& ctx, const Json& j) { return pick_one(ctx, j, false); }});
  register_command("select.segments", {[](Context& ctx, const Json& j) { return pick_one(ctx, j, true); }});
  register_command("select.anchorsMany", {select_anchors_many});
  register_command("select.object.directionHandles", {select_direction_handles});
}

}  // namespace pellix::engine
