// Myers' difference algorithm in its linear-space form, after E. W. Myers, "An O(ND)
// Difference Algorithm and Its Variations", Algorithmica 1 (1986), sections 3 and 4b.
//
// An edit script between A and B is a path through the edit graph from (0, 0) to (N, M):
// a horizontal step deletes a line of A, a vertical step inserts a line of B, a diagonal
// step ("snake") keeps a line both share. For D = 0, 1, ... the forward search keeps, for
// each diagonal k = x - y, the furthest x that a path with D non-diagonal steps reaches;
// the reverse search does the same from (N, M) backwards. When the two meet on a diagonal,
// the meeting point lies on a shortest path, so the problem splits there into two smaller
// ones. Space stays linear: only the current frontier of each search is kept.
//
// Worth knowing:
// - Before the search, every line whose key does not occur on the other side at all is
//   marked changed and left out. No common subsequence can hold such a line, so a longest
//   common subsequence of what remains is one of the whole texts and the number of changed
//   lines stays the smallest possible, while the search works only on lines that can match:
//   for typical edits (new or rewritten lines) most of the saving.
// - The first half of a split is solved by recursion and the second by the enclosing loop;
//   each half holds about half of the edits, so the recursion is only log D deep.
// - Both searches may wander onto diagonals outside the current rectangle (their points
//   are then outside it too); they are never read before the searches meet, and the
//   vectors are sized for the diagonals of the whole texts plus the widest search.
// - A split point must lie strictly between the rectangle's corners, otherwise a half would
//   be the whole problem again. For a range whose first and last lines differ this always
//   holds; should it ever fail, the whole range is marked changed instead of looping.
// - A search costs about the square of its edit steps: long texts with changes scattered all
//   over them would cost far more than reading them. Past a bound on the steps (see
//   kMyersCostBound) a search stops and splits at the point one of its two halves got
//   furthest: a common subsequence is still found, in bounded time, if not the longest one.

#include "difftool/engine/MyersDiff.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qst::difftool {
namespace {

constexpr std::uint8_t kOnSideA = 1;
constexpr std::uint8_t kOnSideB = 2;

// Which sides each key occurs on.
class CKeyPresence {
public:
    CKeyPresence(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                 std::uint32_t keyBound) {
        // A bound far above the lines compared (the line classes of a whole file, when a
        // merge compares a few of its lines again) would cost more to clear than the lines.
        const std::size_t denseLimit = (a.size() + b.size()) * 4 + 1024;
        if (keyBound > denseLimit) {
            keyBound = 0;
        }
        if (keyBound == 0) {
            // Keys that are line classes are dense even when nobody promised a bound.
            std::uint32_t highest = 0;
            for (const auto& keys : {a, b}) {
                for (const std::uint32_t key : keys) {
                    highest = std::max(highest, key);
                }
            }
            if (highest < denseLimit) {
                keyBound = highest + 1;
            }
        }
        if (keyBound > 0) {
            m_dense.assign(keyBound, 0);
        }
        for (const std::uint32_t key : a) {
            Mark(key, kOnSideA);
        }
        for (const std::uint32_t key : b) {
            Mark(key, kOnSideB);
        }
    }

    bool OnBoth(std::uint32_t key) const {
        const std::uint8_t both = kOnSideA | kOnSideB;
        if (!m_dense.empty()) {
            return m_dense[key] == both;
        }
        return m_sparse.at(key) == both;
    }

private:
    void Mark(std::uint32_t key, std::uint8_t side) {
        if (!m_dense.empty()) {
            m_dense.at(key) |= side;
        } else {
            m_sparse[key] |= side;
        }
    }

    std::vector<std::uint8_t> m_dense;
    std::unordered_map<std::uint32_t, std::uint8_t> m_sparse;
};

// The keys of the lines of one side that also occur on the other, and their rows.
struct ReducedSide {
    std::vector<std::uint32_t> keys;
    std::vector<std::int32_t> rows;
    std::vector<std::uint8_t> changed;
};

ReducedSide Reduce(std::span<const std::uint32_t> keys, std::span<std::uint8_t> changed,
                   const CKeyPresence& presence) {
    ReducedSide reduced;
    reduced.keys.reserve(keys.size());
    reduced.rows.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (presence.OnBoth(keys[i])) {
            reduced.keys.push_back(keys[i]);
            reduced.rows.push_back(static_cast<std::int32_t>(i));
        } else {
            changed[i] = 1;
        }
    }
    reduced.changed.assign(reduced.keys.size(), 0);
    return reduced;
}

// The keys a and b have in common from a[0] and b[0] on (at most limit of them): the
// snake a search follows. Most end at once; a long one is compared four keys at a time.
inline int ForwardSnake(const std::uint32_t* a, const std::uint32_t* b, int limit) {
    if (limit <= 0 || a[0] != b[0]) {
        return 0;
    }
    int run = 1;
#if defined(__SSE2__)
    for (; run + 4 <= limit; run += 4) {
        const __m128i keysA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + run));
        const __m128i keysB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + run));
        const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(keysA, keysB)));
        if (equal != 0xF) {
            return run + std::countr_one(static_cast<unsigned>(equal));
        }
    }
#endif
    while (run < limit && a[run] == b[run]) {
        ++run;
    }
    return run;
}

// The same backwards: the keys in common ending at a[-1] and b[-1].
inline int ReverseSnake(const std::uint32_t* a, const std::uint32_t* b, int limit) {
    if (limit <= 0 || a[-1] != b[-1]) {
        return 0;
    }
    int run = 1;
#if defined(__SSE2__)
    for (; run + 4 <= limit; run += 4) {
        const __m128i keysA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a - run - 4));
        const __m128i keysB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - run - 4));
        const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(keysA, keysB)));
        if (equal != 0xF) {
            // The highest of the four keys is the nearest.
            return run + std::countl_one(static_cast<std::uint8_t>(equal << 4));
        }
    }
#endif
    while (run < limit && a[-1 - run] == b[-1 - run]) {
        ++run;
    }
    return run;
}

void MarkRange(std::span<std::uint8_t> changed, int low, int up) {
    for (int i = low; i < up; ++i) {
        changed[static_cast<std::size_t>(i)] = 1;
    }
}

// Whether (x, y) lies in the range and is neither of its corners: a split there leaves two
// smaller problems.
bool SplitsRange(int x, int y, int lowA, int upA, int lowB, int upB) {
    return x >= lowA && x <= upA && y >= lowB && y <= upB && !(x == lowA && y == lowB) &&
           !(x == upA && y == upB);
}

}  // namespace

MyersContext::MyersContext(std::span<const std::uint32_t> keysA,
                           std::span<const std::uint32_t> keysB, std::span<std::uint8_t> flagsA,
                           std::span<std::uint8_t> flagsB, int costBound)
    : a(keysA),
      b(keysB),
      changedA(flagsA),
      changedB(flagsB),
      m_costBound(costBound > 0 ? costBound : kMyersCostBound) {
    // Diagonals of a search in a sub-range start at lowA - lowB or upA - upB (both within
    // [-M, N]) and move at most (n + m) / 2 + 1 <= (N + M) / 2 + 1 away, plus one on each
    // side for the neighbours read.
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t reach = (n + m) / 2 + 2;
    m_offset = m + reach;
    const auto size = static_cast<std::size_t>(n + m + 2 * reach + 1);
    m_forward = std::make_unique_for_overwrite<int[]>(size);
    m_reverse = std::make_unique_for_overwrite<int[]>(size);
}

bool FindMiddleSnake(MyersContext& context, int lowA, int upA, int lowB, int upB, int& x, int& y) {
    const std::uint32_t* a = context.a.data();
    const std::uint32_t* b = context.b.data();
    int* down = context.Forward();
    int* up = context.Reverse();
    const int n = upA - lowA;
    const int m = upB - lowB;
    const int downK = lowA - lowB;  // diagonal of the forward start
    const int upK = upA - upB;      // diagonal of the reverse start
    const bool odd = ((n - m) & 1) != 0;
    down[downK + 1] = lowA;
    up[upK - 1] = upA;

    const int maxD = std::min((n + m) / 2 + 1, context.CostBound());
    for (int d = 0; d <= maxD; ++d) {
        for (int k = downK - d; k <= downK + d; k += 2) {
            int fx;
            if (k == downK - d) {
                fx = down[k + 1];  // down from diagonal k + 1
            } else {
                fx = down[k - 1] + 1;  // right from diagonal k - 1
                if (k < downK + d && down[k + 1] >= fx) {
                    fx = down[k + 1];
                }
            }
            const int fy = fx - k;
            fx += ForwardSnake(a + fx, b + fy, std::min(upA - fx, upB - fy));
            down[k] = fx;
            // With an odd difference of lengths the paths meet on a forward step.
            if (odd && k > upK - d && k < upK + d && up[k] <= down[k]) {
                x = down[k];
                y = x - k;
                return true;
            }
        }
        for (int k = upK - d; k <= upK + d; k += 2) {
            int rx;
            if (k == upK + d) {
                rx = up[k - 1];  // up from diagonal k - 1
            } else {
                rx = up[k + 1] - 1;  // left from diagonal k + 1
                if (k > upK - d && up[k - 1] < rx) {
                    rx = up[k - 1];
                }
            }
            const int ry = rx - k;
            rx -= ReverseSnake(a + rx, b + ry, std::min(rx - lowA, ry - lowB));
            up[k] = rx;
            if (!odd && k >= downK - d && k <= downK + d && up[k] <= down[k]) {
                x = down[k];
                y = x - k;
                return true;
            }
        }
    }
    if (maxD == (n + m) / 2 + 1) {
        return false;
    }
    // Too costly: the point of either search inside the range furthest from its corner.
    const auto inside = [&](int px, int py) { return SplitsRange(px, py, lowA, upA, lowB, upB); };
    int best = 0;
    for (int k = downK - maxD; k <= downK + maxD; k += 2) {
        const int fx = down[k];
        if (inside(fx, fx - k) && 2 * fx - k - lowA - lowB > best) {
            best = 2 * fx - k - lowA - lowB;
            x = fx;
            y = fx - k;
        }
    }
    for (int k = upK - maxD; k <= upK + maxD; k += 2) {
        const int rx = up[k];
        if (inside(rx, rx - k) && upA + upB - (2 * rx - k) > best) {
            best = upA + upB - (2 * rx - k);
            x = rx;
            y = rx - k;
        }
    }
    return best > 0;
}

void CompareSeq(MyersContext& context, int lowA, int upA, int lowB, int upB) {
    const std::uint32_t* a = context.a.data();
    const std::uint32_t* b = context.b.data();
    for (;;) {
        while (lowA < upA && lowB < upB && a[lowA] == b[lowB]) {
            ++lowA;
            ++lowB;
        }
        while (lowA < upA && lowB < upB && a[upA - 1] == b[upB - 1]) {
            --upA;
            --upB;
        }
        if (lowA == upA) {
            MarkRange(context.changedB, lowB, upB);
            return;
        }
        if (lowB == upB) {
            MarkRange(context.changedA, lowA, upA);
            return;
        }
        int x = 0;
        int y = 0;
        const bool found = FindMiddleSnake(context, lowA, upA, lowB, upB, x, y);
        const bool inside = found && SplitsRange(x, y, lowA, upA, lowB, upB);
        if (!inside) {
            // Every line of the range changed is a correct, if not the shortest, answer.
            MarkRange(context.changedA, lowA, upA);
            MarkRange(context.changedB, lowB, upB);
            return;
        }
        CompareSeq(context, lowA, x, lowB, y);
        lowA = x;
        lowB = y;
    }
}

void MyersChangeFlags(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                      std::span<std::uint8_t> changedA, std::span<std::uint8_t> changedB,
                      std::uint32_t keyBound, int costBound) {
    ReducedSide reducedA;
    ReducedSide reducedB;
    {
        const CKeyPresence presence(a, b, keyBound);
        reducedA = Reduce(a, changedA, presence);
        reducedB = Reduce(b, changedB, presence);
    }
    {
        MyersContext context(reducedA.keys, reducedB.keys, reducedA.changed, reducedB.changed,
                             costBound);
        CompareSeq(context, 0, static_cast<int>(reducedA.keys.size()), 0,
                   static_cast<int>(reducedB.keys.size()));
    }
    for (const auto& [reduced, changed] :
         {std::pair{&reducedA, changedA}, std::pair{&reducedB, changedB}}) {
        for (std::size_t i = 0; i < reduced->rows.size(); ++i) {
            if (reduced->changed[i] != 0) {
                changed[static_cast<std::size_t>(reduced->rows[i])] = 1;
            }
        }
    }
}

}  // namespace qst::difftool
