// Hide, lock and outline the other layers, and show, unlock and preview them all again.
#include <algorithm>
#include <functional>

#include "engine/commands/layer/layer.h"
#include "engine/commands/layer/tree.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;

// Returns true when it changed the layer.
using LayerEdit = std::function<bool(Node& layer)>;

// Applies `edit` to each of `layers`, committing only when one changed. → {count} of changed layers
Json edit_layers(Context& ctx, const std::vector<NodeId>& layers, const LayerEdit& edit) {
  // Edits go to a copy of the document, and each changed layer is a copy put in by id, so the live
  // document stays as it was until the commit.
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  std::size_t count = 0;
  for (NodeId id : layers) {
    // Each id must name a node in `d`, since the pointer is not checked; the callers take their
    // ids from this same document.
    auto copy = std::make_shared<Node>(*d->find(id));
    if (!edit(*copy)) continue;
    ++count;
    (void)d->replace(id, std::move(copy));
  }
  // When no layer changed, nothing is committed and {"count": 0} is returned.
  if (count) commit_layer_edit(ctx, std::move(d));
  return Json::object({{"count", count}});
}

std::vector<NodeId> all_layers(const doc::Document& d) {
  std::vector<NodeId> out;
  // Sublayers at every depth are collected, not only top-level layers.
  d.visit([&](const Node& n, const std::vector<NodeId>&) {
    if (n.type == NodeType::Layer) out.push_back(n.id);
  });
  return out;
}

std::vector<NodeId> top_layers(const doc::Document& d) {
  std::vector<NodeId> out;
  for (const doc::NodePtr& l : d.layers) out.push_back(l->id);
  return out;
}

// Applies `edit(layer, holds)` to every top-level layer, `holds` telling whether it holds one of the rows.
Result<Json> others(Context& ctx, const Json& j, const std::function<bool(Node&, bool holds)>& edit) {
  auto rows = rows_or_default(ctx, j);
  if (!rows) return rows.error();
  const doc::Document& d = *ctx.doc().doc;
  std::vector<NodeId> holding;
  // Several rows in one top-level layer give repeated ids here, which the membership test below
  // tolerates; a row inside a sublayer of Layer 2 marks Layer 2.
  for (NodeId r : *rows) holding.push_back(top_layer_of(d, r));
  return edit_layers(ctx, top_layers(d), [&](Node& l) {
    return edit(l, std::find(holding.begin(), holding.end(), l.id) != holding.end());
  });
}

// Reports a change only when the value differs, so already-matching layers are not counted.
bool set(bool& field, bool value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The layer kind sits behind a shared pointer, so the new preview flag is set on a fresh copy
// rather than on the record the old document still uses.
bool set_preview(Node& l, bool on) {
  if (l.layer->preview == on) return false;
  auto lk = std::make_shared<doc::LayerKind>(*l.layer);
  lk->preview = on;
  l.layer = std::move(lk);
  return true;
}

Result<Json> hide_others(Context& ctx, const Json& j) {
  // Layers holding a row are made visible too, not just left alone.
  return others(ctx, j, [](Node& l, bool holds) { return set(l.visible, holds); });
}

Result<Json> lock_others(Context& ctx, const Json& j) {
  // Layers holding a row are unlocked while every other top-level layer is locked.
  return others(ctx, j, [](Node& l, bool holds) { return set(l.locked, !holds); });
}

Result<Json> outline_others(Context& ctx, const Json& j) {
  // Holding layers keep whatever preview state they have, and because of the short-circuit
  // `set_preview` is never called on them.
  return others(ctx, j, [](Node& l, bool holds) { return !holds && set_preview(l, false); });
}

Result<Json> show_all(Context& ctx, const Json&) {
  // Reaches sublayers as well, unlike the *Others commands, which touch only top-level layers.
  return edit_layers(ctx, all_layers(*ctx.doc().doc), [](Node& l) { return set(l.visible, true); });
}

Result<Json> unlock_all(Context& ctx, const Json&) {
  return edit_layers(ctx, all_layers(*ctx.doc().doc), [](Node& l) { return set(l.locked, false); });
}

Result<Json> preview_all(Context& ctx, const Json&) {
  return edit_layers(ctx, all_layers(*ctx.doc().doc), [](Node& l) { return set_preview(l, true); });
}

}  // namespace

void register_layer_view() {
  register_command("layer.hideOthers", {hide_others});
  register_command("layer.showAll", {show_all});
  register_command("layer.outlineOthers", {outline_others});
  register_command("layer.previewAll", {preview_all});
  register_command("layer.lockOthers", {lock_others});
  register_command("layer.unlockAll", {unlock_all});
}

}  // namespace pellix::engine
