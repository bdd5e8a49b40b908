#pragma once

// The frame of the explorer's operation commands, apart from its windows: which selection a
// command acts on, when its option dialog shows, the values it hands the engine when the
// dialog is skipped, the server and local paths of the files it acts on, the folder it
// makes first, and the engine entry that runs. The everyday flow below runs the call it
// assembles through the explorer's host, over the selection and the dialogs a window gives it
// (the main window's through FrameCommands.h).
//
// Local paths are POSIX paths joined with "/"; a file's server path is its project's path
// joined with its name ("$/" takes no second "/").

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/records/FileItem.h"
#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/OperationDialogs.h"

namespace qst {

inline constexpr char kTextErrorCreatingLocalFolder[] = "Error creating local folder ";
inline constexpr char kWorkingFolderQuestion[] =
    "This command cannot complete without a specified working folder.\nClick OK to set a "
    "working folder now, or Cancel to abort the operation.";

// What a command acts on: the cache's current project, and in list mode the selected files
// with their rows and the selected sub-projects by name (the list's own order).
struct CommandSelection {
    std::string project;
    bool listMode = false;
    std::vector<std::string> names;
    std::vector<int> rows;
    std::vector<std::string> projects = {};
};

// The client settings the commands read at the moment of the call, as the units read them.
struct CommandSettings {
    TreeCommandDialogFlags tree;
    ListCommandDialogFlags list;
    bool recursive = false;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    // Copies that end checked in, or undone as the server version, are made read-only.
    bool makeReadOnly = true;
    // The preset answers for a check-in of an unchanged file and an undo of a changed copy.
    Answer unchangedFile = Answer::ask;
    Answer changedFile = Answer::yes;

    static CommandSettings From(const CClientSettings& settings);
};

// What the settings decide of a command's options rather than its dialog: for Check In and
// Undo Check Out the read-only attribute, the end of line and the preset answer.
void ApplyCommandSettings(EverydayOptions& options, const CommandSettings& settings);

// The server path of a file of a project.
std::string ServerPathOfFile(const std::string& project, const std::string& name);

// Whether a file list selection is needed and there is none: the command does nothing.
bool HasNothingToActOn(const CommandSelection& selection);
// Get Latest, Check Out and Undo Check Out need the project's working folder first.
bool NeedsWorkingFolder(EverydayCommand command);
// Whether the option dialog shows: always for Check In; else when the command's flag of
// the tree or list set is 1, or Shift is down.
bool ShowsOptionDialog(EverydayCommand command, bool listMode, const CommandSettings& settings,
                       bool shiftDown);
OptionDialogKind DialogKindOf(EverydayCommand command);
// What the option dialog is handed before it opens.
OptionDialogInput OptionDialogInputFor(EverydayCommand command, const CommandSelection& selection,
                                       const CommandSettings& settings);
// The dialog's values when it is skipped (Check In has no such case and gets its
// dialog's defaults).
OptionDialogResult SkippedDialogOptions(EverydayCommand command, const CommandSelection& selection,
                                        const std::string& workingFolder,
                                        const CommandSettings& settings);

// The folder where a file is checked out on this computer (empty for none, or another
// computer's).
using CheckOutFolderLookup = std::function<std::string(const std::string& serverPath)>;

// An everyday call and the folders it writes into, to be made before it runs.
struct EverydayCallPlan {
    // Built empty, then filled in step by step.
    EverydayCall call{.byFieldName = ByFieldName{}, .project = std::nullopt, .options = {}};
    std::vector<std::string> foldersToCreate;
};

// The call from the selection and the dialog's (or the skipped dialog's) values; options
// that are not the command's count as the command's defaults.
EverydayCallPlan AssembleEverydayCall(EverydayCommand command, const CommandSelection& selection,
                                      const OptionDialogResult& options,
                                      const std::string& workingFolder,
                                      const CommandSettings& settings,
                                      const CheckOutFolderLookup& localCheckOutFolder);

// Makes the plan's folders; false, after the failure line (in views) of the first that cannot
// be made.
bool CreatePlannedFolders(const EverydayCallPlan& plan, IExplorerHost& host, IFrameForFlows& views);

// ---- The everyday flow ------------------------------------------------------------------------
//
// What every window's everyday command does, written once: each part's working folder, the
// option dialog (or its defaults), each part's call assembled and joined, the folders made,
// the call run, then the main window's views following it. A window gathers the parts and
// says, in the flow's fields, where it differs.

// One part of an everyday command: a selection and the working folder it goes to or comes
// from.
struct EverydayPart {
    CommandSelection selection;
    std::string workingFolder;
};

// How the main window's views follow an everyday call.
enum class EverydayRefresh {
    // The selection's rows rewritten from the cache (list mode), or its project's item
    // rebuilt, the tree filled at the current project and the file list refilled.
    selection,
    // After a change of check-outs: each project's file list read again from the server
    // unless the call failed or was an undo, and the file list refilled when it shows one of
    // them; across projects a failed check-out or check-in leaves the views alone.
    checkOuts,
    // The file list refilled.
    fileList,
};

struct EverydayFlow {
    EverydayCommand command = EverydayCommand::getLatest;
    // The parts, their working folders found by the flow.
    std::vector<EverydayPart> parts;
    // Whether a part's working folder is asked for when the cache has none (a part still
    // without one stops the command); else the cache's, empty or not.
    bool asksFolder = true;
    // Whether a folder given at that question shows in the file list's location line.
    GivenFolder givenFolder = GivenFolder::shown;
    // What a window checks of a part once its folder is known (the part's index); false
    // stops the command.
    std::function<bool(const EverydayPart& part, std::size_t index)> partCheck;
    // Whether the list's show-dialog flags decide (else the tree's).
    bool listFlags = true;
    // The dialog's input; none: the first part's.
    std::optional<OptionDialogInput> dialogInput;
    // Each part goes to (or from) its own working folder, whatever the dialog's location.
    bool eachInItsFolder = false;
    // What a window does to each part's plan once it is assembled (the part's index).
    std::function<void(EverydayCallPlan& part, std::size_t index)> partRule;
    EverydayRefresh refresh = EverydayRefresh::fileList;
};

struct EverydayOutcome {
    // Whether the call ran, and its status.
    bool ran = false;
    int status = 0;
    // Whether the option dialog showed and was confirmed, and the options it chose.
    bool confirmed = false;
    EverydayOptions options;
};

// The flow's call from the dialog's (or its defaults') values.
EverydayCallPlan AssembleEverydayFlow(const EverydayFlow& flow, const OptionDialogResult& options,
                                      const CommandSettings& settings,
                                      const CheckOutFolderLookup& localCheckOutFolder);
// Runs work (a call, a read of the refresh) as the window runs it, its controls locked, say;
// work's status.
using WindowWork = std::function<int(const std::function<int()>& work)>;

// The whole flow, each engine call run through locked (none: as it is). Its failure lines go
// to the main window's views, which follow the call as the flow says.
EverydayOutcome RunEverydayFlow(const EverydayFlow& flow, IExplorerHost& host,
                                IFrameForFlows& views, IOperationDialogs& dialogs,
                                const WindowWork& locked);

// The fetch of a server file's latest version into a fresh folder of the private temporary
// folder, with the settings' end of line and file times.
FetchForViewingCall ViewingCopyCall(const std::string& serverPath, const CClientSettings& settings);

// Adds one file's plan to a plan over several files: the first part becomes the plan, each
// further one adds its server and local paths and its folders; the other values are the
// first part's.
void AppendEverydayCallPart(EverydayCallPlan& plan, EverydayCallPlan part, bool first);

// ---- Project commands
// ----------------------------------------------------------------------------

// The Cloak Project command's menu text for the current project.
std::string CloakCommandText(bool cloaked);
// "Deploying web project <project>..."
std::string DeployingWebProjectText(const std::string& project);
// The deployment folder of the first web project that is the project (ASCII case
// ignored); empty when none is.
std::string DeploymentFolderOf(const std::string& project,
                               const std::vector<std::string>& webProjects,
                               const std::vector<std::string>& folders);

// ---- View File and Edit File ------------------------------------------------------------------

inline constexpr char kTextErrorOpeningFile[] = "Error opening file ";

// Whether the View/Edit choice shows: always when asked to, else by "Command On List Edit
// And View" or the Shift key.
bool ShowsViewEditChoice(bool alwaysAsk, const CommandSettings& settings, bool shiftDown);

// The local copy Edit File opens: in the file's check-out folder on this computer, else in
// its project's working folder (both trimmed of blanks). path is empty, with the failure
// line, when there is no folder, no such file, or a folder in its place.
struct FileToEdit {
    std::string path;
    std::string failure;
};
FileToEdit LocateFileToEdit(const std::string& localCheckOutFolder,
                            const std::string& workingFolder, const std::string& name);

// ---- Navigation -----------------------------------------------------------------------------

// Whether a location bar text (trimmed) names a server path to go to: it begins with "$/".
bool IsGoToLocationText(const std::string& text);
// The projects from the root's child down to the path, trailing "/" removed: "$/A/B/" gives
// "$/A" and "$/A/B"; "$/" gives none.
std::vector<std::string> ProjectChainBelowRoot(const std::string& path);
// "Cannot find '<path>'.Make sure the server path is correct."
std::string CannotFindLocationText(const std::string& path);

// ---- After a login ---------------------------------------------------------------------------

// "The folder <folder> for temp files is not available. Please set a valid temp folder in
// options."
std::string TempFolderNotAvailableText(const std::string& folder);
// The window title of a login: the product, the server's "host:port" and the database.
std::string LoginTitle(const std::string& address, const std::string& database);

// ---- The shared lookups of the commands and views ----------------------------------------

struct ItemCheckOutState {
    bool checkedOut = false;
    bool checkedOutByMe = false;
};
// From a cached file record (an unknown file's empty record is not checked out).
ItemCheckOutState CheckOutStateOf(const CFileItemInfo& item, const std::string& loggedInUser);
// Whether a state code makes a file a candidate for Branch (shared or pinned shared).
bool IsSharedFileStateCode(int iconCode);

}  // namespace qst
