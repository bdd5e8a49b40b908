/*
 * Runs the everyday commands (Get Latest, Check Out, Check In, Undo Check Out) from a selection to
 * refreshed views, and holds small path, text and state rules for other commands. RunEverydayFlow
 * finds a working folder for each part, takes the options from the dialog or the settings, has
 * AssembleEverydayFlow merge the parts into one plan, creates the planned folders, makes the call
 * and refreshes the views. The assembling functions only build values; folders, calls and views
 * are touched through the host and the frame. Server and local paths travel as two lists matched
 * by index.
 */
#include "explorer/shell/rules/OperationCommands.h"

#include <sys/stat.h>

#include <utility>

#include "client/engine/OperationTypes.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/TextNumbers.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/FileList.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

// The folder part of a local file path.
std::string FolderOf(const std::string& path) {
    std::string folder;
    std::string name;
    SplitLocalFilePath(path, folder, name);
    return folder;
}

// Appends to both lists in the same step, so that entry i of each names the same file. With
// project "$/Lib", folder "/w" and name "a.c" the pair is "$/Lib/a.c" and the file a.c in "/w".
void AddListPaths(EverydayOptions& options, const CommandSelection& selection,
                  const std::string& folder) {
    for (const std::string& name : selection.names) {
        ServerPathsOf(options).push_back(ServerPathOfFile(selection.project, name));
        LocalPathsOf(options).push_back(JoinFolderAndName(folder, name));
    }
}

// The command's own options out of the dialog's result; its defaults when the result holds
// another command's.
EverydayOptions CommandOptionsOf(EverydayCommand command, const OptionDialogResult& result) {
    // The result therefore holds the alternative that belongs to the command, which the std::get
    // in AssembleEverydayCall relies on.
    return CommandOf(result.options) == command ? result.options : OptionsOf(command);
}

}  // namespace

// Copies the settings into plain values once, so that a flow uses the same ones for its dialog,
// its defaults and its call.
CommandSettings CommandSettings::From(const CClientSettings& settings) {
    CommandSettings values;
    values.tree = settings.GetTreeCommandDialogFlags();
    values.list = settings.GetListCommandDialogFlags();
    values.recursive = settings.GetRecursive() != 0;
    values.endOfLine = EndOfLineOf(settings);
    values.fileTime = FileTimeModeOf(settings);
    values.makeReadOnly = settings.GetReadOnlyFlagForNotCheckout() != 0;
    values.unchangedFile = CheckInUnchangedOf(settings);
    // "Undo check out changed file": 0 undoes without asking.
    values.changedFile = settings.GetUndoCheckOutChangedFile() == 0 ? Answer::yes : Answer::ask;
    return values;
}

// These fields come from the settings even when the dialog's result carries other values for them.
// Get Latest and Check Out options pass through unchanged; without a dialog theirs were already
// filled in by SkippedDialogOptions.
void ApplyCommandSettings(EverydayOptions& options, const CommandSettings& settings) {
    if (auto* checkIn = std::get_if<CCheckInOptions>(&options)) {
        checkIn->makeReadOnly = settings.makeReadOnly;
        checkIn->endOfLine = settings.endOfLine;
        checkIn->unchangedFile = settings.unchangedFile;
    } else if (auto* undo = std::get_if<CUndoCheckOutOptions>(&options)) {
        undo->makeReadOnly = settings.makeReadOnly;
        undo->endOfLine = settings.endOfLine;
        undo->changedFile = settings.changedFile;
    }
}

// Only the root ends in a slash as a rule, and a second one must not be added: "$/" with "a.c"
// gives "$/a.c", while "$/Lib" gives "$/Lib/a.c". The item commands use it for sub-project names
// as well.
std::string ServerPathOfFile(const std::string& project, const std::string& name) {
    if (!project.empty() && project.back() == '/') {
        return project + name;
    }
    return project + "/" + name;
}

// In tree mode the current project is the target, so empty names are no obstacle there.
bool HasNothingToActOn(const CommandSelection& selection) {
    return selection.listMode && selection.names.empty();
}

bool NeedsWorkingFolder(EverydayCommand command) {
    return command != EverydayCommand::checkIn;
}

// Tree and list mode have separate flags for each command. Shift can only bring the dialog up, not
// suppress it: flag 0 with Shift down shows it, and flag 1 shows it either way. Check In asks
// whatever the settings say.
bool ShowsOptionDialog(EverydayCommand command, bool listMode, const CommandSettings& settings,
                       bool shiftDown) {
    int flag = 1;
    switch (command) {
        case EverydayCommand::getLatest:
            flag = listMode ? settings.list.getLatest : settings.tree.getLatest;
            break;
        case EverydayCommand::checkOut:
            flag = listMode ? settings.list.checkOut : settings.tree.checkOut;
            break;
        case EverydayCommand::undoCheckOut:
            flag = listMode ? settings.list.undoCheckOut : settings.tree.undoCheckOut;
            break;
        case EverydayCommand::checkIn:
            return true;
    }
    return flag != 0 || shiftDown;
}

OptionDialogKind DialogKindOf(EverydayCommand command) {
    switch (command) {
        case EverydayCommand::getLatest:
            return OptionDialogKind::getLatest;
        case EverydayCommand::checkOut:
            return OptionDialogKind::checkOut;
        case EverydayCommand::checkIn:
            return OptionDialogKind::checkIn;
        case EverydayCommand::undoCheckOut:
            return OptionDialogKind::undoCheckOut;
    }
    return OptionDialogKind::getLatest;
}

// In tree mode the name fields keep their defaults and only the project path describes the item.
OptionDialogInput OptionDialogInputFor(EverydayCommand command, const CommandSelection& selection,
                                       const CommandSettings& settings) {
    OptionDialogInput input;
    input.itemPath = selection.project;
    input.listMode = selection.listMode;
    input.defaultEndOfLine = settings.endOfLine;
    if (selection.listMode) {
        input.selectedNames = selection.names;
        // Get Latest counts the names itself.
        if (command != EverydayCommand::getLatest && selection.names.size() == 1) {
            input.singleFile = true;
            input.fileName = selection.names.front();
        }
    }
    return input;
}

// Gives the options for a command that runs without its dialog. RunEverydayFlow also hands them to
// AskOptions as the starting value, so they must be complete for each command.
OptionDialogResult SkippedDialogOptions(EverydayCommand command, const CommandSelection& selection,
                                        const std::string& workingFolder,
                                        const CommandSettings& settings) {
    OptionDialogResult result;
    const bool oneFile = selection.listMode && selection.names.size() == 1;
    result.recursive = settings.recursive;
    result.secondBox = false;
    // The path is a whole file path for one listed file and a folder otherwise: "a.c" alone in
    // "/w" gives the path of a.c, while two files or a project give "/w". AssembleEverydayCall
    // reads it by the same distinction.
    result.path =
        oneFile ? JoinFolderAndName(workingFolder, selection.names.front()) : workingFolder;
    switch (command) {
        case EverydayCommand::getLatest: {
            CGetLatestOptions options;
            options.endOfLine = settings.endOfLine;
            options.fileTime = settings.fileTime;
            result.options = options;
            break;
        }
        case EverydayCommand::checkOut: {
            CCheckOutOptions options;
            options.endOfLine = settings.endOfLine;
            options.fileTime = settings.fileTime;
            result.options = options;
            if (oneFile) {
                result.recursive = false;
            }
            break;
        }
        case EverydayCommand::checkIn:
            result.options = CCheckInOptions{};
            break;
        case EverydayCommand::undoCheckOut:
            result.options = CUndoCheckOutOptions{};
            // Undo keeps the folder even for a single file, because AssembleEverydayCall joins the
            // file name itself and does not read this path for an undo.
            result.path = workingFolder;
            break;
    }
    return result;
}

// Stops at the first folder that fails, after showing its line. Folders made before it stay, and
// the caller must not go on to the call when this returns false.
bool CreatePlannedFolders(const EverydayCallPlan& plan, IExplorerHost& host,
                          IFrameForFlows& views) {
    for (const std::string& folder : plan.foldersToCreate) {
        if (!host.CreateFolder(folder)) {
            views.FailureLine(kTextErrorCreatingLocalFolder + folder);
            return false;
        }
    }
    return true;
}

FetchForViewingCall ViewingCopyCall(const std::string& serverPath,
                                    const CClientSettings& settings) {
    return {.byFieldName = ByFieldName{},
            .file = serverPath,
            .endOfLine = EndOfLineOf(settings),
            .fileTimeMode = FileTimeModeOf(settings)};
}

// The first part supplies the options and the project selection for the merged call. Later parts
// add only their paths and folders, so whatever else their plans hold is dropped. Both path lists
// grow by the same part, which keeps them matched by index.
void AppendEverydayCallPart(EverydayCallPlan& plan, EverydayCallPlan part, bool first) {
    if (first) {
        plan = std::move(part);
        return;
    }
    std::vector<std::string>& serverPaths = ServerPathsOf(plan.call.options);
    std::vector<std::string>& localPaths = LocalPathsOf(plan.call.options);
    const std::vector<std::string>& moreServerPaths = ServerPathsOf(part.call.options);
    const std::vector<std::string>& moreLocalPaths = LocalPathsOf(part.call.options);
    serverPaths.insert(serverPaths.end(), moreServerPaths.begin(), moreServerPaths.end());
    localPaths.insert(localPaths.end(), moreLocalPaths.begin(), moreLocalPaths.end());
    plan.foldersToCreate.insert(plan.foldersToCreate.end(), part.foldersToCreate.begin(),
                                part.foldersToCreate.end());
}

// Builds the plan for one selection without touching the disk or the server. Each command fills
// either the path lists, for list mode, or call.project, for tree mode. Folders that must exist
// beforehand are only noted in the plan, for CreatePlannedFolders to make.
EverydayCallPlan AssembleEverydayCall(EverydayCommand command, const CommandSelection& selection,
                                      const OptionDialogResult& result,
                                      const std::string& workingFolder,
                                      const CommandSettings& settings,
                                      const CheckOutFolderLookup& localCheckOutFolder) {
    EverydayCallPlan plan;
    EverydayCall& call = plan.call;
    call.options = CommandOptionsOf(command, result);
    // Must come after the options are chosen, since it overwrites some of their fields.
    ApplyCommandSettings(call.options, settings);
    const bool oneFile = selection.listMode && selection.names.size() == 1;
    // Tree mode: the project into (or from) a folder, below it when recursive, its
    // sub-projects into folders of their names with the second box.
    const auto project = [&](const std::string& folder) {
        call.project = CProjectSelection{.projectPath = selection.project,
                                         .localFolder = folder,
                                         .recursive = result.recursive,
                                         .localFoldersBelow = result.secondBox};
    };
    // Here result.path already includes the file name, so it is used as it stands; joining the
    // name again would give a path one level too deep. The local name may thus differ from the
    // server's.
    const auto oneListedFile = [&] {
        ServerPathsOf(call.options)
            .push_back(ServerPathOfFile(selection.project, selection.names.front()));
        LocalPathsOf(call.options).push_back(result.path);
    };
    // An empty folder is left out, so that CreatePlannedFolders does not ask the host for a folder
    // without a name.
    const auto createFolder = [&](const std::string& folder) {
        if (!folder.empty()) {
            plan.foldersToCreate.push_back(folder);
        }
    };

    switch (command) {
        case EverydayCommand::getLatest:
            if (oneFile) {
                createFolder(FolderOf(result.path));
                oneListedFile();
            } else {
                createFolder(result.path);
                if (selection.listMode) {
                    AddListPaths(call.options, selection, result.path);
                } else {
                    project(result.path);
                }
            }
            break;
        case EverydayCommand::checkOut: {
            // std::get throws if the variant holds another type; CommandOptionsOf has made sure
            // that it holds check-out options here.
            const bool getLocalCopy = std::get<CCheckOutOptions>(call.options).getLocalCopy;
            if (oneFile) {
                if (getLocalCopy) {
                    createFolder(FolderOf(result.path));
                }
                oneListedFile();
            } else if (selection.listMode) {
                // Several files: the target is made whatever "Don't get local copy" says.
                createFolder(result.path);
                AddListPaths(call.options, selection, result.path);
            } else {
                if (getLocalCopy) {
                    createFolder(result.path);
                }
                project(result.path);
            }
            break;
        }
        case EverydayCommand::checkIn:
            // Check In plans no folders; the local paths go into the call as they are.
            if (oneFile) {
                oneListedFile();
            } else if (selection.listMode) {
                AddListPaths(call.options, selection, result.path);
            } else {
                project(result.path);
            }
            break;
        case EverydayCommand::undoCheckOut:
            if (selection.listMode) {
                for (const std::string& name : selection.names) {
                    const std::string serverPath = ServerPathOfFile(selection.project, name);
                    // A check-out folder another computer recorded names no folder here.
                    std::string folder =
                        localCheckOutFolder ? localCheckOutFolder(serverPath) : std::string();
                    // The fallback is decided file by file. If a.c was checked out to "/x" and b.c
                    // has no folder here, the call gets a.c in "/x" and b.c in the working folder.
                    if (folder.empty()) {
                        folder = workingFolder;
                    }
                    ServerPathsOf(call.options).push_back(serverPath);
                    LocalPathsOf(call.options).push_back(JoinFolderAndName(folder, name));
                }
            } else {
                // A project's undo takes the working folder, not result.path, so a path set in the
                // options has no effect on it.
                project(workingFolder);
            }
            break;
    }
    return plan;
}

// Assembles each part by itself and merges the plans in order, so that several parts end in a
// single call. The options are shared by the parts; only the path can differ between them. A flow
// without parts gives an empty plan.
EverydayCallPlan AssembleEverydayFlow(const EverydayFlow& flow, const OptionDialogResult& options,
                                      const CommandSettings& settings,
                                      const CheckOutFolderLookup& localCheckOutFolder) {
    EverydayCallPlan plan;
    for (std::size_t index = 0; index < flow.parts.size(); ++index) {
        const EverydayPart& part = flow.parts[index];
        // A fresh copy for each part, so that the path set below does not carry over to the next
        // one.
        OptionDialogResult partOptions = options;
        if (flow.eachInItsFolder) {
            const std::vector<std::string>& names = part.selection.names;
            // Rebuilds the path by the rule of SkippedDialogOptions: a part with the one file
            // "a.c" in "/w" gets the path of that file, and a part with two files gets "/w".
            partOptions.path = part.selection.listMode && names.size() == 1
                                   ? JoinFolderAndName(part.workingFolder, names.front())
                                   : part.workingFolder;
        }
        EverydayCallPlan made =
            AssembleEverydayCall(flow.command, part.selection, partOptions, part.workingFolder,
                                 settings, localCheckOutFolder);
        // The rule sees the plan of this part alone, with the part's index, before it is merged
        // with the others.
        if (flow.partRule) {
            flow.partRule(made, index);
        }
        AppendEverydayCallPart(plan, std::move(made), index == 0);
    }
    return plan;
}

namespace {

// An empty wrapper means that the window needs none, and the work runs directly.
int RunLocked(const WindowWork& locked, const std::function<int()>& work) {
    return locked ? locked(work) : work();
}

// The parts with their working folders; none when one that is asked for was not given, or a
// window's check of a part failed.
std::optional<std::vector<EverydayPart>> PartsWithFolders(const EverydayFlow& flow,
                                                          IExplorerHost& host) {
    // Works on a copy, so a flow that is given up halfway leaves the caller's parts as they were.
    std::vector<EverydayPart> parts = flow.parts;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        EverydayPart& part = parts[index];
        const std::string& project = part.selection.project;
        part.workingFolder = flow.asksFolder ? host.AskWorkingFolder(project, flow.givenFolder)
                                             : host.Cache().GetWorkingFolder(project);
        // Only a folder that was asked for must be there. One taken from the cache may be empty,
        // and the part goes on with it.
        if (flow.asksFolder && part.workingFolder.empty()) {
            return std::nullopt;
        }
        if (flow.partCheck && !flow.partCheck(part, index)) {
            return std::nullopt;
        }
    }
    return parts;
}

// The file list refilled from the cache when it shows the project.
void RefillListShowing(IExplorerHost& host, IFrameForFlows& views, const std::string& project) {
    // Project paths are compared without regard to ASCII case, so "$/Lib" matches "$/LIB". Other
    // projects need no refill, as the list does not show them.
    if (platform::EqualsNoCaseAscii(project, host.Cache().GetCurrentProject())) {
        views.RefillFileList();
    }
}

void RefreshViewsAfter(const EverydayFlow& flow, int status, IExplorerHost& host,
                       IFrameForFlows& views, const WindowWork& locked) {
    switch (flow.refresh) {
        case EverydayRefresh::selection: {
            // Only the first part is looked at here, so this kind of refresh covers one selection.
            // RunEverydayFlow has returned early for a flow without parts, which makes front()
            // valid.
            const CommandSelection& selection = flow.parts.front().selection;
            if (selection.listMode) {
                views.RewriteFileListRows(selection.rows);
            } else {
                views.RefillFileList();
                views.RebuildProjectItem(selection.project);
                views.FillTreeAt(host.Cache().GetCurrentProject(), false);
            }
            break;
        }
        case EverydayRefresh::checkOuts: {
            // A get changes no check-out.
            if (flow.command == EverydayCommand::getLatest) {
                break;
            }
            // The server is asked again only after a check-out or check-in that returned 0. An
            // undo is shown from the cache, whatever its status.
            const bool fromServer = flow.command != EverydayCommand::undoCheckOut && status == 0;
            // After a failed check-out or check-in of several parts the list is left alone. With a
            // single part it is still refilled from the cache.
            if (flow.parts.size() > 1 && !fromServer &&
                flow.command != EverydayCommand::undoCheckOut) {
                break;
            }
            for (const EverydayPart& part : flow.parts) {
                const std::string& project = part.selection.project;
                if (fromServer) {
                    // Only the call runs inside the window's wrapper; the refill below stays
                    // outside it. The status is dropped on purpose, since the list is refilled
                    // from the cache even when this read fails.
                    static_cast<void>(RunLocked(locked, [&] {
                        return host.Call(
                            RefreshFileListCall{.byFieldName = ByFieldName{}, .project = project});
                    }));
                }
                RefillListShowing(host, views, project);
            }
            break;
        }
        case EverydayRefresh::fileList:
            views.RefillFileList();
            break;
    }
}

}  // namespace

// Each early return leaves ran unset, which tells the caller that no call was made: no parts, a
// folder not given, a failed check, a cancelled dialog or a folder that could not be created. The
// order matters, because the dialog needs the working folder and the plan needs the dialog's
// answer.
EverydayOutcome RunEverydayFlow(const EverydayFlow& givenFlow, IExplorerHost& host,
                                IFrameForFlows& views, IOperationDialogs& dialogs,
                                const WindowWork& locked) {
    EverydayOutcome outcome;
    if (givenFlow.parts.empty()) {
        return outcome;
    }
    std::optional<std::vector<EverydayPart>> parts = PartsWithFolders(givenFlow, host);
    if (!parts) {
        return outcome;
    }
    EverydayFlow flow = givenFlow;
    // The reference to the first part below points into this vector, so flow.parts must not be
    // changed after this line.
    flow.parts = std::move(*parts);
    const EverydayPart& first = flow.parts.front();
    const CommandSettings settings = CommandSettings::From(host.Settings());
    // The defaults, which the dialog replaces when it shows.
    OptionDialogResult options =
        SkippedDialogOptions(flow.command, first.selection, first.workingFolder, settings);
    if (ShowsOptionDialog(flow.command, flow.listFlags, settings, dialogs.ShiftDown())) {
        const OptionDialogInput input =
            flow.dialogInput ? *flow.dialogInput
                             : OptionDialogInputFor(flow.command, first.selection, settings);
        if (!dialogs.AskOptions(flow.command, input, options)) {
            return outcome;
        }
        // Set only when the dialog was shown and accepted; a flow that skipped it runs with
        // confirmed unset. The options kept here are the dialog's own, before ApplyCommandSettings
        // changes the copy in the plan.
        outcome.confirmed = true;
        outcome.options = options.options;
    }
    // The lambda holds the host by reference, which is enough because the lookup is used only
    // while the plan is assembled.
    const EverydayCallPlan plan = AssembleEverydayFlow(
        flow, options, settings,
        [&host](const std::string& path) { return host.LocalCheckOutFolder(path); });
    if (!CreatePlannedFolders(plan, host, views)) {
        return outcome;
    }
    // Once ran is set, status is the result of the call, good or bad. The views are refreshed
    // after a failure too, and RefreshViewsAfter decides by the status what to do.
    outcome.ran = true;
    outcome.status = RunLocked(locked, [&] { return host.Call(plan.call); });
    RefreshViewsAfter(flow, outcome.status, host, views, locked);
    return outcome;
}

std::string CloakCommandText(bool cloaked) {
    return cloaked ? "&Uncloak Project" : "&Cloak Project";
}

std::string DeployingWebProjectText(const std::string& project) {
    return "Deploying web project " + project + "...";
}

// The two lists are matched by index, and entries beyond the shorter one are ignored. The first
// match wins, without regard to ASCII case. An empty result means either that the project is not
// listed or that its folder is empty.
std::string DeploymentFolderOf(const std::string& project,
                               const std::vector<std::string>& webProjects,
                               const std::vector<std::string>& folders) {
    for (std::size_t index = 0; index < webProjects.size() && index < folders.size(); ++index) {
        if (platform::EqualsNoCaseAscii(webProjects[index], project)) {
            return folders[index];
        }
    }
    return {};
}

bool ShowsViewEditChoice(bool alwaysAsk, const CommandSettings& settings, bool shiftDown) {
    return alwaysAsk || settings.list.editAndView != 0 || shiftDown;
}

// Sets either path or failure, not both. The check-out folder comes before the working folder, and
// one made of blanks counts as empty: "  " with the working folder "/w" looks for the file in
// "/w".
FileToEdit LocateFileToEdit(const std::string& localCheckOutFolder,
                            const std::string& workingFolder, const std::string& name) {
    std::string folder = TrimBlanks(localCheckOutFolder);
    if (folder.empty()) {
        folder = TrimBlanks(workingFolder);
    }
    FileToEdit target;
    if (folder.empty()) {
        target.failure = "Local file  not found";
        return target;
    }
    const std::string path = JoinFolderAndName(folder, name);
    struct stat info {};
    // A failing stat for whatever reason, such as a folder that may not be searched, is reported
    // as not found.
    if (::stat(path.c_str(), &info) != 0) {
        target.failure = "Local file " + path + " not found";
    } else if (S_ISDIR(info.st_mode)) {
        target.failure = "A directory with the same name \"" + path + "\" exists already.";
    } else {
        target.path = path;
    }
    return target;
}

// The root "$/" itself passes; "$" and the empty text do not.
bool IsGoToLocationText(const std::string& text) {
    return text.size() >= 2 && text.compare(0, 2, "$/") == 0;
}

// Lists the projects from just below the root down to the path itself: "$/A/B/" gives "$/A" and
// then "$/A/B". The root, or a path that does not start with "$/", gives an empty list.
std::vector<std::string> ProjectChainBelowRoot(const std::string& path) {
    std::vector<std::string> chain;
    std::string current = path;
    // The size test keeps the root's own slash, so "$/" is not cut down to "$".
    while (current.size() > 2 && current.back() == '/') {
        current.pop_back();
    }
    // Up to the root, then turned round so parents come first.
    while (current.size() > 2 && current.compare(0, 2, "$/") == 0) {
        chain.push_back(current);
        current = GetParentProjectPath(current);
        // A parent that comes back with a trailing slash is trimmed like the start path, so that
        // the entries have one form. The outer loop ends once the root, two characters long, is
        // reached.
        while (current.size() > 2 && current.back() == '/') {
            current.pop_back();
        }
    }
    return {chain.rbegin(), chain.rend()};
}

std::string CannotFindLocationText(const std::string& path) {
    return "Cannot find '" + path + "'.Make sure the server path is correct.";
}

std::string TempFolderNotAvailableText(const std::string& folder) {
    return "The folder " + folder +
           " for temp files is not available. Please set a valid temp folder in options.";
}

std::string LoginTitle(const std::string& address, const std::string& database) {
    return std::string("Orvanta Quillstone for VSS - ") + address + " -- " + database;
}

// The first value rests on the icon code alone; the second also depends on the user logged in, so
// the two can differ for the same item.
ItemCheckOutState CheckOutStateOf(const CFileItemInfo& item, const std::string& loggedInUser) {
    return {IsCheckedOutCode(item.iconCode), HoldsCheckOut(item, loggedInUser)};
}

// Being shared can be combined with being checked out or pinned, and each combination has its own
// icon code, so a test for kIconShared alone would miss files.
bool IsSharedFileStateCode(int iconCode) {
    return iconCode == kIconShared || iconCode == kIconSharedCheckedOut ||
           iconCode == kIconSharedCheckedOutBySeveral || iconCode == kIconSharedPinned;
}

}  // namespace qst
