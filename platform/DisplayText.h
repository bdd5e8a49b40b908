#pragma once

// Text from the server as the clients show it. Texts travel as bytes and the clients keep
// and send them unchanged; to show them they take them as UTF-8. A server that keeps its
// names in an 8-bit code page sends those bytes as they are (a Latin-1 "Prøject"), which
// as UTF-8 is no text at all: a toolkit shows an empty label, a terminal shows replacement
// marks, and an 8-bit terminal acts on bytes 80-9F as control codes. So every valid UTF-8
// sequence is shown as it is and every other byte as its Windows-1252 character (where
// byte 9B is the printable "›"). Valid UTF-8 is left alone, so text the user typed or the
// client wrote passes through unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qst::platform {

// The code point of the UTF-8 sequence at text[at] and its length in bytes; 0 when the
// bytes there start no valid sequence (a stray continuation byte, a lead byte without its
// continuations, an overlong form, a surrogate, a value past U+10FFFF).
std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t& codePoint);

bool IsValidUtf8(std::string_view text);

// Windows-1252's character of a byte: 00-7F and A0-FF are the Latin-1 characters of the same
// number, 80-9F the published mapping (euro sign, typographic quotes, dashes...). The five
// bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) are the C1 control characters
// of the same number, so every byte has a character.
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t Windows1252ToUnicode(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : char16_t{byte};
}

// The text as UTF-8 fit to show: valid sequences as they are, any other byte decoded as
// Windows-1252.
std::string DisplayText(std::string_view bytes);

// What a field that was set to kept and now shows shown stands for: kept while shown is still
// kept's display text (a name that is not UTF-8 cannot be had back from it), else shown, the
// text the user typed.
std::string TextBehindShown(std::string_view shown, std::string_view kept);

// C0 controls, DEL and the C1 controls (U+0080 to U+009F), which some terminals act on.
constexpr bool IsControlCodePoint(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// DisplayText with every control character in it shown as replacement.
std::string DisplayTextWithoutControls(std::string_view bytes, char replacement = '?');

}  // namespace qst::platform
