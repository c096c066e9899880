// The Navigator panel: a small picture of the document's artboards with the part the canvas shows
// outlined in red (dragging in the picture pans the view), and the zoom as a field, two buttons and
// a slider. The view changes through the view commands.
//
// The picture is rendered with the canvas's renderer off the frame, again only when the document
// value or the framing changed, and at most a few times a second. The page gives the toolkit one
// texture, the canvas's, so the picture is drawn as runs of like pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/catalogue.h"
#include "render/background_jobs.h"
#include "render/render.h"
#include "ui/canvas_tools.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

constexpr double kRedrawEvery = 0.25;  // seconds at least between two renders of the picture
constexpr double kCell = 2;            // window points per pixel of the picture
constexpr double kMargin = 0.04;       // room round the artboards, as a share of their extent

// What a picture shows: a rectangle of the document (x, y, width, height in points) at `k` pixels
// per point.
struct Framing {
  std::array<double, 4> area{};
  int width = 0, height = 0;
  double k = 1;
  friend bool operator==(const Framing&, const Framing&) = default;
};

// A row's run of pixels of one colour, drawn as one rectangle.
struct Run {
  std::uint16_t x0, x1, y;
  ImU32 colour;
};

struct NavigatorState {
  std::unique_ptr<render::BackgroundJobs> jobs = render::make_background_jobs();
  std::weak_ptr<const doc::Document> shown_doc, pending_doc;
  Framing shown, pending;
  bool has_picture = false, in_flight = false;
  double posted_at = -1e9;
  std::vector<Run> runs;
  doc::Point grab;               // the grabbed point's offset from the view's centre while the picture is dragged
  std::optional<double> typing;  // the zoom being typed, percent
};

// Nearby colours are drawn alike, which keeps the runs long; the top bits are repeated below so
// that white stays white.
std::uint8_t coarse(std::uint8_t c) { return static_cast<std::uint8_t>((c & 0xF8) | (c >> 5)); }

std::vector<Run> runs_of(const render::Image& img) {
  std::vector<Run> out;
  for (int y = 0; y < img.height; ++y) {
    int start = 0;
    ImU32 colour = 0;
    for (int x = 0; x <= img.width; ++x) {
      ImU32 c = 0;
      if (x < img.width) {
        const auto p = img.rgba(x, y);
        if (p[3] >= 8) c = IM_COL32(coarse(p[0]), coarse(p[1]), coarse(p[2]), coarse(p[3]));
      }
      if (x < img.width && c == colour) continue;
      if (colour != 0)
        out.push_back(Run{static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(x),
                          static_cast<std::uint16_t>(y), colour});
      start = x;
      colour = c;
    }
  }
  return out;
}

// Takes a finished picture, and starts a new one when the shown one is out of date and the last
// was started long enough ago.
void keep_picture(AppState& st, NavigatorState& s, const doc::DocumentPtr& doc, const Framing& want) {
  if (s.in_flight) {
    try {
      if (auto img = s.jobs->take_finished()) {
        s.runs = runs_of(*img);
        s.shown = s.pending;
        s.shown_doc = s.pending_doc;
        s.has_picture = true;
        s.in_flight = false;
      }
    } catch (const std::exception& e) {
      s.in_flight = false;
      st.host->log(std::string("navigator picture: ") + e.what());
    }
  }
  const bool stale = !s.has_picture || s.shown_doc.lock() != doc || !(s.shown == want);
  if (!stale && !s.in_flight) return;
  const double now = ImGui::GetTime();
  if (stale && !s.in_flight && now - s.posted_at >= kRedrawEvery) {
    render::RenderRequest req;
    req.document = doc;
    req.width = want.width;
    req.height = want.height;
    req.transform = doc::Affine{want.k, 0, 0, want.k, -want.area[0] * want.k, -want.area[1] * want.k};
    s.jobs->post([req] { return render::render_document(req); });
    s.pending = want;
    s.pending_doc = doc;
    s.in_flight = true;
    s.posted_at = now;
  }
  // An idle window still gets the newer picture.
  st.request_frames(s.in_flight ? 16 : (kRedrawEvery - (now - s.posted_at)) * 1000);
}

void zoom_tooltip(const char* command) {
  if (!ImGui::IsItemHovered()) return;
  const engine::CommandRecord* cmd = engine::Catalogue::get().find(command);
  ImGui::SetTooltip("%s", cmd ? cmd->title.c_str() : command);
}

void picture(AppState& st, NavigatorState& s, const engine::OpenDocument& d, const View& v, double percent) {
  const auto bounds = artboards_bounds(*d.doc);
  if (!bounds) {
    ImGui::TextDisabled("No artboards");
    return;
  }
  const double mx = (*bounds)[2] * kMargin, my = (*bounds)[3] * kMargin;
  const std::array<double, 4> area{(*bounds)[0] - mx, (*bounds)[1] - my, std::max((*bounds)[2] + 2 * mx, 1.0),
                                   std::max((*bounds)[3] + 2 * my, 1.0)};
  const float box_w = std::max(60.f, ImGui::GetContentRegionAvail().x);
  const float box_h = std::clamp(box_w * 0.75f, 60.f, 220.f);
  const double scale = std::min(box_w / area[2], box_h / area[3]);  // window points per document point
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const double ox = at.x + (box_w - area[2] * scale) / 2, oy = at.y + (box_h - area[3] * scale) / 2;
  auto to_window = [&](doc::Point p) {
    return ImVec2(static_cast<float>(ox + (p.x - area[0]) * scale), static_cast<float>(oy + (p.y - area[1]) * scale));
  };
  auto to_document = [&](ImVec2 p) { return doc::Point{area[0] + (p.x - ox) / scale, area[1] + (p.y - oy) / scale}; };

  Framing want;
  want.area = area;
  want.k = scale / kCell;
  want.width = render::clamp_size(static_cast<int>(std::ceil(area[2] * want.k)));
  want.height = render::clamp_size(static_cast<int>(std::ceil(area[3] * want.k)));
  keep_picture(st, s, d.doc, want);

  ImGui::InvisibleButton("##picture", ImVec2(box_w, box_h));
  record(st, "navigator:picture");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 box0 = at, box1(at.x + box_w, at.y + box_h);
  dl->PushClipRect(box0, box1, true);
  dl->AddRectFilled(box0, box1, rgb(0x53, 0x53, 0x53));
  for (const auto& a : d.doc->artboards)
    dl->AddRectFilled(to_window({a.x, a.y}), to_window({a.x + a.width, a.y + a.height}), rgb(255, 255, 255));
  if (s.has_picture) {
    // A picture made for another framing is stretched into this one until the new one arrives.
    const double per_pixel = scale / s.shown.k;
    const double px = ox + (s.shown.area[0] - area[0]) * scale, py = oy + (s.shown.area[1] - area[1]) * scale;
    for (const Run& r : s.runs)
      dl->AddRectFilled(
          ImVec2(static_cast<float>(px + r.x0 * per_pixel), static_cast<float>(py + r.y * per_pixel)),
          ImVec2(static_cast<float>(px + r.x1 * per_pixel), static_cast<float>(py + (r.y + 1) * per_pixel)), r.colour);
  }
  const Rect& c = st.canvas_rect;
  if (c.w > 0 && c.h > 0) {
    const doc::Point corners[4] = {view_to_document(v, c.w, c.h, 1, {0, 0}), view_to_document(v, c.w, c.h, 1, {c.w, 0}),
                                   view_to_document(v, c.w, c.h, 1, {c.w, c.h}),
                                   view_to_document(v, c.w, c.h, 1, {0, c.h})};
    dl->AddQuad(to_window(corners[0]), to_window(corners[1]), to_window(corners[2]), to_window(corners[3]),
                rgb(0xE8, 0x2A, 0x2A), 1.5f);
  }
  dl->PopClipRect();

  // Pressing inside the red outline grabs it; pressing outside centres the view there first.
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemActivated()) {
    const doc::Point m = to_document(io.MousePos);
    const doc::Point on_canvas = view_transform(v, c.w, c.h, 1).apply(m);
    const bool inside = on_canvas.x >= 0 && on_canvas.y >= 0 && on_canvas.x <= c.w && on_canvas.y <= c.h;
    s.grab = inside ? doc::Point{m.x - v.center.x, m.y - v.center.y} : doc::Point{};
  }
  if (ImGui::IsItemActive()) {
    const doc::Point m = to_document(io.MousePos);
    const doc::Point centre{m.x - s.grab.x, m.y - s.grab.y};
    if (std::abs(centre.x - v.center.x) > 1e-9 || std::abs(centre.y - v.center.y) > 1e-9)
      later(st, "view.setZoom", Json{{"zoom", percent}, {"center", Json::array({centre.x, centre.y})}});
  }
}

}  // namespace

void navigator_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<NavigatorState>(st, "navigator");
  const View& v = st.view_of(*d);
  const double factor = print_size_factor(st);
  const double percent = v.zoom / factor * 100;
  picture(st, s, *d, v, percent);

  // The zoom typed is sent once the field lets go of the keyboard.
  double typed = s.typing.value_or(percent);
  ImGui::SetNextItemWidth(80);
  if (ImGui::InputDouble("##zoom", &typed, 0, 0, "%.2f%%") && std::isfinite(typed)) s.typing = typed;
  record(st, "navigator:zoom");
  if (ImGui::IsItemDeactivated() && s.typing) {
    if (*s.typing != percent) later(st, "view.setZoom", Json{{"zoom", *s.typing}});
    s.typing.reset();
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("-")) later(st, "view.zoomOut");
  record(st, "navigator:zoomOut");
  zoom_tooltip("view.zoomOut");
  ImGui::SameLine();
  // The slider covers the zooms the view allows, evenly by ratio.
  float slider = static_cast<float>(percent);
  ImGui::SetNextItemWidth(std::max(40.f, ImGui::GetContentRegionAvail().x - 30));
  if (ImGui::SliderFloat("##zoomSlider", &slider, static_cast<float>(kMinZoom / factor * 100),
                         static_cast<float>(kMaxZoom / factor * 100), "%.0f%%",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_NoRoundToFormat))
    later(st, "view.setZoom", Json{{"zoom", slider}});
  record(st, "navigator:zoomSlider");
  ImGui::SameLine();
  if (ImGui::SmallButton("+")) later(st, "view.zoomIn");
  record(st, "navigator:zoomIn");
  zoom_tooltip("view.zoomIn");
}

}  // namespace pellix::ui::parts
