#include "web/page.h"

#include <array>
#include <cstdlib>

namespace pellix::web {

namespace {

// The catalogues the page's own messages exist in. The texts are written in English; no other
// catalogue is part of the page yet.
constexpr std::array<std::string_view, 1> kPageCatalogues{"en"};

std::string& chosen_language() {
  static std::string language = "en";
  return language;
}

bool same_code(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void log(LogLevel level, const std::string& line) {
  int code = level == LogLevel::debug ? 0 : level == LogLevel::info ? 1 : level == LogLevel::warning ? 2 : 3;
  fs_console(code, line.c_str());
}

std::string take_page_text(char* text) {
  if (!text) return {};
  std::string out(text);
  std::free(text);
  return out;
}

void choose_page_language(const std::vector<std::string>& candidates) {
  // The page is German, and its messages follow the page rather than the browser: whatever the
  // candidates say, German when there is a catalogue for it, else English.
  std::string_view chosen = "en";
  for (std::string_view code : kPageCatalogues) {
    if (same_code(code, "de")) chosen = code;
  }
  chosen_language() = std::string(chosen);
  std::string list;
  for (const auto& c : candidates) list += (list.empty() ? "" : ", ") + c;
  log(LogLevel::debug, "figuresmith-web: page messages in " + chosen_language() + " (languages asked for: " +
                           (list.empty() ? "none" : list) + ")");
}

const std::string& page_language() { return chosen_language(); }

std::string page_text(std::string_view english) {
  // Only the English catalogue exists: its texts are the ones written here.
  return std::string(english);
}

std::string fill(std::string text, const std::string& value) {
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace pellix::web
