#include "explorer/shell/rules/LoginCommands.h"

#include <cstdio>
#include <utility>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

std::string PasswordExpiresQuestion(int days) {
    char question[128];
    std::snprintf(question, sizeof question, kPasswordExpiresQuestion, days);
    return question;
}

namespace {

// The explorer without a login (its views emptied), then the window showing none.
int LogOut(ILoginHost& host, ILoginCommandUi& ui) {
    host.SetLoggedOut();
    ui.ShowLoggedOut();
    return 0;
}

void ShowMessage(ILoginCommandUi& ui, const std::string& text, MessageBoxIcon icon) {
    static_cast<void>(ui.ShowMessageBox(text, icon, MessageBoxButtons::ok));
}

}  // namespace

int RunConnectToServer(ILoginHost& host, ILoginCommandUi& ui) {
    // A reconnect first writes what the cache of the login so far holds.
    if (host.Explorer().IsConnected()) {
        host.SyncCacheFile();
    }
    LoginTarget target;
    if (!ui.RunConnectDialog(target)) {
        return host.Explorer().IsConnected() ? 1 : LogOut(host, ui);
    }
    target.importKeyPath = CommandMenuPath(cmd::kImportUserKey, ui.UsesRibbon());
    DatabaseAliasesOutput databases;
    if (host.Explorer().Call(DatabaseAliasesCall{}, databases) != kStatusSuccess) {
        // The connect has logged the explorer out and emptied its views; the output window
        // keeps the engine's line saying why the list failed.
        ui.ShowLoggedOut();
        return 0;
    }
    target.databaseAliases = std::move(databases.aliases);
    const std::string address = target.host + ":" + std::to_string(target.port);
    const std::string encryptionName = target.encryptionStatus;
    const std::string serverHost = target.host;
    const int port = target.port;
    CLoginRules::Result login;
    if (!ui.RunLoginDialog(std::move(target), login)) {
        // The connection is a new one now: the login before it, its database and cache, no
        // longer stand. The explorer is logged out until the user logs in again.
        return LogOut(host, ui);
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
        ShowMessage(ui, login.message, MessageBoxIcon::warning);
        if (!ui.RunChangePasswordDialog()) {
            // Logged out: the title and status bar must not go on naming the login before.
            return LogOut(host, ui);
        }
    } else if (login.daysLeft >= 0 && login.daysLeft <= 7) {
        if (ui.ShowMessageBox(PasswordExpiresQuestion(login.daysLeft), MessageBoxIcon::question,
                              MessageBoxButtons::yesNo) == MessageBoxResult::yes) {
            ui.RunChangePasswordDialog();
        }
    }
    ui.SetUpLogin(address, encryptionName);
    return 1;
}

void LoadTreeAfterLogin(IExplorerForFrame& host, IFrameForFlows& views) {
    CProjectTreeCache& cache = host.Cache();
    CProjectInfoArray below;
    const bool freshCache = cache.IsProjectTreeLoaded(kRootProjectPath) == 0 &&
                            (cache.GetSubProjects(kRootProjectPath, below), below.empty());
    if (freshCache) {
        cache.SetCurrentProject(kRootProjectPath);
        RefreshCurrentProject(host, views);
        return;
    }
    // A failure has shown its line; the tree shows the cache as it is.
    static_cast<void>(host.Call(MarkWebProjectsCall{}));
}

int RunChangePassword(ILoginCommandUi& ui) {
    return ui.RunChangePasswordDialog() ? 1 : 0;
}

int ImportUserKeyFile(const std::string& path, std::string& message) {
    return CUserKeyStore(0, CClientSettings::Loaded().GetKeyDatabaseKey())
        .ReadKeyFile(path, message);
}

int RunImportUserKey(ILoginCommandUi& ui) {
    const std::string path = ui.ChooseFileToOpen(kUserKeyFileFilter);
    if (path.empty()) {
        return 0;
    }
    std::string message;
    if (ImportUserKeyFile(path, message) == 0) {
        ShowMessage(ui, message, MessageBoxIcon::warning);
        return 0;
    }
    ShowMessage(ui, kTextUserKeyImported, MessageBoxIcon::information);
    return 1;
}

}  // namespace qst
