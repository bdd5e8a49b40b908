#pragma once

// What the explorer's two views do, apart from their windows: the file list (FileList.h)
// and the project tree (ProjectTree.h) ask the explorer through IExplorerForViews, the window
// around them through IFrameForViews and the dialogs of their drops through IFrameForDrops.
// These functions decide when a click, a drag or a drop does anything, what it runs, what is
// refreshed afterwards and which texts the status bar shows; the windows keep their controls
// and events.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/CheckInUnit.h"
#include "client/foundation/TreeView.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

class CProjectTreeCache;

// What the views need of the window around them: the pane in use and the keyboard focus, a
// pane of the status bar, the selection's facts the enabling keeps, the window's commands,
// its message boxes, and its views and output window as the views' flows fill them.
class IFrameForViews : public IMessageBoxPrompt {
public:
    // The pane the user works in becomes the file list (true) or the project tree.
    virtual void SetFileListActive(bool active) = 0;
    // A pane of the status bar (kSortPane, kItemCountPane) shows a text.
    virtual void ShowStatusPane(int pane, const std::string& text) = 0;
    // The window's commands: whether one is enabled now, and running one as its menu item
    // does.
    virtual bool IsCommandEnabled(int command) const = 0;
    virtual void RunCommand(int command) = 0;
    // The View/Edit choice for the selected file (RunViewOrEditChoice).
    virtual void AskViewOrEdit() = 0;
    // The selection, the list or the state changed: facts worked out for the enabling go.
    virtual void ForgetSelectionFacts() const = 0;
    // The keyboard focus goes to the file list (true) or the project tree, which becomes the
    // pane the user works in.
    virtual void FocusPane(bool fileList) = 0;
    // The window's views and output window as the views' flows fill them.
    virtual IFrameForFlows& Views() = 0;
};

// What a drop of local paths on a view (the add dialogs, Check In and their questions) and a
// project dragged onto another (a share under a new name) ask of the window, with the views
// and output window their flows fill.
class IFrameForDrops : public IAddDialogs, public IMessageBoxPrompt {
public:
    // The Check In dialog for files dropped on the project from folder: the options it chose;
    // none when cancelled.
    virtual std::optional<CCheckInOptions> AskCheckIn(const std::string& project,
                                                      const std::string& folder) = 0;
    // The share-under-a-new-name dialog of a project drag, opened with the proposed name;
    // none when cancelled.
    virtual std::optional<ShareNameChoices> AskShareRename(const std::string& proposedName) = 0;
    // The window's views and output window.
    virtual IFrameForFlows& Views() = 0;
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
void ShowSortColumn(IFrameForViews& window, int column);
void ShowItemCount(IFrameForViews& window, int count);

struct SortOrder {
    int column = 0;
    bool ascending = true;
    bool operator==(const SortOrder&) const = default;
};
// The order a login takes from the saved state: by a column before the folder only.
std::optional<SortOrder> SavedSortOrder(const CExplorerState& state);

// A click on a column's header: the list sorted by that column, ascending, or the other way
// round when it is sorted by it already; nothing while an operation runs.
std::optional<SortOrder> SortOnHeaderClick(const IExplorerForViews& host, int column,
                                           const SortOrder& current);

// A row was double-clicked (or Enter pressed on it): a file's row does what the "Double
// Click On File" setting says; other rows, and any row while an operation runs, nothing.
void ActivateFileListRow(IExplorerForViews& host, IFrameForViews& window,
                         const std::string& rowKind);
// A double click on a file: View, Edit or, when the setting asks, the View/Edit choice; an
// "Editor And Viewer" path that is too long is reported instead.
void DoubleClickFile(IExplorerForViews& host, IFrameForViews& window);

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
std::vector<ContextMenuItem> FileListContextMenuNow(IFrameForViews& window,
                                                    const FileListSelection& selection);

// A drag of the list's selected files may start while no operation runs and files are
// selected; they may be dropped on any project but the list's own, while connected.
bool CanDragListFiles(const IExplorerForViews& host, const FileListSelection& selection);
bool CanDropListFilesOn(IExplorerForViews& host, const std::string& project,
                        const FileListSelection& selection);
// The selected files dropped on a project: shared there (ShareDraggedFiles); false when the
// drop is refused or the share failed.
bool ShareListFilesInto(IExplorerForViews& host, IFrameForViews& window, const std::string& project,
                        const FileListSelection& selection);
// Local paths dropped on the list go to the current project, through the window's dialogs;
// afterwards its item and the tree show what the cache holds. False when nothing was taken.
bool DropLocalPathsOnList(IExplorerForViews& host, IFrameForDrops& window,
                          const std::vector<std::string>& paths);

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
void SelectAllFiles(IFileListRows& list, IFrameForViews& window);
// Every row's selection turned over; the list becomes the pane when some row ends up
// selected, else the tree does.
void InvertFileSelection(IFileListRows& list, IFrameForViews& window);

// ---- The project tree --------------------------------------------------------------------

// The views of a new login, once the tree shows only "$/": the cache's tree below it, down
// to the current project, which is selected, in the location bar, and listed with its
// working folder.
void ShowViewsOfLogin(IFrameForFlows& views, const CProjectTreeCache& cache);

// The item of a project's path, found by its names (ASCII case aside) without inserting
// anything; none when the tree does not show it.
TreeItemId FindProjectItem(const IProjectTreeView& tree, const std::string& path);

// A project's item was expanded by the user (or by filling the tree, which gives its own
// option): read as the "Auto Refresh Option" says, while connected and idle.
void ExpandTreeProject(IExplorerForViews& host, IFrameForViews& window, const std::string& path,
                       std::optional<int> fillerOption);
// A project was selected in the tree: made current, read as the option says, the list
// filled (SelectProject), while connected and idle.
void SelectTreeProject(IExplorerForViews& host, IFrameForViews& window, const std::string& path,
                       bool anotherWasSelected);
// The tree's context menu opens while no operation runs.
bool CanOpenViewMenu(const IExplorerForViews& host);
// The project tree's context menu: the tree becomes the pane in use, and each entry is
// enabled as its command is.
std::vector<ContextMenuItem> ProjectTreeContextMenuNow(IFrameForViews& window);
// A project drag may start while connected and idle.
bool CanDragProjects(IExplorerForViews& host);
// A project dropped on another: the share under the name the window's dialog confirms,
// refused with a failure line when Recursive would put the project below itself; after a
// share the server is read again for both projects. The tree is filled again from the
// cache. The share's status; 30016 when the dialog was cancelled (nothing changes then).
[[nodiscard]] int DropProjectOnProject(IExplorerForViews& host, IFrameForDrops& window,
                                       const std::string& source, const std::string& target);
// Local paths dropped on a project of the tree, through the window's dialogs; afterwards that
// project's item and the tree down to the current project show what the cache holds. False
// when nothing was taken.
bool DropLocalPathsOnProject(IExplorerForViews& host, IFrameForDrops& window,
                             const std::string& target, const std::vector<std::string>& paths);

}  // namespace qst
