#pragma once
// What the application needs from the page it runs in: the GPU texture of the canvas, the pixels
// of the last presented frame, downloads, the file chooser, repaints and quitting. The page layer
// (src/web) implements it; tests use a fake.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/result.h"
#include "render/canvas.h"
#include "render/render.h"

namespace pellix::ui {

// Rows of r, g, b, a bytes, top row first, nothing between rows.
struct RgbaPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

class Host {
 public:
  virtual ~Host() = default;
  // Uploads the canvas image to the GPU texture and returns the toolkit's id for it. `dirty` is the
  // part changed since the last upload; `whole` asks for everything (first upload, new size, after
  // a graphics restart). The image is 0xAARRGGBB premultiplied (render::Image).
  virtual std::uint64_t upload_canvas(const render::Image& image, const render::PixelRect& dirty, bool whole) = 0;
  // The frame just presented, read back from the window's framebuffer; none when nothing was
  // presented.
  virtual std::optional<RgbaPixels> read_presented_frame() = 0;
  // Hands a file to the user as a download (or keeps it when the script captures downloads).
  virtual void download(const std::string& name, const std::string& mime, std::span<const std::uint8_t> bytes) = 0;
  // Opens the browser's file chooser; chosen files come back through App::open_file.
  virtual void choose_files_to_open() = 0;
  // Asks for a frame after `after_ms` milliseconds (0: the next animation frame).
  virtual void request_repaint(double after_ms = 0) = 0;
  // The application has quit: the page stops the frame loop and says so.
  virtual void quit() = 0;
  // Logs a line to the browser console ("figuresmith: " is added by the host).
  virtual void log(const std::string& line) = 0;
  // Resizes the window (the canvas element) to width × height CSS pixels.
  virtual Status resize(int width, int height) { return fail("this page can't resize its window"); }
  // Gives the canvas the keyboard focus.
  virtual Status focus_canvas() { return fail("this page can't focus its canvas"); }
};

}  // namespace pellix::ui
