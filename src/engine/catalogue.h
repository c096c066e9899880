#pragma once
// The static command and effect catalogues, built once from the embedded data on first use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/json.h"
#include "doc/result.h"
#include "engine/schema.h"

namespace pellix::engine {

enum class CheckKind { Always, Document, Selection, Clipboard, Custom };

struct CommandRecord {
  std::string id;
  std::string family;
  std::string title;
  std::vector<std::string> menu;
  std::string params;  // the parameter text, shown to people and agents
  CommandSchema schema;  // the typed parameters the executor checks calls against
  std::string shortcut;
  bool modifies = false;
  CheckKind check = CheckKind::Document;
  std::vector<std::string> reasons;  // the texts of a custom check
  bool undo_step = true;             // false: "Not an undo step"
  bool designed = false;
  // Accepted parameter names, with other commands' options resolved; unreadable when the command
  // takes options that cannot be named (then names are not validated).
  std::vector<std::string> param_names;
  bool names_readable = true;
  bool takes_ids = false;       // declares `ids` (node ids)
  bool takes_id = false;        // declares `id` (a node id)
  bool selects_first = false;   // given ids are selected first and the command acts on the selection
  // An application command: it acts on the editor's window (panels, workspaces, the view, tools),
  // not on documents, and runs only where there is one.
  bool app = false;
};

struct EffectRecord {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::string params;
  Json defaults;
  bool raster = false;
  std::vector<std::string> lengths_always, lengths_absolute;
};

class Catalogue {
 public:
  static const Catalogue& get();

  const std::vector<CommandRecord>& commands() const { return commands_; }
  const std::vector<EffectRecord>& effects() const { return effects_; }
  const CommandRecord* find(std::string_view id) const;
  // The record, or "unknown command `{}`" with a suggestion when one is close enough.
  Result<const CommandRecord*> lookup(std::string_view id) const;
  // Checks the keys of `params` against the command's accepted names; the detail text on failure.
  std::optional<std::string> unknown_parameter(const CommandRecord& cmd, const Json& params) const;

 private:
  Catalogue();
  std::vector<CommandRecord> commands_;
  std::vector<EffectRecord> effects_;
};

// A parameter of a command as its schema declares it (the command's own or an included one's);
// null for an unknown command or name.
const ParamSpec* param_spec(std::string_view command, std::string_view name);
// The plain default the schema gives a parameter, else `fallback`.
Json param_default(std::string_view command, std::string_view name, const Json& fallback = nullptr);

// The closest candidate within the threshold (1 for texts up to 5 characters, else a third of the
// length), ties broken by byte order; candidates whose length differs by more are not considered.
std::optional<std::string> suggest(std::string_view word, const std::vector<std::string>& candidates);
std::size_t edit_distance(std::string_view a, std::string_view b);

// Reads the leading brace list of a parameter text: names, and the commands whose options it
// includes (the tests hold every schema to its text with it).
struct ParamList {
  bool readable = false;
  std::vector<std::string> names;
  std::vector<std::string> includes;  // "…options as X"
  bool foreign_options = false;       // options that cannot be named ("…the format's options")
  std::vector<std::pair<std::string, std::string>> types;  // name → type text, where given
};
ParamList parse_param_list(std::string_view text);

}  // namespace pellix::engine
