/*
 * Converts pattern definitions to and from JSON, one at a time or as the document's `patterns`
 * list, and finds or invents names within such a list. The writer emits the tile as a four-number
 * array and leaves out a brick offset of 0.5 and false flags, which match the struct's defaults.
 * The reader pulls each known key through a RecordIn, falls back to defaults where keys are
 * absent, and stores the keys it did not take in `rest` for the writer to append.
 */
#include "doc/pattern_def.h"

#include <cmath>

#include "doc/record_io.h"
#include "doc/unique_name.h"
#include "doc/wire.h"

namespace pellix::doc {

Json pattern_def_to_json(const PatternDef& p) {
  Json j = Json::object();
  j["name"] = p.name;
  Json art = Json::array();
  for (const NodePtr& n : p.art) art.push_back(node_to_json(*n));
  j["art"] = std::move(art);
  j["tile"] = Json::array({p.x, p.y, p.width, p.height});
  j["tileType"] = std::string(kTileTypeNames[static_cast<int>(p.tile_type)]);
  if (p.brick_offset != 0.5) j["brickOffset"] = p.brick_offset;
  if (p.right_in_front) j["rightInFront"] = true;
  if (p.bottom_in_front) j["bottomInFront"] = true;
  if (p.size_tile_to_art) j["sizeTileToArt"] = true;
  j["hSpacing"] = p.h_spacing;
  j["vSpacing"] = p.v_spacing;
  if (!p.copies.is_null()) j["copies"] = p.copies;
  if (!p.dim_copies.is_null()) j["dimCopies"] = p.dim_copies;
  if (p.show_tile_edge) j["showTileEdge"] = true;
  if (p.show_swatch_bounds) j["showSwatchBounds"] = true;
  put_rest(j, p.rest);
  return j;
}

Result<PatternDef> pattern_def_from_json(const Json& j, const std::string& path) {
  RecordIn in(j, path);
  PatternDef p;
  auto name = in.text("name");
  // An absent name is reported as missing only when no error is recorded yet; the name falls back
  // to empty either way, so the later fields are still read.
  if (!name && !in.error()) in.missing("name");
  p.name = name.value_or("");
  if (const Json* art = in.take("art")) {
    if (!art->is_array()) in.must("art", "a list of objects");
    else
      for (std::size_t i = 0; i < art->size() && !in.error(); ++i) {
        auto n = node_from_json((*art)[i]);
        if (n) p.art.push_back(std::move(*n));
        else in.set(fail("in `" + in.path("art") + "[" + std::to_string(i) + "]`: " + n.error().message));
      }
  }
  if (const Json* tile = in.take("tile")) {
    bool good = tile->is_array() && tile->size() == 4;
    // The tile needs exactly four finite numbers; a NaN, an infinity, a non-number or a wrong
    // count rejects it, and x, y, width and height stay at zero.
    for (std::size_t i = 0; good && i < 4; ++i) good = (*tile)[i].is_number() && std::isfinite((*tile)[i].get<double>());
    if (good) {
      p.x = (*tile)[0].get<double>();
      p.y = (*tile)[1].get<double>();
      p.width = (*tile)[2].get<double>();
      p.height = (*tile)[3].get<double>();
    } else {
      in.must("tile", "[x, y, width, height]");
    }
  }
  // When no choice comes back, index 0, Grid, is used; the enum order matches kTileTypeNames.
  p.tile_type = static_cast<TileType>(in.choice("tileType", kTileTypeNames).value_or(0));
  p.brick_offset = in.number("brickOffset", 0.5);
  p.right_in_front = in.flag("rightInFront");
  p.bottom_in_front = in.flag("bottomInFront");
  p.size_tile_to_art = in.flag("sizeTileToArt");
  p.h_spacing = in.number("hSpacing", 0);
  p.v_spacing = in.number("vSpacing", 0);
  // copies and dimCopies are kept exactly as read, whatever their JSON type.
  if (const Json* c = in.take("copies")) p.copies = *c;
  if (const Json* d = in.take("dimCopies")) p.dim_copies = *d;
  p.show_tile_edge = in.flag("showTileEdge");
  p.show_swatch_bounds = in.flag("showSwatchBounds");
  p.rest = in.rest();
  // A recorded error is returned instead of the partly filled definition.
  if (in.error()) return *in.error();
  return p;
}

Json pattern_defs_to_json(const std::vector<PatternDef>& list) { return write_list(list, pattern_def_to_json); }

Result<std::vector<PatternDef>> pattern_defs_from_json(const Json& j) {
  return read_named_list(j, "patterns", pattern_def_from_json);
}

// A linear search: with duplicate names the first match is returned, and nullptr when no name
// matches.
const PatternDef* find_pattern(const std::vector<PatternDef>& list, std::string_view name) {
  for (const PatternDef& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

std::string new_pattern_name(const std::vector<PatternDef>& list) {
  return numbered_name("New Pattern", [&](std::string_view n) { return find_pattern(list, n) != nullptr; });
}

}  // namespace pellix::doc
