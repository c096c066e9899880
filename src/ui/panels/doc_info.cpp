// The Document Info panel: what document.info reports about the document, or about the selection
// with Selection Only: the document's settings, its objects counted by kind, and the swatches,
// styles, fonts and images in use.
#include <string>

#include "engine/catalogue.h"
#include "ui/frame_parts.h"

namespace pellix::ui::parts {
namespace {

struct DocInfoState {
  bool selection_only = false;
  // The report and what it was made from.
  const void* doc = nullptr;
  const void* sel = nullptr;
  bool of_selection = false;
  Json info;
};

// Returns the cached report unless the document, the Selection Only mode or (in that mode only)
// the selection object has changed, and then runs document.info again. A failed run caches an
// empty object, which the panel shows as "No information". That empty result is not retried until
// one of those inputs changes.
const Json& info_of(AppState& st, DocInfoState& s, const engine::OpenDocument& d) {
  const bool fresh = s.doc == d.doc.get() && s.of_selection == s.selection_only &&
                     (!s.selection_only || s.sel == d.selection.get());
  if (fresh) return s.info;
  s.doc = d.doc.get();
  s.sel = d.selection.get();
  s.of_selection = s.selection_only;
  Json params = Json::object();
  if (s.selection_only) params["selectionOnly"] = true;
  auto r = st.run("document.info", params);
  s.info = r ? *r : Json::object();
  return s.info;
}

// Only string values are printed, so a key that is absent (read as a null Json) or holds a
// non-string leaves no line at all.
void field(const char* name, const Json& value) {
  if (value.is_string()) ImGui::Text("%s: %s", name, value.get<std::string>().c_str());
}

// A list of names under its heading, or None.
void names(const char* heading, const Json& list) {
  // The count in the heading includes every array entry, but only string entries get a bullet, so
  // the count can be higher than the number of lines shown.
  const std::size_t n = list.is_array() ? list.size() : 0;
  // The text after "###" fixes the ImGui ID to the heading alone. The header keeps its open or
  // closed state while the count in its label changes.
  if (!ImGui::CollapsingHeader((std::string(heading) + " (" + std::to_string(n) + ")###" + heading).c_str())) return;
  if (n == 0) ImGui::TextDisabled("None");
  for (const Json& name : list)
    if (name.is_string()) ImGui::BulletText("%s", name.get<std::string>().c_str());
}

}  // namespace

void doc_info_panel(AppState& st) {
  auto* d = st.active();
  if (!d || st.home) {
    ImGui::TextDisabled("No document");
    return;
  }
  auto& s = panel_state<DocInfoState>(st, "docInfo");
  // The checkbox is offered only when document.info declares a selectionOnly parameter; otherwise
  // the report is always of the whole document.
  if (engine::param_spec("document.info", "selectionOnly")) {
    ImGui::Checkbox("Selection Only", &s.selection_only);
    record(st, "docInfo:selectionOnly");
    ImGui::Separator();
  }
  const Json& info = info_of(st, s, *d);
  if (info.empty()) {
    ImGui::TextDisabled("No information");
    return;
  }
  if (ImGui::CollapsingHeader("Document", ImGuiTreeNodeFlags_DefaultOpen)) {
    field("Title", info.value("title", Json()));
    field("Path", info.value("path", Json()));
    field("Format", info.value("format", Json()));
    const std::string mode = info.value("colorMode", std::string());
    // Any colorMode other than "cmyk", including a missing one, is shown as RGB.
    ImGui::Text("Color Mode: %s", mode == "cmyk" ? "CMYK" : "RGB");
    field("Units", info.value("units", Json()));
    const Json boards = info.value("artboards", Json::array());
    ImGui::TextUnformatted(("Artboards: " + std::to_string(boards.size())).c_str());
    for (const Json& a : boards)
      ImGui::BulletText("%s: %g \xC3\x97 %g pt", a.value("name", std::string()).c_str(), a.value("width", 0.0),
                        a.value("height", 0.0));
  }
  const Json objects = info.value("objects", Json::object());
  std::size_t total = 0;
  // Each count must be a number that converts to std::size_t, because get throws on other JSON
  // types.
  for (const auto& [kind, count] : objects.items()) total += count.get<std::size_t>();
  // The label shows the total, and "###objects" keeps the header's ID and open state stable as
  // that total changes.
  const std::string heading = "Objects (" + std::to_string(total) + ")###objects";
  if (ImGui::CollapsingHeader(heading.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    if (objects.empty()) ImGui::TextDisabled("None");
    for (const auto& [kind, count] : objects.items()) ImGui::BulletText("%s: %zu", kind.c_str(), count.get<std::size_t>());
  }
  names("Swatches", info.value("swatches", Json()));
  names("Graphic Styles", info.value("graphicStyles", Json()));
  names("Symbols", info.value("symbols", Json()));
  names("Brushes", info.value("brushes", Json()));
  names("Fonts", info.value("fonts", Json()));
  names("Linked Images", info.value("linkedImages", Json()));
  names("Embedded Images", info.value("embeddedImages", Json()));
}

}  // namespace pellix::ui::parts
