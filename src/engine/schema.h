#pragma once
// A command's typed parameters: each parameter's name, type, range, default and whether it is
// required. The executor checks and completes every call against it before the handler runs; the
// tools, dialogs and panels read their defaults from it, and scripts get it as JSON Schema.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/json.h"

namespace pellix::engine {

enum class ParamType {
  Any,
  Bool,
  Number,   // a finite number
  Length,   // points, or a text with a unit ("210 mm")
  Integer,  // a whole number
  Index,    // a whole number ≥ 0
  Id,       // a node id
  Ids,      // a list of node ids
  Text,
  Enum,     // one of `values`
  Colour,   // "#rrggbb", [r, g, b] or a colour record
  Paint,    // a paint record or a colour
  Point,    // [x, y]
  Rect,     // [x, y, width, height]
  Matrix,   // [a, b, c, d, e, f]
  Object,
  Array,    // of `items` when given
};

struct ParamSpec {
  std::string name;
  ParamType type = ParamType::Any;
  bool required = false;
  bool nullable = false;  // null means something (otherwise null is the same as leaving it out)
  std::optional<double> min, max;
  Json def;                 // the default; null when the default is not a plain value
  std::vector<Json> values;  // the choices of an Enum (or of an Integer given as a list)
  std::string unit;          // "%", "degrees": shown to people, not checked
  std::shared_ptr<const ParamSpec> items;  // the element of an Array
};

struct CommandSchema {
  std::vector<ParamSpec> params;                    // the command's own parameters, in order
  std::vector<std::vector<std::string>> one_of;     // groups of names of which one must be given
  std::vector<std::string> includes;                // commands whose parameters are accepted too
  bool open = false;  // also takes options it can't name (a format's options): names are not checked
  bool selects_first = false;  // given `ids` are selected first and the command acts on the selection
  // Options that depend on the `format` given, by format. The handler checks them, with its own
  // messages; the export dialog offers them and scripts read them.
  std::map<std::string, std::vector<ParamSpec>> formats;

  // Every accepted parameter, the command's own first, then those of the included commands.
  std::vector<const ParamSpec*> accepted;
  bool names_known = true;  // false when an include can't be resolved or is open

  const ParamSpec* find(std::string_view name) const;
};

ParamType param_type(std::string_view name);  // Any for names it doesn't know
std::string_view param_type_name(ParamType t);

// Reads a schema record of the catalogue ({params: [...], oneOf, includes, open, selectsFirst}).
CommandSchema read_schema(const Json& j);
Json write_schema(const CommandSchema& s);

// Checks `params` against the schema; on success `completed` holds them with the plain defaults of
// the parameters left out. On failure the detail text of the invalid-parameters error.
struct SchemaViolation {
  std::string detail;
};
std::optional<SchemaViolation> check_params(const CommandSchema& s, const Json& params, Json& completed);

// The parameters as a JSON Schema object (draft 2020-12), for scripts and tool-calling clients.
Json json_schema(const CommandSchema& s);

}  // namespace pellix::engine
