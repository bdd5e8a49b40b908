#pragma once

// The three-way merge: two edited versions of a file, theirs (the server's) and yours (the
// local one), merged against their common base. Whole-file shortcuts come first; otherwise
// the base is compared with each version, the two lists of line ranges are walked side by
// side over the base lines (MergeDiffLists), and the result is built: unchanged base lines
// are copied, a change made on one side only is taken over, and where both sides changed
// the same or adjacent base lines the group is a conflict, unless both made the same change,
// which is taken over once. Conflicts are written with markers:
//
//     <<<<<< Server version
//     (theirs' lines)
//     |||||| Original version
//     (the base lines)
//     ======
//     (yours' lines)
//     >>>>>> Local version
//
// In the blocks, the left side is theirs and the right side yours.

#include <string>
#include <vector>

#include "difftool/engine/DiffBlocks.h"
#include "difftool/engine/MergeFiles.h"

namespace qst::difftool {

inline constexpr char16_t kMarkerServer[] = u"<<<<<< Server version";
inline constexpr char16_t kMarkerOriginal[] = u"|||||| Original version";
inline constexpr char16_t kMarkerSeparator[] = u"======";
inline constexpr char16_t kMarkerLocal[] = u">>>>>> Local version";

// One span of base lines and what each side made of it. Side A of every range is the base.
struct MergeEntry {
    LineRangeArray theirs;
    LineRangeArray yours;
    int firstBaseLine = 0;
    int baseLineCount = 0;  // 0 for an insertion between base lines
    int unchanged = 0;      // both sides leave the span as it is

    bool operator==(const MergeEntry&) const = default;
};
using MergeEntryArray = std::vector<MergeEntry>;

// Cuts front lines off the start and back lines off the end of both sides of a range.
void ClipLineRange(LineRange& range, int front, int back);

// The entries of a merge from the hunks of base against theirs and base against yours, in
// base order. A change entry's span reaches as far as any change in it; a side whose list
// has ended (the other appended lines after the last base line) gets an empty common range
// there.
void MergeDiffLists(const CDiffHunkArray& hunksTheirs, const CDiffHunkArray& hunksYours,
                    MergeEntryArray& out);

// Joins the base lines of conflicts (asked[line] != 0) into the groups around them:
// the unchanged entries are cut where asking starts and ends, and the asked parts become
// change entries whose ranges are common on both sides.
void JoinAskedLines(MergeEntryArray& entries, const std::vector<std::uint8_t>& asked);

// The smallest bFirst and greatest bLast of the ranges (the largest int and -1 for none).
int MinOtherFirst(const LineRangeArray& ranges);
int MaxOtherLast(const LineRangeArray& ranges);

struct EntryKind {
    bool conflict = false;
    bool allDeletions = false;
};
// A conflict: both sides changed something and more than one range has lines. All
// deletions: every range that has lines is a deletion.
EntryKind ClassifyMergeEntry(const MergeEntry& entry);

// Builds result from the entries; pads and flags theirs and yours; one block per group of
// adjacent change entries that changes anything, so that the views step to every change of
// the merge. Only a conflict's block is a two-sided change. A change one side made alone is
// taken over, its block left-only (theirs) or right-only (yours), whether it inserts,
// replaces or deletes lines. A group in which both sides put the same lines in place of the
// base lines, or deleted the same lines, is a merged change, taken once: its block is
// neither two-sided nor one-sided. None of these has anything to resolve.
void BuildThreeWayMerge(const CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                        CDiffTextBuffer& yours, CDiffTextBuffer& result,
                        const MergeEntryArray& entries, CDiffBlockArray& blocks);

// Per block: a two-sided change counts a change on both sides, a left-only block with
// placeholders opposite an addition on theirs, a right-only one an addition on yours.
void CountBlockKinds(CDiffTextBuffer& theirs, CDiffTextBuffer& yours,
                     const CDiffBlockArray& blocks);

// The line merge of three loaded buffers, without shortcuts and without reading or writing
// a file: each side is read against the base, the merge rule (MergeAnchors.h) decides what
// is taken and what is a conflict, and result and blocks are built as BuildThreeWayMerge
// builds them. Throws std::bad_alloc.
void MergeLoadedBuffers(const CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                        CDiffTextBuffer& yours, CDiffTextBuffer& result, CDiffBlockArray& blocks);

// Puts the markers and both sides' lines around the base lines of every conflict, then
// saves result to its path (through a temporary file renamed over it).
[[nodiscard]] bool WriteConflictMarkers(const CDiffTextBuffer& base, const CDiffTextBuffer& theirs,
                                        const CDiffTextBuffer& yours, CDiffTextBuffer& result,
                                        const CDiffBlockArray& blocks, std::string& message);

}  // namespace qst::difftool
