// The pairs every shortest reading of a side agrees on, checked against full tables of
// longest common subsequences: a pair (i, j) is kept by every reading exactly when no
// reading leaves base line i unpaired and j is the only line a reading pairs it with. The
// texts are long enough that the search works in small tables, grows them, stops at hard
// places and reads them from the end; wherever it decides, it must decide as the tables do,
// and where it leaves a stretch undecided it may only claim less.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/FixedPairs.h"

namespace qst::difftool {
namespace {

using Keys = std::vector<std::uint32_t>;

// The reference: for each base line the side line every longest common subsequence pairs
// it with, -1 otherwise; and the length of one.
std::vector<int> FixedByTables(const Keys& a, const Keys& b, int& longest) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const auto cell = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    std::vector<int> forward((n + 1) * (m + 1), 0);   // of a[0, i) and b[0, j)
    std::vector<int> backward((n + 1) * (m + 1), 0);  // of a[i, n) and b[j, m)
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            forward[cell(i, j)] = a[i - 1] == b[j - 1]
                                      ? forward[cell(i - 1, j - 1)] + 1
                                      : std::max(forward[cell(i - 1, j)], forward[cell(i, j - 1)]);
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            backward[cell(i, j)] =
                a[i] == b[j] ? backward[cell(i + 1, j + 1)] + 1
                             : std::max(backward[cell(i + 1, j)], backward[cell(i, j + 1)]);
        }
    }
    longest = forward[cell(n, m)];
    std::vector<int> fixed(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        bool left = false;
        int partners = 0;
        int partner = -1;
        for (std::size_t j = 0; j <= m; ++j) {
            left = left || forward[cell(i, j)] + backward[cell(i + 1, j)] == longest;
            if (j < m && a[i] == b[j] &&
                forward[cell(i, j)] + 1 + backward[cell(i + 1, j + 1)] == longest) {
                ++partners;
                partner = static_cast<int>(j);
            }
        }
        if (!left && partners == 1) {
            fixed[i] = partner;
        }
    }
    return fixed;
}

// A guide as the merge gets one: Hunt-Szymanski's reading.
Reading GuideOf(const Keys& a, const Keys& b, std::uint32_t bound) {
    DiffSide sa{a, static_cast<int>(a.size()), {}};
    DiffSide sb{b, static_cast<int>(b.size()), {}};
    MarkChangedLines(sa, sb, false, bound, false, RunPlacement::besideOtherChanges);
    return {std::move(sa.changed), std::move(sb.changed)};
}

// How texts are made: lines drawn from a few that repeat, some unique ones among them, and
// a side that is the base with edits.
struct Shape {
    const char* name;
    int lines;
    int alphabet;     // repeated lines to draw from
    int uniquePerMille;
    int edits;
    bool periodic;    // the base cycles through the alphabet
    int rounds = 40;
};

Keys MakeBase(std::mt19937& random, const Shape& shape, std::uint32_t& nextUnique) {
    Keys base;
    for (int i = 0; i < shape.lines; ++i) {
        if (shape.periodic) {
            base.push_back(static_cast<std::uint32_t>(i % shape.alphabet));
        } else if (static_cast<int>(random() % 1000) < shape.uniquePerMille) {
            base.push_back(nextUnique++);
        } else {
            base.push_back(static_cast<std::uint32_t>(random() % static_cast<unsigned>(shape.alphabet)));
        }
    }
    return base;
}

Keys Edited(std::mt19937& random, const Keys& base, const Shape& shape, std::uint32_t& nextUnique) {
    Keys side = base;
    for (int e = 0; e < shape.edits && !side.empty(); ++e) {
        const std::size_t at = random() % side.size();
        const std::uint32_t line = random() % 3 == 0
                                       ? nextUnique++
                                       : static_cast<std::uint32_t>(random() % static_cast<unsigned>(shape.alphabet));
        switch (random() % 3) {
            case 0:
                side[at] = line;
                break;
            case 1:
                side.erase(side.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                side.insert(side.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
    }
    return side;
}

// Every pair of texts of up to five lines drawn from three.
TEST(FixedPairsTest, EveryPairOfShortTextsAgreesWithTheTables) {
    std::vector<Keys> texts = {{}};
    for (std::size_t from = 0; from < texts.size() && texts[from].size() < 5; ++from) {
        for (std::uint32_t line = 0; line < 3; ++line) {
            Keys longer = texts[from];
            longer.push_back(line);
            texts.push_back(std::move(longer));
        }
    }
    int mismatches = 0;
    for (const Keys& base : texts) {
        for (const Keys& side : texts) {
            int longest = 0;
            const std::vector<int> expected = FixedByTables(base, side, longest);
            const FixedReading found = FindFixedPairs(base, side, 3, GuideOf(base, side, 3));
            const std::vector<int> partners(found.partner.begin(), found.partner.end());
            if (partners != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "base " << testing::PrintToString(base) << ", side "
                              << testing::PrintToString(side);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FixedPairsTest, AgreeWithFullTablesWhereverTheyDecide) {
    const Shape shapes[] = {
        {"tiny, two lines repeating", 5, 2, 0, 2, false, 3000},
        {"short, few lines repeating", 12, 2, 0, 3, false, 400},
        {"source-like", 300, 7, 600, 12, false},
        {"braces and blank lines only", 200, 3, 0, 10, false},
        {"periodic with few edits", 400, 5, 0, 3, true},
        {"periodic with many edits", 300, 3, 0, 40, true},
        {"long, few distinct lines", 1500, 4, 50, 60, false, 3},
        // Far too hard to read whole in the tables the search allows: it stops, reads from
        // the end, and leaves the middle undecided.
        {"long and nothing but repeats", 5000, 3, 0, 400, false, 3},
    };
    std::mt19937 random(20261217);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const int rounds = shape.rounds;
        int undecided = 0;
        for (int round = 0; round < rounds; ++round) {
            std::uint32_t nextUnique = 1000;
            const Keys base = MakeBase(random, shape, nextUnique);
            const Keys side = Edited(random, base, shape, nextUnique);
            const std::uint32_t bound = nextUnique;
            int longest = 0;
            const std::vector<int> expected = FixedByTables(base, side, longest);
            const FixedReading found = FindFixedPairs(base, side, bound, GuideOf(base, side, bound));
            ASSERT_EQ(found.partner.size(), base.size());
            // The reading pairs equal lines in order and keeps every fixed pair.
            int pairs = 0;
            std::size_t j = 0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                if (found.reading.base[i] != 0) {
                    continue;
                }
                while (j < side.size() && found.reading.side[j] != 0) {
                    ++j;
                }
                ASSERT_LT(j, side.size());
                EXPECT_EQ(base[i], side[j]);
                if (found.partner[i] >= 0) {
                    EXPECT_EQ(found.partner[i], static_cast<int>(j)) << i;
                }
                ++j;
                ++pairs;
            }
            for (std::size_t i = 0; i < base.size(); ++i) {
                if (found.partner[i] >= 0) {
                    EXPECT_EQ(found.partner[i], expected[i]) << "claimed fixed: base line " << i;
                } else if (!found.undecided) {
                    EXPECT_EQ(expected[i], -1) << "fixed, not found: base line " << i;
                }
            }
            if (found.undecided) {
                ++undecided;
            } else {
                EXPECT_EQ(pairs, longest) << "the reading is no shortest one";
            }
        }
        std::printf("%s: %d of %d left undecided\n", shape.name, undecided, rounds);
        if (shape.lines <= 1500) {
            EXPECT_EQ(undecided, 0) << "decided everywhere when the work allows";
        }
    }
}

// A block too hard for the work allowed (repeated lines only, rewritten on the side) between
// two stretches of source-like lines that the side edits: only the block and the few lines
// next to it (whose tables would reach into it) are left undecided, and every pair before and
// after is decided exactly, from the start and from the end.
TEST(FixedPairsTest, OnlyTheStretchTooHardToReadIsLeftUndecided) {
    const FixedPairsWork small{std::size_t{64} << 10, std::size_t{64} << 10, 64};
    std::mt19937 random(11);
    const Shape source{"source-like", 500, 7, 600, 15, false};
    const Shape hard{"repeats", 600, 3, 0, 0, false};
    for (int round = 0; round < 5; ++round) {
        std::uint32_t nextUnique = 1000;
        const Keys before = MakeBase(random, source, nextUnique);
        const Keys block = MakeBase(random, hard, nextUnique);
        const Keys after = MakeBase(random, source, nextUnique);
        Keys base = before;
        base.insert(base.end(), block.begin(), block.end());
        base.insert(base.end(), after.begin(), after.end());
        Keys side = Edited(random, before, source, nextUnique);
        const Keys otherBlock = MakeBase(random, hard, nextUnique);
        side.insert(side.end(), otherBlock.begin(), otherBlock.end());
        const Keys afterEdited = Edited(random, after, source, nextUnique);
        side.insert(side.end(), afterEdited.begin(), afterEdited.end());
        int longest = 0;
        const std::vector<int> expected = FixedByTables(base, side, longest);
        const FixedReading found =
            FindFixedPairs(base, side, nextUnique, GuideOf(base, side, nextUnique), small);
        EXPECT_TRUE(found.undecided);
        int decided = 0;
        constexpr std::size_t kBeside = 16;
        for (std::size_t i = 0; i < base.size(); ++i) {
            const bool inBlock = i + kBeside >= before.size() &&
                                 i < before.size() + block.size() + kBeside;
            if (found.partner[i] >= 0 || !inBlock) {
                EXPECT_EQ(found.partner[i], expected[i]) << "base line " << i << (inBlock ? " (block)" : "");
            }
            decided += !inBlock && expected[i] >= 0 ? 1 : 0;
        }
        EXPECT_GT(decided, 600);
    }
}

}  // namespace
}  // namespace qst::difftool
