#pragma once
// The automation connection: JSON-RPC 2.0 requests, one per line, answered in order.
#include <istream>
#include <ostream>
#include <string>

#include "doc/json.h"
#include "engine/session.h"

namespace pellix::cli {

// One request line → one response line (without the newline).
std::string handle_line(engine::Session& s, const std::string& line);
// Reads lines until the end of input, writing and flushing a response after each.
void serve(engine::Session& s, std::istream& in, std::ostream& out);

}  // namespace pellix::cli
