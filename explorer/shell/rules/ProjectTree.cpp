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

void ExpandProject(IViewHost& host, const std::string& path, int autoRefreshOption) {
    CQSTOperationEngine& engine = host.Engine();
    switch (TreeRefreshFor(autoRefreshOption,
                           engine.GetProjectTreeCache().IsProjectTreeLoaded(path) != 0)) {
        case TreeRefresh::fromServer: {
            const int status = host.RunEngine([&] {
                bool cancelled = false;
                std::string message;
                return engine.RefreshProject(path, cancelled, message);
            });
            if (status == 0) {
                host.RebuildProjectItem(path);
            }
            break;
        }
        case TreeRefresh::fromCache:
            host.RebuildProjectItem(path);
            break;
        case TreeRefresh::none:
            break;
    }
}

void SelectProject(IViewHost& host, const std::string& path, int autoRefreshOption,
                   bool anotherWasSelected) {
    CQSTOperationEngine& engine = host.Engine();
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    const TreeRefresh refresh =
        TreeRefreshFor(autoRefreshOption, cache.GetProjectInfo(path).subProjectsFetched);
    if (refresh == TreeRefresh::fromServer) {
        host.RunEngine([&] {
            bool cancelled = false;
            std::string message;
            return engine.RefreshProject(path, cancelled, message);
        });
    }
    if (refresh != TreeRefresh::none) {
        // Whatever the server said, the item shows what the cache holds now.
        host.RebuildProjectItem(path);
        host.FillTreeAt(path, true);
    }
    if (anotherWasSelected) {
        host.ClearFileListSelection();
    }
    cache.SetCurrentProject(path);
    host.SetLocationBarText(path);
    host.RefillFileList();
    host.ShowWorkingFolder(cache.GetWorkingFolder(path));
}

int ShareDraggedProject(IViewHost& host, IShareRenameDialog& dialog, const std::string& source,
                        const std::string& target) {
    CQSTOperationEngine& engine = host.Engine();
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    const std::string previous = cache.GetCurrentProject();
    cache.SetCurrentProject(target);
    const std::optional<ShareRenameChoices> choices =
        dialog.AskShareRename(ProposedShareName(source));
    if (!choices) {
        cache.SetCurrentProject(previous);
        return kStatusCanceledByUser;
    }
    if (IsShareUnderDescendant(source, target, choices->recursive)) {
        host.ShowFailureLine(kShareUnderDescendantText);
        host.FillTreeAt(cache.GetCurrentProject(), false);
        return kStatusShareUnderDescendant;
    }
    const std::string newPath = SharedProjectPath(target, choices->newName);
    const int status = host.RunEngine([&] {
        std::string message;
        const int shared = engine.ShareProject(newPath, source, false, choices->recursive,
                                               choices->comment, message);
        if (shared == 0) {
            bool cancelled = false;
            std::string refreshMessage;
            // Each refresh shows its own result line; the share's status is the result.
            static_cast<void>(engine.RefreshFileList(source, cancelled, refreshMessage));
            static_cast<void>(engine.RefreshFileList(target, cancelled, refreshMessage));
            static_cast<void>(engine.RefreshProjectTree(target, cancelled, refreshMessage, true));
        }
        return shared;
    });
    if (status == 0) {
        host.RebuildProjectItem(target);
    }
    host.FillTreeAt(cache.GetCurrentProject(), status == 0);
    return status;
}

int ShareDraggedFiles(IViewHost& host, const std::string& target,
                      const std::vector<std::string>& names) {
    CQSTOperationEngine& engine = host.Engine();
    const std::string project = engine.GetProjectTreeCache().GetCurrentProject();
    const std::vector<std::string> sources = ServerPathsOfFiles(project, names);
    const int status = host.RunEngine([&] {
        std::string message;
        const int shared = engine.ShareItems(target, sources, false, "", message);
        bool cancelled = false;
        // The refresh shows its own result line; the share's status is the result.
        std::string refreshMessage;
        static_cast<void>(engine.RefreshFileList(project, cancelled, refreshMessage));
        return shared;
    });
    host.RefillFileList();
    return status;
}

}  // namespace qst
