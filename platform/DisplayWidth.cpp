#include "platform/DisplayWidth.h"

#include <algorithm>
#include <iterator>

namespace qst::platform {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange kWideRanges[] = {
#include "platform/WideChars.inc"
};

// The code point of the UTF-8 sequence at text[at] and its length; length 0 when the bytes
// there start no valid sequence.
std::size_t DecodeAt(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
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

}  // namespace

bool IsWideCodePoint(char32_t codePoint) {
    const auto* end = std::end(kWideRanges);
    const auto* found = std::upper_bound(
        std::begin(kWideRanges), end, codePoint,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    if (found == std::begin(kWideRanges)) {
        return false;
    }
    return codePoint <= std::prev(found)->last;
}

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t columns = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeAt(utf8, at, codePoint);
        if (length == 0) {
            ++columns;
            ++at;
            continue;
        }
        columns += IsWideCodePoint(codePoint) ? 2 : 1;
        at += length;
    }
    return columns;
}

}  // namespace qst::platform
