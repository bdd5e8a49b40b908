// The three-way merge on many generated triples whose lines repeat (braces, blank lines,
// "return;", a few words), where a change can stand in more than one place: both sides make
// changes alike beside edits of their own, one side's insertion holds the other's, blocks
// nest, lines end in CRLF or the last one has no line end. Each merge must be the one the
// merge rule gives (MergeRuleJudge.h, read from tables), set beside GNU diff3 -m -E: where
// the two differ, either the merge asks, or diff3 took a change both sides made twice. diff3
// runs in batches, one shell per batch, so that thousands of triples stay quick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/LineDistance.h"
#include "tests/difftool/MergeRuleJudge.h"
#include "tests/difftool/MergeTestSupport.h"

namespace qst::difftool {
namespace {

using test::CMergedFiles;
using test::ReadFile;
using test::TempDir;
using Strings = std::vector<std::string>;

struct Triple {
    std::string base;
    std::string theirs;
    std::string yours;
};

Strings Split(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Random lines of code that repeat (braces, blank lines, "return;", a few words), now and
// then one that stands out, so that replacements happen.
class CodeLines {
public:
    explicit CodeLines(std::uint32_t seed) : m_random(seed) {}

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    Strings RandomLines(int count) {
        static const char* const kLines[] = {"{", "}", "", "return;", "a", "b", "a", "}"};
        Strings lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back(Pick(0, 9) == 0 ? "x" + std::to_string(Pick(0, 3))
                                            : kLines[Pick(0, std::size(kLines) - 1)]);
        }
        return lines;
    }

private:
    std::mt19937 m_random;
};

// One edit of the base: count lines from first replaced by lines.
struct Edit {
    int first = 0;
    int count = 0;
    Strings lines;
};

class TripleMaker : CodeLines {
public:
    explicit TripleMaker(std::uint32_t seed) : CodeLines(seed) {}

    Triple Next() {
        const Strings base = RandomLines(Pick(6, 16));
        const int n = static_cast<int>(base.size());
        for (;;) {
            std::vector<Edit> theirs;
            std::vector<Edit> yours;
            switch (Pick(0, 4)) {
                case 0:
                case 1:
                    // Changes both sides make alike, and edits of each side's own.
                    for (int k = Pick(1, 2); k > 0; --k) {
                        const Edit shared = RandomEdit(n);
                        theirs.push_back(shared);
                        yours.push_back(shared);
                    }
                    for (int k = Pick(0, 2); k > 0; --k) {
                        theirs.push_back(RandomEdit(n));
                    }
                    for (int k = Pick(0, 2); k > 0; --k) {
                        yours.push_back(RandomEdit(n));
                    }
                    break;
                case 2: {
                    // One side inserts lines where the other inserts them among more.
                    Edit outer{Pick(0, n), 0, RandomLines(Pick(2, 4))};
                    const int from = Pick(0, static_cast<int>(outer.lines.size()) - 1);
                    const int to = Pick(from + 1, static_cast<int>(outer.lines.size()));
                    Edit inner{outer.first, 0, Strings(outer.lines.begin() + from,
                                                       outer.lines.begin() + to)};
                    (Pick(0, 1) == 0 ? theirs : yours).push_back(outer);
                    (theirs.empty() ? theirs : yours).push_back(inner);
                    break;
                }
                case 3:
                    // A block nested in braces, beside an edit of the other side.
                {
                    const int at = Pick(0, n);
                    theirs.push_back({at, at < n ? Pick(0, 1) : 0, NestedBlock()});
                }
                    yours.push_back(RandomEdit(n));
                    break;
                default:
                    for (int k = Pick(1, 3); k > 0; --k) {
                        theirs.push_back(RandomEdit(n));
                    }
                    for (int k = Pick(1, 3); k > 0; --k) {
                        yours.push_back(RandomEdit(n));
                    }
            }
            if (Pick(0, 1) == 0) {
                std::swap(theirs, yours);
            }
            std::optional<Strings> t = Apply(base, theirs);
            std::optional<Strings> y = Apply(base, yours);
            if (t && y) {
                return Texts(base, *t, *y);
            }
        }
    }

private:
    Edit RandomEdit(int n) {
        Edit edit;
        for (;;) {
            edit.first = Pick(0, n);
            edit.count = Pick(0, std::min(3, n - edit.first));
            edit.lines = RandomLines(Pick(0, 3));
            if (edit.count > 0 || !edit.lines.empty()) {
                return edit;
            }
        }
    }

    Strings NestedBlock() {
        Strings lines = {"if (a) {"};
        const int depth = Pick(1, 2);
        for (int d = 1; d < depth; ++d) {
            lines.push_back("{");
        }
        const Strings inside = RandomLines(Pick(0, 2));
        lines.insert(lines.end(), inside.begin(), inside.end());
        for (int d = 0; d < depth; ++d) {
            lines.push_back("}");
        }
        return lines;
    }

    // The three texts, now and then with CRLF line ends throughout, or a last line without a
    // line end in one or all of them.
    Triple Texts(const Strings& base, const Strings& theirs, const Strings& yours) {
        const std::string end = Pick(0, 4) == 0 ? "\r\n" : "\n";
        const int open = Pick(0, 5);  // 0: all end open, 1-3: that text alone, else none
        const auto text = [&](const Strings& lines, int which) {
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                joined += lines[i];
                if (i + 1 < lines.size() || !(open == 0 || open == which)) {
                    joined += end;
                }
            }
            return joined;
        };
        return {text(base, 1), text(theirs, 2), text(yours, 3)};
    }

    // The base with the edits made, none when two edits overlap (they may touch).
    static std::optional<Strings> Apply(const Strings& base, std::vector<Edit> edits) {
        std::stable_sort(edits.begin(), edits.end(),
                         [](const Edit& x, const Edit& y) { return x.first < y.first; });
        Strings out;
        int copied = 0;
        for (const Edit& edit : edits) {
            if (edit.first < copied) {
                return std::nullopt;
            }
            out.insert(out.end(), base.begin() + copied, base.begin() + edit.first);
            out.insert(out.end(), edit.lines.begin(), edit.lines.end());
            copied = edit.first + edit.count;
        }
        out.insert(out.end(), base.begin() + copied, base.end());
        return out;
    }
};

using PeerResult = test::Diff3Merge;

std::vector<PeerResult> RunDiff3Batch(const std::vector<Triple>& triples) {
    std::vector<std::array<std::string, 3>> texts;
    for (const Triple& triple : triples) {
        texts.push_back({triple.base, triple.theirs, triple.yours});
    }
    return test::Diff3MergeBatch(texts);
}

// A text's lines, each with its own line end ("\n" or "\r\n"; the last may have none), so
// that lines compare as the merge compares them.
Strings EndedLines(const std::string& text) {
    Strings lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(from, next - from));
        from = next;
    }
    return lines;
}

// What the rule gives: the merged bytes, or none for a conflict.
std::optional<std::string> RuleMerge(const Triple& triple) {
    const test::LineMergeOutcome outcome = test::JudgeMergeByTables(
        EndedLines(triple.base), EndedLines(triple.theirs), EndedLines(triple.yours));
    if (outcome.conflict) {
        return std::nullopt;
    }
    std::string merged;
    for (const std::string& line : outcome.merged) {
        merged += line;
    }
    return merged;
}

// How often each line stands in a text.
std::map<std::string, int> LineCounts(const std::string& text) {
    std::map<std::string, int> counts;
    for (const std::string& line : Split(text)) {
        ++counts[line];
    }
    return counts;
}

// Whether other, a clean merge of the triple, took twice a change both sides made, where
// merged took it once: some line both sides added copies of (or removed copies of) stands
// in other as often as base and both sides' changes add up to, and in merged as often as
// the side that changed it more.
bool TookASharedChangeTwice(const Triple& triple, const std::string& merged,
                            const std::string& other) {
    std::map<std::string, int> b = LineCounts(triple.base);
    std::map<std::string, int> t = LineCounts(triple.theirs);
    std::map<std::string, int> y = LineCounts(triple.yours);
    std::map<std::string, int> m = LineCounts(merged);
    std::map<std::string, int> o = LineCounts(other);
    std::set<std::string> all;
    for (const auto* counts : {&b, &t, &y, &m, &o}) {
        for (const auto& [line, unused] : *counts) {
            all.insert(line);
        }
    }
    for (const std::string& line : all) {
        const int both = t[line] + y[line] - b[line];
        const bool added = t[line] > b[line] && y[line] > b[line];
        const bool removed = t[line] < b[line] && y[line] < b[line];
        if ((added && o[line] == both && m[line] == std::max(t[line], y[line])) ||
            (removed && o[line] == both && m[line] == std::min(t[line], y[line]))) {
            return true;
        }
    }
    return false;
}

// How many lines one text must lose and gain to become the other.
int Distance(const std::string& from, const std::string& to) {
    return test::LineDistance(Split(from), Split(to));
}

// Whether a merge is no farther from theirs than yours is from the base, and the other way
// round: one that holds each side's changes once is theirs with yours' changes made.
bool WithinSides(const Triple& triple, const std::string& merged) {
    return Distance(triple.theirs, merged) <= Distance(triple.base, triple.yours) &&
           Distance(triple.yours, merged) <= Distance(triple.base, triple.theirs);
}

std::string Show(const Triple& triple) {
    return "base:\n" + triple.base + "\ntheirs:\n" + triple.theirs + "\nyours:\n" +
           triple.yours + "\n";
}

// Every merge is the rule's: the same bytes when clean, a conflict when the rule asks. Beside
// diff3 -m -E: where diff3 merges cleanly and the merge asks, the rule asks (some reading of
// a side sets the changes together or reads them otherwise), which is counted as the price
// of caution; where both merge cleanly to other bytes, diff3 took a change both sides made
// twice.
TEST(MergeDifferentialTest, EveryMergeIsTheRulesBesideDiff3) {
    if (!test::HaveTool("diff3")) {
        GTEST_SKIP() << "GNU diff3 is not installed";
    }
    constexpr int kBatch = 250;
    constexpr int kBatches = 8;
    std::vector<std::uint32_t> seeds = {71u, 20261215u};
    if (const char* more = std::getenv("QST_MERGE_SEEDS")) {
        // Further seeds to try by hand, separated by spaces.
        std::istringstream in(more);
        seeds.assign(std::istream_iterator<std::uint32_t>(in), {});
    }
    for (const std::uint32_t seed : seeds) {
        TripleMaker maker(seed);
        int triples = 0;
        int same = 0;         // both clean to the same bytes, or both asking
        int asksHere = 0;     // diff3 clean, the merge asks
        int asksThere = 0;    // the merge clean, diff3 asks
        int twiceThere = 0;   // both clean; diff3 took a shared change twice
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<Triple> generated;
            for (int i = 0; i < kBatch; ++i) {
                generated.push_back(maker.Next());
            }
            const std::vector<PeerResult> peers = RunDiff3Batch(generated);
            for (std::size_t i = 0; i < generated.size(); ++i) {
                const Triple& triple = generated[i];
                const PeerResult& peer = peers[i];
                SCOPED_TRACE(Show(triple) + "diff3 -m -E:\n" + peer.merged);
                ASSERT_TRUE(peer.exitCode == 0 || peer.exitCode == 1);
                ++triples;
                CMergedFiles automatic(triple.base, triple.theirs, triple.yours, kMergeAutomatic);
                ASSERT_TRUE(automatic.ok) << automatic.message;
                const std::optional<std::string> written = automatic.Written();
                ASSERT_EQ(written, RuleMerge(triple)) << "not the rule's merge";
                if (written) {
                    EXPECT_TRUE(WithinSides(triple, *written));
                }
                const bool peerClean = peer.exitCode == 0;
                if (written && peerClean && *written != peer.merged) {
                    EXPECT_TRUE(TookASharedChangeTwice(triple, *written, peer.merged))
                        << "other bytes than diff3's, not a change both sides made\nmerged:\n"
                        << *written;
                    ++twiceThere;
                } else if (!written && peerClean) {
                    ++asksHere;
                } else if (written && !peerClean) {
                    ++asksThere;
                } else {
                    ++same;
                }
            }
        }
        std::cout << "seed " << seed << ": " << triples << " triples; as diff3 -m -E " << same
                  << ", asking where diff3 merges " << asksHere << ", merging where diff3 asks "
                  << asksThere << ", where diff3 takes a change both made twice " << twiceThere
                  << "\n";
        EXPECT_GT(same, triples / 2);
    }
}


// ---- Generated triples whose right merge is known -------------------------------------------

// A base of 6 to 16 lines that repeat (braces, blank lines, "return;", a few words); one
// insertion, deletion or replacement made alike by both sides; then each side changes one
// line of its own, a different one, by appending its tag. The right merge is the shared
// version with both lines changed. A triple is kept only when each side's edits are a
// shortest way from the base to its text: otherwise the text shows other edits than those
// made (a line replaced beside an equal line the shared change inserted reads as one line
// inserted), and no merge could know the answer from the texts.
struct KnownTriple {
    Triple texts;
    std::string right;
};

class KnownAnswerMaker : CodeLines {
public:
    explicit KnownAnswerMaker(std::uint32_t seed) : CodeLines(seed) {}
    // Bases cut from real files instead, 10 to 60 lines long, and the lines a shared change
    // puts in taken from the same file.
    KnownAnswerMaker(std::uint32_t seed, const std::vector<Strings>& files)
        : CodeLines(seed), m_files(&files) {}

    KnownTriple Next() {
        for (;;) {
            const Strings base = m_files != nullptr ? RealLines() : RandomLines(Pick(6, 16));
            const int n = static_cast<int>(base.size());
            const int kind = Pick(0, 2);  // insertion, deletion, replacement
            const int first = Pick(0, n);
            if (kind != 0 && first == n) {
                continue;
            }
            const int count = kind == 0 ? 0 : Pick(1, std::min(3, n - first));
            const Strings lines =
                kind == 1 ? Strings()
                          : (m_files != nullptr ? FileLines(Pick(1, 3)) : RandomLines(Pick(1, 3)));
            Strings shared(base.begin(), base.begin() + first);
            shared.insert(shared.end(), lines.begin(), lines.end());
            shared.insert(shared.end(), base.begin() + first + count, base.end());
            if (shared.size() < 2) {
                continue;
            }
            const int t = Pick(0, static_cast<int>(shared.size()) - 1);
            int y = Pick(0, static_cast<int>(shared.size()) - 2);
            y += y >= t ? 1 : 0;
            Strings theirs = shared;
            Strings yours = shared;
            Strings right = shared;
            theirs[static_cast<std::size_t>(t)] += "T";
            yours[static_cast<std::size_t>(y)] += "Y";
            right[static_cast<std::size_t>(t)] += "T";
            right[static_cast<std::size_t>(y)] += "Y";
            const int edits = count + static_cast<int>(lines.size()) + 2;
            const std::string b = test::Lines(base);
            const std::string th = test::Lines(theirs);
            const std::string yo = test::Lines(yours);
            if (Distance(b, th) == edits && Distance(b, yo) == edits) {
                return {{b, th, yo}, test::Lines(right)};
            }
        }
    }

private:
    const Strings& SomeFile() {
        return (*m_files)[static_cast<std::size_t>(Pick(0, static_cast<int>(m_files->size()) - 1))];
    }
    Strings RealLines() {
        const Strings& file = SomeFile();
        const int length = std::min(Pick(10, 60), static_cast<int>(file.size()));
        const int first = Pick(0, static_cast<int>(file.size()) - length);
        return Strings(file.begin() + first, file.begin() + first + length);
    }
    Strings FileLines(int count) {
        const Strings& file = SomeFile();
        Strings lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back(
                file[static_cast<std::size_t>(Pick(0, static_cast<int>(file.size()) - 1))]);
        }
        return lines;
    }

    const std::vector<Strings>* m_files = nullptr;
};

// Real files whose lines repeat as code's do: Python modules (blank lines, docstring quotes,
// "return") and C files (braces) among the test data.
const std::vector<Strings>& RealFiles() {
    static const std::vector<Strings> files = [] {
        const std::filesystem::path data =
            std::filesystem::path(QST_SOURCE_DIR) / "tests/data/difftool";
        std::vector<Strings> read;
        for (const char* name : {"merges/abc-3.6-3.7-3.8/base", "merges/base64-3.9-3.10-3.11/base",
                                 "merges/stat-3.6-3.7-3.8/base", "merges/signal-3.7-3.8-3.9/base",
                                 "folders/left/src/main.c", "folders/left/src/util.c"}) {
            read.push_back(Split(ReadFile((data / name).string())));
        }
        return read;
    }();
    return files;
}

// The seeds of the generated tests, and triples per seed; QST_MERGE_SEEDS (separated by
// spaces) and QST_MERGE_TRIPLES try others by hand.
std::vector<std::uint32_t> KnownAnswerSeeds() {
    std::vector<std::uint32_t> seeds = {1u, 2u, 3u, 20261216u};
    if (const char* more = std::getenv("QST_MERGE_SEEDS")) {
        std::istringstream in(more);
        seeds.assign(std::istream_iterator<std::uint32_t>(in), {});
    }
    return seeds;
}

int KnownAnswerTriples() {
    const char* count = std::getenv("QST_MERGE_TRIPLES");
    return count != nullptr ? std::atoi(count) : 500;
}

// Every merge is the rule's, so every clean merge is the right one; where repeated lines
// leave it unclear what a side did, the merge asks. Beside it, how often diff3 -m -E merges
// these cleanly and right: the triples it gets right where the merge asks are the price of
// caution (its readings happened to be the edits made), those where it merges to other
// bytes what it risks.
TEST(MergeDifferentialTest, EveryCleanMergeOfAKnownAnswerIsRight) {
    const bool peer = test::HaveTool("diff3");
    int ours = 0;
    int all = 0;
    for (const bool real : {false, true}) {
        for (const std::uint32_t seed : KnownAnswerSeeds()) {
            KnownAnswerMaker maker =
                real ? KnownAnswerMaker(seed, RealFiles()) : KnownAnswerMaker(seed);
            std::vector<KnownTriple> triples;
            for (int i = 0; i < KnownAnswerTriples(); ++i) {
                triples.push_back(maker.Next());
            }
            std::vector<std::optional<std::string>> written;
            for (const KnownTriple& triple : triples) {
                SCOPED_TRACE(Show(triple.texts) + "right:\n" + triple.right);
                CMergedFiles automatic(triple.texts.base, triple.texts.theirs, triple.texts.yours,
                                       kMergeAutomatic);
                ASSERT_TRUE(automatic.ok) << automatic.message;
                written.push_back(automatic.Written());
                EXPECT_EQ(written.back(), RuleMerge(triple.texts)) << "not the rule's merge";
                if (written.back()) {
                    EXPECT_EQ(*written.back(), triple.right) << "a clean merge that is not right";
                }
            }
            int oursHere = 0;
            int diff3Right = 0;
            int diff3RightWhereAsked = 0;
            int diff3Wrong = 0;
            if (peer) {
                std::vector<Triple> texts;
                for (const KnownTriple& triple : triples) {
                    texts.push_back(triple.texts);
                }
                const std::vector<PeerResult> results = RunDiff3Batch(texts);
                for (std::size_t i = 0; i < triples.size(); ++i) {
                    const bool right = results[i].exitCode == 0 && results[i].merged == triples[i].right;
                    diff3Right += right ? 1 : 0;
                    diff3RightWhereAsked += right && !written[i] ? 1 : 0;
                    diff3Wrong += results[i].exitCode == 0 && !right ? 1 : 0;
                }
            }
            for (std::size_t i = 0; i < triples.size(); ++i) {
                oursHere += written[i] == triples[i].right ? 1 : 0;
            }
            std::cout << (real ? "real files, " : "") << "seed " << seed << ": " << triples.size()
                      << " triples, right and clean " << oursHere << " here, " << diff3Right
                      << " by diff3 -m -E (" << diff3RightWhereAsked << " of them asked here); "
                      << "clean and wrong by diff3 " << diff3Wrong << "\n";
            ours += oursHere;
            all += static_cast<int>(triples.size());
        }
    }
    // Most triples whose own edits stand apart merge cleanly.
    EXPECT_GT(ours, all / 3);
}

// The lines of a text, without line ends.
Strings LinesOf(const std::string& text) { return Split(text); }

// The lines of a text as a buffer loaded from its file holds them.
Strings LoadedTexts(const std::string& text) {
    TempDir dir;
    CDiffTextBuffer buffer(dir.WriteFile("text", text));
    std::string message;
    EXPECT_TRUE(LoadBuffers({&buffer}, message)) << message;
    return test::RealTexts(buffer);
}

// What needs no peer, on the same triples: theirs and yours swapped give the same verdict
// and, when clean, the same bytes; a clean merge holds only lines of the three texts and is
// no farther from either side than the other side is from the base; a text merged with
// itself, or with the base on one side, comes back as it is.
TEST(MergeDifferentialTest, GeneratedMergesKeepTheirProperties) {
    for (const std::uint32_t seed : KnownAnswerSeeds()) {
        KnownAnswerMaker maker(seed);
        for (int i = 0; i < KnownAnswerTriples(); ++i) {
            const Triple t = maker.Next().texts;
            SCOPED_TRACE(Show(t));
            CMergedFiles forth(t.base, t.theirs, t.yours, kMergeAutomatic);
            CMergedFiles back(t.base, t.yours, t.theirs, kMergeAutomatic);
            ASSERT_TRUE(forth.ok && back.ok) << forth.message << back.message;
            EXPECT_EQ(forth.conflicts, back.conflicts);
            EXPECT_EQ(forth.Written(), back.Written());
            if (const std::optional<std::string> written = forth.Written()) {
                std::map<std::string, int> known;
                for (const std::string* text : {&t.base, &t.theirs, &t.yours}) {
                    for (const std::string& line : LinesOf(*text)) {
                        known[line] = 1;
                    }
                }
                for (const std::string& line : LinesOf(*written)) {
                    EXPECT_EQ(known.count(line), 1u) << "a line none of the texts holds: " << line;
                }
                EXPECT_TRUE(WithinSides(t, *written));
            }
            // Merged without the whole-file shortcuts, so the lines are merged.
            for (const auto& [theirs, yours] :
                 {std::pair{t.theirs, t.theirs}, std::pair{t.theirs, t.base},
                  std::pair{t.base, t.yours}, std::pair{t.base, t.base}}) {
                CMergedFiles self(t.base, theirs, yours, kMergeVisual);
                ASSERT_TRUE(self.ok) << self.message;
                EXPECT_EQ(self.result.Counts().conflict, 0);
                EXPECT_EQ(test::RealTexts(self.result), LoadedTexts(theirs == t.base ? yours : theirs));
            }
        }
    }
}

}  // namespace
}  // namespace qst::difftool
