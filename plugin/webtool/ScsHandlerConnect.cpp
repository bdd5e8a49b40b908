// The handler's connection: the record of the current site, the two connection dialogs, the
// database login, the host's site changes and the extra features.

#include <vector>

#include "client/engine/LoginKey.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/TextNumbers.h"
#include "platform/AsciiCase.h"
#include "platform/Process.h"
#include "plugin/webtool/ConnectDialogs.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolHelpers.h"

namespace qst {

// Answers the host's source control calls for connecting to a site and for showing history,
// differences and properties. The handler owns one record, m_record, while m_connected says
// whether the host counts as connected; the two change separately, so a record outlives Disconnect
// and the same site reconnects with nothing asked. For another site a fresh record goes to
// GetConnectionInfo, which fills it from the site store, runs both dialogs and saves the result.
// The host gets a raw pointer to m_record, valid until the record is replaced or reset.
SCS_BOOL CSCSHandler::Connect(void** connectionData, const char* siteName) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    m_connected = false;
    if (!CanReceiveRecord(connectionData, siteName)) {
        return 0;
    }
    const std::string site = ReadPath(siteName);
    if (m_record != nullptr && platform::EqualsNoCaseAscii(m_record->siteName, site)) {
        // The host reconnects the site it connected before: nothing to ask.
        *connectionData = m_record.get();
        m_connected = true;
        return 1;
    }
    m_record = std::make_unique<SCSConnectionInfo>();
    if (GetConnectionInfo(connectionData, siteName) == 0) {
        m_connected = false;
        return 0;
    }
    // GetConnectionInfo has stored the site.
    m_connected = true;
    *connectionData = m_record.get();
    ShowStatusWindow();
    return 1;
}

// A failed save is shown in the status window and goes no further: the caller still connects with
// the values in m_record, but they may have to be entered again next time.
void CSCSHandler::StoreSite(const std::string& site) {
    std::string message;
    if (!m_siteStore.SaveSite(site, *m_record, message)) {
        ShowStatusText(message);
    }
}

bool CSCSHandler::CanReceiveRecord(void** connectionData, const char* siteName) {
    // A record the host cannot receive, or one for no site, would be asked for in vain.
    if (connectionData == nullptr) {
        m_errorText = kTextConnectionDataInvalid;
        return false;
    }
    if (siteName == nullptr) {
        m_errorText = kTextSiteNameInvalid;
        return false;
    }
    return true;
}

// Returning early on m_busy comes before m_connected is touched, so a refused nested call leaves
// the running one's state alone. After that the handler counts as disconnected until both dialogs
// have been accepted.
SCS_BOOL CSCSHandler::GetConnectionInfo(void** connectionData, const char* siteName) {
    if (m_busy) {
        return 0;
    }
    m_connected = false;
    if (!CanReceiveRecord(connectionData, siteName)) {
        return 0;
    }
    if (m_record == nullptr) {
        m_record = std::make_unique<SCSConnectionInfo>();
    }
    if (m_engine == nullptr) {
        return 0;
    }
    const std::string site = ReadPath(siteName);
    return RunBusy([&]() -> SCS_BOOL {
        // The name is set twice on purpose. FillConnectionInfo looks the site up by it, then
        // overwrites it with the stored spelling; the second assignment restores the host's. For a
        // request for "Shop" with "shop" stored, the values of "shop" are loaded and the record is
        // called "Shop" again.
        m_record->siteName = site;
        m_siteStore.FillConnectionInfo(*m_record);
        m_record->siteName = site;

        CConnectToServerRules connect(*this, GetDialogParent());
        connect.SetRecord(*m_record);
        const bool connected = WebToolUi().RunConnectDialog(connect, GetDialogParent());
        // The dialog's window is taken over before the result is looked at, so it is kept after a
        // cancelled dialog too.
        if (connect.GetTopWindow() != nullptr) {
            m_hostWindow = connect.GetTopWindow();
        }
        if (!connected) {
            // A record left behind here would already carry the site's name, and the next Connect
            // would take it for a finished connection and skip the dialogs.
            m_record.reset();
            return 0;
        }
        // The dialog works on values of its own, so they have to be copied back before the
        // database dialog, which is given this same record.
        m_record->proxyType = connect.m_values.proxyType;
        m_record->proxyServerName = connect.m_values.proxyHost;
        m_record->proxyPort = connect.m_values.proxyPort;
        m_record->proxyUserName = connect.m_values.proxyUser;
        m_record->proxyPassword = connect.m_values.proxyPassword;
        m_record->encryptionMode = connect.m_encryptionMode;
        m_record->serverPort = connect.m_values.port;
        m_record->serverName = connect.m_values.server;
        m_record->serverKind = connect.m_serverKind;
        m_record->serverValue = connect.m_serverValue;
        m_record->databaseAliases = connect.m_databaseAliases;
        if (platform::EqualsNoCaseAscii(m_record->remoteProject, "$")) {
            m_record->remoteProject = "$/";
        }

        // The second dialog gets a pointer to m_record and not a copy, so the record must not be
        // replaced while it runs.
        CDatabaseSettingsRules database(*this, GetDialogParent());
        database.SetConnectionInfo(m_record.get());
        if (!WebToolUi().RunDatabaseSettingsDialog(database, GetDialogParent())) {
            m_record.reset();
            return 0;
        }
        m_connected = true;
        // This has to come after the database dialog and before StoreSite. The record in memory
        // loses the password as well, not just the stored site.
        if (m_record->rememberPassword == 0) {
            m_record->password.clear();
        }
        StoreSite(site);
        *connectionData = m_record.get();
        return 1;
    });
}

// The record is kept, so HasConnectionRecord still answers 1 and a later Connect to the same site
// succeeds without a dialog.
SCS_BOOL CSCSHandler::Disconnect() {
    ActivateHostWindow();
    m_connected = false;
    return 1;
}

SCS_BOOL CSCSHandler::IsConnected() {
    ActivateHostWindow();
    return m_connected ? 1 : 0;
}

SCS_BOOL CSCSHandler::SiteDeleted(const char* siteName) {
    const std::string site = ReadPath(siteName);
    // Only the named site goes; the record of another site stays as it is.
    if (std::string message; !m_siteStore.RemoveSite(site, message)) {
        ShowStatusText(message);
    }
    // Clearing the name stops Connect from matching the deleted site, which makes it ask again.
    // The record object stays alive because the host may still hold the pointer it was given.
    if (m_record != nullptr && platform::EqualsNoCaseAscii(m_record->siteName, site)) {
        m_record->siteName.clear();
    }
    return 1;
}

// The answer is 1 even when the store refuses the new name. The record in memory takes that name
// regardless, so Connect under it finds the current record.
SCS_BOOL CSCSHandler::SiteRenamed(const char* oldSiteName, const char* newSiteName) {
    const std::string oldName = ReadPath(oldSiteName);
    const std::string newName = ReadPath(newSiteName);
    // The renamed site keeps its own stored values, whichever site is connected.
    std::string message;
    if (!m_siteStore.RenameSite(oldName, newName, message)) {
        ShowStatusText(message);
    }
    if (m_record != nullptr && platform::EqualsNoCaseAscii(m_record->siteName, oldName)) {
        m_record->siteName = newName;
    }
    return 1;
}

// Logs in with the values in m_record and, on success, remembers user, database and server for the
// next time. It neither reads nor sets m_connected; a false result may come with an empty
// m_errorText, as when there is no record or no engine.
bool CSCSHandler::LoginToDatabase() {
    m_errorText.clear();
    if (m_record == nullptr || m_engine == nullptr) {
        return false;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    // Only the Blowfish status text selects that encryption for the key; other texts, including
    // the empty one of an unknown mode, are read as no encryption.
    const bool blowfish =
        platform::EqualsNoCaseAscii(m_record->encryptionStatus, kEncryptionStatusBlowfish);
    UserKey key{};
    if (ReadLoginUserKey(settings, blowfish ? kEncryptionBlowfish : kEncryptionNone,
                         m_record->serverValue, m_record->userName, m_record->serverName, key,
                         m_errorText) != kStatusSuccess) {
        return false;
    }
    // Text left by reading the key is dropped, so what m_errorText holds afterwards belongs to the
    // login.
    m_errorText.clear();
    bool mustChangePassword = false;
    int passwordDaysLeft = -1;
    bool cancelled = false;
    const int status = m_engine->RunLoginDatabase(
        CLoginRequest{.user = m_record->userName,
                      .password = m_record->password,
                      .database = m_record->databaseAlias},
        key, mustChangePassword, passwordDaysLeft, cancelled, m_errorText);
    // The engine has reported the login's outcome to the status window.
    if (status != kStatusSuccess) {
        // This status has its own report window. The text is cleared once shown there, so the
        // caller does not find it again in m_errorText.
        if (status == kStatusLoginHelpLink) {
            WebToolUi().ShowErrorReport(m_errorText, GetDialogParent());
            m_errorText.clear();
        }
        return false;
    }
    ShowStatusText(kTextLoginSucceeded);
    // The stored state is loaded before the login fields are changed, because Save writes the
    // whole state and the other values should survive.
    CExplorerState state;
    state.LoadKeepingDefaults();
    const int port = TextToInt(m_record->serverPort);
    // The comparison needs the previous server and so must run before m_lastLoginServer is
    // overwritten below. If the last login went to server A and this one to B, the password
    // remembered for A is dropped.
    if (!IsLoginServer(state.m_lastLoginServer, m_record->serverName, port)) {
        // A password remembered for another server never comes with this login.
        state.m_rememberPassword = 0;
        state.m_lastPassword.clear();
    }
    state.m_lastUserName = m_record->userName;
    state.m_lastDatabaseAlias = m_record->databaseAlias;
    state.m_lastLoginServer = LoginServerKey(m_record->serverName, port);
    // A password remembered before may still be stored: the user must learn it and why.
    if (std::string stateMessage; state.Save(stateMessage) == 0) {
        ShowStatusText(stateMessage);
    }
    m_engine->SetCurrentUser(m_record->userName);
    return true;
}

// ---- Extra features ---------------------------------------------------------------------

SCS_BOOL CSCSHandler::CallExplorer() {
    const std::string program = GetExplorerProgramPath();
    if (program.empty()) {
        return 0;
    }
    if (platform::StartDetachedProcess(program, {}) != 0) {
        return 0;
    }
    WebToolUi().NoteProgramStarted(program, {});
    return 1;
}

// Asks for more than CallExplorer does: a record must exist as well as a program path.
SCS_BOOL CSCSHandler::CanCallExplorer() {
    m_errorText.clear();
    ActivateHostWindow();
    return m_record != nullptr && !GetExplorerProgramPath().empty() ? 1 : 0;
}

// A missing status window is no error, so ShowDifference can call this on its failure paths
// without a check.
SCS_BOOL CSCSHandler::ShowSourceControlOutput() {
    if (m_statusWindow != nullptr) {
        m_statusLog.Reveal(m_statusWindow.get());
    }
    return 1;
}

// Tells whether there is a record, not whether the host is connected: after Disconnect this still
// gives 1 while IsConnected gives 0.
SCS_BOOL CSCSHandler::HasConnectionRecord() {
    m_errorText.clear();
    ActivateHostWindow();
    return m_record != nullptr ? 1 : 0;
}

SCS_BOOL CSCSHandler::ShowHistory(const char* remotePaths, const char* localPaths, int numItems) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    // A missing engine is reported with the same text as a wrong item count.
    if (numItems != 1 || m_engine == nullptr) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    if (const char* fault = ItemListsFault(numItems, remotePaths, localPaths); fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    std::vector<std::string> remote = ReadPathSlots(remotePaths, 1);
    if (!ToServerPath(remote.front())) {
        return 0;
    }
    return RunBusy([&] {
        return m_engine->ShowHistory(remote, ReadPathSlots(localPaths, 1), m_errorText);
    })
               ? 1
               : 0;
}

// A count below 1 is an error with a text; a count of 2 or more is a plain "no" without one.
SCS_BOOL CSCSHandler::CanShowOneItem(int numItems) {
    m_errorText.clear();
    ActivateHostWindow();
    if (numItems < 1) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    return numItems == 1 && m_record != nullptr && !m_busy ? 1 : 0;
}

SCS_BOOL CSCSHandler::ShowDifference(const char* remotePaths, const char* localPaths,
                                     int numItems) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    ActivateHostWindow();
    if (numItems < 1 || numItems > 2 || m_engine == nullptr) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    if (m_record == nullptr) {
        return 0;
    }
    // One item is a server item and its local copy; two are two server items.
    if (const char* fault = ItemListsFault(numItems, remotePaths, localPaths, numItems == 1);
        fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    std::vector<std::string> remote = ReadPathSlots(remotePaths, numItems);
    const std::vector<std::string> local = ReadPathSlots(localPaths, numItems);
    // All paths must convert before the engine is called, so one that fails stops the whole
    // comparison.
    for (std::string& path : remote) {
        if (!ToServerPath(path)) {
            ShowSourceControlOutput();
            return 0;
        }
    }
    // With one item the second side is the local copy and kind is 1. With two, remote holds both
    // server paths, second repeats the last of them and kind is 2.
    const int kind = numItems == 1 ? 1 : 2;
    const std::string second = numItems == 1 ? local.front() : remote.back();
    const bool shown =
        RunBusy([&] { return m_engine->ShowDiffFeature(remote, second, kind, m_errorText); });
    if (!shown) {
        // Nothing opens for a comparison that failed: the status window, brought forward,
        // says why.
        ShowSourceControlOutput();
    }
    return shown ? 1 : 0;
}

// The upper limit of 2 matches what ShowDifference accepts, but here a larger count gives 0
// without an error text.
SCS_BOOL CSCSHandler::CanShowDifference(int numItems) {
    m_errorText.clear();
    ActivateHostWindow();
    if (numItems < 1) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    return m_record != nullptr && numItems <= 2 && CQSTIDEShowLevel::IsSingleItem(numItems) &&
                   !m_busy
               ? 1
               : 0;
}

SCS_BOOL CSCSHandler::ShowProperty(const char* remotePaths, int numItems) {
    if (m_busy) {
        return 0;
    }
    m_errorText.clear();
    ActivateHostWindow();
    if (numItems != 1 || m_engine == nullptr) {
        m_errorText = kTextNumItemsInvalid;
        return 0;
    }
    if (m_record == nullptr) {
        return 0;
    }
    // There is no local side to properties, so the local list is passed as null and not asked for.
    if (const char* fault = ItemListsFault(numItems, remotePaths, nullptr, false);
        fault != nullptr) {
        m_errorText = fault;
        return 0;
    }
    std::vector<std::string> remote = ReadPathSlots(remotePaths, 1);
    if (!ToServerPath(remote.front())) {
        return 0;
    }
    return RunBusy([&] { return m_engine->ShowProperties(remote, m_errorText); }) ? 1 : 0;
}

// Needs an engine but no record, so the options can be opened before any site is connected.
SCS_BOOL CSCSHandler::ShowOptions() {
    m_errorText.clear();
    ActivateHostWindow();
    return m_engine != nullptr && m_engine->ShowOptions() ? 1 : 0;
}

}  // namespace qst
