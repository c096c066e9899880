#pragma once
// Whether an edit left a document that its file can hold and the reader opens again.
#include <optional>
#include <string>

#include "doc/document.h"

namespace pellix::doc {

// The reader refuses objects nested deeper than this below their top-level layer (depth 0).
inline constexpr int kMaxNodeDepth = 256;

// What `after` holds that `before` didn't and that a saved file would lose or could not be opened
// with: a number that isn't finite (written as null, so the geometry would be gone after
// reopening), an object nested deeper than kMaxNodeDepth, or data nested deeper in the file text
// than kMaxJsonNesting. Only nodes and records that the two versions don't share by handle are
// looked at, so the cost follows what the edit changed, not the size of the document; a number
// that was already not finite in the same record before the edit is let be.
//
// The text completes "… would ", as in "make a coordinate of object 12 (Rectangle) infinite or
// not a number".
std::optional<std::string> unsavable_change(const Document& before, const Document& after);

}  // namespace pellix::doc
