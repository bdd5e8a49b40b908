/*
 * Converts between hexadecimal text and bytes, high digit first, and makes pseudo-random buffers
 * for tests. Malformed text throws std::invalid_argument.
 */
#include "tests/support/Bytes.h"

#include <stdexcept>

namespace qst::test {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    throw std::invalid_argument("not a hexadecimal digit");
}

}  // namespace

Bytes FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hexadecimal digits");
    }
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        // "0A" gives 0 << 4 | 10 = 10. HexDigit throws on any other character, spaces included.
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(hex[at]) << 4 | HexDigit(hex[at + 1])));
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

Bytes RandomBytes(std::mt19937& random, std::size_t length) {
    Bytes bytes(length);
    for (auto& byte : bytes) {
        // Keeps the low eight bits of a draw, one draw a byte, so the caller's generator moves on
        // by length draws.
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

Bytes RandomBytes(std::size_t length, std::uint32_t seed) {
    // A fresh generator for each call keeps the result independent of earlier calls.
    std::mt19937 random(seed);
    return RandomBytes(random, length);
}

}  // namespace qst::test
