// The transparency family: object opacity, blending, isolation and knockout.
#include <optional>
#include <string>
#include <vector>

#include "engine/cmd/appearance_edit.h"
#include "engine/handlers.h"
#include "engine/params.h"

namespace pellix::engine {
namespace {

Result<Json> transparency_set(Context& ctx, const Json& j) {
  Params p(ctx, j);
  std::optional<double> opacity;
  // Opacity is given in percent, 0 to 100; below it is stored as a fraction, so 50 becomes 0.5f.
  if (p.has("opacity")) opacity = p.number_in("opacity", 100, 0, 100);
  std::optional<doc::BlendMode> blend;
  if (p.has("blend")) {
    // The blend names are copied into a vector because choice takes its options in that form.
    std::vector<std::string> names(doc::kBlendModeNames.begin(), doc::kBlendModeNames.end());
    blend = doc::blend_from_name(p.choice("blend", names, "Normal"));
  }
  std::optional<bool> isolate, knockout_shape;
  // Each setting is read only when present; an absent one leaves that field of every selected node
  // as it was.
  if (p.has("isolate")) isolate = p.flag("isolate", false);
  if (p.has("knockoutShape")) knockout_shape = p.flag("knockoutShape", false);
  std::optional<doc::Knockout> knockout;
  if (p.has("knockout")) {
    const std::string k = p.choice("knockout", {"on", "off", "neutral"}, "neutral");
    knockout = k == "on" ? doc::Knockout::On : k == "off" ? doc::Knockout::Off : doc::Knockout::Neutral;
  }
  // All parameters are validated before any node is edited, so one bad value changes nothing.
  if (p.error()) return *p.error();
  return edit_selected(ctx, [&](doc::Node& n) {
    if (opacity) n.opacity = static_cast<float>(*opacity / 100.0);
    if (blend) n.blend = *blend;
    if (isolate) n.isolate = *isolate;
    if (knockout) n.knockout = *knockout;
    if (knockout_shape) n.knockout_shape = *knockout_shape;
  });
}

}  // namespace

void register_transparency_commands() {
  register_command("transparency.set", {transparency_set});
}

}  // namespace pellix::engine
