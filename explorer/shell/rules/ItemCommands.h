#pragma once

// What the main frame's item commands (Add Files, Create Project, Rename, Delete, Label,
// Branch, Move, Properties, Share, Set Working Folder) do with the selection apart from their
// dialogs: which dialog each opens, with what, and what the explorer reads for it first.

#include <optional>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/FrameHost.h"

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

// The dialogs the item commands open; each runs its operation itself.
class IItemCommandDialogs {
public:
    virtual ~IItemCommandDialogs() = default;
    // Add Files into the project; it stays open for batch after batch.
    virtual void AddFiles(const std::string& project) = 0;
    // Create Project below the current project: the path created, none when closed.
    virtual std::optional<std::string> CreateProject() = 0;
    // Rename: listMode as the selection's; oldName the one selected item (a sub-project with
    // itemIsProject), or empty.
    virtual void Rename(bool listMode, const std::string& oldName, bool itemIsProject) = 0;
    // Delete and Label: the selected names (the one sub-project with projects); none for the
    // current project.
    virtual void Delete(const std::vector<std::string>& names, bool projects) = 0;
    virtual void Label(const std::vector<std::string>& names, bool projects) = 0;
    // Branch of the files' server paths, in project.
    virtual void Branch(const std::vector<std::string>& paths, const std::string& project) = 0;
    // Move of the items' server paths (the one sub-project with projects); none for the
    // current project.
    virtual void Move(const std::vector<std::string>& paths, bool projects) = 0;
    virtual void FileProperties(const FilePropertiesData& data, const std::string& project) = 0;
    virtual void ProjectProperties(const ProjectPropertiesData& data) = 0;
    // Share into the project.
    virtual void Share(const std::string& project) = 0;
    // Set Working Folder of the project; true on OK.
    virtual bool SetWorkingFolder(const std::string& project) = 0;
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
// the views after a project was created.
void RunItemCommand(ItemCommand command, const ItemCommandSelection& selection, IFrameHost& host,
                    IItemCommandDialogs& dialogs);

}  // namespace qst
