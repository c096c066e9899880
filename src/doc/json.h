#pragma once
// The JSON type used across the engine: objects keep the order their keys were written in,
// because wire records and results have a fixed field order.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellix {
using Json = nlohmann::ordered_json;

// How deeply arrays and objects may nest in text that comes from outside (request lines, script
// parameters, files). The parser itself copes with any depth, but copying, comparing and writing
// a tree recurse once per level, so a deeper tree would exhaust the stack: such text is refused
// before a tree is built from it.
inline constexpr int kMaxJsonNesting = 1000;

// Where the text first opens more than `limit` levels of arrays and objects: the byte offset of
// that bracket, or nullopt when it stays within the limit. Brackets inside strings don't count;
// the text need not be valid JSON (the parser reports what else is wrong).
std::optional<std::size_t> json_nesting_exceeds(std::string_view text, int limit = kMaxJsonNesting);

// The levels of arrays and objects in a tree (0 for a number, text, true, false or null), counted
// without recursion; counting stops at `stop` + 1 so a deep tree costs no more than needed.
int json_depth(const Json& j, int stop = kMaxJsonNesting);

}  // namespace pellix
