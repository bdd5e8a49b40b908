#pragma once

// CMergeTextView: the merged result of a two-way or three-way merge, below the side panes.
// It is the one view the user types in. It colours lines by their flags, follows the side
// views' scrolling without passing it on, and reports the merge state ("Merged: %d",
// "Conflicts: %d", "No Conflict", "Changed: %d"), the caret's real line and the file an
// accepted result replaces in the main window's status bar.

#include "difftool/app/rules/EditTextView.h"

namespace qst::difftool {

class CSeamwrightApp;

// Panes of the main window's status bar the merged view writes.
inline constexpr int kStatusPaneMessage = 0;
inline constexpr int kStatusPaneLine = 4;
inline constexpr int kStatusPaneState = 5;
inline constexpr int kStatusPaneMerged = 6;

inline constexpr char kTextMergedLine[] = "Line: %d/%d";
inline constexpr char kTextMergedGhostLine[] = "Line: %d-%d/%d";
inline constexpr char kTextMergedCount[] = "Merged: %d";
inline constexpr char kTextConflicts[] = "Conflicts: %d";
inline constexpr char kTextNoConflict[] = "No Conflict";
inline constexpr char kTextChanged[] = "Changed: %d";
inline constexpr char kTextWillReplace[] = "Merged -- (Will replace %s if you Accept Merged!)";
inline constexpr char kTextUntitled[] = "Untitled";

class CMergeTextView : public CEditTextView {
public:
    void SetApp(CSeamwrightApp* app) { m_app = app; }
    // The main window's status bar (null: nothing is written).
    void SetStatusBar(IStatusPanes* statusBar) { m_statusBar = statusBar; }
    int GetPaneNumber() const { return m_paneNumber; }
    void SetPaneNumber(int pane) { m_paneNumber = pane; }
    bool IsMergeFlag() const;

    CGhostTextBuffer* FindTextBuffer() override;
    LineColours GetLineColors(int line) const override;
    void UpdateStatusText() override;
    // Follows itself only.
    void UpdateSiblingScrollPos(bool) override {}
    void OnUpdateSibling(CTextView* source, bool horizontal) override;
    bool OnCommand(int id) override;
    CommandState QueryCommand(int id) const override;
    void OnLButtonDown(ViewPoint point, KeyModifiers modifiers) override;
    void OnLButtonDblClk(ViewPoint point) override { CTextView::OnLButtonDblClk(point); }

    // The row becomes the top line (merges only, when not all lines fit).
    void ScrollToRow(int row);
    // After a merge edit of the frame: the result counts as modified, the caret goes home.
    void RefreshAfterEdit();
    // The result is writable: ready and not read-only.
    bool IsWritable() const { return IsEditable(); }
    // What pane 0 says the result replaces.
    std::string ReplacedFileText() const;

private:
    CSeamwrightApp* m_app = nullptr;
    IStatusPanes* m_statusBar = nullptr;
    int m_paneNumber = 2;
};

}  // namespace qst::difftool
