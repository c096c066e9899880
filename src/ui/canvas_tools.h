#pragma once
// The active tool on the canvas: choosing tools, their options, the context they are given, the
// pointer and keys handed to them, running what they return, and drawing their overlays.
#include <imgui.h>

#include "doc/json.h"
#include "doc/result.h"
#include "tools/tool.h"
#include "ui/app_state.h"

namespace pellix::ui {

// tool.select {tool}: any tool of the list; one not built yet is shown as chosen and says so.
Result<Json> select_tool(AppState& st, const Json& params);
// tool.setOption {key, value} | {values}, tool? (default the active one); {} reads the options.
Result<Json> set_tool_option(AppState& st, const Json& params);

// Opens a tool's options dialog: its options as kept, over its defaults.
void open_tool_options(AppState& st, const std::string& tool);

tools::ToolContext tool_context(AppState& st, const engine::OpenDocument& d, const View& v);
// Runs what a tool returned: each command one undo step, stopping at the first failure (shown on
// the status line); a dialog opens.
void run_tool_result(AppState& st, tools::ToolResult r);

// The canvas's pointer input for the active tool. `to_window` maps document points to window
// points; the item the input goes to is the last one submitted (the canvas's input button).
void canvas_tool_input(AppState& st, engine::OpenDocument& d, View& v, const doc::Affine& to_window);
// The active tool's overlay over the canvas.
void draw_tool_overlay(AppState& st, const engine::OpenDocument& d, const View& v, ImDrawList* dl,
                       const doc::Affine& to_window);
// Single-key tool shortcuts (V, A, M, Shift+C …) and arrow keys for the tool; true when one was used.
bool tool_shortcuts(AppState& st);

// The Display Print Size factor: 96/72 when 100 % shows print size, else 1.
double print_size_factor(const AppState& st);

}  // namespace pellix::ui
