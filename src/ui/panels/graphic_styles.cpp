// The Graphic Styles panel: the document's styles as a grid of tiles named in their tooltips. A
// click applies a style to the selection, a double-click renames it; New saves the selected
// object's appearance as a style.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

// One cached tile per style, built by tiles_of from the rows of graphicStyle.list. The name is the
// key that clicks, the chosen frame and the rename field match on.
struct Tile {
  std::string name, tooltip;
  // What the tile shows: the style's top fill and stroke; None when it has none.
  std::optional<doc::Paint> fill, stroke;
};

// Kept across frames through panel_state. doc is the address of the document value the tiles were
// built for, used only for comparison.
struct StylesState {
  const void* doc = nullptr;
  std::vector<Tile> tiles;
  std::string chosen;  // the style clicked last, which Duplicate and Delete act on
  // The name of the style whose rename field is open. rename_text holds the text typed so far and
  // is copied back from the field every frame.
  std::optional<std::string> renaming;
  std::string rename_text;
};

// Pairs a count with the singular or plural word: counted(1, "fill", "fills") gives "1 fill" and
// counted(0, ...) gives "0 fills".
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Tiles are rebuilt only when the document value's address differs from the cached one. Ordinary
// frames reuse them, and any edit that produces a new value refreshes them.
const std::vector<Tile>& tiles_of(AppState& st, StylesState& s, const engine::OpenDocument& d) {
  if (s.doc == d.doc.get()) return s.tiles;
  s.doc = d.doc.get();
  s.tiles.clear();
  auto r = st.run("graphicStyle.list", Json::object());
  // If the list fails, the tiles stay empty but are marked as built for this document, so they
  // remain empty until the document value changes.
  if (!r) return s.tiles;
  for (const Json& row : (*r)["styles"]) {
    Tile t;
    t.name = row.value("name", std::string());
    // A row named "Shadow" with 2 fills, 1 stroke and no effects gives "Shadow\n2 fills, 1
    // stroke". Effects are added only when there are some.
    t.tooltip = t.name + "\n" + counted(row.value("fills", 0u), "fill", "fills") + ", " +
                counted(row.value("strokes", 0u), "stroke", "strokes");
    if (const auto effects = row.value("effects", 0u)) t.tooltip += ", " + counted(effects, "effect", "effects");
    // The swatch comes from the document's own style of that name, not from the row. If the style
    // is not found or has no appearance, fill and stroke stay empty, and draw_tile then draws a
    // red slash.
    if (const doc::GraphicStyle* g = doc::find_graphic_style(*d.doc->graphic_styles, t.name); g && g->appearance) {
      if (const auto* f = g->appearance->top_fill()) t.fill = f->paint;
      if (const auto* k = g->appearance->top_stroke()) t.stroke = k->paint;
    }
    s.tiles.push_back(std::move(t));
  }
  // After a rebuild, a chosen name that no tile carries any more is cleared, so Duplicate and
  // Delete turn disabled instead of naming a vanished style.
  if (std::none_of(s.tiles.begin(), s.tiles.end(), [&](const Tile& t) { return t.name == s.chosen; })) s.chosen.clear();
  return s.tiles;
}

// A solid paint gives its colour and a gradient gives its first stop's colour. Any other paint, or
// a gradient without stops, gives mid grey. Alpha is always opaque.
ImU32 color_of(const doc::Paint& p) {
  const doc::Color* c = nullptr;
  if (const auto* s = p.solid()) c = &s->color;
  else if (const auto* g = p.gradient(); g && !g->gradient.stops.empty()) c = &g->gradient.stops.front().color;
  if (!c) return rgb(128, 128, 128);
  float f[3];
  to_floats(*c, f);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(f[0], f[1], f[2], 1));
}

// A tile: a rounded square painted with the style's fill and framed with its stroke.
void draw_tile(const Tile& t, bool chosen) {
  // Draws over the last item's rectangle, so it must come right after the tile's InvisibleButton.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, rgb(255, 255, 255));
  // Inset 6 points on each side: on a 36-point tile the swatch is 24 points square.
  const ImVec2 ia(a.x + 6, a.y + 6), ib(b.x - 6, b.y - 6);
  if (t.fill && !t.fill->none()) dl->AddRectFilled(ia, ib, color_of(*t.fill), 4);
  if (t.stroke && !t.stroke->none()) dl->AddRect(ia, ib, color_of(*t.stroke), 4, 0, 3);
  // The slash is drawn only when both paints are absent. A paint that is present but set to none
  // just leaves the white showing.
  if (!t.fill && !t.stroke) dl->AddLine(ImVec2(ia.x, ib.y), ImVec2(ib.x, ia.y), rgb(220, 40, 40), 2);
  dl->AddRect(a, b, chosen ? ImGui::GetColorU32(ImGuiCol_ButtonActive) : rgb(0, 0, 0, 90), 0, 0, chosen ? 2.f : 1.f);
}

// The field needs focus every frame while it is open. Text passes through a 256-byte buffer, so a
// longer name is cut short when copied in.
void rename_field(AppState& st, StylesState& s) {
  ImGui::SetNextItemWidth(-1);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", s.rename_text.c_str());
  ImGui::SetKeyboardFocusHere();
  const bool done = ImGui::InputText("##rename", buf, sizeof buf,
                                     ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  s.rename_text = buf;
  record(st, "graphicStyles:rename");
  if (done) {
    // An empty or unchanged name closes the field without sending anything.
    if (!s.rename_text.empty() && s.rename_text != *s.renaming)
      later(st, "graphicStyle.rename", Json{{"name", *s.renaming}, {"newName", s.rename_text}});
    s.renaming.reset();
  } else if (ImGui::IsKeyPressed(keys::Escape)) {
    s.renaming.reset();
  }
}

}  // namespace

void graphic_styles_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<StylesState>(st, "graphicStyles");
  const auto& tiles = tiles_of(st, s, *d);
  const bool selected = !d->selection->objects.empty();
  const float tile = 36, gap = ImGui::GetStyle().ItemSpacing.x;
  // Each tile counts a gap after it except the last. With 200 points free and a gap of 8:
  // (200+8)/(36+8) = 4.7, so 4 columns, and never fewer than 1.
  const int columns = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().x + gap) / (tile + gap)));
  if (tiles.empty()) ImGui::TextDisabled("No graphic styles");
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Tile& t = tiles[i];
    ImGui::PushID(static_cast<int>(i));
    if (i % columns != 0) ImGui::SameLine();
    const bool clicked = ImGui::InvisibleButton("##style", ImVec2(tile, tile));
    // Each tile is recorded under its own style name.
    record(st, "graphicStyles:style:" + t.name);
    // The second press of a double-click starts renaming; its release applies nothing again.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
      s.renaming = t.name;
      s.rename_text = t.name;
    } else if (clicked && s.renaming != t.name) {
      s.chosen = t.name;
      if (selected) later(st, "graphicStyle.apply", Json{{"name", t.name}});
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t.tooltip.c_str());
    draw_tile(t, t.name == s.chosen);
    ImGui::PopID();
  }
  // One rename field, drawn below the grid for whichever tile is being renamed.
  if (s.renaming) rename_field(st, s);
  ImGui::Separator();
  const bool chosen = !s.chosen.empty();
  // Break Link and New work on the selection, so they need one. Duplicate and Delete need a chosen
  // style.
  ImGui::BeginDisabled(!selected);
  if (ImGui::SmallButton("Break Link")) later(st, "graphicStyle.breakLink");
  record(st, "graphicStyles:breakLink");
  ImGui::SameLine();
  if (ImGui::SmallButton("New")) later(st, "graphicStyle.new");
  record(st, "graphicStyles:new");
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!chosen);
  if (ImGui::SmallButton("Duplicate")) later(st, "graphicStyle.duplicate", Json{{"name", s.chosen}});
  record(st, "graphicStyles:duplicate");
  ImGui::SameLine();
  if (ImGui::SmallButton("Delete")) later(st, "graphicStyle.delete", Json{{"name", s.chosen}});
  record(st, "graphicStyles:delete");
  ImGui::EndDisabled();
}

}  // namespace pellix::ui::parts
