/*
 * Wraps zlib's deflate and inflate in gzip mode, moving data through a 64 KiB buffer held in each
 * object's private state. The writer appends to the caller's string, which must outlive it; the
 * caller calls `write` and `flush_at_level` any number of times and then `finish` once. The reader
 * keeps a view of the caller's bytes, which must stay alive while it reads; `next` hands out one
 * buffer of content per call until the stream ends.
 */
#include "format/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pellix::format {
namespace {

// zlib counts input in 32-bit units; larger inputs are handed over in pieces.
constexpr std::size_t kMaxPiece = 1u << 30;
// 15 is zlib's largest window; adding 16 asks zlib for a gzip header and trailer instead of the
// zlib wrapper.
constexpr int kGzipWindow = 15 + 16;

Error damaged(const std::string& why) { return fail("the compressed file is damaged: " + why); }

}  // namespace

struct GzipWriter::State {
  z_stream z{};
  bool open = false;
  unsigned char buf[kStep];
};

GzipWriter::GzipWriter(std::string& out, int level) : s_(std::make_unique<State>()), out_(out), level_(level) {
  // A failed start is only recorded; each later call then reports it as an error.
  s_->open = deflateInit2(&s_->z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipWriter::~GzipWriter() {
  if (s_->open) deflateEnd(&s_->z);
}

Status GzipWriter::run(int flush) {
  z_stream& z = s_->z;
  for (;;) {
    z.next_out = s_->buf;
    z.avail_out = kStep;
    int r = deflate(&z, flush);
    // Only a stream error is fatal here; a buffer error just means no progress this round.
    if (r == Z_STREAM_ERROR) return fail("can't encode the document: the compressor failed");
    out_.append(reinterpret_cast<const char*>(s_->buf), kStep - z.avail_out);
    // Finishing loops until the stream end is written; otherwise it stops once all input is used
    // and the last output buffer was not filled, since a full buffer may leave more output
    // pending.
    if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_out != 0 && z.avail_in == 0)) return ok();
  }
}

Status GzipWriter::write(std::string_view bytes) {
  if (!s_->open) return fail("can't encode the document: the compressor could not start");
  while (!bytes.empty()) {
    // Input is handed over in pieces of at most 64 KiB, which fit zlib's 32-bit count.
    std::size_t n = std::min(bytes.size(), kStep);
    s_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s_->z.avail_in = static_cast<uInt>(n);
    if (auto st = run(Z_NO_FLUSH); !st) return st;
    bytes.remove_prefix(n);
  }
  return ok();
}

Status GzipWriter::flush_at_level(int level) {
  if (!s_->open) return fail("can't encode the document: the compressor could not start");
  s_->z.avail_in = 0;
  // Z_BLOCK ends the current block without new input, so the new level applies from a block
  // boundary.
  if (auto st = run(Z_BLOCK); !st) return st;
  if (level == level_) return ok();
  level_ = level;
  // Changing parameters may first write out pending data at the old level; a buffer error means
  // the buffer filled, so it is emptied and the call repeated.
  for (;;) {
    s_->z.next_out = s_->buf;
    s_->z.avail_out = kStep;
    int r = deflateParams(&s_->z, level, Z_DEFAULT_STRATEGY);
    out_.append(reinterpret_cast<const char*>(s_->buf), kStep - s_->z.avail_out);
    if (r == Z_OK) return ok();
    if (r != Z_BUF_ERROR) return fail("can't encode the document: the compressor failed");
  }
}

Status GzipWriter::finish() {
  if (!s_->open) return fail("can't encode the document: the compressor could not start");
  s_->z.avail_in = 0;
  // No further input: Z_FINISH writes the remaining data and the gzip trailer.
  return run(Z_FINISH);
}

struct GzipReader::State {
  z_stream z{};
  bool open = false, ended = false;
  // A view into the caller's bytes, shrunk as pieces of it are handed to zlib.
  std::string_view rest;  // input not yet handed to zlib
  unsigned char buf[kStep];
};

GzipReader::GzipReader(std::string_view gz) : s_(std::make_unique<State>()) {
  s_->open = inflateInit2(&s_->z, kGzipWindow) == Z_OK;
  s_->rest = gz;
}

GzipReader::~GzipReader() {
  if (s_->open) inflateEnd(&s_->z);
}

Result<std::string_view> GzipReader::next() {
  State& s = *s_;
  if (!s.open) return fail("out of memory while unpacking the compressed file");
  // Once the stream has ended, each further call returns empty content without touching zlib.
  if (s.ended) return std::string_view();
  z_stream& z = s.z;
  z.next_out = s.buf;
  z.avail_out = kStep;
  // Loops until some output is produced, so a call returns between 1 byte and 64 KiB unless the
  // stream ends with nothing left to emit.
  while (z.avail_out == kStep) {
    if (z.avail_in == 0 && !s.rest.empty()) {
      // Pieces of at most 1 GiB, because zlib counts input in 32-bit units.
      std::size_t n = std::min(s.rest.size(), kMaxPiece);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.rest.data()));
      z.avail_in = static_cast<uInt>(n);
      s.rest.remove_prefix(n);
    }
    int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      s.ended = true;
      // Any bytes after the end of the stream, a second gzip member included, are rejected.
      if (z.avail_in != 0 || !s.rest.empty()) return damaged("there is data after the end of its compressed stream");
      break;
    }
    // A buffer error with no input left means the stream is cut short; with input left it only
    // means more input is needed.
    if (r == Z_BUF_ERROR && z.avail_in == 0 && s.rest.empty()) return damaged("it ends early");
    if (r == Z_DATA_ERROR) return damaged(z.msg ? z.msg : "invalid compressed data");
    if (r == Z_NEED_DICT) return damaged("it needs a preset dictionary");
    if (r == Z_MEM_ERROR) return fail("out of memory while unpacking the compressed file");
    if (r != Z_OK && r != Z_BUF_ERROR) return damaged("invalid compressed data");
  }
  // The view points into the reader's own buffer and holds only until the next call or the
  // reader's destruction.
  return std::string_view(reinterpret_cast<const char*>(s.buf), kStep - z.avail_out);
}

}  // namespace pellix::format
