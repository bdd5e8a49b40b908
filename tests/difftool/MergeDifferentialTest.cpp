// The three-way merge against GNU diff3 -m -E on many generated triples whose lines repeat
// (braces, blank lines, "return;", a few words), where a change can stand in more than one
// place: both sides make one change alike beside an edit of their own, or edit apart. Every
// triple diff3 merges cleanly must merge cleanly to the same bytes, and no clean merge may
// hold a line more often, or less often, than base, theirs and yours together justify.
// diff3 runs in batches, one shell per batch, so that thousands of triples stay quick.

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
                return {test::Lines(base), test::Lines(*t), test::Lines(*y)};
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
    return test::Lines(out);
}

Strings Reversed(const std::string& text) {
    Strings lines = Split(text);
    std::reverse(lines.begin(), lines.end());
    return lines;
}

// Whether diff3 -m -E merges the three texts read backwards, last line first, to the same
// merge read backwards. Which of two equally short readings of a side a comparison takes
// depends on the direction it reads in; where the direction changes the merge, the texts
// alone do not say what a side did.
bool ReadTheSameBackwards(const Triple& triple, const std::string& merged) {
    const Triple backwards = {test::Lines(Reversed(triple.base)), test::Lines(Reversed(triple.theirs)),
                              test::Lines(Reversed(triple.yours))};
    const PeerResult peer = RunDiff3Batch({backwards}, false).front();
    return peer.exitCode == 0 && peer.merged == test::Lines(Reversed(merged));
}

// Shortest readings of base against a side, each as the side line every base line pairs
// with (-1: changed), found by walking every way through the table of longest common
// subsequences; at most `most` of them.
std::vector<std::vector<int>> ShortestReadings(const Strings& base, const Strings& side,
                                               std::size_t most) {
    const std::size_t n = base.size();
    const std::size_t m = side.size();
    // longest[i][j]: of base[i..] and side[j..].
    std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            longest[i][j] = base[i] == side[j] ? longest[i + 1][j + 1] + 1
                                               : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    std::set<std::vector<int>> found;
    std::vector<int> pairs(n, -1);
    std::size_t walked = 0;
    const std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t i, std::size_t j) {
        if (found.size() >= most || ++walked > 50 * most) {
            return;
        }
        if (i == n || j == m) {
            found.insert(pairs);
            return;
        }
        if (base[i] == side[j] && longest[i][j] == longest[i + 1][j + 1] + 1) {
            pairs[i] = static_cast<int>(j);
            walk(i + 1, j + 1);
            pairs[i] = -1;
        }
        if (longest[i + 1][j] == longest[i][j]) {
            walk(i + 1, j);
        }
        if (longest[i][j + 1] == longest[i][j]) {
            walk(i, j + 1);
        }
    };
    walk(0, 0);
    return {found.begin(), found.end()};
}

// The merge diff3's rule gives for one reading of each side: between base lines both keep,
// a stretch changed on one side takes that side's lines, one both changed alike takes them
// once; none when the sides changed a stretch apart.
std::optional<std::string> MergeOfReadings(const Triple& triple, const std::vector<int>& theirs,
                                           const std::vector<int>& yours) {
    const Strings base = Split(triple.base);
    const Strings t = Split(triple.theirs);
    const Strings y = Split(triple.yours);
    Strings out;
    int previous = -1;
    for (int line = 0; line <= static_cast<int>(base.size()); ++line) {
        const bool end = line == static_cast<int>(base.size());
        if (!end && (theirs[static_cast<std::size_t>(line)] < 0 ||
                     yours[static_cast<std::size_t>(line)] < 0)) {
            continue;
        }
        const auto part = [&](const Strings& lines, const std::vector<int>* pairs) {
            const int from = previous < 0 ? 0
                                          : (pairs ? (*pairs)[static_cast<std::size_t>(previous)]
                                                   : previous) + 1;
            const int to = end ? static_cast<int>(lines.size())
                               : (pairs ? (*pairs)[static_cast<std::size_t>(line)] : line);
            return Strings(lines.begin() + from, lines.begin() + to);
        };
        const Strings b = part(base, nullptr);
        const Strings th = part(t, &theirs);
        const Strings yo = part(y, &yours);
        if (th == b || th == yo) {
            out.insert(out.end(), yo.begin(), yo.end());
        } else if (yo == b) {
            out.insert(out.end(), th.begin(), th.end());
        } else {
            return std::nullopt;
        }
        if (!end) {
            out.push_back(base[static_cast<std::size_t>(line)]);
        }
        previous = line;
    }
    return test::Lines(out);
}

// Whether shortest readings of the two sides merge to more than one text, or some of them
// put the two sides' changes together (a conflict): then the texts alone do not say what
// each side did, and a merge that asks is right to.
bool ShortestReadingsDisagree(const Triple& triple) {
    constexpr std::size_t kMostReadings = 300;
    const Strings base = Split(triple.base);
    const std::vector<std::vector<int>> theirs =
        ShortestReadings(base, Split(triple.theirs), kMostReadings);
    const std::vector<std::vector<int>> yours =
        ShortestReadings(base, Split(triple.yours), kMostReadings);
    std::set<std::string> merges;
    for (const std::vector<int>& t : theirs) {
        for (const std::vector<int>& y : yours) {
            const std::optional<std::string> merged = MergeOfReadings(triple, t, y);
            if (!merged) {
                return true;
            }
            merges.insert(*merged);
            if (merges.size() > 1) {
                return true;
            }
        }
    }
    return false;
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

// How many lines one text must lose and gain to become the other.
int Distance(const std::string& from, const std::string& to) {
    return test::LineDistance(Split(from), Split(to));
}

// A merge's distances from theirs and from yours. One that holds each side's changes once
// is no farther from theirs than yours is from the base (it is theirs with yours' changes
// made), and the other way round; a change both made taken twice or a line lost adds to
// both distances, so of two clean merges the one nearer both sides holds less that the
// sides do not justify. Between: the merge lies on a shortest way from theirs to yours.
struct Distances {
    int theirs = 0;
    int yours = 0;
    bool withinSides = false;
    bool between = false;
};
Distances DistancesOf(const Triple& triple, const std::string& merged) {
    Distances d;
    d.theirs = Distance(triple.theirs, merged);
    d.yours = Distance(triple.yours, merged);
    d.withinSides = d.theirs <= Distance(triple.base, triple.yours) &&
                    d.yours <= Distance(triple.base, triple.theirs);
    d.between = d.theirs + d.yours == Distance(triple.theirs, triple.yours);
    return d;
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

// The same check with diff3 as the one who merges again, so that it does not rest on our
// own comparisons: the merges of (merged, side) over the base, both sides, for a batch.
class Diff3MergesAgain {
public:
    void Add(const Triple& triple, const std::string& merged) {
        m_triples.push_back({triple.base, merged, triple.theirs});
        m_triples.push_back({triple.base, merged, triple.yours});
    }
    void Run() { m_results = RunDiff3Batch(m_triples, false); }
    // Of the k-th merge added.
    bool HeldOnce(std::size_t k) const {
        for (const std::size_t i : {2 * k, 2 * k + 1}) {
            if (m_results[i].exitCode != 0 || m_results[i].merged != m_triples[i].theirs) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<Triple> m_triples;
    std::vector<PeerResult> m_results;
};

struct Tally {
    int triples = 0;
    int peerClean = 0;
    int listingDiffers = 0;  // diff3 -m -E and its own listing disagree; ours is the listing's
    int peerTookTwice = 0;   // diff3 kept copies of a line both sides added, ours fewer
    int peerFarther = 0;     // diff3's merge farther from the sides than ours, ours within them
    int equallyNear = 0;     // two readings, both within the sides and equally near each
    int conflictPeerNotOnce = 0;  // a conflict here; diff3's merge, merged again, changes
    int cleanHerePeerConflict = 0;
    int heldOnce = 0;  // of those, merged with either side again they stay as they are
    int between = 0;   // or between the sides, keeping line counts, or as two diffs merge
    int bothConflict = 0;
    // A conflict here; diff3 merges the three texts read backwards otherwise: they can be
    // read in more than one way.
    int readOtherwiseBackwards = 0;
    // A conflict here; shortest readings of the sides merge apart or put their changes
    // together, or diff3's merge does not lie between the sides.
    int readingsDisagree = 0;
    std::vector<std::string> conflicts;   // a conflict here, left unexplained
    std::vector<std::string> cleanHere;   // clean here, a diff3 conflict, left unexplained
    std::vector<std::string> otherBytes;  // other bytes than diff3's, left unexplained
};

std::string Show(const Triple& triple) {
    return "base:\n" + triple.base + "theirs:\n" + triple.theirs + "yours:\n" + triple.yours;
}

std::string Describe(bool here, bool peer, const Distances& d) {
    return std::string("merged again with either side, it stays as it is: here ") +
           (here ? "yes" : "no") + ", by diff3 " + (peer ? "yes" : "no") + "; lines from theirs " +
           std::to_string(d.theirs) + ", from yours " + std::to_string(d.yours) +
           (d.withinSides ? "" : ", farther than the other side from the base") +
           (d.between ? ", between them" : "") + "\n";
}

// The merge that GNU diff's own two comparisons with the base describe, when no change of
// one side overlaps or touches a change of the other (an insertion at the edge of the other
// side's change touches it); a change both made alike is taken once.
std::optional<std::string> MergeOfTwoDiffs(const Triple& triple) {
    struct Hunk {
        int first = 0;  // 0-based, in the base
        int count = 0;
        Strings lines;
        bool operator==(const Hunk&) const = default;
    };
    TempDir dir;
    dir.WriteFile("b", triple.base);
    std::vector<Hunk> hunks[2];
    for (int side = 0; side < 2; ++side) {
        dir.WriteFile("s", side == 0 ? triple.theirs : triple.yours);
        const test::ToolResult diff = test::RunTool({"diff", dir / "b", dir / "s"});
        EXPECT_TRUE(diff.exitCode == 0 || diff.exitCode == 1);
        std::istringstream in(diff.output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("> ", 0) == 0 && !hunks[side].empty()) {
                hunks[side].back().lines.push_back(line.substr(2));
            } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                // "l,hc...", "ld...", "la...": lines l..h of the base (1-based).
                Hunk& hunk = hunks[side].emplace_back();
                const std::size_t op = line.find_first_of("acd");
                const std::string range = line.substr(0, op);
                const std::size_t comma = range.find(',');
                const int low = std::stoi(range.substr(0, comma));
                const int high =
                    comma == std::string::npos ? low : std::stoi(range.substr(comma + 1));
                hunk.first = line[op] == 'a' ? low : low - 1;
                hunk.count = line[op] == 'a' ? 0 : high - low + 1;
            }
        }
    }
    for (const Hunk& x : hunks[0]) {
        for (const Hunk& y : hunks[1]) {
            const bool touch = y.first <= x.first + x.count && x.first <= y.first + y.count;
            if (touch && !(x == y)) {
                return std::nullopt;
            }
        }
    }
    std::vector<Hunk> all = hunks[0];
    for (const Hunk& y : hunks[1]) {
        if (std::find(all.begin(), all.end(), y) == all.end()) {
            all.push_back(y);
        }
    }
    std::sort(all.begin(), all.end(),
              [](const Hunk& x, const Hunk& y) { return x.first < y.first; });
    const Strings base = Split(triple.base);
    Strings out;
    int copied = 0;
    for (const Hunk& hunk : all) {
        out.insert(out.end(), base.begin() + copied, base.begin() + hunk.first);
        out.insert(out.end(), hunk.lines.begin(), hunk.lines.end());
        copied = hunk.first + hunk.count;
    }
    out.insert(out.end(), base.begin() + copied, base.end());
    return test::Lines(out);
}

// Whether each line stands in the merge as often as base, theirs' and yours' changes of it
// together make: when no line shows a change both sides made, a merge that takes each side's
// changes once keeps these counts.
bool KeepsEachLinesCount(const Triple& triple, const std::string& merged) {
    std::map<std::string, int> b = LineCounts(triple.base);
    std::map<std::string, int> t = LineCounts(triple.theirs);
    std::map<std::string, int> y = LineCounts(triple.yours);
    std::map<std::string, int> m = LineCounts(merged);
    for (const auto* counts : {&b, &t, &y, &m}) {
        for (const auto& [line, unused] : *counts) {
            if (m[line] != t[line] + y[line] - b[line]) {
                return false;
            }
        }
    }
    return true;
}

// Whether the two tools call a conflict is left open for a few triples. diff3 merges some
// cleanly that ours calls a conflict, with nothing shown against diff3's merge: one
// comparison can pair a repeated line with either of two copies, and diff3's choice sets the
// two sides' changes apart where ours lets them touch. A reading is never chosen here to set
// two changes apart (a / a X a / a Y a must stay a conflict), so these stay conflicts: safe,
// the user decides. A clean merge here that diff3 calls a conflict and no check explains
// goes to the same budget, but must still lie within the sides. On ten seeds there were at
// most one of them per seed, in about a thousand clean merges of diff3; a fault that writes
// lines twice or loses them shows as other bytes, which must all be explained.
constexpr double kConflictsAllowed = 0.005;

// Every triple diff3 merges cleanly merges cleanly here, to the same bytes, except where the
// bytes differ and diff3 is shown to be the wrong one: its -m -E output differs from the
// merge its own plain listing describes and ours is that merge; or diff3 kept every copy of a
// line both sides added (a change both made, taken twice) where ours keeps as many as the
// side with more; or ours lies within the sides and is no farther than diff3's from either
// side and nearer to one. Two merges within the sides and equally near each are two readings
// of one tie; any other bytes fail. A conflict here where diff3 merges cleanly is explained
// when diff3's merge, merged again with a side over the base (by our merge or by diff3
// itself), does not stay as it is; when diff3 merges the texts read backwards otherwise;
// when shortest readings of the sides, all of them tried, merge to more than one text or put
// the two sides' changes together, or diff3's merge does not lie between the sides (then
// the texts do not say what a side did, and asking is right); otherwise it is counted
// against a small budget. A triple merged
// cleanly here that diff3 calls a conflict must hold a change both sides made (diff3 read it
// in two places): a line both sides added or removed copies of, a merge that stays as it is
// when merged with either side again, or one within the sides that lies between them, keeps
// each line's count or is the merge GNU diff's own two comparisons describe; the rest go to
// the same budget.
TEST(MergeDifferentialTest, CleanMergesOfDiff3AreMergedAlike) {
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
            // What the counts and diff3's listing leave open is merged again, by diff3 too.
            struct Open {
                std::size_t at;
                std::size_t peerAgain = 0;  // index in again, of diff3's merge
                std::size_t oursAgain = 0;  // and of ours
            };
            std::vector<Open> open;
            Diff3MergesAgain again;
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
                        open.push_back({i});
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
                        open.push_back({i});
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
                    open.push_back({i});
                }
            }
            std::size_t added = 0;
            for (Open& item : open) {
                if (peers[item.at].exitCode == 0) {
                    again.Add(triples[item.at], peers[item.at].merged);
                    item.peerAgain = added++;
                }
                if (merged[item.at]) {
                    again.Add(triples[item.at], *merged[item.at]);
                    item.oursAgain = added++;
                }
            }
            again.Run();
            for (const Open& item : open) {
                const Triple& triple = triples[item.at];
                const PeerResult& peer = peers[item.at];
                const std::optional<std::string>& written = merged[item.at];
                const bool peerClean = peer.exitCode == 0;
                const bool peerHere = peerClean && HoldsEachSideOnce(triple, peer.merged);
                const bool peerByDiff3 = peerClean && again.HeldOnce(item.peerAgain);
                const bool oursHere = written && HoldsEachSideOnce(triple, *written);
                const bool oursByDiff3 = written && again.HeldOnce(item.oursAgain);
                const Distances ours = written ? DistancesOf(triple, *written) : Distances{};
                const Distances peerDist =
                    peerClean ? DistancesOf(triple, peer.merged) : Distances{};
                std::string text = Show(triple);
                if (written) {
                    text += "merged here:\n" + *written + Describe(oursHere, oursByDiff3, ours);
                } else {
                    text += "a conflict here\n";
                }
                if (peerClean) {
                    text += "diff3:\n" + peer.merged + Describe(peerHere, peerByDiff3, peerDist);
                } else {
                    text += "diff3: a conflict\n";
                }
                const bool peerHeldOnce = peerHere && peerByDiff3;
                if (!written) {
                    if (!peerHeldOnce) {
                        ++tally.conflictPeerNotOnce;
                        std::cout << "-- a conflict here; diff3's merge, merged again, changes:\n"
                                  << text;
                    } else if (!ReadTheSameBackwards(triple, peer.merged)) {
                        ++tally.readOtherwiseBackwards;
                    } else if (ShortestReadingsDisagree(triple) || !peerDist.between) {
                        ++tally.readingsDisagree;
                    } else {
                        tally.conflicts.push_back(text);
                    }
                    continue;
                }
                if (!ours.withinSides) {
                    tally.otherBytes.push_back(text);  // a fault of ours, whatever diff3 says
                } else if (!peerClean) {
                    if (ours.between || KeepsEachLinesCount(triple, *written) ||
                        MergeOfTwoDiffs(triple) == written) {
                        ++tally.between;
                    } else {
                        tally.cleanHere.push_back(text);
                    }
                } else if (ours.theirs <= peerDist.theirs && ours.yours <= peerDist.yours &&
                           ours.theirs + ours.yours < peerDist.theirs + peerDist.yours) {
                    ++tally.peerFarther;
                } else if (peerDist.withinSides && ours.theirs == peerDist.theirs &&
                           ours.yours == peerDist.yours) {
                    ++tally.equallyNear;
                    std::cout << "-- other bytes, equally near both sides:\n" << text;
                } else {
                    tally.otherBytes.push_back(text);
                }
            }
        }
        const int conflicts = static_cast<int>(tally.conflicts.size());
        const int cleanHere = static_cast<int>(tally.cleanHere.size());
        const int otherBytes = static_cast<int>(tally.otherBytes.size());
        std::cout << "seed " << seed << ": " << tally.triples << " triples; diff3 -m -E clean "
                  << tally.peerClean << ", of which here byte-equal "
                  << tally.peerClean - tally.listingDiffers - tally.peerTookTwice -
                         tally.peerFarther - tally.equallyNear - tally.conflictPeerNotOnce -
                         tally.readOtherwiseBackwards - tally.readingsDisagree - conflicts -
                         otherBytes
                  << ", as diff3's own listing " << tally.listingDiffers
                  << ", diff3 taking a change twice " << tally.peerTookTwice
                  << ", diff3 farther from both sides " << tally.peerFarther << ", equally near "
                  << tally.equallyNear
                  << ", a conflict here where diff3's merge changes merged again "
                  << tally.conflictPeerNotOnce << ", a conflict here where diff3 merges the texts "
                  << "read backwards otherwise " << tally.readOtherwiseBackwards
                  << ", a conflict here where shortest readings disagree or diff3's merge "
                  << "leaves the sides " << tally.readingsDisagree
                  << ", a conflict here otherwise " << conflicts
                  << ", other bytes otherwise " << otherBytes
                  << "; clean here but a diff3 conflict " << tally.cleanHerePeerConflict
                  << " (staying as they are when merged again " << tally.heldOnce
                  << ", between the sides, keeping line counts or as two diffs merge "
                  << tally.between << ", otherwise " << cleanHere << "); conflicts on both "
                  << tally.bothConflict << "\n";
        for (const std::string& text : tally.conflicts) {
            std::cout << "-- a conflict here where diff3 merges:\n" << text;
        }
        for (const std::string& text : tally.cleanHere) {
            std::cout << "-- clean here, a diff3 conflict, no change both made shown:\n" << text;
        }
        for (const std::string& text : tally.otherBytes) {
            std::cout << "-- other bytes than diff3's, ours not nearer the sides:\n" << text;
        }
        EXPECT_LE(conflicts + cleanHere, static_cast<int>(kConflictsAllowed * tally.peerClean));
        EXPECT_EQ(otherBytes, 0);
        EXPECT_GT(tally.peerClean, tally.triples / 4);
        EXPECT_GT(tally.bothConflict, tally.triples / 10);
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

// Every clean merge is the right one; where repeated lines leave it unclear what a side
// did, the merge asks. And it is right and clean at least as often as diff3 -m -E.
TEST(MergeDifferentialTest, EveryCleanMergeOfAKnownAnswerIsRight) {
    const bool peer = test::HaveTool("diff3");
    int ours = 0;
    int diff3 = 0;
    int all = 0;
    for (const bool real : {false, true}) {
        for (const std::uint32_t seed : KnownAnswerSeeds()) {
            KnownAnswerMaker maker =
                real ? KnownAnswerMaker(seed, RealFiles()) : KnownAnswerMaker(seed);
            std::vector<KnownTriple> triples;
            for (int i = 0; i < KnownAnswerTriples(); ++i) {
                triples.push_back(maker.Next());
            }
            int oursHere = 0;
            for (const KnownTriple& triple : triples) {
                SCOPED_TRACE(Show(triple.texts) + "right:\n" + triple.right);
                CMergedFiles automatic(triple.texts.base, triple.texts.theirs, triple.texts.yours,
                                       kMergeAutomatic);
                ASSERT_TRUE(automatic.ok) << automatic.message;
                if (const std::optional<std::string> written = automatic.Written()) {
                    EXPECT_FALSE(automatic.conflicts);
                    EXPECT_EQ(*written, triple.right) << "a clean merge that is not the right one";
                    oursHere += *written == triple.right ? 1 : 0;
                }
            }
            int diff3Here = 0;
            if (peer) {
                std::vector<Triple> texts;
                for (const KnownTriple& triple : triples) {
                    texts.push_back(triple.texts);
                }
                const std::vector<PeerResult> results = RunDiff3Batch(texts, false);
                for (std::size_t i = 0; i < triples.size(); ++i) {
                    diff3Here += results[i].exitCode == 0 && results[i].merged == triples[i].right;
                }
            }
            std::cout << (real ? "real files, " : "") << "seed " << seed << ": " << triples.size()
                      << " triples, right and clean " << oursHere << " here, " << diff3Here
                      << " by diff3 -m -E\n";
            ours += oursHere;
            diff3 += diff3Here;
            all += static_cast<int>(triples.size());
        }
    }
    EXPECT_GE(ours, diff3);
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
                EXPECT_TRUE(DistancesOf(t, *written).withinSides);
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
