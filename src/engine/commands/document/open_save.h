#pragma once
// Opening and saving native files, shared by the document.* and file.* commands that do it.
#include <string>

#include "engine/executor.h"

namespace pellix::engine {

// Opens the file a command names (its `path`, or `name` with `dataBase64`) in a new tab; a
// template, or any file with `as_template`, opens as a new untitled document. `format` empty:
// found from the name and the content.
Result<Json> open_file(Context& ctx, const Json& j, const std::string& format, bool as_template);

enum class SaveKind { Save, SaveAs, Copy, Template, Serialize };
Result<Json> save(Context& ctx, const Json& j, SaveKind kind);

}  // namespace pellix::engine
