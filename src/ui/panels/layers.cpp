// The Layers panel: the layers top first, their contents one level down, eye and lock per row,
// renaming by double-click.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

void layer_row(AppState& st, engine::OpenDocument& d, const doc::Node& n, int depth, doc::NodeId current) {
  ImGui::PushID(static_cast<int>(n.id));
  const std::string key = std::to_string(n.id);
  const bool layer = n.type == doc::NodeType::Layer;
  bool visible = n.visible, locked = n.locked;
  if (ImGui::Checkbox("##visible", &visible))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"visible", visible}});
  record(st, "layer:" + key + ":visible");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.visible ? "Hide" : "Show");
  ImGui::SameLine();
  if (ImGui::Checkbox("##locked", &locked))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"locked", locked}});
  record(st, "layer:" + key + ":lock");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.locked ? "Unlock" : "Lock");
  ImGui::SameLine();
  ImGui::Indent(static_cast<float>(depth * 14));
  const std::string name = n.name ? *n.name : "<" + doc::kind_label(n) + ">";
  if (st.renaming == n.id && st.rename_doc == d.uid) {
    ImGui::SetNextItemWidth(-1);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", st.rename_text.c_str());
    ImGui::SetKeyboardFocusHere();
    const bool done = ImGui::InputText("##rename", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    st.rename_text = buf;
    record(st, "layer:" + key + ":name");
    if (done) {
      later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"name", st.rename_text}});
      st.renaming.reset();
    } else if (ImGui::IsKeyPressed(keys::Escape)) {
      st.renaming.reset();
    }
  } else {
    const auto& sel = d.selection->objects;
    const bool selected = layer ? n.id == current : std::find(sel.begin(), sel.end(), n.id) != sel.end();
    if (ImGui::Selectable(name.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      if (ImGui::IsMouseDoubleClicked(0)) {
        st.renaming = n.id;
        st.rename_doc = d.uid;
        st.rename_text = name;
      } else if (layer) {
        later(st, "layer.setCurrent", Json{{"id", n.id}});
      } else {
        later(st, "select.set", Json{{"ids", {n.id}}});
      }
    }
    record(st, "layer:" + key + ":name");
  }
  ImGui::Unindent(static_cast<float>(depth * 14));
  ImGui::PopID();
  // What the row holds, top first; layers show their contents, deeper containers stay closed.
  if (doc::is_container(n.type) && depth < 1)
    for (std::size_t i = n.children.size(); i-- > 0;) layer_row(st, d, *n.children[i], depth + 1, current);
}

}  // namespace

void layers_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  const doc::NodeId current = engine::current_layer(*d);
  const float footer = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##rows", ImVec2(0, -footer));
  for (std::size_t i = d->doc->layers.size(); i-- > 0;) layer_row(st, *d, *d->doc->layers[i], 0, current);
  ImGui::EndChild();
  if (ImGui::SmallButton("New Layer")) later(st, "layer.new");
  record(st, "layers:new");
  ImGui::SameLine();
  if (ImGui::SmallButton("Delete Layer")) later(st, "layer.delete");
  record(st, "layers:delete");
  ImGui::SameLine();
  ImGui::TextDisabled("%zu layers", d->doc->layers.size());
}

}  // namespace pellix::ui::parts
