#pragma once

// Case folding of ASCII letters only. Server paths, user names, setting and key names and
// protocol words compare without regard to case the way the server and the file formats
// do: 'A'-'Z' fold to 'a'-'z' and every other byte, UTF-8 bytes included, stays as it
// is, whatever the locale says.

#include <cstddef>
#include <string_view>

namespace qst::platform {

constexpr char AsciiToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Orders the folded texts byte by byte, bytes taken as unsigned; a text that is a prefix
// of the other comes first. Negative, 0 or positive.
constexpr int CompareNoCaseAscii(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto left = static_cast<unsigned char>(AsciiToLower(a[i]));
        const auto right = static_cast<unsigned char>(AsciiToLower(b[i]));
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace qst::platform
