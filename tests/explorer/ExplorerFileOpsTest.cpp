// The explorer engine's file operations end to end against the test server: get latest, one
// file at a version, check out, undo check out and check in with its merge, in a temporary
// working folder, with the questions answered through the explorer's dialogs and merges run
// by a stand-in tool and by Seamwright itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/Base64Coder.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/Digests.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"
#include "tests/engine/GetUnitTestHelpers.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/explorer/ExplorerTestEngine.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/MixedLineEnds.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CheckInOptions;
using test::CTestExplorerEngine;
using test::GetLatestOptions;
using test::IsWritable;
using test::Md5Of;
using test::Occurrences;
using test::ReadFile;
using test::TempDir;
using test::TestServer;
using test::WriteFileAt;

// A file of admin's checked out in its own project.
constexpr char kMine[] = R"({"text": "x\n", "checkouts": [{"user": "admin"}]})";
// A file with two versions that admin checked out at the first: somebody checked in since.
constexpr char kMovedOn[] =
    R"({"versions": [{"text": "one\ntwo\nthree\n"}, {"text": "ONE\ntwo\nthree\n"}],
        "checkouts": [{"user": "admin", "version": 1}]})";

// A file at a version as the explorer's commands hand it to the engine.
struct GetFileFields {
    std::string project;
    std::string name;
    int version;
    std::string localPath;
};
CGetFileOptions GetFileOptions(const GetFileFields& fields) {
    CGetFileOptions options;
    options.serverPath = JoinProjectPath(fields.project, fields.name);
    options.version = fields.version;
    options.localPath = fields.localPath;
    return options;
}
std::string Fixture() {
    std::string files = R"(
      "$/Proj/a.txt": "alpha\n",
      "$/Proj/b.txt": "beta\n",
      "$/Proj/App.csproj": "<Project/>\n",
      "$/Proj/Sub/Lib.csproj": "<Lib/>\n",
      "$/Proj/Sub/s.txt": "sub\n",
      "$/Proj/mine.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/Proj/far.txt": {"text": "far\n", "checkouts": [{"user": "admin", "project": "$/Other"}]},
      "$/Proj/far2.txt": {"text": "far2\n",
                          "checkouts": [{"user": "admin", "project": "$/Other"}]},
      "$/Proj/bobs.txt": {"text": "bob\n", "checkouts": [{"user": "bob"}]})";
    for (const char* mode : {"leave", "replace", "delete"}) {
        for (const char* state : {"same", "changed", "missing"}) {
            files += std::string(",\n\"$/Undo/") + mode + "_" + state + ".txt\": " + kMine;
        }
    }
    for (const char* name : {"changed", "u_yes", "u_no", "u_keep"}) {
        files += std::string(",\n\"$/CI/") + name + ".txt\": " + kMine;
    }
    for (const char* name : {"m_ok", "m_fail", "m_empty", "m_seam"}) {
        files += std::string(",\n\"$/Merge/") + name + ".txt\": " + kMovedOn;
    }
    return R"({"users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub", "$/Other", "$/Undo", "$/CI", "$/Merge"],
    "files": {)" +
           files + "}}}}";
}

std::string BigName(int k) {
    std::string digits = std::to_string(k);
    return "f" + std::string(4 - digits.size(), '0') + digits + ".txt";
}

std::string BigPath(int k) {
    return "$/Big/" + BigName(k);
}

// A database of count files $/Big/fNNNN.txt, each holding its number.
std::string BigFixture(int count) {
    std::string files;
    for (int k = 0; k < count; ++k) {
        files += std::string(k == 0 ? "" : ",") + "\"" + BigPath(k) + "\": \"" + std::to_string(k) +
                 "\\n\"";
    }
    return R"({"databases": {"Main": {"projects": ["$/Big"], "files": {)" + files + "}}}}";
}

// The positions of the whole bar the window was shown, in order.
std::vector<int> Positions(const std::vector<std::string>& events) {
    std::vector<int> positions;
    for (const std::string& event : events) {
        if (event.rfind("pos ", 0) == 0) {
            positions.push_back(std::stoi(event.substr(4)));
        }
    }
    return positions;
}

class ExplorerFileOpsTest : public ::testing::Test {
protected:
    void Start(const std::string& fixture = Fixture(), std::vector<std::string> faults = {}) {
        server = test::StartFixtureServer(data, fixture.c_str(), std::move(faults));
        engine = std::make_unique<CTestExplorerEngine>();
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        engine->SetTempFolder(temp.Path());
        ASSERT_FALSE(engine->GetTempFolder().empty());
        engine->ClearWindow();
    }
    // The explorer's tree view has refreshed the tree before a project command.
    void RefreshTree() {
        bool cancelled = false;
        ASSERT_EQ(engine->RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
                  0)
            << message;
        engine->ClearWindow();
    }
    std::string Local(const std::string& name) const { return work / name; }
    std::size_t Count(int code) const { return test::RequestLines(*server, code).size(); }
    // The cache's record of a copy a get put at local, as the get leaves it: version 1, the
    // time the file has now.
    void RecordCopy(const std::string& serverPath, const std::string& local) {
        CProjectTreeCache& cache = engine->GetProjectTreeCache();
        EnsureItemInCache(serverPath, cache);
        std::string project;
        std::string name;
        SplitProjectPath(serverPath, project, name);
        CFileItemInfo* item = cache.FindItem(project, name);
        ASSERT_NE(item, nullptr) << serverPath;
        item->localCopies[local] = {1, ReadLocalFileState(local).lastWriteTime};
    }

    // The server's state of one file: whether admin has it checked out (and in which
    // project when not its own), the version checked out and the latest.
    CServerFileStatus State(const std::string& path) {
        CServerFileStatusArray items(1);
        items[0].path = path;
        bool cancelled = false;
        std::string text;
        EXPECT_EQ(engine->GetFilesStatus(items, cancelled, text), 0) << text;
        return items[0];
    }
    Digest ServerDigest(const std::string& path) {
        CServerFileInfoArray items(1);
        items[0].path = path;
        bool cancelled = false;
        std::string text;
        EXPECT_EQ(engine->CQSTClientSession::GetFilesInfo(items, 0, cancelled, text, false), 0)
            << text;
        return items[0].digest;
    }
    // A get as the explorer's calls run it: the selection's files, or the options' own. Each
    // file's record is appended to results.
    int GetLatest(const std::optional<CProjectSelection>& project,
                  const CGetLatestOptions& options) {
        const COperationResult result =
            project ? engine->GetLatest(*project, options) : engine->GetLatest(options);
        results.insert(results.end(), result.files.begin(), result.files.end());
        return test::Outcome(result, message);
    }
    // The window's events start the progress and end it once.
    void ExpectProgressBracket() const {
        const std::vector<std::string>& events = engine->window.events;
        ASSERT_GE(events.size(), 3U);
        EXPECT_EQ(events[0], "pos 0");
        EXPECT_EQ(events[1], "begin");
        EXPECT_EQ(events.back(), "end");
        EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
    }

    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    TempDir temp;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    std::string message;
    COperationResultItemArray results;
};

// ---- Get latest -------------------------------------------------------------------------

TEST_F(ExplorerFileOpsTest, GetLatestKeepsAnEqualCopyAndReplacesAReadOnlyChangedOne) {
    Start();
    const std::string a = Local("a.txt");
    const std::string b = Local("b.txt");
    WriteFileAt(a, "alpha\n");
    WriteFileAt(b, "old beta\n");
    test::MakeReadOnly(b);
    ASSERT_NO_FATAL_FAILURE(RecordCopy("$/Proj/b.txt", b));
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, b}})),
        0)
        << message;
    EXPECT_TRUE(engine->questions.asked.empty());
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_EQ(results[1].status, 0) << results[1].message;
    // Only the changed copy travelled.
    const std::vector<std::string> gets = test::RequestLines(*server, 38);
    ASSERT_EQ(gets.size(), 1U);
    EXPECT_EQ(Occurrences(gets[0], "$/Proj/b.txt"), 1U);
    EXPECT_EQ(Occurrences(gets[0], "$/Proj/a.txt"), 0U);
    EXPECT_EQ(ReadFile(b), "beta\n");
    EXPECT_FALSE(IsWritable(a));
    EXPECT_FALSE(IsWritable(b));
    ExpectProgressBracket();

    // Everything equal now: no body is asked for at all.
    results.clear();
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, b}})),
        0)
        << message;
    EXPECT_EQ(Count(38), 1U);
}

// A run looks at each local path once and decides from what it saw. Copies got by one run
// and changed in kind before the next are each handled by what they are now: a folder in a
// file's place fails that file alone, a copy changed since, read-only again or writable, is
// asked about (here replaced and left), a link to an equal file is kept as it is, and a
// missing copy is got again.
TEST_F(ExplorerFileOpsTest, ARunDecidesFromWhatItsLookSawWhenCopiesChangedKind) {
    Start();
    const std::vector<std::string> paths = {"$/Proj/a.txt", "$/Proj/b.txt", "$/Proj/App.csproj",
                                            "$/Proj/Sub/s.txt", "$/Proj/bobs.txt"};
    const std::vector<std::string> locals = {Local("a.txt"), Local("b.txt"), Local("App.csproj"),
                                             Local("s.txt"), Local("bobs.txt")};
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths, .localPaths = locals})), 0)
        << message;
    for (const std::string& local : locals) {
        EXPECT_FALSE(IsWritable(local)) << local;
    }

    fs::remove(locals[0]);
    fs::create_directory(locals[0]);
    fs::permissions(locals[1], fs::perms::owner_write, fs::perm_options::add);
    WriteFileAt(locals[1], "changed beta\n");
    // Written at another time than the get gave it, whatever the clock's grain.
    ASSERT_EQ(platform::SetLastWriteTime(locals[1], platform::FileTimeFromUnix(1'000'000'000)), 0);
    test::MakeReadOnly(locals[1]);
    fs::permissions(locals[2], fs::perms::owner_write, fs::perm_options::add);
    WriteFileAt(locals[2], "my project\n");
    const std::string elsewhere = temp / "s-elsewhere.txt";
    WriteFileAt(elsewhere, "sub\n");
    fs::remove(locals[3]);
    fs::create_symlink(elsewhere, locals[3]);
    fs::remove(locals[4]);

    engine->questions.Close(QuestionButton::ok, 1);  // replace the read-only changed copy
    engine->questions.Close(QuestionButton::ok, 0);  // leave the writable copy
    results.clear();
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths, .localPaths = locals})), 0)
        << message;
    ASSERT_EQ(results.size(), 5U);
    EXPECT_EQ(results[0].status, kStatusFolderInTheWay);
    EXPECT_TRUE(fs::is_directory(locals[0]));
    EXPECT_EQ(results[1].status, 0) << results[1].message;
    EXPECT_EQ(ReadFile(locals[1]), "beta\n");
    EXPECT_FALSE(IsWritable(locals[1]));
    ASSERT_EQ(engine->questions.asked.size(), 2U);
    EXPECT_EQ(engine->questions.asked[0].text, "Your working folder contains a read-only copy of " +
                                                   locals[1] +
                                                   " that was not got from the server.");
    EXPECT_EQ(engine->questions.asked[1].text,
              "Your working folder contains a writable copy of " + locals[2] + ".");
    EXPECT_EQ(ReadFile(locals[2]), "my project\n");
    EXPECT_TRUE(IsWritable(locals[2]));
    EXPECT_EQ(results[3].status, 0) << results[3].message;
    EXPECT_TRUE(fs::is_symlink(locals[3]));
    EXPECT_EQ(results[4].status, 0) << results[4].message;
    EXPECT_EQ(ReadFile(locals[4]), "bob\n");
    EXPECT_FALSE(IsWritable(locals[4]));
    // Only the replaced and the missing copy travelled.
    const std::vector<std::string> gets = test::RequestLines(*server, 38);
    ASSERT_EQ(gets.size(), 2U);
    for (const std::string& path : paths) {
        const bool fetched = path == paths[1] || path == paths[4];
        EXPECT_EQ(Occurrences(gets[1], path), fetched ? 1U : 0U) << path;
    }
}

// Copies land with the state the get asks for in the rename that puts them in place:
// writable when asked, and with the server's modification time under that file-time mode;
// the cache remembers the time the file has.
TEST_F(ExplorerFileOpsTest, CopiesLandWritableAndWithTheServersTimeWhenAsked) {
    Start();
    const std::string a = Local("a.txt");
    const std::string b = Local("b.txt");
    WriteFileAt(b, "old beta\n");
    test::MakeReadOnly(b);
    ASSERT_NO_FATAL_FAILURE(RecordCopy("$/Proj/b.txt", b));
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, b},
                                                  .makeWritable = true,
                                                  .fileTime = FileTimeMode::modification})),
        0)
        << message;
    const auto now = std::chrono::system_clock::now();
    for (const std::string& local : {a, b}) {
        EXPECT_TRUE(IsWritable(local)) << local;
        struct stat info {};
        ASSERT_EQ(stat(local.c_str(), &info), 0);
        const auto written = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        // The test server's files are older than the run.
        EXPECT_GT(now - written, std::chrono::hours(24)) << local;
    }
    EXPECT_EQ(ReadFile(b), "beta\n");
    // Got again with nothing changed: both copies are equal and stay as they are.
    results.clear();
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, b},
                                                  .makeWritable = true,
                                                  .fileTime = FileTimeMode::modification})),
        0)
        << message;
    EXPECT_EQ(Count(38), 1U);
    EXPECT_TRUE(IsWritable(a));
}

TEST_F(ExplorerFileOpsTest, LeavingAWritableCopyWithoutApplyToAllAsksAgain) {
    Start();
    const std::vector<std::string> paths = {"$/Proj/a.txt", "$/Proj/b.txt"};
    const std::vector<std::string> locals = {Local("a.txt"), Local("b.txt")};
    WriteFileAt(locals[0], "my a\n");
    WriteFileAt(locals[1], "my b\n");
    // Leave (the preselected option), once per file.
    engine->questions.Close(QuestionButton::ok, 0);
    engine->questions.Close(QuestionButton::ok, 0);
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths, .localPaths = locals})), 0)
        << message;
    ASSERT_EQ(engine->questions.asked.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(engine->questions.asked[k].dialog, QuestionDialog::writableFile);
        EXPECT_EQ(engine->questions.asked[k].text,
                  "Your working folder contains a writable copy of " + locals[k] + ".");
    }
    EXPECT_EQ(Count(38), 0U);
    EXPECT_EQ(ReadFile(locals[0]), "my a\n");

    // Leave for all: one question.
    engine->questions.Close(QuestionButton::ok, 0, true);
    ASSERT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths, .localPaths = locals})), 0);
    EXPECT_EQ(engine->questions.asked.size(), 3U);
    EXPECT_EQ(Count(38), 0U);

    // Replace as the preset answer: no question, both replaced.
    ASSERT_EQ(GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths,
                                                        .localPaths = locals,
                                                        .writableFile = Answer::yes})),
              0);
    EXPECT_EQ(engine->questions.asked.size(), 3U);
    EXPECT_EQ(ReadFile(locals[0]), "alpha\n");
    EXPECT_EQ(ReadFile(locals[1]), "beta\n");
}

TEST_F(ExplorerFileOpsTest, ACancelAtTheWritableCopyQuestionEndsTheGetAsCanceled) {
    Start();
    const std::string a = Local("a.txt");
    WriteFileAt(a, "my a\n");
    engine->questions.Close(QuestionButton::cancel);
    EXPECT_EQ(
        GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, Local("b.txt")}})),
        kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(engine->Lines().back(), "0 Getting latest files... : Canceled");
    EXPECT_EQ(Count(38), 0U);
    EXPECT_EQ(ReadFile(a), "my a\n");
    EXPECT_FALSE(fs::exists(Local("b.txt")));
    ExpectProgressBracket();
}

// A cancel while the bodies are asked for ends the get with 30016 and its failure line,
// without waiting for the reply, and writes nothing.
TEST_F(ExplorerFileOpsTest, ACancelWhileTheBodiesAreAskedForEndsTheGetAsCanceled) {
    Start(Fixture(), {"delay=38:5"});
    const auto started = std::chrono::steady_clock::now();
    int status = -1;
    std::thread get([&] {
        status = GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Proj/a.txt"},
                                                           .localPaths = {Local("a.txt")}}));
    });
    ASSERT_TRUE(test::WaitForLog(*server, {"\"event\": \"request\"", "\"code\": 67,"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine->RequestCancel();
    get.join();
    EXPECT_EQ(status, kStatusCanceledByUser);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(engine->Lines().back(), "0 Getting latest files... : Canceled");
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].status, kStatusCanceledByUser);
    EXPECT_FALSE(fs::exists(Local("a.txt")));
    ExpectProgressBracket();
}

// The new version cannot be written (the disk is full, here a file-size limit): the get
// fails and the old read-only copy keeps everything, its time included, so the next get,
// with room again, replaces it without asking about a writable file.
TEST_F(ExplorerFileOpsTest, AGetThatCannotWriteLeavesTheOldCopyForTheNextGetToReplace) {
    constexpr std::size_t kNewSize = 200 * 1024;
    Start(R"({"databases": {"Main": {"projects": ["$/Disk"], "files": {
      "$/Disk/big.bin": {"versions": [{"text": "old copy\n"},
                                      {"text": ")" +
          std::string(kNewSize, 'n') + R"("}]}}}}})");
    const std::string local = Local("big.bin");
    WriteFileAt(local, "old copy\n");
    test::MakeReadOnly(local);
    ASSERT_EQ(platform::SetLastWriteTime(local, platform::FileTimeFromUnix(1'000'000'000)), 0);
    ASSERT_NO_FATAL_FAILURE(RecordCopy("$/Disk/big.bin", local));
    struct stat before {};
    ASSERT_EQ(stat(local.c_str(), &before), 0);

    int status = 0;
    {
        const test::CFileSizeLimit limit(kNewSize / 2);
        status =
            GetLatest(std::nullopt,
                      GetLatestOptions({.serverPaths = {"$/Disk/big.bin"}, .localPaths = {local}}));
    }
    // The run goes on past a file that failed; the file's result and line say it.
    EXPECT_EQ(status, 0) << message;
    ASSERT_EQ(results.size(), 1U);
    EXPECT_NE(results[0].status, 0);
    EXPECT_NE(results[0].message.find("File too large"), std::string::npos) << results[0].message;
    const std::vector<std::string> lines = engine->Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("0 ", 0) == 0 &&
                                       line.find("big.bin") != std::string::npos &&
                                       line.find("File too large") != std::string::npos;
                            }),
              1);
    struct stat after {};
    ASSERT_EQ(stat(local.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(local), "old copy\n");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(std::distance(fs::directory_iterator(work.Path()), fs::directory_iterator()), 1)
        << "nothing left beside it";

    results.clear();
    ASSERT_EQ(GetLatest(std::nullopt, GetLatestOptions({.serverPaths = {"$/Disk/big.bin"},
                                                        .localPaths = {local}})),
              0)
        << message;
    EXPECT_TRUE(engine->questions.asked.empty()) << "asked about a writable copy";
    EXPECT_EQ(ReadFile(local), std::string(kNewSize, 'n'));
    EXPECT_FALSE(IsWritable(local));
}

// Stop while the server holds back a reply, at each request of a get: the notice before the
// operation (82), the files' information (67), the request for the bodies (38) and a package
// of bodies on a transfer connection (65). The server goes on right after the Stop, as a
// stalled server does that comes back. The get ends "Canceled" at once, and the next get
// still reads its own replies and writes every file.
TEST_F(ExplorerFileOpsTest, AGetStoppedWhileTheServerHoldsAReplyLeavesTheSessionUsable) {
    const std::vector<std::string> paths = {"$/Proj/a.txt", "$/Proj/b.txt"};
    const std::vector<std::string> locals = {Local("a.txt"), Local("b.txt")};
    for (const int code : {82, 67, 38, 65}) {
        SCOPED_TRACE(code);
        for (const std::string& local : locals) {
            fs::remove(local);
        }
        Start(Fixture(), {"hold=" + std::to_string(code)});
        engine->SetPreOperation(1);
        int status = -1;
        std::thread get([&] {
            status = GetLatest(std::nullopt,
                               GetLatestOptions({.serverPaths = paths, .localPaths = locals}));
        });
        const bool held = test::WaitForHeldReply(*server, code);
        const auto stopped = std::chrono::steady_clock::now();
        engine->RequestCancel();
        server->ReleaseHeldReplies();
        get.join();
        ASSERT_TRUE(held) << "the get never reached the request";
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
        EXPECT_EQ(status, kStatusCanceledByUser);
        EXPECT_EQ(message, "Canceled");

        results.clear();
        ASSERT_EQ(
            GetLatest(std::nullopt, GetLatestOptions({.serverPaths = paths, .localPaths = locals})),
            0)
            << message;
        EXPECT_EQ(ReadFile(locals[0]), "alpha\n");
        EXPECT_EQ(ReadFile(locals[1]), "beta\n");
    }
}

// A project with its sub-project, built below the chosen folder: each folder's IDE project
// file is bound to its own project; the user's own check-out stays writable.
TEST_F(ExplorerFileOpsTest, TwoProjectsGiveTwoProjectFiles) {
    Start();
    RefreshTree();
    ASSERT_EQ(GetLatest(CProjectSelection{.projectPath = "$/Proj",
                                          .localFolder = work.Path(),
                                          .recursive = true,
                                          .localFoldersBelow = true},
                        GetLatestOptions({.serverPaths = {}, .localPaths = {}})),
              0)
        << message;
    for (const COperationResultItem& result : results) {
        EXPECT_EQ(result.status, 0) << result.itemName << ": " << result.message;
    }
    const std::string binding =
        "|SCC_Aux_Path = 127.0.0.1:" + std::to_string(server->Port()) + ":Main|SCC_Project_Name = ";
    EXPECT_EQ(test::SccEntriesIn(work.Path()),
              std::vector<std::string>{"[App.csproj]" + binding + "$/Proj"});
    EXPECT_EQ(test::SccEntriesIn(Local("Sub")),
              std::vector<std::string>{"[Lib.csproj]" + binding + "$/Proj/Sub"});
    EXPECT_EQ(ReadFile(Local("Sub/s.txt")), "sub\n");
    EXPECT_FALSE(IsWritable(Local("a.txt")));
    EXPECT_TRUE(IsWritable(Local("mine.txt")));
    EXPECT_EQ(engine->GetProjectTreeCache().GetItemByPath("$/Proj/a.txt").remoteVersion, 1);
}

TEST_F(ExplorerFileOpsTest, TwelveHundredFilesAreFetchedInThreeBatchesOverTheirRanges) {
    Start(BigFixture(1200));
    RefreshTree();
    ASSERT_EQ(GetLatest(CProjectSelection{.projectPath = "$/Big",
                                          .localFolder = work.Path(),
                                          .recursive = false,
                                          .localFoldersBelow = false},
                        GetLatestOptions({.serverPaths = {}, .localPaths = {}})),
              0)
        << message;
    ASSERT_EQ(results.size(), 1200U);
    const std::vector<std::string> gets = test::RequestLines(*server, 38);
    ASSERT_EQ(gets.size(), 3U);
    EXPECT_EQ(Occurrences(gets[0], "\"items.count\": 500"), 1U);
    EXPECT_EQ(Occurrences(gets[1], "\"items.count\": 500"), 1U);
    EXPECT_EQ(Occurrences(gets[2], "\"items.count\": 200"), 1U);
    EXPECT_EQ(ReadFile(Local(BigName(1199))), "1199\n");
    // After the information (up to 15) the bodies move over 15..46, 46..77 and 77..90.
    const std::vector<int> positions = Positions(engine->window.events);
    const auto fetch = std::find(positions.begin(), positions.end(), 15);
    ASSERT_NE(fetch, positions.end());
    std::vector<int> ends;
    for (auto at = fetch; at != positions.end() && *at != 100; ++at) {
        EXPECT_GE(*at, 15);
        EXPECT_LE(*at, 90);
        if (*at == 46 || *at == 77 || *at == 90) {
            ends.push_back(*at);
        }
    }
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    EXPECT_EQ(ends, (std::vector<int>{46, 77, 90}));
}

// ---- One file at a version --------------------------------------------------------------

TEST_F(ExplorerFileOpsTest, AFileVersionAtTheLocalPathLengthLimit) {
    Start();
    // work/ddd.../a.txt of exactly 259 characters, then 260.
    const auto pathOf = [&](std::size_t length) {
        const std::string base = work.Path() + "/";
        return base + std::string(length - base.size() - 6, 'd') + "/a.txt";
    };
    const std::string fits = pathOf(259);
    ASSERT_EQ(fits.size(), 259U);
    ASSERT_EQ(test::Outcome(
                  engine->GetFileVersion(GetFileOptions(
                      {.project = "$/Merge", .name = "m_ok.txt", .version = 1, .localPath = fits})),
                  message),
              0)
        << message;
    EXPECT_EQ(ReadFile(fits), "one\ntwo\nthree\n");
    // The user has the file checked out: the copy stays writable.
    EXPECT_TRUE(IsWritable(fits));

    engine->ClearWindow();
    const std::size_t infos = Count(67);
    const std::string tooLong = pathOf(260);
    EXPECT_EQ(
        test::Outcome(
            engine->GetFileVersion(GetFileOptions(
                {.project = "$/Merge/", .name = "m_ok.txt", .version = 0, .localPath = tooLong})),
            message),
        kStatusLocalPathTooLong);
    EXPECT_EQ(engine->Lines(), std::vector<std::string>{
                                   "0 Getting file $/Merge/m_ok.txt... : The length of the local "
                                   "file name \"" +
                                   tooLong + "\" is too long"});
    EXPECT_EQ(Count(67), infos);
    EXPECT_FALSE(fs::exists(fs::path(tooLong).parent_path()));

    // A folder in the file's place fails the get; it never reads as done.
    engine->ClearWindow();
    const std::string folder = Local("a folder");
    fs::create_directories(folder);
    EXPECT_EQ(test::Outcome(
                  engine->GetFileVersion(GetFileOptions(
                      {.project = "$/Proj", .name = "a.txt", .version = 0, .localPath = folder})),
                  message),
              kStatusFolderInTheWay);
    EXPECT_EQ(engine->Lines().back(),
              "0 Getting $/Proj/a.txt ... : A folder with the name " + folder + " already exists");
}

// ---- Check out --------------------------------------------------------------------------

TEST_F(ExplorerFileOpsTest, CheckOutOfAFileAlreadyMineIsRefusedBeforeTheRequest) {
    Start();
    ASSERT_EQ(test::Outcome(engine->CheckOut(CCheckOutOptions{.serverPaths = {"$/Proj/mine.txt"},
                                                              .localPaths = {Local("mine.txt")},
                                                              .comment = ""}),
                            message),
              0)
        << message;
    EXPECT_EQ(Count(72), 0U);
    EXPECT_EQ(engine->Lines().back(),
              "0 Checking out $/Proj/mine.txt... : You currently have file $/Proj/mine.txt "
              "checked out");
    ExpectProgressBracket();
}

TEST_F(ExplorerFileOpsTest, AFileCheckedOutElsewhereIsAskedAbout) {
    Start();
    engine->questions.Close(QuestionButton::yes);
    ASSERT_EQ(test::Outcome(engine->CheckOut(
                                CCheckOutOptions{.serverPaths = {"$/Proj/far.txt", "$/Proj/a.txt"},
                                                 .localPaths = {Local("far.txt"), Local("a.txt")},
                                                 .comment = "work"}),
                            message),
              0)
        << message;
    ASSERT_EQ(engine->questions.asked.size(), 1U);
    EXPECT_EQ(engine->questions.asked[0].dialog, QuestionDialog::yesNoAllWithTopic);
    EXPECT_EQ(engine->questions.asked[0].helpTopic, 1);
    EXPECT_EQ(engine->questions.asked[0].text,
              "You already have file $/Proj/far.txt checked out to another location, continue?");
    const std::vector<std::string> checkOuts = test::RequestLines(*server, 72);
    ASSERT_EQ(checkOuts.size(), 1U);
    EXPECT_EQ(Occurrences(checkOuts[0], "\"items.count\": 2"), 1U);
    EXPECT_EQ(ReadFile(Local("far.txt")), "far\n");
    EXPECT_TRUE(IsWritable(Local("far.txt")));
    EXPECT_TRUE(State("$/Proj/a.txt").checkedOutByMe);
    EXPECT_EQ(engine->GetLocalCheckOutFolder("$/Proj/a.txt"), work.Path());

    // Cancel skips that file (and would skip every later such one), checks out the rest, and
    // still ends as cancelled.
    engine->ClearWindow();
    engine->questions.Close(QuestionButton::cancel);
    EXPECT_EQ(test::Outcome(engine->CheckOut(
                                CCheckOutOptions{.serverPaths = {"$/Proj/far2.txt", "$/Proj/b.txt"},
                                                 .localPaths = {Local("far2.txt"), Local("b.txt")},
                                                 .comment = ""}),
                            message),
              kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(engine->Lines().back(), "0 Check out files... : Canceled");
    EXPECT_TRUE(State("$/Proj/b.txt").checkedOutByMe);
    EXPECT_EQ(State("$/Proj/far2.txt").checkOutProject, "$/Other");
    EXPECT_FALSE(fs::exists(Local("far2.txt")));
    ExpectProgressBracket();
}

TEST_F(ExplorerFileOpsTest, WithoutTheLocalCopyOnlyTheFolderIsMade) {
    Start();
    const std::string folder = Local("new/deeper");
    ASSERT_EQ(test::Outcome(engine->CheckOut(CCheckOutOptions{.serverPaths = {"$/Proj/Sub/s.txt"},
                                                              .localPaths = {folder + "/s.txt"},
                                                              .comment = "",
                                                              .getLocalCopy = false}),
                            message),
              0)
        << message;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder + "/s.txt"));
    EXPECT_TRUE(State("$/Proj/Sub/s.txt").checkedOutByMe);
    EXPECT_EQ(engine->GetLocalCheckOutFolder("$/Proj/Sub/s.txt"), folder);

    // A folder the record names for another computer is not used here.
    CProjectTreeCache& cache = engine->GetProjectTreeCache();
    CFileItemInfo item = cache.GetItemByPath("$/Proj/Sub/s.txt");
    item.checkOutComputer = "another-pc";
    cache.UpdateItemByPath("$/Proj/Sub/s.txt", item);
    EXPECT_EQ(engine->GetLocalCheckOutFolder("$/Proj/Sub/s.txt"), "");
}

TEST_F(ExplorerFileOpsTest, FiveHundredAndOneFilesGoInTwoCheckOutRequests) {
    Start(BigFixture(501));
    std::vector<std::string> paths;
    std::vector<std::string> locals;
    for (int k = 0; k < 501; ++k) {
        paths.push_back(BigPath(k));
        locals.push_back(Local(BigName(k)));
    }
    ASSERT_EQ(
        test::Outcome(
            engine->CheckOut(CCheckOutOptions{
                .serverPaths = paths, .localPaths = locals, .comment = "", .getLocalCopy = false}),
            message),
        0)
        << message;
    const std::vector<std::string> checkOuts = test::RequestLines(*server, 72);
    ASSERT_EQ(checkOuts.size(), 2U);
    EXPECT_EQ(Occurrences(checkOuts[0], "\"items.count\": 500"), 1U);
    EXPECT_EQ(Occurrences(checkOuts[1], "\"items.count\": 1"), 1U);
    EXPECT_TRUE(State(BigPath(500)).checkedOutByMe);
}

// ---- Undo check out ---------------------------------------------------------------------

// Leave, Replace and Delete, each for a copy that is unchanged, changed or missing; a changed
// copy's changes may be lost (mode 2). Every check-out is released.
TEST_F(ExplorerFileOpsTest, UndoTableOfLocalCopies) {
    Start();
    struct Case {
        const char* mode;
        UndoLocalCopy localCopy;
        // What each copy holds afterwards ("" missing); unchanged, changed, missing.
        std::vector<std::string> after;
        bool readOnly;
    };
    const Case cases[] = {
        {"leave", UndoLocalCopy::leave, {"x\n", "edited\n", ""}, false},
        {"replace", UndoLocalCopy::replace, {"x\n", "x\n", "x\n"}, true},
        {"delete", UndoLocalCopy::remove, {"", "", ""}, false},
    };
    const char* states[] = {"same", "changed", "missing"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> paths;
        std::vector<std::string> locals;
        for (const char* state : states) {
            const std::string name = std::string(c.mode) + "_" + state + ".txt";
            paths.push_back("$/Undo/" + name);
            locals.push_back(Local(name));
        }
        WriteFileAt(locals[0], "x\n");
        WriteFileAt(locals[1], "edited\n");
        engine->ClearWindow();
        ASSERT_EQ(
            test::Outcome(engine->UndoCheckOut(CUndoCheckOutOptions{.serverPaths = paths,
                                                                    .localPaths = locals,
                                                                    .localCopy = c.localCopy,
                                                                    .changedFile = Answer::yes}),
                          message),
            0)
            << message;
        EXPECT_TRUE(engine->questions.asked.empty());
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(states[k]);
            EXPECT_FALSE(State(paths[k]).checkedOutByMe);
            if (c.after[k].empty()) {
                EXPECT_FALSE(fs::exists(locals[k]));
                continue;
            }
            EXPECT_EQ(ReadFile(locals[k]), c.after[k]);
            EXPECT_EQ(IsWritable(locals[k]), !c.readOnly);
        }
        ExpectProgressBracket();
    }
}

// Cancel at the question about a file checked out to another location: the files chosen
// before it are undone, no later one is looked at, and the undo ends as cancelled.
TEST_F(ExplorerFileOpsTest, ACancelDuringTheUndoKeepsTheFilesChosenBeforeIt) {
    Start();
    WriteFileAt(Local("mine.txt"), "mine\n");
    engine->questions.Close(QuestionButton::cancel);
    EXPECT_EQ(
        test::Outcome(engine->UndoCheckOut(CUndoCheckOutOptions{
                          .serverPaths = {"$/Proj/mine.txt", "$/Proj/far.txt", "$/Proj/far2.txt"},
                          .localPaths = {Local("mine.txt"), Local("far.txt"), Local("far2.txt")},
                          .localCopy = UndoLocalCopy::replace,
                          .changedFile = Answer::ask}),
                      message),
        kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    ASSERT_EQ(engine->questions.asked.size(), 1U);
    EXPECT_EQ(engine->questions.asked[0].helpTopic, 1);
    EXPECT_FALSE(State("$/Proj/mine.txt").checkedOutByMe);
    EXPECT_TRUE(State("$/Proj/far.txt").checkedOutByMe);
    EXPECT_TRUE(State("$/Proj/far2.txt").checkedOutByMe);
    EXPECT_EQ(engine->Lines().back(), "0 Undoing check out files ... : Canceled");
    ExpectProgressBracket();
}

// ---- Check in ---------------------------------------------------------------------------

// Cancel at the question about a file checked out to another project skips it; the others
// are checked in and the check-in ends as cancelled.
TEST_F(ExplorerFileOpsTest, ACancelAtTheOtherProjectQuestionChecksInTheRest) {
    Start();
    WriteFileAt(Local("far.txt"), "far edited\n");
    WriteFileAt(Local("mine.txt"), "mine edited\n");
    engine->questions.Close(QuestionButton::cancel);
    EXPECT_EQ(
        test::Outcome(
            engine->CheckIn(CheckInOptions({.serverPaths = {"$/Proj/far.txt", "$/Proj/mine.txt"},
                                            .localPaths = {Local("far.txt"), Local("mine.txt")},
                                            .comment = ""})),
            message),
        kStatusCanceledByUser);
    ASSERT_EQ(engine->questions.asked.size(), 1U);
    EXPECT_EQ(engine->questions.asked[0].helpTopic, 0);
    EXPECT_EQ(engine->questions.asked[0].text,
              "File far.txt is checked out to project $/Other, and you are in $/Proj, continue?");
    EXPECT_EQ(ServerDigest("$/Proj/mine.txt"), Md5Of("mine edited\n"));
    EXPECT_TRUE(State("$/Proj/far.txt").checkedOutByMe);
    EXPECT_EQ(ServerDigest("$/Proj/far.txt"), Md5Of("far\n"));
    EXPECT_EQ(engine->Lines().back(), "0 Check in Files ... : Canceled");
}

// An unchanged copy whose check-out is undone instead is removed only once the server
// confirmed that undo.
TEST_F(ExplorerFileOpsTest, ALocalCopyIsRemovedOnlyAfterTheServerConfirmed) {
    Start(Fixture(), {"refuse-item=43:$/CI/u_no.txt"});
    const std::string refused = Local("u_no.txt");
    const std::string released = Local("u_keep.txt");
    WriteFileAt(refused, "x\n");
    WriteFileAt(released, "x\n");
    engine->questions.Close(QuestionButton::noAll);
    ASSERT_EQ(test::Outcome(engine->CheckIn(
                                CheckInOptions({.serverPaths = {"$/CI/u_no.txt", "$/CI/u_keep.txt"},
                                                .localPaths = {refused, released},
                                                .comment = "",
                                                .removeLocalCopy = true})),
                            message),
              0)
        << message;
    EXPECT_EQ(engine->questions.asked.size(), 1U);
    EXPECT_EQ(Count(80), 0U);
    EXPECT_TRUE(fs::exists(refused));
    EXPECT_TRUE(State("$/CI/u_no.txt").checkedOutByMe);
    EXPECT_FALSE(fs::exists(released));
    EXPECT_FALSE(State("$/CI/u_keep.txt").checkedOutByMe);
    const std::vector<std::string> lines = engine->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "0 Undoing check out $/CI/u_no.txt ... : Refused by the test server"),
              lines.end());
}

TEST_F(ExplorerFileOpsTest, AChangedCopyIsCheckedInWith80And81) {
    Start();
    const std::string local = Local("changed.txt");
    WriteFileAt(local, "changed\n");
    ASSERT_EQ(test::Outcome(engine->CheckIn(CheckInOptions({.serverPaths = {"$/CI/changed.txt"},
                                                            .localPaths = {local},
                                                            .comment = "done"})),
                            message),
              0)
        << message;
    EXPECT_EQ(Count(80), 1U);
    EXPECT_EQ(Count(81), 1U);
    EXPECT_EQ(Count(43), 0U);
    EXPECT_TRUE(engine->questions.asked.empty());
    EXPECT_EQ(ServerDigest("$/CI/changed.txt"), Md5Of("changed\n"));
    EXPECT_FALSE(State("$/CI/changed.txt").checkedOutByMe);
    EXPECT_FALSE(IsWritable(local));
    EXPECT_EQ(engine->GetProjectTreeCache().GetItemByPath("$/CI/changed.txt").remoteVersion, 2);
    ExpectProgressBracket();
}

// An unchanged copy: checked in anyway (2), its check-out undone (3), or with keep checked
// out left as it is (3).
TEST_F(ExplorerFileOpsTest, UnchangedCopiesByTheAnswer) {
    Start();
    struct Case {
        const char* file;
        QuestionButton answer;
        bool keep;
        std::size_t checkIns;
        std::size_t undos;
        bool stillMine;
    };
    const Case cases[] = {
        {"u_yes.txt", QuestionButton::yes, false, 1, 0, false},
        {"u_no.txt", QuestionButton::no, false, 0, 1, false},
        {"u_keep.txt", QuestionButton::no, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::size_t checkIns = Count(80);
        const std::size_t undos = Count(43);
        const std::string local = Local(c.file);
        WriteFileAt(local, "x\n");
        engine->questions.asked.clear();
        engine->questions.Close(c.answer);
        ASSERT_EQ(test::Outcome(engine->CheckIn(
                                    CheckInOptions({.serverPaths = {std::string("$/CI/") + c.file},
                                                    .localPaths = {local},
                                                    .comment = "",
                                                    .keepCheckedOut = c.keep})),
                                message),
                  0)
            << message;
        ASSERT_EQ(engine->questions.asked.size(), 1U);
        EXPECT_EQ(engine->questions.asked[0].dialog, QuestionDialog::yesNoAll);
        EXPECT_EQ(engine->questions.asked[0].text,
                  "File " + local +
                      " has not been changed.\nDo you want to create a new version of the file "
                      "on server?");
        EXPECT_EQ(Count(80) - checkIns, c.checkIns);
        EXPECT_EQ(Count(43) - undos, c.undos);
        EXPECT_EQ(State(std::string("$/CI/") + c.file).checkedOutByMe, c.stillMine);
        EXPECT_EQ(IsWritable(local), c.stillMine);
        EXPECT_EQ(ReadFile(local), "x\n");
    }
}

// The server version moved on since the check-out: the merge tool runs on the version
// checked out (base), the latest (theirs) and the working file; only a result it wrote and
// exited 0 on replaces the working file and is checked in.
class ExplorerMergeTest : public ExplorerFileOpsTest {
protected:
    void SetUp() override {
        tool = tools / "merger";
        fs::copy_file(QST_ARGV_RECORDER, tool);
        fs::permissions(tool, fs::perms::owner_all);
        record = tools / "argv.txt";
        setenv("QST_ARGV_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name :
             {"QST_ARGV_RECORD", "QST_ARGV_RESULT_ARG", "QST_ARGV_RESULT_TEXT", "QST_ARGV_EXIT"}) {
            unsetenv(name);
        }
    }
    static void UseTool(const std::string& program, const std::string& arguments) {
        CClientSettings settings;
        std::string text;
        settings = CClientSettings::Loaded();
        settings.SetCompareTool(program);
        settings.SetMergeThreeFileArguments(arguments);
        ASSERT_EQ(settings.SaveToRegistry(text), 1) << text;
    }
    // Checks in $/Merge/<name> from a working copy that changed the last line.
    int CheckInMovedOn(const std::string& name) {
        local = Local(name);
        WriteFileAt(local, "one\ntwo\nTHREE\n");
        return test::Outcome(
            engine->CheckIn(CheckInOptions(
                {.serverPaths = {"$/Merge/" + name}, .localPaths = {local}, .comment = "merged"})),
            message);
    }
    std::vector<std::string> RecordedArguments() const {
        std::vector<std::string> lines;
        std::string text = ReadFile(record);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    TempDir tools;
    std::string tool;
    std::string record;
    std::string local;
};

constexpr char kRecorderTemplate[] =
    "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE% %FIRST_LABEL% %SECOND_LABEL%";

TEST_F(ExplorerMergeTest, AMergedResultIsWhatIsCheckedIn) {
    Start();
    UseTool(tool, kRecorderTemplate);
    setenv("QST_ARGV_RESULT_ARG", "4", 1);
    setenv("QST_ARGV_RESULT_TEXT", "merged\n", 1);
    ASSERT_EQ(CheckInMovedOn("m_ok.txt"), 0) << message;
    const std::vector<std::string> argv = RecordedArguments();
    ASSERT_EQ(argv.size(), 8U);
    EXPECT_EQ(argv[0], tool);
    const std::string privateFolder = engine->GetTempFolder();
    EXPECT_EQ(fs::path(argv[1]).parent_path(), fs::path(privateFolder));
    EXPECT_EQ(fs::path(argv[1]).filename().string().rfind("~_~CheckinMergeFile2", 0), 0U);
    EXPECT_EQ(fs::path(argv[2]).filename().string().rfind("~_~CheckinMergeFile1", 0), 0U);
    EXPECT_EQ(argv[3], local);
    EXPECT_NE(argv[4], local);
    EXPECT_EQ(argv[5], "File : $/Merge/m_ok.txt Version : 2");
    EXPECT_EQ(argv[6], "File : " + local);
    EXPECT_EQ(argv[7], "--");
    // The copies are gone; the merged text was checked in.
    EXPECT_TRUE(fs::is_empty(privateFolder));
    EXPECT_EQ(ReadFile(local), "merged\n");
    EXPECT_EQ(Count(80), 1U);
    EXPECT_EQ(ServerDigest("$/Merge/m_ok.txt"), Md5Of("merged\n"));
    EXPECT_FALSE(State("$/Merge/m_ok.txt").checkedOutByMe);
}

TEST_F(ExplorerMergeTest, AToolThatFailsOrWritesNothingLeavesTheWorkingFileAndSendsNothing) {
    Start();
    UseTool(tool, kRecorderTemplate);
    struct Case {
        const char* file;
        const char* exitCode;
        bool writes;
        std::string failure;
    };
    const Case cases[] = {
        {"m_fail.txt", "1", true, "Failed to merge file"},
        {"m_empty.txt", "0", false, "Can not save merged file at " + Local("m_empty.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        setenv("QST_ARGV_EXIT", c.exitCode, 1);
        if (c.writes) {
            setenv("QST_ARGV_RESULT_ARG", "4", 1);
            setenv("QST_ARGV_RESULT_TEXT", "half merged\n", 1);
        } else {
            unsetenv("QST_ARGV_RESULT_ARG");
        }
        engine->ClearWindow();
        EXPECT_EQ(CheckInMovedOn(c.file), 0) << message;
        EXPECT_EQ(ReadFile(local), "one\ntwo\nTHREE\n");
        EXPECT_EQ(Count(80), 0U);
        EXPECT_TRUE(State(std::string("$/Merge/") + c.file).checkedOutByMe);
        EXPECT_EQ(ServerDigest(std::string("$/Merge/") + c.file), Md5Of("ONE\ntwo\nthree\n"));
        const std::vector<std::string> lines = engine->Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "0 Checking in $/Merge/" + std::string(c.file) + " ... : " + c.failure),
                  lines.end());
        EXPECT_TRUE(fs::is_empty(engine->GetTempFolder()));
    }
}

// Seamwright itself, with the explorer's switches: without a mode switch it merges the
// two changes by itself, and the result is checked in.
TEST_F(ExplorerMergeTest, SeamwrightMergesWithTheExplorersSwitches) {
    Start();
    UseTool(QST_SEAMWRIGHT, "not used for Seamwright");
    ASSERT_EQ(CheckInMovedOn("m_seam.txt"), 0) << message;
    EXPECT_EQ(ReadFile(local), "ONE\ntwo\nTHREE\n");
    EXPECT_EQ(ServerDigest("$/Merge/m_seam.txt"), Md5Of("ONE\ntwo\nTHREE\n"));
    EXPECT_FALSE(State("$/Merge/m_seam.txt").checkedOutByMe);
}

// A get over changed copies checked out at an older version, answered with Merge: Seamwright
// merges the server's change into each copy, and every line keeps its own bytes (a CR inside
// a line, CR LF among LF lines and the other way round, a last line without a line end,
// UCS-2 text), as GNU diff3 -m writes them (tests/difftool checks the table against it).
TEST_F(ExplorerMergeTest, AGetMergeKeepsEveryLinesOwnBytes) {
    const auto base64 = [](const std::string& bytes) {
        CBase64Coder coder;
        coder.EncodeString(bytes);
        return coder.GetText();
    };
    std::vector<const test::MixedLineEndMerge*> merges;
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    std::string files;
    for (const test::MixedLineEndMerge& c : test::MixedLineEndMerges()) {
        if (c.conflict) {
            continue;
        }
        const std::string name = "f" + std::to_string(merges.size()) + ".txt";
        files += std::string(files.empty() ? "" : ",\n") + "\"$/Ends/" + name +
                 "\": {\"versions\": [{\"base64\": \"" + base64(c.base) + "\"}, {\"base64\": \"" +
                 base64(c.theirs) + "\"}], \"checkouts\": [{\"user\": \"admin\", \"version\": 1}]}";
        merges.push_back(&c);
        serverPaths.push_back("$/Ends/" + name);
        localPaths.push_back(Local(name));
        WriteFileAt(localPaths.back(), c.yours);
    }
    Start(R"({"users": {"admin": "admin"}, "databases": {"Main": {
      "projects": ["$/Ends"], "files": {)" +
          files + "}}}}");
    UseTool(QST_SEAMWRIGHT, "not used for Seamwright");
    ASSERT_EQ(GetLatest(std::nullopt, GetLatestOptions({.serverPaths = serverPaths,
                                                        .localPaths = localPaths,
                                                        .writableFile = Answer::merge})),
              0)
        << message;
    ASSERT_EQ(results.size(), merges.size());
    for (std::size_t i = 0; i < merges.size(); ++i) {
        SCOPED_TRACE(merges[i]->name);
        EXPECT_EQ(results[i].status, 0) << results[i].message;
        EXPECT_EQ(ReadFile(localPaths[i]), merges[i]->merged);
    }
    EXPECT_TRUE(fs::is_empty(engine->GetTempFolder())) << "merge copies are removed";
}

}  // namespace
}  // namespace qst
