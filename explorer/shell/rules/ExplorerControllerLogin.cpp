// The controller's part of the login: the login dialogs' and login commands' host (the
// login's connection texts and the connected state) and the cache file kept. The login's
// requests are call records, run as every call is (Run).

#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

void CExplorerController::SetLoggedIn(const ConnectionTexts& texts) {
    m_connection = texts;
    SetConnected(true);
}

void CExplorerController::SetLoggedOut() {
    m_window.ClearViews();
    SetConnected(false);
}

void CExplorerController::SyncCacheFile() {
    if (Cache().GetLocalCache() != nullptr) {
        std::string message;
        m_engine->LockAndReloadCache(message);
        // A failed write shows its failure line.
        static_cast<void>(m_engine->SaveAndCloseCache(message));
    }
}

}  // namespace qst
