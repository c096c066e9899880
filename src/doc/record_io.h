#pragma once
// Helpers shared by the readers and writers of the paint and appearance records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "doc/blend.h"
#include "doc/color.h"  // ReadMode
#include "doc/json.h"
#include "doc/path.h"
#include "doc/result.h"

namespace pellix::doc {

// A 32-bit value as the double with the same shortest decimal form, so 0.3f is written 0.3.
double shortest_float(float v);
// The shortest decimal text that reads back as `v`: 0.13, 100, -128.
std::string number_text(double v);

// The record type a reader `Result<T> read(const Json&, std::string path, ReadMode)` gives.
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
template <class Read>
using ReadValue = typename ResultValue<std::invoke_result_t<Read, const Json&, std::string, ReadMode>>::type;

// Reads one JSON object field by field. The first problem is kept as the error, naming the
// field by its path ("`appearance.items[0].opacity` must be …"); later problems are not
// reported, so a reader can read every field and check `error()` once at the end. Nested
// records are read in the same mode.
class RecordIn {
 public:
  RecordIn(const Json& j, std::string path, ReadMode mode = ReadMode::File);

  bool strict() const { return mode_ == ReadMode::Strict; }
  const std::optional<Error>& error() const { return error_; }
  void set(Error e) {
    if (!error_) error_ = std::move(e);
  }
  // "`path.key` must be what".
  void must(std::string_view key, std::string_view what);
  // "`path.key` is required".
  void missing(std::string_view key);
  std::string path(std::string_view key) const { return path_ + "." + std::string(key); }

  // The field's value, marking it as read; nullptr when absent or null.
  const Json* take(std::string_view key);
  std::optional<double> number(std::string_view key);  // finite
  double number(std::string_view key, double def) { return number(key).value_or(def); }
  // A finite number; in strict mode also from `lo` to `hi`.
  std::optional<double> number_in(std::string_view key, double lo, double hi);
  double number_in(std::string_view key, double def, double lo, double hi) {
    return number_in(key, lo, hi).value_or(def);
  }
  // In strict mode a field without a default must be given: "`path.key` is required".
  void required(std::string_view key, bool given) {
    if (strict() && !given && !error_) missing(key);
  }
  // A 32-bit value from 0 to 1.
  float fraction(std::string_view key, float def);
  bool flag(std::string_view key, bool def = false);
  std::optional<std::string> text(std::string_view key);
  // [x, y]; a file may hold null for a coordinate that is not a number, a parameter may not.
  std::optional<Point> point(std::string_view key);
  BlendMode blend(std::string_view key);
  // One of `names`; the result is its position.
  template <std::size_t N>
  std::optional<std::size_t> choice(std::string_view key, const std::array<std::string_view, N>& names) {
    const Json* v = take(key);
    if (!v) return std::nullopt;
    if (v->is_string())
      for (std::size_t i = 0; i < N; ++i)
        if (names[i] == v->get_ref<const std::string&>()) return i;
    std::string all;
    for (std::size_t i = 0; i < N; ++i) all += std::string(i ? ", " : "") + std::string(names[i]);
    must(key, "one of " + all);
    return std::nullopt;
  }
  // A nested record read by `read` (which is given the field's path); nullopt when absent.
  template <class Read>
  std::optional<ReadValue<Read>> record(std::string_view key, Read read) {
    const Json* v = take(key);
    if (!v) return std::nullopt;
    auto r = read(*v, path(key), mode_);
    if (!r) return set(r.error()), std::nullopt;
    return std::move(*r);
  }
  // A list of records, each read by `read` with the path "key[i]"; empty when absent.
  template <class Read>
  std::vector<ReadValue<Read>> list(std::string_view key, Read read) {
    std::vector<ReadValue<Read>> out;
    const Json* v = take(key);
    if (!v) return out;
    if (!v->is_array()) return must(key, "a list"), out;
    for (std::size_t i = 0; i < v->size(); ++i) {
      auto r = read((*v)[i], path(key) + "[" + std::to_string(i) + "]", mode_);
      if (!r) return set(r.error()), out;
      out.push_back(std::move(*r));
    }
    return out;
  }
  // The fields not read, in their order; null when there are none.
  Json rest() const;
  // What becomes of the fields not read: a file's are kept (the result, as `rest`); in strict
  // mode the first is refused, "unknown key `k` in `path`", and the result is null.
  Json finish();

 private:
  const Json& j_;
  std::string path_;
  ReadMode mode_;
  std::vector<std::string> taken_;
  std::optional<Error> error_;
};

// A document list of records with unique `name`s, each read by `read` with the path "key[i]";
// null reads as the empty list.
template <class Read,
          class T = typename ResultValue<std::invoke_result_t<Read, const Json&, std::string>>::type>
Result<std::vector<T>> read_named_list(const Json& j, const std::string& key, Read read) {
  std::vector<T> out;
  if (j.is_null()) return out;
  if (!j.is_array()) return fail("`" + key + "` must be a list");
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < j.size(); ++i) {
    std::string path = key + "[" + std::to_string(i) + "]";
    auto r = read(j[i], path);
    if (!r) return r.error();
    if (!names.insert(r->name).second) return fail("`" + path + ".name` \"" + r->name + "\" is used twice");
    out.push_back(std::move(*r));
  }
  return out;
}

template <class T, class Write>
Json write_list(const std::vector<T>& list, Write write) {
  Json j = Json::array();
  for (const T& x : list) j.push_back(write(x));
  return j;
}

// Appends the fields a reader kept unread, so that they are written back unchanged.
void put_rest(Json& out, const Json& rest);

}  // namespace pellix::doc
