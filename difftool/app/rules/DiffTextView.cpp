/*
 * Drives one side pane of a comparison: it colours rows by their difference flags, reports the
 * caret's place, keeps scrolling in step with the other panes and turns clicks and commands on a
 * block into requests to the frame. BlockAtRow leads from a row to a block of the application's
 * list, and the block frame, the cursor, the commands and the mouse handlers build on it. The pane
 * does not change the result itself: it hands the frame a block index and reads the block's counts
 * to learn whether its side is taken. SetContext supplies the application and the frame; without
 * them the merge behaviour falls away.
 */
#include "difftool/app/rules/DiffTextView.h"

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/rules/LocationView.h"
#include "difftool/app/rules/MergeTextView.h"
#include "difftool/app/rules/PaneGroup.h"

namespace qst::difftool {

// Remembers the last values and leaves the pane alone when they come again, so callers may report
// after every caret move. m_shown lets the first report through even if it equals the initial
// values.
void PaneStatus::Update(const std::string& lineText, int lineCount, int deleted, int inserted,
                        bool threeWay) {
    if (m_shown && lineText == m_lineText && lineCount == m_lineCount && deleted == m_deleted &&
        inserted == m_inserted) {
        return;
    }
    m_shown = true;
    m_lineText = lineText;
    m_lineCount = lineCount;
    m_deleted = deleted;
    m_inserted = inserted;
    if (m_statusBar == nullptr) {
        return;
    }
    m_statusBar->SetPaneText(
        m_pane,
        threeWay
            ? FormatText(kTextPaneStatusThreeWay, {lineText, std::to_string(lineCount)})
            : FormatText(kTextPaneStatus, {lineText, std::to_string(lineCount),
                                           std::to_string(deleted), std::to_string(inserted)}));
}

// Both pointers are borrowed and may be null, which is why the methods below test them before use.
void CDiffTextView::SetContext(CSeamwrightApp* app, IComparisonFrame* frame) {
    m_app = app;
    m_frame = frame;
}

// True for both kinds of merge, whereas IsMergeFlag is true for the two-way kind alone. Toggling
// blocks by click depends on this one, the context menu and the merged view's following on the
// other.
bool CDiffTextView::IsMergeMode() const {
    return m_app != nullptr &&
           ((m_app->ModeBits() & kModeThreeWayMerge) != 0 || m_app->IsTwoWayMerge());
}

bool CDiffTextView::IsMergeFlag() const {
    return m_app != nullptr && m_app->IsTwoWayMerge();
}

// For the three known pane numbers the application's buffer is given directly, whether or not this
// view is attached to it yet. Another pane number, or no application, falls back to the attached
// buffer.
CGhostTextBuffer* CDiffTextView::FindTextBuffer() {
    if (m_app != nullptr &&
        (m_paneNumber == kPaneYours || m_paneNumber == kPaneTheirs || m_paneNumber == kPaneBase)) {
        return &m_app->Buffer(m_paneNumber);
    }
    return GetBuffer();
}

// m_currentBlock is an index into the application's block list, so it must be forgotten before the
// view is used with another comparison.
void CDiffTextView::ResetView() {
    m_leftSide = false;
    m_currentBlock = -1;
    CEditTextView::ResetView();
}

int CDiffTextView::GetMarginWidth() const {
    if (IsMergeMode() && !GetSelectionMargin()) {
        return kMergeMarginWidth;
    }
    return CTextView::GetMarginWidth();
}

ViewColour CDiffTextView::GetColor(int index) const {
    if (index == kColourWhitespace || index == kColourBackground) {
        return IsMergeMode() ? kDiffBackground : ViewColour::System(ViewColour::Kind::window);
    }
    return CTextView::GetColor(index);
}

// Rows without flags keep the base colours. For the rest, the first match in the chain decides the
// text colour, so a row that is both added and two-sided shows as added; being taken into the
// result changes the background, not the text colour.
LineColours CDiffTextView::GetLineColors(int line) const {
    const int flags = GetLineFlags(line);
    if (flags == 0) {
        return CTextView::GetLineColors(line);
    }
    LineColours colours;
    colours.carry = true;
    colours.text = kDiffText;
    colours.background =
        (flags & kLineFlagTakenIntoResult) != 0 ? kDiffTakenBackground : kDiffBackground;
    if ((flags & kLineFlagAdded) != 0) {
        colours.text = kDiffAddedText;
    } else if ((flags & kLineFlagGhost) != 0) {
        colours.text = kDiffBackground;
    } else if ((flags & kLineFlagDeleted) != 0) {
        colours.text = kDiffRemovedText;
    } else if ((flags & kLineFlagChanged) != 0) {
        colours.text = kDiffChangedText;
    } else if ((flags & kLineFlagTwoSided) != 0) {
        colours.text = kDiffConflictText;
    }
    return colours;
}

void CDiffTextView::UpdateStatusText() {
    if (m_paneStatus == nullptr) {
        return;
    }
    const bool threeWay = m_app != nullptr && (m_app->ModeBits() & kModeThreeWayMerge) != 0;
    if (!IsBufferReady()) {
        m_paneStatus->Update("0", 0, 0, 0, threeWay);
        return;
    }
    const CGhostTextBuffer* buffer = GetBuffer();
    // The inner max keeps the upper bound at 0 for a buffer without rows, since std::clamp needs
    // its bounds in order.
    const int row = std::clamp(m_caret.line, 0, std::max(buffer->GetLineCount() - 1, 0));
    const int real = GetRealLineNumber(row);
    // A ghost row has no line number of its own and is shown as lying between two. With real at 4,
    // a ghost row reads "4-5" and an ordinary row "5".
    const std::string text = (buffer->GetLineFlags(row) & kLineFlagGhost) != 0
                                 ? std::to_string(real) + "-" + std::to_string(real + 1)
                                 : std::to_string(real + 1);
    m_paneStatus->Update(text, buffer->GetLineCount(), buffer->Counts().deleted,
                         buffer->Counts().added, threeWay);
}

void CDiffTextView::FollowWithMergedView() {
    if (!IsMergeFlag() || m_frame == nullptr) {
        return;
    }
    CMergeTextView* merged = m_frame->GetMergedView();
    if (merged != nullptr && merged->IsBufferReady() && merged->GetBuffer()->GetLineCount() > 0) {
        merged->ScrollToRow(m_topLine);
    }
}

void CDiffTextView::FollowWithLocationStrip(int row) {
    if (m_frame == nullptr) {
        return;
    }
    if (CLocationView* location = m_frame->GetLocationView()) {
        location->SetMarkerRow(row);
    }
}

void CDiffTextView::UpdateSiblingScrollPos(bool horizontal) {
    if (m_panes == nullptr) {
        return;
    }
    // The shortest pane limits how far down the group may be scrolled. With panes of 100 and 80
    // rows, a top line of 90 is pulled back to 79. This comes before the others are told, because
    // they read this view's top line.
    int rows = GetLineCount();
    for (CTextView* other : m_panes->All()) {
        rows = std::min(rows, other->GetLineCount());
    }
    if (m_topLine > rows - 1) {
        ScrollToLine(std::max(rows - 1, 0));
    }
    for (CTextView* other : m_panes->Others(this)) {
        other->OnUpdateSibling(this, horizontal);
    }
}

// Takes over the source's position along one axis. Nothing is scrolled when the positions already
// agree, but the caret, the location marker and the merged view are brought up to date either way.
void CDiffTextView::OnUpdateSibling(CTextView* source, bool horizontal) {
    if (source == this) {
        return;
    }
    if (horizontal) {
        if (source->GetOffsetChar() != m_offsetChar) {
            ScrollToChar(source->GetOffsetChar(), true, true);
        }
    } else if (source->GetTopLine() != m_topLine) {
        ScrollToLine(std::clamp(source->GetTopLine(), 0, std::max(GetLineCount() - 1, 0)), true,
                     true);
    }
    UpdateCaret();
    FollowWithLocationStrip(source->GetTopLine());
    FollowWithMergedView();
}

void CDiffTextView::OnVScroll(ScrollCode code, int thumbPosition) {
    // The base class must scroll first: the two calls after it pass on the new m_topLine.
    CTextView::OnVScroll(code, thumbPosition);
    FollowWithLocationStrip(m_topLine);
    FollowWithMergedView();
}

// ---- Blocks ------------------------------------------------------------------------------

int CDiffTextView::BlockAtRow(int row) const {
    // A row of -1 stands for the caret's row. Theirs and base are matched against the left range,
    // other panes against the right one, with both ends included: a block of rows 10 to 12 holds
    // row 12 but not 13. The result is -1 when no block matches or no application is set.
    if (row == -1) {
        row = m_caret.line;
    }
    if (m_app == nullptr || row < 0 || row >= GetLineCount()) {
        return -1;
    }
    const bool left = m_paneNumber == kPaneTheirs || m_paneNumber == kPaneBase;
    const CDiffBlockArray& blocks = m_app->Blocks();
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const DiffBlock& block = blocks[index];
        const int first = left ? block.leftFirst : block.rightFirst;
        const int last = left ? block.leftLast : block.rightLast;
        if (row >= first && row <= last) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// m_currentBlock changes only on success. After false it still holds the earlier block, so callers
// must test the result before using it.
bool CDiffTextView::FindBlockAtRow(int row) {
    m_leftSide = m_paneNumber == kPaneTheirs || m_paneNumber == kPaneBase;
    const int index = BlockAtRow(row);
    if (index < 0) {
        return false;
    }
    m_currentBlock = index;
    return true;
}

// Unlike BlockAtRow, this gives the nearest block above when the row lies between blocks, and
// relies on the list being in ascending row order. With blocks at rows 5-7 and 20-22, row 3 gives
// -1, row 6 gives 0 with inside set, row 12 gives 0 and row 30 gives 1, both without inside.
int CDiffTextView::FindBlockIndexForRow(int row, bool& inside) const {
    inside = false;
    if (m_app == nullptr || m_app->Blocks().empty()) {
        return -1;
    }
    const CDiffBlockArray& blocks = m_app->Blocks();
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const DiffBlock& block = blocks[index];
        if (block.leftFirst > row) {
            return static_cast<int>(index) - 1;
        }
        if (row <= block.leftLast) {
            inside = true;
            return static_cast<int>(index);
        }
    }
    return static_cast<int>(blocks.size()) - 1;
}

// The counts are stored crosswise, so the left pane reads rightPad. The test is for non-zero
// rather than positive because -1 also means taken, and such a side must remain removable.
bool CDiffTextView::IsSideTaken(const DiffBlock& block) const {
    const bool left = m_paneNumber == kPaneTheirs || m_paneNumber == kPaneBase;
    return (left ? block.rightPad : block.leftPad) != 0;
}

bool CDiffTextView::IsTwoSidedAtRow(int row) const {
    const int index = BlockAtRow(row);
    return index >= 0 && m_app->Blocks()[static_cast<std::size_t>(index)].IsTwoSided();
}

void CDiffTextView::GoToRow(int row) {
    row = std::clamp(row, 0, std::max(GetLineCount() - 1, 0));
    // Puts the row about mid-screen: row 100 with 40 screen lines gives a top line of 80. Rows
    // near the start stop at 0.
    const int top = std::max(row - GetScreenLines() / 2, 0);
    std::vector<CDiffTextView*> sides{this};
    if (m_frame != nullptr) {
        sides = {m_frame->GetLeftView(), m_frame->GetRightView()};
    }
    const TextPosition position{0, row};
    for (CDiffTextView* side : sides) {
        if (side == nullptr) {
            continue;
        }
        side->ScrollToLine(std::clamp(top, 0, std::max(side->GetLineCount() - 1, 0)), true, true);
        side->SetAnchor(position);
        side->SetSelection(position, position);
        side->SetCaretPosition(position);
    }
    FollowWithMergedView();
}

// A raised frame marks a side that can still be taken, a flat one a side already in the result.
// For a block of rows 10 to 12, row 10 is the first edge, row 12 the last and row 11 neither; a
// one-row block has both on the same row.
BlockFrame CDiffTextView::DescribeBlockFrame(int row) const {
    BlockFrame frame;
    if (!IsMergeMode()) {
        return frame;
    }
    const int index = BlockAtRow(row);
    if (index < 0) {
        return frame;
    }
    const DiffBlock& block = m_app->Blocks()[static_cast<std::size_t>(index)];
    if (!block.IsTwoSided()) {
        return frame;
    }
    const bool left = m_paneNumber == kPaneTheirs || m_paneNumber == kPaneBase;
    frame.draw = true;
    frame.raised = !IsSideTaken(block);
    frame.firstRow = row == (left ? block.leftFirst : block.rightFirst);
    frame.lastRow = row == (left ? block.leftLast : block.rightLast);
    return frame;
}

// ---- Commands and mouse ------------------------------------------------------------------

CommandState CDiffTextView::QueryCommand(int id) const {
    // Tests the block at the caret. An index of 0 or more implies that m_app is set, as BlockAtRow
    // gives -1 without it.
    const auto blockState = [this](auto test) {
        const int index = BlockAtRow(-1);
        if (index < 0) {
            return CommandState{};
        }
        return CommandState{test(m_app->Blocks()[static_cast<std::size_t>(index)]), false};
    };
    switch (id) {
        case kCmdApplyChange:
            return blockState([this](const DiffBlock& block) {
                return block.IsTwoSided() && !IsSideTaken(block);
            });
        case kCmdRemoveChange:
            return blockState([this](const DiffBlock& block) {
                return block.IsTwoSided() && IsSideTaken(block);
            });
        case kCmdApplyBoth:
            // Stays available when one side is already taken, so the other can be added to it.
            return blockState([](const DiffBlock& block) { return block.IsTwoSided(); });
        case kCmdResolveLeft:
        case kCmdResolveRight:
            return CommandState{IsMergeMode(), false};
        // Undo and Redo get the same answer as a change command with no block at the caret, and
        // OnCommand swallows them: merge edits belong to the result's history, not to this pane's.
        case kCmdUndo:
        case kCmdRedo:
            return CommandState{};
        default:
            return CEditTextView::QueryCommand(id);
    }
}

bool CDiffTextView::OnCommand(int id) {
    switch (id) {
        case kCmdApplyChange:
        case kCmdRemoveChange:
        case kCmdApplyBoth:
            // The state is asked again here, so a command that arrives while disabled does
            // nothing, yet still counts as handled. FindBlockAtRow then sets m_currentBlock for
            // the calls below.
            if (m_frame != nullptr && QueryCommand(id).enabled && FindBlockAtRow(-1)) {
                if (id == kCmdApplyChange) {
                    m_frame->OnApplyChange(m_currentBlock, *this);
                } else if (id == kCmdRemoveChange) {
                    m_frame->OnRemoveChange(m_currentBlock, *this);
                } else {
                    m_frame->OnApplyBothChanges(m_currentBlock, *this);
                }
            }
            return true;
        case kCmdResolveLeft:
        case kCmdResolveRight:
            if (m_frame != nullptr && IsMergeMode()) {
                m_frame->OnResolveAll(id == kCmdResolveLeft ? kResolveWithLeft : kResolveWithRight);
            }
            return true;
        case kCmdUndo:
        case kCmdRedo:
            return true;
        default:
            return CEditTextView::OnCommand(id);
    }
}

void CDiffTextView::OnLButtonDown(ViewPoint point, KeyModifiers modifiers) {
    const int row = ClientToText(point).line;
    bool toggled = false;
    // A click on a two-sided block toggles this side in the result. Other blocks have nothing to
    // take, so a click there goes on as an ordinary one.
    if (IsMergeMode() && m_frame != nullptr && FindBlockAtRow(row)) {
        const DiffBlock& block = m_app->Blocks()[static_cast<std::size_t>(m_currentBlock)];
        if (block.IsTwoSided()) {
            if (IsSideTaken(block)) {
                m_frame->OnRemoveChange(m_currentBlock, *this);
            } else {
                m_frame->OnApplyChange(m_currentBlock, *this);
            }
            toggled = true;
        }
    }
    if (m_frame != nullptr) {
        bool inside = false;
        const int index = FindBlockIndexForRow(row, inside);
        m_frame->OnSelectBlock(index, inside);
    }
    // A click spent on a toggle must not also reach the base class as a text click. It counts as
    // spent even if the frame left the block as it was.
    if (toggled) {
        return;
    }
    CEditTextView::OnLButtonDown(point, modifiers);
    FollowWithMergedView();
}

void CDiffTextView::OnLButtonDblClk(ViewPoint point) {
    // The first press of the pair has already toggled the block, so the double-click is dropped
    // here.
    if (IsMergeMode() && IsTwoSidedAtRow(ClientToText(point).line)) {
        return;
    }
    CTextView::OnLButtonDblClk(point);
}

void CDiffTextView::OnRButtonDown(ViewPoint point) {
    const int row = ClientToText(point).line;
    const bool onChange = IsMergeMode() && IsTwoSidedAtRow(row);
    // The menu's commands act on the block at the caret, so the caret moves to the clicked row
    // first. The base handler is skipped in this case, hence the button flag is set here.
    if (onChange) {
        m_rightButtonDown = true;
        const TextPosition position{0, row};
        m_anchor = position;
        SetSelection(position, position);
        SetCaretPosition(position);
    }
    if (m_frame != nullptr) {
        bool inside = false;
        const int index = FindBlockIndexForRow(row, inside);
        m_frame->OnSelectBlock(index, inside);
    }
    if (!onChange) {
        CEditTextView::OnRButtonDown(point);
    }
}

void CDiffTextView::OnContextMenu(std::optional<ViewPoint> point) {
    if (!IsMergeFlag() || !IsBufferReady()) {
        return;
    }
    m_host->ShowContextMenu(point ? *point : KeyboardMenuPoint());
}

ViewPoint CDiffTextView::KeyboardMenuPoint() {
    // The menu's commands act on the block at the caret: it opens there, below the caret's
    // row so that the row stays readable, and the caret is brought into view first.
    EnsureVisible(m_caret);
    const ViewPoint caret = TextToClient(m_caret);
    const int margin = GetMarginWidth();
    // The upper bounds never fall below the lower ones, even in a window narrower than the margin.
    // With a height of 300, a line height of 16 and the caret at y 290, the menu opens at 299
    // rather than 306.
    return ViewPoint{std::clamp(caret.x, margin, std::max(m_clientWidth - 1, margin)),
                     std::clamp(caret.y + std::max(m_lineHeight, 1), 0,
                                std::max(m_clientHeight - 1, 0))};
}

CursorShape CDiffTextView::CursorAt(ViewPoint point) const {
    if (!IsMergeMode()) {
        return CEditTextView::CursorAt(point);
    }
    if (point.x < 0 || point.y < 0 || point.x >= m_clientWidth || point.y >= m_clientHeight) {
        return CursorShape::keep;
    }
    // The hand appears over the rows where a left click would toggle a side, by the same two-sided
    // test as OnLButtonDown.
    return IsTwoSidedAtRow(ClientToText(point).line) ? CursorShape::hand : CursorShape::iBeam;
}

}  // namespace qst::difftool
