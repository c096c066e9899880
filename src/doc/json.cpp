/*
 * Two nesting checks for JSON. One scans raw text before any tree exists; the other walks a built
 * tree with an explicit stack, so neither recurses per level.
 */
#include "doc/json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pellix {

std::optional<std::size_t> json_nesting_exceeds(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Pre-increment means the bracket that crosses the limit is the one reported. With limit 2,
      // the text "[[[" returns offset 2, the third bracket.
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

int json_depth(const Json& j, int stop) {
  if (!j.is_structured()) return 0;
  // Each entry: a container and its own level (1 for the top).
  std::vector<std::pair<const Json*, int>> todo{{&j, 1}};
  int deepest = 0;
  while (!todo.empty()) {
    auto [v, level] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, level);
    // Returns the first level above `stop`. Levels grow by one per step, so the result is then
    // exactly stop + 1.
    if (deepest > stop) return deepest;
    for (const Json& child : *v)
      if (child.is_structured()) todo.emplace_back(&child, level + 1);
  }
  return deepest;
}

}  // namespace pellix
