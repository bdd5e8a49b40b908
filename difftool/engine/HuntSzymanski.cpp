// The Hunt-Szymanski longest-common-subsequence algorithm, after J. W. Hunt and T. G.
// Szymanski, "A Fast Algorithm for Computing Longest Common Subsequences", Communications
// of the ACM 20(5), 1977.
//
// For each line of A in order, the lines of B with the same key are visited from the last
// to the first. A threshold array T holds, for every length k + 1, the smallest B line
// that ends a common subsequence of that length found so far; T is strictly increasing, so
// each match finds its length by binary search and lowers one threshold. A candidate node
// (previous node, A line, B line) is kept for every change of T, and the chain from the
// node of the longest length back through its predecessors is one longest common
// subsequence. Visiting B's lines in descending order keeps two matches of the same A line
// from extending each other.
//
// Worth knowing:
// - Before the search, a common prefix and suffix are matched directly; two equal texts
//   never reach the search at all.
// - Time and memory grow with the number of matching line pairs: a long text with many
//   repeated lines (blank lines, lone braces) has a number of pairs close to the square of
//   its length, and a node may be kept for each. Past a bound on the pairs, the match comes
//   from Myers' algorithm instead, which finds a common subsequence of the same, longest,
//   length in linear space.

#include "difftool/engine/HuntSzymanski.h"

#include <algorithm>
#include <unordered_map>

#include "difftool/engine/MyersDiff.h"

namespace qst::difftool {
namespace {

// Matching pairs above which the search would cost more than Myers' algorithm: a few
// million nodes at most, or a few per line of a long text.
constexpr std::uint64_t kFewestPairsBound = 4'000'000;
constexpr std::uint64_t kPairsPerLine = 16;

// The match of a[first, endA] and b[first, endB] from Myers' changed flags: the unchanged
// lines of the two sides pair up in order.
void MatchByMyers(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, int first,
                  int endA, int endB, std::vector<std::int32_t>& match) {
    const auto countA = static_cast<std::size_t>(endA - first + 1);
    const auto countB = static_cast<std::size_t>(endB - first + 1);
    std::vector<std::uint8_t> changedA(countA, 0);
    std::vector<std::uint8_t> changedB(countB, 0);
    MyersChangeFlags(a.subspan(static_cast<std::size_t>(first), countA),
                     b.subspan(static_cast<std::size_t>(first), countB), changedA, changedB);
    std::size_t j = 0;
    for (std::size_t i = 0; i < countA; ++i) {
        if (changedA[i] != 0) {
            continue;
        }
        while (changedB[j] != 0) {
            ++j;
        }
        match[static_cast<std::size_t>(first) + i] = first + static_cast<std::int32_t>(j);
        ++j;
    }
}

struct CandidateNode {
    std::int32_t previous;  // index of the previous node, -1 for none
    std::int32_t lineA;
    std::int32_t lineB;
};

}  // namespace

int BinaryReplace(std::vector<std::int32_t>& thresholds, std::int32_t value, int hi) {
    if (hi <= 0) {
        hi = static_cast<int>(thresholds.size()) - 1;
    }
    if (!thresholds.empty() && thresholds.back() >= value) {
        int lo = 0;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const std::int32_t entry = thresholds[static_cast<std::size_t>(mid)];
            if (entry == value) {
                return -1;
            }
            if (entry < value) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        thresholds[static_cast<std::size_t>(lo)] = value;
        return lo;
    }
    thresholds.push_back(value);
    return static_cast<int>(thresholds.size()) - 1;
}

void LcsHuntSzymanski(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                      std::vector<std::int32_t>& match) {
    match.assign(a.size(), -1);
    int endA = static_cast<int>(a.size()) - 1;
    int endB = static_cast<int>(b.size()) - 1;
    int j = 0;
    while (j <= endA && j <= endB &&
           a[static_cast<std::size_t>(j)] == b[static_cast<std::size_t>(j)]) {
        match[static_cast<std::size_t>(j)] = j;
        ++j;
    }
    while (j <= endA && j <= endB &&
           a[static_cast<std::size_t>(endA)] == b[static_cast<std::size_t>(endB)]) {
        match[static_cast<std::size_t>(endA)] = endB;
        --endA;
        --endB;
    }
    if (j > endA || j > endB) {
        return;
    }

    // Positions of each key among B's remaining lines, in descending order.
    std::unordered_map<std::uint32_t, std::vector<std::int32_t>> positions;
    for (int p = endB; p >= j; --p) {
        positions[b[static_cast<std::size_t>(p)]].push_back(p);
    }

    std::uint64_t pairs = 0;
    for (int i = j; i <= endA; ++i) {
        const auto found = positions.find(a[static_cast<std::size_t>(i)]);
        pairs += found == positions.end() ? 0 : found->second.size();
    }
    const auto lines = static_cast<std::uint64_t>(endA - j + 1 + endB - j + 1);
    if (pairs > std::max(kFewestPairsBound, kPairsPerLine * lines)) {
        MatchByMyers(a, b, j, endA, endB, match);
        return;
    }

    std::vector<std::int32_t> thresholds;
    std::vector<std::int32_t> links;  // node ending a subsequence of each length
    std::vector<CandidateNode> nodes;
    for (int i = j; i <= endA; ++i) {
        const auto found = positions.find(a[static_cast<std::size_t>(i)]);
        if (found == positions.end()) {
            continue;
        }
        int k = 0;
        for (const std::int32_t c : found->second) {
            if (k > 0 && thresholds[static_cast<std::size_t>(k - 1)] < c &&
                c < thresholds[static_cast<std::size_t>(k)]) {
                thresholds[static_cast<std::size_t>(k)] = c;
            } else {
                k = BinaryReplace(thresholds, c, k);
            }
            if (k == -1) {
                continue;
            }
            const std::int32_t previous = k >= 1 ? links[static_cast<std::size_t>(k - 1)] : -1;
            nodes.push_back(CandidateNode{previous, i, c});
            const auto node = static_cast<std::int32_t>(nodes.size() - 1);
            if (static_cast<std::size_t>(k) == links.size()) {
                links.push_back(node);
            } else {
                links[static_cast<std::size_t>(k)] = node;
            }
        }
    }
    if (thresholds.empty()) {
        return;
    }
    for (std::int32_t node = links[thresholds.size() - 1]; node != -1;
         node = nodes[static_cast<std::size_t>(node)].previous) {
        const CandidateNode& entry = nodes[static_cast<std::size_t>(node)];
        match[static_cast<std::size_t>(entry.lineA)] = entry.lineB;
    }
}

void LcsToChangeFlags(DiffSide& a, DiffSide& b) {
    std::vector<std::int32_t> match;
    LcsHuntSzymanski(a.keys, b.keys, match);
    a.changed.assign(static_cast<std::size_t>(a.count), 1);
    b.changed.assign(static_cast<std::size_t>(b.count), 1);
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i] != -1) {
            a.changed[i] = 0;
            b.changed[static_cast<std::size_t>(match[i])] = 0;
        }
    }
}

}  // namespace qst::difftool
