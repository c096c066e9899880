#pragma once
// What the select command files share: putting a new selection in place with its key object
// settled, and the rule-based selections that Reselect repeats.
#include <vector>

#include "engine/executor.h"

namespace pellix::engine {

// Puts `sel` in place after dropping what it no longer supports: direct picks of paths that left
// the object list, a key object that is not selected or is selected alone with what it holds and
// no ruler guide, and a key guide that is not selected or has no object selected with it.
void put_selection(Context& ctx, Selection sel);

// {count, ids}: the selected objects.
Json selection_report(const Selection& sel);

// Remembers the running command and its parameters for select.reselect to repeat.
void remember_rule(Context& ctx, const Json& params);

// The selection becomes exactly `objects` (ruler guides deselected), and the command is
// remembered for select.reselect. → {count}
Json select_by_rule(Context& ctx, const Json& params, std::vector<doc::NodeId> objects);

// The node ids a parameter names, repeats dropped (the executor has checked that they exist).
std::vector<doc::NodeId> distinct_ids(const Json& list);


}  // namespace pellix::engine
