#pragma once
// Parsing a native file's JSON text straight into the document: the node tree is made node by
// node as the parser reaches the end of each record, so no JSON tree of the whole document is
// ever held. Only the records the model keeps as JSON (document-level records, rare node fields)
// and one node's own fields at a time exist as JSON values.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doc/json.h"
#include "doc/result.h"
#include "doc/wire.h"

namespace pellix::format {

// The top-level record as parsed. Reading the document from it is left to the caller, which
// checks the header and the images first.
struct ParsedFile {
  bool object = false;  // the text is a JSON object
  // `format`, `version` and `profiles`, the only top-level keys read.
  Json top = Json::object();
  // The `document` value; when `streamed`, its `layers` list is `layers` (the record holds an
  // empty list in its place) and `reader` made them.
  Json document;
  bool streamed = false;
  doc::ReadNodes layers;
  std::unique_ptr<doc::PieceReader> reader;
};

// Errors: the JSON text's own ("… at line {} column {}"), a NUL byte, nesting past 1000 levels.
// The document's own faults are kept in `layers` for the document reader, so that they are
// reported in the order the tree reader reports them.
Result<ParsedFile> parse_file(std::string_view text);

// A text handed over piece by piece, as it is unpacked.
class TextPieces {
 public:
  virtual ~TextPieces() = default;
  // The next piece; empty at the text's end, or when the source has failed (the caller reports
  // that failure before anything parsed).
  virtual std::string_view next() = 0;
  // Starts the text again from its beginning (to find where a fault stands once it has gone by).
  virtual void restart() = 0;
};

// The same from pieces; the text is read to its end whatever is found in it, and never kept.
Result<ParsedFile> parse_file(TextPieces& text);

// The JSON library's message without its "[json.exception.…] " prefix.
std::string json_error_text(const char* what);

}  // namespace pellix::format
