#pragma once

// The main window's login commands: Connect to Server (its dialog, the server's database
// list, the Login dialog, a password that must change now or expires within a week, and
// the frame set up for the new login), Change Password, and Import Blowfish User Key. They
// run over the explorer's login side (ILoginHost, the controller) and the main window's
// (ILoginCommandUi, the frame).

#include <string>

#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/ExplorerForFrame.h"

namespace qst {

// The dialogs and boxes of the login commands, and the frame's login display (the main
// window implements it).
class ILoginCommandUi : public IMessageBoxPrompt {
public:
    // Connect to Server: true once connected, with the server reached in target (encryption
    // status, host, port, handshake value). A connect logs the explorer out first
    // (ILoginHost::SetLoggedOut): the new connection replaces the login before it.
    virtual bool RunConnectDialog(LoginTarget& target) = 0;
    // Login to one of target's databases: true once logged in, with the login in login.
    virtual bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) = 0;
    // Change Password: true when the password was changed.
    virtual bool RunChangePasswordDialog() = 0;
    // A file chosen with the file-open dialog (wx filter text); empty when cancelled.
    virtual std::string ChooseFileToOpen(const std::string& filter) = 0;
    // A new login at address ("host:port"): the title, the status panes, the engine's
    // switches, the views filled from the cache.
    virtual void SetUpLogin(const std::string& address, const std::string& encryptionName) = 0;
    // No login: the plain title and empty status panes (the explorer emptied the views).
    virtual void ShowLoggedOut() = 0;
    // Whether the window shows the ribbon rather than menus: the messages name the commands
    // where the user finds them.
    virtual bool UsesRibbon() const = 0;
};

// The command flows below show every failure themselves; their results say what the user
// ended with, for a caller that goes on from there.
// 1 when logged in afterwards (also when a reconnect's dialog is closed while the login
// before it stands).
int RunConnectToServer(ILoginHost& host, ILoginCommandUi& ui);
// After a login, once the engine's switches are set: the cache's tree as the views will show
// it. A cache that holds nothing below the root yet is read from the server whole; a known
// tree only has its web projects marked again.
void LoadTreeAfterLogin(IExplorerForFrame& host, IFrameForFlows& views);
// Change Password: 1 when the password was changed.
int RunChangePassword(ILoginCommandUi& ui);
// Import Blowfish User Key: a key file chosen into the user-key store the Blowfish login
// reads. 1 when a key was imported.
int RunImportUserKey(ILoginCommandUi& ui);
// The import itself, with the store's key database key from the settings: 1 with
// "Completed", or 0 with the store's reason.
[[nodiscard]] int ImportUserKeyFile(const std::string& path, std::string& message);

inline constexpr char kTextUserKeyImported[] = "The Blowfish user key is imported successfully!";
inline constexpr char kUserKeyFileFilter[] = "Blowfish User Key(*.sek)|*.sek|All Files(*.*)|*";

// The question a password that expires within days (0 to 7) asks.
inline constexpr char kPasswordExpiresQuestion[] =
    "Your password will be expired in %d days.Do you want to change it now?";
std::string PasswordExpiresQuestion(int days);

}  // namespace qst
