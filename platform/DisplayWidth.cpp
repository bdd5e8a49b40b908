/*
 * Counts columns by decoding UTF-8 one sequence at a time and looking up each code point in a
 * table of wide ranges.
 */
#include "platform/DisplayWidth.h"

#include <algorithm>
#include <iterator>

#include "platform/DisplayText.h"

namespace qst::platform {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The binary search needs these ranges in ascending order without overlaps.
constexpr CodePointRange kWideRanges[] = {
#include "platform/WideChars.inc"
};

}  // namespace

bool IsWideCodePoint(char32_t codePoint) {
    const auto* end = std::end(kWideRanges);
    // Finds the first range that starts after the code point, so only the range before it can
    // contain the value; when there is none before it, the character is narrow.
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
        const std::size_t length = DecodeUtf8At(utf8, at, codePoint);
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
