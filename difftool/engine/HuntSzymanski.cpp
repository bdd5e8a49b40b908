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
// - Each B line knows whether it is a threshold now, so a match that equals a threshold
//   (on two texts that are mostly alike, nearly every match of a line that repeats) costs
//   no search: such matches are stepped over 64 at a time, and only matches that change a
//   threshold are visited.
// - The B lines of an A line that lie above every threshold each extend the longest
//   subsequence in turn, replacing one another: only the lowest is visited.
// - Of the nodes one A line makes for one length, only the last (its lowest B line) can
//   ever be on a chain: it replaces the earlier ones in place, which leaves the chains as
//   they were and keeps the node count near the number of threshold changes.
// - Time and memory grow with the number of matching line pairs: a long text with many
//   repeated lines (blank lines, lone braces) has a number of pairs close to the square of
//   its length, and a node may be kept for each. Past a bound on the pairs, the match comes
//   from Myers' algorithm instead, which finds a common subsequence of the same, longest,
//   length in linear space (one close to it on long texts with changes all over them, where
//   it bounds its search).

#include "difftool/engine/HuntSzymanski.h"

#include <algorithm>
#include <bit>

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

// The lines of b[first, last] by key, each key's lines in descending order: one array of
// lines grouped by key instead of a list per key. Keys are the line classes of a
// comparison (dense, below the line count) or, for other callers, any values.
class CPositionIndex {
public:
    CPositionIndex(std::span<const std::uint32_t> b, int first, int last) {
        const auto count = static_cast<std::size_t>(last - first + 1);
        std::uint32_t highest = 0;
        for (int p = first; p <= last; ++p) {
            highest = std::max(highest, b[static_cast<std::size_t>(p)]);
        }
        if (highest < count * 4 + 1024) {
            // Dense keys index their group directly.
            m_dense = true;
            m_start.assign(static_cast<std::size_t>(highest) + 2, 0);
            for (int p = first; p <= last; ++p) {
                ++m_start[b[static_cast<std::size_t>(p)] + 1];
            }
        } else {
            // Sparse keys: the distinct keys in order, looked up by binary search.
            m_keys.assign(b.begin() + first, b.begin() + last + 1);
            std::sort(m_keys.begin(), m_keys.end());
            m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
            m_start.assign(m_keys.size() + 1, 0);
            for (int p = first; p <= last; ++p) {
                ++m_start[Group(b[static_cast<std::size_t>(p)]) + 1];
            }
        }
        for (std::size_t g = 1; g < m_start.size(); ++g) {
            m_start[g] += m_start[g - 1];
        }
        m_lines.resize(count);
        std::vector<std::uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (int p = last; p >= first; --p) {
            m_lines[fill[Group(b[static_cast<std::size_t>(p)])]++] = p;
        }
    }

    // Every line of the index, grouped by key: Of gives a part of it.
    std::span<const std::int32_t> Lines() const { return m_lines; }

    // The lines holding the key, in descending order.
    std::span<const std::int32_t> Of(std::uint32_t key) const {
        std::size_t group = 0;
        if (m_dense) {
            if (key + std::size_t{1} >= m_start.size()) {
                return {};
            }
            group = key;
        } else {
            const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), key);
            if (found == m_keys.end() || *found != key) {
                return {};
            }
            group = static_cast<std::size_t>(found - m_keys.begin());
        }
        return std::span<const std::int32_t>(m_lines).subspan(m_start[group],
                                                              m_start[group + 1] - m_start[group]);
    }

private:
    std::size_t Group(std::uint32_t key) const {
        return m_dense ? key
                       : static_cast<std::size_t>(
                             std::lower_bound(m_keys.begin(), m_keys.end(), key) - m_keys.begin());
    }

    bool m_dense = false;
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint32_t> m_start;
    std::vector<std::int32_t> m_lines;
};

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

    const CPositionIndex positions(b, j, endB);
    std::uint64_t pairs = 0;
    for (int i = j; i <= endA; ++i) {
        pairs += positions.Of(a[static_cast<std::size_t>(i)]).size();
    }
    const auto lines = static_cast<std::uint64_t>(endA - j + 1 + endB - j + 1);
    if (pairs > std::max(kFewestPairsBound, kPairsPerLine * lines)) {
        MatchByMyers(a, b, j, endA, endB, match);
        return;
    }

    std::vector<std::int32_t> thresholds;
    std::vector<std::int32_t> links;  // node ending a subsequence of each length
    std::vector<CandidateNode> nodes;
    // Index in thresholds of every B line that is a threshold now, -1 for the others: an
    // equal entry, which leaves everything as it is, is found without a search.
    // Which B lines are thresholds now, one bit each, in the order the index keeps them: a
    // match that is a threshold already changes nothing, and on two texts that are mostly
    // alike nearly every match of a line that repeats is one. Looking at 64 of a key's lines
    // at a time steps over them; only the others are visited. Skipping them gives the same
    // result as visiting them: the length found for the next one is the same either way.
    const std::span<const std::int32_t> indexed = positions.Lines();
    std::vector<std::uint32_t> placeOfLine(static_cast<std::size_t>(endB - j + 1), 0);
    for (std::size_t place = 0; place < indexed.size(); ++place) {
        placeOfLine[static_cast<std::size_t>(indexed[place] - j)] =
            static_cast<std::uint32_t>(place);
    }
    std::vector<std::uint64_t> isThreshold((indexed.size() + 63) / 64, 0);
    const auto mark = [&](std::int32_t lineB, bool on) {
        const std::uint32_t place = placeOfLine[static_cast<std::size_t>(lineB - j)];
        const std::uint64_t bit = std::uint64_t{1} << (place % 64);
        std::uint64_t& word = isThreshold[place / 64];
        word = on ? word | bit : word & ~bit;
    };
    // The loop below runs once per match visited: it works on plain pointers, which the
    // compiler keeps in registers (thresholds moves only when it grows).
    std::int32_t* threshold = nullptr;
    std::size_t thresholdCount = 0;
    const auto append = [&](std::int32_t c) {
        thresholds.push_back(c);
        threshold = thresholds.data();
        thresholdCount = thresholds.size();
        mark(c, true);
        return static_cast<int>(thresholdCount - 1);
    };
    const auto setThreshold = [&](int k, std::int32_t c) {
        std::int32_t& entry = threshold[k];
        mark(entry, false);
        entry = c;
        mark(c, true);
    };
    for (int i = j; i <= endA; ++i) {
        const std::span<const std::int32_t> matches = positions.Of(a[static_cast<std::size_t>(i)]);
        // The lines above every threshold all extend the longest subsequence, each replacing
        // the one before it: only the lowest of them leaves a trace.
        const std::int32_t top = thresholdCount == 0 ? -1 : threshold[thresholdCount - 1];
        const auto above = static_cast<std::size_t>(
            std::partition_point(matches.begin(), matches.end(),
                                 [&](std::int32_t line) { return line > top; }) -
            matches.begin());
        const auto groupStart = static_cast<std::size_t>(matches.data() - indexed.data());
        const std::size_t end = groupStart + matches.size();
        std::size_t place = groupStart + (above > 1 ? above - 1 : 0);
        int k = 0;
        while (place < end) {
            // The next match at or after place that is not a threshold. A match handled
            // below changes only thresholds at or above it, never those of the matches
            // after it, so the bits are read as they come.
            std::size_t word = place / 64;
            std::uint64_t open = ~isThreshold[word] & (~std::uint64_t{0} << (place % 64));
            while (open == 0 && (word + 1) * 64 < end) {
                open = ~isThreshold[++word];
            }
            if (open == 0) {
                break;
            }
            place = word * 64 + static_cast<std::size_t>(std::countr_zero(open));
            if (place >= end) {
                break;
            }
            const std::int32_t c = indexed[place++];
            if (k > 0 && threshold[k - 1] < c && c < threshold[k]) {
                setThreshold(k, c);
            } else if (thresholdCount == 0 || threshold[thresholdCount - 1] < c) {
                k = append(c);
            } else {
                // The first threshold above c among [0, hi]; c is none of them.
                const int hi = k <= 0 ? static_cast<int>(thresholdCount) - 1 : k;
                k = static_cast<int>(std::upper_bound(threshold, threshold + hi + 1, c) -
                                     threshold);
                if (static_cast<std::size_t>(k) == thresholdCount) {
                    append(c);
                } else {
                    setThreshold(k, c);
                }
            }
            if (static_cast<std::size_t>(k) < links.size()) {
                CandidateNode& last =
                    nodes[static_cast<std::size_t>(links[static_cast<std::size_t>(k)])];
                if (last.lineA == i) {
                    // A node of this same A line for this length: no later node can have
                    // taken it as its previous one yet, and its own previous node is the
                    // one this node would take, so it is replaced in place.
                    last.lineB = c;
                    continue;
                }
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
