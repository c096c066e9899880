#pragma once
// The one way commands run: look-up, parameter checks, availability, the handler, and on success
// the journal and the undo steps; on failure everything is put back as it was.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "doc/json.h"
#include "doc/result.h"
#include "engine/catalogue.h"
#include "engine/session.h"

namespace pellix::engine {

// How a command is called; passed on to the commands it runs. Every caller has its parameters
// checked against the schema, names included.
struct CallOptions {};

Result<Json> execute(Session& s, std::string_view id, const Json& params, const CallOptions& opts = {});

// Every catalogue command with its availability now: {id, label, params, parameters (the typed
// parameters as JSON Schema), enabled, disabled_reason}; the application's commands only in a
// session with a window.
Json list_commands(const Session& s);

// What a handler sees.
struct Context {
  Session& session;
  const CommandRecord& cmd;
  Json& env;  // values taken from preferences or the clock, kept in the journal
  CallOptions opts;  // passed on to nested calls
  // The parameters as checked against the command's schema, with the defaults of those left out.
  const Json& args;

  // Runs another command through the executor (not journalled on its own).
  Result<Json> run(std::string_view id, const Json& params);
  // "invalid parameters for `{}`: {}"
  Error invalid(const std::string& detail) const;
  // The active document (the check has made sure there is one).
  OpenDocument& doc();
  // Puts a new document value in place of the active one.
  void commit(doc::DocumentPtr d);
};

// A handler gets the parameters as checked against the command's schema, with the defaults of those
// left out filled in (the same value as Context::args).
using Handler = std::function<Result<Json>(Context&, const Json& args)>;
using CheckFn = std::function<std::optional<std::string>(const Session&)>;
// The application's commands get the window they act on and their parameters as checked against
// their schema. They never change a document themselves (the commands they run do, each as its
// own step), so they take no snapshot and no journal entry.
using AppHandler = std::function<Result<Json>(AppHost&, const Json& params)>;

struct Registration {
  Handler run;
  CheckFn check;                 // replaces the catalogue's check when set
  bool manages_history = false;  // the handler keeps the undo lists itself
  AppHandler app;                // set instead of `run` for an application command
};

void register_command(const std::string& id, Registration r);

void register_app_command(const std::string& id, AppHandler run);
const Registration* registration(std::string_view id);

// Keeps a copy of the document's undo and redo lists so that a failing command can restore them;
// handlers call it before they change those lists.
void preserve_history(Session& s, OpenDocument& rec);
// Pushes an undo step, clears the redo list and trims to the history limit.
void push_undo_step(Session& s, OpenDocument& rec, UndoStep step);

}  // namespace pellix::engine
