#pragma once

// Myers' O(ND) difference algorithm in linear space: marks the lines of two key arrays that
// are not part of a longest common subsequence.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qst::difftool {

// The two texts, their changed flags and the furthest-reaching points of the forward and
// reverse searches, one entry per diagonal k = x - y of the whole texts. The vectors are
// made once per comparison and reused by every split.
class MyersContext {
public:
    MyersContext(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                 std::span<std::uint8_t> changedA, std::span<std::uint8_t> changedB);

    std::span<const std::uint32_t> a;
    std::span<const std::uint32_t> b;
    std::span<std::uint8_t> changedA;
    std::span<std::uint8_t> changedB;
    // Furthest x reached on each diagonal; index = k + m_offset.
    int* Forward() { return m_forward.get() + m_offset; }
    int* Reverse() { return m_reverse.get() + m_offset; }

private:
    // Not cleared: a search reads only entries it wrote before.
    std::unique_ptr<int[]> m_forward;
    std::unique_ptr<int[]> m_reverse;
    std::ptrdiff_t m_offset = 0;
};

// Marks the changed lines of a[lowA, upA) against b[lowB, upB).
void CompareSeq(MyersContext& context, int lowA, int upA, int lowB, int upB);

// A point (x, y) on an optimal edit path through the range, strictly between its corners
// when both sides are non-empty and their first and last lines differ. False when no overlap
// of the two searches was found, which consistent input never gives.
bool FindMiddleSnake(MyersContext& context, int lowA, int upA, int lowB, int upB, int& x, int& y);

// Sets changedA[i] / changedB[j] to 1 for every line outside the longest common
// subsequence found (the flags start at 0). keyBound, when not 0, promises every key is
// below it.
void MyersChangeFlags(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                      std::span<std::uint8_t> changedA, std::span<std::uint8_t> changedB,
                      std::uint32_t keyBound = 0);

}  // namespace qst::difftool
