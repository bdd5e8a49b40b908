// The two libraries as a GTK program loads them from an installed tree: the build installed
// with `cmake --install` into a prefix (the install.layout test), and GtkHost (GtkHost.c)
// loading <prefix>/lib/QSTVSCC.so or QSTMXSCC.so, built against the headers as installed.
// The host runs its own GTK main loop, calls the library from inside it and answers the
// library's real dialogs by keys on a display of the test's own, under the window manager;
// the library starts Seamwright and the explorer from <prefix>/bin. What the host checks
// is in GtkHost.c; here the test server, the settings the dialogs open with, and the host's
// end; and, for the scenarios of what hosts do besides, what they need from outside the
// host (a reply held back, a memory checker around the host).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "tests/gui/TestDisplay.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;

// m.txt: the user checked out version 1, and another check-in followed.
constexpr char kFixture[] = R"({
  "users": {"admin": "secret"},
  "databases": {"Main": {
    "projects": ["$/App", "$/Site"],
    "files": {"$/App/a.txt": "the server's text\n", "$/Site/a.txt": "the server's text\n",
              "$/App/m.txt": {"versions": [{"text": "one\ntwo\nthree\n"},
                                           {"text": "ONE\ntwo\nthree\n"}],
                              "checkouts": [{"user": "admin", "version": 1}]}}}}})";

// The records of a valgrind report whose first line holds the title, each with the text of
// the function given somewhere in it (its stacks). A record runs to the next line that holds
// only the process's prefix.
std::vector<std::string> ReportRecords(const std::string& report, const std::string& title,
                                       const std::string& function) {
    std::vector<std::string> found;
    std::istringstream lines(report);
    std::string record;
    for (std::string line; std::getline(lines, line);) {
        const bool blank = line.find_first_not_of("=0123456789 ") == std::string::npos;
        if (line.find(title) != std::string::npos) {
            record = line + "\n";
        } else if (!record.empty() && !blank) {
            record += line + "\n";
        } else if (!record.empty()) {
            if (record.find(function) != std::string::npos) {
                found.push_back(record);
            }
            record.clear();
        }
    }
    return found;
}

// Reads and writes of memory already freed. (Other invalid reads in the report are the
// vector string routines' reading past a block's end in the same page, which is harmless.)
std::vector<std::string> UsesAfterFree(const std::string& report) {
    std::vector<std::string> found = ReportRecords(report, "Invalid read", "free'd");
    for (std::string& record : ReportRecords(report, "Invalid write", "free'd")) {
        found.push_back(std::move(record));
    }
    return found;
}

class InstalledHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartOwnDisplay()) << "the test's own display did not start";
        StartServer();
        // The writable-file question is asked, whatever the defaults are.
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetWritableFileAnswer(1);
        std::string message;
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
        // The user's own copy of a.txt, writable and changed.
        std::ofstream(work / "a.txt") << "the user's copy\n";
        chmod((work / "a.txt").c_str(), 0644);
    }

    // The test server on the fixture, with the faults given (--fault).
    void StartServer(std::vector<std::string> faults = {}) {
        server.reset();
        TestServerOptions options;
        options.dataPath = data.WriteFile("fixture.json", kFixture);
        options.faults = std::move(faults);
        server = std::make_unique<TestServer>(options);
    }

    // The server of the last connection, which the connect dialogs show first, and the user
    // of the last login; with a password, the login remembered for that server, with which
    // a project opens without a dialog.
    void RememberServerAndUser(const std::string& password = {}) const {
        CExplorerState state;
        state.LoadKeepingDefaults();
        state.AddRecentServer("127.0.0.1", std::to_string(server->Port()));
        state.m_lastUserName = "admin";
        state.m_lastDatabaseAlias = "Main";
        if (!password.empty()) {
            state.m_lastPassword = password;
            state.m_rememberPassword = 1;
            state.m_lastLoginServer = ServerAddress();
        }
        std::string message;
        ASSERT_EQ(state.Save(message), 1) << message;
    }

    // The web plug-in's one site, on the test server.
    void StoreSite() const {
        const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QSTMXSCC";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/QSTMXSCC.ini")
            << "[SiteInfo]\r\nSiteCount=1\r\nSiteName0=Site1\r\n[Site1]\r\nServerName=127.0.0.1\r\n"
            << "ServerPort=" << server->Port()
            << "\r\nDatabaseAlias=Main\r\nRemoteProject=$/Site\r\nUserName=admin\r\n"
               "RememberPassword=0\r\n";
    }

    std::string ServerAddress() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    std::vector<std::string> HostArguments(const std::string& library,
                                           const std::string& scenario) const {
        return {QST_GTK_HOST, library, QST_INSTALL_PREFIX, work.Path(), scenario, ServerAddress()};
    }

    // Every check of the host's held.
    void ExpectHostPassed(const ProgramResult& result) const {
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << "out:\n"
                                      << result.out << "\nerr:\n"
                                      << result.err << "\nserver:\n"
                                      << ReadFile(server->LogPath());
        // Nothing of the toolkit complained in the host's process.
        for (const char* complaint : {"-WARNING **", "-CRITICAL **"}) {
            EXPECT_EQ(result.err.find(complaint), std::string::npos) << result.err;
        }
    }

    // Runs the host on the library in the scenario (GtkHost.c).
    void RunHost(const std::string& library, const std::string& scenario = "dialogs") {
        SpawnedProgram host(HostArguments(library, scenario));
        ExpectHostPassed(host.Wait(420s));
    }

    TempDir data;
    TempDir work;
    std::unique_ptr<TestServer> server;
};

// The provider: Connect To Server and Login, the question whether to pick another project
// for a missing one, a writable file in the way of a get, a comparison with the installed
// Seamwright and the host's next calls, the installed explorer, the check-out options, and
// the history from a day typed into the History Options' From field and confirmed with Enter.
TEST_F(InstalledHostTest, AGtkHostKeepsItsLoopThroughTheProvidersDialogsAndPrograms) {
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser());
    RunHost("scc");
    EXPECT_EQ(server->FindLogLines({"\"GetFileHistory\"", "2001-02-03T00:00:00"}).size(), 1U)
        << "the history was not asked from the day typed\n"
        << ReadFile(server->LogPath());
}

// The web plug-in: Connect to Server and Database Settings for a stored site, each line of the
// connect once in the status window, a writable file in the way of a get, Show Differences
// with the installed Seamwright and the host's next call, the properties opened in front of
// that Seamwright, maximised, the installed explorer, and the batch comment cancelled with
// Escape; its windows over the host's, transient for it.
TEST_F(InstalledHostTest, AGtkHostKeepsItsLoopThroughTheWebPlugInsDialogsAndPrograms) {
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser());
    StoreSite();
    RunHost("web");
}

// The host ends its own loop from a timer while a dialog of the library is up (the provider's
// check-out options, the web plug-in's Connect to Server): the loop ends as soon as the call
// returns, not at the host's next quit.
TEST_F(InstalledHostTest, TheHostsQuitDuringALibraryDialogEndsItsLoopOnceTheCallReturns) {
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser());
    StoreSite();
    for (const char* library : {"scc", "web"}) {
        SCOPED_TRACE(library);
        RunHost(library, "quit");
    }
}

// The IDE gives its context up from a timer while a rename on it runs: the call, whose reply
// the server holds until then, goes on with the context and ends well, and the context is
// freed once it returned. The host runs under valgrind, which reports any access to freed
// memory and any block nobody freed.
TEST_F(InstalledHostTest, AContextGivenUpDuringACallIsFreedWhenTheCallReturns) {
    StartServer({"hold=6"});
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser("secret"));
    const std::string report = data / "valgrind.log";
    std::vector<std::string> arguments = {"valgrind", "--log-file=" + report, "--leak-check=full",
                                          "--show-leak-kinds=definite"};
    for (const std::string& argument : HostArguments("scc", "free")) {
        arguments.push_back(argument);
    }
    SpawnedProgram host(arguments);
    const bool givenUp = host.WaitForOutput("context given up during the rename", 400s);
    // The rename's request may reach the server after the host gave the context up.
    const bool held = !server->WaitForLogLines({"\"event\": \"hold\""}, 1, 400s).empty();
    server->ReleaseHeldReplies();
    ExpectHostPassed(host.Wait(420s));
    ASSERT_TRUE(givenUp);
    ASSERT_TRUE(held);
    const std::string text = ReadFile(report);
    EXPECT_EQ(UsesAfterFree(text), std::vector<std::string>{});
    EXPECT_EQ(ReportRecords(text, "definitely lost in loss record", "InitializeProvider"),
              std::vector<std::string>{});
    EXPECT_EQ(server->FindLogLines({"\"event\": \"request\"", "\"code\": 6,"}).size(), 1u);
}

// A get over m.txt, checked out and changed on both sides, answered Merge: Seamwright writes
// the merge and the provider learns that it did, whether the host ignores SIGCHLD or reaps
// every child itself.
TEST_F(InstalledHostTest, AMergeSucceedsWhateverTheHostDoesWithSigchld) {
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser("secret"));
    for (const char* scenario : {"merge-ignore", "merge-reap"}) {
        SCOPED_TRACE(scenario);
        // Each run's copy is made from the version checked out: the record of the copy the
        // run before merged would name the version that merge brought in.
        std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Orvanta");
        std::ofstream(work / "m.txt", std::ios::binary | std::ios::trunc) << "one\ntwo\nTHREE\n";
        chmod((work / "m.txt").c_str(), 0644);
        RunHost("scc", scenario);
    }
}

// Loaded by "./lib/QSTVSCC.so" from the prefix, after which the host changes its folder: the
// library starts the explorer and the comparison from the installed tree all the same.
TEST_F(InstalledHostTest, ALibraryLoadedByARelativePathFindsItsProgramsAfterTheHostMoves) {
    ASSERT_NO_FATAL_FAILURE(RememberServerAndUser("secret"));
    RunHost("scc", "relative");
}

}  // namespace
}  // namespace qst::test
