/*
 * Keeps the Layers panel state of an open document in step with its tree, dropping highlighted
 * rows and targets the document no longer finds and pruning the selection after an edit. Targeting
 * lasts only while `rec.selection` is the same pointer that `set_targets` stored in
 * `target_selection`, so any command that installs a new selection pointer ends it.
 */
#include "engine/commands/layer/state.h"

#include <algorithm>

#include "engine/commands/layer/tree.h"
#include "engine/selectable.h"

namespace pellix::engine {
namespace {

std::vector<NodeId> existing(const OpenDocument& rec, const std::vector<NodeId>& ids) {
  std::vector<NodeId> out;
  for (NodeId id : ids)
    if (rec.doc->find(id)) out.push_back(id);
  return out;
}

}  // namespace

std::vector<NodeId> highlighted_rows(const OpenDocument& rec) { return existing(rec, rec.highlighted); }

void highlight_only(OpenDocument& rec, NodeId row) {
  rec.highlighted = {row};
  rec.current_layer = layer_of(*rec.doc, row);
}

std::vector<NodeId> targeted_items(const OpenDocument& rec) {
  // The check compares pointers, not contents: an equal but newly built selection still counts as
  // changed.
  if (rec.targets.empty() || rec.selection != rec.target_selection) return {};
  return existing(rec, rec.targets);
}

void set_targets(OpenDocument& rec, std::vector<NodeId> items, SelectionPtr selection) {
  rec.selection = selection;
  rec.targets = std::move(items);
  rec.target_selection = std::move(selection);
}

void keep_selection_sound(OpenDocument& rec, const doc::Document& before) {
  const Selection& sel = *rec.selection;
  const SelectScope scope = select_scope(rec);
  std::vector<NodeId> kept;
  // Objects selected by id where they could not have been picked stay as they were.
  for (NodeId id : sel.objects)
    if (rec.doc->find(id) && (is_selectable(*rec.doc, id, scope) || !is_selectable(before, id, scope)))
      kept.push_back(id);
  // When nothing is dropped the selection pointer stays the same, so targeting survives the edit.
  if (kept.size() == sel.objects.size()) return;
  auto next = std::make_shared<Selection>(sel);
  next->objects = std::move(kept);
  if (next->key && std::find(next->objects.begin(), next->objects.end(), *next->key) == next->objects.end())
    next->key.reset();
  rec.selection = std::move(next);
}

}  // namespace pellix::engine
