#pragma once
// The working CMYK profile, compiled into the program.
#include <cstddef>

namespace pellix::data {
extern const unsigned char kCmykProfile[];
extern const std::size_t kCmykProfile_size;
}  // namespace pellix::data
