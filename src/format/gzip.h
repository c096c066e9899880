#pragma once
// Gzip streams (RFC 1952) through zlib, in 64 KiB steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "doc/result.h"

namespace pellix::format {

inline constexpr std::size_t kStep = 64 * 1024;

inline bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Appends one gzip stream to `out`; the compression level may change between pieces.
class GzipWriter {
 public:
  GzipWriter(std::string& out, int level);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  Status write(std::string_view bytes);
  // Ends the current deflate block, then continues at `level` (0: stored, 1..9).
  Status flush_at_level(int level);
  Status finish();

 private:
  Status run(int flush);
  struct State;
  std::unique_ptr<State> s_;
  std::string& out_;
  int level_;
};

// Reads one gzip stream step by step. Errors: "the compressed file is damaged: {}".
class GzipReader {
 public:
  explicit GzipReader(std::string_view gz);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // The next at most 64 KiB of content; empty once the stream has ended (checksums verified and
  // nothing after it).
  Result<std::string_view> next();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace pellix::format
