#include "explorer/shell/FileListView.h"

#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <string_view>

#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr wxWindowID kFileListControlId = 1028;
constexpr int kProgressRange = 100;
constexpr int kColumnTextMargin = 8;
// The line under the top row.
const wxColour kTopRowLine(0x42, 0x41, 0x42);

std::string_view TrimmedView(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Trimmed(const std::string& text) {
    return std::string(TrimmedView(text));
}

// The time a row without a date sorts by. Only such a row needs the clock: a refill of
// tens of thousands of dated rows would read it for each.
platform::COleDateTime NowForUndated(const FileListRow& row) {
    return row.date.IsValid() ? platform::COleDateTime() : platform::COleDateTime::GetCurrentTime();
}

}  // namespace

// The list as the client library fills it.
class CFileListCtrl::CViewAdapter final : public IFileListView {
public:
    CViewAdapter(CFileListCtrl& list, IExplorerForViews& host) : m_list(list), m_host(host) {}

    void LoadProjectFileItems(CProjectTreeCache& cache) override {
        qst::LoadProjectFileItems(cache, m_host.Explorer().LoggedInUser());
    }
    void RemoveAllItems() override { m_list.RemoveAllItems(); }
    void AddFileItem(const FileListRow& row) override { m_list.AddFileItem(row); }
    void UpdateFileItem(int row, const FileListRow& values) override {
        m_list.UpdateFileItem(row, values);
    }
    int GetItemCount() const override { return m_list.Model().RowCount(); }
    int GetColumnCount() const override { return m_list.GetColumnCount(); }
    std::string GetItemText(int row, int column) const override {
        return m_list.CellText(row, column);
    }
    int GetSortColumn() const override { return m_list.GetSortColumn(); }
    bool IsSortAscending() const override { return m_list.IsSortAscending(); }
    void SortItems(int column, bool ascending) override { m_list.SortItems(column, ascending); }
    void RestoreSelection() override { m_list.RestoreSelection(); }
    void Redraw() override {
        // The rows only: the header shows what it showed.
        m_list.GetTargetWindow()->Refresh();
        m_list.Update();
    }

private:
    CFileListCtrl& m_list;
    IExplorerForViews& m_host;
};

// Local files dragged from the desktop onto the list.
class CFileListCtrl::CDropTarget final : public wxFileDropTarget {
public:
    explicit CDropTarget(CFileListCtrl& list) : m_list(list) {}

    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override {
        return m_list.m_host.CanTakeDrops() ? wxDragCopy : wxDragNone;
    }
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        if (!m_list.m_host.CanTakeDrops()) {
            return false;
        }
        std::vector<std::string> paths;
        for (const wxString& name : names) {
            paths.push_back(name.utf8_string());
        }
        // The drop's work runs once the desktop's drag has ended.
        m_list.CallAfter([&list = m_list, paths] { list.DropLocalPaths(paths); });
        return true;
    }

private:
    CFileListCtrl& m_list;
};

CFileListCtrl::CFileListCtrl(wxWindow* parent, wxWindowID id, IExplorerForViews& host,
                             IFrameForViews& window, IFrameForDrops& drops)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      m_host(host),
      m_window(window),
      m_drops(drops),
      m_view(std::make_unique<CViewAdapter>(*this, host)) {
    // Without its pictures the control still lists everything by name.
    static_cast<void>(InitFileListImageList(*this));
    SetDropTarget(new CDropTarget(*this));
    Bind(wxEVT_LIST_COL_CLICK, &CFileListCtrl::OnColumnClick, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CFileListCtrl::OnActivated, this);
    const auto selectionChanged = [this](wxListEvent& event) {
        m_window.ForgetSelectionFacts();
        event.Skip();
    };
    Bind(wxEVT_LIST_ITEM_SELECTED, selectionChanged);
    Bind(wxEVT_LIST_ITEM_DESELECTED, selectionChanged);
    Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        if (event.GetColumn() == kFileListUserColumn) {
            m_userColumnSized = true;
        }
        // The user sizes the columns from now on.
        m_fitDefaults = false;
        event.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (m_fitDefaults) {
            FitColumnsToWidth();
        }
    });
    wxWindow* rows = GetTargetWindow() != nullptr ? GetTargetWindow() : this;
    const auto click = [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { AfterClick(); });
    };
    rows->Bind(wxEVT_LEFT_DOWN, click);
    rows->Bind(wxEVT_RIGHT_DOWN, [this, click](wxMouseEvent& event) {
        m_lastRightPress = event.GetTimestamp();
        click(event);
    });
    // The list takes a double click of any button for an activation, which would open the
    // file. A right double click is the user's second right click, with its selection and its
    // menu; GTK hands its press over on its own or only as the double click.
    rows->Bind(wxEVT_RIGHT_DCLICK, [rows, this](const wxMouseEvent& event) {
        if (event.GetTimestamp() != m_lastRightPress) {
            wxMouseEvent press(event);
            press.SetEventType(wxEVT_RIGHT_DOWN);
            rows->GetEventHandler()->ProcessEvent(press);
            wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(),
                                    rows->ClientToScreen(event.GetPosition()));
            menu.SetEventObject(this);
            GetEventHandler()->ProcessEvent(menu);
        }
    });
}

CFileListCtrl::~CFileListCtrl() = default;

IFileListView& CFileListCtrl::View() {
    return *m_view;
}

bool CFileListCtrl::InsertColumns(const std::string& spec) {
    for (const ColumnSpec& column : ParseColumnSpec(spec)) {
        m_specWidths.push_back(column.width);
        if (InsertColumn(GetColumnCount(), WxText(column.heading), wxLIST_FORMAT_LEFT,
                         std::max(column.width, MinimumColumnWidth(GetColumnCount()))) < 0) {
            return false;
        }
    }
    return true;
}

void CFileListCtrl::FitDefaultWidths() {
    m_fitDefaults = true;
    FitColumnsToWidth();
}

void CFileListCtrl::FitColumnsToWidth() {
    // Room for a vertical scroll bar, which comes once the rows fill the list.
    const int available =
        GetClientSize().GetWidth() - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    if (available <= 0) {
        return;
    }
    std::vector<int> minimums;
    for (int column = 0; column < GetColumnCount(); ++column) {
        minimums.push_back(MinimumColumnWidth(column));
    }
    // The users shown so far stay whole, as FitUserColumnTo made them.
    if (!m_userColumnSized && kFileListUserColumn < GetColumnCount()) {
        int& users = minimums[static_cast<std::size_t>(kFileListUserColumn)];
        users = std::max(users, m_widestUsers);
    }
    const std::vector<int> widths = FitColumnWidths(m_specWidths, minimums, available);
    for (int column = 0; column < GetColumnCount() && column < static_cast<int>(widths.size());
         ++column) {
        if (GetColumnWidth(column) != widths[static_cast<std::size_t>(column)]) {
            SetColumnWidth(column, widths[static_cast<std::size_t>(column)]);
        }
    }
}

int CFileListCtrl::MinimumColumnWidth(int column) const {
    // Widths saved by a client with another font may be too narrow for this one: a column
    // is at least as wide as its heading and what it must show whole (dates, statuses).
    int width = 0;
    for (const std::string& text : FileListColumnMustFit(column)) {
        width = std::max(width, GetTextExtent(WxText(text)).GetWidth());
    }
    return width + 2 * FromDIP(kColumnTextMargin);
}

void CFileListCtrl::FitUserColumnTo(int row) {
    // The saved width suits the names the user knows; a longer one ("admin..." for several
    // users) widens the column rather than being cut, until the user sets the width.
    if (m_userColumnSized || kFileListUserColumn >= GetColumnCount()) {
        return;
    }
    const std::string& users = m_model.Row(row).user;
    if (users.empty() || !m_fittedUsers.insert(users).second) {
        return;
    }
    const int needed = GetTextExtent(WxText(users)).GetWidth() + 2 * FromDIP(kColumnTextMargin);
    m_widestUsers = std::max(m_widestUsers, needed);
    if (needed > GetColumnWidth(kFileListUserColumn)) {
        SetColumnWidth(kFileListUserColumn, needed);
    }
}

wxString CFileListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= m_model.RowCount() || column < 0 || column >= kFileListColumns) {
        return {};
    }
    return WxText(FileListCellText(m_model.Row(static_cast<int>(item)), static_cast<int>(column)));
}

int CFileListCtrl::OnGetItemImage(long item) const {
    return item >= 0 && item < m_model.RowCount() ? m_model.Row(static_cast<int>(item)).image : -1;
}

std::string CFileListCtrl::CellText(int row, int column) const {
    if (row < 0 || row >= m_model.RowCount() || column < 0 || column >= kFileListColumns) {
        return {};
    }
    return FileListCellText(m_model.Row(row), column);
}

void CFileListCtrl::RemoveAllItems() {
    m_window.ForgetSelectionFacts();
    m_model.Clear();
    // An empty count clears the selection as deleting every item would, but the scroll
    // bars are set only for the count the refill ends with: the bars going away and back
    // have GTK lay the list out again and draw its header too.
    SetItemCount(0);
}

int CFileListCtrl::AddFileItem(const FileListRow& row) {
    m_window.ForgetSelectionFacts();
    const int index = m_model.Add(MakeFileListRowValues(row, NowForUndated(row)));
    SetItemCount(m_model.RowCount());
    FitUserColumnTo(index);
    return index;
}

void CFileListCtrl::UpdateFileItem(int row, const FileListRow& values) {
    m_window.ForgetSelectionFacts();
    if (m_model.Update(row, MakeFileListRowValues(values, NowForUndated(values)))) {
        FitUserColumnTo(row);
        RefreshItem(row);
    }
}

std::vector<int> CFileListCtrl::SelectedRows() const {
    const std::vector<long> items = SelectedItems(*this);
    return {items.begin(), items.end()};
}

void CFileListCtrl::SelectRow(int row, bool selected) {
    if (row >= 0 && row < m_model.RowCount()) {
        SetItemState(row, selected ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

void CFileListCtrl::SelectOnly(const std::vector<int>& rows) {
    for (const int row : SelectedRows()) {
        SelectRow(row, false);
    }
    for (const int row : rows) {
        SelectRow(row, true);
    }
}

void CFileListCtrl::SortItems(int column, bool ascending) {
    SelectOnly(m_model.Sort(column, ascending, SelectedRows()));
    if (GetSortIndicator() != column || IsAscendingSortIndicator() != ascending) {
        ShowSortIndicator(column, ascending);
    }
    ShowSortColumn(m_window, column);
    GetTargetWindow()->Refresh();
}

void CFileListCtrl::RestoreSelection() {
    ShowItemCount(m_window, m_model.RowCount());
    if (m_model.RowCount() == 0) {
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (!selected.empty()) {
        m_selectionText = SelectionTextOfRows(m_model, selected);
        return;
    }
    const std::vector<int> again = RowsToSelectAgain(m_model, m_selectionText);
    for (const int row : again) {
        SelectRow(row, true);
    }
    if (!again.empty()) {
        EnsureVisible(again.front());
    }
}

void CFileListCtrl::GetRowNameAndKind(int row, std::string& name, std::string& kind) const {
    name.clear();
    kind.clear();
    if (row >= 0 && row < m_model.RowCount()) {
        name = Trimmed(m_model.Row(row).name);
        kind = Trimmed(m_model.Row(row).kind);
    }
}

FileListSelection CFileListCtrl::CollectSelection() const {
    return SelectionOfRows(m_model, SelectedRows());
}

int CFileListCtrl::CountSelectedFiles() const {
    // The enabling asks for this for every command at every update: the toolkit's own count
    // when every row is a file's.
    if (m_model.OtherRowCount() == 0) {
        return GetSelectedItemCount();
    }
    int files = 0;
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (item < m_model.RowCount() &&
            platform::EqualsNoCaseAscii(TrimmedView(m_model.Row(static_cast<int>(item)).kind),
                                        kFileRowKind)) {
            ++files;
        }
    }
    return files;
}

void CFileListCtrl::OnColumnClick(wxListEvent& event) {
    if (const std::optional<SortOrder> order =
            SortOnHeaderClick(m_host, event.GetColumn(), {GetSortColumn(), IsSortAscending()})) {
        SortItems(order->column, order->ascending);
    }
}

void CFileListCtrl::OnActivated(wxListEvent& event) {
    std::string name;
    std::string kind;
    GetRowNameAndKind(static_cast<int>(event.GetIndex()), name, kind);
    ActivateFileListRow(m_host, m_window, kind);
}

void CFileListCtrl::AfterClick() {
    RestoreSelection();
    m_window.SetFileListActive(true);
}

bool CFileListCtrl::DropLocalPaths(const std::vector<std::string>& paths) {
    return DropLocalPathsOnList(m_host, m_drops, paths);
}

void CFileListCtrl::ShowOperationRunning(bool running) {
    const wxCursor cursor = running ? wxCursor(wxCURSOR_WAIT) : wxNullCursor;
    SetCursor(cursor);
    if (GetTargetWindow() != nullptr) {
        GetTargetWindow()->SetCursor(cursor);
    }
}

// ---- The view ----------------------------------------------------------------------------

CListFormView::CListFormView(wxWindow* parent, IExplorerForViews& host, IFrameForViews& window,
                             IFrameForDrops& drops)
    : wxPanel(parent, wxID_ANY), m_host(host), m_window(window) {
    // The top row is a window of its own: an operation swaps its captions at its start and
    // end, and controls shown or hidden straight on the view made GTK draw every row of the
    // list again each time.
    m_topPanel = new wxPanel(this, wxID_ANY);
    m_locationCaption = new wxStaticText(m_topPanel, wxID_ANY, "Working Folder:");
    m_link = new CHyperLinkStatic(m_topPanel, wxID_ANY, "");
    m_progressCaption = new wxStaticText(m_topPanel, wxID_ANY, "Progress: ");
    m_progress = new wxGauge(m_topPanel, wxID_ANY, kProgressRange);
    m_list = new CFileListCtrl(this, kFileListControlId, host, window, drops);

    m_topRow = new wxBoxSizer(wxHORIZONTAL);
    m_topRow->Add(m_locationCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(4));
    m_topRow->Add(m_link, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    m_topRow->Add(m_progressCaption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    m_topRow->Add(m_progress, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_topPanel->SetSizer(m_topRow);
    column->Add(m_topPanel, 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(3));
    column->Add(m_list, 1, wxEXPAND | wxTOP, 1);
    SetSizer(column);
    m_progressCaption->Hide();
    m_progress->Hide();

    // The columns at their saved widths, or widths that fit the list when none were saved;
    // the sort order comes with the login.
    CExplorerState state;
    state.LoadKeepingDefaults();
    m_list->InsertColumns(FileListColumnSpec(state));
    if (HasDefaultColumnWidths(state)) {
        m_list->FitDefaultWidths();
    }

    Bind(wxEVT_PAINT, &CListFormView::OnPaint, this);
    m_list->Bind(wxEVT_LIST_BEGIN_DRAG, &CListFormView::OnBeginDrag, this);
    Bind(wxEVT_MOTION, &CListFormView::OnDragMotion, this);
    Bind(wxEVT_LEFT_UP, &CListFormView::OnDragEnd, this);
    Bind(wxEVT_RIGHT_UP, &CListFormView::OnDragEnd, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    wxWindow* rows = m_list->GetTargetWindow() != nullptr ? m_list->GetTargetWindow() : m_list;
    rows->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Activate();
        event.Skip();
    });
    m_list->Bind(wxEVT_CONTEXT_MENU, &CListFormView::OnContextMenu, this);
    rows->Bind(wxEVT_CONTEXT_MENU, &CListFormView::OnContextMenu, this);
}

// Both the toolkit's list and GTK send a menu event for one right press: the press opens
// one menu, not a second one once the user has closed the first.
void CListFormView::OnContextMenu(wxContextMenuEvent& event) {
    if (event.GetPosition() != wxDefaultPosition) {
        if (m_list->LastRightPress() == m_menuPress) {
            return;
        }
        m_menuPress = m_list->LastRightPress();
    }
    ShowContextMenu(event.GetPosition());
}

void CListFormView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const int y = m_list->GetPosition().y - 1;
    dc.SetPen(wxPen(kTopRowLine));
    dc.DrawLine(0, y, GetClientSize().GetWidth(), y);
}

void CListFormView::SetLocationText(const std::string& text) {
    m_locationText = text;
    m_link->SetTextAndTarget(text);
    Layout();
}

void CListFormView::ShowProgress(bool shown) {
    m_progress->SetValue(0);
    const int rowHeight = m_topRow->CalcMin().GetHeight();
    m_locationCaption->Show(!shown);
    m_link->Show(!shown);
    m_progressCaption->Show(shown);
    m_progress->Show(shown);
    // Only the top row changes. Laid out whole, the view would hand the list its size again,
    // and the list draws every row it shows then: twice for each operation, for nothing.
    if (m_topRow->CalcMin().GetHeight() == rowHeight) {
        m_topPanel->Layout();
    } else {
        Layout();
    }
}

void CListFormView::SetProgress(int position) {
    m_progress->SetValue(std::clamp(position, 0, kProgressRange));
}

void CListFormView::Activate() {
    m_window.SetFileListActive(true);
    m_list->SetSelectionText(
        SelectionTextOnActivation(m_list->Model(), m_list->GetSelectionText()));
}

std::unique_ptr<wxMenu> CListFormView::BuildContextMenu() {
    auto menu = std::make_unique<wxMenu>();
    for (const ContextMenuItem& entry :
         FileListContextMenuNow(m_window, m_list->CollectSelection())) {
        if (entry.id == 0) {
            menu->AppendSeparator();
            continue;
        }
        menu->Append(WxIdOfCommand(entry.id), WxText(entry.text))->Enable(entry.enabled);
    }
    return menu;
}

void CListFormView::RunContextEntry(int id) {
    if (const int command = FrameCommandOfContextEntry(id); command != 0) {
        m_window.RunCommand(command);
    }
}

void CListFormView::ShowContextMenu(const wxPoint& screenPoint) {
    m_window.SetFileListActive(true);
    if (!CanOpenViewMenu(m_host)) {
        return;
    }
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    const wxPoint point =
        screenPoint == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(screenPoint);
    const int chosen = GetPopupMenuSelectionFromUser(*menu, point);
    if (chosen != wxID_NONE) {
        RunContextEntry(CommandOfWxId(chosen));
    }
}

bool CListFormView::CanDropSelectedFilesOn(const std::string& project) const {
    return CanDropListFilesOn(m_host, project, m_list->CollectSelection());
}

bool CListFormView::ShareSelectedFilesInto(const std::string& project) {
    return ShareListFilesInto(m_host, m_window, project, m_list->CollectSelection());
}

void CListFormView::OnBeginDrag(wxListEvent& event) {
    if (!CanDragListFiles(m_host, m_list->CollectSelection())) {
        event.Skip();
        return;
    }
    m_dragging = true;
    m_dropAllowed = false;
    CaptureMouse();
}

namespace {

// The project tree under a point of the screen, and its item there.
CProjectTreeCtrl* TreeAt(const wxPoint& screenPoint, wxTreeItemId& item) {
    auto* tree = dynamic_cast<CProjectTreeCtrl*>(wxFindWindowAtPoint(screenPoint));
    item = tree != nullptr ? tree->HitTest(tree->ScreenToClient(screenPoint)) : wxTreeItemId();
    return tree;
}

}  // namespace

void CListFormView::OnDragMotion(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    wxTreeItemId item;
    CProjectTreeCtrl* tree = TreeAt(ClientToScreen(event.GetPosition()), item);
    if (m_highlightTree != nullptr && m_highlightTree != tree) {
        m_highlightTree->ShowDropHighlight(wxTreeItemId());
    }
    m_highlightTree = tree;
    if (tree != nullptr) {
        tree->ShowDropHighlight(item);
    }
    m_dropAllowed =
        tree != nullptr && item.IsOk() && CanDropSelectedFilesOn(tree->ProjectPathOf(item));
    SetCursor(m_dropAllowed ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_NO_ENTRY));
}

void CListFormView::OnDragEnd(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    wxTreeItemId item;
    CProjectTreeCtrl* tree = TreeAt(ClientToScreen(event.GetPosition()), item);
    const bool allowed = m_dropAllowed && tree != nullptr && item.IsOk();
    const std::string project = allowed ? tree->ProjectPathOf(item) : std::string();
    EndDrag();
    if (allowed) {
        ShareSelectedFilesInto(project);
    }
}

void CListFormView::EndDrag() {
    m_dragging = false;
    if (HasCapture()) {
        ReleaseMouse();
    }
    SetCursor(wxNullCursor);
    if (m_highlightTree != nullptr) {
        m_highlightTree->ShowDropHighlight(wxTreeItemId());
        m_highlightTree = nullptr;
    }
}

}  // namespace qst
