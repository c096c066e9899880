// Screenshots for scripts, read back from the frame just presented.
#include <cstdint>
#include <string>

#include "format/base64.h"
#include "render/encode_png.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void settle_screenshots(AppState& st) {
  if (st.screenshots.empty()) return;
  // The pending list is taken and emptied first, so screenshots queued while replying wait for a
  // later frame.
  auto shots = std::move(st.screenshots);
  st.screenshots.clear();
  // One readback serves every pending screenshot.
  auto frame = st.host->read_presented_frame();
  const auto* d = st.active();
  // The active document's address is compared with each request's doc_revision, so a shot fails if
  // another document, or none, became active meanwhile.
  const auto doc_now = d ? reinterpret_cast<std::uintptr_t>(d->doc.get()) : 0;
  for (auto& s : shots) {
    if (!frame) {
      s.reply(fail("no frame was presented (screen locked, window minimized or fully covered); ui.render still renders the artboard"));
    } else if (s.doc_revision != doc_now) {
      s.reply(fail("the document changed while the screenshot was pending"));
    } else if (s.width != st.size.width || s.height != st.size.height) {
      s.reply(fail("the window changed while the screenshot was in flight"));
    } else if (frame->data.size() != std::size_t(frame->width) * std::size_t(frame->height) * 4) {
      s.reply(fail("screenshot has " + std::to_string(frame->data.size() / 4) + " pixels for its " +
                   std::to_string(frame->width) + "\xC3\x97" + std::to_string(frame->height) + " dimensions"));
    } else {
      render::Image img(frame->width, frame->height);
      for (int y = 0; y < frame->height; ++y) {
        std::uint32_t* row = img.row(y);
        const std::uint8_t* src = frame->data.data() + std::size_t(y) * std::size_t(frame->width) * 4;
        for (int x = 0; x < frame->width; ++x) {
          const std::uint32_t a = src[x * 4 + 3];
          // Each channel is premultiplied by alpha with rounding: a channel of 200 with alpha 128
          // gives (25600 + 127) / 255 = 100.
          auto pm = [&](int c) { return (std::uint32_t(src[x * 4 + c]) * a + 127) / 255; };
          // The bytes are packed as 0xAARRGGBB, with byte 0 as red.
          row[x] = (a << 24) | (pm(0) << 16) | (pm(1) << 8) | pm(2);
        }
      }
      auto png = render::encode_png(img);
      if (!png) s.reply(fail(png.error().message));
      else s.reply(Json{{"$bytes", format::base64::encode(*png)}});
    }
  }
}

}  // namespace pellix::ui::parts
