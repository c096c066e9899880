// The transparency family: object opacity, blending, isolation and knockout, opacity masks, and
// the page-level transparency group.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/wire.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/object/node_fields.h"
#include "engine/commands/object/node_transform.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Document;
using doc::Node;
using doc::NodePtr;

Result<Json> transparency_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<double> opacity;
  // Only the properties that are given change. Opacity is a percentage from 0 to 100 stored as a
  // fraction, so 40 becomes 0.4.
  if (p.has("opacity")) opacity = p.number_in("opacity", 100, 0, 100);
  std::optional<doc::BlendMode> blend;
  if (p.has("blend")) {
    std::vector<std::string> names(doc::kBlendModeNames.begin(), doc::kBlendModeNames.end());
    blend = doc::blend_from_name(p.choice("blend", names, "Normal"));
  }
  std::optional<bool> isolate, knockout_shape;
  if (p.has("isolate")) isolate = p.flag("isolate", false);
  if (p.has("knockoutShape")) knockout_shape = p.flag("knockoutShape", false);
  std::optional<doc::Knockout> knockout;
  if (p.has("knockout")) {
    // The knockout choice maps "on" and "off" directly; "neutral" is the only other choice left.
    const std::string k = p.choice("knockout", {"on", "off", "neutral"}, "neutral");
    knockout = k == "on" ? doc::Knockout::On : k == "off" ? doc::Knockout::Off : doc::Knockout::Neutral;
  }
  if (p.error()) return *p.error();
  return edit_selected(ctx, [&](doc::Node& n) {
    if (opacity) n.opacity = static_cast<float>(*opacity / 100.0);
    if (blend) n.blend = *blend;
    if (isolate) n.isolate = *isolate;
    if (knockout) n.knockout = *knockout;
    if (knockout_shape) n.knockout_shape = *knockout_shape;
  });
}

// The ext field that holds an object's opacity mask record.
constexpr const char* kMask = "mask";

// The node's opacity mask record; null when it has none (the field may be there as null).
const Json* mask_of(const Node& n) {
  // A non-object value, such as null, counts as having no mask.
  const Json* m = n.ext_field(kMask);
  return m && m->is_object() ? m : nullptr;
}

// A missing or non-boolean flag reads as false, except "linked", which reads as true.
bool mask_flag(const Json& m, const char* key) {
  auto it = m.find(key);
  // A mask moves with its object unless it was unlinked.
  if (it == m.end() || !it->is_boolean()) return std::string_view(key) == "linked";
  return it->get<bool>();
}

// All four flags are reported normalised by mask_flag; `art` is null when the record has none.
Json mask_report(const Json& m) {
  Json r = Json::object();
  for (const char* key : {"clip", "invert", "disabled", "linked"}) r[key] = mask_flag(m, key);
  r["art"] = m.value("art", Json());
  return r;
}

// Only a strict prefix counts: [0,2] is a prefix of [0,2,1] but not of [0,2].
bool is_prefix(const doc::IndexPath& a, const doc::IndexPath& b) {
  return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

Result<Json> make_mask(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const Preferences& prefs = ctx.session.preferences;
  // An option that is not given falls back to the session preference, and the value used is
  // recorded in ctx.env under the preference's name.
  auto option = [&](const char* key, const char* pref) {
    if (p.has(key)) return p.flag(key, false);
    ctx.env[pref] = prefs.flag(pref);
    return prefs.flag(pref);
  };
  const bool clip = option("clip", "newMasksClipping");
  const bool invert = option("invert", "newMasksInverted");
  if (p.error()) return *p.error();

  OpenDocument& rec = ctx.doc();
  struct Picked {
    NodeId id;
    doc::IndexPath path;
  };
  std::vector<Picked> picked;  // in stacking order, bottom first
  for (NodeId id : rec.selection->objects)
    if (auto path = rec.doc->find_path(id)) picked.push_back({id, std::move(*path)});
  if (picked.size() < 2) return fail("select the objects to mask and, on top of them, the mask art");
  // Sorting by index path puts objects in stacking order, bottom first, so the last entry is the
  // topmost object.
  std::sort(picked.begin(), picked.end(), [](const Picked& a, const Picked& b) { return a.path < b.path; });
  // Sorted, an object comes right before the first of its own contents.
  for (std::size_t i = 0; i + 1 < picked.size(); ++i)
    if (is_prefix(picked[i].path, picked[i + 1].path))
      return fail("an object and its own contents can't take part in one opacity mask");
  // The topmost selected object becomes the mask art; the rest are masked.
  const Picked art = picked.back();
  picked.pop_back();
  auto layer = [&](const Picked& o) { return rec.doc->find(o.id)->type == doc::NodeType::Layer; };
  // The mask art can never be a layer. A layer can be masked only when it is the sole masked
  // object.
  if (layer(art) || (picked.size() > 1 && std::any_of(picked.begin(), picked.end(), layer)))
    return fail("can't use this on Layer (yet)");
  // Only a single target can already carry a mask; a group built from several objects starts
  // without one.
  if (picked.size() == 1 && mask_of(*rec.doc->find(picked[0].id)))
    return fail("object " + std::to_string(picked[0].id) + " already has an opacity mask: release it first");

  auto d = std::make_shared<Document>(*rec.doc);
  // The art node is held before removal so it can still be serialised into the mask record.
  const NodePtr art_node = d->find_ptr(art.id);
  // The art leaves the tree first, so the paths used for the group's position no longer count it.
  if (auto st = d->remove(art.id); !st) return st.error();
  NodeId target = picked[0].id;
  if (picked.size() > 1) {
    // The masked objects are grouped where the topmost of them stands.
    const NodeId top = picked.back().id;
    auto group = std::make_shared<Node>();
    auto group_id = d->allocate_id();
    if (!group_id) return group_id.error();
    group->id = target = *group_id;
    group->type = doc::NodeType::Group;
    // The group goes right above the topmost masked object, in that object's parent.
    auto ins = d->insert(d->parent_of(top), d->find_path(top)->back() + 1, std::move(group));
    if (!ins) return ins.error();
    // Each object is appended at the group's end, bottom first, which keeps their stacking order.
    for (const Picked& o : picked)
      if (auto mv = d->move(o.id, target, SIZE_MAX); !mv) return mv.error();
  }
  auto masked = std::make_shared<Node>(*d->find(target));
  // The art is stored as JSON, ids included; a new mask is enabled and linked.
  set_ext(*masked, kMask,
          Json::object({{"art", doc::node_to_json(*art_node)}, {"clip", clip}, {"invert", invert}, {"disabled", false},
                        {"linked", true}}));
  if (auto st = d->replace(target, std::move(masked)); !st) return st.error();
  ctx.commit(std::move(d));
  // Afterwards only the masked object or the new group is selected.
  auto sel = std::make_shared<Selection>();
  sel->objects.push_back(target);
  rec.selection = std::move(sel);
  return Json::object({{"id", target}});
}

// Mask art keeps the ids it had in the tree; copies of a masked object share them, so art whose
// ids are taken (or not below `next_id`) comes back with fresh ones.
Result<NodePtr> with_free_ids(Document& d, const NodePtr& art) {
  std::vector<NodeId> ids;
  // The art is renumbered when it has duplicate ids or any id that is at or above next_id or
  // already in the tree. For example, art ids {7,9} with node 9 present are all renumbered.
  d.visit_subtree(art, [&](const Node& n, const std::vector<NodeId>&) { ids.push_back(n.id); });
  std::sort(ids.begin(), ids.end());
  const bool clash = std::adjacent_find(ids.begin(), ids.end()) != ids.end() ||
                     std::any_of(ids.begin(), ids.end(), [&](NodeId id) { return id >= d.next_id || d.find(id); });
  return clash ? copy_with_new_ids(art, d) : art;
}

Result<Json> release_mask(Context& ctx, const Json&) {
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  Json ids = Json::array();
  bool changed = false;
  for (NodeId id : ctx.doc().selection->objects) {
    const Node* n = d->find(id);
    const Json* mask = n ? mask_of(*n) : nullptr;
    if (!mask) continue;
    NodePtr art;
    // A mask record without art only loses the mask. Unreadable art aborts the whole command with
    // nothing committed.
    if (auto a = mask->find("art"); a != mask->end() && !a->is_null()) {
      auto read = doc::node_from_json(*a);
      if (!read) return fail("the opacity mask of object " + std::to_string(id) + " can't be read: " + read.error().message);
      auto freed = with_free_ids(*d, *read);
      if (!freed) return freed.error();
      art = std::move(*freed);
    }
    const bool layer = n->type == doc::NodeType::Layer;
    auto plain = std::make_shared<Node>(*n);
    // The mask field is cleared on a copy of the node, which then replaces the original.
    set_ext(*plain, kMask, std::nullopt);
    if (auto st = d->replace(id, std::move(plain)); !st) return st.error();
    changed = true;
    if (!art) continue;
    // The art comes back right above its object; a layer takes it on top of its contents.
    auto ins = layer ? d->insert(id, SIZE_MAX, art) : d->insert(d->parent_of(id), d->find_path(id)->back() + 1, art);
    if (!ins) return ins.error();
    ids.push_back(*ins);
  }
  if (changed) ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

// Edits the opacity masks of the selected objects that have one. → {ids} of those objects
Result<Json> edit_masks(Context& ctx, const std::function<void(Json&)>& edit) {
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  Json ids = Json::array();
  bool changed = false;
  for (NodeId id : ctx.doc().selection->objects) {
    const Node* n = d->find(id);
    const Json* mask = n ? mask_of(*n) : nullptr;
    if (!mask) continue;
    // Every selected object that has a mask is reported, even when the edit leaves its record
    // unchanged. A node is replaced only when the record changed, and the command commits only
    // then.
    ids.push_back(id);
    Json m = *mask;
    edit(m);
    if (m == *mask) continue;
    auto copy = std::make_shared<Node>(*n);
    set_ext(*copy, kMask, std::move(m));
    if (auto st = d->replace(id, std::move(copy)); !st) return st.error();
    changed = true;
  }
  if (changed) ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

Handler set_mask_flag(const char* key, bool on) {
  // Makes a handler that sets one mask flag to a fixed value on every selected mask.
  return [key, on](Context& ctx, const Json&) { return edit_masks(ctx, [&](Json& m) { m[key] = on; }); };
}

Result<Json> set_mask_options(Context& ctx, const Json& j) {
  Params p(ctx, j);
  Json given = Json::object();
  for (const char* key : {"clip", "invert", "disabled", "linked"})
    if (p.has(key)) given[key] = p.flag(key, false);
  if (p.error()) return *p.error();
  if (given.empty()) return ctx.invalid("give at least one of `clip`, `invert`, `disabled` and `linked`");
  // Only the given flags are merged into each record; the others keep their values.
  return edit_masks(ctx, [&](Json& m) { m.update(given); });
}

Handler toggle_preference(const char* key) {
  return [key](Context& ctx, const Json& j) -> Result<Json> {
    Params p(ctx, j);
    // `on` defaults to the opposite of the current value, so a call without parameters flips the
    // preference. The preference lives in the session, so nothing is committed to the document.
    const bool on = p.flag("on", !ctx.session.preferences.flag(key));
    if (p.error()) return *p.error();
    ctx.session.preferences.set_flag(key, on);
    return Json::object({{"on", on}});
  };
}

Handler toggle_page(const char* field) {
  return [field](Context& ctx, const Json& j) -> Result<Json> {
    const Document& cur = *ctx.doc().doc;
    const bool now = cur.fields.flag(field);
    Params p(ctx, j);
    // As with preferences, no `on` flips the field; the document is copied and committed only when
    // the value actually changes.
    const bool on = p.flag("on", !now);
    if (p.error()) return *p.error();
    if (on != now) {
      auto d = std::make_shared<Document>(cur);
      // Off is the default, which documents leave out.
      if (on) d->fields.set(field, true);
      else d->fields.erase(field);
      ctx.commit(std::move(d));
    }
    return Json::object({{"on", on}});
  };
}

Result<Json> mask_info(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (p.error()) return *p.error();
  const Document& d = *ctx.doc().doc;
  // A given id that does not resolve falls back to the first selected object that does.
  const Node* n = id ? d.find(*id) : nullptr;
  for (std::size_t i = 0; !n && i < ctx.doc().selection->objects.size(); ++i) n = d.find(ctx.doc().selection->objects[i]);
  if (!n) return fail("nothing selected: select an object or give `id`");
  const Json* mask = mask_of(*n);
  // Opacity mask editing is not part of the engine yet, so no mask is ever being edited.
  return Json::object({{"mask", mask ? mask_report(*mask) : Json(nullptr)}, {"editing", false}});
}

Result<Json> info(Context& ctx, const Json& j) {
  const Document& d = *ctx.doc().doc;
  std::vector<NodeId> ids = ctx.doc().selection->objects;
  // A non-empty `ids` array replaces the selection; ids that don't resolve are skipped.
  if (auto given = j.find("ids"); given != j.end() && given->is_array() && !given->empty())
    ids = given->get<std::vector<NodeId>>();
  Json out;
  for (NodeId id : ids) {
    const Node* n = d.find(id);
    if (!n) continue;
    const char* knockout = n->knockout == doc::Knockout::On ? "on" : n->knockout == doc::Knockout::Off ? "off" : "neutral";
    const Json row = {{"opacity", opacity_percent(n->opacity)},
                      {"blend", std::string(doc::blend_name(n->blend))},
                      {"isolate", n->isolate},
                      {"knockout", knockout},
                      {"knockoutShape", n->knockout_shape},
                      {"mask", mask_of(*n) != nullptr}};
    // The first object's row is the starting point. Any later object that differs on a field sets
    // that field to null, marking it as mixed; for example, opacities 50 and 80 give null.
    if (out.is_null()) {
      out = row;
      continue;
    }
    for (auto it = row.begin(); it != row.end(); ++it)
      if (out[it.key()] != it.value()) out[it.key()] = nullptr;
  }
  if (out.is_null()) return fail("nothing selected");
  return out;
}

}  // namespace

// Binds each transparency command name to its handler; the mask flag and toggle commands are built
// by the factories above.
void register_transparency_transparency() {
  register_command("transparency.set", {transparency_set});
  register_command("transparency.makeOpacityMask", {make_mask});
  register_command("transparency.releaseOpacityMask", {release_mask});
  register_command("transparency.disableOpacityMask", {set_mask_flag("disabled", true)});
  register_command("transparency.enableOpacityMask", {set_mask_flag("disabled", false)});
  register_command("transparency.unlinkOpacityMask", {set_mask_flag("linked", false)});
  register_command("transparency.linkOpacityMask", {set_mask_flag("linked", true)});
  register_command("transparency.setOpacityMask", {set_mask_options});
  register_command("transparency.toggleNewMasksClipping", {toggle_preference("newMasksClipping")});
  register_command("transparency.toggleNewMasksInverted", {toggle_preference("newMasksInverted")});
  register_command("transparency.opacityMaskInfo", {mask_info});
  register_command("transparency.info", {info});
  register_command("transparency.togglePageIsolatedBlending", {toggle_page("page_isolate")});
  register_command("transparency.togglePageKnockoutGroup", {toggle_page("page_knockout")});
}

}  // namespace pellix::engine
