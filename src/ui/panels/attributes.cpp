// The Attributes panel: the print and web attributes of the selection (overprinting of its fills
// and strokes, the centre point, the direction and fill rule of its paths, the image map, the URL
// and the note). Each control runs the command that sets its attribute; a control whose command
// isn't built yet is shown disabled and says so.
#include <imgui_internal.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

// A text field's own copy of its text while it has the keyboard.
struct TextEdit {
  std::array<char, 4096> text{};
  bool active = false;
};

struct AttributesState {
  std::weak_ptr<const doc::Document> doc;
  std::weak_ptr<const engine::Selection> sel;
  bool info_built = false;
  // What the selected objects have; none where they differ.
  std::optional<bool> overprint_fill, overprint_stroke;
  std::optional<std::string> fill_rule;
  Json info;  // attributes.info's report; null while it can't be read
  TextEdit url, note;
};

bool built(const char* command) { return engine::registration(command) != nullptr; }

// Says why the last control is disabled when its command isn't built yet.
void explain(const char* command) {
  if (built(command) || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  const engine::CommandRecord* cmd = engine::Catalogue::get().find(command);
  ImGui::SetTooltip("%s isn't built yet", cmd ? cmd->title.c_str() : command);
}

// Keeps `v` while every value given agrees, and clears it at the first that differs.
template <class T>
void agree(std::optional<T>& v, bool& first, const T& x) {
  if (first)
    v = x;
  else if (v && *v != x)
    v.reset();
  first = false;
}

void refresh(AppState& st, AttributesState& s, const engine::OpenDocument& d) {
  const bool info_built = built("attributes.info");
  if (s.doc.lock() == d.doc && s.sel.lock() == d.selection && s.info_built == info_built) return;
  s.doc = d.doc;
  s.sel = d.selection;
  s.info_built = info_built;
  s.overprint_fill = s.overprint_stroke = std::nullopt;
  s.fill_rule = std::nullopt;
  bool first_fill = true, first_stroke = true, first_rule = true;
  for (doc::NodeId id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    if (n->appearance) {
      if (const auto* f = n->appearance->top_fill()) agree(s.overprint_fill, first_fill, f->overprint);
      if (const auto* k = n->appearance->top_stroke()) agree(s.overprint_stroke, first_stroke, k->overprint);
    }
    if (n->type == doc::NodeType::Path || n->type == doc::NodeType::Compound) {
      // A path that names no rule fills by the non-zero rule, as the renderer paints it.
      const Json* rule = n->ext_field("fill_rule");
      agree(s.fill_rule, first_rule, rule && rule->is_string() ? rule->get<std::string>() : std::string("nonZero"));
    }
  }
  // With nothing to report a box stays clear rather than mixed.
  if (first_fill) s.overprint_fill = false;
  if (first_stroke) s.overprint_stroke = false;
  s.info = nullptr;
  if (info_built)
    if (auto r = st.run("attributes.info", Json::object())) s.info = *r;
}

// A checkbox for a Bool parameter; a value the objects don't share shows as mixed.
void flag_row(AppState& st, const char* label, const char* command, const char* name, std::optional<bool> shown,
              const std::string& region) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  if (!spec) return;
  ImGui::BeginDisabled(!built(command));
  Json value = shown.value_or(false);
  ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, !shown.has_value());
  const bool drawn = param_field(st, *spec, label, region, value);
  ImGui::PopItemFlag();
  if (drawn && value != Json(shown.value_or(false))) later(st, command, Json{{name, value}});
  ImGui::EndDisabled();
  explain(command);
}

// A choice among an Enum parameter's values; blank while the objects differ.
void choice_row(AppState& st, const char* label, const char* command, const char* name, const std::string& shown,
                const std::string& region) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  if (!spec) return;
  ImGui::BeginDisabled(!built(command));
  ImGui::SetNextItemWidth(130);
  Json value = shown;
  if (param_field(st, *spec, label, region, value) && value != Json(shown)) later(st, command, Json{{name, value}});
  ImGui::EndDisabled();
  explain(command);
}

// A text of attributes.set, sent when its field lets go of the keyboard.
void text_row(AppState& st, TextEdit& e, const char* label, const char* name, const Json& shown,
              const std::string& region, bool multiline) {
  const std::string current = shown.is_string() ? shown.get<std::string>() : std::string();
  if (!e.active) std::snprintf(e.text.data(), e.text.size(), "%s", current.c_str());
  ImGui::BeginDisabled(!built("attributes.set"));
  ImGui::TextUnformatted(label);
  const std::string id = std::string("##") + name;
  if (multiline)
    ImGui::InputTextMultiline(id.c_str(), e.text.data(), e.text.size(), ImVec2(-1, ImGui::GetTextLineHeight() * 4));
  else {
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText(id.c_str(), e.text.data(), e.text.size());
  }
  record(st, region);
  e.active = ImGui::IsItemActive();
  if (ImGui::IsItemDeactivatedAfterEdit() && current != e.text.data())
    later(st, "attributes.set", Json{{name, std::string(e.text.data())}});
  ImGui::EndDisabled();
  explain("attributes.set");
}

}  // namespace

void attributes_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  if (d->selection->objects.empty()) {
    ImGui::TextDisabled("Nothing selected");
    return;
  }
  auto& s = panel_state<AttributesState>(st, "attributes");
  refresh(st, s, *d);
  const Json none;
  auto info = [&](const char* key) -> const Json& {
    return s.info.is_object() && s.info.contains(key) ? s.info[key] : none;
  };

  flag_row(st, "Overprint Fill", "object.setOverprint", "fill", s.overprint_fill, "attributes:overprintFill");
  ImGui::SameLine(150);
  flag_row(st, "Overprint Stroke", "object.setOverprint", "stroke", s.overprint_stroke, "attributes:overprintStroke");
  const Json& center = info("showCenter");
  flag_row(st, "Show Center", "attributes.set", "showCenter",
           center.is_boolean() ? std::optional<bool>(center.get<bool>()) : std::nullopt, "attributes:showCenter");
  ImGui::Separator();

  // Off runs every subpath clockwise on screen, On counter-clockwise.
  ImGui::TextUnformatted("Reverse Path Direction");
  ImGui::BeginDisabled(!built("path.reverse"));
  for (const bool reversed : {false, true}) {
    ImGui::SameLine();
    if (ImGui::SmallButton(reversed ? "On" : "Off")) later(st, "path.reverse", Json{{"reversed", reversed}});
    record(st, reversed ? "attributes:reverseOn" : "attributes:reverseOff");
    if (built("path.reverse") && ImGui::IsItemHovered())
      ImGui::SetTooltip(reversed ? "Counter-clockwise" : "Clockwise");
    explain("path.reverse");
  }
  ImGui::EndDisabled();
  choice_row(st, "Fill Rule", "path.setFillRule", "rule", s.fill_rule.value_or(""), "attributes:fillRule");
  ImGui::Separator();

  const Json& map = info("imageMap");
  choice_row(st, "Image Map", "attributes.set", "imageMap", map.is_string() ? map.get<std::string>() : "",
             "attributes:imageMap");
  text_row(st, s.url, "URL", "url", info("url"), "attributes:url", false);
  text_row(st, s.note, "Note", "note", info("note"), "attributes:note", true);
}

}  // namespace pellix::ui::parts
