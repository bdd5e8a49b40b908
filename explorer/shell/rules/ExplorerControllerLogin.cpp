// The controller's part of the login: the login dialogs' and login commands' host (the
// engine's login requests, the login's connection texts and the connected state) and the
// cache file kept.

#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

int CExplorerController::ConnectToServer(const ServerAddress& address, int& encryptionMode,
                                         ServerValue& serverValue, bool& cancelled,
                                         std::string& message) {
    return m_engine->ConnectToServer(address, encryptionMode, serverValue, cancelled, message);
}

int CExplorerController::LoginDatabase(const std::string& user, const std::string& password,
                                       const std::string& database, const UserKey& key,
                                       bool& mustChange, int& daysLeft, bool& cancelled,
                                       std::string& message) {
    return m_engine->LoginDatabase(user, password, database, key, mustChange, daysLeft, cancelled,
                                   message);
}

int CExplorerController::ChangePassword(const std::string& newPassword, bool& cancelled,
                                        std::string& message) {
    return m_engine->ChangePassword(newPassword, cancelled, message);
}

int CExplorerController::DatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                         std::string& message) {
    SetOperationRunning(true);
    const int status = m_engine->GetDatabaseAlias(aliases, cancelled, message);
    SetOperationRunning(false);
    return status;
}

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
        static_cast<void>(m_engine->SaveAndCloseCacheFile(message));
    }
}

}  // namespace qst
