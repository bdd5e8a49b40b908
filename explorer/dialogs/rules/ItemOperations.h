#pragma once

// What Rename, Delete, Label, Branch and Move do on OK, apart from their windows: what they
// ask, which engine call they make with which arguments, where the current project goes and
// which views are filled again afterwards. The dialog lends its controls, the cache and the
// views through IItemOperationHost.

#include <functional>
#include <string>
#include <vector>

namespace qst {

enum class ItemCallKind {
    renameItem,       // path: the project, name: the old name, newName
    renameProject,    // path: the parent, name: the old name, newName
    deleteProjects,   // paths, destroy
    deleteItems,      // paths, destroy, removeLocal
    labelItem,        // path, label, comment
    labelItems,       // paths, label, comment
    branchItem,       // path, comment
    moveProject,      // path, destination
    moveFile,         // path, destination
    refreshFileList,  // path
};

// One engine call and its arguments.
struct ItemCall {
    ItemCallKind kind = ItemCallKind::refreshFileList;
    std::string path;
    std::vector<std::string> paths;
    std::string name;
    std::string newName;
    std::string destination;
    std::string label;
    std::string comment;
    bool destroy = false;
    bool removeLocal = false;
    bool operator==(const ItemCall&) const = default;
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
    virtual int RunWhileLocked(const std::function<int()>& work) = 0;
    // One engine call, made inside RunWhileLocked; its status, cancelled set when the user
    // cancelled it.
    virtual int Call(const ItemCall& call, bool& cancelled) = 0;
    // The views: a project's tree item rebuilt, the tree opened down to a project, the file
    // list filled again from the cache.
    virtual void RebuildProjectItem(const std::string& path) = 0;
    virtual void FillTreeAt(const std::string& path, bool includeTarget) = 0;
    virtual void RefillFileList() = 0;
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
DeleteOutcome DeleteOnOk(const DeleteInput& input, IItemOperationHost& host);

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

}  // namespace qst
