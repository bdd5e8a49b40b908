#include "explorer/shell/rules/OperationCommands.h"

#include <sys/stat.h>

#include <utility>

#include "client/engine/OperationTypes.h"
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

void AddListPaths(EverydayCall& call, const CommandSelection& selection,
                  const std::string& folder) {
    for (const std::string& name : selection.names) {
        call.serverPaths.push_back(ServerPathOfFile(selection.project, name));
        call.localPaths.push_back(JoinFolderAndName(folder, name));
    }
}

}  // namespace

CommandSettings CommandSettings::From(const CClientSettings& settings) {
    CommandSettings values;
    values.tree = settings.GetTreeCommandDialogFlags();
    values.list = settings.GetListCommandDialogFlags();
    values.recursive = settings.GetRecursive();
    values.endOfLine = settings.GetEndOfLine();
    values.fileTimeMode = settings.GetLocalFileTimeMode();
    values.readOnlyForNotCheckedOut = settings.GetReadOnlyFlagForNotCheckout();
    values.checkInUnchangedFiles = settings.GetCheckInUnchangedFiles();
    values.undoCheckOutChangedFile = settings.GetUndoCheckOutChangedFile();
    return values;
}

std::string ServerPathOfFile(const std::string& project, const std::string& name) {
    if (!project.empty() && project.back() == '/') {
        return project + name;
    }
    return project + "/" + name;
}

bool HasNothingToActOn(const CommandSelection& selection) {
    return selection.listMode && selection.names.empty();
}

bool NeedsWorkingFolder(EverydayCommand command) {
    return command != EverydayCommand::checkIn;
}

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

OptionDialogResult SkippedDialogOptions(EverydayCommand command, const CommandSelection& selection,
                                        const std::string& workingFolder,
                                        const CommandSettings& settings) {
    OptionDialogResult options;
    const bool oneFile = selection.listMode && selection.names.size() == 1;
    options.recursive = settings.recursive;
    options.secondBox = 0;
    options.makeWritable = 0;
    options.replaceWritable = 1;
    options.endOfLine = settings.endOfLine;
    options.fileTime = settings.fileTimeMode;
    options.path =
        oneFile ? JoinFolderAndName(workingFolder, selection.names.front()) : workingFolder;
    switch (command) {
        case EverydayCommand::checkOut:
            options.comment.clear();
            options.dontGetLocalCopy = 0;
            if (oneFile) {
                options.recursive = 0;
            }
            break;
        case EverydayCommand::undoCheckOut:
            options.localCopyAction = 1;
            options.path = workingFolder;
            break;
        case EverydayCommand::getLatest:
        case EverydayCommand::checkIn:
            break;
    }
    return options;
}

std::optional<EverydayCall> PrepareEverydayCall(
    EverydayCommand command, const CommandSelection& selection, const OptionDialogResult& options,
    const std::string& workingFolder, const CommandSettings& settings, IExplorerHost& host) {
    EverydayCall call = AssembleEverydayCall(
        command, selection, options, workingFolder, settings,
        [&host](const std::string& path) { return host.LocalCheckOutFolder(path); });
    if (!call.folderToCreate.empty() && !host.CreateFolder(call.folderToCreate)) {
        host.FailureLine(kTextErrorCreatingLocalFolder + call.folderToCreate);
        return std::nullopt;
    }
    return call;
}

FetchForViewingCall ViewingCopyCall(const std::string& serverPath,
                                    const CClientSettings& settings) {
    return {serverPath, settings.GetEndOfLine(), settings.GetLocalFileTimeMode()};
}

void AppendEverydayCallPart(EverydayCall& call, EverydayCall part, bool first) {
    if (first) {
        call = std::move(part);
        return;
    }
    call.serverPaths.insert(call.serverPaths.end(), part.serverPaths.begin(),
                            part.serverPaths.end());
    call.localPaths.insert(call.localPaths.end(), part.localPaths.begin(), part.localPaths.end());
}

EverydayCall AssembleEverydayCall(EverydayCommand command, const CommandSelection& selection,
                                  const OptionDialogResult& options,
                                  const std::string& workingFolder, const CommandSettings& settings,
                                  const CheckOutFolderLookup& localCheckOutFolder) {
    EverydayCall call;
    call.command = command;
    call.listMode = selection.listMode;
    call.project = selection.project;
    call.recursive = options.recursive != 0;
    call.buildTree = options.secondBox != 0;
    call.readOnly = settings.readOnlyForNotCheckedOut != 0;
    call.unchangedFile = settings.checkInUnchangedFiles;
    call.changedFile = settings.undoCheckOutChangedFile == 0 ? 2 : 1;
    const bool oneFile = selection.listMode && selection.names.size() == 1;

    switch (command) {
        case EverydayCommand::getLatest:
            call.makeWritable = options.makeWritable != 0;
            call.replaceWritable = options.replaceWritable;
            call.endOfLine = options.endOfLine;
            call.fileTimeMode = options.fileTime;
            if (oneFile) {
                call.folderToCreate = FolderOf(options.path);
                call.serverPaths.push_back(
                    ServerPathOfFile(selection.project, selection.names.front()));
                call.localPaths.push_back(options.path);
            } else {
                call.folderToCreate = options.path;
                if (selection.listMode) {
                    AddListPaths(call, selection, options.path);
                } else {
                    call.folder = options.path;
                }
            }
            break;
        case EverydayCommand::checkOut:
            call.comment = options.comment;
            call.dontGetLocalCopy = options.dontGetLocalCopy != 0;
            call.replaceWritable = options.replaceWritable;
            call.endOfLine = options.endOfLine;
            call.fileTimeMode = options.fileTime;
            if (oneFile) {
                if (!call.dontGetLocalCopy) {
                    call.folderToCreate = FolderOf(options.path);
                }
                call.serverPaths.push_back(
                    ServerPathOfFile(selection.project, selection.names.front()));
                call.localPaths.push_back(options.path);
            } else if (selection.listMode) {
                // Several files: the target is made whatever "Don't get local copy" says.
                call.folderToCreate = options.path;
                AddListPaths(call, selection, options.path);
            } else {
                if (!call.dontGetLocalCopy) {
                    call.folderToCreate = options.path;
                }
                call.folder = options.path;
            }
            break;
        case EverydayCommand::checkIn:
            call.comment = options.comment;
            call.keepCheckedOut = options.keepCheckedOut != 0;
            call.removeLocalCopy = options.removeLocalCopy != 0;
            call.endOfLine = settings.endOfLine;
            if (oneFile) {
                call.serverPaths.push_back(
                    ServerPathOfFile(selection.project, selection.names.front()));
                call.localPaths.push_back(options.path);
            } else if (selection.listMode) {
                AddListPaths(call, selection, options.path);
            } else {
                call.folder = options.path;
            }
            break;
        case EverydayCommand::undoCheckOut:
            call.localCopy = options.localCopyAction;
            call.endOfLine = settings.endOfLine;
            if (selection.listMode) {
                for (const std::string& name : selection.names) {
                    const std::string serverPath = ServerPathOfFile(selection.project, name);
                    // A check-out folder another computer recorded names no folder here.
                    std::string folder =
                        localCheckOutFolder ? localCheckOutFolder(serverPath) : std::string();
                    if (folder.empty()) {
                        folder = workingFolder;
                    }
                    call.serverPaths.push_back(serverPath);
                    call.localPaths.push_back(JoinFolderAndName(folder, name));
                }
            } else {
                call.folder = workingFolder;
            }
            break;
    }
    return call;
}

std::string CloakCommandText(bool cloaked) {
    return cloaked ? "&Uncloak Project" : "&Cloak Project";
}

std::string DeployingWebProjectText(const std::string& project) {
    return "Deploying web project " + project + "...";
}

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
    if (::stat(path.c_str(), &info) != 0) {
        target.failure = "Local file " + path + " not found";
    } else if (S_ISDIR(info.st_mode)) {
        target.failure = "A directory with the same name \"" + path + "\" exists already.";
    } else {
        target.path = path;
    }
    return target;
}

bool IsGoToLocationText(const std::string& text) {
    return text.size() >= 2 && text.compare(0, 2, "$/") == 0;
}

std::vector<std::string> ProjectChainBelowRoot(const std::string& path) {
    std::vector<std::string> chain;
    std::string current = path;
    while (current.size() > 2 && current.back() == '/') {
        current.pop_back();
    }
    // Up to the root, then turned round so parents come first.
    while (current.size() > 2 && current.compare(0, 2, "$/") == 0) {
        chain.push_back(current);
        current = GetParentProjectPath(current);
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

ItemCheckOutState CheckOutStateOf(const CFileItemInfo& item, const std::string& loggedInUser) {
    return {IsCheckedOutCode(item.iconCode), HoldsCheckOut(item, loggedInUser)};
}

bool IsSharedFileStateCode(int iconCode) {
    return iconCode == kIconShared || iconCode == kIconSharedCheckedOut ||
           iconCode == kIconSharedCheckedOutBySeveral || iconCode == kIconSharedPinned;
}

}  // namespace qst
