#pragma once

// How many columns text takes on a terminal or in a fixed-width view: East Asian wide and
// full-width characters take two, every other character one.

#include <cstddef>
#include <string_view>

namespace qst::platform {

// Whether the code point's East Asian Width is Wide or Fullwidth.
bool IsWideCodePoint(char32_t codePoint);

// Columns of UTF-8 text; a byte that starts no valid sequence counts as one column.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace qst::platform
