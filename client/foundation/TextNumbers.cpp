/*
 * Reads numbers and trims blanks by index within the view's bounds, so text without a terminating
 * zero is fine, and the fixed blank set does not depend on the locale.
 */
#include "client/foundation/TextNumbers.h"

#include <climits>

namespace qst {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int TextToInt(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsCSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // One past INT_MAX is the magnitude of INT_MIN, so "-2147483648" and anything below it give
    // INT_MIN. Clamping after each digit also keeps the 64-bit value from overflowing, however
    // many digits follow.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > kLimit) {
            value = kLimit;
        }
    }
    if (negative) {
        return static_cast<int>(-value);
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::string TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsCSpace(text[first])) {
        ++first;
    }
    while (last > first && IsCSpace(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

}  // namespace qst
