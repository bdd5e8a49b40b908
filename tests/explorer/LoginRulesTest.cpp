// The flows of the explorer's login: the Connect to Server, Login and Change Password dialogs
// pressed (what they ask the explorer, what they show, how they end) and the main window's
// Connect to Server and Import Blowfish User Key commands, each against a logging double of
// its host and window. Every test starts from empty settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "platform/Folders.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// The word each icon adds to a log line, followed by the buttons and the text. An icon outside the
// four named ones gives "plain", which is what the port range message of the connect test expects.
std::string IconName(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::error:
            return "error";
        case MessageBoxIcon::warning:
            return "warning";
        case MessageBoxIcon::information:
            return "information";
        case MessageBoxIcon::question:
            return "question";
        default:
            return "plain";
    }
}

// A box with only an OK button adds nothing, so it logs as "error: text". The other sets start
// with a space because they directly follow the icon's word, as in "question yes/no: text".
std::string ButtonsName(MessageBoxButtons buttons) {
    switch (buttons) {
        case MessageBoxButtons::ok:
            return "";
        case MessageBoxButtons::okCancel:
            return " ok/cancel";
        case MessageBoxButtons::yesNo:
            return " yes/no";
        default:
            return " yes/no/cancel";
    }
}

// The explorer's side of the dialogs and the commands, each call a line of the log, which
// the window doubles below write to as well. The requests are call records run by the common
// host's double, which answers them with the status, flags and message set beforehand; a
// request run while a window holds it locked says so.
class CLoggingLoginHost final : public test::CExplorerHostDouble, public ILoginHost {
public:
    // Starts logged out and hooks both sides of the recorded calls: one writes the log line, the
    // other makes up the answer. Both hooks hold this object's address, so the host has to stay
    // where it was built.
    CLoggingLoginHost() {
        connected = false;
        calls.onCall = [this](const test::EngineCall& call) {
            // A request made outside an operation fails the test but is still logged and answered,
            // so the log comparison that follows stays readable.
            EXPECT_TRUE(running) << "a login request outside an operation";
            log.push_back(LineOf(call));
        };
        calls.answers = [this](const test::EngineCall& call) { return AnswerTo(call); };
    }
    // The host is its own explorer, so general explorer calls and login calls share one log and
    // one connected flag, and their relative order can be checked.
    IExplorerHost& Explorer() override { return *this; }

    // Hands out the live texts rather than a copy, so what the rules write through it, such as a
    // changed password, can be read back from the field afterwards.
    ConnectionTexts& Connection() override { return texts; }
    void SyncCacheFile() override { log.push_back("cache written"); }
    // Replaces all the connection texts at once. The line reads user/password@host:port database,
    // for example "logged in admin/pw@buildsrv:8877 Main", so a swapped field shows up in the log.
    void SetLoggedIn(const ConnectionTexts& login) override {
        log.push_back("logged in " + login.userName + "/" + login.password + "@" +
                      login.serverHost + ":" + login.serverPort + " " + login.database);
        texts = login;
        connected = true;
    }
    // Leaves the connection texts as they were and logs even when already logged out. The
    // command's tests count on that: a login closed after a reconnect expects "logged out" twice.
    void SetLoggedOut() override {
        log.push_back("logged out");
        connected = false;
    }

    // True only while a dialog window double runs a request; LineOf reads it to add " locked" to
    // the line.
    bool locked = false;
    // This status, with the flag and message below it, answers every request except the database
    // list.
    int status = kStatusSuccess;
    bool cancelled = false;
    std::string message;
    int mode = 0;
    ServerValue value{1, 0, 0, 0};
    bool mustChange = false;
    int daysLeft = -1;
    ConnectionTexts texts;
    // Kept apart from the status above, so that the database list can be refused on its own.
    int aliasStatus = kStatusSuccess;

private:
    // Puts a request into one line with the values the rules sent, so the expected logs also check
    // trimming and parsing. The database list carries no lock mark, so the log does not tell
    // whether it ran locked.
    std::string LineOf(const test::EngineCall& call) const {
        const std::string lock = locked ? " locked" : "";
        if (const auto* connect = std::get_if<ConnectServerCall>(&call)) {
            return "connect " + connect->address.host + ":" +
                   std::to_string(connect->address.port) + lock;
        }
        if (const auto* login = std::get_if<LoginDatabaseCall>(&call)) {
            return "login " + login->user + "/" + login->password + "@" + login->database + lock;
        }
        if (const auto* change = std::get_if<ChangePasswordCall>(&call)) {
            return "change to '" + change->newPassword + "'" + lock;
        }
        if (std::holds_alternative<DatabaseAliasesCall>(call)) {
            return "databases";
        }
        // A request that none of the flows expects still leaves a line, which makes the comparison
        // with the expected log fail instead of passing unnoticed.
        return "another call";
    }
    // Builds the answer from the fields as they stand when the request is made, so a test can set
    // them at any time between building the host and running the rules.
    test::CRecordedCalls::Answer AnswerTo(const test::EngineCall& call) const {
        if (std::holds_alternative<DatabaseAliasesCall>(call)) {
            test::CRecordedCalls::Answer answer(aliasStatus);
            // The output must be the one for the alias list; std::get throws on any other, so a
            // mismatched pair of call and output cannot pass quietly.
            answer.gives = [](test::EngineOutput& out) {
                std::get<DatabaseAliasesOutput>(out).aliases = {"Main"};
            };
            return answer;
        }
        test::CRecordedCalls::Answer answer(status, cancelled);
        answer.message = message;
        // Fills only the output kinds that carry values. A password change matches neither branch
        // and is answered by status, cancelled flag and message alone.
        answer.gives = [this](test::EngineOutput& out) {
            if (auto* connect = std::get_if<ConnectOutput>(&out)) {
                connect->encryptionMode = mode;
                connect->serverValue = value;
            } else if (auto* login = std::get_if<LoginOutput>(&out)) {
                login->mustChange = mustChange;
                login->daysLeft = daysLeft;
            }
        };
        return answer;
    }
};

// A login dialog's window: the lock and the boxes, logged with the host's calls.
class CLoggingDialogWindow final : public ILoginDialogWindow {
public:
    explicit CLoggingDialogWindow(CLoggingLoginHost& host) : m_host(host) {}

    // Raises the host's flag for exactly the length of the request and passes its result through
    // unchanged. A request the rules run outside this call is logged without " locked" and breaks
    // the expected log.
    int Locked(const std::function<int()>& request) override {
        m_host.locked = true;
        const int result = request();
        m_host.locked = false;
        return result;
    }
    // Answers cancel only to an ok/cancel question while answerOk is false; every other box gets
    // ok.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        m_host.log.push_back(IconName(icon) + ButtonsName(buttons) + ": " + text);
        return buttons == MessageBoxButtons::okCancel && !answerOk ? MessageBoxResult::cancel
                                                                   : MessageBoxResult::ok;
    }
    // Logs each kind of report differently, including the empty one. "nothing shown" therefore
    // proves that the rules handed over a report that asks for no box, which differs from not
    // reporting at all.
    void ShowFailure(const FailureReport& report) override {
        switch (report.kind) {
            case FailureReport::Kind::none:
                m_host.log.push_back("nothing shown");
                return;
            case FailureReport::Kind::helpLink:
                m_host.log.push_back("help link " + std::to_string(report.topic) + ": " +
                                     report.text);
                return;
            case FailureReport::Kind::messageBox:
                m_host.log.push_back(IconName(report.icon) + ": " + report.text);
                return;
        }
    }

    bool answerOk = true;

private:
    CLoggingLoginHost& m_host;
};

class LoginRulesTest : public testing::Test {
protected:
    // Removes the stored settings before each test, because a successful connect or login writes
    // to them. A folder that does not exist is no error for remove_all, so the first run passes
    // too.
    void SetUp() override { std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta"); }
};

// Each case presses Connect once with fresh rules, host and window. The whole log is compared, so
// an empty expected log proves that nothing was sent, shown or logged out.
TEST_F(LoginRulesTest, ConnectPressedChecksThePortConnectsLockedAndShowsWhatFailed) {
    using End = CConnectServerRules::ConnectEnd;
    struct Case {
        const char* name;
        const char* server;
        const char* port;
        int status;
        bool cancelled;
        ServerValue value;
        End end;
        std::vector<std::string> log;
    };
    // The checks come before the logout: a blank server or port 70000 leaves the current login
    // alone. " buildsrv " and " 8877" are sent as buildsrv:8877. The socket error gives a help
    // link and status 12000 an error box, but the same socket error with the cancelled flag shows
    // nothing, so the flag outweighs the status.
    const std::vector<Case> cases = {
        {"blank server", "  ", "8877", 0, false, {1, 0, 0, 0}, End::nothing, {}},
        {"port out of range",
         "buildsrv",
         "70000",
         0,
         false,
         {1, 0, 0, 0},
         End::retry,
         {"plain: The port must be between 1 and 65535"}},
        {"a main server",
         " buildsrv ",
         " 8877",
         0,
         false,
         {1, 0, 0, 0},
         End::connected,
         {"logged out", "connect buildsrv:8877 locked"}},
        {"a cache server",
         "cache",
         "9000",
         0,
         false,
         {0, 0, 0, 0},
         End::connected,
         {"logged out", "connect cache:9000 locked"}},
        {"nothing listens",
         "buildsrv",
         "8877",
         kStatusSocketError,
         false,
         {1, 0, 0, 0},
         End::retry,
         {"logged out", "connect buildsrv:8877 locked", "help link 523: down"}},
        {"refused",
         "buildsrv",
         "8877",
         12000,
         false,
         {1, 0, 0, 0},
         End::retry,
         {"logged out", "connect buildsrv:8877 locked", "error: down"}},
        {"cancelled",
         "buildsrv",
         "8877",
         kStatusSocketError,
         true,
         {1, 0, 0, 0},
         End::retry,
         {"logged out", "connect buildsrv:8877 locked", "nothing shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the settings are removed again here; otherwise a
        // server connected to in one case would still be in the history of the next.
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        CLoggingLoginHost host;
        CLoggingDialogWindow window(host);
        host.status = c.status;
        host.cancelled = c.cancelled;
        host.message = "down";
        // A value other than the host's default of 0, so the check on the rules below shows that
        // it came from the connect's answer.
        host.mode = 2;
        host.value = c.value;
        CExplorerState state;
        std::string message;
        state.LoadKeepingDefaults();
        // The history is compared with this count rather than with zero, so the test holds
        // whatever entries the defaults bring.
        const int before = state.GetRecentServerCount();
        CConnectServerRules rules;
        rules.Load();
        EXPECT_EQ(rules.Connect(c.server, c.port, host, window), c.end);
        EXPECT_EQ(host.log, c.log);
        // Only a server connected to joins the history, as its newest entry.
        state.LoadKeepingDefaults();
        // The settings have been loaded again by now, so this sees what the rules stored and not
        // what this object held before. A failed or cancelled connect must leave the count
        // unchanged.
        EXPECT_EQ(state.GetRecentServerCount(), before + (c.end == End::connected ? 1 : 0));
        if (c.end == End::connected) {
            // New entries go to the end, so the newest one is at count - 1.
            EXPECT_EQ(state.GetRecentServer(state.GetRecentServerCount() - 1), rules.Server());
            EXPECT_EQ(rules.EncryptionMode(), 2);
            EXPECT_EQ(rules.ServerValueOf(), c.value);
        }
    }
}

// Each case presses OK once against a target such as a connect leaves behind. A login that was
// sent and refused or cancelled ends as failed, while a missing key ends as retry with no request
// made.
TEST_F(LoginRulesTest, OkPressedLogsInLockedOrShowsWhyAndEmptiesThePassword) {
    using End = CLoginRules::LoginEnd;
    struct Case {
        const char* name;
        const char* encryption;
        const char* user;
        int status;
        bool cancelled;
        End end;
        std::vector<std::string> log;
    };
    // " admin " and " Main" are trimmed to admin and Main before sending. Status 12000 gives an
    // error box, and the same status with the cancelled flag gives an empty report.
    const std::vector<Case> cases = {
        {"no user", "Unencrypted", "  ", 0, false, End::nothing, {}},
        {"logged in",
         "Unencrypted",
         " admin ",
         0,
         false,
         End::loggedIn,
         {"login admin/pw@Main locked"}},
        {"refused with the help link",
         "SSL Encrypted",
         "admin",
         kStatusLoginHelpLink,
         false,
         End::failed,
         {"login admin/pw@Main locked", "help link 60000: why"}},
        {"refused",
         "Unencrypted",
         "admin",
         12000,
         false,
         End::failed,
         {"login admin/pw@Main locked", "error: why"}},
        {"cancelled",
         "Unencrypted",
         "admin",
         12000,
         true,
         End::failed,
         {"login admin/pw@Main locked", "nothing shown"}},
        // No user key on a Blowfish port: the reason, and nothing sent.
        {"no user key",
         "Blowfish Encrypted",
         "admin",
         0,
         false,
         End::retry,
         {"error: " + LoginKeyMissingText(false, kImportKeyClassicPath)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed between the cases: the successful login stores admin as the last user, and the
        // refused cases after it expect that name to be empty.
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        CLoggingLoginHost host;
        CLoggingDialogWindow window(host);
        host.status = c.status;
        host.cancelled = c.cancelled;
        // Message, must-change flag and days are set for every case, the refused ones included;
        // only a successful login is expected to carry them into its result.
        host.message = "why";
        host.mustChange = true;
        host.daysLeft = 3;
        LoginTarget target;
        target.encryptionStatus = c.encryption;
        target.host = "buildsrv";
        target.port = 8877;
        target.serverValue = {1, 0, 0, 0};
        target.databaseAliases = {"Main"};
        CLoginRules rules(target);
        rules.Load();
        EXPECT_EQ(rules.Login(c.user, "pw", " Main", true, platform::COleDateTime::GetCurrentTime(),
                              host, window),
                  c.end);
        EXPECT_EQ(host.log, c.log);
        CExplorerState state;
        std::string message;
        state.LoadKeepingDefaults();
        // Only a successful login is remembered. The last server is stored as host and port
        // joined, here "buildsrv:8877" from the target's buildsrv and 8877.
        if (c.end == End::loggedIn) {
            const CLoginRules::Result& login = rules.LoggedIn();
            EXPECT_EQ(login.user, "admin");
            EXPECT_EQ(login.password, "pw");
            EXPECT_EQ(login.database, "Main");
            EXPECT_EQ(login.message, "why");
            EXPECT_TRUE(login.mustChange);
            EXPECT_EQ(login.daysLeft, 3);
            EXPECT_EQ(state.m_lastUserName, "admin");
            EXPECT_EQ(state.m_lastLoginServer, "buildsrv:8877");
        } else {
            // The password "pw" was passed in for every case, so an empty one here shows that a
            // failed attempt does not keep it in the result.
            EXPECT_EQ(rules.LoggedIn().password, "");
            EXPECT_EQ(state.m_lastUserName, "");
        }
    }
}

// Pins the order of the checks: the old password, then the verification, then the confirmation of
// an empty password, and only then the request. The first part uses new rules for each case, the
// second keeps one object so that its refusals add up.
TEST_F(LoginRulesTest, ChangePasswordChecksFirstThenSendsLockedAndClosesAtTheSixthRefusal) {
    using After = CChangePasswordRules::After;
    struct Case {
        const char* name;
        const char* oldPassword;
        const char* newPassword;
        const char* verification;
        bool answerOk;
        int status;
        bool cancelled;
        After after;
        std::vector<std::string> log;
        // The password the login keeps afterwards.
        const char* kept;
    };
    // "ADMIN" against the kept "admin" shows that case matters. Two empty passwords agree, so they
    // reach the ok/cancel warning, and only ok sends the change. A cancelled change logs its
    // request and nothing after it, unlike a cancelled login, which hands the window an empty
    // report.
    const std::vector<Case> cases = {
        {"old password wrong",
         "ADMIN",
         "n",
         "n",
         true,
         0,
         false,
         After::stay,
         {"error: Invalid old password"},
         "admin"},
        {"verification differs",
         "admin",
         "n",
         "m",
         true,
         0,
         false,
         After::stay,
         {"information: The passwords don't match"},
         "admin"},
        {"no password, not confirmed",
         "admin",
         "",
         "",
         false,
         0,
         false,
         After::stay,
         {std::string("warning ok/cancel: ") + kTextNoPasswordWarning},
         "admin"},
        {"no password, confirmed",
         "admin",
         "",
         "",
         true,
         0,
         false,
         After::done,
         {std::string("warning ok/cancel: ") + kTextNoPasswordWarning, "change to '' locked"},
         ""},
        {"changed",
         "admin",
         "n3w",
         "n3w",
         true,
         0,
         false,
         After::done,
         {"change to 'n3w' locked"},
         "n3w"},
        {"refused",
         "admin",
         "n3w",
         "n3w",
         true,
         12000,
         false,
         After::stay,
         {"change to 'n3w' locked", "error: too short"},
         "admin"},
        {"cancelled",
         "admin",
         "n3w",
         "n3w",
         true,
         12000,
         true,
         After::stay,
         {"change to 'n3w' locked"},
         "admin"},
    };
    // The kept password is admin, which the old password typed into the dialog has to match
    // exactly.
    const ConnectionTexts login{"admin", "admin", "buildsrv", "8877", "Main"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoggingLoginHost host;
        CLoggingDialogWindow window(host);
        // Set directly instead of through SetLoggedIn, which would add a line to the log under
        // comparison.
        host.texts = login;
        window.answerOk = c.answerOk;
        host.status = c.status;
        host.cancelled = c.cancelled;
        host.message = "too short";
        // The rules object counts the refusals, so sharing one between cases would let a refused
        // case move the next one closer to closing.
        CChangePasswordRules rules;
        EXPECT_EQ(rules.Submit(c.oldPassword, c.newPassword, c.verification, host, window),
                  c.after);
        EXPECT_EQ(host.log, c.log);
        // A changed password replaces the kept one only.
        EXPECT_EQ(host.texts.password, c.kept);
        EXPECT_EQ(host.texts.userName, login.userName);
        EXPECT_EQ(host.texts.database, login.database);
    }
    // Refused again and again: the sixth refusal closes the dialog.
    CLoggingLoginHost host;
    CLoggingDialogWindow window(host);
    host.texts = login;
    host.status = 12000;
    host.message = "too short";
    CChangePasswordRules rules;
    // The same object throughout: refusals 1 to 5 return stay and the sixth returns close.
    for (int refusal = 1; refusal <= 6; ++refusal) {
        EXPECT_EQ(rules.Submit("admin", "n3w", "n3w", host, window),
                  refusal < 6 ? After::stay : After::close)
            << refusal;
    }
    // None of the six refused attempts may have touched the kept password.
    EXPECT_EQ(host.texts.password, "admin");
}

// ---- The commands -------------------------------------------------------------------------

// The main window's side of the login commands, logged with the host's calls. The window
// shows itself logged out only once the explorer is.
class CLoggingCommandUi final : public ILoginCommandUi {
public:
    explicit CLoggingCommandUi(CLoggingLoginHost& host) : m_host(host) {}

    // A closed dialog leaves both the target and the login untouched. A connect logs out first and
    // then fills in the server, but not the databases: those have to come from the command's own
    // request between the two dialogs.
    bool RunConnectDialog(LoginTarget& target) override {
        m_host.log.push_back("Connect to Server");
        if (connects) {
            // As the dialog's connect does.
            m_host.SetLoggedOut();
            target.encryptionStatus = "SSL Encrypted";
            target.host = "buildsrv";
            target.port = 8877;
        }
        return connects;
    }
    bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) override {
        // at(0) throws on an empty list, so reaching this line proves that the command put the
        // aliases into the target before opening the login dialog.
        m_host.log.push_back("Login to " + target.host + " " + target.databaseAliases.at(0));
        importKeyPath = target.importKeyPath;
        if (logsIn) {
            // Written only on success. "Change it now" is the server's message, which the command
            // shows as a warning when the password must change.
            login = {"admin", "pw", "Main", "Change it now", mustChange, daysLeft};
        }
        return logsIn;
    }
    bool RunChangePasswordDialog() override {
        m_host.log.push_back("Change Password");
        return changes;
    }
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        m_host.log.push_back(IconName(icon) + ButtonsName(buttons) + ": " + text);
        // Only yes/no questions follow answerYes; any other box is answered with ok.
        if (buttons == MessageBoxButtons::yesNo) {
            return answerYes ? MessageBoxResult::yes : MessageBoxResult::no;
        }
        return MessageBoxResult::ok;
    }
    // Logs the filter it was given and returns the path set beforehand; a test that sets none gets
    // an empty path.
    std::string ChooseFileToOpen(const std::string& filter) override {
        m_host.log.push_back(std::string("choose ") + filter);
        return chosen;
    }
    void SetUpLogin(const std::string& address, const std::string& encryptionName) override {
        m_host.log.push_back("set up " + address + " " + encryptionName);
    }
    void ShowLoggedOut() override {
        // Checks the order through the log: if the window is told before the host has logged out,
        // the line differs from the one the tests expect.
        m_host.log.push_back(m_host.IsConnected() ? "shown logged out while connected"
                                                  : "shown logged out");
    }
    bool UsesRibbon() const override { return ribbon; }

    bool ribbon = false;
    std::string importKeyPath;
    bool connects = true;
    bool logsIn = true;
    bool mustChange = false;
    // At -1 the command asks nothing about expiry, as the plain "logged in" case shows.
    int daysLeft = -1;
    bool changes = true;
    bool answerYes = true;
    std::string chosen;

private:
    CLoggingLoginHost& m_host;
};

// The explorer's side and the main window's side of the login commands.
struct CLoggingLoginCommands {
    // Must stay declared before the window's side: members are built in this order, and the other
    // one takes a reference to this host.
    CLoggingLoginHost host;
    CLoggingCommandUi ui{host};
};

// Runs the whole command for each case: the connect dialog, the database list, the login dialog,
// the password questions and the frame set-up. Each case changes only what it needs on otherwise
// successful doubles, and the log shows where the flow stopped.
TEST_F(LoginRulesTest, ConnectToServerCommandFromTheDialogsToTheFrameSetUp) {
    struct Case {
        const char* name;
        std::function<void(CLoggingLoginCommands&)> setUp;
        int result;
        std::vector<std::string> log;
    };
    const std::string loggedIn = "logged in admin/pw@buildsrv:8877 Main";
    const std::string setUp = "set up buildsrv:8877 SSL Encrypted";
    // The explorer logged out (its views emptied), then the window showing it.
    const std::string loggedOut = "logged out";
    const std::string shownLoggedOut = "shown logged out";
    // "cache written" comes first only when a login already stands. Closing the connect dialog
    // then keeps that login and returns 1, but once a connect has been made, a refused list or a
    // closed login ends logged out with 0. The expiry question is asked at 0 and 7 days but not at
    // 8 or -1.
    const std::vector<Case> cases = {
        {"closed before any login",
         [](auto& c) { c.ui.connects = false; },
         0,
         {"Connect to Server", loggedOut, shownLoggedOut}},
        // The login before the dialog still stands.
        {"closed while logged in",
         [](auto& c) {
             // Sets the flag alone, so the log holds only what the command itself does.
             c.host.connected = true;
             c.ui.connects = false;
         },
         1,
         {"cache written", "Connect to Server"}},
        // The connect has logged out; the output window keeps why the list failed.
        {"the database list refused",
         [](auto& c) { c.host.aliasStatus = 44; },
         0,
         {"Connect to Server", loggedOut, "databases", shownLoggedOut}},
        {"the database list refused after a reconnect",
         [](auto& c) {
             c.host.connected = true;
             c.host.aliasStatus = 44;
         },
         0,
         {"cache written", "Connect to Server", loggedOut, "databases", shownLoggedOut}},
        {"login closed after a reconnect",
         [](auto& c) {
             c.host.connected = true;
             // The connect has already logged out once, so closing the login brings a second
             // "logged out" before the window shows it.
             c.ui.logsIn = false;
         },
         0,
         {"cache written", "Connect to Server", loggedOut, "databases", "Login to buildsrv Main",
          loggedOut, shownLoggedOut}},
        {"logged in",
         [](auto&) {},
         1,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn, setUp}},
        {"a password that must change, changed",
         [](auto& c) { c.ui.mustChange = true; },
         1,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn,
          "warning: Change it now", "Change Password", setUp}},
        {"a password that must change, not changed",
         [](auto& c) {
             c.ui.mustChange = true;
             // A forced change that is not made costs the login: the command logs out again and
             // returns 0, although the login itself had succeeded.
             c.ui.changes = false;
         },
         0,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn,
          "warning: Change it now", "Change Password", loggedOut, shownLoggedOut}},
        {"expires in 7 days, changed now",
         [](auto& c) { c.ui.daysLeft = 7; },
         1,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn,
          "question yes/no: Your password will be expired in 7 days.Do you want to change it now?",
          "Change Password", setUp}},
        {"expires today, not changed",
         [](auto& c) {
             c.ui.daysLeft = 0;
             // Declining the expiry question is allowed, unlike a forced change: no dialog opens,
             // the login stands and the frame is set up.
             c.ui.answerYes = false;
         },
         1,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn,
          "question yes/no: Your password will be expired in 0 days.Do you want to change it now?",
          setUp}},
        {"expires in 8 days: not asked",
         [](auto& c) { c.ui.daysLeft = 8; },
         1,
         {"Connect to Server", loggedOut, "databases", "Login to buildsrv Main", loggedIn, setUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoggingLoginCommands commands;
        c.setUp(commands);
        EXPECT_EQ(RunConnectToServer(commands.host, commands.ui), c.result);
        EXPECT_EQ(commands.host.log, c.log);
        // The command's result and the connection must agree in every case: 1 means logged in at
        // the end, 0 means logged out.
        EXPECT_EQ(commands.host.connected, c.result == 1);
    }
}

// The key messages of the login name the import command where the window's look holds it.
TEST_F(LoginRulesTest, TheLoginNamesTheKeyImportWhereTheWindowShowsIt) {
    for (const bool ribbon : {false, true}) {
        SCOPED_TRACE(ribbon ? "ribbon" : "menus");
        CLoggingLoginCommands commands;
        commands.ui.ribbon = ribbon;
        EXPECT_EQ(RunConnectToServer(commands.host, commands.ui), 1);
        // The path is the same with and without the ribbon. It is read from the target as the
        // login dialog received it, so the command has to fill it in before that dialog opens.
        EXPECT_EQ(commands.ui.importKeyPath, "File|Import Blowfish User Key");
    }
}

// Three runs on one pair of doubles: no file chosen, a file that is no key, and a key file. Only
// the last returns 1.
TEST_F(LoginRulesTest, ImportUserKeyTakesAKeyFileAndRefusesAnyOther) {
    test::TempDir folder;
    const std::string notAKey = folder.WriteFile("not-a-key.sek", "nothing here\n");
    const std::string filter = std::string("choose ") + kUserKeyFileFilter;
    CLoggingLoginCommands commands;
    EXPECT_EQ(RunImportUserKey(commands.ui), 0);
    // With no file chosen the command ends after the chooser, without any message.
    EXPECT_EQ(commands.host.log, std::vector<std::string>{filter});

    // Cleared between the runs so that each log holds one run only.
    commands.host.log.clear();
    commands.ui.chosen = notAKey;
    EXPECT_EQ(RunImportUserKey(commands.ui), 0);
    // An assertion that stops the test, because the next line reads the second entry and must not
    // do so on a shorter log.
    ASSERT_EQ(commands.host.log.size(), 2u);
    // rfind with position 0 matches only at the start, so this checks that the box is a warning
    // with a plain OK and leaves its wording open; the full line is printed on failure.
    EXPECT_EQ(commands.host.log[1].rfind("warning: ", 0), 0u) << commands.host.log[1];

    commands.host.log.clear();
    // A key file from the test data, whose folder is given to the build as a macro.
    commands.ui.chosen = std::string(QST_TEST_DATA_DIR) + "/keys/alice-server.sek";
    EXPECT_EQ(RunImportUserKey(commands.ui), 1);
    EXPECT_EQ(commands.host.log, (std::vector<std::string>{
                                     filter, std::string("information: ") + kTextUserKeyImported}));
}

}  // namespace
}  // namespace qst
