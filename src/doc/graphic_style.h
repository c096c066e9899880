#pragma once
// Graphic styles (`GraphicStyle`): named appearances with the node attributes they carry.
#include <string>
#include <string_view>
#include <vector>

#include "doc/appearance.h"
#include "doc/json.h"
#include "doc/node.h"
#include "doc/result.h"

namespace pellix::doc {

struct GraphicStyle {
  std::string name;
  AppearancePtr appearance;  // null: the empty appearance
  float opacity = 1;
  BlendMode blend = BlendMode::Normal;
  bool isolate = false;
  Knockout knockout = Knockout::Neutral;
  bool unit_box = false;  // placed gradients and patterns stay relative to the object's bounds
  Json rest;
  friend bool operator==(const GraphicStyle&, const GraphicStyle&) = default;
};

Json graphic_style_to_json(const GraphicStyle& s);
Result<GraphicStyle> graphic_style_from_json(const Json& j, const std::string& path);
// The document's `graphic_styles`: names must be unique.
Json graphic_styles_to_json(const std::vector<GraphicStyle>& list);
Result<std::vector<GraphicStyle>> graphic_styles_from_json(const Json& j);

const GraphicStyle* find_graphic_style(const std::vector<GraphicStyle>& list, std::string_view name);

}  // namespace pellix::doc
