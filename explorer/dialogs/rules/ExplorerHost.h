#pragma once

// The two seams between the explorer and the rules of its windows.
//
// What the explorer offers every window family (IExplorerHost): its cache, the settings, the
// login and whether it stands, and its engine's calls (ExplorerCalls.h) run on the worker
// inside one operation, never the engine itself. The explorer's controller implements it; each
// family's host adds what only that family needs. The main window's views and output window
// (IFrameForFlows) are the main window's: each window's interface hands them to its flows.
//
// What a window lends its rules: its message boxes and the locking of its controls while a
// worker runs (IWindowUi), the option and viewer dialogs of the everyday commands
// (IOperationDialogs), and the two add dialogs (IAddDialogs). Each window implements the
// ones it has; a flow takes the host and the window's interface, and every call it makes
// lands in real code.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/dialogs/rules/OperationDialogs.h"

namespace qst {

class CProjectTreeCache;

// Whether a working folder given at the question shows in the file list's location line.
enum class GivenFolder { shown, notShown };

// The main window's views as any window's flow has them filled again from the cache, and its
// output window.
class IFrameForFlows {
public:
    virtual ~IFrameForFlows() = default;

    // The project's tree item rebuilt from the cache.
    virtual void RebuildProjectItem(const std::string& path) = 0;
    // The tree expanded down to a project and that project selected.
    virtual void FillTreeAt(const std::string& path, bool includeTarget) = 0;
    // The file list filled again from the cache.
    virtual void RefillFileList() = 0;
    // The file list's rows rewritten from the cache after an operation on them.
    virtual void RewriteFileListRows(const std::vector<int>& rows) = 0;
    // The file list forgets the selection it would restore.
    virtual void ClearFileListSelection() = 0;
    // The frame's location bar shows a server path.
    virtual void SetLocationBarText(const std::string& path) = 0;
    // The file list's location line shows a working folder.
    virtual void ShowWorkingFolder(const std::string& folder) = 0;
    // A failure line, and an information line, of the output window.
    virtual void FailureLine(const std::string& text) = 0;
    virtual void InfoLine(const std::string& text) = 0;
};

// What the explorer offers the rules of every window family, on the window's thread. Its
// engine calls run on its worker inside one operation (Run), with the operation-running flag
// set while the windows stay live: kStatusBusy, without running them, while another
// operation runs. An everyday call's lines reach the output window from the engine itself.
class IExplorerHost {
public:
    virtual ~IExplorerHost() = default;

    // The cache of the login and its current project.
    virtual CProjectTreeCache& Cache() = 0;
    // The settings as they are now.
    virtual CClientSettings Settings() = 0;
    // Whether a login stands (the explorer is connected to a database).
    virtual bool IsConnected() const = 0;
    // The logged-in user, as the engine knows it.
    virtual std::string LoggedInUser() const = 0;

    // Runs steps as one operation on the worker, as each engine call runs; the steps make
    // their engine calls through the calls they are given, which run where the steps are.
    // Their status.
    [[nodiscard]] virtual int Run(const std::function<int(IEngineCalls&)>& steps) = 0;
    // One engine call run as the only step of an operation: its status, and what it gave
    // besides in reply.
    template <class Kind>
    [[nodiscard]] int Call(const Kind& call, CallReply<Kind>& reply) {
        return Run([&](IEngineCalls& calls) { return calls.Call(call, reply); });
    }
    template <class Kind>
    [[nodiscard]] int Call(const Kind& call) {
        CallReply<Kind> reply;
        return Call(call, reply);
    }
    // Asks the running work to stop.
    virtual void CancelOperation() = 0;

    // The project's working folder, asked for when it has none (shown in the file list's
    // location line when newly set, if given says so); empty when none was given.
    virtual std::string AskWorkingFolder(const std::string& project, GivenFolder given) = 0;
    // Where the file is checked out on this computer (empty for none or another computer's).
    virtual std::string LocalCheckOutFolder(const std::string& serverPath) = 0;
    // The engine's private temporary folder (empty before a login).
    virtual std::string PrivateTempFolder() const = 0;
    // Makes the folder with its parents; false when it cannot be made.
    virtual bool CreateFolder(const std::string& folder) = 0;
    // Opens a file in the chosen viewer; false after the failure lines.
    virtual bool OpenInViewer(const std::string& file, const std::string& program,
                              const std::string& arguments) = 0;
};

// Two server file versions compared as the files are (CompareVersions) as one operation.
[[nodiscard]] inline int CompareVersions(IExplorerHost& host, bool binary,
                                         const VersionsDifferenceCall& call, CallOutput& out) {
    return host.Run([&](IEngineCalls& calls) { return CompareVersions(calls, binary, call, out); });
}
[[nodiscard]] inline int CompareVersions(IExplorerHost& host, bool binary,
                                         const VersionsDifferenceCall& call) {
    CallOutput out;
    return CompareVersions(host, binary, call, out);
}

// The engine's closing text of a call: an information line after success, a failure line
// otherwise.
inline void ResultLine(IFrameForFlows& views, int status, const std::string& text) {
    if (status == 0) {
        views.InfoLine(text);
    } else {
        views.FailureLine(text);
    }
}

// ---- What a window lends ---------------------------------------------------------------------

// A window with message boxes over it that locks its controls while a worker runs.
class IWindowUi : public IMessageBoxPrompt {
public:
    // Runs work with the window's controls locked and its Close button cancelling; its
    // status.
    [[nodiscard]] virtual int Locked(const std::function<int()>& work) = 0;
};

// A yes/no question with the question icon, Yes by default; true for Yes.
inline bool AskYesNoBox(IMessageBoxPrompt& window, const std::string& question) {
    return window.ShowMessageBox(question, MessageBoxIcon::question, MessageBoxButtons::yesNo) ==
           MessageBoxResult::yes;
}
// A yes/no question whose Yes throws the user's work away (deletes their files), No by
// default; true for Yes.
inline bool AskBeforeLosingWork(IMessageBoxPrompt& window, const std::string& question) {
    return window.ShowMessageBox(question, MessageBoxIcon::question,
                                 MessageBoxButtons::yesNoYesLosesWork) == MessageBoxResult::yes;
}
// An error box with its OK button.
inline void ShowErrorBox(IMessageBoxPrompt& window, const std::string& text) {
    static_cast<void>(window.ShowMessageBox(text, MessageBoxIcon::error, MessageBoxButtons::ok));
}

// The dialogs of the everyday commands over a window.
class IOperationDialogs {
public:
    virtual ~IOperationDialogs() = default;
    virtual bool ShiftDown() = 0;
    // The command's option dialog; false when it was cancelled.
    virtual bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                            OptionDialogResult& result) = 0;
    // The viewer for a file shown as shownPath; false when none was chosen.
    virtual bool ChooseViewer(const std::string& shownPath, std::string& program,
                              std::string& arguments) = 0;
};

// What the Add Folder dialog gives.
struct AddFolderChoices {
    [[no_unique_address]] NotByPosition<AddFolderChoices> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string comment;
    bool recursive;
    bool storeOnlyLatest;
    AddedFileType fileType;
    // The project the folder becomes.
    std::string targetProject;
};

// What the Add File comment dialog gives.
struct AddFilesChoices {
    [[no_unique_address]] NotByPosition<AddFilesChoices> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string comment;
    bool storeOnlyLatest;
    AddedFileType fileType;
};

// An add of local files as the user chose it, its copies written as the settings say.
inline AddFilesCall AddFilesCallOf(const CClientSettings& settings,
                                   std::vector<std::string> localFiles,
                                   std::vector<std::string> serverPaths,
                                   const AddFilesChoices& choices) {
    return {.byFieldName = ByFieldName{},
            .localFiles = std::move(localFiles),
            .serverPaths = std::move(serverPaths),
            .storeOnlyLatest = choices.storeOnlyLatest,
            .fileType = choices.fileType,
            .comment = choices.comment,
            .makeReadOnly = settings.GetReadOnlyFlagForNotCheckout() != 0,
            .endOfLine = EndOfLineOf(settings)};
}
// An add of a local folder below a project as the user chose it, its copies written as the
// settings say.
inline AddFolderCall AddFolderCallOf(const CClientSettings& settings, const std::string& project,
                                     const std::string& folder, const AddFolderChoices& choices) {
    return {.byFieldName = ByFieldName{},
            .project = project,
            .folder = folder,
            .recursive = choices.recursive,
            .storeOnlyLatest = choices.storeOnlyLatest,
            .fileType = choices.fileType,
            .comment = choices.comment,
            .makeReadOnly = settings.GetReadOnlyFlagForNotCheckout() != 0,
            .endOfLine = EndOfLineOf(settings)};
}

// The two add dialogs over a window.
class IAddDialogs {
public:
    virtual ~IAddDialogs() = default;
    // The Add Folder dialog for a local folder going below project; none when cancelled.
    virtual std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                         const std::string& project) = 0;
    // The Add File comment dialog: the name of the last file, the server path of the first
    // and whether there is only one; none when cancelled.
    virtual std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                                       const std::string& firstServerPath,
                                                       bool singleFile) = 0;
};

}  // namespace qst
