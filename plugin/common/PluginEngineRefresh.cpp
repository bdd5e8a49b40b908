// The plug-in engine's project-tree refresh entries. The refresh itself and the merge are the
// shared core's; these entries add the entry frame, the action and result lines, and the way
// each one hands its names or paths out.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

// ---- Cores ------------------------------------------------------------------------------

void CQSTPluginEngine::CollectSubProjectPaths(const std::string& projectPath,
                                              std::vector<std::string>& paths, bool recursive) {
    // The qst:: is needed: inside the class the plain name finds this member, which hides the free
    // function of the same name. Note that the free function takes recursive before the cache and
    // the paths.
    qst::CollectSubProjectPaths(projectPath, recursive, m_cache, paths);
}

// ---- Entries ----------------------------------------------------------------------------

int CQSTPluginEngine::RunRefreshEntry(const std::string& actionLine, const std::string& projectPath,
                                      bool ensureFirst, RefreshMode mode, bool& cancelled,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core(), actionLine);
    // Whether caching worked is not tested here. RefreshProjectTree, in contrast, stops with a
    // status of its own when the project cannot be cached.
    if (ensureFirst) {
        // A project that cannot be cached ends in the refresh's "Project not found".
        EnsureProjectInCache(projectPath, m_cache);
    }
    return frame.Finish(Core().RefreshProjectCache(projectPath, mode, cancelled, message), message);
}

int CQSTPluginEngine::RefreshProjectTree(const std::string& projectPath, RefreshMode mode,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core(), "Updating project tree of " + projectPath + "...");
    // Ends before any refresh when the project cannot be cached, with kStatusCreateProjectFailed
    // and the message set by the check.
    if (!EnsureProjectCached(projectPath, message)) {
        return frame.Finish(kStatusCreateProjectFailed, message);
    }
    // The entry has no cancel parameter, so a cancel reaches the caller only as the returned
    // status. GetSubProjects and GetSubProjectPaths rebuild their flag from it.
    bool cancelled = false;
    return frame.Finish(Core().RefreshProjectCache(projectPath, mode, cancelled, message), message);
}

int CQSTPluginEngine::RefreshProjectTreeEx(const std::string& projectPath,
                                           const CRefreshScope& scope, std::string& message) {
    // Takes the same steps as RefreshProjectTree, but what is refreshed is given by a scope
    // instead of a mode.
    const CEntryFrame frame(*this, Core(), "Updating project tree of " + projectPath + "...");
    if (!EnsureProjectCached(projectPath, message)) {
        return frame.Finish(kStatusCreateProjectFailed, message);
    }
    bool cancelled = false;
    return frame.Finish(Core().RefreshScope(projectPath, scope, cancelled, message), message);
}

int CQSTPluginEngine::RefreshFileList(const std::string& projectPath, bool& cancelled,
                                      std::string& message) {
    // The cache lookup is an argument, so it runs before RunRefreshEntry sets up its frame. A
    // project already in the cache skips the ensuring step, which RefreshProject and
    // RefreshProjectFully always ask for.
    return RunRefreshEntry("Updating file list of " + projectPath + "...", projectPath,
                           !IsProjectCached(projectPath), RefreshMode::fileList, cancelled,
                           message);
}

int CQSTPluginEngine::RefreshProject(const std::string& projectPath, bool& cancelled,
                                     std::string& message) {
    return RunRefreshEntry("Updating " + projectPath + "...", projectPath, true,
                           RefreshMode::projectAndFiles, cancelled, message);
}

int CQSTPluginEngine::RefreshProjectFully(const std::string& projectPath, bool& cancelled,
                                          std::string& message) {
    return RunRefreshEntry("Updating " + projectPath + "...", projectPath, true, RefreshMode::full,
                           cancelled, message);
}

int CQSTPluginEngine::GetSubProjects(const std::string& projectPath,
                                     std::vector<std::string>& names, bool& cancelled,
                                     std::string& message) {
    // Tested before the refresh opens its frame, so this failure shows no action line. The
    // cancelled flag keeps the caller's value on this path.
    if (!EnsureProjectCached(projectPath, message)) {
        return kStatusCreateProjectFailed;
    }
    const int status = RefreshProjectTree(projectPath, RefreshMode::twoLevels, message);
    // Set for each outcome of the refresh, so a value left over from an earlier call is cleared.
    cancelled = status == kStatusCanceledByUser;
    if (status == kStatusSuccess) {
        CProjectInfoArray subProjects;
        m_cache.GetSubProjects(projectPath, subProjects);
        // Names are appended and the list is not cleared first: a caller that reuses a filled
        // vector gets the old names as well.
        for (const CProjectInfo& sub : subProjects) {
            names.push_back(sub.name);
        }
    }
    return status;
}

int CQSTPluginEngine::GetFileList(const std::string& projectPath, std::vector<std::string>& names,
                                  bool& cancelled, std::string& message) {
    if (!EnsureProjectCached(projectPath, message)) {
        return kStatusCreateProjectFailed;
    }
    const int status = RefreshFileList(projectPath, cancelled, message);
    // The names are read from the cache, which the refresh has just filled. After a failure or a
    // cancel nothing is read, so no outdated names are handed out.
    if (status == kStatusSuccess) {
        CFileItemInfoArray items;
        m_cache.GetProjectItems(projectPath, items);
        for (const CFileItemInfo& item : items) {
            names.push_back(item.name);
        }
    }
    return status;
}

int CQSTPluginEngine::GetSubProjectPaths(const std::string& projectPath, bool recursive,
                                         std::vector<std::string>& paths, bool& cancelled,
                                         std::string& message) {
    if (!EnsureProjectCached(projectPath, message)) {
        return kStatusCreateProjectFailed;
    }
    // The depth of the refresh follows recursive, as does the collecting below. Collecting all
    // levels after a refresh of two would hand out deeper paths that were not brought up to date.
    const int status = RefreshProjectTree(
        projectPath, recursive ? RefreshMode::allSubProjects : RefreshMode::twoLevels, message);
    cancelled = status == kStatusCanceledByUser;
    if (status == kStatusSuccess) {
        CollectSubProjectPaths(projectPath, paths, recursive);
    }
    return status;
}

int CQSTPluginEngine::RefreshProjectTreeRecursive(const std::string& projectPath,
                                                  std::vector<std::string>& paths, bool& cancelled,
                                                  std::string& message) {
    return GetSubProjectPaths(projectPath, true, paths, cancelled, message);
}

int CQSTPluginEngine::GetFilePaths(const std::string& projectPath, std::vector<std::string>& paths,
                                   bool& cancelled, std::string& message) {
    // No separate caching check is needed, since RefreshFileList adds a project that is not cached
    // yet. An unknown project therefore ends with the status of the refresh, not with
    // kStatusCreateProjectFailed as in GetFileList.
    const int status = RefreshFileList(projectPath, cancelled, message);
    if (status == kStatusSuccess) {
        // Replaces the content of paths, whereas GetFileList appends to its list. After a failure
        // paths is left unchanged.
        paths = CachedFilePaths(projectPath, m_cache);
    }
    return status;
}

}  // namespace qst
