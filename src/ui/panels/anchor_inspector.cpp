// The Anchor Inspector panel: the first anchor picked with Direct Selection, its position, its
// kind and its two handles (as positions, and as length and angle from the anchor). Moving the
// anchor runs path.moveAnchor, moving a handle path.setHandle, each one undo step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "doc/direct_pick.h"
#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

struct PickedAnchor {
  doc::NodeId id = 0;
  std::uint32_t subpath = 0, anchor = 0;
  doc::Anchor at;
};

struct AnchorInspectorState {
  std::weak_ptr<const doc::Document> doc;
  std::weak_ptr<const engine::Selection> sel;
  std::optional<PickedAnchor> first;
  std::size_t count = 0;                 // anchors picked in all
  std::map<std::string, double> typing;  // numbers being typed, by region
};

void refresh(AnchorInspectorState& s, const engine::OpenDocument& d) {
  if (s.doc.lock() == d.doc && s.sel.lock() == d.selection) return;
  s.doc = d.doc;
  s.sel = d.selection;
  s.first.reset();
  s.count = 0;
  for (const doc::DirectPick& pick : doc::read_direct(d.selection->direct)) {
    const doc::Node* n = d.doc->find(pick.id);
    if (!n || n->type != doc::NodeType::Path) continue;
    for (const doc::PathPoint& p : pick.anchors) {
      if (p[0] >= n->path.subpaths.size() || p[1] >= n->path.subpaths[p[0]].anchors.size()) continue;
      if (!s.first) s.first = PickedAnchor{n->id, p[0], p[1], n->path.subpaths[p[0]].anchors[p[1]]};
      ++s.count;
    }
  }
}

// A number field that sends its value once it lets go of the keyboard; true then, when the value
// differs from the one shown, with it in `out`.
bool number_field(AppState& st, AnchorInspectorState& s, const char* label, const std::string& region, double shown,
                  const std::string& format, const Range& range, double& out) {
  double v = shown;
  if (auto it = s.typing.find(region); it != s.typing.end()) v = it->second;
  ImGui::SetNextItemWidth(80);
  if (ImGui::InputDouble(label, &v, 0, 0, format.c_str())) {
    v = std::clamp(v, range.lo, range.hi);
    if (std::isfinite(v)) s.typing[region] = v;
  }
  record(st, region);
  if (!ImGui::IsItemDeactivated()) return false;
  auto it = s.typing.find(region);
  if (it == s.typing.end()) return false;
  out = it->second;
  s.typing.erase(it);
  return out != shown;
}

constexpr double kDegree = std::numbers::pi / 180;

// A handle's fields: its position, and its length and angle (counter-clockwise on screen from
// the positive x axis) from the anchor.
void handle_rows(AppState& st, AnchorInspectorState& s, const PickedAnchor& a, const char* which, const char* title) {
  const doc::Point h = std::string(which) == "in" ? a.at.in : a.at.out;
  const std::string key = std::string("anchorInspector:") + which;
  const engine::ParamSpec* x_spec = engine::param_spec("path.setHandle", "x");
  const engine::ParamSpec* y_spec = engine::param_spec("path.setHandle", "y");
  const std::string x_format = unit_format(x_spec, "%.2f"), y_format = unit_format(y_spec, "%.2f");
  std::optional<doc::Point> to;
  ImGui::PushID(which);
  ImGui::TextUnformatted(title);
  double v;
  if (number_field(st, s, "X", key + "X", h.x, x_format, param_range(x_spec), v)) to = doc::Point{v, h.y};
  ImGui::SameLine(150);
  if (number_field(st, s, "Y", key + "Y", h.y, y_format, param_range(y_spec), v)) to = doc::Point{h.x, v};
  const double dx = h.x - a.at.p.x, dy = h.y - a.at.p.y;
  const double length = std::hypot(dx, dy);
  // A retracted handle has no direction: it shows 0°, where a length typed then points it.
  const double angle = length > 0 ? std::atan2(-dy, dx) / kDegree + 0.0 : 0;
  if (number_field(st, s, "Length", key + "Length", length, x_format,
                   param_range(x_spec, Range{0, std::numeric_limits<double>::infinity()}), v))
    to = doc::Point{a.at.p.x + v * std::cos(angle * kDegree), a.at.p.y - v * std::sin(angle * kDegree)};
  ImGui::SameLine(150);
  if (number_field(st, s, "Angle", key + "Angle", angle, "%.1f\xC2\xB0", Range{}, v))
    to = doc::Point{a.at.p.x + length * std::cos(v * kDegree), a.at.p.y - length * std::sin(v * kDegree)};
  if (to)
    later(
        st, "path.setHandle",
        Json{{"id", a.id}, {"subpath", a.subpath}, {"anchor", a.anchor}, {"which", which}, {"x", to->x}, {"y", to->y}});
  ImGui::PopID();
}

}  // namespace

void anchor_inspector_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<AnchorInspectorState>(st, "anchorInspector");
  refresh(s, *d);
  if (!s.first) {
    ImGui::TextDisabled("No anchor selected");
    return;
  }
  const PickedAnchor a = *s.first;
  if (s.count == 1)
    ImGui::TextUnformatted("1 anchor selected");
  else
    ImGui::Text("%zu anchors selected; the first is shown", s.count);
  ImGui::Separator();

  const engine::ParamSpec* x_spec = engine::param_spec("path.moveAnchor", "x");
  const engine::ParamSpec* y_spec = engine::param_spec("path.moveAnchor", "y");
  double v;
  std::optional<doc::Point> to;
  if (number_field(st, s, "X", "anchorInspector:x", a.at.p.x, unit_format(x_spec, "%.2f"), param_range(x_spec), v))
    to = doc::Point{v, a.at.p.y};
  ImGui::SameLine(150);
  if (number_field(st, s, "Y", "anchorInspector:y", a.at.p.y, unit_format(y_spec, "%.2f"), param_range(y_spec), v))
    to = doc::Point{a.at.p.x, v};
  if (to)
    later(st, "path.moveAnchor",
          Json{{"id", a.id}, {"subpath", a.subpath}, {"anchor", a.anchor}, {"x", to->x}, {"y", to->y}});

  // Converting the kind takes path.convertAnchor.
  const bool convertible = engine::registration("path.convertAnchor") != nullptr;
  ImGui::TextUnformatted("Kind");
  for (const char* kind : {"corner", "smooth"}) {
    ImGui::SameLine();
    const bool is = (a.at.kind == doc::AnchorKind::Smooth) == (std::string(kind) == "smooth");
    ImGui::BeginDisabled(!convertible);
    if (ImGui::RadioButton(std::string(kind) == "smooth" ? "Smooth" : "Corner", is) && !is)
      later(st, "path.convertAnchor", Json{{"id", a.id}, {"subpath", a.subpath}, {"anchor", a.anchor}, {"to", kind}});
    record(st, std::string("anchorInspector:") + kind);
    ImGui::EndDisabled();
    if (!convertible && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      const engine::CommandRecord* cmd = engine::Catalogue::get().find("path.convertAnchor");
      ImGui::SetTooltip("%s isn't built yet", cmd ? cmd->title.c_str() : "path.convertAnchor");
    }
  }
  ImGui::Separator();
  handle_rows(st, s, a, "in", "In handle");
  ImGui::Separator();
  handle_rows(st, s, a, "out", "Out handle");
}

}  // namespace pellix::ui::parts
