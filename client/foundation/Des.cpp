// DES after FIPS 46-3 (the Data Encryption Standard), written from its tables: the initial
// permutation and its inverse, the expansion E, the S-boxes, the permutation P and the key
// schedule's PC-1, PC-2 and shift counts. Bits are numbered as in the standard, 1 being
// the most significant bit of a value. Speed does not matter here (a few blocks per
// login), so every permutation is done bit by bit from its table.

#include "client/foundation/Des.h"

#include <cstddef>

namespace qst {

namespace {

constexpr int kRounds = 16;

// clang-format off
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,
    60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,
    64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1,
    59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,
    63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32,
    39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30,
    37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28,
    35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26,
    33, 1, 41,  9, 49, 17, 57, 25,
};

constexpr std::uint8_t kExpansion[48] = {
    32,  1,  2,  3,  4,  5,
     4,  5,  6,  7,  8,  9,
     8,  9, 10, 11, 12, 13,
    12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21,
    20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29,
    28, 29, 30, 31, 32,  1,
};

constexpr std::uint8_t kPermutation[32] = {
    16,  7, 20, 21,
    29, 12, 28, 17,
     1, 15, 23, 26,
     5, 18, 31, 10,
     2,  8, 24, 14,
    32, 27,  3,  9,
    19, 13, 30,  6,
    22, 11,  4, 25,
};

constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7},
     { 0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8},
     { 4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0},
     {15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13}},
    {{15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10},
     { 3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5},
     { 0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15},
     {13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9}},
    {{10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8},
     {13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1},
     {13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7},
     { 1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12}},
    {{ 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15},
     {13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9},
     {10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4},
     { 3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14}},
    {{ 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9},
     {14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6},
     { 4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14},
     {11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3}},
    {{12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11},
     {10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8},
     { 9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6},
     { 4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13}},
    {{ 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1},
     {13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6},
     { 1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2},
     { 6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12}},
    {{13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7},
     { 1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2},
     { 7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8},
     { 2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}},
};

// PC-1 never names bits 8, 16, ..., 64: that is where the parity bits are dropped.
constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17,  9,
     1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,
    19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,
     7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,
    21, 13,  5, 28, 20, 12,  4,
};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24,  1,  5,
     3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8,
    16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,
    30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53,
    46, 42, 50, 36, 29, 32,
};

constexpr int kKeyShifts[kRounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format on

// Output bit i is input bit table[i], both counted from 1 at the most significant end of
// their widths.
template <std::size_t kOutputWidth>
std::uint64_t Permute(std::uint64_t input, int inputWidth,
                      const std::uint8_t (&table)[kOutputWidth]) {
    std::uint64_t output = 0;
    for (const std::uint8_t bit : table) {
        output = output << 1 | ((input >> (inputWidth - bit)) & 1);
    }
    return output;
}

std::uint32_t RotateLeft28(std::uint32_t value, int count) {
    return ((value << count) | (value >> (28 - count))) & 0x0fffffff;
}

// Raw subkeys are the 48-bit PC-2 outputs as two 24-bit halves. The cooked form gives each
// S-box's six key bits a byte of their own, the first four S-boxes in the first word, so
// the round picks them with a shift instead of straddling the halves.
void DesCookKey(const std::uint32_t raw[2 * kRounds], DesKeySchedule& schedule) {
    for (int word = 0; word < 2 * kRounds; ++word) {
        std::uint32_t cooked = 0;
        for (int group = 0; group < 4; ++group) {
            cooked = cooked << 8 | ((raw[word] >> (18 - 6 * group)) & 0x3f);
        }
        schedule.words[word] = cooked;
    }
}

void DesLoadBlock(const std::uint8_t bytes[8], std::uint32_t words[2]) {
    for (int half = 0; half < 2; ++half) {
        words[half] = std::uint32_t{bytes[4 * half]} << 24 |
                      std::uint32_t{bytes[4 * half + 1]} << 16 |
                      std::uint32_t{bytes[4 * half + 2]} << 8 | bytes[4 * half + 3];
    }
}

// The cipher function f(R, K): expand, add the subkey, substitute, permute.
std::uint32_t Feistel(std::uint32_t right, const std::uint32_t subkey[2]) {
    const std::uint64_t expanded = Permute(right, 32, kExpansion);
    std::uint64_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        const std::uint32_t keyBits = (subkey[box / 4] >> (24 - 8 * (box % 4))) & 0x3f;
        const std::uint32_t six = ((expanded >> (42 - 6 * box)) & 0x3f) ^ keyBits;
        const std::uint32_t row = (six >> 4 & 2) | (six & 1);
        const std::uint32_t column = (six >> 1) & 0xf;
        substituted = substituted << 4 | kSBoxes[box][row][column];
    }
    return static_cast<std::uint32_t>(Permute(substituted, 32, kPermutation));
}

void DesEncryptBlock(std::uint32_t block[2], const DesKeySchedule& schedule) {
    const std::uint64_t permuted =
        Permute(std::uint64_t{block[0]} << 32 | block[1], 64, kInitialPermutation);
    auto left = static_cast<std::uint32_t>(permuted >> 32);
    auto right = static_cast<std::uint32_t>(permuted);
    for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t next = left ^ Feistel(right, &schedule.words[2 * round]);
        left = right;
        right = next;
    }
    // The halves are not exchanged after the last round: R16 L16 enters the final
    // permutation.
    const std::uint64_t output = Permute(std::uint64_t{right} << 32 | left, 64, kFinalPermutation);
    block[0] = static_cast<std::uint32_t>(output >> 32);
    block[1] = static_cast<std::uint32_t>(output);
}

}  // namespace

DesKeySchedule DesSetKey(const std::uint8_t key[8], int mode) {
    std::uint32_t keyWords[2];
    DesLoadBlock(key, keyWords);
    const std::uint64_t chosen =
        Permute(std::uint64_t{keyWords[0]} << 32 | keyWords[1], 64, kPermutedChoice1);
    auto c = static_cast<std::uint32_t>(chosen >> 28);
    auto d = static_cast<std::uint32_t>(chosen & 0x0fffffff);

    std::uint32_t raw[2 * kRounds];
    for (int round = 0; round < kRounds; ++round) {
        c = RotateLeft28(c, kKeyShifts[round]);
        d = RotateLeft28(d, kKeyShifts[round]);
        const std::uint64_t subkey = Permute(std::uint64_t{c} << 28 | d, 56, kPermutedChoice2);
        // Deciphering is enciphering with the subkeys in reverse order.
        const int slot = mode == kDesDecrypt ? kRounds - 1 - round : round;
        raw[2 * slot] = static_cast<std::uint32_t>(subkey >> 24);
        raw[2 * slot + 1] = static_cast<std::uint32_t>(subkey & 0xffffff);
    }

    DesKeySchedule schedule;
    DesCookKey(raw, schedule);
    return schedule;
}

void DesEncryptBytes(const DesKeySchedule& schedule, const std::uint8_t input[8],
                     std::uint8_t output[8]) {
    std::uint32_t block[2];
    DesLoadBlock(input, block);
    DesEncryptBlock(block, schedule);
    for (int i = 0; i < 8; ++i) {
        output[i] = static_cast<std::uint8_t>(block[i / 4] >> (24 - 8 * (i % 4)));
    }
}

}  // namespace qst
