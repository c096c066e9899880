#pragma once
// Key codes of the toolkit's input: the page's GLFW key numbers, which the GLFW backend gives the
// toolkit and synthetic key presses use too.
#include <optional>
#include <string_view>

namespace pellix::ui::keys {

inline constexpr int Space = 32, Apostrophe = 39, Minus = 45, Equal = 61, Semicolon = 59, Slash = 47;
inline constexpr int Escape = 256, Enter = 257, Tab = 258, Backspace = 259, Insert = 260, Delete = 261, Right = 262,
                     Left = 263, Down = 264, Up = 265, PageUp = 266, PageDown = 267, Home = 268, End = 269, F1 = 290,
                     KeypadEnter = 335;
inline constexpr int kCount = 512;

// A key by name: Enter, Return, Escape, Delete, Backspace, Space, Tab, Left, Right, Up, Down, Home,
// End, PageUp, PageDown, Insert, F1…F12, a letter, a digit or one of - = ; ' / (case-insensitive).
std::optional<int> by_name(std::string_view name);
// A letter or digit key's code from its character.
inline int of_char(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace pellix::ui::keys
