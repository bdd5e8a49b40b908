#pragma once

// CDiffTextView: one side of a comparison (the first or second file, their file or your
// file) in a column of the comparison window, with placeholder lines that keep the columns
// aligned. It colours rows by their difference flags, marks the blocks that can be merged
// with a raised frame (sunken once this side is in the result), turns clicks and its context
// menu into merge requests to the comparison window, keeps the other panes, the merged view
// and the location strip scrolled with it, and reports the caret's real line number and the
// side's counts in its pane of the window's status bar. Its buffer is read-only: typed text
// is swallowed.
//
// IComparisonFrame is what the view needs of the comparison window (the frame carries out the
// merge edits); PaneStatus writes one side's status pane.

#include <string>

#include "difftool/app/rules/EditTextView.h"
#include "difftool/engine/DiffTextBuffer.h"

namespace qst::difftool {

class CSeamwrightApp;
class CDiffTextView;
class CMergeTextView;
class CLocationView;
struct DiffBlock;

// Sides of "resolve all".
inline constexpr int kResolveWithLeft = 0;
inline constexpr int kResolveWithRight = 1;

// The comparison window, as the side views ask it for merge edits.
class IComparisonFrame {
public:
    virtual ~IComparisonFrame() = default;
    // Take this side's lines of the block out of the result, or into it, or both sides.
    virtual void OnRemoveChange(int block, CDiffTextView& sender) = 0;
    virtual void OnApplyChange(int block, CDiffTextView& sender) = 0;
    virtual void OnApplyBothChanges(int block, CDiffTextView& sender) = 0;
    // Every two-sided change in favour of one side (kResolveWithLeft, kResolveWithRight).
    virtual void OnResolveAll(int side) = 0;
    // The user clicked a row: the block before or at it (-1: none), and whether the row is
    // inside it.
    virtual void OnSelectBlock(int block, bool inside) = 0;
    virtual CDiffTextView* GetLeftView() = 0;
    virtual CDiffTextView* GetRightView() = 0;
    virtual CMergeTextView* GetMergedView() = 0;
    virtual CLocationView* GetLocationView() = 0;
};

inline constexpr char kTextPaneStatusThreeWay[] = "Line: %s/%d ";
inline constexpr char kTextPaneStatus[] = "Line: %s/%d    Deleted: %d   Inserted: %d";

// One side pane's status: shown only when something in it changed.
class PaneStatus {
public:
    PaneStatus(IStatusPanes* statusBar, int pane) : m_statusBar(statusBar), m_pane(pane) {}
    void Update(const std::string& lineText, int lineCount, int deleted, int inserted,
                bool threeWay);
    const std::string& LineText() const { return m_lineText; }

private:
    IStatusPanes* m_statusBar;
    int m_pane;
    bool m_shown = false;
    std::string m_lineText;
    int m_lineCount = 0;
    int m_deleted = 0;
    int m_inserted = 0;
};

// How a painted row of a two-sided block is framed: a light line on the left, a line along
// the block's first row's top and one along its last row's bottom. Raised (light first) while
// this side can be applied; sunken once its lines are in the result.
struct BlockFrame {
    bool draw = false;
    bool raised = true;
    bool firstRow = false;
    bool lastRow = false;
    bool operator==(const BlockFrame&) const = default;
};

// Side view colours.
inline constexpr ViewColour kDiffAddedText = ViewColour::Rgb(0, 128, 0);
inline constexpr ViewColour kDiffRemovedText = ViewColour::Rgb(255, 0, 0);
inline constexpr ViewColour kDiffConflictText = ViewColour::Rgb(0, 0, 255);
inline constexpr ViewColour kDiffChangedText = ViewColour::Rgb(0, 0, 255);
inline constexpr ViewColour kDiffPlainBackground = ViewColour::Rgb(255, 255, 255);
inline constexpr ViewColour kDiffBackground = ViewColour::Rgb(214, 211, 206);
inline constexpr ViewColour kDiffText = ViewColour::Rgb(0, 0, 0);
inline constexpr ViewColour kDiffTakenBackground = ViewColour::Rgb(192, 192, 192);

inline constexpr int kMergeMarginWidth = 2;

class CDiffTextView : public CEditTextView {
public:
    // The application holds the buffers and blocks; the frame takes the merge requests.
    void SetContext(CSeamwrightApp* app, IComparisonFrame* frame);
    CSeamwrightApp* App() const { return m_app; }
    IComparisonFrame* Frame() const { return m_frame; }
    void SetPaneNumber(int pane) { m_paneNumber = pane; }
    int GetPaneNumber() const { return m_paneNumber; }
    void SetPaneStatus(PaneStatus* status) { m_paneStatus = status; }
    bool IsLeftSide() const { return m_leftSide; }
    int GetCurrentBlock() const { return m_currentBlock; }
    // The three-way bit or the merge flag of the application.
    bool IsMergeMode() const;
    bool IsMergeFlag() const;

    CGhostTextBuffer* FindTextBuffer() override;
    void ResetView() override;
    int GetMarginWidth() const override;
    ViewColour GetColor(int index) const override;
    LineColours GetLineColors(int line) const override;
    void UpdateStatusText() override;
    void UpdateSiblingScrollPos(bool horizontal) override;
    void OnUpdateSibling(CTextView* source, bool horizontal) override;
    void OnVScroll(ScrollCode code, int thumbPosition) override;
    bool OnCommand(int id) override;
    CommandState QueryCommand(int id) const override;
    void OnChar(char32_t) override {}
    void OnLButtonDown(ViewPoint point, KeyModifiers modifiers) override;
    void OnLButtonDblClk(ViewPoint point) override;
    void OnRButtonDown(ViewPoint point) override;
    // The menu at the point of a click; from the keyboard (no point) at KeyboardMenuPoint.
    void OnContextMenu(std::optional<ViewPoint> point) override;
    CursorShape CursorAt(ViewPoint point) const override;
    // Where the menu opened from the keyboard stands: just below the caret's row, at the
    // caret, within the pane (the caret is scrolled into view first).
    ViewPoint KeyboardMenuPoint();

    // The first block whose rows on this side contain the row (-1: the caret's row); it
    // becomes the current block.
    bool FindBlockAtRow(int row);
    // The block before or at the row by the left rows (inside: the row lies in it); -1 when
    // there are no blocks.
    int FindBlockIndexForRow(int row, bool& inside) const;
    // Scrolls both side views so the row stands near the middle, carets on it.
    void GoToRow(int row);
    // The frame of a painted row, in merge modes.
    BlockFrame DescribeBlockFrame(int row) const;
    // The current block's lines of this side are in the result.
    bool IsSideTaken(const DiffBlock& block) const;
    // The block at the row is a two-sided change (without changing the current block).
    bool IsTwoSidedAtRow(int row) const;

private:
    int BlockAtRow(int row) const;
    void FollowWithMergedView();
    void FollowWithLocationStrip(int row);

    CSeamwrightApp* m_app = nullptr;
    IComparisonFrame* m_frame = nullptr;
    int m_paneNumber = kPaneYours;
    bool m_leftSide = false;
    PaneStatus* m_paneStatus = nullptr;
    int m_currentBlock = -1;
};

}  // namespace qst::difftool
