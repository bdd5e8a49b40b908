#include "difftool/engine/PaddedRows.h"

#include <stdexcept>
#include <string>

namespace qst::difftool {

CPaddedRows::CPaddedRows(CDynamicTextBuffer& buffer)
    : m_buffer(buffer), m_source(buffer.TakeLines()) {
    // Room for the inserted rows too, which are a small part in all but extreme cases.
    m_rows.reserve(m_source.size() + m_source.size() / 8 + 64);
}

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
    return static_cast<int>(m_rows.size() + (m_source.size() - m_next));
}

void CPaddedRows::Reach(int row) {
    while (static_cast<int>(m_rows.size()) <= row && m_next < m_source.size()) {
        m_rows.push_back(std::move(m_source[m_next++]));
    }
}

TextLine& CPaddedRows::Row(int row) {
    if (row < 0 || row >= GetLineCount()) {
        throw std::out_of_range("row " + std::to_string(row) + " is outside the buffer");
    }
    Reach(row);
    return m_rows[static_cast<std::size_t>(row)];
}

const TextLine& CPaddedRows::GetLine(int row) {
    return Row(row);
}

int CPaddedRows::GetLineFlags(int row) {
    return Row(row).flags;
}

void CPaddedRows::SetLineFlags(int row, int bits, int mask, bool replace) {
    TextLine& line = Row(row);
    line.flags = replace ? bits : bits | (line.flags & ~mask);
}

std::size_t CPaddedRows::PrepareInsert(int at) {
    if (at < 0 || at > GetLineCount()) {
        at = GetLineCount();
    }
    Reach(at - 1);
    return static_cast<std::size_t>(at);
}

void CPaddedRows::InsertGhostLines(int at, int count) {
    if (count < 1) {
        return;
    }
    const std::size_t position = PrepareInsert(at);
    TextLine ghost;
    ghost.flags = kLineFlagGhost;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position),
                  static_cast<std::size_t>(count), ghost);
}

void CPaddedRows::InsertLineCopy(int at, const TextLine& source) {
    const std::size_t position = PrepareInsert(at);
    TextLine line;
    CDynamicTextBuffer::CopyLine(line, source, false);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
}

void CPaddedRows::Finish() {
    m_finished = true;
    while (m_next < m_source.size()) {
        m_rows.push_back(std::move(m_source[m_next++]));
    }
    m_source.clear();
    m_buffer.AdoptLines(std::move(m_rows));
    m_rows.clear();
}

}  // namespace qst::difftool
