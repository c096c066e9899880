#pragma once
// Which file paths commands may read and write. The automation connection is held to the roots it
// was granted; without a root it has no authority at all.
#include <filesystem>
#include <string>
#include <vector>

#include "doc/result.h"

namespace pellix::engine {

class FilePolicy {
 public:
  // No authority: every path is refused.
  FilePolicy() = default;
  // Any path (for programs that act for the user directly, never for outside requests).
  static FilePolicy unrestricted();

  // Grants authority within the folder; fails when it cannot be resolved.
  Status add_read_root(const std::string& dir);
  Status add_write_root(const std::string& dir);

  // The resolved path, or the refusal message.
  Result<std::filesystem::path> check_read(const std::string& path) const;
  Result<std::filesystem::path> check_write(const std::string& path) const;

 private:
  Result<std::filesystem::path> check(const std::string& path, bool write) const;
  bool unrestricted_ = false;
  std::vector<std::filesystem::path> read_roots_, write_roots_;
};

}  // namespace pellix::engine
