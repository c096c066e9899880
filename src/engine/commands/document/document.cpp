// document.activate, document.inspect, document.node, document.find, document.json
#include <algorithm>
#include <cctype>
#include <functional>

#include "doc/paint_report.h"
#include "doc/wire.h"
#include "engine/handlers.h"
#include "engine/inspect.h"
#include "engine/params.h"
#include "engine/selectable.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;

// `depth` unset means every level is listed. `child_limit` caps the rows listed per container, not
// the children visited.
struct TreeOptions {
  std::optional<std::uint64_t> depth;
  std::uint64_t child_limit = 1000;
};

// One row of the layer tree; its bounds come back through `bounds` so that a container's
// bounds are the union of its children's without walking them twice. A compound path's members
// are painted with the compound's paint and say so instead of reporting their own.
Json inspect_node(const Node& n, const TreeOptions& o, std::uint64_t level, std::optional<geom::Rect>& bounds,
                  bool compound_member = false) {
  Json j = Json::object();
  j["id"] = n.id;
  j["name"] = n.name ? Json(*n.name) : Json(nullptr);
  j["kind"] = doc::kind_label(n);
  j["visible"] = n.visible;
  j["locked"] = n.locked;
  Json children = Json::array();
  // Children are always visited so that bounds stay complete. `listed` and `child_limit` only
  // decide which rows are returned.
  if (doc::is_container(n.type)) {
    bool listed = !o.depth || level < *o.depth;
    std::uint64_t i = 0;
    for (const doc::NodePtr& c : n.children) {
      std::optional<geom::Rect> cb;
      Json row = inspect_node(*c, o, level + 1, cb, n.type == NodeType::Compound);
      if (listed && i < o.child_limit) children.push_back(std::move(row));
      // Hidden children add nothing to their container's bounds.
      if (cb && c->visible) bounds = bounds ? bounds->united(*cb) : *cb;
      ++i;
    }
  } else {
    bounds = node_bounds(n);
  }
  // A hidden node reports null bounds, even though it has shape.
  if (!n.visible) bounds.reset();
  j["bounds"] = rect_json(bounds);
  j["opacity"] = static_cast<double>(n.opacity) * 100.0;
  j["blend"] = std::string(doc::blend_name(n.blend));
  j["paint"] = n.appearance && !compound_member ? doc::appearance_paint_report(*n.appearance) : Json(nullptr);
  if (compound_member) j["compoundMember"] = true;
  if (doc::is_container(n.type)) {
    j["childCount"] = n.children.size();
    // Beyond `depth`, `childCount` still appears but `children` is left out.
    if (!o.depth || level < *o.depth) j["children"] = std::move(children);
  }
  return j;
}

// Inspects a node as the top of its own tree, so `depth` counts from it. The computed bounds are
// discarded here.
Json inspect_one(const Node& n, const TreeOptions& o, bool compound_member = false) {
  std::optional<geom::Rect> b;
  return inspect_node(n, o, 0, b, compound_member);
}

// True only when the parent exists and is a compound path. It decides whether a node's own paint
// is reported.
bool in_compound(const doc::Document& d, std::optional<NodeId> parent) {
  const Node* p = parent ? d.find(*parent) : nullptr;
  return p && p->type == NodeType::Compound;
}

// Sets the session's active document. `index` is required and must name an open document.
Result<Json> document_activate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto index = p.index("index");
  if (!index && !p.error()) p.missing("index");
  if (p.error()) return *p.error();
  Session& s = ctx.session;
  if (*index >= s.documents.size())
    return ctx.invalid("`index` " + std::to_string(*index) + " is not an open document" +
                       (s.documents.empty() ? std::string(" (none is open)")
                                            : " (0 to " + std::to_string(s.documents.size() - 1) + ")"));
  s.active = *index;
  return Json::object();
}

// Returns session and document facts, then one of three node views: the rows for `ids`, the rows
// of one `kind` paged by `offset` and `limit`, or the full layer tree. `ids` takes precedence over
// `kind`.
Result<Json> document_inspect(Context& ctx, const Json& j) {
  Params p(ctx, j);
  TreeOptions o;
  o.depth = p.index("depth");
  o.child_limit = p.index("childLimit").value_or(1000);
  std::string kind = p.text("kind");
  std::uint64_t limit = p.index("limit").value_or(1000);
  std::uint64_t offset = p.index("offset").value_or(0);
  // Over-long `ids` lists are refused before any work.
  if (const Json* ids = p.get("ids"); ids && ids->is_array() && ids->size() > 10000)
    p.set("`ids` names at most 10000 objects");
  if (p.error()) return *p.error();

  Session& s = ctx.session;
  OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  Json out = Json::object();
  out["index"] = *s.active;
  out["uid"] = rec.uid;
  out["title"] = rec.title;
  out["fileInfoTitle"] = d.title;
  out["path"] = rec.path ? Json(*rec.path) : Json(nullptr);
  out["format"] = rec.format ? Json(*rec.format) : Json(nullptr);
  out["dirty"] = rec.dirty;
  out["currentLayer"] = current_layer(rec);
  out["layerRows"] = d.node_count();
  if (auto isolated = select_scope(rec).isolated) out["isolation"] = *isolated;
  else out["isolation"] = nullptr;
  std::optional<geom::Rect> sel_bounds;
  Json selection = Json::array();
  // Every selected id is listed. Only ids that still resolve and have bounds add to
  // `selectionBounds`.
  for (NodeId id : rec.selection->objects) {
    selection.push_back(id);
    if (const Node* n = d.find(id))
      if (auto b = node_bounds(*n)) sel_bounds = sel_bounds ? sel_bounds->united(*b) : *b;
  }
  out["selectionBounds"] = rect_json(sel_bounds);
  out["selectionRotation"] = 0;
  Json undo = Json::array(), redo = Json::array();
  for (const auto& st : rec.undo) undo.push_back(st.name);
  // The redo list is read from its back.
  for (auto it = rec.redo.rbegin(); it != rec.redo.rend(); ++it) redo.push_back(it->name);
  out["history"] = Json::object({{"undo", undo}, {"redo", redo}});
  out["appearanceItem"] = rec.active_item ? Json(*rec.active_item) : Json(nullptr);
  out["pasteRemembersLayers"] = d.fields.flag("paste_remembers_layers");
  Json boards = Json::array();
  for (std::size_t i = 0; i < d.artboards.size(); ++i) {
    const auto& a = d.artboards[i];
    boards.push_back({{"index", i}, {"id", a.id}, {"name", a.name}, {"x", a.x}, {"y", a.y},
                      {"width", a.width}, {"height", a.height}});
  }
  out["artboards"] = std::move(boards);
  out["selection"] = std::move(selection);

  if (const Json* ids = p.get("ids")) {
    Json nodes = Json::array();
    for (const Json& id : *ids) {
      // Only unsigned numbers are looked up. Any other entry, or an unknown id, fails the whole
      // call.
      const Node* n = id.is_number_unsigned() ? d.find(id.get<NodeId>()) : nullptr;
      if (!n) return fail("no such object " + id.dump());
      nodes.push_back(inspect_one(*n, o, in_compound(d, d.parent_of(n->id))));
    }
    out["nodes"] = std::move(nodes);
  } else if (!kind.empty()) {
    Json nodes = Json::array();
    std::uint64_t total = 0;
    d.visit([&](const Node& n, const std::vector<NodeId>& ancestry) {
      if (doc::kind_label(n) != kind) return;
      // `total` counts every match, while only positions offset to offset+limit-1 are returned.
      // Offset 5 with limit 10 returns matches 5 to 14.
      if (total >= offset && total < offset + limit)
        nodes.push_back(inspect_one(n, o, !ancestry.empty() && in_compound(d, ancestry.back())));
      ++total;
    });
    out["total"] = total;
    out["nodes"] = std::move(nodes);
  } else {
    Json layers = Json::array();
    for (const doc::NodePtr& l : d.layers) layers.push_back(inspect_one(*l, o));
    out["layers"] = std::move(layers);
  }
  return out;
}

// Returns one node's full wire record with its kind, bounds, ancestry and path. `id` is required.
Result<Json> document_node(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto id = p.node_id("id");
  if (!id && !p.error()) p.missing("id");
  bool children = p.flag("children", false);
  if (p.error()) return *p.error();
  const doc::Document& d = *ctx.doc().doc;
  auto path = d.find_path(*id);
  if (!path) return fail("no such object " + std::to_string(*id));
  const Node& n = *d.at(*path);
  Json node = doc::node_to_json(n);
  // Unless `children` is set, the child list is removed from under the node's `kind` entry.
  if (!children && doc::is_container(n.type)) node["kind"].erase(std::string(doc::child_key(n.type)));
  Json out = Json::object();
  out["node"] = std::move(node);
  out["kind"] = doc::kind_label(n);
  out["bounds"] = rect_json(node_bounds(n));
  out["ancestry"] = *d.ancestry(*id);
  out["path"] = *path;
  return out;
}

// Case-insensitive match where * stands for any run of characters.
bool wildcard(std::string_view pat, std::string_view s) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  // On a mismatch after a `*`, the star's match grows by one character and matching retries. For
  // "a*c" against "abbc", the star takes "b", then "bb", before "c" matches.
  while (si < s.size()) {
    if (pi < pat.size() && pat[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < pat.size() && lower(pat[pi]) == lower(s[si])) {
      ++pi, ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pat.size() && pat[pi] == '*') ++pi;
  return pi == pat.size();
}

// Lists named nodes in stacking order, filtered by `name` pattern and `kind`, and optionally
// scoped to one layer's descendants. The scope layer itself is never listed. When `name` is given,
// unnamed nodes never match.
Result<Json> document_find(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string name = p.text("name");
  std::string kind = p.text("kind");
  auto layer = p.node_id("layer");
  std::uint64_t limit = p.index("limit").value_or(1000);
  std::uint64_t offset = p.index("offset").value_or(0);
  if (p.error()) return *p.error();
  const doc::Document& d = *ctx.doc().doc;
  if (layer) {
    const Node* l = d.find(*layer);
    if (!l || l->type != NodeType::Layer) return fail("no layer " + std::to_string(*layer) + " (see document.inspect)");
  }
  // Stacking order, top first: each list is walked from its top entry.
  std::vector<Json> matches;
  std::uint64_t total = 0;
  std::vector<NodeId> anc;
  std::function<void(const doc::Children&, bool)> walk = [&](const doc::Children& list, bool inside) {
    // Counts down from the end of the list, so the top entry comes first and index 0 is reached
    // without unsigned wraparound.
    for (std::size_t i = list.size(); i-- > 0;) {
      const Node& n = *list[i];
      const bool is_scope = layer && n.id == *layer;
      const bool in = inside || is_scope;
      if (in && !is_scope && (name.empty() || (n.name && wildcard(name, *n.name))) &&
          (kind.empty() || doc::kind_label(n) == kind)) {
        // Written as `total - offset` after checking `total >= offset`, so the difference cannot
        // wrap. `offset + limit` could overflow with large values.
        if (total >= offset && total - offset < limit) {
          Json row = Json::object();
          row["id"] = n.id;
          row["name"] = n.name ? Json(*n.name) : Json(nullptr);
          row["kind"] = doc::kind_label(n);
          row["ancestry"] = anc;
          matches.push_back(std::move(row));
        }
        ++total;
      }
      if (doc::is_container(n.type)) {
        // `anc` is a shared stack: pushed before recursing and popped after, so each row records
        // the containers above it.
        anc.push_back(n.id);
        walk(n.children, in);
        anc.pop_back();
      }
    }
  };
  // With no `layer`, everything is in scope from the start.
  walk(d.layers, !layer);
  Json out = Json::object();
  out["matches"] = Json(std::move(matches));
  out["total"] = total;
  return out;
}

Result<Json> document_json(Context& ctx, const Json&) { return doc::document_to_json(*ctx.doc().doc); }

}  // namespace

void register_document_document() {
  register_command("document.activate", {document_activate});
  register_command("document.inspect", {document_inspect});
  register_command("document.node", {document_node});
  register_command("document.find", {document_find});
  register_command("document.json", {document_json});
}

}  // namespace pellix::engine
