#pragma once
// What the artboard commands share: which art goes with an artboard, moving, scaling and copying
// that art, and deleting artboards with their guides.
#include <optional>
#include <set>
#include <vector>

#include "engine/commands/object/art_objects.h"
#include "engine/commands/guide/record.h"
#include "engine/commands/object/node_transform.h"
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

// Whether locked and hidden art goes with its artboard: `lockedAndHidden` when given, else the
// preference `moveLockedWithArtboard` (kept in the journal).
bool read_locked_and_hidden(Context& ctx, Params& p);
// The transform options `patterns` and, when `scaling`, `strokes`, defaulting to the preferences
// `transformPatternTiles` and `scaleStrokes` (kept in the journal).
TransformOptions read_transform_options(Context& ctx, Params& p, bool scaling);

// The objects that go with the artboard at `index` when it moves or is copied: those whose
// bounds lie fully inside it, except locked and hidden ones unless `locked_and_hidden`, and those
// that also lie on a locked artboard that is not among `going`.
std::vector<doc::NodeId> art_on_artboard(const doc::Document& d, const std::vector<ArtObject>& objects,
                                         std::size_t index, bool locked_and_hidden,
                                         const std::vector<std::size_t>& going);

// Maps the objects in place by `m`.
void transform_objects(doc::Document& d, const std::vector<doc::NodeId>& ids, const doc::Affine& m,
                       const TransformOptions& o);
// Copies of the objects, mapped by `m`, each placed just above its original; their ids.
Result<std::vector<doc::NodeId>> copy_objects(doc::Document& d, const std::vector<doc::NodeId>& ids, const doc::Affine& m,
                                      const TransformOptions& o);

// Deleting and cutting leave locked artboards alone and keep one artboard.
std::optional<Error> check_deletable(const doc::Document& d, const std::vector<std::size_t>& indices);
// Deletes the artboards at `indices` with their artboard guides and ruler origins; the other
// guides and the selected guides follow their new numbers.
void delete_artboards(doc::Document& d, OpenDocument& rec, const std::vector<std::size_t>& indices);

// Objects no longer in `d` leave the selection (and the key object with them).
void drop_deleted_from_selection(OpenDocument& rec, const doc::Document& d);

// Appends a copy of the artboard at `index` as artboard.duplicate and artboard.move with `copy`
// make them: unlocked, named "<name> copy", with a new id and the same ruler origin; its index.
std::size_t add_artboard_copy(doc::Document& d, std::size_t index);

// Copies the artboard guides of artboard `from` for artboard `to`, shifted by (dx, dy).
void copy_artboard_guides(std::vector<Guide>& guides, std::size_t from, std::size_t to, double dx, double dy);

// Artboards laid out in a grid (`layout` gridByRow, gridByColumn, row or column; `columns`
// counts the rows for gridByColumn): each artboard's (row, column) and the grid's size.
struct Grid {
  std::size_t rows = 0, cols = 0;
  std::vector<std::pair<std::size_t, std::size_t>> cells;
};
Grid layout_grid(std::size_t n, const std::string& layout, std::size_t columns, bool right_to_left);


}  // namespace pellix::engine
