// Feeds arbitrary bytes to the native reader. Whatever it reads must also write, in every form,
// and read back as the same document. The reader makes the node tree while it parses; a plain
// text must give what the reader of a whole JSON tree gives: the same document or the same fault.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "doc/json.h"
#include "doc/wire.h"
#include "format/gzip.h"
#include "format/legacy.h"
#include "format/native.h"

using namespace pellix;

namespace {

// Small limits, so that the refusals are reached with small inputs and memory stays low.
format::Limits limits() {
  format::Limits l;
  l.document = l.image_read = l.image_write = format::kMiB;
  l.images = 2 * format::kMiB;
  return l;
}

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

bool starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

void compare_with_tree(std::string_view bytes, const Result<format::Decoded>& read) {
  if (format::is_gzip(bytes) || bytes.find('\0') != std::string_view::npos || json_nesting_exceeds(bytes)) return;
  Json top;
  try {
    top = Json::parse(bytes);
  } catch (const Json::exception& e) {
    if (read) broken("the reader read a text the JSON parser refuses", e.what());
    return;
  }
  // Faults found before the document is read: the header's and the images'.
  if (!read) {
    const std::string& m = read.error().message;
    if (starts(m, "not a Pellix Vector file") || starts(m, "file version ") || starts(m, "invalid image data") ||
        starts(m, "invalid document: `images`") || starts(m, "syntax error") || starts(m, "number overflow"))
      return;
  }
  Json document = top["document"];
  format::from_version(document);
  auto tree = doc::document_from_json(std::move(document));
  if (read && !tree) broken("the reader read a document the tree reader refuses", tree.error().message);
  if (!read && tree) broken("the reader refused a document the tree reader reads", read.error().message);
  if (!read && tree.error().message != read.error().message)
    broken("the reader and the tree reader give different faults", read.error().message + " | " + tree.error().message);
  if (read && doc::document_to_json(*read->doc).dump() != doc::document_to_json(**tree).dump())
    broken("the reader and the tree reader read different documents", std::string(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)format::decode_header(bytes);
  auto read = format::decode(bytes, limits());
  compare_with_tree(bytes, read);
  if (!read) return 0;
  const std::string want = doc::document_to_json(*read->doc).dump();
  struct Form {
    int version;
    bool compress;
  };
  for (Form form : {Form{4, true}, Form{4, false}, Form{3, true}, Form{1, false}}) {
    format::EncodeOptions o;
    o.version = form.version;
    o.compress = form.compress;
    auto written = format::encode(*read->doc, o);
    if (!written) {
      // Only the size limits of a compressed save may refuse a document that was read.
      if (form.compress && written.error().message.rfind("the document is too large to save compressed", 0) == 0) continue;
      broken("a document that was read can't be written", written.error().message);
    }
    auto again = format::decode(written->bytes);
    if (!again) broken("a written document can't be read", again.error().message);
    if (doc::document_to_json(*again->doc).dump() != want) broken("a written document reads back changed", want);
  }
  return 0;
}
