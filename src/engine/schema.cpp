/*
 * Converts catalogue schema records to ParamSpec and CommandSchema values and back, checks a
 * call's parameters against a schema, and renders a schema as JSON Schema. check_params,
 * json_schema and CommandSchema::find first walk `accepted`, a list of pointers to parameter
 * specs. read_schema leaves that list empty, so it has to be filled before checking or rendering.
 * check_value is the per-value checker behind check_params. It recurses into Array element specs,
 * and all its messages quote names with backticks.
 */
#include "engine/schema.h"

#include <cmath>
#include <string>


namespace pellix::engine {
namespace {

// One table serves both directions: param_type scans it by name and param_type_name by type, each
// falling back to Any or "any".
constexpr std::pair<ParamType, std::string_view> kTypeNames[] = {
    {ParamType::Any, "any"},         {ParamType::Bool, "bool"},     {ParamType::Number, "number"},
    {ParamType::Length, "length"},   {ParamType::Integer, "integer"}, {ParamType::Index, "index"},
    {ParamType::Id, "id"},           {ParamType::Ids, "ids"},       {ParamType::Text, "text"},
    {ParamType::Enum, "enum"},       {ParamType::Colour, "colour"}, {ParamType::Paint, "paint"},
    {ParamType::Point, "point"},     {ParamType::Rect, "rect"},     {ParamType::Matrix, "matrix"},
    {ParamType::Object, "object"},   {ParamType::Array, "array"},
};

// Numbers in messages as people write them: 10, 0.5, not 10.000000.
std::string number_text(double v) {
  // Whole values below 1e15 go through long long, so 10 prints as "10"; the bound keeps the cast
  // within range. Other values take to_string's six decimals with trailing zeros trimmed, so 0.25
  // becomes "0.250000" and then "0.25".
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string quoted(const std::string& name) { return "`" + name + "`"; }

bool finite_number(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Integer-typed JSON always counts. A floating value counts only when it is finite and integral,
// so 3.0 passes and 3.5 fails.
bool whole(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return true;
  return finite_number(v) && v.get<double>() == std::floor(v.get<double>());
}

// Requires an array of exactly n finite numbers. It is used with n = 2 for points, 4 for rects and
// 6 for matrices.
bool numbers(const Json& v, std::size_t n) {
  if (!v.is_array() || v.size() != n) return false;
  for (const Json& e : v)
    if (!finite_number(e)) return false;
  return true;
}

// Missing fields fall back to the defaults: type "any", not required, not nullable, no unit. A min
// or max is taken only when it is a number. `items` is read recursively into a shared_ptr, so
// copies of the spec share one element spec.
ParamSpec read_param(const Json& j) {
  ParamSpec p;
  p.name = j.value("name", "");
  p.type = param_type(j.value("type", "any"));
  p.required = j.value("required", false);
  p.nullable = j.value("nullable", false);
  if (auto it = j.find("min"); it != j.end() && it->is_number()) p.min = it->get<double>();
  if (auto it = j.find("max"); it != j.end() && it->is_number()) p.max = it->get<double>();
  if (auto it = j.find("default"); it != j.end()) p.def = *it;
  if (auto it = j.find("values"); it != j.end() && it->is_array())
    for (const Json& v : *it) p.values.push_back(v);
  p.unit = j.value("unit", "");
  if (auto it = j.find("items"); it != j.end() && it->is_object())
    p.items = std::make_shared<const ParamSpec>(read_param(*it));
  return p;
}

// Only fields that differ from read_param's fallbacks are written, which keeps records short. An
// element spec is written without its name.
Json write_param(const ParamSpec& p, bool with_name) {
  Json j = Json::object();
  if (with_name) j["name"] = p.name;
  j["type"] = std::string(param_type_name(p.type));
  if (p.required) j["required"] = true;
  if (p.nullable) j["nullable"] = true;
  if (p.min) j["min"] = *p.min;
  if (p.max) j["max"] = *p.max;
  if (!p.def.is_null()) j["default"] = p.def;
  if (!p.values.empty()) j["values"] = Json(p.values);
  if (!p.unit.empty()) j["unit"] = p.unit;
  if (p.items) j["items"] = write_param(*p.items, false);
  return j;
}

// Callers reach this only with at least one bound set. A lone min of 0 reads "must not be
// negative"; min 1 with max 10 reads "must be from 1 to 10".
std::string range_text(const ParamSpec& p) {
  if (p.min && p.max) return "must be from " + number_text(*p.min) + " to " + number_text(*p.max);
  if (p.min) return *p.min == 0 ? "must not be negative" : "must be at least " + number_text(*p.min);
  return "must be at most " + number_text(*p.max);
}

// Both bounds are inclusive; an unset bound never fails.
std::optional<std::string> in_range(const ParamSpec& p, const std::string& what, double v) {
  if ((p.min && v < *p.min) || (p.max && v > *p.max)) return what + " " + range_text(p);
  return std::nullopt;
}

// The first thing wrong with one value, as the detail of the invalid-parameters error.
std::optional<SchemaViolation> check_value(const ParamSpec& p, const std::string& what, const Json& v) {
  auto bad = [](std::string s) { return std::optional<SchemaViolation>(SchemaViolation{std::move(s)}); };
  switch (p.type) {
    case ParamType::Any:
      return std::nullopt;
    case ParamType::Bool:
      if (!v.is_boolean()) return bad(what + " must be true or false");
      return std::nullopt;
    case ParamType::Number:
      // A Number with a `values` list falls through to the list check after the switch instead of
      // the range check.
      if (!p.values.empty()) break;
      if (!finite_number(v)) return bad(what + " must be a finite number");
      if (auto r = in_range(p, what, v.get<double>())) return bad(*r);
      return std::nullopt;
    case ParamType::Length: {
      // Numbers are checked here; texts with units ("210 mm") and the wrong kinds of value are
      // left to the command, which reads them with its units and says what it wants.
      if (!v.is_number()) return std::nullopt;
      if (!finite_number(v)) return bad(what + " must be a finite number");
      if (auto r = in_range(p, what, v.get<double>())) return bad(*r);
      return std::nullopt;
    }
    // Integer uses the shared whole-number checks after the switch.
    case ParamType::Integer:
      break;
    case ParamType::Index:
    case ParamType::Id:
      // Same test as Params::index; the range is then checked on the value read as a double.
      if (!(v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)))
        return bad(what + " must be a non-negative integer");
      if (auto r = in_range(p, what, v.get<double>())) return bad(*r);
      return std::nullopt;
    case ParamType::Ids:
      // Each id is checked against the document by the executor.
      if (!v.is_array()) return bad(what + " must be a list of node ids");
      return std::nullopt;
    case ParamType::Text:
      if (!v.is_string()) return bad(what + " must be text");
      return std::nullopt;
    // Matching is JSON equality, so the text "1" does not match the number 1. The message lists
    // texts unquoted and other choices as dumped JSON.
    case ParamType::Enum: {
      for (const Json& c : p.values)
        if (c == v) return std::nullopt;
      std::string all;
      for (const Json& c : p.values) all += (all.empty() ? "" : ", ") + (c.is_string() ? c.get<std::string>() : c.dump());
      return bad(what + " must be one of " + all);
    }
    case ParamType::Colour:
      // Only the kind of value is checked here. A number passes as a colour, but a number is
      // refused as a paint.
      if (!(v.is_string() || v.is_array() || v.is_object() || v.is_number()))
        return bad(what + " must be a colour");
      return std::nullopt;
    case ParamType::Paint:
      if (!(v.is_string() || v.is_array() || v.is_object())) return bad(what + " must be a paint");
      return std::nullopt;
    case ParamType::Point:
      if (!numbers(v, 2)) return bad(what + " must be a point [x, y] of finite numbers");
      return std::nullopt;
    case ParamType::Rect:
      if (!numbers(v, 4)) return bad(what + " must be [x, y, width, height] of finite numbers");
      return std::nullopt;
    case ParamType::Matrix:
      if (!numbers(v, 6)) return bad(what + " must be six finite numbers [a, b, c, d, e, f]");
      return std::nullopt;
    case ParamType::Object:
      if (!v.is_object()) return bad(what + " must be an object");
      return std::nullopt;
    case ParamType::Array:
      if (!v.is_array()) return bad(what + " must be a list");
      // `what` is a backticked name: dropping its closing backtick and appending the index turns
      // "`points`" into "`points[2]`". Null elements are skipped only when the element spec is
      // nullable, and the first bad element ends the check.
      if (p.items)
        for (std::size_t i = 0; i < v.size(); ++i)
          if (!v[i].is_null() || !p.items->nullable)
            if (auto e = check_value(*p.items, what.substr(0, what.size() - 1) + "[" + std::to_string(i) + "]`", v[i]))
              return e;
      return std::nullopt;
  }
  // Whole numbers, and numbers chosen from a list.
  if (!p.values.empty()) {
    // List matching is numeric, so 2 and 2.0 both match a choice of 2; any non-number value fails
    // every choice.
    for (const Json& c : p.values)
      if (finite_number(v) && c.is_number() && c.get<double>() == v.get<double>()) return std::nullopt;
    std::string all;
    for (const Json& c : p.values) all += (all.empty() ? "" : ", ") + c.dump();
    return bad(what + " must be one of " + all);
  }
  // A fractional value reports the full range when both bounds exist, e.g. 2.5 with min 1 and max
  // 5 gives "must be from 1 to 5"; otherwise it reports "must be a whole number".
  if (!whole(v)) {
    if (p.min && p.max) return bad(what + " " + range_text(p));
    return bad(what + " must be a whole number");
  }
  if (auto r = in_range(p, what, v.get<double>())) return bad(*r);
  return std::nullopt;
}

}  // namespace

ParamType param_type(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (n == name) return t;
  return ParamType::Any;
}

std::string_view param_type_name(ParamType t) {
  for (const auto& [tt, n] : kTypeNames)
    if (tt == t) return n;
  return "any";
}

// `accepted` is searched first. The own `params` are searched after it, so the command's own names
// still resolve while `accepted` is empty.
const ParamSpec* CommandSchema::find(std::string_view name) const {
  for (const ParamSpec* p : accepted)
    if (p->name == name) return p;
  for (const ParamSpec& p : params)
    if (p.name == name) return &p;
  return nullptr;
}

CommandSchema read_schema(const Json& j) {
  CommandSchema s;
  // A record that isn't an object yields an empty schema with names_known still true.
  if (!j.is_object()) return s;
  if (auto it = j.find("params"); it != j.end() && it->is_array())
    for (const Json& p : *it) s.params.push_back(read_param(p));
  if (auto it = j.find("oneOf"); it != j.end() && it->is_array())
    for (const Json& g : *it) s.one_of.push_back(g.get<std::vector<std::string>>());
  if (auto it = j.find("includes"); it != j.end() && it->is_array())
    s.includes = it->get<std::vector<std::string>>();
  s.open = j.value("open", false);
  s.selects_first = j.value("selectsFirst", false);
  if (auto it = j.find("formats"); it != j.end() && it->is_object())
    for (const auto& [format, list] : it->items())
      if (list.is_array())
        for (const Json& p : list) s.formats[format].push_back(read_param(p));
  return s;
}

// `params` is always written, even when empty. The flags are written only when true, and
// `accepted` and names_known are not written at all.
Json write_schema(const CommandSchema& s) {
  Json j = Json::object();
  Json params = Json::array();
  for (const ParamSpec& p : s.params) params.push_back(write_param(p, true));
  j["params"] = std::move(params);
  if (!s.one_of.empty()) j["oneOf"] = s.one_of;
  if (!s.includes.empty()) j["includes"] = s.includes;
  if (s.open) j["open"] = true;
  if (s.selects_first) j["selectsFirst"] = true;
  if (!s.formats.empty()) {
    Json formats = Json::object();
    for (const auto& [format, list] : s.formats) {
      Json params = Json::array();
      for (const ParamSpec& p : list) params.push_back(write_param(p, true));
      formats[format] = std::move(params);
    }
    j["formats"] = std::move(formats);
  }
  return j;
}

std::optional<SchemaViolation> check_params(const CommandSchema& s, const Json& params, Json& completed) {
  // `completed` starts as a copy of the call's parameters, or as an empty object when they aren't
  // an object. Keys the schema doesn't accept are kept in it and not rejected here.
  completed = params.is_object() ? params : Json::object();
  for (const ParamSpec* p : s.accepted) {
    auto it = params.find(p->name);
    // A null counts as given only for nullable parameters. For the others a null is the same as an
    // absent key, so it is replaced by the default. Example: a spec for radius with default 5
    // turns both {} and {"radius": null} into {"radius": 5}.
    const bool given = it != params.end() && (!it->is_null() || p->nullable);
    if (!given) {
      if (p->required) return SchemaViolation{quoted(p->name) + " is required"};
      if (!p->def.is_null()) completed[p->name] = p->def;
      continue;
    }
    // A null given to a nullable parameter is accepted without a type check.
    if (it->is_null()) continue;
    if (auto e = check_value(*p, quoted(p->name), *it)) return e;
  }
  // Each group needs at least one non-null member. Group ["a", "b", "c"] with none given reports
  // "`a`, `b` or `c` is required".
  for (const auto& group : s.one_of) {
    bool any = false;
    for (const std::string& n : group)
      if (auto it = params.find(n); it != params.end() && !it->is_null()) any = true;
    if (any) continue;
    std::string names;
    for (std::size_t i = 0; i < group.size(); ++i)
      names += (i == 0 ? "" : i + 1 == group.size() ? " or " : ", ") + quoted(group[i]);
    return SchemaViolation{names + " is required"};
  }
  return std::nullopt;
}

namespace {

// Maps one spec to JSON Schema by its type. Any adds no constraint, Length accepts either a number
// or a unit text, and Index and Id default to a minimum of 0. Colour and Paint share one shape: a
// string, an array of numbers or an object.
Json json_schema_of(const ParamSpec& p) {
  Json j = Json::object();
  auto number_range = [&](Json& o) {
    if (p.min) o["minimum"] = *p.min;
    if (p.max) o["maximum"] = *p.max;
  };
  switch (p.type) {
    case ParamType::Any:
      break;
    case ParamType::Bool:
      j["type"] = "boolean";
      break;
    case ParamType::Number:
      j["type"] = "number";
      number_range(j);
      break;
    case ParamType::Length: {
      Json n = {{"type", "number"}};
      number_range(n);
      j["anyOf"] = Json::array({n, {{"type", "string"}, {"description", "a length with a unit, e.g. \"210 mm\""}}});
      break;
    }
    case ParamType::Integer:
      j["type"] = "integer";
      number_range(j);
      break;
    case ParamType::Index:
    case ParamType::Id:
      j["type"] = "integer";
      j["minimum"] = p.min.value_or(0);
      if (p.max) j["maximum"] = *p.max;
      break;
    case ParamType::Ids:
      j["type"] = "array";
      j["items"] = {{"type", "integer"}, {"minimum", 0}};
      break;
    case ParamType::Text:
      j["type"] = "string";
      break;
    case ParamType::Enum:
      j["enum"] = Json(p.values);
      break;
    case ParamType::Colour:
    case ParamType::Paint:
      j["anyOf"] = Json::array({{{"type", "string"}}, {{"type", "array"}, {"items", {{"type", "number"}}}},
                                {{"type", "object"}}});
      break;
    case ParamType::Point:
    case ParamType::Rect:
    case ParamType::Matrix: {
      // The element count follows the type: 2 for Point, 4 for Rect, 6 for Matrix.
      const int n = p.type == ParamType::Point ? 2 : p.type == ParamType::Rect ? 4 : 6;
      j["type"] = "array";
      j["items"] = {{"type", "number"}};
      j["minItems"] = n;
      j["maxItems"] = n;
      break;
    }
    case ParamType::Object:
      j["type"] = "object";
      break;
    case ParamType::Array:
      j["type"] = "array";
      if (p.items) j["items"] = json_schema_of(*p.items);
      break;
  }
  // A `values` list on a non-Enum type, such as an Integer given as a list, becomes an enum
  // constraint.
  if (!p.values.empty() && p.type != ParamType::Enum) j["enum"] = Json(p.values);
  // The spec is wrapped after its constraints are built, so the type, range and enum stay in the
  // first alternative. The default and unit description are added afterwards and land on the outer
  // object.
  if (p.nullable) {
    Json alt = Json::array({j, {{"type", "null"}}});
    j = Json::object({{"anyOf", alt}});
  }
  if (!p.def.is_null()) j["default"] = p.def;
  if (!p.unit.empty()) j["description"] = "in " + p.unit;
  return j;
}

}  // namespace

// Properties come from `accepted`, and required lists only the required ones. A format's option is
// added only when no parameter or earlier format already uses its name; formats are visited in the
// map's sorted order.
Json json_schema(const CommandSchema& s) {
  Json j = Json::object();
  j["type"] = "object";
  Json props = Json::object();
  Json required = Json::array();
  for (const ParamSpec* p : s.accepted) {
    props[p->name] = json_schema_of(*p);
    if (p->required) required.push_back(p->name);
  }
  // A format's options, for the formats that have them (described once; they are checked by format).
  for (const auto& [format, list] : s.formats)
    for (const ParamSpec& p : list)
      if (!props.contains(p.name)) props[p.name] = json_schema_of(p);
  j["properties"] = std::move(props);
  if (!required.empty()) j["required"] = std::move(required);
  // All groups are flattened into one anyOf of single-name requirements.
  if (!s.one_of.empty()) {
    Json any = Json::array();
    for (const auto& g : s.one_of)
      for (const auto& n : g) any.push_back({{"required", Json::array({n})}});
    j["anyOf"] = std::move(any);
  }
  // Extra keys are allowed when the command is open or when its accepted names aren't all known.
  j["additionalProperties"] = s.open || !s.names_known;
  return j;
}

}  // namespace pellix::engine
