/*
 * The view reads the merged buffer's line flags and counts to choose colours and to fill the
 * status bar, and it guards the editing commands behind the writable check. Cut, paste, undo and
 * redo pass through OnCommand, which ends the current typing run and then edits or delegates to
 * the base view. Scrolling comes in from the sibling views through OnUpdateSibling and is limited
 * to this view's own rows. The application pointer supplies the buffer, the merge mode and the
 * paths, and the code copes with its absence.
 */
#include "difftool/app/rules/MergeTextView.h"

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/rules/DiffTextView.h"

namespace qst::difftool {

bool CMergeTextView::IsMergeFlag() const {
    return m_app != nullptr && m_app->IsTwoWayMerge();
}

// Only the merged pane with an application set has a buffer here; any other combination gives
// null.
CGhostTextBuffer* CMergeTextView::FindTextBuffer() {
    if (m_app != nullptr && m_paneNumber == kPaneMerged) {
        return &m_app->Buffer(kPaneMerged);
    }
    return nullptr;
}

// The first matching flag wins, in the order added, deleted, ghost, changed, two-sided. A line
// that is both ghost and changed therefore looks like a ghost line. Flags outside this list give
// plain text on the plain background.
LineColours CMergeTextView::GetLineColors(int line) const {
    const int flags = GetLineFlags(line);
    if (flags == 0) {
        return CTextView::GetLineColors(line);
    }
    LineColours colours;
    colours.carry = true;
    colours.text = kDiffText;
    colours.background = kDiffPlainBackground;
    if ((flags & kLineFlagAdded) != 0) {
        colours.text = kDiffAddedText;
    } else if ((flags & kLineFlagDeleted) != 0) {
        colours.text = kDiffRemovedText;
    } else if ((flags & kLineFlagGhost) != 0) {
        colours.text = kDiffText;
    } else if ((flags & kLineFlagChanged) != 0) {
        colours.text = kDiffChangedText;
        colours.background = kDiffBackground;
    } else if ((flags & kLineFlagTwoSided) != 0) {
        colours.text = kDiffConflictText;
        colours.background = kDiffBackground;
    }
    return colours;
}

void CMergeTextView::UpdateStatusText() {
    if (m_statusBar == nullptr) {
        return;
    }
    if (!IsBufferReady()) {
        // The panes are emptied so that they don't keep showing numbers of a result that is no
        // longer there.
        m_statusBar->SetPaneText(kStatusPaneState, "");
        m_statusBar->SetPaneText(kStatusPaneLine, "");
        m_statusBar->SetPaneText(kStatusPaneMerged, "");
        return;
    }
    const CGhostTextBuffer* buffer = GetBuffer();
    const int count = buffer->GetLineCount();
    // The caret may lie beyond the last row after lines were removed, so it is brought back into
    // range; an empty buffer gives row 0.
    const int row = std::clamp(m_caret.line, 0, std::max(count - 1, 0));
    const int real = GetRealLineNumber(row);
    // A ghost row has no number of its own and shows the two numbers around it. With real 7 and
    // count 40 it reads "Line: 7-8/40", while an ordinary row reads "Line: 8/40".
    if ((buffer->GetLineFlags(row) & kLineFlagGhost) != 0) {
        m_statusBar->SetPaneText(
            kStatusPaneLine,
            FormatText(kTextMergedGhostLine,
                       {std::to_string(real), std::to_string(real + 1), std::to_string(count)}));
    } else {
        m_statusBar->SetPaneText(
            kStatusPaneLine,
            FormatText(kTextMergedLine, {std::to_string(real + 1), std::to_string(count)}));
    }
    m_statusBar->SetPaneText(
        kStatusPaneMerged, FormatText(kTextMergedCount, {std::to_string(buffer->Counts().merged)}));
    const bool threeWay = m_app != nullptr && (m_app->ModeBits() & kModeThreeWayMerge) != 0;
    // Only a three-way merge reports conflicts; otherwise the same pane shows the number of
    // changes.
    if (threeWay) {
        const int conflicts = buffer->Counts().conflict;
        m_statusBar->SetPaneText(kStatusPaneState,
                                 conflicts != 0
                                     ? FormatText(kTextConflicts, {std::to_string(conflicts)})
                                     : std::string(kTextNoConflict));
    } else {
        m_statusBar->SetPaneText(
            kStatusPaneState, FormatText(kTextChanged, {std::to_string(buffer->Counts().changed)}));
    }
}

void CMergeTextView::OnUpdateSibling(CTextView* source, bool horizontal) {
    if (source == this) {
        return;
    }
    if (horizontal) {
        ScrollToChar(source->GetOffsetChar(), true, true);
    } else {
        // The source may have more rows than this view: a top line of 120 becomes 79 when there
        // are 80 lines here, and 0 when there are none.
        ScrollToLine(std::clamp(source->GetTopLine(), 0, std::max(GetLineCount() - 1, 0)), true,
                     true);
    }
    UpdateCaret();
}

CommandState CMergeTextView::QueryCommand(int id) const {
    switch (id) {
        case kCmdCut:
        case kCmdPaste:
            // Cut and paste answer with a default state while the result can't be written; other
            // commands are left to the base view.
            if (!IsWritable()) {
                return CommandState{};
            }
            return CEditTextView::QueryCommand(id);
        default:
            return CEditTextView::QueryCommand(id);
    }
}

bool CMergeTextView::OnCommand(int id) {
    switch (id) {
        case kCmdCut: {
            m_typingRun = false;
            // The command is reported as handled although nothing is cut, so it goes no further.
            if (!IsWritable() || !IsSelection()) {
                return true;
            }
            TextPosition start;
            TextPosition end;
            GetSelection(start, end);
            // The text has to be read before DeleteRange removes it. Without a text to copy the
            // clipboard keeps its content, but the range is still deleted.
            if (const std::optional<std::u16string> text = SelectionTextForCopy()) {
                PutToClipboard(*text);
            }
            FinishAt(start);
            DeleteRange(start, end, kActionCut);
            GetBuffer()->SetModified(true);
            return true;
        }
        case kCmdPaste:
            m_typingRun = false;
            if (IsWritable()) {
                Paste();
                GetBuffer()->SetModified(true);
            }
            return true;
        case kCmdUndo:
        case kCmdRedo:
            m_typingRun = false;
            // Undo and redo change the text too, so they are dropped while the result is not
            // writable.
            if (IsWritable()) {
                CEditTextView::OnCommand(id);
            }
            return true;
        default:
            return CEditTextView::OnCommand(id);
    }
}

std::string CMergeTextView::ReplacedFileText() const {
    std::string replaced = kTextUntitled;
    if (m_app != nullptr) {
        const std::vector<std::string>& paths = m_app->Paths();
        const bool threeWay = (m_app->ModeBits() & kModeThreeWayMerge) != 0;
        // The result's path is the last one, third of three in a two-way merge and fourth of four
        // in a three-way one. Three paths in three-way mode name no result, so the text stays
        // "Untitled".
        if (paths.size() == 3 && !threeWay) {
            replaced = paths[2];
        } else if (paths.size() == 4 && threeWay) {
            replaced = paths[3];
        }
    }
    return FormatText(kTextWillReplace, {replaced});
}

void CMergeTextView::OnLButtonDown(ViewPoint point, KeyModifiers modifiers) {
    // The base view handles the click first, and the message is written after it.
    CEditTextView::OnLButtonDown(point, modifiers);
    if (m_statusBar != nullptr && IsBufferReady()) {
        m_statusBar->SetPaneText(kStatusPaneMessage, ReplacedFileText());
    }
}

void CMergeTextView::ScrollToRow(int row) {
    // When all lines fit on the screen there is nothing to scroll, and the status text is left as
    // it is.
    if (!IsMergeFlag() || GetLineCount() <= GetScreenLines()) {
        return;
    }
    ScrollToLine(std::clamp(row, 0, GetLineCount() - 1), true, true);
    UpdateStatusText();
}

void CMergeTextView::RefreshAfterEdit() {
    if (GetBuffer() != nullptr) {
        GetBuffer()->SetModified(true);
    }
    // Anchor, selection and caret are all reset together, because the edit may have removed the
    // rows they pointed at. A missing buffer is tolerated, but m_host must be set.
    const TextPosition home{};
    m_anchor = home;
    SetSelection(home, home);
    SetCaretPosition(home);
    m_host->InvalidateAll();
    UpdateStatusText();
}

}  // namespace qst::difftool
