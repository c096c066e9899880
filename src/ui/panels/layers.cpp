// The Layers panel: the layers top first, their contents one level down, eye and lock per row,
// renaming by double-click.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

// One row: a visibility box, a lock box, then the name, or an edit field while this node is being
// renamed. Layers send layer.setProps and other nodes send object.setProps.
void layer_row(AppState& st, engine::OpenDocument& d, const doc::Node& n, int depth, doc::NodeId current) {
  ImGui::PushID(static_cast<int>(n.id));
  const std::string key = std::to_string(n.id);
  const bool layer = n.type == doc::NodeType::Layer;
  bool visible = n.visible, locked = n.locked;
  // The checkbox edits a local copy. The node itself changes only through the queued command,
  // which carries the new value.
  if (ImGui::Checkbox("##visible", &visible))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"visible", visible}});
  record(st, "layer:" + key + ":visible");
  // The tooltip names the action a click would take, read from the node's current state.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.visible ? "Hide" : "Show");
  ImGui::SameLine();
  if (ImGui::Checkbox("##locked", &locked))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"locked", locked}});
  record(st, "layer:" + key + ":lock");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.locked ? "Unlock" : "Lock");
  // The name starts after the eye and the lock, further in for each level.
  ImGui::SameLine();
  // Depth 1 indents the name a further 14 points.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(depth * 14));
  // Unnamed nodes show their kind label in angle brackets.
  const std::string name = n.name ? *n.name : "<" + doc::kind_label(n) + ">";
  // The rename also records the document's uid, so the same id in another document opens no field.
  if (st.renaming == n.id && st.rename_doc == d.uid) {
    ImGui::SetNextItemWidth(-1);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", st.rename_text.c_str());
    ImGui::SetKeyboardFocusHere();
    const bool done = ImGui::InputText("##rename", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    st.rename_text = buf;
    record(st, "layer:" + key + ":name");
    if (done) {
      // Enter sends the typed name as it is, even when empty or unchanged.
      later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"name", st.rename_text}});
      st.renaming.reset();
    } else if (ImGui::IsKeyPressed(keys::Escape)) {
      st.renaming.reset();
    }
  } else {
    const auto& sel = d.selection->objects;
    // A layer row is highlighted when it is the current layer, and any other row when its id is in
    // the selection.
    const bool selected = layer ? n.id == current : std::find(sel.begin(), sel.end(), n.id) != sel.end();
    if (ImGui::Selectable(name.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      // The double-click's first click has already taken the single-click branch, so the layer
      // becomes current or the object selected before the rename field opens.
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
  ImGui::PopID();
}

// The rows: each layer top first, then its contents one level down (deeper containers stay closed).
struct Rows {
  const void* doc = nullptr;
  std::vector<std::pair<const doc::Node*, int>> rows;
};

// Rows are rebuilt only when the document value's address changes. Layers and their children are
// walked last to first: layers [A, B] with B holding [x, y] give B, y, x, A.
const std::vector<std::pair<const doc::Node*, int>>& rows_of(AppState& st, const engine::OpenDocument& d) {
  Rows& r = panel_state<Rows>(st, "layers");
  if (r.doc != d.doc.get()) {
    r.doc = d.doc.get();
    r.rows.clear();
    for (std::size_t i = d.doc->layers.size(); i-- > 0;) {
      const doc::Node& layer = *d.doc->layers[i];
      r.rows.emplace_back(&layer, 0);
      if (doc::is_container(layer.type))
        for (std::size_t k = layer.children.size(); k-- > 0;) r.rows.emplace_back(layer.children[k].get(), 1);
    }
  }
  return r.rows;
}

}  // namespace

void layers_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  // Worked out once per frame and passed to every row.
  const doc::NodeId current = engine::current_layer(*d);
  const float footer = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##rows", ImVec2(0, -footer));
  // Only the rows in view are laid out, so that a layer of ten thousand objects costs what shows.
  const auto& rows = rows_of(st, *d);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()));
  // The clipper may call Step more than once, with ranges of row indices into rows.
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      layer_row(st, *d, *rows[static_cast<std::size_t>(i)].first, rows[static_cast<std::size_t>(i)].second, current);
  ImGui::EndChild();
  if (ImGui::SmallButton("New Layer")) later(st, "layer.new");
  record(st, "layers:new");
  ImGui::SameLine();
  // The command gets no arguments, so which layer goes is decided by the command itself.
  if (ImGui::SmallButton("Delete Layer")) later(st, "layer.delete");
  record(st, "layers:delete");
  ImGui::SameLine();
  const std::size_t count = d->doc->layers.size();
  ImGui::TextDisabled("%zu %s", count, count == 1 ? "layer" : "layers");
}

}  // namespace pellix::ui::parts
