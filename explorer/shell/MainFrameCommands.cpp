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
    AddHandler(cmd::kRefresh, [this] { m_controller->RefreshCurrentProject(); });
    AddHandler(cmd::kDeltaTransfer, [this] { OnDeltaTransfer(); });
    AddHandler(cmd::kExploreWorkingFolder, [this] { OnExploreWorkingFolder(); });
    AddHandler(cmd::kOptions, [this] { OnOptions(); });
    AddHandler(cmd::kViewFile, [this] { ViewOrEditFile(true, false); });
    AddHandler(cmd::kCloakProject, [this] { OnCloakProject(); });
    AddHandler(cmd::kWebDeploy, [this] { OnWebDeploy(); });
    AddHandler(cmd::kEditFile, [this] { ViewOrEditFile(false, false); });
    Bind(EVT_QST_GO_TO_LOCATION, [this](wxCommandEvent&) { GoToLocation(); });
}

// ---- Lookups -------------------------------------------------------------------------------

CommandSelection CMainFrame::Selection() const {
    CommandSelection selection;
    selection.project = m_controller->Session().GetProjectTreeCache().GetCurrentProject();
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

// ---- Get Latest, Check Out, Check In, Undo Check Out -----------------------------------------

void CMainFrame::RunEverydayCommand(EverydayCommand command) {
    if (!m_controller) {
        return;
    }
    m_controller->SetLastCommandStatus(0);
    const CommandSelection selection = Selection();
    if (HasNothingToActOn(selection)) {
        return;
    }
    CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
    std::string workingFolder = cache.GetWorkingFolder(selection.project);
    if (NeedsWorkingFolder(command)) {
        bool newlySet = false;
        workingFolder = m_controller->WorkingFolderFor(selection.project, newlySet);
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
            m_controller->SetLastCheckOutNoLocalCopy(options.dontGetLocalCopy != 0);
        }
    } else {
        options = SkippedDialogOptions(command, selection, workingFolder, settings);
    }

    const EverydayCall call = AssembleEverydayCall(
        command, selection, options, workingFolder, settings,
        [this](const std::string& path) { return m_controller->Session().GetLocalCheckOutFolder(path); });
    if (!call.folderToCreate.empty() && EnsureFolderPath(call.folderToCreate) == 0) {
        AppendOutput(kTextErrorCreatingLocalFolder + call.folderToCreate, 0);
        return;
    }
    std::string message;
    m_controller->SetLastCommandStatus(m_controller->RunOperation([this, &call, &message] { return RunEverydayCall(m_controller->Session(), call, message); }));
    if (selection.listMode) {
        RewriteFileListRows(selection.rows);
    } else {
        RefreshViewsAfterProjectOperation(selection.project);
    }
}

void CMainFrame::RefreshViewsAfterProjectOperation(const std::string& project) {
    RefillFileList();
    RebuildProjectItem(project);
    FillTreeAt(m_controller->Session().GetProjectTreeCache().GetCurrentProject(), false);
}

void CMainFrame::RewriteFileListRows(const std::vector<int>& rows) {
    CFileListCtrl* list = GetFileListCtrl();
    if (list == nullptr || !m_controller) {
        return;
    }
    CClientUiTools::PopulateFileListItems(m_controller->Session().GetProjectTreeCache(), list->View(), rows,
                                          m_controller->LoggedInUser(), CClientUiTools::GetLocalComputerName());
}

// ---- Cloak Project -------------------------------------------------------------------------

void CMainFrame::OnCloakProject() {
    if (!m_controller || m_fileListActive) {
        return;
    }
    CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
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
    if (!m_controller || m_fileListActive) {
        return;
    }
    const std::string project = m_controller->Session().GetProjectTreeCache().GetCurrentProject();
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    std::string message;
    m_controller->SetLastCommandStatus(m_controller->RunOperation([&] { return m_controller->Session().ListWebProjects(projects, folders, message); }));
    if (m_controller->LastCommandStatus() != 0) {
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
    m_controller->SetLastCommandStatus(m_controller->RunOperation(
        [&] { return m_controller->Session().DeployWebProject(project, makeWritable != 0, cancelled, message); }));
    AppendOutput(message, m_controller->LastCommandStatus() == 0 ? 1 : 0);
}

// ---- View File and Edit File --------------------------------------------------------------------

void CMainFrame::ViewOrEditFile(bool view, bool alwaysAsk) {
    CFileListCtrl* list = GetFileListCtrl();
    if (!m_controller || list == nullptr) {
        return;
    }
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty()) {
        return;
    }
    std::string name;
    std::string kind;
    list->GetRowNameAndKind(rows.front(), name, kind);
    CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
    const std::string project = cache.GetCurrentProject();
    const std::string serverPath = ServerPathOfFile(project, name);

    const CClientSettings settings = CClientSettings::Loaded();
    std::string program = settings.GetEditorAndViewer();
    if (m_controller->ViewerArguments().empty()) {
        m_controller->ViewerArguments() = settings.GetViewFileArguments();
    }
    if (ShowsViewEditChoice(alwaysAsk, CommandSettings::From(settings), wxGetKeyState(WXK_SHIFT))) {
        CDialogViewEditChoice dialog(this);
        dialog.SetOptions(serverPath, view, m_controller->ViewerArguments());
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        program = dialog.GetOptions().application;
        view = dialog.GetOptions().viewChosen != 0;
        m_controller->ViewerArguments() = dialog.GetOptions().arguments;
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
        m_controller->SetLastCommandStatus(m_controller->RunOperation([&] {
            return m_controller->Session().FetchFileForViewing(serverPath, settings.GetEndOfLine(),
                                                 settings.GetLocalFileTimeMode(), copy, message);
        }));
        if (m_controller->LastCommandStatus() != 0 || copy.empty()) {
            return;
        }
        platform::SetFileAttributes(copy, settings.GetReadOnlyFlagForNotCheckout() != 0
                                              ? platform::kAttributeReadOnly
                                              : platform::kAttributeNormal);
        if (!m_controller->OpenInViewer(copy, program, m_controller->ViewerArguments())) {
            m_controller->SetLastCommandStatus(kStatusLocalFileMissing);
        }
        return;
    }

    if (!m_controller->CheckOutStateOf(serverPath).checkedOutByMe) {
        RunEverydayCommand(EverydayCommand::checkOut);
        if (!m_controller->CheckOutStateOf(serverPath).checkedOutByMe) {
            return;
        }
    }
    // A check-out folder recorded for another computer names nothing here.
    const FileToEdit target = LocateFileToEdit(m_controller->Session().GetLocalCheckOutFolder(serverPath),
                                               cache.GetWorkingFolder(project), name);
    if (target.path.empty()) {
        AppendOutput(target.failure, 0);
        m_controller->SetLastCommandStatus(kStatusLocalFileMissing);
        return;
    }
    if (!m_controller->LastCheckOutNoLocalCopy()) {
        platform::SetFileAttributes(target.path, platform::kAttributeNormal);
    }
    if (!m_controller->OpenInViewer(target.path, program, m_controller->ViewerArguments())) {
        m_controller->SetLastCommandStatus(kStatusLocalFileMissing);
    }
}

// ---- Refresh and navigation -----------------------------------------------------------------

void CMainFrame::GoToLocation() {
    if (!m_controller->IsConnected() || m_controller->IsOperationRunning() || !m_controller) {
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
        m_controller->RunOperation([&] { return m_controller->Session().ProjectExists(path, exists, cancelled, message); });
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
    CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
    const std::vector<std::string> chain = ProjectChainBelowRoot(path);
    std::string cacheMessage;
    m_controller->Session().LockAndReloadCache(cacheMessage);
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
    m_controller->Session().SaveAndCloseCacheFile(cacheMessage);
    for (const std::string& parent : rebuilt) {
        RebuildProjectItem(parent);
    }
    FillTreeAt(target, false);
}

// ---- Delta transfer, selection, working folder --------------------------------------------

void CMainFrame::OnDeltaTransfer() {
    m_controller->ToggleDeltaTransfer();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::OnExploreWorkingFolder() {
    if (!m_controller) {
        return;
    }
    const CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
    const std::string folder = cache.GetWorkingFolder(cache.GetCurrentProject());
    if (!folder.empty() && FolderExists(folder)) {
        // The desktop's file manager opens the folder; a failure shows nothing.
        wxLaunchDefaultApplication(wxString::FromUTF8(folder));
    }
}

// ---- Options ---------------------------------------------------------------------------------

void CMainFrame::OnOptions() {
    ShowOptionsSheet(this, m_controller->PrivateTempFolder(), m_controller->TempFolder());
    // The settings as they are now, whether the sheet saved them or not.
    const CClientSettings settings = CClientSettings::Loaded();
    if (m_outputView != nullptr) {
        m_outputView->GetRichEditCtrl()->SetLineLimit(
            static_cast<int>(settings.GetLinesInStatusWindow()));
    }
    m_controller->ApplySettings();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// ---- The login -------------------------------------------------------------------------------

void CMainFrame::ShowLoggedOut() {
    m_controller->SetConnected(false);
    ClearViews();
    SetTitle(kMainWindowTitle);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        SetStatusText("", pane);
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::SetUpLogin(const std::string& address, const std::string& encryptionName) {
    SetTitle(wxString::FromUTF8(LoginTitle(address, m_controller->Connection().database)));
    SetStatusText(wxString::FromUTF8(encryptionName), kEncryptionPane);

    m_controller->ApplySettings();
    SetStatusText(wxString::FromUTF8(m_controller->Connection().userName), kUserPane);

    // A cache that holds nothing below the root yet has never been filled: the tree is read
    // from the server; a known tree only has its web projects marked again.
    CProjectTreeCache& cache = m_controller->Session().GetProjectTreeCache();
    CProjectInfoArray below;
    const bool freshCache = cache.IsProjectTreeLoaded(kRootProjectPath) == 0 &&
                            (cache.GetSubProjects(kRootProjectPath, below), below.empty());
    if (freshCache) {
        cache.SetCurrentProject(kRootProjectPath);
        m_controller->RefreshCurrentProject();
    } else {
        std::string message;
        m_controller->RunOperation([&] { return m_controller->Session().GetWebProjects(message); });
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
