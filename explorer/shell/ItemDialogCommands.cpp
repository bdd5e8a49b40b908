// The main frame's commands that open the item dialogs (explorer/dialogs/ItemDialogs.h):
// Create Project, Rename, Delete, Label and Branch. Each gathers what its dialog opens with
// from the selection; the dialog runs the operation and brings the views up to date.

#include "client/foundation/ProjectPaths.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

// The list's selection as the item dialogs take it: the selected files, or else the one
// selected sub-project.
struct ListItems {
    std::vector<std::string> names;
    bool projects = false;
};

ListItems SelectedListItems(const CMainFrame& frame) {
    ListItems items;
    if (!frame.IsFileListActive()) {
        return items;
    }
    int files = 0;
    int projects = 0;
    int roots = 0;
    std::vector<std::string> projectNames;
    frame.GetFileListSelection(files, projects, roots, items.names, projectNames);
    if (items.names.empty() && projectNames.size() == 1) {
        items.names = projectNames;
        items.projects = true;
    }
    return items;
}

void OnCreateProject(CMainFrame& frame) {
    CDialogCreateProject dialog(&frame, frame.ViewHost(), {});
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const CProjectTreeCache& cache = frame.GetEngine()->GetProjectTreeCache();
    frame.RebuildProjectItem(GetParentProjectPath(dialog.CreatedPath()));
    frame.FillTreeAt(cache.GetCurrentProject(), false);
    frame.RefillFileList();
}

void OnRename(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    const bool one = items.names.size() == 1;
    CDialogRename dialog(&frame, frame.ViewHost(), frame.IsFileListActive(),
                         one ? items.names.front() : std::string(), one && items.projects);
    dialog.ShowModal();
}

void OnDelete(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.empty()) {
        return;
    }
    CDialogDelete dialog(&frame, frame.ViewHost(), items.names, items.projects);
    dialog.ShowModal();
}

void OnLabel(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.empty()) {
        return;
    }
    CDialogLabel dialog(&frame, frame.ViewHost(), items.names, items.projects);
    dialog.ShowModal();
}

void OnBranch(CMainFrame& frame) {
    const std::string project = frame.GetEngine()->GetProjectTreeCache().GetCurrentProject();
    std::vector<std::string> paths;
    for (const std::string& name : SelectedListItems(frame).names) {
        const std::string path = ServerPathOfFile(project, name);
        if (frame.IsSharedFileState(path)) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        return;
    }
    CDialogBranch dialog(&frame, frame.ViewHost());
    dialog.SetItems(paths, project);
    dialog.ShowModal();
}

}  // namespace

void CMainFrame::InstallItemDialogCommands() {
    AddHandler(cmd::kCreateProject, [this] { OnCreateProject(*this); });
    AddHandler(cmd::kRename, [this] { OnRename(*this); });
    AddHandler(cmd::kDelete, [this] { OnDelete(*this); });
    AddHandler(cmd::kLabel, [this] { OnLabel(*this); });
    AddHandler(cmd::kBranch, [this] { OnBranch(*this); });
}

}  // namespace qst
