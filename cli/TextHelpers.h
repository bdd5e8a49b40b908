#pragma once

// Small text helpers of the console client: ASCII comparisons without regard to case,
// trimming, and the C library's text-to-integer reading without its undefined overflow.

#include <string>
#include <string_view>

namespace qst {

inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// ASCII only: command and parameter names are ASCII, and a user's bytes in another
// encoding must never compare equal by accident of a locale.
bool EqualsNoCase(std::string_view left, std::string_view right);

// Removes every leading and trailing character found in the set.
std::string TrimText(std::string_view text, std::string_view set = kWhiteSpace);
std::string TrimLeft(std::string_view text, std::string_view set);
std::string TrimRight(std::string_view text, std::string_view set);

// Leading blanks, an optional sign and the leading digits, as atoi reads them; text that
// is not a number reads as 0, and a number past the int range is clamped to it.
int TextToInt(std::string_view text);

}  // namespace qst
