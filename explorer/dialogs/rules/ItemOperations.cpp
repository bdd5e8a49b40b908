/*
 * Carries out what the item dialogs' OK buttons and server trees ask for: rename, delete, label,
 * branch, move, create, share, add, recover and purge. A flow first checks the input, then sends
 * its request to the engine with the dialog locked and the explorer's worker making the call,
 * where status 0 means success. The outcome then decides which parts of the dialog and of the main
 * window are filled again. The flows share the project cache reached through the host, above all
 * its current project. A flow that moves the current project sets it in the cache before it fills
 * the tree at the new place.
 */
#include "explorer/dialogs/rules/ItemOperations.h"

#include <sys/stat.h>

#include <algorithm>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/CommentLimit.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "platform/LocalNames.h"

namespace qst {

namespace {

// One call with the dialog locked and the explorer's worker running it.
template <class Kind>
int RunLockedCall(IExplorerHost& host, IItemDialogUi& ui, const Kind& call,
                  CallReply<Kind>& reply) {
    // Locked wraps Run, and Run hands over the engine calls, so the status travels back out
    // through both callbacks. The callbacks hold call and reply by reference: both must outlive
    // Locked, and callers read reply as soon as it returns.
    return ui.Locked(
        [&] { return host.Run([&](IEngineCalls& calls) { return calls.Call(call, reply); }); });
}

// For callers that need the status alone; the reply lives for the length of the call and is then
// dropped.
template <class Kind>
int RunLockedCall(IExplorerHost& host, IItemDialogUi& ui, const Kind& call) {
    CallReply<Kind> reply;
    return RunLockedCall(host, ui, call, reply);
}

// Tells whether the cache can answer without a fetch. An expansion asks whether the project's tree
// is loaded, while a plain selection asks for the sub-projects flag in the project's info, so the
// two can differ for the same path.
bool SubProjectsFetched(const CProjectTreeCache& cache, const std::string& path, bool expanded) {
    return expanded ? cache.IsProjectTreeLoaded(path) != 0
                    : cache.GetProjectInfo(path).subProjectsFetched;
}

// Gives no result back: callers go on to show the folder even when storing it failed.
void StoreWorkingFolder(IExplorerHost& host, IFrameForFlows& views, const std::string& project,
                        const std::string& folder) {
    // A failure has shown its line; the folder holds in memory for this run either way.
    static_cast<void>(
        SetWorkingFolderInCache(host.Cache(), project, folder,
                                [&views](const std::string& line) { views.FailureLine(line); }));
}

// A name the user typed for a server item, in the server's form; the old name, which the
// field still shows, is the server's already. False, with the refusal shown, for a name
// the server cannot hold.
bool TypedServerName(const std::string& typed, const std::string& oldName, std::string& name,
                     IItemDialogUi& ui) {
    std::string message;
    // The comparison is exact, so a change of case alone still goes through the conversion. An
    // untouched name skips it, as converting a name already in the server's form could alter or
    // refuse it.
    if (typed == oldName) {
        name = typed;
    } else if (!platform::ToServerName(typed, name, message, typed)) {
        ui.RefuseName(message);
        return false;
    }
    return true;
}

}  // namespace

// The result tells whether the dialog closes, not whether the rename worked. A refused name or a
// path too long gives false before the engine is asked; once the call was made the answer is true,
// even for a failed status.
bool RenameOnOk(const RenameInput& input, IExplorerHost& host, IItemDialogUi& ui) {
    std::string name;
    // The old name must be the one the field was opened with: the list item's in list mode,
    // otherwise the current project's own.
    if (!TypedServerName(input.name, input.listMode ? input.oldName : input.ownName, name, ui)) {
        return false;
    }
    if (input.listMode) {
        // Length is measured on the name in the server's form, since that is what will be sent,
        // not on the text as typed.
        const std::string path = ChildServerPath(input.project, name);
        if (IsServerPathTooLong(path)) {
            ui.Views().FailureLine(RenameTooLongText(path));
            return false;
        }
        std::string message;
        // In list mode this check covers sub-projects as well as files; IsValidProjectName serves
        // the other mode, where the current project itself is renamed.
        if (!CheckNewFileName(name, message)) {
            ui.RefuseName(message);
            return false;
        }
        const int status = input.itemIsProject
                               ? RunLockedCall(host, ui,
                                               RenameProjectCall{.byFieldName = ByFieldName{},
                                                                 .parent = input.project,
                                                                 .oldName = input.oldName,
                                                                 .newName = name})
                               : RunLockedCall(host, ui,
                                               RenameItemCall{.byFieldName = ByFieldName{},
                                                              .project = input.project,
                                                              .oldName = input.oldName,
                                                              .newName = name});
        // The tree shows projects, not files, so its item is rebuilt for a renamed sub-project
        // alone. The list below is filled again whatever the status was.
        if (status == 0 && input.itemIsProject) {
            ui.Views().RebuildProjectItem(input.project);
        }
        ui.Views().RefillFileList();
        return true;
    }
    const std::string path = ChildServerPath(input.parent, name);
    if (IsServerPathTooLong(path)) {
        ui.Views().FailureLine(RenameTooLongText(path));
        return false;
    }
    std::string message;
    if (!CClientUiTools::IsValidProjectName(name, message)) {
        ui.RefuseName(message);
        return false;
    }
    // On failure the cache keeps the old path as the current project and no view is touched, yet
    // the dialog still closes.
    if (RunLockedCall(host, ui,
                      RenameProjectCall{.byFieldName = ByFieldName{},
                                        .parent = input.parent,
                                        .oldName = input.ownName,
                                        .newName = name}) == 0) {
        // The views follow the project to its new name.
        host.Cache().SetCurrentProject(path);
        ui.Views().RebuildProjectItem(input.parent);
        ui.Views().FillTreeAt(path, true);
        ui.Views().RefillFileList();
    }
    return true;
}

// Without names the typed text is one project to delete; with names the text is read as a list of
// items. A No to the question, or text that is no deletable project, returns the default outcome:
// close is false and deleted is empty.
DeleteOutcome DeleteOnOk(const DeleteInput& input, IExplorerHost& host, IItemDialogUi& ui) {
    DeleteOutcome outcome;
    if (!AskYesNoBox(ui, input.destroy ? kDestroyQuestion : kDeleteQuestion)) {
        return outcome;
    }
    const std::string& text = input.text;
    if (input.names.empty()) {
        if (!IsDeletableProjectText(text)) {
            return outcome;
        }
        // The views leave the project before it goes, when they are in it.
        const std::string parent = GetParentProjectPath(text);
        // The test takes in projects below the deleted one: with $/a/b to delete and $/a/b/c
        // current, the current project becomes $/a. This happens before the call, so the views
        // have already moved when the status is known.
        if (IsProjectAtOrBelow(host.Cache().GetCurrentProject(), text)) {
            host.Cache().SetCurrentProject(parent);
            ui.Views().FillTreeAt(parent, true);
        }
        // Filled before the call and kept whatever its status, so the list tells what was
        // requested, not what was deleted.
        outcome.deleted = {text};
        if (RunLockedCall(host, ui,
                          DeleteProjectsCall{.byFieldName = ByFieldName{},
                                             .projects = outcome.deleted,
                                             .destroy = input.destroy}) == 0) {
            ui.Views().RebuildProjectItem(parent);
            ui.Views().RefillFileList();
        }
        outcome.close = true;
        return outcome;
    }
    // An empty project means the names are relative to the current project.
    const std::string base =
        input.project.empty() ? host.Cache().GetCurrentProject() : input.project;
    // The paths come from the text, resolved against base. The names serve just to choose this
    // branch, so a text that differs from them decides what is deleted.
    outcome.deleted = ParseDeleteItemText(text, base);
    // Files and projects go by different calls. The setting for removing local copies travels with
    // the files' call; the projects' call has no such field.
    const int status =
        input.itemsAreProjects
            ? RunLockedCall(host, ui,
                            DeleteProjectsCall{.byFieldName = ByFieldName{},
                                               .projects = outcome.deleted,
                                               .destroy = input.destroy})
            : RunLockedCall(
                  host, ui,
                  DeleteItemsCall{.byFieldName = ByFieldName{},
                                  .paths = outcome.deleted,
                                  .destroy = input.destroy,
                                  .removeLocal = host.Settings().GetRemoveLocalAfterDelete() != 0});
    if (input.itemsAreProjects && status == 0) {
        // The root's item is "$/", whichever way the base was written.
        ui.Views().RebuildProjectItem(base == "$" ? "$/" : base);
    }
    // For files the list is filled again even after a failure. For projects a failed call leaves
    // both the tree and the list as they were.
    if (!input.itemsAreProjects || status == 0) {
        ui.Views().RefillFileList();
    }
    outcome.close = true;
    return outcome;
}

// An empty refusal text means that the comment may go. Callers ask this before their engine call,
// so a refused comment stops the request before anything is sent.
bool CommentGoesOrSayWhy(const std::string& comment, IMessageBoxPrompt& window) {
    const std::string why = CommentRefusal(comment);
    if (why.empty()) {
        return true;
    }
    ShowErrorBox(window, why);
    return false;
}

// An empty label returns false without a message. Once the request was made the result is true,
// even if the engine reported a failure.
bool LabelOnOk(const LabelInput& input, IExplorerHost& host, IItemDialogUi& ui) {
    // The label goes as typed; the server has the last word on label names.
    if (input.label.empty() || !CommentGoesOrSayWhy(input.comment, ui)) {
        return false;
    }
    const std::string project = host.Cache().GetCurrentProject();
    int status = 0;
    // One path goes by the single-item call: the current project when there are no names, else the
    // first name as a sub-project. Further names are not looked at in that case.
    if (input.names.empty() || input.itemsAreProjects) {
        const std::string path =
            input.names.empty() ? project : ChildServerPath(project, input.names.front());
        status = RunLockedCall(host, ui,
                               LabelItemCall{.byFieldName = ByFieldName{},
                                             .path = path,
                                             .label = input.label,
                                             .comment = input.comment});
    } else {
        // Files go together in one request. With $/a current and the names x and y, paths becomes
        // $/a/x and $/a/y, in the order of the names.
        LabelItemsCall call{.byFieldName = ByFieldName{},
                            .paths = {},
                            .label = input.label,
                            .comment = input.comment};
        for (const std::string& name : input.names) {
            call.paths.push_back(ChildServerPath(project, name));
        }
        status = RunLockedCall(host, ui, call);
    }
    // With no names the label went to the current project itself, so the list of its files is left
    // alone.
    if (status == 0 && !input.names.empty()) {
        ui.Views().RefillFileList();
    }
    return true;
}

bool BranchOnOk(const BranchInput& input, IExplorerHost& host, IItemDialogUi& ui) {
    if (!CommentGoesOrSayWhy(input.comment, ui)) {
        return false;
    }
    // Set by the worker's callback through a reference and read once Locked has returned. It
    // carries the outcome, which is why the status of Locked can be dropped.
    bool allBranched = false;
    // One lock and one run span the whole batch. RunLockedCall for each path would unlock the
    // dialog between files.
    static_cast<void>(ui.Locked([&] {
        return host.Run([&](IEngineCalls& calls) {
            allBranched = BranchInOrder(input.paths, [&](const std::string& path, bool& cancelled) {
                // A fresh reply for each path keeps a cancelled flag from an earlier file out of
                // the next one. BranchInOrder gets both the status and that flag to decide on.
                CallOutput reply;
                const int status = calls.Call(
                    BranchItemCall{
                        .byFieldName = ByFieldName{}, .path = path, .comment = input.comment},
                    reply);
                cancelled = reply.cancelled;
                return status;
            });
            return allBranched ? 0 : 1;
        });
    }));
    // Unless the whole batch is reported as branched, neither the cached list nor the view is
    // refreshed. The dialog closes either way.
    if (allBranched) {
        RunLockedCall(host, ui,
                      RefreshFileListCall{.byFieldName = ByFieldName{}, .project = input.project});
        ui.Views().RefillFileList();
    }
    return true;
}

void MoveOnOk(const MoveInput& input, IExplorerHost& host, IItemDialogUi& ui) {
    // Held as a copy on purpose: the cache's current project may become the destination further
    // down, while the later refresh still needs the project the items came from.
    const std::string current = host.Cache().GetCurrentProject();
    const std::string& destination = input.destination;
    if (!input.items.empty()) {
        static_cast<void>(ui.Locked([&] {
            return host.Run([&](IEngineCalls& calls) {
                for (const std::string& item : input.items) {
                    CallOutput reply;
                    const int status =
                        input.projectMode ? calls.Call(MoveProjectCall{.byFieldName = ByFieldName{},
                                                                       .project = item,
                                                                       .destination = destination},
                                                       reply)
                                          : calls.Call(MoveFileCall{.byFieldName = ByFieldName{},
                                                                    .file = item,
                                                                    .destination = destination},
                                                       reply);
                    // A failed move leaves the others to go, unless the user cancelled.
                    if (status != 0 && reply.cancelled) {
                        break;
                    }
                }
                // The batch reports 0 whatever its moves gave. Some may have succeeded before a
                // failure or a cancel, so the views below are brought up to date in every case.
                return 0;
            });
        }));
        // After a move of projects both ends of the move change in the tree and the views go to
        // the destination. After a move of files the user stays in the current project.
        if (input.projectMode) {
            ui.Views().RebuildProjectItem(current);
            ui.Views().RebuildProjectItem(destination);
            host.Cache().SetCurrentProject(destination);
            ui.Views().FillTreeAt(destination, true);
        }
        // With the loaded mark gone, the destination's old contents in the cache no longer count
        // as complete.
        host.Cache().ClearProjectTreeLoaded(destination);
        RunLockedCall(host, ui,
                      RefreshFileListCall{.byFieldName = ByFieldName{}, .project = current});
        ui.Views().RefillFileList();
        return;
    }
    // With no items the current project itself moves, and a failed call changes neither the cache
    // nor the views.
    if (RunLockedCall(host, ui,
                      MoveProjectCall{.byFieldName = ByFieldName{},
                                      .project = current,
                                      .destination = destination}) == 0) {
        // The old parent loses a child and the destination gains one, so both items are rebuilt.
        // Moving $/a/b to $/c rebuilds $/a and $/c, and the current project becomes $/c, not
        // $/c/b.
        ui.Views().RebuildProjectItem(GetParentProjectPath(current));
        ui.Views().RebuildProjectItem(destination);
        host.Cache().SetCurrentProject(destination);
        ui.Views().FillTreeAt(destination, true);
        ui.Views().RefillFileList();
    }
}

// ---- Create Project --------------------------------------------------------------------------

std::optional<std::string> CreateProjectOnOk(const CreateProjectInput& input, IExplorerHost& host,
                                             IItemDialogUi& ui) {
    std::string message;
    // Here validity is judged on the name as typed, before conversion; RenameOnOk converts first
    // and checks the result.
    if (!CClientUiTools::IsValidProjectName(input.name, message)) {
        ShowErrorBox(ui, message);
        return std::nullopt;
    }
    std::string name;
    if (!platform::ToServerName(input.name, name, message, input.name)) {
        ShowErrorBox(ui, message);
        return std::nullopt;
    }
    const std::string parent =
        input.parent.empty() ? host.Cache().GetCurrentProject() : input.parent;
    // Built from the converted name, so the path returned at the end matches the name sent to the
    // engine.
    const std::string path = ChildServerPath(parent, name);
    if (IsServerPathTooLong(path)) {
        ui.Views().FailureLine(CreateProjectTooLongText(path));
        return std::nullopt;
    }
    // The last check before the request. Each return of none up to here leaves the server
    // untouched.
    if (!CommentGoesOrSayWhy(input.comment, ui)) {
        return std::nullopt;
    }
    if (RunLockedCall(host, ui,
                      CreateProjectCall{.byFieldName = ByFieldName{},
                                        .parent = parent,
                                        .name = name,
                                        .comment = input.comment}) != 0) {
        return std::nullopt;
    }
    return path;
}

// The current project stays where it was: the parent's item gains the new child, and the tree is
// filled at the project already current rather than at path.
void RefreshViewsAfterCreate(const std::string& path, IExplorerHost& host, IFrameForFlows& views) {
    views.RebuildProjectItem(GetParentProjectPath(path));
    views.FillTreeAt(host.Cache().GetCurrentProject(), false);
    views.RefillFileList();
}

// ---- Loading a project in the dialogs' server trees ---------------------------------------

void LoadMoveTreeProject(const std::string& path, bool expanded, int autoRefreshOption,
                         IExplorerHost& host, IItemDialogUi& ui) {
    CProjectTreeCache& cache = host.Cache();
    // When no fetch is due, the options other than 2 leave the dialog's tree as it is.
    if (!ShouldFetchProject(autoRefreshOption, SubProjectsFetched(cache, path, expanded))) {
        // "Never" still shows what the cache holds.
        if (autoRefreshOption == 2) {
            ui.RebuildDialogItem(path);
        }
        return;
    }
    const int status =
        RunLockedCall(host, ui, RefreshProjectCall{.byFieldName = ByFieldName{}, .project = path});
    // A selection rebuilds the items from the cache even after a failed fetch. An expansion does
    // so after a success alone, so a failed one leaves the tree unchanged.
    if (status == 0 || !expanded) {
        ui.RebuildDialogItem(path);
        ui.Views().RebuildProjectItem(path);
        ui.Views().FillTreeAt(cache.GetCurrentProject(), false);
    }
}

// The empty check comes first, so the rule for destinations is not asked about an empty path.
bool IsMoveOkEnabled(const std::string& destination, IExplorerHost& host) {
    return !destination.empty() &&
           IsMoveDestinationAllowed(host.Cache().GetCurrentProject(), destination);
}

void LoadShareTreeProject(const std::string& path, bool expanded, int autoRefreshOption, bool busy,
                          IExplorerHost& host, IItemDialogUi& ui) {
    CProjectTreeCache& cache = host.Cache();
    // ShareTreeLoadFor makes all the decisions as flags; the rest of the method carries them out
    // in a fixed order, fetch first, so that the views are filled from the refreshed cache.
    const ShareTreeLoad load = ShareTreeLoadFor(
        autoRefreshOption, SubProjectsFetched(cache, path, expanded), expanded, busy);
    // Stays 0 when nothing is fetched, so a load without a fetch passes the onlyAfterSuccess test
    // and can still rebuild from the cache.
    int status = 0;
    if (load.fetch) {
        status = RunLockedCall(host, ui,
                               RefreshProjectCall{.byFieldName = ByFieldName{}, .project = path});
    }
    if (load.onlyAfterSuccess && status != 0) {
        return;
    }
    if (load.rebuildDialogItem) {
        ui.RebuildDialogItem(path);
    }
    if (load.rebuildMainItem) {
        ui.Views().RebuildProjectItem(path);
    }
    if (load.refillMainTree) {
        ui.Views().FillTreeAt(cache.GetCurrentProject(), false);
    }
    if (load.refillMainList) {
        ui.Views().RefillFileList();
    }
}

// Unlike the Move and Share loads, this one takes no auto refresh option: what the cache already
// holds and whether a read is running decide alone.
void FetchSelectProjectTree(const std::string& path, bool expanded, bool busy, IExplorerHost& host,
                            IItemDialogUi& ui) {
    CProjectTreeCache& cache = host.Cache();
    if (!SelectProjectFetches(SubProjectsFetched(cache, path, expanded), busy)) {
        return;
    }
    const int status =
        RunLockedCall(host, ui, RefreshProjectCall{.byFieldName = ByFieldName{}, .project = path});
    // After a selection the items follow the cache whatever the fetch gave; after an
    // expansion only a fetch that succeeded changes them.
    if (!expanded || status == 0) {
        ui.RebuildDialogItem(path);
        ui.Views().RebuildProjectItem(path);
        ui.Views().FillTreeAt(cache.GetCurrentProject(), false);
    }
}

// ---- Share -----------------------------------------------------------------------------------

std::vector<ShareListEntry> ShareListEntries(const CProjectTreeCache& cache,
                                             const std::string& target, const std::string& chosen,
                                             const std::string& filter) {
    CFileItemInfoArray held;
    cache.GetProjectItems(target, held);
    CFileItemInfoArray items;
    cache.GetProjectItems(chosen, items);
    std::vector<ShareListEntry> entries;
    for (const CFileItemInfo& item : items) {
        // Compared without case: if the target holds Readme.txt, a README.TXT in the chosen
        // project is left out. Every item is checked against the whole target list, so the cost
        // grows with the product of the two sizes.
        const bool inTarget = std::any_of(held.begin(), held.end(), [&](const CFileItemInfo& h) {
            return ProjectNamesEqual(h.name, item.name);
        });
        if (!inTarget && CClientUiTools::MatchFileTypeFilter(item.name, filter)) {
            entries.push_back({item.name, item.iconCode});
        }
    }
    return entries;
}

void ShareFilesOnOk(const ShareFilesInput& input, IExplorerHost& host, IItemDialogUi& ui,
                    IShareUi& share) {
    ShareItemsCall call{.byFieldName = ByFieldName{},
                        .target = input.target,
                        .sources = {},
                        .branch = input.branch};
    for (const std::string& name : input.names) {
        call.sources.push_back(ChildServerPath(input.source, name));
    }
    // With no names selected nothing is sent and no list is refreshed.
    if (call.sources.empty()) {
        return;
    }
    // The status is not looked at: the main list, the source's list and the dialog's list are
    // refreshed after a failure too.
    RunLockedCall(host, ui, call);
    ui.Views().RefillFileList();
    RunLockedCall(host, ui,
                  RefreshFileListCall{.byFieldName = ByFieldName{}, .project = input.source});
    // The files just shared are the target's now: the list leaves them out.
    share.RefillShareList();
}

void ShareProjectOnOk(const ShareProjectInput& input, IExplorerHost& host, IItemDialogUi& ui,
                      IShareUi& share) {
    // Cancelling the name dialog ends the flow before any request. The answer also carries the
    // comment and the recursion used below.
    const std::optional<ShareNameChoices> choices =
        share.AskShareName(ShareProposedName(input.source));
    if (!choices) {
        return;
    }
    // The ban holds for a recursive share; without recursion the same pair of projects goes on to
    // the engine.
    if (choices->recursive && IsShareUnderDescendantPath(input.source, input.target)) {
        ui.Views().FailureLine(kShareUnderDescendantText);
        return;
    }
    std::string name;
    // The proposed name counts as the old one here: left unchanged, it is sent as it stands,
    // without conversion.
    if (!TypedServerName(choices->name, ShareProposedName(input.source), name, ui)) {
        return;
    }
    const std::string newProject = ChildServerPath(input.target, name);
    // Share and refresh run under one lock, so the dialog is not usable between them. The refresh
    // must come second, and just after a success, for the cache to hold the new project when the
    // views are rebuilt.
    const int status = ui.Locked([&] {
        return host.Run([&](IEngineCalls& calls) {
            const int shared =
                input.versionMode
                    ? calls.Call(ShareProjectByVersionCall{.byFieldName = ByFieldName{},
                                                           .newProject = newProject,
                                                           .source = input.source,
                                                           .byVersion = input.byVersion,
                                                           .version = input.version,
                                                           .date = input.date,
                                                           .branch = input.branch,
                                                           .recursive = choices->recursive,
                                                           .comment = choices->comment})
                    : calls.Call(ShareProjectCall{.byFieldName = ByFieldName{},
                                                  .newProject = newProject,
                                                  .source = input.source,
                                                  .branch = input.branch,
                                                  .recursive = choices->recursive,
                                                  .comment = choices->comment});
            if (shared == 0) {
                // The refresh's own status is dropped: the share has already happened, and its
                // status alone decides whether the views follow.
                static_cast<void>(calls.Call(RefreshProjectTreeCall{
                    .byFieldName = ByFieldName{}, .project = input.target, .everyLevel = false}));
            }
            return shared;
        });
    });
    if (status == 0) {
        ui.RebuildDialogItem(input.target);
        ui.Views().RebuildProjectItem(input.target);
        ui.Views().FillTreeAt(host.Cache().GetCurrentProject(), false);
    }
}

// ---- Add File --------------------------------------------------------------------------------

namespace {

// Gives the part after the last slash: /home/u/x.c gives x.c, a bare x.c comes back whole, and a
// path ending in a slash gives an empty name.
std::string LocalNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as one. An empty path, a missing one
// or one that cannot be examined gives false.
bool IsLocalFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A working folder that is stored but no longer exists on disk counts as none.
std::string AddFileStartFolder(const CProjectTreeCache& cache, const std::string& project) {
    const std::string folder = cache.GetWorkingFolder(project);
    return IsLocalFolder(folder) ? folder : std::string();
}

void AddFilesOnOk(const std::string& project, const std::string& folder,
                  const std::vector<std::string>& localPaths, IExplorerHost& host,
                  IItemDialogUi& ui, IAddFileUi& add) {
    const AddFilesPlan plan = PlanAddFiles(project, localPaths);
    // Refused files are reported one by one, and the remaining ones still go on.
    for (const std::string& refusal : plan.refused) {
        ui.Views().FailureLine(refusal);
    }
    if (plan.localPaths.empty()) {
        return;
    }
    // The check above keeps back() off an empty list; front() relies on the plan having a server
    // path whenever it has a local one. The last argument is true for a single file.
    const std::optional<AddFilesChoices> choices = add.AskAddFiles(
        LocalNameOf(plan.localPaths.back()), plan.serverPaths.front(), plan.localPaths.size() == 1);
    if (!choices) {
        return;
    }
    CProjectTreeCache& cache = host.Cache();
    // The offer is made just when the project has no working folder. A Yes is stored right away,
    // before the add, so it stays even if the add then fails or is not sent.
    if (cache.GetWorkingFolder(project).empty() && add.OfferWorkingFolder(folder, project)) {
        StoreWorkingFolder(host, ui.Views(), project, folder);
        if (ProjectNamesEqual(project, cache.GetCurrentProject())) {
            ui.Views().ShowWorkingFolder(folder);
        }
    }
    // One path that is too long holds back the whole batch: the long ones are reported and no file
    // is sent, not even those that fit.
    if (!plan.tooLong.empty()) {
        for (const std::string& path : plan.tooLong) {
            ui.Views().FailureLine(AddFileTooLongText(path));
        }
    } else {
        const AddFilesCall call =
            AddFilesCallOf(host.Settings(), plan.localPaths, plan.serverPaths, *choices);
        if (RunLockedCall(host, ui, call) == 0) {
            // The files added are the project's now: the list leaves them out.
            add.RelistFolder();
        }
    }
    ui.Views().RefillFileList();
}

void AddFolderOnOk(const std::string& project, const std::string& folder, IExplorerHost& host,
                   IItemDialogUi& ui, IAddFileUi& add) {
    const std::string refusal = CheckAddFolder(folder);
    if (!refusal.empty()) {
        ShowErrorBox(ui, refusal);
        return;
    }
    const std::optional<AddFolderChoices> choices = add.AskAddFolder(folder, project);
    if (!choices) {
        return;
    }
    CProjectTreeCache& cache = host.Cache();
    const std::string& target = choices->targetProject;
    // The question is asked before the call, but a Yes takes effect after it, so a folder that
    // could not be added does not become a working folder.
    const bool setWorkingFolder =
        cache.GetWorkingFolder(project).empty() && add.OfferWorkingFolder(folder, target);
    if (RunLockedCall(host, ui, AddFolderCallOf(host.Settings(), project, folder, *choices)) != 0) {
        return;
    }
    if (setWorkingFolder) {
        StoreWorkingFolder(host, ui.Views(), target, folder);
    }
    ui.Views().RebuildProjectItem(project);
    ui.Views().FillTreeAt(cache.GetCurrentProject(), false);
    add.RelistFolder();
}

// ---- Set Working Folder ----------------------------------------------------------------------

namespace {

// The root has no parent to look it up in, so it counts as present. Any other project is sought
// among its parent's children: $/a/b splits into $/a and b.
bool ProjectCached(const CProjectTreeCache& cache, const std::string& project) {
    if (project == "$/") {
        return true;
    }
    std::string parent;
    std::string name;
    SplitItemPath(project, parent, name);
    return cache.HasSubProject(parent, name) != 0;
}

}  // namespace

std::string WorkingFolderDialogStart(const CProjectTreeCache& cache, const std::string& project,
                                     const std::string& homeFolder, std::string& refusal) {
    if (!ProjectCached(cache, project)) {
        refusal = "Project " + project + " not found.";
        return {};
    }
    // Cleared on success so that a text left from an earlier call is not taken for a refusal.
    refusal.clear();
    return WorkingFolderStart(cache.GetWorkingFolder(project), homeFolder);
}

// An empty result means success. The presence check comes before the store, and the list is filled
// again even when the project is not the current one, whereas the folder is shown just for the
// current one.
std::string SetWorkingFolderOnOk(const std::string& project, const std::string& path,
                                 IExplorerHost& host, IFrameForFlows& views) {
    if (!ProjectCached(host.Cache(), project)) {
        return "Project " + project + " not found";
    }
    StoreWorkingFolder(host, views, project, path);
    views.RefillFileList();
    if (ProjectNamesEqual(host.Cache().GetCurrentProject(), project)) {
        views.ShowWorkingFolder(path);
    }
    return {};
}

// ---- Project Properties ----------------------------------------------------------------------

std::vector<std::string> RecoverEntries(const std::string& project,
                                        const std::vector<DeletedEntryTarget>& targets,
                                        IExplorerHost& host, IItemDialogUi& ui) {
    // Nothing selected means no engine call and no refresh.
    if (targets.empty()) {
        return {};
    }
    // Paths and projects run in parallel: entry i of projects tells whether entry i of paths is a
    // project, so both must grow together.
    RecoverItemsCall call{.byFieldName = ByFieldName{}, .paths = {}, .projects = {}};
    // A mixed selection sets both flags and gets both refreshes. A project $/a/x with a file
    // $/a/f.txt sends the flags true and false, then rereads the tree and the file list.
    bool anyProject = false;
    bool anyFile = false;
    for (const DeletedEntryTarget& target : targets) {
        call.paths.push_back(target.path);
        call.projects.push_back(target.project);
        (target.project ? anyProject : anyFile) = true;
    }
    PathsOutput result;
    // The status is not tested: the refreshes below follow the kinds that were requested, and the
    // result is whatever the reply lists as done.
    RunLockedCall(host, ui, call, result);
    if (anyProject) {
        // Recovered projects come back with everything below them.
        RunLockedCall(host, ui,
                      RefreshProjectTreeCall{
                          .byFieldName = ByFieldName{}, .project = project, .everyLevel = true});
        ui.Views().RebuildProjectItem(project);
        ui.Views().FillTreeAt(host.Cache().GetCurrentProject(), false);
    }
    if (anyFile) {
        RunLockedCall(host, ui,
                      RefreshFileListCall{.byFieldName = ByFieldName{}, .project = project});
        ui.Views().RefillFileList();
    }
    return result.done;
}

// None means the user said No, while an empty list means the request was made and nothing was
// reported as purged. The views are not touched here. Targets is taken by value because it is
// reversed in place.
std::optional<std::vector<std::string>> PurgeEntries(std::vector<DeletedEntryTarget> targets,
                                                     IExplorerHost& host, IItemDialogUi& ui) {
    if (!AskYesNoBox(ui, kPurgeQuestion)) {
        return std::nullopt;
    }
    // A selection of a, b, c is sent as c, b, a, and the caller's own list keeps its order.
    std::reverse(targets.begin(), targets.end());
    PurgeItemsCall call{.byFieldName = ByFieldName{}, .paths = {}};
    for (const DeletedEntryTarget& target : targets) {
        call.paths.push_back(target.path);
    }
    PathsOutput result;
    RunLockedCall(host, ui, call, result);
    return result.done;
}

}  // namespace qst
