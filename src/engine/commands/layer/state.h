#pragma once
// The Layers panel state of an open document as commands read and set it: highlighted rows,
// targeted items, and a selection kept to what can still be selected.
#include <vector>

#include "engine/session.h"

namespace pellix::engine {

// The highlighted rows that still exist, in the order they were picked.
std::vector<NodeId> highlighted_rows(const OpenDocument& rec);
// The row alone is highlighted and its layer (or the layer it is in) becomes current.
void highlight_only(OpenDocument& rec, NodeId row);

// The targeted items that still exist; none once the selection changed after the targeting.
std::vector<NodeId> targeted_items(const OpenDocument& rec);
// Makes `selection` the document's selection and `items` the targeted items.
void set_targets(OpenDocument& rec, std::vector<NodeId> items, SelectionPtr selection);

// Selected objects that are gone, or that could be selected in `before` and have become hidden or
// locked, leave the selection, the key object too.
void keep_selection_sound(OpenDocument& rec, const doc::Document& before);

}  // namespace pellix::engine
