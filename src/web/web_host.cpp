/*
 * Converts the renderer's premultiplied 0xAARRGGBB images to straight RGBA bytes and moves them
 * into one WebGL texture, reads the frame just shown back from the window's framebuffer, and
 * passes downloads, file choosing, canvas resizing, focus and logging to the page's functions, and
 * repaint and quit to the runner's callbacks. The texture, its size and a staging buffer persist
 * across uploads, so later calls can send only a dirty rectangle. Both GL paths first check that a
 * live context is current, and each restores the texture or framebuffer binding it found. A frame
 * can be read back only between set_presented and clear_presented.
 */
#include "web/web_host.h"

#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <array>

#include "web/page.h"

namespace pellix::web {

namespace {

// c * 255 / a rounded, for every alpha and channel value: the division per channel would cost
// more than the rest of the conversion.
const std::array<std::uint8_t, 256 * 256>& unpremultiply_table() {
  // Built once, on first use. Row a holds c * 255 / a, rounded half up: a = 128, c = 64 gives
  // (16320 + 64) / 128 = 128. Row 0 stays all zero, so a fully transparent pixel comes out as 0,
  // 0, 0, 0.
  static const auto table = [] {
    std::array<std::uint8_t, 256 * 256> t{};
    for (std::uint32_t a = 1; a < 256; ++a) {
      // The clamp covers channel values above their alpha, which premultiplied input shouldn't
      // hold: a = 10, c = 200 gives 5100, stored as 255.
      for (std::uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    }
    return t;
  }();
  return table;
}

// GL calls are skipped when no context is current or the current one is lost.
bool context_usable() {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_get_current_context();
  return ctx != 0 && !emscripten_is_webgl_context_lost(ctx);
}

}  // namespace

void unpremultiplied_rgba(const render::Image& image, const render::PixelRect& rect, std::vector<std::uint8_t>& out) {
  const auto& table = unpremultiply_table();
  // An inverted rectangle gives an empty output, and the loops below don't run. The rectangle
  // isn't clipped here, so callers must keep it inside the image.
  int w = std::max(0, rect.x1 - rect.x0), h = std::max(0, rect.y1 - rect.y0);
  out.resize(std::size_t(w) * h * 4);
  std::uint8_t* o = out.data();
  for (int y = rect.y0; y < rect.y1; ++y) {
    const std::uint32_t* row = image.row(y);
    for (int x = rect.x0; x < rect.x1; ++x, o += 4) {
      // Alpha is the top byte, followed by red, green and blue. t points at the table row for this
      // alpha.
      std::uint32_t p = row[x], a = p >> 24;
      const std::uint8_t* t = &table[a * 256];
      o[0] = t[(p >> 16) & 255];
      o[1] = t[(p >> 8) & 255];
      o[2] = t[p & 255];
      o[3] = std::uint8_t(a);
    }
  }
}

std::uint64_t WebHost::upload_canvas(const render::Image& image, const render::PixelRect& dirty, bool whole) {
  // On an empty image or an unusable context, the texture the caller last got (possibly 0) is
  // returned untouched.
  if (image.width <= 0 || image.height <= 0 || !context_usable()) return texture_;
  GLint previous = 0;
  // Saved so that the upload leaves the binding as it found it (restored at the end).
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  if (texture_ == 0) {
    glGenTextures(1, &texture_);
    if (texture_ == 0) return 0;
    // A new texture has no storage yet, so a partial upload can't go into it.
    whole = true;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  // RGBA8 rows are 4 bytes per pixel, so every row meets this alignment.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A size change also needs a full upload: glTexSubImage2D can't resize the storage.
  if (whole || image.width != texture_w_ || image.height != texture_h_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    unpremultiplied_rgba(image, {0, 0, image.width, image.height}, staging_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, staging_.data());
    texture_w_ = image.width, texture_h_ = image.height;
  } else {
    // The dirty rectangle is clipped to the image: (-5, -5)–(20, 20) on a 10 × 10 image becomes
    // (0, 0)–(10, 10). If nothing is left, nothing is sent.
    render::PixelRect r{std::max(0, dirty.x0), std::max(0, dirty.y0), std::min(image.width, dirty.x1),
                        std::min(image.height, dirty.y1)};
    if (!r.empty()) {
      unpremultiplied_rgba(image, r, staging_);
      glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, GL_RGBA, GL_UNSIGNED_BYTE, staging_.data());
    }
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  // A whole canvas is megabytes; the next upload of a small rectangle shouldn't keep them.
  if (staging_.capacity() > (std::size_t(1) << 22)) std::vector<std::uint8_t>().swap(staging_);
  return texture_;
}

std::optional<ui::RgbaPixels> WebHost::read_presented_frame() {
  // Sizes are zero outside the presented span, so outside it there is nothing to read.
  if (presented_w_ <= 0 || presented_h_ <= 0 || !context_usable()) return std::nullopt;
  ui::RgbaPixels out;
  out.width = presented_w_, out.height = presented_h_;
  const std::size_t row_bytes = std::size_t(out.width) * 4;
  std::vector<std::uint8_t> bottom_up(row_bytes * out.height);
  // Errors left by earlier calls would be taken for this read's.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The window's frame is in the default framebuffer (0). Whatever framebuffer was bound before is
  // restored after the read.
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
  // Any GL error raised by the read makes the whole result unavailable.
  if (glGetError() != GL_NO_ERROR) return std::nullopt;
  // GL's rows run bottom up.
  out.data.resize(bottom_up.size());
  // Output row y takes GL row height − 1 − y. With a height of 3, output row 0 comes from GL row
  // 2.
  for (int y = 0; y < out.height; ++y) {
    std::copy_n(bottom_up.data() + std::size_t(out.height - 1 - y) * row_bytes, row_bytes,
                out.data.data() + std::size_t(y) * row_bytes);
  }
  return out;
}

void WebHost::download(const std::string& name, const std::string& mime, std::span<const std::uint8_t> bytes) {
  fs_download(name.c_str(), mime.c_str(), bytes.data(), bytes.size());
}

void WebHost::choose_files_to_open() { fs_choose_files(); }

void WebHost::request_repaint(double after_ms) { runner_.request_repaint(after_ms); }

void WebHost::quit() { runner_.quit(); }

void WebHost::log(const std::string& line) { web::log(LogLevel::info, "figuresmith: " + line); }

}  // namespace pellix::web

namespace pellix::web {

// The page call reports nothing back, so this always succeeds.
Status WebHost::resize(int width, int height) {
  fs_resize_canvas(width, height);
  return ok();
}

Status WebHost::focus_canvas() {
  fs_focus_canvas();
  return ok();
}

}  // namespace pellix::web
