#pragma once

// What the item dialogs do, apart from their windows: what they ask, which engine call they
// make with which arguments, where the current project goes and which views are filled again
// afterwards. Each flow takes the explorer's common host (its cache, its worker, the engine
// calls and its views) and the dialog it runs in (its questions and the locking of its
// controls).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

// What the flows need of the dialog they run in besides its message boxes and its lock.
class IItemDialogUi : public IWindowUi {
public:
    // A refused name: the reason in a box, the focus back in the name field.
    virtual void RefuseName(const std::string& message) = 0;
    // The project's item in the dialog's own server tree rebuilt from the cache.
    virtual void RebuildDialogItem(const std::string& path) = 0;
    // The main window's views and output window, as the flow's outcome fills them.
    virtual IFrameForFlows& Views() = 0;
};

// Whether the comment can go with a request; when not, the reason is shown in an error box
// over the window, and the dialog stays open for the user to shorten it. A comment is never
// cut.
bool CommentGoesOrSayWhy(const std::string& comment, IMessageBoxPrompt& window);

// Rename in the file list (listMode: oldName in project, a sub-project with itemIsProject)
// or of the current project itself (ownName in parent). name is trimmed; a name the user
// typed goes to the server in the server's form, and one it cannot hold is refused
// (platform/LocalNames.h). True when the dialog closes.
struct RenameInput {
    bool listMode = false;
    std::string oldName;
    bool itemIsProject = false;
    std::string project;
    std::string parent;
    std::string ownName;
    std::string name;
};
bool RenameOnOk(const RenameInput& input, IExplorerHost& host, IItemDialogUi& ui);

// Delete of the names (projects with itemsAreProjects) below project (empty: the current
// one), or with no names of the project typed in text (trimmed).
struct DeleteInput {
    std::vector<std::string> names;
    bool itemsAreProjects = false;
    std::string project;
    std::string text;
    bool destroy = false;
};
struct DeleteOutcome {
    bool close = false;
    // The full paths handed the engine.
    std::vector<std::string> deleted;
};
[[nodiscard]] DeleteOutcome DeleteOnOk(const DeleteInput& input, IExplorerHost& host,
                                       IItemDialogUi& ui);

// Label of the names in the current project (one sub-project with itemsAreProjects), or of
// the current project with no names. label goes as typed. True when the dialog closes.
struct LabelInput {
    std::vector<std::string> names;
    bool itemsAreProjects = false;
    std::string label;
    std::string comment;
};
bool LabelOnOk(const LabelInput& input, IExplorerHost& host, IItemDialogUi& ui);

// Branch of the files' full paths, in order; project is where they are. True when the
// dialog closes: always, unless the comment was refused.
struct BranchInput {
    std::vector<std::string> paths;
    std::string project;
    std::string comment;
};
bool BranchOnOk(const BranchInput& input, IExplorerHost& host, IItemDialogUi& ui);

// Move of the items' server paths (one sub-project with projectMode), or of the current
// project with no items, to destination. The dialog closes.
struct MoveInput {
    std::vector<std::string> items;
    bool projectMode = false;
    std::string destination;
};
void MoveOnOk(const MoveInput& input, IExplorerHost& host, IItemDialogUi& ui);

// ---- Create Project --------------------------------------------------------------------------

// A project named name (trimmed, typed, sent in the server's form) below parent (empty: the
// current one); the created path, none when the name was refused or the engine failed (the
// dialog stays open then).
struct CreateProjectInput {
    std::string parent;
    std::string name;
    std::string comment;
};
std::optional<std::string> CreateProjectOnOk(const CreateProjectInput& input, IExplorerHost& host,
                                             IItemDialogUi& ui);
// The views after a project was created at path.
void RefreshViewsAfterCreate(const std::string& path, IExplorerHost& host, IFrameForFlows& views);

// ---- Loading a project in the dialogs' server trees ---------------------------------------

// Move: path was selected or expanded (expanded) in the dialog's tree.
void LoadMoveTreeProject(const std::string& path, bool expanded, int autoRefreshOption,
                         IExplorerHost& host, IItemDialogUi& ui);
// Move's OK: a destination chosen where the current project may go.
bool IsMoveOkEnabled(const std::string& destination, IExplorerHost& host);
// Share: the same, by ShareTreeLoadFor; busy while the dialog runs a call.
void LoadShareTreeProject(const std::string& path, bool expanded, int autoRefreshOption, bool busy,
                          IExplorerHost& host, IItemDialogUi& ui);
// Select project: a project selected (or, expanded, opened) whose sub-projects were never
// read is read; busy while a read runs.
void FetchSelectProjectTree(const std::string& path, bool expanded, bool busy, IExplorerHost& host,
                            IItemDialogUi& ui);

// ---- Share -----------------------------------------------------------------------------------

// What Share asks for a shared project: its new name (trimmed), comment and recursion.
struct ShareNameChoices {
    std::string name;
    std::string comment;
    bool recursive = false;
};
// What Share's dialog asks beside its item dialog's side (IItemDialogUi, passed with it).
class IShareUi {
public:
    virtual ~IShareUi() = default;
    // The new name dialog opened with the proposed name; none when cancelled.
    virtual std::optional<ShareNameChoices> AskShareName(const std::string& proposed) = 0;
    // The dialog's list of files filled again from the cache.
    virtual void RefillShareList() = 0;
};
// The files of chosen the list offers for sharing into target: those target does not hold
// (names compared without case) that match the filter; name and icon code, in the cache's
// order.
struct ShareListEntry {
    std::string name;
    int iconCode = 0;
    bool operator==(const ShareListEntry&) const = default;
};
std::vector<ShareListEntry> ShareListEntries(const CProjectTreeCache& cache,
                                             const std::string& target, const std::string& chosen,
                                             const std::string& filter);
// The selected names of source shared into target, then source's list read again.
struct ShareFilesInput {
    std::string target;
    std::string source;
    std::vector<std::string> names;
    bool branch = false;
};
void ShareFilesOnOk(const ShareFilesInput& input, IExplorerHost& host, IItemDialogUi& ui,
                    IShareUi& share);
// The source project shared into target under the name asked for; with a version source
// (byVersion, version, date) as it was then.
struct ShareProjectInput {
    std::string source;
    std::string target;
    bool branch = false;
    bool versionMode = false;
    bool byVersion = true;
    int version = 0;
    platform::COleDateTime date;
};
void ShareProjectOnOk(const ShareProjectInput& input, IExplorerHost& host, IItemDialogUi& ui,
                      IShareUi& share);

// ---- Add File --------------------------------------------------------------------------------

// What Add File's dialog asks beside its item dialog's side (IItemDialogUi, passed with it).
class IAddFileUi : public IAddDialogs {
public:
    // "Set <folder> as your personal working folder ...?", No by default; true for Yes.
    virtual bool OfferWorkingFolder(const std::string& folder, const std::string& project) = 0;
    // The dialog's list of local files shown again (the added ones leave it).
    virtual void RelistFolder() = 0;
};
// The folder Add File opens at: the project's working folder when it is a folder; empty
// for none.
std::string AddFileStartFolder(const CProjectTreeCache& cache, const std::string& project);
// The local files of folder added into project.
void AddFilesOnOk(const std::string& project, const std::string& folder,
                  const std::vector<std::string>& localPaths, IExplorerHost& host,
                  IItemDialogUi& ui, IAddFileUi& add);
// The local folder added below project.
void AddFolderOnOk(const std::string& project, const std::string& folder, IExplorerHost& host,
                   IItemDialogUi& ui, IAddFileUi& add);

// ---- Set Working Folder ----------------------------------------------------------------------

// Where the dialog opens for project; refusal set (the folder then empty) when the cache
// holds no such project.
std::string WorkingFolderDialogStart(const CProjectTreeCache& cache, const std::string& project,
                                     const std::string& homeFolder, std::string& refusal);
// OK with the checked path: stored for the project, and the file list filled again with its
// "Working Folder:" line when the project is the one listed; the refusal when the project
// went meanwhile (nothing stored then).
std::string SetWorkingFolderOnOk(const std::string& project, const std::string& path,
                                 IExplorerHost& host, IFrameForFlows& views);

// ---- Project Properties ----------------------------------------------------------------------

inline constexpr char kPurgeQuestion[] =
    "Purge cannot be undone; information will be lost permanently! Continue anyway?";

// The deleted entries recovered below project; the views follow (projects: the tree; files:
// the file list, read again). The paths the server recovered.
std::vector<std::string> RecoverEntries(const std::string& project,
                                        const std::vector<DeletedEntryTarget>& targets,
                                        IExplorerHost& host, IItemDialogUi& ui);
// The deleted entries purged, the last selected first, after the question; none when the
// user said No.
std::optional<std::vector<std::string>> PurgeEntries(std::vector<DeletedEntryTarget> targets,
                                                     IExplorerHost& host, IItemDialogUi& ui);

}  // namespace qst
