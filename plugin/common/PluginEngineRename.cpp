// Renaming projects and files and moving projects in the plug-in engine: one request each
// (6 and 19), then the project-tree cache brought in line (the renamed project re-keyed with
// its whole sub-tree, the renamed file's record moved to its new name, the moved project
// dropped from its old place and its new parent reloaded).
//
// Names are single path steps: a new name that is not one (empty, ".", "..", separators,
// control characters) is refused before any request, since it would name another item
// than the one asked for, in the cache and in the working folders mapped from it.

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::RenameProject(const std::string& parentProject, const std::string& oldName,
                                    const std::string& newName, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string action = "Renaming " + oldName + " to " + newName + "...";
    if (!IsValidCachedName(oldName) || !IsValidCachedName(newName)) {
        message = "Invalid project name: " + (IsValidCachedName(oldName) ? newName : oldName);
        ReportStatus(action, message, kLineFailure);
        return kStatusInvalidProjectName;
    }
    const std::string path = ProjectNamesEqual(parentProject, kRootProjectPath)
                                 ? std::string(kRootProjectPath) + oldName
                                 : JoinProjectPath(parentProject, oldName);
    bool cancelled = false;
    // A cancel seen after the server renamed the project still lets the cache follow.
    int status = Rename(path, newName, cancelled, message);
    if (status != kStatusSuccess && cancelled) {
        status = CEngineCore::Canceled(message);
    }
    ReportStatus(action, message, LineKind(status));
    if (status != kStatusSuccess) {
        return status;
    }
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    if (EnsureProjectInCache(path, m_cache) != 0) {
        CProjectInfo record = m_cache.GetProjectInfo(path);
        record.name = newName;
        m_cache.RenameProject(path, record);
    }
    SaveAndCloseCache(cacheMessage);
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus(action, message, kLineFailure);
    }
    return status;
}

int CQSTPluginEngine::RenameFile(const std::string& projectPath, const std::string& oldName,
                                 const std::string& newName, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string path = projectPath == kRootProjectPath
                                 ? projectPath + oldName
                                 : JoinProjectPath(projectPath, oldName);
    const std::string action = "Renaming " + path + " to " + newName + "...";
    if (!IsValidCachedName(oldName) || !IsValidCachedName(newName)) {
        message = "Invalid file name: " + (IsValidCachedName(oldName) ? newName : oldName);
        ReportStatus(action, message, kLineFailure);
        return kStatusInvalidProjectName;
    }
    bool cancelled = false;
    int status = Rename(path, newName, cancelled, message);
    if (status != kStatusSuccess && cancelled) {
        status = CEngineCore::Canceled(message);
    }
    if (status != kStatusSuccess) {
        ReportStatus(action, message, kLineFailure);
        return status;
    }
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    EnsureItemInCache(path, m_cache);
    if (m_cache.HasItemByPath(path) != 0) {
        std::string project;
        std::string name;
        SplitProjectPath(path, project, name);
        CFileItemInfo record = m_cache.GetItemByPath(path);
        record.name = newName;
        // The server had no live item of the new name, so a cached one is stale.
        if (!ProjectNamesEqual(oldName, newName) && m_cache.HasItem(project, newName) != 0) {
            m_cache.RemoveItem(project, newName);
        }
        m_cache.UpdateItem(project, oldName, record);
    }
    SaveAndCloseCache(cacheMessage);
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus(action, message, kLineFailure);
        return status;
    }
    ReportStatus(action, message, kLineInformation);
    return kStatusSuccess;
}

int CQSTPluginEngine::MoveProject(const std::string& projectPath, const std::string& newParent,
                                  bool& cancelled, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string action = "Moving " + projectPath + "...";
    if (projectPath == kRootProjectPath) {
        ReportStatus(action, "You can not move the root project", kLineFailure);
        return kStatusMoveRootProject;
    }
    int status = Move(projectPath, newParent, cancelled, message);
    if (status != kStatusSuccess) {
        status = EndRequest(status, cancelled, message);
        ReportStatus(action, message, kLineFailure);
        return status;
    }
    ReportStatus(action, message, kLineInformation);
    const bool moveCancelled = cancelled;
    // The moved project is cached under its new parent by the reload; its status is the
    // reload's own business and does not undo the move.
    RefreshProjectTree(newParent, message, true, false);
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    if (m_cache.HasProject(projectPath) != 0) {
        m_cache.RemoveProject(projectPath);
    }
    SaveAndCloseCache(cacheMessage);
    if (moveCancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus(action, message, kLineFailure);
    }
    return status;
}

}  // namespace qst
