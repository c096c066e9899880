// guide.add, guide.list, guide.select, guide.remove, guide.move, guide.setLayer
#include <algorithm>

#include "engine/commands/artboard/record.h"
#include "engine/commands/guide/record.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

// A guide follows its layer: hidden with it, and not editable while it (or a layer around it)
// is hidden, locked or a template. A guide whose layer is gone stands on its own.
struct LayerState {
  // Both flags start true, so a guide with no layer, or whose layer no longer resolves, counts as
  // shown and editable.
  bool shown = true, editable = true;
};

// Walks the layer's ancestors and then the layer itself: any invisible node clears shown, and any
// locked node or template layer clears editable. Nodes that no longer resolve are skipped instead
// of failing the lookup.
LayerState layer_state(const doc::Document& d, const Guide& g) {
  LayerState s;
  if (!g.layer) return s;
  auto anc = d.ancestry(*g.layer);
  // No ancestry means the layer id no longer resolves, so the guide stands on its own and keeps
  // the defaults.
  if (!anc) return s;
  // The layer is appended so its own flags count along with its ancestors'.
  anc->push_back(*g.layer);
  for (doc::NodeId id : *anc) {
    const doc::Node* n = d.find(id);
    if (!n) continue;
    if (!n->visible) s.shown = false;
    if (n->locked || (n->layer && n->layer->template_)) s.editable = false;
  }
  // Being shown is part of being editable, so a hidden but unlocked layer still blocks edits.
  s.editable = s.editable && s.shown;
  return s;
}

// Builds the end of an index error message; with three guides it gives "the guides are 0 to 2".
// The count includes opaque entries, which guide_index still rejects.
std::string range_of(const std::vector<Guide>& guides) {
  if (guides.empty()) return "the document has no guides";
  if (guides.size() == 1) return "the only guide is 0";
  return "the guides are 0 to " + std::to_string(guides.size() - 1);
}

// A guide index given as `key` itself or as an entry of the list `key`; checked against the list.
std::optional<std::size_t> guide_index(Params& p, const std::vector<Guide>& guides, const Json& v,
                                       const std::string& key, bool in_list) {
  // Only non-negative integers pass; a negative number, a float, a string or any other JSON value
  // sets an error on p that quotes the value through dump().
  if (!(v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0))) {
    p.set("`" + key + "`" + (in_list ? " must list guide indexes, not " : " must be a guide index, not ") + v.dump());
    return std::nullopt;
  }
  auto i = v.get<std::uint64_t>();
  // An index past the end and an opaque entry, one that isn't a guide record, are refused alike,
  // so an opaque slot takes up an index but can't be chosen.
  if (i >= guides.size() || !guides[i].opaque.is_null()) {
    p.set("`" + key + "`" + (in_list ? " names " + std::to_string(i) + ", which" : " " + std::to_string(i)) +
          " is not a guide (" + range_of(guides) + ")");
    return std::nullopt;
  }
  return static_cast<std::size_t>(i);
}

// `index` or the list in `list_key`, without repeats; empty when neither is given.
std::vector<std::size_t> read_guide_indexes(Params& p, const std::vector<Guide>& guides, const char* list_key) {
  std::vector<std::size_t> out;
  // `index` takes precedence over the list key, and a null list_key leaves `index` as the only
  // accepted form.
  if (const Json* v = p.get("index")) {
    if (auto i = guide_index(p, guides, *v, "index", false)) out.push_back(*i);
  } else if (const Json* list = list_key ? p.get(list_key) : nullptr) {
    if (!list->is_array()) {
      p.set("`" + std::string(list_key) + "` must be a list of guide indexes");
      return out;
    }
    for (const Json& v : *list)
      if (auto i = guide_index(p, guides, v, list_key, true)) {
        // Repeats are dropped while first-seen order is kept: [2, 0, 2] gives [2, 0].
        if (std::find(out.begin(), out.end(), *i) == out.end()) out.push_back(*i);
      } else {
        // One bad entry discards the whole list; the error is already set on p for the caller to
        // report.
        return {};
      }
  }
  return out;
}

std::vector<std::size_t> selected_guides(const OpenDocument& rec, const std::vector<Guide>& guides) {
  std::vector<std::size_t> out;
  // Selection entries that point past the current list are skipped, and the selection's own order
  // is kept.
  for (std::uint64_t g : rec.selection->guides)
    if (g < guides.size()) out.push_back(static_cast<std::size_t>(g));
  return out;
}

std::optional<Error> check_editable(const doc::Document& d, const std::vector<Guide>& guides,
                                    const std::vector<std::size_t>& indexes) {
  // Stops at the first guide whose layer, or an ancestor of it, is hidden, locked or a template,
  // and reports only that one; indexes must already be in range.
  for (std::size_t i : indexes)
    if (!layer_state(d, guides[i]).editable)
      return fail("the guide at index " + std::to_string(i) + " can't be changed: its layer is hidden or locked");
  return std::nullopt;
}

// The layer given as `layer`, else the current layer unless one is required; nothing when the
// parameter is missing or malformed, which `p` reports.
Result<std::optional<doc::NodeId>> read_layer(Params& p, const OpenDocument& rec, bool required) {
  // A malformed `layer` leaves an error on p and an empty optional is returned, so callers check
  // p.error() before the result.
  auto id = p.node_id("layer");
  if (p.error()) return std::optional<doc::NodeId>();
  if (!id) {
    if (required) p.missing("layer");
    // When `layer` is optional and absent, the current layer is used; when it is required and
    // absent, p carries the missing-parameter error.
    return required ? std::optional<doc::NodeId>() : std::optional<doc::NodeId>(current_layer(rec));
  }
  const doc::Node* n = rec.doc->find(*id);
  // The id must name a layer node; an object id or an unknown id fails through the Result, not
  // through p.
  if (!n || n->type != doc::NodeType::Layer) return fail("no layer " + std::to_string(*id) + " (see document.inspect)");
  return id;
}

Result<Json> guide_add(Context& ctx, const Json& j) {
  Params p(ctx, j);
  OpenDocument& rec = ctx.doc();
  Guide g;
  // `vertical` is required, but p.flag still reads it with a default so parsing goes on and
  // further errors are collected.
  if (!p.has("vertical")) p.missing("vertical");
  g.vertical = p.flag("vertical", false);
  g.pos = p.length("pos");
  if (p.has("artboard")) g.artboard = read_artboard_index(p, *rec.doc, "artboard");
  auto layer = read_layer(p, rec, false);
  // p is checked before the layer Result because read_layer returns an empty value, not an error,
  // when p already holds one.
  if (p.error()) return *p.error();
  if (!layer) return layer.error();
  g.layer = *layer;
  // The edit goes to a copy of the document that is committed as a whole.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  auto guides = read_guides(*d);
  guides.push_back(std::move(g));
  write_guides(*d, guides);
  ctx.commit(std::move(d));
  // The new guide was appended, so its index is the last one.
  return Json::object({{"index", guides.size() - 1}});
}

Result<Json> guide_list(Context& ctx, const Json&) {
  const OpenDocument& rec = ctx.doc();
  const auto guides = read_guides(*rec.doc);
  const auto& selected = rec.selection->guides;
  Json out = Json::array();
  for (std::size_t i = 0; i < guides.size(); ++i) {
    const Guide& g = guides[i];
    // Opaque entries are left out but keep their place, so each listed index is one the other
    // guide commands accept.
    if (!g.opaque.is_null()) continue;
    const LayerState s = layer_state(*rec.doc, g);
    Json row = Json::object();
    row["index"] = i;
    row["vertical"] = g.vertical;
    row["pos"] = g.pos;
    row["selected"] = std::find(selected.begin(), selected.end(), i) != selected.end();
    if (g.artboard) row["artboard"] = *g.artboard;
    if (g.layer) row["layer"] = *g.layer;
    row["shown"] = s.shown;
    row["editable"] = s.editable;
    out.push_back(std::move(row));
  }
  return out;
}

Result<Json> guide_select(Context& ctx, const Json& j) {
  Params p(ctx, j);
  OpenDocument& rec = ctx.doc();
  const auto guides = read_guides(*rec.doc);
  // A missing `indexes` is reported even when `index` is given; when both are present,
  // read_guide_indexes takes `index`.
  if (!p.has("indexes")) p.missing("indexes");
  auto indexes = read_guide_indexes(p, guides, "indexes");
  const bool toggle = p.flag("toggle", false);
  if (p.error()) return *p.error();
  // Guides on hidden, locked or template layers can't be selected.
  if (auto e = check_editable(*rec.doc, guides, indexes)) return *e;
  std::shared_ptr<Selection> sel;
  // Toggling works on a copy of the current selection: [1, 3] toggled with [3, 4] gives [1, 4].
  if (toggle) {
    sel = std::make_shared<Selection>(*rec.selection);
    for (std::size_t i : indexes) {
      auto at = std::find(sel->guides.begin(), sel->guides.end(), i);
      if (at != sel->guides.end()) sel->guides.erase(at);
      else sel->guides.push_back(i);
    }
    // If toggling removed the key guide, it is cleared so it doesn't name an unselected guide.
    if (sel->key_guide && std::find(sel->guides.begin(), sel->guides.end(), *sel->key_guide) == sel->guides.end())
      sel->key_guide.reset();
  } else {
    // Without toggle a fresh selection holds only these guides, dropping anything else that was
    // selected; an empty list clears it.
    sel = std::make_shared<Selection>();
    sel->guides.assign(indexes.begin(), indexes.end());
  }
  // Only the selection changes; no document is committed.
  rec.selection = sel;
  return Json::object({{"selected", sel->guides}});
}

Result<Json> guide_remove(Context& ctx, const Json& j) {
  Params p(ctx, j);
  OpenDocument& rec = ctx.doc();
  auto guides = read_guides(*rec.doc);
  // Only `index` is read here; without it the selected guides are removed.
  auto indexes = read_guide_indexes(p, guides, nullptr);
  if (p.error()) return *p.error();
  if (!p.has("index")) indexes = selected_guides(rec, guides);
  // With nothing to remove, a zero count is returned and nothing is committed.
  if (indexes.empty()) return Json::object({{"count", 0}});
  if (auto e = check_editable(*rec.doc, guides, indexes)) return *e;
  std::vector<bool> keep(guides.size(), true);
  for (std::size_t i : indexes) keep[i] = false;
  auto d = std::make_shared<doc::Document>(*rec.doc);
  // keep_guides compacts the list and reports where each guide went: removing 1 from guides 0, 1,
  // 2 maps 0 to 0, 2 to 1 and 1 to nothing.
  IndexMap map = keep_guides(guides, keep);
  write_guides(*d, guides);
  // The selection is renumbered with that map so guides selected after a removed one still point
  // at the same guides.
  rec.selection = renumber_selected_guides(rec.selection, map);
  ctx.commit(std::move(d));
  return Json::object({{"count", indexes.size()}});
}

Result<Json> guide_move(Context& ctx, const Json& j) {
  Params p(ctx, j);
  OpenDocument& rec = ctx.doc();
  auto guides = read_guides(*rec.doc);
  auto one = read_guide_indexes(p, guides, nullptr);
  const bool by_pos = p.has("pos");
  const double pos = by_pos ? p.length("pos") : 0;
  const double dx = p.length("dx", 0.0), dy = p.length("dy", 0.0);
  const bool copy = p.flag("copy", false);
  if (p.error()) return *p.error();
  // Two modes: `index` with `pos` places one guide, otherwise the selected guides shift by `dx`
  // and `dy`; `index` without `pos`, or `pos` without `index`, is invalid.
  if (by_pos != !one.empty())
    return ctx.invalid("give `index` and `pos` together, or move the selected guides by `dx` and `dy`");
  if (by_pos && (p.has("dx") || p.has("dy"))) return ctx.invalid("give `pos` or `dx` and `dy`, not both");
  const auto indexes = by_pos ? one : selected_guides(rec, guides);
  if (indexes.empty()) return Json::object({{"count", 0}});
  if (auto e = check_editable(*rec.doc, guides, indexes)) return *e;
  std::vector<std::uint64_t> copies;
  for (std::size_t i : indexes) {
    // The change is made on a copy so that with `copy` the original guide stays as it was.
    Guide g = guides[i];
    if (by_pos) g.pos = pos;
    else shift_guide(g, dx, dy);
    if (copy) {
      // Copies are appended after all existing guides, so each copy's index is the list size when
      // it is pushed and the original indexes stay valid during the loop.
      copies.push_back(guides.size());
      guides.push_back(std::move(g));
    } else {
      guides[i] = std::move(g);
    }
  }
  auto d = std::make_shared<doc::Document>(*rec.doc);
  write_guides(*d, guides);
  if (copy) {
    // The copies are what the user goes on working with.
    auto sel = std::make_shared<Selection>(*rec.selection);
    sel->guides = copies;
    sel->key_guide.reset();
    rec.selection = sel;
  }
  ctx.commit(std::move(d));
  return Json::object({{"count", indexes.size()}});
}

Result<Json> guide_set_layer(Context& ctx, const Json& j) {
  Params p(ctx, j);
  OpenDocument& rec = ctx.doc();
  auto guides = read_guides(*rec.doc);
  auto indexes = read_guide_indexes(p, guides, "indexes");
  // The layer is required here, so the current layer is never taken in its place.
  auto layer = read_layer(p, rec, true);
  if (p.error()) return *p.error();
  if (!layer) return layer.error();
  // With neither `index` nor `indexes`, the selected guides are used.
  if (!p.has("index") && !p.has("indexes")) indexes = selected_guides(rec, guides);
  if (indexes.empty()) return Json::object({{"count", 0}});
  // Each target guide is put on the one layer, replacing any layer it had.
  for (std::size_t i : indexes) guides[i].layer = **layer;
  auto d = std::make_shared<doc::Document>(*rec.doc);
  write_guides(*d, guides);
  ctx.commit(std::move(d));
  return Json::object({{"count", indexes.size()}});
}

}  // namespace

void register_guide_guides() {
  register_command("guide.add", {guide_add});
  register_command("guide.list", {guide_list});
  register_command("guide.select", {guide_select});
  register_command("guide.remove", {guide_remove});
  register_command("guide.move", {guide_move});
  register_command("guide.setLayer", {guide_set_layer});
}

}  // namespace pellix::engine
