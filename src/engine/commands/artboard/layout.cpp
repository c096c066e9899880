// artboard.fitToArt, artboard.fitToSelection, artboard.move, artboard.rearrange,
// artboard.convertToArtboards
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/commands/artboard/edit.h"
#include "engine/commands/artboard/record.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

using geom::Rect;

// Folds one more rectangle into a running union; with nothing gathered yet, the rectangle itself
// becomes the start.
std::optional<Rect> unite(const std::optional<Rect>& a, const Rect& b) { return a ? a->united(b) : b; }

// Indices default to artboard 0. Locked boards are skipped. Each other board is resized to the
// union of the visual bounds of every visible, non-guide, non-template object that meets it.
// Boards and objects are read from `cur`, so a board fitted earlier in the loop does not change
// what a later one meets. If at least one board is fitted, the change is committed even when
// others had no art.
Result<Json> artboard_fit_to_art(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  auto indices = read_artboard_indices(p, cur, 0);
  if (p.error()) return *p.error();
  // Gathered once and tested against every named board.
  const auto objects = art_objects(cur, false);
  // All edits go to this copy and only `commit` publishes it, so each early return leaves the open
  // document unchanged.
  auto d = std::make_shared<doc::Document>(cur);
  bool unlocked = false, fitted = false;
  for (std::size_t i : indices) {
    if (artboard_locked(cur.artboards[i])) continue;
    unlocked = true;
    const Rect board = artboard_rect(cur.artboards[i]);
    std::optional<Rect> art;
    for (const ArtObject& o : objects)
      if (!o.hidden && !o.guide && !o.template_ && o.visual && meets(*o.visual, board)) art = unite(art, *o.visual);
    // Art with no width or height (an unstroked straight line) can't be an artboard's size.
    if (!art || !(art->width() > 0) || !(art->height() > 0)) continue;
    set_artboard_rect(d->artboards[i], *art);
    fitted = true;
  }
  // `unlocked` separates "all named boards locked" from "no art to fit". With a single index, the
  // error names that artboard.
  if (!unlocked)
    return indices.size() == 1 ? artboard_locked_error(cur, indices[0]) : fail("every artboard named is locked");
  if (!fitted) return fail("there is no visible art on the artboards named to fit them to");
  ctx.commit(std::move(d));
  return Json::object();
}

// Fits one artboard to the union of the extents of the visible selected nodes. Ids that no longer
// resolve and hidden nodes are skipped.
Result<Json> artboard_fit_to_selection(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  auto index = read_artboard_index(p, cur, "index");
  if (p.error()) return *p.error();
  std::optional<Rect> art;
  for (doc::NodeId id : ctx.doc().selection->objects)
    if (const doc::Node* n = cur.find(id); n && n->visible)
      if (auto b = geom::node_extent(*n, true, false)) art = unite(art, *b);
  if (!art) return fail("the selected art has no bounds to fit the artboard to");
  // Without `index`: the first artboard the selected art is on.
  if (!index) {
    // Falls back to artboard 0 when the selected art meets no artboard.
    index = 0;
    for (std::size_t i = 0; i < cur.artboards.size(); ++i)
      if (meets(*art, artboard_rect(cur.artboards[i]))) {
        index = i;
        break;
      }
  }
  // The lock is checked before the size, so a locked board reports the lock even when the art's
  // size is also invalid.
  if (artboard_locked(cur.artboards[*index])) return artboard_locked_error(cur, *index);
  if (auto e = check_artboard_size(ctx, art->width(), art->height())) return *e;
  auto d = std::make_shared<doc::Document>(cur);
  set_artboard_rect(d->artboards[*index], *art);
  ctx.commit(std::move(d));
  // The chosen index is returned, which matters when the caller left `index` out.
  return Json::object({{"index", *index}});
}

// `index` or `indices` is required here (no default). With `copy`, new artboards are appended and
// only the total count is checked. Without it, every named board must be unlocked before anything
// moves.
Result<Json> artboard_move(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  auto indices = read_artboard_indices(p, cur, std::nullopt);
  const double dx = p.length("dx"), dy = p.length("dy");
  const bool move_art = p.flag("moveArt", true), copy = p.flag("copy", false);
  const bool locked_and_hidden = read_locked_and_hidden(ctx, p);
  const TransformOptions o = read_transform_options(ctx, p, false);
  if (p.error()) return *p.error();
  if (copy) {
    if (auto e = artboard_limit(cur, indices.size())) return *e;
  } else {
    for (std::size_t i : indices)
      if (artboard_locked(cur.artboards[i])) return artboard_locked_error(cur, i);
  }
  auto d = std::make_shared<doc::Document>(cur);
  auto guides = read_guides(cur);
  const auto objects = art_objects(cur, true);
  std::vector<doc::NodeId> art;
  Json moved_boards = Json::array();
  // Art is gathered from all named boards before any is moved. The `find` keeps an object that
  // lies on two moved boards from being moved twice.
  for (std::size_t i : indices) {
    if (move_art)
      for (doc::NodeId id : art_on_artboard(cur, objects, i, locked_and_hidden, indices))
        if (std::find(art.begin(), art.end(), id) == art.end()) art.push_back(id);
    std::size_t k = i;
    if (copy) {
      // `k` is the index of the appended copy. The source board's guides are copied to it, shifted
      // by the offset. The source board and its art stay where they are.
      k = add_artboard_copy(*d, i);
      copy_artboard_guides(guides, i, k, dx, dy);
    } else {
      // Only guides whose `opaque` is null and that belong to this board move with it.
      for (Guide& g : guides)
        if (g.opaque.is_null() && g.artboard == i) shift_guide(g, dx, dy);
    }
    d->artboards[k].x += dx;
    d->artboards[k].y += dy;
    moved_boards.push_back(k);
  }
  // One translation serves all gathered art: copied when `copy` is set, moved in place otherwise.
  // A failed copy returns before commit.
  const doc::Affine m = translation(dx, dy);
  if (copy) {
    if (auto copied = copy_objects(*d, art, m, o); !copied) return copied.error();
  } else {
    transform_objects(*d, art, m, o);
  }
  write_guides(*d, guides);
  ctx.commit(std::move(d));
  // `moved` counts art objects, not artboards. `index` is the first moved or created board.
  return Json::object({{"index", moved_boards[0]}, {"indices", moved_boards}, {"moved", art.size()}});
}

// Lays all artboards out on a grid anchored at artboard 0's position. Each column is as wide as
// its widest board, and each row as tall as its tallest. `spacing` is the gap between them.
Result<Json> artboard_rearrange(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  std::string layout = p.choice("layout", {"gridByRow", "gridByColumn", "row", "column"}, "gridByRow");
  // `byColumn` only counts when `layout` itself is absent.
  if (!p.has("layout") && p.flag("byColumn", false)) layout = "gridByColumn";
  const bool rtl = p.choice("order", {"leftToRight", "rightToLeft"}, "leftToRight") == "rightToLeft";
  const auto columns = p.index("columns").value_or(2);
  const double spacing = p.length("spacing", 20.0);
  const bool move_art = p.flag("moveArtwork", true);
  const bool locked_and_hidden = read_locked_and_hidden(ctx, p);
  const TransformOptions o = read_transform_options(ctx, p, false);
  if (p.error()) return *p.error();
  if (columns < 1 || columns > kMaxArtboards) return ctx.invalid("`columns` must be from 1 to 1000");
  if (!(spacing >= 0)) return ctx.invalid("`spacing` must not be negative");

  const std::size_t n = cur.artboards.size();
  // `cells[i]` gives artboard i's (row, column) in the chosen layout and order.
  const Grid g = layout_grid(n, layout, columns, rtl);
  std::vector<double> widths(g.cols, 0), heights(g.rows, 0);
  for (std::size_t i = 0; i < n; ++i) {
    auto [r, c] = g.cells[i];
    widths[c] = std::max(widths[c], cur.artboards[i].width);
    heights[r] = std::max(heights[r], cur.artboards[i].height);
  }
  // Example: artboard 0 at x=0, column widths {100, 50}, spacing 20 gives xs {0, 120}.
  std::vector<double> xs(g.cols, cur.artboards[0].x), ys(g.rows, cur.artboards[0].y);
  for (std::size_t c = 1; c < g.cols; ++c) xs[c] = xs[c - 1] + widths[c - 1] + spacing;
  for (std::size_t r = 1; r < g.rows; ++r) ys[r] = ys[r - 1] + heights[r - 1] + spacing;

  auto d = std::make_shared<doc::Document>(cur);
  // Locked boards keep a zero delta, so their guides and art stay put along with the board.
  std::vector<doc::Point> delta(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (artboard_locked(cur.artboards[i])) continue;
    auto [r, c] = g.cells[i];
    delta[i] = {xs[c] - cur.artboards[i].x, ys[r] - cur.artboards[i].y};
    d->artboards[i].x = xs[c];
    d->artboards[i].y = ys[r];
  }
  auto guides = read_guides(cur);
  // Guides tied to an artboard index move by that board's delta. A stored index past the board
  // count is ignored.
  for (Guide& gd : guides)
    if (gd.opaque.is_null() && gd.artboard && *gd.artboard < n)
      shift_guide(gd, delta[*gd.artboard].x, delta[*gd.artboard].y);
  write_guides(*d, guides);
  if (move_art) {
    // Each object goes with the artboard its centre is on; art that also lies on a locked artboard stays.
    for (const ArtObject& obj : art_objects(cur, true)) {
      // Locked or hidden objects move only when `locked_and_hidden` allows it. Objects without
      // bounds never move.
      if (!obj.bounds || ((obj.locked || obj.hidden) && !locked_and_hidden)) continue;
      const doc::Point centre{(obj.bounds->x0 + obj.bounds->x1) / 2, (obj.bounds->y0 + obj.bounds->y1) / 2};
      std::optional<std::size_t> on;
      bool held = false;
      for (std::size_t i = 0; i < n; ++i) {
        const Rect board = artboard_rect(cur.artboards[i]);
        // The centre is tested as a zero-size rectangle. The first board that contains it wins.
        if (!on && meets({centre.x, centre.y, centre.x, centre.y}, board)) on = i;
        held = held || (artboard_locked(cur.artboards[i]) && meets(*obj.bounds, board));
      }
      // Objects whose board did not move are not transformed at all.
      if (on && !held && (delta[*on].x != 0 || delta[*on].y != 0))
        transform_objects(*d, {obj.id}, translation(delta[*on].x, delta[*on].y), o);
    }
  }
  ctx.commit(std::move(d));
  return Json::object({{"artboards", n}, {"rows", g.rows}, {"columns", g.cols}});
}

// Checks every selected object before changing anything, so one bad object refuses the whole call.
// Ids that no longer resolve are skipped. Layers, text and symbol instances, and zero-size objects
// are refused. Each valid object becomes a new artboard with its bounds, and the object is then
// removed.
Result<Json> artboard_convert(Context& ctx, const Json&) {
  const doc::Document& cur = *ctx.doc().doc;
  const auto& selected = ctx.doc().selection->objects;
  std::vector<std::pair<doc::NodeId, Rect>> made;
  for (doc::NodeId id : selected) {
    const doc::Node* n = cur.find(id);
    if (!n) continue;
    if (n->type == doc::NodeType::Layer) return fail("a layer can't become an artboard; select the objects on it");
    auto b = geom::node_extent(*n, false, false);
    const bool sized = n->type != doc::NodeType::Text && n->type != doc::NodeType::SymbolInstance;
    if (!b || !sized)
      return fail("can't make an artboard from a " + doc::kind_label(*n) + " object: its bounds are not known yet");
    if (!(b->width() > 0) || !(b->height() > 0))
      return fail("can't make an artboard from a " + doc::kind_label(*n) + " object with no width or height");
    made.emplace_back(id, *b);
  }
  // The limit is checked against the number of boards about to be added, e.g. 998 existing plus 3
  // new fails.
  if (auto e = artboard_limit(cur, made.size())) return *e;
  auto d = std::make_shared<doc::Document>(cur);
  Json indices = Json::array();
  for (const auto& [id, r] : made) {
    doc::Artboard a;
    // Both are computed against `d`, which grows each pass, so every new board gets a distinct id
    // and a free name.
    a.id = next_artboard_id(*d);
    a.name = default_artboard_name(*d);
    set_artboard_rect(a, r);
    d->artboards.push_back(std::move(a));
    indices.push_back(d->artboards.size() - 1);
    // A member of an object converted before it has gone with it.
    if (d->find(id)) (void)d->remove(id);
  }
  // Removed objects are also dropped from the selection so it does not name deleted ids.
  drop_deleted_from_selection(ctx.doc(), *d);
  ctx.commit(std::move(d));
  return Json::object({{"artboards", indices}});
}

}  // namespace

void register_artboard_layout() {
  register_command("artboard.fitToArt", {artboard_fit_to_art});
  register_command("artboard.fitToSelection", {artboard_fit_to_selection});
  register_command("artboard.move", {artboard_move});
  register_command("artboard.rearrange", {artboard_rearrange});
  register_command("artboard.convertToArtboards", {artboard_convert});
}

}  // namespace pellix::engine
