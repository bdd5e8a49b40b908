// The brute-force merge rule (MergeRuleJudge) on triples worked out by hand, and against
// GNU diff3 -m -E where each side makes one edit far from the other's, so that no choice of
// pairing matters and both must merge alike.

#include <gtest/gtest.h>

#include <array>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/MergeRuleJudge.h"
#include "tests/difftool/MergeTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::test {
namespace {

using Strings = std::vector<std::string>;

// "a|b" as the lines a and b; "" as no line at all.
Strings Split(const std::string& joined) {
    Strings lines;
    if (joined.empty()) {
        return lines;
    }
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type bar = joined.find('|', start);
        lines.push_back(joined.substr(start, bar - start));
        if (bar == std::string::npos) {
            return lines;
        }
        start = bar + 1;
    }
}

struct JudgeCase {
    const char* name;
    const char* base;
    const char* theirs;
    const char* yours;
    bool conflict;
    const char* merged;  // when clean
};

TEST(MergeRuleJudgeTest, MergesTriplesWorkedOutByHand) {
    const JudgeCase cases[] = {
        // Conflicts: a repeated line lets a side's change stand in more than one place.
        {"theirs drops one of two equal lines, yours adds after them", "b|b", "b", "b|return;",
         true, ""},
        {"theirs adds a line before the line and its copy, yours a copy only", "x", "a|x|x", "x|x",
         true, ""},
        {"theirs adds a line among copies, yours one more copy", "x|x", "x|x|b|x", "x|x|x", true,
         ""},
        {"theirs adds a copy of the last line, yours drops the brace before it", "x|}|b", "x|}|b|b",
         "x|b|b", true, ""},
        {"theirs adds a brace, yours a line and a brace", "}|}", "}|}|}", "}|new|}|}", true, ""},
        {"theirs adds a brace, yours drops the line before the braces", "a|}", "a|}|}", "}", true,
         ""},
        {"both change the same line differently", "a|b|c", "a|T|c", "a|Y|c", true, ""},
        {"both insert at the same place differently", "a|b", "a|T|b", "a|Y|b", true, ""},
        {"one side deletes the line the other changes", "a|b|c", "a|c", "a|B|c", true, ""},
        {"changes to adjacent lines", "a|b|c", "A|b|c", "a|B|c", true, ""},
        {"both add different lines to an empty base", "", "x", "}", true, ""},
        // Clean merges.
        {"changes apart", "a|b|c|d", "a|B|c|d", "a|b|c|D", false, "a|B|c|D"},
        {"both make the same changes", "p|q|r", "P|q|R", "P|q|R", false, "P|q|R"},
        {"both delete the same line", "a|b|c", "a|c", "a|c", false, "a|c"},
        {"theirs unchanged, yours adds a copy of the only line", "x", "x", "x|x", false, "x|x"},
        {"yours unchanged, theirs adds between copies", "x|x", "x|}|x", "x|x", false, "x|}|x"},
        {"identical sides are taken whatever they did", "x|}|x", "}|x|x|}", "}|x|x|}", false,
         "}|x|x|}"},
        {"theirs' copy stays in its stretch, yours edits before a fixed brace", "a|}|x", "a|}|x|x",
         "A|}|x", false, "A|}|x|x"},
        {"only theirs adds to an empty base", "", "x|}", "", false, "x|}"},
        {"yours deletes everything theirs left alone", "x|}", "x|}", "", false, ""},
        {"all three empty", "", "", "", false, ""},
        {"empty lines are lines like the others", "x||x", "x||x|", "|x||x", false, "|x||x|"},
    };
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LineMergeOutcome outcome = JudgeMerge(Split(c.base), Split(c.theirs), Split(c.yours));
        EXPECT_EQ(outcome.conflict, c.conflict);
        if (!c.conflict) {
            EXPECT_EQ(outcome.merged, Split(c.merged));
        }
    }
}

// The lines of a text whose every line ends with "\n".
Strings LinesOf(const std::string& text) {
    Strings lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "a last line without a line end";
    return lines;
}

// One edit of one line: before line `at`, an insertion of `line`; at it, a replacement by
// `line` or, when `line` is none, a deletion.
struct LineEdit {
    enum Kind { kInsert, kReplace, kDelete } kind;
    int at;
    std::string line;
};

Strings Edited(Strings lines, const LineEdit& edit) {
    switch (edit.kind) {
        case LineEdit::kInsert:
            lines.insert(lines.begin() + edit.at, edit.line);
            break;
        case LineEdit::kReplace:
            lines[edit.at] = edit.line;
            break;
        case LineEdit::kDelete:
            lines.erase(lines.begin() + edit.at);
            break;
    }
    return lines;
}

struct Triple {
    Strings base;
    Strings theirs;
    Strings yours;
};

TEST(MergeRuleJudgeTest, AgreesWithDiff3WhenEachSideEditsOneLineApart) {
    if (!HaveTool("diff3")) {
        GTEST_SKIP() << "GNU diff3 is not installed";
    }
    // Lines that repeat alternate with lines found once, so an edit may stand beside copies
    // of its line, but never beyond the next line found once.
    const Strings repeated = {"x", "}", ""};
    const std::vector<Strings> bases = {
        {"u0", "x", "u1", "}", "u2", "", "u3", "x", "u4", "}", "u5", "x"},
        {"}", "u0", "", "u1", "x", "u2", "}", "u3", "", "u4", "x", "u5"},
    };
    std::vector<Triple> triples;
    for (const Strings& base : bases) {
        const int size = static_cast<int>(base.size());
        std::vector<LineEdit> edits;
        for (int at = 0; at < size; ++at) {
            edits.push_back({LineEdit::kDelete, at, ""});
            for (const std::string& line : repeated) {
                edits.push_back({LineEdit::kInsert, at, line});
                if (line != base[at]) {
                    edits.push_back({LineEdit::kReplace, at, line});
                }
            }
            edits.push_back({LineEdit::kReplace, at, "new"});
        }
        // Each edit meets every place at least four base lines, two of them found once, after
        // it, with one edit there in turn; which side makes the earlier edit alternates.
        int made = 0;
        for (const LineEdit& first : edits) {
            for (int at = first.at + 5; at < size; ++at) {
                std::vector<const LineEdit*> there;
                for (const LineEdit& second : edits) {
                    if (second.at == at) {
                        there.push_back(&second);
                    }
                }
                const LineEdit& second = *there[made % there.size()];
                if (made++ % 2 == 0) {
                    triples.push_back({base, Edited(base, first), Edited(base, second)});
                } else {
                    triples.push_back({base, Edited(base, second), Edited(base, first)});
                }
            }
        }
    }
    std::vector<std::array<std::string, 3>> texts;
    for (const Triple& t : triples) {
        texts.push_back({Lines(t.base), Lines(t.theirs), Lines(t.yours)});
    }
    const std::vector<Diff3Merge> peers = Diff3MergeBatch(texts);
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const Triple& t = triples[i];
        SCOPED_TRACE(ShowLines(t.base) + " / " + ShowLines(t.theirs) + " / " + ShowLines(t.yours));
        const LineMergeOutcome judged = JudgeMerge(t.base, t.theirs, t.yours);
        ASSERT_EQ(peers[i].exitCode, 0) << peers[i].merged;
        ASSERT_FALSE(judged.conflict);
        ASSERT_EQ(judged.merged, LinesOf(peers[i].merged));
    }
    std::cout << "compared " << triples.size() << " triples with diff3\n";
}

}  // namespace
}  // namespace qst::test
