#pragma once
// Tree questions and edits the Layers panel commands share: which layer holds a row, whether art
// can be selected, copies with fresh ids, new layers and their default names.
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "engine/session.h"

namespace pellix::engine {

// The row itself when it is a layer, else the innermost layer holding it.
doc::NodeId layer_of(const doc::Document& d, doc::NodeId row);
// The top-level layer holding the row (the row itself for a top-level layer).
doc::NodeId top_layer_of(const doc::Document& d, doc::NodeId row);
bool is_layer(const doc::Document& d, doc::NodeId id);

// Locked itself or through a layer or group around it.
bool locked_within(const doc::Document& d, doc::NodeId id);

// The rows without those that lie inside another of them, bottom of the stacking order first.
std::vector<doc::NodeId> outermost_rows(const doc::Document& d, const std::vector<doc::NodeId>& rows);
// The objects the selected rows stand for, bottom first: a member of a compound path stands for
// the compound path, and rows inside another selected row go with it.
std::vector<doc::NodeId> selected_objects(const doc::Document& d, const std::vector<doc::NodeId>& rows);
// Where the node sits in its parent's list (the id must exist).
std::size_t index_of(const doc::Document& d, doc::NodeId id);
// Makes `ids` the whole selection.
void select_only(OpenDocument& rec, std::vector<doc::NodeId> ids);

// A deep copy whose nodes take fresh ids from the document.
Result<std::shared_ptr<doc::Node>> clone_fresh(doc::Document& d, const doc::Node& n);

// The N of the next new "Layer N": one more than the highest N a layer or sublayer is named with.
long long next_layer_number(const doc::Document& d);
// A new empty layer "Layer N" with a fresh id; its colour goes round the presets with N.
Result<std::shared_ptr<doc::Node>> new_layer(doc::Document& d, long long number);

// Puts `kids` in place of the child list of `parent` (the top-level list when absent).
Status set_children(doc::Document& d, std::optional<doc::NodeId> parent, std::vector<doc::NodePtr> kids);
std::vector<doc::NodePtr> children_of(const doc::Document& d, std::optional<doc::NodeId> parent);

}  // namespace pellix::engine
