#pragma once

// What the explorer's two views do, apart from their windows: the file list (FileList.h)
// and the project tree (ProjectTree.h) ask the explorer's state and engine through
// IViewsHost and the window around them through IViewsWindow. These functions decide when a
// click, a drag or a drop does anything, what it runs, what is refreshed afterwards and
// which texts the status bar shows; the windows keep their controls and events.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/TreeView.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

class CExplorerController;
class CProjectTreeCache;

// The explorer's state and engine as the views reach them.
class IViewsHost {
public:
    virtual ~IViewsHost() = default;

    virtual bool IsConnected() const = 0;
    virtual bool IsOperationRunning() const = 0;
    // The cache of the login: the tree's items and the list's rows are drawn from it.
    virtual const CProjectTreeCache& Cache() const = 0;
    virtual std::string LoggedInUser() const = 0;
    // The cached facts of files of the current project, by name.
    virtual std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const = 0;
    // The settings the views follow: "Auto Refresh Option", "Double Click On File" and the
    // "Editor And Viewer" program.
    virtual int AutoRefreshOption() const = 0;
    virtual int DoubleClickOnFile() const = 0;
    virtual std::string EditorAndViewer() const = 0;
    // Local paths dropped on a project (FileDrop.h); false when nothing can be taken now.
    virtual bool CanTakeDrops() const = 0;
    virtual bool HandleDroppedPaths(const std::vector<std::string>& paths,
                                    const std::string& project, const std::string& rootRefusal) = 0;
    // The engine's work and the views refilled (ProjectTree.h's flows run through it).
    virtual IViewHost& Views() = 0;
};

// What the views need of the window around them.
class IViewsWindow {
public:
    virtual ~IViewsWindow() = default;

    // The pane the user works in: the file list (true) or the project tree.
    virtual bool IsFileListActive() const = 0;
    virtual void SetFileListActive(bool active) = 0;
    // A pane of the status bar (kSortPane, kItemCountPane) shows a text.
    virtual void ShowStatusPane(int pane, const std::string& text) = 0;
    // The window's commands: whether one is enabled now, and running one as its menu item
    // does.
    virtual bool IsCommandEnabled(int command) const = 0;
    virtual void RunCommand(int command) = 0;
    // The View/Edit choice for the selected file.
    virtual void AskViewOrEdit() = 0;
    // A message box with the error icon.
    virtual void ShowError(const std::string& text) = 0;
    // The selection, the list or the state changed: facts worked out for the enabling go.
    virtual void ForgetSelectionFacts() const = 0;
    // The dialog a project drag asks for a new name with; without it no project drags.
    virtual IShareRenameDialog* ShareRenameDialog() = 0;
    // The keyboard focus goes to the file list (true) or the project tree, which becomes the
    // pane the user works in.
    virtual void FocusPane(bool fileList) = 0;
};

// The views' host over the explorer's controller.
class CControllerViewsHost final : public IViewsHost {
public:
    explicit CControllerViewsHost(CExplorerController& controller) : m_controller(controller) {}

    bool IsConnected() const override;
    bool IsOperationRunning() const override;
    const CProjectTreeCache& Cache() const override;
    std::string LoggedInUser() const override;
    std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const override;
    int AutoRefreshOption() const override;
    int DoubleClickOnFile() const override;
    std::string EditorAndViewer() const override;
    bool CanTakeDrops() const override;
    bool HandleDroppedPaths(const std::vector<std::string>& paths, const std::string& project,
                            const std::string& rootRefusal) override;
    IViewHost& Views() override;

private:
    CExplorerController& m_controller;
};

// ---- The file list -----------------------------------------------------------------------

// The selection as the frame's commands read it; rows of other kinds than files are never
// in this list, so their counts stay 0.
struct FileListSelection {
    int files = 0;
    int projects = 0;
    int roots = 0;
    std::vector<std::string> fileNames;
    std::vector<std::string> projectNames;
    std::vector<int> fileRows;
    std::vector<int> projectRows;
};

// The selected rows by kind, with the names trimmed.
FileListSelection SelectionOfRows(const CFileListModel& model, const std::vector<int>& rows);
// The remembered selection: the selected rows' names while some are selected; the rows a
// refill selects again otherwise (the names the text holds).
std::string SelectionTextOfRows(const CFileListModel& model, const std::vector<int>& rows);
std::vector<int> RowsToSelectAgain(const CFileListModel& model, const std::string& text);
// The list became the pane the user works in: with nothing remembered, its first row is.
std::string SelectionTextOnActivation(const CFileListModel& model, const std::string& text);

// The status bar's sort pane for a column ("Sort: Name") and its item-count pane.
void ShowSortColumn(IViewsWindow& window, int column);
void ShowItemCount(IViewsWindow& window, int count);

struct SortOrder {
    int column = 0;
    bool ascending = true;
    bool operator==(const SortOrder&) const = default;
};
// The order a login takes from the saved state: by a column before the folder only.
std::optional<SortOrder> SavedSortOrder(const CExplorerState& state);

// A click on a column's header: the list sorted by that column, ascending, or the other way
// round when it is sorted by it already; nothing while an operation runs.
std::optional<SortOrder> SortOnHeaderClick(const IViewsHost& host, int column,
                                           const SortOrder& current);

// A row was double-clicked (or Enter pressed on it): a file's row does what the "Double
// Click On File" setting says; other rows, and any row while an operation runs, nothing.
void ActivateFileListRow(IViewsHost& host, IViewsWindow& window, const std::string& rowKind);
// A double click on a file: View, Edit or, when the setting asks, the View/Edit choice; an
// "Editor And Viewer" path that is too long is reported instead.
void DoubleClickFile(IViewsHost& host, IViewsWindow& window);

// An entry of a view's context menu as it shows now: a separator (id 0), or the entry's id
// and text and whether it is enabled.
struct ContextMenuItem {
    int id;
    const char* text;
    bool enabled;
};
// The file list's context menu for the selection. The list becomes the pane in use and the
// selected files' facts are read afresh, so each entry is enabled exactly as its command is
// on the menus, bars and keys. With no file selected the menu is the project tree's; then,
// and with rows of other kinds among the selection, every entry is greyed.
std::vector<ContextMenuItem> FileListContextMenuNow(IViewsWindow& window,
                                                    const FileListSelection& selection);

// A drag of the list's selected files may start while no operation runs and files are
// selected; they may be dropped on any project but the list's own, while connected.
bool CanDragListFiles(const IViewsHost& host, const FileListSelection& selection);
bool CanDropListFilesOn(const IViewsHost& host, const std::string& project,
                        const FileListSelection& selection);
// The selected files dropped on a project: shared there (ShareDraggedFiles); false when the
// drop is refused or the share failed.
bool ShareListFilesInto(IViewsHost& host, const std::string& project,
                        const FileListSelection& selection);
// Local paths dropped on the list go to the current project; afterwards its item and the
// tree show what the cache holds. False when nothing was taken.
bool DropLocalPathsOnList(IViewsHost& host, const std::vector<std::string>& paths);

// The file list's rows as Select All and Invert Selection change them.
class IFileListRows {
public:
    virtual ~IFileListRows() = default;
    virtual int RowCount() const = 0;
    virtual std::vector<int> SelectedRows() const = 0;
    virtual void SelectRow(int row, bool selected) = 0;
};
// Every row selected; the list becomes the pane the user works in when it has rows, else
// the tree does.
void SelectAllFiles(IFileListRows& list, IViewsWindow& window);
// Every row's selection turned over; the list becomes the pane when some row ends up
// selected, else the tree does.
void InvertFileSelection(IFileListRows& list, IViewsWindow& window);

// ---- The project tree --------------------------------------------------------------------

// The views of a new login, once the tree shows only "$/": the cache's tree below it, down
// to the current project, which is selected (filling the list), and that project's working
// folder.
void ShowViewsOfLogin(IViewHost& views, const CProjectTreeCache& cache);

// The item of a project's path, found by its names (ASCII case aside) without inserting
// anything; none when the tree does not show it.
TreeItemId FindProjectItem(const IProjectTreeView& tree, const std::string& path);

// A project's item was expanded by the user (or by filling the tree, which gives its own
// option): read as the "Auto Refresh Option" says, while connected and idle.
void ExpandTreeProject(IViewsHost& host, const std::string& path, std::optional<int> fillerOption);
// A project was selected in the tree: made current, read as the option says, the list
// filled (SelectProject), while connected and idle.
void SelectTreeProject(IViewsHost& host, const std::string& path, bool anotherWasSelected);
// The tree's context menu opens while no operation runs.
bool CanOpenViewMenu(const IViewsHost& host);
// The project tree's context menu: the tree becomes the pane in use, and each entry is
// enabled as its command is.
std::vector<ContextMenuItem> ProjectTreeContextMenuNow(IViewsWindow& window);
// A project drag may start while connected and idle, with the share dialog at hand.
bool CanDragProjects(const IViewsHost& host, IViewsWindow& window);
// A project dropped on another: the share through the dialog (ShareDraggedProject); 30016
// when there is no dialog.
[[nodiscard]] int DropProjectOnProject(IViewsHost& host, IViewsWindow& window,
                                       const std::string& source, const std::string& target);
// Local paths dropped on a project of the tree; afterwards that project's item and the tree
// down to the current project show what the cache holds. False when nothing was taken.
bool DropLocalPathsOnProject(IViewsHost& host, const std::string& target,
                             const std::vector<std::string>& paths);

}  // namespace qst
