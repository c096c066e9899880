#include "web/runner.h"

#include <GLES3/gl3.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "engine/executor.h"
#include "web/page.h"

namespace pellix::web {

namespace {

EM_BOOL on_animation_frame(double, void* runner) {
  static_cast<Runner*>(runner)->animation_frame();
  return EM_FALSE;
}

void on_timer(void* runner) { static_cast<Runner*>(runner)->timer_fired(); }

// The toolkit sees keys only as down or up when a frame starts, so a key pressed and released
// between two frames would never count. Releases of keys no frame has seen down yet wait until one
// has.
std::set<int> g_unseen_presses;
std::vector<std::array<int, 4>> g_held_releases;

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  if (action == GLFW_PRESS) {
    g_unseen_presses.insert(key);
  } else if (action == GLFW_RELEASE && g_unseen_presses.count(key)) {
    g_held_releases.push_back({key, scancode, action, mods});
    return;
  }
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

}  // namespace

bool unsaved_changes_kept(const engine::Session& session, const Result<Json>& saved) {
  std::vector<const engine::OpenDocument*> modified;
  for (const auto& rec : session.documents) {
    if (rec && rec->dirty) modified.push_back(rec.get());
  }
  if (modified.empty()) return true;
  if (!saved || !saved->is_object()) return false;
  // A modified document's state is in the store when it was written now, or when it was skipped
  // because its last copy already holds it.
  std::set<std::string> covered;
  if (auto it = saved->find("saved"); it != saved->end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (entry.is_object() && entry.contains("title") && entry["title"].is_string()) covered.insert(entry["title"]);
    }
  }
  if (auto it = saved->find("skipped"); it != saved->end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (!entry.is_object() || !entry.contains("title") || !entry["title"].is_string()) continue;
      if (entry.contains("reason") && entry["reason"].is_string() &&
          entry["reason"].get<std::string>().find("unchanged") != std::string::npos) {
        covered.insert(entry["title"]);
      }
    }
  }
  return std::all_of(modified.begin(), modified.end(), [&](const auto* rec) { return covered.count(rec->title) > 0; });
}

Status Runner::start() {
  fs_follow_input();
  if (auto started = start_graphics(); !started) {
    stop_graphics();
    return started;
  }
  create_application();
  running_ = true;
  fs_focus_canvas();
  wake();
  return ok();
}

Status Runner::start_graphics() {
  fs_follow_canvas();
  // WebGL2 is the one painter: emscripten's WebGPU bindings of this toolchain predate the API
  // browsers ship (no adapter or device from C, the old swap chain), and the page needs the
  // presented frame synchronously for screenshots, which WebGPU only gives asynchronously.
  if (fs_query_has_webgl()) {
    log(LogLevel::debug, "figuresmith-web: graphics backend: WebGL2 (asked for by the query string)");
  } else {
    log(LogLevel::debug, "figuresmith-web: graphics backend: WebGL2");
  }
  fs_prepare_canvas();

  if (!glfwInit()) return fail("couldn't initialise GLFW");
  glfw_ = true;
  // The page paints its own opaque background: no alpha, depth or stencil in the window.
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_SAMPLES, 0);
  double metrics[3] = {1, 1, 1};
  fs_canvas_metrics(metrics);
  int width = std::max(1, int(std::lround(metrics[0] * metrics[2])));
  int height = std::max(1, int(std::lround(metrics[1] * metrics[2])));
  window_ = glfwCreateWindow(width, height, "Pellix Vector", nullptr, nullptr);
  if (!window_) return fail("couldn't create a WebGL2 context");
  glfwMakeContextCurrent(window_);

  if (!ImGui::GetCurrentContext()) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Nothing of the toolkit's own is kept between page loads; the workspace is the application's.
    ImGui::GetIO().IniFilename = nullptr;
  }
  if (!ImGui_ImplGlfw_InitForOpenGL(window_, true)) return fail("couldn't attach the toolkit to the window");
  glfwSetKeyCallback(window_, key_callback);
  g_unseen_presses.clear();
  g_held_releases.clear();
  platform_backend_ = true;
  if (!ImGui_ImplOpenGL3_Init("#version 300 es")) return fail("couldn't create the WebGL2 painter");
  renderer_backend_ = true;
  host_ = std::make_unique<WebHost>(HostRunner{
      [this](double after_ms) { repaint_after(after_ms); },
      [this] { quit(); },
  });
  return ok();
}

void Runner::stop_graphics() {
  if (renderer_backend_) ImGui_ImplOpenGL3_Shutdown();
  if (platform_backend_) ImGui_ImplGlfw_Shutdown();
  renderer_backend_ = platform_backend_ = false;
  if (window_) {
    glfwDestroyWindow(window_);
    window_ = nullptr;
    // GLFW keeps the context alive for a window it may make again on the same canvas; this
    // canvas is done with.
    if (EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_get_current_context()) emscripten_webgl_destroy_context(ctx);
  }
  // Removes GLFW's listeners from the canvas, which a restart replaces.
  if (glfw_) glfwTerminate();
  glfw_ = false;
}

void Runner::create_application() {
  fs_watch_context_loss();
  eyedropper_ = fs_has_eyedropper() != 0;
  bool restarted = app_ != nullptr;
  if (!app_) app_ = std::make_unique<ui::App>(*host_);
  if (!script_object_) {
    if (char* error = fs_install_script_object()) {
      log(LogLevel::error, "figuresmith-web: couldn't install window.figuresmith: " + take_page_text(error));
    } else {
      script_object_ = true;
    }
  }
  if (restarted) app_->graphics_restarted(*host_);
}

void Runner::wake() {
  if (!running_) return;
  frames_owed_ = std::max(frames_owed_, kSettleFrames);
  schedule_frame();
}

void Runner::schedule_frame() {
  if (frame_scheduled_ || !running_) return;
  frame_scheduled_ = true;
  emscripten_request_animation_frame(on_animation_frame, this);
}

void Runner::repaint_after(double after_ms) {
  if (!running_) return;
  if (!(after_ms > 0)) {
    wake();
    return;
  }
  double due = emscripten_get_now() + after_ms;
  // One timer, for the earliest repaint asked for.
  if (timer_ != 0) {
    if (timer_due_ <= due) return;
    emscripten_clear_timeout(timer_);
  }
  timer_due_ = due;
  timer_ = emscripten_set_timeout(on_timer, after_ms, this);
}

void Runner::timer_fired() {
  timer_ = 0;
  wake();
}

void Runner::report_loss(std::string report) {
  log(LogLevel::error, "figuresmith: the graphics device was lost: " + report);
  {
    std::lock_guard lock(loss_mutex_);
    if (!loss_) loss_ = std::move(report);
  }
  wake();
}

void Runner::quit() {
  quitting_ = true;
  wake();
}

void Runner::animation_frame() {
  frame_scheduled_ = false;
  if (!running_) return;
  if (quitting_) {
    end(page_text("Pellix Vector has quit. Reload the page to start it again."), "");
    return;
  }
  std::optional<std::string> loss;
  {
    std::lock_guard lock(loss_mutex_);
    loss.swap(loss_);
  }
  if (loss) {
    // Nothing is painted into a lost context: the frame restarts the graphics instead.
    restart_after_loss(*loss);
    return;
  }
  try {
    paint();
  } catch (const std::exception& e) {
    log(LogLevel::error, std::string("figuresmith-web: the frame failed: ") + e.what());
    // Closes what the failed frame left open so that the next one starts clean.
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->WithinFrameScope) {
      ImGui::ErrorCheckEndFrameRecover(nullptr);
      ImGui::EndFrame();
    }
  }
  if (host_) host_->clear_presented();
  if (quitting_) {
    end(page_text("Pellix Vector has quit. Reload the page to start it again."), "");
    return;
  }
  --frames_owed_;
  if (app_ && app_->wants_frame()) frames_owed_ = std::max(frames_owed_, kSettleFrames);
  if (frames_owed_ > 0) schedule_frame();
}

void Runner::paint() {
  // The drawing buffer follows the canvas's CSS size (the page's layout can change it at any
  // time) times the device pixel ratio.
  double metrics[3] = {1, 1, 1};
  fs_canvas_metrics(metrics);
  double css_w = std::max(1.0, metrics[0]), css_h = std::max(1.0, metrics[1]);
  double ratio = metrics[2] > 0 ? metrics[2] : 1;
  int buffer_w = std::max(1, int(std::lround(css_w * ratio)));
  int buffer_h = std::max(1, int(std::lround(css_h * ratio)));
  fs_set_canvas_buffer(buffer_w, buffer_h);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // GLFW here knows only the drawing buffer: its window size is the one it was created with and
  // its pointer position is in buffer pixels. The toolkit works in CSS pixels.
  io.DisplaySize = ImVec2(float(css_w), float(css_h));
  io.DisplayFramebufferScale = ImVec2(float(buffer_w / css_w), float(buffer_h / css_h));
  if (io.MousePos.x > -FLT_MAX / 2 && io.MousePos.y > -FLT_MAX / 2) {
    io.MousePos = ImVec2(float(io.MousePos.x * css_w / buffer_w), float(io.MousePos.y * css_h / buffer_h));
  }
  // Two frames can share a timestamp; the toolkit needs time to pass.
  if (!(io.DeltaTime > 0)) io.DeltaTime = 1e-4f;

  ui::FrameSize size;
  size.width = std::max(1, int(std::lround(css_w)));
  size.height = std::max(1, int(std::lround(css_h)));
  size.pixel_ratio = ratio;
  size.time_s = emscripten_get_now() / 1000.0;
  app_->before_frame(size);
  ImGui::NewFrame();
  g_unseen_presses.clear();
  app_->layout();
  ImGui::Render();
  // This frame saw the held keys down: let them go up for the next one.
  if (!g_held_releases.empty()) {
    for (const auto& k : std::exchange(g_held_releases, {})) ImGui_ImplGlfw_KeyCallback(window_, k[0], k[1], k[2], k[3]);
    frames_owed_ = std::max(frames_owed_, 2);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, buffer_w, buffer_h);
  glClearColor(0x18 / 255.0f, 0x18 / 255.0f, 0x18 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  host_->set_presented(buffer_w, buffer_h);
  app_->after_present();
}

void Runner::restart_after_loss(const std::string& report) {
  // Recovery copies first: whatever happens to the graphics, the work is in the store.
  auto saved = engine::execute(app_->session(), "file.recovery.save", Json::object());
  if (!saved) {
    log(LogLevel::error, "figuresmith: no recovery copies after losing the graphics (" + report + "): " +
                             saved.error().message);
  }
  bool kept = unsaved_changes_kept(app_->session(), saved);
  auto give_up = [&] {
    end(page_text("The graphics were lost and couldn't be restarted."),
        kept ? page_text("Your unsaved changes are kept in this browser: reload the page to get them back.")
             : page_text("Reload the page to go on (changes not saved yet may be lost)."));
  };

  ++restarts_;
  if (restarts_ > kMaxRestarts) {
    log(LogLevel::error, "figuresmith-web: giving up on the graphics: the graphics were lost " +
                             std::to_string(kMaxRestarts) + " times");
    give_up();
    return;
  }
  // The application keeps the old host until it has the new one.
  auto old_host = std::move(host_);
  stop_graphics();
  // A canvas whose context was lost can't make another one.
  if (char* error = fs_replace_canvas()) {
    log(LogLevel::error, "figuresmith-web: couldn't restart the graphics: " + take_page_text(error));
    give_up();
    return;
  }
  if (auto started = start_graphics(); !started) {
    log(LogLevel::error, "figuresmith-web: couldn't restart the graphics: " + started.error().message);
    give_up();
    return;
  }
  create_application();
  old_host.reset();
  fs_focus_canvas();
  wake();
}

void Runner::end(const std::string& first, const std::string& second) {
  running_ = false;
  quitting_ = false;
  if (timer_ != 0) emscripten_clear_timeout(timer_);
  timer_ = 0;
  // Requests still waiting are answered as not running when the application goes.
  app_.reset();
  stop_graphics();
  host_.reset();
  if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  fs_remove_canvas();
  fs_show_loading_paragraphs(first.c_str(), second.empty() ? nullptr : second.c_str());
}

}  // namespace pellix::web
