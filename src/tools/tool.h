#pragma once
// The canvas tools: the tool list, what a tool is given (the context and pointer events) and what it
// gives back (catalogue commands to run, a dialog to open, an overlay to draw). A tool never edits
// the document: it keeps the gesture in progress to itself and returns commands when it completes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/json.h"
#include "doc/path.h"
#include "doc/result.h"
#include "engine/session.h"

namespace pellix::tools {

using doc::Point;

// One tool of the toolbar, in toolbar order. `group` is the toolbar slot (1-based) whose flyout
// holds it; the first tool of a group is the slot's default.
struct ToolInfo {
  const char* id;
  const char* title;
  const char* icon;
  const char* shortcut;  // "" when none
  int group;
};
const std::vector<ToolInfo>& tool_list();
const ToolInfo* find_tool(std::string_view id);

struct Modifiers {
  bool shift = false, alt = false, ctrl = false, cmd = false;
};

struct ToolEvent {
  enum class Kind : std::uint8_t { press, drag, release, hover, double_click };
  Kind kind = Kind::press;
  Point p;               // document points
  double pressure = 1;   // 0..1, 1 when the device reports none
  Modifiers mods;
};

// Arrow keys and the like, given to the active tool while the canvas has the keyboard.
struct ToolKey {
  enum class Key : std::uint8_t { left, right, up, down, escape, enter, del };
  Key key = Key::escape;
  Modifiers mods;
};

class SnapCache;

struct SnapSwitches {
  bool point = true, grid = false, pixel = false, smart_guides = true;
  bool tangent = true, perpendicular = true;
  friend bool operator==(const SnapSwitches&, const SnapSwitches&) = default;
};

// What every tool call receives besides the event.
struct ToolContext {
  engine::DocumentPtr doc;
  engine::SelectionPtr selection;
  std::optional<doc::NodeId> isolated;
  // Screen pixels per document point (the view's zoom times the Display Print Size factor), and
  // the view's rotation in degrees clockwise on screen.
  double zoom = 1;
  double rotation = 0;
  double print_factor = 1;  // 96/72 while 100 % shows print size: the zoom in percent is zoom / f
  // The canvas's size in screen pixels and the document point at its centre (the view tools).
  double canvas_width = 0, canvas_height = 0;
  Point view_center;
  double selection_tolerance = 3;  // px, 1..8
  int anchor_size = 3;             // 1..7
  SnapSwitches snap;
  double snap_to_point_tolerance = 2;  // px
  double snapping_tolerance = 4;       // px (divided by the zoom)
  double constrain_angle = 0;          // degrees
  double keyboard_increment = 1;       // pt
  bool object_selection_by_path_only = false;
  bool ctrl_click_selects_behind = true;
  bool double_click_to_isolate = true;
  bool highlight_anchors_on_hover = true;
  bool pen_rubber_band = false, curvature_rubber_band = true;
  bool bounding_box = true;    // View › Bounding Box
  bool corner_widgets = true;  // View › Corner Widget
  std::string draw_mode = "normal";  // normal, behind, inside
  Json options = Json::object();     // the active tool's options
  // Snap candidates kept between calls (owned by the canvas); null: built each time.
  SnapCache* snap_cache = nullptr;

  // A screen distance in document points: px / max(zoom, 1e-9).
  double doc_length(double px) const;
};

// A catalogue command (engine or application) with its JSON arguments.
struct ToolCommand {
  std::string id;
  Json params = Json::object();
};

// A dialog a tool asks for (the shape tools' click): the fields with their values, and the command
// its OK runs with those fields (after `tool.setOption {tool, values}` remembers them).
struct ToolDialog {
  std::string tool;
  std::string title;
  Json fields = Json::object();  // name → value, in the order shown
  std::string command;           // run with `base` merged with the fields
  Json base = Json::object();    // e.g. the clicked point
};

struct ToolResult {
  std::vector<ToolCommand> commands;
  std::optional<ToolDialog> dialog;
};

// What a tool draws over the rendered document: shapes in document points, sizes in screen pixels.
struct Overlay {
  enum class Style : std::uint8_t { selection, preview, highlight, guide, marquee };
  struct Item {
    enum class Kind : std::uint8_t { path, line, anchor, handle, box_handle, corner_widget, label, polygon };
    Kind kind = Kind::line;
    Style style = Style::selection;
    doc::PathData path;        // path
    std::vector<Point> points; // line (2), polygon (closed), anchor/handle/label (1)
    bool filled = false;       // anchor: a selected (filled) square; polygon: filled
    double size = 0;           // anchors, handles: screen px (0: the anchor size)
    std::string text;          // label
  };
  std::vector<Item> items;

  void path(const doc::PathData& p, Style s = Style::selection);
  void line(Point a, Point b, Style s = Style::selection);
  void polygon(std::vector<Point> pts, Style s = Style::selection, bool filled = false);
  void anchor(Point p, bool selected, Style s = Style::selection);
  void handle(Point p, Point anchor, Style s = Style::selection);  // its line from the anchor, and the dot
  void box_handle(Point p, Style s = Style::selection);
  void corner_widget(Point p, Style s = Style::selection);
  void label(Point p, std::string text, Style s = Style::guide);
};

class Tool {
 public:
  virtual ~Tool() = default;
  virtual std::string_view id() const = 0;
  // A press, drag, release or double-click; returns what to run (usually nothing until release).
  // A double-click's second press comes as `double_click` only: tools that don't tell the two
  // apart take it as a press.
  virtual ToolResult pointer(const ToolContext&, const ToolEvent&) { return {}; }
  // The pointer moving with no button down: what lies under it, for the cursor and highlighting.
  virtual void hover(const ToolContext&, Point) {}
  virtual std::string cursor() const { return std::string(id()); }
  virtual void overlay(const ToolContext&, Overlay&) const {}
  // Drops the gesture in progress (tool switch, Escape); may return commands.
  virtual ToolResult end_gesture(const ToolContext&) { return {}; }
  virtual ToolResult key(const ToolContext&, const ToolKey&) { return {}; }
  // Whether a gesture is in progress.
  virtual bool busy() const { return false; }
  // The options the tool reads and their defaults, for its options dialog.
  virtual Json option_defaults() const { return Json::object(); }
  // The command whose parameters those options hand on to, when there is one: its schema gives the
  // dialog's fields their types, ranges and choices.
  virtual std::string options_command() const { return {}; }
  // Only the type tools have one.
  virtual Result<Json> text_input_context() const { return fail("the active tool has no IME text context"); }
};

// The tool for an id, or null for a tool not built yet.
std::unique_ptr<Tool> make_tool(std::string_view id);

// Screen tolerances: the anchor and handle hit radius in screen pixels, max(a/2 + 2, tolerance)
// with a = anchorSize + 2 (3 when unset, anchor_size <= 0), floored at 5 px for the Pen.
double anchor_hit_radius_px(double selection_tolerance, int anchor_size, bool pen = false);
// Segments are hit within this many screen pixels.
inline constexpr double kSegmentHitPx = 8;
// A press becomes a drag once the pointer has moved this many screen pixels.
inline constexpr double kDragThresholdPx = 3;

}  // namespace pellix::tools
