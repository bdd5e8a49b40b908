// The review of a three-way merge (see MergeReview.h for its rule).
//
// Positions in the base are counted in slots: slot 2g is the gap before base line g (where
// an insertion stands), slot 2i + 1 is base line i. A change of base lines [b0, b1) fills
// slots 2b0 + 1 .. 2b1 - 1; an insertion at gap g fills slot 2g.
//
// Worth knowing:
// - Chunks are the merge's groups as diff3 forms them: stretches between base lines that
//   both readings keep (and that no check asked about); a chunk is changed by a side whose
//   lines there differ from the base's.
// - The exact check (2) runs a dynamic program only between opposite one-sided changes, over
//   the stretch between them and a margin, on the band of diagonals a shortest reading can
//   use; a stretch too large for that is asked about rather than guessed.

#include "difftool/engine/MergeReview.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace qst::difftool {
namespace {

using Flags = std::vector<std::uint8_t>;

constexpr auto at = [](int i) { return static_cast<std::size_t>(i); };

// Changes with at most this many unchanged base lines between them are looked at together.
constexpr int kNearLines = 8;
// The exact check's stretch grows by doubling its margin while a side's uncertain lines
// reach its edge, up to this margin.
constexpr int kWidestMargin = 1024;
// Cells of the exact check's table above which a stretch is asked about instead, and its
// cells in one review at most (a floor and a share per line of the three texts, so that the
// cost grows with the files and a long file is checked as thoroughly as a short one),
// after which every stretch it would look at is asked.
constexpr std::size_t kMostCells = 2'000'000;
constexpr std::size_t kMostCellsInAll = 32'000'000;
constexpr std::size_t kCellsPerLine = 64;
// Runs of the other side a run may meet before the whole stretch they reach is asked.
constexpr int kMostMeetings = 64;
// Lines of a run tried as the first or last line of a part that moves on its own.
constexpr int kMostSplits = 64;
// Windows read again: lines of the base and both sides together at most.
constexpr int kWindowLines = 400;
// Unchanged lines read again around a window's changes.
constexpr int kWindowContext = 2;
// Lines the reviews of windows read again may look at in one merge (a window's lines for
// each pair of readings tried), after which the windows left keep their first readings.
constexpr std::size_t kMostLinesReadAgain = 50'000'000;

// ---- Readings ---------------------------------------------------------------------------------

// For every base line the side line it pairs with, -1 for a changed one.
std::vector<int> PartnersOf(const Reading& reading) {
    std::vector<int> partners(reading.base.size(), -1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < reading.base.size(); ++i) {
        if (reading.base[i] != 0) {
            continue;
        }
        while (j < reading.side.size() && reading.side[j] != 0) {
            ++j;
        }
        partners[i] = static_cast<int>(j++);
    }
    return partners;
}

struct Texts {
    MergeKeys base;
    MergeKeys theirs;
    MergeKeys yours;
};

struct Readings {
    const Reading* theirs;
    const Reading* yours;
    std::vector<int> partnersTheirs;
    std::vector<int> partnersYours;

    Readings(const Reading& t, const Reading& y)
        : theirs(&t), yours(&y), partnersTheirs(PartnersOf(t)), partnersYours(PartnersOf(y)) {}
};

bool SameKeys(MergeKeys a, int a0, int a1, MergeKeys b, int b0, int b1) {
    return std::equal(a.begin() + a0, a.begin() + a1, b.begin() + b0, b.begin() + b1);
}

// ---- Chunks -----------------------------------------------------------------------------------

struct Chunk {
    int base0 = 0;
    int base1 = 0;
    int theirs0 = 0;
    int theirs1 = 0;
    int yours0 = 0;
    int yours1 = 0;
    bool theirs = false;  // theirs' lines differ from the base's
    bool yours = false;
    bool same = false;  // theirs' and yours' lines are the same

    int SlotLow() const { return base0 == base1 ? 2 * base0 : 2 * base0 + 1; }
    int SlotHigh() const { return base0 == base1 ? 2 * base1 : 2 * base1 - 1; }
    bool Conflict() const { return theirs && yours && !same; }
    bool Shared() const { return theirs && yours && same; }
    bool OneSided() const { return theirs != yours; }
};

std::vector<Chunk> ChunksOf(const Texts& texts, const Readings& readings, const Flags& asked) {
    const std::vector<int>& pt = readings.partnersTheirs;
    const std::vector<int>& py = readings.partnersYours;
    const int count = static_cast<int>(texts.base.size());
    std::vector<Chunk> chunks;
    int previous = -1;  // the last base line both keep
    for (int line = 0; line <= count; ++line) {
        if (line < count && (pt[at(line)] < 0 || py[at(line)] < 0 || asked[at(line)] != 0)) {
            continue;
        }
        Chunk chunk;
        chunk.base0 = previous + 1;
        chunk.base1 = line;
        chunk.theirs0 = previous >= 0 ? pt[at(previous)] + 1 : 0;
        chunk.theirs1 = line < count ? pt[at(line)] : static_cast<int>(texts.theirs.size());
        chunk.yours0 = previous >= 0 ? py[at(previous)] + 1 : 0;
        chunk.yours1 = line < count ? py[at(line)] : static_cast<int>(texts.yours.size());
        previous = line;
        if (chunk.base0 == chunk.base1 && chunk.theirs0 == chunk.theirs1 &&
            chunk.yours0 == chunk.yours1) {
            continue;
        }
        chunk.theirs = !SameKeys(texts.theirs, chunk.theirs0, chunk.theirs1, texts.base,
                                 chunk.base0, chunk.base1);
        chunk.yours = !SameKeys(texts.yours, chunk.yours0, chunk.yours1, texts.base, chunk.base0,
                                chunk.base1);
        chunk.same = SameKeys(texts.theirs, chunk.theirs0, chunk.theirs1, texts.yours,
                              chunk.yours0, chunk.yours1);
        chunks.push_back(chunk);
    }
    return chunks;
}

int CountConflicts(const std::vector<Chunk>& chunks) {
    return static_cast<int>(std::count_if(chunks.begin(), chunks.end(),
                                           [](const Chunk& chunk) { return chunk.Conflict(); }));
}

// Stretches a check asks about, in slots, marked on the base lines together after the check.
using Spans = std::vector<std::pair<int, int>>;

// Asks every base line whose slot lies in one of the spans; true when one was not asked yet.
bool Ask(Flags& asked, Spans spans) {
    std::sort(spans.begin(), spans.end());
    bool changed = false;
    int next = 0;  // lines before it are marked already
    const int count = static_cast<int>(asked.size());
    for (const auto& [low, high] : spans) {
        for (int line = std::max(low / 2, next); line < count && 2 * line + 1 <= high; ++line) {
            if (2 * line + 1 >= low && asked[at(line)] == 0) {
                asked[at(line)] = 1;
                changed = true;
            }
            next = line + 1;
        }
    }
    return changed;
}

// ---- Check 1: runs that could stand elsewhere --------------------------------------------------

// A run of changed lines [first, end) whose lines may stand anywhere in [low, high) when it,
// or a part of it at either end, moves across equal unchanged lines.
struct RunReach {
    int first = 0;
    int end = 0;
    int low = 0;
    int high = 0;
};

std::vector<RunReach> RunReaches(MergeKeys keys, const Flags& changed) {
    std::vector<RunReach> runs;
    const int count = static_cast<int>(keys.size());
    for (int line = 0; line < count;) {
        if (changed[at(line)] == 0) {
            ++line;
            continue;
        }
        RunReach run;
        run.first = line;
        while (line < count && changed[at(line)] != 0) {
            ++line;
        }
        run.end = line;
        run.low = run.first;
        run.high = run.end;
        // A tail [from, end) moves down one line when its first line equals the unchanged
        // line after it; k lines when that holds k times in a row.
        int tried = 0;
        for (int from = run.end - 1; from >= run.first && tried < kMostSplits; --from) {
            if (run.end >= count || keys[at(from)] != keys[at(run.end)]) {
                continue;
            }
            ++tried;
            int moved = 0;
            while (run.end + moved < count && changed[at(run.end + moved)] == 0 &&
                   keys[at(from + moved)] == keys[at(run.end + moved)]) {
                ++moved;
            }
            run.high = std::max(run.high, run.end + moved);
        }
        // A head [first, to) moves up likewise.
        tried = 0;
        for (int to = run.first + 1; to <= run.end && tried < kMostSplits; ++to) {
            if (run.first == 0 || keys[at(to - 1)] != keys[at(run.first - 1)]) {
                continue;
            }
            ++tried;
            int moved = 0;
            while (run.first - 1 - moved >= 0 && changed[at(run.first - 1 - moved)] == 0 &&
                   keys[at(to - 1 - moved)] == keys[at(run.first - 1 - moved)]) {
                ++moved;
            }
            run.low = std::min(run.low, run.first - moved);
        }
        runs.push_back(run);
    }
    return runs;
}

// Where a run of one side may stand and where it stands, in slots.
struct Reach {
    int low = 0;
    int high = 0;
    int here0 = 0;
    int here1 = 0;
};

std::vector<Reach> SideReaches(const Texts& texts, MergeKeys sideKeys, const Reading& reading,
                               const std::vector<int>& partners) {
    std::vector<Reach> reaches;
    for (const RunReach& run : RunReaches(texts.base, reading.base)) {
        reaches.push_back({2 * run.low + 1, 2 * run.high - 1, 2 * run.first + 1, 2 * run.end - 1});
    }
    // The base line each unchanged side line pairs with.
    const int sideCount = static_cast<int>(sideKeys.size());
    std::vector<int> baseOf(at(sideCount), -1);
    for (std::size_t i = 0; i < partners.size(); ++i) {
        if (partners[i] >= 0) {
            baseOf[at(partners[i])] = static_cast<int>(i);
        }
    }
    const int baseCount = static_cast<int>(texts.base.size());
    // The base gap before side line k, by the unchanged side lines before it or after it.
    const auto gapBefore = [&](int k) {
        for (--k; k >= 0; --k) {
            if (reading.side[at(k)] == 0) {
                return baseOf[at(k)] + 1;
            }
        }
        return 0;
    };
    const auto gapAfter = [&](int k) {
        for (; k < sideCount; ++k) {
            if (reading.side[at(k)] == 0) {
                return baseOf[at(k)];
            }
        }
        return baseCount;
    };
    for (const RunReach& run : RunReaches(sideKeys, reading.side)) {
        const int gap = gapBefore(run.first);
        reaches.push_back({2 * gapBefore(run.low), 2 * gapAfter(run.high), 2 * gap, 2 * gap});
    }
    return reaches;
}

// The chunk that holds slots [low, high], if any.
const Chunk* ChunkAt(const std::vector<Chunk>& chunks, int low, int high) {
    const auto found = std::lower_bound(
        chunks.begin(), chunks.end(), high,
        [](const Chunk& chunk, int slot) { return 2 * chunk.base1 < slot; });
    if (found != chunks.end() && 2 * found->base0 <= low && high <= 2 * found->base1) {
        return &*found;
    }
    return nullptr;
}

// The greatest high of a side's reaches (sorted by low) over each node of a binary tree, so
// that the reaches meeting a run are found without passing over all those that end before
// it: one reach that spans the file would otherwise keep every search going to the start.
class HighestReach {
public:
    explicit HighestReach(const std::vector<Reach>& reaches) {
        while (m_leaves < reaches.size()) {
            m_leaves *= 2;
        }
        m_high.assign(2 * m_leaves, INT_MIN);
        for (std::size_t k = 0; k < reaches.size(); ++k) {
            m_high[m_leaves + k] = reaches[k].high;
        }
        for (std::size_t node = m_leaves - 1; node > 0; --node) {
            m_high[node] = std::max(m_high[2 * node], m_high[2 * node + 1]);
        }
    }

    // The last reach at or before k whose high is at least bound; -1 when there is none.
    std::ptrdiff_t LastReaching(std::ptrdiff_t k, int bound) const {
        if (k < 0) {
            return -1;
        }
        std::size_t node = m_leaves + static_cast<std::size_t>(k);
        if (m_high[node] >= bound) {
            return k;
        }
        // Up until a left neighbour holds one, then down to its last.
        for (;; node /= 2) {
            if (node == 1) {
                return -1;
            }
            if (node % 2 == 1 && m_high[node - 1] >= bound) {
                --node;
                break;
            }
        }
        while (node < m_leaves) {
            node = m_high[2 * node + 1] >= bound ? 2 * node + 1 : 2 * node;
        }
        return static_cast<std::ptrdiff_t>(node - m_leaves);
    }

private:
    std::size_t m_leaves = 1;
    std::vector<int> m_high;
};

// Asks the stretch between a run of one side and a change of the other wherever the run
// could stand on or in that change. A run of a change both made alike moves with its twin,
// so only the other side's run reaching it counts.
Spans AskWhereRunsReach(const std::vector<Chunk>& chunks, std::vector<Reach> theirs,
                        std::vector<Reach> yours) {
    for (const Chunk& chunk : chunks) {
        if (chunk.theirs) {
            theirs.push_back({chunk.SlotLow(), chunk.SlotHigh(), chunk.SlotLow(), chunk.SlotHigh()});
        }
        if (chunk.yours) {
            yours.push_back({chunk.SlotLow(), chunk.SlotHigh(), chunk.SlotLow(), chunk.SlotHigh()});
        }
    }
    const auto byLow = [](const Reach& a, const Reach& b) { return a.low < b.low; };
    std::sort(yours.begin(), yours.end(), byLow);
    // highest[k]: the greatest high of yours[0 .. k].
    std::vector<int> highest(yours.size());
    int most = INT_MIN;
    for (std::size_t k = 0; k < yours.size(); ++k) {
        most = std::max(most, yours[k].high);
        highest[k] = most;
    }
    // The chunk each of yours' runs stands in, found once rather than at every meeting.
    std::vector<const Chunk*> chunksOfYours(yours.size());
    for (std::size_t k = 0; k < yours.size(); ++k) {
        chunksOfYours[k] = ChunkAt(chunks, yours[k].here0, yours[k].here1);
    }
    const auto shared = [](const Chunk* chunk) { return chunk != nullptr && chunk->Shared(); };
    const HighestReach reaching(yours);
    Spans spans;
    for (const Reach& t : theirs) {
        const Chunk* chunkOfT = ChunkAt(chunks, t.here0, t.here1);
        const auto last = static_cast<std::ptrdiff_t>(
            std::upper_bound(yours.begin(), yours.end(), t.high,
                             [](int slot, const Reach& reach) { return slot < reach.low; }) -
            yours.begin());
        int looked = 0;
        for (std::ptrdiff_t k = reaching.LastReaching(last - 1, t.low); k >= 0;
             k = reaching.LastReaching(k - 1, t.low)) {
            const Reach& y = yours[at(static_cast<int>(k))];
            if (++looked > kMostMeetings) {
                // Runs that could stand in many places among many of the other side's: the
                // whole stretch they all reach is asked. yours[first..k] holds every run
                // left that could reach t.
                const auto first = std::lower_bound(highest.begin(),
                                                    highest.begin() + k + 1, t.low) -
                                   highest.begin();
                spans.emplace_back(std::min(t.low, yours[at(static_cast<int>(first))].low),
                                   std::max(t.high, highest[at(static_cast<int>(k))]));
                break;
            }
            const Chunk* chunkOfY = chunksOfYours[at(static_cast<int>(k))];
            if (chunkOfT != nullptr && chunkOfT == chunkOfY) {
                continue;  // one group already
            }
            const bool tOnY = y.low <= t.here0 && t.here1 <= y.high;
            const bool yOnT = t.low <= y.here0 && y.here1 <= t.high;
            if ((shared(chunkOfT) && !tOnY) || (shared(chunkOfY) && !yOnT)) {
                continue;
            }
            spans.emplace_back(std::min(t.here0, y.here0), std::max(t.here1, y.here1));
        }
    }
    return spans;
}

// ---- Check 2: what every shortest reading of a stretch agrees on ---------------------------

// The slots of a stretch that the shortest readings of base against side do not all read
// alike: base lines one of them changes or pairs with another line, and the gaps where one
// of them puts a side line. Slots are of the stretch, as intervals; false when the stretch
// is too large to tell.
bool UncertainSlots(MergeKeys base, MergeKeys side, int paired, std::size_t& cellsLeft,
                    std::vector<std::pair<int, int>>& slots) {
    const int n = static_cast<int>(base.size());
    const int m = static_cast<int>(side.size());
    // Every shortest reading keeps to the diagonals k = j - i in [-(n - paired), m - paired]:
    // the stretch's own reading pairs `paired` lines, and none pairs more.
    const int kLow = -(n - paired);
    const int kHigh = m - paired;
    const auto width = static_cast<std::size_t>(kHigh - kLow + 1);
    const std::size_t cells = width * static_cast<std::size_t>(n + 1);
    if (cells > kMostCells || cells > cellsLeft) {
        return false;
    }
    cellsLeft -= cells;
    constexpr int kOut = INT_MIN / 4;
    // forward(i, j): pairs of base[0, i) with side[0, j); backward(i, j): of base[i, n) with
    // side[j, m); kOut off the band.
    std::vector<int> forward(width * at(n + 1), kOut);
    std::vector<int> backward(width * at(n + 1), kOut);
    const auto cell = [&](int i, int j) -> std::size_t {
        return at(i) * width + at(j - i - kLow);
    };
    const auto inBand = [&](int i, int j) {
        return j >= 0 && j <= m && j - i >= kLow && j - i <= kHigh;
    };
    const auto valueOf = [&](const std::vector<int>& table, int i, int j) {
        return i >= 0 && i <= n && inBand(i, j) ? table[cell(i, j)] : kOut;
    };
    for (int i = 0; i <= n; ++i) {
        for (int j = std::max(0, i + kLow); j <= std::min(m, i + kHigh); ++j) {
            int best = i == 0 && j == 0 ? 0 : kOut;
            if (i > 0 && j > 0 && base[at(i - 1)] == side[at(j - 1)]) {
                best = std::max(best, valueOf(forward, i - 1, j - 1) + 1);
            }
            best = std::max({best, valueOf(forward, i - 1, j), valueOf(forward, i, j - 1)});
            forward[cell(i, j)] = best;
        }
    }
    for (int i = n; i >= 0; --i) {
        for (int j = std::min(m, i + kHigh); j >= std::max(0, i + kLow); --j) {
            int best = i == n && j == m ? 0 : kOut;
            if (i < n && j < m && base[at(i)] == side[at(j)]) {
                best = std::max(best, valueOf(backward, i + 1, j + 1) + 1);
            }
            best = std::max({best, valueOf(backward, i + 1, j), valueOf(backward, i, j + 1)});
            backward[cell(i, j)] = best;
        }
    }
    const int longest = forward[cell(n, m)];
    for (int i = 0; i < n; ++i) {
        bool deleted = false;
        int partners = 0;
        for (int j = std::max(0, i + kLow); j <= std::min(m, i + 1 + kHigh); ++j) {
            deleted = deleted || valueOf(forward, i, j) + valueOf(backward, i + 1, j) == longest;
            if (j < m && base[at(i)] == side[at(j)] &&
                valueOf(forward, i, j) + 1 + valueOf(backward, i + 1, j + 1) == longest) {
                ++partners;
            }
        }
        if (deleted || partners > 1) {
            slots.emplace_back(2 * i + 1, 2 * i + 1);
        }
    }
    for (int j = 0; j < m; ++j) {
        int first = -1;
        int last = -1;
        for (int i = std::max(0, j - kHigh); i <= std::min(n, j - kLow + 1); ++i) {
            if (valueOf(forward, i, j) + valueOf(backward, i, j + 1) == longest) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        if (first >= 0) {
            slots.emplace_back(2 * first, 2 * last);
        }
    }
    return true;
}

// The slots, of the whole base, that side's shortest readings leave uncertain around
// [low, high] (slots), as one interval joining every uncertain slot next to it; false when it
// cannot be told.
bool UncertainAround(const Texts& texts, MergeKeys sideKeys, const std::vector<int>& partners,
                     int firstLine, int endLine, int low, int high, std::size_t& cellsLeft,
                     std::pair<int, int>& around) {
    const int count = static_cast<int>(texts.base.size());
    for (int margin = kNearLines;; margin *= 2) {
        // The stretch, widened to base lines the reading keeps at both ends.
        int from = std::max(0, firstLine - margin);
        int to = std::min(count, endLine + margin);
        while (from > 0 && partners[at(from - 1)] < 0) {
            --from;
        }
        while (to < count && partners[at(to)] < 0) {
            ++to;
        }
        const int side0 = from > 0 ? partners[at(from - 1)] + 1 : 0;
        const int side1 = to < count ? partners[at(to)] : static_cast<int>(sideKeys.size());
        const int paired = static_cast<int>(std::count_if(
            partners.begin() + from, partners.begin() + to, [](int p) { return p >= 0; }));
        std::vector<std::pair<int, int>> slots;
        if (!UncertainSlots(texts.base.subspan(at(from), at(to - from)),
                            sideKeys.subspan(at(side0), at(side1 - side0)), paired, cellsLeft,
                            slots)) {
            return false;
        }
        for (auto& [a, b] : slots) {
            a += 2 * from;
            b += 2 * from;
        }
        std::sort(slots.begin(), slots.end());
        // Uncertain slots next to each other join, and so do two uncertain base lines with
        // only the gap between them.
        const auto joins = [&](int a, int b) {
            return (a <= around.second + 1 || (a == around.second + 2 && around.second % 2 == 1)) &&
                   (b >= around.first - 1 || (b == around.first - 2 && around.first % 2 == 1));
        };
        around = {low, high};
        const auto take = [&](const std::pair<int, int>& slot) {
            if (joins(slot.first, slot.second) &&
                (slot.first < around.first || slot.second > around.second)) {
                around = {std::min(slot.first, around.first), std::max(slot.second, around.second)};
                return true;
            }
            return false;
        };
        // Upwards in order, then downwards, until nothing joins.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& slot : slots) {
                grew = take(slot) || grew;
            }
            for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
                grew = take(*slot) || grew;
            }
        }
        const bool reachesEdge =
            (from > 0 && around.first <= 2 * from) || (to < count && around.second >= 2 * to);
        if (!reachesEdge) {
            return true;
        }
        if (margin >= kWidestMargin) {
            return false;
        }
    }
}

// Asks the stretch between two one-sided changes of opposite sides, next to each other among
// the one-sided changes, where the readings a side could have made of the stretch around
// one reach the readings around the other.
// What the exact check found for a stretch around a change (the change's slots and the
// stretch's lines), kept while a review lasts: a later round meets the same pairs again.
struct AroundAsked {
    int low;
    int high;
    int firstLine;
    int endLine;
    bool operator<(const AroundAsked& other) const {
        return std::tie(low, high, firstLine, endLine) <
               std::tie(other.low, other.high, other.firstLine, other.endLine);
    }
};
using AroundFound = std::map<AroundAsked, std::optional<std::pair<int, int>>>;

Spans AskWhereReadingsDisagree(const Texts& texts, const Readings& readings,
                               const std::vector<Chunk>& chunks, std::size_t& cellsLeft,
                               AroundFound (&found)[2]) {
    std::vector<const Chunk*> oneSided;
    for (const Chunk& chunk : chunks) {
        if (chunk.OneSided()) {
            oneSided.push_back(&chunk);
        }
    }
    Spans spans;
    for (std::size_t k = 1; k < oneSided.size(); ++k) {
        const Chunk& first = *oneSided[k - 1];
        const Chunk& second = *oneSided[k];
        if (first.theirs == second.theirs) {
            continue;
        }
        const Chunk& theirs = first.theirs ? first : second;
        const Chunk& yours = first.theirs ? second : first;
        const int firstLine = first.base0;
        const int endLine = second.base1;
        const auto around = [&](int sideIndex, const Chunk& change) {
            const AroundAsked key{change.SlotLow(), change.SlotHigh(), firstLine, endLine};
            const auto known = found[sideIndex].find(key);
            if (known != found[sideIndex].end()) {
                return known->second;
            }
            std::pair<int, int> slots;
            const bool told =
                sideIndex == 0
                    ? UncertainAround(texts, texts.theirs, readings.partnersTheirs, firstLine,
                                      endLine, key.low, key.high, cellsLeft, slots)
                    : UncertainAround(texts, texts.yours, readings.partnersYours, firstLine,
                                      endLine, key.low, key.high, cellsLeft, slots);
            const std::optional<std::pair<int, int>> result =
                told ? std::optional(slots) : std::nullopt;
            found[sideIndex].emplace(key, result);
            return result;
        };
        const std::optional<std::pair<int, int>> theirsAround = around(0, theirs);
        const std::optional<std::pair<int, int>> yoursAround =
            theirsAround ? around(1, yours) : std::nullopt;
        const bool told = theirsAround && yoursAround;
        const std::pair<int, int> aroundTheirs = theirsAround.value_or(std::pair{0, 0});
        const std::pair<int, int> aroundYours = yoursAround.value_or(std::pair{0, 0});
        if (!told) {
            spans.emplace_back(first.SlotLow(), second.SlotHigh());
        } else if (aroundTheirs.first <= aroundYours.second &&
                   aroundYours.first <= aroundTheirs.second) {
            spans.emplace_back(std::min(aroundTheirs.first, aroundYours.first),
                               std::max(aroundTheirs.second, aroundYours.second));
        }
    }
    return spans;
}

// ---- Check 3: the merge lies between theirs and yours ------------------------------------------

// Lines to lose and gain to turn a into b (Myers' greedy forward search); -1 when the
// search would cost more than kMostCells steps.
int Distance(MergeKeys a, MergeKeys b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int most = n + m;
    std::size_t steps = 0;
    std::vector<int> furthest(at(2 * most + 3), 0);
    const auto v = [&](int k) -> int& { return furthest[at(k + most + 1)]; };
    for (int d = 0; d <= most; ++d) {
        steps += at(d + 1) + at(n);
        if (steps > kMostCells) {
            return -1;
        }
        for (int k = -d; k <= d; k += 2) {
            int x = k == -d || (k != d && v(k - 1) < v(k + 1)) ? v(k + 1) : v(k - 1) + 1;
            int y = x - k;
            while (x < n && y < m && a[at(x)] == b[at(y)]) {
                ++x;
                ++y;
            }
            v(k) = x;
            if (x >= n && y >= m) {
                return d;
            }
        }
    }
    return most;
}

void AppendKeys(std::vector<std::uint32_t>& to, MergeKeys keys, int first, int end) {
    to.insert(to.end(), keys.begin() + first, keys.begin() + end);
}

// What the merge takes for a chunk that is no conflict.
void AppendMerged(std::vector<std::uint32_t>& to, const Texts& texts, const Chunk& chunk) {
    if (chunk.theirs) {
        AppendKeys(to, texts.theirs, chunk.theirs0, chunk.theirs1);
    } else {
        AppendKeys(to, texts.yours, chunk.yours0, chunk.yours1);
    }
}

// The lines a chunk holds on the sides that changed it and on the base.
void AddLinesOf(const Texts& texts, const Chunk& chunk, std::vector<std::uint32_t>& keys) {
    AppendKeys(keys, texts.base, chunk.base0, chunk.base1);
    if (chunk.theirs) {
        AppendKeys(keys, texts.theirs, chunk.theirs0, chunk.theirs1);
    }
    if (chunk.yours) {
        AppendKeys(keys, texts.yours, chunk.yours0, chunk.yours1);
    }
}

// Whether two chunks have a line in common: without one, neither change can be read as
// (part of) the other, and their merge lies between the sides.
bool ShareLines(const Texts& texts, const Chunk& a, const Chunk& b) {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    AddLinesOf(texts, a, first);
    AddLinesOf(texts, b, second);
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    auto i = first.begin();
    auto j = second.begin();
    while (i != first.end() && j != second.end()) {
        if (*i == *j) {
            return true;
        }
        *i < *j ? ++i : ++j;
    }
    return false;
}

// Asks two chunks next to each other, with changes of both sides between them and no
// conflict, whose merge does not lie on a shortest way from theirs' lines to yours'.
Spans AskWhereMergeLeavesTheSides(const Texts& texts, const std::vector<Chunk>& chunks) {
    Spans spans;
    const Chunk* previous = nullptr;
    for (const Chunk& chunk : chunks) {
        const Chunk* first = previous;
        previous = &chunk;
        if (first == nullptr || chunk.base0 - first->base1 > kNearLines || first->Conflict() ||
            chunk.Conflict() || (first->Shared() && chunk.Shared())) {
            continue;
        }
        const bool theirs = first->theirs || chunk.theirs;
        const bool yours = first->yours || chunk.yours;
        if (!theirs || !yours) {
            continue;
        }
        if (!ShareLines(texts, *first, chunk)) {
            continue;  // nothing of one could be taken for the other's
        }
        std::vector<std::uint32_t> merged;
        AppendMerged(merged, texts, *first);
        AppendKeys(merged, texts.base, first->base1, chunk.base0);
        AppendMerged(merged, texts, chunk);
        const MergeKeys t = texts.theirs.subspan(at(first->theirs0), at(chunk.theirs1 - first->theirs0));
        const MergeKeys y = texts.yours.subspan(at(first->yours0), at(chunk.yours1 - first->yours0));
        const int ty = Distance(t, y);
        const int tm = Distance(t, merged);
        const int my = Distance(merged, y);
        if (ty < 0 || tm < 0 || my < 0 || tm + my != ty) {
            spans.emplace_back(first->SlotLow(), chunk.SlotHigh());
        }
    }
    return spans;
}

// ---- The review of one pair of readings ------------------------------------------------------

// Runs the checks until none asks about anything more; returns the chunks as they are then.
std::vector<Chunk> Review(const Texts& texts, const Readings& readings, Flags& asked) {
    const std::vector<Reach> theirs =
        SideReaches(texts, texts.theirs, *readings.theirs, readings.partnersTheirs);
    const std::vector<Reach> yours =
        SideReaches(texts, texts.yours, *readings.yours, readings.partnersYours);
    std::size_t cellsLeft =
        kMostCellsInAll +
        kCellsPerLine * (texts.base.size() + texts.theirs.size() + texts.yours.size());
    AroundFound found[2];
    for (;;) {
        std::vector<Chunk> chunks = ChunksOf(texts, readings, asked);
        if (Ask(asked, AskWhereRunsReach(chunks, theirs, yours)) ||
            Ask(asked, AskWhereReadingsDisagree(texts, readings, chunks, cellsLeft, found)) ||
            Ask(asked, AskWhereMergeLeavesTheSides(texts, chunks))) {
            continue;
        }
        return chunks;
    }
}

// ---- Reading windows again --------------------------------------------------------------------

// What the merge of a stretch gives: the lines it takes, each conflict as both sides' lines
// between separators that no line's key equals.
std::vector<std::uint32_t> Outcome(const Texts& texts, const std::vector<Chunk>& chunks) {
    constexpr std::uint32_t kSeparator = UINT32_MAX;
    std::vector<std::uint32_t> outcome;
    int line = 0;
    for (const Chunk& chunk : chunks) {
        AppendKeys(outcome, texts.base, line, chunk.base0);
        line = chunk.base1;
        if (chunk.Conflict()) {
            outcome.push_back(kSeparator);
            AppendKeys(outcome, texts.theirs, chunk.theirs0, chunk.theirs1);
            outcome.push_back(kSeparator);
            AppendKeys(outcome, texts.yours, chunk.yours0, chunk.yours1);
            outcome.push_back(kSeparator);
        } else {
            AppendMerged(outcome, texts, chunk);
        }
    }
    AppendKeys(outcome, texts.base, line, static_cast<int>(texts.base.size()));
    return outcome;
}

// A longest common subsequence of two short key arrays by dynamic programming, as changed
// flags: of equally long ones, the one that pairs lines as early as it can (late: as late).
Reading ReadByTable(MergeKeys a, MergeKeys b, bool late, RunPlacement placement) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const auto key = [&](MergeKeys keys, std::size_t i) {
        return late ? keys[keys.size() - 1 - i] : keys[i];
    };
    // length[i * (m + 1) + j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<int> length((n + 1) * (m + 1), 0);
    const auto cell = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            length[cell(i, j)] = key(a, i) == key(b, j)
                                     ? length[cell(i + 1, j + 1)] + 1
                                     : std::max(length[cell(i + 1, j)], length[cell(i, j + 1)]);
        }
    }
    DiffSide sa{a, static_cast<int>(n), std::vector<std::uint8_t>(n, 1)};
    DiffSide sb{b, static_cast<int>(m), std::vector<std::uint8_t>(m, 1)};
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (key(a, i) == key(b, j) && length[cell(i, j)] == length[cell(i + 1, j + 1)] + 1) {
            sa.changed[late ? n - 1 - i : i] = 0;
            sb.changed[late ? m - 1 - j : j] = 0;
            ++i;
            ++j;
        } else if (length[cell(i + 1, j)] >= length[cell(i, j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    PlaceChangedRuns(sa, sb, placement);
    return {std::move(sa.changed), std::move(sb.changed)};
}

constexpr RunPlacement kPlacements[] = {RunPlacement::besideOtherChanges, RunPlacement::lowest,
                                        RunPlacement::highest, RunPlacement::asFound};

// The merge's own reading first, then the others.
std::vector<Reading> ReadingsOf(MergeKeys base, MergeKeys side, std::uint32_t keyBound) {
    std::vector<Reading> found;
    const auto add = [&](Reading reading) {
        if (std::find(found.begin(), found.end(), reading) == found.end()) {
            found.push_back(std::move(reading));
        }
    };
    add(ReadSide(base, side, keyBound, false, false, RunPlacement::besideOtherChanges));
    for (const bool late : {false, true}) {
        for (const RunPlacement placement : kPlacements) {
            add(ReadByTable(base, side, late, placement));
        }
    }
    for (const bool backwards : {false, true}) {
        for (const RunPlacement placement : kPlacements) {
            for (const bool useMyers : {false, true}) {
                add(ReadSide(base, side, keyBound, useMyers, backwards, placement));
            }
        }
    }
    return found;
}

// Reads the window [from, to) of base lines (both ends kept by both readings) again in other
// ways and puts the pair that leaves the fewest conflicts into the readings; true when that
// changed them.
bool ReadWindowAgain(const Texts& texts, std::uint32_t keyBound, int from, int to,
                     Reading& readTheirs, Reading& readYours, const Readings& now,
                     std::size_t& linesLeft) {
    const int count = static_cast<int>(texts.base.size());
    const auto sideWindow = [&](const std::vector<int>& partners, MergeKeys side) {
        const int first = from == 0 ? 0 : partners[at(from - 1)] + 1;
        const int end = to == count ? static_cast<int>(side.size()) : partners[at(to)];
        return std::pair{first, end};
    };
    const auto [t0, t1] = sideWindow(now.partnersTheirs, texts.theirs);
    const auto [y0, y1] = sideWindow(now.partnersYours, texts.yours);
    if ((to - from) + (t1 - t0) + (y1 - y0) > kWindowLines) {
        return false;
    }
    const Texts window{texts.base.subspan(at(from), at(to - from)),
                       texts.theirs.subspan(at(t0), at(t1 - t0)),
                       texts.yours.subspan(at(y0), at(y1 - y0))};
    const std::vector<Reading> optionsTheirs = ReadingsOf(window.base, window.theirs, keyBound);
    const std::vector<Reading> optionsYours = ReadingsOf(window.base, window.yours, keyBound);
    const std::size_t cost = optionsTheirs.size() * optionsYours.size() *
                             static_cast<std::size_t>((to - from) + (t1 - t0) + (y1 - y0));
    if (cost > linesLeft) {
        linesLeft = 0;
        return false;
    }
    linesLeft -= cost;
    std::size_t bestTheirs = 0;
    std::size_t bestYours = 0;
    std::pair<int, std::size_t> best{INT_MAX, 0};
    std::vector<std::uint32_t> bestOutcome;
    bool tied = false;  // another pair as good merges the window otherwise
    for (std::size_t t = 0; t < optionsTheirs.size(); ++t) {
        for (std::size_t y = 0; y < optionsYours.size(); ++y) {
            Flags asked(window.base.size(), 0);
            const std::vector<Chunk> chunks =
                Review(window, Readings(optionsTheirs[t], optionsYours[y]), asked);
            // Of pairs alike, the one read most nearly by the merge's own rule (the first
            // options).
            const std::pair<int, std::size_t> rank{CountConflicts(chunks), t + y};
            if (rank.first > best.first) {
                continue;
            }
            std::vector<std::uint32_t> outcome = Outcome(window, chunks);
            if (rank.first == best.first) {
                tied = tied || outcome != bestOutcome;
                if (rank.second >= best.second) {
                    continue;
                }
            } else {
                tied = false;
            }
            best = rank;
            bestTheirs = t;
            bestYours = y;
            bestOutcome = std::move(outcome);
        }
    }
    if (tied) {
        return false;  // equally good readings that merge apart leave it to the user
    }
    // Whether the whole reading changed.
    const auto put = [&](Reading& whole, const Reading& part, int sideFrom) {
        const auto base = whole.base.begin() + from;
        const auto side = whole.side.begin() + sideFrom;
        if (std::equal(part.base.begin(), part.base.end(), base) &&
            std::equal(part.side.begin(), part.side.end(), side)) {
            return false;
        }
        std::copy(part.base.begin(), part.base.end(), base);
        std::copy(part.side.begin(), part.side.end(), side);
        return true;
    };
    const bool theirsChanged = put(readTheirs, optionsTheirs[bestTheirs], t0);
    return put(readYours, optionsYours[bestYours], y0) || theirsChanged;
}

}  // namespace

Reading ReadSide(MergeKeys base, MergeKeys side, std::uint32_t keyBound, bool useMyers,
                 bool backwards, RunPlacement placement) {
    DiffSide a{base, static_cast<int>(base.size()), {}};
    DiffSide b{side, static_cast<int>(side.size()), {}};
    MarkChangedLines(a, b, useMyers, keyBound, backwards, placement);
    return {std::move(a.changed), std::move(b.changed)};
}

std::vector<std::uint8_t> ReviewReadings(MergeKeys base, MergeKeys theirs, MergeKeys yours,
                                         std::uint32_t keyBound, Reading& readTheirs,
                                         Reading& readYours) {
    const Texts texts{base, theirs, yours};
    const int count = static_cast<int>(base.size());
    Flags asked(base.size(), 0);
    std::vector<Chunk> chunks = Review(texts, Readings(readTheirs, readYours), asked);
    if (CountConflicts(chunks) == 0) {
        return asked;
    }
    // Windows around the conflicts: the changes near them and a little context, ending on
    // base lines both readings keep.
    const Readings before(readTheirs, readYours);
    std::vector<std::pair<int, int>> windows;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i].Conflict()) {
            continue;
        }
        std::size_t first = i;
        std::size_t last = i;
        while (first > 0 && chunks[first].base0 - chunks[first - 1].base1 <= kNearLines) {
            --first;
        }
        while (last + 1 < chunks.size() && chunks[last + 1].base0 - chunks[last].base1 <= kNearLines) {
            ++last;
        }
        int from = std::max(chunks[first].base0 - kWindowContext, first > 0 ? chunks[first - 1].base1 + 1 : 0);
        int to = std::min(chunks[last].base1 + kWindowContext,
                          last + 1 < chunks.size() ? chunks[last + 1].base0 - 1 : count);
        windows.emplace_back(std::max(from, 0), std::min(std::max(to, chunks[last].base1), count));
        i = last;
    }
    // Both ends on lines both readings keep (the asked lines are only asked); windows that
    // then meet are read as one.
    const auto kept = [&](int line) {
        return before.partnersTheirs[at(line)] >= 0 && before.partnersYours[at(line)] >= 0;
    };
    std::vector<std::pair<int, int>> joined;
    for (auto [from, to] : windows) {
        while (from > 0 && !kept(from - 1)) {
            --from;
        }
        while (to < count && !kept(to)) {
            ++to;
        }
        if (!joined.empty() && from <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, to);
        } else {
            joined.emplace_back(from, to);
        }
    }
    std::size_t linesLeft = kMostLinesReadAgain;
    bool readAgain = false;
    for (const auto& [from, to] : joined) {
        readAgain = ReadWindowAgain(texts, keyBound, from, to, readTheirs, readYours, before,
                                    linesLeft) ||
                    readAgain;
    }
    if (!readAgain) {
        return asked;  // the same readings would be reviewed alike
    }
    std::fill(asked.begin(), asked.end(), 0);
    Review(texts, Readings(readTheirs, readYours), asked);
    return asked;
}

}  // namespace qst::difftool
