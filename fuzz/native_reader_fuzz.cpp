// Feeds arbitrary bytes to the native reader. Whatever it reads must also write, in every form,
// and read back as the same document.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "doc/wire.h"
#include "format/native.h"

using namespace pellix;

namespace {

// Small limits, so that the refusals are reached with small inputs and memory stays low.
format::Limits limits() {
  format::Limits l;
  l.document = l.image_read = l.image_write = format::kMiB;
  l.images = 2 * format::kMiB;
  l.one_pass_text = 4096;  // longer texts take the measuring path
  return l;
}

[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)format::decode_header(bytes);
  auto read = format::decode(bytes, limits());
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
