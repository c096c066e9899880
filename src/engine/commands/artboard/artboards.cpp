// artboard.new, artboard.delete, artboard.deleteEmpty, artboard.setProps, artboard.reorder (the
// others are in artboard_layout.cpp and artboard_copy.cpp)
#include <algorithm>
#include <set>

#include "engine/commands/artboard/edit.h"
#include "engine/commands/artboard/record.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

using doc::Artboard;

// The board is built on a copy of the document that is committed only after every check passes, so
// any error leaves the open document as it was.
Result<Json> artboard_new(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  if (auto e = artboard_limit(*d, 1)) return *e;
  Artboard a;
  // Without artboards: a Letter page whose top-left corner is at (632, 0).
  a.x = 632, a.y = 0, a.width = 612, a.height = 792;
  // With boards present, the new one copies the last board in the list, which may not be the
  // rightmost, and sits 20 pt to its right at the same top. A last board at x 0 with width 612
  // gives x 632.
  if (!d->artboards.empty()) {
    const Artboard& last = d->artboards.back();
    a.x = last.x + last.width + 20, a.y = last.y, a.width = last.width, a.height = last.height;
  }
  // Each given value overrides its computed default one at a time.
  a.x = p.length("x", a.x);
  a.y = p.length("y", a.y);
  a.width = p.length("width", a.width);
  a.height = p.length("height", a.height);
  a.id = next_artboard_id(*d);
  a.name = default_artboard_name(*d);
  read_artboard_display(p, *d, a);
  // Params records errors instead of stopping, so this is where a bad parameter aborts, before the
  // size check and the commit.
  if (p.error()) return *p.error();
  if (auto e = check_artboard_size(ctx, a.width, a.height)) return *e;
  d->artboards.push_back(std::move(a));
  // The new board was appended, so its index is the size minus one.
  Json out = Json::object({{"index", d->artboards.size() - 1}, {"id", d->artboards.back().id}});
  ctx.commit(std::move(d));
  return out;
}

Result<Json> artboard_delete(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  auto indices = read_artboard_indices(p, cur, std::nullopt);
  if (p.error()) return *p.error();
  // Locked boards and deleting every board are refused before the copy is made.
  if (auto e = check_deletable(cur, indices)) return *e;
  auto d = std::make_shared<doc::Document>(cur);
  delete_artboards(*d, ctx.doc(), indices);
  ctx.commit(std::move(d));
  return Json::object({{"deleted", indices.size()}});
}

Result<Json> artboard_delete_empty(Context& ctx, const Json&) {
  const doc::Document& cur = *ctx.doc().doc;
  const auto objects = art_objects(cur, true);
  std::vector<std::size_t> empty;
  bool locked_left = false;
  for (std::size_t i = 0; i < cur.artboards.size(); ++i) {
    const geom::Rect board = artboard_rect(cur.artboards[i]);
    // A board counts as used when any object that is not a guide and has visual bounds meets it.
    bool used = std::any_of(objects.begin(), objects.end(),
                            [&](const ArtObject& o) { return !o.guide && o.visual && meets(*o.visual, board); });
    // A locked board is never deleted, and because it survives, every unlocked board may go.
    if (artboard_locked(cur.artboards[i])) locked_left = true;
    else if (!used) empty.push_back(i);
  }
  // One artboard always stays: artboard 1 when it would be the last.
  if (!locked_left && empty.size() == cur.artboards.size()) empty.erase(empty.begin());
  // "deleted" lists indices in the numbering before deletion. With three unused, unlocked boards,
  // empty goes from {0, 1, 2} to {1, 2}, so board 0 stays.
  Json out = Json::object({{"deleted", empty}});
  // When nothing is to be deleted, nothing is committed.
  if (empty.empty()) return out;
  auto d = std::make_shared<doc::Document>(cur);
  delete_artboards(*d, ctx.doc(), empty);
  ctx.commit(std::move(d));
  return out;
}

// One artboard's changes in artboard.setProps.
struct BoardEdit {
  std::size_t index;
  // `before` is the board as it is in the current document and `after` carries the requested
  // changes; their rectangles define how guides and art are mapped.
  Artboard before, after;
  bool move_art, scale_art, locked_and_hidden;
  TransformOptions transform;
  // Only read when scale_art is set, otherwise it stays false.
  bool corners;
};

// Any key outside this set is rejected by name rather than ignored.
const std::set<std::string> kEditKeys = {
    "index", "name", "color", "locked", "showCenterMark", "showCrossHairs", "showVideoSafeAreas",
    "videoRulerPixelAspectRatio", "x", "y", "width", "height", "moveArt", "scaleArt", "strokes", "corners",
    "patterns", "lockedAndHidden"};

Result<BoardEdit> read_board_edit(Context& ctx, const doc::Document& d, const Json& j, const std::string& where) {
  if (!j.is_object()) return ctx.invalid(where + " must be an object");
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!kEditKeys.count(it.key())) return ctx.invalid("unknown parameter `" + it.key() + "` in " + where);
  Params p(ctx, j);
  auto index = read_artboard_index(p, d, "index");
  // The missing-index error is recorded only if reading the index did not already record one.
  if (!index && !p.error()) p.missing("index");
  if (p.error()) return *p.error();
  BoardEdit e{*index, d.artboards[*index], d.artboards[*index], false, false, false, {}, false};
  Artboard& a = e.after;
  read_artboard_display(p, d, a);
  // The lock option changes only when `locked` is given.
  if (p.has("locked")) set_artboard_option(a, "locked", p.flag("locked", false));
  a.x = p.length("x", a.x);
  a.y = p.length("y", a.y);
  a.width = p.length("width", a.width);
  a.height = p.length("height", a.height);
  e.move_art = p.flag("moveArt", false);
  e.scale_art = p.flag("scaleArt", false);
  e.locked_and_hidden = read_locked_and_hidden(ctx, p);
  e.transform = read_transform_options(ctx, p, e.scale_art);
  if (e.scale_art) {
    // Without `corners`, the preference scaleCorners decides, and its value is recorded in
    // ctx.env.
    e.corners = p.has("corners") ? p.flag("corners", false) : ctx.session.preferences.flag("scaleCorners");
    if (!p.has("corners")) ctx.env["scaleCorners"] = e.corners;
  }
  if (p.error()) return *p.error();
  if (auto err = check_artboard_size(ctx, a.width, a.height)) return *err;
  const bool moved = a.x != e.before.x || a.y != e.before.y || a.width != e.before.width || a.height != e.before.height;
  // A move or resize is refused only when the board is locked both before and after, so one edit
  // that unlocks a board may also move it.
  if (moved && artboard_locked(e.before) && artboard_locked(a)) return artboard_locked_error(d, e.index);
  return e;
}

bool has_live_corners(const doc::Node& n) {
  // Recursive: a path counts when its live shape is rounded, and anything else counts when some
  // descendant does.
  if (n.type == doc::NodeType::Path) return n.live && n.live->rounded();
  return std::any_of(n.children.begin(), n.children.end(), [](const doc::NodePtr& c) { return has_live_corners(*c); });
}

Result<Json> artboard_set_props(Context& ctx, const Json& j) {
  const doc::Document& cur = *ctx.doc().doc;
  std::vector<BoardEdit> edits;
  // Every edit is read and validated before any change, so one bad entry changes nothing. A null
  // `artboards` is treated as absent.
  if (const Json* list = j.contains("artboards") ? &j["artboards"] : nullptr; list && !list->is_null()) {
    if (j.size() != 1) return ctx.invalid("give `artboards` alone, with each artboard's options inside it");
    if (!list->is_array() || list->empty()) return ctx.invalid("`artboards` must be a list of {index, …}");
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto e = read_board_edit(ctx, cur, (*list)[i], "`artboards[" + std::to_string(i) + "]`");
      if (!e) return e.error();
      edits.push_back(std::move(*e));
    }
  } else {
    auto e = read_board_edit(ctx, cur, j, "the parameters");
    if (!e) return e.error();
    edits.push_back(std::move(*e));
  }

  auto d = std::make_shared<doc::Document>(cur);
  const auto objects = art_objects(cur, true);
  auto guides = read_guides(cur);
  std::set<doc::NodeId> taken;  // an object goes with the first artboard that takes it
  bool any_scale = false;
  std::size_t scaled = 0;
  for (const BoardEdit& e : edits) {
    any_scale = any_scale || e.scale_art;
    const geom::Rect from = artboard_rect(e.before), to = artboard_rect(e.after);
    // The board takes its new values even when nothing else needs to follow.
    d->artboards[e.index] = e.after;
    const double dx = to.x0 - from.x0, dy = to.y0 - from.y0;
    const bool resized = to.width() != from.width() || to.height() != from.height();
    // A resize without scaleArt that keeps the top-left corner moves neither guides nor art.
    if (!e.scale_art && dx == 0 && dy == 0) continue;
    // The art inside the old rectangle maps onto the new one, each side by its own ratio.
    const doc::Affine m = e.scale_art ? compose(translation(to.x0, to.y0),
                                                compose(doc::Affine{to.width() / from.width(), 0, 0,
                                                                    to.height() / from.height(), 0, 0},
                                                        translation(-from.x0, -from.y0)))
                                      : translation(dx, dy);
    // Only artboard guides of this board follow. A vertical guide's pos is an x, a horizontal
    // guide's a y.
    for (Guide& g : guides)
      if (g.opaque.is_null() && g.artboard == e.index)
        g.pos = g.vertical ? m.apply({g.pos, 0}).x : m.apply({0, g.pos}).y;
    // Guides follow a moved board on their own, but art follows only with moveArt or scaleArt.
    if (!e.scale_art && !e.move_art) continue;
    std::vector<doc::NodeId> ids;
    // Passing only this board as `going` means any other locked board the art touches holds it
    // back.
    for (doc::NodeId id : art_on_artboard(cur, objects, e.index, e.locked_and_hidden, {e.index}))
      if (taken.insert(id).second) ids.push_back(id);
    // This refusal abandons the whole copy, including earlier edits, since nothing is committed.
    if (e.scale_art && resized && !e.corners)
      for (doc::NodeId id : ids)
        if (has_live_corners(*cur.find(id)))
          return fail("keeping live corner radii while scaling art is not built yet; "
                      "pass corners: true to scale them with the art");
    transform_objects(*d, ids, m, e.transform);
    if (e.scale_art) scaled += ids.size();
  }
  write_guides(*d, guides);
  ctx.commit(std::move(d));
  // `scaled` counts the scaled objects across all edits and is returned only if some edit scaled;
  // otherwise the result is null.
  return any_scale ? Json::object({{"scaled", scaled}}) : Json();
}

Result<Json> artboard_reorder(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const doc::Document& cur = *ctx.doc().doc;
  auto index = read_artboard_index(p, cur, "index");
  if (!index && !p.error()) p.missing("index");
  auto to = read_artboard_index(p, cur, "to");
  if (!to && !p.error()) p.missing("to");
  if (p.error()) return *p.error();
  // Moving a board onto its own index commits nothing.
  if (*index == *to) return Json::object();
  auto d = std::make_shared<doc::Document>(cur);
  Artboard a = std::move(d->artboards[*index]);
  d->artboards.erase(d->artboards.begin() + static_cast<long>(*index));
  d->artboards.insert(d->artboards.begin() + static_cast<long>(*to), std::move(a));
  // Maps old indices to new ones. Each other board first closes the gap left at `index`, then
  // steps up one if it is at or after `to`. Moving 1 to 3 of four boards gives the order [0, 2, 3,
  // 1], so 1 goes to 3, 2 to 1 and 3 to 2.
  IndexMap map(cur.artboards.size());
  for (std::size_t i = 0; i < cur.artboards.size(); ++i) {
    std::size_t k = i == *index ? *to : (i > *index ? i - 1 : i);
    map[i] = (i != *index && k >= *to) ? k + 1 : k;
  }
  // The guides still carry the old numbers after the boards moved, so they are renumbered through
  // the map.
  auto guides = read_guides(*d);
  follow_artboards(guides, map);
  write_guides(*d, guides);
  ctx.commit(std::move(d));
  return Json::object();
}

}  // namespace

void register_artboard_artboards() {
  register_command("artboard.new", {artboard_new});
  register_command("artboard.delete", {artboard_delete});
  register_command("artboard.deleteEmpty", {artboard_delete_empty});
  register_command("artboard.setProps", {artboard_set_props});
  register_command("artboard.reorder", {artboard_reorder});
}

}  // namespace pellix::engine
