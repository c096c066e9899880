#pragma once
// The native document file: JSON text, plain or gzip-compressed, with the images of compressed
// files stored apart in a blob section after the JSON.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/result.h"

namespace pellix::format {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

struct Limits {
  std::uint64_t document = 256 * kMiB;      // document text of a compressed file, read or written
  std::uint64_t image_read = 512 * kMiB;    // one image unpacked from a compressed file
  std::uint64_t image_write = 1024 * kMiB;  // one image saved compressed
  std::uint64_t images = 1024 * kMiB;       // all images of a compressed file together
  // Unused: the reader parses a compressed document text as it is unpacked and never keeps it, so
  // there is no longer a size up to which it is kept whole.
  std::uint64_t one_pass_text = 32 * kMiB;
};

struct EncodeOptions {
  std::int64_t version = 4;
  bool compress = true;
  bool preview = false;
  bool embed_profiles = true;
  bool pdf_compatible = false;
  bool include_linked = false;
  Limits limits;
};

struct Encoded {
  std::string bytes;
  std::vector<std::string> warnings;
};

// The file of `d` as it is (the caller stamps the File Info dates and sets `template` first).
Result<Encoded> encode(const doc::Document& d, const EncodeOptions& o);

struct Decoded {
  std::shared_ptr<doc::Document> doc;
  std::string format;  // "figuresmith" or "pictorium"
  int version = 0;
  bool compressed = false;
  std::vector<std::string> warnings;
};

// Reads a whole file; nothing partial on failure. The images come back with their bytes as
// Base64 `data`, whichever form the file kept them in.
Result<Decoded> decode(std::string_view bytes, const Limits& limits = {});

struct Header {
  std::string format;
  std::int64_t version = 0;
};

// `format` and `version` from the start of the file, without reading it whole: the writer puts
// them first, so only the first 64 KiB of the content are looked at.
Result<Header> decode_header(std::string_view bytes);

}  // namespace pellix::format
