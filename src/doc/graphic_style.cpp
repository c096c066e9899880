/*
 * Converts graphic styles between the struct and their JSON records, and finds one by name.
 * Writing always puts `name` and `appearance`, and puts the other attributes only when they differ
 * from the struct's defaults. Reading fills those same defaults back in. Keys the struct has no
 * field for travel through `rest` in both directions.
 */
#include "doc/graphic_style.h"

#include "doc/record_io.h"

namespace pellix::doc {

Json graphic_style_to_json(const GraphicStyle& s) {
  Json j = Json::object();
  j["name"] = s.name;
  // A null appearance is written as an empty Appearance record, so the key is always present.
  // Reading turns an empty record back into null.
  j["appearance"] = appearance_to_json(s.appearance ? *s.appearance : Appearance{});
  if (s.opacity != 1.0f) j["opacity"] = shortest_float(s.opacity);
  if (s.blend != BlendMode::Normal) j["blend"] = std::string(blend_name(s.blend));
  if (s.isolate) j["isolate"] = true;
  if (s.knockout != Knockout::Neutral) j["knockout"] = s.knockout == Knockout::On ? "on" : "off";
  if (s.unit_box) j["unit_box"] = true;
  put_rest(j, s.rest);
  return j;
}

Result<GraphicStyle> graphic_style_from_json(const Json& j, const std::string& path) {
  RecordIn in(j, path);
  GraphicStyle s;
  auto name = in.text("name");
  // The name is required. An error that `text` already reported takes precedence over the
  // missing-name error.
  if (!name && !in.error()) in.missing("name");
  s.name = name.value_or("");
  // Only a non-empty appearance is allocated. An empty one stays null, which matches the rule that
  // null stands for the empty appearance.
  if (auto a = in.record("appearance", appearance_from_json); a && !a->empty())
    s.appearance = std::make_shared<const Appearance>(std::move(*a));
  s.opacity = in.fraction("opacity", 1);
  s.blend = in.blend("blend");
  s.isolate = in.flag("isolate");
  constexpr std::array<std::string_view, 2> kKnockouts = {"off", "on"};
  if (auto k = in.choice("knockout", kKnockouts)) s.knockout = *k ? Knockout::On : Knockout::Off;
  s.unit_box = in.flag("unit_box");
  s.rest = in.rest();
  if (in.error()) return *in.error();
  return s;
}

Json graphic_styles_to_json(const std::vector<GraphicStyle>& list) { return write_list(list, graphic_style_to_json); }

Result<std::vector<GraphicStyle>> graphic_styles_from_json(const Json& j) {
  return read_named_list(j, "graphic_styles", graphic_style_from_json);
}

// Linear scan in list order. If names were duplicated, the first match would win.
const GraphicStyle* find_graphic_style(const std::vector<GraphicStyle>& list, std::string_view name) {
  for (const GraphicStyle& s : list)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace pellix::doc
