/*
 * Turns keystrokes, commands and clipboard traffic into edits of the attached buffer and then puts
 * the caret where the edit ended. Input arrives through OnCommand or OnChar; a handler works out a
 * range from the selection or from the caret's neighbour, passes it to DeleteRange or InsertAt,
 * and uses FinishAt to collapse the selection. Steps that belong to one undo are enclosed in
 * BeginUndoGroup and FlushUndoGroup, so a path that opens a group must also flush it before it
 * returns. The shared m_typingRun flag tells OnChar whether the next character extends the
 * previous group, and handlers that can move the caret clear it.
 */
#include "difftool/app/rules/EditTextView.h"

#include <algorithm>

namespace qst::difftool {
namespace {

// Code points above U+FFFF become a surrogate pair, high half first. For U+1F600 the value is
// 0xF600: its upper bits give 0xD800 + 0x3D = 0xD83D and its low ten bits give 0xDC00 + 0x200 =
// 0xDE00. Everything else is one unit.
std::u16string Utf16Of(char32_t c) {
    std::u16string text;
    if (c >= 0x10000 && c <= 0x10FFFF) {
        const char32_t value = c - 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

// The text with every line end ("\r\n", a lone "\r" or "\n") replaced by lineBreak.
std::u16string WithLineBreaks(std::u16string_view text, std::u16string_view lineBreak) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            // A "\r\n" pair counts as one line end: the "\n" is skipped here, otherwise it would
            // produce a second break on the next turn of the loop.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            out.append(lineBreak);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Relies on the numeric order of the command ids: both tests are closed ranges. An editing command
// whose id fell inside one of them would go straight to the base class and never reach the switch
// in OnCommand.
bool IsCursorMove(int id) {
    return (id >= kCmdCharLeft && id <= kCmdExtLineDown) ||
           (id >= kCmdPageUp && id <= kCmdExtTextEnd);
}

}  // namespace

bool CEditTextView::IsEditable() const {
    // The order matters: the buffer pointer is followed only once IsBufferReady has said yes.
    return IsBufferReady() && !GetBuffer()->GetReadOnly();
}

// The editing mode and the inherited caret flag change together, before UpdateCaret, so the caret
// drawn matches what typing will do.
void CEditTextView::SetOverwriteMode(bool overwrite) {
    m_overwrite = overwrite;
    m_overtypeCaret = overwrite;
    UpdateCaret();
}

// The view returns to insert mode, and the next typed character opens an undo group of its own.
void CEditTextView::ResetView() {
    m_overwrite = false;
    m_overtypeCaret = false;
    m_typingRun = false;
    CTextView::ResetView();
}

void CEditTextView::FinishAt(TextPosition position) {
    // Callers may pass a position computed before the text changed, so it is limited to the
    // present text before anchor, caret and selection take it.
    position = LimitPosition(position);
    m_anchor = position;
    m_caret = position;
    SetSelection(position, position);
    SetCaretPosition(position);
    EnsureVisible(position);
}

bool CEditTextView::InsertAt(TextPosition at, std::u16string_view text, int action,
                             TextPosition& end) {
    // Callers such as OnChar ignore the result and pass end on to FinishAt, so it needs a usable
    // value even when there is no buffer.
    end = at;
    if (GetBuffer() == nullptr) {
        return false;
    }
    at = LimitPosition(at);
    return GetBuffer()->InsertText(this, at.line, at.character, text, end, action, true);
}

// Accepts the two ends in either order and limits both to the text. False means nothing was
// removed: no buffer, an empty range after limiting, or a refusal by the buffer.
bool CEditTextView::DeleteRange(TextPosition start, TextPosition end, int action) {
    if (GetBuffer() == nullptr) {
        return false;
    }
    if (PositionBefore(end, start)) {
        std::swap(start, end);
    }
    start = LimitPosition(start);
    end = LimitPosition(end);
    if (start == end) {
        return false;
    }
    return GetBuffer()->DeleteText(this, start.line, start.character, end.line, end.character,
                                   action, true);
}

// Only the Unix and Mac modes take their string from the buffer. Any other mode, and a view
// without a buffer, falls back to "\r\n".
std::u16string_view CEditTextView::TypedLineBreak() const {
    const int mode = GetBuffer() != nullptr ? GetBuffer()->GetNewLineEndMode() : kLineEndDos;
    return mode == kLineEndUnix || mode == kLineEndMac ? CDynamicTextBuffer::GetLineEndString(mode)
                                                       : u"\r\n";
}

// ---- Commands ----------------------------------------------------------------------------

CommandState CEditTextView::QueryCommand(int id) const {
    switch (id) {
        case kCmdDelete:
        case kCmdBackspace:
        case kCmdWordDelete:
        case kCmdWordBackspace:
        case kCmdIndent:
        case kCmdUnindent:
            return CommandState{true, false};
        case kCmdToggleOverwrite:
            // The second value carries the mode itself, so a menu can show whether overwriting is
            // on.
            return CommandState{true, m_overwrite};
        case kCmdCut:
            return CommandState{IsSelection(), false};
        case kCmdPaste:
            return CommandState{IsClipboardTextAvailable(), false};
        case kCmdUndo:
            return CommandState{GetBuffer() != nullptr && GetBuffer()->CanUndo(), false};
        case kCmdRedo:
            return CommandState{GetBuffer() != nullptr && GetBuffer()->CanRedo(), false};
        default:
            return CTextView::QueryCommand(id);
    }
}

bool CEditTextView::OnCommand(int id) {
    // Only typed characters continue a typing run.
    m_typingRun = false;
    // Caret moves are left to the base view; this class only needed to end the typing run first.
    if (IsCursorMove(id)) {
        return CTextView::OnCommand(id);
    }
    switch (id) {
        case kCmdDelete:
            Delete();
            return true;
        case kCmdBackspace:
            Backspace();
            return true;
        case kCmdWordDelete:
            WordDelete(false);
            return true;
        case kCmdWordBackspace:
            WordDelete(true);
            return true;
        case kCmdIndent:
            Indent();
            return true;
        case kCmdUnindent:
            Unindent();
            return true;
        case kCmdToggleOverwrite:
            SetOverwriteMode(!m_overwrite);
            return true;
        case kCmdCut:
            Cut();
            return true;
        case kCmdPaste:
            Paste();
            return true;
        case kCmdUndo:
            Undo();
            return true;
        case kCmdRedo:
            Redo();
            return true;
        default:
            return CTextView::OnCommand(id);
    }
}

// ---- Typing ------------------------------------------------------------------------------

void CEditTextView::OnChar(char32_t c) {
    // Characters are dropped while a mouse button is held, since a drag or selection may be under
    // way, and while the buffer is not ready. The second test also protects the buffer calls
    // below.
    if (m_leftButtonDown || m_rightButtonDown || !IsBufferReady()) {
        return;
    }
    CGhostTextBuffer* buffer = GetBuffer();
    const int last = GetLineCount() - 1;
    m_caret = LimitPosition(m_caret);
    if (c == U'\r' || c == U'\n') {
        // In overwrite mode Enter changes no text: it moves to the start of the next line. On the
        // last line there is nowhere to go, so it falls through and inserts a break as in insert
        // mode.
        if (m_overwrite && m_caret.line < last) {
            m_typingRun = false;
            FinishAt(TextPosition{0, m_caret.line + 1});
            return;
        }
        // The break joins the group of the characters typed just before it, but clearing the flag
        // afterwards makes the next character start a new one. Typing "ab", Enter, "c" thus gives
        // two groups: "ab" with the break, then "c".
        buffer->BeginUndoGroup(m_typingRun);
        m_typingRun = false;
        if (!IsEditable()) {
            // The group opened above has to be closed on this path too, although a read-only
            // buffer takes no break.
            buffer->FlushUndoGroup(this);
            return;
        }
        TextPosition at = m_caret;
        if (IsSelection()) {
            TextPosition end;
            // GetSelection sets at to the start of the selection, so the break goes in where the
            // removed text began, whichever end the caret was on.
            GetSelection(at, end);
            DeleteRange(at, end, kActionTyping);
        }
        TextPosition end;
        InsertAt(at, TypedLineBreak(), kActionTyping, end);
        FinishAt(end);
        buffer->FlushUndoGroup(this);
        return;
    }
    // Control characters, including tab (9), and DEL (127) are not text to insert; tabs are put in
    // by Indent.
    if (c < 32 || c == 127 || !IsEditable()) {
        return;
    }
    // The flag is passed on before it is set: the first character of a run passes false and opens
    // a group, later ones pass true and extend it.
    buffer->BeginUndoGroup(m_typingRun);
    m_typingRun = true;
    TextPosition at = m_caret;
    if (IsSelection()) {
        TextPosition end;
        GetSelection(at, end);
        DeleteRange(at, end, kActionTyping);
    } else if (m_overwrite && at.character < GetLineLength(at.line)) {
        // Overwriting removes the whole character after the caret, which can be more than one
        // UTF-16 unit, so NextCharIndex finds its end. At the end of a line nothing is removed and
        // the character is appended, which keeps the line break.
        const CWideChars line = GetLineChars(at.line);
        DeleteRange(at, TextPosition{NextCharIndex(line.View(), at.character), at.line},
                    kActionTyping);
    }
    TextPosition end;
    InsertAt(at, Utf16Of(c), kActionTyping, end);
    FinishAt(end);
    buffer->FlushUndoGroup(this);
}

// ---- Deleting ----------------------------------------------------------------------------

void CEditTextView::Delete() {
    if (!IsEditable()) {
        return;
    }
    TextPosition start;
    TextPosition end;
    if (IsSelection()) {
        GetSelection(start, end);
    } else {
        // Without a selection the range is the next character or, at the end of a line, the line
        // break, which joins the next line to this one. At the end of the text there is nothing to
        // delete.
        start = LimitPosition(m_caret);
        const int length = GetLineLength(start.line);
        if (start.character < length) {
            const CWideChars line = GetLineChars(start.line);
            end = TextPosition{NextCharIndex(line.View(), start.character), start.line};
        } else if (start.line < GetLineCount() - 1) {
            end = TextPosition{0, start.line + 1};
        } else {
            return;
        }
    }
    // The caret moves to the start first, a position that still exists after the deletion, and the
    // selection no longer covers text that is about to go. start and end are local copies, so the
    // range survives this.
    FinishAt(start);
    DeleteRange(start, end, kActionDelete);
}

void CEditTextView::Backspace() {
    // A selection is removed the same way by either key, so Delete handles it, including the test
    // for an editable buffer.
    if (IsSelection()) {
        Delete();
        return;
    }
    if (!IsEditable()) {
        return;
    }
    const TextPosition caret = LimitPosition(m_caret);
    TextPosition start;
    if (caret.character > 0) {
        const CWideChars line = GetLineChars(caret.line);
        start = TextPosition{PrevCharIndex(line.View(), caret.character), caret.line};
    } else if (caret.line > 0) {
        // At the start of a line the range runs from the end of the previous line to the caret and
        // so holds just the line break; deleting it joins the two lines.
        start = TextPosition{GetLineLength(caret.line - 1), caret.line - 1};
    } else {
        return;
    }
    FinishAt(start);
    DeleteRange(start, caret, kActionBackspace);
}

// Without a selection, the base view's extending word command selects from the caret to the word
// boundary, so deleting stops where the caret would by word movement. An existing selection is
// deleted as it stands, whatever the direction.
void CEditTextView::WordDelete(bool backwards) {
    if (!IsSelection()) {
        m_anchor = m_caret;
        CTextView::OnCommand(backwards ? kCmdExtWordLeft : kCmdExtWordRight);
    }
    // At the very start or end of the text the extending command finds nothing to select, and the
    // text stays unchanged.
    if (!IsSelection() || GetBuffer() == nullptr) {
        return;
    }
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    GetBuffer()->BeginUndoGroup(false);
    const bool deleted = DeleteRange(start, end, kActionDelete);
    // When the buffer refuses the deletion the selection is left standing, but the group is still
    // flushed below.
    if (deleted) {
        FinishAt(start);
    }
    GetBuffer()->FlushUndoGroup(this);
}

// ---- Indenting ---------------------------------------------------------------------------

bool CEditTextView::SelectWholeLines(int& first, int& last) {
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    if (!IsSelection() || start.line == end.line) {
        return false;
    }
    const int lastLine = GetLineCount() - 1;
    first = start.line;
    last = end.character == 0 ? end.line - 1 : end.line;
    const TextPosition from{0, first};
    // The widened selection ends at the start of the line after the block. The last line of the
    // text has none after it, so there it ends at the line's own end.
    const TextPosition to = last >= lastLine ? TextPosition{GetLineLength(lastLine), lastLine}
                                             : TextPosition{0, last + 1};
    m_anchor = from;
    m_caret = to;
    SetSelection(from, to);
    SetCaretPosition(to);
    return true;
}

// Works in three ways: a selection across lines gets a tab before each line, overwrite mode
// without a selection only moves the caret to the next tab stop, and otherwise a tab is typed at
// the caret, replacing a selection within the line.
void CEditTextView::Indent() {
    if (!IsEditable()) {
        return;
    }
    CGhostTextBuffer* buffer = GetBuffer();
    int first = 0;
    int last = 0;
    if (SelectWholeLines(first, last)) {
        buffer->BeginUndoGroup(false);
        for (int line = first; line <= last; ++line) {
            TextPosition end;
            InsertAt(TextPosition{0, line}, u"\t", kActionIndent, end);
        }
        // This path does not go through FinishAt, and the lines have grown wider, so the scroll
        // range is brought up to date here.
        RecalcHorzScrollBar();
        buffer->FlushUndoGroup(this);
        return;
    }
    const TextPosition caret = LimitPosition(m_caret);
    const int length = GetLineLength(caret.line);
    if (m_overwrite && caret.character < length && !IsSelection()) {
        const int tabSize = std::max(GetTabSize(), 1);
        // Columns left to the next stop: with tabs of 4 and the caret at column 6, 4 - 6 % 4 = 2.
        // At column 8 it is a full 4, so the caret always advances.
        const int steps = tabSize - CalculateActualOffset(caret) % tabSize;
        const CWideChars lineChars = GetLineChars(caret.line);
        const std::u16string_view line = lineChars.View();
        int i = caret.character;
        for (int k = 0; k < steps && i < length; ++k) {
            const char16_t c = line[static_cast<std::size_t>(i)];
            i = NextCharIndex(line.substr(0, static_cast<std::size_t>(length)), i);
            // A tab already reaches the next stop by itself, so the walk ends once it has been
            // passed.
            if (c == u'\t') {
                break;
            }
        }
        FinishAt(TextPosition{i, caret.line});
        return;
    }
    buffer->BeginUndoGroup(false);
    TextPosition at = caret;
    if (IsSelection()) {
        TextPosition end;
        GetSelection(at, end);
        DeleteRange(at, end, kActionTyping);
    }
    TextPosition end;
    InsertAt(at, u"\t", kActionTyping, end);
    FinishAt(end);
    buffer->FlushUndoGroup(this);
}

void CEditTextView::Unindent() {
    if (!IsEditable()) {
        return;
    }
    CGhostTextBuffer* buffer = GetBuffer();
    // At least 1, because the size is used as a divisor below.
    const int tabSize = std::max(GetTabSize(), 1);
    int first = 0;
    int last = 0;
    if (SelectWholeLines(first, last)) {
        buffer->BeginUndoGroup(false);
        for (int line = first; line <= last; ++line) {
            const CWideChars lineChars = GetLineChars(line);
            const std::u16string_view text = lineChars.View();
            const int length = GetLineLength(line);
            // Counts the leading characters that make up one indent level. With tabs of 4, two
            // spaces and a tab give 3 characters to remove, while four spaces fill the level and a
            // tab after them stays.
            int count = 0;
            while (count < tabSize && count < length &&
                   text[static_cast<std::size_t>(count)] == u' ') {
                ++count;
            }
            // A tab that completes the indent goes with the spaces before it.
            if (count < tabSize && count < length &&
                text[static_cast<std::size_t>(count)] == u'\t') {
                ++count;
            }
            if (count > 0) {
                DeleteRange(TextPosition{0, line}, TextPosition{count, line}, kActionIndent);
            }
        }
        RecalcHorzScrollBar();
        buffer->FlushUndoGroup(this);
        return;
    }
    // Without a selection across lines no text is removed: the caret only steps back to the
    // previous tab stop.
    const TextPosition caret = LimitPosition(m_caret);
    const int column = CalculateActualOffset(caret);
    if (column == 0) {
        return;
    }
    // On a stop it goes back a whole tab, otherwise to the stop before it. With tabs of 4, column
    // 8 leads to 4 and column 6 also to 4.
    const int stop = column % tabSize == 0 ? column - tabSize : column - column % tabSize;
    const CWideChars text = GetLineText(caret.line);
    // The stop is a screen column, and tabs take up several of those, so it has to be turned back
    // into a character index.
    FinishAt(TextPosition{CharIndexAtColumn(text.View(), stop, tabSize), caret.line});
}

// ---- Clipboard, undo, drag ---------------------------------------------------------------

void CEditTextView::Cut() {
    if (!IsEditable() || !IsSelection()) {
        return;
    }
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    // The text must be copied while it is still in the buffer, before the deletion below.
    PutToClipboard(GetText(start, end));
    FinishAt(start);
    DeleteRange(start, end, kActionCut);
}

void CEditTextView::Paste() {
    if (!IsEditable()) {
        return;
    }
    std::optional<std::u16string> text = GetFromClipboard();
    if (!text) {
        return;
    }
    if (GetBuffer()->GetLineEndMode() == kLineEndKeep) {
        // Its lines are saved with the line ends they hold: pasted lines are ended as typed
        // ones, whatever the clipboard's text used.
        *text = WithLineBreaks(*text, TypedLineBreak());
    }
    CGhostTextBuffer* buffer = GetBuffer();
    // Removing the selection and inserting the text share one group, so a single undo brings the
    // replaced text back.
    buffer->BeginUndoGroup(false);
    TextPosition at = LimitPosition(m_caret);
    if (IsSelection()) {
        TextPosition selEnd;
        GetSelection(at, selEnd);
        DeleteRange(at, selEnd, kActionPaste);
    }
    TextPosition end;
    InsertAt(at, *text, kActionPaste, end);
    FinishAt(end);
    buffer->FlushUndoGroup(this);
}

void CEditTextView::Undo() {
    CGhostTextBuffer* buffer = GetBuffer();
    if (buffer == nullptr || !buffer->CanUndo()) {
        return;
    }
    TextPosition position;
    // The buffer reports where the undone edit took place; the caret moves there only if the undo
    // succeeded.
    if (buffer->Undo(this, position)) {
        FinishAt(position);
    }
}

void CEditTextView::Redo() {
    CGhostTextBuffer* buffer = GetBuffer();
    if (buffer == nullptr || !buffer->CanRedo()) {
        return;
    }
    TextPosition position;
    if (buffer->Redo(this, position)) {
        FinishAt(position);
    }
}

void CEditTextView::OnDragSourceDone(int effect) {
    // Only a move takes the dragged text out of this view; after a copy it stays. The range is the
    // one stored for the drag, not the present selection.
    if (m_dragging && effect == kDropEffectMove) {
        DeleteRange(m_dragStart, m_dragEnd, kActionDragMove);
    }
}

void CEditTextView::OnLButtonDown(ViewPoint point, KeyModifiers modifiers) {
    // A click can put the caret elsewhere, and characters typed there must not share an undo group
    // with the earlier ones.
    m_typingRun = false;
    CTextView::OnLButtonDown(point, modifiers);
}

void CEditTextView::OnRButtonDown(ViewPoint point) {
    m_typingRun = false;
    CTextView::OnRButtonDown(point);
}

void CEditTextView::OnKillFocus() {
    // Typing resumed after the focus returns is undone separately from what was typed before.
    m_typingRun = false;
    CTextView::OnKillFocus();
}

}  // namespace qst::difftool
