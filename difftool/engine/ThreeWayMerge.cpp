// The three-way merge, in the manner of diff3 (its chunking of the base into stable and
// unstable spans is described by S. Khanna, K. Kunal and B. C. Pierce, "A Formal
// Investigation of Diff3", FSTTCS 2007): the base is compared with each version, and the
// two lists of changed and common line ranges (side A the base) are walked together over
// the base lines. Each step takes one range per side; where a change is pending, the
// span grows until no change on either side sticks out of it, so overlapping changes land
// in one entry. Entries that follow each other without an unchanged base line between
// them form one group, and a group in which both sides changed something is a conflict,
// unless both sides put the same lines in place of the group's base lines: that change is
// taken once, as a merged change.
//
// Both sides may make the same change where lines repeat (an inserted "}" beside an equal
// one, a blank line among blank lines), and each comparison with the base may place it
// differently: then it would be taken twice, or become a conflict. So every run of changed
// lines is put in one place by a fixed rule, the same in both comparisons; and where a
// conflict, or changes of both sides close together, may still hide such a change, that
// stretch is read again in other ways, and a reading in which the two sides' changes meet as
// one is taken (ReconcileReadings says when). Where one side's stretch holds every change of
// the other's, a reading that puts each of those changes where both made it comes first.
//
// Worth knowing:
// - An insertion covers no base line: its base range is empty (last = first - 1) and its
//   entry has no base line either. Lines one side adds after the last base line give an
//   insertion range after the other side's list has ended; that side gets an empty common
//   range at its end, so the lines are merged like any one-sided insertion.
// - Whether a group is a conflict and whether it is made only of deletions is decided over
//   the whole group before any of it is applied, so that every entry of a group is treated
//   alike.
// - Each side buffer gets back the base lines it deleted (flagged deleted), and the shorter
//   side of a group is padded after its lines, so theirs and yours stay row for row.

#include "difftool/engine/ThreeWayMerge.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/LineHash.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

constexpr std::size_t kCopyChunk = 65536;

// One side of the walk in MergeDiffLists.
struct SideWalk {
    explicit SideWalk(const LineRangeArray& ranges) : list(ranges) {}

    const LineRangeArray& list;
    std::size_t cursor = 0;
    LineRangeArray pending;
    int lastB = -1;  // bLast of the last range taken from the list

    bool HasNext() const { return cursor < list.size(); }
    const LineRange& TakeNext() {
        pending.push_back(list[cursor]);
        lastB = list[cursor].bLast;
        ++cursor;
        return pending.back();
    }
    // An empty common range at base line low, after the side's last line.
    LineRange EmptyAt(int low) const { return LineRange{low, low - 1, 0, lastB + 1, lastB, 0, 1}; }
};

LineRange Clipped(LineRange range, int low, int high) {
    ClipLineRange(range, std::max(0, low - range.aFirst), std::max(0, range.aLast - high));
    return range;
}

TextLine MarkerLine(std::u16string_view text) {
    TextLine line;
    line.chars.assign(text);
    line.flags = kLineFlagAdded;
    return line;
}

// The row FindLineOfId gives for each id, found in one pass over the id sequence instead of
// one pass over the whole buffer per id.
std::vector<int> RowsOfIds(const CDynamicTextBuffer& buffer, const std::vector<int>& ids) {
    const int nextId = buffer.GetNextLineId();
    std::vector<int> rowOfId(static_cast<std::size_t>(std::max(nextId, 0)), -1);
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        const int id = buffer.GetLineId(row);
        if (id >= 0 && id < nextId) {
            rowOfId[static_cast<std::size_t>(id)] = row;
        }
    }
    const auto rowOf = [&](int id) {
        return id >= 0 && id < nextId ? rowOfId[static_cast<std::size_t>(id)] : -1;
    };
    std::vector<int> rows(ids.size(), 0);
    // The wanted ids that no line has, to be found in the sequence.
    std::unordered_map<int, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const int row = rowOf(ids[i]); row >= 0) {
            rows[i] = row;
        } else {
            wanted[ids[i]].push_back(i);
        }
    }
    // A gone or reserved id stands after the nearest earlier id whose line still exists.
    int lastLiveRow = -1;
    for (const LineIdEntry& entry : buffer.GetLineIdSequence()) {
        if (wanted.empty()) {
            break;
        }
        if (const auto found = wanted.find(entry.id); found != wanted.end()) {
            for (const std::size_t i : found->second) {
                rows[i] = lastLiveRow + 1;
            }
            wanted.erase(found);
        }
        if (const int row = rowOf(entry.id); row >= 0) {
            lastLiveRow = row;
        }
    }
    return rows;
}

// State of one merge while BuildThreeWayMerge applies the ranges.
struct MergeWork {
    const CDiffTextBuffer& base;
    CDiffTextBuffer& result;
    int n = 0;                     // lines in the result
    std::vector<bool> copiedBase;  // base lines already in the result

    // Base lines first .. last not yet in the result go there, flagged changed.
    void CopyBase(int first, int last) {
        for (int line = first; line <= last; ++line) {
            if (copiedBase[static_cast<std::size_t>(line)]) {
                continue;
            }
            copiedBase[static_cast<std::size_t>(line)] = true;
            AppendResultLine(result, n, base.GetLine(line));
            result.SetLineFlags(n - 1, kLineFlagChanged, 0, true);
        }
    }
};

// What a side of a group that is no conflict gives the result: its changes (the usual case,
// where the other side left the span alone), nothing (the side whose change equals the
// other's), or all its lines over the span (the side whose equal change is taken).
enum class SideCopy { changes, none, all };

// Applies one side's ranges of an entry: flags the side's rows, puts back the base lines it
// deleted, and copies into the result what the group takes. Returns the flags that mark
// what the side did; lines grows by the side's rows in the entry.
int ApplySideRanges(const LineRangeArray& ranges, CPaddedRows& side, MergeWork& work, int& lines,
                    int& offSide, bool conflict, bool allDeletions,
                    SideCopy copy = SideCopy::changes) {
    int flags = 0;
    for (const LineRange& range : ranges) {
        lines += range.bCount;
        const int first = offSide + range.bFirst;
        const int last = offSide + range.bLast;
        if (range.isCommon != 0) {
            if (conflict) {
                if (range.aCount > 0 || range.bCount > 0) {
                    flags |= kLineFlagDeleted;
                }
                work.CopyBase(range.aFirst, range.aLast);
            } else if (copy == SideCopy::all) {
                for (int row = first; row <= last; ++row) {
                    AppendResultLine(work.result, work.n, side.GetLine(row));
                }
            }
        } else if (range.bCount > 0 && range.aCount <= 0) {
            flags |= kLineFlagAdded;
            for (int row = first; row <= last; ++row) {
                side.SetLineFlags(row, conflict ? kLineFlagTwoSided : kLineFlagAdded, 0, true);
                if (!conflict && copy != SideCopy::none) {
                    AppendResultLine(work.result, work.n, side.GetLine(row));
                }
            }
        } else if (range.aCount > 0 && range.bCount <= 0) {
            lines += range.aCount;
            for (int k = 0; k < range.aCount; ++k) {
                side.InsertLineCopy(first + k, work.base.GetLine(range.aFirst + k));
                side.SetLineFlags(
                    first + k, conflict ? kLineFlagDeletedInConflict : kLineFlagDeleted, 0, true);
            }
            if (conflict && !allDeletions) {
                work.CopyBase(range.aFirst, range.aLast);
            }
            offSide += range.aCount;
            flags |= kLineFlagDeleted;
        } else if (range.aCount > 0 && range.bCount > 0) {
            for (int row = first; row <= last; ++row) {
                side.SetLineFlags(row, kLineFlagChanged, 0, true);
            }
            if (conflict) {
                flags |= kLineFlagTwoSided;
                work.CopyBase(range.aFirst, range.aLast);
            } else {
                // Taken over into the result: nothing for the user to decide.
                flags = 0;
                if (copy != SideCopy::none) {
                    for (int row = first; row <= last; ++row) {
                        AppendResultLine(work.result, work.n, side.GetLine(row));
                    }
                }
            }
        }
    }
    return flags;
}

// The lines a side puts in place of the base lines of entries first .. end - 1, read before
// any of them is applied (offSide: rows put into the side so far).
std::vector<const TextLine*> SideLinesOfGroup(const MergeEntryArray& entries, std::size_t first,
                                              std::size_t end, bool theirs, CPaddedRows& side,
                                              int offSide) {
    std::vector<const TextLine*> lines;
    for (std::size_t k = first; k < end; ++k) {
        for (const LineRange& range : theirs ? entries[k].theirs : entries[k].yours) {
            for (int row = offSide + range.bFirst; row <= offSide + range.bLast; ++row) {
                lines.push_back(&side.GetLine(row));
            }
        }
    }
    return lines;
}

// Whether both sides put the same lines (line ends included) in place of the group's base
// lines: then they made the same change.
bool SameChangeOnBothSides(const MergeEntryArray& entries, std::size_t first, std::size_t end,
                           CPaddedRows& theirs, int offTheirs, CPaddedRows& yours, int offYours) {
    const std::vector<const TextLine*> a =
        SideLinesOfGroup(entries, first, end, true, theirs, offTheirs);
    const std::vector<const TextLine*> b =
        SideLinesOfGroup(entries, first, end, false, yours, offYours);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TextLine* x, const TextLine* y) { return x->chars == y->chars; });
}

// ---- Readings of the two comparisons ----------------------------------------------------------

// How one side reads against the base: the changed lines of both.
struct Reading {
    std::vector<std::uint8_t> base;
    std::vector<std::uint8_t> side;

    bool operator==(const Reading&) const = default;
};

using Keys = std::span<const std::uint32_t>;

Reading ReadSide(Keys base, Keys side, std::uint32_t keyBound, bool useMyers, bool backwards,
                 RunPlacement placement) {
    DiffSide a{base, static_cast<int>(base.size()), {}};
    DiffSide b{side, static_cast<int>(side.size()), {}};
    MarkChangedLines(a, b, useMyers, keyBound, backwards, placement);
    return {std::move(a.changed), std::move(b.changed)};
}

void HunksOfReading(const Reading& reading, Keys base, Keys side, CDiffHunkArray& hunks) {
    const DiffSide a{base, static_cast<int>(base.size()), reading.base};
    const DiffSide b{side, static_cast<int>(side.size()), reading.side};
    hunks.clear();
    BuildHunks(a, b, hunks);
}

// What a group of adjacent change entries is: changed by one side, or by both (to the same
// lines or not), over base lines first .. end - 1.
struct GroupSummary {
    int first = 0;
    int end = 0;
    bool theirs = false;
    bool yours = false;
    bool same = false;
};

bool SideChanged(const LineRangeArray& ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [](const LineRange& range) {
        return range.isCommon == 0 && (range.aCount > 0 || range.bCount > 0);
    });
}

std::vector<GroupSummary> SummarizeGroups(const MergeEntryArray& entries, Keys theirs, Keys yours) {
    std::vector<GroupSummary> groups;
    for (std::size_t i = 0; i < entries.size();) {
        if (entries[i].unchanged != 0) {
            ++i;
            continue;
        }
        GroupSummary group;
        group.first = entries[i].firstBaseLine;
        std::vector<std::uint32_t> texts[2];
        for (; i < entries.size() && entries[i].unchanged == 0; ++i) {
            const MergeEntry& entry = entries[i];
            group.end = entry.firstBaseLine + entry.baseLineCount;
            group.theirs = group.theirs || SideChanged(entry.theirs);
            group.yours = group.yours || SideChanged(entry.yours);
            for (int s = 0; s < 2; ++s) {
                const Keys keys = s == 0 ? theirs : yours;
                for (const LineRange& range : s == 0 ? entry.theirs : entry.yours) {
                    for (int line = range.bFirst; line <= range.bLast; ++line) {
                        texts[s].push_back(keys[static_cast<std::size_t>(line)]);
                    }
                }
            }
        }
        group.same = texts[0] == texts[1];
        if (group.theirs || group.yours) {
            groups.push_back(group);
        }
    }
    return groups;
}

struct GroupCounts {
    int conflicts = 0;
    int shared = 0;
    int theirsOnly = 0;
    int yoursOnly = 0;
};

GroupCounts CountGroups(const GroupSummary* first, const GroupSummary* end) {
    GroupCounts counts;
    for (const GroupSummary* group = first; group != end; ++group) {
        if (group->theirs && group->yours) {
            ++(group->same ? counts.shared : counts.conflicts);
        } else if (group->theirs) {
            ++counts.theirsOnly;
        } else {
            ++counts.yoursOnly;
        }
    }
    return counts;
}

MergeEntryArray EntriesOf(const Reading& theirs, const Reading& yours, Keys base, Keys keysTheirs,
                          Keys keysYours) {
    CDiffHunkArray hunksTheirs;
    CDiffHunkArray hunksYours;
    HunksOfReading(theirs, base, keysTheirs, hunksTheirs);
    HunksOfReading(yours, base, keysYours, hunksYours);
    MergeEntryArray entries;
    MergeDiffLists(hunksTheirs, hunksYours, entries);
    return entries;
}

// For every base line the side line it pairs with, -1 for a changed one.
std::vector<int> PairedLines(const Reading& reading) {
    std::vector<int> paired(reading.base.size(), -1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < reading.base.size(); ++i) {
        if (reading.base[i] != 0) {
            continue;
        }
        while (j < reading.side.size() && reading.side[j] != 0) {
            ++j;
        }
        paired[i] = static_cast<int>(j++);
    }
    return paired;
}

// A longest common subsequence of two short key arrays, by dynamic programming: for every
// line of a the line of b it pairs with, -1 where none. Of equally long ones, the one that
// pairs lines as early as it can (late: as late as it can).
std::vector<int> Alignment(Keys a, Keys b, bool late = false) {
    if (late) {
        const std::vector<std::uint32_t> ra(a.rbegin(), a.rend());
        const std::vector<std::uint32_t> rb(b.rbegin(), b.rend());
        const std::vector<int> reversed = Alignment(ra, rb);
        std::vector<int> paired(a.size(), -1);
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int p = reversed[a.size() - 1 - i];
            paired[i] = p < 0 ? -1 : static_cast<int>(b.size()) - 1 - p;
        }
        return paired;
    }
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // length[i * (m + 1) + j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<int> length((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            length[at(i, j)] = a[i] == b[j] ? length[at(i + 1, j + 1)] + 1
                                            : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
        }
    }
    std::vector<int> paired(n, -1);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j] && length[at(i, j)] == length[at(i + 1, j + 1)] + 1) {
            paired[i++] = static_cast<int>(j++);
        } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return paired;
}

int PairCount(const std::vector<int>& paired) {
    return static_cast<int>(
        std::count_if(paired.begin(), paired.end(), [](int p) { return p >= 0; }));
}

Reading ReadingOfPairs(const std::vector<int>& paired, std::size_t sideCount) {
    Reading reading;
    reading.base.assign(paired.size(), 1);
    reading.side.assign(sideCount, 1);
    for (std::size_t i = 0; i < paired.size(); ++i) {
        if (paired[i] >= 0) {
            reading.base[i] = 0;
            reading.side[static_cast<std::size_t>(paired[i])] = 0;
        }
    }
    return reading;
}

// Readings in which outer holds every change inner made to the base, where it does: inner
// lies on a shortest way of single-line insertions and deletions from the base to outer. Then
// a best pairing of the base with inner, followed by one of inner with outer, pairs the base
// with outer as well as it can be paired, and each of inner's changes stands where outer
// makes it too. Each given reading of inner is followed by the pairings of inner with outer
// that pair early and late, and so are inner's own such pairings with the base.
void AddContainedReadings(Keys base, Keys inner, Keys outer, std::vector<Reading> readings,
                          std::vector<std::pair<Reading, Reading>>& found) {
    const int bestInner = PairCount(Alignment(base, inner));
    for (const bool late : {false, true}) {
        readings.push_back(ReadingOfPairs(Alignment(base, inner, late), inner.size()));
    }
    const int bestOuter = PairCount(Alignment(base, outer));
    for (const bool late : {false, true}) {
        const std::vector<int> innerOuter = Alignment(inner, outer, late);
        if (bestOuter != bestInner + PairCount(innerOuter) - static_cast<int>(inner.size())) {
            return;  // outer does not hold all of inner's changes
        }
        for (const Reading& reading : readings) {
            const std::vector<int> baseInner = PairedLines(reading);
            if (PairCount(baseInner) != bestInner) {
                continue;
            }
            std::vector<int> baseOuter(base.size(), -1);
            for (std::size_t i = 0; i < base.size(); ++i) {
                if (baseInner[i] >= 0) {
                    baseOuter[i] = innerOuter[static_cast<std::size_t>(baseInner[i])];
                }
            }
            if (PairCount(baseOuter) == bestOuter) {
                found.emplace_back(reading, ReadingOfPairs(baseOuter, outer.size()));
            }
        }
    }
}

// Groups with at most this many unchanged base lines between them are read again together:
// the two comparisons may place a shared run at either end of a run of repeated lines.
constexpr int kWindowGap = 8;
// Unchanged lines around them that a new reading may pair differently.
constexpr int kWindowContext = 2;
// Windows larger than this (base and both sides together) keep their first reading.
constexpr int kWindowLines = 400;

// A change both sides made can be read in different places by the two comparisons when the
// lines around it repeat, and then shows as a conflict or as two one-sided changes. Where
// that may be so (a conflict, or changes of both sides close together), the window around
// them is read again in other ways: by either algorithm, forwards or backwards, with either
// placement rule, and, where one side holds all of the other's changes, by pairing the base
// with that side through the other. A pair of readings replaces the first only when it merges
// the window without conflict, holds more changes both sides made to the same lines, and
// leaves at least one side with no more changes of its own apart than the first reading did.
// So a reading serves only to make both sides' changes meet as one; it never splits two
// different changes so that both are taken.
// entries receives the merge entries of the readings as they are left.
void ReconcileReadings(Keys base, Keys theirs, Keys yours, std::uint32_t keyBound,
                       Reading& readTheirs, Reading& readYours, MergeEntryArray& entries) {
    entries = EntriesOf(readTheirs, readYours, base, theirs, yours);
    const std::vector<GroupSummary> groups = SummarizeGroups(entries, theirs, yours);
    if (groups.empty()) {
        return;
    }
    bool changed = false;
    const std::vector<int> pairedTheirs = PairedLines(readTheirs);
    const std::vector<int> pairedYours = PairedLines(readYours);
    const int baseCount = static_cast<int>(base.size());
    int previousEnd = 0;  // base lines before this belong to an earlier window
    for (std::size_t i = 0; i < groups.size();) {
        std::size_t last = i;
        while (last + 1 < groups.size() &&
               groups[last + 1].first - groups[last].end <= kWindowGap) {
            ++last;
        }
        const GroupSummary* const first = &groups[i];
        const GroupSummary* const end = &groups[last] + 1;
        const GroupCounts before = CountGroups(first, end);
        int ws = first->first;
        int we = groups[last].end;
        const int nextStart = last + 1 < groups.size() ? groups[last + 1].first : baseCount;
        i = last + 1;
        if (before.conflicts == 0 && (before.theirsOnly == 0 || before.yoursOnly == 0)) {
            previousEnd = we;
            continue;
        }
        for (int k = 0; k < kWindowContext && ws > previousEnd && ws > 0; ++k) {
            --ws;
        }
        for (int k = 0; k < kWindowContext && we < nextStart && we < baseCount; ++k) {
            ++we;
        }
        previousEnd = we;
        const auto sideWindow = [&](const std::vector<int>& paired, Keys side) {
            const int from = ws == 0 ? 0 : paired[static_cast<std::size_t>(ws - 1)] + 1;
            const int to = we == baseCount ? static_cast<int>(side.size())
                                           : paired[static_cast<std::size_t>(we)];
            return std::pair{from, to};
        };
        const auto [tFrom, tTo] = sideWindow(pairedTheirs, theirs);
        const auto [yFrom, yTo] = sideWindow(pairedYours, yours);
        if ((ws > 0 && (pairedTheirs[static_cast<std::size_t>(ws - 1)] < 0 ||
                        pairedYours[static_cast<std::size_t>(ws - 1)] < 0)) ||
            tFrom < 0 || yFrom < 0 || tTo < tFrom || yTo < yFrom ||
            (we - ws) + (tTo - tFrom) + (yTo - yFrom) > kWindowLines) {
            continue;
        }
        const Keys subBase =
            base.subspan(static_cast<std::size_t>(ws), static_cast<std::size_t>(we - ws));
        const Keys subTheirs =
            theirs.subspan(static_cast<std::size_t>(tFrom), static_cast<std::size_t>(tTo - tFrom));
        const Keys subYours =
            yours.subspan(static_cast<std::size_t>(yFrom), static_cast<std::size_t>(yTo - yFrom));
        const auto readings = [&](Keys side) {
            std::vector<Reading> found;
            for (const RunPlacement placement :
                 {RunPlacement::besideOtherChanges, RunPlacement::earliestEqual,
                  RunPlacement::asFound}) {
                for (const bool backwards : {false, true}) {
                    for (const bool useMyers : {false, true}) {
                        Reading reading =
                            ReadSide(subBase, side, keyBound, useMyers, backwards, placement);
                        if (std::find(found.begin(), found.end(), reading) == found.end()) {
                            found.push_back(std::move(reading));
                        }
                    }
                }
            }
            return found;
        };
        const std::vector<Reading> optionsTheirs = readings(subTheirs);
        const std::vector<Reading> optionsYours = readings(subYours);
        const Reading* bestTheirs = nullptr;
        const Reading* bestYours = nullptr;
        int bestScore = INT_MIN;
        const auto consider = [&](const Reading& t, const Reading& y, int bonus) {
            const MergeEntryArray sub = EntriesOf(t, y, subBase, subTheirs, subYours);
            const std::vector<GroupSummary> subGroups = SummarizeGroups(sub, subTheirs, subYours);
            const GroupCounts after =
                CountGroups(subGroups.data(), subGroups.data() + subGroups.size());
            const bool apart =
                after.theirsOnly <= before.theirsOnly || after.yoursOnly <= before.yoursOnly;
            // More changes met as one, then fewer groups, is better.
            const int score =
                bonus + after.shared * kWindowLines - static_cast<int>(subGroups.size());
            if (after.conflicts == 0 && after.shared > before.shared && apart &&
                score > bestScore) {
                bestScore = score;
                bestTheirs = &t;
                bestYours = &y;
            }
        };
        // A reading in which one side's changes all lie within the other's comes first: where
        // it merges without conflict, no change of either side is set apart from an equal one.
        std::vector<std::pair<Reading, Reading>> contained[2];
        AddContainedReadings(subBase, subTheirs, subYours, optionsTheirs, contained[0]);
        AddContainedReadings(subBase, subYours, subTheirs, optionsYours, contained[1]);
        for (const auto& [inner, outer] : contained[0]) {
            consider(inner, outer, kWindowLines * kWindowLines);
        }
        for (const auto& [inner, outer] : contained[1]) {
            consider(outer, inner, kWindowLines * kWindowLines);
        }
        for (const Reading& t : optionsTheirs) {
            for (const Reading& y : optionsYours) {
                consider(t, y, 0);
            }
        }
        if (bestTheirs == nullptr) {
            continue;
        }
        const auto put = [](Reading& whole, const Reading& part, int baseFrom, int sideFrom) {
            std::copy(part.base.begin(), part.base.end(), whole.base.begin() + baseFrom);
            std::copy(part.side.begin(), part.side.end(), whole.side.begin() + sideFrom);
        };
        put(readTheirs, *bestTheirs, ws, tFrom);
        put(readYours, *bestYours, ws, yFrom);
        changed = true;
    }
    if (changed) {
        entries = EntriesOf(readTheirs, readYours, base, theirs, yours);
    }
}

}  // namespace

// ---- Shortcuts and files --------------------------------------------------------------------

bool SetFileTimesKeepAttributes(const std::string& path, const platform::FileTime* /*creation*/,
                                const platform::FileTime* access,
                                const platform::FileTime* lastWrite) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    timespec stamps[2]{};
    const platform::FileTime* times[2] = {access, lastWrite};
    for (int i = 0; i < 2; ++i) {
        if (times[i] == nullptr) {
            stamps[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        std::time_t seconds = 0;
        long nanoseconds = 0;
        platform::UnixFromFileTime(*times[i], seconds, nanoseconds);
        stamps[i].tv_sec = seconds;
        stamps[i].tv_nsec = nanoseconds;
    }
    // Setting times needs no write permission from the owner: a read-only file stays so.
    return utimensat(AT_FDCWD, path.c_str(), stamps, 0) == 0;
}

bool CopyResultFile(const std::string& source, const std::string& target, bool failIfExists) {
    if (IsSameFile(source, target)) {
        const platform::FileTime now = platform::GetCurrentFileTime();
        return SetFileTimesKeepAttributes(target, nullptr, nullptr, &now);
    }
    struct stat info {};
    if (failIfExists && lstat(target.c_str(), &info) == 0) {
        return false;
    }
    platform::CDiskFile input;
    if (input.Open(source, platform::Access::read, false, false) != 0) {
        return false;
    }
    platform::CAtomicFileWriter output;
    if (output.BeginThroughLinks(target) != 0) {
        return false;
    }
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        std::size_t got = 0;
        if (input.Read(chunk.data(), chunk.size(), got) != 0) {
            return false;  // the writer's destructor removes the temporary file
        }
        if (got == 0) {
            break;
        }
        if (output.File().Write(chunk.data(), got) != 0) {
            return false;
        }
    }
    // The new file is written now: its last-write time is the current time.
    return output.Commit() == 0;
}

bool MergeQuickPath(const CDiffTextBuffer& base, const CDiffTextBuffer& theirs,
                    const CDiffTextBuffer& yours, const CDiffTextBuffer& result, bool& failed,
                    std::string& message) {
    failed = false;
    message.clear();
    const auto settle = [&](const CDiffTextBuffer& source) {
        if (!CopyResultFile(source.GetPath(), result.GetPath(), false)) {
            message = kTextMergeSaveFailed;
            failed = true;
        }
        return true;
    };
    // Only yours changed, only theirs changed, both made the same change: in this order.
    const std::pair<const CDiffTextBuffer*, const CDiffTextBuffer*> pairs[] = {
        {&base, &theirs}, {&base, &yours}, {&yours, &theirs}};
    const CDiffTextBuffer* const winners[] = {&yours, &theirs, &yours};
    // Each file is digested once however many pairs it is in.
    CFileIdentity files;
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        bool identical = false;
        if (!files.Identical(pairs[i].first->GetPath(), pairs[i].second->GetPath(), identical,
                             message)) {
            failed = true;
            return true;
        }
        if (identical) {
            return settle(*winners[i]);
        }
    }
    return false;
}

// ---- The walk over both range lists ---------------------------------------------------------

void ClipLineRange(LineRange& range, int front, int back) {
    range.aFirst += front;
    range.bFirst += front;
    range.aLast -= back;
    range.bLast -= back;
    if (range.aCount != 0) {
        range.aCount = std::max(range.aLast - range.aFirst + 1, 0);
    }
    if (range.bCount != 0) {
        range.bCount = std::max(range.bLast - range.bFirst + 1, 0);
    }
}

void MergeDiffLists(const CDiffHunkArray& hunksTheirs, const CDiffHunkArray& hunksYours,
                    MergeEntryArray& out) {
    out.clear();
    LineRangeArray rangesTheirs;
    LineRangeArray rangesYours;
    HunksToLineRanges(hunksTheirs, rangesTheirs);
    HunksToLineRanges(hunksYours, rangesYours);
    SideWalk theirs(rangesTheirs);
    SideWalk yours(rangesYours);
    SideWalk* const sides[] = {&theirs, &yours};

    int low = 0;  // first base line not yet in an entry
    for (;;) {
        int high = -1;
        bool appended = false;
        for (SideWalk* side : sides) {
            if (side->pending.empty() && side->HasNext()) {
                const LineRange& range = side->TakeNext();
                appended = true;
                if (range.isCommon == 0) {
                    high = std::max(high, range.aLast);
                }
            }
        }
        if (!appended && theirs.pending.empty() && yours.pending.empty()) {
            break;
        }

        MergeEntry entry;
        entry.firstBaseLine = low;
        if (high == -1) {
            // Unchanged runs (or insertions before the first base line): the entry reaches
            // as far as the shorter of the two.
            high = INT_MAX;
            for (SideWalk* side : sides) {
                if (!side->pending.empty()) {
                    high = std::min(high, side->pending.front().aLast);
                }
            }
            bool unchanged = true;
            for (SideWalk* side : sides) {
                const LineRange range = side->pending.empty()
                                            ? side->EmptyAt(low)
                                            : Clipped(side->pending.front(), low, high);
                unchanged = unchanged && range.isCommon != 0;
                (side == &theirs ? entry.theirs : entry.yours).push_back(range);
                if (!side->pending.empty() && side->pending.front().aLast == high) {
                    side->pending.clear();
                }
            }
            entry.baseLineCount = std::max(high - low + 1, 0);
            entry.unchanged = unchanged ? 1 : 0;
            out.push_back(std::move(entry));
            low = high + 1;
            continue;
        }

        // A change: extend the span until no change on either side sticks out of it.
        for (bool raised = true; raised;) {
            raised = false;
            for (SideWalk* side : sides) {
                while (side->HasNext() &&
                       (side->pending.empty() || side->pending.back().aLast < high)) {
                    const LineRange& range = side->TakeNext();
                    if (range.isCommon == 0 && range.aLast > high) {
                        high = range.aLast;
                        raised = true;
                    }
                }
            }
        }
        for (SideWalk* side : sides) {
            LineRangeArray& ranges = side == &theirs ? entry.theirs : entry.yours;
            if (side->pending.empty()) {
                ranges.push_back(side->EmptyAt(low));
            }
            for (const LineRange& range : side->pending) {
                ranges.push_back(range.isCommon != 0 ? Clipped(range, low, high) : range);
            }
        }
        entry.baseLineCount = std::max(high - low + 1, 0);
        entry.unchanged = 0;
        out.push_back(std::move(entry));
        low = high + 1;
        // A common range that reaches past the span belongs to the next entry as well.
        for (SideWalk* side : sides) {
            if (!side->pending.empty() && side->pending.back().aLast >= low) {
                const LineRange last = side->pending.back();
                side->pending.assign(1, last);
            } else {
                side->pending.clear();
            }
        }
    }
}

// ---- Building the result ----------------------------------------------------------------------

int MinOtherFirst(const LineRangeArray& ranges) {
    int first = INT_MAX;
    for (const LineRange& range : ranges) {
        first = std::min(first, range.bFirst);
    }
    return first;
}

int MaxOtherLast(const LineRangeArray& ranges) {
    int last = -1;
    for (const LineRange& range : ranges) {
        last = std::max(last, range.bLast);
    }
    return last;
}

EntryKind ClassifyMergeEntry(const MergeEntry& entry) {
    int withLines = 0;
    int deletions = 0;
    bool allCommon[2] = {true, true};
    const LineRangeArray* const sides[] = {&entry.theirs, &entry.yours};
    for (int s = 0; s < 2; ++s) {
        for (const LineRange& range : *sides[s]) {
            if (range.isCommon == 0) {
                allCommon[s] = false;
            }
            if (range.aCount > 0 || range.bCount > 0) {
                ++withLines;
                if (range.bCount == 0) {
                    ++deletions;
                }
            }
        }
    }
    EntryKind kind;
    kind.allDeletions = withLines == deletions;
    kind.conflict = !allCommon[0] && !allCommon[1] && withLines > 1;
    return kind;
}

void CountBlockKinds(CDiffTextBuffer& theirs, CDiffTextBuffer& yours,
                     const CDiffBlockArray& blocks) {
    for (const DiffBlock& block : blocks) {
        if (block.mergeChange != 0) {
            ++theirs.Counts().changed;
            ++yours.Counts().changed;
        }
        if (block.leftOnly != 0 && block.rightPad > 0) {
            ++theirs.Counts().added;
        }
        if (block.rightOnly != 0 && block.leftPad > 0) {
            ++yours.Counts().added;
        }
    }
}

void BuildThreeWayMerge(const CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                        CDiffTextBuffer& yours, CDiffTextBuffer& result,
                        const MergeEntryArray& entries, CDiffBlockArray& blocks) {
    PrepareResultBuffer(result, base, theirs, yours);
    blocks.clear();
    blocks.reserve(entries.size());
    MergeWork work{base, result, 0,
                   std::vector<bool>(static_cast<std::size_t>(base.GetLineCount()))};
    {
        CPaddedRows theirRows(theirs);
        CPaddedRows yourRows(yours);
        int offTheirs = 0;  // rows put into theirs so far
        int offYours = 0;
        for (std::size_t i = 0; i < entries.size();) {
            const MergeEntry& opening = entries[i];
            if (opening.unchanged != 0) {
                for (int k = 0; k < opening.baseLineCount; ++k) {
                    AppendResultLine(result, work.n, base.GetLine(opening.firstBaseLine + k));
                }
                ++i;
                continue;
            }
            if (opening.theirs.empty() || opening.yours.empty()) {
                throw std::invalid_argument("a merge entry without ranges for a side");
            }
            // The group: this change entry and those right after it.
            std::size_t end = i + 1;
            while (end < entries.size() && entries[end].unchanged == 0) {
                ++end;
            }
            bool conflict = end - i > 1;
            bool allDeletions = true;
            for (std::size_t k = i; k < end; ++k) {
                const EntryKind kind = ClassifyMergeEntry(entries[k]);
                conflict = conflict || kind.conflict;
                allDeletions = allDeletions && kind.allDeletions;
            }
            // The same change on both sides is no conflict: yours' lines are taken, once, and
            // theirs are only flagged. (Lines both sides deleted alike are handled as all
            // deletions below.)
            const bool sameChange =
                conflict && !allDeletions &&
                SameChangeOnBothSides(entries, i, end, theirRows, offTheirs, yourRows, offYours);
            if (sameChange) {
                conflict = false;
            }
            SideSpan spanTheirs{MinOtherFirst(opening.theirs) + offTheirs,
                                MaxOtherLast(opening.theirs) + offTheirs, 0, 0};
            SideSpan spanYours{MinOtherFirst(opening.yours) + offYours,
                               MaxOtherLast(opening.yours) + offYours, 0, 0};
            const int start = work.n;
            for (std::size_t k = i; k < end; ++k) {
                spanTheirs.flags |= ApplySideRanges(
                    entries[k].theirs, theirRows, work, spanTheirs.count, offTheirs, conflict,
                    allDeletions, sameChange ? SideCopy::none : SideCopy::changes);
                spanYours.flags |= ApplySideRanges(
                    entries[k].yours, yourRows, work, spanYours.count, offYours, conflict,
                    allDeletions, sameChange ? SideCopy::all : SideCopy::changes);
            }
            i = end;
            if (!allDeletions && !sameChange && (spanTheirs.flags != 0 || spanYours.flags != 0)) {
                DiffBlock block;
                AlignDiffBlock(spanTheirs, spanYours, theirRows, yourRows, result, block, start,
                               work.n, offTheirs, offYours);
                blocks.push_back(block);
            } else if (spanTheirs.count < spanYours.count) {
                // No block (a change taken over, or lines both sides deleted), but theirs and
                // yours still stay row for row.
                theirRows.InsertGhostLines(spanTheirs.first + spanTheirs.count,
                                           spanYours.count - spanTheirs.count);
                offTheirs += spanYours.count - spanTheirs.count;
            } else if (spanYours.count < spanTheirs.count) {
                yourRows.InsertGhostLines(spanYours.first + spanYours.count,
                                          spanTheirs.count - spanYours.count);
                offYours += spanTheirs.count - spanYours.count;
            }
            if (allDeletions) {
                continue;
            }
            if (conflict) {
                ++result.Counts().conflict;
            } else {
                ++result.Counts().merged;
            }
        }
        theirRows.Finish();
        yourRows.Finish();
    }
    theirs.RebuildRealLineMap();
    yours.RebuildRealLineMap();
    result.SetLineArraySize(work.n);
    result.RebuildRealLineMap();
    CountBlockKinds(theirs, yours, blocks);
}

// ---- Writing ------------------------------------------------------------------------------

bool WriteConflictMarkers(const CDiffTextBuffer& /*base*/, const CDiffTextBuffer& theirs,
                          const CDiffTextBuffer& yours, CDiffTextBuffer& result,
                          const CDiffBlockArray& blocks, std::string& message) {
    std::vector<const DiffBlock*> conflicts;
    std::vector<int> firstIds;
    for (const DiffBlock& block : blocks) {
        if (block.IsTwoSided()) {
            conflicts.push_back(&block);
            firstIds.push_back(block.mergedFirstId);
        }
    }
    if (conflicts.empty()) {
        // Nothing to mark: the result is saved as it stands.
        return result.Save(message);
    }
    const std::vector<int> startRows = RowsOfIds(result, firstIds);
    {
        CPaddedRows rows(result);
        int added = 0;  // lines put in so far, all before the block at hand
        for (std::size_t i = 0; i < conflicts.size(); ++i) {
            const DiffBlock& block = *conflicts[i];
            int row = startRows[i] + added;
            const auto put = [&](const TextLine& line) {
                rows.InsertLineCopy(row++, line);
                ++added;
            };
            // A side's lines of the block, without the base lines put back into it and
            // without placeholders.
            const auto putSide = [&](const CDiffTextBuffer& side, int first, int count) {
                for (int line = first; line < first + count && line < side.GetLineCount(); ++line) {
                    if ((side.GetLineFlags(line) & (kLineFlagDeleted | kLineFlagGhost)) == 0) {
                        put(side.GetLine(line));
                    }
                }
            };
            put(MarkerLine(kMarkerServer));
            putSide(theirs, block.leftFirst, block.leftCount);
            put(MarkerLine(kMarkerOriginal));
            row += block.mergedCount;
            put(MarkerLine(kMarkerSeparator));
            putSide(yours, block.rightFirst, block.rightCount);
            put(MarkerLine(kMarkerLocal));
        }
        rows.Finish();
    }
    result.RebuildRealLineMap();
    return result.Save(message);
}

bool CDiffBlockArray::MergeThreeBuffers(CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                                        CDiffTextBuffer& yours, CDiffTextBuffer& result,
                                        int mergeType, bool& conflicts, std::string& message) {
    conflicts = false;
    try {
        if (!CheckInputFiles({&base, &theirs, &yours}, message)) {
            return false;
        }
        // A result that names a folder could never be written.
        struct stat info {};
        if (!result.GetPath().empty() && stat(result.GetPath().c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            message = "\"" + result.GetPath() + "\" " + kTextIsFolder;
            return false;
        }
        if (mergeType != kMergeVisual) {
            bool failed = false;
            if (MergeQuickPath(base, theirs, yours, result, failed, message)) {
                return !failed;
            }
        }
        if (!LoadMergeInputs({&base, &theirs, &yours}, message)) {
            return false;
        }
        // The base against each side, by Hunt-Szymanski. The quick path found both sides'
        // bytes to differ from the base's already; the base's lines are classed once for
        // both comparisons.
        const bool knownToDiffer = mergeType != kMergeVisual;
        bool identical[2] = {false, false};
        if (!CheckFilesToCompare(base, theirs, identical[0], message, knownToDiffer) ||
            !CheckFilesToCompare(base, yours, identical[1], message, knownToDiffer)) {
            return false;
        }
        std::vector<std::uint32_t> keysBase;
        std::vector<std::uint32_t> keysTheirs;
        std::vector<std::uint32_t> keysYours;
        const CDynamicTextBuffer* const classified[] = {&base, &theirs, &yours};
        std::vector<std::uint32_t>* const keys[] = {&keysBase, &keysTheirs, &keysYours};
        const std::uint32_t classCount = ClassifyBuffers(classified, CompareOptions(), keys);
        // Each side read against the base, its changed runs placed by one rule, then read
        // again where a change both made may have been placed apart.
        Reading readings[2];
        const std::vector<std::uint32_t>* const sideKeys[] = {&keysTheirs, &keysYours};
        for (int s = 0; s < 2; ++s) {
            if (identical[s]) {
                readings[s].base.assign(keysBase.size(), 0);
                readings[s].side.assign(sideKeys[s]->size(), 0);
            } else {
                readings[s] = ReadSide(keysBase, *sideKeys[s], classCount, false, false,
                                       RunPlacement::besideOtherChanges);
            }
        }
        MergeEntryArray entries;
        ReconcileReadings(keysBase, keysTheirs, keysYours, classCount, readings[0], readings[1],
                          entries);
        if (identical[0] || identical[1]) {
            // Identical files give no hunk: one common run over all lines stands for them.
            CDiffHunkArray hunksTheirs;
            CDiffHunkArray hunksYours;
            CDiffHunkArray* const hunks[] = {&hunksTheirs, &hunksYours};
            for (int s = 0; s < 2; ++s) {
                if (identical[s]) {
                    AddIdenticalHunk(*hunks[s], base.GetLineCount(),
                                     static_cast<int>(sideKeys[s]->size()));
                } else {
                    HunksOfReading(readings[s], keysBase, *sideKeys[s], *hunks[s]);
                }
            }
            MergeDiffLists(hunksTheirs, hunksYours, entries);
        }
        // The keys are not needed any more, and the result is built next.
        std::vector<std::uint32_t>().swap(keysBase);
        std::vector<std::uint32_t>().swap(keysTheirs);
        std::vector<std::uint32_t>().swap(keysYours);
        message.clear();
        CDiffBlockArray blocks;
        BuildThreeWayMerge(base, theirs, yours, result, entries, blocks);
        m_blocks = std::move(blocks.m_blocks);
        conflicts = result.Counts().conflict != 0;
        if (mergeType == kMergeVisual || (mergeType != kMergeManual && conflicts)) {
            return true;
        }
        return WriteConflictMarkers(base, theirs, yours, result, *this, message);
    } catch (const std::bad_alloc&) {
        message = kTextOutOfMemoryShort;
        return false;
    } catch (const std::length_error&) {
        // A vector asked for more than it can ever hold: memory, not a fault of the input.
        message = kTextOutOfMemoryShort;
        return false;
    }
}

}  // namespace qst::difftool
