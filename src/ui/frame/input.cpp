// Synthetic input from scripts: one event a frame into the toolkit's input, and the requests that
// made it answered once their events were consumed.
#include <imgui.h>

#include <utility>

#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

void apply_input(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  io.MouseWheel += static_cast<float>(std::exchange(st.wheel_y, 0));
  io.MouseWheelH += static_cast<float>(std::exchange(st.wheel_x, 0));
  if (!st.synthetic_active) return;
  bool ctrl = false, shift = false, alt = false, super = false;
  if (!st.input.empty()) {
    auto [serial, e] = std::move(st.input.front());
    st.input.pop_front();
    st.consumed_serial = serial;
    ctrl = e.ctrl;
    shift = e.shift;
    alt = e.alt;
    super = e.super;
    using K = InputEvent::Kind;
    switch (e.kind) {
      case K::move: st.mouse_x = e.x; st.mouse_y = e.y; break;
      case K::down: st.mouse_x = e.x; st.mouse_y = e.y; st.mouse_down[e.button] = true; break;
      case K::up: st.mouse_x = e.x; st.mouse_y = e.y; st.mouse_down[e.button] = false; break;
      case K::wheel:
        // Page wheel deltas run the other way from the toolkit's, 100 to a notch.
        io.MouseWheel += static_cast<float>(-e.dy / 100);
        io.MouseWheelH += static_cast<float>(-e.dx / 100);
        break;
      case K::key_down: if (e.key >= 0 && e.key < keys::kCount) io.KeysDown[e.key] = true; break;
      case K::key_up: if (e.key >= 0 && e.key < keys::kCount) io.KeysDown[e.key] = false; break;
      case K::text: io.AddInputCharactersUTF8(e.text.c_str()); break;
      case K::wait: break;
    }
  }
  io.MousePos = ImVec2(static_cast<float>(st.mouse_x), static_cast<float>(st.mouse_y));
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = st.mouse_down[b];
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = alt;
  io.KeySuper = super;
}

void settle_input_requests(AppState& st) {
  // Input requests settle once their events were consumed and the frames they caused have run.
  for (auto it = st.settling.begin(); it != st.settling.end();) {
    if (it->last_event <= st.consumed_serial) {
      if (--it->frames < 0) {
        it->reply(std::move(it->result));
        it = st.settling.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (st.settling.empty() && st.input.empty()) st.synthetic_active = false;
}

}  // namespace pellix::ui::parts
