/*
 * Encodes bytes to Base64 and decodes it strictly. `decode` first runs `decoded_size` over the
 * whole text, which rejects every malformed input and gives the exact size, and only then calls
 * `decode_checked`, which assumes the text is valid. Both directions use one alphabet; `kValues`
 * is its inverse table.
 */
#include "format/base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace pellix::format::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte not in the alphabet, `=` included, maps to -1, which the validation treats as
// invalid.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

// Printable non-space characters are shown quoted; anything else is shown as a hex byte, so the
// message stays readable.
std::string describe(unsigned char c) {
  char buf[16];
  if (c >= 0x21 && c < 0x7F) std::snprintf(buf, sizeof buf, "'%c'", c);
  else std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
  return buf;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Four characters per three bytes, rounding up: 5 bytes take 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=".
  std::size_t rest = bytes.size() - i;
  if (rest) {
    std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::size_t> decoded_size(std::string_view text) {
  if (text.size() % 4 != 0) return fail("its length " + std::to_string(text.size()) + " is not a multiple of 4");
  std::size_t pad = 0;
  // Only the last two characters may be padding; the length check above guarantees at least four
  // characters when the text is not empty, and empty text decodes to zero bytes.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - pad;
  for (std::size_t i = 0; i < data_end; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kValues[c] < 0) {
      if (c == '=') return fail("padding '=' before the end at position " + std::to_string(i));
      return fail(describe(c) + " at position " + std::to_string(i) + " is not a Base64 character");
    }
  }
  if (pad) {
    // The bits after the data in the last group must be zero.
    int last = kValues[static_cast<unsigned char>(text[data_end - 1])];
    // With one `=` the last data character's low 2 bits are unused, with two `=` its low 4 bits; a
    // nonzero value there would decode to the same bytes as a different text.
    if ((pad == 1 && (last & 3)) || (pad == 2 && (last & 15)))
      return fail("the last group carries bits beyond the data");
  }
  // Eight characters with one `=` give 2 × 3 − 1 = 5 bytes.
  return text.size() / 4 * 3 - pad;
}

void decode_checked(std::string_view text, std::string& out) {
  // `bits` counts the low bits of `acc` not yet emitted; higher bits shifted out of the 32-bit
  // value were already written.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    // Relies on `decoded_size` having accepted the text: padding only at the end and no character
    // that maps to -1.
    if (ch == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(kValues[static_cast<unsigned char>(ch)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
}

Result<std::string> decode(std::string_view text) {
  auto size = decoded_size(text);
  if (!size) return size.error();
  std::string out;
  out.reserve(*size);
  decode_checked(text, out);
  return out;
}

}  // namespace pellix::format::base64
