#pragma once
// Base64 with the standard alphabet and `=` padding, as file data travels inside JSON.
#include <cstddef>
#include <string>
#include <string_view>

#include "doc/result.h"

namespace pellix::format::base64 {

std::string encode(std::string_view bytes);

// Strict: only the standard alphabet, padding only at the end, no whitespace, and unused bits of
// the last group zero, so that every accepted text is the one `encode` gives for its bytes. The
// error is a short description of the first fault ("its length 5 is not a multiple of 4").
Result<std::string> decode(std::string_view text);
// The size `decode` would give, checked as strictly, without decoding.
Result<std::size_t> decoded_size(std::string_view text);
// Appends the bytes of text that `decoded_size` accepted.
void decode_checked(std::string_view text, std::string& out);

}  // namespace pellix::format::base64
