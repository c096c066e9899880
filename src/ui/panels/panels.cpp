// Which panel draws a dock tab's contents; panels not built yet say so.
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void panel_contents(AppState& st, const std::string& id) {
  if (id == "properties") return properties_panel(st);
  if (id == "layers") return layers_panel(st);
  ImGui::TextDisabled("This panel isn't built yet.");
}

const char* title_of(const std::string& id) {
  const PanelInfo* p = find_panel(id);
  return p ? p->title : id.c_str();
}

}  // namespace pellix::ui::parts
