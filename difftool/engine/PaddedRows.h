#pragma once

// The rows of a buffer while a comparison pads it with placeholder lines (and a merge puts
// restored lines into it). Those insertions come front to back, one or more per
// difference; inserting each into the buffer would shift every later row, so a 200,000-line
// file with thousands of differences would move its lines thousands of times, and building
// the rows anew beside the old ones would hold every line record twice. Instead the
// buffer's lines stay where they are while the inserted lines wait beside them, grouped by
// the line they go before; the buffer takes the rows back at the end, moved into place in
// one pass from the back (within the room its line array has spare), and the new lines get
// their ids then, in row order, as inserting them one by one would have given.
//
// Rows are numbered as in the buffer being built. An insertion before a row already passed
// still works, at the cost of renumbering the insertions after it.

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
    // Lines waiting to go before one of the buffer's lines (or after the last).
    struct Insertion {
        std::size_t before;   // index of that line among the buffer's lines
        std::size_t row;      // the row of the first of them
        std::size_t through;  // lines of this and the earlier insertions
        std::vector<TextLine> lines;
    };

    TextLine& Row(int row);
    // The last insertion whose first row is at or before row; the insertion count when none.
    std::size_t InsertionAtOrBefore(std::size_t row);
    // The lines that go before row at (at most the row count), made or found.
    std::vector<TextLine>& InsertionFor(std::size_t at, std::size_t& offset);
    // Renumbers the insertions from index on after count lines were added to the one before.
    void Shift(std::size_t index, std::size_t count);

    CDynamicTextBuffer& m_buffer;
    std::vector<TextLine> m_lines;
    std::vector<Insertion> m_insertions;  // in row order, each before a different line
    std::size_t m_inserted = 0;
    std::size_t m_cursor = 0;  // where the last look-up ended, for walks front to back
    bool m_finished = false;
};

}  // namespace qst::difftool
