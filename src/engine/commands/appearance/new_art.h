#pragma once
// The appearance a new object gets.
//
// While the preference `newArtBasic` is on: one fill and one stroke, painted with the paint
// state's current fill, stroke and stroke weight. While it is off: the full appearance of the
// last selected object. That object is the last one in the active document's selection at the
// moment a new object is made; its appearance is remembered in `PaintState::last_appearance`, so
// that new objects keep getting it after a deselection or in another document. Before any object
// has been remembered, new objects get the basic appearance.
#include "doc/appearance.h"
#include "doc/document.h"
#include "doc/result.h"
#include "engine/session.h"

namespace pellix::engine {

struct NewArt {
  doc::AppearancePtr appearance;  // null: the empty appearance
  bool basic;                     // made from the current fill and stroke
};

// What the next new object gets. Changes nothing.
NewArt new_art(const Session& s);

// For the commands that make objects: remembers the selected object's appearance, then gives
// the appearance the new object gets.
doc::AppearancePtr take_new_art_appearance(Session& s);

// Puts a new object where new art goes by the session's drawing mode: on top of the current layer
// (normal), or just behind the selected object, else at the bottom of the current layer (behind).
// Returns the new object's id; `d` is unchanged on failure.
Result<doc::NodeId> place_new_art(Session& s, const OpenDocument& rec, doc::Document& d, doc::NodePtr node);

}  // namespace pellix::engine
