// artboard.duplicate, artboard.copy, artboard.cut
#include <algorithm>

#include "doc/wire.h"
#include "engine/commands/artboard/edit.h"
#include "engine/commands/artboard/record.h"
#include "engine/handlers.h"

namespace pellix::engine {
namespace {

struct Picked {
  // Read with 0 given to read_artboard_indices as its default.
  std::vector<std::size_t> indices;
  bool art = false, locked_and_hidden = false;
  std::vector<doc::NodeId> objects;  // the art fully inside them, each once, bottom to top
};

Result<Picked> pick(Context& ctx, Params& p) {
  const doc::Document& cur = *ctx.doc().doc;
  Picked k;
  k.indices = read_artboard_indices(p, cur, 0);
  k.art = p.flag("art", false);
  if (k.art) k.locked_and_hidden = read_locked_and_hidden(ctx, p);
  if (p.error()) return *p.error();
  if (k.art) {
    const auto objects = art_objects(cur, true);
    // The whole chosen list is passed as `going`, so a locked board that is itself chosen does not
    // hold art back, and an object inside two chosen boards is listed once.
    for (std::size_t i : k.indices)
      for (doc::NodeId id : art_on_artboard(cur, objects, i, k.locked_and_hidden, k.indices))
        if (std::find(k.objects.begin(), k.objects.end(), id) == k.objects.end()) k.objects.push_back(id);
  }
  return k;
}

Result<Json> artboard_duplicate(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto picked = pick(ctx, p);
  const TransformOptions o = read_transform_options(ctx, p, false);
  if (!picked) return picked.error();
  if (p.error()) return *p.error();
  const doc::Document& cur = *ctx.doc().doc;
  if (auto e = artboard_limit(cur, picked->indices.size())) return *e;
  // The copies keep how they lay and go 20 pt to the right of the rightmost artboard.
  double left = cur.artboards[picked->indices[0]].x, right = cur.artboards[0].x + cur.artboards[0].width;
  for (std::size_t i : picked->indices) left = std::min(left, cur.artboards[i].x);
  for (const auto& a : cur.artboards) right = std::max(right, a.x + a.width);
  const double dx = right + 20 - left;
  auto d = std::make_shared<doc::Document>(cur);
  auto guides = read_guides(cur);
  Json indices = Json::array();
  for (std::size_t i : picked->indices) {
    // Each copy is appended past every existing board, and its artboard guides get the same shift
    // as the board.
    std::size_t k = add_artboard_copy(*d, i);
    d->artboards[k].x += dx;
    copy_artboard_guides(guides, i, k, dx, 0);
    indices.push_back(k);
  }
  write_guides(*d, guides);
  // Objects are copied once for all the boards. A failed copy returns before the commit, so the
  // document stays as it was.
  auto ids = copy_objects(*d, picked->objects, translation(dx, 0), o);
  if (!ids) return ids.error();
  ctx.commit(std::move(d));
  return Json::object({{"index", indices[0]}, {"indices", indices}, {"ids", *ids}});
}

// The clipboard form of artboards: {artboards, guides, objects}. The guides' `artboard` counts in
// the copied list; the objects are node records, bottom to top, with their ids as they were.
Json clipboard_artboards(const doc::Document& d, const Picked& k) {
  Json boards = Json::array(), guides = Json::array(), objects = Json::array();
  for (std::size_t i : k.indices) boards.push_back(doc::artboard_to_json(d.artboards[i]));
  // Opaque guides and guides of boards not being copied are left out. A guide on board 5 when the
  // indices are {5, 2} gets artboard 0.
  for (Guide g : read_guides(d)) {
    if (!g.opaque.is_null() || !g.artboard) continue;
    auto at = std::find(k.indices.begin(), k.indices.end(), *g.artboard);
    if (at == k.indices.end()) continue;
    g.artboard = static_cast<std::uint64_t>(at - k.indices.begin());
    guides.push_back(guide_to_json(g));
  }
  for (doc::NodeId id : k.objects) objects.push_back(doc::node_to_json(*d.find(id)));
  return Json::object({{"artboards", boards}, {"guides", guides}, {"objects", objects}});
}

Result<Json> artboard_copy(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto picked = pick(ctx, p);
  if (!picked) return picked.error();
  // Copying replaces the session clipboard and commits nothing to the document.
  ctx.session.clipboard = std::make_shared<const Json>(clipboard_artboards(*ctx.doc().doc, *picked));
  return Json::object({{"copied", picked->indices.size()}});
}

Result<Json> artboard_cut(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto picked = pick(ctx, p);
  if (!picked) return picked.error();
  const doc::Document& cur = *ctx.doc().doc;
  // The same refusals as delete apply, and they come before the clipboard is written, so a refused
  // cut leaves the clipboard as it was.
  if (auto e = check_deletable(cur, picked->indices)) return *e;
  ctx.session.clipboard = std::make_shared<const Json>(clipboard_artboards(cur, *picked));
  auto d = std::make_shared<doc::Document>(cur);
  // Objects are removed before their boards are deleted, and the find check skips ids no longer
  // present.
  for (doc::NodeId id : picked->objects)
    if (d->find(id)) (void)d->remove(id);
  delete_artboards(*d, ctx.doc(), picked->indices);
  // Removed objects leave the selection so it names nothing that is gone.
  drop_deleted_from_selection(ctx.doc(), *d);
  ctx.commit(std::move(d));
  return Json::object({{"copied", picked->indices.size()}});
}

}  // namespace

void register_artboard_copy() {
  register_command("artboard.duplicate", {artboard_duplicate});
  register_command("artboard.copy", {artboard_copy});
  register_command("artboard.cut", {artboard_cut});
}

}  // namespace pellix::engine
