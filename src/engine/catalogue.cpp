/*
 * Builds the command and effect catalogue from embedded JSON text the first time get() is called,
 * and answers lookups on it. For each command it works out the accepted parameter names, first its
 * own and then those of included commands, and whether that name list is complete. Unknown command
 * ids and parameter names are answered with the closest candidate by edit distance.
 * parse_param_list reads parameter-list text such as "{ a|b?: number, …options as fill.Stroke }"
 * into names, types and includes.
 */
#include "engine/catalogue.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace pellix::engine {
namespace data {
extern const char* const kCommandsJson;
extern const char* const kEffectsJson;
}  // namespace data

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// True for identifier-like text: a letter or underscore, then letters, digits or underscores.
bool is_name(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Anything that is not an array gives an empty list.
std::vector<std::string> strings(const Json& j) {
  std::vector<std::string> out;
  if (j.is_array())
    for (const Json& s : j) out.push_back(s.get<std::string>());
  return out;
}

// Any text not listed, such as "document", becomes Document.
CheckKind check_kind(const std::string& s) {
  if (s == "always") return CheckKind::Always;
  if (s == "selection") return CheckKind::Selection;
  if (s == "clipboard") return CheckKind::Clipboard;
  if (s == "custom") return CheckKind::Custom;
  return CheckKind::Document;
}

}  // namespace

// Levenshtein distance kept in one row; `diag` holds the previous row's value at j-1. It works on
// bytes, so "cat" and "cart" give 1, and a multi-byte character counts once per byte.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The allowed distance is 1 for words of up to 5 bytes, else a third of the length, so a 9-byte
// word allows 3. Candidates whose length differs by more than that are skipped; equal distances go
// to the smaller string. An empty candidate list gives nullopt.
std::optional<std::string> suggest(std::string_view word, const std::vector<std::string>& candidates) {
  const std::size_t n = word.size();
  const std::size_t t = n <= 5 ? 1 : n / 3;
  const std::string* best = nullptr;
  std::size_t best_d = 0;
  for (const std::string& c : candidates) {
    std::size_t diff = c.size() > n ? c.size() - n : n - c.size();
    if (diff > t) continue;
    std::size_t d = edit_distance(word, c);
    if (!best || d < best_d || (d == best_d && c < *best)) {
      best = &c;
      best_d = d;
    }
  }
  if (best && best_d <= t) return *best;
  return std::nullopt;
}

// The text must start, after whitespace, with '{'. All bracket kinds count toward one depth, and
// commas split entries only at depth 1.
ParamList parse_param_list(std::string_view text) {
  ParamList out;
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos || text[start] != '{') return out;
  int depth = 0;
  std::size_t end = std::string_view::npos;
  std::vector<std::string_view> entries;
  std::size_t entry_start = start + 1;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '[' || c == '(') ++depth;
    else if (c == '}' || c == ']' || c == ')') {
      if (--depth == 0) {
        end = i;
        break;
      }
    } else if (c == ',' && depth == 1) {
      entries.push_back(text.substr(entry_start, i - entry_start));
      entry_start = i + 1;
    }
  }
  // When the braces never close, `out` is returned before `readable` is set.
  if (end == std::string_view::npos) return out;
  entries.push_back(text.substr(entry_start, end - entry_start));
  for (std::string_view raw : entries) {
    std::string e = trim(raw);
    if (e.empty()) continue;
    // A spread entry: "…options as X" adds X with its trailing dots cut as an include; any other
    // spread sets `foreign_options`.
    if (e.rfind("…", 0) == 0 || e.rfind("...", 0) == 0) {
      auto pos = e.find("options as ");
      if (pos != std::string::npos) {
        std::string rest = e.substr(pos + 11);
        std::size_t k = 0;
        while (k < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[k])) || rest[k] == '.')) ++k;
        while (k > 0 && rest[k - 1] == '.') --k;
        out.includes.push_back(rest.substr(0, k));
      } else {
        out.foreign_options = true;
      }
      continue;
    }
    // The head runs up to ':', '(' or a space; a type is taken only when ':' directly follows the
    // head.
    std::size_t head_end = e.find_first_of(":( ");
    std::string head = e.substr(0, head_end);
    std::string type;
    if (head_end != std::string::npos && e[head_end] == ':') {
      type = trim(std::string_view(e).substr(head_end + 1));
    }
    std::size_t p = 0;
    // Splits alternatives at '|' and cuts a trailing '?'; "a|b?" gives the names a and b, each
    // with the same type, and alternatives that are not identifiers are dropped.
    while (p <= head.size()) {
      std::size_t bar = head.find('|', p);
      std::string alt = head.substr(p, bar == std::string::npos ? std::string::npos : bar - p);
      if (auto q = alt.find('?'); q != std::string::npos) alt.resize(q);
      if (is_name(alt)) {
        out.names.push_back(alt);
        if (!type.empty()) out.types.emplace_back(alt, type);
      }
      if (bar == std::string::npos) break;
      p = bar + 1;
    }
  }
  out.readable = true;
  return out;
}

Catalogue::Catalogue() {
  Json cmds = Json::parse(data::kCommandsJson);
  for (const Json& r : cmds) {
    CommandRecord c;
    c.id = r.at("id").get<std::string>();
    // The family is the id up to its first dot, or the whole id when there is none.
    c.family = c.id.substr(0, c.id.find('.'));
    c.title = r.value("title", "");
    c.menu = strings(r.value("menu", Json::array()));
    c.params = r.value("params", "");
    c.schema = read_schema(r.value("schema", Json::object()));
    c.shortcut = r.value("shortcut", "");
    c.app = r.value("scope", "") == "app";
    c.modifies = r.value("modifies", false);
    c.check = check_kind(r.value("check", "document"));
    c.reasons = strings(r.value("reasons", Json::array()));
    c.undo_step = r.value("undo", true);
    c.designed = r.value("designed", false);
    commands_.push_back(std::move(c));
  }
  // Points into `commands_`, which is not resized after this, so the pointers stay valid.
  std::unordered_map<std::string, const CommandSchema*> schemas;
  for (const CommandRecord& c : commands_) schemas[c.id] = &c.schema;
  // The accepted parameters: the command's own, then those of the commands it includes, up to four
  // levels deep; the first of a name wins.
  for (CommandRecord& c : commands_) {
    CommandSchema& s = c.schema;
    // Names are complete unless the schema is open or an include is unknown or open.
    s.names_known = !s.open;
    auto add = [&](const ParamSpec& p) {
      for (const ParamSpec* q : s.accepted)
        if (q->name == p.name) return;
      s.accepted.push_back(&p);
    };
    for (const ParamSpec& p : s.params) add(p);
    std::vector<std::pair<std::string, int>> todo;
    for (const auto& inc : s.includes) todo.emplace_back(inc, 1);
    // Breadth-first over the includes; the level cap stops at four and also ends include cycles,
    // and `add` keeps the first parameter of a given name.
    for (std::size_t k = 0; k < todo.size(); ++k) {
      auto [id, level] = todo[k];
      auto it = schemas.find(id);
      if (it == schemas.end() || it->second->open) {
        s.names_known = false;
        continue;
      }
      for (const ParamSpec& p : it->second->params) add(p);
      if (level < 4)
        for (const auto& inc : it->second->includes) todo.emplace_back(inc, level + 1);
    }
    c.names_readable = s.names_known;
    for (const ParamSpec* p : s.accepted) c.param_names.push_back(p->name);
    const ParamSpec* ids = s.find("ids");
    const ParamSpec* id = s.find("id");
    // Set only when the parameter exists with the matching type.
    c.takes_ids = ids && ids->type == ParamType::Ids;
    c.takes_id = id && id->type == ParamType::Id;
    c.selects_first = s.selects_first;
  }

  Json effects = Json::parse(data::kEffectsJson);
  for (const Json& r : effects) {
    EffectRecord e;
    e.id = r.at("id").get<std::string>();
    e.label = r.value("label", "");
    e.menu = strings(r.value("menu", Json::array()));
    e.params = r.value("params", "");
    e.defaults = r.value("defaults", Json::object());
    e.raster = r.value("raster", false);
    // A missing `lengths` leaves both lists empty.
    if (auto l = r.find("lengths"); l != r.end()) {
      e.lengths_always = strings(l->value("always", Json::array()));
      e.lengths_absolute = strings(l->value("absolute", Json::array()));
    }
    effects_.push_back(std::move(e));
  }
}

// Parsed once, on first use, and kept for the life of the program.
const Catalogue& Catalogue::get() {
  static const Catalogue instance;
  return instance;
}

const CommandRecord* Catalogue::find(std::string_view id) const {
  // Built once, on the first call, and holding views of the ids in `commands_`.
  static const std::unordered_map<std::string_view, const CommandRecord*> index = [this] {
    std::unordered_map<std::string_view, const CommandRecord*> m;
    for (const CommandRecord& c : commands_) m.emplace(c.id, &c);
    return m;
  }();
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

// On a miss, the suggestion is taken from every command id.
Result<const CommandRecord*> Catalogue::lookup(std::string_view id) const {
  if (const CommandRecord* c = find(id)) return c;
  static const std::vector<std::string> ids = [this] {
    std::vector<std::string> v;
    for (const CommandRecord& c : commands_) v.push_back(c.id);
    return v;
  }();
  if (auto s = suggest(id, ids))
    return fail("unknown command `" + std::string(id) + "`; did you mean `" + *s + "`?");
  return fail("unknown command `" + std::string(id) + "`");
}

const ParamSpec* param_spec(std::string_view command, std::string_view name) {
  const CommandRecord* c = Catalogue::get().find(command);
  return c ? c->schema.find(name) : nullptr;
}

// A null default in the schema falls back to `fallback`, just as a missing command or parameter
// does.
Json param_default(std::string_view command, std::string_view name, const Json& fallback) {
  const ParamSpec* p = param_spec(command, name);
  return p && !p->def.is_null() ? p->def : fallback;
}

// Gives no answer when the names are not known in full or `params` is not an object; otherwise it
// reports the first unknown key, with a suggestion when one is close enough or else the full list
// of names.
std::optional<std::string> Catalogue::unknown_parameter(const CommandRecord& cmd, const Json& params) const {
  if (!cmd.names_readable || !params.is_object()) return std::nullopt;
  for (auto it = params.begin(); it != params.end(); ++it) {
    const std::string& key = it.key();
    if (std::find(cmd.param_names.begin(), cmd.param_names.end(), key) != cmd.param_names.end()) continue;
    if (cmd.param_names.empty())
      return "unknown parameter `" + key + "`; the command takes no parameters";
    if (auto s = suggest(key, cmd.param_names))
      return "unknown parameter `" + key + "`; did you mean `" + *s + "`?";
    std::string all;
    for (const auto& n : cmd.param_names) all += (all.empty() ? "" : ", ") + n;
    return "unknown parameter `" + key + "`; the command takes: " + all;
  }
  return std::nullopt;
}

}  // namespace pellix::engine
