/*
 * Carries the explorer's frame commands from the selection or current project to the engine and
 * back to the views. The functions reach the engine and its cache through the host, and the lines,
 * dialogs and tree through the window. Editing a file may run a check-out through
 * RunEverydayCommand, and the two share the host's command memory, which holds whether a local
 * copy was declined. Where a status is returned, 0 can also mean that nothing was selected or that
 * a question was declined.
 */
#include "explorer/shell/rules/FrameCommands.h"

#include <cstdint>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// Looks the file up in the cache on each call, so asking again after a check-out shows whether it
// took effect.
bool CheckedOutByMe(IExplorerForViews& host, const std::string& serverPath) {
    return CheckOutStateOf(host.Explorer().Cache().GetItemByPath(serverPath),
                           host.Explorer().LoggedInUser())
        .checkedOutByMe;
}

}  // namespace

// Passes the whole selection as a single part to RunEverydayFlow, which does the asking and the
// work. With nothing to act on it returns 0, the same as success.
int RunEverydayCommand(EverydayCommand command, IExplorerForViews& host,
                       IFrameForCommands& window) {
    const CommandSelection selection = window.Selection();
    if (HasNothingToActOn(selection)) {
        return 0;
    }
    EverydayFlow flow;
    flow.command = command;
    flow.parts = {{selection, {}}};
    flow.listFlags = selection.listMode;
    flow.asksFolder = NeedsWorkingFolder(command);
    // Undo Check Out leaves the file list's location line as it was.
    flow.givenFolder =
        command == EverydayCommand::undoCheckOut ? GivenFolder::notShown : GivenFolder::shown;
    flow.refresh = EverydayRefresh::selection;
    const EverydayOutcome outcome =
        RunEverydayFlow(flow, host.Explorer(), window.Views(), window.Dialogs(), {});
    // An unconfirmed check-out leaves the earlier choice in place. RunViewOrEditFile reads it to
    // decide whether to change the file's mode. Options of another type make get_if return null,
    // which counts as wanting a local copy.
    if (outcome.confirmed && command == EverydayCommand::checkOut) {
        const auto* checkOut = std::get_if<CCheckOutOptions>(&outcome.options);
        host.CommandMemory().checkOutNoLocalCopy = checkOut != nullptr && !checkOut->getLocalCopy;
    }
    return outcome.status;
}

// With the command as a template argument, every instance has the same signature and takes only
// the context. The status is dropped.
template <EverydayCommand command>
void RunEverydayHandler(FrameCommandContext& context) {
    static_cast<void>(RunEverydayCommand(command, context.controller, context.window));
}

// The template's body is in this source file, so a command used from another one must be
// instantiated here or linking fails.
template void RunEverydayHandler<EverydayCommand::getLatest>(FrameCommandContext&);
template void RunEverydayHandler<EverydayCommand::checkOut>(FrameCommandContext&);
template void RunEverydayHandler<EverydayCommand::checkIn>(FrameCommandContext&);
template void RunEverydayHandler<EverydayCommand::undoCheckOut>(FrameCommandContext&);

// The file list and the working folder are shown anew even when the call fails, while the tree is
// touched only on success. The current project is asked for again after the call instead of
// reusing the first answer.
void RefreshCurrentProject(IExplorerForViews& host, IFrameForFlows& views) {
    CProjectTreeCache& cache = host.Explorer().Cache();
    const RefreshProjectCall refresh{.byFieldName = ByFieldName{},
                                     .project = cache.GetCurrentProject()};
    const int status = host.Explorer().Call(refresh);
    views.RefillFileList();
    if (status == 0) {
        // The refresh has read the web projects again with it.
        views.RebuildProjectItem(refresh.project);
        views.FillTreeAt(cache.GetCurrentProject(), false);
    }
    views.ShowWorkingFolder(cache.GetWorkingFolder(cache.GetCurrentProject()));
}

// Does the opposite of the state the cache holds. The project is copied first, so the change and
// the rebuild concern the same one.
void RunToggleCloak(IExplorerForViews& host, IFrameForFlows& views) {
    CProjectTreeCache& cache = host.Explorer().Cache();
    const std::string project = cache.GetCurrentProject();
    const auto failure = [&views](const std::string& text) { views.FailureLine(text); };
    // Only the local cache changes: a cloaked project is left out of the recursive
    // operations here, the server knows nothing of it.
    // A failure shows its line, and the tree is rebuilt from the cache as it stands.
    if (cache.GetProjectInfo(project).cloaked) {
        static_cast<void>(UncloakProjectInCache(cache, project, failure));
    } else {
        static_cast<void>(CloakProjectInCache(cache, project, failure));
    }
    views.RebuildProjectItem(project);
    views.RefillFileList();
}

// The web projects are listed first because the question is given the deployment folder found
// among them. A failed listing ends the command with its own message and status.
int RunWebDeploy(IExplorerForViews& host, IFrameForCommands& window) {
    const std::string project = host.Explorer().Cache().GetCurrentProject();
    WebProjectsOutput listed;
    const int listStatus = host.Explorer().Call(ListWebProjectsCall{}, listed);
    if (listStatus != 0) {
        window.Views().InfoLine(DeployingWebProjectText(project));
        window.Views().FailureLine(listed.message);
        return listStatus;
    }
    const CommandSettings settings = CommandSettings::From(host.Explorer().Settings());
    DeployWebProjectCall deploy{
        .byFieldName = ByFieldName{}, .project = project, .makeWritable = false};
    // Without the setting or Shift there is no question and makeWritable stays false. Declining
    // returns 0 before the deploying line is written.
    if ((settings.tree.deploy != 0 || window.Dialogs().ShiftDown()) &&
        !window.AskDeployOptions(project,
                                 DeploymentFolderOf(project, listed.projects, listed.folders),
                                 deploy.makeWritable)) {
        return 0;
    }
    window.Views().InfoLine(DeployingWebProjectText(project));
    CallOutput deployed;
    const int status = host.Explorer().Call(deploy, deployed);
    ResultLine(window.Views(), status, deployed.message);
    return status;
}

// After the shared question and length test, viewing opens a fetched copy, while editing makes
// sure of a check-out and opens the working file. If OpenInViewer fails, either path returns
// kStatusLocalFileMissing.
int RunViewOrEditFile(const std::string& name, bool view, bool alwaysAsk, IExplorerForViews& host,
                      IFrameForCommands& window) {
    FrameCommandMemory& memory = host.CommandMemory();
    const std::string project = host.Explorer().Cache().GetCurrentProject();
    const std::string serverPath = ServerPathOfFile(project, name);

    const CClientSettings settings = host.Explorer().Settings();
    std::string program = settings.GetEditorAndViewer();
    // Arguments already in the memory win over the setting, which only fills an empty value.
    if (memory.viewerArguments.empty()) {
        memory.viewerArguments = settings.GetViewFileArguments();
    }
    if (ShowsViewEditChoice(alwaysAsk, CommandSettings::From(settings),
                            window.Dialogs().ShiftDown()) &&
        !window.AskViewOrEdit(serverPath, view, program, memory.viewerArguments)) {
        return 0;
    }
    if (program.size() >= kMaxToolPathLength) {
        ShowErrorBox(window, ViewerPathTooLongText(program));
        return 0;
    }
    if (view) {
        // The server's copy goes to a fresh name in the private temporary folder: never
        // over the working copy, and no project file or cache record for it.
        ViewingCopyOutput fetched;
        const int status = host.Explorer().Call(ViewingCopyCall(serverPath, settings), fetched);
        // Success without a path ends here too, as there is nothing to open; the caller then gets
        // 0.
        if (status != 0 || fetched.path.empty()) {
            return status;
        }
        // A copy whose mode cannot change is still the copy to view.
        const std::uint32_t mode = settings.GetReadOnlyFlagForNotCheckout() != 0
                                       ? platform::kAttributeReadOnly
                                       : platform::kAttributeNormal;
        static_cast<void>(platform::SetFileAttributes(fetched.path, mode));
        return host.Explorer().OpenInViewer(fetched.path, program, memory.viewerArguments)
                   ? status
                   : kStatusLocalFileMissing;
    }

    int status = 0;
    if (!CheckedOutByMe(host, serverPath)) {
        // Acts on the window's selection, not on name. It can return 0 without checking anything
        // out, so the cache decides whether to go on. If the file is checked out despite a
        // non-zero status, it still opens and that status is returned.
        status = RunEverydayCommand(EverydayCommand::checkOut, host, window);
        if (!CheckedOutByMe(host, serverPath)) {
            return status;
        }
    }
    // A check-out folder recorded for another computer names nothing here.
    const FileToEdit target =
        LocateFileToEdit(host.Explorer().LocalCheckOutFolder(serverPath),
                         host.Explorer().Cache().GetWorkingFolder(project), name);
    if (target.path.empty()) {
        window.Views().FailureLine(target.failure);
        return kStatusLocalFileMissing;
    }
    if (!memory.checkOutNoLocalCopy) {
        // A file that stays read-only opens all the same; the editor tells of its mode.
        static_cast<void>(platform::SetFileAttributes(target.path, platform::kAttributeNormal));
    }
    return host.Explorer().OpenInViewer(target.path, program, memory.viewerArguments)
               ? status
               : kStatusLocalFileMissing;
}

int RunViewOrEditChoice(IExplorerForViews& host, IFrameForCommands& window) {
    return RunViewOrEditFile(window.FirstSelectedFile(), true, true, host, window);
}

// Does nothing, without a message, when not connected, while an operation runs or when the text is
// no location.
void RunGoToLocation(const std::string& path, IExplorerForViews& host, IFrameForCommands& window) {
    if (!host.Explorer().IsConnected() || host.IsOperationRunning() || !IsGoToLocationText(path)) {
        return;
    }
    ProjectExistsOutput found;
    PathsOutput cached;
    // The second call is made only for a project that exists. A cancelled or missing project also
    // returns 0, so the flags in found must be checked after the status.
    const int status = host.Explorer().Run([&](IEngineCalls& calls) {
        const int result =
            calls.Call(ProjectExistsCall{.byFieldName = ByFieldName{}, .project = path}, found);
        if (result != 0 || found.cancelled || !found.exists) {
            return result;
        }
        return calls.Call(CacheProjectChainCall{.byFieldName = ByFieldName{}, .project = path},
                          cached);
    });
    if (status != 0) {
        window.Views().FailureLine(found.message);
        return;
    }
    // Tested before exists, so that a cancelled search is not reported as a missing location.
    if (found.cancelled) {
        return;
    }
    if (!found.exists) {
        ShowErrorBox(window, CannotFindLocationText(path));
        return;
    }
    for (const std::string& parent : cached.done) {
        window.Views().RebuildProjectItem(parent);
    }
    window.Views().FillTreeAt(host.Explorer().Cache().GetCurrentProject(), false);
}

}  // namespace qst
