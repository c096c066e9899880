// The shortcuts the frame knows before the shortcut editor exists: the tools' keys, then every
// command's default chord from the catalogue (the engine's and the application's alike).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/catalogue.h"
#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

namespace {

struct Chord {
  int key = 0;
  bool cmd = false, shift = false, alt = false;
  std::string id;
};

// "Cmd+Alt+Shift+K", "Shift+Tab", "F12", "Cmd+=": modifiers, then one key by name.
std::optional<Chord> parse_chord(std::string_view text, const std::string& id) {
  Chord c;
  c.id = id;
  while (true) {
    const auto plus = text.find('+');
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const std::string_view mod = text.substr(0, plus);
    if (mod == "Cmd") c.cmd = true;
    else if (mod == "Shift") c.shift = true;
    else if (mod == "Alt") c.alt = true;
    else return std::nullopt;
    text.remove_prefix(plus + 1);
  }
  auto key = keys::by_name(text);
  if (!key) return std::nullopt;
  c.key = *key;
  return c;
}

const std::vector<Chord>& chords() {
  static const std::vector<Chord> all = [] {
    std::vector<Chord> v;
    for (const auto& cmd : engine::Catalogue::get().commands())
      if (!cmd.shortcut.empty())
        if (auto c = parse_chord(cmd.shortcut, cmd.id)) v.push_back(std::move(*c));
    return v;
  }();
  return all;
}

}  // namespace

void shortcuts(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  // Escape closes an open menu or popup before anything else sees it; in a dialog it cancels.
  if (ImGui::IsKeyPressed(keys::Escape, false)) {
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return ImGui::ClosePopupToLevel(0, true);
    if (st.dialog) {
      const auto& b = st.dialog->buttons;
      if (std::find(b.begin(), b.end(), "Cancel") != b.end()) later(st, "$dialog", Json("Cancel"));
      return;
    }
  }
  if (io.WantTextInput || st.dialog) return;
  const bool cmd = io.KeyCtrl || io.KeySuper;
  if (!cmd && !io.KeyAlt && !ImGui::IsKeyPressed(keys::Tab, false) && tool_shortcuts(st)) return;
  // Backspace does what Delete does, as on keyboards that have only one of them.
  auto pressed = [](int key) {
    return ImGui::IsKeyPressed(key, false) || (key == keys::Delete && ImGui::IsKeyPressed(keys::Backspace, false));
  };
  for (const Chord& c : chords())
    if (c.cmd == cmd && c.shift == io.KeyShift && c.alt == io.KeyAlt && pressed(c.key)) return later(st, c.id);
}

}  // namespace pellix::ui::parts
