// The Swatches panel: the document's swatches as a grid of chips, those in no colour group first,
// then each group under its name; the chips show their kind (a white corner for a global colour,
// with a dot for a spot colour). A click paints the active fill or stroke with the swatch and picks
// it; Cmd-click and Shift-click pick more; a double-click opens its editor. New Swatch, New Group
// and Delete act on the picked swatches.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/swatch.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

// A swatch as swatch.list gives it.
struct SwatchRow {
  // type is compared against "none", "gradient", "pattern" and "solid" below; color is read by
  // hex_color, so only a "#rrggbb" string draws as its colour. A non-empty base makes the row a
  // tint of that swatch at tint percent.
  std::string name, type, color, base;
  // For a gradient, draw_chip reads its "stops" array of hex strings; any other content is
  // ignored.
  Json paint;
  bool global = false, spot = false;
  double tint = 100;
};

// open_editor fills this from one row; the *_before copies let OK send only the values that
// changed.
struct SwatchEditor {
  std::string swatch;  // the swatch edited
  // The name is copied in with snprintf, so a name longer than 127 bytes arrives cut short.
  char name[128] = "";
  bool color = false;  // a colour swatch: its colour, global and spot can change
  float rgb[3] = {1, 1, 1};
  std::string hex_before;
  bool global = false, spot = false, global_before = false, spot_before = false;
};

// loose and groups hold indexes into rows, so they are rebuilt whenever rows is. picked and anchor
// hold names, so they outlive a refresh.
struct SwatchesState {
  doc::DocumentPtr doc;  // what the rows were read from
  std::vector<SwatchRow> rows;
  std::vector<std::size_t> loose;  // rows in no colour group
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  std::vector<std::string> picked;  // swatch names, in the order picked
  std::string anchor;               // where a Shift-click range starts
  SwatchEditor editor;
  bool open_editor = false;
  // Set on the second press of a double-click and consumed by the click its release reports, so
  // that release neither repaints nor changes the picks.
  bool double_click = false;  // the release that ends a double-click paints nothing more
};

// These two swatches get no editor and are left out of New Group and Delete.
bool builtin(const std::string& name) { return name == doc::kNoneSwatch || name == doc::kRegistrationSwatch; }

// The kind as people name it.
std::string kind_of(const SwatchRow& r) {
  // Registration is tested first so that it is not described by its colour kind.
  if (r.name == doc::kRegistrationSwatch) return "Registration";
  if (r.type == "none") return "None";
  if (r.type == "gradient") return "Gradient";
  if (r.type == "pattern") return "Pattern";
  // Spot wins over global. Example: spot, base "Red", tint 50 gives "Spot color, 50% tint of Red",
  // since %g prints 50 without decimals.
  std::string kind = r.spot ? "Spot color" : r.global ? "Global color" : "Process color";
  if (!r.base.empty()) {
    char pct[16];
    std::snprintf(pct, sizeof pct, "%g%%", r.tint);
    kind += std::string(", ") + pct + " tint of " + r.base;
  }
  return kind;
}

// The swatch list again when the document changed; picks of swatches that are gone are dropped.
void refresh(AppState& st, SwatchesState& ss, const engine::OpenDocument& d) {
  // Keyed on the document pointer, not its contents. If swatch.list fails, the lists stay empty
  // and are not asked for again until the document changes.
  if (ss.doc == d.doc) return;
  ss.doc = d.doc;
  ss.rows.clear();
  ss.loose.clear();
  ss.groups.clear();
  auto listed = st.run("swatch.list", Json::object());
  if (!listed) return;
  for (const Json& j : (*listed)["swatches"]) {
    SwatchRow r;
    r.name = j.value("name", "");
    r.type = j.value("type", "none");
    r.color = j.value("color", "");
    r.base = j.value("base", "");
    r.tint = j.value("tint", 100.0);
    r.global = j.value("global", false);
    r.spot = j.value("spot", false);
    r.paint = j.value("paint", Json());
    ss.rows.push_back(std::move(r));
  }
  // Returns rows.size() for a name it cannot find, which the callers below treat as absent.
  auto row_of = [&](const std::string& name) {
    for (std::size_t i = 0; i < ss.rows.size(); ++i)
      if (ss.rows[i].name == name) return i;
    return ss.rows.size();
  };
  std::vector<bool> grouped(ss.rows.size(), false);
  // Group members naming no listed swatch are skipped. A swatch in two groups shows in both, and
  // any grouped swatch is kept out of loose.
  for (const Json& g : (*listed)["groups"]) {
    std::vector<std::size_t> members;
    for (const Json& m : g.value("swatches", Json::array()))
      if (std::size_t i = row_of(m.get<std::string>()); i < ss.rows.size()) {
        members.push_back(i);
        grouped[i] = true;
      }
    ss.groups.emplace_back(g.value("name", ""), std::move(members));
  }
  for (std::size_t i = 0; i < ss.rows.size(); ++i)
    if (!grouped[i]) ss.loose.push_back(i);
  // Uses the same not-found value, so a picked swatch that was deleted or renamed stops being
  // picked.
  std::erase_if(ss.picked, [&](const std::string& n) { return row_of(n) == ss.rows.size(); });
}

ImU32 hex_color(const std::string& hex, ImU32 fallback) {
  unsigned r = 0, g = 0, b = 0;
  // Anything but exactly "#rrggbb" gives the fallback. Example: "#ff8000" gives 255, 128, 0.
  if (hex.size() != 7 || std::sscanf(hex.c_str(), "#%02x%02x%02x", &r, &g, &b) != 3) return fallback;
  return IM_COL32(r, g, b, 255);
}

void draw_chip(ImDrawList* dl, ImVec2 a, ImVec2 b, const SwatchRow& r, bool picked) {
  const float w = b.x - a.x, h = b.y - a.y;
  if (r.type == "none") {
    dl->AddRectFilled(a, b, IM_COL32_WHITE);
    // None is drawn as white with a red stroke from bottom left to top right.
    dl->AddLine(ImVec2(a.x + 1, b.y - 1), ImVec2(b.x - 1, a.y + 1), IM_COL32(220, 30, 30, 255), 2);
  } else if (r.type == "gradient") {
    std::vector<ImU32> stops;
    if (r.paint.is_object())
      for (const Json& s : r.paint.value("stops", Json::array()))
        if (s.is_string()) stops.push_back(hex_color(s.get<std::string>(), IM_COL32_BLACK));
    // With one stop the step below would divide by zero, so fewer than two stops draw white to
    // black.
    if (stops.size() < 2) stops = {IM_COL32_WHITE, IM_COL32_BLACK};
    // Example: three stops on a 20 px chip give step 10 and two bands, each blending one stop into
    // the next.
    const float step = w / static_cast<float>(stops.size() - 1);
    for (std::size_t i = 0; i + 1 < stops.size(); ++i)
      dl->AddRectFilledMultiColor(ImVec2(a.x + step * i, a.y), ImVec2(a.x + step * (i + 1), b.y), stops[i], stops[i + 1],
                                  stops[i + 1], stops[i]);
  } else if (r.type == "pattern") {
    dl->AddRectFilled(a, b, IM_COL32(230, 230, 230, 255));
    // A 4×4 checker: j starts at i % 2 and steps by 2, so 8 of the 16 cells are dark.
    for (int i = 0; i < 4; ++i)
      for (int j = i % 2; j < 4; j += 2)
        dl->AddRectFilled(ImVec2(a.x + w * i / 4, a.y + h * j / 4), ImVec2(a.x + w * (i + 1) / 4, a.y + h * (j + 1) / 4),
                          IM_COL32(120, 120, 120, 255));
  } else {
    dl->AddRectFilled(a, b, hex_color(r.color, IM_COL32_BLACK));
    if (r.name == doc::kRegistrationSwatch) {
      // The registration target.
      const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
      dl->AddCircle(c, w * 0.25f, IM_COL32_WHITE, 12, 1);
      dl->AddLine(ImVec2(c.x, a.y + 2), ImVec2(c.x, b.y - 2), IM_COL32_WHITE);
      dl->AddLine(ImVec2(a.x + 2, c.y), ImVec2(b.x - 2, c.y), IM_COL32_WHITE);
    } else if (r.global || r.spot) {
      // A global colour has a white corner; a spot colour a dot in it.
      dl->AddTriangleFilled(ImVec2(b.x, b.y - h * 0.45f), b, ImVec2(b.x - w * 0.45f, b.y), IM_COL32_WHITE);
      if (r.spot) dl->AddCircleFilled(ImVec2(b.x - w * 0.14f, b.y - h * 0.14f), 1.6f, IM_COL32_BLACK);
    }
  }
  dl->AddRect(a, b, IM_COL32(20, 20, 20, 255));
  // The pick outline sits 2 px outside the chip's border.
  if (picked) dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), IM_COL32(255, 255, 255, 255), 0, 0, 2);
}

void open_editor(SwatchesState& ss, const SwatchRow& r) {
  SwatchEditor& e = ss.editor;
  e = SwatchEditor{};
  e.swatch = r.name;
  std::snprintf(e.name, sizeof e.name, "%s", r.name.c_str());
  // Only "solid" swatches get colour, Global and Spot controls.
  e.color = r.type == "solid";
  if (e.color) {
    const ImU32 c = hex_color(r.color, IM_COL32_BLACK);
    const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    e.rgb[0] = v.x, e.rgb[1] = v.y, e.rgb[2] = v.z;
    // hex_before goes through the same hex_of as OK uses, so a colour left alone compares equal
    // and is not sent.
    e.hex_before = hex_of(e.rgb);
  }
  e.global = e.global_before = r.global;
  e.spot = e.spot_before = r.spot;
  // The popup is opened later in editor_popup and not here. Here the chip's PushID would give the
  // popup an ID that BeginPopup there never matches.
  ss.open_editor = true;
}

// A click picks the swatch and paints the active fill or stroke with it; Cmd-click adds it to the
// picked swatches or takes it out, Shift-click picks the run from the last one picked.
void chip(AppState& st, SwatchesState& ss, std::size_t i, bool selection) {
  const SwatchRow& r = ss.rows[i];
  const float size = 20;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::PushID(r.name.c_str());
  // InvisibleButton reports a click on release, inside the button.
  const bool clicked = ImGui::InvisibleButton("##chip", ImVec2(size, size));
  record(st, "swatch:" + r.name);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", r.name.c_str(), kind_of(r).c_str());
  const ImGuiIO& io = ImGui::GetIO();
  if (clicked && ss.double_click) {
    ss.double_click = false;
  } else if (clicked) {
    // Ctrl or Super toggles the swatch in picked and moves the anchor. It never paints.
    if (io.KeyCtrl || io.KeySuper) {
      auto it = std::find(ss.picked.begin(), ss.picked.end(), r.name);
      if (it == ss.picked.end()) ss.picked.push_back(r.name);
      else ss.picked.erase(it);
      ss.anchor = r.name;
    } else if (io.KeyShift && !ss.anchor.empty()) {
      // The run goes by row order. Example: anchor at row 2 and a click on row 5 picks rows 2 to
      // 5. If the anchor's name is gone, from stays i and only this swatch is picked. The anchor
      // does not move.
      std::size_t from = i;
      for (std::size_t k = 0; k < ss.rows.size(); ++k)
        if (ss.rows[k].name == ss.anchor) from = k;
      ss.picked.clear();
      for (std::size_t k = std::min(from, i); k <= std::max(from, i); ++k) ss.picked.push_back(ss.rows[k].name);
    } else {
      ss.picked = {r.name};
      ss.anchor = r.name;
      // A plain click always picks, but paints only when objects are selected.
      if (selection)
        later(st, st.session.paint.stroke_active ? "paint.setStroke" : "paint.setFill", Json{{"swatch", r.name}});
    }
  }
  // Tested apart from the click, so the flag is set for built-in swatches too, even though they
  // open no editor.
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
    ss.double_click = true;
    if (!builtin(r.name)) open_editor(ss, r);
  }
  const bool picked = std::find(ss.picked.begin(), ss.picked.end(), r.name) != ss.picked.end();
  draw_chip(ImGui::GetWindowDrawList(), a, ImVec2(a.x + size, a.y + size), r, picked);
  ImGui::PopID();
}

void chip_grid(AppState& st, SwatchesState& ss, const std::vector<std::size_t>& rows, bool selection) {
  const float pitch = 20 + ImGui::GetStyle().ItemSpacing.x;
  // Adding one spacing back lets the last chip go without trailing space. Example: 200 px wide
  // with spacing 8 gives a pitch of 28 and (200 + 8) / 28 → 7 chips; at least one always fits.
  const int per_row = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().x + ImGui::GetStyle().ItemSpacing.x) / pitch));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k % static_cast<std::size_t>(per_row) != 0) ImGui::SameLine();
    chip(st, ss, rows[k], selection);
  }
}

// The editor of one swatch: its name and, for a colour, its colour and whether it is global or a
// spot colour. OK runs swatch.edit with what changed, as one undo step.
void editor_popup(AppState& st, SwatchesState& ss) {
  if (ss.open_editor) {
    ImGui::OpenPopup("##editSwatch");
    ss.open_editor = false;
  }
  if (!ImGui::BeginPopup("##editSwatch")) return;
  SwatchEditor& e = ss.editor;
  ImGui::TextUnformatted("Swatch Options");
  ImGui::SetNextItemWidth(200);
  ImGui::InputText("Name", e.name, sizeof e.name, ImGuiInputTextFlags_AutoSelectAll);
  record(st, "swatchEdit:name");
  if (e.color) {
    ImGui::SetNextItemWidth(200);
    ImGui::ColorPicker3("##color", e.rgb,
                        ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_PickerHueBar);
    record(st, "swatchEdit:color");
    ImGui::SetNextItemWidth(200);
    ImGui::ColorEdit3("##hex", e.rgb, ImGuiColorEditFlags_DisplayHex | ImGuiColorEditFlags_NoOptions);
    record(st, "swatchEdit:hex");
    ImGui::Checkbox("Global", &e.global);
    record(st, "swatchEdit:global");
    ImGui::SameLine();
    ImGui::Checkbox("Spot Color", &e.spot);
    record(st, "swatchEdit:spot");
    // Runs every frame, so Global cannot be unticked while Spot is on.
    if (e.spot) e.global = true;  // a spot colour is always global
  }
  if (ImGui::Button("OK", ImVec2(80, 0))) {
    Json p{{"name", e.swatch}};
    // An emptied name keeps the old one.
    if (e.swatch != e.name && e.name[0] != '\0') p["newName"] = e.name;
    if (e.color) {
      if (hex_of(e.rgb) != e.hex_before) p["color"] = hex_of(e.rgb);
      if (e.global != e.global_before) p["global"] = e.global;
      if (e.spot != e.spot_before) p["spot"] = e.spot;
    }
    // The name alone means nothing changed, so no command runs.
    if (p.size() > 1) later(st, "swatch.edit", std::move(p));
    ImGui::CloseCurrentPopup();
  }
  record(st, "swatchEdit:ok");
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(80, 0))) ImGui::CloseCurrentPopup();
  record(st, "swatchEdit:cancel");
  ImGui::EndPopup();
}

void tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace

void swatches_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  SwatchesState& ss = panel_state<SwatchesState>(st, "swatches");
  refresh(st, ss, *d);
  // Cleared once the button is neither held nor just released, so a double-click that ended off
  // the chips does not swallow a later click.
  if (!ImGui::IsMouseDown(0) && !ImGui::IsMouseReleased(0)) ss.double_click = false;
  const bool selection = !d->selection->objects.empty();

  // Leaves room below the grid for the pick line and the button row.
  const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing();
  ImGui::BeginChild("##chips", ImVec2(0, -footer));
  chip_grid(st, ss, ss.loose, selection);
  for (const auto& [name, members] : ss.groups) {
    ImGui::Spacing();
    ImGui::TextDisabled("%s", name.c_str());
    record(st, "swatchGroup:" + name);
    chip_grid(st, ss, members, selection);
  }
  ImGui::EndChild();
  editor_popup(st, ss);

  // What is picked.
  if (ss.picked.size() == 1) {
    const auto it = std::find_if(ss.rows.begin(), ss.rows.end(), [&](const SwatchRow& r) { return r.name == ss.picked[0]; });
    // An empty line when the pick is gone keeps the buttons where they were.
    if (it != ss.rows.end()) ImGui::Text("%s \xC2\xB7 %s", it->name.c_str(), kind_of(*it).c_str());
    else ImGui::TextUnformatted("");
  } else if (ss.picked.size() > 1) {
    ImGui::Text("%zu swatches selected", ss.picked.size());
  } else {
    ImGui::TextDisabled("%zu %s", ss.rows.size(), ss.rows.size() == 1 ? "swatch" : "swatches");
  }

  if (ImGui::SmallButton("New Swatch")) later(st, "swatch.new");
  record(st, "swatches:new");
  tooltip("New swatch from the active fill or stroke");
  ImGui::SameLine();
  // New Group takes only picked solid, non-built-in swatches, in the order picked. With none it
  // sends an empty object.
  std::vector<std::string> colours;
  for (const std::string& n : ss.picked)
    for (const SwatchRow& r : ss.rows)
      if (r.name == n && r.type == "solid" && !builtin(n)) colours.push_back(n);
  if (ImGui::SmallButton("New Group"))
    later(st, "swatch.newGroup", colours.empty() ? Json::object() : Json{{"swatches", colours}});
  record(st, "swatches:newGroup");
  tooltip(colours.empty() ? "New color group" : "New color group of the selected colors");
  ImGui::SameLine();
  std::vector<std::string> deletable;
  for (const std::string& n : ss.picked)
    if (!builtin(n)) deletable.push_back(n);
  ImGui::BeginDisabled(deletable.empty());
  if (ImGui::SmallButton("Delete")) {
    later(st, "swatch.delete", Json{{"names", deletable}});
    // The picks are cleared at once because the deleted names stay in rows until the next refresh.
    ss.picked.clear();
  }
  record(st, "swatches:delete");
  // The tooltip says why Delete is off: nothing picked, or only None and Registration picked.
  const std::string why = !deletable.empty() ? "Delete " + std::to_string(deletable.size()) +
                                                   (deletable.size() == 1 ? " swatch" : " swatches")
                          : ss.picked.empty() ? "Select the swatches to delete"
                                              : "None and [Registration] can't be deleted";
  tooltip(why.c_str());
  ImGui::EndDisabled();
}

}  // namespace pellix::ui::parts
