#pragma once

// Small text helpers of the console client: ASCII comparisons without regard to case,
// trimming, and (from the foundation) the text-to-integer reading.

#include <string>
#include <string_view>

#include "client/foundation/TextNumbers.h"

namespace qst {

inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// ASCII only: command and parameter names are ASCII, and a user's bytes in another
// encoding must never compare equal by accident of a locale.
bool EqualsNoCase(std::string_view left, std::string_view right);

// Removes every leading and trailing character found in the set.
std::string TrimText(std::string_view text, std::string_view set = kWhiteSpace);
std::string TrimLeft(std::string_view text, std::string_view set);
std::string TrimRight(std::string_view text, std::string_view set);

}  // namespace qst
