// Widgets for a command's parameters, shaped by the parameter's schema, so that ranges, choices
// and units are written once, in the catalogue.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {

Range param_range(const engine::ParamSpec* spec, Range fallback) {
  Range r = fallback;
  if (spec && spec->min) r.lo = *spec->min;
  if (spec && spec->max) r.hi = *spec->max;
  return r.lo <= r.hi ? r : fallback;  // a schema that contradicts itself limits nothing
}

Range param_range(std::string_view command, std::string_view name, Range fallback) {
  return param_range(engine::param_spec(command, name), fallback);
}

std::string unit_format(const engine::ParamSpec* spec, const char* number_format) {
  std::string unit = spec ? spec->unit : std::string();
  if (unit.empty() && spec && spec->type == engine::ParamType::Length) unit = "pt";
  std::string out = number_format;
  if (unit.empty()) return out;
  if (unit == "degrees") return out + "\xC2\xB0";
  if (unit != "%") out += ' ';
  // The format is printf's: a percent sign in the unit is written twice.
  for (char c : unit) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

namespace {

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.is_null() ? std::string() : v.dump();
}

}  // namespace

bool param_field(AppState& st, const engine::ParamSpec& spec, const std::string& label, const std::string& region,
                 Json& value, bool* choosing) {
  using T = engine::ParamType;
  if (!spec.values.empty() && (spec.type == T::Enum || spec.type == T::Integer)) {
    // The combo's own box: the popup replaces the last item while it is open.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    st.regions[region] = Rect{at.x, at.y, ImGui::CalcItemWidth(), ImGui::GetFrameHeight()};
    if (ImGui::BeginCombo(label.c_str(), text_of(value).c_str())) {
      if (choosing) *choosing = true;
      for (const Json& choice : spec.values) {
        const std::string text = text_of(choice);
        if (ImGui::Selectable(text.c_str(), choice == value)) value = choice;
        record(st, region + ":" + text);
      }
      ImGui::EndCombo();
    }
    return true;
  }
  switch (spec.type) {
    case T::Bool: {
      if (!value.is_boolean()) return false;
      bool b = value.get<bool>();
      if (ImGui::Checkbox(label.c_str(), &b)) value = b;
      break;
    }
    case T::Integer:
    case T::Index: {
      if (!value.is_number()) return false;
      const Range r = param_range(&spec, spec.type == T::Index ? Range{0, INT_MAX} : Range{});
      const double lo = std::max<double>(r.lo, INT_MIN), hi = std::min<double>(r.hi, INT_MAX);
      // What is shown is the value as it stands; only an edit is brought into the range.
      int n = static_cast<int>(std::clamp(std::round(value.get<double>()), double(INT_MIN), double(INT_MAX)));
      if (ImGui::InputInt(label.c_str(), &n)) value = static_cast<std::int64_t>(std::clamp<double>(n, lo, hi));
      break;
    }
    case T::Number:
    case T::Length: {
      if (!value.is_number()) return false;
      const Range r = param_range(&spec);
      double x = value.get<double>();
      if (ImGui::InputDouble(label.c_str(), &x, 0, 0, unit_format(&spec, "%.4g").c_str())) {
        x = std::clamp(x, r.lo, r.hi);
        if (std::isfinite(x)) value = x;  // "inf" and "nan" parse as numbers; they are no values
      }
      break;
    }
    default: return false;
  }
  record(st, region);
  return true;
}

std::optional<std::string> typed_field(AppState& st, TypedField& typing, const char* label, const std::string& region,
                                       const std::string& shown, const char* hint, float width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", shown.c_str());
  ImGui::SetNextItemWidth(width);
  ImGui::InputTextWithHint(label, hint, buf, sizeof buf, ImGuiInputTextFlags_AutoSelectAll);
  record(st, region);
  if (ImGui::IsItemActive()) typing = {region, buf};
  if (!ImGui::IsItemDeactivated() || typing.region != region) return std::nullopt;
  const std::string typed = std::string(buf) != shown ? std::string(buf) : typing.text;
  typing = {};
  if (ImGui::IsKeyPressed(keys::Escape) || typed == shown) return std::nullopt;
  return typed;
}

}  // namespace pellix::ui::parts
