// The diff algorithms and hunks: minimality against a plain dynamic program and against
// GNU diff's minimal mode, hunks that rebuild the second text from the first (also through
// `patch`), and Hunt-Szymanski against Myers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DynamicTextBuffer.h"
#include "difftool/engine/HuntSzymanski.h"
#include "difftool/engine/MyersDiff.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using Keys = std::vector<std::uint32_t>;
using test::TempDir;

CDiffHunkArray Diff(const Keys& a, const Keys& b, bool useMyers) {
    CDiffHunkArray hunks;
    std::string message;
    EXPECT_TRUE(DiffLineHashes(a, b, hunks, message, useMyers));
    return hunks;
}

// Length of a longest common subsequence, by the textbook dynamic program.
int LcsLength(const Keys& a, const Keys& b) {
    std::vector<int> row(b.size() + 1, 0);
    for (const std::uint32_t key : a) {
        int diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = key == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// B rebuilt from the hunks: common runs taken from A, changed lines of B from B. Also checks
// that the ranges of each side cover it in order without gaps.
Keys Apply(const Keys& a, const Keys& b, const CDiffHunkArray& hunks) {
    Keys result;
    int nextA = 1;
    int nextB = 1;
    const auto take = [](int first, int last, int& next, const char* what) {
        if (first < 1 || last < first) {
            return false;
        }
        EXPECT_EQ(first, next) << what;
        next = last + 1;
        return true;
    };
    for (const CDiffHunk& hunk : hunks) {
        take(hunk.changedFirstA, hunk.changedLastA, nextA, "changed A");
        if (take(hunk.changedFirstB, hunk.changedLastB, nextB, "changed B")) {
            result.insert(result.end(), b.begin() + hunk.changedFirstB - 1,
                          b.begin() + hunk.changedLastB);
        }
        if (take(hunk.commonFirstA, hunk.commonLastA, nextA, "common A")) {
            EXPECT_TRUE(take(hunk.commonFirstB, hunk.commonLastB, nextB, "common B"));
            EXPECT_EQ(hunk.commonLastA - hunk.commonFirstA, hunk.commonLastB - hunk.commonFirstB);
            result.insert(result.end(), a.begin() + hunk.commonFirstA - 1,
                          a.begin() + hunk.commonLastA);
        }
    }
    EXPECT_EQ(nextA, static_cast<int>(a.size()) + 1);
    EXPECT_EQ(nextB, static_cast<int>(b.size()) + 1);
    return result;
}

int ChangedLines(const CDiffHunkArray& hunks) {
    return test::HunkChangedLines(hunks);
}

Keys RandomKeys(std::mt19937& random, int length, std::uint32_t alphabet) {
    std::uniform_int_distribution<std::uint32_t> pick(0, alphabet - 1);
    Keys keys(static_cast<std::size_t>(length));
    for (std::uint32_t& key : keys) {
        key = pick(random);
    }
    return keys;
}

TEST(HunkTest, ShapesOfTheHunkList) {
    struct Case {
        const char* name;
        Keys a;
        Keys b;
        std::vector<CDiffHunk> hunks;
    };
    // Fields: common A, common B, totals, previous, changed A, changed B.
    const Case cases[] = {
        {"identical",
         {1, 2, 3},
         {1, 2, 3},
         {{1, 3, 1, 3, 3, 3, -1, 0, -1, 0, -1}, {0, -1, 0, -1, 3, 3, 0, 0, -1, 0, -1}}},
        {"against empty",
         {1, 2},
         {},
         {{0, -1, 0, -1, 2, 0, -1, 1, 2, 1, 0}, {0, -1, 0, -1, 2, 0, 0, 0, -1, 0, -1}}},
        {"empty against",
         {},
         {1, 2, 3},
         {{0, -1, 0, -1, 0, 3, -1, 1, 0, 1, 3}, {0, -1, 0, -1, 0, 3, 0, 0, -1, 0, -1}}},
        {"x y z against x z",
         {1, 2, 3},
         {1, 3},
         {{1, 1, 1, 1, 3, 2, -1, 0, -1, 0, -1},
          {3, 3, 2, 2, 3, 2, 0, 2, 2, 0, -1},
          {0, -1, 0, -1, 3, 2, 1, 0, -1, 0, -1}}},
        {"changes at both ends",
         {9, 1, 2, 8},
         {7, 1, 2},
         {{2, 3, 2, 3, 4, 3, -1, 1, 1, 1, 1}, {0, -1, 0, -1, 4, 3, 0, 4, 4, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool useMyers : {true, false}) {
            const CDiffHunkArray hunks = Diff(c.a, c.b, useMyers);
            EXPECT_EQ(std::vector<CDiffHunk>(hunks.begin(), hunks.end()), c.hunks)
                << "myers " << useMyers;
        }
    }
}

// Myers finds a shortest edit script: its changed lines are n + m - 2 LCS, and its hunks
// rebuild B from A. Small alphabets give many repeated lines; larger ones many lines that
// occur on one side only.
TEST(MyersTest, ShortestScriptOnRandomKeys) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 7) * 3;
        const Keys a = RandomKeys(random, length(random), alphabet);
        const Keys b = RandomKeys(random, length(random), alphabet);
        const CDiffHunkArray hunks = Diff(a, b, true);
        const int lcs = LcsLength(a, b);
        ASSERT_EQ(ChangedLines(hunks), static_cast<int>(a.size() + b.size()) - 2 * lcs)
            << "round " << round;
        ASSERT_EQ(Apply(a, b, hunks), b) << "round " << round;
    }
}

// The middle snake is a point of a shortest path strictly inside the range: the two halves
// cost together what the whole costs, and neither half is the whole again.
TEST(MyersTest, MiddleSnakeSplitsOnAShortestPath) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(1, 30);
    const auto cost = [](const Keys& a, const Keys& b) {
        return static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b);
    };
    for (int round = 0; round < 500; ++round) {
        Keys a = RandomKeys(random, length(random), 4);
        Keys b = RandomKeys(random, length(random), 4);
        // Ranges whose ends differ, as CompareSeq hands them over.
        a.insert(a.begin(), 100);
        a.push_back(101);
        b.insert(b.begin(), 102);
        b.push_back(103);
        std::vector<std::uint8_t> changedA(a.size());
        std::vector<std::uint8_t> changedB(b.size());
        MyersContext context(a, b, changedA, changedB);
        int x = -1;
        int y = -1;
        ASSERT_TRUE(FindMiddleSnake(context, 0, static_cast<int>(a.size()), 0,
                                    static_cast<int>(b.size()), x, y));
        ASSERT_TRUE(x >= 0 && x <= static_cast<int>(a.size()) && y >= 0 &&
                    y <= static_cast<int>(b.size()));
        EXPECT_FALSE(x == 0 && y == 0);
        EXPECT_FALSE(x == static_cast<int>(a.size()) && y == static_cast<int>(b.size()));
        const Keys a1(a.begin(), a.begin() + x);
        const Keys a2(a.begin() + x, a.end());
        const Keys b1(b.begin(), b.begin() + y);
        const Keys b2(b.begin() + y, b.end());
        EXPECT_EQ(cost(a1, b1) + cost(a2, b2), cost(a, b)) << "round " << round;
    }
}

struct MyersFlags {
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;

    bool operator==(const MyersFlags&) const = default;
};

MyersFlags FlagsOf(const Keys& a, const Keys& b, int costBound) {
    MyersFlags flags{std::vector<std::uint8_t>(a.size(), 0),
                     std::vector<std::uint8_t>(b.size(), 0)};
    MyersChangeFlags(a, b, flags.a, flags.b, 0, costBound);
    return flags;
}

// The unchanged lines of each side, in order.
Keys Kept(const Keys& keys, const std::vector<std::uint8_t>& changed) {
    Keys kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (changed[i] == 0) {
            kept.push_back(keys[i]);
        }
    }
    return kept;
}

// A search cut short by a tiny bound still leaves the same lines unchanged on both sides, a
// common subsequence, if not always a longest one.
TEST(MyersTest, ACostBoundStillGivesACommonSubsequence) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(0, 300);
    int shorter = 0;
    for (int round = 0; round < 600; ++round) {
        const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 5) * 4;
        const Keys a = RandomKeys(random, length(random), alphabet);
        const Keys b = RandomKeys(random, length(random), alphabet);
        const int bound = 1 + round % 6;
        const MyersFlags flags = FlagsOf(a, b, bound);
        const Keys kept = Kept(a, flags.a);
        ASSERT_EQ(kept, Kept(b, flags.b)) << "round " << round;
        ASSERT_LE(static_cast<int>(kept.size()), LcsLength(a, b)) << "round " << round;
        shorter += static_cast<int>(kept.size()) < LcsLength(a, b) ? 1 : 0;
    }
    // The bound did cut searches short.
    EXPECT_GT(shorter, 0);
}

// The bound leaves the result of ordinary inputs as it was, bit for bit: short texts, however
// different, and long ones with few changes, or whose changes are close together.
TEST(MyersTest, TheCostBoundLeavesOrdinaryInputsMinimal) {
    std::mt19937 random(8);
    const auto edited = [&](const Keys& keys, int edits, std::uint32_t alphabet) {
        Keys copy = keys;
        std::uniform_int_distribution<std::size_t> where(0, copy.size() - 1);
        std::uniform_int_distribution<std::uint32_t> pick(0, alphabet - 1);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = where(random);
            if (edit % 3 == 0) {
                copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (edit % 3 == 1) {
                copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), pick(random));
            } else {
                copy[at] = pick(random);
            }
        }
        return copy;
    };
    const Keys unrelated2 = RandomKeys(random, 4000, 2);
    const Keys unrelated20 = RandomKeys(random, 3500, 20);
    const Keys long4 = RandomKeys(random, 200000, 4);
    const Keys long1000 = RandomKeys(random, 300000, 1000);
    Keys block = long1000;
    // Many changes, all in one stretch of 3,000 lines.
    for (std::size_t i = 150000; i < 153000; ++i) {
        block[i] = static_cast<std::uint32_t>(i % 7);
    }
    struct Case {
        const char* name;
        Keys a;
        Keys b;
    };
    const Case cases[] = {
        {"unrelated, two keys", unrelated2, RandomKeys(random, 4000, 2)},
        {"unrelated, twenty keys", unrelated20, RandomKeys(random, 4100, 20)},
        {"long, four keys, few edits", long4, edited(long4, 300, 4)},
        {"long, many keys, some edits", long1000, edited(long1000, 3000, 1000)},
        {"long, one rewritten stretch", long1000, block},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(FlagsOf(c.a, c.b, 0) == FlagsOf(c.a, c.b, std::numeric_limits<int>::max()));
    }
}

TEST(HuntSzymanskiTest, FindsALongestCommonSubsequenceLikeMyers) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> length(0, 200);
    for (int round = 0; round < 500; ++round) {
        const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 5) * 10;
        const Keys a = RandomKeys(random, length(random), alphabet);
        const Keys b = RandomKeys(random, length(random), alphabet);
        const CDiffHunkArray byHunt = Diff(a, b, false);
        const CDiffHunkArray byMyers = Diff(a, b, true);
        ASSERT_EQ(ChangedLines(byHunt), ChangedLines(byMyers)) << "round " << round;
        ASSERT_EQ(Apply(a, b, byHunt), b) << "round " << round;
    }
}

// Long texts made of a few repeated lines have nearly a square number of matching pairs;
// their match comes from Myers' algorithm, still a longest common subsequence.
TEST(HuntSzymanskiTest, ManyMatchingPairsStillGiveALongestCommonSubsequence) {
    std::mt19937 random(4);
    for (const int length : {1500, 3000}) {
        const Keys a = RandomKeys(random, length, 2);
        const Keys b = RandomKeys(random, length, 2);
        std::vector<std::int32_t> match;
        LcsHuntSzymanski(a, b, match);
        int matched = 0;
        int previous = -1;
        for (std::size_t i = 0; i < match.size(); ++i) {
            if (match[i] != -1) {
                EXPECT_GT(match[i], previous);
                EXPECT_EQ(a[i], b[static_cast<std::size_t>(match[i])]);
                previous = match[i];
                ++matched;
            }
        }
        EXPECT_EQ(matched, LcsLength(a, b)) << length;
    }
}

// The search step by step as the paper gives it: a node for every change of a threshold,
// BinaryReplace for every match. The engine must pick the very same subsequence, since the
// merge a user sees depends on which of several longest ones it is.
std::vector<std::int32_t> TextbookMatch(const Keys& a, const Keys& b) {
    std::vector<std::int32_t> match(a.size(), -1);
    int endA = static_cast<int>(a.size()) - 1;
    int endB = static_cast<int>(b.size()) - 1;
    int j = 0;
    for (; j <= endA && j <= endB && a[j] == b[j]; ++j) {
        match[j] = j;
    }
    for (; j <= endA && j <= endB && a[endA] == b[endB]; --endA, --endB) {
        match[endA] = endB;
    }
    struct Node {
        int previous;
        int lineA;
        int lineB;
    };
    std::vector<std::int32_t> thresholds;
    std::vector<int> links;
    std::vector<Node> nodes;
    for (int i = j; i <= endA; ++i) {
        int k = 0;
        for (int c = endB; c >= j; --c) {
            if (b[c] != a[i]) {
                continue;
            }
            if (k > 0 && thresholds[k - 1] < c && c < thresholds[k]) {
                thresholds[k] = c;
            } else {
                k = BinaryReplace(thresholds, c, k);
            }
            if (k == -1) {
                continue;
            }
            nodes.push_back(Node{k >= 1 ? links[k - 1] : -1, i, c});
            if (static_cast<std::size_t>(k) == links.size()) {
                links.push_back(static_cast<int>(nodes.size()) - 1);
            } else {
                links[k] = static_cast<int>(nodes.size()) - 1;
            }
        }
    }
    for (int node = thresholds.empty() ? -1 : links[thresholds.size() - 1]; node != -1;
         node = nodes[node].previous) {
        match[nodes[node].lineA] = nodes[node].lineB;
    }
    return match;
}

TEST(HuntSzymanskiTest, PicksTheSameSubsequenceAsTheTextbookSearch) {
    std::mt19937 random(6);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 400; ++round) {
        // Mostly alike texts (a few repeated lines among unique ones, some edits), as well as
        // unrelated ones over small and large alphabets and sparse keys.
        const std::uint32_t alphabet = 2 + static_cast<std::uint32_t>(round % 7) * 9;
        const Keys a = RandomKeys(random, length(random), alphabet);
        Keys b;
        if (round % 2 == 0) {
            for (const std::uint32_t key : a) {
                const int roll = percent(random);
                if (roll < 5) {
                    continue;
                }
                b.push_back(roll < 10 ? key + 1 : key);
                if (roll >= 95) {
                    b.push_back(key * 3);
                }
            }
        } else {
            b = RandomKeys(random, length(random), alphabet);
        }
        Keys sparseA = a;
        Keys sparseB = b;
        for (Keys* keys : {&sparseA, &sparseB}) {
            for (std::uint32_t& key : *keys) {
                key = key * 2654435761u + 7;
            }
        }
        for (const auto& [x, y] : {std::pair<const Keys*, const Keys*>{&a, &b},
                                   std::pair<const Keys*, const Keys*>{&sparseA, &sparseB}}) {
            std::vector<std::int32_t> match;
            LcsHuntSzymanski(*x, *y, match);
            ASSERT_EQ(match, TextbookMatch(*x, *y)) << "round " << round;
        }
    }
}

TEST(HuntSzymanskiTest, PrefixAndSuffixMatchFirst) {
    std::vector<std::int32_t> match;
    LcsHuntSzymanski(Keys{5, 5, 5}, Keys{5, 5, 5}, match);
    EXPECT_EQ(match, (std::vector<std::int32_t>{0, 1, 2}));
    // a b a against b a b a: the suffix alone matches all of A to B's last three lines.
    LcsHuntSzymanski(Keys{1, 2, 1}, Keys{2, 1, 2, 1}, match);
    EXPECT_EQ(match, (std::vector<std::int32_t>{1, 2, 3}));
    LcsHuntSzymanski(Keys{1, 2}, Keys{3, 4}, match);
    EXPECT_EQ(match, (std::vector<std::int32_t>{-1, -1}));
}

TEST(HuntSzymanskiTest, BinaryReplace) {
    struct Case {
        std::vector<std::int32_t> thresholds;
        std::int32_t value;
        int hi;
        int index;
        std::vector<std::int32_t> after;
    };
    const Case cases[] = {
        {{}, 4, 0, 0, {4}},
        {{1, 5, 9}, 12, 0, 3, {1, 5, 9, 12}},
        {{1, 5, 9}, 6, 0, 2, {1, 5, 6}},
        {{1, 5, 9}, 0, 0, 0, {0, 5, 9}},
        {{1, 5, 9}, 5, 0, -1, {1, 5, 9}},
        {{1, 5, 9}, 3, 1, 1, {1, 3, 9}},  // searching [0, 1] only
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> thresholds = c.thresholds;
        EXPECT_EQ(BinaryReplace(thresholds, c.value, c.hi), c.index) << c.value;
        EXPECT_EQ(thresholds, c.after) << c.value;
    }
}

// ---- Against GNU diff and patch on text files -----------------------------------------

class DiffPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("diff") || !test::HaveTool("patch")) {
            GTEST_SKIP() << "GNU diff or patch is not installed";
        }
    }

    // Compares two files both ways and checks every property; withPatch also has `patch`
    // apply our hunks to the first file.
    void Check(const std::string& pathA, const std::string& pathB, bool withPatch) {
        SCOPED_TRACE(pathA + " / " + pathB);
        CDynamicTextBuffer a(pathA);
        CDynamicTextBuffer b(pathB);
        test::LoadBuffer(a, pathA);
        test::LoadBuffer(b, pathB);
        const int minimal = test::GnuDiffChangedLines(pathA, pathB);
        int byMyers = -1;
        for (const bool useMyers : {true, false}) {
            CDiffHunkArray hunks;
            bool identical = false;
            std::string message;
            ASSERT_TRUE(hunks.CompareTwoFiles(a, b, CompareOptions(), identical, message, useMyers))
                << message;
            if (identical) {
                EXPECT_EQ(minimal, 0);
                return;
            }
            const int changed = test::HunkChangedLines(hunks);
            if (useMyers) {
                byMyers = changed;
                EXPECT_EQ(changed, minimal) << "Myers against diff -d";
            } else {
                EXPECT_EQ(changed, byMyers) << "Hunt-Szymanski against Myers";
            }
            EXPECT_EQ(test::ApplyHunks(a, b, hunks), test::AllLines(b));
            if (withPatch && useMyers) {
                const std::string patchPath =
                    m_dir.WriteFile("our.diff", test::HunksToNormalDiff(a, b, hunks));
                const std::string outPath = m_dir / "patched";
                const test::ToolResult result = test::RunTool(
                    {"patch", "--normal", "--silent", "-o", outPath, pathA, patchPath});
                EXPECT_EQ(result.exitCode, 0);
                EXPECT_EQ(test::ReadFile(outPath), test::ReadFile(pathB));
            }
        }
    }

    TempDir m_dir;
};

TEST_F(DiffPeerTest, RandomCodeLikePairs) {
    std::mt19937 random(31);
    for (int round = 0; round < 60; ++round) {
        const int size = round < 50 ? 20 + round * 4 : 2000;
        const std::vector<std::string> base = test::RandomCodeLines(random, size);
        const std::vector<std::string> edited =
            test::MutateLines(random, base, round < 50 ? 1 + round / 5 : 150);
        const std::string pathA = m_dir.WriteFile("a.txt", test::JoinLines(base));
        const std::string pathB = m_dir.WriteFile("b.txt", test::JoinLines(edited));
        Check(pathA, pathB, round % 10 == 0);
    }
}

// Real texts: licence versions as Debian ships them, and this project's own sources with
// random edits (blank lines and lone braces repeat everywhere in them).
TEST_F(DiffPeerTest, RealTextPairs) {
    const std::pair<const char*, const char*> licences[] = {
        {"GPL-2", "GPL-3"},
        {"LGPL-2", "LGPL-2.1"},
        {"LGPL-2.1", "LGPL-3"},
        {"GFDL-1.2", "GFDL-1.3"},
    };
    const std::string folder = "/usr/share/common-licenses/";
    for (const auto& [first, second] : licences) {
        if (std::filesystem::exists(folder + first) && std::filesystem::exists(folder + second)) {
            Check(folder + first, folder + second, true);
        }
    }

    std::mt19937 random(41);
    int sources = 0;
    for (const char* sub : {"/difftool/engine", "/client/foundation", "/platform"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(QST_SOURCE_DIR + std::string(sub))) {
            if (entry.path().extension() == ".cpp") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            std::vector<std::string> lines;
            std::string text = test::ReadFile(file.string());
            if (text.empty() || text.back() != '\n') {
                continue;
            }
            for (std::size_t start = 0; start < text.size();) {
                const std::size_t end = text.find('\n', start);
                lines.push_back(text.substr(start, end - start + 1));
                start = end + 1;
            }
            // The edits reuse the file's own lines, as moving and copying code does.
            std::vector<std::string> edited = lines;
            std::uniform_int_distribution<std::size_t> pick(0, lines.size() - 1);
            for (int change = 0; change < 12; ++change) {
                const std::size_t at = pick(random) % edited.size();
                switch (change % 3) {
                    case 0:
                        edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                    case 1:
                        edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(at),
                                      lines[pick(random)]);
                        break;
                    default:
                        edited[at] = lines[pick(random)];
                }
            }
            const std::string pathB = m_dir.WriteFile("edited.cpp", test::JoinLines(edited));
            Check(file.string(), pathB, sources % 4 == 0);
            ++sources;
        }
    }
    EXPECT_GT(sources, 10);
}

}  // namespace
}  // namespace qst::difftool
