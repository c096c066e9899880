#include "engine/params.h"

#include "doc/units.h"

namespace pellix::engine {

double Params::length(const char* key, std::optional<double> def) {
  const Json* v = get(key);
  if (!v) {
    if (!def) missing(key);
    return def.value_or(0);
  }
  auto len = doc::length_from_json(*v);
  if (!len) {
    set("`" + std::string(key) + "` must be a length in points or a text such as \"210 mm\", not " + v->dump());
    return def.value_or(0);
  }
  return *len;
}

}  // namespace pellix::engine
