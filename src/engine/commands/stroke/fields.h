#pragma once
// What the stroke and appearance commands share about stroke items: the stroke fields as command
// parameters, and the width profiles (built-in, and saved with the session's paint state).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/appearance.h"
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

// The stroke fields a command was given; what was not given stays as it is.
struct StrokeEdit {
  std::optional<double> width, miter_limit, dash_offset;
  std::optional<doc::LineCap> cap;
  std::optional<doc::LineJoin> join;
  std::optional<doc::StrokeAlign> align;
  std::optional<std::vector<double>> dash;  // empty: no dashes
  std::optional<bool> align_dashes, arrow_tip, overprint;
  std::optional<std::optional<doc::Arrowhead>> start_arrow, end_arrow;  // inner nullopt: none
  std::optional<std::array<double, 2>> arrow_scale;
  std::optional<std::optional<doc::WidthProfile>> profile;  // inner nullopt: uniform
  bool flip_profile = false;  // without `profile`: flip the stroke's own profile
  std::optional<doc::StrokeGradientMode> gradient_mode;
  std::vector<std::string> given;  // the parameter names that were given, in reading order

  void apply(doc::StrokeLayer& s) const;
};

// The groups of stroke parameters a command takes.
enum StrokeKeys : unsigned {
  kStrokeBasic = 1,     // width, cap, join, miterLimit, align
  kStrokeAdvanced = 2,  // dash, dashOffset, alignDashes, arrows, profile, overprint, gradientMode
};

Result<StrokeEdit> read_stroke_edit(Context& ctx, Params& p, unsigned keys);

struct NamedProfile {
  std::string name;
  doc::WidthProfile profile;
  bool built_in;
};

// The built-in profiles (uniform, lens, taperStart, taperEnd, pinch, teardrop, wave), then the
// saved ones.
std::vector<NamedProfile> width_profiles(const Session& s);
bool is_builtin_profile(std::string_view name);
// The profile a stroke holds for `name`: none for uniform; outer nullopt when no profile has the name.
std::optional<std::optional<doc::WidthProfile>> profile_named(const Session& s, std::string_view name);

// The profile a stroke holds: the same positions from the other end.
doc::WidthProfile flipped(const doc::WidthProfile& p);
// A stroke without a profile has a uniform width: two points of width 1 at its ends.
doc::WidthProfile profile_or_uniform(const doc::StrokeLayer& s);
// [[position, side 1, side 2], …] (a point's flag follows when it has one).
Json profile_points(const doc::WidthProfile& p);

}  // namespace pellix::engine
