#pragma once
// The document JSON of older file versions (1 to 3) and the current one (4), both ways.
#include "doc/json.h"

namespace pellix::format {

inline constexpr int kCurrentVersion = 4;

// Converts a current document record into the representation of `version` (1..4) in place.
void to_version(Json& document, int version);
// Converts a record read from a file of any version (1..4) into the current representation in
// place. The older shapes are recognised in files of every version, so that a record kept as read
// comes back the same after a save in an older version. What does not have an old shape is left
// for the document reader to judge.
void from_version(Json& document);

}  // namespace pellix::format
