/*
 * Turns an item command and the selection into at most one dialog request. RunItemCommand first
 * reduces the selection through ItemsOf, then switches on the command. RunProperties and RunBranch
 * read from the explorer before they open a dialog, and open none when the read fails or leaves
 * nothing to work on. The answer of a dialog matters here only for Create Project, whose new path
 * leads to a refresh of the views. No state is kept between calls.
 */
#include "explorer/shell/rules/ItemCommands.h"

#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

// Files win over sub-projects: two files and one sub-project selected give the two file names with
// projects false. Several sub-projects without a file give empty names, just like an empty
// selection. Outside list mode the names are empty too, but there they stand for the current
// project, so a caller must look at listMode before it reads empty names as nothing selected.
ItemCommandItems ItemsOf(const ItemCommandSelection& selection) {
    ItemCommandItems items;
    if (!selection.listMode) {
        return items;
    }
    items.names = selection.files;
    if (items.names.empty() && selection.projects.size() == 1) {
        items.names = selection.projects;
        items.projects = true;
    }
    return items;
}

namespace {

void RunProperties(const ItemCommandSelection& selection, const ItemCommandItems& items,
                   IExplorerForViews& host, IFrameForFlows& views, IItemCommandDialogs& dialogs) {
    // The current project (tree), the one selected file, or the one selected sub-project.
    if (selection.listMode && items.names.size() != 1) {
        return;
    }
    // From here on list mode has exactly one name, so front() is valid. In tree mode names is
    // empty and must not be read.
    if (selection.listMode && !items.projects) {
        FilePropertiesData data;
        if (LoadFileProperties(host.Explorer(), views,
                               ServerPathOfFile(selection.project, items.names.front()), data)) {
            dialogs.Open(FilePropertiesDialog{
                .byFieldName = ByFieldName{}, .data = data, .project = selection.project});
        }
        return;
    }
    const std::string path = selection.listMode
                                 ? ServerPathOfFile(selection.project, items.names.front())
                                 : selection.project;
    ProjectPropertiesData data;
    if (LoadProjectProperties(host.Explorer(), views, path, data)) {
        dialogs.Open(ProjectPropertiesDialog{.byFieldName = ByFieldName{}, .data = data});
    }
}

// Facts and names are paired by index, and the loop ends at the shorter of the two. Names that are
// not shared drop out without a message: of a, b and c with only b shared, the dialog gets the
// path of b alone. In tree mode there are no names, so no dialog opens.
void RunBranch(const ItemCommandSelection& selection, const ItemCommandItems& items,
               IExplorerForViews& host, IItemCommandDialogs& dialogs) {
    // Only shared files can be branched.
    std::vector<std::string> paths;
    const std::vector<SelectedFileFacts> facts = host.FileFactsOf(items.names);
    for (std::size_t index = 0; index < items.names.size() && index < facts.size(); ++index) {
        if (facts[index].shared) {
            paths.push_back(ServerPathOfFile(selection.project, items.names[index]));
        }
    }
    if (!paths.empty()) {
        dialogs.Open(BranchDialog{
            .byFieldName = ByFieldName{}, .paths = paths, .project = selection.project});
    }
}

}  // namespace

void RunItemCommand(ItemCommand command, const ItemCommandSelection& selection,
                    IExplorerForViews& host, IFrameForFlows& views, IItemCommandDialogs& dialogs) {
    const ItemCommandItems items = ItemsOf(selection);
    // Delete, Label and Move in the file list need a selected item.
    const bool nothingSelected = selection.listMode && items.names.empty();
    switch (command) {
        case ItemCommand::addFiles:
            dialogs.Open(
                AddFilesDialog{.byFieldName = ByFieldName{}, .project = selection.project});
            return;
        case ItemCommand::createProject:
            if (const std::optional<std::string> created =
                    dialogs.Open(CreateProjectDialog{}).created) {
                RefreshViewsAfterCreate(*created, host.Explorer(), views);
            }
            return;
        case ItemCommand::rename: {
            // With several files or nothing selected the dialog still opens, but with an empty
            // oldName; front() is read only when there is exactly one name.
            const bool one = items.names.size() == 1;
            dialogs.Open(RenameDialog{.byFieldName = ByFieldName{},
                                      .listMode = selection.listMode,
                                      .oldName = one ? items.names.front() : std::string(),
                                      .itemIsProject = one && items.projects});
            return;
        }
        case ItemCommand::deleteItems:
            // The test is on nothingSelected rather than on empty names, so that tree mode gets
            // through with empty names and the dialog acts on the current project.
            if (!nothingSelected) {
                dialogs.Open(DeleteDialog{.byFieldName = ByFieldName{},
                                          .names = items.names,
                                          .projects = items.projects});
            }
            return;
        case ItemCommand::label:
            if (!nothingSelected) {
                dialogs.Open(LabelDialog{.byFieldName = ByFieldName{},
                                         .names = items.names,
                                         .projects = items.projects});
            }
            return;
        case ItemCommand::branch:
            RunBranch(selection, items, host, dialogs);
            return;
        case ItemCommand::move: {
            if (nothingSelected) {
                return;
            }
            std::vector<std::string> paths;
            // A sub-project's path is joined in the same way as a file's. In tree mode the loop
            // adds nothing, and the empty paths mean the current project.
            for (const std::string& name : items.names) {
                paths.push_back(ServerPathOfFile(selection.project, name));
            }
            dialogs.Open(MoveDialog{
                .byFieldName = ByFieldName{}, .paths = paths, .projects = items.projects});
            return;
        }
        case ItemCommand::properties:
            RunProperties(selection, items, host, views, dialogs);
            return;
        case ItemCommand::share:
            dialogs.Open(ShareDialog{.byFieldName = ByFieldName{}, .project = selection.project});
            return;
        case ItemCommand::setWorkingFolder:
            dialogs.Open(
                SetWorkingFolderDialog{.byFieldName = ByFieldName{}, .project = selection.project});
            return;
    }
}

}  // namespace qst
