// The History panel: the document's undo steps oldest first under its Open state, the current state
// highlighted and the steps that can be redone greyed below it. A click on a step undoes or redoes
// until the document is as that step left it.
#include <cstddef>
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

// The lists as the panel last showed them, so that a new step or an undo scrolls to the current row.
struct HistoryState {
  std::uint64_t doc = 0;
  std::size_t undo = 0, redo = 0;
};

}  // namespace

void history_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<HistoryState>(st, "history");
  // Row 0 is the Open state, rows 1…n the undo steps (row n is the current state) and the rows
  // after it the redo steps, the next one to redo first.
  const std::size_t n = d->undo.size(), m = d->redo.size();
  const bool moved = s.doc != d->uid || s.undo != n || s.redo != m;
  s = HistoryState{d->uid, n, m};
  const float footer = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##steps", ImVec2(0, -footer));
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(1 + n + m));
  if (moved) clipper.ForceDisplayRangeByIndices(static_cast<int>(n), static_cast<int>(n) + 1);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const std::size_t k = static_cast<std::size_t>(row);
      const std::string& name = k == 0 ? std::string("Open") : k <= n ? d->undo[k - 1].name : d->redo[m - (k - n)].name;
      ImGui::PushID(row);
      if (k > n) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      if (ImGui::Selectable(name.c_str(), k == n)) {
        for (std::size_t i = k; i < n; ++i) later(st, "edit.undo");
        for (std::size_t i = n; i < k; ++i) later(st, "edit.redo");
      }
      if (k > n) ImGui::PopStyleColor();
      record(st, "history:step:" + std::to_string(k));
      if (moved && k == n) ImGui::SetScrollHereY();
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  const std::size_t steps = n + m;
  ImGui::TextDisabled("%zu %s", steps, steps == 1 ? "step" : "steps");
}

}  // namespace pellix::ui::parts
