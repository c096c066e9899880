#pragma once
// Pattern definitions (`PatternDef`): the named tiles of art that pattern paints repeat.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc/json.h"
#include "doc/node.h"
#include "doc/result.h"

namespace pellix::doc {

enum class TileType : std::uint8_t { Grid, BrickByRow, BrickByColumn, HexByColumn, HexByRow };
inline constexpr std::array<std::string_view, 5> kTileTypeNames = {"grid", "brickByRow", "brickByColumn",
                                                                   "hexByColumn", "hexByRow"};

struct PatternDef {
  std::string name;
  std::vector<NodePtr> art;  // the tile's art, bottom first
  // The tile rectangle, written [x, y, width, height].
  double x = 0, y = 0, width = 0, height = 0;
  TileType tile_type = TileType::Grid;
  double brick_offset = 0.5;  // 0..1
  // Overlap order: false puts the left (top) tile in front.
  bool right_in_front = false, bottom_in_front = false;
  bool size_tile_to_art = false;
  double h_spacing = 0, v_spacing = 0;
  // Pattern-editing display options.
  Json copies, dim_copies;  // kept as read; null when absent
  bool show_tile_edge = false, show_swatch_bounds = false;
  Json rest;
  friend bool operator==(const PatternDef&, const PatternDef&) = default;
};

Json pattern_def_to_json(const PatternDef& p);
Result<PatternDef> pattern_def_from_json(const Json& j, const std::string& path);
// The document's `patterns`: names must be unique.
Json pattern_defs_to_json(const std::vector<PatternDef>& list);
Result<std::vector<PatternDef>> pattern_defs_from_json(const Json& j);

const PatternDef* find_pattern(const std::vector<PatternDef>& list, std::string_view name);
// "New Pattern N", the first number free: the name of a new pattern given none.
std::string new_pattern_name(const std::vector<PatternDef>& list);

}  // namespace pellix::doc
