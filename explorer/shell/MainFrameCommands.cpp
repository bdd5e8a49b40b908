// The main frame's operation and view commands: Get Latest Version, Check Out, Check In and
// Undo Check Out over their option dialogs (rules/OperationCommands.h assembles what each
// hands the engine), Refresh, the jump to a typed server path, Delta Transfer, the selection
// commands, Explore Working Folder, Cloak Project, Web Deploy, View File and Edit File, Tools
// Options; the login's set-up of the frame and the engine; and, for the dialogs and windows
// still to come, the searches and what the property and history windows show
// (rules/ItemCommands.h).

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/DiskFile.h"

namespace qst {

void CMainFrame::InstallOperationCommands() {
    AddHandler(cmd::kGetLatestVersion, [this] { RunEverydayCommand(EverydayCommand::getLatest); });
    AddHandler(cmd::kCheckOut, [this] { RunEverydayCommand(EverydayCommand::checkOut); });
    AddHandler(cmd::kCheckIn, [this] { RunEverydayCommand(EverydayCommand::checkIn); });
    AddHandler(cmd::kUndoCheckOut, [this] { RunEverydayCommand(EverydayCommand::undoCheckOut); });
    AddHandler(cmd::kRefresh, [this] { RefreshCurrentProject(); });
    AddHandler(cmd::kDeltaTransfer, [this] { OnDeltaTransfer(); });
    AddHandler(cmd::kSelectAll, [this] { OnSelectAll(); });
    AddHandler(cmd::kInvertSelection, [this] { OnInvertSelection(); });
    AddHandler(cmd::kExploreWorkingFolder, [this] { OnExploreWorkingFolder(); });
    AddHandler(cmd::kOptions, [this] { OnOptions(); });
    AddHandler(cmd::kViewFile, [this] { ViewOrEditFile(true, false); });
    AddHandler(cmd::kCloakProject, [this] { OnCloakProject(); });
    AddHandler(cmd::kWebDeploy, [this] { OnWebDeploy(); });
    AddHandler(cmd::kEditFile, [this] { ViewOrEditFile(false, false); });
    Bind(EVT_QST_GO_TO_LOCATION, [this](wxCommandEvent&) { GoToLocation(); });
}

// ---- Lookups -------------------------------------------------------------------------------

void CMainFrame::GetItemCheckOutState(const std::string& serverPath, bool& checkedOut,
                                      bool& checkedOutByMe) const {
    const ItemCheckOutState state =
        CheckOutStateOf(m_engine->GetProjectTreeCache().GetItemByPath(serverPath), LoggedInUser());
    checkedOut = state.checkedOut;
    checkedOutByMe = state.checkedOutByMe;
}

bool CMainFrame::IsSharedFileState(const std::string& serverPath) const {
    return IsSharedFileStateCode(
        m_engine->GetProjectTreeCache().GetItemByPath(serverPath).iconCode);
}

std::vector<SelectedFileFacts> CMainFrame::SelectedFileFactsNow() const {
    std::vector<SelectedFileFacts> facts;
    const CFileListCtrl* list = GetFileListCtrl();
    if (list == nullptr || !m_engine) {
        return facts;
    }
    const std::string project = m_engine->GetProjectTreeCache().GetCurrentProject();
    for (const std::string& name : list->CollectSelection().fileNames) {
        const std::string path = ServerPathOfFile(project, name);
        SelectedFileFacts fact;
        GetItemCheckOutState(path, fact.checkedOut, fact.checkedOutByMe);
        fact.shared = IsSharedFileState(path);
        facts.push_back(fact);
    }
    return facts;
}

CommandSelection CMainFrame::CollectCommandSelection() const {
    CommandSelection selection;
    selection.project = m_engine->GetProjectTreeCache().GetCurrentProject();
    selection.listMode = m_fileListActive;
    if (selection.listMode) {
        if (const CFileListCtrl* list = GetFileListCtrl()) {
            const FileListSelection collected = list->CollectSelection();
            selection.names = collected.fileNames;
            selection.rows = collected.fileRows;
        }
    }
    return selection;
}

std::string CMainFrame::ChooseFileToOpen(const std::string& filter) {
    if (m_fileChooser) {
        return m_fileChooser(filter);
    }
    wxFileDialog dialog(this, "Open", wxEmptyString, wxEmptyString, wxString::FromUTF8(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

// ---- Working folder -------------------------------------------------------------------------

void CMainFrame::StoreWorkingFolder(const std::string& project, const std::string& folder) {
    SetWorkingFolderInCache(m_engine->GetProjectTreeCache(), project, folder,
                            [this](const std::string& text) { AppendOutput(text, 0); });
}

std::string CMainFrame::WorkingFolderFor(const std::string& project, bool& newlySet) {
    newlySet = false;
    const CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    std::string folder = cache.GetWorkingFolder(project);
    if (!folder.empty()) {
        return folder;
    }
    if (CHelpMessageBox::Show(this, kWorkingFolderQuestion, MessageBoxIcon::question,
                              MessageBoxButtons::okCancel) != MessageBoxResult::ok) {
        return {};
    }
    if (!m_workingFolderChooser || !m_workingFolderChooser(project)) {
        return {};
    }
    folder = cache.GetWorkingFolder(project);
    newlySet = !folder.empty();
    return folder;
}

// ---- Get Latest, Check Out, Check In, Undo Check Out -----------------------------------------

void CMainFrame::RunEverydayCommand(EverydayCommand command) {
    if (!m_engine) {
        return;
    }
    m_lastCommandStatus = 0;
    const CommandSelection selection = CollectCommandSelection();
    if (HasNothingToActOn(selection)) {
        return;
    }
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    std::string workingFolder = cache.GetWorkingFolder(selection.project);
    if (NeedsWorkingFolder(command)) {
        bool newlySet = false;
        workingFolder = WorkingFolderFor(selection.project, newlySet);
        if (workingFolder.empty()) {
            return;
        }
        if (newlySet && command != EverydayCommand::undoCheckOut && m_listView != nullptr) {
            m_listView->SetLocationText(workingFolder);
        }
    }

    const CommandSettings settings = CommandSettings::From(CClientSettings::Loaded());
    OptionDialogResult options;
    if (ShowsOptionDialog(command, selection.listMode, settings, wxGetKeyState(WXK_SHIFT))) {
        COperationOptionsDialog dialog(this, DialogKindOf(command), cache);
        dialog.SetOptions(OptionDialogInputFor(command, selection, settings));
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        options = dialog.Result();
        if (command == EverydayCommand::checkOut) {
            m_lastCheckOutNoLocalCopy = options.dontGetLocalCopy != 0;
        }
    } else {
        options = SkippedDialogOptions(command, selection, workingFolder, settings);
    }

    const EverydayCall call = AssembleEverydayCall(
        command, selection, options, workingFolder, settings,
        [this](const std::string& path) { return m_engine->GetLocalCheckOutFolder(path); });
    if (!call.folderToCreate.empty() && EnsureFolderPath(call.folderToCreate) == 0) {
        AppendOutput(kTextErrorCreatingLocalFolder + call.folderToCreate, 0);
        return;
    }
    std::string message;
    m_lastCommandStatus =
        RunOperation([this, &call, &message] { return RunEverydayCall(*m_engine, call, message); });
    if (selection.listMode) {
        RewriteFileListRows(selection.rows);
    } else {
        RefreshViewsAfterProjectOperation(selection.project);
    }
}

void CMainFrame::RefreshViewsAfterProjectOperation(const std::string& project) {
    RefillFileList();
    RebuildProjectItem(project);
    FillTreeAt(m_engine->GetProjectTreeCache().GetCurrentProject(), false);
}

void CMainFrame::RewriteFileListRows(const std::vector<int>& rows) {
    CFileListCtrl* list = GetFileListCtrl();
    if (list == nullptr || !m_engine) {
        return;
    }
    CClientUiTools::PopulateFileListItems(m_engine->GetProjectTreeCache(), list->View(), rows,
                                          LoggedInUser(), CClientUiTools::GetLocalComputerName());
}

// ---- Cloak Project -------------------------------------------------------------------------

void CMainFrame::OnCloakProject() {
    if (!m_engine || m_fileListActive) {
        return;
    }
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    const std::string project = cache.GetCurrentProject();
    const auto failure = [this](const std::string& text) { AppendOutput(text, 0); };
    // Only the local cache changes: a cloaked project is left out of the recursive
    // operations here, the server knows nothing of it.
    if (cache.GetProjectInfo(project).cloaked) {
        UncloakProjectInCache(cache, project, failure);
    } else {
        CloakProjectInCache(cache, project, failure);
    }
    RebuildProjectItem(project);
    RefillFileList();
}

// ---- Web Deploy ----------------------------------------------------------------------------

void CMainFrame::OnWebDeploy() {
    if (!m_engine || m_fileListActive) {
        return;
    }
    const std::string project = m_engine->GetProjectTreeCache().GetCurrentProject();
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    std::string message;
    m_lastCommandStatus =
        RunOperation([&] { return m_engine->ListWebProjects(projects, folders, message); });
    if (m_lastCommandStatus != 0) {
        AppendOutput(DeployingWebProjectText(project), 1);
        AppendOutput(message, 0);
        return;
    }
    const CommandSettings settings = CommandSettings::From(CClientSettings::Loaded());
    int makeWritable = 0;
    if (settings.tree.deploy != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogDeployWebProject dialog(this, project,
                                       DeploymentFolderOf(project, projects, folders));
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        makeWritable = dialog.GetMakeWritable();
    }
    AppendOutput(DeployingWebProjectText(project), 1);
    bool cancelled = false;
    message.clear();
    m_lastCommandStatus = RunOperation(
        [&] { return m_engine->DeployWebProject(project, makeWritable != 0, cancelled, message); });
    AppendOutput(message, m_lastCommandStatus == 0 ? 1 : 0);
}

// ---- View File and Edit File --------------------------------------------------------------------

void CMainFrame::ViewOrEditFile(bool view, bool alwaysAsk) {
    CFileListCtrl* list = GetFileListCtrl();
    if (!m_engine || list == nullptr) {
        return;
    }
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty()) {
        return;
    }
    std::string name;
    std::string kind;
    list->GetRowNameAndKind(rows.front(), name, kind);
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    const std::string project = cache.GetCurrentProject();
    const std::string serverPath = ServerPathOfFile(project, name);

    const CClientSettings settings = CClientSettings::Loaded();
    std::string program = settings.GetEditorAndViewer();
    if (m_viewerArguments.empty()) {
        m_viewerArguments = settings.GetViewFileArguments();
    }
    if (ShowsViewEditChoice(alwaysAsk, CommandSettings::From(settings), wxGetKeyState(WXK_SHIFT))) {
        CDialogViewEditChoice dialog(this);
        dialog.SetOptions(serverPath, view, m_viewerArguments);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        program = dialog.GetOptions().application;
        view = dialog.GetOptions().viewChosen != 0;
        m_viewerArguments = dialog.GetOptions().arguments;
    }
    if (program.size() >= kMaxToolPathLength) {
        CHelpMessageBox::Show(this, ViewerPathTooLongText(program), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return;
    }
    if (view) {
        // The server's copy goes to a fresh name in the private temporary folder: never
        // over the working copy, and no project file or cache record for it.
        std::string copy;
        std::string message;
        m_lastCommandStatus = RunOperation([&] {
            return m_engine->FetchFileForViewing(serverPath, settings.GetEndOfLine(),
                                                 settings.GetLocalFileTimeMode(), copy, message);
        });
        if (m_lastCommandStatus != 0 || copy.empty()) {
            return;
        }
        platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                              ? platform::kAttributeReadOnly
                                              : platform::kAttributeNormal);
        if (!OpenInViewer(copy, program, m_viewerArguments)) {
            m_lastCommandStatus = kStatusLocalFileMissing;
        }
        return;
    }

    bool checkedOut = false;
    bool mine = false;
    GetItemCheckOutState(serverPath, checkedOut, mine);
    if (!mine) {
        RunEverydayCommand(EverydayCommand::checkOut);
        GetItemCheckOutState(serverPath, checkedOut, mine);
        if (!mine) {
            return;
        }
    }
    // A check-out folder recorded for another computer names nothing here.
    const FileToEdit target = LocateFileToEdit(m_engine->GetLocalCheckOutFolder(serverPath),
                                               cache.GetWorkingFolder(project), name);
    if (target.path.empty()) {
        AppendOutput(target.failure, 0);
        m_lastCommandStatus = kStatusLocalFileMissing;
        return;
    }
    if (!m_lastCheckOutNoLocalCopy) {
        platform::SetFileAttributes(target.path, platform::kAttributeNormal);
    }
    if (!OpenInViewer(target.path, program, m_viewerArguments)) {
        m_lastCommandStatus = kStatusLocalFileMissing;
    }
}

// ---- Searches ------------------------------------------------------------------------------

bool CMainFrame::RefreshBeforeSearch(const std::string& project, int area, bool checkedOutOnly) {
    bool cancelled = false;
    std::string message;
    const bool whole = area != kSearchCurrentProject;
    const int status = RunOperation([&] {
        if (checkedOutOnly) {
            return m_engine->GetCheckedOutItems(project, whole, cancelled, message);
        }
        return whole ? m_engine->GetSubItemsInfo(project, cancelled, message)
                     : m_engine->RefreshFileList(project, cancelled, message);
    });
    if (status != 0 || cancelled) {
        return false;
    }
    RefillFileList();
    if (whole) {
        RebuildProjectItem(project);
        FillTreeAt(m_engine->GetProjectTreeCache().GetCurrentProject(), false);
    }
    return true;
}

bool CMainFrame::SearchWildcard(const std::string& project, const std::string& pattern, int area,
                                bool refresh, CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(start, area, false)) {
        return false;
    }
    if (start == m_engine->GetProjectTreeCache().GetCurrentProject()) {
        RefillFileList();
    }
    CollectWildcardMatches(m_engine->GetProjectTreeCache(), start, pattern,
                           area != kSearchCurrentProject, rows);
    return true;
}

bool CMainFrame::SearchCheckedOutFiles(const std::string& project, bool allUsers,
                                       const std::string& user, bool refresh, int area,
                                       CSearchResultItemArray& rows) {
    const std::string start = SearchStartProject(project, area);
    if (refresh && !RefreshBeforeSearch(start, area, true)) {
        return false;
    }
    if (start == m_engine->GetProjectTreeCache().GetCurrentProject()) {
        RefillFileList();
    }
    CollectCheckedOutFiles(m_engine->GetProjectTreeCache(), start, allUsers ? std::string() : user,
                           area != kSearchCurrentProject, rows);
    return true;
}

// ---- Properties and history ----------------------------------------------------------------

bool CMainFrame::ChooseViewer(wxWindow* owner, const std::string& shownPath, std::string& program,
                              std::string& arguments) {
    const CClientSettings settings = CClientSettings::Loaded();
    program = settings.GetEditorAndViewer();
    arguments = settings.GetViewFileArguments();
    if (settings.GetListCommandDialogFlags().editAndView != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogViewEditChoice dialog(owner);
        dialog.SetOptions(shownPath, true, arguments, true);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        program = dialog.GetOptions().application;
        arguments = dialog.GetOptions().arguments;
    }
    if (program.size() >= kMaxToolPathLength) {
        CHelpMessageBox::Show(owner, ViewerPathTooLongText(program), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return false;
    }
    return true;
}

bool CMainFrame::OpenInViewer(const std::string& file, const std::string& program,
                              const std::string& arguments) {
    platform::CProcessLauncher systemLauncher;
    std::string launchMessage;
    if (CClientUiTools::LaunchViewer(file, program, arguments,
                                     m_launcher != nullptr ? *m_launcher : systemLauncher,
                                     launchMessage) != 0) {
        return true;
    }
    AppendOutput(kTextErrorOpeningFile + file, 0);
    if (!launchMessage.empty()) {
        AppendOutput(launchMessage, 0);
    }
    return false;
}

bool CMainFrame::LoadFileProperties(const std::string& path, FilePropertiesData& data) {
    data = {};
    data.path = path;
    AppendOutput(GettingPropertiesText(path), 1);
    bool cancelled = false;
    std::string message;
    std::string parent;
    std::string name;
    SplitItemPath(path, parent, name);
    int number = 0;
    const int status = RunOperation([&] {
        int result = m_engine->GetFileProperties(path, data.properties, cancelled, message);
        if (result == 0) {
            result = m_engine->GetCheckOutStatus(path, data.checkOuts, number, cancelled, message);
        }
        if (result == 0) {
            result = m_engine->GetSharingProjects(path, data.sharingProjects, cancelled, message);
        }
        return result;
    });
    if (status != 0) {
        AppendOutput(message, 0);
        return false;
    }
    data.sharingLabel = "Projects sharing " + name;
    AppendOutput(kTextCompleted, 1);
    return true;
}

bool CMainFrame::LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) {
    data = {};
    data.path = path;
    data.cloaked = m_engine->GetProjectTreeCache().GetProjectInfo(path).cloaked;
    AppendOutput(GettingPropertiesText(path), 1);
    bool cancelled = false;
    std::string message;
    const int status = RunOperation([&] {
        const int result =
            m_engine->GetProjectProperties(path, data.properties, cancelled, message);
        if (result != 0) {
            return result;
        }
        return m_engine->GetDeletedItems(path, data.deletedNames, data.deletedKinds, cancelled,
                                         message);
    });
    if (status != 0) {
        AppendOutput(message, 0);
        return false;
    }
    AppendOutput(kTextCompleted, 1);
    return true;
}

bool CMainFrame::LoadFileHistory(const HistoryQuery& query, CFileHistoryEntryArray& entries,
                                 bool* filePinned) {
    AppendOutput(GettingHistoryText(query.target), 1);
    bool flag = false;
    bool cancelled = false;
    std::string message;
    const int status = RunOperation([&] {
        return m_engine->GetFileHistory(query.target.path, flag, entries, cancelled, message,
                                        query.user, query.from, query.to);
    });
    if (filePinned != nullptr) {
        *filePinned = flag;
    }
    AppendOutput(message, status == 0 ? 1 : 0);
    return status == 0;
}

bool CMainFrame::LoadProjectHistory(const HistoryQuery& query, CProjectHistoryEntryArray& entries) {
    AppendOutput(GettingHistoryText(query.target), 1);
    bool cancelled = false;
    std::string message;
    const int status = RunOperation([&] {
        return m_engine->GetProjectHistory(query.target.path, query.includeFileHistory,
                                           query.recursive, entries, cancelled, message, query.user,
                                           query.from, query.to);
    });
    AppendOutput(message, status == 0 ? 1 : 0);
    return status == 0;
}

// ---- Refresh and navigation -----------------------------------------------------------------

void CMainFrame::RefreshCurrentProject() {
    if (!m_engine) {
        return;
    }
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    const std::string project = cache.GetCurrentProject();
    bool cancelled = false;
    std::string message;
    const int status =
        RunOperation([&] { return m_engine->RefreshProject(project, cancelled, message); });
    RefillFileList();
    if (status == 0) {
        // The refresh has read the web projects again with it.
        RebuildProjectItem(project);
        FillTreeAt(cache.GetCurrentProject(), false);
    }
    if (m_listView != nullptr) {
        m_listView->SetLocationText(cache.GetWorkingFolder(cache.GetCurrentProject()));
    }
}

void CMainFrame::GoToLocation() {
    if (!m_connected || m_operationRunning || !m_engine) {
        return;
    }
    const std::string path = m_dialogBar->GetLocationText();
    if (!IsGoToLocationText(path)) {
        return;
    }
    bool exists = false;
    bool cancelled = false;
    std::string message;
    const int status =
        RunOperation([&] { return m_engine->ProjectExists(path, exists, cancelled, message); });
    if (status != 0) {
        AppendOutput(message, 0);
        return;
    }
    if (cancelled) {
        return;
    }
    if (!exists) {
        CHelpMessageBox::Show(this, CannotFindLocationText(path), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return;
    }
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    const std::vector<std::string> chain = ProjectChainBelowRoot(path);
    std::string cacheMessage;
    m_engine->LockAndReloadCache(cacheMessage);
    std::vector<std::string> rebuilt;
    for (const std::string& project : chain) {
        if (cache.HasProject(project) != 0) {
            continue;
        }
        const std::string parent = GetParentProjectPath(project);
        cache.AddProject(parent, GetProjectItemName(project));
        rebuilt.push_back(parent);
    }
    const std::string target = chain.empty() ? std::string(kRootProjectPath) : chain.back();
    cache.SetCurrentProject(target);
    m_engine->SaveAndCloseCacheFile(cacheMessage);
    for (const std::string& parent : rebuilt) {
        RebuildProjectItem(parent);
    }
    FillTreeAt(target, false);
}

// ---- Delta transfer, selection, working folder --------------------------------------------

void CMainFrame::OnDeltaTransfer() {
    CClientSettings settings = CClientSettings::Loaded();
    m_deltaTransfer = !m_deltaTransfer;
    settings.SetDeltaTransfer(m_deltaTransfer ? 1 : 0);
    if (m_engine) {
        m_engine->SetTransferOptions(settings.GetCompression(), m_deltaTransfer ? 1 : 0);
    }
    std::string message;
    settings.SaveToRegistry(message);
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::OnSelectAll() {
    CFileListCtrl* list = GetFileListCtrl();
    if (list == nullptr) {
        return;
    }
    const int rows = list->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        list->SelectRow(row, true);
    }
    if (rows > 0) {
        list->SetFocus();
        SetFileListActive(true);
    } else {
        m_treeWindow->SetFocus();
        SetFileListActive(false);
    }
}

void CMainFrame::OnInvertSelection() {
    CFileListCtrl* list = GetFileListCtrl();
    if (list == nullptr) {
        return;
    }
    const std::vector<int> selected = list->SelectedRows();
    const int rows = list->GetItemCount();
    std::vector<bool> wasSelected(static_cast<std::size_t>(rows), false);
    for (const int row : selected) {
        if (row >= 0 && row < rows) {
            wasSelected[static_cast<std::size_t>(row)] = true;
        }
    }
    for (int row = 0; row < rows; ++row) {
        list->SelectRow(row, !wasSelected[static_cast<std::size_t>(row)]);
    }
    if (!list->SelectedRows().empty()) {
        list->SetFocus();
        SetFileListActive(true);
    } else {
        m_treeWindow->SetFocus();
        SetFileListActive(false);
    }
}

void CMainFrame::OnExploreWorkingFolder() {
    if (!m_engine) {
        return;
    }
    const CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    const std::string folder = cache.GetWorkingFolder(cache.GetCurrentProject());
    if (!folder.empty() && FolderExists(folder)) {
        // The desktop's file manager opens the folder; a failure shows nothing.
        wxLaunchDefaultApplication(wxString::FromUTF8(folder));
    }
}

// ---- Options ---------------------------------------------------------------------------------

void CMainFrame::OnOptions() {
    ShowOptionsSheet(this, m_engine ? m_engine->GetTempFolder() : std::string(), m_tempFolder);
    // The settings as they are now, whether the sheet saved them or not.
    const CClientSettings settings = CClientSettings::Loaded();
    if (m_outputView != nullptr) {
        m_outputView->GetRichEditCtrl()->SetLineLimit(
            static_cast<int>(settings.GetLinesInStatusWindow()));
    }
    m_deltaTransfer = settings.GetDeltaTransfer() != 0;
    if (m_engine) {
        m_engine->SetTransferOptions(settings.GetCompression(), settings.GetDeltaTransfer());
        m_engine->SetConnectionType(settings.GetConnectionType());
        m_engine->SetTimeZoneOffset(settings.GetServerTimeZoneOffset());
        ApplyTempFolderSetting();
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::ApplyTempFolderSetting() {
    CClientSettings settings = CClientSettings::Loaded();
    std::string folder = settings.GetTempDirectory();
    if (ValidateTempFolder(folder, nullptr) != 0) {
        if (folder != m_tempFolder || m_engine->GetTempFolder().empty()) {
            m_tempFolder = folder;
            m_engine->SetTempFolder(folder);
        }
        return;
    }
    CHelpMessageBox::Show(this, TempFolderNotAvailableText(settings.GetTempDirectory()),
                          MessageBoxIcon::error, MessageBoxButtons::ok);
    settings.SetTempDirectory("");
    std::string message;
    settings.SaveToRegistry(message);
}

// ---- The login -------------------------------------------------------------------------------

void CMainFrame::SyncCacheFile() {
    if (m_engine && m_engine->GetProjectTreeCache().GetLocalCache() != nullptr) {
        std::string message;
        m_engine->LockAndReloadCache(message);
        m_engine->SaveAndCloseCacheFile(message);
    }
}

void CMainFrame::ShowLoggedOut() {
    SetConnected(false);
    ClearViews();
    SetTitle(kMainWindowTitle);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        SetStatusText("", pane);
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::SetUpLogin(const std::string& address, const std::string& encryptionName) {
    SetTitle(wxString::FromUTF8(LoginTitle(address, m_connection.database)));
    SetStatusText(wxString::FromUTF8(encryptionName), kEncryptionPane);

    m_engine->SetTimeZoneOffset(CClientSettings::Loaded().GetServerTimeZoneOffset());
    ApplyTempFolderSetting();

    const CClientSettings settings = CClientSettings::Loaded();
    m_engine->SetTransferOptions(settings.GetCompression(), settings.GetDeltaTransfer());
    m_deltaTransfer = settings.GetDeltaTransfer() != 0;
    m_engine->SetPreOperation(settings.GetSendPackageBeforeOperation());
    SetStatusText(wxString::FromUTF8(m_connection.userName), kUserPane);

    // A cache that holds nothing below the root yet has never been filled: the tree is read
    // from the server; a known tree only has its web projects marked again.
    CProjectTreeCache& cache = m_engine->GetProjectTreeCache();
    CProjectInfoArray below;
    const bool freshCache = cache.IsProjectTreeLoaded(kRootProjectPath) == 0 &&
                            (cache.GetSubProjects(kRootProjectPath, below), below.empty());
    if (freshCache) {
        cache.SetCurrentProject(kRootProjectPath);
        RefreshCurrentProject();
    } else {
        std::string message;
        RunOperation([&] { return m_engine->GetWebProjects(message); });
    }
    FillViewsAfterLogin();
    // The user goes on in the tree: choosing a project is the next step.
    if (m_treeView != nullptr) {
        m_treeView->GetTreeCtrl()->SetFocus();
        SetFileListActive(false);
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
