/*
 * Prepares what two connection dialogs show and carries out their buttons. A record is handed in
 * first; InitialForm then merges it with the stored settings, server history or last login, and
 * the button methods trim what was entered, check it and drive the handler's engine through its
 * requests. The connect rules work on copies and fill their own members only after both requests
 * have succeeded. The database rules instead write into the caller's record through a pointer, and
 * do so before the login. Failures to store history, settings or login state are shown, but do not
 * undo a connection or login that worked.
 */
#include "plugin/webtool/ConnectDialogs.h"

#include <algorithm>
#include <cctype>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/TextNumbers.h"
#include "platform/AsciiCase.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/WebToolUi.h"
#include "plugin/webtool/WebToolWindowRules.h"

namespace qst {
namespace {

constexpr int kMaxPort = 65535;
constexpr std::size_t kMaxUserNameLength = 31;
constexpr std::size_t kMaxPasswordLength = 15;

std::string Trimmed(const std::string& text) {
    // The cast is needed because isspace is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // For text that is empty or all blank, first stands at the end and last at the beginning, so
    // the test fails and the result is empty instead of a reversed range.
    return first < last ? std::string(first, last) : std::string();
}

// Strips slashes from both ends only, so "/$/Web/Site/" becomes "$/Web/Site" and the root "$/"
// becomes "$". Callers therefore have to turn "$" back into "$/" themselves.
std::string TrimmedOfSlashes(const std::string& text) {
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    // The search from the end must succeed here, because a character other than a slash was found
    // above.
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

// The decimal value of the text, -1 when it is not a number in 0..65536 (anything larger
// counts as 65536: out of range either way).
int PortValue(const std::string& text) {
    if (text.empty()) {
        return -1;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        // Capping at each digit keeps the value from overflowing however long the text is: "99999"
        // reaches 9999, then 99999 is cut to 65536, and further digits leave it there.
        value = std::min<long>(value * 10 + (c - '0'), kMaxPort + 1);
    }
    return static_cast<int>(value);
}

void ShowError(const std::string& text) {
    WebToolUi().ShowMessageBox(text, MessageBoxIcon::error, MessageBoxButtons::ok);
}

}  // namespace

// ---- Connect to Server ----------------------------------------------------------------

CConnectToServerRules::CConnectToServerRules(CSCSHandler& handler, HostWindow parent)
    : m_handler(handler), m_parent(parent) {}

// Call this before InitialForm, which starts from these values. Without it the member defaults
// apply, and those take the proxy from the settings.
void CConnectToServerRules::SetRecord(const SCSConnectionInfo& record) {
    m_values.proxyType = record.proxyType;
    m_values.proxyHost = record.proxyServerName;
    m_values.proxyPort = record.proxyPort;
    m_values.proxyUser = record.proxyUserName;
    m_values.proxyPassword = record.proxyPassword;
    m_encryptionMode = record.encryptionMode;
    m_values.port = record.serverPort;
    m_values.server = record.serverName;
    m_proxyFromSettings = record.proxyFromSettings;
}

// Walks the stored entries from the highest index down, so three entries are read as 2, 1, 0. The
// front of the result is what InitialForm preselects.
CConnectToServerRules::ServerList CConnectToServerRules::ServerHistory() const {
    CExplorerState state;
    state.LoadServerHistory();
    ServerList history;
    for (int i = state.GetRecentServerCount(); i-- > 0;) {
        history.emplace_back(state.GetRecentServer(i), state.GetRecentPort(i));
    }
    return history;
}

// Later matches overwrite earlier ones, and names are compared exactly, including case. With rows
// a, b, a the server "a" gives 2 and "c" gives 0. An empty history also gives 0, so the result is
// an index only when the history has rows.
std::size_t CConnectToServerRules::PortRowFor(const ServerList& history,
                                              const std::string& server) {
    std::size_t row = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].first == server) {
            row = i;
        }
    }
    return row;
}

// The record's server and port are seen only while the history is empty; otherwise the newest
// history entry replaces both together, so that the port always belongs to the server shown.
ConnectForm CConnectToServerRules::InitialForm() const {
    ConnectForm form = m_values;
    if (m_proxyFromSettings == 1) {
        const CClientSettings settings = CClientSettings::Loaded();
        form.proxyType = settings.GetProxyType();
        // With a type of 0 or less only the type is taken from the settings, and the record's
        // proxy host, port, user and password stay in the form.
        if (form.proxyType > 0) {
            form.proxyHost = settings.GetProxyServer();
            form.proxyPort = std::to_string(settings.GetProxyPort());
            form.proxyUser = settings.GetProxyUser();
            form.proxyPassword = settings.GetProxyPassword();
        }
    }
    const auto history = ServerHistory();
    if (!history.empty()) {
        form.server = history.front().first;
        form.port = history.front().second;
    }
    return form;
}

// Runs in a fixed order: check the port, configure the engine, connect, fetch the aliases, store
// history and proxy, then publish the results in the members. Each early return comes before
// anything is stored or published, so a failed attempt leaves the history, the saved proxy and the
// members as they were.
bool CConnectToServerRules::OnConnect(const ConnectForm& form) {
    ConnectForm values = form;
    // Trimmed as the site list will give them back.
    values.server = Trimmed(values.server);
    values.port = Trimmed(values.port);
    values.proxyHost = Trimmed(values.proxyHost);
    values.proxyPort = Trimmed(values.proxyPort);
    values.proxyUser = Trimmed(values.proxyUser);
    // The text and the number are both kept: " 0443 " is trimmed to "0443" for the form and the
    // history, while the engine gets 443. The lower bound turns away 0 as well as the -1 that
    // stands for empty or non-numeric text.
    const int port = PortValue(values.port);
    if (port < 1 || port > kMaxPort) {
        ShowError(kTextWrongServerPort);
        return false;
    }
    CQSTIDEShowLevel& engine = *m_handler.GetEngine();
    engine.ClearCancel();
    const CClientSettings settings = CClientSettings::Loaded();
    std::string message;
    // Without a temp folder in the settings the handler's own choice is used. Either way this is
    // settled before the first request runs.
    if (!settings.GetTempDirectory().empty()) {
        engine.SetTempFolderGuarded(settings.GetTempDirectory());
    } else {
        m_handler.UseStoreTempFolder();
    }
    engine.SetTransferOptions(settings.GetCompression(), settings.GetDeltaTransfer());
    engine.SetConnectionType(settings.GetConnectionType());
    engine.SetTimeZoneOffset(settings.GetServerTimeZoneOffset());
    engine.SetPreOperation(settings.GetSendPackageBeforeOperation());
    engine.SetStatusText(m_parent, kTextConnectingToServer);

    ServerAddress address;
    address.host = values.server;
    address.port = port;
    // Negative values are raised to 0 for the engine: a negative proxy type, and the -1 that
    // PortValue gives for an empty or non-numeric proxy port. An unusable proxy port is thus not
    // reported here, unlike the server port.
    address.proxyType = std::max(values.proxyType, 0);
    address.proxyHost = values.proxyHost;
    address.proxyPort = std::max(PortValue(values.proxyPort), 0);
    // Authentication depends on the trimmed user name alone, so a name of blanks only turns it off
    // even when a password was entered. The password is passed on untrimmed, since blanks may
    // belong to it.
    address.proxyAuthentication = values.proxyUser.empty() ? 0 : 1;
    address.proxyUser = values.proxyUser;
    address.proxyPassword = values.proxyPassword;
    // Works on a copy of the mode, so that m_encryptionMode changes only once the alias request
    // has succeeded too.
    int encryptionMode = m_encryptionMode;
    ServerValue serverValue{};
    bool cancelled = false;
    // The engine reports each step's outcome to the status window itself.
    if (engine.RunConnectToServer(address, encryptionMode, serverValue, cancelled, message) !=
        kStatusSuccess) {
        ShowError(message);
        return false;
    }
    // Being connected is not enough: if the database names cannot be fetched, the whole attempt
    // counts as failed.
    std::vector<std::string> aliases;
    if (engine.RunGetDatabaseAlias(aliases, cancelled, message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }

    CExplorerState state;
    state.LoadServerHistory();
    state.AddRecentServer(values.server, values.port);
    // A history that cannot be saved costs only the entry; the user learns why.
    if (state.SaveServerHistory(message) == 0) {
        ShowError(message);
    }
    // The settings are loaded a second time because the copy above is const. What is saved is the
    // proxy actually used, with type and port as raised to 0, and a failed save is shown without
    // changing the result.
    CClientSettings proxy = CClientSettings::Loaded();
    proxy.SetProxyType(address.proxyType);
    proxy.SetProxyPort(static_cast<std::uint32_t>(address.proxyPort));
    proxy.SetProxyServer(values.proxyHost);
    proxy.SetProxyUser(values.proxyUser);
    proxy.SetProxyPassword(values.proxyPassword);
    if (proxy.SaveToRegistry(message) == 0) {
        ShowError(message);
    }

    // From here on nothing can fail, so the members change together. The values are the trimmed
    // ones, not the form as it was passed in.
    m_values = values;
    m_encryptionMode = encryptionMode;
    m_serverValue = serverValue;
    // The kind is 0 for a cache server and 1 for any other.
    m_serverKind = IsCacheServer(serverValue) ? 0 : 1;
    m_databaseAliases = std::move(aliases);
    return true;
}

// ---- Database Settings ------------------------------------------------------------------

CDatabaseSettingsRules::CDatabaseSettingsRules(CSCSHandler& handler, HostWindow parent)
    : m_handler(handler), m_parent(parent) {}

// Keeps the pointer without owning it, so the record must outlive its use here. Null detaches the
// current record, after which the other methods return empty results or false. When the mode has
// no status text, the text already in the record stays.
void CDatabaseSettingsRules::SetConnectionInfo(SCSConnectionInfo* record) {
    m_record = record;
    if (m_record == nullptr) {
        return;
    }
    const std::string status = EncryptionStatusText(m_record->encryptionMode);
    if (!status.empty()) {
        m_record->encryptionStatus = status;
    }
}

std::string CDatabaseSettingsRules::EncryptionStatus() const {
    return m_record != nullptr ? m_record->encryptionStatus : std::string();
}

// Without a record the form is returned empty, with no stored login read.
CDatabaseForm CDatabaseSettingsRules::InitialForm() const {
    CDatabaseForm form;
    if (m_record == nullptr) {
        return form;
    }
    CExplorerState state;
    state.LoadKeepingDefaults();
    form.project = m_record->remoteProject.empty() ? "$/" : m_record->remoteProject;
    // The last login's user name wins over the record's, while for the database below it is the
    // other way round.
    form.user = !state.m_lastUserName.empty() ? state.m_lastUserName : m_record->userName;
    // A password the user asked to keep for this site, else the one the last login kept on
    // this same server; never one kept for another server.
    if (m_record->rememberPassword == 1 && !m_record->password.empty()) {
        form.password = m_record->password;
        form.rememberPassword = 1;
    } else if (state.m_rememberPassword != 0 &&
               IsLoginServer(state.m_lastLoginServer, m_record->serverName,
                             TextToInt(m_record->serverPort))) {
        form.password = state.m_lastPassword;
        form.rememberPassword = 1;
    }
    form.database =
        !m_record->databaseAlias.empty() ? m_record->databaseAlias : state.m_lastDatabaseAlias;
    // The wanted name is replaced by the server's own spelling when it is in the list, else by the
    // first row. With aliases Main, Web the list shows Web, Main: "main" gives row 1 and "Main",
    // while "Old" gives "Web". If the server named no databases, the wanted name stays as it is.
    const int selected = SelectedDatabase(form.database);
    const std::vector<std::string> databases = Databases();
    if (selected >= 0) {
        form.database = databases[static_cast<std::size_t>(selected)];
    } else if (!databases.empty()) {
        form.database = databases.front();
    }
    return form;
}

std::vector<std::string> CDatabaseSettingsRules::Databases() const {
    if (m_record == nullptr) {
        return {};
    }
    // The list shows the server's names from the last to the first.
    return {m_record->databaseAliases.rbegin(), m_record->databaseAliases.rend()};
}

// The index counts rows in the reversed order of Databases, not positions in the record's alias
// list, so it must not be used on the record directly.
int CDatabaseSettingsRules::SelectedDatabase(const std::string& database) const {
    const std::vector<std::string> databases = Databases();
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (platform::EqualsNoCaseAscii(databases[i], database)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CDatabaseSettingsRules::CutUserName(const std::string& text) {
    return text.size() > kMaxUserNameLength ? text.substr(0, kMaxUserNameLength) : text;
}

std::string CDatabaseSettingsRules::CutPassword(const std::string& text) {
    return text.size() > kMaxPasswordLength ? text.substr(0, kMaxPasswordLength) : text;
}

// Trailing slashes are dropped before the test, so a project of "/" counts as empty while the root
// "$/" leaves "$" and is accepted.
bool CDatabaseSettingsRules::CanPressOk(const CDatabaseForm& form) {
    std::string project = Trimmed(form.project);
    while (!project.empty() && project.back() == '/') {
        project.pop_back();
    }
    return !Trimmed(form.database).empty() && !project.empty() && !Trimmed(form.user).empty();
}

// The project is not required, because browsing is the way to choose it.
bool CDatabaseSettingsRules::CanBrowse(const CDatabaseForm& form) {
    return !Trimmed(form.database).empty() && !Trimmed(form.user).empty();
}

// The form's user, password and database are tidied in place at once, but its project changes only
// when the picker is accepted. A failure or a cancel therefore keeps the typed project.
bool CDatabaseSettingsRules::OnBrowse(CDatabaseForm& form) {
    if (m_record == nullptr) {
        return false;
    }
    form.user = CutUserName(Trimmed(form.user));
    form.password = CutPassword(form.password);
    form.database = Trimmed(form.database);
    std::string project = TrimmedOfSlashes(Trimmed(form.project));
    // An empty project and a bare "$" both mean the root here, so browsing can start with nothing
    // entered. "$/Web/" becomes "$/Web".
    if (project.empty() || project == "$") {
        project = "$/";
    }
    // The login call takes no arguments, so the values have to be in the record first. They stay
    // there when the login fails or the picker is cancelled.
    m_record->databaseAlias = form.database;
    m_record->remoteProject = project;
    m_record->userName = form.user;
    m_record->password = form.password;
    CQSTIDEShowLevel& engine = *m_handler.GetEngine();
    engine.SetStatusText(m_parent, kTextLoggingIn);
    if (!m_handler.LoginToDatabase()) {
        if (!m_handler.GetErrorText().empty()) {
            ShowError(m_handler.GetErrorText());
        }
        return false;
    }
    std::string message;
    // The two steps signal failure differently: the cache load by 0, the refresh by anything other
    // than kStatusSuccess. Both must succeed before the picker opens on the tree.
    if (LoadProjectTreeCacheOnce(engine.GetProjectTreeCache(), message) == 0) {
        ShowError(message);
        return false;
    }
    if (engine.RefreshProjectTreeOnce("$/", true, m_parent, message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    CSelectSourceSafeProjectRules picker(engine, std::string(), project, m_parent);
    if (!WebToolUi().RunSelectSourceSafeProjectDialog(picker, m_parent)) {
        return false;
    }
    form.project = picker.m_currentPath.empty() || picker.m_currentPath == "$"
                       ? std::string("$/")
                       : picker.m_currentPath;
    return true;
}

// Checks CanPressOk again, so it does not depend on the window having disabled its button. The
// form keeps its trimmed values even when the method returns false.
bool CDatabaseSettingsRules::OnOk(CDatabaseForm& form) {
    if (m_record == nullptr || !CanPressOk(form)) {
        return false;
    }
    // Blanks around what was typed would not survive the site list; a value it cannot hold
    // at all is refused here, before the login, rather than the site being lost later.
    form.user = CutUserName(Trimmed(form.user));
    form.password = CutPassword(form.password);
    form.database = Trimmed(form.database);
    form.project = TrimmedOfSlashes(Trimmed(form.project));
    // Only what this dialog takes in is checked: the user can mend nothing else here.
    SiteSettingsRecord typed;
    typed.databaseAlias = form.database;
    // The slash trimmed off the root is put back for the record: "$/" became "$" in the form and
    // is stored as "$/", while "$/Web/" is stored as "$/Web".
    typed.remoteProject = form.project == "$" ? std::string("$/") : form.project;
    typed.userName = form.user;
    // The returned text is itself the message to show, and empty means that the values can be
    // stored. The record has not been touched at this point.
    const std::string refusal = UnstorableSiteText(typed);
    if (!refusal.empty()) {
        WebToolUi().ShowMessageBox(refusal, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    m_record->databaseAlias = typed.databaseAlias;
    m_record->remoteProject = typed.remoteProject;
    m_record->userName = form.user;
    m_record->password = form.password;
    m_record->rememberPassword = form.rememberPassword;
    m_handler.GetEngine()->SetStatusText(m_parent, kTextLoggingIn);
    if (!m_handler.LoginToDatabase()) {
        // Only the password is emptied. Database, project, user and the remember flag stay in the
        // record, so the user can retry by entering the password again.
        m_record->password.clear();
        form.password.clear();
        if (!m_handler.GetErrorText().empty()) {
            WebToolUi().ShowMessageBox(m_handler.GetErrorText(), MessageBoxIcon::error,
                                       MessageBoxButtons::ok);
        }
        return false;
    }
    // The stored state is loaded first so that saving it changes just the two password fields.
    // With remembering off, the stored password is overwritten with an empty one, and a failed
    // save still leaves the login successful.
    CExplorerState state;
    state.LoadKeepingDefaults();
    state.m_rememberPassword = m_record->rememberPassword;
    state.m_lastPassword = m_record->rememberPassword != 0 ? m_record->password : std::string();
    // A password remembered before may still be stored: the user must learn it and why.
    if (std::string message; state.Save(message) == 0) {
        WebToolUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
    return true;
}

}  // namespace qst
