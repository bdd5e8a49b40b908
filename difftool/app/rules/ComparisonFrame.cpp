/*
 * Runs one comparison window: opens a diff or merge, steps through the differences, puts sides
 * into the merged result and saves it. The Open methods lead to RunMerge or RunDiff, which empty
 * the old comparison, number the panes, run the compare and attach the views. Buffers, blocks,
 * paths and mode bits are the application object's; m_current is the place in m_navigation shared
 * by the commands and block selection. SetViews must come before an Open method. Block edits go
 * through m_edits between BeginAction and EndAction, then the views are refreshed.
 */
#include "difftool/app/rules/ComparisonFrame.h"

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"

namespace qst::difftool {

CComparisonFrameRules::CComparisonFrameRules(CSeamwrightApp& app, IComparisonWindow& window,
                                             IStatusPanes* ownStatus, IPathFields* pathFields)
    : m_app(app),
      m_window(window),
      m_pathFields(pathFields),
      m_leftStatus(ownStatus, 0),
      m_rightStatus(ownStatus, 1) {
    // Undo and Redo change the marks on the sides without passing through the methods here, so the
    // edits call back for the redraw.
    m_edits.SetOnRestored([this] { RefreshAfterRestore(); });
}

// After an earlier DetachViews the view pointers are null and the views are not touched again;
// without one, the views must still exist at this point.
CComparisonFrameRules::~CComparisonFrameRules() {
    DetachViews();
}

// The left and right views are required and used unchecked from here on; the merged and location
// views may be null.
void CComparisonFrameRules::SetViews(CDiffTextView* left, CDiffTextView* right,
                                     CMergeTextView* merged, CLocationView* location) {
    m_left = left;
    m_right = right;
    m_merged = merged;
    m_location = location;
    for (CDiffTextView* side : {m_left, m_right}) {
        side->SetContext(&m_app, this);
    }
    if (m_merged != nullptr) {
        m_merged->SetApp(&m_app);
    }
    if (m_location != nullptr) {
        m_location->SetApp(&m_app);
        m_location->SetFrame(this);
    }
}

void CComparisonFrameRules::DetachViews() {
    m_edits.Detach();
    for (CDiffTextView* side : {m_left, m_right}) {
        if (side != nullptr) {
            side->DetachFromBuffer();
            // The pane status objects are members of this class, so the views must let go of them
            // before it is destroyed.
            side->SetPaneStatus(nullptr);
            side->SetContext(&m_app, nullptr);
        }
    }
    if (m_merged != nullptr) {
        m_merged->DetachFromBuffer();
        m_merged->SetStatusBar(nullptr);
    }
    if (m_location != nullptr) {
        m_location->SetFrame(nullptr);
        m_location->SetApp(nullptr);
    }
    // Null sides make GoToDifference and SyncViews return early. ResetComparison does not check
    // them, so opening again needs SetViews first.
    m_left = m_right = nullptr;
    m_merged = nullptr;
    m_location = nullptr;
}

// True in a three-way merge too, as OpenMerge sets the flag for both kinds; IsThreeWay tells them
// apart.
bool CComparisonFrameRules::IsMergeFlag() const {
    return m_app.IsTwoWayMerge();
}

bool CComparisonFrameRules::IsThreeWay() const {
    return (m_app.ModeBits() & kModeThreeWayMerge) != 0;
}

// In a three-way merge the panes show theirs and yours, and the base has no pane of its own;
// otherwise the base buffer is the left file.
CDiffTextBuffer& CComparisonFrameRules::LeftBuffer() {
    return m_app.Buffer(IsThreeWay() ? kPaneTheirs : kPaneBase);
}

CDiffTextBuffer& CComparisonFrameRules::Result() {
    return m_app.Buffer(kPaneMerged);
}

void CComparisonFrameRules::SetTitle(const char* format) {
    m_title = FormatText(format, {kAppName});
    m_window.SetWindowTitle(m_title);
}

// ---- Opening ------------------------------------------------------------------------------

bool CComparisonFrameRules::OpenMerge(bool threeWay, bool keepCurrent) {
    // Set before the run, because RunMerge reads it to decide on the three-way mode bit.
    m_firstFile = !threeWay;
    // Remembered so that a failed run puts back the flag and the merge bar, and the commands that
    // depend on IsMergeFlag answer as before.
    const bool oldMergeFlag = m_app.IsTwoWayMerge();
    m_app.SetTwoWayMerge(true);
    if (!keepCurrent) {
        m_current = 0;
    }
    if (RunMerge()) {
        m_window.ShowMergeBar(true);
        SetTitle(threeWay ? kTextTitleThreeWay : kTextTitleTwoWay);
        return true;
    }
    m_app.SetTwoWayMerge(oldMergeFlag);
    m_window.ShowMergeBar(oldMergeFlag);
    return false;
}

bool CComparisonFrameRules::OpenThreeWayMerge() {
    return OpenMerge(true, false);
}

bool CComparisonFrameRules::OpenTwoWayMerge() {
    return OpenMerge(false, false);
}

bool CComparisonFrameRules::OpenDiff() {
    m_firstFile = true;
    const bool oldMergeFlag = m_app.IsTwoWayMerge();
    m_app.SetTwoWayMerge(false);
    m_current = 0;
    if (RunDiff()) {
        m_window.ShowMergeBar(false);
        SetTitle(kTextTitleDiffOnly);
        return true;
    }
    m_app.SetTwoWayMerge(oldMergeFlag);
    m_window.ShowMergeBar(oldMergeFlag);
    return false;
}

// The number of paths picks the kind of run. In merge mode three paths make a three-way merge and
// two a two-way one; in diff mode only two are taken. Any other count returns false before the old
// comparison is touched. Unlike the other Open methods, this one leaves m_current where it was.
bool CComparisonFrameRules::OpenDroppedFiles() {
    const std::size_t count = m_app.Paths().size();
    if (m_app.IsTwoWayMerge()) {
        if (count == 3) {
            return OpenMerge(true, true);
        }
        if (count == 2) {
            return OpenMerge(false, true);
        }
        return false;
    }
    if (count != 2) {
        return false;
    }
    m_firstFile = true;
    if (!RunDiff()) {
        return false;
    }
    m_window.ShowMergeBar(false);
    SetTitle(kTextTitleDiffOnly);
    return true;
}

void CComparisonFrameRules::PrepareViews(bool withMergedView) {
    m_left->SetPaneStatus(&m_leftStatus);
    m_right->SetPaneStatus(&m_rightStatus);
    // Has to name the same buffer as LeftBuffer(), since edits and saving go by that one.
    m_left->SetPaneNumber(m_firstFile && !IsThreeWay() ? kPaneBase : kPaneTheirs);
    m_right->SetPaneNumber(kPaneYours);
    if (m_merged != nullptr) {
        m_merged->SetPaneNumber(kPaneMerged);
        // In a diff the merged view gets no status bar, which leaves the line pane free for the
        // count RunDiff writes there.
        m_merged->SetStatusBar(withMergedView ? m_statusBar : nullptr);
    }
}

// Needs buffers that are already filled: by the compare just run, or by an earlier one when called
// from ShowComparison.
void CComparisonFrameRules::AttachViews(bool withMergedView) {
    if (withMergedView) {
        m_edits.Attach();
    }
    m_left->OnInitialUpdate();
    m_right->OnInitialUpdate();
    if (withMergedView && m_merged != nullptr) {
        m_merged->OnInitialUpdate();
        m_merged->UpdateStatusText();
    }
    m_left->UpdateStatusText();
    m_right->UpdateStatusText();
    SetPathFields();
    SyncViews();
    RebuildNavigation();
}

// By now the views have left their buffers, so they are reset to show nothing and the path fields
// are blanked. With the navigation list empty, the Next, First and Last commands do nothing.
void CComparisonFrameRules::AfterFailedRun() {
    for (CTextView* view : std::initializer_list<CTextView*>{m_left, m_right, m_merged}) {
        if (view != nullptr) {
            view->OnBufferChanged(nullptr, nullptr, kUpdateReset, -1);
        }
    }
    if (m_pathFields != nullptr) {
        for (int field = 0; field < 2; ++field) {
            m_pathFields->SetSidePrefix(field, false);
            m_pathFields->SetPathText(field, "");
        }
    }
    m_navigation.clear();
    SyncViews();
}

void CComparisonFrameRules::ResetComparison() {
    m_edits.Detach();
    // The views leave the buffers before the application empties them.
    m_left->DetachFromBuffer();
    m_right->DetachFromBuffer();
    if (m_merged != nullptr) {
        m_merged->DetachFromBuffer();
    }
    if (m_location != nullptr) {
        m_location->ClearMarker();
    }
    m_app.ResetComparison();
}

bool CComparisonFrameRules::RunMerge() {
    ResetComparison();
    // Comes after the reset and before PrepareViews, because the pane numbers and LeftBuffer()
    // depend on IsThreeWay().
    if (!m_firstFile) {
        m_app.SetModeBits(m_app.ModeBits() | kModeThreeWayMerge);
    }
    PrepareViews(true);
    if (!m_app.RunFileCompare(nullptr)) {
        AfterFailedRun();
        return false;
    }
    AttachViews(true);
    return true;
}

bool CComparisonFrameRules::RunDiff() {
    ResetComparison();
    PrepareViews(false);
    if (!m_app.RunFileCompare(nullptr)) {
        AfterFailedRun();
        return false;
    }
    AttachViews(false);
    if (m_statusBar != nullptr) {
        m_statusBar->SetPaneText(
            kStatusPaneLine,
            FormatText(kTextChanged, {std::to_string(m_app.Buffer(kPaneBase).Counts().changed)}));
    }
    return true;
}

// Shows a comparison the application already holds: nothing is reset or run, and the kind is read
// back from the application's mode bits and merge flag.
void CComparisonFrameRules::ShowComparison() {
    m_firstFile = !IsThreeWay();
    PrepareViews(IsMergeFlag());
    AttachViews(IsMergeFlag());
    m_window.ShowMergeBar(IsMergeFlag());
}

void CComparisonFrameRules::SetPathFields() {
    if (m_pathFields == nullptr) {
        return;
    }
    const bool threeWay = IsThreeWay();
    // A label given to the application wins over the file's path; the prefix for theirs or yours
    // is added only in a three-way merge.
    const std::string leftName =
        m_app.LeftLabel().empty() ? LeftBuffer().GetPath() : m_app.LeftLabel();
    const std::string rightName =
        m_app.RightLabel().empty() ? m_app.Buffer(kPaneYours).GetPath() : m_app.RightLabel();
    m_pathFields->SetSidePrefix(0, threeWay);
    m_pathFields->SetSidePrefix(1, threeWay);
    m_pathFields->SetPathText(0, threeWay ? kPrefixTheirs + leftName : leftName);
    m_pathFields->SetPathText(1, threeWay ? kPrefixYours + rightName : rightName);
}

// Entry i is simply block i, so three blocks give 0, 1, 2. OnSelectBlock relies on this when it
// stores a block number in m_current, which is otherwise a place in this list; a list that skipped
// blocks would need a lookup there.
void CComparisonFrameRules::RebuildNavigation() {
    m_navigation.clear();
    for (std::size_t index = 0; index < m_app.Blocks().size(); ++index) {
        m_navigation.push_back(static_cast<int>(index));
    }
}

// ---- Navigation -----------------------------------------------------------------------------

CommandState CComparisonFrameRules::QueryCommand(int id) const {
    const int size = static_cast<int>(m_navigation.size());
    switch (id) {
        case kCmdSave: {
            const CDiffTextBuffer& result = m_app.Buffer(kPaneMerged);
            return {IsMergeFlag() && result.IsReady() && result.IsModified(), false};
        }
        case kCmdSaveAs:
            return {IsMergeFlag() && m_app.Buffer(kPaneMerged).IsReady(), false};
        case kCmdNextDiff:
            // With three differences, m_current 2 turns this off (2 + 1 = 3), while -1, no block
            // chosen, leaves it on and Next goes to 0.
            return {size > 0 && m_current + 1 != size, false};
        case kCmdPrevDiff:
            return {m_current != 0 && m_current != -1, false};
        case kCmdFirstDiff:
            // A single difference can be gone to again even when it is already the current one,
            // which brings it back into view after scrolling.
            return {size == 1 || m_current != 0, false};
        case kCmdLastDiff:
            return {size > 0, false};
        case kCmdMergeViewBar:
            return {IsMergeFlag(), false};
        case kCmdLocationBar:
            return {true, false};
        default:
            return {};
    }
}

// Checks the range itself, so a command sent without asking QueryCommand stops at the ends. True
// means the id was handled, even if nothing moved; false leaves it to the caller.
bool CComparisonFrameRules::OnCommand(int id) {
    const int size = static_cast<int>(m_navigation.size());
    switch (id) {
        // Both show a failure themselves; the window stays as it is either way.
        case kCmdSave:
            static_cast<void>(SaveResult());
            return true;
        case kCmdSaveAs:
            static_cast<void>(SaveMergeResultAs());
            return true;
        case kCmdNextDiff:
            if (size > 0 && m_current + 1 < size) {
                Move(m_current + 1);
            }
            return true;
        case kCmdPrevDiff:
            if (m_current > 0) {
                Move(m_current - 1);
            }
            return true;
        case kCmdFirstDiff:
            if (size > 0) {
                Move(0);
            }
            return true;
        case kCmdLastDiff:
            if (size > 0) {
                Move(size - 1);
            }
            return true;
        default:
            return false;
    }
}

void CComparisonFrameRules::Move(int current) {
    m_current = current;
    GoToDifference();
    SyncViews();
}

void CComparisonFrameRules::GoToDifference() {
    if (m_current < 0 || m_current >= static_cast<int>(m_navigation.size()) || m_left == nullptr ||
        m_right == nullptr) {
        return;
    }
    const std::size_t index =
        static_cast<std::size_t>(m_navigation[static_cast<std::size_t>(m_current)]);
    // Guards against a navigation list built for a longer block list than the present one.
    if (index >= m_app.Blocks().size()) {
        return;
    }
    const DiffBlock& block = m_app.Blocks()[index];
    const int first = block.leftFirst;
    const int last = block.leftLast;
    const int top = m_left->GetTopLine();
    const int visible = m_left->GetScreenLines();
    // Scrolls only when the block is not comfortably in view: five rows are kept above it and
    // three below. With top 100 and 40 visible rows, a block within rows 105 to 136 stays put; one
    // starting at 137 scrolls the views to row 132. A block whose last row lies 40 or more below
    // its first scrolls too.
    if (first < top + 5 || last >= top + visible - 3 || last - first >= visible) {
        const int row = std::max(0, first - 5);
        for (CDiffTextView* side : {m_left, m_right}) {
            // Clamped to each side's own line count, as the two may differ; a side without lines
            // gives row 0.
            side->ScrollToLine(std::clamp(row, 0, std::max(side->GetLineCount() - 1, 0)), true,
                               true);
        }
        if (IsMergeFlag() && m_merged != nullptr && m_merged->IsBufferReady()) {
            m_merged->ScrollToRow(row);
        }
    }
    if (m_location != nullptr) {
        m_location->SetMarkerRow(first);
    }
    // Column 0 of the block's first row. A side that has no ready buffer or ends before that row
    // keeps its caret and selection.
    const TextPosition position{0, std::max(first, 0)};
    for (CDiffTextView* side : {m_left, m_right}) {
        if (!side->IsBufferReady() || position.line >= side->GetLineCount()) {
            continue;
        }
        side->SetAnchor(position);
        side->SetSelection(position, position);
        side->SetCaretPosition(position);
        side->UpdateStatusText();
    }
}

void CComparisonFrameRules::SyncViews() {
    if (m_left == nullptr || m_right == nullptr) {
        return;
    }
    CTextView* active = m_window.ActiveView();
    if (active == nullptr) {
        return;
    }
    // The right view leads only when it is the active one; in all other cases, the merged view
    // being active included, the left one does.
    CDiffTextView* side = active == m_right ? m_right : m_left;
    side->UpdateSiblingScrollPos(false);
    // Skipped while the merged view is active, so working there does not scroll the sides back to
    // their carets.
    if (active == m_left || active == m_right) {
        active->EnsureVisible(active->GetCaretPosition());
    }
    for (CTextView* view : std::initializer_list<CTextView*>{m_left, m_right, m_merged}) {
        if (view != nullptr && view->Host() != nullptr) {
            view->Host()->InvalidateAll();
        }
    }
    if (m_location != nullptr) {
        m_location->OnUpdate();
    }
}

// The number is stored unchecked, so a selection outside the blocks can leave -1 here; the
// commands and GoToDifference test the range themselves. Only a selection inside a block moves the
// views.
void CComparisonFrameRules::OnSelectBlock(int block, bool inside) {
    m_current = block;
    if (inside && block >= 0 && block < static_cast<int>(m_navigation.size())) {
        GoToDifference();
        SyncViews();
    }
}

// ---- Merge edits ----------------------------------------------------------------------------

int CComparisonFrameRules::BlockIndex(const DiffBlock& block) {
    // Worked out from the address, so the block must be a reference into the application's own
    // list: the third element gives 2, while a copy would give nonsense.
    return static_cast<int>(&block - m_app.Blocks().Blocks().data());
}

int CComparisonFrameRules::ApplyBlockSideA(DiffBlock& block, CDiffTextBuffer& side) {
    return m_edits.ApplySide(BlockIndex(block), side, true);
}

int CComparisonFrameRules::ApplyBlockSideB(DiffBlock& block, CDiffTextBuffer& side) {
    return m_edits.ApplySide(BlockIndex(block), side, false);
}

int CComparisonFrameRules::RemoveBlockSideA(DiffBlock& /*block*/, CDiffTextBuffer& side,
                                            int blockIndex) {
    // The last argument is the opposite pane's buffer: yours when left lines come out, and
    // LeftBuffer() when right lines do.
    return m_edits.RemoveSide(blockIndex, side, true, m_app.Buffer(kPaneYours));
}

int CComparisonFrameRules::RemoveBlockSideB(DiffBlock& /*block*/, CDiffTextBuffer& side,
                                            int blockIndex) {
    return m_edits.RemoveSide(blockIndex, side, false, LeftBuffer());
}

// Called first by the apply and remove requests, which afterwards index the block list and use the
// sender's buffer without further tests.
bool CComparisonFrameRules::RequestChecks(int block, CDiffTextView& sender) const {
    const CGhostTextBuffer* buffer = sender.GetBuffer();
    return buffer != nullptr && buffer->IsReady() && block >= 0 &&
           block < static_cast<int>(m_app.Blocks().size()) && m_app.Buffer(kPaneMerged).IsReady();
}

// The question is put only when the block holds typed lines; otherwise the answer is yes without
// troubling the user.
bool CComparisonFrameRules::MayReplaceTyped(int block) {
    return !m_edits.IsTyped(block) || m_window.AskYesNo(kTextReplaceTyped);
}

void CComparisonFrameRules::OnApplyChange(int index, CDiffTextView& sender) {
    if (!RequestChecks(index, sender)) {
        return;
    }
    DiffBlock& block = m_app.Blocks()[static_cast<std::size_t>(index)];
    // Asked before BeginAction, so a refusal returns with no action left open.
    if (block.IsTwoSided() && !MayReplaceTyped(index)) {
        return;
    }
    // The cast is unchecked: the sender must be a view over a CDiffTextBuffer.
    auto& side = static_cast<CDiffTextBuffer&>(*sender.GetBuffer());
    m_edits.BeginAction();
    const int row = &sender == m_left ? ApplyBlockSideA(block, side) : ApplyBlockSideB(block, side);
    m_edits.EndAction();
    // -1 means there is no row to show, and the views are left as they are.
    if (row != -1) {
        RefreshAfterChange(block, row);
    }
}

void CComparisonFrameRules::OnRemoveChange(int index, CDiffTextView& sender) {
    if (!RequestChecks(index, sender)) {
        return;
    }
    DiffBlock& block = m_app.Blocks()[static_cast<std::size_t>(index)];
    // The pads read crosswise: a non-zero rightPad means the left side's lines are in the result,
    // a non-zero leftPad the right side's. OnResolveAll uses them the same way.
    const bool left = &sender == m_left;
    // Taking out a side that is in replaces whatever was typed over it.
    if (block.IsTwoSided() && (left ? block.rightPad : block.leftPad) != 0 &&
        !MayReplaceTyped(index)) {
        return;
    }
    auto& side = static_cast<CDiffTextBuffer&>(*sender.GetBuffer());
    m_edits.BeginAction();
    const int row =
        left ? RemoveBlockSideA(block, side, index) : RemoveBlockSideB(block, side, index);
    m_edits.EndAction();
    if (row != -1) {
        RefreshAfterChange(block, row);
    }
}

void CComparisonFrameRules::OnApplyBothChanges(int index, CDiffTextView& sender) {
    if (!RequestChecks(index, sender)) {
        return;
    }
    DiffBlock& block = m_app.Blocks()[static_cast<std::size_t>(index)];
    if (!block.IsTwoSided()) {
        return;
    }
    const bool left = &sender == m_left;
    // The second half of the lines comes from this buffer, so it must be ready as well as the
    // sender's, which RequestChecks has covered.
    const CDiffTextBuffer& other = left ? m_app.Buffer(kPaneYours) : LeftBuffer();
    if (!other.IsReady() || !MayReplaceTyped(index)) {
        return;
    }
    // The sender's lines first, then the other side's.
    m_edits.BeginAction();
    const int row =
        m_edits.ApplyBoth(index, static_cast<CDiffTextBuffer&>(*sender.GetBuffer()), left, other);
    m_edits.EndAction();
    RefreshAfterChange(block, row);
}

void CComparisonFrameRules::OnResolveAll(int sideChosen) {
    CDiffTextBuffer& left = LeftBuffer();
    CDiffTextBuffer& right = m_app.Buffer(kPaneYours);
    if (!left.IsReady() || !right.IsReady() || !Result().IsReady()) {
        return;
    }
    // Lines typed over changes are replaced only when the user agrees; else those changes
    // keep them and the others are resolved.
    int typed = 0;
    for (std::size_t index = 0; index < m_app.Blocks().size(); ++index) {
        if (m_app.Blocks()[index].IsTwoSided() && m_edits.IsTyped(static_cast<int>(index))) {
            ++typed;
        }
    }
    // One question covers all the typed changes. With ten two-sided blocks of which three are
    // typed over, No keeps those three and resolves the other seven.
    const bool replaceTyped = typed > 0 && m_window.AskYesNo(FormatText(kTextReplaceTypedInChanges,
                                                                        {std::to_string(typed)}));
    const bool withRight = sideChosen == kResolveWithRight;
    // A single action spans the whole loop, so the blocks are changed as one edit rather than one
    // by one.
    m_edits.BeginAction();
    for (std::size_t index = 0; index < m_app.Blocks().size(); ++index) {
        DiffBlock& block = m_app.Blocks()[index];
        if (!block.IsTwoSided()) {
            continue;
        }
        const int blockIndex = static_cast<int>(index);
        if (m_edits.IsTyped(blockIndex)) {
            if (replaceTyped) {
                // TakeOnly gets the chosen side's buffer, and true when that side is the left one,
                // as ApplySide does.
                m_edits.TakeOnly(blockIndex, withRight ? right : left, !withRight);
            }
            continue;
        }
        // The side not chosen comes out first, and the chosen one goes in only if its pad says it
        // is not there yet. A block already resolved this way is thus left alone, and lines are
        // not put in twice.
        if (withRight) {
            if (block.rightPad != 0) {
                RemoveBlockSideA(block, left, blockIndex);
            }
            if (block.leftPad == 0) {
                ApplyBlockSideB(block, right);
            }
        } else {
            if (block.leftPad != 0) {
                RemoveBlockSideB(block, right, blockIndex);
            }
            if (block.rightPad == 0) {
                ApplyBlockSideA(block, left);
            }
        }
    }
    m_edits.EndAction();
    // No single block stands for the change, so an empty one is passed, its last row -1 lying
    // before its first row 0. The row of -1 sends the merged view to its top.
    DiffBlock none;
    none.leftFirst = none.rightFirst = 0;
    none.leftLast = none.rightLast = -1;
    none.mergedFirstId = 0;
    none.mergedLastId = -1;
    RefreshAfterChange(none, -1);
}

// The result's text was changed beneath the merged view, so the view is reset before it is
// scrolled; a negative row counts as 0. The sides only need repainting, as their text is the same.
void CComparisonFrameRules::RefreshAfterChange(const DiffBlock& /*block*/, int row) {
    if (m_merged != nullptr && m_merged->IsBufferReady()) {
        m_merged->OnBufferChanged(nullptr, nullptr, kUpdateReset, -1);
        m_merged->ScrollToRow(std::max(row, 0));
        m_merged->RefreshAfterEdit();
    }
    // The flags of the block's rows changed on both sides (and, resolving, of every block).
    for (CDiffTextView* side : {m_left, m_right}) {
        if (side != nullptr && side->Host() != nullptr) {
            side->Host()->InvalidateAll();
        }
    }
    if (m_location != nullptr) {
        m_location->OnUpdate();
    }
}

void CComparisonFrameRules::RefreshAfterRestore() {
    // The text is the merged view's own (Undo and Redo moved its caret); the marks of the
    // sides' rows and the counts came back.
    for (CDiffTextView* side : {m_left, m_right}) {
        if (side != nullptr && side->Host() != nullptr) {
            side->Host()->InvalidateAll();
        }
    }
    // No reset and no scrolling here, unlike RefreshAfterChange, so the caret stays where Undo or
    // Redo put it.
    if (m_merged != nullptr && m_merged->IsBufferReady()) {
        if (m_merged->Host() != nullptr) {
            m_merged->Host()->InvalidateAll();
        }
        m_merged->UpdateStatusText();
    }
    if (m_location != nullptr) {
        m_location->OnUpdate();
    }
}

// ---- Saving ---------------------------------------------------------------------------------

bool CComparisonFrameRules::RefuseWhileConflicts() {
    // True means refused, and the user has already been told how many conflicts remain, so callers
    // add no message.
    const int conflicts = Result().Counts().conflict;
    if (conflicts == 0) {
        return false;
    }
    m_window.ShowError(FormatText(kTextConflictsRemaining, {std::to_string(conflicts)}));
    return true;
}

// Asks about unsaved changes. kSaveGoOn means the caller may carry on: there was nothing to save,
// the user declined, or the file was written. kSaveCancelled and kSaveFailed mean the result is
// still unsaved.
int CComparisonFrameRules::SaveModified() {
    CDiffTextBuffer& result = Result();
    if (!IsMergeFlag() || !result.IsReady() || !result.IsModified()) {
        return kSaveGoOn;
    }
    const std::vector<std::string>& paths = m_app.Paths();
    // No path was given for the result, so the question names no file and a Yes leads to the file
    // dialog.
    if (paths.size() <= ResultIndex()) {
        switch (m_window.AskYesNoCancel(kTextSaveTheChanges)) {
            case Answer::yes:
                // Cancelling the file dialog after Yes keeps the result open rather than
                // dropping it unsaved.
                return SaveThroughDialog();
            case Answer::no:
                return kSaveGoOn;
            case Answer::cancel:
                return kSaveCancelled;
        }
    }
    const std::string path = paths[ResultIndex()];
    if (path.empty()) {
        return kSaveGoOn;
    }
    const Answer answer = m_window.AskYesNoCancel(FormatText(kTextSaveChangesTo, {path}));
    if (answer != Answer::yes) {
        // Both No and Cancel leave a three-way merge unaccepted, as nothing was written for the
        // client to take.
        if (IsThreeWay()) {
            m_app.SetMergeAccepted(false);
        }
        return answer == Answer::no ? kSaveGoOn : kSaveCancelled;
    }
    return WriteNamedResult();
}

int CComparisonFrameRules::SaveResult() {
    const CDiffTextBuffer& result = Result();
    if (!IsMergeFlag() || !result.IsReady() || !result.IsModified()) {
        return kSaveGoOn;
    }
    // No question: the command is the answer, and in a client's merge the file it would
    // name is the client's own temporary copy.
    const std::vector<std::string>& paths = m_app.Paths();
    // An empty name is treated like a missing one here, and the dialog asks for a place.
    if (paths.size() <= ResultIndex() || paths[ResultIndex()].empty()) {
        return SaveThroughDialog();
    }
    return WriteNamedResult();
}

// The result's path follows the inputs: three inputs put it at index 3, two at index 2. A
// three-way list of only three paths therefore has no named result.
std::size_t CComparisonFrameRules::ResultIndex() const {
    return IsThreeWay() ? 3 : 2;
}

int CComparisonFrameRules::SaveThroughDialog() {
    switch (SaveAs()) {
        case SaveAsOutcome::saved:
            return kSaveGoOn;
        case SaveAsOutcome::failed:
            return kSaveFailed;
        case SaveAsOutcome::cancelled:
            return kSaveCancelled;
    }
    // None of the three outcomes gets here; it gives the function a value on every path.
    return kSaveFailed;
}

int CComparisonFrameRules::WriteNamedResult() {
    // A three-way result goes back to the client that started the merge, which takes it as
    // resolved: it is refused while conflicts remain. A two-way result is the user's own
    // file and is saved as it stands, changes left unresolved or not (Save As still checks).
    const bool threeWay = IsThreeWay();
    // Tested before writing, so a refused result leaves the client's file as it was.
    if (threeWay && RefuseWhileConflicts()) {
        m_app.SetMergeAccepted(false);
        return kSaveFailed;
    }
    std::string error;
    if (!Result().Save(error)) {
        m_window.ShowError(error);
        if (threeWay) {
            m_app.SetMergeAccepted(false);
        }
        return kSaveFailed;
    }
    // Accepted only once the file has been written; the failures above have set the opposite.
    if (threeWay) {
        m_app.SetMergeAccepted(true);
    }
    if (m_merged != nullptr && m_merged->IsBufferReady()) {
        m_merged->UpdateStatusText();
    }
    return kSaveGoOn;
}

// Gives 0 only for a failure; a cancelled dialog counts as 1, like a save.
int CComparisonFrameRules::SaveMergeResultAs() {
    return SaveAs() == SaveAsOutcome::failed ? 0 : 1;
}

CComparisonFrameRules::SaveAsOutcome CComparisonFrameRules::SaveAs() {
    CDiffTextBuffer& result = Result();
    if (!IsMergeFlag() || !result.IsReady()) {
        return SaveAsOutcome::cancelled;
    }
    const CDiffTextBuffer& right = m_app.Buffer(kPaneYours);
    // The proposed name is taken from the right file, so without it there is nothing to propose.
    if (!right.IsReady()) {
        return SaveAsOutcome::failed;
    }
    const std::string& rightPath = right.GetPath();
    const std::size_t slash = rightPath.rfind('/');
    // From /src/notes.txt this proposes notes.txt with the extension txt. A name without a dot,
    // such as Makefile, proposes an empty name and no extension.
    const std::string name = slash == std::string::npos ? rightPath : rightPath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::optional<std::string> chosen =
        m_window.ChooseSavePath(dot == std::string::npos ? std::string() : name, extension);
    if (!chosen) {
        return SaveAsOutcome::cancelled;
    }
    // Checked after the dialog, so a user who cancels sees no error, and before writing, so the
    // chosen file is not touched while conflicts remain.
    if (RefuseWhileConflicts()) {
        return SaveAsOutcome::failed;
    }
    std::string error;
    if (!result.SaveToFile(*chosen, error)) {
        m_window.ShowError(error);
        return SaveAsOutcome::failed;
    }
    // Remembers the chosen path as the result's, so later saves find a named result and skip the
    // dialog. With two inputs and no result yet, push_back puts it at index 2, just where
    // ResultIndex() looks.
    std::vector<std::string>& paths = m_app.Paths();
    const std::size_t resultIndex = ResultIndex();
    if (paths.size() > resultIndex) {
        paths[resultIndex] = *chosen;
    } else {
        paths.push_back(*chosen);
    }
    if (m_merged != nullptr && m_merged->IsBufferReady()) {
        m_merged->UpdateStatusText();
    }
    return SaveAsOutcome::saved;
}

}  // namespace qst::difftool
