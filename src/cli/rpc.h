#pragma once
// The automation connection: JSON-RPC 2.0 requests, one per line, answered in order.
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

#include "doc/json.h"
#include "engine/session.h"

namespace pellix::cli {

// A request line longer than this is refused unread: nothing holds more of it than the bound.
inline constexpr std::size_t kMaxLineBytes = std::size_t{256} << 20;

enum class LineRead { line, too_long, end };
// Reads one line (without its newline or a carriage return before it) of at most `max` bytes; a
// longer one is read to its end and dropped.
LineRead read_line(std::istream& in, std::string& line, std::size_t max = kMaxLineBytes);
// The answer to a line longer than `max`.
std::string too_long_answer(std::size_t max);

// One request line → one response line (without the newline).
std::string handle_line(engine::Session& s, const std::string& line);
// Reads lines until the end of input, writing and flushing a response after each.
void serve(engine::Session& s, std::istream& in, std::ostream& out, std::size_t max_line = kMaxLineBytes);

}  // namespace pellix::cli
