// The frame: drains script requests and queued files, feeds synthetic input to the toolkit, lays
// out the chrome around the canvas, paints the canvas through the renderer's redraw policy, and
// after presenting settles screenshots and input requests. The parts live in chrome/, panels/ and
// frame/; this file keeps their order.
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "tools/tool.h"
#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"

namespace pellix::ui {

using namespace parts;

// A press outside an open menu or popup closes it at once, so that the press reaches what it is on
// (a tool, a panel) in this same frame instead of being spent on closing; on the canvas it only
// closes. A press on the menu bar is left to the menus, which switch or close themselves. Returns
// the window pressed on, which gets the focus back once the menu bar has been laid out (closing a
// menu gives it to the menu bar, whose layout hands it to the menu it remembers).
ImGuiWindow* close_popups_on_press(AppState& st) {
  st.press_closed_popup = false;
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) return nullptr;
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return nullptr;
  ImGuiWindow* over = ImGui::GetCurrentContext()->HoveredWindow;
  if (over) over = over->RootWindow;
  if (over && (over->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu))) return nullptr;
  if (over && std::string_view(over->Name) == "##MainMenuBar") return nullptr;
  ImGui::ClosePopupToLevel(0, false);
  st.press_closed_popup = true;
  return over;
}

void layout_frame(AppState& st) {
  ImGuiWindow* pressed_on = close_popups_on_press(st);
  st.regions.clear();
  st.docking_rects = Json::object();
  Workspace& w = st.workspace;
  const double W = st.size.width, H = st.size.height;
  double top = menu_bar(st);
  if (st.press_closed_popup) ImGui::FocusWindow(pressed_on);
  if (w.control_bar) {
    const Rect r{0, top, W, kControlBarH};
    st.regions["controlBar"] = r;
    control_bar(st, r);
    top += kControlBarH;
  }
  const Rect tabs{0, top, W, kTabsH};
  st.regions["tabs"] = tabs;
  document_tabs(st, tabs);
  top += kTabsH;
  const double bottom = w.status_bar ? H - kStatusH : H;
  double left = 0, right = W;
  if (w.toolbar) {
    // Two columns only when asked for; a column taller than the window scrolls with the wheel.
    const bool two = w.toolbar_double;
    const double tw = two ? kToolbarW * 2 - 6 : kToolbarW;
    const Rect r{0, top, tw, bottom - top};
    st.regions["toolbar"] = r;
    toolbar(st, r);
    left = tw;
  }
  if (w.dock) {
    dock_side(st, "Start", left, top, bottom - top);
    left += dock_extent(w, w.docking.start);
    dock_side(st, "End", W, top, bottom - top);
    right -= dock_extent(w, w.docking.end);
    st.regions["dock"] = Rect{right, top, W - right, bottom - top};
  }
  st.canvas_rect = Rect{left, top, std::max(1.0, right - left), std::max(1.0, bottom - top)};
  st.regions["canvas"] = st.canvas_rect;
  if (st.home || !st.active()) home_screen(st, st.canvas_rect);
  else canvas_area(st, st.canvas_rect);
  if (w.dock) floating_windows(st);
  if (w.status_bar) {
    const Rect r{0, bottom, W, kStatusH};
    st.regions["statusBar"] = r;
    status_bar(st, r);
  }
  dialog_window(st);
  notice(st);
  shortcuts(st);
}

void App::before_frame(const FrameSize& size) {
  AppState& st = *st_;
  st.size = size;
  ++st.frame_no;
  if (st.last_frame_time > 0) st.frame_ms = (size.time_s - st.last_frame_time) * 1000;
  st.last_frame_time = size.time_s;
  // Script requests first, in the order they were made; then files dropped or given to openFile.
  while (!st.requests.empty()) {
    AppState::Request r = std::move(st.requests.front());
    st.requests.pop_front();
    handle_request(st, std::move(r));
  }
  while (!st.open_files.empty()) {
    auto [name, bytes] = std::move(st.open_files.front());
    st.open_files.pop_front();
    auto r = st.open_bytes(name, bytes);
    if (!r) st.fail_status(name + ": " + r.error().message);
  }
  apply_input(st);
}

void App::layout() {
  AppState& st = *st_;
  layout_frame(st);
  // What the widgets chose runs after they are laid out, in order.
  auto chosen = std::move(st.invocations);
  st.invocations.clear();
  for (auto& [id, params] : chosen) {
    if (id == "$toolOptions") {
      open_tool_options(st, params.get<std::string>());
      continue;
    }
    if (id == "$dialog") {
      auto r = answer_dialog(st, params.get<std::string>());
      if (!r) st.fail_status(r.error().message);
      continue;
    }
    auto r = st.run_chosen(id, params);
    if (!r) st.fail_status(r.error().message);
    else if (id == "document.activate") st.home = false;
  }
}

void App::after_present() {
  AppState& st = *st_;
  settle_screenshots(st);
  settle_input_requests(st);
  if (st.last_update.waiting) st.request_frames(16);
}

}  // namespace pellix::ui
