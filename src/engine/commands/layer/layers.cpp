// The `layer` family: new layers and sublayers, delete, duplicate, options and Template, Paste
// Remembers Layers; the panel, view and restructuring commands live in the other layer_*.cpp files.
#include <algorithm>

#include "engine/commands/guide/record.h"
#include "engine/commands/layer/layer.h"
#include "engine/commands/layer/options.h"
#include "engine/commands/layer/state.h"
#include "engine/commands/layer/tree.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;

std::shared_ptr<doc::Document> edit_copy(Context& ctx) { return std::make_shared<doc::Document>(*ctx.doc().doc); }

// A new layer "Layer N" with the options given; the caller inserts it.
Result<std::shared_ptr<Node>> layer_with_options(Context& ctx, doc::Document& d, const Json& j) {
  // Options are validated before the layer is made, so a bad option creates nothing.
  auto opts = read_layer_options(ctx, j);
  if (!opts) return opts.error();
  auto n = new_layer(d, next_layer_number(d));
  if (!n) return n.error();
  apply_layer_options(**n, *opts);
  return n;
}

Result<Json> insert_new_layer(Context& ctx, std::shared_ptr<doc::Document> d, std::optional<NodeId> parent,
                              std::size_t index, const Json& j) {
  auto n = layer_with_options(ctx, *d, j);
  if (!n) return n.error();
  // The id is read before the node is moved into the document.
  const NodeId id = (*n)->id;
  if (auto ins = d->insert(parent, index, std::move(*n)); !ins) return ins.error();
  commit_layer_edit(ctx, std::move(d));
  highlight_only(ctx.doc(), id);
  return Json::object({{"id", id}});
}

Result<Json> layer_new(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool top = p.flag("top", false), below = p.flag("below", false);
  if (p.error()) return *p.error();
  if (top && below) return ctx.invalid("`top` and `below` can't be used together");
  auto d = edit_copy(ctx);
  std::optional<NodeId> parent;
  std::size_t index = d->layers.size();
  // By default the new layer sits just above the current layer among its siblings, at the current
  // position plus one; with `below` it takes the current position, so it sits below. `top` appends
  // it to the top-level list.
  if (!top) {
    const NodeId cur = current_layer(ctx.doc());
    parent = d->parent_of(cur);
    index = d->find_path(cur)->back() + (below ? 0 : 1);
  }
  return insert_new_layer(ctx, std::move(d), parent, index, j);
}

Result<Json> layer_new_sublayer(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool bottom_given = p.flag("bottom", false), below = p.flag("below", false);
  // `below` is treated as `bottom`.
  const bool bottom = bottom_given || below;
  const bool top = p.flag("top", false);
  auto given = p.node_id("parent");
  if (p.error()) return *p.error();
  if (top && bottom) return ctx.invalid("`top` can't be used with `bottom` or `below`");
  OpenDocument& rec = ctx.doc();
  // The parent defaults to the current layer, is replaced by the layer of the last highlighted row
  // if any rows are highlighted, and an explicit `parent` overrides both.
  NodeId parent = current_layer(rec);
  if (given) {
    const Node* n = rec.doc->find(*given);
    if (!n) return fail("no layer " + std::to_string(*given) + " (see document.inspect)");
    if (n->type != NodeType::Layer) return fail("the parent must be a layer or sublayer");
    parent = *given;
  } else if (auto rows = highlighted_rows(rec); !rows.empty()) {
    parent = layer_of(*rec.doc, rows.back());
  }
  const Node& pn = *rec.doc->find(parent);
  // A clipping layer's clipping path stays at the bottom.
  const std::size_t index = !bottom ? pn.children.size() : (pn.layer->clip && !pn.children.empty() ? 1 : 0);
  return insert_new_layer(ctx, edit_copy(ctx), parent, index, j);
}

Result<Json> layer_delete(Context& ctx, const Json& j) {
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  auto d = edit_copy(ctx);
  // Only the outermost rows are removed, since removing a parent already takes the rows inside it.
  const std::vector<NodeId> gone = outermost_rows(*d, *rows);
  const auto top_level = std::count_if(gone.begin(), gone.end(), [&](NodeId id) { return !d->parent_of(id); });
  // Deleting every top-level layer is refused.
  if (static_cast<std::size_t>(top_level) == d->layers.size()) return fail("a document needs at least one layer");
  for (NodeId id : gone)
    if (auto st = d->remove(id); !st) return st.error();
  if (gone.empty()) return Json::object({{"deleted", 0}});
  // Ruler guides on a deleted layer (or on a sublayer of one) go with it.
  std::vector<Guide> guides = read_guides(*d);
  std::vector<bool> keep(guides.size(), true);
  bool dropped = false;
  for (std::size_t i = 0; i < guides.size(); ++i) {
    // A guide goes only if its layer existed before this edit and is gone after it; guides whose
    // layer was already missing stay.
    if (guides[i].layer && ctx.doc().doc->find(*guides[i].layer) && !d->find(*guides[i].layer)) {
      dropped = true;
      keep[i] = false;
    }
  }
  if (dropped) {
    const IndexMap map = keep_guides(guides, keep);
    write_guides(*d, guides);
    ctx.doc().selection = renumber_selected_guides(ctx.doc().selection, map);
  }
  commit_layer_edit(ctx, std::move(d));
  return Json::object({{"deleted", gone.size()}});
}

Result<Json> layer_duplicate(Context& ctx, const Json& j) {
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  auto d = edit_copy(ctx);
  std::vector<NodeId> copies;
  for (NodeId id : outermost_rows(*d, *rows)) {
    const Node& n = *d->find(id);
    auto cloned = clone_fresh(*d, n);
    if (!cloned) return cloned.error();
    auto copy = std::move(*cloned);
    // Layer copies are named after the original, or after its kind when unnamed, plus " copy";
    // object copies keep their name.
    if (n.type == NodeType::Layer) copy->name = (n.name ? *n.name : doc::kind_label(n)) + " copy";
    copies.push_back(copy->id);
    // Each copy goes just after its original, in the same parent.
    auto ins = d->insert(d->parent_of(id), d->find_path(id)->back() + 1, std::move(copy));
    if (!ins) return ins.error();
  }
  // Nothing is committed when there was nothing to copy.
  if (copies.empty()) return Json::object({{"ids", Json::array()}});
  commit_layer_edit(ctx, std::move(d));
  ctx.doc().highlighted = copies;
  return Json::object({{"ids", copies}});
}

// Applies the options to each row; rows are replaced only when they change.
void set_options(doc::Document& d, const std::vector<NodeId>& rows, const LayerOptions& o) {
  for (NodeId id : rows) {
    // d.find(id) is dereferenced, so every id must exist in d.
    auto copy = std::make_shared<Node>(*d.find(id));
    apply_layer_options(*copy, o);
    (void)d.replace(id, std::move(copy));
  }
}

Result<Json> layer_set_props(Context& ctx, const Json& j) {
  auto opts = read_layer_options(ctx, j);
  if (!opts) return opts.error();
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  const LayerOptions& o = *opts;
  // With no option given, nothing is committed.
  if (!o.name && !o.visible && !o.locked && !o.template_ && !o.printable && !o.preview && !o.dim_images && !o.color)
    return Json::object();
  auto d = edit_copy(ctx);
  set_options(*d, *rows, o);
  commit_layer_edit(ctx, std::move(d));
  return Json::object();
}

Result<Json> layer_template(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool given = p.has("on");
  const bool on_given = p.flag("on", false);
  if (p.error()) return *p.error();
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  auto d = edit_copy(ctx);
  // Template is a layer option: an object row stands for the layer it is in.
  std::vector<NodeId> layers;
  for (NodeId r : *rows)
    if (NodeId l = layer_of(*d, r); std::find(layers.begin(), layers.end(), l) == layers.end()) layers.push_back(l);
  if (layers.empty()) return Json::object({{"on", on_given}});
  LayerOptions o;
  // Without `on`, the first layer's state decides: it is flipped, and every listed layer gets that
  // same value.
  o.template_ = given ? on_given : !d->find(layers.front())->layer->template_;
  set_options(*d, layers, o);
  commit_layer_edit(ctx, std::move(d));
  return Json::object({{"on", *o.template_}});
}

Result<Json> layer_paste_remembers_layers(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool now = ctx.doc().doc->fields.flag("paste_remembers_layers");
  // Without `on`, the document flag is toggled.
  const bool on = p.flag("on", !now);
  if (p.error()) return *p.error();
  if (on != now) {
    auto d = edit_copy(ctx);
    // Off is stored by removing the field.
    if (on) d->fields.set("paste_remembers_layers", true);
    else d->fields.erase("paste_remembers_layers");
    ctx.commit(std::move(d));
  }
  return Json::object({{"on", on}});
}

}  // namespace

Result<std::optional<std::vector<NodeId>>> given_rows(Context& ctx, const Json& j) {
  // A null `ids` or `id` counts as absent.
  const Json* ids = j.contains("ids") && !j["ids"].is_null() ? &j["ids"] : nullptr;
  const Json* id = j.contains("id") && !j["id"].is_null() ? &j["id"] : nullptr;
  if (ids && id) return ctx.invalid("give `ids` or `id`, not both");
  if (!ids && !id) return std::optional<std::vector<NodeId>>();
  std::vector<NodeId> rows;
  // Values are read with get<NodeId> without type checks, relying on the executor's earlier
  // checks.
  if (id) rows.push_back(id->get<NodeId>());
  else
    for (const Json& v : *ids)
      if (NodeId r = v.get<NodeId>(); std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
  return std::optional<std::vector<NodeId>>(std::move(rows));
}

Result<std::vector<NodeId>> rows_or_default(Context& ctx, const Json& j) {
  auto given = given_rows(ctx, j);
  if (!given) return given.error();
  if (*given) return **given;
  // Fallback order: given rows, then highlighted rows, then the current layer.
  if (auto rows = highlighted_rows(ctx.doc()); !rows.empty()) return rows;
  return std::vector<NodeId>{current_layer(ctx.doc())};
}

Result<NodeId> row_or_default(Context& ctx, const Json& j, const char* key) {
  Params p(ctx, j);
  auto id = p.node_id(key);
  if (p.error()) return *p.error();
  const OpenDocument& rec = ctx.doc();
  if (id) {
    if (!rec.doc->find(*id)) return fail("no such object " + std::to_string(*id));
    return *id;
  }
  if (auto rows = highlighted_rows(rec); !rows.empty()) return rows.back();
  return current_layer(rec);
}

void commit_layer_edit(Context& ctx, std::shared_ptr<doc::Document> d) {
  OpenDocument& rec = ctx.doc();
  // The document before the commit is held so keep_selection_sound can compare the old and new
  // states.
  const DocumentPtr before = rec.doc;
  ctx.commit(std::move(d));
  keep_selection_sound(rec, *before);
}

void register_layer_layers() {
  register_command("layer.new", {layer_new});
  register_command("layer.newSublayer", {layer_new_sublayer});
  register_command("layer.delete", {layer_delete});
  register_command("layer.duplicate", {layer_duplicate});
  register_command("layer.setProps", {layer_set_props});
  register_command("layer.template", {layer_template});
  register_command("layer.pasteRemembersLayers", {layer_paste_remembers_layers});
}

}  // namespace pellix::engine
