/*
 * Params reads values from one command's JSON parameter object, holding references to the Context
 * and the JSON, so both must outlive it. Each reader looks up a key, treats a null value as
 * absent, checks the value's kind or range, and returns either the value or the default. The first
 * failure is kept as the invalid-parameters error from ctx_.invalid and later failures are
 * ignored. Callers can therefore read every parameter in turn and check error() once at the end.
 */
#pragma once
// Reads a command's parameters by their stated types and ranges; the first violation becomes the
// command's invalid-parameters error.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/json.h"
#include "doc/node.h"
#include "engine/executor.h"

namespace pellix::engine {

class Params {
 public:
  Params(const Context& ctx, const Json& j) : ctx_(ctx), j_(j) {}

  bool has(const char* key) const {
    auto it = j_.find(key);
    return it != j_.end() && !it->is_null();
  }
  const Json* get(const char* key) const {
    auto it = j_.find(key);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }

  // A missing key records "`key` is required" and yields 0; the comma expression records the error
  // first, then returns the value.
  double number(const char* key) {
    const Json* v = get(key);
    if (!v) return missing(key), 0.0;
    return finite(key, *v);
  }
  double number(const char* key, double def) {
    const Json* v = get(key);
    return v ? finite(key, *v) : def;
  }
  // The range is checked only when no earlier error exists, so a non-finite value keeps its own
  // message. The default is range-checked too. Example: number_in("opacity", 100, 0, 100) given
  // 150 records "`opacity` must be from 0 to 100".
  double number_in(const char* key, double def, double lo, double hi) {
    double v = number(key, def);
    if (!error_ && (v < lo || v > hi))
      set("`" + std::string(key) + "` must be from " + fmt(lo) + " to " + fmt(hi));
    return v;
  }
  // A length: points, or a text with a unit ("210 mm").
  double length(const char* key, std::optional<double> def = std::nullopt);
  bool flag(const char* key, bool def) {
    const Json* v = get(key);
    if (!v) return def;
    if (!v->is_boolean()) return set("`" + std::string(key) + "` must be true or false"), def;
    return v->get<bool>();
  }
  std::string text(const char* key, const std::string& def = {}) {
    const Json* v = get(key);
    if (!v) return def;
    if (!v->is_string()) return set("`" + std::string(key) + "` must be text"), def;
    return v->get<std::string>();
  }
  std::string required_text(const char* key) {
    if (!get(key)) return missing(key), std::string();
    return text(key);
  }
  // Only integer JSON values pass. A negative signed value is refused before it could be read as a
  // huge unsigned number. An absent key yields nullopt with no error.
  std::optional<std::uint64_t> index(const char* key) {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!(v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)))
      return set("`" + std::string(key) + "` must be a non-negative integer"), std::nullopt;
    return v->get<std::uint64_t>();
  }
  std::optional<doc::NodeId> node_id(const char* key) { return index(key); }
  // An absent key returns the default without error. A value that isn't text keeps the text error.
  // A text outside the list records every choice, e.g. "`align` must be one of left, right".
  std::string choice(const char* key, const std::vector<std::string>& choices, const std::string& def) {
    if (!get(key)) return def;
    std::string v = text(key, def);
    if (error_) return def;
    for (const auto& c : choices)
      if (c == v) return v;
    std::string all;
    for (const auto& c : choices) all += (all.empty() ? "" : ", ") + c;
    set("`" + std::string(key) + "` must be one of " + all);
    return def;
  }

  // Only the first violation is kept, so the message names the earliest bad parameter the command
  // read.
  void set(const std::string& detail) {
    if (!error_) error_ = ctx_.invalid(detail);
  }
  void missing(const char* key) { set("`" + std::string(key) + "` is required"); }
  const std::optional<Error>& error() const { return error_; }

 private:
  // std::to_string prints six decimals, so the trailing zeros and then a bare dot are stripped:
  // 0.5 becomes "0.500000" and then "0.5", and 10 becomes "10.000000", then "10.", then "10".
  static std::string fmt(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  // Rejects non-numbers and NaN or infinity; on failure it returns 0.0 after recording the error.
  double finite(const char* key, const Json& v) {
    if (!v.is_number() || !std::isfinite(v.get<double>()))
      return set("`" + std::string(key) + "` must be a finite number"), 0.0;
    return v.get<double>();
  }
  const Context& ctx_;
  const Json& j_;
  std::optional<Error> error_;
};

}  // namespace pellix::engine
