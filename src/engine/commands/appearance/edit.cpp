/*
 * Shared helpers for the appearance and paint commands. edit_selected copies the document, runs a
 * caller's edit on a copy of each selected node, swaps each copy in, and commits once.
 * edit_appearance gives a node its own copy of its appearance before an edit touches it.
 * check_item and read_color check parameters against the selection and the document's colour mode
 * before any edit runs. read_paint_record parses a paint record strictly, then checks its swatch
 * and pattern references against the document's lists.
 */
#include "engine/commands/appearance/edit.h"

#include <string>

#include "doc/color_input.h"
#include "doc/pattern_def.h"
#include "doc/record_io.h"
#include "doc/swatch.h"
#include "engine/commands/paint/target.h"
#include "engine/commands/swatch/list.h"

namespace pellix::engine {

Result<Json> edit_selected(Context& ctx, const std::function<void(doc::Node&)>& edit) {
  OpenDocument& rec = ctx.doc();
  // The edits go into a copy of the document, so an error returned part way commits nothing.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  Json ids = Json::array();
  for (NodeId id : rec.selection->objects) {
    const doc::Node* old = d->find(id);
    // Selected ids missing from the document are skipped and left out of the returned ids.
    if (!old) continue;
    auto n = std::make_shared<doc::Node>(*old);
    edit(*n);
    // An appearance the edit left empty is dropped, so the node stores none rather than an empty
    // record.
    if (n->appearance && n->appearance->empty()) n->appearance.reset();
    if (auto st = d->replace(id, std::move(n)); !st) return st.error();
    ids.push_back(id);
  }
  // A single commit after the loop is what makes the whole selection one undo step.
  ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

void edit_appearance(doc::Node& n, const std::function<void(doc::Appearance&)>& edit) {
  // The current appearance, or a fresh empty one, is copied and edited, and only then assigned.
  // Other nodes that point to the old appearance never see the change.
  auto a = n.appearance ? std::make_shared<doc::Appearance>(*n.appearance) : std::make_shared<doc::Appearance>();
  edit(*a);
  n.appearance = std::move(a);
}

doc::StrokeLayer default_stroke() {
  doc::StrokeLayer s;
  s.paint = doc::solid_paint(doc::Color::rgb(0, 0, 0));
  return s;
}

std::optional<Error> check_item(Context& ctx, std::optional<std::uint64_t> index, ItemKind kind) {
  // Without an index there is nothing to check; target_item then chooses the row itself.
  if (!index) return std::nullopt;
  const doc::Document& d = *ctx.doc().doc;
  for (NodeId id : ctx.doc().selection->objects) {
    const doc::Node* n = d.find(id);
    if (!n) continue;
    // A node with no appearance, or with too few rows, fails here. For example, index 2 on a node
    // with rows [fill, stroke] is out of range.
    const bool in_range = n->appearance && *index < n->appearance->items.size();
    const bool right = in_range && (kind == ItemKind::Fill
                                        ? std::holds_alternative<doc::FillLayer>(n->appearance->items[*index])
                                        : std::holds_alternative<doc::StrokeLayer>(n->appearance->items[*index]));
    // The first selected object that fails ends the check with its error.
    if (!right)
      return ctx.invalid("`item` " + std::to_string(*index) + " is not a " +
                         (kind == ItemKind::Fill ? "fill" : "stroke") + " item of object " + std::to_string(id));
  }
  return std::nullopt;
}

Result<doc::Color> read_color(Context& ctx, Params& p, const char* key) {
  // Params collects its own errors, so a bad flag is reported before the colour is looked at.
  const bool keep = p.flag("keepModel", false);
  if (p.error()) return *p.error();
  const Json* c = p.get(key);
  if (!c) return ctx.invalid("`" + std::string(key) + "` is required");
  // The document's colour mode selects the conversion: in a Cmyk document RGB input is converted
  // unless keepModel is set.
  auto col = doc::color_from_input(*c, key, ctx.doc().doc->color_mode == "Cmyk", keep);
  if (!col) return ctx.invalid(col.error().message);
  return *col;
}

namespace {

// Describes a swatch's kind for error messages; a solid swatch that is not global counts as a
// process colour.
std::string swatch_kind(const doc::Swatch& s) {
  if (s.paint.none()) return "no paint";
  if (s.paint.gradient()) return "a gradient swatch";
  if (s.paint.pattern()) return "a pattern swatch";
  return s.global ? "a global colour" : "a process colour";
}

// A colour linked to swatch `swatch` at `tint`: the swatch must be a global or spot colour.
std::optional<Error> link_color(Context& ctx, doc::Color& color, const std::optional<std::string>& swatch,
                                const std::optional<double>& tint, const std::string& path) {
  if (!swatch) return std::nullopt;
  const auto& list = *ctx.doc().doc->swatches;
  const doc::Swatch* s = doc::find_swatch(list, *swatch);
  if (!s) return no_swatch(*swatch);
  // Only a global swatch holding solid paint can be linked; gradients, patterns, none and process
  // colours are rejected.
  if (!s->global || !s->paint.solid())
    return ctx.invalid("`" + path + ".swatch` must name a global or spot colour swatch: " + in_quotes(*swatch) +
                       " is " + swatch_kind(*s));
  // The colour is replaced by the swatch's current colour at the tint, so the stored colour
  // follows the swatch list rather than the input value.
  color = doc::resolve_color(color, swatch, tint, list);
  return std::nullopt;
}

}  // namespace

Result<doc::Paint> read_paint_record(Context& ctx, const Json& v, const std::string& key) {
  // Strict mode rejects unknown fields, missing fields that have no default, and out-of-range
  // values before any document checks run.
  auto read = doc::paint_from_json(v, key, doc::ReadMode::Strict);
  if (!read) return ctx.invalid(read.error().message);
  doc::Paint paint = std::move(*read);
  const doc::Document& d = *ctx.doc().doc;
  if (auto* s = std::get_if<doc::SolidPaint>(&paint.v))
    if (auto e = link_color(ctx, s->color, s->swatch, s->tint, key)) return *e;
  if (auto* g = std::get_if<doc::GradientPaint>(&paint.v)) {
    for (std::size_t i = 0; i < g->gradient.stops.size(); ++i) {
      doc::GradientStop& stop = g->gradient.stops[i];
      // Gives each stop its own error path, for example "paint.gradient.gradient.stops[1]".
      const std::string at = key + ".gradient.gradient.stops[" + std::to_string(i) + "]";
      if (auto e = link_color(ctx, stop.color, stop.swatch, stop.tint, at)) return *e;
    }
    // The gradient's own swatch link must name a gradient swatch, not a colour swatch.
    if (g->swatch) {
      const doc::Swatch* s = doc::find_swatch(*d.swatches, *g->swatch);
      if (!s) return no_swatch(*g->swatch);
      if (!s->paint.gradient())
        return ctx.invalid("`" + key + ".gradient.swatch` must name a gradient swatch: " + in_quotes(*g->swatch) +
                           " is " + swatch_kind(*s));
    }
    // Runs after the stops are resolved, so a freeform gradient with no points gets them from its
    // final stop colours.
    settle_freeform(*g);
  }
  // A pattern paint must name a pattern that exists in the document.
  if (const doc::PatternPaint* pt = paint.pattern(); pt && !doc::find_pattern(*d.patterns, pt->pattern))
    return fail("no pattern " + in_quotes(pt->pattern));
  return paint;
}

}  // namespace pellix::engine
