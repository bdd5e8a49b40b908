#include "tests/difftool/MergeRuleJudge.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>

namespace qst::test {
namespace {

using Strings = std::vector<std::string>;
// Pairs (base line, side line) of equal lines, increasing in both.
using Chain = std::vector<std::pair<int, int>>;

// Every longest common subsequence of base and side, as its pairs: every walk from the
// start of both texts to the end of either that, one step at a time, passes over a line of
// one text or pairs two equal lines, and never takes a step after which fewer pairs can be
// made than the longest common subsequence holds. The same pairs may come from more than
// one walk.
class CLongestChains {
public:
    CLongestChains(const Strings& base, const Strings& side)
        : m_base(base),
          m_side(side),
          m_longest(base.size() + 1, std::vector<int>(side.size() + 1, 0)) {
        for (int i = static_cast<int>(base.size()) - 1; i >= 0; --i) {
            for (int j = static_cast<int>(side.size()) - 1; j >= 0; --j) {
                m_longest[i][j] = base[i] == side[j]
                                      ? m_longest[i + 1][j + 1] + 1
                                      : std::max(m_longest[i + 1][j], m_longest[i][j + 1]);
            }
        }
    }

    std::vector<Chain> All() {
        m_chains.clear();
        Chain chain;
        Walk(0, 0, chain);
        return m_chains;
    }

private:
    void Walk(int i, int j, Chain& chain) {
        if (i == static_cast<int>(m_base.size()) || j == static_cast<int>(m_side.size())) {
            m_chains.push_back(chain);
            return;
        }
        const int ahead = m_longest[i][j];
        if (m_base[i] == m_side[j] && m_longest[i + 1][j + 1] + 1 == ahead) {
            chain.emplace_back(i, j);
            Walk(i + 1, j + 1, chain);
            chain.pop_back();
        }
        if (m_longest[i + 1][j] == ahead) {
            Walk(i + 1, j, chain);
        }
        if (m_longest[i][j + 1] == ahead) {
            Walk(i, j + 1, chain);
        }
    }

    const Strings& m_base;
    const Strings& m_side;
    // [i][j]: the length of a longest common subsequence of base from line i and side from
    // line j on.
    std::vector<std::vector<int>> m_longest;
    std::vector<Chain> m_chains;
};

// For each base line, the side's line that every longest common subsequence pairs it with;
// none when one leaves it unpaired or two pair it differently.
std::vector<std::optional<int>> FixedPartners(const Strings& base, const Strings& side) {
    std::vector<std::set<int>> partners(base.size());
    std::vector<bool> leftUnpaired(base.size(), false);
    for (const Chain& chain : CLongestChains(base, side).All()) {
        std::vector<bool> paired(base.size(), false);
        for (const auto& [i, j] : chain) {
            partners[i].insert(j);
            paired[i] = true;
        }
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (!paired[i]) {
                leftUnpaired[i] = true;
            }
        }
    }
    std::vector<std::optional<int>> fixed(base.size());
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (!leftUnpaired[i] && partners[i].size() == 1) {
            fixed[i] = *partners[i].begin();
        }
    }
    return fixed;
}

// The same from tables of the longest common subsequences of the two texts' starts and
// ends: base line i is paired with side line j by every longest one exactly when none leaves
// i unpaired (no split of the side around i keeps the longest length) and (i, j) is the only
// pair of i that one can hold.
std::vector<std::optional<int>> FixedPartnersByTables(const Strings& base, const Strings& side) {
    const std::size_t n = base.size();
    const std::size_t m = side.size();
    std::vector<std::vector<int>> starts(n + 1, std::vector<int>(m + 1, 0));
    std::vector<std::vector<int>> ends(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            starts[i][j] = base[i - 1] == side[j - 1]
                               ? starts[i - 1][j - 1] + 1
                               : std::max(starts[i - 1][j], starts[i][j - 1]);
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            ends[i][j] = base[i] == side[j] ? ends[i + 1][j + 1] + 1
                                            : std::max(ends[i + 1][j], ends[i][j + 1]);
        }
    }
    const int longest = starts[n][m];
    std::vector<std::optional<int>> fixed(n);
    for (std::size_t i = 0; i < n; ++i) {
        bool unpaired = false;
        std::vector<int> partners;
        for (std::size_t j = 0; j <= m; ++j) {
            unpaired = unpaired || starts[i][j] + ends[i + 1][j] == longest;
            if (j < m && base[i] == side[j] && starts[i][j] + 1 + ends[i + 1][j + 1] == longest) {
                partners.push_back(static_cast<int>(j));
            }
        }
        if (!unpaired && partners.size() == 1) {
            fixed[i] = partners.front();
        }
    }
    return fixed;
}

struct Anchor {
    int base;
    int theirs;
    int yours;
};

// The lines strictly between two positions.
Strings Between(const Strings& lines, int before, int after) {
    return Strings(lines.begin() + (before + 1), lines.begin() + after);
}

// The rule's merge, given each side's fixed partners.
LineMergeOutcome MergeAroundAnchors(const Strings& base, const Strings& theirs,
                                    const Strings& yours,
                                    const std::vector<std::optional<int>>& inTheirs,
                                    const std::vector<std::optional<int>>& inYours) {
    std::vector<Anchor> anchors{{-1, -1, -1}};
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (inTheirs[i] && inYours[i]) {
            anchors.push_back({static_cast<int>(i), *inTheirs[i], *inYours[i]});
        }
    }
    anchors.push_back({static_cast<int>(base.size()), static_cast<int>(theirs.size()),
                       static_cast<int>(yours.size())});

    LineMergeOutcome outcome;
    for (std::size_t k = 0; k + 1 < anchors.size(); ++k) {
        const Anchor& from = anchors[k];
        const Anchor& to = anchors[k + 1];
        const Strings baseStretch = Between(base, from.base, to.base);
        const Strings theirStretch = Between(theirs, from.theirs, to.theirs);
        const Strings yourStretch = Between(yours, from.yours, to.yours);
        const Strings* taken = nullptr;
        if (theirStretch == baseStretch) {
            taken = &yourStretch;
        } else if (yourStretch == baseStretch) {
            taken = &theirStretch;
        } else if (theirStretch == yourStretch) {
            taken = &theirStretch;
        } else {
            outcome.conflict = true;
        }
        if (taken != nullptr) {
            outcome.merged.insert(outcome.merged.end(), taken->begin(), taken->end());
        }
        if (to.base < static_cast<int>(base.size())) {
            outcome.merged.push_back(base[to.base]);
        }
    }
    if (outcome.conflict) {
        outcome.merged.clear();
    }
    return outcome;
}

}  // namespace

LineMergeOutcome JudgeMerge(const Strings& base, const Strings& theirs, const Strings& yours) {
    return MergeAroundAnchors(base, theirs, yours, FixedPartners(base, theirs),
                              FixedPartners(base, yours));
}

LineMergeOutcome JudgeMergeByTables(const Strings& base, const Strings& theirs,
                                    const Strings& yours) {
    return MergeAroundAnchors(base, theirs, yours, FixedPartnersByTables(base, theirs),
                              FixedPartnersByTables(base, yours));
}

std::string ShowLines(const Strings& lines) {
    if (lines.empty()) {
        return "(none)";
    }
    std::string shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shown += (i == 0 ? "" : "|") + (lines[i].empty() ? std::string("(blank)") : lines[i]);
    }
    return shown;
}

}  // namespace qst::test
