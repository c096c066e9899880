#include "engine/commands/appearance/new_art.h"

#include <cstdint>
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
  // Every object drawn with the same paint shares one record.
  return doc::shared_appearance(std::move(a));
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

Result<doc::NodeId> place_new_art(Session& s, const OpenDocument& rec, doc::Document& d, doc::NodePtr node) {
  if (s.draw_mode == "behind") {
    // Behind the lowest selected object that sits in the current layer's tree, else at the bottom.
    for (doc::NodeId id : rec.selection->objects) {
      auto parent = d.parent_of(id);
      auto path = d.find_path(id);
      if (!parent || !path || path->empty()) continue;
      const doc::Node* p = d.find(*parent);
      if (!p || p->locked) continue;
      return d.insert(*parent, path->back(), std::move(node));
    }
    return d.insert(current_layer(rec), 0, std::move(node));
  }
  if (s.draw_mode == "inside" && rec.selection->objects.size() == 1) {
    // The selected path clips the new art: the first drawing inside it makes the clip group (the
    // path as its clipping path, at the path's place), later ones join that group on top.
    const doc::NodeId target = rec.selection->objects.front();
    const doc::Node* t = d.find(target);
    auto parent = d.parent_of(target);
    auto path = d.find_path(target);
    if (t && parent && path && !path->empty() && (t->type == doc::NodeType::Path || t->type == doc::NodeType::Compound)) {
      const doc::Node* p = d.find(*parent);
      if (p && p->type == doc::NodeType::Group && p->group_clip && path->back() == 0)
        return d.insert(*parent, SIZE_MAX, std::move(node));
      doc::Document next = d;
      auto clip = std::make_shared<doc::Node>(*t);
      if (clip->type == doc::NodeType::Path) clip->clipping = true;
      auto group = std::make_shared<doc::Node>();
      auto group_id = next.allocate_id();
      if (!group_id) return group_id.error();
      group->id = *group_id;
      group->type = doc::NodeType::Group;
      group->group_clip = true;
      const doc::NodeId gid = group->id;
      if (auto st = next.remove(target); !st) return st.error();
      if (auto r = next.insert(*parent, path->back(), std::move(group)); !r) return r.error();
      if (auto r = next.insert(gid, 0, std::move(clip)); !r) return r.error();
      auto placed = next.insert(gid, SIZE_MAX, std::move(node));
      if (!placed) return placed.error();
      d = std::move(next);
      return placed;
    }
  }
  return d.insert(current_layer(rec), SIZE_MAX, std::move(node));
}

}  // namespace pellix::engine
