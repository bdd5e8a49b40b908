#include "explorer/shell/SearchWindows.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"

namespace qst {

namespace {

// The two registries, one per kind (opening one kind's window frees only that kind's closed
// windows), with the flag of a close of every window that waits for a running operation.
CListWindow::Registry& RegistryOf(SearchResultKind kind) {
    static CListWindow::Registry status;
    static CListWindow::Registry wildcard;
    return kind == SearchResultKind::status ? status : wildcard;
}

bool& CloseAllPendingOf(SearchResultKind kind) {
    static bool status = false;
    static bool wildcard = false;
    return kind == SearchResultKind::status ? status : wildcard;
}

std::vector<CListWindow::Column> ColumnsOf(SearchResultKind kind) {
    std::vector<CListWindow::Column> columns;
    for (const SearchColumn& column : SearchResultColumns(kind)) {
        columns.push_back({column.header, column.percent, column.wholeCells});
    }
    return columns;
}

}  // namespace

namespace {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

// ---- Window ----------------------------------------------------------------------------------

CSearchResultWindow::CSearchResultWindow(CMainFrame& frame, const CSearchResultItemArray& rows,
                                         SearchResultKind kind)
    : CListWindow(frame, frame.Controller(), RegistryOf(kind), CloseAllPendingOf(kind), kSearchResultCaption,
                  wxMAXIMIZE_BOX, ColumnsOf(kind), wxSize(620, 340), false),
      m_frame(frame),
      m_kind(kind),
      m_rows(rows) {
    // Nothing is selected until the user selects.
    m_remembered.clear();
    InitFileListImageList(*m_list);
    m_view = AddButton("&View");
    m_get = AddButton(kind == SearchResultKind::status ? "&Get latest version" : "&Get");
}

void CSearchResultWindow::Finish() {
    FinishLayout(
        m_kind == SearchResultKind::status ? kStatusSearchExportName : kWildcardSearchExportName,
        m_kind == SearchResultKind::status ? kStatusSearchResultHelpId
                                           : kWildcardSearchResultHelpId,
        false);
    FillResultList();
    UpdateButtons();
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetLatest(); });
}

void CSearchResultWindow::FillResultList() {
    // The same row positions are selected again after the refill.
    const std::vector<std::size_t> selected = SelectedRows();
    if (!selected.empty()) {
        m_remembered = selected;
    }
    m_list->DeleteAllItems();
    const std::string user = m_frame.Controller().LoggedInUser();
    const std::string computer = CClientUiTools::GetLocalComputerName();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const std::vector<std::string> texts = SearchRowTexts(m_rows[row], m_kind, user, computer);
        const long item =
            m_list->InsertItem(static_cast<long>(row), Utf8(texts[0]), m_rows[row].stateCode);
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), Utf8(texts[column]));
        }
    }
    FitColumns();
    SelectRows(m_remembered);
    const std::vector<std::size_t> shown = SelectedRows();
    if (!shown.empty()) {
        m_list->EnsureVisible(static_cast<long>(shown.front()));
    }
}

std::vector<std::string> CSearchResultWindow::SelectedPaths() const {
    std::vector<std::string> paths;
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
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    if (m_busy || paths.size() != 1 || engine == nullptr) {
        return;
    }
    const std::string& path = paths.front();
    std::string program;
    std::string arguments;
    if (!ChooseViewer(this, path, program, arguments)) {
        return;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    // The server's copy goes to a fresh folder of the private temporary folder, never over a
    // working copy; the viewer opens it, nothing runs it.
    std::string copy;
    std::string message;
    const int status = RunLocked([&] {
        return engine->FetchFileForViewing(path, settings.GetEndOfLine(),
                                           settings.GetLocalFileTimeMode(), copy, message);
    });
    if (status != 0 || copy.empty()) {
        return;
    }
    platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                          ? platform::kAttributeReadOnly
                                          : platform::kAttributeNormal);
    m_frame.Controller().OpenInViewer(copy, program, arguments);
}

void CSearchResultWindow::OnGetLatest() {
    if (m_kind == SearchResultKind::wildcard && !AllInOneProject(SelectedPaths())) {
        return;
    }
    RunOnSelection(EverydayCommand::getLatest);
}

void CSearchResultWindow::RunOnSelection(EverydayCommand command) {
    const std::vector<std::string> paths = SelectedPaths();
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    if (m_busy || paths.empty() || engine == nullptr) {
        return;
    }
    const SearchOperationOutcome outcome = RunSearchOperation(command, paths, *this);
    if (outcome.refreshRows) {
        RefreshResultRows(m_rows, paths, engine->GetProjectTreeCache());
        FillResultList();
    }
    if (!m_busy) {
        UpdateButtons();
    }
}

// ---- What the operations ask of the window -----------------------------------------------------

std::string CSearchResultWindow::WorkingFolder(const std::string& project, bool ask) {
    if (ask) {
        return m_frame.Controller().AskWorkingFolder(project);
    }
    return m_frame.Controller().Session().GetProjectTreeCache().GetWorkingFolder(project);
}

CommandSettings CSearchResultWindow::Settings() {
    return CommandSettings::From(CClientSettings::Loaded());
}

bool CSearchResultWindow::ShiftDown() {
    return wxGetKeyState(WXK_SHIFT);
}

bool CSearchResultWindow::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                                     OptionDialogResult& result) {
    COperationOptionsDialog dialog(this, DialogKindOf(command),
                                   m_frame.Controller().Session().GetProjectTreeCache());
    dialog.SetOptions(input);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    result = dialog.Result();
    return true;
}

std::string CSearchResultWindow::LocalCheckOutFolder(const std::string& serverPath) {
    // A folder recorded for another computer names nothing here.
    return m_frame.Controller().Session().GetLocalCheckOutFolder(serverPath);
}

bool CSearchResultWindow::CreateFolder(const std::string& folder) {
    return EnsureFolderPath(folder) != 0;
}

void CSearchResultWindow::FailureLine(const std::string& text) {
    m_frame.AppendOutput(text, 0);
}

int CSearchResultWindow::Run(const EverydayCall& call) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    std::string message;
    return RunLocked([&] { return RunEverydayCall(*engine, call, message); });
}

void CSearchResultWindow::RefreshFromServer(const std::string& project) {
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    bool cancelled = false;
    std::string message;
    RunLocked([&] { return engine->RefreshFileList(project, cancelled, message); });
}

void CSearchResultWindow::RefillExplorerList(const std::string& project) {
    if (platform::EqualsNoCaseAscii(
            project, m_frame.Controller().Session().GetProjectTreeCache().GetCurrentProject())) {
        m_frame.RefillFileList();
    }
}

// ---- Status search result window ---------------------------------------------------------------

CDialogStatusSearchResult* CDialogStatusSearchResult::Open(CMainFrame& frame,
                                                           const CSearchResultItemArray& rows) {
    auto* window = new CDialogStatusSearchResult(frame, rows);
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

CDialogStatusSearchResult::CDialogStatusSearchResult(CMainFrame& frame,
                                                     const CSearchResultItemArray& rows)
    : CSearchResultWindow(frame, rows, SearchResultKind::status) {
    m_checkOut = AddButton("Check &out");
    m_checkIn = AddButton("Check &in");
    m_undo = AddButton("&Undo Check out");
    m_difference = AddButton("Show &Difference");
    m_history = AddButton("Show Hi&story");
    Finish();
    m_checkOut->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckOut(); });
    m_checkIn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckIn(); });
    m_undo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndoCheckOut(); });
    m_difference->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowDifference(); });
    m_history->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowHistory(); });
}

void CDialogStatusSearchResult::UpdateButtons() {
    if (IsBusy() || m_checkOut == nullptr || ExportButton() == nullptr) {
        return;
    }
    std::vector<SearchRowFacts> facts;
    if (CQSTExplorerSession* engine = (&m_frame.Controller().Session())) {
        const std::string user = m_frame.Controller().LoggedInUser();
        for (const std::string& path : SelectedPaths()) {
            facts.push_back(SearchRowFactsOf(engine->GetProjectTreeCache(), path, user));
        }
    }
    const StatusSearchButtons buttons = StatusSearchButtonStates(facts);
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
    const std::vector<std::string> paths = SelectedPaths();
    CQSTExplorerSession* engine = (&m_frame.Controller().Session());
    if (IsBusy() || paths.empty() || paths.size() > 2 || engine == nullptr) {
        return;
    }
    std::string message;
    if (paths.size() == 1) {
        // The latest version against the working copy, through File Difference for text.
        bool shown = false;
        RunLocked([&] {
            shown = engine->ShowFileDifference(paths.front(), 0, message);
            return shown ? 0 : 1;
        });
        if (!shown) {
            m_frame.AppendOutput(message, 0);
        }
        return;
    }
    // Two files' latest versions, the first on the left; a binary first file is compared by
    // digest without asking about the second.
    bool binary = false;
    if (RunLocked([&] { return engine->CheckBinaryFile(paths[0], binary, message); }) != 0) {
        return;
    }
    if (!binary &&
        RunLocked([&] { return engine->CheckBinaryFile(paths[1], binary, message); }) != 0) {
        return;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    RunLocked([&] {
        if (binary) {
            return engine->CompareBinaryFiles(paths[0], 0, paths[1], 0, settings.GetEndOfLine(),
                                              message);
        }
        return engine->ShowVersionDifference(paths[0], 0, paths[1], 0, settings.GetEndOfLine(),
                                             settings.GetLocalFileTimeMode(),
                                             settings.GetCompareTool(), message);
    });
}

void CDialogStatusSearchResult::OnShowHistory() {
    const std::vector<std::string> paths = SelectedPaths();
    if (IsBusy() || paths.size() != 1 || (&m_frame.Controller().Session()) == nullptr) {
        return;
    }
    CDialogHistoryOptions options(this, false, m_frame.Controller().HistoryOptions(), false);
    if (options.ShowModal() != wxID_OK) {
        return;
    }
    HistoryQuery query;
    query.target = {ItemTarget::file, paths.front()};
    query.user = options.State().user;
    query.from = options.GetStartDate();
    query.to = options.GetEndDate();
    // The main window's Show History path: its output lines, and a new File History window
    // each time.
    Locked([&] {
        return m_frame.OpenFileHistory(ProjectOfItemPath(paths.front()), query) != nullptr ? 0 : 1;
    });
}

// ---- Wildcard search result window -------------------------------------------------------------

CDialogWildcardSearchResult* CDialogWildcardSearchResult::Open(CMainFrame& frame,
                                                               const CSearchResultItemArray& rows) {
    auto* window = new CDialogWildcardSearchResult(frame, rows);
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

CDialogWildcardSearchResult::CDialogWildcardSearchResult(CMainFrame& frame,
                                                         const CSearchResultItemArray& rows)
    : CSearchResultWindow(frame, rows, SearchResultKind::wildcard) {
    Finish();
}

void CDialogWildcardSearchResult::UpdateButtons() {
    if (IsBusy() || ExportButton() == nullptr) {
        return;
    }
    const WildcardSearchButtons buttons = WildcardSearchButtonStates(SelectedPaths());
    ViewButton()->Enable(buttons.view);
    GetButton()->Enable(buttons.get);
    ExportButton()->Enable(buttons.exportList);
}

}  // namespace qst
