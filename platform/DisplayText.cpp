/*
 * Converts bytes of uncertain encoding to UTF-8. DecodeUtf8At alone judges what a valid sequence
 * is; the validity test and the walker both advance by the length it returns. The walker hands
 * each character to a callback as a code point plus its original bytes, and an empty byte view
 * tells the callback that the character came from Windows-1252 and must be encoded anew.
 */
#include "platform/DisplayText.h"

namespace qst::platform {
namespace {

// A byte E9 decodes to U+00E9 and is written as C3 A9; byte 80 becomes U+20AC, written as E2 82
// AC.
void AppendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Windows-1252 has nothing past U+FFFF.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Walks the text as DisplayText reads it: each valid sequence, or a lone byte taken as
// Windows-1252, with its code point.
template <typename Visit>
void ForEachShownCharacter(std::string_view bytes, Visit visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8At(bytes, at, codePoint);
        if (length == 0) {
            codePoint = Windows1252ToUnicode(static_cast<std::uint8_t>(bytes[at]));
            // Only the one byte is consumed, so a valid sequence that starts right after it is
            // still recognised.
            length = 1;
            visit(codePoint, std::string_view());
        } else {
            visit(codePoint, bytes.substr(at, length));
        }
        at += length;
    }
}

}  // namespace

// The caller guarantees at < text.size(). On a return of 0 codePoint may hold a partly built
// value, so the length has to be checked first.
std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // The smallest value that needs this many bytes. C0 AF decodes to 2F, which is below 80, and
    // is refused as overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its continuation bytes are read.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(text, at, codePoint);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string DisplayText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string shown;
    // A converted byte grows to two or three bytes; the extra half is only a first estimate, and
    // the string grows past it when needed.
    shown.reserve(bytes.size() + bytes.size() / 2);
    ForEachShownCharacter(bytes, [&shown](char32_t codePoint, std::string_view sequence) {
        if (sequence.empty()) {
            AppendUtf8(shown, codePoint);
        } else {
            shown += sequence;
        }
    });
    return shown;
}

// Compares in the display direction because that conversion loses the original bytes: kept
// "Pr\xF8ject" displays as "Prøject", and while the field still shows that, the form with byte F8
// is returned.
std::string TextBehindShown(std::string_view shown, std::string_view kept) {
    return DisplayText(kept) == shown ? std::string(kept) : std::string(shown);
}

std::string DisplayTextWithoutControls(std::string_view bytes, char replacement) {
    std::string shown;
    shown.reserve(bytes.size());
    ForEachShownCharacter(bytes, [&](char32_t codePoint, std::string_view sequence) {
        // The test is on the code point, so the sequence C2 9B is replaced, while a lone byte 9B
        // has already become U+203A and stays. Tabs and line breaks are replaced too.
        if (IsControlCodePoint(codePoint)) {
            shown += replacement;
        } else if (sequence.empty()) {
            AppendUtf8(shown, codePoint);
        } else {
            shown += sequence;
        }
    });
    return shown;
}

}  // namespace qst::platform
