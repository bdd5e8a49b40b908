// The explorer engine's project-tree refresh entries and the reload of a project's
// sub-items. The refresh, the merge and the selection walk are the shared core's; these
// entries add the entry frame, their lines and the web projects read after a refresh.

#include "client/engine/EntryFrame.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

// ---- Entries ----------------------------------------------------------------------------

int CQSTOperationEngine::RunRefreshEntry(const std::string& text, const std::string& projectPath,
                                         RefreshMode mode, bool readWebProjects, bool& cancelled,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core(), text + projectPath + "...");
    const int status = Core().RefreshProjectCache(projectPath, mode, cancelled, message);
    if (readWebProjects && status == kStatusSuccess && !cancelled) {
        // Its failure has a line of its own; the refresh itself succeeded.
        std::string webMessage;
        static_cast<void>(ReadWebProjects(webMessage));
    }
    return frame.Finish(status, message);
}

int CQSTOperationEngine::RefreshFileList(const std::string& projectPath, bool& cancelled,
                                         std::string& message) {
    return RunRefreshEntry("Updating file list of ", projectPath, RefreshMode::fileList, false,
                           cancelled, message);
}

int CQSTOperationEngine::RefreshProjectTree(const std::string& projectPath, bool& cancelled,
                                            std::string& message, RefreshMode depth) {
    return RunRefreshEntry("Updating project tree of ", projectPath, depth, true, cancelled,
                           message);
}

int CQSTOperationEngine::RefreshProject(const std::string& projectPath, bool& cancelled,
                                        std::string& message) {
    return RunRefreshEntry("Updating ", projectPath, RefreshMode::projectAndFiles, true, cancelled,
                           message);
}

int CQSTOperationEngine::GetSubItemsInfo(const std::string& projectPath, bool& cancelled,
                                         std::string& message) {
    return RunRefreshEntry("Getting sub items info of ", projectPath, RefreshMode::full, true,
                           cancelled, message);
}

int CQSTOperationEngine::GetCheckedOutItems(const std::string& projectPath, bool includeSubProjects,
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

int CQSTOperationEngine::GetSubItemsInfoForCompare(const std::string& projectPath,
                                                   EndOfLine endOfLine, bool& cancelled,
                                                   std::string& message) {
    const CEntryFrame frame(*this, Core(), "Getting sub items info of " + projectPath + "...");
    const int status =
        Core().RefreshForCompare(projectPath, RefreshMode::full, endOfLine, cancelled, message);
    if (status != kStatusSuccess) {
        return frame.Finish(status, message);
    }
    // The refresh has shown its result line already.
    if (!cancelled) {
        // Its failure has a line of its own, beside the refresh's result.
        std::string webMessage;
        static_cast<void>(ReadWebProjects(webMessage));
    }
    return status;
}

// ---- Refreshes and merges under the entries ---------------------------------------------

// ---- Selection resolution ---------------------------------------------------------------

int CQSTOperationEngine::RefreshSubItems(const std::string& projectPath, bool recursive,
                                         CProjectTreeCache& target, bool& cancelled,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    EnsureProjectInCache(projectPath, target);
    return Core().LoadSubItemsInfo(projectPath, recursive, true, target, cancelled, message);
}

int CQSTOperationEngine::ResolveSelection(const CProjectSelection& selection, int operationType,
                                          bool createFolders, std::vector<std::string>& serverPaths,
                                          std::vector<std::string>& localPaths, bool& cancelled,
                                          std::string& message) {
    return Core().ResolveSelection(selection, operationType, createFolders, serverPaths, localPaths,
                                   cancelled, message);
}

}  // namespace qst
