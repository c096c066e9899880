#pragma once
// The tools that move the view, not the art: Hand, Zoom and Rotate View.
#include <memory>
#include <string_view>

#include "tools/tool.h"

namespace pellix::tools {

// The tool for `hand`, `zoom` or `rotateView`; null for other ids.
std::unique_ptr<Tool> make_view_tool(std::string_view id);

}  // namespace pellix::tools
