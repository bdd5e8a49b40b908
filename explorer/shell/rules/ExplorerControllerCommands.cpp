// The frame's operation commands as the controller runs them: the window lends only its
// dialogs (IFrameCommandUi).

#include <malloc.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/FileList.h"
#include "platform/DiskFile.h"

namespace qst {

// Every early return below leaves the status at the 0 set here, so a cancelled dialog does not
// repeat the failure of an earlier command. A 0 therefore does not prove that the operation ran,
// and ViewOrEditFile reads the check-out state again for that reason. The selection is taken once,
// and the call and the refresh at the end both work from it.
void CExplorerController::RunEverydayCommand(EverydayCommand command,
                                             IFrameCommandUi& window) {
    m_lastCommandStatus = 0;
    const CommandSelection selection = Selection();
    if (HasNothingToActOn(selection)) {
        return;
    }
    std::string workingFolder = Cache().GetWorkingFolder(selection.project);
    if (NeedsWorkingFolder(command)) {
        bool newlySet = false;
        workingFolder = WorkingFolderFor(selection.project, newlySet);
        if (workingFolder.empty()) {
            return;
        }
        // The window is told of the folder only when this command has just set it. Undo Check Out
        // goes on without that update.
        if (newlySet && command != EverydayCommand::undoCheckOut) {
            m_window.ShowWorkingFolder(workingFolder);
        }
    }

    const CommandSettings settings = CommandSettings::From(CClientSettings::Loaded());
    OptionDialogResult options;
    if (ShowsOptionDialog(command, selection.listMode, settings, window.ShiftDown())) {
        if (!window.AskOptions(command, OptionDialogInputFor(command, selection, settings),
                               options)) {
            return;
        }
        // Only a confirmed Check Out dialog changes this. A check-out that skips the dialog keeps
        // the earlier choice, which ViewOrEditFile reads before it makes a file writable.
        if (command == EverydayCommand::checkOut) {
            m_lastCheckOutNoLocalCopy = options.dontGetLocalCopy != 0;
        }
    } else {
        options = SkippedDialogOptions(command, selection, workingFolder, settings);
    }

    // The call is assembled completely before anything runs. The lambda lets the assembly ask the
    // engine for a file's recorded check-out folder without holding the engine itself.
    const EverydayCall call = AssembleEverydayCall(
        command, selection, options, workingFolder, settings,
        [this](const std::string& path) { return m_engine->GetLocalCheckOutFolder(path); });
    // An empty folderToCreate means there is nothing to make. EnsureFolderPath reports failure as
    // 0, the reverse of the engine's statuses, and a failure ends the command before the operation
    // starts.
    if (!call.folderToCreate.empty() && EnsureFolderPath(call.folderToCreate) == 0) {
        m_window.AppendOutput(kTextErrorCreatingLocalFolder + call.folderToCreate, 0);
        return;
    }
    std::string message;
    {
        // The views show the new state while the cache file goes to the disk, and before
        // the memory the operation freed goes back (below).
        struct BackgroundSync {
            // Both members are references, so the destructor clears the real flags on leaving the
            // block, even when the call throws. It sets them to false and does not restore an
            // earlier value, so blocks of this kind must not be nested.
            CProjectTreeCache& cache;
            bool& trimAfterViews;
            ~BackgroundSync() {
                cache.SetSyncSavesInBackground(false);
                trimAfterViews = false;
            }
        } sync{Cache(), m_trimAfterViews};
        sync.cache.SetSyncSavesInBackground(true);
        sync.trimAfterViews = true;
        m_lastCommandStatus = RunOperation(
            [this, &call, &message] { return CEngineCalls(*m_engine).Call(call, message); });
    }
    // The views are refreshed whatever status came back. In list mode rewriting the selected rows
    // is enough; a command on a project can change what lies below it, so the list, the project's
    // item and the tree are all done again.
    if (selection.listMode) {
        window.RewriteFileListRows(selection.rows);
    } else {
        m_window.RefillFileList();
        m_window.RebuildProjectItem(selection.project);
        m_window.FillTreeAt(CurrentProject(), false);
    }
    // What the operation and the views' refresh freed goes back.
    malloc_trim(0);
}

// Acts on the cache's current project, not on files selected in the list. The cached cloaked flag
// picks the direction, so two calls in a row bring the project back to where it was if both
// changes succeed.
void CExplorerController::ToggleCloak() {
    CProjectTreeCache& cache = Cache();
    const std::string project = cache.GetCurrentProject();
    const auto failure = [this](const std::string& text) { m_window.AppendOutput(text, 0); };
    // Only the local cache changes: a cloaked project is left out of the recursive
    // operations here, the server knows nothing of it.
    // A failure shows its line, and the tree is rebuilt from the cache as it stands.
    if (cache.GetProjectInfo(project).cloaked) {
        static_cast<void>(UncloakProjectInCache(cache, project, failure));
    } else {
        static_cast<void>(CloakProjectInCache(cache, project, failure));
    }
    m_window.RebuildProjectItem(project);
    m_window.RefillFileList();
}

// Runs two operations: the first lists the web projects with their deployment folders, the second
// deploys the current project. A failed listing writes the heading and its message, then stops.
// Otherwise the heading waits until the options are confirmed, so a Cancel leaves no line in the
// output.
void CExplorerController::WebDeploy(IFrameCommandUi& window) {
    const std::string project = CurrentProject();
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    std::string message;
    m_lastCommandStatus =
        RunOperation([&] { return m_engine->ListWebProjects(projects, folders, message); });
    if (m_lastCommandStatus != 0) {
        m_window.AppendOutput(DeployingWebProjectText(project), 1);
        m_window.AppendOutput(message, 0);
        return;
    }
    const CommandSettings settings = CommandSettings::From(CClientSettings::Loaded());
    bool makeWritable = false;
    // The dialog appears when the setting asks for it or Shift is down. Without it makeWritable
    // keeps its false.
    if ((settings.tree.deploy != 0 || window.ShiftDown()) &&
        !window.AskDeployOptions(project, DeploymentFolderOf(project, projects, folders),
                                 makeWritable)) {
        return;
    }
    m_window.AppendOutput(DeployingWebProjectText(project), 1);
    bool cancelled = false;
    // Both operations share this text, so what the listing left in it is dropped before the
    // deployment's own message is shown.
    message.clear();
    m_lastCommandStatus = RunOperation(
        [&] { return m_engine->DeployWebProject(project, makeWritable, cancelled, message); });
    // The second argument marks the kind of line: 1 for ordinary output, 0 for a failure.
    m_window.AppendOutput(message, m_lastCommandStatus == 0 ? 1 : 0);
}

void CExplorerController::ViewOrEditFile(const std::string& name, bool view, bool alwaysAsk,
                                         IFrameCommandUi& window) {
    const std::string project = CurrentProject();
    const std::string serverPath = ServerPathOfFile(project, name);

    const CClientSettings settings = CClientSettings::Loaded();
    std::string program = settings.GetEditorAndViewer();
    // Arguments from an earlier call win over the settings, which only fill an empty value. The
    // program, in contrast, is read from the settings on every call.
    if (m_viewerArguments.empty()) {
        m_viewerArguments = settings.GetViewFileArguments();
    }
    // The choice comes before view, program and the arguments are used, so the length check and
    // the branches below work with what it left in them.
    if (ShowsViewEditChoice(alwaysAsk, CommandSettings::From(settings), window.ShiftDown()) &&
        !window.AskViewOrEdit(serverPath, view, program, m_viewerArguments)) {
        return;
    }
    // A path of exactly kMaxToolPathLength characters is already refused; the longest accepted one
    // is a character shorter. Checking here avoids a fetch or a check-out for a program that would
    // not be started.
    if (program.size() >= kMaxToolPathLength) {
        ShowErrorBox(m_window, ViewerPathTooLongText(program));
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
        // An empty copy name ends the command even with status 0, since there is then no file to
        // open.
        if (m_lastCommandStatus != 0 || copy.empty()) {
            return;
        }
        // A copy whose mode cannot change is still the copy to view.
        static_cast<void>(platform::SetFileAttributes(
            copy, settings.GetReadOnlyFlagForNotCheckout() != 0 ? platform::kAttributeReadOnly
                                                                : platform::kAttributeNormal));
        if (!OpenInViewer(copy, program, m_viewerArguments)) {
            m_lastCommandStatus = kStatusLocalFileMissing;
        }
        return;
    }

    // Editing needs the user's own check-out. The state is read again after the command because a
    // cancelled dialog also leaves status 0, and only the recorded check-out shows that editing
    // may go on.
    if (!CheckOutStateOf(serverPath).checkedOutByMe) {
        RunEverydayCommand(EverydayCommand::checkOut, window);
        if (!CheckOutStateOf(serverPath).checkedOutByMe) {
            return;
        }
    }
    // A check-out folder recorded for another computer names nothing here.
    const FileToEdit target = LocateFileToEdit(m_engine->GetLocalCheckOutFolder(serverPath),
                                               Cache().GetWorkingFolder(project), name);
    // An empty path is how LocateFileToEdit reports that it found no file; the text to show comes
    // with it.
    if (target.path.empty()) {
        m_window.AppendOutput(target.failure, 0);
        m_lastCommandStatus = kStatusLocalFileMissing;
        return;
    }
    if (!m_lastCheckOutNoLocalCopy) {
        // A file that stays read-only opens all the same; the editor tells of its mode.
        static_cast<void>(platform::SetFileAttributes(target.path, platform::kAttributeNormal));
    }
    if (!OpenInViewer(target.path, program, m_viewerArguments)) {
        m_lastCommandStatus = kStatusLocalFileMissing;
    }
}

// Does nothing while disconnected, while another operation runs, or for text that is not a
// location. The server is asked first, and only a project it confirms gets into the cache.
void CExplorerController::GoToLocation(const std::string& path) {
    if (!m_connected || m_operationRunning || !IsGoToLocationText(path)) {
        return;
    }
    bool exists = false;
    bool cancelled = false;
    std::string message;
    const int status =
        RunOperation([&] { return m_engine->ProjectExists(path, exists, cancelled, message); });
    if (status != 0) {
        m_window.AppendOutput(message, 0);
        return;
    }
    // Tested before exists, which is still false after a cancel and would bring up the box for a
    // location that was never looked up.
    if (cancelled) {
        return;
    }
    if (!exists) {
        ShowErrorBox(m_window, CannotFindLocationText(path));
        return;
    }
    CProjectTreeCache& cache = Cache();
    const std::vector<std::string> chain = ProjectChainBelowRoot(path);
    std::string cacheMessage;
    // The cache is reloaded before the projects are added and saved after them, so the additions
    // go on top of the reloaded contents instead of being replaced by them.
    m_engine->LockAndReloadCache(cacheMessage);
    std::vector<std::string> rebuilt;
    // Adds only the missing links. With a chain of three projects of which the cache lacks the
    // last, two are skipped, one is added, and rebuilt holds the one parent whose item must be
    // drawn again.
    for (const std::string& project : chain) {
        if (cache.HasProject(project) != 0) {
            continue;
        }
        const std::string parent = GetParentProjectPath(project);
        cache.AddProject(parent, GetProjectItemName(project));
        rebuilt.push_back(parent);
    }
    // An empty chain means the path is the root itself, which has no entry to take from the chain.
    const std::string target = chain.empty() ? std::string(kRootProjectPath) : chain.back();
    cache.SetCurrentProject(target);
    // A failed write shows its failure line; the tree below is rebuilt from memory.
    static_cast<void>(m_engine->SaveAndCloseCacheFile(cacheMessage));
    for (const std::string& parent : rebuilt) {
        m_window.RebuildProjectItem(parent);
    }
    m_window.FillTreeAt(target, false);
}

}  // namespace qst
