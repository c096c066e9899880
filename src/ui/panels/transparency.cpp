// The Transparency panel: the selected objects' blending mode, opacity, isolation and knockout
// (transparency.set), and the opacity mask of the first selected object (the transparency.*Mask*
// commands). Values the objects don't share show blank or with the mixed mark.
#include <algorithm>
#include <optional>
#include <string>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

struct TransparencyView {
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::size_t count = 0;
  Json info = Json::object();  // transparency.info: a value is null where the objects differ
  Json mask;  // transparency.opacityMaskInfo's `mask`: null when the object has none
};

struct TransparencyPanel {
  TransparencyView view;
  LiveEdit live;
};

bool built(const char* command) { return engine::registration(command) != nullptr; }

const TransparencyView& view_of(TransparencyPanel& p, AppState& st, const engine::OpenDocument& d) {
  TransparencyView& v = p.view;
  if (v.doc == d.doc.get() && v.sel == d.selection.get()) return v;
  v = TransparencyView{d.doc.get(), d.selection.get(), d.selection->objects.size()};
  if (v.count == 0) return v;
  if (built("transparency.info"))
    if (auto r = st.run("transparency.info", Json::object())) v.info = *r;
  if (built("transparency.opacityMaskInfo"))
    if (auto r = st.run("transparency.opacityMaskInfo", Json::object())) v.mask = (*r)["mask"];
  return v;
}

// A checkbox for a value that may be unknown (null: the objects differ), drawn with the mixed
// mark then; the new state when clicked.
std::optional<bool> checkbox(AppState& st, const char* label, const std::string& region, const Json& value) {
  // CheckboxFlags draws a partly set mask as the mixed mark.
  unsigned flags = value.is_boolean() ? (value.get<bool>() ? 3u : 0u) : 1u;
  const bool clicked = ImGui::CheckboxFlags(label, &flags, 3u);
  record(st, region);
  if (!clicked) return std::nullopt;
  return (flags & 3u) == 3u;
}

void tooltip_when_disabled(bool disabled, const char* text) {
  if (disabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void mask_controls(AppState& st, const TransparencyView& v) {
  const Json& m = v.mask;
  const bool has = m.is_object();
  if (!has) ImGui::TextUnformatted("No opacity mask");
  else ImGui::Text("Opacity mask%s", m.value("disabled", false) ? " (disabled)" : "");

  const bool can_make = built("transparency.makeOpacityMask") && v.count >= 2;
  ImGui::BeginDisabled(!can_make);
  if (ImGui::Button("Make Mask")) later(st, "transparency.makeOpacityMask");
  record(st, "transparency:makeMask");
  ImGui::EndDisabled();
  tooltip_when_disabled(!can_make, built("transparency.makeOpacityMask")
                                       ? "Select the objects to mask and, on top of them, the mask art"
                                       : "Opacity masks aren't available yet.");
  ImGui::SameLine();
  const bool can_release = has && built("transparency.releaseOpacityMask");
  ImGui::BeginDisabled(!can_release);
  if (ImGui::Button("Release")) later(st, "transparency.releaseOpacityMask");
  record(st, "transparency:releaseMask");
  ImGui::EndDisabled();
  tooltip_when_disabled(!can_release, built("transparency.releaseOpacityMask") ? "The object has no opacity mask"
                                                                                : "Opacity masks aren't available yet.");

  // Without a mask, Clip and Invert are what new masks get.
  struct Option {
    const char* label;
    const char* key;
    const char* preference;
    const char* toggle;
  };
  const Option options[] = {{"Clip", "clip", "newMasksClipping", "transparency.toggleNewMasksClipping"},
                            {"Invert Mask", "invert", "newMasksInverted", "transparency.toggleNewMasksInverted"}};
  for (const Option& o : options) {
    const char* command = has ? "transparency.setOpacityMask" : o.toggle;
    ImGui::BeginDisabled(!built(command));
    const Json value = has ? Json(m.value(o.key, false)) : Json(st.session.preferences.flag(o.preference));
    if (auto on = checkbox(st, o.label, std::string("transparency:") + o.key, value))
      later(st, command, has ? Json{{o.key, *on}} : Json{{"on", *on}});
    ImGui::EndDisabled();
    if (!built(command)) tooltip_when_disabled(true, "This option isn't available yet.");
    else if (!has && ImGui::IsItemHovered()) ImGui::SetTooltip("For new opacity masks");
    ImGui::SameLine();
  }
  const bool linked = has && m.value("linked", true);
  const char* link = linked ? "transparency.unlinkOpacityMask" : "transparency.linkOpacityMask";
  ImGui::BeginDisabled(!has || !built(link));
  if (checkbox(st, "Link", "transparency:link", Json(linked))) later(st, link);
  ImGui::EndDisabled();
  tooltip_when_disabled(!has || !built(link), has ? "Linking masks isn't available yet." : "The object has no opacity mask");
  if (has && built(link) && ImGui::IsItemHovered())
    ImGui::SetTooltip(linked ? "The mask moves with the object" : "The mask stays where it is when the object moves");
}

}  // namespace

void transparency_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  TransparencyPanel& p = panel_state<TransparencyPanel>(st, "transparency");
  const TransparencyView& v = view_of(p, st, *d);
  if (v.count == 0) {
    ImGui::TextDisabled("Select objects to set their transparency.");
    return;
  }
  const bool can_set = built("transparency.set");
  ImGui::BeginDisabled(!can_set);

  if (const engine::ParamSpec* blend_spec = engine::param_spec("transparency.set", "blend")) {
    const Json before = v.info.value("blend", Json(""));
    Json blend = before.is_null() ? Json("") : before;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    param_field(st, *blend_spec, "##blend", "transparency:blend", blend);
    if (blend != before && blend.is_string() && !blend.get<std::string>().empty())
      later(st, "transparency.set", Json{{"blend", blend}});
  }

  // A slider needs both ends: a percentage's when the schema leaves one open.
  const engine::ParamSpec* opacity_spec = engine::param_spec("transparency.set", "opacity");
  const Range opacities = param_range(opacity_spec, {0, 100});
  const Json shown = v.info.value("opacity", Json());
  float opacity = shown.is_number() ? shown.get<float>() : static_cast<float>(opacities.hi);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Opacity:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // Without one value to show the slider reads "mixed" (a format without a number is shown as it is).
  const bool moved = ImGui::SliderFloat("##opacity", &opacity, static_cast<float>(opacities.lo),
                                        static_cast<float>(opacities.hi),
                                        shown.is_number() ? unit_format(opacity_spec, "%.0f").c_str() : "mixed");
  record(st, "transparency:opacity");
  live_edit(st, p.live, "opacity", moved, [&] { later(st, "transparency.set", Json{{"opacity", opacity}}); });

  if (auto on = checkbox(st, "Isolate Blending", "transparency:isolate", v.info.value("isolate", Json())))
    later(st, "transparency.set", Json{{"isolate", *on}});
  // Knockout has a third state, neutral (the enclosing group decides), shown with the mixed mark.
  const Json knockout = v.info.value("knockout", Json());
  const Json knocks = knockout == "on" ? Json(true) : knockout == "off" ? Json(false) : Json();
  if (auto on = checkbox(st, "Knockout Group", "transparency:knockout", knocks))
    later(st, "transparency.set", Json{{"knockout", *on ? "on" : "off"}});
  if (ImGui::IsItemHovered() && knockout == "neutral") ImGui::SetTooltip("Neutral: as the enclosing group");
  if (auto on = checkbox(st, "Define Knockout Shape", "transparency:knockoutShape", v.info.value("knockoutShape", Json())))
    later(st, "transparency.set", Json{{"knockoutShape", *on}});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Opacity and mask define the knockout shape");
  ImGui::EndDisabled();
  tooltip_when_disabled(!can_set, "Setting transparency isn't available yet.");

  ImGui::Separator();
  mask_controls(st, v);
}

}  // namespace pellix::ui::parts
