#pragma once

// The rows of a buffer while a comparison pads it with placeholder lines (and a merge puts
// restored lines into it). Those insertions come front to back, one or more per
// difference; inserting each into the buffer would shift every later row, so a 200,000-line
// file with thousands of differences would move its lines thousands of times. Instead the
// rows are rebuilt in one pass: lines move over from the buffer as the work reaches them,
// inserted lines are appended, and the buffer takes the rows back at the end (new lines get
// their ids then, in row order, as inserting them one by one would have given).
//
// Rows are numbered as in the buffer being built. An insertion before a row already passed
// still works, at the old cost.

#include <cstddef>
#include <vector>

#include "difftool/engine/DynamicTextBuffer.h"

namespace qst::difftool {

class CPaddedRows {
public:
    explicit CPaddedRows(CDynamicTextBuffer& buffer);
    // Gives the rows back if Finish was not called (after an exception).
    ~CPaddedRows();
    CPaddedRows(const CPaddedRows&) = delete;
    CPaddedRows& operator=(const CPaddedRows&) = delete;

    int GetLineCount() const;
    // A row outside the rows throws std::out_of_range.
    const TextLine& GetLine(int row);
    int GetLineFlags(int row);
    // As the buffer's SetLineFlags: new flags = replace ? bits : bits | (old & ~mask).
    void SetLineFlags(int row, int bits, int mask, bool replace);
    // count placeholder lines before row at (at the end when at is past the last row).
    void InsertGhostLines(int at, int count);
    // A placeholder before row at with the source's characters, line end and flags copied
    // over it.
    void InsertLineCopy(int at, const TextLine& source);
    // Hands the rows back to the buffer.
    void Finish();

private:
    // Moves lines over from the buffer until the row exists (or the buffer has no more).
    void Reach(int row);
    TextLine& Row(int row);
    // Position for a new line before row at: the built rows end there afterwards unless the
    // row was already passed.
    std::size_t PrepareInsert(int at);

    CDynamicTextBuffer& m_buffer;
    std::vector<TextLine> m_source;
    std::size_t m_next = 0;
    std::vector<TextLine> m_rows;
    bool m_finished = false;
};

}  // namespace qst::difftool
