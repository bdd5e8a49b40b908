#include "explorer/shell/SearchWindows.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/ExplorerImages.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/ListSelection.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"
#include "platform/Process.h"

namespace qst {

// The two registries, one per kind (opening one kind's window frees only that kind's closed
// windows), with the flag of a close of every window that waits for a running operation.
struct SearchRegistryAccess {
    static CHistoryWindowRegistry<CSearchResultWindow>& Registry(SearchResultKind kind) {
        static CHistoryWindowRegistry<CSearchResultWindow> status;
        static CHistoryWindowRegistry<CSearchResultWindow> wildcard;
        return kind == SearchResultKind::status ? status : wildcard;
    }
    // Set while a close of every window waits for a running operation to return.
    static bool& CloseAllPending(SearchResultKind kind) {
        static bool status = false;
        static bool wildcard = false;
        return kind == SearchResultKind::status ? status : wildcard;
    }
    static void FreeClosed(SearchResultKind kind) {
        for (CSearchResultWindow* closed : Registry(kind).TakeClosed(
                 [](CSearchResultWindow* window) { return window->IsBusy(); })) {
            closed->Destroy();
        }
    }
};

namespace {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

CClientSettings LoadedSettings() {
    CClientSettings settings;
    std::string message;
    settings.LoadFromRegistry(message);
    return settings;
}

std::function<std::string()>& ExportChooser() {
    static std::function<std::string()> chooser;
    return chooser;
}

template <typename Window>
std::vector<Window*> ShownOf(SearchResultKind kind) {
    std::vector<Window*> shown;
    for (CSearchResultWindow* window : SearchRegistryAccess::Registry(kind).Shown()) {
        shown.push_back(static_cast<Window*>(window));
    }
    return shown;
}

}  // namespace

// ---- Registry --------------------------------------------------------------------------------

bool CSearchResultWindow::CloseAllOf(SearchResultKind kind) {
    auto& registry = SearchRegistryAccess::Registry(kind);
    bool& pending = SearchRegistryAccess::CloseAllPending(kind);
    const auto windows = registry.Entries();
    const bool busy = std::any_of(windows.begin(), windows.end(),
                                  [](const auto& entry) { return entry.first->IsBusy(); });
    if (busy) {
        // Deleting a window under its running handler would crash it: the operation is
        // cancelled, the windows are hidden, and the main window's close comes again once
        // the handler has returned.
        pending = true;
        for (const auto& [window, shown] : windows) {
            if (window->IsBusy()) {
                if (CQSTExplorerSession* engine = window->m_frame.GetEngine()) {
                    engine->RequestCancel();
                }
            }
            window->Retire();
        }
        return false;
    }
    pending = false;
    for (auto [window, shown] : registry.TakeAll()) {
        if (shown) {
            window->Hide();
        }
        window->Destroy();
    }
    return true;
}

void CSearchResultWindow::SetExportChooser(std::function<std::string()> chooser) {
    ExportChooser() = std::move(chooser);
}

// ---- Window ----------------------------------------------------------------------------------

CSearchResultWindow::CSearchResultWindow(CMainFrame& frame, const CSearchResultItemArray& rows,
                                         SearchResultKind kind)
    : wxDialog(nullptr, wxID_ANY, kSearchResultCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX),
      m_frame(frame),
      m_kind(kind),
      m_rows(rows) {
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(620, 340)), wxLC_REPORT);
    InitFileListImageList(*m_list);
    const int width = m_list->GetSize().GetWidth();
    for (const SearchColumn& column : SearchResultColumns(kind)) {
        m_list->AppendColumn(column.header, wxLIST_FORMAT_LEFT, width * column.percent / 100);
    }
    m_buttons = new wxBoxSizer(wxVERTICAL);
    m_close = AddButton("Close");
    m_close->SetDefault();
    m_view = AddButton("&View");
    m_get = AddButton(kind == SearchResultKind::status ? "&Get latest version" : "&Get");
}

CSearchResultWindow::~CSearchResultWindow() = default;

wxButton* CSearchResultWindow::AddButton(const char* label, wxWindowID id) {
    auto* button = new wxButton(this, id, label);
    m_buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
    return button;
}

void CSearchResultWindow::Finish() {
    m_export = AddButton("&Export");
    m_help = AddButton("&Help", wxID_HELP);
    m_operationButtons.insert(m_operationButtons.end(), {m_view, m_get, m_export, m_help});

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_list, 1, wxEXPAND | wxALL, 14);
    top->Add(m_buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 14);
    SetSizerAndFit(top);
    SetEscapeId(wxID_NONE);

    FillResultList();
    UpdateButtons();

    const int helpId = m_kind == SearchResultKind::status ? kStatusSearchResultHelpId
                                                          : kWildcardSearchResultHelpId;
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); });
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetLatest(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    m_help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
    BindF1ToHelpButton(*this);
    const auto itemChanged = [this](wxListEvent&) { UpdateButtons(); };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, itemChanged);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, itemChanged);
    // Clicks of either button, single or double, only keep the selection.
    const auto clicked = [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { KeepSelection(); });
    };
    m_list->Bind(wxEVT_LEFT_UP, clicked);
    m_list->Bind(wxEVT_RIGHT_UP, clicked);
    m_list->Bind(wxEVT_LEFT_DCLICK, clicked);
    m_list->Bind(wxEVT_RIGHT_DCLICK, clicked);
    Bind(wxEVT_CLOSE_WINDOW, &CSearchResultWindow::OnCloseWindow, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCloseButton();
            return;
        }
        event.Skip();
    });
}

void CSearchResultWindow::FillResultList() {
    // The same row positions are selected again after the refill.
    const std::vector<std::size_t> selected = SelectedRows();
    if (!selected.empty()) {
        m_remembered = selected;
    }
    m_list->DeleteAllItems();
    const std::string user = m_frame.LoggedInUser();
    const std::string computer = CClientUiTools::GetLocalComputerName();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const std::vector<std::string> texts = SearchRowTexts(m_rows[row], m_kind, user, computer);
        const long item =
            m_list->InsertItem(static_cast<long>(row), Utf8(texts[0]), m_rows[row].stateCode);
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), Utf8(texts[column]));
        }
    }
    SelectRows(m_remembered);
    const std::vector<std::size_t> shown = SelectedRows();
    if (!shown.empty()) {
        m_list->EnsureVisible(static_cast<long>(shown.front()));
    }
}

std::vector<std::size_t> CSearchResultWindow::SelectedRows() const {
    const std::vector<long> items = SelectedItems(*m_list);
    return {items.begin(), items.end()};
}

void CSearchResultWindow::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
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

void CSearchResultWindow::KeepSelection() {
    if (m_rows.empty()) {
        return;
    }
    const std::vector<std::size_t> kept =
        KeptSelection(m_rows.size(), SelectedRows(), m_remembered);
    if (kept != SelectedRows()) {
        SelectRows(kept);
    }
}

void CSearchResultWindow::SetOperationRunning(bool running) {
    for (wxButton* button : m_operationButtons) {
        button->Enable(!running);
    }
    m_close->SetLabel(running ? "Cancel" : "Close");
    if (!running) {
        UpdateButtons();
    }
}

int CSearchResultWindow::Locked(const std::function<int()>& step) {
    m_busy = true;
    SetOperationRunning(true);
    const int status = step();
    m_busy = false;
    // A window closed meanwhile stays hidden; it is deleted once no handler runs.
    if (SearchRegistryAccess::Registry(m_kind).IsShown(this)) {
        SetOperationRunning(false);
    }
    if (SearchRegistryAccess::CloseAllPending(m_kind)) {
        CMainFrame* frame = &m_frame;
        frame->CallAfter([frame] { frame->Close(); });
    }
    return status;
}

int CSearchResultWindow::RunLocked(const std::function<int()>& work) {
    return Locked([&] { return m_frame.RunOperation(work); });
}

void CSearchResultWindow::OnCloseButton() {
    if (m_busy) {
        if (CQSTExplorerSession* engine = m_frame.GetEngine()) {
            engine->RequestCancel();
        }
        return;
    }
    Retire();
}

void CSearchResultWindow::OnCloseWindow(wxCloseEvent& event) {
    if (m_busy && event.CanVeto()) {
        event.Veto();
        return;
    }
    Retire();
}

void CSearchResultWindow::Retire() {
    Hide();
    SearchRegistryAccess::Registry(m_kind).MarkClosed(this);
}

// ---- Operations shared by both windows --------------------------------------------------------

void CSearchResultWindow::OnView() {
    const std::vector<std::string> paths = SelectedPaths();
    CQSTExplorerSession* engine = m_frame.GetEngine();
    if (m_busy || paths.size() != 1 || engine == nullptr) {
        return;
    }
    const std::string& path = paths.front();
    std::string program;
    std::string arguments;
    if (!m_frame.ChooseViewer(this, path, program, arguments)) {
        return;
    }
    const CClientSettings settings = LoadedSettings();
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
    m_frame.OpenInViewer(copy, program, arguments);
}

void CSearchResultWindow::OnGetLatest() {
    if (m_kind == SearchResultKind::wildcard && !AllInOneProject(SelectedPaths())) {
        return;
    }
    RunOnSelection(EverydayCommand::getLatest);
}

void CSearchResultWindow::RunOnSelection(EverydayCommand command) {
    const std::vector<std::string> paths = SelectedPaths();
    CQSTExplorerSession* engine = m_frame.GetEngine();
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

void CSearchResultWindow::OnExport() {
    if (m_busy) {
        return;
    }
    std::string path;
    if (ExportChooser()) {
        path = ExportChooser()();
    } else {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString,
                            m_kind == SearchResultKind::status ? kStatusSearchExportName
                                                               : kWildcardSearchExportName,
                            kSearchExportFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() == wxID_OK) {
            path = dialog.GetPath().utf8_string();
        }
    }
    if (path.empty()) {
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (long item = 0; item < m_list->GetItemCount(); ++item) {
        std::vector<std::string> texts;
        for (int column = 0; column < m_list->GetColumnCount(); ++column) {
            texts.push_back(m_list->GetItemText(item, column).utf8_string());
        }
        rows.push_back(std::move(texts));
    }
    std::string message;
    if (!WriteHistoryExport(path, HistoryExportText(rows), message)) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
}

// ---- What the operations ask of the window -----------------------------------------------------

std::string CSearchResultWindow::WorkingFolder(const std::string& project, bool ask) {
    if (ask) {
        return m_frame.AskWorkingFolder(project);
    }
    return m_frame.GetEngine()->GetProjectTreeCache().GetWorkingFolder(project);
}

CommandSettings CSearchResultWindow::Settings() {
    return CommandSettings::From(LoadedSettings());
}

bool CSearchResultWindow::ShiftDown() {
    return wxGetKeyState(WXK_SHIFT);
}

bool CSearchResultWindow::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                                     OptionDialogResult& result) {
    COperationOptionsDialog dialog(this, DialogKindOf(command),
                                   m_frame.GetEngine()->GetProjectTreeCache());
    dialog.SetOptions(input);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    result = dialog.Result();
    return true;
}

std::string CSearchResultWindow::LocalCheckOutFolder(const std::string& serverPath) {
    // A folder recorded for another computer names nothing here.
    return m_frame.GetEngine()->GetLocalCheckOutFolder(serverPath);
}

bool CSearchResultWindow::CreateFolder(const std::string& folder) {
    return EnsureFolderPath(folder) != 0;
}

void CSearchResultWindow::FailureLine(const std::string& text) {
    m_frame.AppendOutput(text, 0);
}

int CSearchResultWindow::Run(const EverydayCall& call) {
    CQSTExplorerSession* engine = m_frame.GetEngine();
    std::string message;
    return RunLocked([&] { return RunEverydayCall(*engine, call, message); });
}

void CSearchResultWindow::RefreshFromServer(const std::string& project) {
    CQSTExplorerSession* engine = m_frame.GetEngine();
    bool cancelled = false;
    std::string message;
    RunLocked([&] { return engine->RefreshFileList(project, cancelled, message); });
}

void CSearchResultWindow::RefillExplorerList(const std::string& project) {
    if (platform::EqualsNoCaseAscii(
            project, m_frame.GetEngine()->GetProjectTreeCache().GetCurrentProject())) {
        m_frame.RefillFileList();
    }
}

// ---- Status search result window ---------------------------------------------------------------

CDialogStatusSearchResult* CDialogStatusSearchResult::Open(CMainFrame& frame,
                                                           const CSearchResultItemArray& rows) {
    SearchRegistryAccess::FreeClosed(SearchResultKind::status);
    auto* window = new CDialogStatusSearchResult(frame, rows);
    SearchRegistryAccess::Registry(SearchResultKind::status).Register(window);
    window->Show();
    window->Raise();
    return window;
}

bool CDialogStatusSearchResult::CloseAll() {
    return CloseAllOf(SearchResultKind::status);
}

std::size_t CDialogStatusSearchResult::RegisteredCount() {
    return SearchRegistryAccess::Registry(SearchResultKind::status).Size();
}

std::vector<CDialogStatusSearchResult*> CDialogStatusSearchResult::ShownWindows() {
    return ShownOf<CDialogStatusSearchResult>(SearchResultKind::status);
}

CDialogStatusSearchResult::CDialogStatusSearchResult(CMainFrame& frame,
                                                     const CSearchResultItemArray& rows)
    : CSearchResultWindow(frame, rows, SearchResultKind::status) {
    m_checkOut = AddButton("Check &out");
    m_checkIn = AddButton("Check &in");
    m_undo = AddButton("&Undo Check out");
    m_difference = AddButton("Show &Difference");
    m_history = AddButton("Show Hi&story");
    m_operationButtons = {m_checkOut, m_checkIn, m_undo, m_difference, m_history};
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
    if (CQSTExplorerSession* engine = m_frame.GetEngine()) {
        const std::string user = m_frame.LoggedInUser();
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
    CQSTExplorerSession* engine = m_frame.GetEngine();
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
    const CClientSettings settings = LoadedSettings();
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
    if (IsBusy() || paths.size() != 1 || m_frame.GetEngine() == nullptr) {
        return;
    }
    CDialogHistoryOptions options(this, false, m_frame.HistoryOptions(), false);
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
    SearchRegistryAccess::FreeClosed(SearchResultKind::wildcard);
    auto* window = new CDialogWildcardSearchResult(frame, rows);
    SearchRegistryAccess::Registry(SearchResultKind::wildcard).Register(window);
    window->Show();
    window->Raise();
    return window;
}

bool CDialogWildcardSearchResult::CloseAll() {
    return CloseAllOf(SearchResultKind::wildcard);
}

std::size_t CDialogWildcardSearchResult::RegisteredCount() {
    return SearchRegistryAccess::Registry(SearchResultKind::wildcard).Size();
}

std::vector<CDialogWildcardSearchResult*> CDialogWildcardSearchResult::ShownWindows() {
    return ShownOf<CDialogWildcardSearchResult>(SearchResultKind::wildcard);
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
