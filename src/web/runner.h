#pragma once
// The GUI runner: the GLFW window and its WebGL2 context on the page's canvas, the Dear ImGui
// backends, the application and its frame loop on the browser's animation frames, and the
// survival of a lost graphics context on a fresh canvas.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "doc/result.h"
#include "ui/app.h"
#include "web/web_host.h"

struct GLFWwindow;

namespace pellix::web {

class Runner {
 public:
  // Restarts after lost graphics before the runner gives up.
  static constexpr unsigned kMaxRestarts = 3;
  // Frames run after anything wakes the loop: the toolkit needs a few to settle hover states,
  // window sizes and the like after an input.
  static constexpr int kSettleFrames = 3;

  Runner() = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // The first start on the page's canvas. On failure nothing runs and the caller shows the error.
  Status start();
  // The application while the editor runs; null before the start and after the end.
  ui::App* app() { return app_.get(); }

  // Something the next frames must see happened: input, a script request, a file to open.
  void wake();
  void repaint_after(double after_ms);
  // A lost graphics context or device. Only the first report counts until the restart has run.
  void report_loss(std::string report);
  // The application has quit; the runner ends after the current frame.
  void quit();

  // Called by the browser's animation frame and by the repaint timer.
  void animation_frame();
  void timer_fired();

 private:
  Status start_graphics();
  void stop_graphics();
  void create_application();
  void schedule_frame();
  void paint();
  void restart_after_loss(const std::string& report);
  void end(const std::string& first, const std::string& second);

  GLFWwindow* window_ = nullptr;
  bool glfw_ = false, platform_backend_ = false, renderer_backend_ = false;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<ui::App> app_;
  unsigned restarts_ = 0;
  bool running_ = false;
  bool quitting_ = false;
  bool frame_scheduled_ = false;
  int frames_owed_ = 0;
  long timer_ = 0;
  double timer_due_ = 0;
  bool script_object_ = false;
  bool eyedropper_ = false;
  // Written by event callbacks, read by the frame.
  std::mutex loss_mutex_;
  std::optional<std::string> loss_;
};

// Whether the recovery copies hold every modified document's current state: `saved` is the
// result of file.recovery.save.
bool unsaved_changes_kept(const engine::Session& session, const Result<Json>& saved);

}  // namespace pellix::web
