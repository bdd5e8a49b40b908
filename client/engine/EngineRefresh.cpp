// The engine's project-tree refresh entries. The refresh itself, the merge and the selection
// walk are the shared core's; these entries add the entry frame, their lines, the caching of
// a project not yet known and the web projects read after a refresh, as the policy says, and
// the way each one hands its names or paths out.

#include <utility>

#include "client/engine/Engine.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"

namespace qst {

// Wraps the core's refresh calls in entries that open an entry frame, run the refresh and hand
// back its status and message. RunRefreshEntry carries the file list, tree, project and full
// refreshes; the scope, checked-out and compare entries call other core functions and open their
// own frame. In RunRefreshEntry the frame comes first and lives to the return, so the idle timer
// stays stopped through the caching, the refresh and the web-project read. The name and path
// getters at the end go through a refresh entry and read m_cache only when it returned status 0.
int CQSTEngine::RunRefreshEntry(const std::string& actionLine, const std::string& projectPath,
                                RefreshMode mode, bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core(), actionLine);
    if (Core().Policy().entries.refreshCachesProject) {
        // A project that cannot be cached ends in the refresh's "Project not found".
        EnsureProjectInCache(projectPath, m_cache);
    }
    const int status = Core().RefreshProjectCache(projectPath, mode, cancelled, message);
    // Status 0 alone does not start the second read: a raised cancel must stop it too.
    // RefreshFileList is left out by its mode.
    if (Core().Policy().entries.refreshReadsWebProjects && mode != RefreshMode::fileList &&
        status == kStatusSuccess && !cancelled) {
        // Its failure has a line of its own; the refresh itself succeeded.
        std::string webMessage;
        // A separate string, because message still holds the refresh's own text, which Finish
        // shows next.
        static_cast<void>(ReadWebProjects(webMessage));
    }
    return frame.Finish(status, message);
}

int CQSTEngine::RefreshFileList(const std::string& projectPath, bool& cancelled,
                                std::string& message) {
    return RunRefreshEntry("Updating file list of " + projectPath + "...", projectPath,
                           RefreshMode::fileList, cancelled, message);
}

// Where the policy caches projects, one that cannot be cached ends here with
// kStatusCreateProjectFailed, before the refresh is tried; the other callers of RunRefreshEntry go
// on to the refresh in that case.
int CQSTEngine::RefreshProjectTree(const std::string& projectPath, RefreshMode mode,
                                   bool& cancelled, std::string& message) {
    if (Core().Policy().entries.refreshCachesProject &&
        EnsureProjectInCache(projectPath, m_cache) == 0) {
        // Opened only on this failing branch. On the normal path RunRefreshEntry opens the frame,
        // and a second one would send the notice and show the action line twice.
        const CEntryFrame frame(*this, Core(), "Updating project tree of " + projectPath + "...");
        message = "Failed to create " + projectPath;
        return frame.Finish(kStatusCreateProjectFailed, message);
    }
    return RunRefreshEntry("Updating project tree of " + projectPath + "...", projectPath, mode,
                           cancelled, message);
}

// Caches the project whatever refreshCachesProject says, and reads no web projects afterwards.
int CQSTEngine::RefreshProjectScope(const std::string& projectPath, const CRefreshScope& scope,
                                    std::string& message) {
    const CEntryFrame frame(*this, Core(), "Updating project tree of " + projectPath + "...");
    if (EnsureProjectInCache(projectPath, m_cache) == 0) {
        message = "Failed to create " + projectPath;
        return frame.Finish(kStatusCreateProjectFailed, message);
    }
    // Stays local: the caller has no cancel flag here and learns of the outcome through the status
    // and message alone.
    bool cancelled = false;
    // Finish takes message by reference, so it reads the text RefreshScope has just put there,
    // whichever argument is evaluated first.
    return frame.Finish(Core().RefreshScope(projectPath, scope, cancelled, message), message);
}

int CQSTEngine::RefreshProject(const std::string& projectPath, bool& cancelled,
                               std::string& message) {
    return RunRefreshEntry("Updating " + projectPath + "...", projectPath,
                           RefreshMode::projectAndFiles, cancelled, message);
}

int CQSTEngine::RefreshProjectFully(const std::string& projectPath, bool& cancelled,
                                    std::string& message) {
    // The action line is a policy text with fields to fill in, so its wording can differ between
    // engines; only the path is set here.
    CLineFields fields;
    fields.path = projectPath;
    return RunRefreshEntry(CEngineCore::ExpandLine(Core().Policy().texts.refreshFullAction, fields),
                           projectPath, RefreshMode::full, cancelled, message);
}

// Runs outside RunRefreshEntry, so it neither caches an unknown project first nor reads the web
// projects.
int CQSTEngine::GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
                                   bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core(),
                            "Getting checked out items info of " + projectPath + "...");
    const int status =
        Core().RefreshCheckedOutItems(projectPath, includeSubProjects, cancelled, message);
    if (status == kStatusCacheWriteFailed) {
        // The write's failure line has been shown.
        return status;
    }
    return frame.Finish(status, message);
}

// The depth is fixed at RefreshMode::full. A failure gets its result line from Finish here and
// returns before the web projects are read.
int CQSTEngine::RefreshForCompare(const std::string& projectPath, EndOfLine endOfLine,
                                  bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core(), "Getting sub items info of " + projectPath + "...");
    const int status =
        Core().RefreshForCompare(projectPath, RefreshMode::full, endOfLine, cancelled, message);
    if (status != kStatusSuccess) {
        return frame.Finish(status, message);
    }
    // The refresh has shown its result line already.
    if (Core().Policy().entries.refreshReadsWebProjects && !cancelled) {
        // Its failure has a line of its own, beside the refresh's result.
        std::string webMessage;
        static_cast<void>(ReadWebProjects(webMessage));
    }
    return status;
}

// ---- Names and paths after a refresh --------------------------------------------------------

int CQSTEngine::GetSubProjects(const std::string& projectPath, std::vector<std::string>& names,
                               bool& cancelled, std::string& message) {
    const int status = RefreshProjectTree(projectPath, RefreshMode::twoLevels, cancelled, message);
    if (status == kStatusSuccess) {
        CProjectInfoArray subProjects;
        m_cache.GetSubProjects(projectPath, subProjects);
        // Names are appended, so whatever the caller's vector held before stays in front.
        for (const CProjectInfo& sub : subProjects) {
            names.push_back(sub.name);
        }
    }
    return status;
}

// Appends the item names without their paths; on a failed refresh the vector is left as it was.
int CQSTEngine::GetFileList(const std::string& projectPath, std::vector<std::string>& names,
                            bool& cancelled, std::string& message) {
    const int status = RefreshFileList(projectPath, cancelled, message);
    if (status == kStatusSuccess) {
        CFileItemInfoArray items;
        m_cache.GetProjectItems(projectPath, items);
        for (const CFileItemInfo& item : items) {
            names.push_back(item.name);
        }
    }
    return status;
}

int CQSTEngine::GetSubProjectPaths(const std::string& projectPath, bool recursive,
                                   std::vector<std::string>& paths, bool& cancelled,
                                   std::string& message) {
    // The refresh depth follows recursive, so that the tree is refreshed as deep as the walk below
    // collects from it.
    const int status = RefreshProjectTree(
        projectPath, recursive ? RefreshMode::allSubProjects : RefreshMode::twoLevels, cancelled,
        message);
    if (status == kStatusSuccess) {
        CollectSubProjectPaths(projectPath, paths, recursive);
    }
    return status;
}

int CQSTEngine::GetFilePaths(const std::string& projectPath, std::vector<std::string>& paths,
                             bool& cancelled, std::string& message) {
    const int status = RefreshFileList(projectPath, cancelled, message);
    if (status == kStatusSuccess) {
        // Assigned, not appended: earlier contents are replaced on success and kept on failure,
        // unlike GetFileList, which adds to its vector.
        paths = CachedFilePaths(projectPath, m_cache);
    }
    return status;
}

}  // namespace qst
