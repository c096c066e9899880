#pragma once
// The options of the Layer Options dialog as commands take them, and how they apply to a row.
#include <optional>
#include <string>

#include "doc/node.h"
#include "engine/executor.h"

namespace pellix::engine {

struct LayerOptions {
  std::optional<std::string> name;
  std::optional<bool> visible, locked, template_, printable, preview;
  std::optional<std::optional<double>> dim_images;  // an inner nullopt stops dimming
  std::optional<Json> color;                        // the wire form: {"Preset": n} or {"Custom": colour}
};

// Reads `name`, `visible`, `locked`, `template`, `printable`, `preview`, `dimImages` and `color`.
Result<LayerOptions> read_layer_options(Context& ctx, const Json& params);

// Applies the options to a private copy of a row; rows that are not layers take only name,
// visible and locked. Turning template on also locks the layer and dims its images to 50 % unless
// those are given; turning it off unlocks it and stops dimming.
void apply_layer_options(doc::Node& n, const LayerOptions& o);

}  // namespace pellix::engine
