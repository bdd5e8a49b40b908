#include "explorer/shell/rules/ProjectTree.h"

#include "client/engine/EngineHelpers.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"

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

}  // namespace qst
