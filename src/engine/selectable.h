#pragma once
// Which objects can be selected: the rule every command that selects by a rule follows (Select
// All, Inverse, Same, Object, by Color, recalling a saved selection), and the walks built on it.
#include <functional>
#include <optional>
#include <vector>

#include "doc/document.h"
#include "engine/session.h"

namespace pellix::engine {

// Where selection may reach: while isolation mode is on, only inside the isolated group or layer,
// or to the isolated object itself when it holds nothing (a path, an image …).
struct SelectScope {
  std::optional<doc::NodeId> isolated;
};

// The scope of a document now: the isolated object while isolation mode is on and that object
// still exists (an undo may have taken it away: then nothing is isolated). Every rule and walk
// below keeps inside it.
SelectScope select_scope(const OpenDocument& rec);

// What a node asks of itself for it and its contents to be selectable: shown, unlocked and not a
// template layer.
bool open_for_selection(const doc::Node& n);

// Whether `id` can be selected: it and every object and layer around it shown and unlocked, none
// of them a template layer, and, while isolating, inside the isolated object (or that object
// itself when it holds nothing).
bool is_selectable(const doc::Document& d, doc::NodeId id, const SelectScope& scope);

// What Select All takes: the selectable art held directly by layers and sublayers (or by the
// isolated object), bottom to top; groups are taken whole.
std::vector<doc::NodeId> selectable_objects(const doc::Document& d, const SelectScope& scope);

// The objects the rule-based selections compare, bottom to top: every selectable object except
// layers and groups, which are looked into instead. A compound path is compared whole and its
// members are not visited apart (unless the compound path itself is isolated); the other
// containers (blends, envelopes, repeats …) are compared whole too.
void visit_candidates(const doc::Document& d, const SelectScope& scope, const std::function<void(const doc::Node&)>& fn);

// The object a rule compares in place of `id`: the compound path `id` is a member of (unless
// that compound path is isolated), else `id` itself.
doc::NodeId compared_object(const doc::Document& d, doc::NodeId id, const SelectScope& scope);

// What Select All would take that is not selected and holds no selected object; inside an object
// that holds a selected one, its other members one by one (Inverse; hiding or locking the
// unselected art).
std::vector<doc::NodeId> unselected_objects(const doc::Document& d, const SelectScope& scope,
                                            const std::vector<doc::NodeId>& selected);

}  // namespace pellix::engine
