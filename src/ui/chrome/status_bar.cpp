// The status bar: zoom, artboard, tool and the last message.
#include <string>

#include "tools/tool.h"
#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void status_bar(AppState& st, const Rect& r) {
  if (begin_fixed("##status", r)) {
    // The zoom and artboard columns appear only when a document is active and the Home screen is
    // not showing; otherwise the tool name starts at the left edge.
    if (auto* d = st.active(); d && !st.home) {
      const View& v = st.view_of(*d);
      // Zoom is shown relative to print size: a view zoom of 2 with a factor of 2 reads "100.00%".
      ImGui::Text("%.2f%%", v.zoom / print_size_factor(st) * 100);
      ImGui::SameLine(90);
      // An artboard index outside the document's list leaves the name blank.
      if (v.artboard < d->doc->artboards.size()) ImGui::Text("%s", d->doc->artboards[v.artboard].name.c_str());
      ImGui::SameLine(220);
    }
    const std::string tool = [&] {
      // A tool id with no registered tool shows the raw id.
      if (const auto* t = tools::find_tool(st.tool)) return std::string(t->title);
      return st.tool;
    }();
    ImGui::TextUnformatted(tool.c_str());
    ImGui::SameLine(340);
    ImGui::TextUnformatted(st.status.c_str());
    record(st, "status:message");
  }
  // End runs whatever begin_fixed returned, as its declaration requires.
  ImGui::End();
}

}  // namespace pellix::ui::parts
