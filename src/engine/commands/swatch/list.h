#pragma once
// The swatch list and its colour groups as the swatch commands change them: look-ups, the checks
// with their refusal texts, unique names, and the edits that keep links and groups in step.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/result.h"

namespace pellix::engine {

using Swatches = std::vector<doc::Swatch>;
using Groups = std::vector<doc::SwatchGroup>;

inline constexpr std::size_t kBuiltIn = 2;  // None and [Registration] lead the list
inline bool builtin_swatch(std::string_view name) {
  return name == doc::kNoneSwatch || name == doc::kRegistrationSwatch;
}

std::string in_quotes(std::string_view s);
Error no_swatch(std::string_view name);
Error no_group(std::string_view name);

// The index of a swatch in the list; -1 when there is none of that name.
std::ptrdiff_t position(const Swatches& list, std::string_view name);
doc::SwatchGroup* find_group(Groups& groups, std::string_view name);
// The group a swatch belongs to (one at most), or null.
const doc::SwatchGroup* group_of(const Groups& groups, std::string_view swatch);
void leave_groups(Groups& groups, const std::string& swatch);
std::string unique_swatch_name(const Swatches& list, std::string_view name);
std::string unique_group_name(const Groups& groups, std::string_view name);

// Every name must be a swatch the user may change in the way `verb` says ("deleted"): None and
// [Registration] never are.
std::optional<Error> check_names(const doc::Document& d, const std::vector<std::string>& names, std::string_view verb);
// Refuses a gradient or pattern swatch where `what` ("colour groups hold colours only") needs a colour.
std::optional<Error> check_colour(const doc::Swatch& s, std::string_view what);

// The global colour swatch a solid paint is linked to below 100 %, if any: such a tint becomes a
// tint swatch of that base rather than a colour of its own.
const doc::Swatch* tinted_base(const doc::Document& d, const doc::Paint& p);

// The swatch standing for each colour `art` uses, in the order met, each once: a link to a global
// colour at 100 % gives that swatch, below it the base's tint swatch; an unlinked colour gives a
// colour swatch of exactly that colour. What is missing is added to the list (unlinked colours as
// `global` swatches named after their values), and `added` names it.
std::vector<std::string> swatches_for_art(doc::Document& d, const std::vector<doc::NodePtr>& art, bool global,
                                          std::vector<std::string>& added);

// Removes swatches from the list and the colour groups; what was linked to them keeps its colour.
void remove_swatches(doc::Document& d, const std::vector<std::string>& names);
// Renames a swatch, its links and its group membership.
void rename_swatch(doc::Document& d, const std::string& from, const std::string& to);
// Tint swatches carry their base's spot flag.
void sync_tints(doc::Document& d, const doc::Swatch& base);

}  // namespace pellix::engine
