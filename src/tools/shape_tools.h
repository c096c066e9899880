#pragma once
// The shape tools: a drag gives the figure's box, radius or end points; a click asks for the tool's
// dialog at the clicked point. Either way one shape command.
#include <memory>
#include <string>
#include <string_view>

#include "tools/tool.h"

namespace pellix::tools {

// The tool for a shape tool's id (rectangle, roundedRectangle, ellipse, polygon, star, flare,
// lineSegment, arc, spiral, rectangularGrid, polarGrid, parametricShape, cornerTool); null otherwise.
std::unique_ptr<Tool> make_shape_tool(std::string_view id);

// The arguments a shape dialog's OK runs its command with: `base` and the fields; fields that describe
// the figure differently from the command (a line's length and angle) become its arguments.
Json dialog_command_params(const std::string& command, const Json& base, const Json& fields);

}  // namespace pellix::tools
