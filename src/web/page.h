#pragma once
// The page around the editor: the calls into the browser side (page_library.js, linked with
// --js-library), the console log and the texts the page itself shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// level: 0 debug, 1 log, 2 warning, 3 error.
void fs_console(int level, const char* text);
// Makes the page's canvas the program's canvas; 0 when the page has none.
int fs_use_page_canvas();
char* fs_language_candidates();
int fs_query_has_webgl();
int fs_has_eyedropper();
void fs_set_loading_text(const char* text);
// The loading element (created again when gone) with one or two paragraphs.
void fs_show_loading_paragraphs(const char* first, const char* second);
void fs_remove_loading();
void fs_remove_canvas();
void fs_follow_page_keys();
void fs_follow_input();
void fs_follow_canvas();
void fs_prepare_canvas();
void fs_watch_context_loss();
void fs_focus_canvas();
// Gives the canvas a fixed CSS size (the drawing buffer follows it in the next frame).
void fs_resize_canvas(int width, int height);
// Null on success, else the error text; the caller frees both with free().
char* fs_replace_canvas();
char* fs_install_script_object();
// CSS width, CSS height and device pixel ratio.
void fs_canvas_metrics(double* out);
void fs_set_canvas_buffer(int width, int height);
void fs_settle(int id, int ok, const char* text);
void fs_download(const char* name, const char* mime, const std::uint8_t* data, std::size_t size);
void fs_choose_files();
void fs_announce_started();
}

namespace pellix::web {

enum class LogLevel { debug, info, warning, error };
// One line to the browser console, as it is (with its "figuresmith: " or "figuresmith-web: ").
void log(LogLevel level, const std::string& line);

// A text the page allocated (null: empty), freed here.
std::string take_page_text(char* text);

// The page's message language: chosen once at start from the candidates.
void choose_page_language(const std::vector<std::string>& candidates);
const std::string& page_language();
// A text the page shows itself, in the page's message language.
std::string page_text(std::string_view english);
// The text with its "{}" replaced by `value`.
std::string fill(std::string text, const std::string& value);

}  // namespace pellix::web
