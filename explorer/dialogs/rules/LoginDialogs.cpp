/*
 * Carries the decisions behind connecting to a server, logging in and changing a password, while
 * windows and server calls are reached through ILoginDialogWindow and ILoginHost. Connect and
 * Login share one path: a Prepare step checks the input, the call runs inside window.Locked, a
 * failure becomes a FailureReport, and a success is written to the stored explorer state. Submit
 * instead compares the old password with the one held by the connection and replaces that one on
 * success. Password copies are wiped as soon as a step is done with them, so the order of wipes
 * and uses matters throughout.
 */
#include "explorer/dialogs/rules/LoginDialogs.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "client/engine/LoginKey.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/TextNumbers.h"

namespace qst {
namespace {

constexpr int kPortLimit = 65535;
// PrepareLogin compares the target's encryption status with this same text, so changing the
// wording also changes which logins require a key.
constexpr char kBlowfishStatus[] = "Blowfish Encrypted";

// A box with its OK button alone.
void ShowMessage(ILoginDialogWindow& window, const std::string& text, MessageBoxIcon icon) {
    static_cast<void>(window.ShowMessageBox(text, icon, MessageBoxButtons::ok));
}

}  // namespace

std::string GetEncryptionModeName(int mode) {
    switch (mode) {
        case 0:
            return "Unencrypted";
        case 1:
            return kBlowfishStatus;
        case 2:
            return "SSL Encrypted";
        default:
            return {};
    }
}

// Reads the leading digits and ignores what follows: "8080x" gives 8080, while "abc" and an empty
// text give 0. A number that is too large gives 65536, so both kinds of bad input fall outside the
// 1 to 65535 that PrepareConnect accepts.
int PortOfText(const std::string& text) {
    long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = value * 10 + (c - '0');
        // Stopping at the first excess keeps value small, so a digit string of any length cannot
        // overflow it.
        if (value > kPortLimit) {
            return kPortLimit + 1;
        }
    }
    return static_cast<int>(value);
}

// ---- Connect to Server ------------------------------------------------------------------

void CConnectServerRules::Load() {
    const CClientSettings settings = CClientSettings::Loaded();
    const int type = settings.GetProxyType();
    ProxyTypeFields fields;
    // Without a proxy type the fields stay empty, so stored proxy details are not put into the
    // form.
    if (type > 0) {
        fields.host = settings.GetProxyServer();
        fields.port = std::to_string(settings.GetProxyPort());
        fields.user = settings.GetProxyUser();
        fields.password = settings.GetProxyPassword();
    }
    m_proxy.Clear();
    m_proxy.ChooseType(type);
    m_proxy.OnEdit(fields);
    // The local copy is wiped only after m_proxy has been given the fields; wiping it earlier
    // would hand over an empty password.
    WipeSecret(fields.password);

    CExplorerState state;
    state.LoadKeepingDefaults();
    m_servers.clear();
    m_ports.clear();
    for (int i = 0; i < state.GetRecentServerCount(); ++i) {
        const std::string server = state.GetRecentServer(i);
        const std::string port = state.GetRecentPort(i);
        // Both lists grow together, so one index names a server and its port. A pair with either
        // half missing is dropped whole to keep them aligned.
        if (!server.empty() && !port.empty()) {
            m_servers.push_back(server);
            m_ports.push_back(port);
        }
    }
}

// Picks the last server loaded: index 2 of three, or -1 when there are none.
int CConnectServerRules::InitialSelection() const {
    return static_cast<int>(m_servers.size()) - 1;
}

CConnectServerRules::ServerBox CConnectServerRules::OnServerSelected(int index) const {
    // The server's index doubles as its port's index because the two lists run in parallel; a
    // negative index disables connecting.
    return {index >= 0, index};
}

CConnectServerRules::ServerBox CConnectServerRules::OnServerEdited(const std::string& text) const {
    ServerBox box;
    box.connectEnabled = !text.empty();
    const auto found = std::find(m_servers.begin(), m_servers.end(), text);
    // A typed name that exactly matches a remembered server selects that server's port. Any other
    // text falls back to the first port, or to -1 without ports: with servers "a" and "b", typing
    // "b" gives 1 and "c" gives 0.
    box.portIndex = found != m_servers.end() ? static_cast<int>(found - m_servers.begin())
                                             : (m_ports.empty() ? -1 : 0);
    return box;
}

std::string CConnectServerRules::OptionLabel() const {
    return m_expanded ? kOptionExpandedLabel : kOptionCollapsedLabel;
}

// Checks the input, saves the proxy settings and fills address, which is written only when the
// result is ConnectStep::connect. The trimmed server and port stay in members because
// RememberServer stores them after a successful connection.
CConnectServerRules::ConnectStep CConnectServerRules::PrepareConnect(const std::string& server,
                                                                     const std::string& port,
                                                                     ServerAddress& address) {
    m_settingsFailure.clear();
    m_server = TrimBlanks(server);
    m_port = TrimBlanks(port);
    if (m_server.empty() || m_port.empty()) {
        return ConnectStep::nothing;
    }
    // The proxy is saved before the port is judged: a refused port keeps the proxy typed.
    ProxyTypeFields proxy = m_proxy.Shown();
    {
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetProxyServer(proxy.host);
        settings.SetProxyPassword(proxy.password);
        // A negative number is raised to 0 before the cast, which would otherwise turn -1 into
        // 4294967295.
        settings.SetProxyPort(static_cast<std::uint32_t>(std::max(0, TextToInt(proxy.port))));
        settings.SetProxyUser(proxy.user);
        settings.SetProxyType(m_proxy.Type());
        // SaveToRegistry reports failure as 0. The message is kept for Connect to show, and the
        // connection attempt still goes on.
        if (std::string message; settings.SaveToRegistry(message) == 0) {
            m_settingsFailure = message;
        }
        settings.SetProxyPassword({});
    }
    const int portNumber = PortOfText(m_port);
    if (portNumber < 1 || portNumber > kPortLimit) {
        WipeSecret(proxy.password);
        return ConnectStep::portOutOfRange;
    }
    address = {};
    address.host = m_server;
    address.port = portNumber;
    address.proxyType = m_proxy.Type();
    address.proxyHost = proxy.host;
    address.proxyPort = TextToInt(proxy.port);
    // Proxy authentication is switched on by the presence of a user name; a password without one
    // does not enable it.
    address.proxyAuthentication = proxy.user.empty() ? 0 : 1;
    address.proxyUser = proxy.user;
    address.proxyPassword = std::move(proxy.password);
    return ConnectStep::connect;
}

FailureReport CConnectServerRules::OnConnectFailed(int status, bool cancelled,
                                                   const std::string& message) {
    FailureReport report;
    // A cancelled attempt returns the report with its defaults, whatever the status says, so the
    // message is not copied into it.
    if (cancelled) {
        return report;
    }
    report.text = message;
    if (status == kStatusSocketError) {
        report.kind = FailureReport::Kind::helpLink;
        report.topic = kSocketFailureTopic;
    } else {
        report.kind = FailureReport::Kind::messageBox;
    }
    return report;
}

// Needs PrepareConnect to have run, since it stores the server and port kept there. The state is
// loaded before the change so that saving writes back the other stored values too. Returns the
// result of Save, where 0 means failure.
int CConnectServerRules::RememberServer(std::string& message) const {
    CExplorerState state;
    state.LoadKeepingDefaults();
    state.AddRecentServer(m_server, m_port);
    const int saved = state.Save(message);
    // Loading the state brought the remembered password into memory along with the rest, though it
    // is not used here.
    WipeSecret(state.m_lastPassword);
    return saved;
}

CConnectServerRules::ConnectEnd CConnectServerRules::Connect(const std::string& server,
                                                             const std::string& port,
                                                             ILoginHost& host,
                                                             ILoginDialogWindow& window) {
    ServerAddress address;
    const ConnectStep step = PrepareConnect(server, port, address);
    // A failed settings save is reported but does not end the attempt; the step alone decides
    // whether to go on.
    if (!m_settingsFailure.empty()) {
        ShowMessage(window, m_settingsFailure, MessageBoxIcon::error);
    }
    if (step == ConnectStep::nothing) {
        return ConnectEnd::nothing;
    }
    if (step == ConnectStep::portOutOfRange) {
        ShowMessage(window, kTextPortRange, MessageBoxIcon::none);
        return ConnectEnd::retry;
    }
    // The new connection replaces the login before it, whatever it comes to.
    host.SetLoggedOut();
    // The call object carries the proxy password from here on, which lets the local address be
    // wiped before the call starts.
    ConnectServerCall connect{.byFieldName = ByFieldName{}, .address = address};
    WipeSecret(address.proxyPassword);
    ConnectOutput reply;
    const int status = window.Locked([&] {
        const int result = host.Explorer().Call(connect, reply);
        // Wiping inside the lambda clears the password as soon as the call returns, before Locked
        // hands control back.
        WipeSecret(connect.address.proxyPassword);
        return result;
    });
    WipeSecret(connect.address.proxyPassword);
    // Both values are taken from the reply before the status is judged, so a failed attempt also
    // overwrites those of an earlier connection.
    m_encryptionMode = reply.encryptionMode;
    m_serverValue = reply.serverValue;
    if (status != kStatusSuccess) {
        window.ShowFailure(OnConnectFailed(status, reply.cancelled, reply.message));
        return ConnectEnd::retry;
    }
    // The connection stands even if the recent list cannot be saved; the user just sees the error.
    if (std::string failure; RememberServer(failure) == 0) {
        ShowMessage(window, failure, MessageBoxIcon::error);
    }
    return ConnectEnd::connected;
}

// ---- Login --------------------------------------------------------------------------------

std::string LoginKeyMissingText(bool cacheServer, const std::string& importKeyPath) {
    if (cacheServer) {
        return "A key file is needed to login into the cache server through an encrypted port."
               "\nThe Blowfish user key can be issued on cache server side with Cache Server "
               "Manager and imported into client side in \"" +
               importKeyPath + "\" menu.";
    }
    return "A key file is needed to login into the server through an encrypted port.\nThe "
           "Blowfish user key can be issued on server side with Server Manager and imported into "
           "client side in \"" +
           importKeyPath + "\" menu.";
}

std::string LoginKeyExpiredText(const std::string& importKeyPath) {
    return "The key is expired.\nPlease let your system administrator issue another key file "
           "for you, and you can import the key file in \"" +
           importKeyPath + "\" menu.";
}

// Two members can hold a password, the remembered one and the one of the last successful login,
// and both are wiped with the object.
CLoginRules::~CLoginRules() {
    WipeSecret(m_password);
    WipeSecret(m_result.password);
}

// Fills the form's starting values from the stored state. m_target must be set beforehand, because
// its host and port decide whether the remembered password is offered and its aliases become the
// database list.
void CLoginRules::Load() {
    CExplorerState state;
    state.LoadKeepingDefaults();
    m_user = state.m_lastUserName;
    m_remember = state.m_rememberPassword != 0;
    // Load may run again on the same object, so the previous password is wiped even when no new
    // one takes its place.
    WipeSecret(m_password);
    // A password remembered on another server is not offered to this one.
    if (state.m_lastLoginServer.empty() ||
        IsLoginServer(state.m_lastLoginServer, m_target.host, m_target.port)) {
        m_password = state.m_lastPassword;
    }
    WipeSecret(state.m_lastPassword);

    m_databases.clear();
    for (const std::string& alias : m_target.databaseAliases) {
        if (!alias.empty()) {
            m_databases.push_back(alias);
        }
    }
    std::sort(m_databases.begin(), m_databases.end());
    // Searched after sorting, because the index refers to the sorted list. Aliases "Zeta", "" and
    // "Alpha" become Alpha, Zeta, so a last database of "Zeta" gives 1. An unknown alias gives 0,
    // and an empty list gives -1.
    const auto found = std::find(m_databases.begin(), m_databases.end(), state.m_lastDatabaseAlias);
    m_databaseIndex = found != m_databases.end() ? static_cast<int>(found - m_databases.begin())
                                                 : (m_databases.empty() ? -1 : 0);
}

CLoginRules::LoginStep CLoginRules::PrepareLogin(const std::string& user,
                                                 const std::string& database,
                                                 const platform::COleDateTime& now) const {
    LoginStep step;
    step.user = TrimBlanks(user);
    step.database = TrimBlanks(database);
    if (step.user.empty() || step.database.empty()) {
        // The step goes back with its initial kind, which Login treats as nothing to do and ends
        // without a message.
        return step;
    }
    if (m_target.encryptionStatus == kBlowfishStatus) {
        const CClientSettings settings = CClientSettings::Loaded();
        // The key is looked up for this server value, user and host, and now is passed along for
        // the expiry check. On success it is left in step.key for Login to send.
        const int status = ReadLoginUserKey(settings, kEncryptionBlowfish, m_target.serverValue,
                                            step.user, m_target.host, now, step.key, step.message);
        if (status != kStatusSuccess) {
            step.kind = LoginStep::Kind::refused;
            const bool expired = status == kStatusUserKeyExpired;
            step.icon = expired ? MessageBoxIcon::warning : MessageBoxIcon::error;
            // The reader's own message is replaced. An expired key has its own text, and any other
            // failure is presented as a missing key.
            step.message = expired ? LoginKeyExpiredText(m_target.importKeyPath)
                                   : LoginKeyMissingText(IsCacheServer(m_target.serverValue),
                                                         m_target.importKeyPath);
            return step;
        }
    }
    step.message.clear();
    step.kind = LoginStep::Kind::login;
    return step;
}

FailureReport CLoginRules::OnLoginFailed(int status, bool cancelled, const std::string& message) {
    FailureReport report;
    if (cancelled) {
        return report;
    }
    report.text = message;
    // This one status leads to a help topic; the other failures become a plain message box.
    if (status == kStatusLoginHelpLink) {
        report.kind = FailureReport::Kind::helpLink;
        report.topic = kLoginFailureTopic;
    } else {
        report.kind = FailureReport::Kind::messageBox;
    }
    return report;
}

// Stores the user, database and server whether or not the password is to be remembered. Returns
// the result of Save, where 0 means failure.
int CLoginRules::RememberLogin(const std::string& user, const std::string& password,
                               const std::string& database, bool remember,
                               std::string& message) const {
    CExplorerState state;
    state.LoadKeepingDefaults();
    state.m_lastUserName = user;
    state.m_lastDatabaseAlias = database;
    state.m_rememberPassword = remember ? 1 : 0;
    // Wiped before the choice is looked at, so saving with remember off also removes a password
    // stored earlier.
    WipeSecret(state.m_lastPassword);
    if (remember) {
        state.m_lastPassword = password;
    }
    // Ties the password to this host and port; Load compares them before offering it again.
    state.m_lastLoginServer = LoginServerKey(m_target.host, m_target.port);
    const int saved = state.Save(message);
    WipeSecret(state.m_lastPassword);
    return saved;
}

// Takes the password by value and owns that copy: the paths that end without a login wipe it, and
// success moves it into m_result. LoginEnd::retry means the login was refused before any call was
// made, LoginEnd::failed that the call itself did not succeed.
CLoginRules::LoginEnd CLoginRules::Login(const std::string& user, std::string password,
                                         const std::string& database, bool remember,
                                         const platform::COleDateTime& now, ILoginHost& host,
                                         ILoginDialogWindow& window) {
    LoginStep step = PrepareLogin(user, database, now);
    if (step.kind != LoginStep::Kind::login) {
        WipeSecret(password);
        if (step.kind == LoginStep::Kind::refused) {
            ShowMessage(window, step.message, step.icon);
            return LoginEnd::retry;
        }
        return LoginEnd::nothing;
    }
    LoginDatabaseCall login{.byFieldName = ByFieldName{},
                            .user = step.user,
                            .password = password,
                            .database = step.database,
                            .key = step.key};
    // The call object holds the key now, and that one is cleared in turn once the call is over.
    step.key.fill(0);
    LoginOutput reply;
    const int status = window.Locked([&] { return host.Explorer().Call(login, reply); });
    WipeSecret(login.password);
    login.key.fill(0);
    if (status != kStatusSuccess) {
        WipeSecret(password);
        window.ShowFailure(OnLoginFailed(status, reply.cancelled, reply.message));
        return LoginEnd::failed;
    }
    // The password has to survive until here because it may be stored; a failed save is shown but
    // does not undo the login.
    if (std::string failure;
        RememberLogin(step.user, password, step.database, remember, failure) == 0) {
        ShowMessage(window, failure, MessageBoxIcon::error);
    }
    // Clears the password of an earlier login before the assignment replaces it.
    WipeSecret(m_result.password);
    m_result = {step.user,     std::move(password), step.database,
                reply.message, reply.mustChange,    reply.daysLeft};
    return LoginEnd::loggedIn;
}

// ---- Change Password --------------------------------------------------------------------

CChangePasswordRules::Step CChangePasswordRules::OnOk(const std::string& oldPassword,
                                                      const std::string& newPassword,
                                                      const std::string& verification,
                                                      const std::string& currentPassword) {
    // The old password is checked locally and first, so a wrong one is reported before the new one
    // is looked at and no call is made.
    if (oldPassword != currentPassword) {
        return Step::invalidOld;
    }
    switch (CheckNewPassword(newPassword, verification)) {
        case NewPasswordCheck::mismatch:
            return Step::mismatch;
        case NewPasswordCheck::confirmEmpty:
            return Step::confirmEmpty;
        case NewPasswordCheck::send:
            break;
    }
    return Step::send;
}

CChangePasswordRules::After CChangePasswordRules::OnResult(int status, bool cancelled) {
    if (status == kStatusSuccess && !cancelled) {
        return After::done;
    }
    // Whatever is not a clean success goes to m_tries, including a success status on a cancelled
    // call; its answer decides whether the dialog closes.
    return m_tries.OnResult(status, cancelled) ? After::close : After::stay;
}

CChangePasswordRules::After CChangePasswordRules::Submit(std::string oldPassword,
                                                         std::string newPassword,
                                                         std::string verification, ILoginHost& host,
                                                         ILoginDialogWindow& window) {
    std::string current = host.Connection().password;
    const Step step = OnOk(oldPassword, newPassword, verification, current);
    // After the comparison only the new password is still needed, so the other copies go before
    // any message box can hold the dialog open.
    WipeSecret(oldPassword);
    WipeSecret(verification);
    WipeSecret(current);
    switch (step) {
        case Step::invalidOld:
            WipeSecret(newPassword);
            ShowMessage(window, kTextInvalidOldPassword, MessageBoxIcon::error);
            return After::stay;
        case Step::mismatch:
            WipeSecret(newPassword);
            ShowMessage(window, kTextNewPasswordMismatch, MessageBoxIcon::information);
            return After::stay;
        case Step::confirmEmpty:
            // Anything but OK to the empty password warning returns to the dialog without a call.
            if (window.ShowMessageBox(kTextNoPasswordWarning, MessageBoxIcon::warning,
                                      MessageBoxButtons::okCancel) != MessageBoxResult::ok) {
                return After::stay;
            }
            break;
        case Step::send:
            break;
    }
    ChangePasswordCall change{.byFieldName = ByFieldName{}, .newPassword = newPassword};
    CallOutput reply;
    const int status = window.Locked([&] { return host.Explorer().Call(change, reply); });
    WipeSecret(change.newPassword);
    const After after = OnResult(status, reply.cancelled);
    if (after == After::done) {
        // The connection's password must follow the change, because the next Submit compares the
        // typed old password with it.
        std::string& kept = host.Connection().password;
        WipeSecret(kept);
        kept = newPassword;
    } else if (!reply.cancelled) {
        // Shown whether the dialog stays open or closes; a cancelled call ends without a message.
        ShowMessage(window, reply.message, MessageBoxIcon::error);
    }
    WipeSecret(newPassword);
    return after;
}

}  // namespace qst
