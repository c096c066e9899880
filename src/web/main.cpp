// The editor page's program: the start-up on the page, and the entry points that the page's
// scripts call (input wake-ups, a lost WebGL context, files to open, script requests).
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "web/page.h"
#include "web/runner.h"

namespace pellix::web {
namespace {

constexpr const char* kNotRunning = "Pellix Vector is not running yet";

Runner& runner() {
  // Lives as long as the page: the runtime never exits.
  static Runner* the_runner = new Runner();
  return *the_runner;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

void start_task(void*) {
  // The recovery locks and the start-up fonts come first here once they exist.
  fs_follow_page_keys();
  if (auto started = runner().start(); !started) {
    log(LogLevel::error, "figuresmith-web: " + fill("Pellix Vector failed to start: {}", started.error().message));
    fs_show_loading_paragraphs(fill(page_text("Pellix Vector failed to start: {}"), started.error().message).c_str(),
                               page_text("A browser with WebGPU or WebGL2 is required.").c_str());
    return;
  }
  fs_remove_loading();
  fs_announce_started();
}

// The promise of one script request: settled once, by the reply or, when the application goes
// away without replying, as not running.
class Settlement {
 public:
  explicit Settlement(int id) : id_(id) {}
  Settlement(const Settlement&) = delete;
  Settlement& operator=(const Settlement&) = delete;
  ~Settlement() {
    if (!done_) fs_settle(id_, 0, kNotRunning);
  }
  void settle(const Result<Json>& result) {
    if (done_) return;
    done_ = true;
    if (!result) {
      fs_settle(id_, 0, result.error().message.c_str());
      return;
    }
    // Texts that are not UTF-8 must not stop the answer.
    std::string text = result->dump(-1, ' ', false, Json::error_handler_t::replace);
    fs_settle(id_, 1, text.c_str());
  }

 private:
  int id_;
  bool done_ = false;
};

}  // namespace
}  // namespace pellix::web

using namespace pellix;
using namespace pellix::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE void figuresmith_web_wake() { runner().wake(); }

EMSCRIPTEN_KEEPALIVE void figuresmith_web_webgl_context_lost() { runner().report_loss("the WebGL context was lost"); }

// A pinch (or Ctrl with the wheel) over the canvas at the window point (x, y).
EMSCRIPTEN_KEEPALIVE void figuresmith_web_pinch(double factor, double x, double y) {
  if (ui::App* app = runner().app()) app->pinch(factor, x, y);
  runner().wake();
}

// Wheel notches over the canvas (up and left positive).
EMSCRIPTEN_KEEPALIVE void figuresmith_web_wheel(double dx, double dy) {
  if (ui::App* app = runner().app()) app->wheel(dx, dy);
  runner().wake();
}

// A file dropped, chosen or given to openFile; 0 when the editor doesn't run.
EMSCRIPTEN_KEEPALIVE int figuresmith_web_open_file(const char* name, const std::uint8_t* data, std::size_t size) {
  ui::App* app = runner().app();
  if (!app) return 0;
  try {
    app->open_file(name ? name : "", std::vector<std::uint8_t>(data, data + size));
  } catch (const std::exception& e) {
    log(LogLevel::error, std::string("figuresmith-web: couldn't open ") + (name ? name : "") + ": " + e.what());
  }
  runner().wake();
  return 1;
}

// A request of window.figuresmith: settled through fs_settle with the same id, now or by a frame.
EMSCRIPTEN_KEEPALIVE void figuresmith_web_request(int id, const char* method, const char* params) {
  auto settlement = std::make_shared<Settlement>(id);
  ui::App* app = runner().app();
  if (!app) {
    settlement->settle(fail(kNotRunning));
    return;
  }
  const char* text = params ? params : "{}";
  if (json_nesting_exceeds(text)) {
    settlement->settle(fail("the parameters are nested more than " + std::to_string(kMaxJsonNesting) + " levels deep"));
    return;
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    settlement->settle(fail("the parameters are not JSON"));
    return;
  }
  try {
    app->enqueue_request(method ? method : "", std::move(parsed),
                         [settlement](Result<Json> result) { settlement->settle(result); });
  } catch (const std::exception& e) {
    settlement->settle(fail(e.what()));
  }
  runner().wake();
}

// The page's copy (cut 0) or cut (1) on the canvas: the clipboard's contents as text, allocated
// with malloc for the page to free; null when nothing was copied.
EMSCRIPTEN_KEEPALIVE char* figuresmith_web_copy(int cut) {
  ui::App* app = runner().app();
  if (!app) return nullptr;
  std::optional<std::string> text;
  try {
    text = app->copy_out(cut != 0);
  } catch (const std::exception& e) {
    log(LogLevel::error, std::string("figuresmith-web: couldn't copy: ") + e.what());
  }
  runner().wake();
  if (!text) return nullptr;
  auto* out = static_cast<char*>(std::malloc(text->size() + 1));
  if (out) std::memcpy(out, text->c_str(), text->size() + 1);
  return out;
}

// The page's paste on the canvas of text the editor copied.
EMSCRIPTEN_KEEPALIVE void figuresmith_web_paste(const char* text) {
  ui::App* app = runner().app();
  if (!app || !text) return;
  try {
    app->paste_in(text);
  } catch (const std::exception& e) {
    log(LogLevel::error, std::string("figuresmith-web: couldn't paste: ") + e.what());
  }
  runner().wake();
}

}  // extern "C"

int main() {
  if (!fs_use_page_canvas()) {
    log(LogLevel::error, "figuresmith-web: the page has no canvas with the id figuresmith_canvas");
    return 0;
  }
  choose_page_language(lines(take_page_text(fs_language_candidates())));
  fs_set_loading_text(page_text("Loading Pellix Vector…").c_str());
  // The rest runs as a task of its own, after main has returned to the page.
  emscripten_async_call(start_task, nullptr, 0);
  return 0;
}
