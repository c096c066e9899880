/*
 * Implements the tool catalogue, the factory that turns a tool id into a Tool, two
 * screen-tolerance helpers and the Overlay builders. `tool_list` holds every toolbar entry in
 * order, and `find_tool` searches it by id. `make_tool` asks the selection, shape and view tool
 * factories in turn. Each Overlay method packs its arguments into one Item, or two for a handle,
 * and appends it to `items`, so items stay in the order the tool calls the methods.
 */
#include "tools/tool.h"

#include <algorithm>

#include "tools/selection_tools.h"
#include "tools/shape_tools.h"
#include "tools/view_tools.h"

namespace pellix::tools {

// The list is a function-local static, built on the first call and returned by reference, so
// pointers into it stay valid for the rest of the program. `group` numbers run from 1 to 29, and
// tools sharing a group sit next to each other. An id here is no promise that `make_tool` can
// build that tool.
const std::vector<ToolInfo>& tool_list() {
  static const std::vector<ToolInfo> list = {
      {"selection", "Selection Tool", "selection", "V", 1},
      {"directSelection", "Direct Selection Tool", "directSelection", "A", 2},
      {"groupSelection", "Group Selection Tool", "groupSelection", "", 2},
      {"magicWand", "Magic Wand Tool", "magicWand", "Y", 3},
      {"lasso", "Lasso Tool", "lasso", "Q", 4},
      {"pen", "Pen Tool", "pen", "P", 5},
      {"addAnchor", "Add Anchor Point Tool", "addAnchor", "+", 5},
      {"deleteAnchor", "Delete Anchor Point Tool", "deleteAnchor", "-", 5},
      {"anchorPoint", "Anchor Point Tool", "anchorPoint", "Shift+C", 5},
      {"curvature", "Curvature Tool", "curvature", "Shift+~", 6},
      {"type", "Type Tool", "type", "T", 7},
      {"areaType", "Area Type Tool", "areaType", "", 7},
      {"typeOnPath", "Type on a Path Tool", "typeOnPath", "", 7},
      {"verticalType", "Vertical Type Tool", "verticalType", "", 7},
      {"verticalAreaType", "Vertical Area Type Tool", "verticalAreaType", "", 7},
      {"verticalTypeOnPath", "Vertical Type on a Path Tool", "verticalTypeOnPath", "", 7},
      {"touchType", "Touch Type Tool", "touchType", "Shift+T", 7},
      {"lineSegment", "Line Segment Tool", "lineSegment", "\\", 8},
      {"arc", "Arc Tool", "arc", "", 8},
      {"spiral", "Spiral Tool", "spiral", "", 8},
      {"rectangularGrid", "Rectangular Grid Tool", "rectangularGrid", "", 8},
      {"polarGrid", "Polar Grid Tool", "polarGrid", "", 8},
      {"rectangle", "Rectangle Tool", "rectangle", "M", 9},
      {"roundedRectangle", "Rounded Rectangle Tool", "roundedRectangle", "", 9},
      {"ellipse", "Ellipse Tool", "ellipse", "L", 9},
      {"polygon", "Polygon Tool", "polygon", "", 9},
      {"star", "Star Tool", "star", "", 9},
      {"flare", "Flare Tool", "flare", "", 9},
      {"paintbrush", "Paintbrush Tool", "paintbrush", "B", 10},
      {"blobBrush", "Blob Brush Tool", "blobBrush", "Shift+B", 10},
      {"shaper", "Shaper Tool", "shaper", "Shift+N", 11},
      {"pencil", "Pencil Tool", "pencil", "N", 11},
      {"smooth", "Smooth Tool", "smooth", "", 11},
      {"pathEraser", "Path Eraser Tool", "pathEraser", "", 11},
      {"join", "Join Tool", "join", "", 11},
      {"eraser", "Eraser Tool", "eraser", "Shift+E", 12},
      {"scissors", "Scissors Tool", "scissors", "C", 12},
      {"knife", "Knife", "knife", "", 12},
      {"mirrorCut", "Mirror & Cut Tool", "mirrorCut", "", 12},
      {"lineCut", "Line Cut Tool", "lineCut", "", 12},
      {"rectCut", "Rectangle Cut Tool", "rectCut", "", 12},
      {"rotate", "Rotate Tool", "rotate", "R", 13},
      {"reflect", "Reflect Tool", "reflect", "O", 13},
      {"scale", "Scale Tool", "scale", "S", 14},
      {"shear", "Shear Tool", "shear", "", 14},
      {"reshape", "Reshape Tool", "reshape", "", 14},
      {"width", "Width Tool", "width", "Shift+W", 15},
      {"warp", "Warp Tool", "warp", "Shift+R", 15},
      {"twirl", "Twirl Tool", "twirl", "", 15},
      {"pucker", "Pucker Tool", "pucker", "", 15},
      {"bloat", "Bloat Tool", "bloat", "", 15},
      {"scallop", "Scallop Tool", "scallop", "", 15},
      {"crystallize", "Crystallize Tool", "crystallize", "", 15},
      {"wrinkle", "Wrinkle Tool", "wrinkle", "", 15},
      {"freeTransform", "Free Transform Tool", "freeTransform", "E", 16},
      {"puppetWarp", "Puppet Warp Tool", "puppetWarp", "", 16},
      {"shapeBuilder", "Shape Builder Tool", "shapeBuilder", "Shift+M", 17},
      {"livePaintBucket", "Live Paint Bucket", "livePaintBucket", "K", 17},
      {"livePaintSelection", "Live Paint Selection Tool", "livePaintSelection", "Shift+L", 17},
      {"perspectiveGrid", "Perspective Grid Tool", "perspectiveGrid", "Shift+P", 18},
      {"perspectiveSelection", "Perspective Selection Tool", "perspectiveSelection", "Shift+V", 18},
      {"mesh", "Mesh Tool", "mesh", "U", 19},
      {"gradient", "Gradient Tool", "gradient", "G", 20},
      {"eyedropper", "Eyedropper Tool", "eyedropper", "I", 21},
      {"measure", "Measure Tool", "measure", "", 21},
      {"blend", "Blend Tool", "blend", "W", 22},
      {"objectsOnPath", "Objects on Path Tool", "objectsOnPath", "", 22},
      {"dimension", "Dimension Tool", "dimension", "", 23},
      {"symbolSprayer", "Symbol Sprayer Tool", "symbolSprayer", "Shift+S", 24},
      {"symbolShifter", "Symbol Shifter Tool", "symbolShifter", "", 24},
      {"symbolScruncher", "Symbol Scruncher Tool", "symbolScruncher", "", 24},
      {"symbolSizer", "Symbol Sizer Tool", "symbolSizer", "", 24},
      {"symbolSpinner", "Symbol Spinner Tool", "symbolSpinner", "", 24},
      {"symbolStainer", "Symbol Stainer Tool", "symbolStainer", "", 24},
      {"symbolScreener", "Symbol Screener Tool", "symbolScreener", "", 24},
      {"symbolStyler", "Symbol Styler Tool", "symbolStyler", "", 24},
      {"columnGraph", "Column Graph Tool", "columnGraph", "J", 25},
      {"stackedColumnGraph", "Stacked Column Graph Tool", "stackedColumnGraph", "", 25},
      {"barGraph", "Bar Graph Tool", "barGraph", "", 25},
      {"stackedBarGraph", "Stacked Bar Graph Tool", "stackedBarGraph", "", 25},
      {"lineGraph", "Line Graph Tool", "lineGraph", "", 25},
      {"areaGraph", "Area Graph Tool", "areaGraph", "", 25},
      {"scatterGraph", "Scatter Graph Tool", "scatterGraph", "", 25},
      {"pieGraph", "Pie Graph Tool", "pieGraph", "", 25},
      {"radarGraph", "Radar Graph Tool", "radarGraph", "", 25},
      {"artboard", "Artboard Tool", "artboard", "Shift+O", 26},
      {"slice", "Slice Tool", "slice", "Shift+K", 26},
      {"sliceSelection", "Slice Selection Tool", "sliceSelection", "", 26},
      {"hand", "Hand Tool", "hand", "H", 27},
      {"rotateView", "Rotate View Tool", "rotateView", "Shift+H", 27},
      {"printTiling", "Print Tiling Tool", "printTiling", "", 27},
      {"zoom", "Zoom Tool", "zoom", "Z", 28},
      {"anchorEraserBrush", "Anchor Eraser Brush", "anchorEraserBrush", "", 29},
      {"extendPath", "Extend Path Tool", "extendPath", "", 29},
      {"measureInspect", "Measure & Inspect Tool", "measureInspect", "", 29},
      {"parametricShape", "Parametric Shape Tool", "parametricShape", "", 29},
      {"cornerTool", "Corner Tool", "cornerTool", "", 29},
      {"slideAnchor", "Slide Anchor Along Path", "slideAnchor", "", 29},
      {"smartPen", "Smart Pen Tool", "smartPen", "", 29},
  };
  return list;
}

const ToolInfo* find_tool(std::string_view id) {
  // Linear search comparing the string_view with each C-string id. It returns the first match, or
  // null for an unknown or empty id.
  for (const ToolInfo& t : tool_list())
    if (id == t.id) return &t;
  return nullptr;
}

// The first factory that returns a non-null tool wins, so an id claimed by two factories goes to
// the earlier one. The result is null when no factory knows the id, including ids that appear in
// `tool_list`.
std::unique_ptr<Tool> make_tool(std::string_view id) {
  if (auto t = make_selection_tool(id)) return t;
  if (auto t = make_shape_tool(id)) return t;
  if (auto t = make_view_tool(id)) return t;
  return nullptr;
}

// The 1e-9 floor keeps a zero or negative zoom from dividing by zero or flipping the sign. For
// example, 8 px at zoom 2 is 4 pt, and 8 px at zoom 0 becomes 8e9 pt.
double ToolContext::doc_length(double px) const { return px / std::max(zoom, 1e-9); }

double anchor_hit_radius_px(double selection_tolerance, int anchor_size, bool pen) {
  // A non-positive anchor size falls back to 3. Otherwise the drawn square is taken as two pixels
  // wider than anchor_size.
  const double a = anchor_size > 0 ? anchor_size + 2 : 3;
  // Half the square plus a 2 px margin, but never below the user's selection tolerance. With
  // anchor_size 3 and tolerance 3, a is 5 and r is max(4.5, 3) = 4.5.
  double r = std::max(a / 2 + 2, selection_tolerance);
  // The Pen's radius never drops below 5 px, so the 4.5 from the example above becomes 5.
  if (pen) r = std::max(r, 5.0);
  return r;
}

namespace {

// Shared builder for every Overlay method. `size` stays 0, which means the anchor size, and `path`
// and `text` stay empty unless the caller fills them in afterwards.
Overlay::Item item(Overlay::Item::Kind kind, Overlay::Style s, std::vector<Point> points, bool filled = false) {
  Overlay::Item i;
  i.kind = kind;
  i.style = s;
  i.points = std::move(points);
  i.filled = filled;
  return i;
}

}  // namespace

void Overlay::path(const doc::PathData& p, Style s) {
  Item i = item(Item::Kind::path, s, {});
  // The path is copied into the item, so later changes to the caller's PathData do not reach the
  // overlay. `points` stays empty for path items.
  i.path = p;
  items.push_back(std::move(i));
}

void Overlay::line(Point a, Point b, Style s) { items.push_back(item(Item::Kind::line, s, {a, b})); }

void Overlay::polygon(std::vector<Point> pts, Style s, bool filled) {
  items.push_back(item(Item::Kind::polygon, s, std::move(pts), filled));
}

// For anchors, the item's `filled` flag carries `selected`, so a selected anchor shows as a filled
// square.
void Overlay::anchor(Point p, bool selected, Style s) { items.push_back(item(Item::Kind::anchor, s, {p}, selected)); }

void Overlay::handle(Point p, Point anchor, Style s) {
  // A handle adds two items: first the line from its anchor to p, in the same style, then the
  // handle dot. The dot therefore always comes after its line in `items`.
  line(anchor, p, s);
  items.push_back(item(Item::Kind::handle, s, {p}));
}

void Overlay::box_handle(Point p, Style s) { items.push_back(item(Item::Kind::box_handle, s, {p})); }

void Overlay::corner_widget(Point p, Style s) { items.push_back(item(Item::Kind::corner_widget, s, {p})); }

// The label is a single point with the text moved into the item. Its style defaults to guide in
// the declaration, unlike the other builders, which default to selection.
void Overlay::label(Point p, std::string text, Style s) {
  Item i = item(Item::Kind::label, s, {p});
  i.text = std::move(text);
  items.push_back(std::move(i));
}

}  // namespace pellix::tools
