// Undo in this buffer is line-granular and id-based: an entry keeps copies of the lines an
// edit touched, before and after, each with its line id. Undoing removes the after-lines
// by id and puts the before-lines back where the first of them stood; a line that is gone
// is found again through the id sequence, which keeps every id in document order. For that
// order to hold, a removed line's id stays in the sequence uncounted (see the line store),
// so rows inserted later are registered next to their neighbours and not behind ids of
// lines that no longer exist.

#include "difftool/engine/TextBuffer.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace qst::difftool {
namespace {

// InsertText chooses between these two by comparing the row count before and after the edit,
// DeleteText by whether the deleted range spans more than one row.
constexpr unsigned kUpdateOneLine = kUpdateSingleLine | kUpdateLineLengths;
constexpr unsigned kUpdateManyLines = kUpdateLineLengths | kUpdateLineCount;

bool EndsWithLineEnd(std::u16string_view text) {
    return !text.empty() && IsLineEndChar(text.back());
}

// The text split after each line end ("\r\n", a lone "\r" or "\n"); every piece but the
// last ends with its line end.
std::vector<std::u16string_view> SplitAfterLineEnds(std::u16string_view text) {
    // The pieces are views into text, so they last only as long as it does. "ab\r\ncd\n" gives
    // "ab\r\n" and "cd\n", with no empty piece for the row that follows the last line end;
    // InsertText has to make that row itself. Empty text gives no piece at all.
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Stepping over the "\n" keeps a "\r\n" pair in one piece; otherwise the pair would count
        // as two line ends and leave a row holding only "\n".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        } else if (!IsLineEndChar(text[i])) {
            continue;
        }
        pieces.push_back(text.substr(start, i + 1 - start));
        start = i + 1;
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

}  // namespace

// For an insertion from row 2, character 5 to row 4, character 3, a point at row 2, character 8
// goes to row 4, character 8 + (3 - 5) = 6, and any point on row 3 goes to row 5 with its
// character unchanged. A point exactly at the start stays in front of the new text.
void CInsertContext::RecalcPoint(TextPosition& point) const {
    if (point.line < m_start.line) {
        return;
    }
    if (point.line > m_start.line) {
        point.line += m_end.line - m_start.line;
        return;
    }
    if (point.character > m_start.character) {
        point.line = m_end.line;
        point.character += m_end.character - m_start.character;
    }
}

// For a deletion from row 1, character 4 to row 3, character 2, a point at row 3, character 7
// lands on row 1 at 4 + (7 - 2) = 9, one on row 5 moves up to row 3, and one on row 2 falls back
// to the start.
void CDeleteContext::RecalcPoint(TextPosition& point) const {
    if (point.line < m_start.line) {
        return;
    }
    if (point.line > m_end.line) {
        point.line -= m_end.line - m_start.line;
        return;
    }
    // This test must come before the one for the start row: in a deletion within one row both rows
    // are the same, and a point behind the range has to move back by the deleted length, not be
    // cut to the start.
    if (point.line == m_end.line && point.character >= m_end.character) {
        point.line = m_start.line;
        point.character = m_start.character + (point.character - m_end.character);
        return;
    }
    if (point.line == m_start.line) {
        point.character = std::min(point.character, m_start.character);
        return;
    }
    // What remains lies inside the deleted text: on a row between the two ends, or on the end row
    // before the end character.
    point = m_start;
}

CTextBuffer::CTextBuffer() = default;

CTextBuffer::CTextBuffer(std::string path) : CDynamicTextBuffer(std::move(path)) {}

CTextBuffer::~CTextBuffer() = default;

// ---- Views ------------------------------------------------------------------------------

void CTextBuffer::AddView(CBufferView* view) {
    // The buffer keeps the plain pointer and does not own the view. A view added twice is told
    // twice of each change.
    m_views.push_back(view);
}

void CTextBuffer::RemoveView(CBufferView* view) {
    // Takes out only the first match; a view that is not attached is ignored.
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found != m_views.end()) {
        m_views.erase(found);
    }
}

void CTextBuffer::UpdateViews(CBufferView* sourceView, CUpdateContext* context, unsigned flags,
                              int line) {
    // A view may leave the list while it is told; work on a copy.
    const std::vector<CBufferView*> views = m_views;
    for (CBufferView* view : views) {
        view->OnBufferChanged(sourceView, context, flags, line);
    }
}

// ---- Editing ----------------------------------------------------------------------------

bool CTextBuffer::InsertText(CBufferView* view, int line, int character, std::u16string_view text,
                             TextPosition& end, int action, bool withUndo) {
    if (GetReadOnly()) {
        return false;
    }
    CheckLine(line);
    character = std::clamp(character, 0, GetLineLength(line));
    // Set before the check for empty text, so the caller gets a valid position even when nothing
    // is inserted.
    end = TextPosition{character, line};
    if (text.empty()) {
        return true;
    }
    // Opens the edit's recording: a line whose id is at or above this value was made by this edit,
    // which is how AddUndoRecord recognises it. The row must be copied here too, before it is cut
    // below.
    m_firstNewId = GetNextLineId();
    m_pendingBefore.assign(1, GetLine(line));
    const int countBefore = GetLineCount();

    // The part of the line after the insertion point, its line end included, waits aside.
    TextLine& target = m_lines[static_cast<std::size_t>(line)];
    // Copied into a string of its own, because the view points into the characters that the next
    // statement cuts off.
    const std::u16string tail(target.chars.view().substr(static_cast<std::size_t>(character)));
    target.chars.truncate(static_cast<std::size_t>(character));
    // The line end went aside with the tail, so the row must no longer count one.
    target.lineEndLength = 0;

    // The first piece continues the row and each further piece becomes a row. Inserting "X\nY" at
    // character 2 of "abcd\n" sets "cd\n" aside, makes the rows "abX\n" and "Y", then appends the
    // tail: "Ycd\n", with end at character 1 of the second row. Inserting just "X\n" makes the
    // tail a row of its own, with end at its character 0.
    const std::vector<std::u16string_view> pieces = SplitAfterLineEnds(text);
    int last = line;
    AppendToLine(line, pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        InsertLine(pieces[i], ++last);
    }
    const bool endsWithLineEnd = EndsWithLineEnd(pieces.back());
    // Worked out before the tail goes back, as the length of the last row would otherwise include
    // the tail and put end behind text that was already there.
    end = endsWithLineEnd ? TextPosition{0, last + 1} : TextPosition{GetLineLength(last), last};
    if (!tail.empty()) {
        if (endsWithLineEnd) {
            InsertLine(tail, end.line);
        } else {
            AppendToLine(end.line, tail);
        }
    }
    // Text that ended with a line end at the end of the buffer opens a new last line.
    if (end.line == GetLineCount()) {
        InsertLine(u"", -1);
    }

    if (view != nullptr) {
        // The context lives only for this call, so a view has to move its positions while it is
        // being told and must not keep the pointer.
        CInsertContext context(TextPosition{character, line}, end);
        UpdateViews(view, &context,
                    GetLineCount() == countBefore ? kUpdateOneLine : kUpdateManyLines, line);
    }
    // Every edit, not only the first, goes through SetModified: derived buffers keep state
    // (the real-line map) that must follow each change.
    SetModified(true);
    m_lastEditPos = end;
    if (withUndo) {
        // An edit outside a caller's group gets a group of its own and is undone alone; inside an
        // open group it only adds its entry and leaves closing the group to the caller.
        const bool ownGroup = !m_groupOpen;
        if (ownGroup) {
            BeginUndoGroup(false);
        }
        AddUndoRecord(true, TextPosition{character, line}, end, text, action);
        if (ownGroup) {
            FlushUndoGroup(view);
        }
    }
    // Closes the recording even when no entry was made, so that a later AddUndoRecord call cannot
    // pick up this edit's lines or ids.
    m_pendingBefore.clear();
    m_firstNewId = -1;
    return true;
}

bool CTextBuffer::DeleteText(CBufferView* view, int startLine, int startChar, int endLine,
                             int endChar, int action, bool withUndo) {
    if (GetReadOnly()) {
        return false;
    }
    CheckLine(startLine);
    CheckLine(endLine);
    // The limits are applied before the order is checked: on a row of length 4, a range from 9 to
    // 7 becomes 4 to 4, which is empty and returns true instead of throwing.
    startChar = std::clamp(startChar, 0, GetLineLength(startLine));
    endChar = std::clamp(endChar, 0, GetLineLength(endLine));
    if (startLine > endLine || (startLine == endLine && startChar > endChar)) {
        throw std::invalid_argument("the deletion starts after its end");
    }
    if (startLine == endLine && startChar == endChar) {
        return true;
    }
    m_firstNewId = GetNextLineId();
    // The end row belongs to the before-lines even when only its first characters go, since
    // joining the rows removes it as a row.
    m_pendingBefore.assign(m_lines.begin() + startLine, m_lines.begin() + endLine + 1);

    // The removed text with each line's own line end.
    std::u16string removed;
    for (int row = startLine; row <= endLine; ++row) {
        const TextLine& entry = m_lines[static_cast<std::size_t>(row)];
        const auto from = static_cast<std::size_t>(row == startLine ? startChar : 0);
        // Rows before the last give up their line end as well. With rows "ab\n" and "cd\n",
        // deleting from character 1 of the first to character 1 of the second collects "b\nc" and
        // leaves "ad\n".
        const auto to = static_cast<std::size_t>(row == endLine ? endChar : entry.FullLength());
        entry.chars.AppendTo(removed, from, to - from);
    }

    unsigned flags = kUpdateOneLine;
    TextLine& start = m_lines[static_cast<std::size_t>(startLine)];
    if (startLine == endLine) {
        // Built in a separate string because both parts are views into the characters being
        // replaced. The second part still holds the row's line end, so lineEndLength stays right.
        std::u16string chars(start.chars.view().substr(0, static_cast<std::size_t>(startChar)));
        chars.append(start.chars.view().substr(static_cast<std::size_t>(endChar)));
        start.chars.assign(chars);
        start.flags = 0;
    } else {
        // Must be copied before RemoveLines takes the end row away. It includes that row's line
        // end, so the joined row ends as the end row did.
        const std::u16string tail(m_lines[static_cast<std::size_t>(endLine)].chars.view().substr(
            static_cast<std::size_t>(endChar)));
        RemoveLines(startLine + 1, endLine - startLine);
        // Looked up again after the removal rather than through start, which was taken before rows
        // were erased.
        TextLine& joined = m_lines[static_cast<std::size_t>(startLine)];
        joined.chars.truncate(static_cast<std::size_t>(startChar));
        joined.lineEndLength = 0;
        joined.flags = 0;
        AppendToLine(startLine, tail);
        flags = kUpdateManyLines;
    }
    CDeleteContext context(TextPosition{startChar, startLine}, TextPosition{endChar, endLine});
    UpdateViews(view, &context, flags, startLine);
    SetModified(true);
    m_lastEditPos = TextPosition{startChar, startLine};
    if (withUndo) {
        const bool ownGroup = !m_groupOpen;
        if (ownGroup) {
            BeginUndoGroup(false);
        }
        AddUndoRecord(false, TextPosition{startChar, startLine}, TextPosition{0, -1}, removed,
                      action);
        if (ownGroup) {
            FlushUndoGroup(view);
        }
    }
    m_pendingBefore.clear();
    m_firstNewId = -1;
    return true;
}

bool CTextBuffer::RemoveLineRange(CBufferView* view, int startLine, int startChar, int endLine,
                                  int endChar, int action, bool withUndo) {
    // Whole rows go whatever startChar and endChar say; the two only reach the views' context, the
    // last edit position and the undo record.
    if (GetReadOnly()) {
        return false;
    }
    CheckLine(startLine);
    CheckLine(endLine);
    if (startLine > endLine) {
        throw std::invalid_argument("the line range starts after its end");
    }
    m_firstNewId = GetNextLineId();
    // The removed lines are this edit's own before-lines, so undoing it puts them back.
    m_pendingBefore.assign(m_lines.begin() + startLine, m_lines.begin() + endLine + 1);
    std::u16string removed;
    for (const TextLine& entry : m_pendingBefore) {
        entry.chars.AppendTo(removed);
    }
    RemoveLines(startLine, endLine - startLine + 1);
    // A buffer always has a line to put the caret on.
    if (GetLineCount() == 0) {
        // This row gets a new id, so AddUndoRecord keeps it as an after-line and Undo takes it out
        // again before the removed rows return.
        InsertLine(u"", -1);
    }
    CDeleteContext context(TextPosition{startChar, startLine}, TextPosition{endChar, endLine});
    UpdateViews(view, &context, kUpdateManyLines, startLine);
    SetModified(true);
    // Removing the last rows leaves startLine behind the end: with rows 3 and 4 of five gone,
    // three rows remain and the position goes to row 2.
    m_lastEditPos = TextPosition{startChar, std::min(startLine, GetLineCount() - 1)};
    if (withUndo) {
        const bool ownGroup = !m_groupOpen;
        if (ownGroup) {
            BeginUndoGroup(false);
        }
        // No line was changed in place: the entry's after-lines are only lines this edit
        // created.
        AddUndoRecord(false, TextPosition{startChar, -1}, TextPosition{0, -1}, removed, action);
        if (ownGroup) {
            FlushUndoGroup(view);
        }
    }
    m_pendingBefore.clear();
    m_firstNewId = -1;
    return true;
}

// ---- Undo -------------------------------------------------------------------------------

void CTextBuffer::PushUndoEntry(UndoEntry entry) {
    // A new edit after Undo: the undone entries could only be redone onto the text they
    // were recorded on, which this edit changes, so they go.
    if (m_undoPosition < static_cast<int>(m_undoEntries.size())) {
        m_undoEntries.erase(m_undoEntries.begin() + m_undoPosition, m_undoEntries.end());
        // The saved text was in the dropped part and can no longer be reached. Saved at position 5
        // and undone to 3, a new edit drops entries 3 and 4 and sets -1; a clean position of 3
        // would stay valid.
        if (m_cleanPosition > m_undoPosition) {
            m_cleanPosition = -1;
        }
    }
    // The limit counts entries, not groups. Dropping only part of a group would let Undo stop in
    // the middle of a user action.
    if (static_cast<int>(m_undoEntries.size()) >= m_undoLimit) {
        // The whole oldest group goes, however long it is.
        std::size_t secondGroup = 1;
        while (secondGroup < m_undoEntries.size() &&
               (m_undoEntries[secondGroup].flags & kUndoGroupStart) == 0) {
            ++secondGroup;
        }
        m_undoEntries.erase(m_undoEntries.begin(),
                            m_undoEntries.begin() + static_cast<std::ptrdiff_t>(secondGroup));
        if (m_cleanPosition >= 0) {
            // Positions move down with the dropped entries: with three gone, a clean position of 5
            // becomes 2 and one of 3 becomes 0, while 1 would give -2 and is held at -1, meaning
            // none.
            m_cleanPosition = std::max(m_cleanPosition - static_cast<int>(secondGroup), -1);
        }
        // Keeps pointing at the same entry of a side-state group being recorded, or at 0 when that
        // entry was itself dropped.
        m_sideEditFirst -= std::min(m_sideEditFirst, secondGroup);
        if (!m_undoEntries.empty()) {
            m_undoEntries.front().flags |= kUndoGroupStart;
        } else {
            // The only group was dropped, perhaps the one still being recorded, so the new entry
            // has to start a group.
            m_groupStartPending = true;
        }
    }
    // Only the first entry after BeginUndoGroup takes the flag. Entries without it belong to the
    // group before them, which is also how a merged group joins its predecessor.
    if (m_groupStartPending) {
        entry.flags |= kUndoGroupStart;
        m_groupStartPending = false;
    }
    m_undoEntries.push_back(std::move(entry));
    // Taken from the size after any dropping, so the position ends on top of the history however
    // many entries went.
    m_undoPosition = static_cast<int>(m_undoEntries.size());
}

void CTextBuffer::AddUndoRecord(bool insert, TextPosition start, TextPosition /*end*/,
                                std::u16string_view /*text*/, int action) {
    // The end position and the text are not stored: the copied lines alone are enough for Undo and
    // Redo. An override still receives them.
    UndoEntry entry;
    entry.flags = insert ? kUndoInsert : 0;
    entry.action = action;
    if (start.line >= 0 && start.line < GetLineCount()) {
        entry.linesAfter.push_back(GetLine(start.line));
    }
    if (m_firstNewId >= 0 && m_firstNewId < GetNextLineId()) {
        // One pass over the rows finds where the new ids stand, instead of a search per id.
        // Reading them back in rising id order gives the rows InsertText made from top to bottom,
        // and skips ids whose line is already gone.
        std::unordered_map<int, int> rowOfId;
        for (int row = 0; row < GetLineCount(); ++row) {
            const int id = GetLineId(row);
            if (id >= m_firstNewId) {
                rowOfId.emplace(id, row);
            }
        }
        for (int id = m_firstNewId; id < GetNextLineId(); ++id) {
            const auto found = rowOfId.find(id);
            if (found != rowOfId.end()) {
                entry.linesAfter.push_back(GetLine(found->second));
            }
        }
    }
    entry.linesBefore = std::move(m_pendingBefore);
    m_pendingBefore.clear();
    if (m_sideStateKeeper != nullptr) {
        // The keeper is told before the entry is moved into the history, while it can still write
        // its state into it.
        m_sideStateKeeper->OnEditRecorded(entry);
    }
    PushUndoEntry(std::move(entry));
}

void CTextBuffer::ReplaceRowsRecorded(int row, int count, const std::vector<TextLine>& lines,
                                      int action) {
    if (GetReadOnly()) {
        return;
    }
    // Opens no group itself: without a pending group start, the entry is undone together with the
    // group before it.
    UndoEntry entry;
    entry.action = action;
    entry.row = row;
    if (count > 0) {
        CheckLine(row);
        CheckLine(row + count - 1);
        entry.linesBefore.assign(m_lines.begin() + row, m_lines.begin() + row + count);
    }
    RemoveLines(row, count);
    RestoreLines(row, lines);
    // Copied back from the buffer, so the entry holds the rows as they now stand there. Undo
    // relies on their number to know how many rows to remove at row.
    entry.linesAfter.assign(m_lines.begin() + row,
                            m_lines.begin() + row + static_cast<std::ptrdiff_t>(lines.size()));
    SetModified(true);
    PushUndoEntry(std::move(entry));
}

void CTextBuffer::BeginSideStateEdit() {
    BeginUndoGroup(false);
    // The first entry recorded goes where the undo position is (undone entries go first).
    m_sideEditFirst = static_cast<std::size_t>(m_undoPosition);
}

void CTextBuffer::EndSideStateEdit(std::shared_ptr<const CUndoSideState> before,
                                   std::shared_ptr<const CUndoSideState> after, int action) {
    // The position has not passed the group's first index, so nothing was pushed since
    // BeginSideStateEdit.
    if (static_cast<std::size_t>(m_undoPosition) <= m_sideEditFirst) {
        // No edit of the lines: an entry of its own carries the state.
        UndoEntry entry;
        entry.action = action;
        PushUndoEntry(std::move(entry));
        // Read again because pushing may have dropped old entries and shifted the indexes.
        m_sideEditFirst = m_undoEntries.size() - 1;
    }
    m_undoEntries[m_sideEditFirst].stateBefore = std::move(before);
    m_undoEntries.back().stateAfter = std::move(after);
    FlushUndoGroup(nullptr);
    // Makes the next BeginUndoGroup start a new group even when it is asked to merge.
    m_lastGroupClosed = true;
}

void CTextBuffer::RemoveLinesWithIds(const std::vector<TextLine>& lines) {
    // Lines with a negative id are left out, as such an id does not identify a line. The ids are
    // sorted for the binary search, and only ids really found in the buffer are passed on as
    // removed.
    std::vector<int> ids;
    for (const TextLine& line : lines) {
        if (line.lineId >= 0) {
            ids.push_back(line.lineId);
        }
    }
    std::sort(ids.begin(), ids.end());
    std::vector<int> removed;
    std::erase_if(m_lines, [&](const TextLine& line) {
        if (std::binary_search(ids.begin(), ids.end(), line.lineId)) {
            removed.push_back(line.lineId);
            return true;
        }
        return false;
    });
    UncountRemovedIds(std::move(removed));
}

int CTextBuffer::FindFirstLine(const std::vector<TextLine>& lines) const {
    return lines.empty() ? 0 : FindLineOfId(lines.front().lineId);
}

void CTextBuffer::RestoreLines(int at, const std::vector<TextLine>& lines) {
    // Each row is first opened as a ghost line and then overwritten with the stored copy. Going
    // upwards by one row each time keeps the copies in their order.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int row = at + static_cast<int>(k);
        InsertGhostLines(row, 1);
        ReplaceLine(row, lines[k], true);
    }
}

bool CTextBuffer::Undo(CBufferView* view, TextPosition& position) {
    // Entries are undone from the latest down to the one that starts the group, since each fits
    // only the text it left behind. With group starts at entries 0 and 2 and the position at 4,
    // entries 3 and 2 are undone and the position becomes 2.
    int index = m_undoPosition;
    std::shared_ptr<const CUndoSideState> state;
    while (index > 0) {
        --index;
        const UndoEntry& entry = m_undoEntries[static_cast<std::size_t>(index)];
        int at = entry.row;
        if (at >= 0) {
            RemoveLines(at, static_cast<int>(entry.linesAfter.size()));
        } else {
            // The after-lines must go before the before-lines return: a row changed in place has
            // the same id in both lists and would otherwise stand there twice. Its place can still
            // be found because the id stays in the sequence.
            RemoveLinesWithIds(entry.linesAfter);
            at = FindFirstLine(entry.linesBefore);
        }
        RestoreLines(at, entry.linesBefore);
        const int count = static_cast<int>(entry.linesBefore.size());
        const int last = std::clamp(at + count - 1, 0, GetLineCount() - 1);
        position = TextPosition{GetLineLength(last), last};
        m_lastEditPos = position;
        if (view != nullptr) {
            UpdateViews(view, nullptr, count == 1 ? kUpdateOneLine : kUpdateManyLines, at);
        }
        // The state before the group is that before its earliest entry that holds one.
        if (entry.stateBefore != nullptr) {
            state = entry.stateBefore;
        }
        if ((entry.flags & kUndoGroupStart) != 0) {
            break;
        }
    }
    m_undoPosition = index;
    // No undo position is negative, so a clean position of -1 always leaves the buffer modified.
    // The new position must be stored first, because SetModified(false) copies it into the clean
    // position.
    SetModified(m_undoPosition != m_cleanPosition);
    if (state != nullptr && m_sideStateKeeper != nullptr) {
        m_sideStateKeeper->RestoreSideState(state);
    }
    return true;
}

bool CTextBuffer::Redo(CBufferView* view, TextPosition& position) {
    const int total = static_cast<int>(m_undoEntries.size());
    int index = m_undoPosition;
    std::shared_ptr<const CUndoSideState> state;
    while (index < total) {
        const UndoEntry& entry = m_undoEntries[static_cast<std::size_t>(index)];
        int at = entry.row;
        if (at >= 0) {
            RemoveLines(at, static_cast<int>(entry.linesBefore.size()));
        } else {
            RemoveLinesWithIds(entry.linesBefore);
            // An entry without after-lines (whole lines removed) leaves nothing to put back;
            // its position is where its lines stood.
            const std::vector<TextLine>& placed =
                entry.linesAfter.empty() ? entry.linesBefore : entry.linesAfter;
            at = FindFirstLine(placed);
        }
        RestoreLines(at, entry.linesAfter);
        const int count = static_cast<int>(entry.linesAfter.size());
        // Without after-lines the count is taken as 1, which gives the row where the removed lines
        // stood; the limit then covers a removal at the end of the buffer.
        const int last = std::clamp(at + std::max(count, 1) - 1, 0, GetLineCount() - 1);
        position = TextPosition{count > 0 ? GetLineLength(last) : 0, last};
        m_lastEditPos = position;
        if (view != nullptr) {
            UpdateViews(view, nullptr, count == 1 ? kUpdateOneLine : kUpdateManyLines, at);
        }
        // The state after the group is that after its latest entry that holds one.
        if (entry.stateAfter != nullptr) {
            state = entry.stateAfter;
        }
        ++index;
        // The index is already past the entry just redone, so this looks at the next one and stops
        // before a new group, whereas Undo stops after replaying the entry that carries the flag.
        if (index < total &&
            (m_undoEntries[static_cast<std::size_t>(index)].flags & kUndoGroupStart) != 0) {
            break;
        }
    }
    m_undoPosition = index;
    SetModified(m_undoPosition != m_cleanPosition);
    if (state != nullptr && m_sideStateKeeper != nullptr) {
        m_sideStateKeeper->RestoreSideState(state);
    }
    return true;
}

void CTextBuffer::BeginUndoGroup(bool merge) {
    m_groupOpen = true;
    // Merging needs an entry below the position and a last group that was not closed by
    // EndSideStateEdit; otherwise the next entry starts a group.
    m_groupStartPending = !(merge && m_undoPosition > 0 && !m_lastGroupClosed);
    m_lastGroupClosed = false;
}

void CTextBuffer::FlushUndoGroup(CBufferView* /*view*/) {
    m_groupOpen = false;
}

bool CTextBuffer::GetActionDescription(int /*action*/, std::string& text) const {
    text.clear();
    return false;
}

bool CTextBuffer::GetUndoDescription(std::string& text) const {
    text.clear();
    // Walks down to the group's first entry, whose action names the whole group. At position 0 the
    // index is -1 and there is nothing to describe.
    int index = m_undoPosition - 1;
    while (index > 0 &&
           (m_undoEntries[static_cast<std::size_t>(index)].flags & kUndoGroupStart) == 0) {
        --index;
    }
    if (index < 0) {
        return false;
    }
    return GetActionDescription(m_undoEntries[static_cast<std::size_t>(index)].action, text);
}

bool CTextBuffer::GetRedoDescription(std::string& text) const {
    text.clear();
    if (!CanRedo()) {
        return false;
    }
    return GetActionDescription(m_undoEntries[static_cast<std::size_t>(m_undoPosition)].action,
                                text);
}

void CTextBuffer::ClearUndo() {
    // The undo limit, the tab settings, the views and the side-state keeper stay as they are;
    // ResetUndoState also takes back the limit and the tab settings.
    m_undoEntries.clear();
    m_pendingBefore.clear();
    m_undoPosition = 0;
    m_cleanPosition = 0;
    m_groupOpen = false;
    m_groupStartPending = false;
    m_lastGroupClosed = false;
    m_sideEditFirst = 0;
    m_firstNewId = -1;
}

void CTextBuffer::ResetUndoState() {
    ClearUndo();
    m_undoLimit = kDefaultUndoLimit;
    m_insertTabs = true;
    m_tabSize = kDefaultTabSize;
    m_lastEditPos = TextPosition{-1, -1};
}

void CTextBuffer::SetModified(bool modified) {
    CDynamicTextBuffer::SetModified(modified);
    // Saved at position 5, undoing to 3 reports modified and redoing to 5 reports unmodified
    // again, as Undo and Redo compare their position with this one.
    if (!modified) {
        m_cleanPosition = m_undoPosition;
    }
}

void CTextBuffer::ForgetCleanPosition() {
    m_cleanPosition = -1;
    SetModified(true);
}

bool CTextBuffer::ApplyLineEndMode() {
    if (GetLineEndMode() == kLineEndUndecided || GetLineEndMode() == kLineEndKeep) {
        return false;  // every line keeps its own
    }
    const std::u16string_view lineEnd = GetLineEndString(GetLineEndMode());
    bool changed = false;
    for (int row = 0; row < GetLineCount(); ++row) {
        // A row without a line end, such as the last one, is not given any.
        if (GetLine(row).lineEndLength > 0) {
            // SetLineEnd stands first so that it runs for every such row; with changed in front,
            // the short circuit would skip all rows after the first change.
            changed = SetLineEnd(row, lineEnd) || changed;
        }
    }
    if (changed) {
        SetModified(true);
    }
    return changed;
}

void CTextBuffer::ResetBuffer() {
    ResetContent();
    m_lastEditPos = TextPosition{-1, -1};
    // The history has to go with the lines, since its entries find their places through the ids of
    // lines that are now freed.
    ClearUndo();
}

}  // namespace qst::difftool
