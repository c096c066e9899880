/*
 * Holds the helpers that the artboard commands in artboards.cpp and copy.cpp build on, working on
 * a document copy the caller later commits. Defaults that come from preferences go through pref,
 * which also writes the value into ctx.env. art_on_artboard picks the objects that travel with a
 * board by their bounds, and transform_objects or copy_objects then change or duplicate them.
 * Callers run check_deletable before delete_artboards, which renumbers guides and selected guides
 * through IndexMaps. layout_grid only does arithmetic, giving each of n boards a row and a column.
 */
#include "engine/commands/artboard/edit.h"

#include <algorithm>

#include "engine/commands/artboard/record.h"

namespace pellix::engine {
namespace {

// Whatever value is read is written into ctx.env under the same key, so the default a command used
// is recorded along with it.
bool pref(Context& ctx, const char* key) {
  bool on = ctx.session.preferences.flag(key);
  ctx.env[key] = on;
  return on;
}

}  // namespace

// An explicit parameter wins, and in that case the preference is neither read nor recorded.
bool read_locked_and_hidden(Context& ctx, Params& p) {
  if (p.has("lockedAndHidden")) return p.flag("lockedAndHidden", false);
  return pref(ctx, "moveLockedWithArtboard");
}

TransformOptions read_transform_options(Context& ctx, Params& p, bool scaling) {
  TransformOptions o;
  // `strokes` keeps its default unless scaling; each preference is consulted, and so recorded,
  // only when its parameter is absent.
  if (scaling) o.strokes = p.has("strokes") ? p.flag("strokes", false) : pref(ctx, "scaleStrokes");
  o.patterns = p.has("patterns") ? p.flag("patterns", false) : pref(ctx, "transformPatternTiles");
  return o;
}

std::vector<doc::NodeId> art_on_artboard(const doc::Document& d, const std::vector<ArtObject>& objects,
                                         std::size_t index, bool locked_and_hidden,
                                         const std::vector<std::size_t>& going) {
  const geom::Rect board = artboard_rect(d.artboards[index]);
  std::vector<doc::NodeId> out;
  for (const ArtObject& o : objects) {
    // Only bounds lying fully inside count, so an object without bounds never goes with a board.
    if (!o.bounds || !inside(*o.bounds, board)) continue;
    if ((o.locked || o.hidden) && !locked_and_hidden) continue;
    // An object also touching a locked board that is not itself going stays put. For example, art
    // inside board 0 that meets locked board 1 stays when only board 0 moves, but goes when
    // `going` is {0, 1}.
    bool held = false;
    for (std::size_t i = 0; i < d.artboards.size() && !held; ++i)
      held = artboard_locked(d.artboards[i]) && std::find(going.begin(), going.end(), i) == going.end() &&
             meets(*o.bounds, artboard_rect(d.artboards[i]));
    if (!held) out.push_back(o.id);
  }
  return out;
}

void transform_objects(doc::Document& d, const std::vector<doc::NodeId>& ids, const doc::Affine& m,
                       const TransformOptions& o) {
  for (doc::NodeId id : ids) {
    // Ids that are no longer found are skipped, and the result of replace is ignored.
    doc::NodePtr n = d.find_ptr(id);
    if (n) (void)d.replace(id, transform_node(n, m, o));
  }
}

Result<std::vector<doc::NodeId>> copy_objects(doc::Document& d, const std::vector<doc::NodeId>& ids,
                                              const doc::Affine& m, const TransformOptions& o) {
  std::vector<doc::NodeId> out;
  for (doc::NodeId id : ids) {
    doc::NodePtr n = d.find_ptr(id);
    auto path = d.find_path(id);
    if (!n || !path) continue;
    // The copy gets fresh ids from `d`, and an id failure ends the loop with that error.
    auto copy = copy_with_new_ids(transform_node(n, m, o), d);
    if (!copy) return copy.error();
    // Layers hold art and art copies go next to their originals, so the parent is always there.
    auto placed = d.insert(d.parent_of(id), path->back() + 1, *copy);
    if (placed) out.push_back((*copy)->id);
  }
  return out;
}

std::optional<Error> check_deletable(const doc::Document& d, const std::vector<std::size_t>& indices) {
  // Locked boards are checked first, so naming a locked board reports that board rather than the
  // count rule.
  for (std::size_t i : indices)
    if (artboard_locked(d.artboards[i])) return artboard_locked_error(d, i);
  if (indices.size() >= d.artboards.size()) return fail("can't delete every artboard: a document keeps at least one");
  return std::nullopt;
}

void delete_artboards(doc::Document& d, OpenDocument& rec, const std::vector<std::size_t>& indices) {
  // Deleted boards get no map entry, and kept ones get their new position: deleting {1} of three
  // gives 0 to 0 and 2 to 1. The ruler origin offset of each deleted board is cleared by its id.
  IndexMap map(d.artboards.size());
  std::vector<doc::Artboard> kept;
  for (std::size_t i = 0; i < d.artboards.size(); ++i) {
    if (std::find(indices.begin(), indices.end(), i) != indices.end()) {
      set_artboard_origin_offset(d, d.artboards[i].id, std::nullopt);
      continue;
    }
    map[i] = kept.size();
    kept.push_back(std::move(d.artboards[i]));
  }
  d.artboards = std::move(kept);
  auto guides = read_guides(d);
  IndexMap guide_map = follow_artboards(guides, map);
  write_guides(d, guides);
  // The selected guides follow the guide renumbering that follow_artboards returned.
  rec.selection = renumber_selected_guides(rec.selection, guide_map);
}

void drop_deleted_from_selection(OpenDocument& rec, const doc::Document& d) {
  const Selection& s = *rec.selection;
  auto gone = [&](doc::NodeId id) { return d.find(id) == nullptr; };
  // When nothing was removed, the same Selection object is kept.
  if (std::none_of(s.objects.begin(), s.objects.end(), gone)) return;
  auto out = std::make_shared<Selection>(s);
  std::erase_if(out->objects, gone);
  if (out->key && gone(*out->key)) out->key.reset();
  rec.selection = std::move(out);
}

std::size_t add_artboard_copy(doc::Document& d, std::size_t index) {
  doc::Artboard a = d.artboards[index];
  // The origin offset is looked up under the old id before the id changes, then stored under the
  // new one.
  auto origin = artboard_origin_offset(d, a);
  a.id = next_artboard_id(d);
  a.name += " copy";
  set_artboard_option(a, "locked", false);
  if (origin) set_artboard_origin_offset(d, a.id, origin);
  d.artboards.push_back(std::move(a));
  return d.artboards.size() - 1;
}

void copy_artboard_guides(std::vector<Guide>& guides, std::size_t from, std::size_t to, double dx, double dy) {
  const std::size_t n = guides.size();
  for (std::size_t i = 0; i < n; ++i)
    if (guides[i].opaque.is_null() && guides[i].artboard == from) {
      Guide g = guides[i];
      g.artboard = to;
      shift_guide(g, dx, dy);
      guides.push_back(std::move(g));
    }
}

Grid layout_grid(std::size_t n, const std::string& layout, std::size_t columns, bool right_to_left) {
  Grid g;
  // For example, n 5, gridByRow with columns 2 gives 2 columns and 3 rows. gridByColumn with
  // columns 2 gives 2 rows and 3 columns.
  if (layout == "row") g.rows = 1, g.cols = n;
  else if (layout == "column") g.rows = n, g.cols = 1;
  else if (layout == "gridByColumn") g.rows = std::min(columns, n), g.cols = (n + g.rows - 1) / g.rows;
  else g.cols = std::min(columns, n), g.rows = (n + g.cols - 1) / g.cols;
  for (std::size_t i = 0; i < n; ++i) {
    // row and column fill down each column first, the others across each row. For five boards
    // gridByRow with columns 2, i 3 lands at row 1, column 1, and right_to_left turns that into
    // column 0.
    std::size_t r = layout == "gridByColumn" || layout == "column" ? i % g.rows : i / g.cols;
    std::size_t c = layout == "gridByColumn" || layout == "column" ? i / g.rows : i % g.cols;
    if (right_to_left) c = g.cols - 1 - c;
    g.cells.emplace_back(r, c);
  }
  return g;
}

}  // namespace pellix::engine
