/*
 * Connects the chosen tool to the canvas. select_tool and set_tool_option serve the tool commands,
 * and each tool's options are kept under its id in the session preferences' tool_options. Every
 * call into a tool gets a fresh ToolContext from tool_context, built from the document, the view,
 * the preferences and the flags. canvas_tool_input turns ImGui pointer state into hover, press,
 * drag and release calls, with st.tool_pressed carrying a gesture across frames. Whatever a tool
 * returns goes through run_tool_result. draw_tool_overlay and tool_shortcuts handle drawing and
 * keys.
 */
#include "ui/canvas_tools.h"

#include <algorithm>
#include <cmath>

#include "engine/executor.h"
#include "tools/snap.h"
#include "ui/keys.h"

namespace pellix::ui {
namespace {

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

// Returns the stored options for `tool` as a reference into the preferences, so writes through it
// persist in the session. A missing or non-object tool_options, or a non-object entry, is replaced
// by an empty object first.
Json& options_of(AppState& st, const std::string& tool) {
  Json& all = st.session.preferences.tool_options;
  if (!all.is_object()) all = Json::object();
  Json& o = all[tool];
  if (!o.is_object()) o = Json::object();
  return o;
}

// Unknown cursor names, the empty one included, fall back to the arrow.
ImGuiMouseCursor cursor_for(const std::string& c) {
  if (c == "move" || c == "grab" || c == "grabbing") return ImGuiMouseCursor_ResizeAll;
  if (c == "scale-nwse") return ImGuiMouseCursor_ResizeNWSE;
  if (c == "scale-nesw") return ImGuiMouseCursor_ResizeNESW;
  if (c == "scale-ns") return ImGuiMouseCursor_ResizeNS;
  if (c == "scale-ew") return ImGuiMouseCursor_ResizeEW;
  if (c == "rotate" || c == "anchor" || c == "handle" || c == "segment" || c == "corner") return ImGuiMouseCursor_Hand;
  return ImGuiMouseCursor_Arrow;
}

}  // namespace

double print_size_factor(const AppState& st) {
  // 96/72 ≈ 1.333, so at zoom 1 a 72-point span covers 96 window pixels.
  return st.session.preferences.flag("displayPrintSize") ? 96.0 / 72.0 : 1.0;
}

// The outgoing tool's gesture is ended only when a document is active; the old tool object is then
// dropped by make_tool's assignment.
Result<Json> select_tool(AppState& st, const Json& p) {
  if (!p.is_object() || !p.value("tool", Json()).is_string()) return fail("unknown or missing `tool`");
  const std::string id = p["tool"].get<std::string>();
  const tools::ToolInfo* info = tools::find_tool(id);
  if (!info) return fail("unknown tool `" + id + "`");
  // The outgoing tool's gesture ends first.
  if (st.active_tool && st.active_tool->busy())
    if (auto* d = st.active()) run_tool_result(st, st.active_tool->end_gesture(tool_context(st, *d, st.view_of(*d))));
  st.tool = id;
  // Remembers the last tool chosen in each toolbar group.
  st.toolbar_slots[info->group] = id;
  // Without this, canvas_tool_input would send drag and release to the new tool for a press the
  // old one received.
  st.tool_pressed = false;
  st.active_tool = tools::make_tool(id);
  // A listed tool may have no implementation. st.tool still names it, so it shows as chosen, but
  // canvas input ignores it unless Space brings up the Hand.
  if (!st.active_tool) {
    const std::string msg = std::string("The ") + info->title + " isn't built yet";
    st.status = msg;
    return Json{{"tool", id}, {"built", false}, {"message", msg}};
  }
  st.status.clear();
  return Json{{"tool", id}, {"built", true}};
}

// Validation finishes before anything is written, so a rejected call leaves the options untouched.
// `values` is merged first, then `key`, so for {values:{a:1}, key:"a", value:2} the stored a is 2.
// With neither given, it returns the current options.
Result<Json> set_tool_option(AppState& st, const Json& p) {
  if (!p.is_object()) return fail("params must be an object");
  std::string tool = st.tool;
  if (p.contains("tool")) {
    if (!p["tool"].is_string()) return fail("unknown or missing `tool`");
    tool = p["tool"].get<std::string>();
  }
  if (!tools::find_tool(tool)) return fail("unknown tool `" + tool + "`");
  if (p.contains("values") && !p["values"].is_object()) return fail("`values` must be an object of option values");
  if (p.contains("key") && !p["key"].is_string()) return fail("`key` must be an option name");
  if (p.contains("key") && !p.contains("value")) return fail("give `value` with `key`");
  Json& o = options_of(st, tool);
  if (p.contains("values")) {
    const Json& vals = p["values"];
    for (auto it = vals.begin(); it != vals.end(); ++it) o[it.key()] = it.value();
  }
  if (p.contains("key")) o[p["key"].get<std::string>()] = p["value"];
  return Json{{"tool", tool}, {"options", o}};
}

// A tool instance is made only to read its defaults. Kept options override them key by key, and
// kept keys without a default still appear as fields.
void open_tool_options(AppState& st, const std::string& tool) {
  const tools::ToolInfo* info = tools::find_tool(tool);
  auto t = tools::make_tool(tool);
  if (!info || !t) return;
  Json fields = t->option_defaults();
  const Json& kept = options_of(st, tool);
  for (auto it = kept.begin(); it != kept.end(); ++it) fields[it.key()] = it.value();
  // With no fields there is no dialog, only a status message.
  if (fields.empty()) {
    st.status = std::string("The ") + info->title + " has no options";
    return;
  }
  Dialog d;
  d.kind = "toolOptions";
  d.title = std::string(info->title) + " Options";
  d.fields = std::move(fields);
  d.buttons = {"OK", "Cancel"};
  // The tool id lets answer_dialog send the fields back through tool.setOption when OK is pressed.
  d.action = Json{{"tool", tool}};
  if (const std::string command = t->options_command(); !command.empty()) d.action["command"] = command;
  st.dialog = std::move(d);
}

// Numeric preferences are clamped to fixed ranges, so a selectionTolerance of 12 becomes 8.
// anchorSize is also truncated, so 4.6 becomes 4. constrainAngle and keyboardIncrement pass
// through unclamped.
tools::ToolContext tool_context(AppState& st, const engine::OpenDocument& d, const View& v) {
  const auto& prefs = st.session.preferences;
  tools::ToolContext c;
  c.doc = d.doc;
  c.selection = d.selection;
  c.isolated = d.isolated;
  c.zoom = v.zoom;
  c.rotation = v.rotation;
  c.print_factor = print_size_factor(st);
  c.canvas_width = st.canvas_rect.w;
  c.canvas_height = st.canvas_rect.h;
  c.view_center = v.center;
  c.selection_tolerance = std::clamp(prefs.number("selectionTolerance"), 1.0, 8.0);
  c.anchor_size = static_cast<int>(std::clamp(prefs.number("anchorSize"), 1.0, 7.0));
  c.snap.point = st.flags.snap_to_point;
  c.snap.grid = st.flags.snap_to_grid;
  c.snap.pixel = st.flags.snap_to_pixel;
  c.snap.smart_guides = st.flags.smart_guides;
  c.snap.tangent = prefs.flag("snapTangent");
  c.snap.perpendicular = prefs.flag("snapPerpendicular");
  c.snap_to_point_tolerance = std::clamp(prefs.number("snapToPointTolerance"), 1.0, 8.0);
  c.snapping_tolerance = std::clamp(prefs.number("snappingTolerance"), 0.0, 40.0);
  c.constrain_angle = prefs.number("constrainAngle");
  c.keyboard_increment = prefs.number("keyboardIncrement");
  c.object_selection_by_path_only = prefs.flag("objectSelectionByPathOnly");
  c.ctrl_click_selects_behind = prefs.flag("ctrlClickSelectsBehind");
  c.double_click_to_isolate = prefs.flag("doubleClickToIsolate");
  c.highlight_anchors_on_hover = prefs.flag("highlightAnchorsOnHover");
  c.pen_rubber_band = prefs.flag("penRubberBand");
  c.curvature_rubber_band = prefs.flag("curvatureRubberBand");
  c.bounding_box = st.flags.bounding_box;
  c.corner_widgets = st.flags.corner_widgets;
  c.draw_mode = st.session.draw_mode;
  // Options come from st.tool, the chosen tool, even when the Hand is handling a Space drag.
  c.options = options_of(st, st.tool);
  // A raw pointer: the cache stays owned by st.
  c.snap_cache = st.snap_cache.get();
  return c;
}

// Commands run in order, each through st.run. The first failure shows its message and skips the
// rest. A returned dialog still opens after a failure, and frames are always requested.
void run_tool_result(AppState& st, tools::ToolResult r) {
  for (auto& c : r.commands) {
    auto res = st.run(c.id, c.params);
    if (!res) {
      st.fail_status(res.error().message);
      break;
    }
  }
  if (r.dialog) {
    Dialog d;
    d.kind = "tool";
    d.title = r.dialog->title;
    d.fields = r.dialog->fields;
    d.buttons = {"OK", "Cancel"};
    // `base` carries the tool's starting parameters, which answer_dialog merges with the fields
    // through dialog_command_params.
    d.action = Json{{"tool", r.dialog->tool}, {"command", r.dialog->command}, {"base", r.dialog->base}};
    st.dialog = std::move(d);
  }
  st.request_frames();
}

void canvas_tool_input(AppState& st, engine::OpenDocument& d, View& v, const doc::Affine& to_window) {
  ImGuiIO& io = ImGui::GetIO();
  // Space held turns the pointer into the Hand for as long as a drag lasts.
  if (!st.tool_pressed) st.space_hand = !io.WantTextInput && ImGui::IsKeyDown(keys::Space);
  // The Hand instance is created on first use and kept for later Space drags.
  if (st.space_hand && !st.hand_tool) st.hand_tool = tools::make_tool("hand");
  tools::Tool* tool = st.space_hand ? st.hand_tool.get() : st.active_tool.get();
  if (!tool) return;
  // The pointer in document coordinates.
  const doc::Point at = inverse(to_window).apply({io.MousePos.x, io.MousePos.y});
  tools::Modifiers mods{io.KeyShift, io.KeyAlt, io.KeyCtrl, io.KeySuper};
  auto send = [&](tools::ToolEvent::Kind k) {
    tools::ToolEvent e;
    e.kind = k;
    e.p = at;
    e.mods = mods;
    run_tool_result(st, tool->pointer(tool_context(st, d, v), e));
  };
  using K = tools::ToolEvent::Kind;
  // Only Shift and Alt count as a change, so pressing Ctrl or Super alone triggers no hover or
  // drag.
  const bool mods_changed = mods.shift != st.tool_mods.shift || mods.alt != st.tool_mods.alt;
  st.tool_mods = mods;
  // A click that closed a popup starts no gesture.
  if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !st.press_closed_popup) {
    st.tool_pressed = true;
    // A double click sends double_click in place of press, never both.
    send(io.MouseDoubleClicked[ImGuiMouseButton_Left] ? K::double_click : K::press);
    return;
  }
  if (!st.tool_pressed) {
    // Hover runs only when the pointer moves or Shift or Alt changes, not on every frame.
    if (ImGui::IsItemHovered() && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || mods_changed)) {
      tool->hover(tool_context(st, d, v), at);
      st.request_frames();
    }
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(st.flags.precise_cursors ? ImGuiMouseCursor_None : cursor_for(tool->cursor()));
    return;
  }
  ImGui::SetMouseCursor(st.flags.precise_cursors ? ImGuiMouseCursor_None : cursor_for(tool->cursor()));
  // Also ends when the button is simply up, so a gesture still ends when no release was reported
  // to this item.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    st.tool_pressed = false;
    send(K::release);
    return;
  }
  // A drag is sent only on movement or a Shift or Alt change; a still pointer sends nothing.
  if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || mods_changed) send(K::drag);
}

void draw_tool_overlay(AppState& st, const engine::OpenDocument& d, const View& v, ImDrawList* dl,
                       const doc::Affine& to_window) {
  // Only the active tool draws; the Space Hand has no overlay.
  if (!st.active_tool) return;
  tools::Overlay ov;
  st.active_tool->overlay(tool_context(st, d, v), ov);
  auto W = [&](doc::Point p) {
    const doc::Point q = to_window.apply(p);
    return ImVec2(static_cast<float>(q.x), static_cast<float>(q.y));
  };
  using S = tools::Overlay::Style;
  auto colour = [](S s) {
    switch (s) {
      case S::selection: return rgb(0x2f, 0x8c, 0xff);
      case S::preview: return rgb(0x2f, 0x8c, 0xff, 220);
      case S::highlight: return rgb(0x2f, 0x8c, 0xff);
      case S::guide: return rgb(0xff, 0x3d, 0xc8);
      case S::marquee: return rgb(0x60, 0x60, 0x60);
    }
    // Reached only for style values outside the listed cases.
    return rgb(0x2f, 0x8c, 0xff);
  };
  // Precise Cursors: a crosshair drawn at the pointer in place of the system cursor.
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (st.flags.precise_cursors && st.canvas_rect.contains(m.x, m.y)) {
    // Each arm spans 19 pixels, from 9 before the pointer to 10 past it.
    dl->AddLine(ImVec2(m.x - 9, m.y), ImVec2(m.x + 10, m.y), rgb(0, 0, 0));
    dl->AddLine(ImVec2(m.x, m.y - 9), ImVec2(m.x, m.y + 10), rgb(0, 0, 0));
  }
  // Anchor squares are the clamped anchorSize plus 2, so 3 gives 5 pixels. Unlike tool_context,
  // there is no truncation here: 3.5 gives 5.5.
  const float anchor_px = static_cast<float>(std::clamp(st.session.preferences.number("anchorSize"), 1.0, 7.0) + 2);
  using IK = tools::Overlay::Item::Kind;
  // The toolkit's draw lists hold at most 65,536 vertices. Outlines stop at a budget so that a large
  // selection shows as many of its outlines as fit, and its bounding box and handles still show.
  constexpr unsigned kOutlineBudget = 48000, kVertexLimit = 64000;
  for (const auto& it : ov.items) {
    // Checked before each item, so items after the limit are dropped whole.
    if (dl->_VtxCurrentIdx > kVertexLimit) break;
    const ImU32 col = colour(it.style);
    const float thick = it.style == S::highlight ? 2.0f : 1.0f;
    switch (it.kind) {
      case IK::path:
        for (const auto& sp : it.path.subpaths) {
          if (sp.anchors.empty()) continue;
          // A curve is flattened into up to a dozen points, each a few vertices wide.
          if (dl->_VtxCurrentIdx + sp.anchors.size() * 48 > kOutlineBudget) break;
          dl->PathLineTo(W(sp.anchors[0].p));
          const std::size_t n = sp.anchors.size();
          // An open subpath of n anchors has n - 1 segments. A closed one adds the segment from
          // the last anchor back to the first, through the modulo.
          const std::size_t segs = sp.closed ? n : n - 1;
          for (std::size_t i = 0; i < segs; ++i) {
            const auto& a = sp.anchors[i];
            const auto& b = sp.anchors[(i + 1) % n];
            dl->PathBezierCubicCurveTo(W(a.out), W(b.in), W(b.p));
          }
          dl->PathStroke(col, sp.closed ? ImDrawFlags_Closed : 0, thick);
        }
        break;
      case IK::line:
        if (it.points.size() >= 2) dl->AddLine(W(it.points[0]), W(it.points[1]), col, thick);
        break;
      case IK::polygon: {
        if (it.points.size() < 2) break;
        std::vector<ImVec2> pts;
        for (const auto& p : it.points) pts.push_back(W(p));
        // The fill keeps the colour but sets alpha to 40 of 255, whatever alpha the style had.
        if (it.filled) dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), (col & 0x00FFFFFF) | (40u << 24));
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, ImDrawFlags_Closed, 1.0f);
        break;
      }
      case IK::anchor: {
        if (it.points.empty()) break;
        const ImVec2 c = W(it.points[0]);
        // An item's own size overrides the preference. Rounding the centre to whole pixels keeps
        // the square's edges on pixel boundaries.
        const float h = (it.size > 0 ? static_cast<float>(it.size) : anchor_px) / 2;
        const ImVec2 a(std::round(c.x) - h, std::round(c.y) - h), b(std::round(c.x) + h, std::round(c.y) + h);
        dl->AddRectFilled(a, b, it.filled ? col : rgb(255, 255, 255));
        dl->AddRect(a, b, col);
        break;
      }
      case IK::handle:
        if (!it.points.empty()) dl->AddCircleFilled(W(it.points[0]), 3.0f, col);
        break;
      case IK::box_handle: {
        if (it.points.empty()) break;
        const ImVec2 c = W(it.points[0]);
        // Bounding-box handles are a fixed 7-pixel square.
        const ImVec2 a(std::round(c.x) - 3.5f, std::round(c.y) - 3.5f), b(std::round(c.x) + 3.5f, std::round(c.y) + 3.5f);
        dl->AddRectFilled(a, b, rgb(255, 255, 255));
        dl->AddRect(a, b, col);
        break;
      }
      case IK::corner_widget:
        if (!it.points.empty()) {
          dl->AddCircleFilled(W(it.points[0]), 4.0f, rgb(255, 255, 255));
          dl->AddCircle(W(it.points[0]), 4.0f, col);
          dl->AddCircleFilled(W(it.points[0]), 1.5f, col);
        }
        break;
      case IK::label:
        if (!it.points.empty() && !it.text.empty()) {
          const ImVec2 p = W(it.points[0]);
          // Labels sit 10 pixels right of and below their point, on a rounded backing in the
          // style's colour padded by 3 and 2 pixels.
          const ImVec2 at(p.x + 10, p.y + 10);
          const ImVec2 sz = ImGui::CalcTextSize(it.text.c_str());
          dl->AddRectFilled(ImVec2(at.x - 3, at.y - 2), ImVec2(at.x + sz.x + 3, at.y + sz.y + 2), col, 3.0f);
          dl->AddText(at, rgb(255, 255, 255), it.text.c_str());
        }
        break;
    }
  }
}

bool tool_shortcuts(AppState& st) {
  ImGuiIO& io = ImGui::GetIO();
  // Gives up while text is typed, a dialog is open, or Ctrl, Super or Alt is held, leaving those
  // combinations to other handlers.
  if (io.WantTextInput || st.dialog || io.KeyCtrl || io.KeySuper || io.KeyAlt) return false;
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
  // Keys for the tool first: arrows nudge, Escape drops the gesture.
  if (st.active_tool && !st.home) {
    if (auto* d = st.active()) {
      struct Arrow {
        int key;
        tools::ToolKey::Key k;
      };
      static const Arrow arrows[] = {{keys::Left, tools::ToolKey::Key::left},
                                     {keys::Right, tools::ToolKey::Key::right},
                                     {keys::Up, tools::ToolKey::Key::up},
                                     {keys::Down, tools::ToolKey::Key::down}};
      for (const auto& a : arrows)
        if (ImGui::IsKeyPressed(a.key, true)) {
          // Ctrl, Alt and Super are already known to be up here, so only Shift varies.
          tools::ToolKey k{a.k, {io.KeyShift, io.KeyAlt, io.KeyCtrl, io.KeySuper}};
          run_tool_result(st, st.active_tool->key(tool_context(st, *d, st.view_of(*d)), k));
          return true;
        }
      // Escape is consumed only while the tool is busy; otherwise it falls through to the letter
      // shortcuts.
      if (pressed(keys::Escape) && st.active_tool->busy()) {
        // Cleared so the still-held button is treated as hover, not as a drag of the ended
        // gesture.
        st.tool_pressed = false;
        run_tool_result(st, st.active_tool->end_gesture(tool_context(st, *d, st.view_of(*d))));
        return true;
      }
    }
  }
  // A tool's default shortcut: a letter, Shift and a letter, or \ + - ~.
  for (const auto& t : tools::tool_list()) {
    std::string s = t.shortcut;
    if (s.empty()) continue;
    bool shift = false;
    // Strips the six-character "Shift+" prefix.
    if (s.rfind("Shift+", 0) == 0) {
      shift = true;
      s = s.substr(6);
    }
    int key = 0;
    // A letter uses its own character code as the key.
    if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z') key = s[0];
    else if (s == "\\") key = 92;
    else if (s == "+") key = keys::Equal;
    else if (s == "-") key = keys::Minus;
    else if (s == "~") key = 96;
    // Shortcuts in any other form are skipped.
    if (!key) continue;
    // + is typed with Shift on most layouts, so it ignores Shift.
    if ((s == "+" || shift == io.KeyShift) && pressed(key)) {
      // Queued as a tool.select invocation, not applied directly, so it goes through the same
      // command path as a script would.
      st.invocations.emplace_back("tool.select", Json{{"tool", t.id}});
      return true;
    }
  }
  return false;
}

}  // namespace pellix::ui
