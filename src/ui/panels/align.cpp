// The Align panel: Align Objects, Distribute Objects and Distribute Spacing, each button one
// command and one undo step, against the selection, a key object or the artboard.
#include <cstddef>
#include <cmath>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

namespace {

struct AlignState {
  std::string to;  // "selection" or "artboard" while there is no key object
  double spacing = 0;  // points
};

enum class Family { Align, Distribute, Spacing };

// One button: what it draws, what it runs, and what it says.
struct Button {
  const char* name;    // the tooltip
  const char* region;  // align:<region>
  Family family;
  bool along_y;  // what moves: vertical positions (top, centre, bottom) rather than horizontal ones
  int edge;      // 0 left or top, 1 centre, 2 right or bottom
  const char* command;
  const char* param;  // horizontal, vertical or axis
  const char* value;
};

constexpr const char* kEdges[2][3] = {{"left", "center", "right"}, {"top", "center", "bottom"}};

const std::vector<Button>& buttons() {
  static const std::vector<Button> all = [] {
    std::vector<Button> b;
    const char* align_names[2][3] = {{"Horizontal Align Left", "Horizontal Align Center", "Horizontal Align Right"},
                                     {"Vertical Align Top", "Vertical Align Center", "Vertical Align Bottom"}};
    const char* align_regions[2][3] = {{"horizontal:left", "horizontal:center", "horizontal:right"},
                                       {"vertical:top", "vertical:center", "vertical:bottom"}};
    for (int y = 0; y < 2; ++y)
      for (int e = 0; e < 3; ++e)
        b.push_back({align_names[y][e], align_regions[y][e], Family::Align, y == 1, e, "object.align",
                     y ? "vertical" : "horizontal", kEdges[y][e]});
    // Distribute Objects lists the vertical ones first.
    const char* distribute_names[2][3] = {
        {"Horizontal Distribute Left", "Horizontal Distribute Center", "Horizontal Distribute Right"},
        {"Vertical Distribute Top", "Vertical Distribute Center", "Vertical Distribute Bottom"}};
    const char* distribute_regions[2][3] = {
        {"distribute:horizontal:left", "distribute:horizontal:center", "distribute:horizontal:right"},
        {"distribute:vertical:top", "distribute:vertical:center", "distribute:vertical:bottom"}};
    for (int y = 1; y >= 0; --y)
      for (int e = 0; e < 3; ++e)
        b.push_back({distribute_names[y][e], distribute_regions[y][e], Family::Distribute, y == 1, e,
                     "object.distribute", y ? "vertical" : "horizontal", kEdges[y][e]});
    b.push_back({"Vertical Distribute Space", "spacing:vertical", Family::Spacing, true, 1, "object.distributeSpacing",
                 "axis", "vertical"});
    b.push_back({"Horizontal Distribute Space", "spacing:horizontal", Family::Spacing, false, 1,
                 "object.distributeSpacing", "axis", "horizontal"});
    return b;
  }();
  return all;
}

// How many items the command needs before anything moves: aligning lines items up on each other
// (or on the artboard); distributing keeps the outer ones (or the artboard's edges, or the key)
// and places those between.
std::size_t needed(Family f, const std::string& to) {
  switch (f) {
    case Family::Align: return to == "artboard" ? 1 : 2;
    case Family::Distribute: return to == "artboard" ? 2 : 3;
    case Family::Spacing: return to == "selection" ? 3 : 2;
  }
  return 2;
}

// Boxes and bars in a square: `u` runs along the axis the button moves items on, `v` across it.
void draw_icon(ImDrawList* dl, ImVec2 a, ImVec2 b, const Button& btn) {
  const ImU32 box = ImGui::GetColorU32(ImGuiCol_TextDisabled), bar = ImGui::GetColorU32(ImGuiCol_Text);
  const float w = b.x - a.x, h = b.y - a.y;
  auto at = [&](float u, float v) { return btn.along_y ? ImVec2(a.x + v * w, a.y + u * h) : ImVec2(a.x + u * w, a.y + v * h); };
  auto rect = [&](float u0, float v0, float u1, float v1) {
    const ImVec2 p = at(u0, v0), q = at(u1, v1);
    dl->AddRectFilled(ImVec2(std::fmin(p.x, q.x), std::fmin(p.y, q.y)), ImVec2(std::fmax(p.x, q.x), std::fmax(p.y, q.y)), box);
  };
  auto line = [&](float u, float v0, float v1) { dl->AddLine(at(u, v0), at(u, v1), bar, 1.5f); };
  const float edge = 0.22f + 0.28f * static_cast<float>(btn.edge);  // where the edge lies along u
  switch (btn.family) {
    case Family::Align: {
      // Two boxes of different lengths, one above the other, lined up on the bar.
      const float lengths[2] = {0.56f, 0.34f}, across[2][2] = {{0.2f, 0.45f}, {0.55f, 0.8f}};
      for (int i = 0; i < 2; ++i) {
        const float u0 = edge - lengths[i] * 0.5f * static_cast<float>(btn.edge);
        rect(u0, across[i][0], u0 + lengths[i], across[i][1]);
      }
      line(edge, 0.08f, 0.92f);
      break;
    }
    case Family::Distribute: {
      // Three boxes in a row, a short bar on the same edge of each.
      const float spans[3][2] = {{0.08f, 0.28f}, {0.38f, 0.64f}, {0.74f, 0.92f}};
      const float across[3][2] = {{0.35f, 0.7f}, {0.25f, 0.6f}, {0.4f, 0.75f}};
      for (int i = 0; i < 3; ++i) {
        rect(spans[i][0], across[i][0], spans[i][1], across[i][1]);
        const float u = spans[i][0] + (spans[i][1] - spans[i][0]) * 0.5f * static_cast<float>(btn.edge);
        line(u, 0.12f, 0.88f);
      }
      break;
    }
    case Family::Spacing: {
      // Two boxes with the gap between them marked.
      rect(0.08f, 0.25f, 0.34f, 0.75f);
      rect(0.66f, 0.3f, 0.92f, 0.7f);
      line(0.42f, 0.35f, 0.65f);
      line(0.58f, 0.35f, 0.65f);
      dl->AddLine(at(0.42f, 0.5f), at(0.58f, 0.5f), bar, 1.5f);
      break;
    }
  }
}

std::string label_of(const doc::Node& n) { return n.name ? *n.name : "<" + doc::kind_label(n) + ">"; }

const char* target_label(const std::string& to) {
  if (to == "key") return "Align to Key Object";
  if (to == "artboard") return "Align to Artboard";
  return "Align to Selection";
}

// One family's buttons under its title; `prefix` names their regions ("align:", "properties:align:").
void button_row(AppState& st, const std::string& prefix, const char* title, Family family, const std::string& to,
                std::size_t items, double spacing) {
  const float size = ImGui::GetFrameHeight() + 4;
  if (title) ImGui::TextUnformatted(title);
  bool first = true;
  for (const Button& b : buttons()) {
    if (b.family != family) continue;
    if (!first) ImGui::SameLine(0, family == Family::Distribute && !b.along_y && b.edge == 0 ? 10 : 2);
    first = false;
    const std::size_t need = needed(family, to);
    const bool enough = items >= need;
    ImGui::BeginDisabled(!enough);
    const bool clicked = ImGui::InvisibleButton((prefix + b.region).c_str(), ImVec2(size, size));
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ImGui::IsItemActive()) dl->AddRectFilled(lo, hi, ImGui::GetColorU32(ImGuiCol_ButtonActive), 3);
    else if (ImGui::IsItemHovered()) dl->AddRectFilled(lo, hi, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 3);
    draw_icon(dl, ImVec2(lo.x + 3, lo.y + 3), ImVec2(hi.x - 3, hi.y - 3), b);
    ImGui::EndDisabled();
    record(st, prefix + b.region);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      if (enough) ImGui::SetTooltip("%s", b.name);
      else ImGui::SetTooltip("%s\nSelect %zu or more objects", b.name, need);
    }
    if (clicked) {
      Json p{{b.param, b.value}, {"to", to}};
      if (family == Family::Spacing && to == "key") p["spacing"] = spacing;
      later(st, b.command, std::move(p));
    }
  }
}

}  // namespace

void align_quick_actions(AppState& st) {
  auto* d = st.active();
  if (!d) return;
  AlignState& s = panel_state<AlignState>(st, "align");
  if (s.to.empty()) s.to = engine::param_default("object.align", "to", "selection").get<std::string>();
  const engine::Selection& sel = *d->selection;
  const std::string to = sel.key || sel.key_guide ? "key" : s.to;
  button_row(st, "properties:align:", nullptr, Family::Align, to, sel.objects.size() + sel.guides.size(), s.spacing);
}

void align_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  AlignState& s = panel_state<AlignState>(st, "align");
  if (s.to.empty()) s.to = engine::param_default("object.align", "to", "selection").get<std::string>();
  const engine::Selection& sel = *d->selection;
  const std::size_t items = sel.objects.size() + sel.guides.size();
  // A key object (or key guide) is what the commands align to, whatever was chosen before it.
  const bool keyed = sel.key || sel.key_guide;
  const std::string to = keyed ? "key" : s.to;

  button_row(st, "align:", "Align Objects", Family::Align, to, items, s.spacing);
  button_row(st, "align:", "Distribute Objects", Family::Distribute, to, items, s.spacing);
  button_row(st, "align:", "Distribute Spacing", Family::Spacing, to, items, s.spacing);

  // The spacing is the key object's distance to its neighbours; without a key the gaps are evened.
  const LengthUnit unit = length_unit(*d->doc);
  double spacing = s.spacing / unit.points;
  ImGui::SameLine(0, 10);
  ImGui::BeginDisabled(to != "key");
  ImGui::SetNextItemWidth(90);
  ImGui::InputDouble("##spacing", &spacing, 0, 0, length_format(unit).c_str());
  ImGui::EndDisabled();
  record(st, "align:spacing");
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip(to == "key" ? "Spacing from the key object" : "Spacing: choose Align to Key Object to set it");
  if (ImGui::IsItemDeactivatedAfterEdit() && std::isfinite(spacing)) s.spacing = spacing * unit.points;

  ImGui::Separator();
  ImGui::SetNextItemWidth(-1);
  const ImVec2 combo_at = ImGui::GetCursorScreenPos();
  st.regions["align:to"] = Rect{combo_at.x, combo_at.y, ImGui::CalcItemWidth(), ImGui::GetFrameHeight()};
  if (ImGui::BeginCombo("##alignTo", target_label(to))) {
    const engine::ParamSpec* spec = engine::param_spec("object.align", "to");
    for (const Json& choice : spec ? spec->values : std::vector<Json>{}) {
      const std::string v = choice.get<std::string>();
      // A key object is one of two or more selected objects.
      const bool can = v != "key" || sel.objects.size() >= 2;
      if (ImGui::Selectable(target_label(v), v == to, can ? 0 : ImGuiSelectableFlags_Disabled) && v != to) {
        if (v == "key") {
          later(st, "select.key", Json{{"id", sel.objects.front()}});
        } else {
          s.to = v;
          if (keyed) later(st, "select.key");
        }
      }
      record(st, "align:to:" + v);
    }
    ImGui::EndCombo();
  }
  if (!keyed) return;
  // The key object, to be changed for another selected object.
  std::string current = "Key guide";
  if (sel.key)
    if (const doc::Node* n = d->doc->find(*sel.key)) current = label_of(*n);
  ImGui::SetNextItemWidth(-1);
  const ImVec2 key_at = ImGui::GetCursorScreenPos();
  st.regions["align:key"] = Rect{key_at.x, key_at.y, ImGui::CalcItemWidth(), ImGui::GetFrameHeight()};
  if (ImGui::BeginCombo("##key", current.c_str())) {
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(sel.objects.size()));
    while (clip.Step())
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        const doc::NodeId id = sel.objects[static_cast<std::size_t>(i)];
        const doc::Node* n = d->doc->find(id);
        if (!n) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(label_of(*n).c_str(), sel.key == id)) later(st, "select.key", Json{{"id", id}});
        record(st, "align:key:" + std::to_string(id));
        ImGui::PopID();
      }
    ImGui::EndCombo();
  }
}

}  // namespace pellix::ui::parts
