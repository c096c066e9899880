#pragma once
// The shape tools: a drag gives the figure's box, radius or end points; a click asks for the tool's
// dialog at the clicked point. Either way one shape command.
#include <memory>
#include <string_view>

#include "tools/tool.h"

namespace pellix::tools {

// The tool for a shape tool's id (rectangle, roundedRectangle, ellipse, polygon, star, flare,
// lineSegment, arc, spiral, rectangularGrid, polarGrid, parametricShape, cornerTool); null otherwise.
std::unique_ptr<Tool> make_shape_tool(std::string_view id);

}  // namespace pellix::tools
