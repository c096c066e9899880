/*
 * Maps between document points and canvas pixels for a View's zoom, rotation and centre, and
 * changes a View by zooming about a pixel or fitting a rectangle. view_transform builds the
 * forward affine and view_to_document inverts it by hand. zoom_about calls view_to_document before
 * and after the zoom change. fit_rect and artboards_bounds serve the fit commands. ViewFlags reads
 * one table, kFlags, for its JSON, its command lookup and its name lookup.
 */
#include "ui/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellix::ui {

// Scales by k, rotates by `rotation` and translates so v.center lands on the canvas middle: with
// zoom 2, scale 1, no rotation, centre (306, 396) on 800 × 600, e = 400 − 612 = −212 and f = 300 −
// 792 = −492, so the centre maps to (400, 300).
doc::Affine view_transform(const View& v, double width, double height, double scale) {
  const double k = v.zoom * scale;
  const double r = v.rotation * std::numbers::pi / 180;
  const double c = std::cos(r), s = std::sin(r);
  doc::Affine m;
  m.a = c * k;
  m.b = s * k;
  m.c = -s * k;
  m.d = c * k;
  m.e = width / 2 - (m.a * v.center.x + m.c * v.center.y);
  m.f = height / 2 - (m.b * v.center.x + m.d * v.center.y);
  return m;
}

// Undoes view_transform: subtract the canvas middle, divide by k (which must not be zero), then
// rotate by −rotation and add the centre.
doc::Point view_to_document(const View& v, double width, double height, double scale, doc::Point px) {
  const double k = v.zoom * scale;
  const double r = v.rotation * std::numbers::pi / 180;
  const double c = std::cos(r), s = std::sin(r);
  const double x = (px.x - width / 2) / k, y = (px.y - height / 2) / k;
  // The inverse rotation.
  return {v.center.x + c * x + s * y, v.center.y - s * x + c * y};
}

// NaN or infinity falls back to 1, since std::clamp can't order NaN; 1000 clamps to kMaxZoom, 640.
double clamp_zoom(double z) {
  if (!std::isfinite(z)) return 1;
  return std::clamp(z, kMinZoom, kMaxZoom);
}

double normalize_rotation(double deg) {
  if (!std::isfinite(deg)) return 0;
  // fmod keeps the sign of deg, so r lies in (−360, 360) before the two shifts: 270 → −90, −180 →
  // 180, 540 → 180, −450 → −90.
  double r = std::fmod(deg, 360.0);
  if (r <= -180) r += 360;
  if (r > 180) r -= 360;
  return r;
}

// Moving the centre by the drift of the document point under `px` puts that point back under `px`;
// clearing `fitted` stops a later canvas resize from refitting.
void zoom_about(View& v, double new_zoom, doc::Point px, double width, double height, double scale) {
  const doc::Point before = view_to_document(v, width, height, scale, px);
  v.zoom = clamp_zoom(new_zoom);
  const doc::Point after = view_to_document(v, width, height, scale, px);
  v.center.x += before.x - after.x;
  v.center.y += before.y - after.y;
  v.fitted = false;
}

void fit_rect(View& v, double x, double y, double w, double h, double canvas_w, double canvas_h) {
  const double margin = 24;
  // Each available side is floored at 1 so that a canvas smaller than the margins still gives a
  // positive zoom.
  const double aw = std::max(1.0, canvas_w - 2 * margin), ah = std::max(1.0, canvas_h - 2 * margin);
  // The rotated rectangle's extent on screen.
  const double r = v.rotation * std::numbers::pi / 180;
  // Axis-aligned box of the rotated rectangle: at 90° a 612 × 792 page needs 792 × 612 on screen.
  const double ew = std::abs(w * std::cos(r)) + std::abs(h * std::sin(r));
  const double eh = std::abs(w * std::sin(r)) + std::abs(h * std::cos(r));
  // The 1e-9 floor keeps a zero-size rectangle from dividing by zero; its huge zoom then clamps to
  // kMaxZoom.
  v.zoom = clamp_zoom(std::min(aw / std::max(ew, 1e-9), ah / std::max(eh, 1e-9)));
  v.center = {x + w / 2, y + h / 2};
  v.fitted = true;
}

// Union of all artboards as {x, y, width, height}; the ±1e300 start values lose to the first
// artboard.
std::optional<std::array<double, 4>> artboards_bounds(const doc::Document& d) {
  if (d.artboards.empty()) return std::nullopt;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& a : d.artboards) {
    x0 = std::min(x0, a.x);
    y0 = std::min(y0, a.y);
    x1 = std::max(x1, a.x + a.width);
    y1 = std::max(y1, a.y + a.height);
  }
  return std::array<double, 4>{x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Each flag: its name in ui.inspect, the command that toggles it, and the member.
struct FlagRow {
  const char* name;
  const char* command;
  bool ViewFlags::*member;
};
// Order sets the lookup order of by_command and by_name; a command id need not follow the view.*
// pattern (hidden_chars answers type.hiddenCharacters).
constexpr FlagRow kFlags[] = {
    {"rulers", "view.rulers", &ViewFlags::rulers},
    {"video_rulers", "view.videoRulers", &ViewFlags::video_rulers},
    {"grid", "view.grid", &ViewFlags::grid},
    {"guides", "view.guides", &ViewFlags::guides},
    {"smart_guides", "view.smartGuides", &ViewFlags::smart_guides},
    {"bounding_box", "view.boundingBox", &ViewFlags::bounding_box},
    {"outline", "view.outline", &ViewFlags::outline},
    {"pixel_preview", "view.pixelPreview", &ViewFlags::pixel_preview},
    {"snap_to_grid", "view.snapToGrid", &ViewFlags::snap_to_grid},
    {"snap_to_point", "view.snapToPoint", &ViewFlags::snap_to_point},
    {"artboards", "view.artboards", &ViewFlags::artboards},
    {"edges", "view.edges", &ViewFlags::edges},
    {"trim_view", "view.trimView", &ViewFlags::trim_view},
    {"corner_widgets", "view.cornerWidget", &ViewFlags::corner_widgets},
    {"snap_to_pixel", "view.snapToPixel", &ViewFlags::snap_to_pixel},
    {"snap_to_glyph", "view.snapToGlyph", &ViewFlags::snap_to_glyph},
    {"text_threads", "view.textThreads", &ViewFlags::text_threads},
    {"gradient_annotator", "view.gradientAnnotator", &ViewFlags::gradient_annotator},
    {"live_paint_gaps", "view.livePaintGaps", &ViewFlags::live_paint_gaps},
    {"hidden_chars", "type.hiddenCharacters", &ViewFlags::hidden_chars},
    {"templates", "view.template", &ViewFlags::templates},
    {"precise_cursors", "view.preciseCursors", &ViewFlags::precise_cursors},
};

}  // namespace

Json ViewFlags::json() const {
  Json j = Json::object();
  // Reads each flag through its member pointer, keyed by its name.
  for (const FlagRow& f : kFlags) j[f.name] = this->*f.member;
  return j;
}

// Linear search of kFlags; the pointer aims into this object and lives as long as it does.
bool* ViewFlags::by_command(const std::string& id) {
  for (const FlagRow& f : kFlags)
    if (id == f.command) return &(this->*f.member);
  return nullptr;
}

// The same search, matched on the name column.
bool* ViewFlags::by_name(const std::string& name) {
  for (const FlagRow& f : kFlags)
    if (name == f.name) return &(this->*f.member);
  return nullptr;
}

}  // namespace pellix::ui
