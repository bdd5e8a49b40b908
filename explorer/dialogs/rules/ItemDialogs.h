#pragma once

// The rules of the explorer's item dialogs, apart from their windows: the captions and
// labels of Add File's comment and Add Folder, the name checks and new paths of Create
// Project and Rename, Delete's quoted item text and the paths parsed back from it, Label's
// caption and the order in which Branch stops, the checks of Set Working Folder, when the
// dialogs' server trees read a project again, Share's descendant rule, Move's destination
// rule, and the deleted-item list of Project Properties.

#include <functional>
#include <string>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"

namespace qst {

// ---- Add File comment and Add Folder ------------------------------------------------------

// The file-type choice's rows and the type each stands for.
inline constexpr const char* kFileTypeChoices[] = {"Auto-detect", "Binary", "Text"};
inline constexpr AddedFileType kFileTypeRows[] = {AddedFileType::autoDetect, AddedFileType::binary,
                                                  AddedFileType::text};

// "Add File <name>" for one file, else "Add Files".
std::string AddFileCommentCaption(const std::string& fileName, bool singleFile);
// "Co&mment\t<first server path>".
std::string AddFileCommentLabel(const std::string& firstServerPath);

// What Add Folder shows for a local folder going below a project: its caption, its comment
// label and the project the folder becomes.
struct AddFolderTexts {
    std::string caption;
    std::string label;
    std::string targetProject;
};
AddFolderTexts AddFolderTextsFor(const std::string& folder, const std::string& project,
                                 bool plainCaption);

// ---- Add File ------------------------------------------------------------------------------

inline constexpr char kAllFilesFilter[] = "All Files (*.*)";

// "Add Files to <project>".
std::string AddFileCaption(const std::string& project);
// The file-type filters Add File offers: every configured group as "<name> (<patterns>)",
// the patterns without trailing ";", when the first group is "All Files" (ASCII case
// ignored); otherwise "All Files (*.*)" alone.
std::vector<std::string> AddFileFilterEntries(const CFileTypeGroupArray& groups);

// The files of one add: their local paths and server paths (the names in the server's
// form) in the same order, and the server paths too long to add. Every file is checked, so
// one long name anywhere in the selection stops the add before the server sees any of it.
// A file whose name the server cannot hold is left out of the lists, and refused says why.
struct AddFilesPlan {
    std::vector<std::string> localPaths;
    std::vector<std::string> serverPaths;
    std::vector<std::string> tooLong;
    std::vector<std::string> refused;
};
AddFilesPlan PlanAddFiles(const std::string& project, const std::vector<std::string>& localPaths);
std::string AddFileTooLongText(const std::string& serverPath);
// "Set <folder> as your personal working folder for the project <project>?"
std::string WorkingFolderOfferText(const std::string& folder, const std::string& project);
// Why a local folder cannot be added as a project; empty when it can. The root "/" is
// refused, so is an empty path, and a folder the user may not open (probed with access and
// opendir: the process's current folder is never changed).
std::string CheckAddFolder(const std::string& folder);

// ---- Create Project and Rename ------------------------------------------------------------

inline constexpr int kItemNameMaxLength = 255;
// Server paths this long or longer are refused.
inline constexpr std::size_t kServerPathLimit = 259;

// parent/name ("$/" takes no second "/").
std::string ChildServerPath(const std::string& parent, const std::string& name);
bool IsServerPathTooLong(const std::string& path);
std::string CreateProjectTooLongText(const std::string& path);
std::string RenameTooLongText(const std::string& path);

// The check of a new file name (a sub-project's too, in the file list). The name is trimmed
// of blanks first. True with "Completed"; false with the reason.
bool CheckNewFileName(const std::string& name, std::string& message);

// "Rename  " (two blanks) and the starting name.
std::string RenameCaption(const std::string& name);

// ---- Delete ------------------------------------------------------------------------------

inline constexpr char kDestroyQuestion[] =
    "Destroy can not be undone; information will be lost permanently! \nContinue anyway?";
inline constexpr char kDeleteQuestion[] = "Delete all specified items?";

// Each name in double quotes, one blank between them.
std::string DeleteItemText(const std::vector<std::string>& names);
// The full paths below base (the current project) of the names in a quoted item text.
// Quotes are what separates names: a name runs from the character after the opening
// quote to the next quote.
std::vector<std::string> ParseDeleteItemText(const std::string& text, const std::string& base);
// Whether a typed project path can be deleted: "$/" and at least one more character.
bool IsDeletableProjectText(const std::string& trimmedText);

// ---- Label and Branch -------------------------------------------------------------------

inline constexpr int kLabelMaxLength = 31;

// "Label <project>", "Label <project/name>" or "Label Multiple".
std::string LabelCaption(const std::string& project, const std::vector<std::string>& names);

// Branches the paths in order until one fails or the user cancelled; true when every path
// was branched and nothing was cancelled.
using BranchOne = std::function<int(const std::string& path, bool& cancelled)>;
bool BranchInOrder(const std::vector<std::string>& paths, const BranchOne& branch);

}  // namespace qst

namespace qst {

// ---- Set Working Folder -------------------------------------------------------------------

inline constexpr std::size_t kWorkingFolderNameLimit = 260;

// The checks of a working folder's name on OK. Local paths are POSIX paths: a full path
// begins with "/", anything else is a name below the folder selected in the tree. The root
// "/" is stored as it is; other paths lose their trailing "/". There are no drives and no
// network shares here, so "//" inside a path is refused instead of the doubled backslash,
// and a colon is an ordinary character.
struct WorkingFolderCheck {
    // True: store path (empty clears the working folder). False: show message, unless it is
    // empty (the user declined to create the folder).
    bool accepted = false;
    std::string path;
    std::string message;
};
// askCreate asks whether to create a missing folder (Yes: true). The disk is only read,
// except for the folder the user agreed to create and a probe file made and removed at once;
// the process's current folder is never changed (the folder is probed with access and
// opendir). Files are fetched into a working folder, so one that cannot be written (a
// read-only file system, a folder of someone else's) is refused with the system's reason
// rather than accepted for every file to fail later.
WorkingFolderCheck CheckWorkingFolderName(const std::string& name, const std::string& folder,
                                          const std::function<bool(const std::string&)>& askCreate);
// Where Set Working Folder opens: the project's working folder (its own or the one derived
// from the nearest ancestor's), else the user's home folder.
std::string WorkingFolderStart(const std::string& workingFolder, const std::string& homeFolder);
// "Invalid folder name <name>" for a New Folder name with \ / : * ? " < > |; none when good.
std::string CheckNewFolderName(const std::string& name);

}  // namespace qst

namespace qst {

// ---- Loading a project in the dialogs' server trees ---------------------------------------

// Whether a project shown in a dialog's tree is read from the server again, by the "Auto
// Refresh Option": every time (1), never (2), or while its sub-projects were never read (0).
bool ShouldFetchProject(int autoRefreshOption, bool subProjectsFetched);
// Select project reads a project only while its sub-projects were never read.
bool SelectProjectFetches(bool subProjectsFetched, bool fetchRunning);
// What Select project does when its tree's selection changes: the path field shows the
// selected project whoever selected it, the tree filled at opening too (the field never
// stands empty beside a selected project); only a selection of the user's reads a project
// never read.
struct SelectProjectStep {
    std::string pathText;
    bool fetch = false;
    bool operator==(const SelectProjectStep&) const = default;
};
SelectProjectStep SelectProjectOnSelection(const std::string& path, bool subProjectsFetched,
                                           bool fetchRunning, bool treeFilling);

// ---- Share ---------------------------------------------------------------------------------

// What loading a project P in Share's tree does, by the "Auto Refresh Option" the event read
// (the setting itself is never written): whether P is read from the server, and what follows
// from the cache then.
struct ShareTreeLoad {
    bool fetch = false;
    // The steps below follow only a fetch that succeeded (an expansion), or any (a selection).
    bool onlyAfterSuccess = false;
    bool rebuildDialogItem = false;  // P's item in Share's own tree
    bool rebuildMainItem = false;    // P's item in the explorer's tree
    bool refillMainTree = false;     // the explorer's tree filled again around its project
    bool refillMainList = false;     // the explorer's file list filled again
};
// expanded: P's item was expanded (else selected); subProjectsFetched: P's sub-projects were
// read before; fetchRunning: a request of the dialog is under way (nothing is started then).
ShareTreeLoad ShareTreeLoadFor(int autoRefreshOption, bool subProjectsFetched, bool expanded,
                               bool fetchRunning);
// The name Share proposes for a shared project: its last component, "$/" for the root.
std::string ShareProposedName(const std::string& sourceProject);
// "Share With <target>", or in share-by-version mode "Share from <source>".
std::string ShareCaption(const std::string& target, const std::string& versionSource);

inline constexpr char kShareUnderDescendantText[] = "A project cannot be shared under a descendant";
// A recursive share of source into target is refused when the source is the root, the
// target is the source, or the target lies below it ("/" right after the source's path).
bool IsShareUnderDescendantPath(const std::string& source, const std::string& target);
// Whether path is project or lies below it, letters compared without case as the server
// does ("$/" holds every project).
bool IsProjectAtOrBelow(const std::string& path, const std::string& project);

// ---- Move ----------------------------------------------------------------------------------

// "Move  <current project>", "Move  <item>" or "Move  Multiple".
std::string MoveCaption(const std::string& currentProject, const std::vector<std::string>& items);
// OK is enabled for a destination that is not the root's current project, the current
// project itself, below it, or its parent (where it already is).
bool IsMoveDestinationAllowed(const std::string& currentProject, const std::string& destination);

// ---- Project Properties' deleted items -------------------------------------------------------

// A deleted item's entry: "$" and the name for a project, the name for a file.
std::string DeletedEntryText(const std::string& name, bool project);
// The server path and kind of a list entry below the project.
struct DeletedEntryTarget {
    std::string path;
    bool project = false;
};
DeletedEntryTarget DeletedEntryTargetOf(const std::string& project, const std::string& entry);
// Removes the entry of each item the server recovered or purged: the entry of that item's
// name and kind (so a recovered file x never takes the project entry "$x"), the last such
// entry first, names compared without regard to ASCII case. targets are what was asked for,
// done the paths the server acted on.
void PruneDeletedEntries(std::vector<std::string>& entries,
                         const std::vector<DeletedEntryTarget>& targets,
                         const std::vector<std::string>& done);

}  // namespace qst

namespace qst {

// ---- File Properties -----------------------------------------------------------------------

inline constexpr char kNotCheckedOutText[] = "Not checked out";

// "<size> bytes".
std::string FileSizeText(int size);
// The sharing project selected at first: the first that is the current project, ASCII case
// ignored; -1 for none.
int SharingProjectSelection(const std::vector<std::string>& projects, const std::string& current);

}  // namespace qst
