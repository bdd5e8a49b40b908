// The main frame's commands that open the item dialogs (explorer/dialogs/ItemDialogs.h):
// Add Files, Create Project, Rename, Delete, Label, Branch, Move, Share, Properties and Set
// Working Folder. Each gathers what its dialog opens with from the selection; the dialog runs
// the operation and brings the views up to date. The same dialogs answer the views' drops (Add
// Folder, Add File's comment, Check In), their project drags (Share under a new name) and the
// working-folder question of the operation commands.

#include "client/foundation/ProjectPaths.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

class CFrameItemDialogs final : public IFileDropDialogs, public IShareRenameDialog {
public:
    explicit CFrameItemDialogs(CMainFrame& frame) : m_frame(frame) {}

    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override {
        CDialogAddFolder dialog(&m_frame, folder, project);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return AddFolderChoices{dialog.GetComment(), dialog.GetRecursive(),
                                dialog.GetStoreOnlyLatest(), dialog.GetFileType()};
    }
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override {
        CDialogAddFileComment dialog(&m_frame, lastFileName, firstServerPath, singleFile);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return AddFilesChoices{dialog.GetComment(), dialog.GetStoreOnlyLatest(),
                               dialog.GetFileType()};
    }
    std::optional<CheckInChoices> AskCheckIn(const std::string& project,
                                             const std::string& /*folder*/) override {
        CDialogCheckIn dialog(&m_frame, m_frame.Controller().Session().GetProjectTreeCache());
        OptionDialogInput input;
        input.itemPath = project;
        input.listMode = true;
        // The dropped files come from where they lie.
        input.fixedLocation = true;
        dialog.SetOptions(input);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        const OptionDialogResult& result = dialog.Result();
        return CheckInChoices{result.comment, result.keepCheckedOut != 0,
                              result.removeLocalCopy != 0};
    }
    std::optional<ShareRenameChoices> AskShareRename(const std::string& proposedName) override {
        CDialogShareNewName dialog(&m_frame);
        dialog.SetNewName(proposedName);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return ShareRenameChoices{dialog.GetNewName(), dialog.GetComment(), dialog.GetRecursive()};
    }

private:
    CMainFrame& m_frame;
};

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

// Into the current project; the dialog stays open for batch after batch.
void OnAddFiles(CMainFrame& frame) {
    CDialogAddFile dialog(&frame, frame.Controller().ViewHost(),
                          frame.Controller().Session().GetProjectTreeCache().GetCurrentProject());
    dialog.ShowModal();
}

void OnCreateProject(CMainFrame& frame) {
    CDialogCreateProject dialog(&frame, frame.Controller().ViewHost(), {});
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const CProjectTreeCache& cache = frame.Controller().Session().GetProjectTreeCache();
    frame.RebuildProjectItem(GetParentProjectPath(dialog.CreatedPath()));
    frame.FillTreeAt(cache.GetCurrentProject(), false);
    frame.RefillFileList();
}

void OnRename(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    const bool one = items.names.size() == 1;
    CDialogRename dialog(&frame, frame.Controller().ViewHost(), frame.IsFileListActive(),
                         one ? items.names.front() : std::string(), one && items.projects);
    dialog.ShowModal();
}

void OnDelete(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.empty()) {
        return;
    }
    CDialogDelete dialog(&frame, frame.Controller().ViewHost(), items.names, items.projects);
    dialog.ShowModal();
}

void OnLabel(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.empty()) {
        return;
    }
    CDialogLabel dialog(&frame, frame.Controller().ViewHost(), items.names, items.projects);
    dialog.ShowModal();
}

void OnBranch(CMainFrame& frame) {
    const std::string project = frame.Controller().Session().GetProjectTreeCache().GetCurrentProject();
    std::vector<std::string> paths;
    const std::vector<std::string> names = SelectedListItems(frame).names;
    const std::vector<SelectedFileFacts> facts = frame.Controller().FileFactsOf(names);
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (facts[index].shared) {
            paths.push_back(ServerPathOfFile(project, names[index]));
        }
    }
    if (paths.empty()) {
        return;
    }
    CDialogBranch dialog(&frame, frame.Controller().ViewHost());
    dialog.SetItems(paths, project);
    dialog.ShowModal();
}

void OnMove(CMainFrame& frame) {
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.empty()) {
        return;
    }
    const std::string project = frame.Controller().Session().GetProjectTreeCache().GetCurrentProject();
    std::vector<std::string> paths;
    for (const std::string& name : items.names) {
        paths.push_back(ServerPathOfFile(project, name));
    }
    CDialogMove dialog(&frame, frame.Controller().ViewHost(), paths, items.projects);
    dialog.ShowModal();
}

// The current project (tree), the one selected file, or the one selected sub-project.
void OnProperties(CMainFrame& frame) {
    CProjectTreeCache& cache = frame.Controller().Session().GetProjectTreeCache();
    const std::string project = cache.GetCurrentProject();
    const ListItems items = SelectedListItems(frame);
    if (frame.IsFileListActive() && items.names.size() != 1) {
        return;
    }
    if (frame.IsFileListActive() && !items.projects) {
        FilePropertiesData data;
        if (frame.Controller().LoadFileProperties(ServerPathOfFile(project, items.names.front()), data)) {
            CDialogFileProperties(&frame, data, project).ShowModal();
        }
        return;
    }
    const std::string path =
        frame.IsFileListActive() ? ServerPathOfFile(project, items.names.front()) : project;
    ProjectPropertiesData data;
    if (frame.Controller().LoadProjectProperties(path, data)) {
        CDialogProjectProperties(&frame, frame.Controller().ViewHost(), data).ShowModal();
    }
}

// Into the current project, from the project or the files chosen in the dialog.
void OnShare(CMainFrame& frame) {
    CDialogShare dialog(&frame, frame.Controller().ViewHost(),
                        frame.Controller().Session().GetProjectTreeCache().GetCurrentProject());
    dialog.ShowModal();
}

bool ChooseWorkingFolder(CMainFrame& frame, const std::string& project) {
    CDialogSetWorkingFolder dialog(&frame, frame.Controller().ViewHost());
    dialog.SetProjectPath(project);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

void CMainFrame::InstallItemDialogCommands() {
    auto dialogs = std::make_shared<CFrameItemDialogs>(*this);
    m_controller->SetDropDialogs(dialogs.get());
    m_shareDialog = dialogs.get();
    m_itemDialogs = dialogs;
    m_workingFolderChooser = [this](const std::string& project) {
        return ChooseWorkingFolder(*this, project);
    };
    AddHandler(cmd::kSetWorkingFolder, [this] {
        ChooseWorkingFolder(*this, m_controller->Session().GetProjectTreeCache().GetCurrentProject());
    });
    AddHandler(cmd::kAddFiles, [this] { OnAddFiles(*this); });
    AddHandler(cmd::kCreateProject, [this] { OnCreateProject(*this); });
    AddHandler(cmd::kRename, [this] { OnRename(*this); });
    AddHandler(cmd::kDelete, [this] { OnDelete(*this); });
    AddHandler(cmd::kLabel, [this] { OnLabel(*this); });
    AddHandler(cmd::kBranch, [this] { OnBranch(*this); });
    AddHandler(cmd::kMove, [this] { OnMove(*this); });
    AddHandler(cmd::kProperties, [this] { OnProperties(*this); });
    AddHandler(cmd::kShare, [this] { OnShare(*this); });
}

}  // namespace qst
