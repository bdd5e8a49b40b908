#pragma once

// The rules of the two dialogs that set a site's connection up: Connect to Server (the
// server, its port and a proxy; Connect connects and fetches the server's databases) and
// Database Settings (the database, the site's root project, the user and the password; OK
// logs in). A window, or the scripted answers of a test host, shows them and hands over
// the user's presses.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "client/net/ClientSession.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/webtool/SiteSettings.h"

namespace qst {

class CSCSHandler;

inline constexpr char kTextWrongServerPort[] =
    "Wrong Server Port. The port should be between 1 and 65535.";
inline constexpr char kTextConnectingToServer[] = "Connecting to server ...";
inline constexpr char kTextLoggingIn[] = "Logging in ...";

class CConnectToServerRules {
public:
    CConnectToServerRules(CSCSHandler& handler, HostWindow parent);

    // Takes the record's proxy, encryption mode, server and port, and whether the proxy
    // comes from the settings.
    void SetRecord(const SCSConnectionInfo& record);
    // The form as the dialog opens: the proxy (from the settings for a new record), and
    // the newest server of the history when there is one.
    ConnectForm InitialForm() const;
    // The servers of the history, newest first: (server, port).
    using ServerList = std::vector<std::pair<std::string, std::string>>;
    ServerList ServerHistory() const;
    // "&Connect" can be pressed once a server is entered.
    static bool CanConnect(const std::string& server) { return !server.empty(); }
    // The row of the history whose port goes with a server typed: that server's last row,
    // else the first.
    static std::size_t PortRowFor(const ServerList& history, const std::string& server);
    // "&Connect": true when connected with the databases listed (the dialog ends with
    // OK); false after a message box (the dialog stays open).
    bool OnConnect(const ConnectForm& form);
    // The window that owns the dialog's owners, which the window reports.
    void SetTopWindow(HostWindow window) { m_topWindow = window; }
    HostWindow GetTopWindow() const { return m_topWindow; }

    // The outcome after OnConnect returned true, or the record's values.
    ConnectForm m_values;
    int m_encryptionMode = 0;
    int m_serverKind = 0;
    ServerValue m_serverValue{};
    std::vector<std::string> m_databaseAliases;
    int m_proxyFromSettings = 1;

private:
    CSCSHandler& m_handler;
    HostWindow m_parent;
    HostWindow m_topWindow = nullptr;
};

// What Database Settings shows and the user enters.
struct CDatabaseForm {
    std::string database;
    std::string project;
    std::string user;
    std::string password;
    int rememberPassword = 0;
};

class CDatabaseSettingsRules {
public:
    CDatabaseSettingsRules(CSCSHandler& handler, HostWindow parent);

    // Takes the record (its encryption text follows its mode).
    void SetConnectionInfo(SCSConnectionInfo* record);
    // The form as the dialog opens: the last login's user; the password only when the
    // last login remembered it on this server; the record's database, else the last one.
    CDatabaseForm InitialForm() const;
    // The databases in the order the list shows them, and the one to select (-1: none).
    std::vector<std::string> Databases() const;
    int SelectedDatabase(const std::string& database) const;
    std::string EncryptionStatus() const;
    // A user name is cut to 31 characters, a password to 15, as they are typed.
    static std::string CutUserName(const std::string& text);
    static std::string CutPassword(const std::string& text);
    // Whether OK can be pressed: database, project and user are not empty.
    static bool CanPressOk(const CDatabaseForm& form);
    // Whether "&Browse" can be pressed: database and user are not empty.
    static bool CanBrowse(const CDatabaseForm& form);
    // "&Browse": logs in with the form's values, asks the server for its top projects and
    // opens Select SourceSafe Project at the form's project; true with the chosen project
    // in the form, false after a message or a cancel.
    bool OnBrowse(CDatabaseForm& form);
    // OK: true once logged in with the form's values (the dialog ends with OK); false
    // after a message, with the password emptied in the record and the form.
    bool OnOk(CDatabaseForm& form);

private:
    CSCSHandler& m_handler;
    HostWindow m_parent;
    SCSConnectionInfo* m_record = nullptr;
};

}  // namespace qst
