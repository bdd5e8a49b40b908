// The console engine's slots and the connect step of the drivers, in process: which temp
// folder a connect takes, what interactive mode keeps and the proxy words.

#include "cli/CmdDrivers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/engine/EngineInterfaces.h"
#include "client/foundation/ClientSettings.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::StringConsole;
using test::TestServer;

// The match ignores case but needs the whole word: "NONE" gives 0 just as "None" does, while "None
// " with its trailing blank, "socks" without a version and the empty word give -1.
TEST(CmdDrivers, ProxyWords) {
    struct Case {
        const char* word;
        int code;
    };
    const Case cases[] = {{"None", 0}, {"NONE", 0}, {"socks4", 1}, {"Socks5", 2}, {"HTTP", 3},
                          {"http", 3}, {"", -1},    {"socks", -1}, {"https", -1}, {"None ", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetProxyType(c.word), c.code) << "'" << c.word << "'";
    }
}

// Needs XDG_CONFIG_HOME to be set, since building a std::string from the null pointer getenv would
// return is undefined. The folder is looked for only after GetDefaultTempFolder() has been called.
TEST(CmdDrivers, DefaultTempFolderIsMadeUnderTheApplicationData) {
    const std::string expected =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Orvanta/Orvanta Quillstone for VSS/temp";
    EXPECT_EQ(GetDefaultTempFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

// Connects and logs in with the parameters of an Interactive command line.
int ConnectWith(CCmdDrivers& drivers, CCmdLineParams& params, const TestServer& server,
                std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "QSTVCmd", "Interactive", "-server",   "127.0.0.1", "-port", std::to_string(server.Port()),
        "-alias",  "Main",        "-username", "admin",     "-pwd",  "admin"};
    // The extra parameters go last, so a case can add switches but not repeat one of those above:
    // the parser refuses duplicates.
    args.insert(args.end(), extra.begin(), extra.end());
    // An EXPECT, because the ASSERT macros return without a value and so do not compile in a
    // function that returns int.
    EXPECT_EQ(params.ParseParameters(args), 0);
    return drivers.ConnectAndLogin(params);
}

// Each case takes away the source that won in the one before: -tempdir beats the configured
// folder, the configured folder beats the default, and the default is used when both are absent.
TEST(CmdDrivers, TheConnectTakesTheFirstTempFolderThereIs) {
    TestServer server;
    test::TempDir folder;
    const std::string given = folder / "given";
    const std::string configured = folder / "configured";
    std::filesystem::create_directories(given);
    std::filesystem::create_directories(configured);

    struct Case {
        std::vector<std::string> extra;
        std::string setting;
        std::string expected;
    };
    const Case cases[] = {
        {{"-tempdir", given}, configured, given},
        {{}, configured, configured},
        {{}, "", GetDefaultTempFolder()},
    };
    for (const Case& c : cases) {
        CClientSettings settings;
        std::string message;
        // Starting from the loaded settings means that the save below writes the other values back
        // as they were and changes the temp folder alone. The last case saves an empty folder, so
        // neither test folder stays configured afterwards.
        settings = CClientSettings::Loaded();
        settings.SetTempDirectory(c.setting);
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;

        StringConsole console;
        // Built only after the settings are saved, so the connect finds this case's folder
        // whenever it reads them.
        CCmdDrivers drivers(console.Io());
        CCmdLineParams params(console.Io(), &drivers);
        ASSERT_EQ(ConnectWith(drivers, params, server, c.extra), 1) << console.Take();
        // The connect writes the folder it chose back into the parameters, so both fields are
        // filled even in the cases that give no -tempdir.
        EXPECT_EQ(params.Values().tempFolder, c.expected);
        EXPECT_EQ(params.Values().tempFolderCopy, c.expected);
        const std::string engineFolder = drivers.Engine().GetTempFolder();
        // One character more than the expected folder is compared, to take in the slash: for
        // "/x/given" the first 9 characters must be "/x/given/", so a sibling such as "/x/given2"
        // does not pass.
        EXPECT_EQ(engineFolder.substr(0, c.expected.size() + 1), c.expected + "/")
            << "the engine's private folder lies inside";
    }
}

TEST(CmdDrivers, InteractiveModeKeepsTheTransferSwitchesOfItsConnect) {
    TestServer server;
    StringConsole console;
    CCmdDrivers drivers(console.Io());
    CCmdLineParams params(console.Io(), &drivers);
    ASSERT_EQ(ConnectWith(drivers, params, server, {"-nodelta", "-zoneoff", "3"}), 1)
        << console.Take();
    EXPECT_EQ(drivers.Engine().GetCompressionOption(), 1);
    EXPECT_EQ(drivers.Engine().GetDeltaOption(), 0);
    EXPECT_EQ(drivers.Engine().GetConnectionType(), 1) << "broadband whatever the settings say";
    EXPECT_EQ(drivers.Engine().GetTimeZoneOffset(), 3.0F);

    // The mode has to be set before the Reset, which keeps the connection's values only in
    // interactive mode. From here on the argument lists start with the command, with no program
    // name before it.
    params.SetInteractive(1);
    params.Reset();
    ASSERT_EQ(params.ParseParameters({"GetDatabases", "-nozip"}), 0);
    console.Take();
    EXPECT_EQ(params.Execute(), 0) << console.Take();
    // -nozip was accepted by the parser, yet the option is still 1 from the connect.
    EXPECT_EQ(drivers.Engine().GetCompressionOption(), 1) << "set only when connecting";
    EXPECT_EQ(drivers.Engine().GetTimeZoneOffset(), 3.0F);

    params.Reset();
    ASSERT_EQ(params.ParseParameters({"GetDatabases", "-zoneoff", "-5"}), 0);
    EXPECT_EQ(params.Execute(), 0);
    // Unlike the compression switch, a time zone offset given with a later command does reach the
    // engine and replaces the 3 of the connect.
    EXPECT_EQ(drivers.Engine().GetTimeZoneOffset(), -5.0F) << "given with the command";
}

// The server vanishes (its packets dropped from then on) as a command at the prompt sends
// the notice before its request: the command ends with the lost connection once the
// keep-alive probes give up (shortened here from about two minutes), and no connection is
// made again for it, which a server that is gone would leave waiting out the connect's
// limit. The next command connects again.
TEST(CmdDrivers, ACommandWhoseServerVanishedEndsWithTheLostConnection) {
    // Declared before the server and the drivers, so it is in force before any connection is made
    // and is destroyed after them.
    const test::CShortKeepAlive keepAlive;
    test::TestServerOptions options;
    // The login sends the first notice.
    options.faults = {"vanish=82:2"};
    TestServer server(options);
    StringConsole console;
    CCmdDrivers drivers(console.Io());
    CCmdLineParams params(console.Io(), &drivers);
    ASSERT_EQ(ConnectWith(drivers, params, server, {}), 1) << console.Take();
    // Guards the set-up: if the login sent another number of notices, the fault would strike at
    // some other point than the first Dir.
    ASSERT_EQ(server.Requests(82), 1u) << "the server is set to vanish at the second notice";
    params.SetInteractive(1);
    // The Reset lets the same line be parsed a second time, and taking the console's text before
    // Execute leaves only the command's own output for the checks.
    const auto dir = [&] {
        params.Reset();
        EXPECT_EQ(params.ParseParameters({"Dir", "-prj", "$/"}), 0);
        console.Take();
        return params.Execute();
    };

    // A limit for a command that would otherwise hang: after 60 seconds the engine is told to
    // cancel, and the checks below fail instead of the test never ending. Being declared after the
    // drivers, it is gone before the engine it refers to.
    const test::CStopAfter stop(60s, [&] { drivers.Engine().RequestCancel(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(dir(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, keepAlive.LostConnectionBound());
    const std::string shown = console.Take();
    EXPECT_NE(shown.find("Error at recv(): Connection timed out"), std::string::npos) << shown;
    // Still the login's connection alone, and the request itself never arrived, because the notice
    // before it was already lost.
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(server.Requests(59), 0u);

    // The server's counts run from its start, so 2 connections and 1 request mean that this second
    // try connected once and sent its request once.
    EXPECT_EQ(dir(), 0) << console.Take();
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_EQ(server.Requests(59), 1u);
}

// Lines shown while verbose is off are dropped, not held back: after the switch only the second
// call's lines appear. The empty failure line still prints as a bare line break, hence the two
// breaks in a row.
TEST(CmdEngine, StatusLinesOnlyWithVerbose) {
    StringConsole console;
    CQSTCmdEngine engine(console.Io());
    const CRequestResultArray lines = {{kLineInformation, "Connecting to server..."},
                                       {kLineFailure, ""},
                                       {kLineFailure, "Failed"}};
    engine.ShowStatusMessages(lines);
    EXPECT_EQ(console.Take(), "");
    engine.SetVerbose(true);
    engine.ShowStatusMessages(lines);
    EXPECT_EQ(console.Take(), "Connecting to server...\n\nFailed\n");
}

// Although a line of input is waiting, the first four questions print nothing and come back as
// still to ask, without applying to all.
TEST(CmdEngine, QuestionsTheConsoleDoesNotAsk) {
    StringConsole console("a\n");
    CQSTCmdEngine engine(console.Io());
    // An answer still to ask stays so: nobody answered for the user.
    for (const ContinueQuestion kind :
         {ContinueQuestion::checkIn, ContinueQuestion::checkOut, ContinueQuestion::undoCheckOut}) {
        const CPromptReply goOn = engine.AskContinueCheckedOutFile(kind, "Continue?");
        EXPECT_EQ(goOn.choice, Answer::ask);
        EXPECT_FALSE(goOn.applyToAll);
    }
    const CPromptReply recover = engine.AskRecoverOrPurgeDeletedCopy("Recover?");
    EXPECT_EQ(recover.choice, Answer::ask);
    EXPECT_FALSE(recover.applyToAll);
    EXPECT_EQ(console.Take(), "");

    // The writable-file question offers no merge, whatever the engine allows.
    const CPromptReply replace = engine.AskLeaveOrReplaceWritableFile(true, "Replace?");
    EXPECT_EQ(replace.choice, Answer::yes);
    EXPECT_FALSE(replace.applyToAll);
    EXPECT_EQ(console.Take().find("merge"), std::string::npos);
}

}  // namespace
}  // namespace qst
