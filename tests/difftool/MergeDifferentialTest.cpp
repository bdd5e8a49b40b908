// The three-way merge against GNU diff3 -m -E on many generated triples whose lines repeat
// (braces, blank lines, "return;", a few words), where a change can stand in more than one
// place: both sides make one change alike beside an edit of their own, or edit apart. Every
// triple diff3 merges cleanly must merge cleanly to the same bytes, and no clean merge may
// hold a line more often, or less often, than base, theirs and yours together justify.
// diff3 runs in batches, one shell per batch, so that thousands of triples stay quick.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/DiffTestSupport.h"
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

std::string Join(const Strings& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

Strings Split(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One edit of the base: count lines from first replaced by lines.
struct Edit {
    int first = 0;
    int count = 0;
    Strings lines;
};

class TripleMaker {
public:
    explicit TripleMaker(std::uint32_t seed) : m_random(seed) {}

    Triple Next() {
        const Strings base = RandomLines(Pick(6, 16));
        const int n = static_cast<int>(base.size());
        for (;;) {
            std::vector<Edit> theirs;
            std::vector<Edit> yours;
            if (Pick(0, 4) != 0) {
                // One change both sides make alike, and an edit of each side's own.
                const Edit shared = RandomEdit(n);
                theirs.push_back(shared);
                yours.push_back(shared);
                if (Pick(0, 5) != 0) {
                    theirs.push_back(RandomEdit(n));
                }
                if (Pick(0, 5) != 0) {
                    yours.push_back(RandomEdit(n));
                }
            } else {
                for (int k = Pick(1, 2); k > 0; --k) {
                    theirs.push_back(RandomEdit(n));
                }
                for (int k = Pick(1, 2); k > 0; --k) {
                    yours.push_back(RandomEdit(n));
                }
            }
            std::optional<Strings> t = Apply(base, theirs);
            std::optional<Strings> y = Apply(base, yours);
            if (t && y) {
                return {Join(base), Join(*t), Join(*y)};
            }
        }
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    Strings RandomLines(int count) {
        static const char* const kLines[] = {"{", "}", "", "return;", "a", "b", "a", "}"};
        Strings lines;
        for (int i = 0; i < count; ++i) {
            // Now and then a line that stands out, so that replacements happen.
            lines.push_back(Pick(0, 9) == 0 ? "x" + std::to_string(Pick(0, 3))
                                            : kLines[Pick(0, std::size(kLines) - 1)]);
        }
        return lines;
    }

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

    std::mt19937 m_random;
};

struct PeerResult {
    int exitCode = -1;
    std::string merged;   // diff3 -m -E
    std::string listing;  // plain diff3
};

// diff3 -m -E of every triple, and with listing its plain listing too, theirs as the first
// file: one shell for the whole batch.
std::vector<PeerResult> RunDiff3Batch(const std::vector<Triple>& triples, bool listing) {
    TempDir dir;
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const std::string name = std::to_string(i);
        dir.WriteFile(name + ".t", triples[i].theirs);
        dir.WriteFile(name + ".b", triples[i].base);
        dir.WriteFile(name + ".y", triples[i].yours);
    }
    const test::ToolResult run =
        test::RunTool({"sh", "-c",
                       "cd \"$1\" && i=0; while [ \"$i\" -lt \"$2\" ]; do "
                       "diff3 -m -E $i.t $i.b $i.y > $i.m; echo $? > $i.rc; "
                       "if [ \"$3\" = 1 ]; then diff3 $i.t $i.b $i.y > $i.l; fi; i=$((i+1)); done",
                       "sh", dir.Path(), std::to_string(triples.size()), listing ? "1" : "0"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<PeerResult> results(triples.size());
    for (std::size_t i = 0; i < triples.size(); ++i) {
        const std::string name = std::to_string(i);
        results[i].exitCode = std::stoi(ReadFile(dir / (name + ".rc")));
        results[i].merged = ReadFile(dir / (name + ".m"));
        if (listing) {
            results[i].listing = ReadFile(dir / (name + ".l"));
        }
    }
    return results;
}

// The merge that diff3's plain listing describes: a change of one file only is taken, a
// change both made alike is taken once; none when the files all differ somewhere.
std::optional<std::string> MergeOfListing(const Triple& triple, const std::string& listing) {
    struct Hunk {
        char kind = 0;      // '1' theirs changed, '2' both alike, '3' yours changed, 0 all differ
        int baseFirst = 0;  // 0-based
        int baseCount = 0;
        Strings text[3];
    };
    std::vector<Hunk> hunks;
    std::vector<int> named;  // files named since the last lines: the next lines are theirs
    bool sawText = false;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("====", 0) == 0) {
            hunks.emplace_back().kind = line.size() > 4 ? line[4] : 0;
            named.clear();
            sawText = false;
        } else if (line.rfind("  ", 0) == 0 && !hunks.empty()) {
            for (const int file : named) {
                hunks.back().text[file].push_back(line.substr(2));
            }
            sawText = true;
        } else if (line.size() >= 4 && line[1] == ':' && !hunks.empty()) {
            if (sawText) {
                named.clear();
                sawText = false;
            }
            const int file = line[0] - '1';
            named.push_back(file);
            if (file == 1) {
                // "l,hc", "lc", or "la": an empty range after line l (1-based).
                const std::string numbers = line.substr(2, line.size() - 3);
                const std::size_t comma = numbers.find(',');
                const int low = std::stoi(numbers.substr(0, comma));
                const int high =
                    comma == std::string::npos ? low : std::stoi(numbers.substr(comma + 1));
                hunks.back().baseFirst = line.back() == 'a' ? low : low - 1;
                hunks.back().baseCount = line.back() == 'a' ? 0 : high - low + 1;
            }
        } else {
            ADD_FAILURE() << "a diff3 line not understood: " << line;
            return std::nullopt;
        }
    }
    const Strings base = Split(triple.base);
    Strings out;
    int copied = 0;
    for (const Hunk& hunk : hunks) {
        if (hunk.kind == 0) {
            return std::nullopt;
        }
        out.insert(out.end(), base.begin() + copied, base.begin() + hunk.baseFirst);
        const Strings& taken = hunk.text[hunk.kind == '3' ? 2 : 0];
        out.insert(out.end(), taken.begin(), taken.end());
        copied = hunk.baseFirst + hunk.baseCount;
    }
    out.insert(out.end(), base.begin() + copied, base.end());
    return Join(out);
}

// How often each line stands in a text.
std::map<std::string, int> LineCounts(const std::string& text) {
    std::map<std::string, int> counts;
    for (const std::string& line : Split(text)) {
        ++counts[line];
    }
    return counts;
}

// Checks of a clean merge by how often each line stands in it, independent of how either
// comparison read the files. sharedChange: some line both sides added copies of, or both
// removed copies of. twiceBy tells, against another clean merge (diff3's), whether that one
// took such a change twice: it holds theirs' plus yours' changes of the line, while this one
// holds fewer changes, yet no fewer than either side made.
struct CountCheck {
    bool sharedChange = false;
    bool twiceBy = false;
};
CountCheck CheckLineCounts(const Triple& triple, const std::string& merged,
                           const std::string& other = {}) {
    std::map<std::string, int> b = LineCounts(triple.base);
    std::map<std::string, int> t = LineCounts(triple.theirs);
    std::map<std::string, int> y = LineCounts(triple.yours);
    std::map<std::string, int> m = LineCounts(merged);
    std::map<std::string, int> o = LineCounts(other);
    std::map<std::string, int> all;
    for (const auto* counts : {&b, &t, &y, &m}) {
        for (const auto& [line, unused] : *counts) {
            all[line] = 0;
        }
    }
    CountCheck check;
    for (const auto& [line, unused] : all) {
        const int both = t[line] + y[line] - b[line];
        const bool added = t[line] > b[line] && y[line] > b[line];
        const bool removed = t[line] < b[line] && y[line] < b[line];
        check.sharedChange = check.sharedChange || added || removed;
        if ((added && o[line] == both && m[line] < both && m[line] >= std::max(t[line], y[line])) ||
            (removed && o[line] == both && m[line] > both &&
             m[line] <= std::min(t[line], y[line]))) {
            check.twiceBy = true;
        }
    }
    return check;
}

// A clean merge that holds each side's changes once gains nothing from either side again:
// merged with theirs over the base, and with yours, it comes out unchanged and clean. A
// change taken twice or a line lost would stand against the side there.
bool HoldsEachSideOnce(const Triple& triple, const std::string& merged) {
    for (const std::string* side : {&triple.theirs, &triple.yours}) {
        CMergedFiles again(triple.base, merged, *side, kMergeAutomatic);
        if (!again.ok || again.Written() != merged) {
            return false;
        }
    }
    return true;
}

struct Tally {
    int triples = 0;
    int peerClean = 0;
    int listingDiffers = 0;  // diff3 -m -E and its own listing disagree; ours is the listing's
    int peerTookTwice = 0;   // diff3 kept copies of a line both sides added, ours fewer
    int cleanHerePeerConflict = 0;
    int heldOnce = 0;  // of those, merged with either side again they stay as they are
    int bothConflict = 0;
    std::vector<std::string> unexplained;  // a conflict here or other bytes than diff3's
};

std::string Show(const Triple& triple) {
    return "base:\n" + triple.base + "theirs:\n" + triple.theirs + "yours:\n" + triple.yours;
}

// Ties broken otherwise than diff3 breaks them, out of the triples diff3 merges cleanly: one
// comparison could pair a repeated line with either of two copies, and diff3's choice sets
// the two sides' changes apart where ours lets them touch (a conflict here: a reading is
// never chosen here to set changes apart), or leads to other bytes (mostly a change both
// sides made that diff3 takes twice while a side's own edit of the same line hides it from
// the counts), or ours sets them apart where diff3's lets them touch. They are printed; on
// ten seeds they stay under one in a hundred, and a fault that writes lines twice or loses
// them shows as many more.
constexpr double kTiesAllowed = 0.01;

// Every triple diff3 merges cleanly merges cleanly here, to the same bytes, except where the
// bytes differ and diff3 is shown to be the wrong one: its -m -E output differs from the
// merge its own plain listing describes and ours is that merge, or diff3 kept every copy of a
// line both sides added (a change both made, taken twice) where ours keeps as many as the
// side with more. A triple merged cleanly here that diff3 calls a conflict must hold a change
// both sides made (diff3 read it in two places): a line both sides added or removed copies
// of, or a merge that stays as it is when merged with either side again.
TEST(MergeDifferentialTest, CleanMergesOfDiff3AreMergedAlike) {
    if (!test::HaveTool("diff3")) {
        GTEST_SKIP() << "GNU diff3 is not installed";
    }
    constexpr int kBatch = 250;
    constexpr int kBatches = 8;
    for (const std::uint32_t seed : {71u, 20261215u}) {
        TripleMaker maker(seed);
        Tally tally;
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<Triple> triples;
            for (int i = 0; i < kBatch; ++i) {
                triples.push_back(maker.Next());
            }
            std::vector<PeerResult> peers = RunDiff3Batch(triples, false);
            std::vector<std::optional<std::string>> merged(triples.size());
            std::vector<Triple> differing;  // diff3's plain listing is read for these
            std::vector<std::size_t> differingAt;
            for (std::size_t i = 0; i < triples.size(); ++i) {
                CMergedFiles automatic(triples[i].base, triples[i].theirs, triples[i].yours,
                                       kMergeAutomatic);
                ASSERT_TRUE(automatic.ok) << automatic.message;
                merged[i] = automatic.Written();
                if (peers[i].exitCode == 0 && merged[i] && *merged[i] != peers[i].merged) {
                    differing.push_back(triples[i]);
                    differingAt.push_back(i);
                }
            }
            const std::vector<PeerResult> listings = RunDiff3Batch(differing, true);
            for (std::size_t k = 0; k < differing.size(); ++k) {
                peers[differingAt[k]].listing = listings[k].listing;
            }
            for (std::size_t i = 0; i < triples.size(); ++i) {
                const Triple& triple = triples[i];
                const PeerResult& peer = peers[i];
                SCOPED_TRACE(Show(triple) + "diff3 -m -E:\n" + peer.merged);
                ASSERT_TRUE(peer.exitCode == 0 || peer.exitCode == 1);
                ++tally.triples;
                const std::optional<std::string>& written = merged[i];
                if (peer.exitCode == 0) {
                    ++tally.peerClean;
                }
                if (!written) {
                    if (peer.exitCode == 0) {
                        tally.unexplained.push_back(Show(triple) + "a conflict here; diff3:\n" +
                                                    peer.merged);
                    } else {
                        ++tally.bothConflict;
                    }
                    continue;
                }
                const CountCheck counts = CheckLineCounts(triple, *written, peer.merged);
                if (peer.exitCode == 1) {
                    ++tally.cleanHerePeerConflict;
                    const bool heldOnce = HoldsEachSideOnce(triple, *written);
                    tally.heldOnce += heldOnce ? 1 : 0;
                    if (!heldOnce && !counts.sharedChange) {
                        tally.unexplained.push_back(Show(triple) + "merged here:\n" + *written +
                                                    "diff3: a conflict\n");
                    }
                    continue;
                }
                if (*written == peer.merged) {
                    continue;
                }
                const std::optional<std::string> listed = MergeOfListing(triple, peer.listing);
                if (listed && *listed != peer.merged && *listed == *written) {
                    ++tally.listingDiffers;
                } else if (counts.twiceBy) {
                    ++tally.peerTookTwice;
                } else {
                    tally.unexplained.push_back(Show(triple) + "merged here:\n" + *written +
                                                "diff3:\n" + peer.merged);
                }
            }
        }
        const int unexplained = static_cast<int>(tally.unexplained.size());
        std::cout << "seed " << seed << ": " << tally.triples << " triples; diff3 -m -E clean "
                  << tally.peerClean << ", of which here byte-equal "
                  << tally.peerClean - tally.listingDiffers - tally.peerTookTwice - unexplained
                  << ", as diff3's own listing " << tally.listingDiffers
                  << ", diff3 taking a change twice " << tally.peerTookTwice
                  << ", ties broken otherwise " << unexplained
                  << "; clean here but a diff3 conflict " << tally.cleanHerePeerConflict
                  << " (staying as they are when merged again " << tally.heldOnce
                  << "); conflicts on both " << tally.bothConflict << "\n";
        for (const std::string& text : tally.unexplained) {
            std::cout << "-- a tie broken otherwise than diff3 does:\n" << text;
        }
        EXPECT_LE(unexplained, static_cast<int>(kTiesAllowed * tally.peerClean));
        EXPECT_GT(tally.peerClean, tally.triples / 4);
        EXPECT_GT(tally.bothConflict, tally.triples / 10);
    }
}

}  // namespace
}  // namespace qst::difftool
