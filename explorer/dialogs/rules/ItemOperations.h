#pragma once

// What the item dialogs do, apart from their windows: what they ask, which engine call they
// make with which arguments, where the current project goes and which views are filled again
// afterwards. The explorer lends its cache, its worker, the engine and its views through
// IItemDialogHost; the dialog lends its questions and the locking of its controls through
// IItemDialogUi (Rename, Delete, Label, Branch and Move see both as one IItemOperationHost).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

// What the item dialogs need of the explorer around them: its cache, its worker, the engine
// calls, and its views.
class IItemDialogHost {
public:
    virtual ~IItemDialogHost() = default;
    virtual CProjectTreeCache& Cache() = 0;
    // Runs work on the explorer's worker while the dialog stays live; its status.
    [[nodiscard]] virtual int Run(const std::function<int()>& work) = 0;
    // One engine call, made inside Run.
    [[nodiscard]] virtual int Call(const ItemCall& call, ItemCallResult& result) = 0;
    // Asks the call under way to stop.
    virtual void Cancel() = 0;
    // The "Remove local copy after delete" setting.
    virtual bool RemoveLocalAfterDelete() = 0;
    virtual void ShowFailureLine(const std::string& text) = 0;
    // The explorer's views: a project's tree item rebuilt, the tree opened down to a
    // project, the file list filled again, the list's location line.
    virtual void RebuildProjectItem(const std::string& path) = 0;
    virtual void FillTreeAt(const std::string& path, bool includeTarget) = 0;
    virtual void RefillFileList() = 0;
    virtual void ShowWorkingFolder(const std::string& folder) = 0;
};

// What the flows need of the dialog they run in.
class IItemDialogUi {
public:
    virtual ~IItemDialogUi() = default;
    // A yes/no question over the dialog; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // An error box over the dialog.
    virtual void ShowError(const std::string& message) = 0;
    // A refused name: the reason in a box, the focus back in the name field.
    virtual void RefuseName(const std::string& message) = 0;
    // Runs work with the dialog's controls locked and its Close button cancelling; its
    // status.
    [[nodiscard]] virtual int Locked(const std::function<int()>& work) = 0;
    // The project's item in the dialog's own server tree rebuilt from the cache.
    virtual void RebuildDialogItem(const std::string& path) = 0;
};

// What an item dialog lends the flow of its OK.
class IItemOperationHost {
public:
    virtual ~IItemOperationHost() = default;
    virtual std::string CurrentProject() = 0;
    virtual void SetCurrentProject(const std::string& path) = 0;
    // The project's sub-projects count as never read again.
    virtual void ForgetProjectTreeLoaded(const std::string& path) = 0;
    // The "Remove local copy after delete" setting.
    virtual bool RemoveLocalAfterDelete() = 0;
    // A yes/no question; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // A refused name: the reason in a message box, the focus back in the name field.
    virtual void RefuseName(const std::string& message) = 0;
    virtual void ShowFailureLine(const std::string& text) = 0;
    // Runs work with the dialog's controls locked and the operation under way; its status.
    [[nodiscard]] virtual int RunWhileLocked(const std::function<int()>& work) = 0;
    // One engine call, made inside RunWhileLocked; its status, cancelled set when the user
    // cancelled it.
    [[nodiscard]] virtual int Call(const ItemCall& call, bool& cancelled) = 0;
    // The views: a project's tree item rebuilt, the tree opened down to a project, the file
    // list filled again from the cache.
    virtual void RebuildProjectItem(const std::string& path) = 0;
    virtual void FillTreeAt(const std::string& path, bool includeTarget) = 0;
    virtual void RefillFileList() = 0;
};

// The flows below over an item dialog and the explorer.
class CItemOperationHost final : public IItemOperationHost {
public:
    CItemOperationHost(IItemDialogHost& host, IItemDialogUi& ui) : m_host(host), m_ui(ui) {}

    std::string CurrentProject() override;
    void SetCurrentProject(const std::string& path) override;
    void ForgetProjectTreeLoaded(const std::string& path) override;
    bool RemoveLocalAfterDelete() override { return m_host.RemoveLocalAfterDelete(); }
    bool Confirm(const std::string& question) override { return m_ui.Confirm(question); }
    void RefuseName(const std::string& message) override { m_ui.RefuseName(message); }
    void ShowFailureLine(const std::string& text) override { m_host.ShowFailureLine(text); }
    int RunWhileLocked(const std::function<int()>& work) override;
    int Call(const ItemCall& call, bool& cancelled) override;
    void RebuildProjectItem(const std::string& path) override { m_host.RebuildProjectItem(path); }
    void FillTreeAt(const std::string& path, bool includeTarget) override {
        m_host.FillTreeAt(path, includeTarget);
    }
    void RefillFileList() override { m_host.RefillFileList(); }

private:
    IItemDialogHost& m_host;
    IItemDialogUi& m_ui;
};

// Rename in the file list (listMode: oldName in project, a sub-project with itemIsProject)
// or of the current project itself (ownName in parent). name is trimmed. True when the
// dialog closes.
struct RenameInput {
    bool listMode = false;
    std::string oldName;
    bool itemIsProject = false;
    std::string project;
    std::string parent;
    std::string ownName;
    std::string name;
};
bool RenameOnOk(const RenameInput& input, IItemOperationHost& host);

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
[[nodiscard]] DeleteOutcome DeleteOnOk(const DeleteInput& input, IItemOperationHost& host);

// Label of the names in the current project (one sub-project with itemsAreProjects), or of
// the current project with no names. label goes as typed. True when the dialog closes.
struct LabelInput {
    std::vector<std::string> names;
    bool itemsAreProjects = false;
    std::string label;
    std::string comment;
};
bool LabelOnOk(const LabelInput& input, IItemOperationHost& host);

// Branch of the files' full paths, in order; project is where they are. The dialog closes.
struct BranchInput {
    std::vector<std::string> paths;
    std::string project;
    std::string comment;
};
void BranchOnOk(const BranchInput& input, IItemOperationHost& host);

// Move of the items' server paths (one sub-project with projectMode), or of the current
// project with no items, to destination. The dialog closes.
struct MoveInput {
    std::vector<std::string> items;
    bool projectMode = false;
    std::string destination;
};
void MoveOnOk(const MoveInput& input, IItemOperationHost& host);

// ---- Create Project --------------------------------------------------------------------------

// A project named name (trimmed) below parent (empty: the current one); the created path,
// none when the name was refused or the engine failed (the dialog stays open then).
struct CreateProjectInput {
    std::string parent;
    std::string name;
    std::string comment;
};
std::optional<std::string> CreateProjectOnOk(const CreateProjectInput& input, IItemDialogHost& host,
                                             IItemDialogUi& ui);
// The views after a project was created at path.
void RefreshViewsAfterCreate(const std::string& path, IItemDialogHost& host);

// ---- Loading a project in the dialogs' server trees ---------------------------------------

// Move: path was selected or expanded (expanded) in the dialog's tree.
void LoadMoveTreeProject(const std::string& path, bool expanded, int autoRefreshOption,
                         IItemDialogHost& host, IItemDialogUi& ui);
// Move's OK: a destination chosen where the current project may go.
bool IsMoveOkEnabled(const std::string& destination, IItemDialogHost& host);
// Share: the same, by ShareTreeLoadFor; busy while the dialog runs a call.
void LoadShareTreeProject(const std::string& path, bool expanded, int autoRefreshOption, bool busy,
                          IItemDialogHost& host, IItemDialogUi& ui);
// Select project: a project selected (or, expanded, opened) whose sub-projects were never
// read is read; busy while a read runs.
void FetchSelectProjectTree(const std::string& path, bool expanded, bool busy,
                            IItemDialogHost& host, IItemDialogUi& ui);

// ---- Share -----------------------------------------------------------------------------------

// What Share asks for a shared project: its new name (trimmed), comment and recursion.
struct ShareNameChoices {
    std::string name;
    std::string comment;
    bool recursive = false;
};
class IShareUi : public virtual IItemDialogUi {
public:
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
void ShareFilesOnOk(const ShareFilesInput& input, IItemDialogHost& host, IShareUi& ui);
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
void ShareProjectOnOk(const ShareProjectInput& input, IItemDialogHost& host, IShareUi& ui);

// ---- Add File --------------------------------------------------------------------------------

// What Add File's comment and Add Folder dialogs give.
struct AddCommentChoices {
    std::string comment;
    bool storeOnlyLatest = false;
    int fileType = 0;
};
struct AddFolderChoicesOf {
    AddCommentChoices values;
    bool recursive = false;
    // The project the folder becomes.
    std::string targetProject;
};
class IAddFileUi : public virtual IItemDialogUi {
public:
    // The comment dialog for the files: the last one's name, the first one's server path,
    // whether there is one file; none when cancelled.
    virtual std::optional<AddCommentChoices> AskAddFileComment(const std::string& lastName,
                                                               const std::string& firstServerPath,
                                                               bool singleFile) = 0;
    virtual std::optional<AddFolderChoicesOf> AskAddFolder(const std::string& folder,
                                                           const std::string& project) = 0;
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
                  const std::vector<std::string>& localPaths, IItemDialogHost& host,
                  IAddFileUi& ui);
// The local folder added below project.
void AddFolderOnOk(const std::string& project, const std::string& folder, IItemDialogHost& host,
                   IAddFileUi& ui);

// ---- Set Working Folder ----------------------------------------------------------------------

// Where the dialog opens for project; refusal set (the folder then empty) when the cache
// holds no such project.
std::string WorkingFolderDialogStart(const CProjectTreeCache& cache, const std::string& project,
                                     const std::string& homeFolder, std::string& refusal);
// OK with the checked path: stored for the project and the file list filled again; the
// refusal when the project went meanwhile (nothing stored then).
std::string SetWorkingFolderOnOk(const std::string& project, const std::string& path,
                                 IItemDialogHost& host);

// ---- Project Properties ----------------------------------------------------------------------

inline constexpr char kPurgeQuestion[] =
    "Purge cannot be undone; information will be lost permanently! Continue anyway?";

// The deleted entries recovered below project; the views follow (projects: the tree; files:
// the file list, read again). The paths the server recovered.
std::vector<std::string> RecoverEntries(const std::string& project,
                                        const std::vector<DeletedEntryTarget>& targets,
                                        IItemDialogHost& host, IItemDialogUi& ui);
// The deleted entries purged, the last selected first, after the question; none when the
// user said No.
std::optional<std::vector<std::string>> PurgeEntries(std::vector<DeletedEntryTarget> targets,
                                                     IItemDialogHost& host, IItemDialogUi& ui);

}  // namespace qst
