/*
 * Runs catalogue commands: it looks up the record, checks the parameters and availability, then
 * calls the registered handler against a snapshot of the session and of every open document. Any
 * failure restores that snapshot: a bad id, a failed check, a schema error, a handler error or
 * exception, or a change that could not be saved. On success, a modifying command called at depth
 * zero is added to the journal and, unless its registration manages history, each changed document
 * gets one undo step or group base. Nested calls push snapshot frames onto a thread-local stack,
 * so preserve_history can copy the undo lists into every frame still open. Application commands
 * skip all of this and go straight to the window host.
 */
#include "engine/executor.h"

#include <algorithm>
#include <unordered_map>

#include "doc/finite.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

std::unordered_map<std::string, Registration>& registry() {
  // A function-local static is built on first use, so it exists before any registration that runs
  // during static initialisation.
  static std::unordered_map<std::string, Registration> r;
  return r;
}

void ensure_registered() {
  // The lambda runs register_all_handlers exactly once, on the first lookup; later calls only read
  // the flag.
  static const bool done = [] {
    register_all_handlers();
    return true;
  }();
  (void)done;
}

// What a command call may have to put back: the session's state and each document's, as whole
// values, and the undo lists that handlers who keep them asked to preserve.
struct Snapshot {
  // Holds the shared pointer so that restore can refill the same record object in place rather
  // than replace it.
  struct DocState {
    OpenDocumentPtr rec;
    DocumentState state;
  };
  // Filled by preserve_history, and only for documents whose undo lists a handler is about to
  // change.
  struct History {
    OpenDocumentPtr rec;
    std::deque<UndoStep> undo, redo;
  };
  std::vector<DocState> docs;
  SessionState session;
  std::vector<History> histories;
};

std::vector<Snapshot*>& frames() {
  // Snapshots of the calls in progress on this thread, outermost first; FrameGuard pushes and pops
  // them.
  thread_local std::vector<Snapshot*> f;
  return f;
}

Snapshot take(const Session& s) {
  Snapshot snap;
  snap.docs.reserve(s.documents.size());
  // `*rec` copies only the DocumentState part of each record; histories start empty.
  for (const auto& rec : s.documents) snap.docs.push_back({rec, *rec});
  snap.session = s;
  return snap;
}

void restore(Session& s, Snapshot& snap) {
  // Rebuilds the document list in snapshot order, so documents opened during the call drop out and
  // closed ones come back. The moves empty the snapshot, so every caller returns straight after
  // it.
  s.documents.clear();
  for (auto& st : snap.docs) {
    static_cast<DocumentState&>(*st.rec) = std::move(st.state);
    s.documents.push_back(st.rec);
  }
  for (auto& h : snap.histories) {
    h.rec->undo = std::move(h.undo);
    h.rec->redo = std::move(h.redo);
  }
  static_cast<SessionState&>(s) = std::move(snap.session);
}

bool in_group_scope(const Session& s, std::uint64_t uid) {
  return s.group && std::find(s.group->scope.begin(), s.group->scope.end(), uid) != s.group->scope.end();
}

// After a successful top-level command: one step in each document it changed.
void record(Session& s, const Snapshot& snap, const CommandRecord& cmd, const std::string& name) {
  for (const auto& st : snap.docs) {
    OpenDocument& rec = *st.rec;
    // A document counts as changed when its doc pointer was replaced; a document the command
    // closed gets no step.
    if (rec.doc == st.state.doc || !s.index_of(rec.uid)) continue;
    if (!cmd.undo_step) continue;
    rec.dirty = true;
    // Inside a group only the first base per document is kept: the state before the group's first
    // change, named by the group's label or else this command's name.
    if (in_group_scope(s, rec.uid)) {
      auto& bases = s.group->bases;
      if (std::none_of(bases.begin(), bases.end(), [&](const auto& b) { return b.uid == rec.uid; }))
        bases.push_back({rec.uid, st.state.doc, st.state.selection, s.group->label.empty() ? name : s.group->label});
      continue;
    }
    push_undo_step(s, rec, {name, st.state.doc, st.state.selection});
  }
}

std::optional<std::string> evaluate_check(const CommandRecord& cmd, const Registration& reg, const Session& s,
                                          bool ids_given) {
  // A registration's own check wins. Otherwise a Selection check also passes with explicit ids:
  // ids [5] pass even when nothing is selected.
  if (reg.check) return reg.check(s);
  const OpenDocument* d = s.active_document();
  switch (cmd.check) {
    case CheckKind::Always:
      return std::nullopt;
    case CheckKind::Document:
    case CheckKind::Custom:
      if (!d) return "no document open";
      return std::nullopt;
    case CheckKind::Selection:
      if (!d) return "no document open";
      if (!ids_given && d->selection->objects.empty()) return "nothing selected";
      return std::nullopt;
    case CheckKind::Clipboard:
      if (!d) return "no document open";
      if (!s.clipboard) return "clipboard is empty";
      return std::nullopt;
  }
  return std::nullopt;
}

Error invalid_for(const CommandRecord& cmd, const std::string& detail) {
  return fail("invalid parameters for `" + cmd.id + "`: " + detail);
}

// Validates `ids` / `id` against the active document; the ids when given.
Result<std::optional<std::vector<NodeId>>> read_ids(const Session& s, const CommandRecord& cmd, const Json& params) {
  // `ids` and `id` are read only when the record takes them, and a null value counts as absent.
  // Types are checked before the document, so ids [-1] report invalid parameters even with no
  // document open. Duplicates pass through.
  std::vector<const Json*> given;
  bool any = false;
  if (cmd.takes_ids) {
    if (auto it = params.find("ids"); it != params.end() && !it->is_null()) {
      if (!it->is_array()) return invalid_for(cmd, "`ids` must be a list of node ids");
      for (const Json& v : *it) given.push_back(&v);
      any = true;
    }
  }
  if (cmd.takes_id) {
    if (auto it = params.find("id"); it != params.end() && !it->is_null()) {
      given.push_back(&*it);
      any = true;
    }
  }
  // An empty optional means no ids were given; it is different from an empty list.
  if (!any) return std::optional<std::vector<NodeId>>();
  const OpenDocument* d = s.active_document();
  std::vector<NodeId> ids;
  for (const Json* v : given) {
    if (!(v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)))
      return invalid_for(cmd, "node ids must be non-negative integers, not " + v->dump());
    ids.push_back(v->get<NodeId>());
  }
  if (!d) return fail("no active document");
  for (NodeId id : ids)
    if (!d->doc->find(id)) return fail("no such object " + std::to_string(id));
  return std::optional<std::vector<NodeId>>(std::move(ids));
}

constexpr const char* kNoWindow = "it acts on the editor's window, which this program doesn't have";

// The reason an application command can't run here, if any.
std::optional<std::string> app_unavailable(const Session& s, const Registration* reg) {
  // A session without an app host has no window at all.
  if (!s.app) return kNoWindow;
  if (!reg || !reg->app) return "not built yet";
  return std::nullopt;
}

Result<Json> run_app(Session& s, const CommandRecord& cmd, const Registration* reg, const Json& params_in) {
  // An application command takes no snapshot, depth or journal entry, since its handler changes no
  // document itself.
  if (auto why = app_unavailable(s, reg)) return fail("command `" + cmd.id + "` is not available right now: " + *why);
  if (!params_in.is_null() && !params_in.is_object()) return fail("params must be an object");
  // To the window's commands a null value is the same as leaving the parameter out.
  Json params = Json::object();
  if (params_in.is_object())
    for (auto it = params_in.begin(); it != params_in.end(); ++it)
      if (!it.value().is_null()) params[it.key()] = it.value();
  if (auto detail = Catalogue::get().unknown_parameter(cmd, params)) return invalid_for(cmd, *detail);
  // Application commands read no ids, so ids_given is false.
  if (auto reason = evaluate_check(cmd, *reg, s, false))
    return fail("command `" + cmd.id + "` is not available right now: " + *reason);
  Json args;
  if (auto bad = check_params(cmd.schema, params, args)) return invalid_for(cmd, bad->detail);
  try {
    return reg->app(*s.app, params);
  } catch (const std::exception& e) {
    return fail("internal error in `" + cmd.id + "`: " + e.what() + " (please report this bug)");
  }
}

struct DepthGuard {
  Session& s;
  // Because it is RAII, every early return or exception still lowers the depth; depth 0 marks the
  // top-level call.
  explicit DepthGuard(Session& s) : s(s) { ++s.depth; }
  ~DepthGuard() { --s.depth; }
};

struct FrameGuard {
  // Makes this call's snapshot visible to preserve_history for as long as the call runs.
  explicit FrameGuard(Snapshot* snap) { frames().push_back(snap); }
  ~FrameGuard() { frames().pop_back(); }
};

}  // namespace

// A later registration for the same id replaces the earlier one.
void register_command(const std::string& id, Registration r) { registry()[id] = std::move(r); }

void register_app_command(const std::string& id, AppHandler run) {
  Registration r;
  r.app = std::move(run);
  registry()[id] = std::move(r);
}

const Registration* registration(std::string_view id) {
  ensure_registered();
  auto it = registry().find(std::string(id));
  // The pointer stays valid, because inserting into an unordered_map does not move existing
  // elements.
  return it == registry().end() ? nullptr : &it->second;
}

void preserve_history(Session& s, OpenDocument& rec) {
  // Each open frame copies the lists only the first time, so it keeps their state from before the
  // first change in that call. The pointer is looked up in the session and then in the frame, so
  // documents closed during the call are still covered. If neither holds the record, nothing is
  // saved.
  for (Snapshot* f : frames()) {
    if (std::any_of(f->histories.begin(), f->histories.end(), [&](const auto& h) { return h.rec.get() == &rec; }))
      continue;
    OpenDocumentPtr ptr;
    for (const auto& d : s.documents)
      if (d.get() == &rec) ptr = d;
    for (const auto& st : f->docs)
      if (st.rec.get() == &rec) ptr = st.rec;
    if (ptr) f->histories.push_back({ptr, rec.undo, rec.redo});
  }
}

void push_undo_step(Session& s, OpenDocument& rec, UndoStep step) {
  // Must come before the lists change, or a rollback would restore the already-changed lists.
  preserve_history(s, rec);
  rec.undo.push_back(std::move(step));
  rec.redo.clear();
  while (rec.undo.size() > static_cast<std::size_t>(std::max(1, s.history_states))) rec.undo.pop_front();
}

// The nested call sees a depth above 0, so it neither journals nor records an undo step.
Result<Json> Context::run(std::string_view id, const Json& params) { return execute(session, id, params, opts); }

Error Context::invalid(const std::string& detail) const { return invalid_for(cmd, detail); }

// There is no null check; this relies on the command's check having required a document.
OpenDocument& Context::doc() { return *session.active_document(); }

void Context::commit(doc::DocumentPtr d) { session.active_document()->doc = std::move(d); }

Result<Json> execute(Session& s, std::string_view id, const Json& params_in, const CallOptions& opts) {
  auto found = Catalogue::get().lookup(id);
  if (!found) return found.error();
  const CommandRecord& cmd = **found;
  if (cmd.app) return run_app(s, cmd, registration(cmd.id), params_in);
  if (!params_in.is_null() && !params_in.is_object())
    return invalid_for(cmd, "the parameters must be a JSON object, not " + std::string(params_in.type_name()));
  const Json params = params_in.is_null() ? Json::object() : params_in;
  if (auto detail = Catalogue::get().unknown_parameter(cmd, params)) return invalid_for(cmd, *detail);
  const Registration* reg = registration(cmd.id);
  if (!reg) return fail("command `" + cmd.id + "` is not available right now: not built yet");

  // Taken before the ids can replace the selection, so a failed check also undoes that
  // replacement.
  Snapshot snap = take(s);
  // Held in an optional so the frame can be popped before recording, while the snapshot itself
  // lives on.
  std::optional<FrameGuard> frame(std::in_place, &snap);
  // Read before DepthGuard raises the depth.
  const bool top = s.depth == 0;
  Result<Json> result = Json();
  {
    DepthGuard depth(s);
    auto ids = read_ids(s, cmd, params);
    if (!ids) return ids.error();
    // Replaces the selection with the given ids in their first order, dropping repeats: [4,2,4]
    // becomes [4,2]. A document exists here, because read_ids fails without one.
    if (ids->has_value() && cmd.selects_first) {
      auto sel = std::make_shared<Selection>();
      for (NodeId i : **ids)
        if (std::find(sel->objects.begin(), sel->objects.end(), i) == sel->objects.end()) sel->objects.push_back(i);
      s.active_document()->selection = std::move(sel);
    }
    // An empty `ids: []` does not count as ids given, so a Selection check still needs a
    // selection.
    if (auto reason = evaluate_check(cmd, *reg, s, ids->has_value() && !(*ids)->empty())) {
      restore(s, snap);
      return fail("command `" + cmd.id + "` is not available right now: " + *reason);
    }
    Json args;
    // check_params fills args with the checked values and the schema defaults.
    if (auto bad = check_params(cmd.schema, params, args)) {
      restore(s, snap);
      return invalid_for(cmd, bad->detail);
    }
    Json env = Json::object();
    Context ctx{s, cmd, env, opts, args};
    try {
      // The handler reads the parameters as checked, with the schema's defaults filled in.
      result = reg->run(ctx, args);
    } catch (const std::exception& e) {
      result = fail("internal error in `" + cmd.id + "`: " + e.what() +
                    " (the document was left as it was before; please report this bug)");
    } catch (...) {
      result = fail("internal error in `" + cmd.id +
                    "`: unknown failure (the document was left as it was before; please report this bug)");
    }
    // On failure every document, the selection and the session state go back to the snapshot.
    if (!result) {
      restore(s, snap);
      return result;
    }
    // Whatever a command builds, a saved file must hold and the reader open again.
    for (const auto& st : snap.docs)
      if (st.state.doc && st.rec->doc && st.rec->doc != st.state.doc)
        if (auto why = doc::unsavable_change(*st.state.doc, *st.rec->doc)) {
          // A change that cannot be saved is undone as a whole, even though the handler itself
          // succeeded.
          restore(s, snap);
          return fail("`" + cmd.id + "` would " + *why + "; nothing was changed");
        }
    if (top && cmd.modifies) {
      // Only top-level modifying commands are journalled, with the env values the handler
      // recorded. The oldest entries are dropped beyond kJournalLimit.
      s.journal.push_back({cmd.id, params, std::move(env)});
      while (s.journal.size() > Session::kJournalLimit) s.journal.pop_front();
    }
  }
  // Recording cannot fail, so the lists it changes need no copy for a rollback.
  frame.reset();
  // At top level no outer frame remains once this one is popped, so push_undo_step saves no
  // copies.
  if (top && cmd.modifies && !reg->manages_history) {
    std::string name = cmd.title;
    // Batch commands take a non-empty string label as their undo step's name; otherwise the title
    // is used.
    if (cmd.id == "command.batch" || cmd.id == "action.batch")
      if (auto l = params.find("label"); l != params.end() && l->is_string() && !l->get<std::string>().empty())
        name = l->get<std::string>();
    record(s, snap, cmd, name);
  }
  return result;
}

Json list_commands(const Session& s) {
  Json out = Json::array();
  for (const CommandRecord& cmd : Catalogue::get().commands()) {
    const Registration* reg = registration(cmd.id);
    // Outside the editor the application's commands are not listed: nothing there can run them.
    if (cmd.app && !s.app) continue;
    // The reason comes from the host and registration for application commands, from the
    // registration's presence otherwise, and then from the same check that execute uses, without
    // ids.
    std::optional<std::string> reason;
    if (cmd.app) reason = app_unavailable(s, reg);
    else if (!reg) reason = "not built yet";
    else reason = evaluate_check(cmd, *reg, s, false);
    Json row = Json::object();
    row["id"] = cmd.id;
    row["label"] = cmd.title;
    row["params"] = cmd.params;
    row["parameters"] = json_schema(cmd.schema);
    row["enabled"] = !reason.has_value();
    row["disabled_reason"] = reason ? Json(*reason) : Json(nullptr);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace pellix::engine
