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
    // costBound 0 takes kMyersCostBound.
    MyersContext(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                 std::span<std::uint8_t> changedA, std::span<std::uint8_t> changedB,
                 int costBound = 0);

    std::span<const std::uint32_t> a;
    std::span<const std::uint32_t> b;
    std::span<std::uint8_t> changedA;
    std::span<std::uint8_t> changedB;
    // Furthest x reached on each diagonal; index = k + m_offset.
    int* Forward() { return m_forward.get() + m_offset; }
    int* Reverse() { return m_reverse.get() + m_offset; }
    // The edit steps one search of the middle snake may take before it splits where it got
    // furthest instead.
    int CostBound() const { return m_costBound; }

private:
    // Not cleared: a search reads only entries it wrote before.
    std::unique_ptr<int[]> m_forward;
    std::unique_ptr<int[]> m_reverse;
    std::ptrdiff_t m_offset = 0;
    int m_costBound = 0;
};

// Edit steps after which a search of the middle snake gives up the shortest split: a
// search that has taken d steps has cost about d * d, so at this bound it has done some
// ten million steps, a few milliseconds. The searches of a range of fewer than twice as many
// lines, or of one whose shortest script is that short, meet within the bound, so its result
// stays the minimal one: only long texts with many changes scattered over them may get a
// longer script.
inline constexpr int kMyersCostBound = 4096;

// Marks the changed lines of a[lowA, upA) against b[lowB, upB).
void CompareSeq(MyersContext& context, int lowA, int upA, int lowB, int upB);

// A point (x, y) on an optimal edit path through the range, strictly between its corners
// when both sides are non-empty and their first and last lines differ. False when no overlap
// of the two searches was found, which consistent input never gives. A search that would
// take more than the context's cost bound in steps splits instead at the point inside the
// range that the forward or the reverse search reached furthest from its corner: the result
// is still a common subsequence, not always a longest one.
bool FindMiddleSnake(MyersContext& context, int lowA, int upA, int lowB, int upB, int& x, int& y);

// Sets changedA[i] / changedB[j] to 1 for every line outside the longest common
// subsequence found (the flags start at 0). keyBound, when not 0, promises every key is
// below it. costBound as MyersContext takes it.
void MyersChangeFlags(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                      std::span<std::uint8_t> changedA, std::span<std::uint8_t> changedB,
                      std::uint32_t keyBound = 0, int costBound = 0);

}  // namespace qst::difftool
