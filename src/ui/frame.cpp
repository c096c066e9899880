// The frame: drains script requests and queued files, feeds synthetic input to the toolkit, lays
// out the chrome around the canvas, paints the canvas through the renderer's redraw policy, and
// after presenting settles screenshots and input requests.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "doc/color_convert.h"
#include "engine/executor.h"
#include "engine/inspect.h"
#include "format/base64.h"
#include "render/encode_png.h"
#include "tools/shape_tools.h"
#include "tools/tool.h"
#include "ui/app_state.h"
#include "ui/canvas_tools.h"
#include "ui/keys.h"

namespace pellix::ui {

Result<Json> answer_dialog(AppState& st, const std::string& button);

namespace {

constexpr double kControlBarH = 30, kTabsH = 26, kStatusH = 22, kToolbarW = 40;

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

void later(AppState& st, std::string id, Json params = Json::object()) {
  st.invocations.emplace_back(std::move(id), std::move(params));
}

void record(AppState& st, const std::string& name) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  st.regions[name] = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

// --- Synthetic input ---

void apply_input(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  io.MouseWheel += static_cast<float>(std::exchange(st.wheel_y, 0));
  io.MouseWheelH += static_cast<float>(std::exchange(st.wheel_x, 0));
  if (!st.synthetic_active) return;
  bool ctrl = false, shift = false, alt = false, super = false;
  if (!st.input.empty()) {
    auto [serial, e] = std::move(st.input.front());
    st.input.pop_front();
    st.consumed_serial = serial;
    ctrl = e.ctrl;
    shift = e.shift;
    alt = e.alt;
    super = e.super;
    using K = InputEvent::Kind;
    switch (e.kind) {
      case K::move: st.mouse_x = e.x; st.mouse_y = e.y; break;
      case K::down: st.mouse_x = e.x; st.mouse_y = e.y; st.mouse_down[e.button] = true; break;
      case K::up: st.mouse_x = e.x; st.mouse_y = e.y; st.mouse_down[e.button] = false; break;
      case K::wheel:
        // Page wheel deltas run the other way from the toolkit's, 100 to a notch.
        io.MouseWheel += static_cast<float>(-e.dy / 100);
        io.MouseWheelH += static_cast<float>(-e.dx / 100);
        break;
      case K::key_down: if (e.key >= 0 && e.key < keys::kCount) io.KeysDown[e.key] = true; break;
      case K::key_up: if (e.key >= 0 && e.key < keys::kCount) io.KeysDown[e.key] = false; break;
      case K::text: io.AddInputCharactersUTF8(e.text.c_str()); break;
      case K::wait: break;
    }
  }
  io.MousePos = ImVec2(static_cast<float>(st.mouse_x), static_cast<float>(st.mouse_y));
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = st.mouse_down[b];
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = alt;
  io.KeySuper = super;
}

// --- Shortcuts the frame knows before the shortcut editor exists ---

void shortcuts(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput || st.dialog) return;
  const bool cmd = io.KeyCtrl || io.KeySuper;
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
  if (!cmd && !io.KeyAlt && pressed(keys::Tab)) return later(st, io.KeyShift ? "window.panels" : "window.dock");
  if (!cmd && tool_shortcuts(st)) return;
  if (!cmd) return;
  struct Chord {
    int key;
    bool shift, alt;
    const char* id;
  };
  static const Chord chords[] = {
      {'N', false, false, "file.newDialog"}, {'N', false, true, "file.newWithoutDialog"}, {'O', false, false, "file.open"},
      {'S', false, false, "file.save"},      {'Z', false, false, "edit.undo"},          {'Z', true, false, "edit.redo"},
      {keys::Equal, false, false, "view.zoomIn"}, {keys::Minus, false, false, "view.zoomOut"},
      {'0', false, false, "view.fitArtboard"}, {'0', false, true, "view.fitAll"}, {'1', false, false, "view.actualSize"},
      {'Y', false, false, "view.outline"},   {'Y', false, true, "view.pixelPreview"},   {'1', true, false, "view.rotateReset"},
      {keys::F1 + 5, false, false, "window.nextDocument"}, {keys::F1 + 5, true, false, "window.previousDocument"},
      {'Q', false, false, "app.quit"},
  };
  for (const auto& c : chords)
    if (c.shift == io.KeyShift && c.alt == io.KeyAlt && pressed(c.key)) return later(st, c.id);
}

// --- Chrome ---

void menu_items(AppState& st, const Json& items) {
  for (const auto& it : items) {
    const std::string label = it["label"].get<std::string>();
    if (it.contains("items")) {
      if (ImGui::BeginMenu(label.c_str())) {
        menu_items(st, it["items"]);
        ImGui::EndMenu();
      }
      continue;
    }
    const std::string shortcut = it.value("shortcut", std::string());
    const bool checked = it.value("checked", false);
    const std::string id = label + "##" + it["id"].get<std::string>() + it["params"].dump();
    if (ImGui::MenuItem(id.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), checked, it["enabled"].get<bool>()))
      later(st, it["id"].get<std::string>(), it["params"]);
    if (!it["enabled"].get<bool>() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) &&
        it["disabled_reason"].is_string())
      ImGui::SetTooltip("%s", it["disabled_reason"].get<std::string>().c_str());
  }
}

double menu_bar(AppState& st) {
  double h = 0;
  if (ImGui::BeginMainMenuBar()) {
    // The tree is worked out only while a menu is open (enabled states cost a catalogue pass).
    static const char* tops[] = {"File", "Edit", "Object", "Type", "Select", "Effect", "View", "Window", "Help", "Commands"};
    std::optional<Json> tree;
    for (const char* top : tops) {
      if (ImGui::BeginMenu(top)) {
        if (!tree) tree = menu_tree(st);
        for (const auto& m : *tree)
          if (m["label"] == top) menu_items(st, m["items"]);
        ImGui::EndMenu();
      }
      record(st, std::string("menu:") + top);
    }
    h = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
  }
  st.regions["menuBar"] = Rect{0, 0, static_cast<double>(st.size.width), h};
  return h;
}

constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

bool begin_fixed(const char* name, const Rect& r, ImGuiWindowFlags extra = 0) {
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)));
  return ImGui::Begin(name, nullptr, kFixed | extra);
}

// The selection's paint and bounds as panels show them, worked out again only when the document
// or the selection changed.
struct SelectionSummary {
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::size_t count = 0;
  std::optional<geom::Rect> bounds;
  std::optional<doc::Color> fill, stroke;
  double stroke_width = 1, opacity = 100;
  std::string kind;
};

SelectionSummary& summary(AppState& st, engine::OpenDocument& d) {
  static SelectionSummary s;
  if (s.doc == d.doc.get() && s.sel == d.selection.get()) return s;
  s = SelectionSummary{};
  s.doc = d.doc.get();
  s.sel = d.selection.get();
  s.count = d.selection->objects.size();
  for (auto id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    if (!n) continue;
    s.bounds = geom::unite(s.bounds, engine::node_bounds(*n));
    if (s.kind.empty()) {
      s.kind = doc::kind_label(*n);
      s.opacity = n->opacity * 100.0;
      if (n->appearance) {
        if (const auto* f = n->appearance->top_fill(); f && f->paint.solid()) s.fill = f->paint.solid()->color;
        if (const auto* k = n->appearance->top_stroke()) {
          if (k->paint.solid()) s.stroke = k->paint.solid()->color;
          s.stroke_width = k->width;
        }
      }
    }
  }
  return s;
}

std::string hex_of(const float c[3]) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(std::clamp(c[0], 0.f, 1.f) * 255)),
                static_cast<int>(std::lround(std::clamp(c[1], 0.f, 1.f) * 255)),
                static_cast<int>(std::lround(std::clamp(c[2], 0.f, 1.f) * 255)));
  return buf;
}

void to_floats(const doc::Color& c, float out[3]) {
  const doc::Color r = doc::convert(c, doc::ColorModel::Rgb);
  out[0] = r.v[0];
  out[1] = r.v[1];
  out[2] = r.v[2];
}

void properties_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  SelectionSummary& s = summary(st, *d);
  if (s.count == 0) {
    ImGui::TextUnformatted("Document");
    ImGui::Separator();
    const View& v = st.view_of(*d);
    if (v.artboard < d->doc->artboards.size()) {
      const auto& a = d->doc->artboards[v.artboard];
      ImGui::Text("Artboard: %s", a.name.c_str());
      ImGui::Text("W: %.2f pt   H: %.2f pt", a.width, a.height);
    }
    ImGui::Text("Units: %s", d->doc->units.c_str());
    ImGui::Text("Artboards: %zu", d->doc->artboards.size());
    return;
  }
  ImGui::Text("%s%s", s.count == 1 ? s.kind.c_str() : (std::to_string(s.count) + " objects").c_str(), "");
  ImGui::Separator();
  ImGui::TextUnformatted("Transform");
  if (s.bounds) {
    double vals[4] = {s.bounds->x0, s.bounds->y0, s.bounds->width(), s.bounds->height()};
    const char* names[4] = {"X", "Y", "W", "H"};
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      ImGui::PushID(i);
      ImGui::SetNextItemWidth(90);
      ImGui::InputDouble(names[i], &vals[i], 0, 0, "%.2f pt");
      record(st, std::string("properties:") + keys[i]);
      if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "object.setBounds", Json{{keys[i], vals[i]}, {"reference", 0}});
      ImGui::PopID();
      if (i % 2 == 0) ImGui::SameLine(130);
    }
  }
  static double angle = 0;
  ImGui::SetNextItemWidth(90);
  ImGui::InputDouble("Rotate", &angle, 0, 0, "%.1f°");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "object.rotate", Json{{"angle", angle}});
  ImGui::Separator();
  ImGui::TextUnformatted("Appearance");
  float fill[3] = {0, 0, 0}, stroke[3] = {0, 0, 0};
  if (s.fill) to_floats(*s.fill, fill);
  if (s.stroke) to_floats(*s.stroke, stroke);
  ImGui::ColorEdit3("Fill", fill, ImGuiColorEditFlags_NoInputs);
  record(st, "properties:fill");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "paint.setFill", Json{{"color", hex_of(fill)}});
  ImGui::ColorEdit3("Stroke", stroke, ImGuiColorEditFlags_NoInputs);
  record(st, "properties:stroke");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "paint.setStroke", Json{{"color", hex_of(stroke)}});
  double width = s.stroke_width;
  ImGui::SetNextItemWidth(90);
  ImGui::InputDouble("Stroke weight", &width, 0, 0, "%.2f pt");
  record(st, "properties:strokeWidth");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "stroke.set", Json{{"width", std::max(0.0, width)}});
  float opacity = static_cast<float>(s.opacity);
  ImGui::SetNextItemWidth(140);
  ImGui::SliderFloat("Opacity", &opacity, 0, 100, "%.0f%%");
  record(st, "properties:opacity");
  if (ImGui::IsItemDeactivatedAfterEdit()) later(st, "transparency.set", Json{{"opacity", opacity}});
}

void layer_row(AppState& st, engine::OpenDocument& d, const doc::Node& n, int depth, doc::NodeId current) {
  ImGui::PushID(static_cast<int>(n.id));
  const std::string key = std::to_string(n.id);
  const bool layer = n.type == doc::NodeType::Layer;
  bool visible = n.visible, locked = n.locked;
  if (ImGui::Checkbox("##visible", &visible))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"visible", visible}});
  record(st, "layer:" + key + ":visible");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.visible ? "Hide" : "Show");
  ImGui::SameLine();
  if (ImGui::Checkbox("##locked", &locked))
    later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"locked", locked}});
  record(st, "layer:" + key + ":lock");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip(n.locked ? "Unlock" : "Lock");
  ImGui::SameLine();
  ImGui::Indent(static_cast<float>(depth * 14));
  const std::string name = n.name ? *n.name : "<" + doc::kind_label(n) + ">";
  if (st.renaming == n.id && st.rename_doc == d.uid) {
    ImGui::SetNextItemWidth(-1);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", st.rename_text.c_str());
    ImGui::SetKeyboardFocusHere();
    const bool done = ImGui::InputText("##rename", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    st.rename_text = buf;
    record(st, "layer:" + key + ":name");
    if (done) {
      later(st, layer ? "layer.setProps" : "object.setProps", Json{{"ids", {n.id}}, {"name", st.rename_text}});
      st.renaming.reset();
    } else if (ImGui::IsKeyPressed(keys::Escape)) {
      st.renaming.reset();
    }
  } else {
    const auto& sel = d.selection->objects;
    const bool selected = layer ? n.id == current : std::find(sel.begin(), sel.end(), n.id) != sel.end();
    if (ImGui::Selectable(name.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      if (ImGui::IsMouseDoubleClicked(0)) {
        st.renaming = n.id;
        st.rename_doc = d.uid;
        st.rename_text = name;
      } else if (layer) {
        later(st, "layer.setCurrent", Json{{"id", n.id}});
      } else {
        later(st, "select.set", Json{{"ids", {n.id}}});
      }
    }
    record(st, "layer:" + key + ":name");
  }
  ImGui::Unindent(static_cast<float>(depth * 14));
  ImGui::PopID();
  // What the row holds, top first; layers show their contents, deeper containers stay closed.
  if (doc::is_container(n.type) && depth < 1)
    for (std::size_t i = n.children.size(); i-- > 0;) layer_row(st, d, *n.children[i], depth + 1, current);
}

void layers_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  const doc::NodeId current = engine::current_layer(*d);
  const float footer = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##rows", ImVec2(0, -footer));
  for (std::size_t i = d->doc->layers.size(); i-- > 0;) layer_row(st, *d, *d->doc->layers[i], 0, current);
  ImGui::EndChild();
  if (ImGui::SmallButton("New Layer")) later(st, "layer.new");
  record(st, "layers:new");
  ImGui::SameLine();
  if (ImGui::SmallButton("Delete Layer")) later(st, "layer.delete");
  record(st, "layers:delete");
  ImGui::SameLine();
  ImGui::TextDisabled("%zu layers", d->doc->layers.size());
}

void panel_contents(AppState& st, const std::string& id) {
  if (id == "properties") return properties_panel(st);
  if (id == "layers") return layers_panel(st);
  ImGui::TextDisabled("This panel isn't built yet.");
}

const char* title_of(const std::string& id) {
  const PanelInfo* p = find_panel(id);
  return p ? p->title : id.c_str();
}

// One dock group: its tabs, and the selected panel unless minimized.
void dock_group(AppState& st, PanelGroup& g, const std::string& where, float height) {
  static std::map<std::string, std::string> shown_tab;  // the tab each group's bar shows
  ImGui::PushID(where.c_str());
  ImGui::BeginChild("##group", ImVec2(0, height), true);
  if (ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
    for (std::size_t i = 0; i < g.panels.size(); ++i) {
      const std::string& id = g.panels[i];
      const std::string label = std::string(title_of(id)) + "##" + id;
      // The selection changes through commands; the tab bar follows when it was changed elsewhere.
      const ImGuiTabItemFlags flags = (i == g.selected && shown_tab[where] != id) ? ImGuiTabItemFlags_SetSelected : 0;
      bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
      if (flags) shown_tab[where] = id;
      st.docking_rects[id] = Json{{"tab", Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                               ImGui::GetItemRectSize().x, ImGui::GetItemRectSize().y}.json()},
                                  {"where", where}};
      record(st, "panelTab:" + id);
      if (ImGui::IsItemClicked()) {
        later(st, "window.panel.activate", Json{{"panel", id}});
        if (ImGui::IsMouseDoubleClicked(0)) later(st, "window.panel.collapse", Json{{"panel", id}});
      }
      if (open) {
        if (i != g.selected && shown_tab[where] == g.panels[g.selected]) later(st, "window.panel.activate", Json{{"panel", id}});
        shown_tab[where] = id;
        if (!g.minimized) panel_contents(st, id);
        ImGui::EndTabItem();
      }
    }
    ImGui::EndTabBar();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

double column_width(const Workspace& w, const DockColumn& c) {
  return c.iconic ? c.iconic_width : (c.width > 0 ? c.width : w.dock_width);
}

void dock_side(AppState& st, const std::string& side, double x_edge, double top, double height) {
  Workspace& w = st.workspace;
  auto& cols = side == "Start" ? w.docking.start : w.docking.end;
  double x = x_edge;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    DockColumn& col = cols[c];
    const double cw = column_width(w, col);
    const double left = side == "End" ? x - cw : x;
    const Rect r{left, top, cw, height};
    const std::string name = "##dock" + side + std::to_string(c);
    st.regions["dock:" + side + ":" + std::to_string(c)] = r;
    if (begin_fixed(name.c_str(), r)) {
      if (col.iconic) {
        for (auto& g : col.groups)
          for (const auto& id : g.panels) {
            const PanelInfo* p = find_panel(id);
            std::string abbrev = std::string(p->title).substr(0, 2) + "##icon" + id;
            const bool open = w.open_panel == id;
            if (open) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(abbrev.c_str(), ImVec2(static_cast<float>(cw - 12), 26))) {
              if (open) w.open_panel.reset();
              else later(st, "window.panel.activate", Json{{"panel", id}});
            }
            if (open) ImGui::PopStyleColor();
            record(st, "panelIcon:" + id);
            st.docking_rects[id] = Json{{"icon", st.regions["panelIcon:" + id].json()}, {"where", side + "/" + std::to_string(c)}};
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", p->title);
          }
      } else {
        const std::size_t n = col.groups.size();
        const float avail = ImGui::GetContentRegionAvail().y;
        std::size_t open_groups = 0;
        for (const auto& g : col.groups) open_groups += g.minimized ? 0 : 1;
        const float tab_h = ImGui::GetFrameHeightWithSpacing() + 8;
        const float share = open_groups ? (avail - static_cast<float>(n - open_groups) * tab_h) / static_cast<float>(open_groups) - 4 : 0;
        for (std::size_t g = 0; g < n; ++g)
          dock_group(st, col.groups[g], side + "/" + std::to_string(c) + "/" + std::to_string(g),
                     col.groups[g].minimized ? tab_h : std::max(60.f, share));
      }
    }
    ImGui::End();
    // A panel popped out of an icon column shows beside it.
    if (col.iconic && w.open_panel) {
      auto at = locate(w.docking, *w.open_panel);
      if (at && at->side == side && at->column == c) {
        const double pw = 260;
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(side == "End" ? left - pw : left + cw), static_cast<float>(top)));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(pw), static_cast<float>(std::min(height, 420.0))));
        bool keep = true;
        const std::string title = std::string(title_of(*w.open_panel)) + "###popout";
        if (ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse))
          panel_contents(st, *w.open_panel);
        st.regions["panelPopout"] = Rect{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x, ImGui::GetWindowSize().y};
        ImGui::End();
        if (!keep) w.open_panel.reset();
      }
    }
    x = side == "End" ? x - cw : x + cw;
  }
}

double dock_extent(const Workspace& w, const std::vector<DockColumn>& cols) {
  double e = 0;
  for (const auto& c : cols) e += column_width(w, c);
  return e;
}

void floating_windows(AppState& st) {
  auto& fl = st.workspace.docking.floating;
  for (std::size_t i = 0; i < fl.size(); ++i) {
    FloatingWindow& f = fl[i];
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(f.x), static_cast<float>(f.y)), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(f.width), static_cast<float>(f.height)), ImGuiCond_Always);
    ImGui::SetNextWindowCollapsed(f.collapsed, ImGuiCond_Always);
    bool keep = true;
    const std::string title = std::string(title_of(f.group.panels[f.group.selected])) + "###floating" + std::to_string(i);
    const bool open = ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    st.regions["floating:" + std::to_string(i)] = Rect{pos.x, pos.y, size.x, size.y};
    if (open) dock_group(st, f.group, "floating/" + std::to_string(i), ImGui::GetContentRegionAvail().y);
    if (ImGui::IsWindowCollapsed() != f.collapsed) later(st, "window.panel.collapse", Json{{"panel", f.group.panels[0]}});
    ImGui::End();
    if (std::abs(pos.x - f.x) > 0.5 || std::abs(pos.y - f.y) > 0.5)
      later(st, "window.panel.layout", Json{{"action", {{"type", "MoveFloating"}, {"window", i}, {"x", pos.x}, {"y", pos.y}}}});
    else if (!f.collapsed && (std::abs(size.x - f.width) > 0.5 || std::abs(size.y - f.height) > 0.5))
      later(st, "window.panel.layout", Json{{"action", {{"type", "ResizeWindow"}, {"window", i}, {"width", size.x}, {"height", size.y}}}});
    if (!keep) later(st, "window.panel.layout", Json{{"action", {{"type", "CloseWindow"}, {"window", i}}}});
  }
}

void control_bar(AppState& st, const Rect& r) {
  if (begin_fixed("##control", r)) {
    auto* d = st.active();
    if (!d || st.home) {
      ImGui::TextDisabled("No document");
    } else {
      SelectionSummary& s = summary(st, *d);
      if (s.count == 0) ImGui::TextUnformatted("No Selection");
      else if (s.count == 1) ImGui::TextUnformatted(s.kind.c_str());
      else ImGui::Text("%zu objects", s.count);
      if (s.count > 0) {
        ImGui::SameLine(160);
        float fill[3] = {0, 0, 0}, stroke[3] = {0, 0, 0};
        if (s.fill) to_floats(*s.fill, fill);
        if (s.stroke) to_floats(*s.stroke, stroke);
        ImGui::ColorButton("Fill##control", ImVec4(fill[0], fill[1], fill[2], s.fill ? 1.f : 0.f));
        ImGui::SameLine();
        ImGui::ColorButton("Stroke##control", ImVec4(stroke[0], stroke[1], stroke[2], s.stroke ? 1.f : 0.f));
        ImGui::SameLine();
        ImGui::Text("Stroke: %.2f pt   Opacity: %.0f%%", s.stroke_width, s.opacity);
      }
    }
  }
  ImGui::End();
}

void document_tabs(AppState& st, const Rect& r) {
  static std::uint64_t shown_uid = 0;
  static bool shown_home = true;
  if (begin_fixed("##tabs", r)) {
    if (ImGui::BeginTabBar("##documents", ImGuiTabBarFlags_AutoSelectNewTabs | ImGuiTabBarFlags_FittingPolicyScroll)) {
      if (ImGui::TabItemButton("Home", ImGuiTabItemFlags_Leading)) later(st, "app.home");
      record(st, "tab:home");
      const auto* active = st.active();
      const std::uint64_t want = st.home || !active ? 0 : active->uid;
      const bool force = want != shown_uid || st.home != shown_home;
      for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
        const auto& d = *st.session.documents[i];
        const std::string label = d.title + (d.dirty ? "*" : "") + "###doc" + std::to_string(d.uid);
        bool open = true;
        const ImGuiTabItemFlags flags = (force && d.uid == want) ? ImGuiTabItemFlags_SetSelected : 0;
        const bool selected = ImGui::BeginTabItem(label.c_str(), &open, flags);
        record(st, "tab:" + std::to_string(i));
        if (ImGui::IsItemClicked() && (st.home || d.uid != want)) later(st, "document.activate", Json{{"index", i}});
        if (selected) ImGui::EndTabItem();
        if (!open) {
          st.close_documents({d.uid}, "close");
          break;
        }
      }
      shown_uid = want;
      shown_home = st.home;
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
}

void toolbar(AppState& st, const Rect& r) {
  if (begin_fixed("##toolbar", r)) {
    // One slot per group; the slot shows the group's last chosen tool, and its flyout (right-click,
    // or a press held on the slot) the whole group.
    const auto& list = tools::tool_list();
    const int cols = r.w > kToolbarW ? 2 : 1;
    int i = 0;
    for (std::size_t k = 0; k < list.size();) {
      const int group = list[k].group;
      std::size_t end = k;
      while (end < list.size() && list[end].group == group) ++end;
      auto slot = st.toolbar_slots.find(group);
      const tools::ToolInfo* shown = &list[k];
      if (slot != st.toolbar_slots.end())
        if (const auto* t = tools::find_tool(slot->second)) shown = t;
      const bool current = st.tool == shown->id;
      if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      const std::string label = std::string(shown->title).substr(0, 2) + "##tool" + std::to_string(group);
      if (ImGui::Button(label.c_str(), ImVec2(26, 24))) later(st, "tool.select", Json{{"tool", shown->id}});
      if (current) ImGui::PopStyleColor();
      record(st, std::string("tool:") + shown->id);
      const std::string popup = "##flyout" + std::to_string(group);
      if (end - k > 1) {
        // The flyout mark in the slot's corner.
        const ImVec2 b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(b.x - 2, b.y - 6), ImVec2(b.x - 2, b.y - 2), ImVec2(b.x - 6, b.y - 2),
                                                     rgb(0xd0, 0xd0, 0xd0));
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right) ||
            (ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] > 0.4f && !ImGui::IsPopupOpen(popup.c_str())))
          ImGui::OpenPopup(popup.c_str());
      }
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        later(st, "$toolOptions", Json(shown->id));
      if (ImGui::IsItemHovered()) {
        std::string tip = shown->title;
        if (*shown->shortcut) tip += std::string(" (") + shown->shortcut + ")";
        ImGui::SetTooltip("%s", tip.c_str());
      }
      if (ImGui::BeginPopup(popup.c_str())) {
        for (std::size_t j = k; j < end; ++j) {
          if (ImGui::MenuItem(list[j].title, *list[j].shortcut ? list[j].shortcut : nullptr, st.tool == list[j].id))
            later(st, "tool.select", Json{{"tool", list[j].id}});
          record(st, std::string("flyout:") + list[j].id);
        }
        ImGui::EndPopup();
      }
      if (++i % cols != 0) ImGui::SameLine();
      k = end;
    }
  }
  ImGui::End();
}

void status_bar(AppState& st, const Rect& r) {
  if (begin_fixed("##status", r)) {
    if (auto* d = st.active(); d && !st.home) {
      const View& v = st.view_of(*d);
      ImGui::Text("%.2f%%", v.zoom / print_size_factor(st) * 100);
      ImGui::SameLine(90);
      if (v.artboard < d->doc->artboards.size()) ImGui::Text("%s", d->doc->artboards[v.artboard].name.c_str());
      ImGui::SameLine(220);
    }
    const std::string tool = [&] {
      if (const auto* t = tools::find_tool(st.tool)) return std::string(t->title);
      return st.tool;
    }();
    ImGui::TextUnformatted(tool.c_str());
    ImGui::SameLine(340);
    ImGui::TextUnformatted(st.status.c_str());
    record(st, "status:message");
  }
  ImGui::End();
}

void home_screen(AppState& st, const Rect& r) {
  if (begin_fixed("##home", r)) {
    ImGui::SetCursorPos(ImVec2(32, 24));
    ImGui::TextUnformatted("Pellix Vector");
    ImGui::SetCursorPosX(32);
    ImGui::TextDisabled("Start a new file or open one.");
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::SetCursorPosX(32);
    if (ImGui::Button("New file…", ImVec2(140, 32))) later(st, "file.newDialog");
    record(st, "home:new");
    ImGui::SameLine();
    if (ImGui::Button("Open…", ImVec2(140, 32))) later(st, "file.open");
    record(st, "home:open");
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::SetCursorPosX(32);
    ImGui::TextUnformatted("New from a preset");
    // Asked each frame the Home screen shows: presets saved meanwhile appear at once.
    auto listed = engine::execute(st.session, "file.newPresets", Json::object());
    const Json presets = listed ? listed->value("presets", Json::array()) : Json::array();
    for (const auto& p : presets) {
      ImGui::SetCursorPosX(32);
      const std::string name = p.value("name", std::string());
      const Json s = p.value("settings", Json::object());
      char label[200];
      std::snprintf(label, sizeof label, "%s  (%.0f × %.0f pt)##preset", name.c_str(), s.value("width", 612.0),
                    s.value("height", 792.0));
      if (ImGui::Button(label, ImVec2(300, 28))) later(st, "file.new", Json{{"preset", name}});
      record(st, "home:preset:" + name);
    }
    if (!st.session.documents.empty()) {
      ImGui::Dummy(ImVec2(0, 12));
      ImGui::SetCursorPosX(32);
      ImGui::TextUnformatted("Open documents");
      for (std::size_t i = 0; i < st.session.documents.size(); ++i) {
        ImGui::SetCursorPosX(32);
        const std::string label = st.session.documents[i]->title + "##open" + std::to_string(i);
        if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(300, 0))) later(st, "document.activate", Json{{"index", i}});
      }
    }
  }
  ImGui::End();
}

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

void dialog_window(AppState& st) {
  if (!st.dialog) return;
  Dialog& d = *st.dialog;
  ImGui::SetNextWindowPos(ImVec2(st.size.width * 0.5f, st.size.height * 0.4f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(440, 0));
  const std::string title = d.title + "###dialog";
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize)) {
    ImGui::SetWindowFocus();
    if (d.kind == "unsavedChanges") {
      ImGui::TextWrapped("%s", d.fields["message"].get<std::string>().c_str());
      ImGui::TextWrapped("%s", d.fields["detail"].get<std::string>().c_str());
    } else if (d.kind == "newDocument") {
      for (const char* f : {"name", "width", "height"}) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s", d.fields[f].is_string() ? d.fields[f].get<std::string>().c_str() : d.fields[f].dump().c_str());
        if (ImGui::InputText(f, buf, sizeof buf)) d.fields[f] = std::string(buf);
        record(st, std::string("dialog:") + f);
      }
      int boards = d.fields.value("artboards", 1);
      if (ImGui::InputInt("artboards", &boards)) d.fields["artboards"] = std::clamp(boards, 1, 1000);
    } else if (d.kind == "tool" || d.kind == "toolOptions") {
      for (auto it = d.fields.begin(); it != d.fields.end(); ++it) {
        const std::string key = it.key();
        Json& val = it.value();
        const std::string label = key + "##field";
        if (val.is_boolean()) {
          bool b = val.get<bool>();
          if (ImGui::Checkbox(label.c_str(), &b)) val = b;
        } else if (val.is_number()) {
          double x = val.get<double>();
          if (ImGui::InputDouble(label.c_str(), &x, 0, 0, "%.4g")) val = x;
        } else {
          char buf[128];
          std::snprintf(buf, sizeof buf, "%s", val.is_string() ? val.get<std::string>().c_str() : val.dump().c_str());
          if (ImGui::InputText(label.c_str(), buf, sizeof buf)) val = std::string(buf);
        }
        record(st, "dialog:" + key);
      }
    } else if (d.kind == "manageWorkspaces") {
      for (const auto& n : d.fields["workspaces"]) ImGui::BulletText("%s", n.get<std::string>().c_str());
    } else {
      ImGui::TextWrapped("%s", d.fields.value("message", std::string()).c_str());
    }
    ImGui::Separator();
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
      if (i) ImGui::SameLine();
      const std::string b = d.buttons[i];
      if (ImGui::Button(b.c_str(), ImVec2(110, 0))) {
        st.invocations.emplace_back("$dialog", Json(b));
      }
      record(st, "dialog:button:" + b);
    }
  }
  ImGui::End();
}

void notice(AppState& st) {
  if (st.notice.empty()) return;
  const Rect& c = st.canvas_rect;
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(c.x + c.w / 2), static_cast<float>(c.y + 16)), ImGuiCond_Always, ImVec2(0.5f, 0));
  if (ImGui::Begin("##notice", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(st.notice.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("OK")) st.notice.clear();
    record(st, "notice");
  }
  ImGui::End();
}

}  // namespace

Result<Json> answer_dialog(AppState& st, const std::string& button) {
  if (!st.dialog) return fail("no dialog open");
  Dialog d = *st.dialog;
  if (std::find(d.buttons.begin(), d.buttons.end(), button) == d.buttons.end()) {
    std::string list;
    for (const auto& b : d.buttons) list += (list.empty() ? "" : ", ") + b;
    return fail("the dialog has no button `" + button + "` (" + list + ")");
  }
  st.dialog.reset();
  if (d.kind == "unsavedChanges") {
    if (button == "Cancel") {
      st.closing.clear();
      st.quitting = false;
      return Json{{"closed", false}};
    }
    if (button == "Save") {
      auto r = st.save_download(d.doc_uid);
      if (!r) {
        st.closing.clear();
        st.quitting = false;
        return r;
      }
    }
    // Close it now without asking again.
    if (auto i = st.session.index_of(d.doc_uid)) {
      auto r = engine::execute(st.session, "file.close", Json{{"index", *i}});
      if (!r) return r;
      st.views.erase(d.doc_uid);
    }
    if (!st.closing.empty() && st.closing.front() == d.doc_uid) st.closing.pop_front();
    st.next_close();
    return Json{{"closed", true}};
  }
  if (d.kind == "newDocument" && button != "Cancel") {
    Json p = Json::object();
    for (const char* k : {"name", "width", "height", "artboards"})
      if (d.fields.contains(k) && !(d.fields[k].is_string() && d.fields[k].get<std::string>().empty())) p[k] = d.fields[k];
    auto r = st.run("file.new", p);
    if (!r) st.dialog = d;  // keep it open with what was typed
    return r;
  }
  if (d.kind == "toolOptions" && button == "OK") {
    auto r = st.run("tool.setOption", Json{{"tool", d.action.value("tool", std::string())}, {"values", d.fields}});
    if (!r) st.dialog = d;
    return r;
  }
  if (d.kind == "tool" && button == "OK") {
    // The values become the tool's options, then the shape is drawn with them at the clicked point.
    const std::string tool = d.action.value("tool", std::string());
    auto o = st.run("tool.setOption", Json{{"tool", tool}, {"values", d.fields}});
    if (!o) {
      st.dialog = d;
      return o;
    }
    const std::string command = d.action.value("command", std::string());
    auto r = st.run(command, tools::dialog_command_params(command, d.action.value("base", Json::object()), d.fields));
    if (!r) st.dialog = d;
    return r;
  }
  return Json{{"button", button}};
}

void layout_frame(AppState& st) {
  st.regions.clear();
  st.docking_rects = Json::object();
  Workspace& w = st.workspace;
  const double W = st.size.width, H = st.size.height;
  double top = menu_bar(st);
  if (w.control_bar) {
    const Rect r{0, top, W, kControlBarH};
    st.regions["controlBar"] = r;
    control_bar(st, r);
    top += kControlBarH;
  }
  const Rect tabs{0, top, W, kTabsH};
  st.regions["tabs"] = tabs;
  document_tabs(st, tabs);
  top += kTabsH;
  const double bottom = w.status_bar ? H - kStatusH : H;
  double left = 0, right = W;
  if (w.toolbar) {
    // Two columns when asked for or when one would not fit the window's height.
    const double one_column_h = 28.0 * tools::tool_list().back().group + 16;
    const bool two = w.toolbar_double || bottom - top < one_column_h;
    const double tw = two ? kToolbarW * 2 - 6 : kToolbarW;
    const Rect r{0, top, tw, bottom - top};
    st.regions["toolbar"] = r;
    toolbar(st, r);
    left = tw;
  }
  if (w.dock) {
    dock_side(st, "Start", left, top, bottom - top);
    left += dock_extent(w, w.docking.start);
    dock_side(st, "End", W, top, bottom - top);
    right -= dock_extent(w, w.docking.end);
    st.regions["dock"] = Rect{right, top, W - right, bottom - top};
  }
  st.canvas_rect = Rect{left, top, std::max(1.0, right - left), std::max(1.0, bottom - top)};
  st.regions["canvas"] = st.canvas_rect;
  if (st.home || !st.active()) home_screen(st, st.canvas_rect);
  else canvas_area(st, st.canvas_rect);
  if (w.dock) floating_windows(st);
  if (w.status_bar) {
    const Rect r{0, bottom, W, kStatusH};
    st.regions["statusBar"] = r;
    status_bar(st, r);
  }
  dialog_window(st);
  notice(st);
  shortcuts(st);
}

void App::before_frame(const FrameSize& size) {
  AppState& st = *st_;
  st.size = size;
  ++st.frame_no;
  if (st.last_frame_time > 0) st.frame_ms = (size.time_s - st.last_frame_time) * 1000;
  st.last_frame_time = size.time_s;
  // Script requests first, in the order they were made; then files dropped or given to openFile.
  while (!st.requests.empty()) {
    AppState::Request r = std::move(st.requests.front());
    st.requests.pop_front();
    handle_request(st, std::move(r));
  }
  while (!st.open_files.empty()) {
    auto [name, bytes] = std::move(st.open_files.front());
    st.open_files.pop_front();
    auto r = st.open_bytes(name, bytes);
    if (!r) st.fail_status(name + ": " + r.error().message);
  }
  apply_input(st);
}

void App::layout() {
  AppState& st = *st_;
  layout_frame(st);
  // What the widgets chose runs after they are laid out, in order.
  auto chosen = std::move(st.invocations);
  st.invocations.clear();
  for (auto& [id, params] : chosen) {
    if (id == "$toolOptions") {
      open_tool_options(st, params.get<std::string>());
      continue;
    }
    if (id == "$dialog") {
      auto r = answer_dialog(st, params.get<std::string>());
      if (!r) st.fail_status(r.error().message);
      continue;
    }
    auto r = st.run(id, params);
    if (!r) st.fail_status(r.error().message);
    else if (id == "document.activate") st.home = false;
  }
}

void App::after_present() {
  AppState& st = *st_;
  if (!st.screenshots.empty()) {
    auto shots = std::move(st.screenshots);
    st.screenshots.clear();
    auto frame = st.host->read_presented_frame();
    const auto* d = st.active();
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
            auto pm = [&](int c) { return (std::uint32_t(src[x * 4 + c]) * a + 127) / 255; };
            row[x] = (a << 24) | (pm(0) << 16) | (pm(1) << 8) | pm(2);
          }
        }
        auto png = render::encode_png(img);
        if (!png) s.reply(fail(png.error().message));
        else s.reply(Json{{"$bytes", format::base64::encode(*png)}});
      }
    }
  }
  // Input requests settle once their events were consumed and the frames they caused have run.
  for (auto it = st.settling.begin(); it != st.settling.end();) {
    if (it->last_event <= st.consumed_serial) {
      if (--it->frames < 0) {
        it->reply(std::move(it->result));
        it = st.settling.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (st.settling.empty() && st.input.empty()) st.synthetic_active = false;
  if (st.last_update.waiting) st.request_frames(16);
}

}  // namespace pellix::ui
