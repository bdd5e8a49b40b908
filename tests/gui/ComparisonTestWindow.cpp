/*
 * Builds a frame that shows one finished comparison, so that tests can drive the real views and
 * read back what these asked for. The constructor creates the windows, connects the views to the
 * application, the frame and the status panes, and only then runs their first updates. Later calls
 * from the views arrive in the On... methods, which append a line of text to requests; apply and
 * remove also go through MarkSide. Before the application's buffers go, DetachViews has to be
 * called.
 */
#include "tests/gui/ComparisonTestWindow.h"

#include <algorithm>

#include <wx/sizer.h>

#include "difftool/app/WxViewSupport.h"

namespace qst::test {

using namespace difftool;

// Text is dropped while no bar is set and for a pane number past the bar's last field, so a view
// may write before SetBar.
void CStatusBarPanes::SetPaneText(int pane, const std::string& text) {
    if (m_bar != nullptr && pane < m_bar->GetFieldsCount()) {
        m_bar->SetStatusText(Utf8ToWx(text), pane);
    }
}

CComparisonTestWindow::CComparisonTestWindow(CSeamwrightApp& comparison, const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(960, 640)),
      app(comparison),
      m_leftStatus(&m_ownPanes, 0),
      m_rightStatus(&m_ownPanes, 1) {
    // A two-way merge also gets the merged view, but the left pane number and the path prefixes
    // depend on threeWay alone.
    const bool threeWay = (app.ModeBits() & kModeThreeWayMerge) != 0;
    const bool merge = threeWay || app.IsTwoWayMerge();

    strip = new CLocationViewWindow(this, wxID_ANY);
    strip->SetMinSize(wxSize(40, -1));
    pathBar = new CFilePathBar(this, wxID_ANY);
    splitter = new CSplitterWndEx(this, wxID_ANY, 2);
    left = new CDiffTextViewWindow(splitter, wxID_ANY);
    right = new CDiffTextViewWindow(splitter, wxID_ANY);
    splitter->SetPane(0, left);
    splitter->SetPane(1, right);
    splitter->SetEqualColumns(true);
    // This bar is an ordinary child placed by the root sizer, while the one from CreateStatusBar
    // belongs to the frame, which keeps it outside the sizer.
    ownStatus = new wxStatusBar(this, wxID_ANY, 0);
    ownStatus->SetFieldsCount(2);
    m_ownPanes.SetBar(ownStatus);
    // Outside a merge, merged stays null, and later code tests that pointer instead of the mode.
    if (merge) {
        merged = new CMergeTextViewWindow(this, wxID_ANY);
        merged->SetMinSize(wxSize(-1, 170));
    }
    wxStatusBar* mainStatus = CreateStatusBar(7);
    // As the program's window does: a legend pane as wide as its text with the pane's frame.
    int widths[] = {-1, 80, 80, 80, 120, 120, 120};
    const char* legend[] = {"Deleted Text", "Changed Text", "Inserted Text"};
    for (int pane = 1; pane <= 3; ++pane) {
        mainStatus->SetStatusText(legend[pane - 1], pane);
        // The width only grows: a text 90 pixels wide gives 106, while one of 50 gives 66 and the
        // pane stays at 80.
        widths[pane] =
            std::max(widths[pane], mainStatus->GetTextExtent(legend[pane - 1]).GetWidth() + 16);
    }
    mainStatus->SetStatusWidths(7, widths);
    m_mainPanes.SetBar(mainStatus);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(pathBar, 0, wxEXPAND);
    column->Add(splitter, 1, wxEXPAND);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(strip, 0, wxEXPAND);
    middle->Add(column, 1, wxEXPAND);
    auto* root = new wxBoxSizer(wxVERTICAL);
    root->Add(middle, 1, wxEXPAND);
    root->Add(ownStatus, 0, wxEXPAND);
    if (merged != nullptr) {
        root->Add(merged, 0, wxEXPAND | wxTOP, 4);
    }
    SetSizer(root);
    Layout();

    CDiffTextView& leftView = left->DiffView();
    CDiffTextView& rightView = right->DiffView();
    leftView.SetContext(&app, this);
    rightView.SetContext(&app, this);
    // The pane number also picks the buffer that MarkSide flags and appears in the recorded
    // requests.
    leftView.SetPaneNumber(threeWay ? kPaneTheirs : kPaneBase);
    rightView.SetPaneNumber(kPaneYours);
    leftView.SetPaneStatus(&m_leftStatus);
    rightView.SetPaneStatus(&m_rightStatus);
    strip->View().SetApp(&app);
    strip->View().SetFrame(this);
    leftView.OnInitialUpdate();
    rightView.OnInitialUpdate();
    if (merged != nullptr) {
        CMergeTextView& mergedView = merged->MergeView();
        mergedView.SetApp(&app);
        mergedView.SetStatusBar(&m_mainPanes);
        mergedView.OnInitialUpdate();
        mergedView.UpdateStatusText();
    }
    leftView.UpdateStatusText();
    rightView.UpdateStatusText();
    strip->View().OnUpdate();

    // The casts need both views to hold a CDiffTextBuffer by now; its path serves as the name when
    // the application has no label for that side.
    const CDiffTextBuffer& leftBuffer = *static_cast<CDiffTextBuffer*>(leftView.GetBuffer());
    const CDiffTextBuffer& rightBuffer = *static_cast<CDiffTextBuffer*>(rightView.GetBuffer());
    const std::string leftName = app.LeftLabel().empty() ? leftBuffer.GetPath() : app.LeftLabel();
    const std::string rightName =
        app.RightLabel().empty() ? rightBuffer.GetPath() : app.RightLabel();
    pathBar->SetSidePrefix(0, threeWay);
    pathBar->SetSidePrefix(1, threeWay);
    pathBar->SetPathText(0, threeWay ? std::string(kPrefixTheirs) + leftName : leftName);
    pathBar->SetPathText(1, threeWay ? std::string(kPrefixYours) + rightName : rightName);

    // Skip lets the frame's own size handling run the sizers; the path bar waits for CallAfter
    // because the splitter's columns have their new widths only after that.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { LayoutPathBar(); });
    });
}

CComparisonTestWindow::~CComparisonTestWindow() {
    // The views outlive this object's members (child windows go last): they stop writing to
    // its status panes and asking it for merge edits first.
    for (CDiffTextViewWindow* side : {left, right}) {
        side->DiffView().SetPaneStatus(nullptr);
        side->DiffView().SetContext(&app, nullptr);
    }
    if (merged != nullptr) {
        merged->MergeView().SetStatusBar(nullptr);
    }
    strip->View().SetFrame(nullptr);
}

// Widths are raised to at least 1, so a column that has no width yet is passed on as 1 and not 0.
void CComparisonTestWindow::LayoutPathBar() {
    pathBar->LayoutForColumns(std::max(splitter->GetColumnWidth(0), 1),
                              std::max(splitter->GetColumnWidth(1), 1));
}

// The strip is cut off from the application and the frame, where the text views let go of their
// buffers.
void CComparisonTestWindow::DetachViews() {
    left->View().DetachFromBuffer();
    right->View().DetachFromBuffer();
    if (merged != nullptr) {
        merged->View().DetachFromBuffer();
    }
    strip->View().SetApp(nullptr);
    strip->View().SetFrame(nullptr);
}

// The block must be a valid index into the application's blocks, as it is not checked here. A
// sender other than the left view counts as the right one.
void CComparisonTestWindow::MarkSide(int block, CDiffTextView& sender, bool taken) {
    DiffBlock& entry = app.Blocks()[static_cast<std::size_t>(block)];
    const bool leftSide = &sender == &left->DiffView();
    (leftSide ? entry.rightPad : entry.leftPad) = taken ? 1 : 0;
    CDiffTextBuffer& buffer = app.Buffer(sender.GetPaneNumber());
    const int first = leftSide ? entry.leftFirst : entry.rightFirst;
    const int last = leftSide ? entry.leftLast : entry.rightLast;
    // Both ends belong to the block: 4 to 6 flags three rows, and a last row below the first flags
    // none.
    for (int row = first; row <= last; ++row) {
        buffer.SetLineFlags(row, taken ? kLineFlagTakenIntoResult : kLineFlagRemovedFromResult,
                            kLineFlagTakenIntoResult | kLineFlagRemovedFromResult, false);
    }
    left->Refresh(false);
    right->Refresh(false);
}

// The entry holds the block and then the sender's pane number, so block 3 from pane 1 reads
// "remove 3 1".
void CComparisonTestWindow::OnRemoveChange(int block, CDiffTextView& sender) {
    requests.push_back("remove " + std::to_string(block) + " " +
                       std::to_string(sender.GetPaneNumber()));
    MarkSide(block, sender, false);
}

void CComparisonTestWindow::OnApplyChange(int block, CDiffTextView& sender) {
    requests.push_back("apply " + std::to_string(block) + " " +
                       std::to_string(sender.GetPaneNumber()));
    MarkSide(block, sender, true);
}

// Only the request is recorded; neither the block nor its rows are marked.
void CComparisonTestWindow::OnApplyBothChanges(int block, CDiffTextView& sender) {
    requests.push_back("both " + std::to_string(block) + " " +
                       std::to_string(sender.GetPaneNumber()));
}

void CComparisonTestWindow::OnResolveAll(int side) {
    requests.push_back("resolve " + std::to_string(side));
}

// The block's number follows either word, as in "select-inside 2" or "select 2".
void CComparisonTestWindow::OnSelectBlock(int block, bool inside) {
    requests.push_back(std::string(inside ? "select-inside " : "select ") + std::to_string(block));
}

}  // namespace qst::test
