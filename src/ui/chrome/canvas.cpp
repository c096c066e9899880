// The canvas: the artboards, the rendered document through the redraw policy, the tool's overlay,
// and the view's own input (wheel, pinch, middle drag); the rest goes to the current tool.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/inspect.h"
#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

void canvas_area(AppState& st, const Rect& r) {
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  const ImVec2 r0(static_cast<float>(r.x), static_cast<float>(r.y)), r1(static_cast<float>(r.x + r.w), static_cast<float>(r.y + r.h));
  bg->AddRectFilled(r0, r1, rgb(0x53, 0x53, 0x53));
  auto* d = st.active();
  if (!d) return;
  View& v = st.view_of(*d);
  // Fits follow the canvas when its size changes.
  static double last_w = 0, last_h = 0;
  if (v.fitted && (last_w != r.w || last_h != r.h) && v.artboard < d->doc->artboards.size()) {
    const auto& a = d->doc->artboards[v.artboard];
    fit_rect(v, a.x, a.y, a.width, a.height, r.w, r.h);
  }
  last_w = r.w;
  last_h = r.h;

  const double dpr = std::max(0.25, st.size.pixel_ratio);
  const int W = render::clamp_size(static_cast<int>(std::lround(r.w * dpr)));
  const int H = render::clamp_size(static_cast<int>(std::lround(r.h * dpr)));
  // The view centres on the canvas's exact middle; the image covers it in whole pixels.
  const double cw = r.w * dpr, ch = r.h * dpr;
  const doc::Affine to_px = view_transform(v, cw, ch, dpr);
  auto to_screen = [&](doc::Point p) {
    const doc::Point q = to_px.apply(p);
    return ImVec2(static_cast<float>(r.x + q.x / dpr), static_cast<float>(r.y + q.y / dpr));
  };
  bg->PushClipRect(r0, r1, true);
  if (st.flags.artboards)
    for (const auto& a : d->doc->artboards) {
      const ImVec2 p[4] = {to_screen({a.x, a.y}), to_screen({a.x + a.width, a.y}), to_screen({a.x + a.width, a.y + a.height}),
                           to_screen({a.x, a.y + a.height})};
      bg->AddQuadFilled(p[0], p[1], p[2], p[3], rgb(255, 255, 255));
    }

  render::RenderRequest req;
  req.document = d->doc;
  req.width = W;
  req.height = H;
  req.transform = to_px;
  req.options.outline = st.flags.outline;
  req.options.pixel_preview = st.flags.pixel_preview;
  req.options.trim_view = st.flags.trim_view;
  req.options.isolated = d->isolated;
  st.last_update = st.canvas.update(req);
  if (st.last_update.render_ms > 0) st.render_ms = st.last_update.render_ms;
  else if (st.last_update.background_ms > 0) st.render_ms = st.last_update.background_ms;
  if (const render::Image* img = st.canvas.image()) {
    const render::PixelRect dirty = st.canvas.take_dirty();
    const bool whole = st.upload_whole || img->width != st.texture_w || img->height != st.texture_h || st.texture == 0;
    if (whole || !dirty.empty()) {
      st.texture = st.host->upload_canvas(*img, dirty, whole);
      st.texture_w = img->width;
      st.texture_h = img->height;
      st.upload_whole = false;
    }
    if (st.texture) {
      // The image may have been made for another view while a redraw is on its way: place it where
      // that view's pixels lie in this one.
      const doc::Affine img_to_px = compose(to_px, inverse(st.last_update.image_transform));
      auto corner = [&](double x, double y) {
        const doc::Point q = img_to_px.apply({x, y});
        return ImVec2(static_cast<float>(r.x + q.x / dpr), static_cast<float>(r.y + q.y / dpr));
      };
      const double iw = img->width, ih = img->height;
      bg->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(st.texture)), corner(0, 0), corner(iw, 0),
                       corner(iw, ih), corner(0, ih));
    }
  }
  if (st.flags.artboards && st.flags.edges)
    for (const auto& a : d->doc->artboards) {
      const ImVec2 p[4] = {to_screen({a.x, a.y}), to_screen({a.x + a.width, a.y}), to_screen({a.x + a.width, a.y + a.height}),
                           to_screen({a.x, a.y + a.height})};
      bg->AddQuad(p[0], p[1], p[2], p[3], rgb(0, 0, 0, 110), 1.0f);
    }
  // Document points → window points, for the tool's overlay and pointer.
  doc::Affine to_window = to_px;
  to_window.a /= dpr;
  to_window.b /= dpr;
  to_window.c /= dpr;
  to_window.d /= dpr;
  to_window.e = r.x + to_window.e / dpr;
  to_window.f = r.y + to_window.f / dpr;
  st.canvas_to_window = to_window;
  if (st.active_tool) {
    draw_tool_overlay(st, *d, v, bg, to_window);
  } else if (st.flags.bounding_box) {
    // Without a tool that draws the selection, its bounds at least.
    for (auto id : d->selection->objects) {
      if (bg->_VtxCurrentIdx > 60000) break;  // a draw list holds at most 65,536 vertices
      const doc::Node* n = d->doc->find(id);
      if (!n) continue;
      if (auto b = engine::node_bounds(*n)) {
        bg->AddQuad(to_screen({b->x0, b->y0}), to_screen({b->x1, b->y0}), to_screen({b->x1, b->y1}),
                    to_screen({b->x0, b->y1}), rgb(0x2f, 0x8c, 0xff), 1.0f);
      }
    }
  }
  bg->PopClipRect();

  // Input over the canvas: the wheel pans (with Ctrl or a pinch it zooms about the pointer), the
  // middle button drags the view.
  if (begin_fixed("##canvas", r, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::SetCursorPos(ImVec2(0, 0));
    ImGui::InvisibleButton("##canvasInput", ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemHovered()) {
      const doc::Point at{(io.MousePos.x - r.x) * dpr, (io.MousePos.y - r.y) * dpr};
      // Ctrl (Cmd) or a pinch zooms; the plain wheel too when the preference asks for it.
      if (io.MouseWheel != 0 && (io.KeyCtrl || io.KeySuper || st.session.preferences.flag("zoomWithMouseWheel"))) {
        zoom_about(v, v.zoom * std::pow(1.2, io.MouseWheel), at, cw, ch, dpr);
      } else if (io.MouseWheel != 0 || io.MouseWheelH != 0) {
        const double dx = (io.KeyShift ? io.MouseWheel : io.MouseWheelH) * 40, dy = io.KeyShift ? 0 : io.MouseWheel * 40;
        const doc::Point c = view_to_document(v, cw, ch, dpr, {cw / 2 - dx * dpr, ch / 2 - dy * dpr});
        v.center = c;
        v.fitted = false;
      }
    }
    canvas_tool_input(st, *d, v, to_window);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
      const ImVec2 dd = io.MouseDelta;
      v.center = view_to_document(v, cw, ch, dpr, {cw / 2 - dd.x * dpr, ch / 2 - dd.y * dpr});
      v.fitted = false;
    }
  }
  ImGui::End();
}

}  // namespace pellix::ui::parts
