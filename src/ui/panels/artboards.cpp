// The Artboards panel: the artboards by number with their names and sizes; a click makes one the
// active artboard, a double-click renames it; the buttons add, copy, delete, renumber and lay out
// artboards, each one command and one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/catalogue.h"
#include "engine/executor.h"
#include "ui/frame_parts.h"
#include "ui/keys.h"

namespace pellix::ui::parts {

namespace {

// Per-panel rename state, kept across frames by panel_state; `doc` ties an open rename to the
// document it began in, so another document shows no rename field.
struct ArtboardsState {
  std::optional<std::size_t> renaming;  // the row being renamed
  std::uint64_t doc = 0;                // in this document
  std::string text;
};

// "612 × 792 pt", to two places without trailing zeros.
std::string size_text(const doc::Artboard& a, const LengthUnit& u) {
  // Points to the unit, rounded to two places. With u.points 72 and width 612, 612/72*100 = 850,
  // rounded /100 gives 8.5; %g then prints "8.5" with no trailing zeros.
  auto round2 = [&](double pt) { return std::round(pt / u.points * 100) / 100; };
  char buf[96];
  std::snprintf(buf, sizeof buf, "%g \xC3\x97 %g %s", round2(a.width), round2(a.height), u.abbreviation.c_str());
  return buf;
}

// A button that runs when `why_not` is empty, else is disabled and says why.
bool button(AppState& st, const char* label, const char* region, const char* tip, const std::string& why_not) {
  // A non-empty `why_not` disables the button. AllowWhenDisabled below still lets a disabled
  // button show its tip with the reason added on a second line.
  ImGui::BeginDisabled(!why_not.empty());
  const bool clicked = ImGui::SmallButton(label);
  ImGui::EndDisabled();
  record(st, region);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", why_not.empty() ? tip : (std::string(tip) + "\n" + why_not).c_str());
  return clicked;
}

// Empty means the command is registered, so every button gets an empty reason when nothing stops
// it.
std::string unbuilt(const char* command) {
  return engine::registration(command) ? std::string() : "Not available yet";
}

void row(AppState& st, ArtboardsState& s, const engine::OpenDocument& d, std::size_t i, std::size_t active,
         const LengthUnit& unit) {
  const doc::Artboard& a = d.doc->artboards[i];
  const std::string key = std::to_string(i);
  // The row index scopes the "##rename" and selectable IDs so rows don't clash.
  ImGui::PushID(static_cast<int>(i));
  ImGui::TextDisabled("%zu", i + 1);
  ImGui::SameLine(34);
  // The rename field shows only for the same row in the same document.
  if (s.renaming == i && s.doc == d.uid) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", s.text.c_str());
    ImGui::SetNextItemWidth(-1);
    // Refocusing every frame keeps the keyboard in the field until Enter or Escape ends the
    // rename.
    ImGui::SetKeyboardFocusHere();
    const bool done = ImGui::InputText("##rename", buf, sizeof buf,
                                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    s.text = buf;
    record(st, "artboard:" + key + ":name");
    if (done) {
      // An empty or unchanged name ends the rename without sending a command.
      if (!s.text.empty() && s.text != a.name) later(st, "artboard.setProps", Json{{"index", i}, {"name", s.text}});
      s.renaming.reset();
    } else if (ImGui::IsKeyPressed(keys::Escape)) {
      s.renaming.reset();
    }
  } else {
    const std::string size = size_text(a, unit);
    if (ImGui::Selectable(a.name.c_str(), i == active, ImGuiSelectableFlags_AllowDoubleClick)) {
      // The selectable also returns true on the first click of a double-click, so view.fitArtboard
      // is already queued before renaming starts.
      if (ImGui::IsMouseDoubleClicked(0)) {
        s.renaming = i;
        s.doc = d.uid;
        s.text = a.name;
      } else {
        later(st, "view.fitArtboard", Json{{"artboard", i}});
      }
    }
    record(st, "artboard:" + key + ":name");
    const float right = ImGui::GetItemRectMax().x;
    ImGui::SameLine();
    // Right-aligns the size inside the selectable's row: its right edge minus the text width minus
    // 4 px, at the row's top.
    ImGui::SetCursorScreenPos(ImVec2(right - ImGui::CalcTextSize(size.c_str()).x - 4, ImGui::GetItemRectMin().y));
    ImGui::TextDisabled("%s", size.c_str());
  }
  ImGui::PopID();
}

}  // namespace

void artboards_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  ArtboardsState& s = panel_state<ArtboardsState>(st, "artboards");
  const auto& boards = d->doc->artboards;
  const std::size_t n = boards.size();
  // Clamps a stale view index; with 3 boards a view index of 5 gives 2. With no boards it is 0,
  // and the buttons check n before using it.
  const std::size_t active = std::min(st.view_of(*d).artboard, n ? n - 1 : 0);
  const LengthUnit unit = length_unit(*d->doc);

  // Reserves three text lines plus spacing for the buttons; the negative child height leaves that
  // room below the list.
  const float footer = (ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y) * 3 + ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild("##rows", ImVec2(0, -footer));
  ImGuiListClipper clip;
  // The clipper calls row only for the visible rows.
  clip.Begin(static_cast<int>(n));
  while (clip.Step())
    for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) row(st, s, *d, static_cast<std::size_t>(i), active, unit);
  ImGui::EndChild();

  const engine::ParamSpec* most = engine::param_spec("file.new", "artboards");
  // The limit comes from the maximum of file.new's "artboards" parameter. With no spec or no
  // maximum the panel never counts as full.
  const bool full = most && most->max && static_cast<double>(n) >= *most->max;
  const std::string limit = full ? "The document has the most artboards it can have" : std::string();
  // A missing command's message takes precedence over any other reason.
  auto why = [&](const char* command, const std::string& other) {
    const std::string u = unbuilt(command);
    return u.empty() ? other : u;
  };
  // A new or copied artboard comes last and becomes the active one.
  if (button(st, "New", "artboards:new", "New Artboard", why("artboard.new", limit))) {
    later(st, "artboard.new");
    // `n` is the count before adding, so index n is the new last artboard.
    later(st, "view.fitArtboard", Json{{"artboard", n}});
  }
  ImGui::SameLine();
  if (button(st, "Duplicate", "artboards:duplicate", "Duplicate Artboard",
             why("artboard.duplicate", n == 0 ? "No artboard" : limit))) {
    later(st, "artboard.duplicate", Json{{"index", active}});
    later(st, "view.fitArtboard", Json{{"artboard", n}});
  }
  ImGui::SameLine();
  std::string keep;
  // Delete is refused for the only artboard, or when the active one's "locked" option is true.
  if (n <= 1) keep = "One artboard is always left";
  else if (const auto l = boards[active].options.find("locked"); l != boards[active].options.end() && *l == true)
    keep = "The artboard is locked";
  if (button(st, "Delete", "artboards:delete", "Delete Artboard", why("artboard.delete", keep)))
    later(st, "artboard.delete", Json{{"index", active}});

  // Moving keeps the moved artboard the active one.
  if (button(st, "Move Up", "artboards:up", "Move Up", why("artboard.reorder", active == 0 ? "It is already the first" : ""))) {
    later(st, "artboard.reorder", Json{{"index", active}, {"to", active - 1}});
    later(st, "view.fitArtboard", Json{{"artboard", active - 1}});
  }
  ImGui::SameLine();
  if (button(st, "Move Down", "artboards:down", "Move Down",
             why("artboard.reorder", active + 1 >= n ? "It is already the last" : ""))) {
    later(st, "artboard.reorder", Json{{"index", active}, {"to", active + 1}});
    later(st, "view.fitArtboard", Json{{"artboard", active + 1}});
  }
  if (button(st, "Rearrange All\xE2\x80\xA6", "artboards:rearrange", "Rearrange All Artboards", why("artboard.rearrange", "")))
    if (const engine::CommandRecord* cmd = engine::Catalogue::get().find("artboard.rearrange")) open_command_dialog(st, *cmd);
  ImGui::SameLine();
  ImGui::TextDisabled("%zu %s", n, n == 1 ? "artboard" : "artboards");
}

}  // namespace pellix::ui::parts
