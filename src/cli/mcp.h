#pragma once
// `figuresmith mcp`: the automation connection as a Model Context Protocol server over standard
// input and output. Every built catalogue command is a tool whose input schema is the command's
// parameter schema; calls run through the executor like any other request.
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "engine/session.h"

namespace pellix::cli {

// One message line → the response line, or nothing for a notification.
std::optional<std::string> mcp_handle_line(engine::Session& s, const std::string& line);
// Reads messages until the end of input, answering each request in order.
void mcp_serve(engine::Session& s, std::istream& in, std::ostream& out);

// A command id as a tool name ("object.move" → "object_move": some clients allow no dots), and back.
std::string tool_name(const std::string& command);
std::string command_of_tool(const std::string& tool);

}  // namespace pellix::cli
