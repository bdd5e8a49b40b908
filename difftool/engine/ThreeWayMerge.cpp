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
// Which stretches are taken from a side and which are conflicts is decided by one rule
// (MergeAnchors.h) before the walk: the readings it gives both sides keep every anchor, read
// a change both sides made alike alike, and the base lines of each conflict are joined into
// one group with the changes around them.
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
// - Every group that changes something gets a block, also where the result simply takes the
//   change over: the views and the location strip step through the blocks, and a change
//   without one would be passed over. Only a conflict's block is two-sided.

#include "difftool/engine/ThreeWayMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/LineHash.h"
#include "difftool/engine/MergeAnchors.h"

namespace qst::difftool {
namespace {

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

// A marker is a whole line the merge writes, ended as the result's new lines are.
TextLine MarkerLine(std::u16string_view text, std::u16string_view lineEnd) {
    TextLine line;
    line.chars.assign(std::u16string(text) + std::u16string(lineEnd));
    line.lineEndLength = static_cast<std::int32_t>(lineEnd.size());
    line.flags = kLineFlagAdded;
    return line;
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

// Whether a side changed anything in the ranges (a common range changes nothing).
bool SideChanged(const LineRangeArray& ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [](const LineRange& range) {
        return range.isCommon == 0 && (range.aCount > 0 || range.bCount > 0);
    });
}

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
                // Taken over into the result: nothing for the user to decide, but a change
                // the views step to.
                flags |= kLineFlagChanged;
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

// The block of a group taken into the result without a question, so that the views step
// to every change of the merge: a change theirs alone made (left-only), yours alone
// (right-only), or both alike (neither). It is never a two-sided change: there is nothing to
// resolve, no conflict marker goes around it, and taking a side has nothing to do there.
// Lines only one side has (an insertion) stand opposite placeholders, which the block
// records as for any addition; where both sides have rows (a replacement or deletion one
// side made, a change both made), the shorter side is padded after its lines.
void AlignTakenBlock(SideSpan theirs, SideSpan yours, CPaddedRows& theirRows, CPaddedRows& yourRows,
                     CDiffTextBuffer& result, DiffBlock& block, int mergedStart, int mergedEnd,
                     int& offTheirs, int& offYours) {
    const bool theirsChanged = theirs.flags != 0;
    const bool yoursChanged = yours.flags != 0;
    const bool oneSided = theirsChanged != yoursChanged;
    if (oneSided && (theirsChanged ? yours.count : theirs.count) == 0) {
        AlignDiffBlock(theirs, yours, theirRows, yourRows, result, block, mergedStart, mergedEnd,
                       offTheirs, offYours);
        return;
    }
    // Flagged on both sides, the spans are aligned as a change of both.
    theirs.flags = yours.flags = kLineFlagChanged;
    AlignDiffBlock(theirs, yours, theirRows, yourRows, result, block, mergedStart, mergedEnd,
                   offTheirs, offYours);
    block.mergeChange = 0;
    block.leftOnly = oneSided && theirsChanged ? 1 : 0;
    block.rightOnly = oneSided && yoursChanged ? 1 : 0;
}

}  // namespace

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

void JoinAskedLines(MergeEntryArray& entries, const std::vector<std::uint8_t>& asked) {
    const auto isAsked = [&](int line) {
        return line >= 0 && line < static_cast<int>(asked.size()) &&
               asked[static_cast<std::size_t>(line)] != 0;
    };
    MergeEntryArray joined;
    joined.reserve(entries.size());
    for (MergeEntry& entry : entries) {
        const int first = entry.firstBaseLine;
        const int end = first + entry.baseLineCount;
        bool any = false;
        for (int line = first; line < end && !any; ++line) {
            any = isAsked(line);
        }
        if (entry.unchanged == 0 || !any) {
            joined.push_back(std::move(entry));
            continue;
        }
        // An unchanged entry holds one common range per side: cut both where asking starts
        // or ends.
        for (int low = first; low < end;) {
            int high = low;
            while (high + 1 < end && isAsked(high + 1) == isAsked(low)) {
                ++high;
            }
            MergeEntry part;
            part.firstBaseLine = low;
            part.baseLineCount = high - low + 1;
            part.unchanged = isAsked(low) ? 0 : 1;
            part.theirs.push_back(Clipped(entry.theirs.front(), low, high));
            part.yours.push_back(Clipped(entry.yours.front(), low, high));
            joined.push_back(std::move(part));
            low = high + 1;
        }
    }
    entries = std::move(joined);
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
            if (std::none_of(entries.begin() + static_cast<std::ptrdiff_t>(i),
                             entries.begin() + static_cast<std::ptrdiff_t>(end),
                             [](const MergeEntry& entry) {
                                 return SideChanged(entry.theirs) || SideChanged(entry.yours);
                             })) {
                // Only lines asked about and no change beside them: nothing to ask.
                for (std::size_t k = i; k < end; ++k) {
                    for (int line = 0; line < entries[k].baseLineCount; ++line) {
                        AppendResultLine(result, work.n,
                                         base.GetLine(entries[k].firstBaseLine + line));
                    }
                }
                i = end;
                continue;
            }
            bool conflict = end - i > 1;
            bool allDeletions = true;
            for (std::size_t k = i; k < end; ++k) {
                const EntryKind kind = ClassifyMergeEntry(entries[k]);
                conflict = conflict || kind.conflict;
                allDeletions = allDeletions && kind.allDeletions;
            }
            // The same change on both sides is no conflict: yours' lines are taken, once, and
            // theirs are only flagged. Lines both sides deleted alike (all deletions) leave the
            // result and nothing to resolve either.
            const bool sameChange =
                conflict && !allDeletions &&
                SameChangeOnBothSides(entries, i, end, theirRows, offTheirs, yourRows, offYours);
            if (sameChange) {
                conflict = false;
            }
            const bool toResolve = conflict && !allDeletions;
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
            DiffBlock block;
            if (toResolve) {
                AlignDiffBlock(spanTheirs, spanYours, theirRows, yourRows, result, block, start,
                               work.n, offTheirs, offYours);
            } else {
                AlignTakenBlock(spanTheirs, spanYours, theirRows, yourRows, result, block, start,
                                work.n, offTheirs, offYours);
            }
            blocks.push_back(block);
            if (allDeletions) {
                // Counted neither as merged nor as a conflict.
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
    const std::vector<int> startRows = result.FindLinesOfIds(firstIds);
    const std::u16string_view lineEnd =
        CDynamicTextBuffer::GetLineEndString(result.GetNewLineEndMode());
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
            put(MarkerLine(kMarkerServer, lineEnd));
            putSide(theirs, block.leftFirst, block.leftCount);
            put(MarkerLine(kMarkerOriginal, lineEnd));
            row += block.mergedCount;
            put(MarkerLine(kMarkerSeparator, lineEnd));
            putSide(yours, block.rightFirst, block.rightCount);
            put(MarkerLine(kMarkerLocal, lineEnd));
        }
        rows.Finish();
    }
    // A conflict at the end of files without a final line end closes the result with a
    // marker, whose line end the save writes only before another line: the empty last line a
    // loaded file has after its final line end.
    if (result.GetLineCount() > 0 && result.GetLine(result.GetLineCount() - 1).lineEndLength > 0) {
        result.InsertLine(u"", -1);
    }
    result.RebuildRealLineMap();
    return result.Save(message);
}

namespace {

// A reading of a side against the base to guide the search for fixed pairs: Hunt-Szymanski
// (Myers past its bound), runs placed as a comparison places them.
Reading GuideReading(MergeKeys base, MergeKeys side, std::uint32_t keyBound) {
    DiffSide a{base, static_cast<int>(base.size()), {}};
    DiffSide b{side, static_cast<int>(side.size()), {}};
    if (std::equal(base.begin(), base.end(), side.begin(), side.end())) {
        return {std::vector<std::uint8_t>(base.size(), 0), std::vector<std::uint8_t>(side.size(), 0)};
    }
    MarkChangedLines(a, b, false, keyBound, false, RunPlacement::besideOtherChanges);
    return {std::move(a.changed), std::move(b.changed)};
}

}  // namespace

void MergeLoadedBuffers(const CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                        CDiffTextBuffer& yours, CDiffTextBuffer& result, CDiffBlockArray& blocks) {
    MergeEntryArray entries;
    {
        // The base's lines are classed once for both comparisons.
        std::vector<std::uint32_t> keysBase;
        std::vector<std::uint32_t> keysTheirs;
        std::vector<std::uint32_t> keysYours;
        const CDynamicTextBuffer* const classified[] = {&base, &theirs, &yours};
        std::vector<std::uint32_t>* const keys[] = {&keysBase, &keysTheirs, &keysYours};
        const std::uint32_t classCount = ClassifyBuffers(classified, CompareOptions(), keys);
        MergePlan plan = PlanMerge(keysBase, keysTheirs, keysYours, classCount,
                                   GuideReading(keysBase, keysTheirs, classCount),
                                   GuideReading(keysBase, keysYours, classCount));
        const Reading* const readings[] = {&plan.theirs, &plan.yours};
        const std::vector<std::uint32_t>* const sideKeys[] = {&keysTheirs, &keysYours};
        CDiffHunkArray hunks[2];
        for (int s = 0; s < 2; ++s) {
            const DiffSide a{keysBase, static_cast<int>(keysBase.size()), readings[s]->base};
            const DiffSide b{*sideKeys[s], static_cast<int>(sideKeys[s]->size()),
                             readings[s]->side};
            BuildHunks(a, b, hunks[s]);
        }
        MergeDiffLists(hunks[0], hunks[1], entries);
        JoinAskedLines(entries, plan.asked);
    }
    BuildThreeWayMerge(base, theirs, yours, result, entries, blocks);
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
        // Lines end at LF, as diff3 reads them: a CR inside a line is taken with the line.
        if (!LoadMergeInputs({&base, &theirs, &yours}, message, LineBreaks::atLf)) {
            return false;
        }
        // The quick path found both sides' bytes to differ from the base's already.
        const bool knownToDiffer = mergeType != kMergeVisual;
        bool identical[2] = {false, false};
        if (!CheckFilesToCompare(base, theirs, identical[0], message, knownToDiffer) ||
            !CheckFilesToCompare(base, yours, identical[1], message, knownToDiffer)) {
            return false;
        }
        message.clear();
        CDiffBlockArray blocks;
        MergeLoadedBuffers(base, theirs, yours, result, blocks);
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
