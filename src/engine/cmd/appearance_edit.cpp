/*
 * Shared helpers for commands that edit the appearance of selected objects. edit_selected copies
 * the document, runs the edit on a copy of each selected node, drops any appearance the edit
 * leaves empty, and commits everything in one step. edit_appearance gives an edit its own copy of
 * a node's appearance. check_item confirms that an `item` index names a fill or stroke in every
 * selected object, and read_color reads a colour in the document's colour mode.
 */
#include "engine/cmd/appearance_edit.h"

#include <string>

#include "doc/color_input.h"

namespace pellix::engine {

Result<Json> edit_selected(Context& ctx, const std::function<void(doc::Node&)>& edit) {
  OpenDocument& rec = ctx.doc();
  // Edits go into a copy, so a failing replace returns before commit and the open document is left
  // unchanged.
  auto d = std::make_shared<doc::Document>(*rec.doc);
  Json ids = Json::array();
  for (NodeId id : rec.selection->objects) {
    const doc::Node* old = d->find(id);
    // Selected ids no longer found in the document are skipped and left out of the returned ids.
    if (!old) continue;
    auto n = std::make_shared<doc::Node>(*old);
    edit(*n);
    // An appearance the edit empties is stored as null, so unpainted objects carry no record.
    if (n->appearance && n->appearance->empty()) n->appearance.reset();
    if (auto st = d->replace(id, std::move(n)); !st) return st.error();
    ids.push_back(id);
  }
  ctx.commit(std::move(d));
  return Json::object({{"ids", std::move(ids)}});
}

void edit_appearance(doc::Node& n, const std::function<void(doc::Appearance&)>& edit) {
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
  if (!index) return std::nullopt;
  const doc::Document& d = *ctx.doc().doc;
  for (NodeId id : ctx.doc().selection->objects) {
    const doc::Node* n = d.find(id);
    if (!n) continue;
    // Objects with no appearance or too few items fail the check, just as a wrong item kind does.
    const bool in_range = n->appearance && *index < n->appearance->items.size();
    const bool right = in_range && (kind == ItemKind::Fill
                                        ? std::holds_alternative<doc::FillLayer>(n->appearance->items[*index])
                                        : std::holds_alternative<doc::StrokeLayer>(n->appearance->items[*index]));
    if (!right)
      return ctx.invalid("`item` " + std::to_string(*index) + " is not a " +
                         (kind == ItemKind::Fill ? "fill" : "stroke") + " item of object " + std::to_string(id));
  }
  return std::nullopt;
}

Result<doc::Color> read_color(Context& ctx, Params& p, const char* key) {
  const bool keep = p.flag("keepModel", false);
  if (p.error()) return *p.error();
  const Json* c = p.get(key);
  if (!c) return ctx.invalid("`" + std::string(key) + "` is required");
  auto col = doc::color_from_input(*c, key, ctx.doc().doc->color_mode == "Cmyk", keep);
  if (!col) return ctx.invalid(col.error().message);
  return *col;
}

}  // namespace pellix::engine
