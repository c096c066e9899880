/*
 * Turns the stroke parameters of a command into a StrokeEdit that holds only the keys the caller
 * gave, which StrokeEdit::apply then writes onto a stroke layer, leaving everything else as it
 * was. Width profiles come from a fixed built-in list followed by the session's named profiles,
 * and the name "uniform" always means no profile at all. Parse errors are recorded on the shared
 * Params, and once one is set the later keys are skipped, so the first bad key is the one
 * reported.
 */
#include "engine/commands/stroke/fields.h"

#include <algorithm>
#include <cmath>

namespace pellix::engine {
namespace {

using doc::WidthPoint;
using doc::WidthProfile;

// Widths are relative to the stroke's own: 1 is half the weight on that side.
const std::vector<std::pair<std::string_view, std::vector<WidthPoint>>>& builtin_profiles() {
  // Built once on first use. Each entry is (t, left, right, flag), and "uniform" must stay first
  // because profile_or_uniform takes the front entry.
  static const std::vector<std::pair<std::string_view, std::vector<WidthPoint>>> list = {
      {"uniform", {{0, 1, 1, {}}, {1, 1, 1, {}}}},
      {"lens", {{0, 0, 0, {}}, {0.5, 1, 1, {}}, {1, 0, 0, {}}}},
      {"taperStart", {{0, 0, 0, {}}, {1, 1, 1, {}}}},
      {"taperEnd", {{0, 1, 1, {}}, {1, 0, 0, {}}}},
      {"pinch", {{0, 1, 1, {}}, {0.5, 0.2, 0.2, {}}, {1, 1, 1, {}}}},
      {"teardrop", {{0, 0, 0, {}}, {0.25, 1, 1, {}}, {1, 0, 0, {}}}},
      {"wave", {{0, 0.5, 0.5, {}}, {0.25, 1, 1, {}}, {0.5, 0.5, 0.5, {}}, {0.75, 1, 1, {}}, {1, 0.5, 0.5, {}}}},
  };
  return list;
}

std::string arrowhead_list() {
  std::string all;
  // Joins the arrowhead names with ", ", with no separator before the first one.
  for (std::string_view n : doc::kArrowheadNames) all += std::string(all.empty() ? "" : ", ") + std::string(n);
  return all;
}

// The outer optional is empty on error. "none" gives a present but empty arrowhead, and any other
// name gives the arrowhead at that name's index in kArrowheadNames.
std::optional<std::optional<doc::Arrowhead>> read_arrow(Params& p, const char* key) {
  const std::string name = p.text(key);
  if (p.error()) return std::nullopt;
  if (name == "none") return std::make_optional(std::optional<doc::Arrowhead>());
  for (std::size_t i = 0; i < doc::kArrowheadNames.size(); ++i)
    if (doc::kArrowheadNames[i] == name) return std::make_optional(std::make_optional(static_cast<doc::Arrowhead>(i)));
  p.set("`" + std::string(key) + "` must be none or an arrowhead name: " + arrowhead_list());
  return std::nullopt;
}

std::vector<double> read_dash(Params& p) {
  std::vector<double> out;
  // This is reached only after `dash` was found present. Reading stops at the first entry that is
  // not finite and at least 0, so [4, -1] is refused.
  const Json* v = p.get("dash");
  bool good = v->is_array();
  for (std::size_t i = 0; good && i < v->size(); ++i) {
    const Json& e = (*v)[i];
    good = e.is_number() && std::isfinite(e.get<double>()) && e.get<double>() >= 0;
    if (good) out.push_back(e.get<double>());
  }
  if (!good) p.set("`dash` must be a list of dash and gap lengths of 0 pt or more");
  else if (!out.empty() && std::all_of(out.begin(), out.end(), [](double d) { return d == 0; }))
    p.set("`dash` needs a length above 0 ([] for no dashes)");
  return out;
}

std::array<double, 2> read_arrow_scale(Params& p) {
  const Json* v = p.get("arrowScale");
  const bool good = v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number() &&
                    (*v)[0].get<double>() >= 1 && (*v)[0].get<double>() <= 1000 &&
                    (*v)[1].get<double>() >= 1 && (*v)[1].get<double>() <= 1000;
  if (!good) {
    p.set("`arrowScale` must be [start %, end %], each from 1 to 1000");
    // On error the result is 100% at both ends, with the error set.
    return {100, 100};
  }
  return {(*v)[0].get<double>(), (*v)[1].get<double>()};
}

}  // namespace

void StrokeEdit::apply(doc::StrokeLayer& s) const {
  // Only the fields present in the edit change the layer.
  if (width) s.width = *width;
  if (cap) s.cap = *cap;
  if (join) s.join = *join;
  if (miter_limit) s.miter_limit = *miter_limit;
  if (align) s.align = *align;
  if (dash) {
    // An empty pattern removes the dash, together with its offset and corner setting.
    if (dash->empty()) s.dash.reset();
    else {
      if (!s.dash) s.dash.emplace();
      s.dash->pattern = *dash;
    }
  }
  // The offset and corner fitting belong to a dash pattern; a solid stroke does not keep them.
  if (s.dash && dash_offset) s.dash->offset = *dash_offset;
  if (s.dash && align_dashes) s.dash->align_corners = *align_dashes;
  if (start_arrow) s.start_arrow = *start_arrow;
  if (end_arrow) s.end_arrow = *end_arrow;
  if (arrow_scale) s.arrow_scale = *arrow_scale;
  if (arrow_tip) s.arrow_tip = *arrow_tip;
  // A given profile wins here, because read_stroke_edit has already flipped it if asked.
  // flipProfile on its own flips the stroke's current profile and does nothing when there is none.
  if (profile) s.profile = *profile;
  else if (flip_profile && s.profile) s.profile = flipped(*s.profile);
  if (overprint) s.overprint = *overprint;
  if (gradient_mode) s.gradient_mode = *gradient_mode;
}

Result<StrokeEdit> read_stroke_edit(Context& ctx, Params& p, unsigned keys) {
  StrokeEdit e;
  auto given = [&](const char* key) {
    // Once an error is set, no later key is read, so the first error stays; each key that is read
    // is recorded in `given`.
    if (!p.has(key) || p.error()) return false;
    e.given.emplace_back(key);
    return true;
  };
  // The `keys` bits choose which groups of keys this command accepts.
  if (keys & kStrokeBasic) {
    if (given("width")) {
      e.width = p.length("width");
      if (!p.error() && *e.width < 0) p.set("`width` must not be negative");
    }
    if (given("cap")) {
      const std::string c = p.choice("cap", {"butt", "round", "square"}, "butt");
      e.cap = c == "round" ? doc::LineCap::Round : c == "square" ? doc::LineCap::Square : doc::LineCap::Butt;
    }
    if (given("join")) {
      const std::string c = p.choice("join", {"miter", "round", "bevel"}, "miter");
      e.join = c == "round" ? doc::LineJoin::Round : c == "bevel" ? doc::LineJoin::Bevel : doc::LineJoin::Miter;
    }
    if (given("miterLimit")) e.miter_limit = p.number_in("miterLimit", 10, 1, 500);
    if (given("align")) {
      const std::string c = p.choice("align", {"center", "inside", "outside"}, "center");
      e.align = c == "inside" ? doc::StrokeAlign::Inside
                : c == "outside" ? doc::StrokeAlign::Outside
                                 : doc::StrokeAlign::Center;
    }
  }
  if (keys & kStrokeAdvanced) {
    if (given("dash")) e.dash = read_dash(p);
    if (given("dashOffset")) e.dash_offset = p.length("dashOffset");
    if (given("alignDashes")) e.align_dashes = p.flag("alignDashes", false);
    if (given("startArrow")) e.start_arrow = read_arrow(p, "startArrow");
    if (given("endArrow")) e.end_arrow = read_arrow(p, "endArrow");
    if (given("arrowScale")) e.arrow_scale = read_arrow_scale(p);
    if (given("arrowAlign")) e.arrow_tip = p.choice("arrowAlign", {"extend", "tip"}, "extend") == "tip";
    // flipProfile is read before `profile` so that a profile given in the same call can be flipped
    // right away.
    if (given("flipProfile")) e.flip_profile = p.flag("flipProfile", false);
    if (given("profile")) {
      const std::string name = p.text("profile");
      auto profile = profile_named(ctx.session, name);
      // Unknown names are refused; "uniform" gives an empty profile, which stays empty even when
      // flipped.
      if (!p.error() && !profile)
        p.set("`profile` \"" + name + "\" is not a width profile (see stroke.widthProfile.list)");
      else if (profile)
        e.profile = std::make_optional(*profile && e.flip_profile ? flipped(**profile) : *profile);
    }
    if (given("overprint")) e.overprint = p.flag("overprint", false);
    if (given("gradientMode")) {
      const std::string c = p.choice("gradientMode", {"within", "along", "across"}, "within");
      e.gradient_mode = c == "along" ? doc::StrokeGradientMode::Along
                        : c == "across" ? doc::StrokeGradientMode::Across
                                        : doc::StrokeGradientMode::Within;
    }
  }
  if (p.error()) return *p.error();
  return e;
}

std::vector<NamedProfile> width_profiles(const Session& s) {
  std::vector<NamedProfile> out;
  // Built-in profiles come first, so a session profile with a built-in name is never found by
  // profile_named.
  for (const auto& [name, points] : builtin_profiles()) out.push_back({std::string(name), {points, nullptr}, true});
  for (const auto& [name, profile] : s.paint.width_profiles) out.push_back({name, profile, false});
  return out;
}

bool is_builtin_profile(std::string_view name) {
  const auto& list = builtin_profiles();
  return std::any_of(list.begin(), list.end(), [&](const auto& b) { return b.first == name; });
}

std::optional<std::optional<WidthProfile>> profile_named(const Session& s, std::string_view name) {
  // "uniform" always means no profile, whatever the list holds.
  if (name == "uniform") return std::make_optional(std::optional<WidthProfile>());
  for (NamedProfile& n : width_profiles(s))
    if (n.name == name) return std::make_optional(std::make_optional(std::move(n.profile)));
  return std::nullopt;
}

WidthProfile flipped(const WidthProfile& p) {
  WidthProfile out = p;
  // Reversing keeps the points in rising t, and t is mirrored: a point at 0.25 moves to 0.75. Left
  // and right are not swapped.
  std::reverse(out.points.begin(), out.points.end());
  for (WidthPoint& w : out.points) w.t = 1 - w.t;
  return out;
}

WidthProfile profile_or_uniform(const doc::StrokeLayer& s) {
  if (s.profile) return *s.profile;
  // A stroke with no profile reports the built-in uniform points.
  return {builtin_profiles().front().second, nullptr};
}

Json profile_points(const WidthProfile& p) {
  Json out = Json::array();
  for (const WidthPoint& w : p.points) {
    Json row = Json::array({w.t, w.left, w.right});
    // Each row is [t, left, right], with the flag added only when it is not null.
    if (!w.flag.is_null()) row.push_back(w.flag);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace pellix::engine
