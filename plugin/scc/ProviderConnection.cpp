/*
 * Connects the provider to a server and logs it in to a database, either silently or through
 * dialogs whose rules objects make the engine calls while the window stays open. A rules object
 * keeps its results in its public members; ConnectProvider and LoginProvider copy them into the
 * provider state once the dialog has ended. The connection has to be stored before a login,
 * because the login reads the host, port, encryption mode, server value and database list from
 * that state. The engine is shared, so its parent window is set again before its requests. Proxy
 * settings and the remembered login are loaded from storage where they are needed rather than held
 * here.
 */
#include "plugin/scc/ProviderConnection.h"

#include <algorithm>
#include <cctype>

#include "client/engine/LoginKey.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "platform/AsciiCase.h"
#include "plugin/common/ProjectTreeLookup.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

constexpr int kMaxPort = 65535;
constexpr int kPasswordWarningDays = 7;

// The cast is needed because isspace is undefined for negative char values. For text of blanks
// only, first ends at end() and last at begin(), so the comparison fails and an empty string
// results; " 80 " gives "80".
std::string Trimmed(const std::string& text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

void ShowError(const std::string& text) {
    SccUi().ShowMessageBox(text, MessageBoxIcon::error, MessageBoxButtons::ok);
}

// The connect of the engine with the registry's proxy settings.
int ConnectWithSettings(CQSTSccEngine& engine, HostWindow window, const std::string& host, int port,
                        int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                        std::string& message) {
    const CClientSettings settings = CClientSettings::Loaded();
    ServerAddress address;
    address.host = host;
    address.port = port;
    address.proxyType = settings.GetProxyType();
    address.proxyHost = settings.GetProxyServer();
    address.proxyPort = static_cast<int>(settings.GetProxyPort());
    address.proxyUser = settings.GetProxyUser();
    address.proxyPassword = settings.GetProxyPassword();
    // Authentication follows from the user name alone: with an empty name it is 0, even if a proxy
    // password is stored.
    address.proxyAuthentication = address.proxyUser.empty() ? 0 : 1;
    engine.SetParentWindow(window);
    return engine.RunConnectToServer(address, encryptionMode, serverValue, cancelled, message);
}

// A history that cannot be saved costs only the entry; the user learns why.
void AddToServerHistory(const std::string& host, const std::string& port) {
    // The stored history is loaded first so that the new server joins the earlier entries when the
    // list is saved again.
    CExplorerState state;
    state.LoadServerHistory();
    state.AddRecentServer(host, port);
    if (std::string message; state.SaveServerHistory(message) == 0) {
        ShowError(message);
    }
}

// Records a connection; a login made on another server no longer counts.
void StoreConnection(CQSTSccProviderState& state, const std::string& host, int port,
                     int encryptionMode, std::vector<std::string> databases,
                     const ServerValue& serverValue) {
    // This must run before the assignments below, which overwrite the old host and port. Going
    // from "SRV" to "srv" on the same port keeps the login flag; a changed port clears it.
    if (!platform::EqualsNoCaseAscii(host, state.m_serverHost) || port != state.m_serverPort) {
        state.m_loggedIn = 0;
    }
    state.m_connected = 1;
    state.m_serverHost = host;
    // A port from the connect dialog has passed the check for 1 to 65535, so the narrowing loses
    // nothing.
    state.m_serverPort = static_cast<std::uint16_t>(port);
    state.m_encryptionMode = encryptionMode;
    state.m_databases = std::move(databases);
    state.m_serverValue = serverValue;
    state.m_mainServer = IsCacheServer(serverValue) ? 0 : 1;
}

// Whether the remembered login was made on this server and database.
bool RememberedLoginFits(const CExplorerState& remembered, const CQSTSccProviderState& state,
                         const std::string& database) {
    // With no stored login server there is nothing to match, so that is tested first. Host and
    // port are then compared together, and the database alias without regard to ASCII case; one
    // mismatch is enough to refuse the silent login.
    return !remembered.m_lastLoginServer.empty() &&
           IsLoginServer(remembered.m_lastLoginServer, state.m_serverHost, state.m_serverPort) &&
           platform::EqualsNoCaseAscii(remembered.m_lastDatabaseAlias, database);
}

// The rules object lives for one dialog only, so the count of refused passwords starts anew each
// time the dialog is opened.
bool RunChangePassword(CQSTSccEngine& engine, HostWindow window) {
    CSccChangePasswordRules rules(engine, window);
    return SccUi().RunChangePasswordDialog(rules, window);
}

// What follows a login: a password to change now or soon, the first load of the cache.
bool AfterLogin(CQSTSccProviderState& state, HostWindow window, bool mustChangePassword,
                int passwordDaysLeft, const std::string& loginMessage) {
    // A required change is a condition of the login: if the user leaves the dialog without a new
    // password, the caller gets false and treats the login as failed.
    if (mustChangePassword) {
        SccUi().ShowMessageBox(loginMessage, MessageBoxIcon::warning, MessageBoxButtons::ok);
        if (!RunChangePassword(state.m_engine, window)) {
            return false;
        }
    } else if (passwordDaysLeft >= 0 && passwordDaysLeft <= kPasswordWarningDays) {
        // The question appears for 0 to 7 days left. The callers start the value at -1, which
        // stays silent, as does 8 or more.
        const std::string question = "Your password will be expired after " +
                                     std::to_string(passwordDaysLeft) + " days,change it now?";
        // Answering no lets the login go on. Answering yes and then leaving the dialog without a
        // change returns false, just like a refused mandatory change.
        if (SccUi().ShowMessageBox(question, MessageBoxIcon::question, MessageBoxButtons::yesNo) ==
                MessageBoxResult::yes &&
            !RunChangePassword(state.m_engine, window)) {
            return false;
        }
    }
    int created = 0;
    std::string message;
    CProjectTreeHelper::LoadProjectTreeCacheOnce(state.m_engine.GetProjectTreeCache(), created,
                                                 message);
    // Only a cache that the call above reports as created is filled from the server; otherwise the
    // login ends without this extra request.
    if (created == 1) {
        bool cancelled = false;
        state.m_engine.SetParentWindow(window);
        // A failure shows its line in the progress view; the login stands.
        static_cast<void>(
            state.m_engine.RunRefreshProjectTree("$/", RefreshMode::twoLevels, cancelled, message));
    }
    return true;
}

// One status carries a message meant for the FAQ display; the others are shown as a plain error.
// Callers leave this out when the user cancelled.
void ShowLoginFailure(int status, const std::string& message) {
    if (status == kStatusLoginHelpLink) {
        SccUi().ShowFaqMessage(message);
    } else {
        ShowError(message);
    }
}

}  // namespace

int PortNumberOf(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    long value = 0;
    for (const char c : trimmed) {
        // Reading stops at the first character that is not a digit, so "80a1" gives 80, while "-5"
        // and empty text give 0.
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // The limit is tested after each digit, so the value never grows past 655359 and a very
        // long number cannot overflow. "65536" runs through 6, 65, 655 and 6553, then exceeds
        // 65535 and gives 0.
        if (value > kMaxPort) {
            return 0;
        }
    }
    return static_cast<int>(value);
}

// ---- Connect To Server ---------------------------------------------------------------

CSccConnectToServerRules::CSccConnectToServerRules(CQSTSccEngine& engine, HostWindow window)
    : m_engine(engine), m_window(window) {
    const CClientSettings settings = CClientSettings::Loaded();
    m_initial.proxyType = settings.GetProxyType();
    // Without a proxy the host, port, user and password fields keep the defaults of the form, even
    // if older values are still stored.
    if (m_initial.proxyType != kProxyNone) {
        m_initial.proxyHost = settings.GetProxyServer();
        m_initial.proxyPort = std::to_string(settings.GetProxyPort());
        m_initial.proxyUser = settings.GetProxyUser();
        m_initial.proxyPassword = settings.GetProxyPassword();
    }
    CExplorerState state;
    state.LoadServerHistory();
    // The store is walked from its highest index down, which puts the newest entry at the front.
    // With three entries i takes 2, 1 and 0 inside the loop; with none the body never runs.
    for (int i = state.GetRecentServerCount(); i-- > 0;) {
        m_history.emplace_back(state.GetRecentServer(i), state.GetRecentPort(i));
    }
    if (!m_history.empty()) {
        m_initial.server = m_history.front().first;
        m_initial.port = m_history.front().second;
    }
}

bool CSccConnectToServerRules::OnConnect(const ConnectForm& form) {
    const std::string server = Trimmed(form.server);
    const int port = PortNumberOf(form.port);
    // PortNumberOf answers 0 for empty, non-numeric and too large input, so this one test covers
    // them all. It comes before the settings are saved, so a refused port changes nothing.
    if (port < 1) {
        ShowError(kTextInvalidServerPort);
        return false;
    }
    // The stored settings are loaded and then changed field by field, so that saving them keeps
    // the values this form does not show.
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetProxyServer(form.proxyHost);
    settings.SetProxyUser(form.proxyUser);
    settings.SetProxyPort(static_cast<std::uint32_t>(PortNumberOf(form.proxyPort)));
    settings.SetProxyPassword(form.proxyPassword);
    settings.SetProxyType(form.proxyType);
    std::string message;
    // The connect below uses the proxy as typed; the user learns it was not kept.
    if (settings.SaveToRegistry(message) == 0) {
        ShowError(message);
    }

    bool cancelled = false;
    int mode = 0;
    ServerValue value{};
    // The user's own cancel needs no message; a real failure does. Either way the dialog stays
    // open for another try.
    if (ConnectWithSettings(m_engine, m_window, server, port, mode, value, cancelled, message) !=
        kStatusSuccess) {
        if (!cancelled) {
            ShowError(message);
        }
        return false;
    }
    std::vector<std::string> databases;
    // The login dialog offers this list, so a connection without it does not count as a success
    // here.
    if (m_engine.RunGetDatabaseAlias(databases, cancelled, message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    // The server enters the history only after both requests succeeded. The members are set last
    // for the same reason: a failed press leaves them as they were.
    AddToServerHistory(server, Trimmed(form.port));
    m_host = server;
    m_port = port;
    m_encryptionMode = mode;
    m_serverValue = value;
    m_databases = std::move(databases);
    return true;
}

// ---- Login ---------------------------------------------------------------------------

CSccLoginRules::CSccLoginRules(CQSTSccProviderState& state, const std::string& preferredDatabase,
                               HostWindow window)
    : m_state(state), m_window(window), m_databases(state.m_databases) {
    state.m_engine.SetParentWindow(window);
    CExplorerState remembered;
    remembered.LoadKeepingDefaults();
    m_initial.user = remembered.m_lastUserName;
    m_initial.rememberPassword = remembered.m_rememberPassword;
    // A password remembered for another server is not offered here.
    if (IsLoginServer(remembered.m_lastLoginServer, state.m_serverHost, state.m_serverPort)) {
        m_initial.password = remembered.m_lastPassword;
    }
    // Only the copy held by these rules is sorted; the list in the provider state keeps its order.
    std::sort(m_databases.begin(), m_databases.end(),
              [](const std::string& a, const std::string& b) {
                  return platform::CompareNoCaseAscii(a, b) < 0;
              });
    const std::string wanted =
        preferredDatabase.empty() ? remembered.m_lastDatabaseAlias : preferredDatabase;
    // The first database is the fallback, and the loop replaces it when the wanted one is in the
    // list, using the list's spelling. With "alpha" and "Beta", wanting "BETA" selects "Beta" and
    // wanting "gamma" selects "alpha". Only an empty list lets the wanted name through unchecked.
    m_initial.database = m_databases.empty() ? wanted : m_databases.front();
    for (const std::string& database : m_databases) {
        if (platform::EqualsNoCaseAscii(database, wanted)) {
            m_initial.database = database;
            break;
        }
    }
}

std::string CSccLoginRules::EncryptionText() const {
    switch (m_state.m_encryptionMode) {
        case kEncryptionBlowfish:
            return "Blowfish Encrypted";
        case kEncryptionSsl:
            return "SSL Encrypted";
        default:
            return "Unencrypted";
    }
}

bool CSccLoginRules::OnLogin(const LoginForm& form) {
    const std::string user = Trimmed(form.user);
    std::string database = Trimmed(form.database);
    // A blank field means the database that was selected when the dialog opened.
    if (database.empty()) {
        database = m_initial.database;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    std::string message;
    UserKey key{};
    // The key depends on the encryption mode and server value stored by the connect, and on the
    // user being logged in. If it cannot be read, no login request is sent.
    if (ReadLoginUserKey(settings, m_state.m_encryptionMode, m_state.m_serverValue, user,
                         m_state.m_serverHost, ProviderClock().Now(), key,
                         message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    bool mustChange = false;
    int daysLeft = -1;
    bool cancelled = false;
    m_state.m_engine.SetParentWindow(m_window);
    const int status = m_state.m_engine.RunLoginDatabase(
        CLoginRequest{.user = user, .password = form.password, .database = database}, key,
        mustChange, daysLeft, cancelled, message);
    if (status != kStatusSuccess) {
        if (!cancelled) {
            ShowLoginFailure(status, message);
        }
        return false;
    }
    // The stored state is loaded before the login fields are replaced, so that saving does not
    // reset what else it holds.
    CExplorerState remembered;
    remembered.LoadKeepingDefaults();
    remembered.m_lastUserName = user;
    remembered.m_rememberPassword = form.rememberPassword;
    remembered.m_lastPassword = form.password;
    remembered.m_lastDatabaseAlias = database;
    // This is the text that IsLoginServer later compares with the current host and port, so it has
    // to be built from the connected server and not from what the user typed.
    remembered.m_lastLoginServer = LoginServerKey(m_state.m_serverHost, m_state.m_serverPort);
    // A password remembered before may still be stored: the user must learn it and why.
    if (std::string stateMessage; remembered.Save(stateMessage) == 0) {
        ShowError(stateMessage);
    }
    // These are set only on success. LoginProvider reads them after the dialog has closed, passing
    // the password details and the message on to AfterLogin.
    m_user = user;
    m_database = database;
    m_mustChangePassword = mustChange;
    m_passwordDaysLeft = daysLeft;
    m_message = message;
    return true;
}

// ---- Change Password -----------------------------------------------------------------

CSccChangePasswordRules::CSccChangePasswordRules(CQSTSccEngine& engine, HostWindow window)
    : m_engine(engine), m_window(window) {}

bool CSccChangePasswordRules::OnOk(const std::string& newPassword,
                                   const std::string& verification) {
    // The two entries are checked before anything is sent. An empty password is allowed, but only
    // after the user confirms it; a mismatch or a refused confirmation keeps the dialog open and
    // does not count as a try.
    switch (CheckNewPassword(newPassword, verification)) {
        case NewPasswordCheck::mismatch:
            SccUi().ShowMessageBox(kTextNewPasswordMismatch, MessageBoxIcon::information,
                                   MessageBoxButtons::ok);
            return false;
        case NewPasswordCheck::confirmEmpty:
            if (SccUi().ShowMessageBox(kTextNoPasswordWarning, MessageBoxIcon::warning,
                                       MessageBoxButtons::okCancel) != MessageBoxResult::ok) {
                return false;
            }
            break;
        case NewPasswordCheck::send:
            break;
    }
    bool cancelled = false;
    std::string message;
    m_engine.SetParentWindow(m_window);
    const int status = m_engine.RunChangePassword(newPassword, cancelled, message);
    // A refusal counts towards ShouldClose; a cancelled request does not.
    m_tries.OnResult(status, cancelled);
    if (cancelled) {
        return false;
    }
    if (status != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    SccUi().ShowMessageBox(message, MessageBoxIcon::none, MessageBoxButtons::ok);
    return true;
}

// ---- Connect and login of the provider -------------------------------------------------

bool RunProviderConnect(CQSTSccEngine& engine, const std::string& host, int port,
                        int& encryptionMode, std::vector<std::string>& databases, HostWindow window,
                        ServerValue& serverValue) {
    bool cancelled = false;
    std::string message;
    // A failure returns without a message box, since ConnectProvider then falls back to the
    // connect dialog.
    if (ConnectWithSettings(engine, window, host, port, encryptionMode, serverValue, cancelled,
                            message) != kStatusSuccess) {
        return false;
    }
    // Here the server is recorded as soon as the connect succeeds, so it stays in the history even
    // if the database list then fails.
    AddToServerHistory(host, std::to_string(port));
    return engine.RunGetDatabaseAlias(databases, cancelled, message) == kStatusSuccess;
}

bool ConnectProvider(CQSTSccProviderState& state, const std::string& auxPath, bool tryAux,
                     HostWindow window) {
    state.m_engine.SetParentWindow(window);
    AuxProjectPath aux;
    if (tryAux && ParseAuxProjPath(auxPath, aux)) {
        state.m_engine.OutputText("Connecting to " + aux.host + ":" + std::to_string(aux.port) +
                                  "...");
        // The results go into locals first, so that a failed silent attempt leaves the stored
        // connection data as it was when the dialog opens.
        int mode = 0;
        ServerValue value{};
        std::vector<std::string> databases;
        if (RunProviderConnect(state.m_engine, aux.host, aux.port, mode, databases, window,
                               value)) {
            StoreConnection(state, aux.host, aux.port, mode, std::move(databases), value);
            return true;
        }
    }
    CSccConnectToServerRules rules(state.m_engine, window);
    if (!SccUi().RunConnectDialog(rules, window)) {
        return false;
    }
    // The dialog has ended and the rules object is about to go, so its database list can be moved
    // instead of copied.
    StoreConnection(state, rules.m_host, rules.m_port, rules.m_encryptionMode,
                    std::move(rules.m_databases), rules.m_serverValue);
    return true;
}

bool CheckUserKeyAndPassword(HostWindow window, const std::string& database,
                             CQSTSccProviderState& state) {
    CExplorerState remembered;
    remembered.LoadKeepingDefaults();
    // This test must stay ahead of the request below, which sends the remembered password.
    if (!RememberedLoginFits(remembered, state, database)) {
        return false;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    std::string message;
    UserKey key{};
    if (ReadLoginUserKey(settings, state.m_encryptionMode, state.m_serverValue,
                         remembered.m_lastUserName, state.m_serverHost, ProviderClock().Now(), key,
                         message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    bool mustChange = false;
    int daysLeft = -1;
    bool cancelled = false;
    state.m_engine.SetParentWindow(window);
    const int status =
        state.m_engine.RunLoginDatabase(CLoginRequest{.user = remembered.m_lastUserName,
                                                      .password = remembered.m_lastPassword,
                                                      .database = database},
                                        key, mustChange, daysLeft, cancelled, message);
    if (status != kStatusSuccess) {
        if (!cancelled) {
            ShowLoginFailure(status, message);
        }
        return false;
    }
    state.m_loggedIn = 1;
    state.m_databaseName = database;
    state.m_userName = remembered.m_lastUserName;
    return AfterLogin(state, window, mustChange, daysLeft, message);
}

bool LoginProvider(HostWindow window, const std::string& database, CQSTSccProviderState& state,
                   bool tryRemembered) {
    if (tryRemembered) {
        CExplorerState remembered;
        remembered.LoadKeepingDefaults();
        // With the remember choice off, the silent login is not even tried. If it is tried and
        // fails, control falls through to the dialog.
        if (remembered.m_rememberPassword != 0 &&
            CheckUserKeyAndPassword(window, database, state)) {
            return true;
        }
    }
    state.m_engine.SetParentWindow(window);
    CSccLoginRules rules(state, database, window);
    switch (SccUi().RunLoginDialog(rules, window)) {
        case LoginDialogEnd::loggedIn:
            // The user and database names enter the state only after the follow-up steps succeed,
            // so an abandoned mandatory password change does not record them.
            if (!AfterLogin(state, window, rules.m_mustChangePassword, rules.m_passwordDaysLeft,
                            rules.m_message)) {
                return false;
            }
            state.m_userName = rules.m_user;
            state.m_databaseName = rules.m_database;
            return true;
        case LoginDialogEnd::changeServer:
            // The old connection is given up before the connect dialog opens, so cancelling that
            // dialog leaves the provider marked as not connected.
            state.m_connected = 0;
            if (!ConnectProvider(state, {}, false, window)) {
                return false;
            }
            // A new round is needed because the rules were built from the previous server's
            // databases. The silent login is switched off, so the user sees the Login dialog
            // again; the recursion ends with a login, a failure or a closed dialog.
            return LoginProvider(window, database, state, false);
        case LoginDialogEnd::closed:
            break;
    }
    return false;
}

}  // namespace qst
