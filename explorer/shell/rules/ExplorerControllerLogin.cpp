// The controller's part of the login: the cache file kept and the tree read after a login.

#include "client/foundation/ExplorerTreeRoutines.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

void CExplorerController::SyncCacheFile() {
    if (Cache().GetLocalCache() != nullptr) {
        std::string message;
        m_engine->LockAndReloadCache(message);
        // A failed write shows its failure line.
        static_cast<void>(m_engine->SaveAndCloseCacheFile(message));
    }
}

void CExplorerController::LoadTreeAfterLogin() {
    CProjectTreeCache& cache = Cache();
    CProjectInfoArray below;
    const bool freshCache = cache.IsProjectTreeLoaded(kRootProjectPath) == 0 &&
                            (cache.GetSubProjects(kRootProjectPath, below), below.empty());
    if (freshCache) {
        cache.SetCurrentProject(kRootProjectPath);
        RefreshCurrentProject();
    } else {
        std::string message;
        RunOperation([&] { return m_engine->GetWebProjects(message); });
    }
}

}  // namespace qst
