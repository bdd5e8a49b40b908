#pragma once

// What the views show of a comparison: both buffers padded with placeholder lines so that
// corresponding lines stand on the same row, line flags that mark added, deleted and
// changed lines, and one block per difference. The drivers here compare two files, or merge
// two (one-sided changes applied, two-sided ones left to the user); the three-way merge
// builds on the same blocks and line ranges (ThreeWayMerge.h).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DiffTextBuffer.h"
#include "difftool/engine/PaddedRows.h"

namespace qst::difftool {

// One difference. Rows are 0-based rows of the padded buffers. In a three-way merge the
// left side is theirs and the right side yours.
struct DiffBlock {
    std::int32_t leftFirst = -1;  // placeholders included
    std::int32_t leftLast = -1;
    std::int32_t leftCount = 0;  // real lines of the left side
    std::int32_t rightFirst = -1;
    std::int32_t rightLast = -1;
    std::int32_t rightCount = 0;
    // Only the right side has lines there; in a three-way merge, only yours changed the span
    // (inserted, replaced or deleted lines) and the result took the change over.
    std::int32_t rightOnly = 0;
    std::int32_t leftOnly = 0;
    // Merges only: the merged buffer's ids reserved for the block, one for every line its
    // initial result holds and every line either side could contribute; and the number of
    // lines the engine put in.
    std::int32_t mergedFirstId = -1;
    std::int32_t mergedLastId = -1;
    std::int32_t mergedCount = 0;
    // Placeholders put into the left side of a right-only block opposite lines only the
    // right side has, and into the right side of a left-only block (0 where both sides have
    // lines of their own); the child frame reuses both as lines-taken counts of a two-sided
    // block.
    std::int32_t leftPad = 0;
    std::int32_t rightPad = 0;
    std::int32_t mergeChange = 0;  // a two-sided change of a merge
    std::int32_t diffChange = 0;   // a two-sided change of a plain two-file diff

    bool IsTwoSided() const { return mergeChange != 0 || diffChange != 0; }
    bool operator==(const DiffBlock&) const = default;
};

// A stretch of lines of two compared texts (0-based): either changed or common to both. An
// empty side has count 0 and last = first - 1, first being the line after the previous
// range on that side. A list made from one comparison alternates change and common ranges
// and covers both texts without gaps.
struct LineRange {
    std::int32_t aFirst = 0;
    std::int32_t aLast = -1;
    std::int32_t aCount = 0;
    std::int32_t bFirst = 0;
    std::int32_t bLast = -1;
    std::int32_t bCount = 0;
    std::int32_t isCommon = 0;

    bool operator==(const LineRange&) const = default;
};
using LineRangeArray = std::vector<LineRange>;

// Line flags of comparisons and merges, their combinations named.
inline constexpr int kLineFlagDeletedInConflict = kLineFlagTwoSided | kLineFlagDeleted;

// Merge types of a three-way merge.
inline constexpr int kMergeVisual = 1;     // built and shown; nothing is written
inline constexpr int kMergeManual = 2;     // always written, conflict markers included
inline constexpr int kMergeAutomatic = 3;  // written when there is no conflict

class CDiffBlockArray {
public:
    std::size_t size() const { return m_blocks.size(); }
    bool empty() const { return m_blocks.empty(); }
    DiffBlock& operator[](std::size_t i) { return m_blocks[i]; }
    const DiffBlock& operator[](std::size_t i) const { return m_blocks[i]; }
    auto begin() const { return m_blocks.begin(); }
    auto end() const { return m_blocks.end(); }
    void push_back(const DiffBlock& block) { m_blocks.push_back(block); }
    void clear() { m_blocks.clear(); }
    void reserve(std::size_t count) { m_blocks.reserve(count); }
    const std::vector<DiffBlock>& Blocks() const { return m_blocks; }
    // Empties the target and copies every block into it (nothing when it is this array).
    void CopyTo(CDiffBlockArray& target) const;

    // Compares two files into this array. Unless options.showIdenticalFiles is set, files
    // with identical bytes end here (identical set, nothing loaded). identical is also set
    // when the options hid every difference. False with the message of a load or compare
    // failure; the array is then as it was.
    [[nodiscard]] bool DiffTwoBuffers(CDiffTextBuffer& left, CDiffTextBuffer& right,
                                      const CompareOptions& options, bool& identical,
                                      std::string& message);
    // Compares two files and builds merged: common lines and the right side's additions,
    // without the left side's deletions; two-sided changes wait for the user. Identical
    // files give merged a copy of them.
    [[nodiscard]] bool MergeTwoBuffers(CDiffTextBuffer& left, CDiffTextBuffer& right,
                                       CDiffTextBuffer& merged, std::string& message);
    // Merges theirs and yours against base into result (see ThreeWayMerge.h).
    [[nodiscard]] bool MergeThreeBuffers(CDiffTextBuffer& base, CDiffTextBuffer& theirs,
                                         CDiffTextBuffer& yours, CDiffTextBuffer& result,
                                         int mergeType, bool& conflicts, std::string& message);

private:
    std::vector<DiffBlock> m_blocks;
};

// Why an input of a comparison or merge that names a folder is refused, after its quoted
// path.
inline constexpr char kTextIsFolder[] = "is a folder, not a file.";

// The files of the buffers checked before any pass over a whole file: a folder is refused,
// and so is binary content in the first block of a text-only buffer's file (whose whole
// digest or load would otherwise come first). A file that cannot be read is left to the
// steps that read it. False with the message of the first refusal.
[[nodiscard]] bool CheckInputFiles(std::initializer_list<const CDynamicTextBuffer*> buffers,
                                   std::string& message);

// Loads every non-null buffer in order, its lines ending where breaks says; false with the
// message of the first failure.
[[nodiscard]] bool LoadBuffers(std::initializer_list<CDynamicTextBuffer*> buffers,
                               std::string& message, LineBreaks breaks = LineBreaks::everyEnd);
// LoadBuffers for the inputs of a merge, whose result takes lines from each: the files
// without a byte-order mark are all read in one code page, UTF-8 when each of them is valid
// UTF-8 and Windows-1252 otherwise, so that lines with the same bytes read alike and every
// line reaches the result as the bytes its file holds. Lines end where breaks says.
[[nodiscard]] bool LoadMergeInputs(std::initializer_list<CDynamicTextBuffer*> buffers,
                                   std::string& message, LineBreaks breaks = LineBreaks::everyEnd);

// The hunks of one comparison as line ranges: per hunk its changed part (if any), then its
// common run (if any).
void HunksToLineRanges(const CDiffHunkArray& hunks, LineRangeArray& out);

// The hunks of two files found identical (no hunk): one common run over all lines and the
// closing hunk.
void AddIdenticalHunk(CDiffHunkArray& hunks, int countA, int countB);

// Pads and flags both buffers and makes one block per changed hunk.
void BuildTwoWayDiff(CDiffTextBuffer& left, CDiffTextBuffer& right, const CDiffHunkArray& hunks,
                     CDiffBlockArray& blocks);
// Per hunk: changed on both sides counts a change on both buffers, on A only a deletion on
// the left, on B only an addition on the right.
void CountHunkKinds(CDiffTextBuffer& left, CDiffTextBuffer& right, const CDiffHunkArray& hunks);
void BuildTwoWayMerge(CDiffTextBuffer& left, CDiffTextBuffer& right, CDiffTextBuffer& merged,
                      const CDiffHunkArray& hunks, CDiffBlockArray& blocks);

struct SideFlags {
    int left = 0;
    int right = 0;
};
// Flags the rows of one change of a two-way merge and copies a right-only addition into
// merged at row n (n grows).
SideFlags MarkTwoWayChange(const LineRange& range, CPaddedRows& left, CPaddedRows& right,
                           CDiffTextBuffer& merged, int& n, int offRight, int offLeft);

// The rows of one side of a difference: first .. last (absolute rows) and count real lines.
struct SideSpan {
    int first = 0;
    int last = -1;
    int count = 0;
    int flags = 0;
};
// Pads the side that has fewer lines after its own lines, fills the block's rows and its
// merged ids (result rows mergedStart .. mergedEnd - 1 hold what the engine put in), and
// grows offLeft and offRight by the padding.
void AlignDiffBlock(const SideSpan& left, const SideSpan& right, CPaddedRows& leftRows,
                    CPaddedRows& rightRows, CDiffTextBuffer& merged, DiffBlock& block,
                    int mergedStart, int mergedEnd, int& offLeft, int& offRight);

// Readies an emptied, writable, modified result buffer with room for the three sources'
// lines; it takes source3's encoding and code page. Its lines keep their own line ends
// (kLineEndKeep); new lines take the line end most of source3's lines end with (source2's,
// else source1's, when source3 has no line end at all).
void PrepareResultBuffer(CDiffTextBuffer& result, const CDynamicTextBuffer& source1,
                         const CDynamicTextBuffer& source2, const CDynamicTextBuffer& source3);
// Copies a line into row n of a result being filled from row 0 (a fresh id, the source's
// characters, line end and flags), and n grows.
void AppendResultLine(CDiffTextBuffer& result, int& n, const TextLine& source);

}  // namespace qst::difftool
