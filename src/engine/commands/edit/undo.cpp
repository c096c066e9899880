// edit.undo, edit.redo, edit.clearHistory, edit.undoGroup.begin, edit.undoGroup.end
#include <algorithm>

#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// True when an undo group is open and holds a base state for this document, matched by uid. A
// group with no base for this document does not count.
bool group_holds(const Session& s, const OpenDocument& rec) {
  return s.group && std::any_of(s.group->bases.begin(), s.group->bases.end(),
                                [&](const auto& b) { return b.uid == rec.uid; });
}

// Refuses edit.undo and edit.redo with a message, checking in this order: that a document is
// active, that no open group holds it, and that the stack in the asked direction is not empty.
std::optional<std::string> history_check(const Session& s, bool redo) {
  const OpenDocument* d = s.active_document();
  if (!d) return "no document open";
  if (group_holds(s, *d)) return "an undo group is open; end it first (edit.undoGroup.end)";
  if (redo ? d->redo.empty() : d->undo.empty()) return redo ? "nothing to redo" : "nothing to undo";
  return std::nullopt;
}

// Moves the last step of `from` to `to`, swapping the document and selection it keeps with the
// current ones.
void step(Session& s, OpenDocument& rec, bool redo) {
  preserve_history(s, rec);
  auto& from = redo ? rec.redo : rec.undo;
  auto& to = redo ? rec.undo : rec.redo;
  // Example: with undo [A, B] and redo [], this leaves undo [A] and redo [B']. B' keeps B's name
  // and holds the document and selection from before the undo, so edit.redo puts them back.
  UndoStep st = std::move(from.back());
  from.pop_back();
  to.push_back({st.name, rec.doc, rec.selection == st.selection ? st.selection : rec.selection});
  rec.doc = std::move(st.doc);
  rec.selection = std::move(st.selection);
  // Dirty is worked out again against the saved document, so undoing back to the saved state
  // clears it.
  rec.dirty = rec.doc != rec.saved;
}

// This makes no checks of its own. The history_check registered with the command refuses an empty
// stack or an open group before this runs.
Result<Json> edit_undo(Context& ctx, const Json&) {
  step(ctx.session, ctx.doc(), false);
  return Json::object();
}

Result<Json> edit_redo(Context& ctx, const Json&) {
  step(ctx.session, ctx.doc(), true);
  return Json::object();
}

Result<Json> edit_clear_history(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  preserve_history(ctx.session, rec);
  // The count is taken before clearing: 3 undo steps and 2 redo steps report cleared 5.
  std::size_t n = rec.undo.size() + rec.redo.size();
  rec.undo.clear();
  rec.redo.clear();
  return Json::object({{"cleared", n}});
}

Result<Json> group_begin(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::string label = p.text("label");
  if (p.error()) return *p.error();
  Session& s = ctx.session;
  if (s.group) return fail("an undo group is already open; end it first");
  UndoGroup g;
  g.label = label;
  // Only the active document's uid goes into scope, and the group starts with no bases.
  g.scope.push_back(s.active_document()->uid);
  s.group = std::move(g);
  return Json::object();
}

Result<Json> group_end(Context& ctx, const Json& j) {
  Params p(ctx, j);
  bool cancel = p.flag("cancel", false);
  if (p.error()) return *p.error();
  Session& s = ctx.session;
  // The group is taken out of the session before its bases are handled, so no group is open while
  // undo steps are pushed.
  UndoGroup g = std::move(*s.group);
  s.group.reset();
  for (auto& base : g.bases) {
    OpenDocument* rec = s.by_uid(base.uid);
    // A base whose document is no longer open is skipped.
    if (!rec) continue;
    // Cancel puts each document back to its base state and adds no undo step.
    if (cancel) {
      rec->doc = base.doc;
      rec->selection = base.selection;
      rec->dirty = rec->doc != rec->saved;
    } else if (rec->doc != base.doc) {
      push_undo_step(s, *rec, {base.name, base.doc, base.selection});
    }
  }
  return Json::object();
}

}  // namespace

void register_edit_undo() {
  register_command("edit.undo", {edit_undo, [](const Session& s) { return history_check(s, false); }, true});
  register_command("edit.redo", {edit_redo, [](const Session& s) { return history_check(s, true); }, true});
  register_command("edit.clearHistory",
                   {edit_clear_history,
                    [](const Session& s) -> std::optional<std::string> {
                      const OpenDocument* d = s.active_document();
                      if (!d) return "no document open";
                      if (d->undo.empty() && d->redo.empty()) return "no history to clear";
                      return std::nullopt;
                    },
                    true});
  register_command("edit.undoGroup.begin", {group_begin, {}, true});
  register_command("edit.undoGroup.end",
                   {group_end,
                    [](const Session& s) -> std::optional<std::string> {
                      // This check ensures s.group is set before group_end dereferences it.
                      if (!s.group) return "no undo group is open";
                      return std::nullopt;
                    },
                    true});
}

}  // namespace pellix::engine
