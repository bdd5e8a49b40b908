#pragma once

// Small text helpers of the console client: ASCII comparisons without regard to case,
// trimming, the text-to-integer reading (from the foundation), and the forms in which text
// from the server reaches the terminal.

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

// How a shown text keeps its line breaks ("\r\n", "\n" or "\r").
enum class LineBreaks {
    replace,  // a one-line field (a name, a user, a label, an action): a break is a "?"
    keep,     // the client's own multi-line text (a question)
    indent,   // a message or comment: each continuation line is indented, so that no line
              // of it can pass for one of the client's own (a fake "Completed")
};

// Text as the console prints it: UTF-8 whatever the server's bytes (platform/DisplayText.h:
// a byte that is no part of UTF-8 shows as its Windows-1252 character), and every control
// character (C0, DEL and C1) as "?", so an escape sequence from a server never reaches the
// terminal raw; line breaks as asked, line ends at the very end dropped for the two
// multi-line forms.
std::string ShownText(std::string_view text, LineBreaks breaks = LineBreaks::replace);
// The indentation of a continuation line.
inline constexpr std::string_view kContinuationIndent = "    ";

// The text followed by blanks up to width terminal columns (platform::DisplayWidth: a wide
// character takes two); as it is when it is that wide.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace qst
