/*
 * Decides whether a project's tree item is read again from the server, redrawn from the cache or
 * left alone, and which drops onto a project are accepted, then carries out expanding, selecting
 * and sharing. The rule functions take plain values and return an answer without touching the
 * cache or a window. The action functions ask the cache what is known, pass that through
 * TreeRefreshFor or ServerPathsOfFiles, make their server calls through the host, and update the
 * views once those calls have returned.
 */
#include "explorer/shell/rules/ProjectTree.h"

#include "client/engine/EngineHelpers.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"

namespace qst {

TreeRefresh TreeRefreshFor(int autoRefreshOption, bool subProjectsFetched) {
    switch (autoRefreshOption) {
        case kAutoRefreshEveryTime:
            return TreeRefresh::fromServer;
        case kAutoRefreshNever:
            return TreeRefresh::fromCache;
        default:
            // Option 0 ends up here, and so does a number that is none of the known options: both
            // read the server once and then leave the tree alone.
            return subProjectsFetched ? TreeRefresh::none : TreeRefresh::fromServer;
    }
}

bool ShowsExpander(bool hasCachedSubProjects, bool subProjectsFetched) {
    return hasCachedSubProjects || !subProjectsFetched;
}

bool CanDropProjectOn(const std::string& sourcePath, const std::string& targetPath) {
    return !ProjectNamesEqual(targetPath, GetParentProjectPath(sourcePath));
}

std::string ProposedShareName(const std::string& sourcePath) {
    if (ProjectNamesEqual(sourcePath, kRootProjectPath)) {
        return {};
    }
    std::string parent;
    std::string name;
    SplitItemPath(sourcePath, parent, name);
    return name;
}

std::string SharedProjectPath(const std::string& targetPath, const std::string& name) {
    return JoinProjectPath(targetPath, name);
}

bool IsShareUnderDescendant(const std::string& sourcePath, const std::string& targetPath,
                            bool recursive) {
    if (!recursive) {
        return false;
    }
    if (ProjectNamesEqual(sourcePath, kRootProjectPath) ||
        ProjectNamesEqual(targetPath, sourcePath)) {
        return true;
    }
    // The added slash keeps siblings apart. For source "x/a" the prefix is "x/a/": target "x/abc"
    // starts with "x/ab" and is no descendant, while "x/a/b" matches. The strict size test also
    // keeps substr from yielding a piece shorter than the prefix.
    const std::string prefix = sourcePath + "/";
    return targetPath.size() > prefix.size() &&
           ProjectNamesEqual(std::string_view(targetPath).substr(0, prefix.size()), prefix);
}

bool CanDropFilesOnProject(const std::string& targetPath, const std::string& currentProject) {
    return !targetPath.empty() && !ProjectNamesEqual(targetPath, currentProject);
}

std::vector<std::string> ServerPathsOfFiles(const std::string& project,
                                            const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        paths.push_back(SharedProjectPath(project, name));
    }
    return paths;
}

namespace {

// A project's two levels and its files read from the server; the read's status.
int RefreshProject(IExplorerHost& host, const std::string& path) {
    return host.Call(RefreshProjectCall{.byFieldName = ByFieldName{}, .project = path});
}

}  // namespace

void ExpandProject(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                   int autoRefreshOption) {
    switch (TreeRefreshFor(autoRefreshOption, host.Cache().IsProjectTreeLoaded(path) != 0)) {
        case TreeRefresh::fromServer:
            // A failed read leaves the item as it was drawn. SelectProject differs: it rebuilds
            // the item whatever the status.
            if (RefreshProject(host, path) == 0) {
                views.RebuildProjectItem(path);
            }
            break;
        case TreeRefresh::fromCache:
            views.RebuildProjectItem(path);
            break;
        case TreeRefresh::none:
            break;
    }
}

void SelectProject(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                   int autoRefreshOption, bool anotherWasSelected) {
    CProjectTreeCache& cache = host.Cache();
    const TreeRefresh refresh =
        TreeRefreshFor(autoRefreshOption, cache.GetProjectInfo(path).subProjectsFetched);
    if (refresh == TreeRefresh::fromServer) {
        // The read shows its own lines.
        static_cast<void>(RefreshProject(host, path));
    }
    if (refresh != TreeRefresh::none) {
        // Whatever the server said, the item shows what the cache holds now.
        views.RebuildProjectItem(path);
        views.FillTreeAt(path, true);
    }
    if (anotherWasSelected) {
        views.ClearFileListSelection();
    }
    // ShareDraggedFiles takes its source project from this value, so it has to follow each
    // selection.
    cache.SetCurrentProject(path);
    views.SetLocationBarText(path);
    views.RefillFileList();
    views.ShowWorkingFolder(cache.GetWorkingFolder(path));
}

int ShareDraggedFiles(IExplorerHost& host, IFrameForFlows& views, const std::string& target,
                      const std::vector<std::string>& names) {
    // Read once, before the work starts, so that the source paths and the list refresh name the
    // same project.
    const std::string project = host.Cache().GetCurrentProject();
    const ShareItemsCall share{.byFieldName = ByFieldName{},
                               .target = target,
                               .sources = ServerPathsOfFiles(project, names),
                               .branch = false};
    // Both calls go in one run, the share first so that the list is read after it. The list is
    // refreshed even when the share failed, and the refresh cannot hide the share's status.
    const int status = host.Run([&](IEngineCalls& calls) {
        const int shared = calls.Call(share);
        // The refresh shows its own result line; the share's status is the result.
        static_cast<void>(
            calls.Call(RefreshFileListCall{.byFieldName = ByFieldName{}, .project = project}));
        return shared;
    });
    views.RefillFileList();
    return status;
}

}  // namespace qst
