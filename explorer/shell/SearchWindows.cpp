/*
 * Shows the rows found by a status or wildcard search in list windows and runs file commands on
 * the selected ones. The shared base class adds the common buttons, fills the list and guards the
 * commands; each derived constructor adds its own buttons and then calls Finish, which has to come
 * last. A command takes the selected paths, hands them to the search rules and, when these report
 * a change, refills the list from the window's own rows. Each kind of search has its own window
 * registry and pending-close flag, shared by its windows and its static functions.
 */
#include "explorer/shell/SearchWindows.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/HistoryRules.h"

namespace qst {

namespace {

// The two registries, one per kind (opening one kind's window frees only that kind's closed
// windows), with the flag of a close of every window that waits for a running operation.
CListWindow::Registry& RegistryOf(SearchResultKind kind) {
    // Function-local statics are made on first use and live until the program ends, so each caller
    // that asks for the same kind gets the same registry.
    static CListWindow::Registry status;
    static CListWindow::Registry wildcard;
    return kind == SearchResultKind::status ? status : wildcard;
}

// Returns a reference because the windows and CloseAll must work on the same flag; a copy would
// hide a pending close from the windows that have to act on it.
bool& CloseAllPendingOf(SearchResultKind kind) {
    static bool status = false;
    static bool wildcard = false;
    return kind == SearchResultKind::status ? status : wildcard;
}

// The column order has to match the order of the texts from SearchRowTexts, because FillResultList
// places each text by its index alone.
std::vector<CListWindow::Column> ColumnsOf(SearchResultKind kind) {
    std::vector<CListWindow::Column> columns;
    for (const SearchColumn& column : SearchResultColumns(kind)) {
        columns.push_back({column.header, column.percent, column.wholeCells});
    }
    return columns;
}

}  // namespace

// ---- Window ----------------------------------------------------------------------------------

CSearchResultWindow::CSearchResultWindow(wxWindow& owner, IHistoryWindowHost& host,
                                         IFrameForFlows& views, const CSearchResultItemArray& rows,
                                         SearchResultKind kind)
    : CListWindow(owner, host.Explorer(), views, RegistryOf(kind), CloseAllPendingOf(kind),
                  kSearchResultCaption, wxMAXIMIZE_BOX, ColumnsOf(kind), wxSize(620, 340), false),
      m_host(host),
      m_kind(kind),
      m_rows(rows) {
    // Nothing is selected until the user selects.
    m_remembered.clear();
    // Without its pictures the control still lists everything by name.
    static_cast<void>(InitFileListImageList(*m_list));
    // These two are added before the derived class adds its own buttons. The label of the second
    // depends on the kind, but both kinds run the same getLatest command from it.
    m_view = AddButton("&View");
    m_get = AddButton(kind == SearchResultKind::status ? "&Get latest version" : "&Get");
}

// Called at the end of the derived constructors and not from the base one: it reaches
// UpdateButtons, and during base construction a virtual call would not yet arrive at the derived
// version, whose buttons would not exist either.
void CSearchResultWindow::Finish() {
    FinishLayout(
        m_kind == SearchResultKind::status ? kStatusSearchExportName : kWildcardSearchExportName,
        m_kind == SearchResultKind::status ? kStatusSearchResultHelpId
                                           : kWildcardSearchResultHelpId,
        false);
    // The list is filled before the buttons are updated, since their states depend on the rows
    // selected after the fill.
    FillResultList();
    UpdateButtons();
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetLatest(); });
}

void CSearchResultWindow::FillResultList() {
    // The same row positions are selected again after the refill.
    const std::vector<std::size_t> selected = SelectedRows();
    // An empty selection leaves the remembered positions as they were. With rows 2 and 5 selected,
    // {2, 5} is stored and selected again after the refill; if nothing is selected at the next
    // refill, {2, 5} is still used. On the first fill the memory is empty, so no row gets
    // selected.
    if (!selected.empty()) {
        m_remembered = selected;
    }
    m_list->DeleteAllItems();
    // User and computer are fetched once for the whole fill, as they are the same for each row.
    const std::string user = m_host.Explorer().LoggedInUser();
    const std::string computer = CClientUiTools::GetLocalComputerName();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        // At least one text per row is needed, because the first one creates the list item. The
        // row's state code serves as its picture index, and the remaining texts fill the columns
        // from 1 on.
        const std::vector<std::string> texts = SearchRowTexts(m_rows[row], m_kind, user, computer);
        const long item =
            m_list->InsertItem(static_cast<long>(row), WxText(texts[0]), m_rows[row].stateCode);
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), WxText(texts[column]));
        }
    }
    FitColumns();
    SelectRows(m_remembered);
    const std::vector<std::size_t> shown = SelectedRows();
    // Deleting the items loses the scroll position, so the first selected row is brought back into
    // view.
    if (!shown.empty()) {
        m_list->EnsureVisible(static_cast<long>(shown.front()));
    }
}

std::vector<std::string> CSearchResultWindow::SelectedPaths() const {
    std::vector<std::string> paths;
    // Positions without a matching row are left out, so the result can be shorter than the
    // selection and may be empty. Callers check the size before they use the first path.
    for (const std::size_t row : SelectedRows()) {
        if (row < m_rows.size()) {
            paths.push_back(m_rows[row].path);
        }
    }
    return paths;
}

// ---- Operations shared by both windows --------------------------------------------------------

void CSearchResultWindow::OnView() {
    const std::vector<std::string> paths = SelectedPaths();
    // Viewing needs exactly one file, and nothing starts while another operation of this window is
    // running.
    if (!m_busy && paths.size() == 1) {
        ViewSearchRow(m_host.Explorer(), *this, paths.front());
    }
}

void CSearchResultWindow::OnGetLatest() {
    // Wildcard results can come from several projects, and a get is started only when all selected
    // files lie in one. Otherwise the click does nothing. Status results go straight on without
    // this test.
    if (m_kind == SearchResultKind::wildcard && !AllInOneProject(SelectedPaths())) {
        return;
    }
    RunOnSelection(EverydayCommand::getLatest);
}

void CSearchResultWindow::RunOnSelection(EverydayCommand command) {
    // The paths are copied out before the command runs, so they do not depend on the list, which
    // may be refilled afterwards.
    const std::vector<std::string> paths = SelectedPaths();
    if (m_busy || paths.empty()) {
        return;
    }
    if (RunOnSearchRows(m_host.Explorer(), *this, command, paths, m_rows)) {
        FillResultList();
    }
    // Button states are worked out again even when the command reports no change, and after the
    // refill, because that sets the selection anew.
    if (!m_busy) {
        UpdateButtons();
    }
}

// ---- Status search result window ---------------------------------------------------------------

CDialogStatusSearchResult* CDialogStatusSearchResult::Open(wxWindow& owner,
                                                           IHistoryWindowHost& host,
                                                           IFrameForFlows& views,
                                                           const CSearchResultItemArray& rows) {
    auto* window = new CDialogStatusSearchResult(owner, host, views, rows);
    // The registry must be the one for the kind the constructor passes to its base. The caller
    // does not own the returned window: once closed, it can be freed when another window of this
    // kind opens.
    Present(RegistryOf(SearchResultKind::status), window);
    return window;
}

bool CDialogStatusSearchResult::CloseAll() {
    return CListWindow::CloseAll(RegistryOf(SearchResultKind::status),
                                 CloseAllPendingOf(SearchResultKind::status));
}

std::size_t CDialogStatusSearchResult::RegisteredCount() {
    return RegistryOf(SearchResultKind::status).Size();
}

std::vector<CDialogStatusSearchResult*> CDialogStatusSearchResult::ShownWindows() {
    return ShownOf<CDialogStatusSearchResult>(RegistryOf(SearchResultKind::status));
}

CDialogStatusSearchResult::CDialogStatusSearchResult(wxWindow& owner, IHistoryWindowHost& host,
                                                     IFrameForFlows& views,
                                                     const CSearchResultItemArray& rows)
    : CSearchResultWindow(owner, host, views, rows, SearchResultKind::status) {
    m_checkOut = AddButton("Check &out");
    m_checkIn = AddButton("Check &in");
    m_undo = AddButton("&Undo Check out");
    m_difference = AddButton("Show &Difference");
    m_history = AddButton("Show Hi&story");
    // The five buttons above must exist by now, because Finish updates the button states and that
    // code uses all of them.
    Finish();
    m_checkOut->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckOut(); });
    m_checkIn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckIn(); });
    m_undo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndoCheckOut(); });
    m_difference->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowDifference(); });
    m_history->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowHistory(); });
}

void CDialogStatusSearchResult::UpdateButtons() {
    // Calls that come before the buttons exist are ignored. During an operation the states stay as
    // they are, and RunOnSelection updates them when it is over.
    if (IsBusy() || m_checkOut == nullptr || ExportButton() == nullptr) {
        return;
    }
    const StatusSearchButtons buttons = StatusSearchButtonsNow(m_host.Explorer(), SelectedPaths());
    ViewButton()->Enable(buttons.view);
    m_history->Enable(buttons.history);
    m_difference->Enable(buttons.difference);
    GetButton()->Enable(buttons.get);
    m_undo->Enable(buttons.undo);
    m_checkOut->Enable(buttons.checkOut);
    m_checkIn->Enable(buttons.checkIn);
    ExportButton()->Enable(buttons.exportList);
}

void CDialogStatusSearchResult::OnCheckOut() {
    RunOnSelection(EverydayCommand::checkOut);
}

void CDialogStatusSearchResult::OnCheckIn() {
    RunOnSelection(EverydayCommand::checkIn);
}

void CDialogStatusSearchResult::OnUndoCheckOut() {
    RunOnSelection(EverydayCommand::undoCheckOut);
}

void CDialogStatusSearchResult::OnShowDifference() {
    if (!IsBusy()) {
        // The whole selection is passed on, so unlike View and Show History this handler does not
        // check the number of files itself.
        ShowSearchDifference(m_host.Explorer(), *this, SelectedPaths());
    }
}

void CDialogStatusSearchResult::OnShowHistory() {
    // History does not go through RunOnSelection, since it changes no rows and needs no refill. It
    // works for exactly one file.
    const std::vector<std::string> paths = SelectedPaths();
    if (IsBusy() || paths.size() != 1) {
        return;
    }
    // The main window's Show History path: its output lines, and a new File History window
    // each time, beside the main window.
    CHistoryCommandUi history(m_owner, m_host, Views());
    // The history window or the reason it could not open is what the user sees.
    static_cast<void>(
        Locked([&] { return ShowSearchRowHistory(m_host, history, paths.front()) ? 0 : 1; }));
}

// ---- Wildcard search result window -------------------------------------------------------------

CDialogWildcardSearchResult* CDialogWildcardSearchResult::Open(wxWindow& owner,
                                                               IHistoryWindowHost& host,
                                                               IFrameForFlows& views,
                                                               const CSearchResultItemArray& rows) {
    auto* window = new CDialogWildcardSearchResult(owner, host, views, rows);
    Present(RegistryOf(SearchResultKind::wildcard), window);
    return window;
}

bool CDialogWildcardSearchResult::CloseAll() {
    return CListWindow::CloseAll(RegistryOf(SearchResultKind::wildcard),
                                 CloseAllPendingOf(SearchResultKind::wildcard));
}

std::size_t CDialogWildcardSearchResult::RegisteredCount() {
    return RegistryOf(SearchResultKind::wildcard).Size();
}

std::vector<CDialogWildcardSearchResult*> CDialogWildcardSearchResult::ShownWindows() {
    return ShownOf<CDialogWildcardSearchResult>(RegistryOf(SearchResultKind::wildcard));
}

CDialogWildcardSearchResult::CDialogWildcardSearchResult(wxWindow& owner, IHistoryWindowHost& host,
                                                         IFrameForFlows& views,
                                                         const CSearchResultItemArray& rows)
    : CSearchResultWindow(owner, host, views, rows, SearchResultKind::wildcard) {
    // This kind adds no buttons of its own, so the layout can be finished at once.
    Finish();
}

void CDialogWildcardSearchResult::UpdateButtons() {
    if (IsBusy() || ExportButton() == nullptr) {
        return;
    }
    // These states follow from the selected paths alone, whereas the status window also asks the
    // explorer.
    const WildcardSearchButtons buttons = WildcardSearchButtonStates(SelectedPaths());
    ViewButton()->Enable(buttons.view);
    GetButton()->Enable(buttons.get);
    ExportButton()->Enable(buttons.exportList);
}

}  // namespace qst
