/*
 * Folders sit under the system temp directory, named from the prefix, the process id and a counter
 * shared by every instance in the process. Any leftover of that name is wiped before creation, the
 * destructor removes the folder without throwing, and operator/ returns child paths as strings.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards, and reading a file whole.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pellix::testing {

struct TempFolder {
  std::filesystem::path base;
  explicit TempFolder(const std::string& prefix) {
    static int counter = 0;
    base = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    // This runs after creation because canonical needs the path to exist.
    base = std::filesystem::canonical(base);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return (base / name).string(); }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace pellix::testing
