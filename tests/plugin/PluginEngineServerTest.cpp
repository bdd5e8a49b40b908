// The plug-in engine end to end against the test server: connect and login, the refresh
// entries filling the cache (and its shared file), a selection resolved into file lists
// and local folders, creating and deleting projects and files, the small request entries,
// the plug-in session's own requests, and how a busy session and a cancel end an entry.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/StatusCodes.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/plugin/PluginServerTestHelpers.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CScriptedPluginEngine;
using test::TempDir;
using test::TestServer;
using test::TestServerOptions;

// The tests below compare against this data by exact name, order and count, so a file or project
// added here changes their expected lists. b.txt's versions of 10 January and 20 April lie on
// either side of the label of 1 April, which makes version 1 the labelled one. mine.txt is checked
// out by the same user the tests log in as, and gone.txt is deleted, so listings of $/Proj leave
// it out.
constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": ["$/Proj/Sub/Deep", "$/Proj/Other", "$/Empty"],
    "files": {
      "$/top.txt": "top\n",
      "$/Proj/a.txt": "alpha\n",
      "$/Proj/b.txt": {"versions": [{"text": "v1", "date": "2024-01-10T00:00:00"},
                                    {"text": "v2", "date": "2024-04-20T00:00:00",
                                     "comment": "fix"}]},
      "$/Proj/mine.txt": {"text": "mine", "checkouts": [{"user": "admin"}]},
      "$/Proj/gone.txt": "gone",
      "$/Proj/Sub/s.txt": "sub\n",
      "$/Proj/Sub/Deep/d.txt": "deep\n",
      "$/Proj/Other/o.txt": "other\n"},
    "deleted": ["$/Proj/gone.txt"],
    "labels": {"$/Proj": [{"label": "Release 1", "date": "2024-04-01T08:30:00"}]}}}})";

// Gives every test its own server, data folder and engine. A test calls Start first, except the
// one that checks the states between connecting and logging in.
class PluginEngineServerTest : public ::testing::Test {
protected:
    // Brings the engine to a logged-in state with nothing refreshed yet. The status lines of
    // connecting and logging in are cleared at the end, so a test can compare Lines() with just
    // what its own calls reported. The faults go to the server unchanged and make it refuse or
    // delay chosen requests.
    void Start(std::vector<std::string> faults = {}) {
        server = test::StartFixtureServer(data, kFixture, std::move(faults));
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        engine.ClearLines();
    }

    // Hands back the status alone; the other outputs are dropped. It expects an engine that is
    // already connected, and serves both the good and the refused login.
    int Login(const std::string& password) {
        bool mustChange = false;
        int daysLeft = 0;
        bool cancelled = false;
        std::string message;
        return engine.LoginDatabase({.user = "admin", .password = password, .database = "Main"},
                                    test::DefaultTestUserKey(), mustChange, daysLeft, cancelled,
                                    message);
    }

    // Reads the cache object directly rather than through an engine entry such as GetFileList, so
    // it shows what earlier calls left there. The names keep the cache's order, which the callers
    // compare too.
    std::vector<std::string> CachedFiles(const std::string& project) {
        CFileItemInfoArray items;
        engine.GetProjectTreeCache().GetProjectItems(project, items);
        std::vector<std::string> names;
        for (const CFileItemInfo& item : items) {
            names.push_back(item.name);
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse: the folders are in place before
    // the engine exists, and the engine is gone before the server it talks to and before the
    // folders are released.
    test::CPrivateDataFolders m_folders;
    TempDir data;
    std::unique_ptr<TestServer> server;
    CScriptedPluginEngine engine;
};

// Starts the server by hand instead of through Start, because the user name and the cache binding
// have to be looked at after the connection and before the login.
TEST_F(PluginEngineServerTest, ConnectAndLoginRememberTheIdentityAndBindTheCacheFile) {
    TestServerOptions options;
    options.dataPath = data.WriteFile("fixture.json", kFixture);
    server = std::make_unique<TestServer>(options);
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.ConnectToServer(test::AddressOf(*server), mode, value, cancelled, message), 0);
    EXPECT_EQ(engine.GetServerHost(), "127.0.0.1");
    EXPECT_EQ(engine.GetServerPort(), server->Port());
    EXPECT_EQ(engine.GetUserName(), "");
    // A cache file is opened for a server, a database and a user, so before the login there is
    // nothing to bind it to.
    EXPECT_EQ(engine.GetProjectTreeCache().GetLocalCache(), nullptr);
    ASSERT_EQ(Login("admin"), 0);
    EXPECT_EQ(engine.GetUserName(), "admin");
    EXPECT_EQ(engine.GetDatabase(), "Main");
    ASSERT_NE(engine.GetProjectTreeCache().GetLocalCache(), nullptr);
    // Kept as a copy, so that the path can be compared again after the refused login further down.
    const std::string cacheFile = engine.GetProjectTreeCache().GetLocalCache()->GetCacheFilePath();
    EXPECT_TRUE(fs::exists(cacheFile)) << cacheFile;
    const std::vector<std::string> lines = engine.Lines();
    // Two lines come from connecting and two from the login. The leading 1 marks progress or
    // success and a leading 0 a failure. The second line is checked for its mark alone, which
    // leaves its wording free.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1 Connecting to server...");
    EXPECT_EQ(lines[1][0], '1') << lines[1];
    EXPECT_EQ(lines[2], "1 Logging in database...");
    EXPECT_EQ(lines[3], "1 Completed");

    // A failed login changes nothing the engine remembers.
    engine.ClearLines();
    EXPECT_NE(Login("wrong"), 0);
    EXPECT_EQ(engine.GetUserName(), "admin");
    EXPECT_EQ(engine.GetDatabase(), "Main");
    EXPECT_EQ(engine.GetProjectTreeCache().GetLocalCache()->GetCacheFilePath(), cacheFile);
    ASSERT_EQ(engine.Lines().size(), 2u);
    EXPECT_EQ(engine.Lines()[1][0], '0');
}

// The order of the calls matters: the tree refresh comes first and must leave the file lists
// empty, then the listing entries bring in files project by project, and at the end a second cache
// object reads back what all of them wrote.
TEST_F(PluginEngineServerTest, TheRefreshEntriesFillTheCacheAndItsSharedFile) {
    Start();
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Updating project tree of $/...", "1 Completed"}));
    EXPECT_TRUE(engine.IsProjectCached("$/Proj/Sub/Deep"));
    EXPECT_TRUE(engine.IsProjectCached("$/Empty"));
    EXPECT_TRUE(CachedFiles("$/Proj").empty()) << "a tree refresh brings no files";
    // One request with depth -1 has to cover the whole tree. A refresh that asked project by
    // project would fail this count.
    EXPECT_EQ(test::RequestLines(*server, 59, {"\"path\": \"$/\"", "\"project_depth\": -1"}).size(),
              1u);

    std::vector<std::string> paths;
    // The answer holds just the files directly in the project, as full paths: $/top.txt is listed
    // and $/Proj/a.txt is not. GetFileList below gives bare names instead.
    ASSERT_EQ(engine.GetFilePaths("$/", paths, cancelled, message), 0);
    EXPECT_EQ(paths, std::vector<std::string>{"$/top.txt"});

    std::vector<std::string> names;
    ASSERT_EQ(engine.GetFileList("$/Proj", names, cancelled, message), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "mine.txt"}));
    // The version and the check-out are read from the cache, where the GetFileList call above put
    // them. Version 2 matches the two versions in the test data.
    const CFileItemInfo b = engine.GetProjectTreeCache().GetItemByPath("$/Proj/b.txt");
    EXPECT_EQ(b.remoteVersion, 2);
    const CFileItemInfo mine = engine.GetProjectTreeCache().GetItemByPath("$/Proj/mine.txt");
    EXPECT_TRUE(HoldsCheckOut(mine, engine.GetUserName()))
        << mine.iconCode << " " << mine.checkedOutUsers;
    EXPECT_FALSE(HoldsCheckOut(b, engine.GetUserName()));

    // Emptied before reuse, so the comparison holds whether the entry replaces the list or appends
    // to it.
    names.clear();
    ASSERT_EQ(engine.GetSubProjects("$/Proj", names, cancelled, message), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Other", "Sub"}));

    paths.clear();
    // With the flag set, deeper projects are listed too, each parent ahead of its children:
    // $/Proj/Sub comes before $/Proj/Sub/Deep.
    ASSERT_EQ(engine.GetSubProjectPaths("$/Proj", true, paths, cancelled, message), 0);
    EXPECT_EQ(paths, (std::vector<std::string>{"$/Proj/Other", "$/Proj/Sub", "$/Proj/Sub/Deep"}));

    // Unlike the tree refresh, this brings the files of the projects below as well: d.txt lies two
    // levels under $/Proj and no earlier call asked for it.
    ASSERT_EQ(engine.RefreshProjectFully("$/Proj", cancelled, message), 0);
    EXPECT_EQ(CachedFiles("$/Proj/Sub/Deep"), std::vector<std::string>{"d.txt"});
    EXPECT_EQ(engine.GetProjectTreeCache().IsProjectTreeLoaded("$/Proj/Sub/Deep"), 1);

    // Another process of the user reads what the refreshes wrote.
    CProjectTreeCache other;
    // The same server name, database and user lead the second object to the engine's cache file.
    // Of the two files checked next, d.txt came from the full refresh and top.txt from the
    // GetFilePaths call, so the file must hold the results of several calls together.
    other.OpenLocalCache(CacheServerName("127.0.0.1", server->Port()), "Main", "admin");
    ASSERT_EQ(LoadProjectTreeCacheFile(other, message), 1) << message;
    EXPECT_EQ(other.HasItemByPath("$/Proj/Sub/Deep/d.txt"), 1);
    EXPECT_EQ(other.HasItemByPath("$/top.txt"), 1);
}

TEST_F(PluginEngineServerTest, ARefreshOfAProjectTheCacheHasNotSeenAddsItFirst) {
    Start();
    bool cancelled = false;
    std::string message;
    // Nothing was refreshed after the login, so the project's own path has to enter the cache
    // before its files and subprojects can be stored below it.
    ASSERT_EQ(engine.RefreshProject("$/Proj/Sub", cancelled, message), 0) << message;
    EXPECT_EQ(CachedFiles("$/Proj/Sub"), std::vector<std::string>{"s.txt"});
    EXPECT_TRUE(engine.IsProjectCached("$/Proj/Sub/Deep"));
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Updating $/Proj/Sub...", "1 Completed"}));

    // A project the server does not have: its refusal, and nothing below it is cached.
    engine.ClearLines();
    // The text handed back in message must be the same one the last status line reports after its
    // 0.
    EXPECT_NE(engine.RefreshFileList("$/Nowhere", cancelled, message), 0);
    ASSERT_EQ(engine.Lines().size(), 2u);
    EXPECT_EQ(engine.Lines()[1], "0 " + message);
}

TEST_F(PluginEngineServerTest, ASelectionBecomesFileListsAndLocalFolders) {
    Start();
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0);
    // Cloaking Deep takes d.txt out of the selection, although the selection is recursive and
    // d.txt exists on the server.
    ASSERT_EQ(engine.GetProjectTreeCache().CloakProject("$/Proj/Sub/Deep"), 1);
    engine.ClearLines();

    TempDir work;
    const std::string folder = work / "get";
    std::vector<std::string> servers;
    std::vector<std::string> locals;
    ASSERT_EQ(engine.Core().ResolveSelection({.projectPath = "$/Proj",
                                              .localFolder = folder,
                                              .recursive = true,
                                              .localFoldersBelow = true},
                                             kOperationGetting, true, servers, locals, cancelled,
                                             message),
              0)
        << message;
    // The two lists run in parallel: entry i of locals is the target of entry i of servers. The
    // project path is replaced by the folder and the rest is kept, so $/Proj/Sub/s.txt becomes
    // folder + "/Sub/s.txt". The project's own files come first, then Other, then Sub.
    EXPECT_EQ(servers, (std::vector<std::string>{"$/Proj/a.txt", "$/Proj/b.txt", "$/Proj/mine.txt",
                                                 "$/Proj/Other/o.txt", "$/Proj/Sub/s.txt"}));
    EXPECT_EQ(locals,
              (std::vector<std::string>{folder + "/a.txt", folder + "/b.txt", folder + "/mine.txt",
                                        folder + "/Other/o.txt", folder + "/Sub/s.txt"}));
    // No other step of this test makes these folders: resolving the selection creates Other before
    // any file is fetched, and creates nothing for the cloaked Deep.
    EXPECT_TRUE(fs::is_directory(folder + "/Other"));
    EXPECT_FALSE(fs::exists(folder + "/Sub/Deep"));
    // The cloaked project is reported with a 0 after the completed line, yet the entry itself
    // returned 0: skipping it is told to the user and does not count as a failure.
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Getting sub items info...", "1 Completed",
                                        "0 Getting $/Proj/Sub/Deep...: The project is cloaked"}));
}

TEST_F(PluginEngineServerTest, CreatingAndDeletingKeepTheCacheInStepWithTheServer) {
    Start();
    std::string message;
    const COperationResult created =
        engine.CreateProject({.parentProject = "$/Proj", .name = "New"}, "made by a test");
    ASSERT_EQ(created.status, 0) << created.message;
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Creating project $/Proj/New...", "1 Completed"}));
    EXPECT_TRUE(engine.IsProjectCached("$/Proj/New"));
    bool exists = false;
    bool cancelled = false;
    ASSERT_EQ(engine.CheckProjectExists("$/Proj/New", exists, cancelled, message), 0);
    EXPECT_TRUE(exists);

    // A project whose parent the server lacks is refused and never cached.
    engine.ClearLines();
    // The batch is not undone when one project fails: X comes first, is created and stays cached,
    // while the result as a whole carries the failure. For the refused path not even its parent
    // $/Missing may appear in the cache.
    const COperationResult refused =
        engine.CreateProjects({.projectPaths = {"$/Proj/X", "$/Missing/Y"}, .comment = ""});
    EXPECT_EQ(refused.status, kStatusCreateProjectFailed);
    EXPECT_TRUE(engine.IsProjectCached("$/Proj/X"));
    EXPECT_FALSE(engine.IsProjectCached("$/Missing"));
    EXPECT_EQ(engine.Lines().back(), "0 " + refused.message);

    // Files: one deleted and dropped from the cache, one the server does not have.
    ASSERT_EQ(engine.RefreshFileList("$/Proj", cancelled, message), 0);
    // The file list was refreshed just before, so a.txt is in the cache; without that, its absence
    // afterwards would prove nothing.
    const COperationResult deletedFiles =
        engine.DeleteItems({.serverPaths = {"$/Proj/a.txt", "$/Proj/none.txt"}});
    ASSERT_EQ(deletedFiles.status, 0);
    const COperationResultItemArray& results = deletedFiles.files;
    // The results follow the order of the given paths. The whole call returned 0 although none.txt
    // failed, so a caller has to look at each file's status to notice it.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_NE(results[1].status, 0);
    EXPECT_EQ(CachedFiles("$/Proj"), (std::vector<std::string>{"b.txt", "mine.txt"}));
    std::vector<std::string> deleted;
    std::vector<std::uint8_t> kinds;
    ASSERT_EQ(engine.GetProjectDeletedItems("$/Proj", deleted, kinds, cancelled, message), 0);
    // Searched for instead of compared with the whole list, because gone.txt is a deleted item of
    // the same project from the start.
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), "a.txt"), deleted.end());

    // A project with everything below it.
    engine.ClearLines();
    const COperationResult deletedProject = engine.DeleteProject({.projectPath = "$/Proj/Other"});
    ASSERT_EQ(deletedProject.status, 0);
    // The project is deleted as one item, with one result for the project itself and none for
    // o.txt below it.
    ASSERT_EQ(deletedProject.files.size(), 1u);
    EXPECT_EQ(deletedProject.files.front().status, 0);
    EXPECT_FALSE(engine.IsProjectCached("$/Proj/Other"));
    ASSERT_EQ(engine.CheckProjectExists("$/Proj/Other", exists, cancelled, message), 0);
    EXPECT_FALSE(exists);
    const std::vector<std::string> lines = engine.Lines();
    // The count compares whole lines, so both must have exactly this text; a line with a result
    // appended to it would not be counted.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1 Deleting $/Proj/Other..."), 2);
}

TEST_F(PluginEngineServerTest, AProjectDeleteRefusedWholeRecordsTheFailure) {
    // The 1 and the text at the end of the fault come back below as the status and the message of
    // the refused delete. The tree refresh before it is not affected.
    Start({"status=5:1:Refused by a test"});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0);
    const COperationResult deleted = engine.DeleteProject({.projectPath = "$/Proj/Other"});
    // Here the refusal is the status of the whole result as well as of its one item, and the
    // project must stay in the cache because the server still has it.
    EXPECT_EQ(deleted.status, 1);
    ASSERT_EQ(deleted.files.size(), 1u);
    EXPECT_EQ(deleted.files.front(),
              (COperationResultItem{"$/Proj/Other", 1, "Refused by a test"}));
    EXPECT_EQ(engine.Lines().back(), "0 Refused by a test");
    EXPECT_TRUE(engine.IsProjectCached("$/Proj/Other"));
}

TEST_F(PluginEngineServerTest, TheSmallRequestEntries) {
    Start();
    bool cancelled = false;
    std::string message;

    std::vector<std::string> aliases;
    ASSERT_EQ(engine.GetDatabaseAlias(aliases, cancelled, message), 0);
    EXPECT_NE(std::find(aliases.begin(), aliases.end(), "Main"), aliases.end());

    CFileProperties file;
    ASSERT_EQ(engine.GetFileGeneralInfos("$/Proj/b.txt", file, cancelled, message), 0);
    EXPECT_EQ(file.latestVersion, 2);
    CProjectProperties project;
    ASSERT_EQ(engine.GetProjectGeneralInfos("$/Proj", project, cancelled, message), 0);
    // Sub and Other are counted; Deep lies one level further down and is not.
    EXPECT_EQ(project.subProjects, 2);

    bool filtered = true;
    CFileHistoryEntryArray history;
    ASSERT_EQ(
        engine.GetFileHistory({.filePath = "$/Proj/b.txt"}, filtered, history, cancelled, message),
        0);
    EXPECT_EQ(history.size(), 2u);
    CProjectHistoryEntryArray projectHistory;
    ASSERT_EQ(engine.GetProjectHistory(
                  {.projectPath = "$/Proj", .recursive = true, .withFileHistory = true},
                  projectHistory, cancelled, message),
              0);
    EXPECT_FALSE(projectHistory.empty());

    std::vector<std::string> sharing;
    ASSERT_EQ(engine.GetFileShareLinks("$/Proj/a.txt", sharing, cancelled, message), 0);
    int word = 0;
    ASSERT_EQ(engine.QueryItemInfo("$/Proj/b.txt", word, cancelled, message), 0);
    EXPECT_EQ(word, 2);

    engine.ClearLines();
    ASSERT_EQ(engine.Label({.itemPath = "$/Proj", .label = "Beta"}).status, 0);
    // Labeling reports a single line that holds both the action and its outcome, unlike the
    // entries that write a start line and an end line.
    EXPECT_EQ(engine.Lines(), std::vector<std::string>{"1 Labeling $/Proj...: Completed"});

    engine.ClearLines();
    // The shared project keeps its name below the target, so $/Proj/Sub shared to $/Empty appears
    // as $/Empty/Sub.
    const COperationResult shared = engine.ShareProject(
        {.projectToShare = "$/Proj/Sub", .targetProject = "$/Empty", .recursive = true});
    ASSERT_EQ(shared.status, 0) << shared.message;
    bool exists = false;
    ASSERT_EQ(engine.CheckProjectExists("$/Empty/Sub", exists, cancelled, message), 0);
    EXPECT_TRUE(exists);
    // Deep lies below Sub, so a recursive share would have to contain itself. It is refused with a
    // status of its own.
    EXPECT_EQ(engine
                  .ShareProject({.projectToShare = "$/Proj/Sub",
                                 .targetProject = "$/Proj/Sub/Deep",
                                 .recursive = true})
                  .status,
              kStatusShareUnderDescendant);
    // The one request found is that of the successful share above, so the refusal was decided
    // before anything was sent.
    EXPECT_EQ(test::RequestLines(*server, 9).size(), 1u) << "the refused share sent nothing";

    // MoveFile takes a project path too; the project arrives below the new parent under its old
    // name.
    const COperationResult moved =
        engine.MoveFile({.itemPath = "$/Proj/Other", .newParent = "$/Empty"});
    ASSERT_EQ(moved.status, 0) << moved.message;
    ASSERT_EQ(engine.CheckProjectExists("$/Empty/Other", exists, cancelled, message), 0);
    EXPECT_TRUE(exists);

    // The quick changed test: equal content, then a local change.
    TempDir work;
    // The same text as the server's a.txt, with a bare line feed. The query names Windows line
    // ends, and the file still has to count as unchanged.
    const std::string local = work.WriteFile("a.txt", "alpha\n");
    const CFileChangeQuery query{
        .localPath = local, .serverPath = "$/Proj/a.txt", .endOfLine = EndOfLine::windows};
    const CFileChangeAnswer unchanged = engine.IsFileChanged(query);
    ASSERT_EQ(unchanged.status, 0) << unchanged.message;
    EXPECT_TRUE(unchanged.sameAsServer);
    // The stream is a temporary and closes at the end of this statement, so the added text is in
    // the file before the second query reads it.
    std::ofstream(local, std::ios::app) << "changed\n";
    const CFileChangeAnswer changed = engine.IsFileChanged(query);
    ASSERT_EQ(changed.status, 0) << changed.message;
    EXPECT_FALSE(changed.sameAsServer);
}

TEST_F(PluginEngineServerTest, ThePlugInSessionsOwnRequests) {
    Start();
    bool cancelled = false;
    std::string message;

    int word = -1;
    ASSERT_EQ(engine.QueryItemWord("$/Proj/b.txt", word, cancelled, message), 0);
    EXPECT_EQ(word, 2);

    // Three placeholder entries make the two outcomes visible: a refused request must leave all
    // three, and a successful one without records must remove them.
    std::vector<CCommand55Item> items(3);
    ASSERT_EQ(engine.RunCommand55("$/Proj/Sub/Deep/Nothing", items, cancelled, message), 1)
        << "a missing project is the server's refusal";
    EXPECT_EQ(items.size(), 3u) << "a failure leaves the list";
    ASSERT_EQ(engine.CreateProject({.parentProject = "$/Empty", .name = "Void"}, "").status, 0);
    ASSERT_EQ(engine.RunCommand55("$/Empty/Void", items, cancelled, message), 0);
    EXPECT_TRUE(items.empty()) << "no records empty the list";

    std::vector<CCommand55Item> plain;
    ASSERT_EQ(engine.RunCommand55("$/Proj", plain, cancelled, message), 0);
    platform::COleDateTime labelDate;
    ASSERT_EQ(engine.GetLabelDate("$/Proj", "Release 1", labelDate, cancelled, message), 0);
    EXPECT_EQ(labelDate, platform::COleDateTime(2024, 4, 1, 8, 30, 0));
    EXPECT_TRUE(labelDate.IsValid());

    // Dates come back shifted by the server's time zone: 5 h 30 min earlier at -5.5.
    engine.SetTimeZoneOffset(-5.5F);
    std::vector<CCommand55Item> shifted;
    ASSERT_EQ(engine.RunCommand55("$/Proj", shifted, cancelled, message), 0);
    ASSERT_EQ(shifted.size(), plain.size());
    ASSERT_FALSE(shifted.empty());
    // Both lists come from the same request, so entries are paired by index, and the name check
    // guards that pairing. The difference of two dates is in days; times 24 it gives hours, and
    // the small tolerance allows for rounding in floating-point dates.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(shifted[i].name, plain[i].name);
        EXPECT_NEAR((plain[i].date - shifted[i].date) * 24.0, 5.5, 1e-6) << plain[i].name;
    }
    platform::COleDateTime shiftedLabel;
    ASSERT_EQ(engine.GetLabelDate("$/Proj", "Release 1", shiftedLabel, cancelled, message), 0);
    // The label's 08:30 less 5 h 30 min gives 03:00 on the same day.
    EXPECT_EQ(shiftedLabel, platform::COleDateTime(2024, 4, 1, 3, 0, 0));

    // The label sits on $/Proj and not on the file, so the version is found through the parent
    // project. The time zone offset is still set here, but the label is weeks away from either
    // version, so the shift cannot change the result.
    int version = 0;
    ASSERT_EQ(
        engine.GetFileVersionByLabel("$/Proj/b.txt", "Release 1", version, cancelled, message), 0);
    EXPECT_EQ(version, 1) << "b.txt's second version came after the label";
    // An arbitrary value that the failing call below must leave as it is; the date set to the year
    // 2000 serves the same purpose for GetLabelDate.
    version = 42;
    platform::COleDateTime untouched(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(engine.GetFileVersionByLabel("$/Proj/b.txt", "Unknown", version, cancelled, message),
              1);
    EXPECT_NE(message.find("Unknown"), std::string::npos) << message;
    EXPECT_EQ(version, 42);
    EXPECT_EQ(engine.GetLabelDate("$/Proj", "Unknown", untouched, cancelled, message), 1);
    EXPECT_EQ(untouched, platform::COleDateTime(2000, 1, 1, 0, 0, 0));
}

TEST_F(PluginEngineServerTest, ChangedItemsSinceADateAndTheUsersOwnCheckOuts) {
    Start();
    bool cancelled = false;
    std::string message;
    // b.txt's second version is of 2024-04-20: changed since the 10th, not since the 25th.
    const auto changedSince = [&](const platform::COleDateTime& since) {
        // The stale entry shows that a successful call replaces the list: for the 2030 date the
        // result must be empty. EXPECT is used here because ASSERT returns without a value, which
        // a lambda returning a list does not allow.
        std::vector<CCommand56Item> changed{{"stale", false, 0}};
        EXPECT_EQ(engine.RunCommand56("$/Proj", false, since, changed, cancelled, message), 0)
            << message;
        std::vector<std::string> names;
        for (const CCommand56Item& item : changed) {
            names.push_back(item.name);
        }
        return names;
    };
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(changedSince(platform::COleDateTime(2024, 4, 10, 0, 0, 0)), "b.txt"));
    EXPECT_FALSE(has(changedSince(platform::COleDateTime(2024, 4, 25, 0, 0, 0)), "b.txt"));
    EXPECT_TRUE(changedSince(platform::COleDateTime(2030, 1, 1, 0, 0, 0)).empty());
    // A failure leaves the caller's list.
    std::vector<CCommand56Item> kept{{"kept", false, 0}};
    EXPECT_NE(engine.RunCommand56("$/Nowhere", true, platform::COleDateTime(2024, 1, 1, 0, 0, 0),
                                  kept, cancelled, message),
              0);
    EXPECT_EQ(kept.size(), 1u);

    ASSERT_EQ(engine.RefreshFileList("$/Proj", cancelled, message), 0) << message;
    // Reads the cache, which is why the file list is refreshed first. none.txt is not in it, and
    // the item returned for an unknown path must count as not checked out.
    const auto holds = [&](const std::string& path) {
        return HoldsCheckOut(engine.GetProjectTreeCache().GetItemByPath(path),
                             engine.GetUserName());
    };
    EXPECT_TRUE(holds("$/Proj/mine.txt"));
    EXPECT_FALSE(holds("$/Proj/a.txt"));
    EXPECT_FALSE(holds("$/Proj/none.txt"));
}

// Runs an entry on another thread and waits (boundedly) until its request holds the
// session; the server delays the reply, so the request is still running afterwards.
class RequestInFlight {
public:
    // Returns once the session is busy or the wait has run out, so a test has to check Running()
    // before it relies on the overlap. The entry is copied into the thread, but what it captures
    // by reference must outlive this object.
    template <typename Entry>
    RequestInFlight(const CQSTClientSession& session, Entry entry)
        : m_thread([this, entry] { m_status = entry(); }) {
        // Checks every 5 ms for at most 10 s, so a request that never starts fails the test
        // instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!session.IsBusy() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_running = session.IsBusy();
    }
    // Covers a test that ends early, before Finish. Destroying a thread that is still joinable
    // would terminate the whole program, and the join also keeps the entry from using the test's
    // local variables after they are gone.
    ~RequestInFlight() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool Running() const { return m_running; }
    // To be called once, since joining a second time throws. The status is read after the join, so
    // the write on the other thread is complete and needs no lock.
    int Finish() {
        m_thread.join();
        return m_status;
    }

private:
    int m_status = -1;
    bool m_running = false;
    // Declared last because the thread starts as soon as it is built: m_status must already hold
    // its -1, or that initial value could overwrite the entry's result.
    std::thread m_thread;
};

TEST_F(PluginEngineServerTest, ARequestWhileAnotherRunsIsRefusedBusyAndChangesNothing) {
    Start({"delay=59:2"});
    // The running refresh has its own outputs, separate from those of the second request, because
    // the other thread may write to them at any moment until Finish returns.
    bool refreshCancelled = false;
    std::string refreshMessage;
    RequestInFlight refresh(engine, [&] {
        return engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, refreshCancelled,
                                         refreshMessage);
    });
    ASSERT_TRUE(refresh.Running());
    int word = 42;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(engine.QueryItemWord("$/Proj/b.txt", word, cancelled, message), kStatusBusy);
    EXPECT_EQ(message, "The system is busy. Please try later.");
    EXPECT_EQ(word, 42);
    // The refused request must not disturb the running one, which still ends with 0.
    EXPECT_EQ(refresh.Finish(), 0) << refreshMessage;
}

TEST_F(PluginEngineServerTest, ACancelDuringARefreshEndsItCancelledNotCompleted) {
    Start({"delay=59:5"});
    bool cancelled = false;
    std::string message;
    // Taken before the request starts, so the limit below covers the whole run. The limit of 4 s
    // lies under the delay of 5 set for the reply, so waiting for the reply would fail it.
    const auto started = std::chrono::steady_clock::now();
    RequestInFlight refresh(engine, [&] {
        return engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message);
    });
    ASSERT_TRUE(refresh.Running());
    engine.RequestCancel();
    // Finish joins the thread first; after that the message, the status lines and the cache can be
    // read here without racing the refresh.
    EXPECT_EQ(refresh.Finish(), kStatusCanceledByUser);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4))
        << "the cancel does not wait for the reply";
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Updating project tree of $/...", "0 Canceled"}));
    EXPECT_FALSE(engine.IsProjectCached("$/Proj"));
}

TEST_F(PluginEngineServerTest, ACancelLeftFromAnEarlierOperationDoesNotEndTheNextOne) {
    Start();
    // Nothing is running at this point, so the request to cancel has no operation to end. The
    // refresh that follows must drop it on starting and bring its full file list.
    engine.RequestCancel();
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(engine.RefreshFileList("$/Proj", cancelled, message), 0) << message;
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(CachedFiles("$/Proj"), (std::vector<std::string>{"a.txt", "b.txt", "mine.txt"}));
}

}  // namespace
}  // namespace qst
