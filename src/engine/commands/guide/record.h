#pragma once
// Ruler guides as the document keeps them (its `guides` field, a JSON list of {vertical, pos,
// artboard?, layer?}), and keeping them, and the selected guides, in step when artboards or
// guides are deleted, reordered or added.
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/document.h"
#include "engine/session.h"

namespace pellix::engine {

struct Guide {
  bool vertical = false;
  double pos = 0;                         // x of a vertical guide, y of a horizontal one
  std::optional<std::uint64_t> artboard;  // an artboard guide: that artboard's index
  std::optional<doc::NodeId> layer;
  Json rest = Json::object();  // fields of a newer version, written back after the known ones
  Json opaque;                 // an entry that is not a guide record, kept as read (null otherwise)
};

std::vector<Guide> read_guides(const doc::Document& d);
void write_guides(doc::Document& d, const std::vector<Guide>& guides);
Json guide_to_json(const Guide& g);

// Where each old entry of a list went: its new index, or nullopt when it was removed.
using IndexMap = std::vector<std::optional<std::size_t>>;

// After artboards were deleted or reordered (`artboards` maps the old artboard indices): the
// guides of deleted artboards go and the others follow their artboard. Returns the map of the
// guide list.
IndexMap follow_artboards(std::vector<Guide>& guides, const IndexMap& artboards);
// Keeps only the guides `keep` says; the map of the guide list.
IndexMap keep_guides(std::vector<Guide>& guides, const std::vector<bool>& keep);

// The selection with its selected guides and key guide renumbered by `guides`.
SelectionPtr renumber_selected_guides(const SelectionPtr& sel, const IndexMap& guides);

// Moves a guide across the page by (dx, dy): a vertical guide by dx, a horizontal one by dy.
void shift_guide(Guide& g, double dx, double dy);

}  // namespace pellix::engine
