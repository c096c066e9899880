// The Appearance panel: the selected objects' fills, strokes and effects top to bottom, each fill
// and stroke with its eye and opacity. A click makes a row the active item, a drag onto another
// row moves it there. With nothing selected it shows what the next new object gets.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "doc/blend.h"
#include "engine/catalogue.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

// Drag-and-drop payload type; source and target must use the same string. The payload is the
// dragged row's item index as a std::size_t.
constexpr const char* kRowPayload = "appearanceItem";

// One line of the stack as drawn, worked out when the document or the selection changes.
struct Row {
  enum class Kind { Item, Contents, Effect, Opacity } kind = Kind::Item;
  // Index 0 is painted first, so it is the bottom of the drawn stack.
  std::size_t item = 0;  // Item: the index in paint order
  bool stroke = false;
  bool visible = true;
  // A fraction from the document times 100.
  float opacity = 100;  // Item: percent
  doc::Paint paint;
  std::string label, detail;
  // Effects of an item sit at depth 1 and the object's own effects at 0; other_row indents 14
  // pixels per level.
  int depth = 0;  // an item's effects sit under it
};

// Rows are cached against the document and selection pointers and rebuilt only when either pointer
// changes.
struct Stack {
  const void* doc = nullptr;
  const void* sel = nullptr;
  // Counts only selected ids still found in the document.
  std::size_t count = 0;
  bool mixed = false;  // the selected objects don't share one appearance
  std::string title;
  std::vector<Row> rows;
};

// What decides the appearance new objects get, compared frame to frame instead of asking again.
struct NewArtKey {
  bool basic = true;
  doc::Paint fill, stroke;
  double width = 1;
  // Compared by pointer identity, not by the appearance it points to.
  const void* last = nullptr;
  friend bool operator==(const NewArtKey&, const NewArtKey&) = default;
};

struct AppearanceState {
  // A panel's cached stack and new-art rows, kept between frames.
  Stack stack;
  std::optional<NewArtKey> new_art_key;
  std::vector<Row> new_art;
  // The item whose opacity slider holds an undo group open.
  std::optional<std::size_t> sliding;
};

// Shows the catalogue label with the trailing `dots` suffix cut off; an id unknown to the
// catalogue is shown as the id itself.
std::string effect_label(const std::string& id) {
  for (const auto& e : engine::Catalogue::get().effects())
    if (e.id == id) {
      std::string label = e.label;
      const std::string dots = "\xE2\x80\xA6";
      if (label.size() >= dots.size() && label.compare(label.size() - dots.size(), dots.size(), dots) == 0)
        label.resize(label.size() - dots.size());
      return label;
    }
  return id;
}

Row plain(Row::Kind kind, std::string label, std::string detail = {}, int depth = 0) {
  Row r;
  r.kind = kind;
  r.label = std::move(label);
  r.detail = std::move(detail);
  r.depth = depth;
  return r;
}

void effect_rows(std::vector<Row>& rows, const std::vector<doc::Effect>& effects, int depth) {
  for (const auto& e : effects) {
    Row r = plain(Row::Kind::Effect, effect_label(e.id), {}, depth);
    r.visible = e.visible;
    rows.push_back(std::move(r));
  }
}

// The stack top first: the items in reverse paint order, a container's Contents row between the
// items painted above and below its contents, then the object's effects and its opacity.
std::vector<Row> rows_of(const doc::Appearance& a, bool contents, const std::string& opacity) {
  std::vector<Row> rows;
  // A missing contents_index counts as 0, and an index past the items is clamped to their count.
  const std::size_t below = std::min<std::size_t>(a.contents_index.value_or(0), a.items.size());
  const std::string weight_format = unit_format(engine::param_spec("stroke.set", "width"), "%g");
  // Walks from the top item down. Contents goes just above item below-1. For example, three items
  // with contents_index 1 give Item2, Item1, Contents, Item0. With index 3 the order is Contents,
  // Item2, Item1, Item0.
  for (std::size_t i = a.items.size(); i-- > 0;) {
    if (contents && i + 1 == below) rows.push_back(plain(Row::Kind::Contents, "Contents"));
    Row r;
    r.item = i;
    std::visit(
        [&](const auto& item) {
          r.paint = item.paint;
          r.visible = item.visible;
          r.opacity = item.opacity * 100;
          using T = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<T, doc::StrokeLayer>) {
            r.stroke = true;
            r.label = "Stroke";
            // The width uses stroke.set's unit format, "%g" by default; longer text is cut at the
            // 64-byte buffer.
            char buf[64];
            std::snprintf(buf, sizeof buf, weight_format.c_str(), item.width);
            r.detail = buf;
          } else {
            r.label = "Fill";
          }
        },
        a.items[i]);
    rows.push_back(std::move(r));
    // Each item's own effects follow it, one level in.
    effect_rows(rows, std::visit([](const auto& item) -> const auto& { return item.effects; }, a.items[i]), 1);
  }
  // An index of 0 puts Contents below every item.
  if (contents && below == 0) rows.push_back(plain(Row::Kind::Contents, "Contents"));
  // The object's effects come after all items, and the Opacity row is always last.
  effect_rows(rows, a.effects, 0);
  rows.push_back(plain(Row::Kind::Opacity, "Opacity", opacity));
  return rows;
}

std::string opacity_text(const doc::Node& n) {
  // "Default" only when fully opaque with Normal blending. Otherwise the rounded percent is shown,
  // for example "50%", followed by the blend name when blending isn't Normal.
  if (n.opacity >= 1 && n.blend == doc::BlendMode::Normal) return "Default";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f%%", n.opacity * 100.0);
  return n.blend == doc::BlendMode::Normal ? std::string(buf) : std::string(buf) + " " + std::string(doc::blend_name(n.blend));
}

Stack& stack_of(AppearanceState& s, const engine::OpenDocument& d) {
  Stack& k = s.stack;
  if (k.doc == d.doc.get() && k.sel == d.selection.get()) return k;
  // Resetting drops the old count, mixed flag, title and rows before recounting.
  k = Stack{d.doc.get(), d.selection.get()};
  const doc::Node* first = nullptr;
  for (auto id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    ++k.count;
    if (!first) {
      first = n;
    } else if (!k.mixed && n->appearance != first->appearance) {
      const doc::Appearance none;
      k.mixed = !((n->appearance ? *n->appearance : none) == (first->appearance ? *first->appearance : none));
    }
  }
  // When no selected id is found, count stays 0 and the panel shows No Selection.
  if (!first) return k;
  k.title = k.count == 1 ? doc::kind_label(*first) : std::to_string(k.count) + " objects";
  // A mixed selection gets a title but no rows.
  if (k.mixed) return k;
  // Only groups, layers and text get a Contents row.
  const bool contents = first->type == doc::NodeType::Group || first->type == doc::NodeType::Layer ||
                        first->type == doc::NodeType::Text;
  k.rows = rows_of(first->appearance ? *first->appearance : doc::Appearance{}, contents, opacity_text(*first));
  return k;
}

const std::vector<Row>& new_art_rows(AppState& st, AppearanceState& s) {
  const auto& paint = st.session.paint;
  const NewArtKey key{st.session.preferences.flag("newArtBasic"), paint.fill, paint.stroke, paint.stroke_width,
                      paint.last_appearance.get()};
  // The engine is asked again only when something in the key changed.
  if (s.new_art_key == key) return s.new_art;
  s.new_art_key = key;
  s.new_art.clear();
  // If the command or the parse fails, the list stays empty. The key is already stored, so it is
  // not retried until the key changes.
  auto r = st.run("appearance.newArt", Json::object());
  if (!r) return s.new_art;
  auto a = doc::appearance_from_json((*r)["appearance"], "appearance");
  if (a) s.new_art = rows_of(*a, false, "Default");
  return s.new_art;
}

ImU32 color_of(const doc::Color& c) {
  float f[3];
  to_floats(c, f);
  // Alpha is forced to 1, so chips show colour only.
  return ImGui::ColorConvertFloat4ToU32(ImVec4(f[0], f[1], f[2], 1));
}

// A paint as a small square: a colour, a gradient between its end stops, a pattern's checks, or
// None's red slash. A stroke's chip is a frame.
void paint_chip(ImDrawList* dl, ImVec2 a, ImVec2 b, const doc::Paint& p, bool stroke) {
  if (const auto* s = p.solid()) {
    dl->AddRectFilled(a, b, color_of(s->color));
  } else if (const auto* g = p.gradient(); g && !g->gradient.stops.empty()) {
    // A gradient is drawn from its first stop on the left to its last stop on the right.
    const ImU32 l = color_of(g->gradient.stops.front().color), r = color_of(g->gradient.stops.back().color);
    dl->AddRectFilledMultiColor(a, b, l, r, r, l);
  } else if (p.pattern()) {
    const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
    dl->AddRectFilled(a, b, rgb(200, 200, 200));
    dl->AddRectFilled(a, m, rgb(110, 110, 110));
    dl->AddRectFilled(m, b, rgb(110, 110, 110));
  } else {
    dl->AddRectFilled(a, b, rgb(255, 255, 255));
    dl->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, a.y), rgb(220, 40, 40), 2);
  }
  // A white square inset 4 pixels leaves a frame of the paint around it. None is not framed.
  if (stroke && !p.none()) dl->AddRectFilled(ImVec2(a.x + 4, a.y + 4), ImVec2(b.x - 4, b.y - 4), rgb(255, 255, 255));
  dl->AddRect(a, b, rgb(0, 0, 0, 160));
}

// A fill or stroke row: its eye, the row itself (chip, name, weight) and its opacity.
void item_row(AppState& st, AppearanceState& s, const Row& r, std::optional<std::uint64_t> active) {
  const std::string key = "appearance:item:" + std::to_string(r.item);
  ImGui::PushID(static_cast<int>(r.item));
  bool visible = r.visible;
  if (ImGui::Checkbox("##eye", &visible))
    later(st, "appearance.setItem", Json{{"item", r.item}, {"visible", visible}});
  record(st, key + ":eye");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(r.visible ? "Hide" : "Show");
  ImGui::SameLine();

  const float opacity_w = 58;
  const float h = ImGui::GetFrameHeight();
  const float w = std::max(40.f, ImGui::GetContentRegionAvail().x - opacity_w - ImGui::GetStyle().ItemSpacing.x);
  // Clicking the row makes this item active; the header row clears it.
  if (ImGui::Selectable("##row", active == r.item, 0, ImVec2(w, h))) later(st, "appearance.setActiveItem", Json{{"item", r.item}});
  record(st, key);
  if (ImGui::BeginDragDropSource()) {
    ImGui::SetDragDropPayload(kRowPayload, &r.item, sizeof r.item);
    ImGui::TextUnformatted(r.label.c_str());
    ImGui::EndDragDropSource();
  }
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kRowPayload)) {
      // Indices are in paint order; dropping a row onto itself sends nothing.
      const std::size_t from = *static_cast<const std::size_t*>(p->Data);
      if (from != r.item) later(st, "appearance.moveItem", Json{{"from", from}, {"to", r.item}});
    }
    ImGui::EndDragDropTarget();
  }
  const ImVec2 a = ImGui::GetItemRectMin();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The chip is drawn over the left square of the selectable, with the name beside it.
  paint_chip(dl, ImVec2(a.x + 2, a.y + 2), ImVec2(a.x + h - 2, a.y + h - 2), r.paint, r.stroke);
  const ImU32 text = ImGui::GetColorU32(r.visible ? ImGuiCol_Text : ImGuiCol_TextDisabled);
  const float ty = a.y + ImGui::GetStyle().FramePadding.y;
  dl->AddText(ImVec2(a.x + h + 4, ty), text, r.label.c_str());
  if (!r.detail.empty()) dl->AddText(ImVec2(a.x + h + 60, ty), text, r.detail.c_str());

  // Dragging the slider previews the opacity and makes one undo step at the release.
  ImGui::SameLine();
  const engine::ParamSpec* spec = engine::param_spec("appearance.setItem", "opacity");
  const Range range = param_range(spec, {0, 100});
  float opacity = r.opacity;
  ImGui::SetNextItemWidth(opacity_w);
  const bool changed = ImGui::SliderFloat("##opacity", &opacity, static_cast<float>(range.lo),
                                          static_cast<float>(range.hi), unit_format(spec, "%.0f").c_str());
  record(st, key + ":opacity");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Opacity");
  // Opening an undo group on press lets every setItem sent during the drag collapse into one step.
  if (ImGui::IsItemActivated()) {
    later(st, "edit.undoGroup.begin");
    s.sliding = r.item;
  }
  const bool mine = s.sliding == r.item;
  // Only the row that opened the group sends opacity changes.
  if (changed && mine) later(st, "appearance.setItem", Json{{"item", r.item}, {"opacity", opacity}});
  // Escape ends the group with cancel, so the previewed opacity is not kept as a step.
  if (mine && ImGui::IsItemActive() && ImGui::IsKeyPressed(keys::Escape)) {
    later(st, "edit.undoGroup.end", Json{{"cancel", true}});
    s.sliding.reset();
  } else if (mine && ImGui::IsItemDeactivated()) {
    later(st, "edit.undoGroup.end");
    s.sliding.reset();
  }
  ImGui::PopID();
}

// Contents, effects and the object's opacity: lined up with the items' names, not editable here.
void other_row(const Row& r) {
  // Lines the text up with item names, past the eye checkbox width, plus 14 pixels per depth
  // level.
  const float indent = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x + static_cast<float>(r.depth * 14);
  ImGui::Indent(indent);
  if (r.kind == Row::Kind::Effect && !r.visible) ImGui::TextDisabled("fx  %s", r.label.c_str());
  else if (r.kind == Row::Kind::Effect) ImGui::Text("fx  %s", r.label.c_str());
  else if (r.detail.empty()) ImGui::TextUnformatted(r.label.c_str());
  else ImGui::Text("%s: %s", r.label.c_str(), r.detail.c_str());
  ImGui::Unindent(indent);
}

// A button that goes on the line of the one before when it fits there.
bool footer_button(AppState& st, const char* label, const char* region, bool enabled, bool& first) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float w = ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Checks the previous item's right edge plus spacing and this button's width against the
  // content's right edge; `first` always starts a new line.
  if (!first && ImGui::GetItemRectMax().x + style.ItemSpacing.x + w <= right) ImGui::SameLine();
  first = false;
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::SmallButton(label);
  ImGui::EndDisabled();
  record(st, region);
  return pressed;
}

}  // namespace

void appearance_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<AppearanceState>(st, "appearance");
  const Stack& k = stack_of(s, *d);
  const bool selected = k.count > 0;
  if (selected) {
    // The header is shown selected when no item is active; clicking it sends item null to make the
    // whole object active.
    if (ImGui::Selectable(k.title.c_str(), !d->active_item)) later(st, "appearance.setActiveItem", Json{{"item", nullptr}});
    record(st, "appearance:header");
    ImGui::Separator();
    if (k.mixed) ImGui::TextDisabled("Mixed Appearances");
    for (const Row& r : k.rows) {
      if (r.kind == Row::Kind::Item) item_row(st, s, r, d->active_item);
      else other_row(r);
    }
  } else {
    ImGui::TextUnformatted("No Selection");
    ImGui::Separator();
    // The new-art preview is read-only; its rows pass no active item.
    ImGui::BeginDisabled();
    for (const Row& r : new_art_rows(st, s)) {
      if (r.kind == Row::Kind::Item) item_row(st, s, r, std::nullopt);
      else other_row(r);
    }
    ImGui::EndDisabled();
  }
  ImGui::Separator();
  const bool one_stack = selected && !k.mixed;
  // Duplicate and Delete are enabled only when the active index matches a shown item row, so a
  // stale index after a deletion disables them.
  const bool item = one_stack && d->active_item &&
                    std::any_of(k.rows.begin(), k.rows.end(),
                                [&](const Row& r) { return r.kind == Row::Kind::Item && r.item == *d->active_item; });
  bool first = true;
  if (footer_button(st, "Add New Stroke", "appearance:addStroke", selected, first)) later(st, "appearance.addStroke");
  if (footer_button(st, "Add New Fill", "appearance:addFill", selected, first)) later(st, "appearance.addFill");
  if (footer_button(st, "Duplicate Item", "appearance:duplicate", item, first))
    later(st, "appearance.duplicateItem", Json{{"item", *d->active_item}});
  if (footer_button(st, "Delete Item", "appearance:delete", item, first))
    later(st, "appearance.removeItem", Json{{"item", *d->active_item}});
  if (footer_button(st, "Clear Appearance", "appearance:clear", selected, first)) later(st, "appearance.clear");
  if (footer_button(st, "Reduce to Basic", "appearance:reduce", selected, first)) later(st, "appearance.reduceToBasic");
  if (!selected) {
    // The New Art Has Basic Appearance checkbox shows only with nothing selected, where the
    // new-art preview it affects is shown.
    bool basic = st.session.preferences.flag("newArtBasic");
    if (ImGui::Checkbox("New Art Has Basic Appearance", &basic)) later(st, "appearance.setNewArtBasic", Json{{"on", basic}});
    record(st, "appearance:newArtBasic");
  }
}

}  // namespace pellix::ui::parts
