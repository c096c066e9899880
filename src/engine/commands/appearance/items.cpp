// The appearance family: the Appearance panel's fills, strokes and effects, its active row, and
// the appearance of new art.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/color_input.h"
#include "engine/catalogue.h"
#include "engine/commands/appearance/edit.h"
#include "engine/commands/appearance/new_art.h"
#include "engine/commands/object/node_fields.h"
#include "engine/commands/paint/target.h"
#include "engine/commands/stroke/fields.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Appearance;
using doc::AppearanceItem;
using doc::AppearancePtr;
using doc::FillLayer;
using doc::Node;
using doc::NodeType;
using doc::Paint;
using doc::StrokeLayer;

// The static empty vector lets callers treat a node without an appearance as having zero rows, and
// the returned reference stays valid after the call.
const std::vector<AppearanceItem>& items_of(const Node& n) {
  static const std::vector<AppearanceItem> none;
  return n.appearance ? n.appearance->items : none;
}

// Both layer kinds carry an effects vector; the visit returns a reference into the item so callers
// append in place.
std::vector<doc::Effect>& effects_of(AppearanceItem& item) {
  return std::visit([](auto& layer) -> std::vector<doc::Effect>& { return layer.effects; }, item);
}

// Groups, layers and type paint their members or characters at the Contents row of their stack;
// `contents_index` items paint below it (none: every item paints above).
bool has_contents_row(const Node& n) {
  return n.type == NodeType::Group || n.type == NodeType::Layer || n.type == NodeType::Text;
}

// contents_index counts the items below the Contents row. Absent means 0, and the value is clamped
// to the item count: contents_index 5 with 3 items gives 3.
std::size_t below_contents(const Appearance& a) {
  return std::min<std::size_t>(a.contents_index.value_or(0), a.items.size());
}

// A zero count is stored as absent rather than as 0.
void set_below_contents(Appearance& a, std::size_t count) {
  if (count) a.contents_index = static_cast<std::uint32_t>(count);
  else a.contents_index.reset();
}

// Inserts an item at `pos`; on a node with a Contents row it joins the items below the contents
// when `below`.
void insert_item(const Node& n, Appearance& a, std::size_t pos, AppearanceItem item, bool below) {
  // The count is read before the insert and raised by one only on a Contents-row node when `below`
  // is set. Inserting on the above side leaves the count as it was.
  const std::size_t c = below_contents(a);
  a.items.insert(a.items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
  if (has_contents_row(n) && below) set_below_contents(a, c + 1);
}

void erase_item(const Node& n, Appearance& a, std::size_t pos) {
  // Only erasing a row below the contents lowers the count. With c 2, erasing row 0 gives 1, and
  // erasing row 2 leaves 2.
  const std::size_t c = below_contents(a);
  a.items.erase(a.items.begin() + static_cast<std::ptrdiff_t>(pos));
  if (has_contents_row(n) && pos < c) set_below_contents(a, c - 1);
}

// A missing index records a missing-parameter error in Params and returns 0, so callers must check
// p.error() before using the value.
std::uint64_t required_index(Params& p, const char* key) {
  auto v = p.index(key);
  if (!v && !p.error()) p.missing(key);
  return v.value_or(0);
}

bool freeform(const Paint& p) {
  const doc::GradientPaint* g = p.gradient();
  return g && g->gradient.kind == doc::GradientKind::Freeform;
}

// A `paint` parameter: "none", a colour in any input form, or a paint record ({type, …}).
Result<std::optional<Paint>> read_paint(Context& ctx, const Json& j) {
  // An absent or null paint gives an empty optional, meaning "keep the existing paint". "none"
  // gives a default Paint{}, which is the no-paint value.
  auto it = j.find("paint");
  if (it == j.end() || it->is_null()) return std::optional<Paint>();
  if (*it == "none") return std::optional<Paint>(Paint{});
  // Objects with a `type` go through the strict record reader. Any other form is read as a colour,
  // converted for a Cmyk document, with keepModel not applied.
  if (it->is_object() && it->contains("type")) {
    auto paint = read_paint_record(ctx, *it, "paint");
    if (!paint) return paint.error();
    return std::optional<Paint>(std::move(*paint));
  }
  auto color = doc::color_from_input(*it, "paint", ctx.doc().doc->color_mode == "Cmyk", false);
  if (!color) return ctx.invalid(color.error().message);
  return std::optional<Paint>(doc::solid_paint(*color));
}

// The objects a command edits: the selected ones, or with `target: contents` the members of the
// selected groups and layers in place of them (locked members can't be edited and are left out;
// other selected objects stand for themselves).
Result<std::vector<NodeId>> read_targets(Context& ctx, Params& p) {
  // `target` defaults to "object", so without it the selected objects themselves are edited.
  const bool contents = p.choice("target", {"object", "contents"}, "object") == "contents";
  if (p.error()) return *p.error();
  const doc::Document& d = *ctx.doc().doc;
  std::vector<NodeId> out;
  // Duplicates are dropped and first-seen order is kept, so an object selected together with its
  // group appears only once.
  auto add = [&](NodeId id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (NodeId id : ctx.doc().selection->objects) {
    const Node* n = d.find(id);
    if (!n) continue;
    // Text fails the whole command when contents are asked for, rather than being skipped.
    if (contents && n->type == NodeType::Text) return fail("can't use this on Type (yet)");
    if (!contents || (n->type != NodeType::Group && n->type != NodeType::Layer)) {
      add(id);
      continue;
    }
    // Only direct children are taken, not members of nested groups.
    for (const doc::NodePtr& c : n->children)
      if (!c->locked) add(c->id);
  }
  return out;
}

std::string no_item(const char* key, std::uint64_t item, NodeId id, std::size_t count) {
  return "`" + std::string(key) + "` " + std::to_string(item) + " is not a fill or stroke of object " +
         std::to_string(id) + " (it has " + std::to_string(count) + ")";
}

// The row each target acts on: `item` in every target, or with `aligned` the row of each other
// target equal to row `item` of the first (the n-th equal row when the first holds several).
Result<std::vector<std::size_t>> item_rows(Context& ctx, const std::vector<NodeId>& ids, std::uint64_t item,
                                           bool aligned, const char* key = "item") {
  // Without `aligned`, want stays null, so every target takes the first branch and must have row
  // `item` itself.
  const doc::Document& d = *ctx.doc().doc;
  std::vector<std::size_t> rows;
  const AppearanceItem* want = nullptr;
  std::size_t nth = 0;
  NodeId first = 0;
  for (NodeId id : ids) {
    const auto& items = items_of(*d.find(id));
    if (!want) {
      if (item >= items.size()) return ctx.invalid(no_item(key, item, id, items.size()));
      rows.push_back(item);
      if (aligned) {
        want = &items[item];
        // nth counts the rows equal to the chosen one that lie below it. If the first target has
        // rows [A, B, A] and item 2, nth is 1, so a target with rows [A, A] maps to row 1.
        nth = static_cast<std::size_t>(std::count(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(item), *want));
        first = id;
      }
      continue;
    }
    std::optional<std::size_t> row;
    // Scans upward for the nth row equal to the chosen one; the loop stops as soon as a row is
    // found.
    for (std::size_t i = 0, seen = 0; i < items.size() && !row; ++i)
      if (items[i] == *want && seen++ == nth) row = i;
    // A target with no matching row fails the whole command before any edit is made.
    if (!row)
      return ctx.invalid("object " + std::to_string(id) + " has no item equal to item " + std::to_string(item) +
                         " of object " + std::to_string(first));
    rows.push_back(*row);
  }
  return rows;
}

// Edits a copy of each target and commits once: one undo step. An appearance left empty is
// dropped, as nodes omit it. → {ids}
Result<Json> edit_nodes(Context& ctx, const std::vector<NodeId>& ids, const std::function<void(Node&, std::size_t)>& edit) {
  Json out = Json::array();
  // With no targets the command returns an empty list without copying or committing, so no undo
  // step is made.
  if (ids.empty()) return Json::object({{"ids", std::move(out)}});
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const Node* old = d->find(ids[k]);
    if (!old) continue;
    auto n = std::make_shared<Node>(*old);
    // k is passed so callbacks can look up each target's row in vectors that run parallel to ids.
    edit(*n, k);
    if (n->appearance && n->appearance->empty()) n->appearance.reset();
    if (auto st = d->replace(ids[k], std::move(n)); !st) return st.error();
    out.push_back(ids[k]);
  }
  ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(out)}});
}

// The selection's objects or the contents, and the rows named by `key` (with `aligned`).
struct RowTargets {
  std::vector<NodeId> ids;
  std::vector<std::size_t> rows;
};

Result<RowTargets> read_row_targets(Context& ctx, Params& p, const char* key = "item") {
  // Both parameters are read before the targets, so parameter errors are reported first.
  const std::uint64_t item = required_index(p, key);
  const bool aligned = p.flag("aligned", false);
  if (p.error()) return *p.error();
  auto ids = read_targets(ctx, p);
  if (!ids) return ids.error();
  auto rows = item_rows(ctx, *ids, item, aligned, key);
  if (!rows) return rows.error();
  return RowTargets{std::move(*ids), std::move(*rows)};
}

// A successful result with one more key.
Result<Json> with_key(Result<Json> r, const char* key, Json value) {
  // An error result passes through unchanged.
  if (r) r->emplace(key, std::move(value));
  return r;
}

// appearance.addFill and appearance.addStroke: above the active row, else on top; the new row
// becomes the active one.
Result<Json> add_item(Context& ctx, const Json& j, ItemKind kind) {
  Params p(ctx, j);
  // Only strokes read a width; for fills the value is unused.
  const double width = kind == ItemKind::Stroke ? p.length("width", 1) : 1;
  if (!p.error() && width < 0) p.set("`width` must not be negative");
  if (p.error()) return *p.error();
  auto paint = read_paint(ctx, j);
  if (!paint) return paint.error();
  // Freeform gradient paint is rejected for strokes before any target is read.
  if (kind == ItemKind::Stroke && *paint && freeform(**paint)) return no_freeform_strokes();
  auto ids = read_targets(ctx, p);
  if (!ids) return ids.error();
  // The active row is a single index taken from the document record, and it is applied as the same
  // index in every target.
  const auto active = ctx.doc().active_item;
  const Paint black = doc::solid_paint(doc::Color::rgb(0, 0, 0));
  std::optional<std::size_t> first;
  auto r = edit_nodes(ctx, *ids, [&](Node& n, std::size_t) {
    edit_appearance(n, [&](Appearance& a) {
      AppearanceItem item;
      if (kind == ItemKind::Fill) {
        FillLayer f;
        // Paint precedence is: the given paint, else the paint of the node's top fill, else black.
        // The stroke branch follows the same order.
        f.paint = *paint ? **paint : a.top_fill() ? a.top_fill()->paint : black;
        item = std::move(f);
      } else {
        StrokeLayer s = default_stroke();
        s.paint = *paint ? **paint : a.top_stroke() ? a.top_stroke()->paint : black;
        s.width = width;
        item = std::move(s);
      }
      const bool on_active = active && *active < a.items.size();
      // When the active row exists in this node, the new row goes just above it; otherwise it goes
      // at the end, which is the top.
      const std::size_t pos = on_active ? *active + 1 : a.items.size();
      // The new row joins the below-contents side only when the active row it sits above is itself
      // below the contents.
      insert_item(n, a, pos, std::move(item), on_active && *active < below_contents(a));
      // first holds the position used in the first edited target; it becomes the active row and is
      // returned as `item`.
      if (!first) first = pos;
    });
  });
  if (!r) return r;
  // The active row is set only when at least one target was edited.
  if (first) ctx.doc().active_item = *first;
  return with_key(std::move(r), "item", first ? Json(*first) : Json(nullptr));
}

Result<Json> appearance_add_fill(Context& ctx, const Json& j) { return add_item(ctx, j, ItemKind::Fill); }
Result<Json> appearance_add_stroke(Context& ctx, const Json& j) { return add_item(ctx, j, ItemKind::Stroke); }

Result<Json> appearance_clear(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto ids = read_targets(ctx, p);
  if (!ids) return ids.error();
  // The active row is cleared because the rows it indexed no longer exist.
  ctx.doc().active_item.reset();
  return edit_nodes(ctx, *ids, [](Node& n, std::size_t) { n.appearance.reset(); });
}

// The kept fill and stroke stay on their side of the Contents row.
Result<Json> appearance_reduce_to_basic(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto ids = read_targets(ctx, p);
  if (!ids) return ids.error();
  ctx.doc().active_item.reset();
  return edit_nodes(ctx, *ids, [](Node& n, std::size_t) {
    edit_appearance(n, [&](Appearance& a) {
      std::optional<std::size_t> fill, stroke;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        (std::holds_alternative<FillLayer>(a.items[i]) ? fill : stroke) = i;
      const std::size_t c = below_contents(a);
      std::vector<AppearanceItem> kept;
      std::size_t below = 0;
      for (std::size_t i = 0; i < a.items.size(); ++i) {
        // An empty optional never equals an index, so a node without a fill or stroke simply keeps
        // fewer rows.
        if (i != fill && i != stroke) continue;
        AppearanceItem item = a.items[i];
        std::visit(
            [](auto& layer) {
              layer.effects.clear();
              layer.opacity = 1;
              layer.blend = doc::BlendMode::Normal;
            },
            item);
        kept.push_back(std::move(item));
        // below counts the kept rows that were under the Contents row, so they stay on that side.
        if (i < c) ++below;
      }
      a.items = std::move(kept);
      a.effects.clear();
      if (has_contents_row(n)) set_below_contents(a, below);
    });
  });
}

Result<Json> appearance_set_item(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::optional<float> opacity = optional_opacity(p);
  const std::optional<doc::BlendMode> blend = optional_blend(p);
  std::optional<bool> visible;
  // Absent means unchanged, so visibility is applied only when given.
  if (p.has("visible")) visible = p.flag("visible", true);
  std::optional<std::string> brush;
  if (p.has("brush")) brush = p.text("brush");
  auto stroke = read_stroke_edit(ctx, p, kStrokeBasic | kStrokeAdvanced);
  if (!stroke) return stroke.error();
  auto paint = read_paint(ctx, j);
  if (!paint) return paint.error();
  auto t = read_row_targets(ctx, p);
  if (!t) return t.error();

  // Fills take the paint, transparency, visibility and overprint; the rest belongs to strokes.
  std::vector<std::string> stroke_only;
  // overprint applies to fills as well; every other given stroke field, and brush, is stroke-only.
  for (const std::string& k : stroke->given)
    if (k != "overprint") stroke_only.push_back(k);
  if (brush) stroke_only.push_back("brush");
  const doc::Document& d = *ctx.doc().doc;
  // Every target is checked before editing, so one fill row in a mixed selection fails the whole
  // command.
  if (!stroke_only.empty())
    for (std::size_t k = 0; k < t->ids.size(); ++k)
      if (std::holds_alternative<FillLayer>(items_of(*d.find(t->ids[k]))[t->rows[k]]))
        return ctx.invalid("`" + stroke_only.front() + "` applies to strokes; item " + std::to_string(t->rows[k]) +
                           " of object " + std::to_string(t->ids[k]) + " is a fill");
  if (*paint && freeform(**paint))
    for (std::size_t k = 0; k < t->ids.size(); ++k)
      if (std::holds_alternative<StrokeLayer>(items_of(*d.find(t->ids[k]))[t->rows[k]])) return no_freeform_strokes();

  return edit_nodes(ctx, t->ids, [&](Node& n, std::size_t k) {
    edit_appearance(n, [&](Appearance& a) {
      // rows[k] was range-checked by item_rows against the same document this copy came from.
      AppearanceItem& item = a.items[t->rows[k]];
      std::visit(
          [&](auto& layer) {
            if (*paint) layer.paint = **paint;
            if (opacity) layer.opacity = *opacity;
            if (blend) layer.blend = *blend;
            if (visible) layer.visible = *visible;
            if (stroke->overprint) layer.overprint = *stroke->overprint;
          },
          item);
      if (auto* s = std::get_if<StrokeLayer>(&item)) {
        stroke->apply(*s);
        // An empty brush string clears the brush instead of storing an empty name.
        if (brush) s->brush = brush->empty() ? std::nullopt : brush;
      }
    });
  });
}

// Keeps the active row on the same item when rows move.
void follow_removal(OpenDocument& rec, std::size_t removed) {
  // Removing the active row clears it; removing a row below it shifts it down. For example, active
  // 3 with row 1 removed gives 2.
  if (!rec.active_item) return;
  if (*rec.active_item == removed) rec.active_item.reset();
  else if (*rec.active_item > removed) --*rec.active_item;
}

Result<Json> appearance_remove_item(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = read_row_targets(ctx, p);
  if (!t) return t.error();
  // The active row follows the first target's row only, because it indexes that object's rows.
  if (!t->rows.empty()) follow_removal(ctx.doc(), t->rows.front());
  return edit_nodes(ctx, t->ids, [&](Node& n, std::size_t k) {
    edit_appearance(n, [&](Appearance& a) { erase_item(n, a, t->rows[k]); });
  });
}

Result<Json> appearance_duplicate_item(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto t = read_row_targets(ctx, p);
  if (!t) return t.error();
  auto r = edit_nodes(ctx, t->ids, [&](Node& n, std::size_t k) {
    edit_appearance(n, [&](Appearance& a) {
      const std::size_t row = t->rows[k];
      // The copy goes directly above its source and stays on the same side of the Contents row as
      // the source.
      insert_item(n, a, row + 1, a.items[row], row < below_contents(a));
    });
  });
  if (!r) return r;
  const Json item = t->rows.empty() ? Json(nullptr) : Json(t->rows.front() + 1);
  if (!t->rows.empty()) ctx.doc().active_item = t->rows.front() + 1;
  return with_key(std::move(r), "item", item);
}

// On a node with a Contents row an item at `to` (after taking it out) may paint below the contents
// when to <= c and above them when to >= c, c being the count below without it. It keeps its side
// where it may, else takes the only side there is; `contents` asks for a side.
Result<Json> appearance_move_item(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::uint64_t to = required_index(p, "to");
  std::optional<bool> want_below;
  // The side is applied only when `contents` is given; the "above" default is never used, because
  // the key is present.
  if (p.has("contents")) want_below = p.choice("contents", {"below", "above"}, "above") == "below";
  if (p.error()) return *p.error();
  auto t = read_row_targets(ctx, p, "from");
  if (!t) return t.error();
  const doc::Document& d = *ctx.doc().doc;
  std::vector<bool> below(t->ids.size(), false);
  for (std::size_t k = 0; k < t->ids.size(); ++k) {
    const Node& n = *d.find(t->ids[k]);
    const auto& items = items_of(n);
    if (to >= items.size()) return ctx.invalid(no_item("to", to, t->ids[k], items.size()));
    if (!has_contents_row(n)) continue;
    const bool was_below = t->rows[k] < below_contents(*n.appearance);
    // c leaves out the moving item. With 3 rows below the contents and the item among them, c is
    // 2, and `to` 2 can go on either side.
    const std::size_t c = below_contents(*n.appearance) - (was_below ? 1 : 0);
    const bool can_below = to <= c, can_above = to >= c;
    if (want_below && (*want_below ? !can_below : !can_above))
      return ctx.invalid("`to` " + std::to_string(to) + " lies " + (*want_below ? "above" : "below") +
                         " the Contents row of object " + std::to_string(t->ids[k]) + ", so the item can't paint " +
                         (*want_below ? "below" : "above") + " it");
    // By default the item keeps its side when it can. Otherwise it takes the other side: for
    // example, an item above the contents with can_above false gets below set to true.
    below[k] = want_below ? *want_below : (was_below ? can_below : !can_above);
  }
  // Updates the active row to match the move. Moving row 1 to row 3 turns active 2 into 1 and
  // active 3 into 2; the moved row itself becomes `to`.
  if (OpenDocument& rec = ctx.doc(); rec.active_item && !t->rows.empty()) {
    const std::size_t from = t->rows.front();
    std::uint64_t& act = *rec.active_item;
    if (act == from) act = to;
    else if (from < act && act <= to) --act;
    else if (to <= act && act < from) ++act;
  }
  auto r = edit_nodes(ctx, t->ids, [&](Node& n, std::size_t k) {
    edit_appearance(n, [&](Appearance& a) {
      // The item is copied before erase_item, because the erase invalidates any reference into the
      // vector.
      AppearanceItem item = a.items[t->rows[k]];
      erase_item(n, a, t->rows[k]);
      // `to` indexes the rows after the removal.
      insert_item(n, a, to, std::move(item), below[k]);
    });
  });
  if (!r) return r;
  return with_key(std::move(r), "item", to);
}

// The appearance record is shared with the source, not copied.
Result<Json> appearance_copy_from(Context& ctx, const Json& j) {
  Params p(ctx, j);
  auto from = p.node_id("from");
  if (!from && !p.error()) p.missing("from");
  const bool attributes = p.flag("attributes", true);
  if (p.error()) return *p.error();
  const Node* src = ctx.doc().doc->find(*from);
  if (!src) return fail("no such object " + std::to_string(*from));
  // Only the pointer is copied, so targets share the source's record. Later edits still copy it
  // through edit_appearance before changing it.
  const doc::AppearancePtr appearance = src->appearance;
  const float opacity = src->opacity;
  const doc::BlendMode blend = src->blend;
  const Json* style = src->ext_field("graphic_style");
  const std::optional<Json> style_copy = style ? std::optional<Json>(*style) : std::nullopt;
  // The selection is used directly, without read_targets, so `target: contents` is not applied
  // here.
  return edit_nodes(ctx, ctx.doc().selection->objects, [&](Node& n, std::size_t) {
    n.appearance = appearance;
    // With attributes false, only the appearance is copied; opacity, blend mode and graphic style
    // are kept.
    if (!attributes) return;
    n.opacity = opacity;
    n.blend = blend;
    set_ext(n, "graphic_style", style_copy);
  });
}

// Only the whole object, or a row of the first selected object, can be the active row.
Result<Json> appearance_set_active_item(Context& ctx, const Json& j) {
  auto it = j.find("item");
  // An absent key is an error, while null explicitly selects the whole object.
  if (it == j.end()) return ctx.invalid("`item` is required (a row index, or null for the whole object)");
  OpenDocument& rec = ctx.doc();
  if (it->is_null()) {
    rec.active_item.reset();
    return Json::object({{"item", nullptr}});
  }
  Params p(ctx, j);
  const std::uint64_t item = required_index(p, "item");
  if (p.error()) return *p.error();
  const NodeId first = rec.selection->objects.front();
  const Node* n = rec.doc->find(first);
  // A missing first object counts as having zero rows, so any index fails.
  const std::size_t count = n ? items_of(*n).size() : 0;
  if (item >= count) return ctx.invalid(no_item("item", item, first, count));
  rec.active_item = item;
  return Json::object({{"item", item}});
}

Result<Json> appearance_show_all_hidden(Context& ctx, const Json&) {
  std::size_t shown = 0;
  // Counts each item or effect that was hidden before it is shown.
  auto show = [&](bool& visible) {
    if (!visible) ++shown;
    visible = true;
  };
  auto reveal = [&](Appearance& a) {
    for (AppearanceItem& item : a.items) {
      std::visit([&](auto& layer) { show(layer.visible); }, item);
      for (doc::Effect& e : effects_of(item)) show(e.visible);
    }
    for (doc::Effect& e : a.effects) show(e.visible);
  };
  const auto& ids = ctx.doc().selection->objects;
  // A dry run on throwaway copies counts the hidden entries without touching the document.
  for (NodeId id : ids)
    if (const Node* n = ctx.doc().doc->find(id); n && n->appearance) {
      Appearance copy = *n->appearance;
      reveal(copy);
    }
  // Nothing hidden: nothing to change, and no undo step.
  if (shown == 0) return Json::object({{"ids", ids}, {"shown", 0}});
  // The counter is reset because the real edit below counts the same entries again.
  shown = 0;
  auto r = edit_nodes(ctx, ids, [&](Node& n, std::size_t) {
    if (n.appearance) edit_appearance(n, reveal);
  });
  return with_key(std::move(r), "shown", shown);
}

// Hidden and locked members can't be selected, so they are left out.
Result<Json> appearance_target_contents(Context& ctx, const Json&) {
  OpenDocument& rec = ctx.doc();
  // A new selection object replaces the old one as a whole rather than being edited in place.
  auto sel = std::make_shared<Selection>();
  auto add = [&](NodeId id) {
    if (std::find(sel->objects.begin(), sel->objects.end(), id) == sel->objects.end()) sel->objects.push_back(id);
  };
  for (NodeId id : rec.selection->objects) {
    const Node* n = rec.doc->find(id);
    if (!n) continue;
    if (n->type == NodeType::Text) return fail("can't use this on Type (yet)");
    if (n->type != NodeType::Group && n->type != NodeType::Layer) {
      add(id);
      continue;
    }
    for (const doc::NodePtr& c : n->children)
      if (c->visible && !c->locked) add(c->id);
  }
  Json ids = sel->objects;
  rec.selection = std::move(sel);
  // The active row indexed the old first object, so it is cleared.
  rec.active_item.reset();
  return Json::object({{"count", ids.size()}, {"ids", std::move(ids)}});
}

// The members that take a container's paint: a clip group's clipping path paints nothing.
std::vector<NodeId> paintable_members(const Node& n) {
  std::vector<NodeId> out;
  for (const doc::NodePtr& c : n.children)
    if (!c->clipping) out.push_back(c->id);
  return out;
}

// The container's items below its Contents row go below each member's own, the others above
// them, and its effects after the member's.
AppearancePtr pushed_down(const Node& member, const Appearance& from) {
  auto a = member.appearance ? std::make_shared<Appearance>(*member.appearance) : std::make_shared<Appearance>();
  const std::size_t c = below_contents(from);
  const std::size_t own_below = below_contents(*a);
  // The container's c rows below its contents go under the member's own rows, and the rest go on
  // top. For example, a container [F0 | S1] with c 1 and a member [F] gives [F0, F, S1].
  a->items.insert(a->items.begin(), from.items.begin(), from.items.begin() + static_cast<std::ptrdiff_t>(c));
  a->items.insert(a->items.end(), from.items.begin() + static_cast<std::ptrdiff_t>(c), from.items.end());
  a->effects.insert(a->effects.end(), from.effects.begin(), from.effects.end());
  // The member's below count grows by the c rows placed under it.
  if (has_contents_row(member)) set_below_contents(*a, own_below + c);
  return a;
}

// The members' common appearance goes at the container's Contents row, their effects before the
// container's own.
AppearancePtr pulled_up(const Appearance* own, const Appearance& common) {
  auto a = own ? std::make_shared<Appearance>(*own) : std::make_shared<Appearance>();
  // contents_index is left as it was, so the pulled-up rows sit just above the Contents row.
  const auto at = a->items.begin() + static_cast<std::ptrdiff_t>(below_contents(*a));
  a->items.insert(at, common.items.begin(), common.items.end());
  a->effects.insert(a->effects.begin(), common.effects.begin(), common.effects.end());
  return a;
}

Result<Json> appearance_transfer(Context& ctx, const Json& j) {
  Params p(ctx, j);
  // The direction defaults to pushing down into the contents.
  const bool down = p.choice("to", {"contents", "object"}, "contents") == "contents";
  if (p.error()) return *p.error();
  auto d = std::make_shared<doc::Document>(*ctx.doc().doc);
  Json ids = Json::array();
  auto replace = [&](const Node& old, AppearancePtr a) -> Status {
    auto n = std::make_shared<Node>(old);
    // An empty or null appearance is stored as none.
    n->appearance = a && !a->empty() ? std::move(a) : nullptr;
    return d->replace(old.id, std::move(n));
  };
  for (NodeId id : ctx.doc().selection->objects) {
    const Node* n = d->find(id);
    if (!n) continue;
    if (n->type == NodeType::Text) return fail("can't use this on Type (yet)");
    if (n->type != NodeType::Group && n->type != NodeType::Layer) continue;
    const std::vector<NodeId> members = paintable_members(*n);
    if (members.empty()) continue;
    if (down) {
      // A container without an appearance has nothing to push down and is left out of the result.
      if (!n->appearance) continue;
      const AppearancePtr from = n->appearance;
      for (NodeId m : members)
        if (auto st = replace(*d->find(m), pushed_down(*d->find(m), *from)); !st) return st.error();
      // After the push, the container's own appearance is cleared.
      if (auto st = replace(*d->find(id), nullptr); !st) return st.error();
    } else {
      const AppearancePtr common = d->find(members.front())->appearance;
      const bool same = std::all_of(members.begin(), members.end(), [&](NodeId m) {
        const AppearancePtr& a = d->find(m)->appearance;
        // Members match when they share the same pointer or hold equal records.
        return a == common || (a && common && *a == *common);
      });
      // A pull-up happens only when every paintable member has the same non-null appearance.
      if (!common || !same) continue;
      for (NodeId m : members)
        if (auto st = replace(*d->find(m), nullptr); !st) return st.error();
      const Node& now = *d->find(id);
      // The container is looked up again, because replacing members may have replaced the node in
      // the copy.
      if (auto st = replace(now, pulled_up(now.appearance.get(), *common)); !st) return st.error();
    }
    ids.push_back(id);
  }
  // The document is committed only when some container changed, so a no-op makes no undo step.
  if (!ids.empty()) ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

Result<Json> appearance_add_effect(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const std::string effect = p.required_text("effect");
  Json params = Json::object();
  if (const Json* v = p.get("params")) {
    if (v->is_object()) params = *v;
    else p.set("`params` must be an object");
  }
  // `item`: a row, null for the whole object, or absent for the Appearance panel's active row.
  const bool whole = j.contains("item") && j.at("item").is_null();
  const auto item = p.index("item");
  if (p.error()) return *p.error();
  const auto& catalog = Catalogue::get().effects();
  if (std::none_of(catalog.begin(), catalog.end(), [&](const EffectRecord& e) { return e.id == effect; }))
    return ctx.invalid("`effect` \"" + effect + "\" is not an effect (see effect.list)");
  auto ids = read_targets(ctx, p);
  if (!ids) return ids.error();
  // An explicit row is range-checked in every target, without alignment.
  if (item)
    if (auto rows = item_rows(ctx, *ids, *item, false); !rows) return rows.error();
  const auto active = ctx.doc().active_item;
  std::optional<Json> index, row_of_first;
  auto r = edit_nodes(ctx, *ids, [&](Node& n, std::size_t) {
    edit_appearance(n, [&](Appearance& a) {
      std::optional<std::size_t> row = item;
      // The active row is used only when it exists in this node; otherwise the effect goes on the
      // whole object.
      if (!item && !whole && active && *active < a.items.size()) row = active;
      std::vector<doc::Effect>& list = row ? effects_of(a.items[*row]) : a.effects;
      // New effects are appended visible, after any existing effects in the same list.
      list.push_back(doc::Effect{effect, params, true, nullptr});
      // index and item report where the effect landed in the first edited target.
      if (!index) {
        index = list.size() - 1;
        row_of_first = row ? Json(*row) : Json(nullptr);
      }
    });
  });
  if (!r) return r;
  r->emplace("index", index.value_or(nullptr));
  return with_key(std::move(r), "item", row_of_first.value_or(nullptr));
}

Result<Json> appearance_set_new_art_basic(Context& ctx, const Json& j) {
  Params p(ctx, j);
  Preferences& prefs = ctx.session.preferences;
  // Without `on`, the preference toggles.
  const bool on = p.flag("on", !prefs.flag("newArtBasic"));
  if (p.error()) return *p.error();
  prefs.set_flag("newArtBasic", on);
  return Json::object({{"on", on}});
}

Result<Json> appearance_new_art(Context& ctx, const Json&) {
  const NewArt art = new_art(ctx.session);
  return Json::object(
      {{"basic", art.basic}, {"appearance", doc::appearance_to_json(art.appearance ? *art.appearance : Appearance{})}});
}

}  // namespace

void register_appearance_items() {
  register_command("appearance.addFill", {appearance_add_fill});
  register_command("appearance.addStroke", {appearance_add_stroke});
  register_command("appearance.clear", {appearance_clear});
  register_command("appearance.reduceToBasic", {appearance_reduce_to_basic});
  register_command("appearance.setItem", {appearance_set_item});
  register_command("appearance.removeItem", {appearance_remove_item});
  register_command("appearance.addEffect", {appearance_add_effect});
  register_command("appearance.duplicateItem", {appearance_duplicate_item});
  register_command("appearance.moveItem", {appearance_move_item});
  register_command("appearance.copyFrom", {appearance_copy_from});
  register_command("appearance.setActiveItem", {appearance_set_active_item});
  register_command("appearance.showAllHidden", {appearance_show_all_hidden});
  register_command("appearance.targetContents", {appearance_target_contents});
  register_command("appearance.transfer", {appearance_transfer});
  register_command("appearance.setNewArtBasic", {appearance_set_new_art_basic});
  register_command("appearance.newArt", {appearance_new_art});
}

}  // namespace pellix::engine
