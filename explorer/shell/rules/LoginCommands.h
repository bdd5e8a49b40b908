#pragma once

// The main window's login commands: Connect to Server (its dialog, the server's database
// list, the Login dialog, a password that must change now or expires within a week, and
// the frame set up for the new login), Change Password, and Import Blowfish User Key. Also
// the explorer's side of the login dialogs over the controller (CControllerLoginHost).

#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

// What the login commands need of the main window (the frame implements it).
class ILoginFrame {
public:
    virtual ~ILoginFrame() = default;
    // No login: the tree, the file list and its location line emptied.
    virtual void ClearViews() = 0;
    // A new login at address ("host:port"): the title, the status panes, the engine's
    // switches, the views filled from the cache.
    virtual void SetUpLogin(const std::string& address, const std::string& encryptionName) = 0;
    // No login: the plain title, empty panes and views.
    virtual void ShowLoggedOut() = 0;
    // A file chosen with the file-open dialog (wx filter text); empty when cancelled.
    virtual std::string ChooseFileToOpen(const std::string& filter) = 0;
    // Whether the window shows the ribbon rather than menus.
    virtual bool UsesRibbon() const = 0;
};

// The dialogs and boxes of the login commands, and the frame's login display (the window
// half implements it).
class ILoginCommandWindows {
public:
    virtual ~ILoginCommandWindows() = default;
    // Connect to Server: true once connected, with the server reached in target (encryption
    // status, host, port, handshake value).
    virtual bool RunConnectDialog(LoginTarget& target) = 0;
    // Login to one of target's databases: true once logged in, with the login in login.
    virtual bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) = 0;
    // Change Password: true when the password was changed.
    virtual bool RunChangePasswordDialog() = 0;
    virtual void ShowMessage(const std::string& text, MessageBoxIcon icon) = 0;
    virtual bool AskYesNo(const std::string& question) = 0;
    virtual std::string ChooseFileToOpen(const std::string& filter) = 0;
    virtual void SetUpLogin(const std::string& address, const std::string& encryptionName) = 0;
    virtual void ShowLoggedOut() = 0;
    // Whether the window shows the ribbon rather than menus: the messages name the commands
    // where the user finds them.
    virtual bool UsesRibbon() const = 0;
};

// What the login commands need of the explorer's state.
class ILoginCommandHost {
public:
    virtual ~ILoginCommandHost() = default;
    virtual bool IsConnected() const = 0;
    // Writes what the cache of the login so far holds.
    virtual void SyncCacheFile() = 0;
    // The server's database aliases, read with the operation-running state shown.
    virtual int DatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                std::string& message) = 0;
    // The login made: its connection texts kept, the explorer connected.
    virtual void SetLoggedIn(const ConnectionTexts& texts) = 0;
};

// The command flows below show every failure themselves; their results say what the user
// ended with, for a caller that goes on from there.
// 1 when logged in afterwards (also when a reconnect's dialog is closed while the login
// before it stands).
int RunConnectToServer(ILoginCommandHost& host, ILoginCommandWindows& windows);
// Change Password: 1 when the password was changed.
int RunChangePassword(ILoginCommandWindows& windows);
// Import Blowfish User Key: a key file chosen into the user-key store the Blowfish login
// reads. 1 when a key was imported.
int RunImportUserKey(ILoginCommandWindows& windows);
// The import itself, with the store's key database key from the settings: 1 with
// "Completed", or 0 with the store's reason.
[[nodiscard]] int ImportUserKeyFile(const std::string& path, std::string& message);

inline constexpr char kTextUserKeyImported[] = "The Blowfish user key is imported successfully!";
inline constexpr char kUserKeyFileFilter[] = "Blowfish User Key(*.sek)|*.sek|All Files(*.*)|*";

// The question a password that expires within days (0 to 7) asks.
inline constexpr char kPasswordExpiresQuestion[] =
    "Your password will be expired in %d days.Do you want to change it now?";
std::string PasswordExpiresQuestion(int days);

// The explorer's side of the login dialogs and commands: the engine's requests and the
// login state through the controller, the views through the frame.
class CControllerLoginHost final : public ILoginDialogsHost, public ILoginCommandHost {
public:
    CControllerLoginHost(CExplorerController& controller, ILoginFrame& frame)
        : m_controller(controller), m_frame(frame) {}

    // ILoginDialogsHost.
    [[nodiscard]] int ConnectToServer(const ServerAddress& address, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message) override;
    [[nodiscard]] int LoginDatabase(const std::string& user, const std::string& password,
                                    const std::string& database, const UserKey& key,
                                    bool& mustChange, int& daysLeft, bool& cancelled,
                                    std::string& message) override;
    [[nodiscard]] int ChangePassword(const std::string& newPassword, bool& cancelled,
                                     std::string& message) override;
    void CancelRequest() override;
    void ClearViewsBeforeConnect() override;
    void SetMainServer(bool) override {}
    std::string CurrentPassword() const override;
    void SetCurrentPassword(const std::string& password) override;

    // ILoginCommandHost.
    bool IsConnected() const override { return m_controller.IsConnected(); }
    void SyncCacheFile() override { m_controller.SyncCacheFile(); }
    [[nodiscard]] int DatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                      std::string& message) override;
    void SetLoggedIn(const ConnectionTexts& texts) override;

private:
    CExplorerController& m_controller;
    ILoginFrame& m_frame;
};

}  // namespace qst
