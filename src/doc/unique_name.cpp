/*
 * Finds a name that is not yet taken by asking the caller's predicate about each candidate in
 * turn, counting upward until one is free.
 */
#include "doc/unique_name.h"

#include <cstdint>

namespace pellix::doc {

std::string unique_name(std::string_view name, const NameTaken& taken) {
  if (!taken(name)) return std::string(name);
  std::string_view base = name;
  std::uint64_t n = 2;
  // A trailing " N" is a number already given, so the next one follows it.
  std::size_t space = name.rfind(' ');
  // Only a suffix of 1 to 9 digits without a leading zero counts as a number, which keeps stoull
  // far from overflow. "Sky 2" gives base "Sky" and starts at 3, while "Sky 02" keeps the whole
  // name and tries "Sky 02 2".
  if (space != std::string_view::npos && space + 1 < name.size() && name.size() - space - 1 <= 9 &&
      name.find_first_not_of("0123456789", space + 1) == std::string_view::npos && name[space + 1] != '0') {
    base = name.substr(0, space);
    n = std::stoull(std::string(name.substr(space + 1))) + 1;
  }
  // There is no upper bound; the loop runs until `taken` reports a free candidate.
  for (;; ++n) {
    std::string candidate = std::string(base) + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

std::string numbered_name(std::string_view prefix, const NameTaken& taken) {
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = std::string(prefix) + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace pellix::doc
