#pragma once
// The application's host on the page: one per canvas (a graphics restart makes a new one), with
// the WebGL texture that shows the document canvas.
#include <GLES3/gl3.h>

#include <functional>

#include "ui/host.h"

namespace pellix::web {

// What the host needs from the runner that owns it.
struct HostRunner {
  std::function<void(double after_ms)> request_repaint;
  std::function<void()> quit;
};

class WebHost final : public ui::Host {
 public:
  explicit WebHost(HostRunner runner) : runner_(std::move(runner)) {}

  std::uint64_t upload_canvas(const render::Image& image, const render::PixelRect& dirty, bool whole) override;
  std::optional<ui::RgbaPixels> read_presented_frame() override;
  void download(const std::string& name, const std::string& mime, std::span<const std::uint8_t> bytes) override;
  void choose_files_to_open() override;
  void request_repaint(double after_ms) override;
  void quit() override;
  void log(const std::string& line) override;
  Status resize(int width, int height) override;
  Status focus_canvas() override;

  // The runner marks the span in which the window's framebuffer holds the frame just rendered:
  // from the end of rendering until the frame's task returns to the browser, which then clears it.
  void set_presented(int width, int height) { presented_w_ = width, presented_h_ = height; }
  void clear_presented() { presented_w_ = presented_h_ = 0; }

 private:
  HostRunner runner_;
  GLuint texture_ = 0;
  int texture_w_ = 0, texture_h_ = 0;
  int presented_w_ = 0, presented_h_ = 0;
  std::vector<std::uint8_t> staging_;
};

// Premultiplied 0xAARRGGBB pixels of `image` inside `rect` as un-premultiplied r, g, b, a bytes,
// rows top first, nothing between them.
void unpremultiplied_rgba(const render::Image& image, const render::PixelRect& rect, std::vector<std::uint8_t>& out);

}  // namespace pellix::web
