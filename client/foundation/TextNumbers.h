#pragma once

// Reading numbers out of user and file text the way the C library's atoi does (leading
// blanks, an optional sign, the leading digits), without its undefined overflow; and the
// trimming of blanks that user input gets before it is read.

#include <string>
#include <string_view>

namespace qst {

// Text that is not a number reads as 0; a number past the int range is clamped to it.
int TextToInt(std::string_view text);

// The text without the blanks (space, tab, line breaks, vertical tab, form feed) at
// either end.
std::string TrimBlanks(std::string_view text);

}  // namespace qst
