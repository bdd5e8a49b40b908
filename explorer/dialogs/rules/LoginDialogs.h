#pragma once

// The rules of the three dialogs that bring the explorer to a database: Connect to Server
// (server and port history, the proxy fields per proxy type, the Option toggle, the port
// check and what a failed connect shows), Login (the remembered user, password and
// database, the user-key check of a Blowfish port, what a failed login shows) and Change
// Password (old password, verification, an empty password confirmed, the sixth refusal).
// The flows of the three dialogs run here too, over the explorer's side (ILoginHost: the
// login's state, which the main window's login commands share, and the common host, which
// runs the login's requests as call records) and the window's (ILoginDialogWindow: the locked
// run, the boxes); the windows in ../LoginDialogs.h keep their controls.
//
// Secrets: passwords go to the settings layer, which stores them enciphered; a copy held
// here is wiped when the rules object goes, and a remembered login password is offered
// only on the server it was remembered for.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "client/net/ClientSession.h"
#include "client/net/RequestRecords.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "platform/OleDateTime.h"

namespace qst {

// What a dialog shows after a request failed: nothing (cancelled), the message with a help
// link to a topic, or the message in a message box.
struct FailureReport {
    enum class Kind { none, helpLink, messageBox };
    Kind kind = Kind::none;
    std::string text;
    int topic = 0;
    MessageBoxIcon icon = MessageBoxIcon::error;
    bool operator==(const FailureReport&) const = default;
};

// The connection texts of the current login (the password only in memory).
struct ConnectionTexts {
    std::string userName;
    std::string password;
    std::string serverHost;
    std::string serverPort;
    std::string database;
};

// What the login dialogs and the main window's login commands need of the explorer beside
// the common host: the state of the login. The login's requests (ConnectServerCall,
// DatabaseAliasesCall, LoginDatabaseCall, ChangePasswordCall) are engine calls that the
// common host runs as it runs every call, on its worker while the window waiting for them
// stays live.
class ILoginHost {
public:
    virtual ~ILoginHost() = default;
    // The explorer's common host, which runs the login's requests (its CancelOperation stops
    // one under way).
    virtual IExplorerHost& Explorer() = 0;
    // The texts of the login that stands, or stood last: the frame shows its database and
    // user; its password is kept for reconnecting after an idle disconnect, and a changed
    // password replaces it.
    virtual ConnectionTexts& Connection() = 0;
    // Writes what the cache of the login so far holds.
    virtual void SyncCacheFile() = 0;
    // The login made: its connection texts kept, the explorer connected.
    virtual void SetLoggedIn(const ConnectionTexts& texts) = 0;
    // No login any more (a connect replaces the one before it): the project tree and the file
    // list emptied, then the explorer marked not connected.
    virtual void SetLoggedOut() = 0;
};

// What the flows need of the dialog's window: the request run locked (its Close button
// cancelling), the boxes with OK alone or OK and Cancel, and a failure as the rules decided.
class ILoginDialogWindow : public IWindowUi {
public:
    virtual void ShowFailure(const FailureReport& report) = 0;
};

// ---- Connect to Server ------------------------------------------------------------------

inline constexpr char kConnectCaption[] = "Connect to Server";
inline constexpr int kConnectHelpId = 160;
inline constexpr int kSocketFailureTopic = 523;
inline constexpr char kTextPortRange[] = "The port must be between 1 and 65535";
inline constexpr char kOptionCollapsedLabel[] = "Option >>";
inline constexpr char kOptionExpandedLabel[] = "Option <<";

// "Unencrypted", "Blowfish Encrypted", "SSL Encrypted" for modes 0, 1, 2; else empty.
std::string GetEncryptionModeName(int mode);
// The decimal value of the text's leading digits; 0 without any; past 65535 stays past it.
int PortOfText(const std::string& text);

class CConnectServerRules {
public:
    // Reads the proxy settings and the server history.
    void Load();

    // The history, oldest first, as the server and port boxes list it (index for index).
    const std::vector<std::string>& Servers() const { return m_servers; }
    const std::vector<std::string>& Ports() const { return m_ports; }
    // The entry selected when the dialog opens: the newest; -1 for none.
    int InitialSelection() const;

    // Connect's state and the port entry to select after the server box changed.
    struct ServerBox {
        bool connectEnabled = false;
        int portIndex = -1;
        bool operator==(const ServerBox&) const = default;
    };
    ServerBox OnServerSelected(int index) const;
    ServerBox OnServerEdited(const std::string& text) const;

    CProxyTypeFields& Proxy() { return m_proxy; }

    // The Option button: whether the proxy controls show, the button's label, and the
    // variant the Help button asks for (1 collapsed, 2 expanded).
    bool IsExpanded() const { return m_expanded; }
    void ToggleOption() { m_expanded = !m_expanded; }
    std::string OptionLabel() const;
    int HelpVariant() const { return m_expanded ? 2 : 1; }

    // Connect pressed with the two texts: nothing to do (empty after trimming), the port
    // refused (kTextPortRange; the proxy settings are saved all the same), or the address
    // to connect to, proxy included.
    enum class ConnectStep { nothing, portOutOfRange, connect };
    ConnectStep PrepareConnect(const std::string& server, const std::string& port,
                               ServerAddress& address);
    // The trimmed texts of the last PrepareConnect.
    const std::string& Server() const { return m_server; }
    const std::string& Port() const { return m_port; }
    // Why the last PrepareConnect could not save the proxy, for the user; empty when it
    // saved. The connect uses the proxy as typed either way.
    const std::string& SettingsFailure() const { return m_settingsFailure; }

    // A failed connect (status not 0): nothing when cancelled, the help link for a socket
    // failure, else the message. The message of the connection layer is shown as it came
    // (a server whose TLS CA changed since the first connection is refused there).
    static FailureReport OnConnectFailed(int status, bool cancelled, const std::string& message);
    // A connect that succeeded: the server moves to the end of the saved history. 1, or 0
    // with the reason it could not be saved.
    [[nodiscard]] int RememberServer(std::string& message) const;

    // Connect pressed: the port checked, the explorer logged out, the connect run locked (the
    // proxy password wiped after it), the failure shown or the server remembered. Nothing
    // (blank texts), retry (a refusal shown; the window shows its proxy fields again), or
    // connected (the window ends with OK).
    enum class ConnectEnd { nothing, retry, connected };
    ConnectEnd Connect(const std::string& server, const std::string& port, ILoginHost& host,
                       ILoginDialogWindow& window);
    // The server's encryption mode and handshake value after Connect.
    int EncryptionMode() const { return m_encryptionMode; }
    const ServerValue& ServerValueOf() const { return m_serverValue; }

private:
    std::vector<std::string> m_servers;
    std::vector<std::string> m_ports;
    CProxyTypeFields m_proxy;
    bool m_expanded = false;
    std::string m_server;
    std::string m_port;
    std::string m_settingsFailure;
    int m_encryptionMode = 0;
    ServerValue m_serverValue{};
};

// ---- Login --------------------------------------------------------------------------------

inline constexpr char kLoginCaption[] = "Login";
inline constexpr int kLoginHelpId = 161;
inline constexpr int kLoginFailureTopic = 60000;
inline constexpr int kUserNameMaxLength = 31;
inline constexpr int kPasswordMaxLength = 15;

// Why the login dialog refuses to log in through a Blowfish port: no key for this user on
// this server (or cache server), or an expired one. Each names where the import command is
// in the window's look (importKeyPath, "File|Import Blowfish User Key"). The console and the
// plug-ins say it in their own words; these are the explorer's.
std::string LoginKeyMissingText(bool cacheServer, const std::string& importKeyPath);
std::string LoginKeyExpiredText(const std::string& importKeyPath);
// Where the classic menus hold Import Blowfish User Key.
inline constexpr char kImportKeyClassicPath[] = "File|Import Blowfish User Key";

struct LoginTarget {
    // The Connect to Server dialog's GetEncryptionModeName of the server's mode.
    std::string encryptionStatus;
    std::string host;
    int port = 0;
    // The handshake's server value: zero for a cache server.
    ServerValue serverValue{};
    std::vector<std::string> databaseAliases;
    // Where the window's look holds Import Blowfish User Key, as the key messages name it.
    std::string importKeyPath = kImportKeyClassicPath;
};

class CLoginRules {
public:
    explicit CLoginRules(LoginTarget target) : m_target(std::move(target)) {}
    ~CLoginRules();
    CLoginRules(const CLoginRules&) = delete;
    CLoginRules& operator=(const CLoginRules&) = delete;

    // Reads the remembered login: user, remember flag, and the password when it was
    // remembered for this server; the databases sorted, the last one selected when it
    // matches an alias exactly, else the first.
    void Load();
    const std::string& InitialUser() const { return m_user; }
    const std::string& InitialPassword() const { return m_password; }
    bool InitialRemember() const { return m_remember; }
    const std::vector<std::string>& Databases() const { return m_databases; }
    int InitialDatabase() const { return m_databaseIndex; }
    const std::string& EncryptionStatus() const { return m_target.encryptionStatus; }

    static bool IsOkEnabled(const std::string& user) { return !user.empty(); }
    // Where the focus goes when the dialog shows: the password box once a user is named.
    static bool FocusesPassword(const std::string& user) { return !user.empty(); }

    // OK pressed: nothing (user or database blank), a refusal to show (no user key, or an
    // expired one, on a Blowfish port; no request is sent), or go on with the trimmed user
    // and database and the key (zero unless the port is Blowfish).
    struct LoginStep {
        enum class Kind { nothing, refused, login };
        Kind kind = Kind::nothing;
        std::string user;
        std::string database;
        UserKey key{};
        std::string message;
        MessageBoxIcon icon = MessageBoxIcon::error;
    };
    LoginStep PrepareLogin(const std::string& user, const std::string& database,
                           const platform::COleDateTime& now) const;
    // A failed login: nothing when cancelled, the help link for 16000, else the message.
    // The dialog then empties the password box.
    static FailureReport OnLoginFailed(int status, bool cancelled, const std::string& message);
    // A login that succeeded: user, database, the remember choice and (only when asked
    // to remember, and then enciphered by the state) the password, for this server.
    // 1, or 0 with the reason it could not be saved: a password remembered before may then
    // still be stored, which the user must learn.
    [[nodiscard]] int RememberLogin(const std::string& user, const std::string& password,
                                    const std::string& database, bool remember,
                                    std::string& message) const;

    // OK pressed: the step prepared, a refusal shown, the login run locked, the failure shown
    // or the login remembered. Nothing, retry (the box shown), failed (the window empties
    // the password box and focuses it), or loggedIn (the window ends with OK; Result holds
    // the login). The password is wiped here when the login fails.
    enum class LoginEnd { nothing, retry, failed, loggedIn };
    LoginEnd Login(const std::string& user, std::string password, const std::string& database,
                   bool remember, const platform::COleDateTime& now, ILoginHost& host,
                   ILoginDialogWindow& window);
    // The login after loggedIn: the password is the caller's to keep or wipe.
    struct Result {
        std::string user;
        std::string password;
        std::string database;
        std::string message;
        bool mustChange = false;
        int daysLeft = -1;
    };
    Result& LoggedIn() { return m_result; }
    const Result& LoggedIn() const { return m_result; }

private:
    LoginTarget m_target;
    Result m_result;
    std::string m_user;
    std::string m_password;
    bool m_remember = false;
    std::vector<std::string> m_databases;
    int m_databaseIndex = -1;
};

// ---- Change Password --------------------------------------------------------------------

inline constexpr char kChangePasswordCaption[] = "Change Password";
inline constexpr int kChangePasswordHelpId = 171;

class CChangePasswordRules {
public:
    // OK pressed: the old password must equal the current one exactly, then the new one its
    // verification; both empty asks first.
    enum class Step { invalidOld, mismatch, confirmEmpty, send };
    static Step OnOk(const std::string& oldPassword, const std::string& newPassword,
                     const std::string& verification, const std::string& currentPassword);
    // The request ended: done (OK), stay open (a refusal shown, or cancelled), or close as
    // cancelled at the sixth refusal.
    enum class After { done, stay, close };
    After OnResult(int status, bool cancelled);

    // OK pressed with the three texts: the checks and their boxes, the request run locked,
    // its refusal shown, the host's password replaced when done. Every copy of a password
    // is wiped on the way. Stay is also what a check that failed gives.
    After Submit(std::string oldPassword, std::string newPassword, std::string verification,
                 ILoginHost& host, ILoginDialogWindow& window);

private:
    CPasswordChangeTries m_tries;
};

}  // namespace qst
