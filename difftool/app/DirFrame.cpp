/*
 * Shows the results of a folder comparison as a list and starts a program for a row the user
 * activates. ShowResults turns the application's results into rows and counters, hands the rows to
 * the list and writes the paths, the status panes and the summary. The list is virtual: it keeps
 * the rows in m_rows, sorts them in place and answers for each cell when wxWidgets asks. OpenRow
 * relies on the two roots that ShowResults stores, so ShowResults has to come first.
 */
#include "difftool/app/DirFrame.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "client/foundation/ProjectPaths.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/WxViewSupport.h"
#include "difftool/app/rules/MergeTextView.h"

namespace qst::difftool {
namespace {

constexpr int kIconSize = 16;

// The row images, drawn once: a page for a file, a folder shape for a folder, in the
// colour of the row's result (the side views' colours where they have one).
wxBitmap DrawRowImage(int image) {
    wxBitmap bitmap(kIconSize, kIconSize, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (image == kImageNone) {
        // The bitmap has to be taken out of the drawing context before it is used elsewhere, here
        // as well as at the end.
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }
    const bool folder =
        image == kImageFolderBoth || image == kImageFolderLeft || image == kImageFolderRight;
    wxColour fill;
    // Images without a colour of their own, kImageError among them, fall to the white default; the
    // error's red cross is drawn over it further down.
    switch (image) {
        case kImageIdentical:
            fill = wxColour(220, 220, 220);
            break;
        case kImageDifferent:
            fill = wxColour(255, 110, 110);
            break;
        case kImageFileLeft:
        case kImageFolderLeft:
            fill = wxColour(110, 150, 255);
            break;
        case kImageFileRight:
        case kImageFolderRight:
            fill = wxColour(110, 200, 110);
            break;
        case kImageFolderBoth:
            fill = wxColour(240, 200, 90);
            break;
        default:
            fill = wxColour(255, 255, 255);
            break;
    }
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(fill));
    if (folder) {
        dc.DrawRectangle(1, 4, 14, 10);
        dc.DrawRectangle(1, 2, 6, 3);
    } else {
        dc.DrawRectangle(3, 1, 10, 14);
    }
    // One side only: a bar on that side.
    if (image == kImageFileLeft || image == kImageFolderLeft) {
        dc.SetBrush(*wxBLACK_BRUSH);
        // The bar covers pixels 0 to 2 of the 16; its counterpart for the right side starts at 13
        // and covers 13 to 15, the opposite edge.
        dc.DrawRectangle(0, 6, 3, 6);
    } else if (image == kImageFileRight || image == kImageFolderRight) {
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(13, 6, 3, 6);
    } else if (image == kImageError) {
        dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
        dc.DrawLine(4, 4, 12, 12);
        dc.DrawLine(12, 4, 4, 12);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

std::string OwnProgramPath() {
    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    if (name.empty()) {
        return kAppName;
    }
    // The root folder already ends in a slash: "/" and "tool" give "/tool", while "/opt" and
    // "tool" give "/opt/tool".
    return folder == "/" ? folder + name : folder + "/" + name;
}

// ---- The list -----------------------------------------------------------------------------

CDirView::CDirView(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
      m_images(kIconSize, kIconSize, true, kImageNone + 1) {
    // A row's image number is used directly as an index into this list, so the images have to be
    // added in ascending order from 0 without a gap.
    for (int image = 0; image <= kImageNone; ++image) {
        m_images.Add(DrawRowImage(image));
    }
    // SetImageList does not take ownership; m_images has to live as long as the list shows it.
    SetImageList(&m_images, wxIMAGE_LIST_SMALL);
    for (int column = 0; column < kFolderColumns; ++column) {
        AppendColumn(FolderColumnOf(column).title, wxLIST_FORMAT_LEFT);
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Put off until the resize has been handled, so that FitColumns reads the final client
        // width.
        CallAfter([this] { FitColumns(); });
    });
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { ClickColumn(event.GetColumn()); });
}

void CDirView::FitColumns() {
    const std::vector<int> widths = FolderColumnWidths(GetClientSize().GetWidth());
    for (int column = 0; column < kFolderColumns; ++column) {
        // Every column reads its width without a check, so FolderColumnWidths has to return at
        // least kFolderColumns values.
        SetColumnWidth(column, widths[static_cast<std::size_t>(column)]);
    }
}

void CDirView::SetRows(std::vector<FolderRow> rows) {
    m_rows = std::move(rows);
    // The control is told only the number of rows. The refresh is needed because new rows may have
    // the same count as the old ones and still differ in content.
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

void CDirView::ClickColumn(int column) {
    if (column < 0 || column >= kFolderColumns) {
        return;
    }
    // The click updates the sort state first, since the indicator and the sort both read it.
    // Sorting m_rows itself keeps a row number from an event valid as an index into Rows().
    m_sort.OnColumnClick(column);
    ShowSortIndicator(m_sort.Column(), m_sort.Ascending());
    SortFolderRows(m_rows, m_sort.Column(), m_sort.Ascending());
    Refresh();
}

wxString CDirView::OnGetItemText(long item, long column) const {
    if (item < 0 || static_cast<std::size_t>(item) >= m_rows.size() || column < 0 ||
        column >= kFolderColumns) {
        return wxString();
    }
    return Utf8ToWx(m_rows[static_cast<std::size_t>(item)].texts[column]);
}

int CDirView::OnGetItemImage(long item) const {
    // Both image hooks answer from one place, so they cannot disagree.
    return OnGetItemColumnImage(item, 0);
}

int CDirView::OnGetItemColumnImage(long item, long column) const {
    // Only the first column carries an image; -1 tells wxWidgets to draw none.
    if (column != 0 || item < 0 || static_cast<std::size_t>(item) >= m_rows.size()) {
        return -1;
    }
    return m_rows[static_cast<std::size_t>(item)].image;
}

// ---- The window ---------------------------------------------------------------------------

CDirFrame::CDirFrame(wxWindow* parent, CSeamwrightApp& app, IStatusPanes* statusBar)
    : wxPanel(parent, wxID_ANY), m_app(app), m_statusBar(statusBar) {
    m_pathBar = new CFilePathBar(this, wxID_ANY);
    m_view = new CDirView(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pathBar, 0, wxEXPAND);
    column->Add(m_view, 1, wxEXPAND);
    SetSizer(column);
    m_pathBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { m_pathBar->SplitEvenly(); });
    });
    m_view->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                 [this](wxListEvent& event) { OpenRow(event.GetIndex()); });
    // A row that could not be compared says why in the message pane.
    m_view->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        const std::vector<FolderRow>& rows = m_view->Rows();
        const long row = event.GetIndex();
        if (m_statusBar != nullptr && row >= 0 && static_cast<std::size_t>(row) < rows.size()) {
            // Written for each selected row, so the text of the row selected before does not stay.
            m_statusBar->SetPaneText(kStatusPaneMessage,
                                     rows[static_cast<std::size_t>(row)].errorText);
        }
    });
}

void CDirFrame::ShowResults(bool showSummary) {
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        top->SetLabel(kTextFolderCaption);
    }
    const std::vector<std::string>& paths = m_app.Paths();
    const std::string first = paths.size() > 0 ? paths[0] : std::string();
    const std::string second = paths.size() > 1 ? paths[1] : std::string();
    // A label replaces the path only in the display; the roots below are taken from the paths
    // themselves, because rows are opened with them.
    m_pathBar->SetPathText(0, m_app.LeftLabel().empty() ? first : m_app.LeftLabel());
    m_pathBar->SetPathText(1, m_app.RightLabel().empty() ? second : m_app.RightLabel());
    m_pathBar->SplitEvenly();
    m_leftRoot = FolderRoot(first);
    m_rightRoot = FolderRoot(second);
    // Has to run before the status texts and the summary, which read the counters it fills.
    m_view->SetRows(BuildFolderRows(m_app.FolderResults(), m_app.Options(), m_counters));
    if (m_statusBar != nullptr) {
        m_statusBar->SetPaneText(kStatusPaneLine,
                                 FormatText(kTextTotalItems, {std::to_string(m_counters.total)}));
        m_statusBar->SetPaneText(
            kStatusPaneState,
            FormatText(kTextDifferentFiles, {std::to_string(m_counters.differentFiles)}));
        m_statusBar->SetPaneText(
            kStatusPaneMerged,
            FormatText(kTextIdenticalFiles, {std::to_string(m_counters.identicalFiles)}));
    }
    // Kept even when it is not shown now, so that ShowSummary can show it again later without a
    // new count.
    m_summary = FolderSummaryText(m_counters);
    if (showSummary) {
        ShowSummary();
    }
}

void CDirFrame::ShowSummary() {
    wxMessageDialog box(this, Utf8ToWx(m_summary), kAppName, wxOK);
    RunMessageBox(box);
}

void CDirFrame::OpenRow(long row) {
    const std::vector<FolderRow>& rows = m_view->Rows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) {
        return;
    }
    // The row number is a position in the sorted rows, the same order the user sees. Without a
    // plan for the row, activating it does nothing.
    const std::optional<LaunchPlan> plan =
        PlanRowOpen(rows[static_cast<std::size_t>(row)], m_leftRoot, m_rightRoot, m_app.Options(),
                    OwnProgramPath());
    if (plan) {
        // Not waited for; a start that fails says nothing, as the shell's start did not.
        static_cast<void>(m_launcher->Launch(plan->program, plan->arguments));
    }
}

}  // namespace qst::difftool
