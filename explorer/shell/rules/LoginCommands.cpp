#include "explorer/shell/rules/LoginCommands.h"

#include <cstdio>
#include <utility>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

std::string PasswordExpiresQuestion(int days) {
    char question[128];
    std::snprintf(question, sizeof question, kPasswordExpiresQuestion, days);
    return question;
}

int RunConnectToServer(ILoginCommandHost& host, ILoginCommandWindows& windows) {
    // A reconnect first writes what the cache of the login so far holds.
    if (host.IsConnected()) {
        host.SyncCacheFile();
    }
    LoginTarget target;
    if (!windows.RunConnectDialog(target)) {
        if (!host.IsConnected()) {
            windows.ShowLoggedOut();
            return 0;
        }
        return 1;
    }
    target.importKeyPath = CommandMenuPath(cmd::kImportUserKey, windows.UsesRibbon());
    bool cancelled = false;
    std::string message;
    if (host.DatabaseAliases(target.databaseAliases, cancelled, message) != kStatusSuccess) {
        windows.ShowLoggedOut();
        return 0;
    }
    const std::string address = target.host + ":" + std::to_string(target.port);
    const std::string encryptionName = target.encryptionStatus;
    const std::string serverHost = target.host;
    const int port = target.port;
    CLoginRules::Result login;
    if (!windows.RunLoginDialog(std::move(target), login)) {
        // The connection is a new one now: the login before it, its database and cache, no
        // longer stand. The explorer is logged out until the user logs in again.
        windows.ShowLoggedOut();
        return 0;
    }
    ConnectionTexts texts;
    texts.userName = login.user;
    texts.password = std::move(login.password);
    texts.serverHost = serverHost;
    texts.serverPort = std::to_string(port);
    texts.database = login.database;
    host.SetLoggedIn(texts);
    WipeSecret(texts.password);
    WipeSecret(login.password);
    if (login.mustChange) {
        windows.ShowMessage(login.message, MessageBoxIcon::warning);
        if (!windows.RunChangePasswordDialog()) {
            // Logged out: the title and status bar must not go on naming the login before.
            windows.ShowLoggedOut();
            return 0;
        }
    } else if (login.daysLeft >= 0 && login.daysLeft <= 7) {
        if (windows.AskYesNo(PasswordExpiresQuestion(login.daysLeft))) {
            windows.RunChangePasswordDialog();
        }
    }
    windows.SetUpLogin(address, encryptionName);
    return 1;
}

int RunChangePassword(ILoginCommandWindows& windows) {
    return windows.RunChangePasswordDialog() ? 1 : 0;
}

int ImportUserKeyFile(const std::string& path, std::string& message) {
    return CUserKeyStore(0, CClientSettings::Loaded().GetKeyDatabaseKey())
        .ReadKeyFile(path, message);
}

int RunImportUserKey(ILoginCommandWindows& windows) {
    const std::string path = windows.ChooseFileToOpen(kUserKeyFileFilter);
    if (path.empty()) {
        return 0;
    }
    std::string message;
    if (ImportUserKeyFile(path, message) == 0) {
        windows.ShowMessage(message, MessageBoxIcon::warning);
        return 0;
    }
    windows.ShowMessage(kTextUserKeyImported, MessageBoxIcon::information);
    return 1;
}

// ---- The explorer's side -----------------------------------------------------------------

int CControllerLoginHost::ConnectToServer(const ServerAddress& address, int& encryptionMode,
                                          ServerValue& serverValue, bool& cancelled,
                                          std::string& message) {
    return m_controller.Session().ConnectToServer(address, encryptionMode, serverValue, cancelled,
                                                  message);
}

int CControllerLoginHost::LoginDatabase(const std::string& user, const std::string& password,
                                        const std::string& database, const UserKey& key,
                                        bool& mustChange, int& daysLeft, bool& cancelled,
                                        std::string& message) {
    return m_controller.Session().LoginDatabase(user, password, database, key, mustChange,
                                                daysLeft, cancelled, message);
}

int CControllerLoginHost::ChangePassword(const std::string& newPassword, bool& cancelled,
                                         std::string& message) {
    return m_controller.Session().ChangePassword(newPassword, cancelled, message);
}

void CControllerLoginHost::CancelRequest() {
    m_controller.Session().RequestCancel();
}

void CControllerLoginHost::ClearViewsBeforeConnect() {
    m_frame.ClearViews();
    m_controller.SetConnected(false);
}

std::string CControllerLoginHost::CurrentPassword() const {
    return m_controller.Connection().password;
}

void CControllerLoginHost::SetCurrentPassword(const std::string& password) {
    ConnectionTexts texts = m_controller.Connection();
    WipeSecret(texts.password);
    texts.password = password;
    m_controller.SetConnection(texts);
    WipeSecret(texts.password);
}

int CControllerLoginHost::DatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                          std::string& message) {
    m_controller.SetOperationRunning(true);
    const int status = m_controller.Session().GetDatabaseAlias(aliases, cancelled, message);
    m_controller.SetOperationRunning(false);
    return status;
}

void CControllerLoginHost::SetLoggedIn(const ConnectionTexts& texts) {
    m_controller.SetConnection(texts);
    m_controller.SetConnected(true);
}

}  // namespace qst
