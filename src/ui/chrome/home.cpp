// The Home screen: new and open, the saved presets, and the open documents.
#include <cstdio>
#include <string>

#include "engine/executor.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void home_screen(AppState& st, const Rect& r) {
  if (begin_fixed("##home", r)) {
    ImGui::SetCursorPos(ImVec2(32, 24));
    ImGui::TextUnformatted("Pellix Vector");
    ImGui::SetCursorPosX(32);
    ImGui::TextDisabled("Start a new file or open one.");
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::SetCursorPosX(32);
    // The buttons only queue commands; record() stores each one's rect under a fixed name.
    if (ImGui::Button("New file…", ImVec2(140, 32))) later(st, "file.newDialog");
    record(st, "home:new");
    ImGui::SameLine();
    if (ImGui::Button("Open…", ImVec2(140, 32))) later(st, "file.open");
    record(st, "home:open");
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::SetCursorPosX(32);
    ImGui::TextUnformatted("New from a preset");
    // Asked each frame the Home screen shows: presets saved meanwhile appear at once.
    auto listed = engine::execute(st.session, "file.newPresets", Json::object());
    const Json presets = listed ? listed->value("presets", Json::array()) : Json::array();
    for (const auto& p : presets) {
      ImGui::SetCursorPosX(32);
      const std::string name = p.value("name", std::string());
      const Json s = p.value("settings", Json::object());
      // The label goes into a 200-byte buffer, so snprintf cuts longer text short. Missing sizes
      // default to 612 × 792: a preset "Letter" without settings reads "Letter  (612 × 792 pt)".
      char label[200];
      std::snprintf(label, sizeof label, "%s  (%.0f × %.0f pt)##preset", name.c_str(), s.value("width", 612.0),
                    s.value("height", 792.0));
      if (ImGui::Button(label, ImVec2(300, 28))) later(st, "file.new", Json{{"preset", name}});
      record(st, "home:preset:" + name);
    }
    // The open documents section appears only when at least one document is open.
    if (!st.session.documents.empty()) {
      ImGui::Dummy(ImVec2(0, 12));
      ImGui::SetCursorPosX(32);
      ImGui::TextUnformatted("Open documents");
      for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
        ImGui::SetCursorPosX(32);
        const std::string label = st.session.documents[i]->title + "##open" + std::to_string(i);
        // The entry is never drawn as selected; a click queues the document's index.
        if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(300, 0))) later(st, "document.activate", Json{{"index", i}});
      }
    }
  }
  // Called even when begin_fixed returned false, to pair with its Begin.
  ImGui::End();
}

}  // namespace pellix::ui::parts
