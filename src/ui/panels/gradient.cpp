// The Gradient panel: the gradient of the active fill or stroke (of the first selected object, as
// the gradient commands read it): its kind, angle, aspect ratio and stops. Stops are added by a
// click below the ramp, moved by dragging and removed by dragging them down off it; the stop
// selected (gradient.selectStop) shows its colour, location, opacity and midpoint.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "doc/swatch.h"
#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

using doc::GradientStop;

// The cached reading of what the panel shows. It is rebuilt only when the document, the selection,
// the active appearance item or the fill/stroke choice changes; count is the number of selected
// objects.
struct GradientView {
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::optional<std::uint64_t> active_item;
  bool stroke = false;
  std::size_t count = 0;
  doc::NodeId node = 0;
  std::optional<std::size_t> item;             // the fill or stroke shown; none when the object has none
  std::optional<doc::GradientPaint> gradient;  // when its paint is a gradient
  std::string paint;                           // otherwise what it is: "none", "solid" or "pattern"
};

// A stop pressed on the ramp, and what its drag has sent.
struct StopDrag {
  bool on = false;
  std::size_t index = 0;
  std::vector<GradientStop> stops;  // the stops at the press
  float grab = 0, press_x = 0;      // pointer x less the stop's x, and the pointer's x, at the press
  // The last offset sent while dragging; it starts at the stop's offset at the press.
  double offset = 0;
  // removed is whether the last edit sent took the stop off; open is whether an undo group has
  // been begun for this drag; cancelled is set by Escape and stops further edits until the press
  // ends.
  bool removed = false, open = false, cancelled = false;
};

struct GradientPanel {
  GradientView view;
  LiveEdit live;
  StopDrag drag;
  TypedField typing;
};

// Pixel sizes: ramp height, height of the strip of stop markers under it, and marker width.
constexpr float kRampH = 18, kStripH = 14, kMarkerW = 10;
// How far below the stops a dragged stop is taken off the gradient.
constexpr float kRemoveDrop = 24;

// Prefers the active appearance item when it is in range and of the wanted kind (stroke or not).
// Otherwise it takes the last item of that kind, searching from the end. Example: items [Fill,
// Stroke, Fill] with no active item and stroke false gives 2.
std::optional<std::size_t> item_of(const doc::Node& n, bool stroke, std::optional<std::uint64_t> active) {
  if (!n.appearance) return std::nullopt;
  const auto& items = n.appearance->items;
  auto of_kind = [&](std::size_t i) { return std::holds_alternative<doc::StrokeLayer>(items[i]) == stroke; };
  if (active && *active < items.size() && of_kind(*active)) return static_cast<std::size_t>(*active);
  for (std::size_t i = items.size(); i-- > 0;)
    if (of_kind(i)) return i;
  return std::nullopt;
}

// Anything that is not a FillLayer is read as a StrokeLayer; std::get throws if the item is
// neither.
const doc::Paint& paint_of(const doc::AppearanceItem& item) {
  if (const auto* f = std::get_if<doc::FillLayer>(&item)) return f->paint;
  return std::get<doc::StrokeLayer>(item).paint;
}

const GradientView& view_of(GradientPanel& p, const AppState& st, const engine::OpenDocument& d) {
  GradientView& v = p.view;
  const bool stroke = st.session.paint.stroke_active;
  if (v.doc == d.doc.get() && v.sel == d.selection.get() && v.active_item == d.active_item && v.stroke == stroke) return v;
  // Assigning a fresh view clears node, item, gradient and paint, so a previous object's gradient
  // never survives a change.
  v = GradientView{d.doc.get(), d.selection.get(), d.active_item, stroke, d.selection->objects.size()};
  // Only the first selected object is read.
  const doc::Node* n = v.count ? d.doc->find(d.selection->objects.front()) : nullptr;
  if (!n) return v;
  v.node = n->id;
  v.item = item_of(*n, stroke, d.active_item);
  if (!v.item) return v;
  const doc::Paint& paint = paint_of(n->appearance->items[*v.item]);
  if (const auto* g = paint.gradient()) v.gradient = *g;
  // The paint's name is looked up by the index of the alternative its variant holds.
  v.paint = doc::kPaintTypeNames[paint.v.index()];
  return v;
}

// A colour as the gradient commands take it, in its own model.
Json color_input(const doc::Color& c) {
  switch (c.model) {
    case doc::ColorModel::Cmyk: return Json{{"c", c.v[0]}, {"m", c.v[1]}, {"y", c.v[2]}, {"k", c.v[3]}};
    case doc::ColorModel::Gray: return Json{{"gray", c.v[0]}};
    case doc::ColorModel::Lab: return Json{{"l", c.v[0]}, {"a", c.v[1]}, {"b", c.v[2]}};
    // Any other model is sent as an array of its first three components.
    default: return Json::array({c.v[0], c.v[1], c.v[2]});
  }
}

// A stop as paint.editGradient takes it; a stop linked to a swatch stays linked.
Json stop_json(const GradientStop& s, const doc::Document& d) {
  Json j{{"offset", s.offset}, {"opacity", s.opacity}, {"midpoint", s.midpoint}};
  // A stop stays linked only while its swatch still exists in the document; otherwise its own
  // colour is sent instead.
  if (s.swatch && doc::find_swatch(*d.swatches, *s.swatch)) {
    j["swatch"] = *s.swatch;
    if (s.tint) j["tint"] = *s.tint;
  } else {
    j["color"] = color_input(s.color);
  }
  return j;
}

Json stops_json(const std::vector<GradientStop>& stops, const doc::Document& d) {
  Json out = Json::array();
  for (const GradientStop& s : stops) out.push_back(stop_json(s, d));
  return out;
}

// Where stop `i` ends up once the stops are put in offset order, as paint.editGradient orders them.
std::size_t sorted_index(const std::vector<GradientStop>& stops, std::size_t i) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < stops.size(); ++k)
    if (stops[k].offset < stops[i].offset || (stops[k].offset == stops[i].offset && k < i)) ++at;
  return at;
}

ImU32 colour_u32(const doc::Color& c, double opacity) {
  float f[3];
  to_floats(c, f);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(f[0], f[1], f[2], static_cast<float>(opacity)));
}

// Averages each channel, alpha included.
ImU32 mix(ImU32 a, ImU32 b) {
  const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
  return ImGui::ColorConvertFloat4ToU32(ImVec4((x.x + y.x) / 2, (x.y + y.y) / 2, (x.z + y.z) / 2, (x.w + y.w) / 2));
}

// The ramp: a checkerboard under the colours, each span shading to the half-way colour at its midpoint.
void draw_ramp(ImDrawList* dl, ImVec2 a, float w, const std::vector<GradientStop>& stops) {
  const ImVec2 b(a.x + w, a.y + kRampH);
  // Checker squares are half the ramp high, giving two rows; the last column is clipped to the
  // ramp's right edge.
  const float sq = kRampH / 2;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; a.x + col * sq < b.x; ++col)
      dl->AddRectFilled(ImVec2(a.x + col * sq, a.y + row * sq), ImVec2(std::min(b.x, a.x + (col + 1) * sq), a.y + (row + 1) * sq),
                        (row + col) % 2 ? rgb(200, 200, 200) : rgb(255, 255, 255));
  auto x_at = [&](double t) { return a.x + static_cast<float>(t) * w; };
  auto span = [&](float x0, float x1, ImU32 c0, ImU32 c1) {
    if (x1 > x0) dl->AddRectFilledMultiColor(ImVec2(x0, a.y), ImVec2(x1, b.y), c0, c1, c1, c0);
  };
  // Before the first stop and after the last one, the ramp is flat in that stop's colour. Stops
  // must not be empty, since front and back are read.
  const ImU32 first = colour_u32(stops.front().color, stops.front().opacity);
  const ImU32 last = colour_u32(stops.back().color, stops.back().opacity);
  span(a.x, x_at(stops.front().offset), first, first);
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const GradientStop &s = stops[i], &e = stops[i + 1];
    const ImU32 c0 = colour_u32(s.color, s.opacity), c1 = colour_u32(e.color, e.opacity);
    // xm is where the span reaches the half-way colour. Example: x0 = 0, x1 = 100 and a midpoint
    // of 0.25 put xm at 25.
    const float x0 = x_at(s.offset), x1 = x_at(e.offset), xm = x0 + (x1 - x0) * static_cast<float>(s.midpoint);
    span(x0, xm, c0, mix(c0, c1));
    span(xm, x1, mix(c0, c1), c1);
  }
  span(x_at(stops.back().offset), b.x, last, last);
  dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
}

std::string number_text(double v, const std::string& format) {
  char buf[64];
  // Text longer than the buffer is cut off by snprintf.
  std::snprintf(buf, sizeof buf, format.c_str(), v);
  return buf;
}

// A number typed into a field; the number once the typing ends (nothing when unchanged or
// abandoned with Escape).
std::optional<double> number_field(AppState& st, GradientPanel& p, const char* label, const std::string& region, double value,
                                   const std::string& format, float width) {
  // typed_field gives text only once typing ends. strtod then reads the leading number, so "45%"
  // gives 45; text with no number, or an infinite or NaN result, gives nothing.
  const auto typed = typed_field(st, p.typing, label, region, number_text(value, format), "", width);
  if (!typed) return std::nullopt;
  char* end = nullptr;
  const double x = std::strtod(typed->c_str(), &end);
  if (end == typed->c_str() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Each begin must be matched by an end with the same lit value, or the style colour stack goes
// unbalanced.
void lit_button_begin(bool lit) {
  if (lit) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
}
void lit_button_end(bool lit) {
  if (lit) ImGui::PopStyleColor();
}

// Rounds to two decimals; adding 0.0 turns a -0.0 result into 0.0. Example: 12.345 gives 12.35,
// and -0.001 gives 0.
double rounded(double x) { return std::round(x * 100) / 100 + 0.0; }

// Degrees counter-clockwise on screen, as paint.setGradientGeom takes them.
double angle_of(const doc::GradientGeom& g) {
  // With start and end at the same point there is no direction, so the stored angle is shown.
  if (g.start.x == g.end.x && g.start.y == g.end.y) return rounded(g.angle);
  // y is negated because screen y grows downward. Example: start (0,0) and end (1,-1) give 45.
  return rounded(std::atan2(-(g.end.y - g.start.y), g.end.x - g.start.x) * 180 / std::numbers::pi);
}

void label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  // Fields after every label start at x = 70, so they line up.
  ImGui::SameLine(70);
}

// The ramp and its stops; presses add, select, move and remove stops.
void stops_ramp(AppState& st, GradientPanel& p, const engine::OpenDocument& d, const std::vector<GradientStop>& stops,
                std::optional<std::size_t> selected, const Json& target) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Half a marker is left on each side so markers at offsets 0 and 1 fit inside the panel.
  const float w = ImGui::GetContentRegionAvail().x - kMarkerW;
  const ImVec2 ramp(at.x + kMarkerW / 2, at.y);
  const float strip_y = ramp.y + kRampH;
  // One invisible button covers both the ramp and the marker strip, so a single press is tracked
  // through the whole drag.
  ImGui::InvisibleButton("##ramp", ImVec2(w + kMarkerW, kRampH + kStripH));
  // Screen rectangles are recorded by name in st.regions for the ramp, the strip and each stop's
  // marker.
  st.regions["gradient:ramp"] = Rect{ramp.x, ramp.y, w, kRampH};
  st.regions["gradient:stops"] = Rect{ramp.x, strip_y, w, kStripH};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  draw_ramp(dl, ramp, w, stops);
  auto x_of = [&](double t) { return ramp.x + static_cast<float>(t) * w; };
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const float x = x_of(stops[i].offset);
    st.regions["gradient:stop:" + std::to_string(i)] = Rect{x - kMarkerW / 2, strip_y, kMarkerW, kStripH};
    const ImVec2 a(x - kMarkerW / 2, strip_y + 5), b(x + kMarkerW / 2, strip_y + kStripH);
    dl->AddTriangleFilled(ImVec2(x, strip_y), ImVec2(a.x, a.y), ImVec2(b.x, a.y), rgb(200, 200, 200));
    dl->AddRectFilled(a, b, colour_u32(stops[i].color, 1));
    dl->AddRect(a, b, selected == i ? rgb(255, 255, 255) : rgb(60, 60, 60), 0, 0, selected == i ? 2.f : 1.f);
  }

  const ImVec2 m = ImGui::GetIO().MousePos;
  StopDrag& drag = p.drag;
  // On the press, only the marker strip is hit-tested. The nearest marker within half a marker
  // plus one pixel wins, and on equal distance the later stop wins because of <=.
  if (ImGui::IsItemActivated()) {
    std::optional<std::size_t> hit;
    float best = kMarkerW / 2 + 1;
    if (m.y >= strip_y)
      for (std::size_t i = 0; i < stops.size(); ++i)
        if (const float dx = std::abs(m.x - x_of(stops[i].offset)); dx <= best) best = dx, hit = i;
    if (hit) {
      if (selected != hit) later(st, "gradient.selectStop", Json{{"index", *hit}});
      // The drag keeps a copy of the stops at the press. grab keeps the pointer's distance from
      // the marker, so the stop does not jump to the pointer.
      drag = StopDrag{true, *hit, stops, m.x - x_of(stops[*hit].offset), m.x, stops[*hit].offset};
    } else if (m.y >= strip_y) {
      // A new stop takes the colour and opacity the gradient has where it goes.
      const double t = std::clamp((m.x - ramp.x) / w, 0.f, 1.f);
      // If t is past every stop, the new stop copies the last one; if it is at or before the
      // first, it copies the first. Between two stops, RGB and opacity are interpolated. Example:
      // a at 0 with opacity 1 and b at 1 with opacity 0, at t = 0.25, give opacity 0.75.
      GradientStop s = stops.back();
      auto after = std::find_if(stops.begin(), stops.end(), [&](const GradientStop& k) { return k.offset >= t; });
      if (after == stops.begin()) s = stops.front();
      else if (after != stops.end()) {
        const GradientStop &a = *(after - 1), &b = *after;
        const double f = b.offset > a.offset ? (t - a.offset) / (b.offset - a.offset) : 0;
        float ca[3], cb[3];
        to_floats(a.color, ca);
        to_floats(b.color, cb);
        for (int c = 0; c < 3; ++c) ca[c] += static_cast<float>(f) * (cb[c] - ca[c]);
        s = GradientStop{};
        s.color = doc::Color::rgb(ca[0], ca[1], ca[2]);
        s.opacity = a.opacity + f * (b.opacity - a.opacity);
      }
      s.offset = t;
      s.midpoint = 0.5;
      s.swatch.reset();
      s.tint.reset();
      // The new stop is appended, not inserted. Because paint.editGradient orders the stops,
      // sorted_index finds where it lands so the follow-up selectStop picks it.
      std::vector<GradientStop> next = stops;
      next.push_back(s);
      later(st, "paint.editGradient", Json{{"target", target}, {"stops", stops_json(next, *d.doc)}});
      later(st, "gradient.selectStop", Json{{"index", sorted_index(next, next.size() - 1)}});
    }
  }
  // drag.on lasts across frames from the press until the button is released.
  if (!drag.on) return;
  if (ImGui::IsItemActive() && !drag.cancelled) {
    // Escape cancels an open undo group. cancelled then holds off further edits for the rest of
    // the press, and because open is cleared, release selects nothing.
    if (ImGui::IsKeyPressed(keys::Escape)) {
      if (drag.open) later(st, "edit.undoGroup.end", Json{{"cancel", true}});
      drag.open = false;
      drag.cancelled = true;
      return;
    }
    const double offset = std::clamp((m.x - drag.grab - ramp.x) / w, 0.f, 1.f);
    // A stop is removed only while more than two remain and the pointer is over 24 px below the
    // marker strip.
    const bool removed = drag.stops.size() > 2 && m.y > strip_y + kStripH + kRemoveDrop;
    // The first edit waits for 2 px of movement or a removal; once the group is open, any change
    // counts.
    const bool moved = drag.open || std::abs(m.x - drag.press_x) >= 2 || removed;
    // An edit is sent only when the offset or removal differs from what was last sent, not on
    // every frame.
    if (moved && (offset != drag.offset || removed != drag.removed)) {
      // All edits of one drag go into one undo group, so they undo as one step.
      if (!drag.open) later(st, "edit.undoGroup.begin");
      drag.open = true;
      drag.offset = offset;
      drag.removed = removed;
      // Each edit starts from the stops at the press, so dragging back up restores a removed stop.
      std::vector<GradientStop> next = drag.stops;
      if (removed) next.erase(next.begin() + static_cast<std::ptrdiff_t>(drag.index));
      else next[drag.index].offset = offset;
      later(st, "paint.editGradient", Json{{"target", target}, {"stops", stops_json(next, *d.doc)}});
    }
  }
  if (ImGui::IsItemDeactivated()) {
    if (drag.open) {
      later(st, "edit.undoGroup.end");
      std::vector<GradientStop> next = drag.stops;
      next[drag.index].offset = drag.offset;
      // next still holds every stop here. After a removal, the index is kept or capped at the last
      // remaining stop: removing index 3 of 4 selects 2. After a move, the stop is followed to its
      // sorted place.
      const std::size_t at_end = drag.removed ? std::min(drag.index, next.size() - 2) : sorted_index(next, drag.index);
      later(st, "gradient.selectStop", Json{{"index", at_end}});
    }
    drag = StopDrag{};
  }
}

// The selected stop's colour, location, opacity and midpoint.
void stop_fields(AppState& st, GradientPanel& p, const engine::OpenDocument& d, const std::vector<GradientStop>& stops,
                 std::size_t i, const Json& target) {
  // Copies the stops, changes stop i and sends the whole list.
  auto edit = [&](auto&& change) {
    std::vector<GradientStop> next = stops;
    change(next[i]);
    later(st, "paint.editGradient", Json{{"target", target}, {"stops", stops_json(next, *d.doc)}});
  };
  ImGui::AlignTextToFramePadding();
  ImGui::Text("Stop %zu of %zu", i + 1, stops.size());
  ImGui::SameLine();
  // Deleting is disabled at two stops or fewer.
  ImGui::BeginDisabled(stops.size() <= 2);
  if (ImGui::SmallButton("Delete Stop")) {
    std::vector<GradientStop> next = stops;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
    later(st, "paint.editGradient", Json{{"target", target}, {"stops", stops_json(next, *d.doc)}});
    // After a delete, the same index stays selected, or the new last stop when the last one was
    // deleted.
    later(st, "gradient.selectStop", Json{{"index", std::min(i, next.size() - 1)}});
  }
  record(st, "gradient:deleteStop");
  ImGui::EndDisabled();
  if (stops.size() <= 2 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("A gradient keeps at least two stops");

  const GradientStop& s = stops[i];
  label("Color:");
  float c[3];
  to_floats(s.color, c);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  const bool recoloured = ImGui::ColorEdit3("##stopColor", c, ImGuiColorEditFlags_NoOptions);
  record(st, "gradient:stopColor");
  // Picking a colour unlinks the stop from any swatch and tint.
  live_edit(st, p.live, "color", recoloured, [&] {
    edit([&](GradientStop& k) {
      k.color = doc::Color::rgb(c[0], c[1], c[2]);
      k.swatch.reset();
      k.tint.reset();
    });
  });

  label("Location:");
  // Location is shown and typed as a percentage. The typed value is divided by 100 and clamped to
  // 0..1, so typing 150 gives 1.
  if (auto x = number_field(st, p, "##location", "gradient:location", rounded(s.offset * 100), "%.4g%%", 70)) {
    // The stop stays selected where the new location puts it among the others.
    std::vector<GradientStop> next = stops;
    next[i].offset = std::clamp(*x / 100, 0.0, 1.0);
    later(st, "paint.editGradient", Json{{"target", target}, {"stops", stops_json(next, *d.doc)}});
    later(st, "gradient.selectStop", Json{{"index", sorted_index(next, i)}});
  }
  ImGui::SameLine();
  // The last stop has no following span, so its midpoint field is disabled.
  ImGui::BeginDisabled(i + 1 == stops.size());
  ImGui::TextUnformatted("Mid:");
  ImGui::SameLine();
  // The midpoint lies between this stop and the next; the last stop has none.
  if (auto x = number_field(st, p, "##midpoint", "gradient:midpoint", rounded(s.midpoint * 100), "%.4g%%", -1))
    edit([&](GradientStop& k) { k.midpoint = *x / 100; });
  ImGui::EndDisabled();

  label("Opacity:");
  float opacity = static_cast<float>(s.opacity * 100);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  const bool faded = ImGui::SliderFloat("##stopOpacity", &opacity, 0, 100, "%.0f%%");
  record(st, "gradient:stopOpacity");
  // The slider's 0..100 is mapped back to 0..1.
  live_edit(st, p.live, "opacity", faded, [&] { edit([&](GradientStop& k) { k.opacity = std::clamp(opacity / 100.0, 0.0, 1.0); }); });
}

}  // namespace

void gradient_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  GradientPanel& p = panel_state<GradientPanel>(st, "gradient");
  const GradientView& v = view_of(p, st, *d);
  const std::string target = v.stroke ? "stroke" : "fill";

  // Which of the fill and the stroke the panel shows: the active one of the Tools panel.
  for (const auto& [which, text] : {std::pair{"fill", "Fill"}, std::pair{"stroke", "Stroke"}}) {
    const bool lit = target == which;
    if (text[0] == 'S') ImGui::SameLine(0, 2);
    lit_button_begin(lit);
    if (ImGui::SmallButton(text) && !lit) later(st, "paint.toggleActive");
    lit_button_end(lit);
    record(st, std::string("gradient:") + which);
  }
  if (v.count == 0) {
    ImGui::TextDisabled("Select an object to edit its gradient.");
    return;
  }
  // Without a registered paint.editGradient, the controls are drawn disabled and explained by a
  // tooltip.
  const bool editable = engine::registration("paint.editGradient") != nullptr;
  const auto not_built = [&](bool built) {
    if (!built && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("Editing gradients isn't available yet.");
  };
  if (!v.gradient) {
    ImGui::Separator();
    if (!v.item) ImGui::TextDisabled("The object has no %s.", target.c_str());
    else if (v.paint == "solid") ImGui::TextDisabled("The %s is a plain colour.", target.c_str());
    else ImGui::TextDisabled("The %s is %s.", target.c_str(), v.paint == "pattern" ? "a pattern" : "set to None");
    ImGui::BeginDisabled(!editable);
    // Sent with only the target, which turns that fill or stroke into a gradient.
    if (ImGui::Button("Make Gradient")) later(st, "paint.editGradient", Json{{"target", target}});
    record(st, "gradient:make");
    ImGui::EndDisabled();
    not_built(editable);
    return;
  }
  const doc::GradientPaint& g = *v.gradient;
  const std::vector<GradientStop>& stops = g.gradient.stops;
  ImGui::BeginDisabled(!editable);
  label("Type:");
  const engine::ParamSpec* kinds = engine::param_spec("paint.editGradient", "kind");
  const std::string kind(doc::kGradientKindNames[static_cast<int>(g.gradient.kind)]);
  // The kind buttons come from the parameter's declared values; with no spec, none are drawn.
  for (std::size_t k = 0; kinds && k < kinds->values.size(); ++k) {
    const std::string name = kinds->values[k].get<std::string>();
    if (k) ImGui::SameLine(0, 2);
    const bool lit = name == kind, refused = v.stroke && name == "Freeform";
    ImGui::BeginDisabled(refused);
    lit_button_begin(lit);
    if (ImGui::SmallButton(name.c_str()) && !lit) later(st, "paint.editGradient", Json{{"target", target}, {"kind", name}});
    lit_button_end(lit);
    ImGui::EndDisabled();
    record(st, "gradient:kind:" + name);
    if (refused && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("A stroke can't take a freeform gradient");
  }
  // The outer disabled block is closed before returning, to keep BeginDisabled and EndDisabled
  // balanced.
  if (g.gradient.kind == doc::GradientKind::Freeform) {
    ImGui::EndDisabled();
    ImGui::TextDisabled("Freeform points are placed on the canvas.");
    return;
  }

  // The angle and aspect fields depend on paint.setGradientGeom being registered.
  const bool geom_built = engine::registration("paint.setGradientGeom") != nullptr;
  ImGui::BeginDisabled(!geom_built);
  label("Angle:");
  const engine::ParamSpec* angle_spec = engine::param_spec("paint.setGradientGeom", "angle");
  if (auto a = number_field(st, p, "##angle", "gradient:angle", angle_of(g.geom), unit_format(angle_spec, "%.4g"), 70))
    later(st, "paint.setGradientGeom", Json{{"target", target}, {"angle", *a}});
  ImGui::EndDisabled();
  if (!geom_built && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Setting the gradient's angle isn't available yet.");
  ImGui::SameLine();
  if (ImGui::SmallButton("Reverse")) later(st, "paint.editGradient", Json{{"target", target}, {"reverse", true}});
  record(st, "gradient:reverse");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reverses the order of the stops");
  if (g.gradient.kind == doc::GradientKind::Radial) {
    ImGui::BeginDisabled(!geom_built);
    label("Aspect:");
    const engine::ParamSpec* aspect_spec = engine::param_spec("paint.setGradientGeom", "aspect");
    // A radial gradient with no aspect is shown as 100.
    if (auto a = number_field(st, p, "##aspect", "gradient:aspect", rounded(g.geom.aspect.value_or(100)),
                              unit_format(aspect_spec, "%.4g"), 70))
      later(st, "paint.setGradientGeom", Json{{"target", target}, {"aspect", *a}});
    ImGui::EndDisabled();
  }

  const auto& ps = st.session.paint;
  std::optional<std::size_t> selected;
  // A stop counts as selected only when the paint state's stop owner is this document, node and
  // item, and its index is within the stops.
  if (v.item && ps.stop_owner == engine::PaintState::GradientRef{d->uid, v.node, *v.item} && ps.active_stop < stops.size())
    selected = static_cast<std::size_t>(ps.active_stop);
  ImGui::Spacing();
  stops_ramp(st, p, *d, stops, selected, target);
  if (selected) stop_fields(st, p, *d, stops, *selected, target);
  else ImGui::TextDisabled("Click a stop to edit it; click below the ramp to add one.");
  // Closes the disabled block opened before the Type buttons.
  ImGui::EndDisabled();
  not_built(editable);
}

}  // namespace pellix::ui::parts
