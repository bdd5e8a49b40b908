/*
 * Keeps a buffer's lines and the lines inserted among them apart, yet lets callers address both by
 * the row numbers of the finished text. The constructor takes the lines out of the buffer, and the
 * line and flag accessors go through Row, which uses InsertionAtOrBefore to tell an inserted line
 * from a buffer line. Both insert methods get their place from InsertionFor and then correct the
 * counts from m_cursor on, so the row numbers are right again before the next call. Finish merges
 * everything and hands it back; the destructor does this if it has not been done.
 */
#include "difftool/engine/PaddedRows.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace qst::difftool {

CPaddedRows::CPaddedRows(CDynamicTextBuffer& buffer)
    : m_buffer(buffer), m_lines(buffer.TakeLines()) {}

CPaddedRows::~CPaddedRows() {
    if (!m_finished) {
        try {
            Finish();
        } catch (...) {
            // Out of memory while unwinding: the buffer keeps what it has.
        }
    }
}

int CPaddedRows::GetLineCount() const {
    return static_cast<int>(m_lines.size() + m_inserted);
}

std::size_t CPaddedRows::InsertionAtOrBefore(std::size_t row) {
    const std::size_t count = m_insertions.size();
    const auto startsAtOrBefore = [&](std::size_t i) { return m_insertions[i].row <= row; };
    // Most look-ups walk front to back: the insertion found last, or the one after it.
    std::size_t found = count;
    // The remembered insertion is still the answer when it starts at or before the row and its
    // successor, if there is one, starts after it.
    if (m_cursor < count && startsAtOrBefore(m_cursor) &&
        (m_cursor + 1 == count || !startsAtOrBefore(m_cursor + 1))) {
        found = m_cursor;
    } else if (m_cursor + 1 < count && startsAtOrBefore(m_cursor + 1) &&
               (m_cursor + 2 == count || !startsAtOrBefore(m_cursor + 2))) {
        found = m_cursor + 1;
    } else {
        const auto after = std::upper_bound(
            m_insertions.begin(), m_insertions.end(), row,
            [](std::size_t wanted, const Insertion& insertion) { return wanted < insertion.row; });
        found = after == m_insertions.begin()
                    ? count
                    : static_cast<std::size_t>(after - m_insertions.begin()) - 1;
    }
    if (found < count) {
        m_cursor = found;
    }
    return found;
}

TextLine& CPaddedRows::Row(int row) {
    if (row < 0 || row >= GetLineCount()) {
        throw std::out_of_range("row " + std::to_string(row) + " is outside the buffer");
    }
    const auto at = static_cast<std::size_t>(row);
    const std::size_t index = InsertionAtOrBefore(at);
    if (index == m_insertions.size()) {
        return m_lines[at];
    }
    Insertion& insertion = m_insertions[index];
    if (at < insertion.row + insertion.lines.size()) {
        return insertion.lines[at - insertion.row];
    }
    return m_lines[at - insertion.through];
}

const TextLine& CPaddedRows::GetLine(int row) {
    return Row(row);
}

int CPaddedRows::GetLineFlags(int row) {
    return Row(row).flags;
}

void CPaddedRows::SetLineFlags(int row, int bits, int mask, bool replace) {
    TextLine& line = Row(row);
    // With replace false, bits outside the mask survive: old flags 6, mask 3 and bits 1 give 1 | 4
    // = 5.
    line.flags = replace ? bits : bits | (line.flags & ~mask);
}

void CPaddedRows::Shift(std::size_t index, std::size_t count) {
    for (std::size_t i = index; i < m_insertions.size(); ++i) {
        m_insertions[i].row += count;
        m_insertions[i].through += count;
    }
}

std::vector<TextLine>& CPaddedRows::InsertionFor(std::size_t at, std::size_t& offset) {
    const std::size_t index = InsertionAtOrBefore(at);
    std::size_t before = at;  // the buffer line the new lines go before
    if (index < m_insertions.size()) {
        Insertion& insertion = m_insertions[index];
        // Right before, among or right after that insertion's lines: they precede the same
        // buffer line.
        if (at <= insertion.row + insertion.lines.size()) {
            offset = at - insertion.row;
            return insertion.lines;
        }
        before = at - insertion.through;
    }
    const std::size_t next = index == m_insertions.size() ? 0 : index + 1;
    // The new insertion starts with the total of the earlier ones; the caller adds its own lines
    // to it. The later insertions keep their old numbers until the caller runs Shift.
    const std::size_t through = next == 0 ? 0 : m_insertions[index].through;
    m_insertions.insert(m_insertions.begin() + static_cast<std::ptrdiff_t>(next),
                        Insertion{before, at, through, {}});
    m_cursor = next;
    offset = 0;
    return m_insertions[next].lines;
}

void CPaddedRows::InsertGhostLines(int at, int count) {
    if (count < 1) {
        return;
    }
    if (at < 0 || at > GetLineCount()) {
        at = GetLineCount();
    }
    std::size_t offset = 0;
    std::vector<TextLine>& lines = InsertionFor(static_cast<std::size_t>(at), offset);
    TextLine ghost;
    ghost.flags = kLineFlagGhost;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(offset),
                 static_cast<std::size_t>(count), ghost);
    const auto added = static_cast<std::size_t>(count);
    m_inserted += added;
    // InsertionFor left m_cursor on the insertion it returned, so no other look-up may come
    // between. Its own row stays, since the new lines go at or after it; only later insertions
    // move.
    m_insertions[m_cursor].through += added;
    Shift(m_cursor + 1, added);
}

void CPaddedRows::InsertLineCopy(int at, const TextLine& source) {
    if (at < 0 || at > GetLineCount()) {
        at = GetLineCount();
    }
    TextLine line;
    // The copy is made before any vector grows, so a source that refers to a row held here is read
    // while it is still in place.
    CDynamicTextBuffer::CopyLine(line, source, false);
    std::size_t offset = 0;
    std::vector<TextLine>& lines = InsertionFor(static_cast<std::size_t>(at), offset);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(offset), std::move(line));
    ++m_inserted;
    ++m_insertions[m_cursor].through;
    Shift(m_cursor + 1, 1);
}

void CPaddedRows::Finish() {
    m_finished = true;
    if (m_inserted > 0) {
        // Every line moves to its final row from the back, so nothing is overwritten before
        // it has moved. Each row from the first insertion on is written exactly once, and
        // every line there moves exactly once, so a line is taken over as it is: the copy
        // left behind is written over later, never released.
        std::size_t read = m_lines.size();
        m_lines.resize(m_lines.size() + m_inserted);
        std::size_t write = m_lines.size();
        const auto relocate = [](TextLine& to, const TextLine& from) {
            to.chars.RelocateFrom(from.chars);
            to.lineEndLength = from.lineEndLength;
            to.flags = from.flags;
            to.lineId = from.lineId;
        };
        for (std::size_t i = m_insertions.size(); i-- > 0;) {
            Insertion& insertion = m_insertions[i];
            // For lines A B C with one ghost before B, read starts at 3 and write at 4: C goes to
            // row 3, B to row 2 and the ghost to row 1. A never moves, as the two indexes meet
            // there.
            while (read > insertion.before) {
                relocate(m_lines[--write], m_lines[--read]);
            }
            for (std::size_t k = insertion.lines.size(); k-- > 0;) {
                relocate(m_lines[--write], insertion.lines[k]);
                // Unlike the slots of m_lines, this record is not written over but destroyed by
                // the clear below, so it has to give up the characters now held by the final row.
                insertion.lines[k].chars.Forget();
            }
        }
    }
    m_insertions.clear();
    m_inserted = 0;
    m_buffer.AdoptLines(std::move(m_lines));
    m_lines.clear();
}

}  // namespace qst::difftool
