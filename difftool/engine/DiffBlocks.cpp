// From hunks to what the views show: padded buffers, line flags and difference blocks, for
// a two-file diff and a two-way merge.
//
// Rows: while a driver walks the hunks, a and b (or offLeft and offRight) count the
// placeholders put into each side so far, so a line's row is its line number plus that
// count. Placeholders go after a side's own lines of a block, so the rows of the two sides
// stay in step outside the blocks.
//
// Merged ids: the merged buffer hands out ids in order as lines are copied into it, and
// each block reserves ids right after its own lines, so a block owns one contiguous run of
// ids: one for every line its initial result holds and for every line either side could
// contribute. Applying a side later inserts lines under these ids.

#include "difftool/engine/DiffBlocks.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

namespace qst::difftool {
namespace {

bool HasRange(std::int32_t first, std::int32_t last) {
    return first >= 1 && last >= first;
}

bool OutOfMemory(std::string& message) {
    message = kTextOutOfMemoryShort;
    return false;
}

}  // namespace

void CDiffBlockArray::CopyTo(CDiffBlockArray& target) const {
    if (&target == this) {
        return;
    }
    target.m_blocks = m_blocks;
}

bool LoadBuffers(std::initializer_list<CDynamicTextBuffer*> buffers, std::string& message,
                 LineBreaks breaks) {
    for (CDynamicTextBuffer* buffer : buffers) {
        if (buffer != nullptr && !buffer->LoadFile(message, breaks)) {
            return false;
        }
    }
    return true;
}

bool CheckInputFiles(std::initializer_list<const CDynamicTextBuffer*> buffers,
                     std::string& message) {
    for (const CDynamicTextBuffer* buffer : buffers) {
        if (buffer == nullptr) {
            continue;
        }
        bool binary = false;
        const int error = ReadsAsBinary(buffer->GetPath(), binary);
        if (error == EISDIR) {
            message = "\"" + buffer->GetPath() + "\" " + kTextIsFolder;
            return false;
        }
        if (error == 0 && binary && buffer->IsTextOnly()) {
            message = "\"" + buffer->GetPath() + "\" " + kTextNotText;
            return false;
        }
    }
    return true;
}

bool LoadMergeInputs(std::initializer_list<CDynamicTextBuffer*> buffers, std::string& message,
                     LineBreaks breaks) {
    if (!LoadBuffers(buffers, message, breaks)) {
        return false;
    }
    const auto unmarked = [](const CDynamicTextBuffer* buffer) {
        return buffer != nullptr && buffer->GetEncoding() == TextEncoding::None;
    };
    const bool anyWindows1252 = std::any_of(buffers.begin(), buffers.end(), [&](auto* buffer) {
        return unmarked(buffer) && buffer->GetCodePage() == kCodePageWindows1252;
    });
    if (!anyWindows1252) {
        return true;
    }
    // Read as UTF-8, these would hold other characters than the same bytes in the file that
    // is not UTF-8, and the result (in yours' code page) would change their bytes.
    for (CDynamicTextBuffer* buffer : buffers) {
        if (!unmarked(buffer) || buffer->GetCodePage() == kCodePageWindows1252) {
            continue;
        }
        buffer->SetUnmarkedCodePage(kCodePageWindows1252);
        const bool loaded = buffer->LoadFile(message, breaks);
        buffer->SetUnmarkedCodePage(kCodePageUtf8);
        if (!loaded) {
            return false;
        }
    }
    return true;
}

void HunksToLineRanges(const CDiffHunkArray& hunks, LineRangeArray& out) {
    out.clear();
    out.reserve(hunks.size() * 2);
    std::int32_t lastA = -1;
    std::int32_t lastB = -1;
    const auto add = [&](const LineRange& range) {
        out.push_back(range);
        lastA = range.aLast;
        lastB = range.bLast;
    };
    for (const CDiffHunk& hunk : hunks) {
        const bool onA = HasRange(hunk.changedFirstA, hunk.changedLastA);
        const bool onB = HasRange(hunk.changedFirstB, hunk.changedLastB);
        if (onA || onB) {
            LineRange range;
            if (onA) {
                range.aFirst = hunk.changedFirstA - 1;
                range.aLast = hunk.changedLastA - 1;
                range.aCount = hunk.changedLastA - hunk.changedFirstA + 1;
            } else {
                range.aFirst = lastA + 1;
                range.aLast = lastA;
            }
            if (onB) {
                range.bFirst = hunk.changedFirstB - 1;
                range.bLast = hunk.changedLastB - 1;
                range.bCount = hunk.changedLastB - hunk.changedFirstB + 1;
            } else {
                range.bFirst = lastB + 1;
                range.bLast = lastB;
            }
            add(range);
        }
        if (HasRange(hunk.commonFirstA, hunk.commonLastA)) {
            add(LineRange{hunk.commonFirstA - 1, hunk.commonLastA - 1,
                          hunk.commonLastA - hunk.commonFirstA + 1, hunk.commonFirstB - 1,
                          hunk.commonLastB - 1, hunk.commonLastB - hunk.commonFirstB + 1, 1});
        }
    }
}

void AddIdenticalHunk(CDiffHunkArray& hunks, int countA, int countB) {
    hunks.clear();
    CDiffHunk hunk;
    if (countA > 0 && countB > 0) {
        hunk.commonFirstA = 1;
        hunk.commonLastA = countA;
        hunk.commonFirstB = 1;
        hunk.commonLastB = countB;
    }
    hunk.totalA = countA;
    hunk.totalB = countB;
    hunks.push_back(hunk);
    LinkHunks(hunks);
}

void CountHunkKinds(CDiffTextBuffer& left, CDiffTextBuffer& right, const CDiffHunkArray& hunks) {
    for (const CDiffHunk& hunk : hunks) {
        const bool onA = HasRange(hunk.changedFirstA, hunk.changedLastA);
        const bool onB = HasRange(hunk.changedFirstB, hunk.changedLastB);
        if (onA && onB) {
            ++left.Counts().changed;
            ++right.Counts().changed;
        } else if (onA) {
            ++left.Counts().deleted;
        } else if (onB) {
            ++right.Counts().added;
        }
    }
}

// ---- Two-file diff ------------------------------------------------------------------------

void BuildTwoWayDiff(CDiffTextBuffer& left, CDiffTextBuffer& right, const CDiffHunkArray& hunks,
                     CDiffBlockArray& blocks) {
    blocks.clear();
    blocks.reserve(hunks.size());
    {
        CPaddedRows leftRows(left);
        CPaddedRows rightRows(right);
        int a = 0;  // placeholders put into the left so far
        int b = 0;  // and into the right
        for (const CDiffHunk& hunk : hunks) {
            const bool onA = HasRange(hunk.changedFirstA, hunk.changedLastA);
            const bool onB = HasRange(hunk.changedFirstB, hunk.changedLastB);
            DiffBlock block;
            if (onA && !onB) {
                // Lines only on the left: deleted on the right.
                const int first = hunk.changedFirstA + a - 1;
                const int last = hunk.changedLastA + a - 1;
                const int length = last - first + 1;
                rightRows.InsertGhostLines(first, length);
                for (int row = first; row <= last; ++row) {
                    leftRows.SetLineFlags(row, kLineFlagDeleted, 0, false);
                }
                block.leftFirst = block.rightFirst = first;
                block.leftLast = block.rightLast = last;
                block.leftCount = length;
                block.leftOnly = 1;
                b += length;
            } else if (onB && !onA) {
                const int first = hunk.changedFirstB + b - 1;
                const int last = hunk.changedLastB + b - 1;
                const int length = last - first + 1;
                leftRows.InsertGhostLines(first, length);
                for (int row = first; row <= last; ++row) {
                    rightRows.SetLineFlags(row, kLineFlagAdded, 0, false);
                }
                block.leftFirst = block.rightFirst = first;
                block.leftLast = block.rightLast = last;
                block.rightCount = length;
                block.rightOnly = 1;
                a += length;
            } else if (onA && onB) {
                const int m = hunk.changedLastA - hunk.changedFirstA + 1;
                const int o = hunk.changedLastB - hunk.changedFirstB + 1;
                for (int row = a + hunk.changedFirstA - 1; row <= a + hunk.changedLastA - 1;
                     ++row) {
                    leftRows.SetLineFlags(row, kLineFlagTwoSided, 0, false);
                }
                for (int row = b + hunk.changedFirstB - 1; row <= b + hunk.changedLastB - 1;
                     ++row) {
                    rightRows.SetLineFlags(row, kLineFlagTwoSided, 0, false);
                }
                int paddedA = a;
                int paddedB = b;
                if (m < o) {
                    leftRows.InsertGhostLines(a + hunk.changedLastA, o - m);
                    paddedA += o - m;
                } else if (o < m) {
                    rightRows.InsertGhostLines(b + hunk.changedLastB, m - o);
                    paddedB += m - o;
                }
                block.leftFirst = hunk.changedFirstA + a - 1;
                block.leftLast = hunk.changedLastA + paddedA - 1;
                block.leftCount = m;
                block.rightFirst = hunk.changedFirstB + b - 1;
                block.rightLast = hunk.changedLastB + paddedB - 1;
                block.rightCount = o;
                block.diffChange = 1;
                a = paddedA;
                b = paddedB;
            } else {
                continue;
            }
            blocks.push_back(block);
        }
        leftRows.Finish();
        rightRows.Finish();
    }
    CountHunkKinds(left, right, hunks);
    right.RebuildRealLineMap();
    left.RebuildRealLineMap();
}

bool CDiffBlockArray::DiffTwoBuffers(CDiffTextBuffer& left, CDiffTextBuffer& right,
                                     const CompareOptions& options, bool& identical,
                                     std::string& message) {
    identical = false;
    if (!CheckInputFiles({&left, &right}, message)) {
        return false;
    }
    if (!options.showIdenticalFiles) {
        if (!FilesIdentical(left.GetPath(), right.GetPath(), identical, message)) {
            return false;
        }
        if (identical) {
            return true;
        }
    }
    try {
        if (!LoadBuffers({&left, &right}, message)) {
            return false;
        }
        CDiffHunkArray hunks;
        bool sameBytes = false;
        // Without showIdenticalFiles the bytes were found to differ above.
        if (!hunks.CompareTwoFiles(left, right, options, sameBytes, message, true,
                                   !options.showIdenticalFiles)) {
            return false;
        }
        CDiffBlockArray blocks;
        BuildTwoWayDiff(left, right, hunks, blocks);
        m_blocks = std::move(blocks.m_blocks);
        identical =
            left.Counts().deleted == 0 && right.Counts().added == 0 && left.Counts().changed == 0;
        return true;
    } catch (const std::bad_alloc&) {
        return OutOfMemory(message);
    }
}

// ---- Two-way merge ------------------------------------------------------------------------

void PrepareResultBuffer(CDiffTextBuffer& result, const CDynamicTextBuffer& source1,
                         const CDynamicTextBuffer& source2, const CDynamicTextBuffer& source3) {
    // Whatever the buffer held goes, its undo history with it: old lines would keep ids the
    // fresh numbering hands out again.
    result.ResetBuffer();
    // Every line taken from a source keeps its own bytes, line end included, so a merge
    // changes no line that nobody changed, also in a file of mixed line ends. Only the lines
    // the merge or the user make (conflict markers, typed lines) need a line end chosen:
    // the one most of source3's lines end with. A file without any line end (an empty file,
    // or a single line) says nothing, and the other sources decide.
    int newLineEnd = kLineEndUnix;
    for (const CDynamicTextBuffer* source : {&source3, &source2, &source1}) {
        if (const std::optional<int> usual = source->UsualLineEndMode()) {
            newLineEnd = *usual;
            break;
        }
    }
    result.Init(kLineEndKeep);
    result.SetNewLineEndMode(newLineEnd);
    result.SetReadOnly(false);
    result.SetModified(true);
    result.SetEncoding(source3.GetEncoding());
    // The code page too: a merge of Windows-1252 files must be saved as Windows-1252.
    result.SetCodePage(source3.GetCodePage());
    // Room for every line the sources could give, so the result is never moved as it grows
    // (only the rows filled are ever touched). Lines refer to the characters the sources
    // hold; only lines with characters of their own (edited ones) are copied, into a room
    // made for them.
    result.ReserveLines(source1.GetLineCount() + source2.GetLineCount() + source3.GetLineCount());
    std::size_t units = 0;
    for (const CDynamicTextBuffer* source : {&source1, &source2, &source3}) {
        result.ShareStoresOf(*source);
        for (int row = 0; row < source->GetLineCount(); ++row) {
            const TextLine& line = source->GetLine(row);
            if (line.chars.Owns()) {
                units += static_cast<std::size_t>(line.FullLength()) + 1;
            }
        }
    }
    if (units > 0) {
        result.ReserveCharacters(units);
    }
}

void AppendResultLine(CDiffTextBuffer& result, int& n, const TextLine& source) {
    // Rows are made as they are filled: sizing the array for every line of all the sources
    // up front would clear memory for lines that never come.
    if (n >= result.GetLineCount()) {
        result.SetLineArraySize(n + 1);
    }
    result.SetLineFromSource(n++, source);
}

SideFlags MarkTwoWayChange(const LineRange& range, CPaddedRows& left, CPaddedRows& right,
                           CDiffTextBuffer& merged, int& n, int offRight, int offLeft) {
    SideFlags flags;
    if (range.bCount > 0 && range.aCount <= 0) {
        flags.right = kLineFlagAdded;
        for (int row = offRight + range.bFirst; row <= offRight + range.bLast; ++row) {
            right.SetLineFlags(row, kLineFlagAdded, 0, true);
            AppendResultLine(merged, n, right.GetLine(row));
        }
        ++merged.Counts().merged;
    } else if (range.aCount > 0 && range.bCount <= 0) {
        flags.left = kLineFlagDeleted;
        for (int row = offLeft + range.aFirst; row <= offLeft + range.aLast; ++row) {
            left.SetLineFlags(row, kLineFlagDeleted, 0, true);
        }
    } else {
        flags.left = flags.right = kLineFlagTwoSided;
        for (int row = offLeft + range.aFirst; row <= offLeft + range.aLast; ++row) {
            left.SetLineFlags(row, kLineFlagTwoSided, 0, true);
        }
        for (int row = offRight + range.bFirst; row <= offRight + range.bLast; ++row) {
            right.SetLineFlags(row, kLineFlagTwoSided, 0, true);
        }
    }
    return flags;
}

void AlignDiffBlock(const SideSpan& left, const SideSpan& right, CPaddedRows& leftRows,
                    CPaddedRows& rightRows, CDiffTextBuffer& merged, DiffBlock& block,
                    int mergedStart, int mergedEnd, int& offLeft, int& offRight) {
    int leftPadding = 0;   // placeholders put into the left
    int rightPadding = 0;  // and into the right
    if (left.flags != 0 && right.flags == 0) {
        rightPadding = left.last - left.first + 1;
        rightRows.InsertGhostLines(right.first + right.count, rightPadding);
        block.leftOnly = 1;
        block.rightPad = rightPadding;
    } else if (left.flags == 0 && right.flags != 0) {
        leftPadding = right.last - right.first + 1;
        leftRows.InsertGhostLines(left.first + left.count, leftPadding);
        block.rightOnly = 1;
        block.leftPad = leftPadding;
    } else {
        // Each side's lines start at its first row, so the shorter side is padded right
        // after its last line, also when its range of own rows is empty.
        block.mergeChange = 1;
        if (left.count < right.count) {
            leftPadding = right.count - left.count;
            leftRows.InsertGhostLines(left.first + left.count, leftPadding);
        } else if (right.count < left.count) {
            rightPadding = left.count - right.count;
            rightRows.InsertGhostLines(right.first + right.count, rightPadding);
        }
    }

    const int id = mergedStart > 0 ? merged.GetLineId(mergedStart - 1) : -1;
    block.mergedCount = mergedEnd - mergedStart;
    // The block's ids cover what either side could contribute and, in a conflict whose base
    // lines outnumber the sides' lines, its own initial lines as well.
    const int owned = std::max(left.count + right.count, block.mergedCount);
    block.mergedFirstId = id + 1;
    block.mergedLastId = id + owned;
    merged.AddRemovedLineIds(mergedEnd, owned - block.mergedCount);

    block.leftFirst = left.first;
    block.leftCount = left.count;
    block.leftLast = left.first + leftPadding + left.count - 1;
    block.rightFirst = right.first;
    block.rightCount = right.count;
    block.rightLast = right.first + rightPadding + right.count - 1;
    offLeft += leftPadding;
    offRight += rightPadding;
}

void BuildTwoWayMerge(CDiffTextBuffer& left, CDiffTextBuffer& right, CDiffTextBuffer& merged,
                      const CDiffHunkArray& hunks, CDiffBlockArray& blocks) {
    PrepareResultBuffer(merged, left, left, right);
    LineRangeArray ranges;
    HunksToLineRanges(hunks, ranges);
    blocks.clear();
    blocks.reserve(ranges.size());
    int n = 0;  // lines in the merged buffer
    {
        CPaddedRows leftRows(left);
        CPaddedRows rightRows(right);
        int offLeft = 0;
        int offRight = 0;
        for (const LineRange& range : ranges) {
            if (range.isCommon != 0) {
                for (int line = range.aFirst; line <= range.aLast; ++line) {
                    AppendResultLine(merged, n, leftRows.GetLine(offLeft + line));
                }
                continue;
            }
            const int start = n;
            const SideFlags flags =
                MarkTwoWayChange(range, leftRows, rightRows, merged, n, offRight, offLeft);
            DiffBlock block;
            AlignDiffBlock(
                SideSpan{offLeft + range.aFirst, offLeft + range.aLast, range.aCount, flags.left},
                SideSpan{offRight + range.bFirst, offRight + range.bLast, range.bCount,
                         flags.right},
                leftRows, rightRows, merged, block, start, n, offLeft, offRight);
            blocks.push_back(block);
            if (flags.left != 0 && flags.right != 0) {
                ++merged.Counts().changed;
                ++merged.Counts().conflict;
            }
        }
        leftRows.Finish();
        rightRows.Finish();
    }
    CountHunkKinds(left, right, hunks);
    right.RebuildRealLineMap();
    left.RebuildRealLineMap();
    merged.SetLineArraySize(n);
    merged.RebuildRealLineMap();
}

bool CDiffBlockArray::MergeTwoBuffers(CDiffTextBuffer& left, CDiffTextBuffer& right,
                                      CDiffTextBuffer& merged, std::string& message) {
    try {
        if (!CheckInputFiles({&left, &right}, message) ||
            !LoadMergeInputs({&left, &right}, message)) {
            return false;
        }
        CDiffHunkArray hunks;
        bool identical = false;
        if (!hunks.CompareTwoFiles(left, right, CompareOptions(), identical, message, true)) {
            return false;
        }
        // Identical files give no hunk; one common run over them makes the merged buffer
        // their text.
        if (identical) {
            AddIdenticalHunk(hunks, left.GetLineCount(), right.GetLineCount());
        }
        CDiffBlockArray blocks;
        BuildTwoWayMerge(left, right, merged, hunks, blocks);
        m_blocks = std::move(blocks.m_blocks);
        return true;
    } catch (const std::bad_alloc&) {
        return OutOfMemory(message);
    }
}

}  // namespace qst::difftool
