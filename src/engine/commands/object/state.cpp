// Locking, hiding, isolation mode and object properties.
#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/blend.h"
#include "engine/commands/layer/layer.h"
#include "engine/commands/layer/options.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_fields.h"
#include "engine/commands/select/common.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {
namespace {

using doc::Document;
using doc::Node;
using doc::NodePtr;
using doc::NodeType;
using IdSet = std::unordered_set<NodeId>;

// One of the four flag changes: the field, the value it takes, and the message when no object
// needs it.
struct Change {
  bool Node::*field;
  bool value;
  const char* nothing;
};
constexpr Change kLock{&Node::locked, true, "nothing to lock"};
constexpr Change kUnlock{&Node::locked, false, "nothing to unlock"};
constexpr Change kHide{&Node::visible, false, "nothing to hide"};
constexpr Change kShow{&Node::visible, true, "nothing to show"};

bool needs(const Node& n, const Change& c) { return n.*(c.field) != c.value; }

// The selected objects and every object and layer that holds one of them.
IdSet selected_and_holders(const Document& d, const std::vector<NodeId>& selected) {
  IdSet out(selected.begin(), selected.end());
  for (NodeId id : selected)
    if (auto ancestors = d.ancestry(id)) out.insert(ancestors->begin(), ancestors->end());
  return out;
}

// Selected objects now hidden or locked, themselves or through an object or layer around them,
// leave the selection, the key object too.
void drop_shut_objects(Context& ctx) {
  const OpenDocument& rec = ctx.doc();
  Selection sel = *rec.selection;
  const std::size_t before = sel.objects.size();
  std::erase_if(sel.objects, [&](NodeId id) { return !is_selectable(*rec.doc, id, SelectScope{}); });
  if (sel.objects.size() != before) put_selection(ctx, std::move(sel));
}

// Applies the change to each of `ids` that needs it, in one undo step; fails when none does.
// → {count} of changed objects
Result<Json> apply(Context& ctx, const std::vector<NodeId>& ids, const Change& c) {
  auto d = std::make_shared<Document>(*ctx.doc().doc);
  std::size_t count = 0;
  for (NodeId id : ids) {
    const Node* old = d->find(id);
    if (!old || !needs(*old, c)) continue;
    auto n = std::make_shared<Node>(*old);
    n.get()->*(c.field) = c.value;
    if (auto st = d->replace(id, std::move(n)); !st) return st.error();
    ++count;
  }
  if (!count) return fail(c.nothing);
  ctx.commit(std::move(d));
  drop_shut_objects(ctx);
  return Json::object({{"count", count}});
}

Result<Json> change_selection(Context& ctx, const Change& c) { return apply(ctx, ctx.doc().selection->objects, c); }

// Boxes that share some area; a box of no width or height (a straight line) overlaps what it touches.
bool overlap(const geom::Rect& a, const geom::Rect& b) {
  if (a.width() == 0 || a.height() == 0 || b.width() == 0 || b.height() == 0)
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The objects above a selected one in its layer (above it in its own list, and above each group
// around it inside that layer) whose bounds overlap it; sublayers are other layers. Selected
// objects, objects holding one and objects that can't be selected (hidden, locked, outside the
// isolated object) are left alone.
std::vector<NodeId> above_selection(const OpenDocument& rec) {
  const Document& d = *rec.doc;
  const SelectScope scope = select_scope(rec);
  const std::vector<NodeId>& selected = rec.selection->objects;
  const IdSet skip = selected_and_holders(d, selected);
  std::vector<NodeId> out;
  IdSet taken;
  for (NodeId id : selected) {
    auto path = d.find_path(id);
    if (!path) continue;
    const Node* self = d.at(*path);
    if (self->type == NodeType::Layer) continue;
    auto box = node_bounds(*self);
    if (!box) continue;
    const std::size_t layer_depth = d.find_path(layer_of(d, id))->size();
    for (std::size_t k = layer_depth; k < path->size(); ++k) {
      const Node* list = d.at(std::span<const std::uint32_t>(path->data(), k));
      for (std::size_t i = (*path)[k] + 1; i < list->children.size(); ++i) {
        const Node& o = *list->children[i];
        if (o.type == NodeType::Layer || skip.count(o.id) || taken.count(o.id)) continue;
        if (!is_selectable(d, o.id, scope)) continue;
        auto b = node_bounds(o);
        if (b && overlap(*box, *b)) {
          out.push_back(o.id);
          taken.insert(o.id);
        }
      }
    }
  }
  return out;
}

// The outermost layers and sublayers that hold no selected object and don't have the change yet.
void other_layers(const doc::Children& list, const IdSet& holders, const Change& c, std::vector<NodeId>& out) {
  for (const NodePtr& l : list) {
    if (l->type != NodeType::Layer) continue;
    if (holders.count(l->id)) other_layers(l->children, holders, c, out);
    else if (needs(*l, c)) out.push_back(l->id);
  }
}

Result<Json> change_other_layers(Context& ctx, const Change& c) {
  const OpenDocument& rec = ctx.doc();
  std::vector<NodeId> layers;
  other_layers(rec.doc->layers, selected_and_holders(*rec.doc, rec.selection->objects), c, layers);
  return apply(ctx, layers, c);
}

Result<Json> lock_unselected(Context& ctx, const Json&) {
  const OpenDocument& rec = ctx.doc();
  return apply(ctx, unselected_objects(*rec.doc, select_scope(rec), rec.selection->objects), kLock);
}

Result<Json> hide_unselected(Context& ctx, const Json&) {
  const OpenDocument& rec = ctx.doc();
  return apply(ctx, unselected_objects(*rec.doc, SelectScope{}, rec.selection->objects), kHide);
}

std::optional<std::string> hide_unselected_check(const Session& s) {
  const OpenDocument* rec = s.active_document();
  if (!rec) return "no document open";
  if (select_scope(*rec).isolated) return "isolation mode is on";
  if (rec->selection->objects.empty()) return "nothing selected";
  return std::nullopt;
}

// The art in `list` that needs the change, reaching into objects whatever their state but not
// into hidden, locked or template layers, whose art stays as it is.
void collect_changeable(const doc::Children& list, const Change& c, std::vector<NodeId>& out) {
  for (const NodePtr& n : list) {
    if (n->type == NodeType::Layer) {
      if (open_for_selection(*n)) collect_changeable(n->children, c, out);
      continue;
    }
    if (needs(*n, c)) out.push_back(n->id);
    collect_changeable(n->children, c, out);
  }
}

bool layers_around_open(const Document& d, NodeId id) {
  auto ancestors = d.ancestry(id);
  return ancestors && std::all_of(ancestors->begin(), ancestors->end(), [&](NodeId a) {
           const Node* n = d.find(a);
           return n->type != NodeType::Layer || open_for_selection(*n);
         });
}

// Unlock All and Show All: every object that needs the change, in the document (in isolation
// mode: inside the isolated object) or, with scope "group", inside the innermost groups that hold
// the selected objects; the changed objects that can now be selected become the selection.
Result<Json> reveal(Context& ctx, const Json& j, const Change& c) {
  Params p(ctx, j);
  const bool groups = p.choice("scope", {"document", "group"}, "document") == "group";
  if (p.error()) return *p.error();
  const OpenDocument& rec = ctx.doc();
  const Document& d = *rec.doc;
  const SelectScope scope = select_scope(rec);
  std::vector<NodeId> roots;  // objects whose contents are searched
  if (groups) {
    for (NodeId id : rec.selection->objects) {
      auto parent = d.parent_of(id);
      if (!parent || d.find(*parent)->type == NodeType::Layer) continue;
      // In isolation mode only the isolated object and what lies inside it.
      if (scope.isolated && *parent != *scope.isolated) {
        auto ancestors = d.ancestry(*parent);
        if (std::find(ancestors->begin(), ancestors->end(), *scope.isolated) == ancestors->end()) continue;
      }
      roots.push_back(*parent);
    }
    roots = outermost_rows(d, roots);
  } else if (scope.isolated) {
    roots.push_back(*scope.isolated);
  }
  std::vector<NodeId> ids;
  if (!groups && !scope.isolated) {
    collect_changeable(d.layers, c, ids);
  } else {
    for (NodeId r : roots) {
      if (!layers_around_open(d, r)) continue;
      const Node& n = *d.find(r);
      // An isolated object that holds nothing is itself what can change.
      if (!doc::is_container(n.type) && needs(n, c)) ids.push_back(r);
      collect_changeable(n.children, c, ids);
    }
  }
  auto r = apply(ctx, ids, c);
  if (!r) return r;
  const Document& now = *ctx.doc().doc;
  std::vector<NodeId> open;
  for (NodeId id : ids)
    if (is_selectable(now, id, scope)) open.push_back(id);
  Selection sel;
  sel.objects = outermost_rows(now, open);
  put_selection(ctx, std::move(sel));
  return r;
}

// Why `n` can't be isolated, if it can't.
std::optional<std::string> isolation_refused(const Document& d, const Node& n) {
  if (n.type == NodeType::Text) return "type can't be isolated: edit it with a Type tool";
  if (n.type == NodeType::Layer && n.layer && n.layer->template_) return "a template layer can't be isolated";
  if (!n.visible) return "a hidden object can't be isolated";
  if (n.locked) return "a locked object can't be isolated";
  const auto ancestors = d.ancestry(n.id);
  for (NodeId a : ancestors.value_or(std::vector<NodeId>{})) {
    const Node& h = *d.find(a);
    const char* what = h.type == NodeType::Layer ? "layer" : "group";
    if (!h.visible) return std::string("an object in a hidden ") + what + " can't be isolated";
    if (h.locked) return std::string("an object in a locked ") + what + " can't be isolated";
    if (h.type == NodeType::Layer && h.layer && h.layer->template_)
      return std::string("an object on a template layer can't be isolated");
  }
  return std::nullopt;
}

// Enters isolation mode on the object; the selection keeps only what lies inside it (the object
// itself when it holds nothing). Not a document edit.
Result<Json> isolate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<NodeId> id = p.node_id("id");
  if (p.error()) return *p.error();
  OpenDocument& rec = ctx.doc();
  const Document& d = *rec.doc;
  if (!id) {
    if (rec.selection->objects.empty()) return fail("nothing selected: select the object to isolate or give `id`");
    id = rec.selection->objects.front();
  }
  const Node* n = d.find(*id);
  if (!n) return fail("no such object " + std::to_string(*id));
  if (auto why = isolation_refused(d, *n)) return fail(*why);
  rec.isolated = *id;
  Selection sel = *rec.selection;
  std::erase_if(sel.objects, [&](NodeId o) {
    if (o == *id) return doc::is_container(n->type);
    auto ancestors = d.ancestry(o);
    return !ancestors || std::find(ancestors->begin(), ancestors->end(), *id) == ancestors->end();
  });
  put_selection(ctx, std::move(sel));
  return Json::object({{"id", *id}});
}

Result<Json> exit_isolation(Context& ctx, const Json&) {
  ctx.doc().isolated.reset();
  return Json::object();
}

std::optional<std::string> exit_isolation_check(const Session& s) {
  const OpenDocument* rec = s.active_document();
  if (!rec) return "no document open";
  if (!select_scope(*rec).isolated) return "isolation mode is not on";
  return std::nullopt;
}

// A data entry's key becomes the SVG attribute `data-<key>`: letters, digits, "-", "_" and ".",
// with characters beyond ASCII taken as letters.
bool valid_data_key(const std::string& k) {
  if (k.empty()) return false;
  return std::all_of(k.begin(), k.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x80 || std::isalnum(c) || c == '-' || c == '_' || c == '.';
  });
}

// Sets (or, for null, removes) data entries in the node's web attributes.
void set_data(Node& n, const Json& entries) {
  const Json* old = n.ext_field("attrs");
  Json attrs = old && old->is_object() ? *old : Json::object();
  Json data = attrs.contains("data") && attrs["data"].is_object() ? attrs["data"] : Json::object();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it.value().is_null()) data.erase(it.key());
    else data[it.key()] = it.value();
  }
  if (data.empty()) attrs.erase("data");
  else attrs["data"] = std::move(data);
  set_ext(n, "attrs", attrs.empty() ? std::nullopt : std::optional<Json>(std::move(attrs)));
}

bool same_attributes(const Node& a, const Node& b) {
  const bool same_ext = a.ext == b.ext || (a.ext && b.ext && *a.ext == *b.ext);
  return a.name == b.name && a.visible == b.visible && a.locked == b.locked && a.opacity == b.opacity &&
         a.blend == b.blend && a.isolate == b.isolate && a.knockout == b.knockout &&
         a.knockout_shape == b.knockout_shape && same_ext;
}

Result<Json> set_props(Context& ctx, const Json& j) {
  auto given = given_rows(ctx, j);
  if (!given) return given.error();
  // The name and the two flags read as the Layers panel reads them (a name that must be an XML
  // ID while objects are identified by XML ID).
  Json basic = Json::object();
  for (const char* key : {"name", "visible", "locked"})
    if (auto it = j.find(key); it != j.end()) basic[key] = *it;
  auto o = read_layer_options(ctx, basic);
  if (!o) return o.error();
  Params p(ctx, j);
  const std::optional<float> opacity = optional_opacity(p);
  const std::optional<doc::BlendMode> blend = optional_blend(p);
  std::optional<bool> isolate_blending, knockout_shape;
  if (p.has("isolate")) isolate_blending = p.flag("isolate", false);
  if (p.has("knockoutShape")) knockout_shape = p.flag("knockoutShape", false);
  std::optional<doc::Knockout> knockout;
  if (const Json* k = p.get("knockout")) {
    if (k->is_boolean()) knockout = k->get<bool>() ? doc::Knockout::On : doc::Knockout::Neutral;
    else if (*k == "on") knockout = doc::Knockout::On;
    else if (*k == "off") knockout = doc::Knockout::Off;
    else if (*k == "neutral") knockout = doc::Knockout::Neutral;
    else p.set("`knockout` must be \"on\", \"off\", \"neutral\", true or false");
  }
  const Json* data = p.get("data");
  if (data && !data->is_object()) p.set("`data` must be an object of texts (or null to remove an entry)");
  if (data && data->is_object())
    for (auto it = data->begin(); it != data->end(); ++it) {
      if (!valid_data_key(it.key()))
        p.set("`data` key \"" + it.key() + "\" must be letters, digits, \"-\", \"_\" or \".\"");
      else if (!it.value().is_string() && !it.value().is_null())
        p.set("`data` entry \"" + it.key() + "\" must be text, or null to remove it");
    }
  if (p.error()) return *p.error();

  OpenDocument& rec = ctx.doc();
  const std::vector<NodeId> ids = *given ? **given : rec.selection->objects;
  if (ids.empty()) return fail("nothing selected");
  auto d = std::make_shared<Document>(*rec.doc);
  bool changed = false;
  Json done = Json::array();
  for (NodeId id : ids) {
    const Node* old = d->find(id);
    if (!old) continue;
    done.push_back(id);
    auto n = std::make_shared<Node>(*old);
    // An empty name leaves the object unnamed: the panel shows its kind.
    if (o->name) n->name = o->name->empty() ? std::nullopt : o->name;
    if (o->visible) n->visible = *o->visible;
    if (o->locked) n->locked = *o->locked;
    if (opacity) n->opacity = *opacity;
    if (blend) n->blend = *blend;
    if (isolate_blending) n->isolate = *isolate_blending;
    if (knockout) n->knockout = *knockout;
    if (knockout_shape) n->knockout_shape = *knockout_shape;
    if (data) set_data(*n, *data);
    if (same_attributes(*old, *n)) continue;
    if (auto st = d->replace(id, std::move(n)); !st) return st.error();
    changed = true;
  }
  if (changed) ctx.commit(std::move(d));
  if (o->visible == false || o->locked == true) drop_shut_objects(ctx);
  return Json::object({{"ids", std::move(done)}});
}

}  // namespace

void register_object_state() {
  register_command("object.lock", {[](Context& ctx, const Json&) { return change_selection(ctx, kLock); }});
  register_command("object.hide", {[](Context& ctx, const Json&) { return change_selection(ctx, kHide); }});
  register_command("object.unlockAll", {[](Context& ctx, const Json& j) { return reveal(ctx, j, kUnlock); }});
  register_command("object.showAll", {[](Context& ctx, const Json& j) { return reveal(ctx, j, kShow); }});
  register_command("object.lock.above", {[](Context& ctx, const Json&) {
                     return apply(ctx, above_selection(ctx.doc()), kLock);
                   }});
  register_command("object.hide.above", {[](Context& ctx, const Json&) {
                     return apply(ctx, above_selection(ctx.doc()), kHide);
                   }});
  register_command("object.lock.otherLayers", {[](Context& ctx, const Json&) { return change_other_layers(ctx, kLock); }});
  register_command("object.hide.otherLayers", {[](Context& ctx, const Json&) { return change_other_layers(ctx, kHide); }});
  register_command("object.lock.unselected", {lock_unselected});
  register_command("object.hide.unselected", {hide_unselected, hide_unselected_check});
  register_command("object.isolate", {isolate});
  register_command("object.exitIsolation", {exit_isolation, exit_isolation_check});
  register_command("object.setProps", {set_props});
}

}  // namespace pellix::engine
