// The shortcuts the frame knows before the shortcut editor exists: Tab and Shift+Tab, the tools'
// keys, and a few Cmd chords.
#include <imgui.h>

#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

void shortcuts(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput || st.dialog) return;
  const bool cmd = io.KeyCtrl || io.KeySuper;
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
  if (!cmd && !io.KeyAlt && pressed(keys::Tab)) return later(st, io.KeyShift ? "window.panels" : "window.dock");
  if (!cmd && tool_shortcuts(st)) return;
  if (!cmd) return;
  struct Chord {
    int key;
    bool shift, alt;
    const char* id;
  };
  static const Chord chords[] = {
      {'N', false, false, "file.newDialog"}, {'N', false, true, "file.newWithoutDialog"}, {'O', false, false, "file.open"},
      {'S', false, false, "file.save"},      {'Z', false, false, "edit.undo"},          {'Z', true, false, "edit.redo"},
      {keys::Equal, false, false, "view.zoomIn"}, {keys::Minus, false, false, "view.zoomOut"},
      {'0', false, false, "view.fitArtboard"}, {'0', false, true, "view.fitAll"}, {'1', false, false, "view.actualSize"},
      {'Y', false, false, "view.outline"},   {'Y', false, true, "view.pixelPreview"},   {'1', true, false, "view.rotateReset"},
      {keys::F1 + 5, false, false, "window.nextDocument"}, {keys::F1 + 5, true, false, "window.previousDocument"},
      {'Q', false, false, "app.quit"},
  };
  for (const auto& c : chords)
    if (c.shift == io.KeyShift && c.alt == io.KeyAlt && pressed(c.key)) return later(st, c.id);
}

}  // namespace pellix::ui::parts
