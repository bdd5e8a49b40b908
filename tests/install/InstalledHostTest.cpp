// The two libraries as a GTK program loads them from an installed tree: the build installed
// with `cmake --install` into a prefix (the install.layout test), and GtkHost (GtkHost.c)
// loading <prefix>/lib/QSTVSCC.so or QSTMXSCC.so, built against the headers as installed.
// The host runs its own GTK main loop, calls the library from inside it and answers the
// library's real dialogs by keys on a display of the test's own, under the window manager;
// the library starts Seamwright and the explorer from <prefix>/bin. What the host checks
// is in GtkHost.c; here the test server, the settings the dialogs open with, and the host's
// end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

constexpr char kFixture[] = R"({
  "users": {"admin": "secret"},
  "databases": {"Main": {
    "projects": ["$/App", "$/Site"],
    "files": {"$/App/a.txt": "the server's text\n", "$/Site/a.txt": "the server's text\n"}}}})";

class InstalledHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartOwnDisplay()) << "the test's own display did not start";
        TestServerOptions options;
        options.dataPath = data.WriteFile("fixture.json", kFixture);
        server = std::make_unique<TestServer>(options);
        // The writable-file question is asked, whatever the defaults are.
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetWritableFileAnswer(1);
        std::string message;
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
        // The user's own copy of a.txt, writable and changed.
        std::ofstream(work / "a.txt") << "the user's copy\n";
        chmod((work / "a.txt").c_str(), 0644);
    }

    // The server of the last connection, which the connect dialogs show first, and the user
    // of the last login.
    void RememberServerAndUser() const {
        CExplorerState state;
        state.LoadKeepingDefaults();
        state.AddRecentServer("127.0.0.1", std::to_string(server->Port()));
        state.m_lastUserName = "admin";
        state.m_lastDatabaseAlias = "Main";
        std::string message;
        ASSERT_EQ(state.Save(message), 1) << message;
    }

    // Runs the host on the library; every check of the host's held.
    void RunHost(const std::string& library) {
        SpawnedProgram host({QST_GTK_HOST, library, QST_INSTALL_PREFIX, work.Path()});
        const ProgramResult result = host.Wait(420s);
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
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/QSTMXSCC";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/QSTMXSCC.ini")
        << "[SiteInfo]\r\nSiteCount=1\r\nSiteName0=Site1\r\n[Site1]\r\nServerName=127.0.0.1\r\n"
        << "ServerPort=" << server->Port()
        << "\r\nDatabaseAlias=Main\r\nRemoteProject=$/Site\r\nUserName=admin\r\n"
           "RememberPassword=0\r\n";
    RunHost("web");
}

}  // namespace
}  // namespace qst::test
