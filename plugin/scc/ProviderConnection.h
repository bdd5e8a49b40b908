#pragma once

// Connecting and logging the provider in, once for the whole process: silently from the
// IDE's project path text and the remembered login where that is safe, else through the
// Connect To Server and Login dialogs. The dialogs' rules are here; a window (or the
// scripted answers of a test host) only shows them and hands over the user's presses.
//
// A remembered password is sent only to the server, port and database it was remembered
// for: a project bound to another server gets the Login dialog, never the password.

#include <string>
#include <utility>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/scc/ProviderCore.h"

namespace qst {

inline constexpr char kTextInvalidServerPort[] =
    "Invalid Server Port. The port should be between 1 and 65535.";

// The decimal value of the leading digits of a text (blanks around ignored); 0 without any,
// and for a value past 65535.
int PortNumberOf(const std::string& text);

// Help of the connect dialog with its proxy part hidden and shown.
inline constexpr unsigned kConnectDialogHelpId = 1125;
inline constexpr unsigned kConnectDialogWithProxyHelpId = 1126;
inline constexpr unsigned kLoginDialogHelpId = 1001;

class CSccConnectToServerRules {
public:
    CSccConnectToServerRules(CQSTSccEngine& engine, HostWindow window);
    // The dialog's own window: the parent of the connect's progress dialog.
    void SetWindow(HostWindow window) { m_window = window; }

    // The form as the dialog opens: the proxy settings and the newest server of the
    // history.
    ConnectForm InitialForm() const { return m_initial; }
    // The server history, newest first: (server, port).
    const std::vector<std::pair<std::string, std::string>>& ServerHistory() const {
        return m_history;
    }
    // "&Connect": true when connected and the databases listed (the dialog ends with OK);
    // false after a message box (the dialog stays open).
    bool OnConnect(const ConnectForm& form);

    // Results after OnConnect returned true.
    std::string m_host;
    int m_port = 0;
    int m_encryptionMode = 0;
    ServerValue m_serverValue{};
    std::vector<std::string> m_databases;

private:
    CQSTSccEngine& m_engine;
    HostWindow m_window;
    ConnectForm m_initial;
    std::vector<std::pair<std::string, std::string>> m_history;
};

// What the Login dialog shows and the user enters.
struct LoginForm {
    std::string user;
    std::string password;
    std::string database;
    int rememberPassword = 0;
};

class CSccLoginRules {
public:
    CSccLoginRules(CQSTSccProviderState& state, const std::string& preferredDatabase,
                   HostWindow window);
    // The dialog's own window: the parent of the login's progress dialog.
    void SetWindow(HostWindow window) { m_window = window; }

    // The form as the dialog opens: the last login's user and remember choice, its
    // password only when it was remembered for this server, the preferred (else the last)
    // database.
    const LoginForm& InitialForm() const { return m_initial; }
    // The databases, sorted, and the one to select.
    const std::vector<std::string>& Databases() const { return m_databases; }
    // "Unencrypted", "Blowfish Encrypted" or "SSL Encrypted".
    std::string EncryptionText() const;
    // "&Login": true when logged in (the login is remembered, the dialog ends with OK);
    // false after a message (the dialog stays open with the password emptied). A Blowfish
    // key whose expiry is the provider clock's now or earlier counts as expired.
    bool OnLogin(const LoginForm& form);

    // Results after OnLogin returned true.
    std::string m_user;
    std::string m_database;
    bool m_mustChangePassword = false;
    int m_passwordDaysLeft = -1;
    std::string m_message;

private:
    CQSTSccProviderState& m_state;
    HostWindow m_window;
    LoginForm m_initial;
    std::vector<std::string> m_databases;
};

class CSccChangePasswordRules {
public:
    CSccChangePasswordRules(CQSTSccEngine& engine, HostWindow window);
    void SetWindow(HostWindow window) { m_window = window; }
    // "OK": true after a change the server accepted; false keeps the dialog open.
    bool OnOk(const std::string& newPassword, const std::string& verification);
    // True after the sixth refusal in a row: the dialog closes as cancelled.
    bool ShouldClose() const { return m_tries.Exhausted(); }

private:
    CQSTSccEngine& m_engine;
    HostWindow m_window;
    CPasswordChangeTries m_tries;
};

// Connects the provider: silently to the server of the aux path when tryAux is set and it
// parses, else through the Connect To Server dialog. True when connected.
[[nodiscard]] bool ConnectProvider(CQSTSccProviderState& state, const std::string& auxPath,
                                   bool tryAux, HostWindow window);
// The connect itself with the registry's proxy settings, then the database list.
[[nodiscard]] bool RunProviderConnect(CQSTSccEngine& engine, const std::string& host, int port,
                                      int& encryptionMode, std::vector<std::string>& databases,
                                      HostWindow window, ServerValue& serverValue);
// Logs in: with the remembered login when tryRemembered is set and it belongs to this
// server and database, else through the Login dialog. True when logged in.
[[nodiscard]] bool LoginProvider(HostWindow window, const std::string& database,
                                 CQSTSccProviderState& state, bool tryRemembered);
// The silent login with the remembered user and password.
[[nodiscard]] bool CheckUserKeyAndPassword(HostWindow window, const std::string& database,
                                           CQSTSccProviderState& state);

}  // namespace qst
