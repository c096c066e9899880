#include "engine/cmd/new_art.h"

#include <memory>

namespace pellix::engine {
namespace {

doc::AppearancePtr basic_appearance(const PaintState& paint) {
  auto a = std::make_shared<doc::Appearance>();
  doc::FillLayer fill;
  fill.paint = paint.fill;
  doc::StrokeLayer stroke;
  stroke.paint = paint.stroke;
  stroke.width = paint.stroke_width;
  a->items = {fill, stroke};
  return a;
}

// The appearance of the last selected object of the active document, never null when there is
// one (an unpainted object gives the empty record, which is remembered too); null when nothing
// is selected. A container's Contents row means nothing on the new object, so it is left out.
doc::AppearancePtr selected_appearance(const Session& s) {
  const OpenDocument* rec = s.active_document();
  if (!rec || rec->selection->objects.empty()) return nullptr;
  const doc::Node* n = rec->doc->find(rec->selection->objects.back());
  if (!n) return nullptr;
  if (!n->appearance) return std::make_shared<const doc::Appearance>();
  if (!n->appearance->contents_index) return n->appearance;
  auto a = std::make_shared<doc::Appearance>(*n->appearance);
  a->contents_index.reset();
  return a;
}

doc::AppearancePtr or_null_when_empty(doc::AppearancePtr a) { return a && a->empty() ? nullptr : a; }

}  // namespace

NewArt new_art(const Session& s) {
  if (s.preferences.flag("newArtBasic")) return {basic_appearance(s.paint), true};
  if (auto a = selected_appearance(s)) return {or_null_when_empty(a), false};
  if (s.paint.last_appearance) return {or_null_when_empty(s.paint.last_appearance), false};
  return {basic_appearance(s.paint), true};
}

doc::AppearancePtr take_new_art_appearance(Session& s) {
  if (auto a = selected_appearance(s)) s.paint.last_appearance = std::move(a);
  return new_art(s).appearance;
}

}  // namespace pellix::engine
