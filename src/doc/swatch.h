#pragma once
// Swatches (`Swatch`), colour groups (`SwatchGroup`), tints of linked colours and the colour a
// linked paint draws with.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/color.h"
#include "doc/json.h"
#include "doc/paint.h"
#include "doc/result.h"

namespace pellix::doc {

struct Swatch {
  std::string name;
  Paint paint;
  bool global = false;  // applied colours stay linked and follow edits
  bool spot = false;    // a spot colour; always global
  Json rest;
  friend bool operator==(const Swatch&, const Swatch&) = default;
};

struct SwatchGroup {
  std::string name;
  std::vector<std::string> swatches;  // member names, in order
  Json rest;
  friend bool operator==(const SwatchGroup&, const SwatchGroup&) = default;
};

inline constexpr std::string_view kNoneSwatch = "None";
// Prints on every plate; can't be edited, moved or deleted.
inline constexpr std::string_view kRegistrationSwatch = "[Registration]";

// The list every swatch list starts with: None, then [Registration].
std::vector<Swatch> builtin_swatches();

Json swatch_to_json(const Swatch& s);
Result<Swatch> swatch_from_json(const Json& j, const std::string& path);
Json swatch_group_to_json(const SwatchGroup& g);
Result<SwatchGroup> swatch_group_from_json(const Json& j, const std::string& path);

// The document's `swatches`: names must be unique; None and [Registration] are put first (added
// when missing).
Json swatches_to_json(const std::vector<Swatch>& list);
Result<std::vector<Swatch>> swatches_from_json(const Json& j);
// The document's `swatch_groups`: names must be unique.
Json swatch_groups_to_json(const std::vector<SwatchGroup>& list);
Result<std::vector<SwatchGroup>> swatch_groups_from_json(const Json& j);

const Swatch* find_swatch(const std::vector<Swatch>& list, std::string_view name);

// "Name 40%": the name of the swatch of a global or spot colour at a tint below 100 %.
std::string tint_swatch_name(std::string_view base, double percent);
// That tint swatch, linked to `base` (a global or spot colour swatch).
Swatch tint_swatch(const Swatch& base, double percent);

// The colour a solid paint or a gradient stop draws with: the linked swatch's current colour at
// the tint when the link resolves to a colour swatch, else its own colour.
Color resolve_color(const Color& own, const std::optional<std::string>& swatch, const std::optional<double>& tint,
                    const std::vector<Swatch>& list);

}  // namespace pellix::doc
