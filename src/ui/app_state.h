#pragma once
// Everything the application keeps between frames. It belongs to the App and is carried whole
// across a graphics restart; nothing in it refers to the GPU or the toolkit's context.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/json.h"
#include "doc/result.h"
#include "engine/catalogue.h"
#include "engine/session.h"
#include "render/canvas.h"
#include "tools/snap.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/host.h"
#include "ui/view.h"
#include "ui/workspace.h"

namespace pellix::ui {

// One synthetic input step, applied to the toolkit's input in a frame of its own.
struct InputEvent {
  enum class Kind : std::uint8_t { move, down, up, wheel, key_down, key_up, text, wait } kind = Kind::move;
  double x = 0, y = 0;   // window points (move, down, up)
  int button = 0;        // 0 left, 1 right, 2 middle
  double dx = 0, dy = 0;  // wheel
  int key = 0;            // the backend's key code
  bool ctrl = false, shift = false, alt = false, super = false;
  std::string text;
};

// A request waiting for its input to be consumed, then for `frames` more frames to run.
struct Settling {
  std::uint64_t last_event = 0;  // serial of its last input event
  int frames = 2;
  Reply reply;
  Json result;
};

struct Dialog {
  std::string kind;   // newDocument, unsavedChanges, manageWorkspaces, newWorkspace, command, message
  std::string title;
  Json fields = Json::object();
  std::vector<std::string> buttons;  // the first is the default (OK)
  // unsavedChanges: the document it asks about, and what to do when it is answered.
  std::uint64_t doc_uid = 0;
  std::string then;  // close, quit
  // tool: {tool, command, base}: OK remembers the fields as the tool's options and runs the command.
  Json action = Json::object();
};

struct PendingScreenshot {
  Reply reply;
  std::uint64_t doc_revision = 0;
  int width = 0, height = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  Json json() const { return Json::array({x, y, w, h}); }
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct AppState : engine::AppHost {
  explicit AppState(Host& h);
  // The session points back here: an AppState stays where it was made.
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Host* host;
  engine::Session session;

  // Workspaces: the current one as it is now, and every workspace's layout as left (switching back
  // restores it), the saved layouts of the user's own.
  std::string workspace_name = "Essentials";
  Workspace workspace;
  std::map<std::string, Workspace> workspace_left;
  std::map<std::string, Workspace> user_workspaces;
  std::vector<std::string> user_workspace_order;
  std::string brightness = "dark";
  // What the last Tab (window.dock) hid, to show again.
  struct TabHidden {
    bool dock = false, toolbar = false, control_bar = false;
  };
  std::optional<TabHidden> tab_hidden;

  bool home = true;  // the Home screen shows over the documents
  ViewFlags flags;
  std::map<std::uint64_t, View> views;  // by document uid
  std::string tool = "selection";
  // The active tool (null while the chosen one isn't built), the snap candidates it searches, the
  // tool each toolbar slot shows, and the pointer's state for it.
  std::unique_ptr<tools::Tool> active_tool;
  std::unique_ptr<tools::SnapCache> snap_cache = std::make_unique<tools::SnapCache>();
  std::map<int, std::string> toolbar_slots;
  bool tool_pressed = false;
  tools::Modifiers tool_mods;
  // The Hand that Space calls up over any tool.
  bool space_hand = false;
  std::unique_ptr<tools::Tool> hand_tool;

  std::optional<Dialog> dialog;
  std::deque<std::uint64_t> closing;  // documents still to ask about while closing all or quitting
  bool quitting = false, quit_done = false;

  // The frame.
  FrameSize size;
  std::uint64_t frame_no = 0;
  double last_frame_time = 0, frame_ms = 0, render_ms = 0;
  std::string status;       // the status line's message
  std::string notice;       // a notice shown over the canvas until dismissed
  bool graphics_restarted = false;
  Rect canvas_rect;         // window points
  doc::Affine canvas_to_window;  // document points → window points, as drawn last frame
  std::map<std::string, Rect> regions;  // the chrome's parts as laid out last frame
  Json docking_rects = Json::object();

  // The canvas picture.
  render::CanvasRenderer canvas;
  std::uint64_t texture = 0;
  bool upload_whole = true;
  int texture_w = 0, texture_h = 0;
  render::CanvasUpdate last_update;

  // Script requests.
  struct Request {
    std::string method;
    Json params;
    Reply reply;
  };
  std::deque<Request> requests;
  std::deque<std::pair<std::string, std::vector<std::uint8_t>>> open_files;
  std::deque<std::pair<std::uint64_t, InputEvent>> input;  // (serial, event)
  std::uint64_t input_serial = 0, consumed_serial = 0;
  std::vector<Settling> settling;
  std::vector<PendingScreenshot> screenshots;
  // The synthetic pointer's state, which overrides the real one while synthetic input runs.
  bool synthetic_active = false;
  double mouse_x = -1, mouse_y = -1;
  bool mouse_down[3] = {false, false, false};
  double wheel_x = 0, wheel_y = 0;  // notches from the page, for the next frame

  // This frame's press closed an open menu or popup: the canvas doesn't take it as a tool's press.
  bool press_closed_popup = false;

  // Commands chosen by the frame's widgets, run after the widgets are laid out.
  std::vector<std::pair<std::string, Json>> invocations;

  // Layers panel row being renamed.
  std::optional<doc::NodeId> renaming;
  std::string rename_text;
  std::uint64_t rename_doc = 0;

  // What each panel keeps between frames (a drag under way, a cached list), by the panel's id; see
  // parts::panel_state.
  std::map<std::string, std::shared_ptr<void>> panel_states;

  // Helpers shared by the commands, the requests and the frame.
  engine::OpenDocument* active();
  View& view_of(const engine::OpenDocument& d);
  // Runs a command by id through the executor (the engine's and the application's alike).
  Result<Json> run(const std::string& id, const Json& params);
  // What a person's menu item, shortcut or button runs: as run(), except that closing documents
  // asks about unsaved changes first, document by document.
  Result<Json> run_chosen(const std::string& id, const Json& params);
  // Runs it and shows a failure on the status line.
  void invoke(const std::string& id, const Json& params = Json::object());
  void fail_status(const std::string& message);
  void request_frames(double after_ms = 0);
  // Save the active (or given) document through a download; false when it failed. `as` names the
  // file (without extension) and the document takes that name; a copy leaves the document as it is.
  enum class SaveMode { Save, SaveAs, Copy };
  Result<Json> save_download(std::optional<std::uint64_t> uid, SaveMode mode = SaveMode::Save,
                             const std::string& as = "");
  // Runs document.export or document.exportSelection on the active document and hands the files
  // over as downloads. A `path` names the download (its folder means nothing here) and, without a
  // `format`, its extension chooses the format.
  Result<Json> export_download(const std::string& command, Json params);
  Result<Json> open_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // Closing with the unsaved-changes prompt.
  void close_documents(std::vector<std::uint64_t> uids, const std::string& then);
  void next_close();
};

// Registers the handlers of the application's own commands (windows, workspaces, Home, quitting,
// view state, tools) with the executor; their records are in the catalogue.
void register_app_commands();

// Script requests: dispatched by method name; some settle later (input, screenshots).
void handle_request(AppState& st, AppState::Request r);

// The menu tree (top-level menus with their items), worked out from both command tables.
Json menu_tree(AppState& st);
Result<Json> invoke_menu(AppState& st, const Json& params);

// The frame's layout.
void layout_frame(AppState& st);

// Whether a person choosing the command with no parameters must be asked for some first: it has
// required ones, or one of a group must be given.
bool needs_parameters(const engine::CommandRecord& cmd);
// Opens the dialog asking for a command's parameters; OK runs it with them.
void open_command_dialog(AppState& st, const engine::CommandRecord& cmd);
// Fills the New Document dialog's fields from a preset ({name, settings}) that file.newPresets lists.
namespace parts {
void apply_new_document_preset(Dialog& d, const Json& preset);
}
// The dialogs of Export…, Export Selection…, Save As… and Save a Copy… (by command id); false for
// any other command.
bool open_file_dialog(AppState& st, const std::string& command);

}  // namespace pellix::ui
