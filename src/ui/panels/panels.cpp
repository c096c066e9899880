// Which panel draws a dock tab's contents; panels not built yet say so.
#include <string>

#include "ui/frame_parts.h"

namespace pellix::ui::parts {

// Compares the id with each known panel in turn and draws the first match. The comparison is
// case-sensitive, so "Layers" falls through to the placeholder text.
void panel_contents(AppState& st, const std::string& id) {
  if (id == "properties") return properties_panel(st);
  if (id == "layers") return layers_panel(st);
  if (id == "color") return color_panel(st);
  if (id == "swatches") return swatches_panel(st);
  if (id == "stroke") return stroke_panel(st);
  if (id == "gradient") return gradient_panel(st);
  if (id == "transparency") return transparency_panel(st);
  if (id == "appearance") return appearance_panel(st);
  if (id == "graphicStyles") return graphic_styles_panel(st);
  if (id == "transform") return transform_panel(st);
  if (id == "align") return align_panel(st);
  if (id == "artboards") return artboards_panel(st);
  if (id == "info") return info_panel(st);
  if (id == "docInfo") return doc_info_panel(st);
  if (id == "navigator") return navigator_panel(st);
  if (id == "history") return history_panel(st);
  if (id == "magicWand") return magic_wand_panel(st);
  if (id == "attributes") return attributes_panel(st);
  if (id == "anchorInspector") return anchor_inspector_panel(st);
  if (id == "parametricShape") return parametric_shape_panel(st);
  // Reached for any id with no match above, including an empty one, so an unrecognised tab still
  // draws something instead of staying blank.
  ImGui::TextDisabled("This panel isn't built yet.");
}

const char* title_of(const std::string& id) {
  const PanelInfo* p = find_panel(id);
  // With no registered panel, the id itself serves as the title. The returned pointer points into
  // id, so it stays valid only while that string lives and is unchanged.
  return p ? p->title : id.c_str();
}

}  // namespace pellix::ui::parts
