/*
 * Decides what the file list and the project tree do on clicks, drags, drops, menus and selection
 * commands, and leaves the drawing to the window interfaces passed in. List actions start from a
 * FileListSelection, which SelectionOfRows sorts out of the selected rows by their kind. Most
 * actions first check that no engine operation is running, and those that need the server also
 * check the connection. After a change the views are filled again from the cache, so the engine's
 * refresh calls have to come before the refill.
 */
#include "explorer/shell/rules/Views.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {

// ---- The file list -----------------------------------------------------------------------

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsRow(const CFileListModel& model, int row) {
    return row >= 0 && row < model.RowCount();
}

}  // namespace

// Sorts the rows by their kind text. The names and row numbers of files, and likewise of projects,
// are added in pairs, so the same index in both lists means the same row. A root is only counted.
// Row numbers outside the model and rows of another kind are left out, so the three counts
// together can be less than the number of rows passed in.
FileListSelection SelectionOfRows(const CFileListModel& model, const std::vector<int>& rows) {
    FileListSelection selection;
    for (const int row : rows) {
        if (!IsRow(model, row)) {
            continue;
        }
        const std::string name = Trimmed(model.Row(row).name);
        const std::string kind = Trimmed(model.Row(row).kind);
        if (ProjectNamesEqual(kind, kFileRowKind)) {
            ++selection.files;
            selection.fileNames.push_back(name);
            selection.fileRows.push_back(row);
        } else if (ProjectNamesEqual(kind, kProjectRowKind)) {
            ++selection.projects;
            selection.projectNames.push_back(name);
            selection.projectRows.push_back(row);
        } else if (ProjectNamesEqual(kind, kRootRowKind)) {
            ++selection.roots;
        }
    }
    return selection;
}

std::string SelectionTextOfRows(const CFileListModel& model, const std::vector<int>& rows) {
    std::vector<std::string> names;
    for (const int row : rows) {
        if (IsRow(model, row)) {
            names.push_back(Trimmed(model.Row(row).name));
        }
    }
    return BuildSelectionText(names);
}

// Finds the rows whose names a remembered selection text holds, so that the selection can be
// restored after a refill. Row numbers may have changed in between, which is why names are
// compared.
std::vector<int> RowsToSelectAgain(const CFileListModel& model, const std::string& text) {
    std::vector<int> rows;
    if (text.empty()) {
        return rows;
    }
    // The text's entries, read once: a refill of tens of thousands of rows looks each name
    // up instead of searching the whole text for it. A name with a comma in it may span
    // entries, and is searched for as ever.
    std::unordered_set<std::string_view> entries;
    // The set holds views into text, which outlives it, so no entry is copied. An entry counts
    // only when a comma ends it: "a.c,b.c," gives a.c and b.c, while anything after the last comma
    // is not added.
    const std::string_view all = text;
    for (std::size_t start = 0, comma = all.find(','); comma != std::string_view::npos;
         start = comma + 1, comma = all.find(',', start)) {
        entries.insert(all.substr(start, comma - start));
    }
    for (int row = 0; row < model.RowCount(); ++row) {
        const std::string name = Trimmed(model.Row(row).name);
        if (name.find(',') == std::string::npos ? entries.contains(name)
                                                : SelectionTextHolds(text, name)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Gives a list that has rows but no remembered selection its first row as the selection. An empty
// list, or a text already there, leaves the text as it was.
std::string SelectionTextOnActivation(const CFileListModel& model, const std::string& text) {
    if (model.RowCount() > 0 && text.empty()) {
        return BuildSelectionText({model.Row(0).name});
    }
    return text;
}

void ShowSortColumn(IFrameForViews& window, int column) {
    window.ShowStatusPane(kSortPane, SortPaneText(SortColumnWord(column)));
}

void ShowItemCount(IFrameForViews& window, int count) {
    window.ShowStatusPane(kItemCountPane, ItemCountPaneText(count));
}

// Accepts only columns from 0 up to, but not including, the folder column. Any other stored number
// gives no order, and the caller has to choose one.
std::optional<SortOrder> SavedSortOrder(const CExplorerState& state) {
    if (state.m_fileListSortColumn < 0 || state.m_fileListSortColumn >= kFileListFolderColumn) {
        return std::nullopt;
    }
    return SortOrder{state.m_fileListSortColumn, state.m_sortAscending != 0};
}

// A click on the column already sorted turns the direction round, and another column starts
// ascending: from column 2 ascending, a click on 2 gives 2 descending and a click on 0 gives 0
// ascending. During an operation, or for a negative column, there is no new order.
std::optional<SortOrder> SortOnHeaderClick(const IExplorerForViews& host, int column,
                                           const SortOrder& current) {
    if (host.IsOperationRunning() || column < 0) {
        return std::nullopt;
    }
    return SortOrder{column, column == current.column ? !current.ascending : true};
}

void ActivateFileListRow(IExplorerForViews& host, IFrameForViews& window,
                         const std::string& rowKind) {
    if (host.IsOperationRunning() || !ProjectNamesEqual(rowKind, kFileRowKind)) {
        return;
    }
    DoubleClickFile(host, window);
}

// The settings choose between viewing, editing and asking, and a tool path that is too long is
// reported before a command is run. View and edit go through RunCommand, the same commands the
// menus offer.
void DoubleClickFile(IExplorerForViews& host, IFrameForViews& window) {
    const CClientSettings settings = host.Explorer().Settings();
    const std::string tool = settings.GetEditorAndViewer();
    switch (FileDoubleClickAction(settings.GetDoubleClickOnFile(), tool)) {
        case FileDoubleClick::toolPathTooLong:
            ShowErrorBox(window, ViewerPathTooLongText(tool));
            break;
        case FileDoubleClick::view:
            window.RunCommand(cmd::kViewFile);
            break;
        case FileDoubleClick::edit:
            window.RunCommand(cmd::kEditFile);
            break;
        case FileDoubleClick::askViewOrEdit:
            // The question is asked only while View is enabled; otherwise the double click does
            // nothing.
            if (window.IsCommandEnabled(cmd::kViewFile)) {
                window.AskViewOrEdit();
            }
            break;
    }
}

namespace {

std::vector<ContextMenuItem> ContextMenuNow(const std::vector<ContextMenuEntry>& entries,
                                            const IFrameForViews& window, bool usable) {
    // Facts worked out for an earlier selection or state would decide the entries otherwise.
    window.ForgetSelectionFacts();
    std::vector<ContextMenuItem> items;
    for (const ContextMenuEntry& entry : entries) {
        // A separator is never enabled. When usable is false the window is not asked about any
        // command, and every entry comes out grey.
        items.push_back({entry.id, entry.text,
                         entry.id != 0 && usable && window.IsCommandEnabled(entry.command)});
    }
    return items;
}

}  // namespace

// Files in the selection bring up the file list's own menu, otherwise the tree's menu appears.
// Entries can be enabled only when nothing but files is selected: two files and one project show
// the file menu with every entry grey.
std::vector<ContextMenuItem> FileListContextMenuNow(IFrameForViews& window,
                                                    const FileListSelection& selection) {
    // Set before the entries are worked out, so that the enabling rules are asked with the list as
    // the active view.
    window.SetFileListActive(true);
    const bool files = selection.files > 0;
    const bool onlyFiles = files && selection.projects + selection.roots == 0;
    return ContextMenuNow(files ? FileListContextMenu() : ProjectTreeContextMenu(), window,
                          onlyFiles);
}

// Projects selected along with the files do not prevent the drag; ShareListFilesInto later passes
// on the file names alone.
bool CanDragListFiles(const IExplorerForViews& host, const FileListSelection& selection) {
    return !host.IsOperationRunning() && selection.files > 0;
}

// The connection and the running operation are tested first, so the cache's current project is
// read only when a drop is possible at all.
bool CanDropListFilesOn(IExplorerForViews& host, const std::string& project,
                        const FileListSelection& selection) {
    return host.Explorer().IsConnected() && !host.IsOperationRunning() &&
           CanDropFilesOnProject(project, host.Explorer().Cache().GetCurrentProject()) &&
           selection.files > 0;
}

// The drop conditions are tested again here, so the caller need not have asked first. A share that
// fails returns false just as a refused drop does.
bool ShareListFilesInto(IExplorerForViews& host, IFrameForViews& window, const std::string& project,
                        const FileListSelection& selection) {
    return CanDropListFilesOn(host, project, selection) &&
           ShareDraggedFiles(host.Explorer(), window.Views(), project, selection.fileNames) == 0;
}

bool DropLocalPathsOnList(IExplorerForViews& host, IFrameForDrops& window,
                          const std::vector<std::string>& paths) {
    if (!host.HandleDroppedPaths(paths, host.Explorer().Cache().GetCurrentProject(),
                                 kListRootFolderRefusal, window)) {
        return false;
    }
    // Read after the drop has been handled, so the tree is rebuilt and filled at the project that
    // is current by then.
    const std::string current = host.Explorer().Cache().GetCurrentProject();
    window.Views().RebuildProjectItem(current);
    window.Views().FillTreeAt(current, false);
    return true;
}

void SelectAllFiles(IFileListRows& list, IFrameForViews& window) {
    const int rows = list.RowCount();
    for (int row = 0; row < rows; ++row) {
        list.SelectRow(row, true);
    }
    window.FocusPane(rows > 0);
}

void InvertFileSelection(IFileListRows& list, IFrameForViews& window) {
    const int rows = list.RowCount();
    // The selection is copied before the first SelectRow, because each call changes what
    // SelectedRows would return. The std::max keeps a negative row count from turning into a huge
    // size.
    std::vector<bool> wasSelected(static_cast<std::size_t>(std::max(rows, 0)), false);
    for (const int row : list.SelectedRows()) {
        if (row >= 0 && row < rows) {
            wasSelected[static_cast<std::size_t>(row)] = true;
        }
    }
    for (int row = 0; row < rows; ++row) {
        list.SelectRow(row, !wasSelected[static_cast<std::size_t>(row)]);
    }
    // Asked again after the change: if every row was selected, none is now, and FocusPane gets
    // false.
    window.FocusPane(!list.SelectedRows().empty());
}

// ---- The project tree --------------------------------------------------------------------

namespace {

// The shared condition for tree actions that reach the engine: connected, and no operation
// running.
bool Idle(IExplorerForViews& host) {
    return host.Explorer().IsConnected() && !host.IsOperationRunning();
}

}  // namespace

// Shows the cache's state after a login. The tree is rebuilt from the root before it is filled at
// the current project, and the old selection is dropped before the list is refilled, so names from
// the earlier login cannot be selected again in the new rows.
void ShowViewsOfLogin(IFrameForFlows& views, const CProjectTreeCache& cache) {
    const std::string project = cache.GetCurrentProject();
    views.RebuildProjectItem(kRootProjectPath);
    views.FillTreeAt(project, false);
    // The list, its selection and the location bar may still show the login before, maybe
    // of another server: its rows must not stay to be acted on.
    views.ClearFileListSelection();
    views.SetLocationBarText(project);
    views.RefillFileList();
    views.ShowWorkingFolder(cache.GetWorkingFolder(project));
}

// Walks down from the root one path part at a time, comparing each part with the texts of the
// children. It finds only items the tree already holds and gives kNoTreeItem as soon as a part has
// no match. An empty tree gives kNoTreeItem too, even for the root path.
TreeItemId FindProjectItem(const IProjectTreeView& tree, const std::string& path) {
    const TreeItemId root = tree.GetRootItem();
    if (root == kNoTreeItem || ProjectNamesEqual(path, kRootProjectPath)) {
        return root;
    }
    TreeItemId current = root;
    // The first two characters are taken as the root's prefix: "$/Lib/Core" leaves "Lib/Core",
    // which is looked up as Lib and then Core. A path of two characters or fewer leaves nothing
    // and ends at the root.
    std::string rest = path.size() > 2 ? path.substr(2) : std::string();
    while (!rest.empty() && current != kNoTreeItem) {
        const std::size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        TreeItemId child = tree.GetChildItem(current);
        while (child != kNoTreeItem && !ProjectNamesEqual(tree.GetItemText(child), name)) {
            child = tree.GetNextSiblingItem(child);
        }
        current = child;
    }
    return current;
}

// A filler option from the caller goes before the user's auto-refresh setting, which is used only
// when none is given.
void ExpandTreeProject(IExplorerForViews& host, IFrameForViews& window, const std::string& path,
                       std::optional<int> fillerOption) {
    if (!Idle(host) || path.empty()) {
        return;
    }
    ExpandProject(host.Explorer(), window.Views(), path,
                  fillerOption.value_or(host.Explorer().Settings().GetAutoRefreshOption()));
}

void SelectTreeProject(IExplorerForViews& host, IFrameForViews& window, const std::string& path,
                       bool anotherWasSelected) {
    if (!Idle(host) || path.empty()) {
        return;
    }
    SelectProject(host.Explorer(), window.Views(), path,
                  host.Explorer().Settings().GetAutoRefreshOption(), anotherWasSelected);
}

bool CanOpenViewMenu(const IExplorerForViews& host) {
    return !host.IsOperationRunning();
}

// Unlike the list's use of this menu, the entries are not greyed as a whole; each command's own
// rule decides. The list is marked inactive first, so those rules are asked with the tree as the
// active view.
std::vector<ContextMenuItem> ProjectTreeContextMenuNow(IFrameForViews& window) {
    window.SetFileListActive(false);
    return ContextMenuNow(ProjectTreeContextMenu(), window, true);
}

bool CanDragProjects(IExplorerForViews& host) {
    return Idle(host);
}

// Shares the source project into the target after asking for a name, a comment and whether to
// include subprojects. Returns 0, the share's own failure status, or one of the two refusals made
// here. The target becomes the current project before the question and stays current in every
// outcome except a cancel.
int DropProjectOnProject(IExplorerForViews& host, IFrameForDrops& window, const std::string& source,
                         const std::string& target) {
    CProjectTreeCache& cache = host.Explorer().Cache();
    const std::string previous = cache.GetCurrentProject();
    cache.SetCurrentProject(target);
    const std::optional<ShareNameChoices> choices =
        window.AskShareRename(ProposedShareName(source));
    if (!choices) {
        // A cancel is the one way out that puts the earlier project back; the views have not been
        // touched yet, so they need no refill.
        cache.SetCurrentProject(previous);
        return kStatusCanceledByUser;
    }
    // This can be tested only after the question, because the answer depends on whether the share
    // is recursive. The tree is still filled again, since the current project is now the target.
    if (IsShareUnderDescendant(source, target, choices->recursive)) {
        window.Views().FailureLine(kShareUnderDescendantText);
        window.Views().FillTreeAt(cache.GetCurrentProject(), false);
        return kStatusShareUnderDescendant;
    }
    const ShareProjectCall share{.byFieldName = ByFieldName{},
                                 .newProject = SharedProjectPath(target, choices->name),
                                 .source = source,
                                 .branch = false,
                                 .recursive = choices->recursive,
                                 .comment = choices->comment};
    // The share and its refreshes go through a single Run. The refreshes happen only after a
    // successful share, and their own failures do not change the returned status.
    const int status = host.Explorer().Run([&](IEngineCalls& calls) {
        const int shared = calls.Call(share);
        if (shared == 0) {
            // Each refresh shows its own result line; the share's status is the result.
            static_cast<void>(
                calls.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = source}));
            static_cast<void>(
                calls.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = target}));
            static_cast<void>(calls.Call(RefreshProjectTreeCall{
                .byFieldName = ByFieldName{}, .project = target, .everyLevel = false}));
        }
        return shared;
    });
    // The target's item is rebuilt only on success, when the cache may hold new children; the tree
    // is filled in either case because the current project has moved.
    if (status == 0) {
        window.Views().RebuildProjectItem(target);
    }
    window.Views().FillTreeAt(cache.GetCurrentProject(), status == 0);
    return status;
}

bool DropLocalPathsOnProject(IExplorerForViews& host, IFrameForDrops& window,
                             const std::string& target, const std::vector<std::string>& paths) {
    // An empty target is refused before the host sees the paths, and a drop the host does not
    // carry out leaves the tree as it was.
    if (target.empty() || !host.HandleDroppedPaths(paths, target, kTreeRootFolderRefusal, window)) {
        return false;
    }
    window.Views().RebuildProjectItem(target);
    // The target's item was rebuilt, but the tree is filled at the current project, so dropping on
    // another project does not select that one.
    window.Views().FillTreeAt(host.Explorer().Cache().GetCurrentProject(), true);
    return true;
}

}  // namespace qst
