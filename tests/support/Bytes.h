#pragma once

// Byte-buffer helpers shared by the tests.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qst::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes of a hexadecimal text ("0A1b..."); two digits a byte.
Bytes FromHex(std::string_view hex);
// Lower-case hexadecimal text of bytes.
std::string ToHex(std::span<const std::uint8_t> bytes);

Bytes RandomBytes(std::mt19937& random, std::size_t length);
// Reproducible bytes: the same seed gives the same bytes.
Bytes RandomBytes(std::size_t length, std::uint32_t seed);

}  // namespace qst::test
