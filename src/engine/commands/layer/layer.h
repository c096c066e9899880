#pragma once
// What the `layer` command files share: the rows a command acts on, and committing an edit.
#include <memory>
#include <optional>
#include <vector>

#include "doc/document.h"
#include "engine/executor.h"

namespace pellix::engine {

// The rows named by `ids` or `id` (the executor has checked that they exist); none when neither is given.
Result<std::optional<std::vector<NodeId>>> given_rows(Context& ctx, const Json& params);
// The given rows, else the highlighted rows, else the current layer; without repeats.
Result<std::vector<NodeId>> rows_or_default(Context& ctx, const Json& params);
// The row named by `key`, else the last highlighted row, else the current layer.
Result<NodeId> row_or_default(Context& ctx, const Json& params, const char* key);

// Puts the edited document in place; selected objects it hid or locked leave the selection.
void commit_layer_edit(Context& ctx, std::shared_ptr<doc::Document> d);


}  // namespace pellix::engine
