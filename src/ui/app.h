#pragma once
// The editor application: the engine session, the workspace, the document views, the script
// request queue and the per-frame cycle that lays out the chrome and the canvas with Dear ImGui.
// The page layer owns the toolkit context and the GPU; it calls, once per frame:
//   before_frame(size)     after the backends' NewFrame, before ImGui::NewFrame
//   layout()               between ImGui::NewFrame and ImGui::Render
//   after_present()        after the draw data was rendered into the window's framebuffer
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/json.h"
#include "doc/result.h"
#include "engine/session.h"
#include "ui/host.h"

namespace pellix::ui {

// Settles a script request: a JSON result or an error text. A result that is bytes (screenshots)
// is an object {"$bytes": Base64}, which the page turns into a byte array.
using Reply = std::function<void(Result<Json>)>;

struct FrameSize {
  int width = 1, height = 1;   // the window in CSS pixels (ImGui's display size)
  double pixel_ratio = 1;      // device pixels per CSS pixel
  double time_s = 0;           // monotonic seconds, for timing figures
};

struct AppState;  // everything the application keeps; carried whole across a graphics restart

class App {
 public:
  explicit App(Host& host);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  engine::Session& session();

  // A script request (method, params), settled through `reply` by a later frame.
  void enqueue_request(std::string method, Json params, Reply reply);
  // A file dropped on the window, chosen in the file chooser or given to openFile.
  void open_file(std::string name, std::vector<std::uint8_t> bytes);

  // The page's copy and cut: edit.copy or edit.cut on the active document, and the clipboard's
  // contents as text for the browser's clipboard; nullopt when nothing was copied (the status bar
  // says why).
  std::optional<std::string> copy_out(bool cut);
  // The page's paste of text the editor copied: it becomes the clipboard and is pasted into the
  // active document. Anything else is refused on the status bar and changes nothing.
  void paste_in(const std::string& text);

  // A pinch on a touchpad or screen (the page's wheel events with ctrlKey): zooms the canvas by
  // `factor` about the window point (x, y).
  void pinch(double factor, double x, double y);
  // Wheel notches from the page (up and left positive), given to the toolkit in the next frame.
  void wheel(double dx, double dy);

  void before_frame(const FrameSize& size);
  void layout();
  void after_present();

  // After a graphics restart: a new host (new canvas and GPU context); the texture is uploaded
  // whole again and the notice "The graphics were lost and have been restarted" shows.
  void graphics_restarted(Host& host);
  // Something is pending (input to settle, background work, a screenshot): run another frame.
  bool wants_frame() const;

 private:
  std::unique_ptr<AppState> st_;
};

}  // namespace pellix::ui
