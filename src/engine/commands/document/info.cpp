// document.info, file.info
#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "engine/commands/artboard/record.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

using doc::Node;
using doc::NodeType;

// What the art in use names: swatches, styles, symbols, brushes, fonts and images.
struct Usage {
  // Counts objects by their kind label. Layers themselves are never counted, but everything under
  // them is. Being a sorted map, the `objects` result lists the labels in sorted order.
  std::map<std::string, std::size_t> kinds;
  // Sets, so a name used by many objects appears once, and `list` hands each back sorted.
  std::set<std::string> swatches, styles, symbols, brushes, fonts, linked, embedded;
};

// A single paint can name several swatches: the swatch of a solid colour, the gradient's own
// swatch and the swatch of each of its stops, or a pattern's name.
void note_paint(Usage& u, const doc::Paint& p) {
  if (const auto* s = p.solid(); s && s->swatch) u.swatches.insert(*s->swatch);
  if (const auto* g = p.gradient()) {
    if (g->swatch) u.swatches.insert(*g->swatch);
    for (const auto& stop : g->gradient.stops)
      if (stop.swatch) u.swatches.insert(*stop.swatch);
  }
  if (const auto* pat = p.pattern()) u.swatches.insert(pat->pattern);
}

// Type records are kept as read until type is built: their fonts are the `font` texts in them.
void note_fonts(Usage& u, const Json& j) {
  // Walks objects and arrays to any depth and takes each string found under a `font` key, wherever
  // it sits in the record.
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "font" && it->is_string()) u.fonts.insert(it->get<std::string>());
      note_fonts(u, it.value());
    }
  } else if (j.is_array()) {
    for (const Json& v : j) note_fonts(u, v);
  }
}

// Records one node and then recurses into all its children, so calling it on a layer covers the
// whole subtree. Fills and strokes in the appearance give swatches, and a stroke's brush is noted
// too.
void note(Usage& u, const Node& n) {
  if (n.type != NodeType::Layer) ++u.kinds[doc::kind_label(n)];
  if (n.appearance)
    for (const auto& item : n.appearance->items) {
      if (const auto* f = std::get_if<doc::FillLayer>(&item)) note_paint(u, f->paint);
      if (const auto* s = std::get_if<doc::StrokeLayer>(&item)) {
        note_paint(u, s->paint);
        if (s->brush) u.brushes.insert(*s->brush);
      }
    }
  if (const Json* style = n.ext_field("graphic_style"); style && style->is_string())
    u.styles.insert(style->get<std::string>());
  if (n.kind_fields) {
    const Json& k = *n.kind_fields;
    if (n.type == NodeType::SymbolInstance && k.contains("symbol") && k["symbol"].is_string())
      u.symbols.insert(k["symbol"].get<std::string>());
    if (n.type == NodeType::Text) note_fonts(u, k);
    // A string `link.path` makes an image or placed document linked. Only an Image without such a
    // link counts as embedded, by its `key`. A placed document without a link adds nothing.
    if (n.type == NodeType::Image || n.type == NodeType::PlacedDocument) {
      auto link = k.find("link");
      if (link != k.end() && link->is_object() && link->contains("path") && (*link)["path"].is_string())
        u.linked.insert((*link)["path"].get<std::string>());
      else if (n.type == NodeType::Image && k.contains("key") && k["key"].is_string())
        u.embedded.insert(k["key"].get<std::string>());
    }
  }
  for (const doc::NodePtr& c : n.children) note(u, *c);
}

// A set iterates in sorted order, so each list comes out sorted and without duplicates.
Json list(const std::set<std::string>& s) { return Json(std::vector<std::string>(s.begin(), s.end())); }

Result<Json> document_info(Context& ctx, const Json& j) {
  Params p(ctx, j);
  const bool selection_only = p.flag("selectionOnly", false);
  if (p.error()) return *p.error();
  const OpenDocument& rec = ctx.doc();
  const doc::Document& d = *rec.doc;
  Usage u;
  // With `selectionOnly`, each selected object is counted with its descendants. Ids that `find`
  // does not resolve are skipped.
  if (selection_only) {
    for (doc::NodeId id : rec.selection->objects)
      if (const Node* n = d.find(id)) note(u, *n);
  } else {
    for (const doc::NodePtr& l : d.layers) note(u, *l);
  }
  // Artboards are listed in full even with `selectionOnly`. `index` is the 0-based position.
  Json boards = Json::array();
  for (std::size_t i = 0; i < d.artboards.size(); ++i) {
    const auto& a = d.artboards[i];
    boards.push_back(
        {{"index", i}, {"name", a.name}, {"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height}});
  }
  Json out = Json::object();
  out["title"] = rec.title;
  out["path"] = rec.path ? Json(*rec.path) : Json(nullptr);
  out["format"] = rec.format ? Json(*rec.format) : Json(nullptr);
  // Only the exact value "Cmyk" reports "cmyk"; every other colour mode reports "rgb".
  out["colorMode"] = d.color_mode == "Cmyk" ? "cmyk" : "rgb";
  out["units"] = d.units;
  out["artboards"] = std::move(boards);
  out["objects"] = Json(u.kinds);
  out["swatches"] = list(u.swatches);
  out["graphicStyles"] = list(u.styles);
  out["symbols"] = list(u.symbols);
  out["brushes"] = list(u.brushes);
  out["fonts"] = list(u.fonts);
  out["linkedImages"] = list(u.linked);
  out["embeddedImages"] = list(u.embedded);
  return out;
}

}  // namespace

// Registers only `document.info`.
void register_document_info() {
  register_command("document.info", {document_info});
}

}  // namespace pellix::engine
