#pragma once
// What file.new makes a document from: its settings (size, units, artboards and their layout,
// bleed, background, colour mode, raster effects resolution, preview mode), read from the
// parameters over a preset, and the presets themselves (built in, or saved with the session).
#include <optional>
#include <string>

#include "doc/document.h"
#include "engine/executor.h"
#include "engine/params.h"

namespace pellix::engine {

// The settings a preset or file.new's parameters give: {width, height, units, artboards,
// artboardLayout, artboardColumns, artboardSpacing, bleed, backgroundContents, colorMode,
// rasterEffectsPpi, previewMode}, lengths in points.
// The preset named by `preset` (or the defaults), with the parameters given over it.
Result<Json> read_new_document_settings(Context& ctx, Params& p);

// A new document with one layer and its artboards, made from the settings.
std::shared_ptr<doc::Document> make_new_document(const Json& settings, const std::string& title);

}  // namespace pellix::engine
