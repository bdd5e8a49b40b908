#pragma once

// Windows-1252, the 8-bit code page of files without a byte-order mark that are not UTF-8.
//
// Bytes 00-7F and A0-FF are the Latin-1 characters of the same number; 80-9F carry the
// published mapping (euro sign, typographic quotes, dashes and so on). The five bytes that
// code page leaves undefined, 81, 8D, 8F, 90 and 9D, map to the control characters U+0081,
// U+008D, U+008F, U+0090 and U+009D, so every byte has a character and every byte string
// converts to text and back unchanged.

#include <cstdint>

namespace qst::difftool {

char16_t Windows1252ToUnicode(std::uint8_t byte);
// The byte of a character; false when Windows-1252 has no byte for it.
bool UnicodeToWindows1252(char16_t c, std::uint8_t& byte);

}  // namespace qst::difftool
