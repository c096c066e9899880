#pragma once
// Whole-file reading and writing for the document commands.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "doc/result.h"

namespace pellix::format {

// The bytes of a regular file. Errors: "{path}: can't read the file: {reason}".
Result<std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the same folder, flushes and closes it, then renames it
// over `path`; on any failure the temporary file is removed and a file already at `path` stays as
// it was. Errors: "{path}: can't write the file: {reason}".
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// For tests: the following writes fail as a full disk would once `bytes` bytes of a file have been
// written (nullopt: writes succeed again).
void simulate_full_disk_after(std::optional<std::size_t> bytes);

}  // namespace pellix::format
