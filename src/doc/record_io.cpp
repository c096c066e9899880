/*
 * Reads JSON object records field by field and formats numbers for writing and for messages.
 * RecordIn records each key it takes, so that rest() can return the unread fields and finish() can
 * keep or refuse them according to the mode. put_rest copies kept fields back when a record is
 * written. Every reader reports its problems through must, missing or set, and set keeps only the
 * first error. Both number formatters search for the fewest significant digits that read back to
 * the exact value.
 */
#include "doc/record_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pellix::doc {

// Tries 1 to 9 significant digits and stops at the first text that reads back as the same float,
// since 9 digits round-trip any float. For 0.3f, "%.1g" gives "0.3", which strtof turns back into
// 0.3f, so the result is the double 0.3 and not 0.30000001192….
double shortest_float(float v) {
  char buf[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return std::strtod(buf, nullptr);
}

std::string number_text(double v) {
  char buf[32];
  // Whole values below 1e15 print without an exponent, so 100 gives "100" and not "1e+02". Adding
  // 0.0 turns -0.0 into 0.0, so the text is "0" and not "-0".
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v + 0.0);
    return buf;
  }
  // Up to 17 digits round-trip any double. For 0.13 the loop stops at "%.2g".
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

RecordIn::RecordIn(const Json& j, std::string path, ReadMode mode) : j_(j), path_(std::move(path)), mode_(mode) {
  // The error is set at once, and take and rest then find nothing, so every field of a non-object
  // reads as absent.
  if (!j_.is_object()) error_ = fail("`" + path_ + "` must be an object");
}

void RecordIn::must(std::string_view key, std::string_view what) {
  set(fail("`" + path(key) + "` must be " + std::string(what)));
}

void RecordIn::missing(std::string_view key) { set(fail("`" + path(key) + "` is required")); }

const Json* RecordIn::take(std::string_view key) {
  if (!j_.is_object()) return nullptr;
  auto it = j_.find(key);
  if (it == j_.end()) return nullptr;
  // A present key is marked as read even when it holds null, so it never shows up in rest(), yet
  // readers still see it as absent.
  taken_.emplace_back(key);
  return it->is_null() ? nullptr : &*it;
}

std::optional<double> RecordIn::number(std::string_view key) {
  const Json* v = take(key);
  if (!v) return std::nullopt;
  if (!v->is_number() || !std::isfinite(v->get<double>())) return must(key, "a finite number"), std::nullopt;
  return v->get<double>();
}

std::optional<double> RecordIn::number_in(std::string_view key, double lo, double hi) {
  auto v = number(key);
  // The range applies only in strict mode; in file mode any finite number passes. With lo 0 and hi
  // 100 the message reads "a number from 0 to 100".
  if (v && strict() && !(*v >= lo && *v <= hi)) {
    must(key, "a number from " + number_text(lo) + " to " + number_text(hi));
    return std::nullopt;
  }
  return v;
}

float RecordIn::fraction(std::string_view key, float def) {
  const Json* v = take(key);
  if (!v) return def;
  // The range check applies in every mode, and because the test is negated it also refuses NaN.
  // The value is narrowed to float only after the check.
  if (!v->is_number() || !(v->get<double>() >= 0 && v->get<double>() <= 1))
    return must(key, "a number from 0 to 1"), def;
  return v->get<float>();
}

bool RecordIn::flag(std::string_view key, bool def) {
  const Json* v = take(key);
  if (!v) return def;
  if (!v->is_boolean()) return must(key, "true or false"), def;
  return v->get<bool>();
}

std::optional<std::string> RecordIn::text(std::string_view key) {
  const Json* v = take(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) return must(key, "text"), std::nullopt;
  return v->get<std::string>();
}

std::optional<Point> RecordIn::point(std::string_view key) {
  const Json* v = take(key);
  if (!v) return std::nullopt;
  auto p = point_from_json(*v);
  // In strict mode a point with a non-finite coordinate is dropped, so it gets the stricter
  // message; in file mode it is kept.
  if (strict() && p && !(std::isfinite(p->x) && std::isfinite(p->y))) p.reset();
  if (!p) must(key, strict() ? "[x, y] of finite numbers" : "[x, y]");
  return p;
}

BlendMode RecordIn::blend(std::string_view key) {
  const Json* v = take(key);
  if (!v) return BlendMode::Normal;
  // A field that is not a string, or that names no known mode, is reported and falls back to
  // Normal, the same value an absent field gets.
  auto m = v->is_string() ? blend_from_name(v->get<std::string>()) : std::nullopt;
  if (!m) must(key, "a blend mode (Normal, Multiply, Screen …)");
  return m.value_or(BlendMode::Normal);
}

Json RecordIn::rest() const {
  if (!j_.is_object()) return nullptr;
  Json out;
  for (auto it = j_.begin(); it != j_.end(); ++it)
    if (std::find(taken_.begin(), taken_.end(), it.key()) == taken_.end()) out[it.key()] = it.value();
  return out;
}

Json RecordIn::finish() {
  Json r = rest();
  // In file mode the leftovers are returned so they can be written back. In strict mode only the
  // first leftover key is reported.
  if (!strict() || !r.is_object()) return r;
  set(fail("unknown key `" + r.begin().key() + "` in `" + path_ + "`"));
  return nullptr;
}

void put_rest(Json& out, const Json& rest) {
  // A kept key with the same name as one already written replaces it.
  if (!rest.is_object()) return;
  for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
}

}  // namespace pellix::doc
