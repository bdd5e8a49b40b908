// The explorer engine end to end against the test server: connect and login with the cache
// of each login, the entry frame (pre-operation notice, idle timer), the refresh modes as
// one table, the shared cache file under another process's lock or unreadable, the batched
// file information, the single-request entries and the sub-items of a selection.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/foundation/Digests.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/StatusCodes.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/explorer/ExplorerTestEngine.h"
#include "tests/support/SpawnedProgram.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CTestExplorerEngine;
using test::Occurrences;
using test::RequestCodes;
using test::TempDir;
using test::TestServer;

// The tests lean on exact counts in this tree. Below $/Proj five files are live (a.txt, co.txt,
// s.txt, d.txt, o.txt), which is the number of paths the comparison test expects in one request;
// d1 to d3 are created and deleted again so that the purge tests have something to purge. Adding a
// file, a check-out or a project here changes the expected lists of several tests.
constexpr char kFixture[] = R"({
  "users": {"admin": "admin", "alice": "pw"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub/Deep", "$/Proj/Other", "$/Web"],
    "files": {
      "$/top.txt": "top\n",
      "$/Proj/a.txt": "alpha\n",
      "$/Proj/co.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/Proj/Sub/s.txt": {"text": "sub\n", "checkouts": [{"user": "admin"}]},
      "$/Proj/Sub/Deep/d.txt": "deep\n",
      "$/Proj/Other/o.txt": "other\n",
      "$/Proj/d1.txt": "1", "$/Proj/d2.txt": "2", "$/Proj/d3.txt": "3"},
    "deleted": ["$/Proj/d1.txt", "$/Proj/d2.txt", "$/Proj/d3.txt"],
    "web_projects": {"$/Web": "/srv/www/site"}}}})";

// Members are destroyed in reverse order of declaration, so the engine goes before the server it
// is connected to, and both go before the temporary folder. Keep that order when adding members.
class ExplorerServerTest : public ::testing::Test {
protected:
    // Each fault string changes how the test server answers one request code, for example
    // "status=59:1:Tree refused". The window is cleared at the end, so Lines() in a test holds
    // only what the test's own calls reported and not the connect and login.
    void Start(std::vector<std::string> faults = {}) {
        server = test::StartFixtureServer(data, kFixture, std::move(faults));
        engine = std::make_unique<CTestExplorerEngine>();
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        engine->ClearWindow();
    }
    // The number of log lines so far. Taken before an operation and handed to RequestCodes, it
    // leaves out the requests of the login and of earlier steps.
    std::size_t LogMark() const { return server->LogLines().size(); }
    // The engine's own tree, not a copy: a test seeds and inspects the same object that the
    // refreshes merge into. The engine must exist first.
    CProjectTreeCache& cache() { return engine->GetProjectTreeCache(); }

    // Every project (with "loaded" when its sub-projects are fetched) and file (with its
    // check-out code and users) of the cache below the project, sorted.
    std::vector<std::string> Snapshot(const std::string& project) {
        std::vector<std::string> shown;
        // A std::function because the walk calls itself for each sub-project, which a lambda held
        // in an auto variable cannot do by its own name.
        std::function<void(const std::string&)> walk = [&](const std::string& path) {
            // A project ends in a slash, which tells it from a file: "$/Proj/ loaded" or just
            // "$/Proj/".
            shown.push_back(path + "/" + (cache().IsProjectTreeLoaded(path) ? " loaded" : ""));
            CFileItemInfoArray items;
            cache().GetProjectItems(path, items);
            for (const CFileItemInfo& item : items) {
                // The blank before the users is written even when there are none, so a file that
                // is not checked out reads "$/Proj/a.txt 0 " with a trailing blank. The expected
                // lists must keep it.
                shown.push_back(JoinProjectPath(path, item.name) + " " +
                                std::to_string(item.iconCode) + " " + item.checkedOutUsers);
            }
            CProjectInfoArray subs;
            cache().GetSubProjects(path, subs);
            for (const CProjectInfo& sub : subs) {
                walk(JoinProjectPath(path, sub.name));
            }
        };
        walk(project);
        // Sorted by bytes, capitals before small letters, so that the comparison does not depend
        // on the order in which the cache hands out its entries.
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    test::CPrivateDataFolders m_folders;
    TempDir data;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    bool cancelled = false;
    std::string message;
};

// ---- Connect and login ------------------------------------------------------------------

TEST_F(ExplorerServerTest, EachLoginOpensTheCacheOfItsServerDatabaseAndUser) {
    // Start() is not used here, as it would already log in; the test has to look at the state
    // between the connect and the first login.
    server = test::StartFixtureServer(data, kFixture);
    engine = std::make_unique<CTestExplorerEngine>();
    // The idle timer runs between operations; a connect neither stops nor restarts it.
    engine->GetIdleTimer().Start();
    int mode = -1;
    ServerValue value{};
    ASSERT_EQ(engine->ConnectToServer(test::AddressOf(*server), mode, value, cancelled, message),
              0);
    EXPECT_TRUE(engine->GetIdleTimer().IsRunning());
    EXPECT_EQ(engine->GetServerHost(), "127.0.0.1");
    EXPECT_EQ(engine->GetServerPort(), server->Port());
    // A connect alone opens no cache file. The file's name needs the database and the user, which
    // are known only after a login.
    EXPECT_EQ(cache().GetLocalCache(), nullptr);

    bool mustChange = false;
    int daysLeft = 0;
    // Every login writes to the same message variable, so a check that uses the text must come
    // before the next login.
    const auto login = [&](const std::string& user, const std::string& password) {
        return engine->LoginDatabase({.user = user, .password = password, .database = "Main"},
                                     test::DefaultTestUserKey(), mustChange, daysLeft, cancelled,
                                     message);
    };
    // A failed login keeps the connection's host and port and shows its two lines.
    engine->ClearWindow();
    // The leading digit of each shown line is 1 for progress or success and 0 for a failure. The
    // second line expected below is therefore "0 " followed by the very text the caller got in
    // message.
    EXPECT_NE(login("admin", "wrong"), 0);
    EXPECT_EQ(engine->GetServerHost(), "127.0.0.1");
    EXPECT_EQ(engine->GetUserName(), "");
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Logging in database...", "0 " + message}));

    ASSERT_EQ(login("admin", "admin"), 0) << message;
    EXPECT_EQ(engine->GetUserName(), "admin");
    EXPECT_EQ(engine->GetDatabase(), "Main");
    ASSERT_NE(cache().GetLocalCache(), nullptr);
    // The path is copied because GetLocalCache() reports another file once alice has logged in,
    // while admin's file is still to be read.
    const std::string adminFile = cache().GetLocalCache()->GetCacheFilePath();
    EXPECT_EQ(fs::path(adminFile).filename(),
              CacheServerName("127.0.0.1", server->Port()) + "__Main_admin.qst");
    // Fills admin's cache with a tree. Without it there would be nothing to find in the file
    // later, nor anything that could wrongly show up for alice.
    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    EXPECT_NE(cache().HasProject("$/Proj/Sub"), 0);

    // Another user's login switches to that user's cache; the first tree stays in its file.
    ASSERT_EQ(login("alice", "pw"), 0) << message;
    const std::string aliceFile = cache().GetLocalCache()->GetCacheFilePath();
    EXPECT_EQ(fs::path(aliceFile).filename(),
              CacheServerName("127.0.0.1", server->Port()) + "__Main_alice.qst");
    // Alice has not refreshed anything yet, so a project found here could only be left over from
    // admin's tree in memory.
    EXPECT_EQ(cache().HasProject("$/Proj"), 0);
    // Reads the file itself rather than asking the engine, which now holds alice's tree. This
    // shows that admin's tree reached the disk.
    std::ifstream adminCache(adminFile, std::ios::binary);
    std::stringstream adminText;
    adminText << adminCache.rdbuf();
    EXPECT_NE(adminText.str().find("Sub"), std::string::npos);

    // Logging in again as admin finds the tree of the first login.
    ASSERT_EQ(login("admin", "admin"), 0) << message;
    // No refresh has run since this login, so the project can only have come from admin's cache
    // file.
    EXPECT_NE(cache().HasProject("$/Proj/Sub"), 0);
}

TEST_F(ExplorerServerTest, DatabaseAliasesAreSilentOnSuccessAndThePasswordChangeShowsItsLines) {
    Start();
    // The list starts with an entry the server does not have, to show that a successful call
    // replaces the content instead of appending to it.
    std::vector<std::string> aliases{"stale"};
    ASSERT_EQ(engine->GetDatabaseAlias(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
    EXPECT_TRUE(engine->Lines().empty());

    ASSERT_EQ(engine->ChangePassword("fresh", cancelled, message), 0) << message;
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Changing password ... ", "1 Completed"}));
}

TEST_F(ExplorerServerTest, AFailedAliasListShowsOneLineAndKeepsTheList) {
    // Request 44 is answered with status 1 and this text. The 1 comes back as the return value,
    // and the text appears behind the name of the failed step in the one line shown.
    Start({"status=44:1:No aliases today"});
    std::vector<std::string> aliases{"kept"};
    EXPECT_EQ(engine->GetDatabaseAlias(aliases, cancelled, message), 1);
    EXPECT_EQ(aliases, std::vector<std::string>{"kept"});
    EXPECT_EQ(engine->Lines(),
              std::vector<std::string>{"0 Getting database alias...: No aliases today"});
}

// ---- The entry frame ----------------------------------------------------------------------

// A progress window that notes, at each status report, whether the idle timer ran.
class CTimerWatchingWindow final : public IOperationSink {
public:
    // Only a reference is kept, so the session must outlive the window. In the test the session is
    // the fixture's engine and the window a local variable.
    explicit CTimerWatchingWindow(CQSTClientSession& session) : m_session(session) {}
    void ShowProgressPosition(int) override {}
    void EndProgress() override {}
    void ShowStatusLines(const CRequestResultArray&) override {
        // Samples the timer at the moment of the report, which is the only way to see its state in
        // the middle of an entry; after the call it is running again.
        timerRan.push_back(m_session.GetIdleTimer().IsRunning());
    }
    std::vector<bool> timerRan;

private:
    CQSTClientSession& m_session;
};

TEST_F(ExplorerServerTest, ThePreOperationNoticeGoesOutOnlyWhenItsSettingIsOn) {
    Start();
    // With the setting on, the refresh sends two requests, the notice (82) before its own (59).
    // The expected list also fixes their order.
    engine->SetPreOperation(1);
    std::size_t mark = LogMark();
    ASSERT_EQ(engine->RefreshFileList("$/", cancelled, message), 0) << message;
    EXPECT_EQ(RequestCodes(*server, mark), (std::vector<int>{82, 59}));

    engine->SetPreOperation(0);
    // A new mark, as the log still holds the 82 and 59 of the first refresh.
    mark = LogMark();
    ASSERT_EQ(engine->RefreshFileList("$/", cancelled, message), 0) << message;
    EXPECT_EQ(RequestCodes(*server, mark), std::vector<int>{59});
}

// The server vanishes (its packets dropped from then on) as Refresh sends its notice: the
// refresh ends with the lost connection once the keep-alive probes give up (shortened here
// from about two minutes), not with a connect made again for its own request, which a
// server that is gone would leave to wait out the connect's limit. The next refresh, the
// user's next action, connects again.
TEST_F(ExplorerServerTest, ARefreshWhoseServerVanishedEndsWithTheLostConnection) {
    // Created before Start(), so that the shortened probe times are in place when the connection
    // is opened. It also supplies the time limit checked below.
    const test::CShortKeepAlive keepAlive;
    Start({"vanish=82:1"});
    engine->SetPreOperation(1);
    // The count before the refresh. The same count afterwards shows that the refresh did not
    // connect a second time.
    ASSERT_EQ(server->Connections(), 1u);
    {
        // A safety net against a hang: after 60 seconds it requests a cancel. It lives only in
        // this block, so that it cannot cancel the second refresh. That cancelled is still false
        // afterwards shows that the probes ended the wait and not this net.
        const test::CStopAfter stop(std::chrono::seconds(60), [&] { engine->RequestCancel(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine->RefreshProject("$/", cancelled, message), kStatusSocketError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, keepAlive.LostConnectionBound());
    }
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(message, "Error at recv(): Connection timed out\r\n");
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Updating $/...",
                                        "0 Error at recv(): Connection timed out\r\n"}));
    EXPECT_EQ(server->Connections(), 1u);
    // The notice was the last thing sent; the refresh's own request never reached the server.
    EXPECT_EQ(server->Requests(59), 0u);

    engine->ClearWindow();
    ASSERT_EQ(engine->RefreshProject("$/", cancelled, message), 0) << message;
    // The second refresh opened a connection of its own, and its request is the first 59 the
    // server has seen.
    EXPECT_EQ(server->Connections(), 2u);
    EXPECT_EQ(server->Requests(59), 1u);
}

TEST_F(ExplorerServerTest, TheIdleTimerStopsForAnEntryAndRunsAgainAfterItsFailure) {
    Start({"status=59:1:Tree refused"});
    CTimerWatchingWindow window(*engine);
    engine->SetProgressWindow(&window);
    // The timer has to run beforehand, otherwise the two false values below would show nothing
    // about the entry having stopped it.
    engine->GetIdleTimer().Start();

    EXPECT_EQ(engine->RefreshFileList("$/", cancelled, message), 1);
    EXPECT_EQ(message, "Tree refused");
    // One sample for the line that announces the step and one for the line that reports its
    // failure. The timer stood still at both, although it runs again once the call has returned.
    EXPECT_EQ(window.timerRan, (std::vector<bool>{false, false}));
    EXPECT_TRUE(engine->GetIdleTimer().IsRunning());

    // A project the cache does not know fails before any request, the timer again restarted.
    window.timerRan.clear();
    // From here the log must stay unchanged: the project is looked up in the cache first, and the
    // lookup fails before anything is sent.
    const std::size_t mark = LogMark();
    EXPECT_EQ(engine->RefreshProject("$/Nowhere", cancelled, message), kStatusProjectNotFound);
    EXPECT_EQ(message, "Project not found");
    EXPECT_TRUE(RequestCodes(*server, mark).empty());
    EXPECT_TRUE(engine->GetIdleTimer().IsRunning());
    // Even without a request the entry shows its two lines, and the timer is stopped during both
    // of them.
    EXPECT_EQ(window.timerRan, (std::vector<bool>{false, false}));
}

// ---- Refresh modes ----------------------------------------------------------------------

TEST_F(ExplorerServerTest, EachRefreshModeAsksForItsPartAndMergesItIntoTheCache) {
    // The cache before every row: the server's "Sub" spelled "sub", a project and a file the
    // server does not have, "a.txt" spelled "A.TXT", and two check-outs the server no longer
    // has (one of a shared file, code 4).
    const auto seed = [&] {
        // Emptied first, as the row before has merged the server's state into the cache. Each row
        // must start from the same content, whatever ran before it.
        cache().Reset();
        ASSERT_NE(cache().AddProject("$/", "Proj"), 0);
        cache().AddProject("$/Proj", "sub");
        cache().AddProject("$/Proj", "Stale");
        cache().AddItem("$/Proj", "A.TXT");
        cache().AddItem("$/Proj", "gone.txt");
        cache().AddItem("$/Proj/sub", "old.txt");
        // The item is fetched as a copy, changed and stored back; changing the copy alone would
        // leave the cache as it was.
        CFileItemInfo gone = cache().GetItem("$/Proj", "gone.txt");
        gone.iconCode = kIconCheckedOut;
        gone.checkedOutUsers = "admin";
        gone.checkOutFolder = "/w";
        cache().UpdateItem("$/Proj", "gone.txt", gone);
        CFileItemInfo old = cache().GetItem("$/Proj/sub", "old.txt");
        // The shared code makes the last row tell two cases apart: when the check-out is gone,
        // old.txt falls from 4 to 2, while the unshared gone.txt falls from 3 to 0.
        old.iconCode = kIconSharedCheckedOut;
        old.checkedOutUsers = "admin";
        cache().UpdateItem("$/Proj/sub", "old.txt", old);
    };
    // The call is stored as a function so that it runs only after the seeding and the log mark.
    // The cache lists are written in reading order and sorted before they are compared.
    struct Case {
        const char* mode;
        std::function<int()> run;
        std::string firstLine;
        std::vector<int> requests;
        std::vector<std::string> cache;
    };
    // What survives shows how far a mode reaches. Mode 2 replaces only the files of $/Proj, so
    // "Stale" and the spelling "sub" stay. Mode 3 replaces everything below, so old.txt goes. Mode
    // 4 renews the tree and the files of $/Proj but keeps old.txt one level down. Mode 5 corrects
    // check-out states, adds checked-out items it did not know and removes nothing.
    const std::vector<Case> cases = {
        {"0 project tree",
         [&] {
             // Only projects are merged: "Stale" goes, "Other" and "Deep" arrive, and "sub" takes
             // the server's spelling without losing old.txt. A.TXT and gone.txt stay as seeded,
             // since this mode does not touch files.
             return engine->RefreshProjectTree("$/Proj", RefreshMode::allSubProjects, cancelled,
                                               message);
         },
         "1 Updating project tree of $/Proj...",
         {59, 37},
         {"$/Proj/", "$/Proj/A.TXT 0 ", "$/Proj/gone.txt 3 admin", "$/Proj/Other/", "$/Proj/Sub/",
          "$/Proj/Sub/Deep/", "$/Proj/Sub/old.txt 4 admin"}},
        {"1 two levels",
         [&] {
             // The same projects as in the row above, with one difference: $/Proj itself is now
             // marked as loaded. The projects below it are not, "Deep" included, although it is in
             // the cache.
             return engine->RefreshProjectTree("$/Proj", RefreshMode::twoLevels, cancelled,
                                               message);
         },
         "1 Updating project tree of $/Proj...",
         {59, 37},
         {"$/Proj/ loaded", "$/Proj/A.TXT 0 ", "$/Proj/gone.txt 3 admin", "$/Proj/Other/",
          "$/Proj/Sub/", "$/Proj/Sub/Deep/", "$/Proj/Sub/old.txt 4 admin"}},
        {"2 file list",
         [&] { return engine->RefreshFileList("$/Proj", cancelled, message); },
         "1 Updating file list of $/Proj...",
         {59},
         {"$/Proj/", "$/Proj/Stale/", "$/Proj/a.txt 0 ", "$/Proj/co.txt 3 admin", "$/Proj/sub/",
          "$/Proj/sub/old.txt 4 admin"}},
        {"3 full",
         [&] { return engine->RefreshProjectFully("$/Proj", cancelled, message); },
         "1 Getting sub items info of $/Proj...",
         {59, 37},
         {"$/Proj/ loaded", "$/Proj/Other/ loaded", "$/Proj/Other/o.txt 0 ", "$/Proj/Sub/ loaded",
          "$/Proj/Sub/Deep/ loaded", "$/Proj/Sub/Deep/d.txt 0 ", "$/Proj/Sub/s.txt 3 admin",
          "$/Proj/a.txt 0 ", "$/Proj/co.txt 3 admin"}},
        {"4 project and files",
         [&] { return engine->RefreshProject("$/Proj", cancelled, message); },
         "1 Updating $/Proj...",
         {59, 37},
         {"$/Proj/ loaded", "$/Proj/Other/", "$/Proj/Sub/", "$/Proj/Sub/Deep/",
          "$/Proj/Sub/old.txt 4 admin", "$/Proj/a.txt 0 ", "$/Proj/co.txt 3 admin"}},
        {"5 checked out",
         [&] { return engine->GetCheckedOutItems("$/Proj", true, cancelled, message); },
         "1 Getting checked out items info of $/Proj...",
         {101},
         {"$/Proj/", "$/Proj/A.TXT 0 ", "$/Proj/Stale/", "$/Proj/Sub/", "$/Proj/Sub/old.txt 2 ",
          "$/Proj/Sub/s.txt 3 admin", "$/Proj/co.txt 3 admin", "$/Proj/gone.txt 0 "}},
    };
    // One server and one login serve all rows, as the refreshes only read from the server; just
    // the cache has to be set back in between.
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fatal failure inside the lambda would only leave the lambda. This wrapper makes it end
        // the test, so that no mode runs on a half-seeded cache.
        ASSERT_NO_FATAL_FAILURE(seed());
        engine->ClearWindow();
        const std::size_t mark = LogMark();
        ASSERT_EQ(c.run(), 0) << message;
        EXPECT_EQ(RequestCodes(*server, mark), c.requests);
        std::vector<std::string> expected = c.cache;
        // Snapshot() sorts the same way, so the rows above need not follow byte order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Snapshot("$/Proj"), expected);
        EXPECT_EQ(engine->Lines(), (std::vector<std::string>{c.firstLine, "1 Completed"}));
    }
}

TEST_F(ExplorerServerTest, TheRootsChildrenAndTheWebProjectsAfterATreeRefresh) {
    Start();
    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::twoLevels, cancelled, message), 0)
        << message;
    CProjectInfoArray subs;
    cache().GetSubProjects("$/", subs);
    // The root has two children, Proj and Web. "$/Proj/Sub" is checked separately because it lies
    // on the second level, which this mode has to reach as well.
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].name, "Proj");
    EXPECT_NE(cache().HasProject("$/Proj/Sub"), 0);
    EXPECT_TRUE(cache().GetProjectInfo("$/Web").webProject);
    EXPECT_FALSE(cache().GetProjectInfo("$/Proj").webProject);

    // Both lists are filled in parallel: the folder at an index belongs to the project at the same
    // index.
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    ASSERT_EQ(engine->ListWebProjects(projects, folders, message), 0);
    EXPECT_EQ(projects, std::vector<std::string>{"$/Web"});
    EXPECT_EQ(folders, std::vector<std::string>{"/srv/www/site"});
}

TEST_F(ExplorerServerTest, ARefreshForAComparisonKeepsTheServersDigests) {
    Start();
    // Added by hand, as no refresh has run yet and the cache does not know the project.
    cache().AddProject("$/", "Proj");
    ASSERT_EQ(engine->RefreshForCompare("$/Proj", EndOfLine::unixLf, cancelled, message), 0)
        << message;
    // Two steps with a pair of lines each: first the tree with its files, then the information
    // that carries the digests.
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Getting sub items info of $/Proj...", "1 Completed",
                                        "1 Getting files common info...", "1 Completed"}));
    // Works out the expected digest from the fixture's text instead of a stored constant. The
    // texts end their lines with a line feed, which matches the unixLf passed to the refresh.
    const auto digestOf = [](const std::string& text) {
        Digest digest{};
        CMD5Context context;
        context.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        context.Final(digest);
        return digest;
    };
    EXPECT_EQ(cache().GetItemByPath("$/Proj/a.txt").digest, digestOf("alpha\n"));
    EXPECT_EQ(cache().GetItemByPath("$/Proj/Sub/Deep/d.txt").digest, digestOf("deep\n"));
    EXPECT_TRUE(cache().IsProjectTreeLoaded("$/Proj/Sub/Deep"));
    // The files of all projects below $/Proj go into a single request. Its five paths are a.txt,
    // co.txt, s.txt, d.txt and o.txt; the three deleted files are not asked for.
    const std::vector<std::string> infos = test::RequestLines(*server, 67);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(Occurrences(infos[0], "\"path\": "), 5u);
}

TEST_F(ExplorerServerTest, AFailedInformationRequestOfAComparisonStoresNoDigest) {
    // Only the second step fails. The tree request before it succeeds, so its result is already in
    // the cache when the error comes back.
    Start({"status=67:1:No information"});
    cache().AddProject("$/", "Proj");
    EXPECT_EQ(engine->RefreshForCompare("$/Proj", EndOfLine::unixLf, cancelled, message), 1);
    EXPECT_EQ(engine->Lines().back(), "0 No information");
    EXPECT_EQ(cache().GetItemByPath("$/Proj/a.txt").digest, Digest{});
    EXPECT_NE(cache().HasItemByPath("$/Proj/a.txt"), 0) << "the tree itself was merged";
}

// ---- Cache updates after file operations ------------------------------------------------

TEST_F(ExplorerServerTest, FileResultsAndCheckOutStatesEnterTheCacheForTheLoggedInUser) {
    Start();
    // Only the project is cached, not a.txt. The first record below brings the file in, while the
    // record for $/Other must not bring in anything.
    ASSERT_NE(cache().AddProject("$/", "Proj"), 0);
    cache().SetWorkingFolder("$/Proj", "/w");
    platform::COleDateTime first(2024, 3, 1, 10, 0, 0);
    platform::COleDateTime second(2024, 3, 2, 10, 0, 0);
    CFileResultRecordArray records;
    AppendFileResult("$/Proj/a.txt", "/w/a.txt", 3, 3, true, true, CLocalStamp{first}, false, {},
                     records);
    // Written somewhere else than the working folder: the server version, and that copy's own
    // record beside the working folder's.
    AppendFileResult("$/Proj/a.txt", "/elsewhere/a.txt", 4, 4, true, true, CLocalStamp{second},
                     false, {}, records);
    // Not cached and not to be added: nothing changes, not even the project.
    AppendFileResult("$/Other/b.txt", "/w/b.txt", 1, 1, false, true, CLocalStamp{second}, false, {},
                     records);
    // -1 leaves the local version and its time.
    AppendFileResult("$/Proj/a.txt", "/w/a.txt", 0, -1, true, true, CLocalStamp{second}, false, {},
                     records);
    // The records take effect in their order. For a.txt the server version goes from 3 to 4 and
    // stays there, as the last record gives 0. The local version stays 3, because the second
    // record was written outside the working folder and the last one gives -1.
    engine->UpdateCachedFileItems(records);
    const CFileItemInfo a = cache().GetItemByPath("$/Proj/a.txt");
    EXPECT_EQ(a.remoteVersion, 4);
    EXPECT_EQ(a.localVersion, 3);
    // Still the time of the first record, although the later ones carry the second time: it
    // belongs to the local version and changes only together with it.
    EXPECT_EQ(a.localCopyTime, first);
    ASSERT_EQ(a.localCopies.count("/w/a.txt"), 1u);
    EXPECT_EQ(a.localCopies.at("/w/a.txt").version, 3);
    ASSERT_EQ(a.localCopies.count("/elsewhere/a.txt"), 1u);
    EXPECT_EQ(a.localCopies.at("/elsewhere/a.txt"), (CLocalCopy{4, second}));
    EXPECT_EQ(cache().HasProject("$/Other"), 0);

    // The check-out folder stays only while the logged-in user alone holds the check-out.
    struct Case {
        int code;
        const char* users;
        const char* folder;
    };
    // The first row spells the user in capitals, as names are compared without regard to case. In
    // the second somebody else holds the check-out, in the third the user shares it, and in the
    // last nobody holds it; these three clear the folder.
    for (const Case& c : std::vector<Case>{{kIconCheckedOut, "ADMIN", "/w"},
                                           {kIconCheckedOut, "bob", ""},
                                           {kIconCheckedOutBySeveral, "admin,bob", ""},
                                           {kIconNotCheckedOut, "", ""}}) {
        // Set again for every row, since a row that clears the folder would otherwise leave the
        // next one nothing to keep or clear.
        engine->SetCachedCheckOutFolder("$/Proj/a.txt", "/w");
        ASSERT_TRUE(engine->UpdateCachedItemState("$/Proj/a.txt", c.code, second, c.users, 0));
        const CFileItemInfo item = cache().GetItemByPath("$/Proj/a.txt");
        EXPECT_EQ(item.checkOutFolder, c.folder) << c.users;
        EXPECT_EQ(item.iconCode, c.code);
        EXPECT_EQ(item.remoteVersion, 4) << "a version of 0 keeps the cached one";
    }
}

// ---- The shared cache file --------------------------------------------------------------

TEST_F(ExplorerServerTest, ALockHeldByAnotherProcessIsReportedAndTheFileLeftAlone) {
    Start();
    CLocalCache* local = cache().GetLocalCache();
    ASSERT_NE(local, nullptr);
    // Replaces the pause between attempts to get the lock with nothing, so that the retries run
    // through at once.
    local->SetRetrySleep([](int) {});
    const std::string cacheFile = local->GetCacheFilePath();
    const std::string lockFile = cacheFile + ".lck";
    // The content before the lock is taken, for the byte-by-byte comparison at the end.
    std::ifstream before(cacheFile, std::ios::binary);
    std::stringstream saved;
    saved << before.rdbuf();

    // flock(1) holds the lock while cat waits for its input.
    test::SpawnedProgram holder({"flock", "-x", lockFile, "cat"}, true);
    // A separate descriptor just for probing. A lock taken with flock belongs to the open file, so
    // this one competes with the other process like any stranger.
    const int probe = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    bool held = false;
    // Starting a process takes a while, so the test polls: at most 500 tries with 10 milliseconds
    // between them, about five seconds in all.
    for (int k = 0; k < 500 && !held; ++k) {
        // Getting the lock means that the other process does not hold it yet. It has to be
        // released at once, or the probe itself would keep the other process waiting.
        if (flock(probe, LOCK_EX | LOCK_NB) == 0) {
            flock(probe, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            held = true;
        }
    }
    close(probe);
    ASSERT_TRUE(held) << "the other process never took the lock";

    EXPECT_EQ(engine->LockAndReloadCache(message), 0);
    EXPECT_EQ(engine->Lines(), std::vector<std::string>{"0 " + std::string(kTextCacheLockFailed)});
    // After the failed lock no cache file may stay open, as a later step could otherwise write to
    // it without holding the lock.
    EXPECT_EQ(cache().GetOpenCacheFile(), nullptr);

    // A refresh meanwhile goes on in memory and leaves the file to the other process.
    engine->ClearWindow();
    // The missing lock does not fail the refresh: it returns 0, and the lock's error line stands
    // between the refresh's own two lines.
    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    EXPECT_NE(cache().HasProject("$/Proj/Sub"), 0);
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Updating project tree of $/...",
                                        "0 " + std::string(kTextCacheLockFailed), "1 Completed"}));
    std::ifstream after(cacheFile, std::ios::binary);
    std::stringstream now;
    now << after.rdbuf();
    EXPECT_EQ(now.str(), saved.str());

    // With its input closed cat ends, flock ends with it, and the lock is released.
    holder.CloseInput();
}

TEST_F(ExplorerServerTest, ACacheFileThatCannotBeReadIsClosedUnwritten) {
    Start();
    const std::string cacheFile = cache().GetLocalCache()->GetCacheFilePath();
    // Another process left a file this one cannot read (and a newer one than it read).
    const std::string damaged = "not a cache file\r\n";
    // The temporary stream is closed at the end of this statement. That has to happen before the
    // time is set below, because a later flush would set the file's time back to now.
    std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << damaged;
    // An hour ahead, so that the file counts as changed since the engine last read it, however
    // coarse the file system's clock is.
    fs::last_write_time(cacheFile, fs::file_time_type::clock::now() + std::chrono::hours(1));

    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    const std::vector<std::string> lines = engine->Lines();
    // The refresh's opening line, the cache file's error and the closing line. The refresh still
    // succeeds, with its result held in memory.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "0 Failed to update cache file. Please try again later");
    std::ifstream after(cacheFile, std::ios::binary);
    std::stringstream now;
    now << after.rdbuf();
    // The unreadable content must stay as it is; overwriting it would destroy what another process
    // has written.
    EXPECT_EQ(now.str(), damaged);
    EXPECT_EQ(cache().GetOpenCacheFile(), nullptr);
}

// ---- Batched file information -----------------------------------------------------------

TEST_F(ExplorerServerTest, TwelveHundredRecordsGoInBatchesOfFiveHundredOverTheSubRange) {
    Start();
    // 1200 is not a multiple of 500, so the last batch is a partial one: 500, 500 and 200.
    CServerFileInfoArray records(1200);
    for (std::size_t k = 0; k < records.size(); ++k) {
        records[k].path = "$/Proj/none" + std::to_string(k) + ".txt";
    }
    // The two files the server knows sit at the very ends, in the first and the last batch.
    // Replies assigned with a wrong offset would show up in one of them.
    records[0].path = "$/Proj/a.txt";
    records[1199].path = "$/Proj/Sub/s.txt";
    // The 10 and 20 are the part of the progress bar this step may use, as when it is one step of
    // a longer operation.
    ASSERT_EQ(engine->Core().GetFilesInfoInBatches(records, EndOfLine::unixLf, cancelled, message,
                                                   10, 20, false),
              0)
        << message;
    const std::vector<std::string> sent = test::RequestLines(*server, 67);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Occurrences(sent[0], "\"path\": "), 500u);
    EXPECT_EQ(Occurrences(sent[1], "\"path\": "), 500u);
    EXPECT_EQ(Occurrences(sent[2], "\"path\": "), 200u);
    std::vector<std::string> positions;
    for (const std::string& event : engine->window.events) {
        // True only when the event starts with "pos "; the other recorded events are skipped.
        if (event.rfind("pos ", 0) == 0) {
            positions.push_back(event);
        }
    }
    // The range of 10 is divided by the records done and rounded down: 500 of 1200 gives 4, so 14;
    // 1000 of 1200 gives 8, so 18; all 1200 give 20.
    EXPECT_EQ(positions, (std::vector<std::string>{"pos 14", "pos 18", "pos 20"}));
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Getting files common info...", "1 Completed"}));
    // Every batch's replies came back to their own records.
    EXPECT_EQ(records[0].itemStatus, 0);
    EXPECT_EQ(records[0].version, 1);
    // A record from the middle batch, with a path the server does not have. It gets an error
    // status of its own and does not fail the whole call.
    EXPECT_NE(records[600].itemStatus, 0);
    EXPECT_EQ(records[1199].itemStatus, 0);
    EXPECT_TRUE(records[1199].checkedOutByUser);
}

// ---- Single-request entries -------------------------------------------------------------

TEST_F(ExplorerServerTest, APurgeOfThreeItemsWithOneRefusedListsTheOtherTwo) {
    // Refuses one path inside request 32 and lets the others through, unlike a "status=32" fault,
    // which fails the request as a whole.
    Start({"refuse-item=32:$/Proj/d2.txt"});
    COperationResult purge =
        engine->PurgeItems({.serverPaths = {"$/Proj/d1.txt", "$/Proj/d2.txt", "$/Proj/d3.txt"}});
    // The purge as a whole succeeds although one item was refused. The refusal shows only in that
    // item's line and in its absence from the done items.
    ASSERT_EQ(purge.status, 0) << purge.message;
    EXPECT_EQ(test::DoneItems(purge), (std::vector<std::string>{"$/Proj/d1.txt", "$/Proj/d3.txt"}));
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Purging $/Proj/d1.txt", "1 Completed",
                                        "1 Purging $/Proj/d2.txt", "0 Refused by the test server",
                                        "1 Purging $/Proj/d3.txt", "1 Completed"}));

    // Nothing to purge: "Completed" and no request.
    engine->ClearWindow();
    const std::size_t mark = LogMark();
    purge = engine->PurgeItems({.serverPaths = {}});
    ASSERT_EQ(purge.status, 0);
    EXPECT_TRUE(test::DoneItems(purge).empty());
    EXPECT_TRUE(RequestCodes(*server, mark).empty());
    EXPECT_EQ(engine->Lines(), std::vector<std::string>{"1 Completed"});
}

TEST_F(ExplorerServerTest, APurgeTheServerRefusesWholeListsNothingAsPurged) {
    Start({"status=32:1:Purge refused"});
    const COperationResult purge =
        engine->PurgeItems({.serverPaths = {"$/Proj/d1.txt", "$/Proj/d2.txt"}});
    // With the whole request refused there are no results per item, so a single line names the
    // step and the reason, and no path is listed.
    EXPECT_EQ(purge.status, 1);
    EXPECT_TRUE(test::DoneItems(purge).empty());
    EXPECT_EQ(engine->Lines(), std::vector<std::string>{"0 Purging items ... : Purge refused"});
}

TEST_F(ExplorerServerTest, AMoveIsRefusedBeforeAnyRequestWhenTheCacheSaysSo) {
    Start();
    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0);
    // Both refreshes are needed: the first brings in the projects but no files, the second the
    // files of $/Proj, among them the a.txt that the move looks up.
    ASSERT_EQ(engine->RefreshFileList("$/Proj", cancelled, message), 0);
    engine->ClearWindow();
    std::size_t mark = LogMark();
    // Into the project it is in: its own name is found there.
    EXPECT_EQ(test::Outcome(engine->MoveFile({.itemPath = "$/Proj/a.txt", .newParent = "$/Proj"}),
                            cancelled, message),
              kStatusNameTaken);
    EXPECT_EQ(engine->Lines(), (std::vector<std::string>{"1 Moving $/Proj/a.txt...",
                                                         "0 File $/Proj/a.txt already exists"}));
    // A file the cache does not know.
    engine->ClearWindow();
    // A missing file gives the same status as a missing project; only the shown line names the
    // file.
    EXPECT_EQ(
        test::Outcome(engine->MoveFile({.itemPath = "$/Proj/zz.txt", .newParent = "$/Proj/Other"}),
                      cancelled, message),
        kStatusProjectNotFound);
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Moving $/Proj/zz.txt...", "0 $/Proj/zz.txt not found"}));
    // Covers both refused moves, as the mark was taken before the first of them.
    EXPECT_TRUE(RequestCodes(*server, mark).empty());

    engine->ClearWindow();
    mark = LogMark();
    ASSERT_EQ(
        test::Outcome(engine->MoveFile({.itemPath = "$/Proj/a.txt", .newParent = "$/Proj/Other"}),
                      cancelled, message),
        0)
        << message;
    EXPECT_EQ(RequestCodes(*server, mark), std::vector<int>{19});
    // Asks the server for the target's files again, so that the check rests on the server's state
    // and not on what the move did to the cache.
    ASSERT_EQ(engine->RefreshFileList("$/Proj/Other", cancelled, message), 0);
    EXPECT_NE(cache().HasItemByPath("$/Proj/Other/a.txt"), 0);
}

TEST_F(ExplorerServerTest, SharingAndLabellingShowTheExplorersLines) {
    Start();
    // A source the cache does not hold is refused before the request; "$/" needs no cache.
    std::size_t mark = LogMark();
    // The server has this project, but nothing has been refreshed yet, so the engine's cache does
    // not know it.
    EXPECT_EQ(test::Outcome(engine->ShareProject({.projectToShare = "$/Proj/Other",
                                                  .targetProject = "$/Web",
                                                  .branchAfterShare = false,
                                                  .recursive = true,
                                                  .comment = ""}),
                            message),
              kStatusProjectNotFound);
    EXPECT_EQ(engine->Lines(), (std::vector<std::string>{"1 Sharing project $/Proj/Other...",
                                                         "0 Project $/Proj/Other not found"}));
    EXPECT_TRUE(RequestCodes(*server, mark).empty());

    // Once the tree is cached, the share refused above is let through to the server.
    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0);
    engine->ClearWindow();
    mark = LogMark();
    ASSERT_EQ(test::Outcome(engine->ShareProject({.projectToShare = "$/Proj/Other",
                                                  .targetProject = "$/Web",
                                                  .branchAfterShare = false,
                                                  .recursive = true,
                                                  .comment = "share"}),
                            message),
              0)
        << message;
    EXPECT_EQ(RequestCodes(*server, mark), std::vector<int>{9});
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Sharing project $/Proj/Other...", "1 Completed"}));

    engine->ClearWindow();
    mark = LogMark();
    // The share's fields are nested in the request for an earlier state. With byVersion set, the
    // version selects that state and the date stays empty. It goes out as request 99, not as the 9
    // of a plain share, but shows the same lines.
    ASSERT_EQ(test::Outcome(engine->ShareProjectAsOf({.share = {.projectToShare = "$/Proj/Sub",
                                                                .targetProject = "$/Web",
                                                                .branchAfterShare = false,
                                                                .recursive = true,
                                                                .comment = "as it was"},
                                                      .byVersion = true,
                                                      .version = 1,
                                                      .date = {}}),
                            message),
              0)
        << message;
    EXPECT_EQ(RequestCodes(*server, mark), std::vector<int>{99});
    EXPECT_EQ(engine->Lines(),
              (std::vector<std::string>{"1 Sharing project $/Proj/Sub...", "1 Completed"}));

    engine->ClearWindow();
    ASSERT_EQ(
        test::Outcome(engine->Label({.itemPath = "$/Proj", .label = "Release 2", .comment = ""}),
                      cancelled, message),
        0)
        << message;
    EXPECT_EQ(engine->Lines(), (std::vector<std::string>{"1 Labeling $/Proj...", "1 Completed"}));
}

// ---- A selection's sub-items ------------------------------------------------------------

TEST_F(ExplorerServerTest, SubItemsAreAskedForOnlyForACachedProject) {
    Start();
    // A tree of its own, apart from the engine's cache, so that the test can tell what was loaded
    // into it and what was carried over.
    CProjectTreeCache scratch;
    // The reload an operation on a selection starts with: the engine's cloaks and working
    // folders carried over into the scratch tree.
    const auto refreshSubItems = [&] {
        // Puts the direct calls to the core inside an entry frame, which lasts until the lambda
        // returns.
        const CEntryFrame frame(*engine, engine->Core());
        EnsureProjectInCache("$/Proj", scratch);
        return engine->Core().LoadSubItemsInfo("$/Proj", true, true, scratch, cancelled, message);
    };
    std::size_t mark = LogMark();
    // The scratch tree already holds $/Proj at this point, as the lambda has just added it. It is
    // the engine's own cache, still empty, that decides.
    EXPECT_EQ(refreshSubItems(), kStatusProjectNotFound);
    EXPECT_TRUE(RequestCodes(*server, mark).empty());

    ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0);
    // The cloak and the folder are set in the engine's cache only. Finding them in the scratch
    // tree below means that the load carried them over.
    cache().CloakProject("$/Proj/Other");
    cache().SetWorkingFolder("$/Proj", data / "work");
    engine->ClearWindow();
    mark = LogMark();
    ASSERT_EQ(refreshSubItems(), 0) << message;
    EXPECT_EQ(RequestCodes(*server, mark), std::vector<int>{3});
    EXPECT_NE(scratch.HasItemByPath("$/Proj/Sub/Deep/d.txt"), 0);
    EXPECT_TRUE(scratch.GetProjectInfo("$/Proj/Other").cloaked);
    // Sub has no folder of its own: it gets the one of $/Proj with its name appended, so "work"
    // becomes "work/Sub".
    EXPECT_EQ(scratch.GetWorkingFolder("$/Proj/Sub"), data / "work/Sub");

    // The walk the operations use: without build tree each project's files land in its
    // working folder, inherited from the nearest mapped parent.
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    CProjectSelection selection;
    selection.projectPath = "$/Proj/Sub";
    selection.localFolder = data / "work/Sub";
    selection.recursive = true;
    selection.localFoldersBelow = false;
    ASSERT_EQ(engine->Core().ResolveSelection(selection, 0, false, serverPaths, localPaths,
                                              cancelled, message),
              0)
        << message;
    // A project's own files come before those of the projects below it, and the local path at an
    // index belongs to the server path at the same index.
    EXPECT_EQ(serverPaths, (std::vector<std::string>{"$/Proj/Sub/s.txt", "$/Proj/Sub/Deep/d.txt"}));
    EXPECT_EQ(localPaths,
              (std::vector<std::string>{data / "work/Sub/s.txt", data / "work/Sub/Deep/d.txt"}));
}

}  // namespace
}  // namespace qst
