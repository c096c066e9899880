#pragma once
// The time commands stamp into documents (File Info dates), as ISO 8601 UTC text.
#include <chrono>
#include <ctime>
#include <string>

namespace pellix::engine {

inline std::string utc_now() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace pellix::engine
