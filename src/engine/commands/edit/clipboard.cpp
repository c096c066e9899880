// edit.copy, edit.cut, edit.paste, edit.pasteInFront, edit.pasteInBack, edit.pasteInPlace,
// edit.pasteOnAllArtboards, edit.clear and edit.duplicate: objects to and from the session's
// clipboard, within a document and between documents.
#include <algorithm>

#include "doc/wire.h"
#include "engine/commands/artboard/edit.h"
#include "engine/commands/layer/tree.h"
#include "engine/commands/object/node_transform.h"
#include "engine/handlers.h"
#include "engine/params.h"
#include "geom/node_bounds.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeId;
using doc::NodePtr;
using doc::NodeType;

constexpr const char* kKind = "objects";

// The objects the selection stands for (selected_objects), without layers: they are not art.
std::vector<NodeId> selected_art(const doc::Document& d, const Selection& sel) {
  std::vector<NodeId> out;
  for (NodeId id : selected_objects(d, sel.objects))
    if (!is_layer(d, id)) out.push_back(id);
  return out;
}

std::optional<geom::Rect> union_bounds(const doc::Document& d, const std::vector<NodePtr>& nodes) {
  std::optional<geom::Rect> box;
  for (const NodePtr& n : nodes)
    if (auto b = geom::object_bounds(d, *n, false)) box = box ? box->united(*b) : *b;
  return box;
}

// The artboard the objects were copied from: the first one holding the centre of their bounds,
// else the first.
std::optional<std::size_t> source_artboard(const doc::Document& d, const std::optional<geom::Rect>& box) {
  if (d.artboards.empty()) return std::nullopt;
  if (box) {
    const double cx = (box->x0 + box->x1) / 2, cy = (box->y0 + box->y1) / 2;
    for (std::size_t i = 0; i < d.artboards.size(); ++i) {
      const doc::Artboard& a = d.artboards[i];
      if (cx >= a.x && cx <= a.x + a.width && cy >= a.y && cy <= a.y + a.height) return i;
    }
  }
  return 0;
}

void note_images(const doc::Document& d, const Node& n, Json& images) {
  if (n.type == NodeType::Image && n.kind_fields) {
    auto k = n.kind_fields->find("key");
    if (k != n.kind_fields->end() && k->is_string())
      if (const Json* rec = d.images.find(k->get<std::string>())) images[k->get<std::string>()] = *rec;
  }
  for (const NodePtr& c : n.children) note_images(d, *c, images);
}

// The clipboard form of objects: {kind: "objects", objects (node records, bottom first, with the
// ids they had), layers (the name of the layer each came from), artboard ([x, y, width, height] of
// the artboard they were copied from, when there is one), images (the records the image objects
// name, by key)}.
Json clipboard_of(const doc::Document& d, const std::vector<NodeId>& ids) {
  Json objects = Json::array(), layers = Json::array(), images = Json::object();
  std::vector<NodePtr> nodes;
  for (NodeId id : ids) {
    NodePtr n = d.find_ptr(id);
    nodes.push_back(n);
    objects.push_back(doc::node_to_json(*n));
    const Node* layer = d.find(top_layer_of(d, id));
    layers.push_back(layer && layer->name ? Json(*layer->name) : Json(nullptr));
    note_images(d, *n, images);
  }
  Json clip = Json::object({{"kind", kKind}, {"objects", std::move(objects)}, {"layers", std::move(layers)}});
  if (auto a = source_artboard(d, union_bounds(d, nodes))) {
    const doc::Artboard& b = d.artboards[*a];
    clip["artboard"] = Json::array({b.x, b.y, b.width, b.height});
  }
  if (!images.empty()) clip["images"] = std::move(images);
  return clip;
}

// The image objects of `n` with the keys `renamed` gives them.
NodePtr rekey_images(const NodePtr& src, const std::map<std::string, std::string>& renamed) {
  if (renamed.empty()) return src;
  auto n = std::make_shared<Node>(*src);
  if (n->type == NodeType::Image && n->kind_fields) {
    auto k = n->kind_fields->find("key");
    if (k != n->kind_fields->end() && k->is_string())
      if (auto to = renamed.find(k->get<std::string>()); to != renamed.end()) {
        Json fields = *n->kind_fields;
        fields["key"] = to->second;
        n->kind_fields = std::make_shared<const Json>(std::move(fields));
      }
  }
  if (!n->children.empty()) {
    doc::Children::Builder kids;
    for (const NodePtr& c : n->children) kids.push_back(rekey_images(c, renamed));
    n->children = std::move(kids).build();
  }
  return n;
}

// The clipboard's objects made ready for `d`: read, their images added to it (a key the document
// uses for another image is renamed), moved by `m` and given fresh ids.
Result<std::vector<NodePtr>> prepare(const Json& clip, doc::Document& d, const doc::Affine& m) {
  if (clip.value("kind", "") != kKind) return fail("pasting copied artboards isn't built yet: copy objects to paste them");
  std::map<std::string, std::string> renamed;
  if (auto im = clip.find("images"); im != clip.end() && im->is_object())
    for (auto it = im->begin(); it != im->end(); ++it) {
      if (!it.value().is_object()) return fail("the clipboard's image `" + it.key() + "` is not an image record");
      // The key itself, else the first "key-N" that is free or already holds this image (a paste
      // on several artboards adds it once).
      std::string key = it.key();
      for (int n = 2; d.images.find(key) && *d.images.find(key) != it.value(); ++n)
        key = it.key() + "-" + std::to_string(n);
      if (key != it.key()) renamed[it.key()] = key;
      if (!d.images.find(key)) d.images.set(key, it.value());
    }
  auto objects = clip.find("objects");
  if (objects == clip.end() || !objects->is_array()) return fail("the clipboard holds no objects");
  std::vector<NodePtr> out;
  for (const Json& rec : *objects) {
    auto n = doc::node_from_json(rec);
    if (!n) return n.error();
    auto copy = copy_with_new_ids(transform_node(rekey_images(*n, renamed), m, TransformOptions{}), d);
    if (!copy) return copy.error();
    out.push_back(std::move(*copy));
  }
  return out;
}

std::optional<geom::Rect> clip_artboard(const Json& clip) {
  auto a = clip.find("artboard");
  if (a == clip.end() || !a->is_array() || a->size() != 4) return std::nullopt;
  for (const Json& v : *a)
    if (!v.is_number()) return std::nullopt;
  return geom::Rect{(*a)[0].get<double>(), (*a)[1].get<double>(), (*a)[0].get<double>() + (*a)[2].get<double>(),
                    (*a)[1].get<double>() + (*a)[3].get<double>()};
}

// Inserts `nodes` in order at `index` of `parent` (each above the one before) and selects them.
Result<Json> place(Context& ctx, std::shared_ptr<doc::Document> d, const std::vector<NodePtr>& nodes,
                   std::optional<NodeId> parent, std::size_t index) {
  std::vector<NodeId> ids;
  for (const NodePtr& n : nodes) {
    std::size_t at = 0;
    auto placed = d->insert(parent, index, n, &at);
    if (!placed) return placed.error();
    index = at + 1;
    ids.push_back(n->id);
  }
  ctx.commit(std::move(d));
  select_only(ctx.doc(), ids);
  return Json::object({{"ids", ids}});
}

std::size_t child_count(const doc::Document& d, NodeId parent) { return d.find(parent)->children.size(); }

// --- Copy, cut, clear -----------------------------------------------------------------------------

Result<Json> edit_copy(Context& ctx, const Json&) {
  const doc::Document& d = *ctx.doc().doc;
  const auto ids = selected_art(d, *ctx.doc().selection);
  if (ids.empty()) return fail("nothing selected");
  ctx.session.clipboard = std::make_shared<const Json>(clipboard_of(d, ids));
  return Json::object({{"count", ids.size()}});
}

Result<Json> remove_selected(Context& ctx, const std::vector<NodeId>& ids) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  for (NodeId id : ids)
    if (auto r = d->remove(id); !r) return r.error();
  ctx.commit(std::move(d));
  ctx.doc().selection = empty_selection();
  return Json::object({{"deleted", ids.size()}});
}

Result<Json> edit_cut(Context& ctx, const Json&) {
  const doc::Document& d = *ctx.doc().doc;
  const auto ids = selected_art(d, *ctx.doc().selection);
  if (ids.empty()) return fail("nothing selected");
  ctx.session.clipboard = std::make_shared<const Json>(clipboard_of(d, ids));
  auto r = remove_selected(ctx, ids);
  if (!r) return r;
  return Json::object({{"count", ids.size()}});
}

bool has_direct_parts(const Selection& sel) {
  return (sel.direct.is_array() || sel.direct.is_object()) && !sel.direct.empty();
}

Result<Json> edit_clear(Context& ctx, const Json&) {
  const Selection& sel = *ctx.doc().selection;
  // Anchors picked with Direct Selection go, not their whole paths.
  if (has_direct_parts(sel)) return ctx.run("path.deleteAnchors", Json::object());
  const auto ids = selected_art(*ctx.doc().doc, sel);
  if (ids.empty()) return fail("nothing selected");
  return remove_selected(ctx, ids);
}

// --- Paste ----------------------------------------------------------------------------------------

const Json& clipboard(Context& ctx) { return *ctx.session.clipboard; }

doc::Affine offset_from_source(const Json& clip, const doc::Artboard& to) {
  auto from = clip_artboard(clip);
  if (!from) return doc::Affine{};
  return translation(to.x - from->x0, to.y - from->y0);
}

// Centred on the first artboard (the engine has no view; the editor moves a paste into its view),
// in the current layer, or with Paste Remembers Layers in the layers of the same names.
Result<Json> edit_paste(Context& ctx, const Json&) {
  const Json& clip = clipboard(ctx);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto nodes = prepare(clip, *d, doc::Affine{});
  if (!nodes) return nodes.error();
  doc::Affine m{};
  if (auto box = union_bounds(*d, *nodes); box && !d->artboards.empty()) {
    const doc::Artboard& a = d->artboards.front();
    m = translation(a.x + a.width / 2 - (box->x0 + box->x1) / 2, a.y + a.height / 2 - (box->y0 + box->y1) / 2);
  }
  for (NodePtr& n : *nodes) n = transform_node(n, m, TransformOptions{});
  if (!d->fields.flag("paste_remembers_layers"))
    return place(ctx, d, *nodes, current_layer(ctx.doc()), child_count(*d, current_layer(ctx.doc())));
  // Each object on top of the layer it came from, found by name; a missing one is made on top.
  const Json& names = clip.value("layers", Json::array());
  std::vector<NodeId> ids;
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    const Json name = i < names.size() ? names[i] : Json();
    std::optional<NodeId> layer;
    if (name.is_string())
      for (const NodePtr& l : d->layers)
        if (l->name && *l->name == name.get<std::string>()) layer = l->id;
    if (!layer && name.is_string()) {
      auto made = new_layer(*d, next_layer_number(*d));
      if (!made) return made.error();
      (*made)->name = name.get<std::string>();
      if (auto r = d->insert(std::nullopt, d->layers.size(), *made); !r) return r.error();
      layer = (*made)->id;
    }
    const NodeId to = layer.value_or(current_layer(ctx.doc()));
    if (auto r = d->insert(to, child_count(*d, to), (*nodes)[i]); !r) return r.error();
    ids.push_back((*nodes)[i]->id);
  }
  ctx.commit(std::move(d));
  select_only(ctx.doc(), ids);
  return Json::object({{"ids", ids}});
}

// Where they were copied from, directly above (or below) the first selected object, else on top
// of (or at the bottom of) the current layer.
Result<Json> paste_by_selection(Context& ctx, bool front) {
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  auto nodes = prepare(clipboard(ctx), *d, doc::Affine{});
  if (!nodes) return nodes.error();
  const auto& selected = ctx.doc().selection->objects;
  auto first = std::find_if(selected.begin(), selected.end(), [&](NodeId id) { return d->find(id) && !is_layer(*d, id); });
  if (first != selected.end()) {
    const std::size_t i = index_of(*d, *first);
    return place(ctx, d, *nodes, d->parent_of(*first), front ? i + 1 : i);
  }
  const NodeId layer = current_layer(ctx.doc());
  return place(ctx, d, *nodes, layer, front ? child_count(*d, layer) : 0);
}

// At the place they had on the artboard they came from, on the first artboard (the engine keeps
// no active artboard), on top of the current layer.
Result<Json> paste_in_place(Context& ctx, const Json&) {
  const Json& clip = clipboard(ctx);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  const doc::Affine m = d->artboards.empty() ? doc::Affine{} : offset_from_source(clip, d->artboards.front());
  auto nodes = prepare(clip, *d, m);
  if (!nodes) return nodes.error();
  const NodeId layer = current_layer(ctx.doc());
  return place(ctx, d, *nodes, layer, child_count(*d, layer));
}

Result<Json> paste_on_all_artboards(Context& ctx, const Json&) {
  const Json& clip = clipboard(ctx);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  std::vector<NodePtr> all;
  for (const doc::Artboard& a : std::vector<doc::Artboard>(d->artboards)) {
    auto nodes = prepare(clip, *d, offset_from_source(clip, a));
    if (!nodes) return nodes.error();
    all.insert(all.end(), nodes->begin(), nodes->end());
  }
  const NodeId layer = current_layer(ctx.doc());
  return place(ctx, d, all, layer, child_count(*d, layer));
}

// --- Duplicate ------------------------------------------------------------------------------------

Result<Json> edit_duplicate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const double dx = p.has("dx") ? p.length("dx") : 0, dy = p.has("dy") ? p.length("dy") : 0;
  if (p.error()) return *p.error();
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  const auto ids = selected_art(*d, *ctx.doc().selection);
  if (ids.empty()) return fail("nothing selected");
  auto copies = copy_objects(*d, ids, translation(dx, dy), TransformOptions{});
  if (!copies) return copies.error();
  ctx.commit(std::move(d));
  select_only(ctx.doc(), *copies);
  return Json::object({{"ids", *copies}});
}

}  // namespace

void register_edit_clipboard() {
  register_command("edit.copy", {edit_copy});
  register_command("edit.cut", {edit_cut});
  register_command("edit.clear", {edit_clear});
  register_command("edit.paste", {edit_paste});
  register_command("edit.pasteInFront", {[](Context& ctx, const Json&) { return paste_by_selection(ctx, true); }});
  register_command("edit.pasteInBack", {[](Context& ctx, const Json&) { return paste_by_selection(ctx, false); }});
  register_command("edit.pasteInPlace", {paste_in_place});
  register_command("edit.pasteOnAllArtboards", {paste_on_all_artboards});
  register_command("edit.duplicate", {edit_duplicate});
}

}  // namespace pellix::engine
