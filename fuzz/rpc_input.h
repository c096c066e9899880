#pragma once
// The automation fuzzer's input: up to four request lines. A line starting with "{" is a request
// as it is; any other line is a command chosen by its first two bytes (big-endian, modulo the
// catalogue's length) whose parameters the remaining bytes choose.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue.h"
#include "engine/session.h"

namespace pellix::fuzz {

// The document every input starts from: a few shapes, a group, a second layer, a guide, a
// gradient, a selection. Returns the first step that failed ("" when all went through).
std::string open_fixture(engine::Session& s);

// The request lines the input stands for.
std::vector<std::string> request_lines(std::string_view input, const std::vector<engine::CommandRecord>& commands);

// An input line naming the command at `index` with parameter bytes `rest`.
std::string command_line(std::size_t index, std::string_view rest);

}  // namespace pellix::fuzz
