// The Magic Wand panel: what the wand compares (fill and stroke colour, stroke weight, opacity,
// blending mode), each on or off with how far it reaches. The settings belong to the application,
// not to a document: they are read with magicWand.options and written with magicWand.set, which
// makes no undo step.
#include <map>
#include <string>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

// One criterion: its on/off parameter of magicWand.set and the tolerance that goes with it.
struct Criterion {
  const char* label;
  const char* flag;
  const char* tolerance;  // null when the criterion has none
};
constexpr Criterion kCriteria[] = {
    {"Fill Color", "fillColor", "fillTolerance"},         {"Stroke Color", "strokeColor", "strokeTolerance"},
    {"Stroke Weight", "strokeWeight", "weightTolerance"}, {"Opacity", "opacity", "opacityTolerance"},
    {"Blending Mode", "blendingMode", nullptr},
};

struct MagicWandState {
  engine::MagicWandSettings seen;      // the settings `options` was read for
  Json options;                        // magicWand.options' report; null until read
  std::string error;                   // why it couldn't be read
  std::map<std::string, Json> typing;  // tolerances being typed, by parameter
};

}  // namespace

void magic_wand_panel(AppState& st) {
  auto& s = panel_state<MagicWandState>(st, "magicWand");
  // They change only through magicWand.set (this panel, the tool, scripts): read them again when
  // they did.
  if (s.options.is_null() || !(s.seen == st.session.magic_wand)) {
    auto r = st.run("magicWand.options", Json::object());
    s.options = r ? *r : Json::object();
    s.error = r ? std::string() : r.error().message;
    s.seen = st.session.magic_wand;
  }
  if (!s.error.empty()) {
    ImGui::TextDisabled("%s", s.error.c_str());
    return;
  }
  for (const Criterion& c : kCriteria) {
    ImGui::PushID(c.flag);
    const engine::ParamSpec* on_spec = engine::param_spec("magicWand.set", c.flag);
    const Json on_before = s.options.value(c.flag, Json());
    Json on = on_before;
    if (on_spec && param_field(st, *on_spec, c.label, std::string("magicWand:") + c.flag, on) && on != on_before)
      later(st, "magicWand.set", Json{{c.flag, on}});
    if (const engine::ParamSpec* spec = c.tolerance ? engine::param_spec("magicWand.set", c.tolerance) : nullptr) {
      ImGui::SameLine(150);
      ImGui::SetNextItemWidth(90);
      // A criterion that is off keeps its tolerance for when it is turned on again.
      ImGui::BeginDisabled(!on_before.is_boolean() || !on_before.get<bool>());
      const std::string region = std::string("magicWand:") + c.tolerance;
      const Json shown = s.options.value(c.tolerance, Json());
      auto typed = s.typing.find(c.tolerance);
      Json value = typed != s.typing.end() ? typed->second : shown;
      const Json before = value;
      if (param_field(st, *spec, "##tolerance", region, value)) {
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Tolerance");
        if (value != before) s.typing[c.tolerance] = value;
        // The tolerance is sent once the field lets go of the keyboard, not at every key.
        if (ImGui::IsItemDeactivated()) {
          if (auto it = s.typing.find(c.tolerance); it != s.typing.end()) {
            if (it->second != shown) later(st, "magicWand.set", Json{{c.tolerance, it->second}});
            s.typing.erase(it);
          }
        }
      }
      ImGui::EndDisabled();
    }
    ImGui::PopID();
  }
}

}  // namespace pellix::ui::parts
