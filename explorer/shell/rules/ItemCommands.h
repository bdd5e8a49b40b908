#pragma once

// What the main frame's item commands (Add Files, Create Project, Rename, Delete, Label,
// Branch, Move, Properties, Share, Set Working Folder) do with the selection apart from their
// dialogs: which dialog each opens, with what, and what the explorer reads for it first.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/foundation/ByFieldName.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ExplorerForFrame.h"

namespace qst {

enum class ItemCommand {
    addFiles,
    createProject,
    rename,
    deleteItems,
    label,
    branch,
    move,
    properties,
    share,
    setWorkingFolder,
};

// What an item command acts on: the current project and, when the file list is the pane
// the user works in (listMode), its selected files and sub-projects by name.
struct ItemCommandSelection {
    std::string project;
    bool listMode = false;
    std::vector<std::string> files;
    std::vector<std::string> projects;
};

// The dialog an item command opens, with what it opens with, built by field name; each runs its
// operation itself.
// Add Files into the project; it stays open for batch after batch.
struct AddFilesDialog {
    [[no_unique_address]] NotByPosition<AddFilesDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const AddFilesDialog&) const = default;
};
// Create Project below the current project.
struct CreateProjectDialog {
    [[no_unique_address]] NotByPosition<CreateProjectDialog> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    bool operator==(const CreateProjectDialog&) const = default;
};
// Rename: listMode as the selection's; oldName the one selected item (a sub-project with
// itemIsProject), or empty.
struct RenameDialog {
    [[no_unique_address]] NotByPosition<RenameDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    bool listMode;
    std::string oldName;
    bool itemIsProject;
    bool operator==(const RenameDialog&) const = default;
};
// Delete and Label: the selected names (the one sub-project with projects); none for the
// current project.
struct DeleteDialog {
    [[no_unique_address]] NotByPosition<DeleteDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> names;
    bool projects;
    bool operator==(const DeleteDialog&) const = default;
};
struct LabelDialog {
    [[no_unique_address]] NotByPosition<LabelDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> names;
    bool projects;
    bool operator==(const LabelDialog&) const = default;
};
// Branch of the files' server paths, in project.
struct BranchDialog {
    [[no_unique_address]] NotByPosition<BranchDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    std::string project;
    bool operator==(const BranchDialog&) const = default;
};
// Move of the items' server paths (the one sub-project with projects); none for the current
// project.
struct MoveDialog {
    [[no_unique_address]] NotByPosition<MoveDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    bool projects;
    bool operator==(const MoveDialog&) const = default;
};
// The properties as they were read; a file's shown from the current project.
struct FilePropertiesDialog {
    [[no_unique_address]] NotByPosition<FilePropertiesDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    FilePropertiesData data;
    std::string project;
    bool operator==(const FilePropertiesDialog&) const = default;
};
struct ProjectPropertiesDialog {
    [[no_unique_address]] NotByPosition<ProjectPropertiesDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    ProjectPropertiesData data;
    bool operator==(const ProjectPropertiesDialog&) const = default;
};
// Share into the project.
struct ShareDialog {
    [[no_unique_address]] NotByPosition<ShareDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const ShareDialog&) const = default;
};
// Set Working Folder of the project.
struct SetWorkingFolderDialog {
    [[no_unique_address]] NotByPosition<SetWorkingFolderDialog> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const SetWorkingFolderDialog&) const = default;
};
using ItemDialogRequest =
    std::variant<AddFilesDialog, CreateProjectDialog, RenameDialog, DeleteDialog, LabelDialog,
                 BranchDialog, MoveDialog, FilePropertiesDialog, ProjectPropertiesDialog,
                 ShareDialog, SetWorkingFolderDialog>;

// What a dialog answered: Create Project the path it created (none when closed), Set Working
// Folder whether it closed with OK; the others nothing.
struct ItemDialogAnswer {
    std::optional<std::string> created;
    bool ok = false;
};

// The item commands' dialogs over a window.
class IItemCommandDialogs {
public:
    virtual ~IItemCommandDialogs() = default;
    // Opens the dialog the request names and waits until it closes.
    virtual ItemDialogAnswer Open(const ItemDialogRequest& request) = 0;
};

// The list's selection as the item dialogs take it: the selected files, or else the one
// selected sub-project (projects set); nothing outside list mode.
struct ItemCommandItems {
    std::vector<std::string> names;
    bool projects = false;
    bool operator==(const ItemCommandItems&) const = default;
};
ItemCommandItems ItemsOf(const ItemCommandSelection& selection);

// What the frame runs for an item command on the selection: the dialog it opens with what,
// if any, with what it reads of the explorer first (a property read, the files' facts) and
// the main window's views (views) after a project was created.
void RunItemCommand(ItemCommand command, const ItemCommandSelection& selection,
                    IExplorerForViews& host, IFrameForFlows& views, IItemCommandDialogs& dialogs);

}  // namespace qst
