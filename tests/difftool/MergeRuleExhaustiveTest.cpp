// Every triple of a small space of texts merged by the line merge and by the rule written out
// by brute force (MergeRuleJudge): both must find a conflict, or both the same merged lines.
//
// The space: lines drawn from "x", "}" and "" (an empty line); a base of 0 to 4 lines and
// sides of 0 to 5 lines, each side within 3 line edits (insertion, deletion or replacement
// of one line) of the base. The triples are numbered from 0 in this order: by base, then by
// theirs, then by yours; texts by their number of lines, and texts of as many lines by their
// first line, then their second and so on, the lines ranked "x", "}", "".
//
// CI checks a sample; the whole space runs on demand with --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/difftool/MergeRuleJudge.h"
#include "tests/difftool/MergeTestSupport.h"

namespace qst::test {
namespace {

using Strings = std::vector<std::string>;

constexpr int kMostBaseLines = 4;
constexpr int kMostSideLines = 5;
constexpr int kMostEdits = 3;
// The numbers of triples in the space and in the sample, counted apart from this walk.
constexpr std::int64_t kTriples = 9'387'886;
constexpr std::int64_t kSampledTriples = 131'100;
constexpr int kMostMismatches = 10;

// The sample: every triple whose base has at most one line, and every 97th of the others.
bool InSample(std::int64_t number, const std::vector<std::string>& base) {
    return base.size() <= 1 || number % 97 == 0;
}

// Every text of `lines` lines, in the order above.
std::vector<Strings> TextsOfLength(int lines) {
    static const char* const kLines[] = {"x", "}", ""};
    std::vector<Strings> texts = {{}};
    for (int n = 0; n < lines; ++n) {
        std::vector<Strings> longer;
        for (const Strings& text : texts) {
            for (const char* line : kLines) {
                longer.push_back(text);
                longer.back().push_back(line);
            }
        }
        texts = std::move(longer);
    }
    return texts;
}

std::vector<Strings> TextsUpTo(int mostLines) {
    std::vector<Strings> texts;
    for (int lines = 0; lines <= mostLines; ++lines) {
        for (Strings& text : TextsOfLength(lines)) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

// Insertions, deletions and replacements of one line that turn a into b.
int EditDistance(const Strings& a, const Strings& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Called with a triple's number, base, theirs and yours; false stops the walk.
using TripleVisit =
    std::function<bool(std::int64_t, const Strings&, const Strings&, const Strings&)>;

// Visits every triple in order.
void ForEachTriple(const TripleVisit& visit) {
    const std::vector<Strings> sides = TextsUpTo(kMostSideLines);
    std::int64_t number = 0;
    for (const Strings& base : TextsUpTo(kMostBaseLines)) {
        std::vector<const Strings*> near;
        for (const Strings& side : sides) {
            if (EditDistance(base, side) <= kMostEdits) {
                near.push_back(&side);
            }
        }
        for (const Strings* theirs : near) {
            for (const Strings* yours : near) {
                if (!visit(number++, base, *theirs, *yours)) {
                    return;
                }
            }
        }
    }
}

struct Tally {
    std::int64_t checked = 0;
    int mismatches = 0;
};

std::string Describe(const LineMergeOutcome& outcome) {
    return outcome.conflict ? "conflict" : "clean: " + ShowLines(outcome.merged);
}

// Merges each triple that `take` keeps by the line merge and by the rule, and reports the
// triples they merge apart, stopping after kMostMismatches of them.
Tally CheckTriples(const std::function<bool(std::int64_t, const Strings&)>& take) {
    const auto started = std::chrono::steady_clock::now();
    Tally tally;
    ForEachTriple(
        [&](std::int64_t number, const Strings& base, const Strings& theirs, const Strings& yours) {
            if (!take(number, base)) {
                return true;
            }
            ++tally.checked;
            const LineMergeOutcome merged = MergeLinesInProcess(base, theirs, yours);
            const LineMergeOutcome judged = JudgeMerge(base, theirs, yours);
            if (merged.conflict != judged.conflict ||
                (!judged.conflict && merged.merged != judged.merged)) {
                ADD_FAILURE() << "triple " << number << "\n  base:   " << ShowLines(base)
                              << "\n  theirs: " << ShowLines(theirs)
                              << "\n  yours:  " << ShowLines(yours)
                              << "\n  merged: " << Describe(merged)
                              << "\n  rule:   " << Describe(judged);
                ++tally.mismatches;
            }
            return tally.mismatches < kMostMismatches;
        });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (tally.mismatches == kMostMismatches) {
        std::cout << "stopped after " << kMostMismatches << " mismatches\n";
    }
    std::cout << "checked " << tally.checked << " of " << kTriples << " triples in " << took.count()
              << " s\n";
    return tally;
}

TEST(MergeRuleExhaustiveTest, TheSpaceHoldsTheCountedTriples) {
    std::int64_t triples = 0;
    std::int64_t sampled = 0;
    ForEachTriple([&](std::int64_t number, const Strings& base, const Strings&, const Strings&) {
        ++triples;
        sampled += InSample(number, base);
        return true;
    });
    EXPECT_EQ(triples, kTriples);
    EXPECT_EQ(sampled, kSampledTriples);
}

TEST(MergeRuleExhaustiveTest, SampledTriplesMergeByTheRule) {
    const Tally tally = CheckTriples(InSample);
    if (tally.mismatches < kMostMismatches) {
        EXPECT_EQ(tally.checked, kSampledTriples);
    }
}

// The rule read from tables (for texts too long to enumerate, as the generated merges use it)
// merges as the rule read from every subsequence.
TEST(MergeRuleExhaustiveTest, TheRuleReadFromTablesIsTheSameRule) {
    int mismatches = 0;
    ForEachTriple([&](std::int64_t number, const Strings& base, const Strings& theirs,
                      const Strings& yours) {
        if (!InSample(number, base)) {
            return true;
        }
        const LineMergeOutcome enumerated = JudgeMerge(base, theirs, yours);
        const LineMergeOutcome tabled = JudgeMergeByTables(base, theirs, yours);
        if (!(enumerated == tabled)) {
            ADD_FAILURE() << "triple " << number << "\n  base:   " << ShowLines(base)
                          << "\n  theirs: " << ShowLines(theirs) << "\n  yours:  "
                          << ShowLines(yours) << "\n  every subsequence: " << Describe(enumerated)
                          << "\n  tables: " << Describe(tabled);
            ++mismatches;
        }
        return mismatches < kMostMismatches;
    });
}

TEST(MergeRuleExhaustiveTest, DISABLED_EveryTripleMergesByTheRule) {
    const Tally tally = CheckTriples([](std::int64_t, const Strings&) { return true; });
    if (tally.mismatches < kMostMismatches) {
        EXPECT_EQ(tally.checked, kTriples);
    }
}

}  // namespace
}  // namespace qst::test
