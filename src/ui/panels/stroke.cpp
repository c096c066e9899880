// The Stroke panel: weight, caps, corners, alignment, dashes, arrowheads and width profile of the
// selected objects' stroke (the Appearance panel's active row when it is a stroke, else the top
// one), as stroke.set changes it. A field left blank shows that the selected strokes differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {
namespace {

// A value the selected strokes share; none when they differ (`mixed`) or no object has a stroke.
template <class T>
struct Shared {
  std::optional<T> value;
  bool mixed = false, seen = false;
  void take(const T& v) {
    if (!seen) value = v;
    else if (value && !(*value == v)) value.reset(), mixed = true;
    seen = true;
  }
};

struct StrokeView {
  const void* doc = nullptr;
  const void* sel = nullptr;
  std::optional<std::uint64_t> active_item;
  std::size_t count = 0;
  Shared<double> width, miter_limit, start_scale, end_scale;
  Shared<doc::LineCap> cap;
  Shared<doc::LineJoin> join;
  Shared<doc::StrokeAlign> align;
  Shared<std::vector<double>> dash;  // empty: solid
  Shared<bool> dashed, align_dashes, arrow_tip;
  Shared<std::optional<doc::Arrowhead>> start_arrow, end_arrow;
  Shared<std::optional<doc::WidthProfile>> profile;
};

struct NamedProfile {
  std::string name;
  std::vector<doc::WidthPoint> points;
};

struct StrokePanel {
  StrokeView view;
  std::vector<NamedProfile> profiles;  // from stroke.widthProfile.list, read when the list opens
  bool profiles_read = false, profiles_open = false;
  std::vector<double> last_dashes{12};  // what ticking Dashed Line gives a solid stroke
  std::vector<std::pair<std::string, std::string>> arrows;  // arrowhead names and their texts
  // The text of the field being typed into: another widget may take the focus in the frame the
  // typing ends, when the field itself no longer hands back what was typed.
  TypedField typing;
};

// The stroke stroke.set changes on an object: the active row when it is a stroke, else the top one.
const doc::StrokeLayer* stroke_of(const doc::Node& n, std::optional<std::uint64_t> active) {
  if (!n.appearance) return nullptr;
  const auto& items = n.appearance->items;
  if (active && *active < items.size())
    if (const auto* s = std::get_if<doc::StrokeLayer>(&items[*active])) return s;
  return n.appearance->top_stroke();
}

const StrokeView& view_of(StrokePanel& p, const engine::OpenDocument& d) {
  StrokeView& v = p.view;
  if (v.doc == d.doc.get() && v.sel == d.selection.get() && v.active_item == d.active_item) return v;
  v = StrokeView{};
  v.doc = d.doc.get();
  v.sel = d.selection.get();
  v.active_item = d.active_item;
  v.count = d.selection->objects.size();
  for (doc::NodeId id : d.selection->objects) {
    const doc::Node* n = d.doc->find(id);
    const doc::StrokeLayer* s = n ? stroke_of(*n, d.active_item) : nullptr;
    if (!s) continue;
    v.width.take(s->width);
    v.cap.take(s->cap);
    v.join.take(s->join);
    v.miter_limit.take(s->miter_limit);
    v.align.take(s->align);
    v.dashed.take(s->dash.has_value());
    v.dash.take(s->dash ? s->dash->pattern : std::vector<double>{});
    if (s->dash) v.align_dashes.take(s->dash->align_corners);
    v.start_arrow.take(s->start_arrow);
    v.end_arrow.take(s->end_arrow);
    v.start_scale.take(s->arrow_scale[0]);
    v.end_scale.take(s->arrow_scale[1]);
    v.arrow_tip.take(s->arrow_tip);
    v.profile.take(s->profile);
  }
  if (v.dash.value && !v.dash.value->empty()) p.last_dashes = *v.dash.value;
  return v;
}

void read_profiles(AppState& st, StrokePanel& p) {
  p.profiles_read = true;
  auto r = st.run("stroke.widthProfile.list", Json::object());
  if (!r) return;
  p.profiles.clear();
  for (const Json& j : (*r)["profiles"]) {
    NamedProfile n{j.value("name", std::string()), {}};
    for (const Json& pt : j.value("points", Json::array()))
      n.points.push_back({pt[0].get<double>(), pt[1].get<double>(), pt[2].get<double>(), nullptr});
    p.profiles.push_back(std::move(n));
  }
}

// The name of the listed profile a stroke holds; "uniform" without one, "Custom" when none matches.
std::string profile_name(const StrokePanel& p, const std::optional<doc::WidthProfile>& profile) {
  if (!profile) return "uniform";
  for (const NamedProfile& n : p.profiles) {
    if (n.points.size() != profile->points.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < n.points.size(); ++i) {
      const doc::WidthPoint &a = n.points[i], &b = profile->points[i];
      same = a.t == b.t && a.left == b.left && a.right == b.right;
    }
    if (same) return n.name;
  }
  return "Custom";
}

// "HalfArrowLeft" → "Half Arrow Left".
std::string spaced(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z' && !out.empty()) out += ' ';
    out += c;
  }
  return out;
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string number_text(std::optional<double> v, const std::string& format) {
  if (!v) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, format.c_str(), *v);
  return buf;
}

// A number field that is blank (with a hint of why) when there is no one value to show. Once the
// typing ends, the typed value: a number within the parameter's range, for a length typed with
// another unit ("2 mm") the text, which the command reads, or null for a field emptied. Nothing
// when unchanged or abandoned.
std::optional<Json> number_field(AppState& st, StrokePanel& p, const char* label, const std::string& region,
                                 std::optional<double> value, bool mixed, const engine::ParamSpec* spec,
                                 const std::string& format, float width) {
  const auto got = typed_field(st, p.typing, label, region, number_text(value, format), mixed ? "mixed" : "", width);
  if (!got) return std::nullopt;
  const std::string& typed = *got;
  if (typed.find_first_not_of(' ') == std::string::npos) return Json(nullptr);
  char* end = nullptr;
  const double x = std::strtod(typed.c_str(), &end);
  if (end == typed.c_str()) return std::nullopt;
  std::string rest(end);
  rest.erase(0, rest.find_first_not_of(' '));
  rest.erase(rest.find_last_not_of(' ') + 1);
  const bool length = spec && spec->type == engine::ParamType::Length;
  if (length && !rest.empty() && rest != "pt") return Json(typed);
  const Range r = param_range(spec);
  return Json(std::clamp(x, r.lo, r.hi));
}

// One button per choice of an enum parameter, the current one lit; the choice clicked.
std::optional<std::string> choice_buttons(AppState& st, const char* command, const char* name,
                                          const std::optional<std::string>& current, const std::string& region,
                                          std::string (*text)(std::string) = capitalised) {
  const engine::ParamSpec* spec = engine::param_spec(command, name);
  if (!spec) return std::nullopt;
  std::optional<std::string> chosen;
  bool first = true;
  for (const Json& v : spec->values) {
    const std::string value = v.get<std::string>();
    if (!first) ImGui::SameLine(0, 2);
    first = false;
    const bool lit = current == value;
    if (lit) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::SmallButton((text(value) + "##" + region).c_str())) chosen = value;
    if (lit) ImGui::PopStyleColor();
    record(st, region + ":" + value);
  }
  return chosen;
}

// A combo of names with their display texts; the name chosen.
std::optional<std::string> name_combo(AppState& st, const char* label, const std::string& region, const std::string& preview,
                                      const std::vector<std::pair<std::string, std::string>>& names,
                                      const std::string& current, float width, bool* opened = nullptr) {
  ImGui::SetNextItemWidth(width);
  // The combo's own box: the popup replaces the last item while it is open.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  st.regions[region] = Rect{at.x, at.y, width, ImGui::GetFrameHeight()};
  std::optional<std::string> chosen;
  if (ImGui::BeginCombo(label, preview.c_str())) {
    if (opened) *opened = true;
    for (const auto& [name, text] : names) {
      if (ImGui::Selectable((text + "##" + name).c_str(), name == current)) chosen = name;
      record(st, region + ":" + name);
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// A checkbox with a mark of its own when the selected objects differ; the new state when clicked.
std::optional<bool> tri_checkbox(AppState& st, const char* label, const std::string& region, const Shared<bool>& v) {
  // CheckboxFlags draws a partly set mask as the mixed mark.
  unsigned flags = v.mixed ? 1u : (v.value && *v.value) ? 3u : 0u;
  const bool clicked = ImGui::CheckboxFlags(label, &flags, 3u);
  record(st, region);
  if (!clicked) return std::nullopt;
  return (flags & 3u) == 3u;
}

const char* cap_name(doc::LineCap c) { return c == doc::LineCap::Round ? "round" : c == doc::LineCap::Square ? "square" : "butt"; }
const char* join_name(doc::LineJoin j) { return j == doc::LineJoin::Round ? "round" : j == doc::LineJoin::Bevel ? "bevel" : "miter"; }
const char* align_name(doc::StrokeAlign a) {
  return a == doc::StrokeAlign::Inside ? "inside" : a == doc::StrokeAlign::Outside ? "outside" : "center";
}

template <class T>
std::optional<std::string> name_of(const Shared<T>& s, const char* (*name)(T)) {
  if (!s.value) return std::nullopt;
  return std::string(name(*s.value));
}

void label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(76);
}

}  // namespace

void stroke_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  StrokePanel& p = panel_state<StrokePanel>(st, "stroke");
  const StrokeView& v = view_of(p, *d);
  if (v.count == 0) {
    ImGui::TextDisabled("Select objects to set their stroke.");
    return;
  }
  const bool built = engine::registration("stroke.set") != nullptr;
  ImGui::BeginDisabled(!built);
  auto set = [&](Json params) { later(st, "stroke.set", std::move(params)); };

  const engine::ParamSpec* width_spec = engine::param_spec("stroke.set", "width");
  label("Weight:");
  if (auto w = number_field(st, p, "##weight", "stroke:weight", v.width.value, v.width.mixed, width_spec,
                            unit_format(width_spec, "%.4g"), 90);
      w && !w->is_null())
    set(Json{{"width", *w}});

  label("Cap:");
  if (auto c = choice_buttons(st, "stroke.set", "cap", name_of(v.cap, cap_name), "stroke:cap")) set(Json{{"cap", *c}});
  label("Corner:");
  if (auto j = choice_buttons(st, "stroke.set", "join", name_of(v.join, join_name), "stroke:join")) set(Json{{"join", *j}});
  const engine::ParamSpec* limit_spec = engine::param_spec("stroke.set", "miterLimit");
  label("Limit:");
  if (auto m = number_field(st, p, "##miterLimit", "stroke:miterLimit", v.miter_limit.value, v.miter_limit.mixed,
                            limit_spec, "%.4gx", 60);
      m && !m->is_null())
    set(Json{{"miterLimit", *m}});
  label("Align:");
  if (auto a = choice_buttons(st, "stroke.set", "align", name_of(v.align, align_name), "stroke:align"))
    set(Json{{"align", *a}});

  ImGui::Separator();
  if (auto on = tri_checkbox(st, "Dashed Line", "stroke:dashed", v.dashed))
    set(Json{{"dash", *on ? p.last_dashes : std::vector<double>{}}});
  const bool dashes_shown = v.dashed.value.value_or(false);
  ImGui::SameLine();
  ImGui::BeginDisabled(!dashes_shown);
  if (auto a = tri_checkbox(st, "Fit to corners", "stroke:alignDashes", v.align_dashes)) set(Json{{"alignDashes", *a}});
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Fits the dashes to corners and path ends");
  // Three dash and gap pairs, in points. A value typed past the pattern's end extends it (blank
  // fields before it take the same value); emptying a field ends the pattern there.
  const std::vector<double> pattern = dashes_shown ? v.dash.value.value_or(std::vector<double>{}) : std::vector<double>{};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, ImGui::GetStyle().ItemSpacing.y));
  const float field_w = (ImGui::GetContentRegionAvail().x - 15) / 6, left = ImGui::GetCursorPosX();
  for (int i = 0; i < 6; ++i) {
    if (i) ImGui::SameLine(left + static_cast<float>(i) * (field_w + 3));
    ImGui::TextDisabled(i % 2 ? "gap" : "dash");
  }
  for (int i = 0; i < 6; ++i) {
    if (i) ImGui::SameLine(left + static_cast<float>(i) * (field_w + 3));
    ImGui::PushID(i);
    std::optional<double> shown;
    if (i < static_cast<int>(pattern.size())) shown = pattern[i];
    const std::string region = "stroke:dash:" + std::to_string(i);
    auto typed = number_field(st, p, "##dash", region, shown, false, nullptr, "%.4g", field_w);
    ImGui::PopID();
    if (!typed || (typed->is_null() && i == 0)) continue;
    std::vector<double> next = pattern;
    if (typed->is_null()) {
      next.resize(std::min<std::size_t>(next.size(), i));
    } else {
      const double x = std::max(0.0, typed->get<double>());
      next.resize(std::max<std::size_t>(next.size(), i + 1), x);
      next[i] = x;
    }
    set(Json{{"dash", next}});
  }
  ImGui::PopStyleVar();
  ImGui::EndDisabled();

  ImGui::Separator();
  if (p.arrows.empty()) {
    p.arrows.emplace_back("none", "None");
    for (std::string_view n : doc::kArrowheadNames) p.arrows.emplace_back(std::string(n), spaced(n));
  }
  auto arrow_text = [](const Shared<std::optional<doc::Arrowhead>>& a) -> std::pair<std::string, std::string> {
    if (!a.value) return {"", a.mixed ? "mixed" : ""};
    if (!*a.value) return {"none", "None"};
    const std::string_view n = doc::kArrowheadNames[static_cast<int>(**a.value)];
    return {std::string(n), spaced(n)};
  };
  const float half = (ImGui::GetContentRegionAvail().x - 76 - 4) / 2;
  label("Arrows:");
  const auto [start_name, start_text] = arrow_text(v.start_arrow);
  if (auto a = name_combo(st, "##startArrow", "stroke:startArrow", start_text, p.arrows, start_name, half))
    set(Json{{"startArrow", *a}});
  ImGui::SameLine(0, 4);
  const auto [end_name, end_text] = arrow_text(v.end_arrow);
  if (auto a = name_combo(st, "##endArrow", "stroke:endArrow", end_text, p.arrows, end_name, half))
    set(Json{{"endArrow", *a}});
  label("Scale:");
  // The scales go together: the one not typed keeps its value (100 % where they differ).
  const double start_scale = v.start_scale.value.value_or(100), end_scale = v.end_scale.value.value_or(100);
  if (auto s = number_field(st, p, "##startScale", "stroke:startScale", v.start_scale.value, v.start_scale.mixed, nullptr,
                            "%.4g%%", half);
      s && s->is_number())
    set(Json{{"arrowScale", {s->get<double>(), end_scale}}});
  ImGui::SameLine(0, 4);
  if (auto s = number_field(st, p, "##endScale", "stroke:endScale", v.end_scale.value, v.end_scale.mixed, nullptr,
                            "%.4g%%", half);
      s && s->is_number())
    set(Json{{"arrowScale", {start_scale, s->get<double>()}}});
  label("Tips:");
  const std::optional<std::string> tip =
      v.arrow_tip.value ? std::optional<std::string>(*v.arrow_tip.value ? "tip" : "extend") : std::nullopt;
  auto tip_text = [](std::string v) -> std::string { return v == "tip" ? "At End" : v == "extend" ? "Beyond End" : v; };
  if (auto a = choice_buttons(st, "stroke.setAdvanced", "arrowAlign", tip, "stroke:arrowAlign", tip_text))
    set(Json{{"arrowAlign", *a}});

  ImGui::Separator();
  const bool profiles_built = engine::registration("stroke.widthProfile.list") != nullptr;
  if (profiles_built && !p.profiles_read) read_profiles(st, p);
  std::vector<std::pair<std::string, std::string>> profiles;
  for (const NamedProfile& n : p.profiles) profiles.emplace_back(n.name, n.name);
  const std::string current = v.profile.value ? profile_name(p, *v.profile.value) : std::string();
  label("Profile:");
  ImGui::BeginDisabled(!profiles_built);
  bool opened = false;
  if (auto n = name_combo(st, "##profile", "stroke:profile", v.profile.mixed ? "mixed" : current, profiles, current,
                          ImGui::GetContentRegionAvail().x - 44, &opened))
    set(Json{{"profile", *n}});
  // The list is read again each time it opens, so that profiles saved meanwhile show.
  if (opened && !p.profiles_open) p.profiles_read = false;
  p.profiles_open = opened;
  ImGui::EndDisabled();
  if (!profiles_built && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Width profiles aren't available yet.");
  ImGui::SameLine(0, 4);
  if (ImGui::SmallButton("Flip")) set(Json{{"flipProfile", true}});
  record(st, "stroke:flipProfile");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Runs the width profile from the other end");

  ImGui::EndDisabled();
  if (!built && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Setting strokes isn't available yet.");
}

}  // namespace pellix::ui::parts
