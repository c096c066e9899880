#pragma once
// Node fields as the transparency and graphic style commands write and report them.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "doc/blend.h"
#include "doc/json.h"
#include "doc/node.h"
#include "engine/params.h"

namespace pellix::engine {

// Sets the rarely present field `key` (`mask`, `graphic_style` …) on a private node copy, or
// removes it when `value` is absent; a record left empty is dropped, as nodes without extension
// fields carry none.
inline void set_ext(doc::Node& n, std::string_view key, std::optional<Json> value) {
  Json ext = n.ext ? *n.ext : Json::object();
  if (value) ext[std::string(key)] = std::move(*value);
  else ext.erase(std::string(key));
  n.ext = ext.empty() ? nullptr : std::make_shared<const Json>(std::move(ext));
}

// Opacity as the panels show it, without the float's noise (0.4f reads 40, not 40.0000006).
inline double opacity_percent(float opacity) { return std::round(static_cast<double>(opacity) * 1e6) / 1e4; }

// `opacity` (0..100 %) and `blend` (a blend mode name) when given.
inline std::optional<float> optional_opacity(Params& p) {
  if (!p.has("opacity")) return std::nullopt;
  return static_cast<float>(p.number_in("opacity", 100, 0, 100) / 100.0);
}
inline std::optional<doc::BlendMode> optional_blend(Params& p) {
  if (!p.has("blend")) return std::nullopt;
  std::vector<std::string> names(doc::kBlendModeNames.begin(), doc::kBlendModeNames.end());
  return doc::blend_from_name(p.choice("blend", names, "Normal"));
}

}  // namespace pellix::engine
