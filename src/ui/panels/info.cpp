// The Info panel: where the pointer is on the canvas, and the selection's position, size and paint,
// in the document's units.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "doc/units.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

struct InfoState {
  // The pointer's last place over the canvas, document points; it stays while the pointer is away.
  std::optional<doc::Point> pointer;
  // The first selected object's top fill and stroke, worked out when the document or selection changes.
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::string fill, stroke;
};

std::string paint_text(const doc::Paint* p) {
  if (!p || p->none()) return "None";
  if (const auto* s = p->solid()) return doc::default_color_name(s->color);
  if (p->gradient()) return "Gradient";
  return "Pattern";
}

void paints_of(InfoState& s, const engine::OpenDocument& d) {
  if (s.doc == d.doc.get() && s.sel == d.selection.get()) return;
  s.doc = d.doc.get();
  s.sel = d.selection.get();
  s.fill = s.stroke = "None";
  for (auto id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    if (n->appearance) {
      const doc::FillLayer* f = n->appearance->top_fill();
      const doc::StrokeLayer* k = n->appearance->top_stroke();
      s.fill = paint_text(f ? &f->paint : nullptr);
      s.stroke = paint_text(k ? &k->paint : nullptr);
    }
    return;
  }
}

// Two values side by side: "X: 12.00 mm   Y: 30.50 mm".
void pair(const char* a, double va, const char* b, double vb, double per_unit, const char* unit) {
  ImGui::Text("%s: %.2f %s", a, va / per_unit, unit);
  ImGui::SameLine(130);
  ImGui::Text("%s: %.2f %s", b, vb / per_unit, unit);
}

}  // namespace

void info_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<InfoState>(st, "info");
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsMousePosValid() && st.canvas_rect.contains(mouse.x, mouse.y))
    s.pointer = inverse(st.canvas_to_window).apply({mouse.x, mouse.y});
  const LengthUnit lengths = length_unit(*d->doc);
  const double per_unit = lengths.points;
  const char* unit = lengths.abbreviation.c_str();

  ImGui::TextUnformatted("Pointer");
  if (s.pointer) pair("X", s.pointer->x, "Y", s.pointer->y, per_unit, unit);
  else ImGui::TextDisabled("Not over the canvas");
  ImGui::Separator();

  SelectionSummary& sel = summary(st, *d);
  ImGui::TextUnformatted("Selection");
  if (sel.count == 0) {
    ImGui::TextDisabled("No selection");
    return;
  }
  if (sel.bounds) {
    pair("X", sel.bounds->x0, "Y", sel.bounds->y0, per_unit, unit);
    pair("W", sel.bounds->width(), "H", sel.bounds->height(), per_unit, unit);
  }
  paints_of(s, *d);
  ImGui::Text("Fill: %s", s.fill.c_str());
  ImGui::Text("Stroke: %s", s.stroke.c_str());
}

}  // namespace pellix::ui::parts
