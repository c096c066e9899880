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
    // The one length message users see, whichever command reads the length.
    if (!error_) error_ = fail(std::string(key) + " must be a number (pt) or a length such as \"210 mm\"");
    return def.value_or(0);
  }
  return *len;
}

}  // namespace pellix::engine
