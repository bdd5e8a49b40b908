#pragma once

// The rules of the explorer's project tree, apart from its window: when expanding or
// selecting a project reads it from the server and when from the cache ("Auto Refresh
// Option"), where a dragged project or dragged files may be dropped, and the share that a
// project dropped on another project asks for.

#include <optional>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ItemOperations.h"

namespace qst {

// "Auto Refresh Option" values.
inline constexpr int kAutoRefreshFirstTime = 0;
inline constexpr int kAutoRefreshEveryTime = 1;
inline constexpr int kAutoRefreshNever = 2;

enum class TreeRefresh {
    none,        // the tree shows the project as it is
    fromServer,  // read the project from the server, then rebuild its item from the cache
    fromCache,   // rebuild the project's item from the cache only
};

// What expanding or selecting a project does: every time from the server with option 1,
// and with option 0 while its sub-projects were never fetched; option 2 only from the
// cache.
TreeRefresh TreeRefreshFor(int autoRefreshOption, bool subProjectsFetched);

// A project may show an expander before its sub-projects are known: when it has cached
// sub-projects, or when they were never fetched (expanding it then reads them).
bool ShowsExpander(bool hasCachedSubProjects, bool subProjectsFetched);

// ---- A project dragged onto another ------------------------------------------------------

// A project may be dropped on any project but its own parent (where it is already).
bool CanDropProjectOn(const std::string& sourcePath, const std::string& targetPath);
// The name the share proposes: the source's last path component; empty for the root.
std::string ProposedShareName(const std::string& sourcePath);

// The shared project's path: the target joined with the name.
std::string SharedProjectPath(const std::string& targetPath, const std::string& name);
// With Recursive, the root cannot be shared, nor a project into itself or anywhere below
// it (paths compare without regard to ASCII case, as the server compares them).
bool IsShareUnderDescendant(const std::string& sourcePath, const std::string& targetPath,
                            bool recursive);

// ---- Files of the list dragged onto a project --------------------------------------------

// Files may be dropped on any project but the one the list shows.
bool CanDropFilesOnProject(const std::string& targetPath, const std::string& currentProject);
// The server paths of files of a project.
std::vector<std::string> ServerPathsOfFiles(const std::string& project,
                                            const std::vector<std::string>& names);

// ---- What the tree does -------------------------------------------------------------------
//
// The server is read on the explorer's worker (the host's calls); the cache and the main
// window's views (views) are worked on here, on the window's thread.

// A project's item was expanded: read from the server (and rebuilt when that succeeded) or
// rebuilt from the cache, as the option says.
void ExpandProject(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                   int autoRefreshOption);
// A project was selected: read or rebuilt as the option says (and the tree filled around
// it then), the list's remembered selection forgotten when another project was selected
// before, and the project made current: the location bar, the file list and its working
// folder show it.
void SelectProject(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                   int autoRefreshOption, bool anotherWasSelected);
// Files of the list dropped on a project: shared into it, then the list read again from
// the server and filled. The share's status.
[[nodiscard]] int ShareDraggedFiles(IExplorerHost& host, IFrameForFlows& views,
                                    const std::string& target,
                                    const std::vector<std::string>& names);

}  // namespace qst
