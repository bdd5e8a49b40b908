// The plug-in engine's operations that change the server, end to end against the test
// server: what the server holds afterwards and what the working folder and the cache hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/foundation/Digests.h"
#include "client/foundation/StatusCodes.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/plugin/PluginServerTestHelpers.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CScriptedPluginEngine;
using test::IsWritable;
using test::Md5Of;
using test::ReadFile;
using test::TempDir;
using test::TestServer;

constexpr char kFixture[] = R"({
  "users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub", "$/Other"],
    "files": {
      "$/Proj/a.txt": "alpha\n",
      "$/Proj/b.txt": {"versions": [{"text": "b1"}, {"text": "b2"}]},
      "$/Proj/c.bin": {"base64": "AAECAw==", "binary": true},
      "$/Proj/bobs.txt": {"text": "bob", "checkouts": [{"user": "bob"}]},
      "$/Proj/gone.txt": "gone",
      "$/Proj/Sub/s.txt": "sub\n"},
    "deleted": ["$/Proj/gone.txt"]}}})";

// Each test gets its own server, folders and engine. A test calls Start first, runs operations
// through Keep, and then compares three places: the server through State and ServerDigest, the
// working folder on disk, and the engine's project tree cache.
class PluginChangeServerTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, because a test may pass faults that the server
    // has to know when it starts.
    void Start(std::vector<std::string> faults = {}) {
        server = test::StartFixtureServer(data, kFixture, std::move(faults));
        // A failed assertion inside the helper ends only the helper; the macro makes Start stop
        // there as well.
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        engine.ClearLines();
    }

    // The server's state of one file: whether the user has it checked out, its latest
    // version.
    CServerFileStatus State(const std::string& path) {
        // The request is filled in place: the path goes in, and the same element comes back with
        // the state.
        CServerFileStatusArray items(1);
        items[0].path = path;
        std::string text;
        EXPECT_EQ(engine.GetFilesStatus(items, cancelled, text), 0) << text;
        return items[0];
    }
    // Gives the digest of the version the server currently offers for the file, which for a pinned
    // file is the pinned one and not the latest.
    Digest ServerDigest(const std::string& path) {
        CServerFileInfoArray items(1);
        items[0].path = path;
        std::string text;
        // The session's own request: no entry frame, no status lines.
        CQSTClientSession& session = engine;
        EXPECT_EQ(session.GetFilesInfo(items, 0, cancelled, text, false), 0) << text;
        return items[0].digest;
    }

    // Members are built in this order and destroyed in reverse, so the engine goes before the
    // server it is connected to, and both go before the folders they work in.
    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    // Null until Start has run.
    std::unique_ptr<TestServer> server;
    CScriptedPluginEngine engine;
    // Keeps an outcome's text and records where the checks read them; gives its status.
    int Keep(COperationResult outcome) {
        return test::KeepIn(std::move(outcome), message, results);
    }

    bool cancelled = false;
    // Message and records of the latest operation. A record has the same index as its file in the
    // request, so results[1] belongs to the second path.
    std::string message;
    COperationResultItemArray results;
};

TEST_F(PluginChangeServerTest, CheckOutEditCheckInRoundTrip) {
    Start();
    const std::string a = work / "a.txt";
    const std::string b = work / "b.txt";
    // The whole operation returns 0 even though one of its files is refused; the refusal shows
    // only in that file's record.
    ASSERT_EQ(Keep(engine.CheckOut(CCheckOutOptions{
                  .serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt", "$/Proj/bobs.txt"},
                  .localPaths = {a, b, work / "bobs.txt"},
                  .comment = "editing",
                  .getLocalCopy = true,
                  .writableFile = Answer::ask,
                  .endOfLine = EndOfLine::mac,
                  .fileTime = FileTimeMode::current})),
              0)
        << message;
    // Bob's exclusive check-out refuses the third file; the other two are done.
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    EXPECT_EQ(results[1].status, 0) << results[1].message;
    EXPECT_NE(results[2].status, 0);
    EXPECT_EQ(ReadFile(a), "alpha\n");
    // The check-out fetches the latest of the two versions, not the first.
    EXPECT_EQ(ReadFile(b), "b2");
    EXPECT_TRUE(IsWritable(a));
    // A refused check-out must not leave a local copy behind.
    EXPECT_FALSE(fs::exists(work / "bobs.txt"));
    EXPECT_TRUE(State("$/Proj/a.txt").checkedOutByMe);
    // The cached icon code is 3 while this user has the file checked out, and it is 0 again after
    // the check-in below.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/Proj/a.txt").iconCode, 3);

    // Checking out again here is refused without a request for the file.
    results.clear();
    EXPECT_EQ(Keep(engine.CheckOut(CCheckOutOptions{.serverPaths = {"$/Proj/a.txt"},
                                                    .localPaths = {a},
                                                    .comment = "",
                                                    .getLocalCopy = true,
                                                    .writableFile = Answer::ask,
                                                    .endOfLine = EndOfLine::mac,
                                                    .fileTime = FileTimeMode::current})),
              0);
    // Here too the call as a whole succeeds and the refusal is the status of the file.
    EXPECT_EQ(results[0].status, kStatusAlreadyCheckedOut);

    // a changed, b unchanged and not checked in: a gets version 2, b is released.
    std::ofstream(a, std::ios::binary) << "alpha, edited\n";
    results.clear();
    ASSERT_EQ(Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt"},
                                                  .localPaths = {a, b},
                                                  .comment = "fix",
                                                  .keepCheckedOut = false,
                                                  .unchangedFile = Answer::no,
                                                  .makeReadOnly = true,
                                                  .removeLocalCopy = false,
                                                  .endOfLine = EndOfLine::mac,
                                                  .fileTime = FileTimeMode::current,
                                                  .mergeTool = "",
                                                  .mergeToolArguments = ""})),
              0)
        << message;
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    // Releasing an unchanged file counts as success, the same as checking in a changed one.
    EXPECT_EQ(results[1].status, 0) << results[1].message;
    const CServerFileStatus stateA = State("$/Proj/a.txt");
    EXPECT_FALSE(stateA.checkedOutByMe);
    // Here value2 is the latest version on the server: one version in the fixture plus this
    // check-in makes 2.
    EXPECT_EQ(stateA.value2, 2);
    EXPECT_EQ(ServerDigest("$/Proj/a.txt"), Md5Of("alpha, edited\n"));
    const CServerFileStatus stateB = State("$/Proj/b.txt");
    EXPECT_FALSE(stateB.checkedOutByMe);
    // Still the two versions of the fixture. A 3 here would mean that the unchanged copy had been
    // sent after all.
    EXPECT_EQ(stateB.value2, 2);
    EXPECT_FALSE(IsWritable(a));
    // makeReadOnly holds for b.txt too, although it was only released and nothing of it was
    // stored.
    EXPECT_FALSE(IsWritable(b));
    const CFileItemInfo cached = engine.GetProjectTreeCache().GetItemByPath("$/Proj/a.txt");
    EXPECT_EQ(cached.iconCode, 0);
    // The cache has to agree with the version the server reported above.
    EXPECT_EQ(cached.remoteVersion, 2);
}

TEST_F(PluginChangeServerTest, ARefusedFileAmongSeveralLeavesTheOthersDone) {
    // The first fault hits the check-out of b.txt, the second the check-in of a.txt. The check-out
    // of a.txt still works, so a fault applies to one kind of request and not to the path in
    // general.
    Start({"refuse-item=72:$/Proj/b.txt", "refuse-item=81:$/Proj/a.txt"});
    const std::string a = work / "a.txt";
    const std::string b = work / "b.txt";
    const std::string s = work / "s.txt";
    ASSERT_EQ(Keep(engine.CheckOut(CCheckOutOptions{
                  .serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt", "$/Proj/Sub/s.txt"},
                  .localPaths = {a, b, s},
                  .comment = "",
                  .getLocalCopy = true,
                  .writableFile = Answer::ask,
                  .endOfLine = EndOfLine::mac,
                  .fileTime = FileTimeMode::current})),
              0);
    // The refused file sits between two accepted ones, so this also shows that records keep the
    // order of the request and that work goes on after a refusal.
    EXPECT_EQ(results[1].status, 1);
    // The server's own text reaches the record unchanged.
    EXPECT_EQ(results[1].message, "Refused by the test server");
    EXPECT_FALSE(State("$/Proj/b.txt").checkedOutByMe);
    EXPECT_TRUE(State("$/Proj/Sub/s.txt").checkedOutByMe);

    // The temporary stream is closed at the end of its statement, so the bytes are on disk before
    // CheckIn reads the file. The same goes for the next line.
    std::ofstream(a, std::ios::binary) << "a2";
    std::ofstream(s, std::ios::binary) << "s2";
    results.clear();
    ASSERT_EQ(
        Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/Proj/a.txt", "$/Proj/Sub/s.txt"},
                                            .localPaths = {a, s},
                                            .comment = "",
                                            .keepCheckedOut = false,
                                            .unchangedFile = Answer::ask,
                                            .makeReadOnly = true,
                                            .removeLocalCopy = true,
                                            .endOfLine = EndOfLine::mac,
                                            .fileTime = FileTimeMode::current,
                                            .mergeTool = "",
                                            .mergeToolArguments = ""})),
        0);
    // The server's refusal is the record's status, while the operation as a whole returned 0.
    EXPECT_EQ(results[0].status, 1);
    // The refused file keeps its copy and its check-out; the other is in and its copy gone.
    EXPECT_EQ(ReadFile(a), "a2");
    EXPECT_TRUE(State("$/Proj/a.txt").checkedOutByMe);
    EXPECT_EQ(results[1].status, 0);
    // removeLocalCopy deletes a copy only once its check-in went through; a.txt, refused in the
    // same call, is still there.
    EXPECT_FALSE(fs::exists(s));
    EXPECT_EQ(State("$/Proj/Sub/s.txt").value2, 2);
}

// A changed copy is replaced only after the user agreed to lose the changes; the server
// version comes back read-only and the check-out is gone on the server and in the cache.
TEST_F(PluginChangeServerTest, UndoReplacesAChangedCopyWithTheServerVersion) {
    Start();
    const std::string c = work / "c.bin";
    ASSERT_EQ(Keep(engine.CheckOut(CCheckOutOptions{.serverPaths = {"$/Proj/c.bin"},
                                                    .localPaths = {c},
                                                    .comment = "",
                                                    .getLocalCopy = true,
                                                    .writableFile = Answer::ask,
                                                    .endOfLine = EndOfLine::mac,
                                                    .fileTime = FileTimeMode::current})),
              0);
    // The copy has to differ from the checked-out version, or there would be no changes to ask
    // about.
    std::ofstream(c, std::ios::binary) << "changed";
    // Answers the one question expected below, which comes up because changedFile is set to ask.
    engine.answers = {test::kYes};
    results.clear();
    ASSERT_EQ(Keep(engine.UndoCheckOut(CUndoCheckOutOptions{.serverPaths = {"$/Proj/c.bin"},
                                                            .localPaths = {c},
                                                            .localCopy = UndoLocalCopy::replace,
                                                            .changedFile = Answer::ask,
                                                            .makeReadOnly = true,
                                                            .endOfLine = EndOfLine::mac,
                                                            .fileTime = FileTimeMode::current})),
              0)
        << message;
    // The question names the full local path and separates its two sentences with a carriage
    // return and a line feed.
    EXPECT_EQ(engine.Questions().back(), c + " has changed.\r\nUndo check out and lose changes?");
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    // The length is given because the content begins with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(ReadFile(c), std::string("\0\1\2\3", 4));
    EXPECT_FALSE(IsWritable(c));
    EXPECT_FALSE(State("$/Proj/c.bin").checkedOutByMe);
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/Proj/c.bin").iconCode, 0);
}

TEST_F(PluginChangeServerTest, AddNewFilesAndRecoverADeletedCopy) {
    Start();
    const std::string n = work.WriteFile("new.txt", "new file\n");
    const std::string g = work.WriteFile("gone.txt", "local gone");
    const std::string a = work.WriteFile("a.txt", "taken");
    // This single answer is for gone.txt: its deleted copy on the server raises the question
    // whether to recover it. The other two files ask nothing.
    engine.answers = {test::kYes};
    // The three lists run in parallel, one entry per file, and fileTypes holds default values. The
    // call returns 0 although the third file fails.
    ASSERT_EQ(
        Keep(engine.AddFiles({.localPaths = {n, g, a},
                              .serverPaths = {"$/Proj/new.txt", "$/Proj/gone.txt", "$/Proj/a.txt"},
                              .fileTypes = std::vector<AddedFileType>(3),
                              .makeReadOnly = true,
                              .endOfLine = EndOfLine::mac,
                              .deletedCopy = Answer::ask,
                              .comment = "added"})),
        0)
        << message;
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    EXPECT_EQ(results[1].status, 0) << results[1].message;
    // a.txt exists in the fixture and is not deleted, so its name is taken and there is nothing to
    // recover.
    EXPECT_EQ(results[2].status, kStatusNameTaken);
    EXPECT_EQ(ServerDigest("$/Proj/new.txt"), Md5Of("new file\n"));
    // The recovered file is the server's old copy; the local one was not sent.
    EXPECT_EQ(ServerDigest("$/Proj/gone.txt"), Md5Of("gone"));
    EXPECT_FALSE(IsWritable(n));
    // The recovered file's local copy was never sent and differs from the server's, so
    // makeReadOnly leaves it writable, unlike new.txt.
    EXPECT_TRUE(IsWritable(g));
    // A file that has just been added starts at version 1.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/Proj/new.txt").remoteVersion, 1);

    // A folder tree becomes a project tree.
    fs::create_directories(work / "tree/inner");
    work.WriteFile("tree/t.txt", "t");
    work.WriteFile("tree/inner/i.txt", "i");
    results.clear();
    // The folder's own name becomes the new project below the parent, so tree/inner/i.txt ends up
    // as $/Other/tree/inner/i.txt.
    ASSERT_EQ(Keep(engine.AddFolder({.parentProject = "$/Other",
                                     .localFolder = work / "tree",
                                     .recursive = true,
                                     .endOfLine = EndOfLine::mac})),
              0)
        << message;
    EXPECT_EQ(ServerDigest("$/Other/tree/inner/i.txt"), Md5Of("i"));
    EXPECT_EQ(ServerDigest("$/Other/tree/t.txt"), Md5Of("t"));
}

// The steps build on each other: later ones use the names and versions that earlier ones left
// behind, so their order matters.
TEST_F(PluginChangeServerTest, RecoverPurgeRenameMovePinAndShare) {
    Start();
    // Recovering brings back the content the file had before it was deleted.
    ASSERT_EQ(Keep(engine.RecoverItems({.serverPaths = {"$/Proj/gone.txt"}})), 0);
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    EXPECT_EQ(ServerDigest("$/Proj/gone.txt"), Md5Of("gone"));

    bool exists = false;
    std::string text;
    ASSERT_EQ(Keep(engine.RenameFile(
                  {.project = "$/Proj", .oldName = "a.txt", .newName = "renamed.txt"})),
              0)
        << message;
    EXPECT_EQ(ServerDigest("$/Proj/renamed.txt"), Md5Of("alpha\n"));
    EXPECT_EQ(engine.GetProjectTreeCache().HasItemByPath("$/Proj/renamed.txt"), 1);
    // A new name that contains a path is refused, and b.txt keeps its name for the steps below.
    EXPECT_EQ(Keep(engine.RenameFile({.project = "$/Proj", .oldName = "b.txt", .newName = "../x"})),
              kStatusInvalidProjectName);

    // From here on $/Other no longer exists. The move and the share below use $/Moved as their
    // target, so this has to succeed first.
    ASSERT_EQ(Keep(engine.RenameProject({.project = "$/", .oldName = "Other", .newName = "Moved"})),
              0)
        << message;
    EXPECT_EQ(engine.GetProjectTreeCache().HasProject("$/Moved"), 1);
    EXPECT_EQ(engine.GetProjectTreeCache().HasProject("$/Other"), 0);
    ASSERT_EQ(engine.CheckProjectExists("$/Moved", exists, cancelled, text), 0);
    EXPECT_TRUE(exists);
    ASSERT_EQ(Keep(engine.MoveProject({.itemPath = "$/Proj/Sub", .newParent = "$/Moved"})), 0)
        << message;
    // The server is asked as well as the cache, since the two could disagree after a move.
    ASSERT_EQ(engine.CheckProjectExists("$/Moved/Sub", exists, cancelled, text), 0);
    EXPECT_TRUE(exists);
    EXPECT_EQ(engine.GetProjectTreeCache().HasProject("$/Proj/Sub"), 0);
    // The root has no parent to be taken from, so this gets a status of its own.
    EXPECT_EQ(Keep(engine.MoveProject({.itemPath = "$/", .newParent = "$/Moved"})),
              kStatusMoveRootProject);

    ASSERT_EQ(Keep(engine.Pin({.filePath = "$/Proj/b.txt", .version = 1})), 0) << message;
    // The server now offers version 1, "b1", although version 2 is still the latest.
    EXPECT_EQ(ServerDigest("$/Proj/b.txt"), Md5Of("b1"));
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/Proj/b.txt").iconCode, 1);
    // The pin has to be gone before b.txt is shared, as the shared copy is expected to hold "b2".
    ASSERT_EQ(Keep(engine.Unpin({.filePath = "$/Proj/b.txt"})), 0) << message;
    const CFileItemInfo unpinned = engine.GetProjectTreeCache().GetItemByPath("$/Proj/b.txt");
    EXPECT_EQ(unpinned.iconCode, 0);
    // Back from the pinned version 1 to the latest, 2.
    EXPECT_EQ(unpinned.remoteVersion, 2);

    results.clear();
    // The second path does not exist. Its record carries the failure, while b.txt is shared and
    // the call returns 0.
    ASSERT_EQ(Keep(engine.ShareFiles({.targetProject = "$/Moved",
                                      .filePaths = {"$/Proj/b.txt", "$/Proj/none.txt"},
                                      .branch = false})),
              0);
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    EXPECT_NE(results[1].status, 0);
    EXPECT_EQ(ServerDigest("$/Moved/b.txt"), Md5Of("b2"));
    // The cached icon code is 2 for the shared file; the copy branched further down gets 0
    // instead.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/Moved/b.txt").iconCode, 2);
    ASSERT_EQ(Keep(engine.Branch({.itemPath = "$/Moved/b.txt", .comment = "own copy"})), 0)
        << message;
    // Shared and branched at once: the new copy starts unshared, at the server's version.
    results.clear();
    ASSERT_EQ(Keep(engine.ShareFiles(
                  {.targetProject = "$/", .filePaths = {"$/Proj/b.txt"}, .branch = true})),
              0)
        << message;
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    const CFileItemInfo branched = engine.GetProjectTreeCache().GetItemByPath("$/b.txt");
    EXPECT_EQ(branched.iconCode, 0);
    // Compared with what the server reports rather than with a fixed number, so the check is only
    // that the cache and the server agree.
    EXPECT_EQ(branched.remoteVersion, State("$/b.txt").value2);

    results.clear();
    // The file goes by the name it was given above. It is deleted first so that the purge finds it
    // among the deleted items.
    ASSERT_EQ(Keep(engine.DeleteItems({.serverPaths = {"$/Proj/renamed.txt"}})), 0);
    results.clear();
    ASSERT_EQ(Keep(engine.PurgeItems({.serverPaths = {"$/Proj/renamed.txt"}})), 0);
    EXPECT_EQ(results[0].status, 0) << results[0].message;
    std::vector<std::string> names;
    std::vector<std::uint8_t> kinds;
    ASSERT_EQ(engine.GetProjectDeletedItems("$/Proj", names, kinds, cancelled, text), 0);
    // After the deletion alone the name would still be listed here, so a count of 0 shows that the
    // purge removed it for good.
    EXPECT_EQ(std::count(names.begin(), names.end(), "renamed.txt"), 0);
}

}  // namespace
}  // namespace qst
