// The explorer engine's project and item operations end to end against the test server:
// add (with deleted namesakes, excluded types, folders), create, delete with the offer to
// delete local copies, rename, recover, move, share, label, pin and unpin, a project at a
// date, and the differences with the binary compare and the file-difference dialog through
// the engine's window interface.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CTestExplorerEngine;
using test::ReadFile;
using test::TempDir;
using test::TestServer;
using test::WriteFileAt;
using Lines = std::vector<std::string>;

// Answers the engine's windows from a script and keeps what they were asked to show.
class CScriptedWindows final : public IExplorerEngineWindows {
public:
    // Consumed from the front, one entry for each Yes/No question in the order the engine asks
    // them; true stands for Yes. A test fills it before the call, and OK boxes take nothing from
    // it.
    std::deque<bool> answers;
    std::vector<std::string> questions;
    // The buttons each question came with.
    std::vector<MessageBoxButtons> questionButtons;
    // Texts of the OK boxes, in order. Nothing here empties the list between calls, so a test that
    // checks a second group of messages clears it first.
    std::vector<std::string> messages;
    // One line per dialog, as server path, local file and version joined by bars. An empty local
    // file leaves two bars side by side: version 3 of $/Bin/t.txt without a local copy reads
    // "$/Bin/t.txt||3".
    std::vector<std::string> dialogs;

    // Questions come as Yes/No boxes with the question icon, messages as OK boxes with the
    // information icon.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        // The buttons alone decide which of the two kinds a box is. A box that isn't Yes/No must
        // be a plain OK box with the information icon; any other mix fails the test here, with the
        // box's text as the failure message.
        if (!IsYesNo(buttons)) {
            EXPECT_EQ(buttons, MessageBoxButtons::ok) << text;
            EXPECT_EQ(icon, MessageBoxIcon::information) << text;
            messages.push_back(text);
            return MessageBoxResult::ok;
        }
        EXPECT_EQ(icon, MessageBoxIcon::question) << text;
        questions.push_back(text);
        questionButtons.push_back(buttons);
        // A question the test did not expect is recorded as a failure, but the call still gets an
        // answer so that it can finish. No is the answer that keeps a local file when the engine
        // offers to delete it. Without this check front() would be called on an empty deque, which
        // is undefined.
        if (answers.empty()) {
            ADD_FAILURE() << "an unscripted question: " << text;
            return MessageBoxResult::no;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer ? MessageBoxResult::yes : MessageBoxResult::no;
    }
    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override {
        dialogs.push_back(serverPath + "|" + localFile + "|" + std::to_string(version));
    }
};

// The server's starting state, as JSON. The texts are chosen so that a fetched copy tells where it
// came from: version N of $/Bin/t.txt holds just the number N, so "3\n" on disk can only be
// version 3. The two versions of $/Hist/h.txt lie on either side of 1 February 2024, the date the
// tests ask for. Changing a text, a version count or a date here changes what many expectations
// below mean.
std::string Fixture() {
    return R"({"users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub/Deep", "$/Target", "$/Lab", "$/Pins", "$/Add", "$/Bin",
                 {"path": "$/Hist/Deep", "date": "2024-01-01T00:00:00"}],
    "files": {
      "$/Proj/a.txt": "alpha\n",
      "$/Proj/b.txt": "beta\n",
      "$/Proj/Sub/s.txt": "sub\n",
      "$/Lab/l1.txt": "1\n", "$/Lab/l2.txt": "2\n", "$/Lab/l3.txt": "3\n",
      "$/Pins/p.txt": {"versions": [{"text": "v1\n"}, {"text": "v2\n"}]},
      "$/Add/gone1.txt": "old1\n", "$/Add/gone2.txt": "old2\n", "$/Add/live.txt": "live\n",
      "$/Bin/b.bin": {"base64": "AAECAw==", "binary": true},
      "$/Bin/t.txt": {"versions": [{"text": "1\n"}, {"text": "2\n"}, {"text": "3\n"},
                                   {"text": "4\n"}, {"text": "5\n"}]},
      "$/Hist/h.txt": {"versions": [{"text": "one\n", "date": "2024-01-01T00:00:00"},
                                    {"text": "two\n", "date": "2024-03-01T00:00:00"}]},
      "$/Hist/Deep/d.txt": {"text": "deep\n", "date": "2024-01-01T00:00:00"}},
    "shares": {"$/Pins/shared.txt": "$/Proj/b.txt"},
    "deleted": ["$/Add/gone1.txt", "$/Add/gone2.txt"],
    "excluded_types": [".obj"]}}})";
}

// Gives each test its own server, an engine logged in to it and a cache filled from the root.
// Tests act through the engine, then compare three independent witnesses: the cache, the server's
// request log, and the files or output lines left behind. Tests that loop over cases call Start
// again to get a fresh server and engine for each one.
class ExplorerItemsTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // Can be called again within a test: it replaces the server and the engine, and with them the
    // cache and the request log. It leaves the work folder, the scripted windows and the message
    // as they were, so a loop that needs those clean must reset them itself.
    void Start() {
        server = test::StartFixtureServer(data, Fixture().c_str());
        engine = std::make_unique<CTestExplorerEngine>();
        // A failed ASSERT inside the helper leaves just the helper. The wrapper makes Start return
        // too, instead of going on with an engine that is not logged in.
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(*engine, *server));
        engine->SetTempFolder(temp.Path());
        engine->SetEngineWindows(&windows);
        bool cancelled = false;
        // The tests look items up in the cache and some operations refuse what it lacks, so the
        // whole tree is read from the root before anything else happens.
        ASSERT_EQ(engine->RefreshProjectFully("$/", cancelled, message), 0) << message;
        // Drops the output lines written while connecting and refreshing. Tests compare Lines() as
        // a whole, so leftovers from the setup would make them fail.
        engine->ClearWindow();
    }
    CProjectTreeCache& Cache() { return engine->GetProjectTreeCache(); }
    // Counts the requests of one code since the last Start, not since the last step. A test that
    // wants to know whether one step sent something compares the count before and after it, or
    // adds up the earlier steps.
    std::size_t Count(int code) const { return test::RequestLines(*server, code).size(); }
    // Builds a path below the work folder without touching the disk, so it also serves for files
    // that are meant to be missing.
    std::string Local(const std::string& name) const { return work / name; }

    // Members are destroyed in the reverse of this order, so the engine goes before the server it
    // is logged in to, and the folders on disk go after both.
    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    TempDir temp;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<CTestExplorerEngine> engine;
    CScriptedWindows windows;
    std::string message;
};

// ---- Add ------------------------------------------------------------------------------------

TEST_F(ExplorerItemsTest, DeletedNamesakesAreRecoveredOrPurgedAsAnswered) {
    // Each row adds the same two local files under the names of two deleted server files and
    // differs in how the clash is settled. The request counts show which way was taken, and the
    // server's digests show whose text survived.
    struct Case {
        const char* what;
        // With ask the engine puts the question to the user; yes presets recovering and no presets
        // purging, and both presets expect no question at all.
        Answer mode;
        // The answers to the questions, in order: recover (2) or purge (3), with apply-to-all.
        std::vector<std::pair<QuestionButton, int>> answers;
        // One flag for all answers of the row. When it is true the first answer also settles the
        // second file, so those rows script one answer and expect one question.
        bool applyToAll;
        std::size_t questions;
        int status;
        // Requests 7, 32 and 40 sent.
        std::size_t recovers, purges, adds;
        // The server's text of the two files afterwards (recovered or added anew).
        const char* text1;
        // A null text1 marks a row that must add nothing; the loop then checks that the file is
        // still absent from the cache and skips the server's texts.
        const char* text2;
    };
    // Both files travel together, whatever the number of questions. In the first row two questions
    // are answered with option 0, yet one request 7 recovers both and the old texts stay. With
    // option 1 there is one request 32 and one request 40, and the server ends up with "new1\n"
    // and "new2\n".
    const Case cases[] = {
        {"recover, asked twice",
         Answer::ask,
         {{QuestionButton::ok, 0}, {QuestionButton::ok, 0}},
         false,
         2,
         0,
         1,
         0,
         0,
         "old1\n",
         "old2\n"},
        {"recover for all",
         Answer::ask,
         {{QuestionButton::ok, 0}},
         true,
         1,
         0,
         1,
         0,
         0,
         "old1\n",
         "old2\n"},
        {"purge, asked twice",
         Answer::ask,
         {{QuestionButton::ok, 1}, {QuestionButton::ok, 1}},
         false,
         2,
         0,
         0,
         1,
         1,
         "new1\n",
         "new2\n"},
        {"purge for all",
         Answer::ask,
         {{QuestionButton::ok, 1}},
         true,
         1,
         0,
         0,
         1,
         1,
         "new1\n",
         "new2\n"},
        {"recover preset", Answer::yes, {}, false, 0, 0, 1, 0, 0, "old1\n", "old2\n"},
        {"purge preset", Answer::no, {}, false, 0, 0, 0, 1, 1, "new1\n", "new2\n"},
        {"cancel at the question",
         Answer::ask,
         {{QuestionButton::cancel, 0}},
         false,
         1,
         kStatusCanceledByUser,
         0,
         0,
         0,
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each row: the row before has left the two files live, so there would
        // be no deleted namesake to ask about, and its requests would be added to this row's
        // counts.
        Start();
        const std::string one = Local("gone1.txt");
        const std::string two = Local("gone2.txt");
        WriteFileAt(one, "new1\n");
        WriteFileAt(two, "new2\n");
        // The answers are handed over before AddFiles is called, because the call does not return
        // to the test between its questions.
        for (const auto& [button, option] : c.answers) {
            engine->questions.Close(button, option, c.applyToAll);
        }
        // The three lists belong together by index: the first local file goes to the first server
        // path with the first type. The status comes back as the return value and the text in
        // message, which the expectations print on failure.
        const int status = test::Outcome(
            engine->AddFiles({.localPaths = {one, two},
                              .serverPaths = {"$/Add/gone1.txt", "$/Add/gone2.txt"},
                              .fileTypes = {AddedFileType::autoDetect, AddedFileType::autoDetect},
                              .makeReadOnly = false,
                              .keptVersions = KeptVersions::every,
                              .keptVersionsEach = {},
                              .endOfLine = EndOfLine::windows,
                              .deletedCopy = c.mode,
                              .comment = "again"}),
            message);
        EXPECT_EQ(status, c.status) << message;
        EXPECT_EQ(engine->questions.asked.size(), c.questions);
        // Request 66 is expected once in every row, even in the one cancelled at the question, so
        // it does not depend on the answer. The row that is cancelled must send none of the three
        // requests that change something.
        EXPECT_EQ(Count(66), 1U);
        EXPECT_EQ(Count(7), c.recovers);
        EXPECT_EQ(Count(32), c.purges);
        EXPECT_EQ(Count(40), c.adds);
        if (c.text1 == nullptr) {
            EXPECT_EQ(Cache().HasItemByPath("$/Add/gone1.txt"), 0);
            continue;
        }
        // Either way the two files are live on the server and in the cache.
        for (const auto& [path, text] :
             {std::pair{"$/Add/gone1.txt", c.text1}, std::pair{"$/Add/gone2.txt", c.text2}}) {
            EXPECT_EQ(Cache().HasItemByPath(path), 1) << path;
            // Asks the server itself, since the cache could be right while the server is not. The
            // call is qualified with the base class so that it runs that class's version even if
            // the engine overrides it.
            CServerFileInfoArray info(1);
            info[0].path = path;
            info[0].secondRequestFlag = true;
            bool cancelled = false;
            std::string text2;
            ASSERT_EQ(engine->CQSTClientSession::GetFilesInfo(info, 2, cancelled, text2, false), 0)
                << text2;
            EXPECT_EQ(info[0].itemStatus, 0) << path;
            // The digest tells the two outcomes apart: a recovered file has the digest of
            // "old1\n", one purged and added anew that of "new1\n". A check for existence alone
            // would pass in both cases.
            EXPECT_EQ(info[0].digest, test::Md5Of(text)) << path;
        }
    }
}

TEST_F(ExplorerItemsTest, FilesTheServerRefusesAreReportedAndSkipped) {
    // Five paths go into one call and four are refused, each for its own reason: a live file of
    // that name, an excluded type, no local file, and a local folder in place of a file. The call
    // must still end with status 0 and add the fifth.
    const std::string live = Local("live.txt");
    const std::string obj = Local("x.obj");
    const std::string fresh = Local("fresh.txt");
    const std::string missing = Local("missing.txt");
    WriteFileAt(live, "mine\n");
    WriteFileAt(obj, "obj\n");
    WriteFileAt(fresh, "fresh\n");
    fs::create_directories(Local("folder"));
    ASSERT_EQ(test::Outcome(engine->AddFiles(
                                {.localPaths = {live, obj, fresh, missing, Local("folder")},
                                 .serverPaths = {"$/Add/live.txt", "$/Add/x.obj", "$/Add/fresh.txt",
                                                 "$/Add/missing.txt", "$/Add/folder"},
                                 .fileTypes = std::vector<AddedFileType>(5),
                                 .makeReadOnly = true,
                                 .keptVersions = KeptVersions::every,
                                 .keptVersionsEach = {},
                                 .endOfLine = EndOfLine::windows,
                                 .deletedCopy = Answer::ask,
                                 .comment = "c"}),
                            message),
              0)
        << message;
    // The lines are searched one by one because the test fixes their text but not their order.
    // They are compared whole, so the spaces count too, including the two after the colon in the
    // line for the excluded type.
    const Lines lines = engine->Lines();
    for (const std::string& line :
         {"0 Adding " + missing + "... : " + missing + " file not found",
          "0 Adding " + Local("folder") + "... : A folder with the name " + Local("folder") +
              " already exists. The file can not be added",
          "0 Adding " + live +
              "... : A file with the name $/Add/live.txt already exists. The file can not be added",
          "0 Adding " + obj + "... :  The file type has been excluded in server"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // Only the fresh file went out, and only it is cached and read-only now.
    const std::vector<std::string> adds = test::RequestLines(*server, 40);
    // One request 40 that names fresh.txt and not x.obj shows that the refused files were sorted
    // out before anything was sent, not merely turned down by the server's reply.
    ASSERT_EQ(adds.size(), 1U);
    EXPECT_EQ(test::Occurrences(adds[0], "$/Add/fresh.txt"), 1U);
    EXPECT_EQ(test::Occurrences(adds[0], "x.obj"), 0U);
    EXPECT_EQ(Cache().HasItemByPath("$/Add/fresh.txt"), 1);
    EXPECT_EQ(Cache().GetItemByPath("$/Add/fresh.txt").remoteVersion, 1);
    EXPECT_EQ(Cache().HasItemByPath("$/Add/x.obj"), 0);
    EXPECT_FALSE(test::IsWritable(fresh));
    // The call asked for read-only copies, but that applies to files that were really added. A
    // refused file keeps its permissions, or the user would find a file locked that the server
    // does not hold.
    EXPECT_TRUE(test::IsWritable(obj));
}

TEST_F(ExplorerItemsTest, AddFolderWithAndWithoutItsSubFolders) {
    // The recursive flag goes into the call; subProject says whether the folder below must then
    // exist as a project with its file. They are separate fields so that the input and the
    // expected result can be read apart.
    struct Case {
        bool recursive;
        bool subProject;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.recursive);
        // Both rows add the same folder name below $/Add, so the second needs a server and a cache
        // where it does not exist yet.
        Start();
        TempDir local;
        const std::string top = local / "top";
        WriteFileAt(top + "/f1.txt", "f1\n");
        WriteFileAt(top + "/sub/f2.txt", "f2\n");
        // A link to a folder outside the tree is never walked.
        TempDir outside;
        WriteFileAt(outside / "secret.txt", "secret\n");
        fs::create_directory_symlink(outside.Path(), top + "/link");
        bool cancelled = false;
        ASSERT_EQ(test::Outcome(engine->AddFolder({.parentProject = "$/Add",
                                                   .localFolder = top,
                                                   .recursive = c.recursive,
                                                   .makeReadOnly = false,
                                                   .keptVersions = KeptVersions::every,
                                                   .endOfLine = EndOfLine::windows,
                                                   .fileType = AddedFileType::autoDetect,
                                                   .deletedCopy = Answer::ask,
                                                   .comment = "tree"}),
                                cancelled, message),
                  0)
            << message;
        EXPECT_EQ(Cache().HasProject("$/Add/top"), 1);
        EXPECT_EQ(Cache().HasItemByPath("$/Add/top/f1.txt"), 1);
        EXPECT_EQ(Cache().HasProject("$/Add/top/sub"), c.subProject ? 1 : 0);
        EXPECT_EQ(Cache().HasItemByPath("$/Add/top/sub/f2.txt"), c.subProject ? 1 : 0);
        EXPECT_EQ(Cache().HasProject("$/Add/top/link"), 0);
        const std::vector<std::string> adds = test::RequestLines(*server, 40);
        // The files of all levels go out in a single request 40. In the recursive row that one
        // line holds f1.txt and f2.txt; otherwise it must not mention f2.txt.
        ASSERT_EQ(adds.size(), 1U);
        // The word "secret" occurs just in the name and text of the file behind the link, so
        // finding it in the request would mean that the walk had left the folder the user chose.
        EXPECT_EQ(test::Occurrences(adds[0], "secret"), 0U);
        EXPECT_EQ(test::Occurrences(adds[0], "f2.txt"), c.subProject ? 1U : 0U);
    }
    // A project the cache lacks, and a local path that is a file.
    bool cancelled = false;
    // Runs on the engine the last row left behind. The two calls below fail on their arguments, so
    // it does not matter what that row has added.
    const auto addFolder = [&](const std::string& parent, const std::string& folder) {
        return test::Outcome(engine->AddFolder({.parentProject = parent,
                                                .localFolder = folder,
                                                .recursive = false,
                                                .makeReadOnly = false,
                                                .keptVersions = KeptVersions::every,
                                                .endOfLine = EndOfLine::windows,
                                                .fileType = AddedFileType::autoDetect,
                                                .deletedCopy = Answer::ask,
                                                .comment = ""}),
                             cancelled, message);
    };
    // The local folder exists here, so the unknown parent project is the one thing left to refuse.
    // The next call turns this round: the parent is known and the local path is a file.
    EXPECT_EQ(addFolder("$/Nowhere", work.Path()), kStatusProjectNotFound);
    WriteFileAt(Local("plain.txt"), "x");
    EXPECT_EQ(addFolder("$/Add", Local("plain.txt")), kStatusLocalFolderNotFound);
    EXPECT_EQ(message, "Local folder not found");
}

// ---- Create, delete, rename, recover, move ---------------------------------------------------

TEST_F(ExplorerItemsTest, CreateRenameDeleteAndRecoverAProject) {
    // One project goes through its whole life: created as New, renamed to NEW, deleted and
    // recovered. The refused calls in between must leave it alone, and the counts of requests 4
    // and 6 show that they did not get as far as the server.
    bool cancelled = false;
    ASSERT_EQ(
        test::Outcome(engine->CreateProject({.parentProject = "$/Proj", .name = "New"}, "made"),
                      cancelled, message),
        0)
        << message;
    EXPECT_EQ(Cache().HasProject("$/Proj/New"), 1);
    // "new" is refused beside "New": names that differ in case alone count as the same name. The
    // next two refusals are a name with a slash, which would be a path of two steps, and a parent
    // that does not exist.
    EXPECT_EQ(test::Outcome(engine->CreateProject({.parentProject = "$/Proj", .name = "new"}, ""),
                            cancelled, message),
              kStatusNameTaken);
    EXPECT_EQ(test::Outcome(engine->CreateProject({.parentProject = "$/Proj", .name = "a/b"}, ""),
                            cancelled, message),
              kStatusInvalidProjectName);
    EXPECT_EQ(test::Outcome(engine->CreateProject({.parentProject = "$/Nowhere", .name = "x"}, ""),
                            cancelled, message),
              kStatusCreateProjectFailed);
    // Four creations were tried and one request 4 was sent, so the three bad ones were stopped on
    // the client.
    EXPECT_EQ(Count(4), 1U);

    // Renaming checks the new name as one step and allows a change of case.
    EXPECT_EQ(test::Outcome(engine->RenameProject(
                                {.project = "$/Proj", .oldName = "New", .newName = "../Evil"}),
                            message),
              kStatusInvalidProjectName);
    // Here the name belongs to another project, so it is taken. The rename from New to NEW further
    // down also meets an existing name, but it is the project's own and must pass.
    EXPECT_EQ(test::Outcome(
                  engine->RenameProject({.project = "$/Proj", .oldName = "Sub", .newName = "New"}),
                  message),
              kStatusNameTaken);
    EXPECT_EQ(
        test::Outcome(engine->RenameProject({.project = "$/", .oldName = "$/", .newName = "Top"}),
                      message),
        kStatusRenameRootProject);
    ASSERT_EQ(test::Outcome(
                  engine->RenameProject({.project = "$/Proj", .oldName = "New", .newName = "NEW"}),
                  message),
              0)
        << message;
    // Compares the stored name itself, since a lookup by path that ignored case would succeed for
    // the old spelling too.
    EXPECT_EQ(Cache().GetProjectInfo("$/Proj/NEW").name, "NEW");
    EXPECT_EQ(Count(6), 1U);

    engine->ClearWindow();
    // An unknown project in the list does not fail the call: it is reported and the others are
    // still deleted.
    ASSERT_EQ(test::Outcome(engine->DeleteProjects({.projectPaths = {"$/Proj/NEW", "$/Proj/Ghost"},
                                                    .destroyPermanently = false}),
                            message),
              0)
        << message;
    EXPECT_EQ(Cache().HasProject("$/Proj/NEW"), 0);
    // The missing project comes first in the output although it was given second, so the list is
    // sorted out before the deletion of the rest is reported. The two lines of each project stay
    // together.
    EXPECT_EQ(engine->Lines(),
              (Lines{"1 Deleting $/Proj/Ghost...", "0 $/Proj/Ghost project not found",
                     "1 Deleting $/Proj/NEW...", "1 Completed"}));

    // The projects flags belong to the paths by index, true for a project and false for a file.
    // The second path was never deleted, so the call still ends with 0 but leaves it out of the
    // items it reports as done.
    const COperationResult recover = engine->RecoverItems(
        {.serverPaths = {"$/Proj/NEW", "$/Proj/nothing.txt"}, .projects = {true, false}});
    ASSERT_EQ(recover.status, 0) << recover.message;
    EXPECT_EQ(test::DoneItems(recover), (std::vector<std::string>{"$/Proj/NEW"}));
    EXPECT_EQ(Cache().HasProject("$/Proj/NEW"), 1);
}

TEST_F(ExplorerItemsTest, DeletedFilesOfferTheirLocalCopiesForDeletion) {
    // Maps $/Proj to the work folder, which is what gives its two files a local copy to offer. The
    // file from $/Lab gets a namesake in the same folder, but no mapping leads to it.
    ASSERT_EQ(Cache().SetWorkingFolder("$/Proj", work.Path()), 1);
    const std::string a = Local("a.txt");
    const std::string b = Local("b.txt");
    WriteFileAt(a, "alpha\n");
    WriteFileAt(b, "beta\n");
    // One copy is read-only, the other writable. The read-only one is answered with Yes, so the
    // test also shows that the missing write permission does not stop the deletion.
    test::MakeReadOnly(a);
    // Taken in the order of the paths: Yes for a.txt, No for b.txt. Two answers are enough for
    // four paths; a question about either of the others would find the script empty and fail.
    windows.answers = {true, false};
    // $/Lab has no working folder anywhere up its path: no copy to offer, nothing deleted.
    WriteFileAt(Local("l1.txt"), "1\n");
    ASSERT_EQ(test::Outcome(engine->DeleteItems(CExplorerDeleteOptions{
                                .items = {.serverPaths = {"$/Proj/a.txt", "$/Proj/b.txt",
                                                          "$/Lab/l1.txt", "$/Proj/none"},
                                          .destroyPermanently = false},
                                .offerLocalCopies = true}),
                            message),
              0)
        << message;
    EXPECT_EQ(windows.questions,
              (Lines{"Delete local file " + a + "?", "Delete local file " + b + "?"}));
    // Yes deletes the user's file for good: Enter at the question keeps it.
    EXPECT_EQ(windows.questionButtons,
              std::vector<MessageBoxButtons>(2, MessageBoxButtons::yesNoYesLosesWork));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_TRUE(fs::exists(Local("l1.txt")));
    // Every deleted file leaves the cache, whatever the answer.
    for (const char* path : {"$/Proj/a.txt", "$/Proj/b.txt", "$/Lab/l1.txt"}) {
        EXPECT_EQ(Cache().HasItemByPath(path), 0) << path;
    }
    const Lines lines = engine->Lines();
    // A path the server does not have gets its own line and does not spoil the status, which was 0
    // above.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 $/Proj/none not found"), lines.end());

    // Without the setting nothing is asked.
    windows.questions.clear();
    ASSERT_EQ(
        test::Outcome(engine->DeleteItems(CExplorerDeleteOptions{
                          .items = {.serverPaths = {"$/Lab/l2.txt"}, .destroyPermanently = false},
                          .offerLocalCopies = false}),
                      message),
        0)
        << message;
    EXPECT_TRUE(windows.questions.empty());
    engine->ClearWindow();
    // An empty list is a success with a single line, not an error, even with the offer of local
    // copies switched on.
    ASSERT_EQ(test::Outcome(engine->DeleteItems(CExplorerDeleteOptions{
                                .items = {.serverPaths = {}, .destroyPermanently = false},
                                .offerLocalCopies = true}),
                            message),
              0);
    EXPECT_EQ(engine->Lines(), (Lines{"1 Deleting files... : Completed"}));
}

TEST_F(ExplorerItemsTest, MovingAProjectRefreshesItsNewParent) {
    bool cancelled = false;
    // The root has no parent to be taken from, so moving it is refused with a status of its own.
    EXPECT_EQ(test::Outcome(engine->MoveProject({.itemPath = "$/", .newParent = "$/Target"}),
                            cancelled, message),
              kStatusMoveRootProject);
    ASSERT_EQ(
        test::Outcome(engine->MoveProject({.itemPath = "$/Proj/Sub", .newParent = "$/Target"}),
                      cancelled, message),
        0)
        << message;
    // The project must leave its old place and arrive at the new one with everything below it:
    // Deep was not named in the call but has to be found below $/Target/Sub.
    EXPECT_EQ(Cache().HasProject("$/Proj/Sub"), 0);
    EXPECT_EQ(Cache().HasProject("$/Target/Sub"), 1);
    EXPECT_EQ(Cache().HasProject("$/Target/Sub/Deep"), 1);
    // The same name below the target now: refused before any request.
    const std::size_t moves = Count(19);
    // Makes a second Sub in the old place, so that there is something to move and the one reason
    // to refuse it is the Sub already below $/Target.
    ASSERT_EQ(test::Outcome(engine->CreateProject({.parentProject = "$/Proj", .name = "Sub"}, ""),
                            cancelled, message),
              0)
        << message;
    EXPECT_EQ(
        test::Outcome(engine->MoveProject({.itemPath = "$/Proj/Sub", .newParent = "$/Target"}),
                      cancelled, message),
        kStatusNameTaken);
    // The first move has already been counted, so the test compares with the count taken before:
    // no further request 19 may have gone out.
    EXPECT_EQ(Count(19), moves);
}

// ---- Share, label, pin ------------------------------------------------------------------------

TEST_F(ExplorerItemsTest, ASharedCopyEntersTheCacheAndAFailedFileFailsTheShare) {
    // The explorer's share call: the unit goes on past a file it could not share, and the
    // call ends with that file's failure.
    CEngineCalls calls(*engine);
    // Wraps the call so that the tests below vary three things: target, sources and branching. It
    // copies the reply's text into the fixture's message, where the expectations look for it.
    const auto share = [&](const std::string& target, const std::vector<std::string>& sources,
                           bool branch) {
        CallOutput out;
        const int status = calls.Call(ShareItemsCall{.byFieldName = ByFieldName{},
                                                     .target = target,
                                                     .sources = sources,
                                                     .branch = branch},
                                      out);
        message = out.message;
        return status;
    };
    ASSERT_EQ(share("$/Target", {"$/Proj/a.txt"}, false), 0) << message;
    ASSERT_EQ(Cache().HasItemByPath("$/Target/a.txt"), 1);
    EXPECT_EQ(Cache().GetItemByPath("$/Target/a.txt").iconCode, kIconShared);

    // The second share of the same name fails on the server; the uncached file fails here.
    engine->ClearWindow();
    // Three sources, three outcomes: a.txt already exists in the target, ghost.txt is unknown, and
    // b.txt can be shared. b.txt comes last on purpose of the check: it must be shared although
    // two failures came before it, while the call as a whole still reports a failure.
    const int status =
        share("$/Target", {"$/Proj/a.txt", "$/Proj/ghost.txt", "$/Proj/b.txt"}, false);
    EXPECT_NE(status, 0);
    EXPECT_NE(message, kTextCompleted);
    EXPECT_EQ(Cache().HasItemByPath("$/Target/b.txt"), 1);
    const Lines lines = engine->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 Sharing  $/Proj/ghost.txt..."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 File $/Proj/ghost.txt not found"),
              lines.end());

    // Into the root, branched at once: not shared, with the server's version.
    ASSERT_EQ(share("$/", {"$/Proj/b.txt"}, true), 0) << message;
    ASSERT_EQ(Cache().HasItemByPath("$/b.txt"), 1);
    EXPECT_EQ(Cache().GetItemByPath("$/b.txt").iconCode, kIconNotCheckedOut);
}

TEST_F(ExplorerItemsTest, LabellingStopsAtTheFirstFailure) {
    // Kept to show later that the failed call left the cached date of l3.txt as it was.
    const platform::COleDateTime before = Cache().GetItemByPath("$/Lab/l3.txt").date;
    bool cancelled = false;
    EXPECT_NE(test::Outcome(engine->LabelItems(
                                {.itemPaths = {"$/Lab/l1.txt", "$/Lab/ghost.txt", "$/Lab/l3.txt"},
                                 .label = "R1",
                                 .comment = ""}),
                            cancelled, message),
              0);
    // Two requests 33 for three paths: l1.txt succeeds, ghost.txt fails, and l3.txt is not tried
    // any more. Labelling is one request per file, unlike adding or recovering.
    EXPECT_EQ(Count(33), 2U);
    // No request 67 follows a failed call, so the cached dates are not read again, not even for
    // the file that did get its label.
    EXPECT_EQ(Count(67), 0U);
    EXPECT_EQ(Cache().GetItemByPath("$/Lab/l3.txt").date, before);

    ASSERT_EQ(test::Outcome(engine->LabelItems({.itemPaths = {"$/Lab/l1.txt", "$/Lab/l3.txt"},
                                                .label = "R2",
                                                .comment = ""}),
                            cancelled, message),
              0)
        << message;
    // Counted since Start: two from the failed call and one for each of the two files here. The
    // single request 67 shows that both files are read again together, after the labels are set.
    EXPECT_EQ(Count(33), 4U);
    EXPECT_EQ(Count(67), 1U);
}

TEST_F(ExplorerItemsTest, PinTurnsASharedFileIntoAPinnedOneAndUnpinTakesTheServersState) {
    // The starting point matters: shared.txt is shared by the fixture and p.txt is not, so the
    // same pin must give two different icons.
    ASSERT_EQ(Cache().GetItemByPath("$/Pins/shared.txt").iconCode, kIconShared);
    ASSERT_EQ(test::Outcome(engine->Pin({.filePath = "$/Pins/p.txt", .version = 1}), message), 0)
        << message;
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/p.txt").iconCode, kIconPinned);
    // The cached server version follows the pin: p.txt has two versions, and pinned at version 1
    // it counts as being at 1 until it is unpinned.
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/p.txt").remoteVersion, 1);
    ASSERT_EQ(test::Outcome(engine->Pin({.filePath = "$/Pins/shared.txt", .version = 1}), message),
              0)
        << message;
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/shared.txt").iconCode, kIconSharedPinned);

    engine->ClearWindow();
    ASSERT_EQ(test::Outcome(engine->Unpin({.filePath = "$/Pins/shared.txt"}), message), 0)
        << message;
    // Unpinning must not simply set the plain icon: a file that was shared before goes back to
    // shared, while p.txt below goes back to not checked out.
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/shared.txt").iconCode, kIconShared);
    EXPECT_EQ(engine->Lines(), (Lines{"1 Unpining $/Pins/shared.txt...", "1 Completed"}));
    ASSERT_EQ(test::Outcome(engine->Unpin({.filePath = "$/Pins/p.txt"}), message), 0) << message;
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/p.txt").iconCode, kIconNotCheckedOut);
    // Back to 2, the latest version on the server. Clearing the icon alone would leave the pinned
    // version 1 in the cache.
    EXPECT_EQ(Cache().GetItemByPath("$/Pins/p.txt").remoteVersion, 2);

    // An unknown file gives the status for a project not found, while the text names the file;
    // callers that show something to the user have the text for that.
    EXPECT_EQ(test::Outcome(engine->Pin({.filePath = "$/Pins/ghost.txt", .version = 1}), message),
              kStatusProjectNotFound);
    EXPECT_EQ(message, "File $/Pins/ghost.txt not found");
}

// ---- A project at a date -------------------------------------------------------------------

TEST_F(ExplorerItemsTest, AProjectAtADateMakesItsFoldersAndKeepsEqualCopies) {
    // Between the two versions of h.txt, of 1 January and 1 March 2024. The state on this date is
    // therefore "one\n", and "two\n" would mean that the latest version was fetched.
    const platform::COleDateTime date(2024, 2, 1, 0, 0, 0);
    const std::string folder = Local("hist");
    // Run twice with the same arguments, so that any difference between the runs comes from what
    // the first has left on disk. Neither the folder nor its sub-folder exists before the first
    // run.
    const auto GetAtDate = [&] {
        return test::Outcome(engine->GetProjectAtDate({.projectPath = "$/Hist",
                                                       .localFolder = folder,
                                                       .recursive = true,
                                                       .localFoldersBelow = true},
                                                      date,
                                                      {.makeWritable = false,
                                                       .writableFile = Answer::ask,
                                                       .endOfLine = EndOfLine::unixLf,
                                                       .fileTime = FileTimeMode::current,
                                                       .mergeTool = {},
                                                       .mergeArguments = {}}),
                             message);
    };
    ASSERT_EQ(GetAtDate(), 0) << message;
    EXPECT_EQ(ReadFile(folder + "/h.txt"), "one\n");
    EXPECT_EQ(ReadFile(folder + "/Deep/d.txt"), "deep\n");
    // One request 62 fetched the files of both folders, not one for each folder or file.
    EXPECT_EQ(Count(62), 1U);

    // Everything equal: nothing fetched, one line, and the copies made read-only.
    fs::permissions(folder + "/h.txt", fs::perms::owner_write, fs::perm_options::add);
    engine->ClearWindow();
    ASSERT_EQ(GetAtDate(), 0) << message;
    EXPECT_EQ(Count(62), 1U);
    EXPECT_EQ(engine->Lines(), (Lines{"1 Getting $/Hist... : Completed"}));
    EXPECT_FALSE(test::IsWritable(folder + "/h.txt"));
}

// ---- Differences -----------------------------------------------------------------------------

class ExplorerDifferenceTest : public ExplorerItemsTest {
protected:
    // Puts a small recording program in the place of the difference tool. It writes the arguments
    // it was started with to a file, so the tests can check what the engine passed without opening
    // a window.
    void SetUp() override {
        ExplorerItemsTest::SetUp();
        tool = tools / "differ";
        fs::copy_file(QST_ARGV_RECORDER, tool);
        // Replaces all permissions of the copy, since the engine has to be able to execute it and
        // the test to delete it.
        fs::permissions(tool, fs::perms::owner_all);
        record = tools / "argv.txt";
        // The engine starts the tool as a child process, which inherits the environment; that is
        // how the recorder learns where to write. It must be set before the first comparison.
        setenv("QST_ARGV_RECORD", record.c_str(), 1);
        CClientSettings settings;
        std::string text;
        // Starts from the stored settings and changes one, so saving does not overwrite the others
        // with defaults.
        settings = CClientSettings::Loaded();
        // The order of the placeholders fixes the places the tests read: files at argv 1 and 2,
        // their labels at 3 and 4. Changing it here means changing each of those indexes.
        settings.SetDiffFileArguments("%FIRST_FILE% %SECOND_FILE% %FIRST_LABEL% %SECOND_LABEL%");
        ASSERT_EQ(settings.SaveToRegistry(text), 1) << text;
    }
    // The environment belongs to the whole process, so the variable would otherwise still point at
    // this test's folder while later tests run.
    void TearDown() override { unsetenv("QST_ARGV_RECORD"); }
    // The tool starts without the engine waiting: the record is whole once it ends with the
    // "--" line after the arguments (at most 5 s).
    Lines Recorded() {
        std::string text;
        // 500 tries of 10 ms each. When the time is up the text read so far is used, and the
        // caller's check for six lines fails instead of the test hanging.
        for (int k = 0; k < 500; ++k) {
            text = fs::exists(record) ? ReadFile(record) : std::string();
            if (text.ends_with("\n--\n")) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Lines lines;
        // Splits at line ends and drops what follows the last one, so an unfinished last line is
        // not taken for an argument. The closing "--" stays in the list: program, four arguments
        // and "--" make the six lines the tests expect.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        // The next comparison must wait for a record of its own. If this one stayed, the next call
        // would find it complete and return the arguments of the previous comparison.
        fs::remove(record);
        return lines;
    }

    TempDir tools;
    std::string tool;
    std::string record;
};

TEST_F(ExplorerDifferenceTest, TwoVersionsSideBySide) {
    struct Case {
        int first;
        int second;
        // The versions' texts on the left and right, and their labels.
        const char* left;
        const char* right;
        std::string leftLabel;
        std::string rightLabel;
    };
    const std::string path = "$/Bin/t.txt";
    // The older version goes to the left whatever the order of the call, so 5 against 3 and 3
    // against 0 both show version 3 on the left. Version 0 is the latest, here 5, and its label
    // carries no number. Two equal versions are labelled "Version : 2" with a colon, two different
    // ones "Version 3" without; the labels are compared letter for letter.
    const Case cases[] = {
        {5, 3, "3\n", "5\n", "File : " + path + " Version 3", "File : " + path + " Version 5"},
        {0, 3, "3\n", "5\n", "File : " + path + " Version 3", "File : " + path},
        {3, 0, "3\n", "5\n", "File : " + path + " Version 3", "File : " + path},
        {2, 2, "2\n", "2\n", "File : " + path + " Version : 2", "File : " + path + " Version : 2"},
        {0, 0, "5\n", "5\n", "File : " + path, "File : " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " against " + std::to_string(c.second));
        ASSERT_EQ(
            test::Outcome(engine->ShowVersionDifference({.firstPath = path,
                                                         .firstVersion = c.first,
                                                         .secondPath = path,
                                                         .secondVersion = c.second,
                                                         .endOfLine = EndOfLine::unixLf,
                                                         .fileTime = FileTimeMode::current,
                                                         .tool = ExplorerDifferenceTool(tool)}),
                          message),
            0)
            << message;
        const Lines argv = Recorded();
        ASSERT_EQ(argv.size(), 6U);
        EXPECT_EQ(ReadFile(argv[1]), c.left);
        EXPECT_EQ(ReadFile(argv[2]), c.right);
        EXPECT_EQ(argv[3], c.leftLabel);
        EXPECT_EQ(argv[4], c.rightLabel);
        // The copies belong in the engine's own temp folder, not in the user's working folder,
        // where they could replace a file of the same name.
        EXPECT_EQ(fs::path(argv[1]).parent_path(), fs::path(engine->GetTempFolder()));
    }
    // The copies are named after the versions.
    EXPECT_TRUE(fs::exists(engine->GetTempFolder() + "/Version_3_t.txt2"));
    EXPECT_TRUE(fs::exists(engine->GetTempFolder() + "/Version_5_t.txt1"));
}

TEST_F(ExplorerDifferenceTest, AServerVersionAgainstALocalFile) {
    const std::string local = Local("t.txt");
    WriteFileAt(local, "mine\n");
    // Version 4 is neither the latest nor the first, so the text "4\n" proves that the version
    // asked for was fetched.
    ASSERT_EQ(test::Outcome(engine->ShowFileDifference({.localFile = local,
                                                        .serverPath = "$/Bin/t.txt",
                                                        .version = 4,
                                                        .endOfLine = EndOfLine::unixLf,
                                                        .fileTime = FileTimeMode::current,
                                                        .tool = ExplorerDifferenceTool(tool)}),
                            message),
              0)
        << message;
    const Lines argv = Recorded();
    ASSERT_EQ(argv.size(), 6U);
    EXPECT_EQ(ReadFile(argv[1]), "4\n");
    // The tool gets the user's own file, not a copy, so edits made in the tool land in that file.
    // Just the server's side is a temporary copy.
    EXPECT_EQ(argv[2], local);
    EXPECT_EQ(argv[3], "File : $/Bin/t.txt Version : 4");
    EXPECT_EQ(argv[4], "File : " + local);

    // A tool that is missing is reported, never taken for a difference shown.
    EXPECT_EQ(test::Outcome(engine->ShowLocalDifference(
                                {.firstFile = local,
                                 .secondFile = local,
                                 .tool = ExplorerDifferenceTool(tools / "no-such-tool")}),
                            message),
              kStatusLocalFileMissing);
    // The same status as for the missing tool; the text has to say which file is meant. The tool
    // is present this time, so the second file is the one thing missing.
    EXPECT_EQ(test::Outcome(engine->ShowLocalDifference({.firstFile = local,
                                                         .secondFile = Local("none.txt"),
                                                         .tool = ExplorerDifferenceTool(tool)}),
                            message),
              kStatusLocalFileMissing);
    EXPECT_EQ(message, "Local file \"" + Local("none.txt") + "\" not found");
}

TEST_F(ExplorerDifferenceTest, BinaryFilesAreComparedByDigestThroughTheWindows) {
    ASSERT_EQ(Cache().SetWorkingFolder("$/Bin", work.Path()), 1);
    const std::string local = Local("b.bin");
    // The length is given because the text starts with a zero byte, where a string built from the
    // plain literal would end and be empty. The bytes must equal those of b.bin in the fixture, or
    // the first comparison would not find them identical.
    WriteFileAt(local, std::string("\0\1\2\3", 4));
    bool binary = false;
    ASSERT_EQ(engine->CheckBinaryFile("$/Bin/b.bin", binary, message), 0) << message;
    EXPECT_TRUE(binary);
    EXPECT_TRUE(engine->CompareVersionWithLocalCopy("$/Bin/b.bin", 0, message)) << message;
    WriteFileAt(local, "changed");
    // True means that the comparison was made and shown, not that the files are equal: it is
    // expected here too, where the texts differ. The verdict itself reaches the user as a message
    // box.
    EXPECT_TRUE(
        engine->CompareWithLatest({.localFile = local, .serverPath = "$/Bin/b.bin"}, message))
        << message;
    EXPECT_EQ(windows.messages,
              (Lines{"The binary files are identical", "The binary files differ"}));

    // Two server versions of a file: the first and the last differ.
    windows.messages.clear();
    // With no local file given, the two server versions are compared with each other. Version 1
    // against 5 differs; in the next call 5 against 0 is identical, as 0 stands for the latest and
    // that is 5.
    ASSERT_EQ(engine->ShowBinaryComparison({.firstPath = "$/Bin/t.txt",
                                            .firstVersion = 1,
                                            .secondPath = "$/Bin/t.txt",
                                            .secondVersion = 5,
                                            .localFile = {},
                                            .endOfLine = EndOfLine::unixLf},
                                           message),
              0);
    ASSERT_EQ(engine->ShowBinaryComparison({.firstPath = "$/Bin/t.txt",
                                            .firstVersion = 5,
                                            .secondPath = "$/Bin/t.txt",
                                            .secondVersion = 0,
                                            .localFile = {},
                                            .endOfLine = EndOfLine::unixLf},
                                           message),
              0);
    EXPECT_EQ(windows.messages,
              (Lines{"The binary files differ", "The binary files are identical"}));
    // A version the server does not have is a failure, not a verdict.
    windows.messages.clear();
    EXPECT_NE(engine->ShowBinaryComparison({.firstPath = "$/Bin/t.txt",
                                            .firstVersion = 9,
                                            .secondPath = "$/Bin/t.txt",
                                            .secondVersion = 0,
                                            .localFile = {},
                                            .endOfLine = EndOfLine::unixLf},
                                           message),
              0);
    // No box at all may appear: "The binary files differ" would be a wrong answer about a version
    // that could not be read.
    EXPECT_TRUE(windows.messages.empty());

    // No local copy of a binary file: nothing to compare, and no digest asked for.
    fs::remove(local);
    // Request 67 is the one the digest comparison sends, so its count before and after shows
    // whether the missing local file was noticed first.
    const std::size_t infos = Count(67);
    EXPECT_FALSE(engine->CompareVersionWithLocalCopy("$/Bin/b.bin", 0, message));
    EXPECT_EQ(message, "Local file not found");
    EXPECT_EQ(Count(67), infos);
}

TEST_F(ExplorerDifferenceTest, ATextFileOpensTheFileDifferenceDialog) {
    // No working folder is set yet, so there is no local path to pass on. The dialog must open all
    // the same, with an empty local file, unlike the binary comparison above, which needs a copy.
    EXPECT_TRUE(engine->CompareVersionWithLocalCopy("$/Bin/t.txt", 3, message)) << message;
    ASSERT_EQ(Cache().SetWorkingFolder("$/Bin", work.Path()), 1);
    WriteFileAt(Local("t.txt"), "x\n");
    EXPECT_TRUE(engine->CompareVersionWithLocalCopy("$/Bin/t.txt", 0, message)) << message;
    EXPECT_EQ(windows.dialogs, (Lines{"$/Bin/t.txt||3", "$/Bin/t.txt|" + Local("t.txt") + "|0"}));
    // Starts with the opposite of the expected result, so the check below cannot pass unless the
    // call has really written it.
    bool binary = true;
    ASSERT_EQ(engine->CheckBinaryFile("$/Bin/t.txt", binary, message), 0);
    EXPECT_FALSE(binary);
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

// ---- Each option of each call reaches its place --------------------------------------------

// The calls run through the explorer's engine calls against the test server, each with one
// option set alone (the others at their off value), and the option's effect is read where
// we did not write it: the request's field in the server's log, or the files on disk. Two
// options of one type sit in separate rows, so any two swapped on the way fail a row.
class EngineCallOptionsTest : public ExplorerDifferenceTest {
protected:
    // The request lines of the code logged since the case began.
    Lines Since(int code) const {
        // Takes the lines after the position kept by Mark: with 3 lines then and 4 now, the result
        // is the last one. The smaller of the two sizes keeps the start inside the log if it is
        // shorter than expected. A code missing from Mark's list makes at() throw, so a new check
        // on another code needs that code added there.
        const Lines all = test::RequestLines(*server, code);
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), mark.at(code))),
                     all.end());
    }
    void Mark() {
        mark.clear();
        // Every code that a check passes to Since has to be in this list. The whole log is kept
        // and just the position noted, since connecting and refreshing have already logged
        // requests that are not the case's own.
        for (int code : {4, 5, 6, 9, 38, 40, 59, 61, 62, 67, 99}) {
            mark[code] = test::RequestLines(*server, code).size();
        }
    }
    // The one request of the code the case sent holds every text.
    void ExpectRequest(int code, const Lines& texts) const {
        // The size is asserted before the first line is read. The texts are plain pieces of the
        // log line, so the order of the fields and the spaces between them count: a piece with two
        // fields holds when they stand next to each other.
        const Lines lines = Since(code);
        ASSERT_EQ(lines.size(), 1U) << "request " << code;
        for (const std::string& text : texts) {
            EXPECT_NE(lines[0].find(text), std::string::npos) << text << "\n" << lines[0];
        }
    }
    // Every get request of the case asked for these line ends and this file time.
    void ExpectGets(int eol, int timeMode) const {
        // Joins both fields into one piece to look for: LF line ends with check-in time give
        // "eol": 1 and "time_mode": 2. Looked for singly, the numbers could not be told apart as
        // well when the two are mixed up.
        const std::string asked =
            "\"eol\": " + std::to_string(eol) + ", \"time_mode\": " + std::to_string(timeMode);
        std::size_t gets = 0;
        for (int code : {38, 61, 62}) {
            for (const std::string& line : Since(code)) {
                ++gets;
                EXPECT_NE(line.find(asked), std::string::npos) << asked << "\n" << line;
            }
        }
        // Without this a case that sent no get request at all would pass, as the loop above would
        // have had nothing to check.
        EXPECT_GT(gets, 0U);
    }
    // A file the case fetched carries the check-in time (the fixture's, long past) or now.
    static bool HasCheckInTime(const std::string& path) {
        const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path);
        return age > std::chrono::hours(24);
    }

    // For each request code, how many lines the log held when the case began.
    std::map<int, std::size_t> mark;
};

TEST_F(EngineCallOptionsTest, EachOptionOfEachCallReachesItsRequestFieldOrFile) {
    struct Case {
        const char* name;
        // Runs the call; its status must be 0.
        std::function<int(IEngineCalls&, CallOutput&)> call;
        // What the server and the disk show afterwards.
        std::function<void()> check;
    };
    // The local copy of $/Proj/a.txt. The loop writes it anew before each case, and the get cases
    // replace it.
    const std::string a = Local("a.txt");
    const auto copyOf = [&](const std::string& name) { return Local("added/" + name); };
    const auto addFiles = [&](const char* name, AddedFileType type, EndOfLine eol, bool latest,
                              bool readOnly) {
        // Captures by value because the call runs long after addFiles has returned and its
        // parameters are gone. The name stays valid as a pointer since the table passes string
        // literals.
        return [=](IEngineCalls& calls, CallOutput& out) {
            // Written when the case runs, not when the table is built: the loop empties the work
            // folder just before each case.
            WriteFileAt(copyOf(name), "added\n");
            return calls.Call(AddFilesCall{.byFieldName = ByFieldName{},
                                           .localFiles = {copyOf(name)},
                                           .serverPaths = {std::string("$/Add/") + name},
                                           .storeOnlyLatest = latest,
                                           .fileType = type,
                                           .comment = "c",
                                           .makeReadOnly = readOnly,
                                           .endOfLine = eol},
                              out);
        };
    };
    const auto added = [&](const char* name, int type, int eol, bool latest, bool readOnly) {
        return [=, this] {
            // The numbers are those of the log, not of the enums, and are written out by hand in
            // the table. The rows pair autoDetect with 0, binary with 1 and text with 2, and for
            // line ends mac with 0, unixLf with 1 and windows with 2. Deriving them from the enums
            // would hide a wrong conversion.
            ExpectRequest(40, {std::string("\"path\": \"$/Add/") + name +
                                   "\", \"type\": " + std::to_string(type) +
                                   ", \"latest_only\": " + (latest ? "true" : "false"),
                               "\"option\": " + std::to_string(eol)});
            EXPECT_EQ(test::IsWritable(copyOf(name)), !readOnly);
        };
    };
    const auto addFolder = [&](const char* name, bool recursive, AddedFileType type, EndOfLine eol,
                               bool latest, bool readOnly) {
        return [=, this](IEngineCalls& calls, CallOutput& out) {
            WriteFileAt(Local(std::string(name) + "/f.txt"), "f\n");
            // The file one level down is there in every row, so a call that ignores the recursive
            // option shows up both ways: by sending g.txt when it should not, or by leaving it
            // out.
            WriteFileAt(Local(std::string(name) + "/sub/g.txt"), "g\n");
            return calls.Call(AddFolderCall{.byFieldName = ByFieldName{},
                                            .project = "$/Add",
                                            .folder = Local(name),
                                            .recursive = recursive,
                                            .storeOnlyLatest = latest,
                                            .fileType = type,
                                            .comment = "",
                                            .makeReadOnly = readOnly,
                                            .endOfLine = eol},
                              out);
        };
    };
    const auto folderAdded = [&](const char* name, bool recursive, int type, int eol, bool latest,
                                 bool readOnly) {
        return [=, this] {
            const std::string project = std::string("$/Add/") + name;
            ExpectRequest(
                40, {"\"path\": \"" + project + "/f.txt\", \"type\": " + std::to_string(type) +
                         ", \"latest_only\": " + (latest ? "true" : "false"),
                     "\"option\": " + std::to_string(eol)});
            EXPECT_EQ(Since(40)[0].find("g.txt") != std::string::npos, recursive);
            EXPECT_EQ(Cache().HasProject(project + "/sub"), recursive ? 1 : 0);
            EXPECT_EQ(test::IsWritable(Local(std::string(name) + "/f.txt")), !readOnly);
        };
    };
    // The file got over no copy, or over a writable one of other text.
    const auto getFile = [&](bool writable, Answer replace, EndOfLine eol, FileTimeMode time) {
        return [=](IEngineCalls& calls, CallOutput& out) {
            // The loop leaves a read-only copy equal to the server's file, and an equal copy might
            // not be fetched at all. Removing it forces a get; with Yes or No a writable copy of
            // other text takes its place, so that the answer matters.
            fs::remove(a);
            if (replace != Answer::ask) {
                WriteFileAt(a, "mine\n");
            }
            return calls.Call(GetFileVersionCall{.byFieldName = ByFieldName{},
                                                 .project = "$/Proj",
                                                 .name = "a.txt",
                                                 .version = 0,
                                                 .target = a,
                                                 .makeWritable = writable,
                                                 .replaceWritable = replace,
                                                 .endOfLine = eol,
                                                 .fileTimeMode = time},
                              out);
        };
    };
    const auto gotFile = [&](const char* text, bool writable, int eol, int time) {
        return [=, this] {
            EXPECT_EQ(ReadFile(a), text);
            EXPECT_EQ(test::IsWritable(a), writable);
            // When the user's copy was to be left alone, the text is still "mine\n" and no get
            // request is required. The line ends and file time can be checked just where the
            // server's text arrived.
            if (std::string(text) == "alpha\n") {
                ExpectGets(eol, time);
                EXPECT_EQ(HasCheckInTime(a), time == 2);
            }
        };
    };
    const auto getProject = [&](bool recursive, bool writable, EndOfLine eol, FileTimeMode time) {
        return [=, this](IEngineCalls& calls, CallOutput& out) {
            // Feb 1 2024 again selects the first version of h.txt. The target does not exist in
            // any of these cases, so the preset for writable copies plays no part.
            return calls.Call(
                GetProjectVersionCall{.byFieldName = ByFieldName{},
                                      .project = "$/Hist",
                                      .target = Local("hist"),
                                      .date = platform::COleDateTime(2024, 2, 1, 0, 0, 0),
                                      .recursive = recursive,
                                      .makeWritable = writable,
                                      .replaceWritable = Answer::ask,
                                      .endOfLine = eol,
                                      .fileTimeMode = time},
                out);
        };
    };
    const auto gotProject = [&](bool recursive, bool writable, int eol, int time) {
        return [=, this] {
            EXPECT_EQ(ReadFile(Local("hist/h.txt")), "one\n");
            EXPECT_EQ(fs::exists(Local("hist/Deep/d.txt")), recursive);
            EXPECT_EQ(test::IsWritable(Local("hist/h.txt")), writable);
            // Mode 2 is the check-in time, mode 0 the current one. The fixture's check-in lies in
            // January 2024, so a file with that time is far older than the one-day limit.
            EXPECT_EQ(HasCheckInTime(Local("hist/h.txt")), time == 2);
            ExpectGets(eol, time);
        };
    };
    const auto share = [](bool branch, bool recursive) {
        return [=](IEngineCalls& calls, CallOutput& out) {
            return calls.Call(ShareProjectCall{.byFieldName = ByFieldName{},
                                               .newProject = "$/Target",
                                               .source = "$/Proj/Sub",
                                               .branch = branch,
                                               .recursive = recursive,
                                               .comment = "shared"},
                              out);
        };
    };
    // Serves both ways of sharing: code 9 for the project as it is now, code 99 for its state at a
    // version or date. The extra texts carry the fields that just the second kind has.
    const auto shared = [&](int code, bool branch, bool recursive, Lines more = {}) {
        return [=, this] {
            Lines texts = {"\"source\": \"$/Proj/Sub\", \"target\": \"$/Target\"",
                           std::string("\"branch\": ") + (branch ? "true" : "false") +
                               ", \"recursive\": " + (recursive ? "true" : "false")};
            texts.insert(texts.end(), more.begin(), more.end());
            ExpectRequest(code, texts);
        };
    };
    const auto shareAsOf = [](bool byVersion, bool branch, bool recursive) {
        return [=](IEngineCalls& calls, CallOutput& out) {
            // By date the version is sent as 0, by version as 1, so the logged pair shows which of
            // the two was meant. The date is filled in both times and must not turn a share by
            // version into one by date.
            return calls.Call(
                ShareProjectByVersionCall{.byFieldName = ByFieldName{},
                                          .newProject = "$/Target",
                                          .source = "$/Proj/Sub",
                                          .byVersion = byVersion,
                                          .version = byVersion ? 1 : 0,
                                          .date = platform::COleDateTime(2024, 5, 1, 0, 0, 0),
                                          .branch = branch,
                                          .recursive = recursive,
                                          .comment = "shared"},
                out);
        };
    };
    const auto versions = [&](EndOfLine eol, FileTimeMode time) {
        return [=, this](IEngineCalls& calls, CallOutput& out) {
            // Versions 2 and 4 are neither the first nor the latest, and each text is its
            // version's number, so the copies the tool receives show that both numbers arrived and
            // in which place.
            return calls.Call(VersionsDifferenceCall{.byFieldName = ByFieldName{},
                                                     .first = "$/Bin/t.txt",
                                                     .firstVersion = 2,
                                                     .second = "$/Bin/t.txt",
                                                     .secondVersion = 4,
                                                     .endOfLine = eol,
                                                     .fileTimeMode = time,
                                                     .tool = tool},
                              out);
        };
    };
    const auto againstVersion = [&](EndOfLine eol, FileTimeMode time) {
        return [=, this](IEngineCalls& calls, CallOutput& out) {
            WriteFileAt(Local("mine.txt"), "mine\n");
            return calls.Call(LocalAgainstVersionCall{.byFieldName = ByFieldName{},
                                                      .local = Local("mine.txt"),
                                                      .file = "$/Bin/t.txt",
                                                      .version = 3,
                                                      .tool = tool,
                                                      .endOfLine = eol,
                                                      .fileTimeMode = time},
                              out);
        };
    };
    // The tool was started with the fetched copies (the local file stays as it is).
    const auto shown = [&](const char* left, const char* right, int eol, int time) {
        return [=, this] {
            const Lines argv = Recorded();
            ASSERT_EQ(argv.size(), 6U);
            EXPECT_EQ(ReadFile(argv[1]), left);
            EXPECT_EQ(ReadFile(argv[2]), right);
            // The left side is a fetched copy in all the cases that use this, while the right may
            // be the user's own file, whose time says nothing about the option.
            EXPECT_EQ(HasCheckInTime(argv[1]), time == 2);
            ExpectGets(eol, time);
        };
    };
    const auto refresh = [](bool everyLevel) {
        return [=](IEngineCalls& calls, CallOutput& out) {
            return calls.Call(
                RefreshProjectTreeCall{
                    .byFieldName = ByFieldName{}, .project = "$/Proj", .everyLevel = everyLevel},
                out);
        };
    };
    const auto compare = [&](int first, int second, EndOfLine eol) {
        return [=](IEngineCalls& calls, CallOutput& out) {
            return calls.Call(CompareBinaryCall{.byFieldName = ByFieldName{},
                                                .first = "$/Bin/t.txt",
                                                .firstVersion = first,
                                                .second = "$/Bin/b.bin",
                                                .secondVersion = second,
                                                .endOfLine = eol},
                              out);
        };
    };
    // The two versions differ in every row, so swapping them on the way gives wrong numbers. The
    // verdict is the same in all rows because a text file is compared with a binary one, so it
    // cannot stand in for the check of the numbers.
    const auto compared = [&](int first, int second, int eol) {
        return [=, this] {
            ExpectRequest(67, {"\"eol\": " + std::to_string(eol)});
            // The version asked for each path.
            const std::string line = Since(67).at(0);
            // Finds the path, then the first version field after it, and reads the number there;
            // 11 is the length of the field's name with quotes, colon and space. From "version": 2
            // it gets 2, as stoi stops at the first character that is not a digit. If either part
            // is missing it gives -1, which no row expects.
            const auto versionOf = [&line](const std::string& path) {
                const std::size_t at = line.find("\"path\": \"" + path + "\"");
                const std::size_t version = line.find("\"version\": ", at);
                return at == std::string::npos || version == std::string::npos
                           ? -1
                           : std::stoi(line.substr(version + 11));
            };
            EXPECT_EQ(versionOf("$/Bin/t.txt"), first) << line;
            EXPECT_EQ(versionOf("$/Bin/b.bin"), second) << line;
            EXPECT_EQ(windows.messages, Lines{"The binary files differ"});
        };
    };

    // Each row pairs a call with the check that belongs to it, and both are given the same
    // options, once as enums and once as logged numbers. A row added here must keep the two in
    // step. The rows do not depend on each other, as the loop rebuilds the state before each.
    const std::vector<Case> cases = {
        {"delete for good, no copy offered",
         [](IEngineCalls& calls, CallOutput& out) {
             return calls.Call(DeleteItemsCall{.byFieldName = ByFieldName{},
                                               .paths = {"$/Proj/a.txt"},
                                               .destroy = true,
                                               .removeLocal = false},
                               out);
         },
         [&, this] {
             ExpectRequest(5, {"\"destroy\": true"});
             EXPECT_TRUE(windows.questions.empty());
             EXPECT_TRUE(fs::exists(a));
         }},
        {"delete recoverably, the copy offered and deleted on Yes",
         [&](IEngineCalls& calls, CallOutput& out) {
             // Set inside the call because the loop replaces the scripted windows before each
             // case; an answer given while the table is built would be lost.
             windows.answers = {true};
             return calls.Call(DeleteItemsCall{.byFieldName = ByFieldName{},
                                               .paths = {"$/Proj/a.txt"},
                                               .destroy = false,
                                               .removeLocal = true},
                               out);
         },
         [&, this] {
             ExpectRequest(5, {"\"destroy\": false"});
             EXPECT_EQ(windows.questions, Lines{"Delete local file " + a + "?"});
             EXPECT_FALSE(fs::exists(a));
         }},
        {"add a binary file",
         addFiles("bin.txt", AddedFileType::binary, EndOfLine::windows, false, false),
         added("bin.txt", 1, 2, false, false)},
        {"add with LF line ends",
         addFiles("lf.txt", AddedFileType::autoDetect, EndOfLine::unixLf, false, false),
         added("lf.txt", 0, 1, false, false)},
        {"add a text file with CR line ends",
         addFiles("cr.txt", AddedFileType::text, EndOfLine::mac, false, false),
         added("cr.txt", 2, 0, false, false)},
        {"add keeping only the latest version",
         addFiles("latest.txt", AddedFileType::autoDetect, EndOfLine::windows, true, false),
         added("latest.txt", 0, 2, true, false)},
        {"add making the copy read-only",
         addFiles("ro.txt", AddedFileType::autoDetect, EndOfLine::windows, false, true),
         added("ro.txt", 0, 2, false, true)},
        {"add a folder with its sub-folders",
         addFolder("deep", true, AddedFileType::autoDetect, EndOfLine::windows, false, false),
         folderAdded("deep", true, 0, 2, false, false)},
        {"add a folder keeping only the latest versions",
         addFolder("latest", false, AddedFileType::autoDetect, EndOfLine::windows, true, false),
         folderAdded("latest", false, 0, 2, true, false)},
        {"add a folder making the copies read-only",
         addFolder("ro", false, AddedFileType::autoDetect, EndOfLine::windows, false, true),
         folderAdded("ro", false, 0, 2, false, true)},
        {"add a folder of binary files with CR line ends",
         addFolder("bin", false, AddedFileType::binary, EndOfLine::mac, false, false),
         folderAdded("bin", false, 1, 0, false, false)},
        {"rename a file",
         [](IEngineCalls& calls, CallOutput& out) {
             return calls.Call(RenameItemCall{.byFieldName = ByFieldName{},
                                              .project = "$/Proj",
                                              .oldName = "a.txt",
                                              .newName = "c.txt"},
                               out);
         },
         [&, this] {
             // The path in the request is the old full name and the name is the new last step
             // alone. Both are in one piece of text, so old and new swapped would not be found.
             ExpectRequest(6, {"\"path\": \"$/Proj/a.txt\", \"name\": \"c.txt\""});
             EXPECT_EQ(Cache().HasItemByPath("$/Proj/c.txt"), 1);
         }},
        {"rename a project",
         [](IEngineCalls& calls, CallOutput& out) {
             return calls.Call(RenameProjectCall{.byFieldName = ByFieldName{},
                                                 .parent = "$/Proj",
                                                 .oldName = "Sub",
                                                 .newName = "Top"},
                               out);
         },
         [&, this] {
             ExpectRequest(6, {"\"path\": \"$/Proj/Sub\", \"name\": \"Top\""});
             EXPECT_EQ(Cache().HasProject("$/Proj/Top"), 1);
         }},
        {"share a project branched", share(true, false), shared(9, true, false)},
        {"share a project with its sub-projects", share(false, true), shared(9, false, true)},
        {"share a project as it was at a version, branched", shareAsOf(true, true, false),
         shared(99, true, false, {"\"by_version\": true, \"version\": 1"})},
        {"share a project as it was at a date, with its sub-projects",
         shareAsOf(false, false, true),
         shared(99, false, true, {"\"by_version\": false, \"version\": 0"})},
        {"get a file writable",
         getFile(true, Answer::ask, EndOfLine::windows, FileTimeMode::current),
         gotFile("alpha\n", true, 2, 0)},
        {"get a file with LF line ends",
         getFile(false, Answer::ask, EndOfLine::unixLf, FileTimeMode::current),
         gotFile("alpha\n", false, 1, 0)},
        {"get a file with its check-in time",
         getFile(false, Answer::ask, EndOfLine::windows, FileTimeMode::checkIn),
         gotFile("alpha\n", false, 2, 2)},
        {"get a file over a writable copy, replacing it",
         getFile(false, Answer::yes, EndOfLine::windows, FileTimeMode::current),
         gotFile("alpha\n", false, 2, 0)},
        {"get a file over a writable copy, leaving it",
         getFile(false, Answer::no, EndOfLine::windows, FileTimeMode::current),
         gotFile("mine\n", true, 2, 0)},
        {"get a project at a date with LF line ends",
         getProject(true, false, EndOfLine::unixLf, FileTimeMode::current),
         gotProject(true, false, 1, 0)},
        {"get a project at a date, its own files only",
         getProject(false, false, EndOfLine::windows, FileTimeMode::current),
         gotProject(false, false, 2, 0)},
        {"get a project at a date writable",
         getProject(true, true, EndOfLine::windows, FileTimeMode::current),
         gotProject(true, true, 2, 0)},
        {"get a project at a date with CR line ends and check-in times",
         getProject(true, false, EndOfLine::mac, FileTimeMode::checkIn),
         gotProject(true, false, 0, 2)},
        {"refresh every level", refresh(true),
         [&, this] { ExpectRequest(59, {"\"project_depth\": -1"}); }},
        {"refresh two levels", refresh(false),
         [&, this] { ExpectRequest(59, {"\"project_depth\": 2"}); }},
        {"fetch for viewing with LF line ends and check-in time",
         [&](IEngineCalls& calls, CallOutput& out) {
             // This call replies with an output of its own kind, so the row keeps a local one and
             // passes on the message for the loop to print. The path of the copy is known just
             // here, which is why the file is checked inside the call and the request in the
             // check.
             ViewingCopyOutput viewing;
             const int status =
                 calls.Call(FetchForViewingCall{.byFieldName = ByFieldName{},
                                                .file = "$/Proj/b.txt",
                                                .endOfLine = EndOfLine::unixLf,
                                                .fileTimeMode = FileTimeMode::checkIn},
                            viewing);
             out.message = viewing.message;
             EXPECT_EQ(ReadFile(viewing.path), "beta\n");
             EXPECT_TRUE(HasCheckInTime(viewing.path));
             return status;
         },
         [&, this] { ExpectGets(1, 2); }},
        {"fetch for viewing with CR line ends and the current time",
         [&](IEngineCalls& calls, CallOutput& out) {
             ViewingCopyOutput viewing;
             const int status =
                 calls.Call(FetchForViewingCall{.byFieldName = ByFieldName{},
                                                .file = "$/Proj/b.txt",
                                                .endOfLine = EndOfLine::mac,
                                                .fileTimeMode = FileTimeMode::current},
                            viewing);
             out.message = viewing.message;
             EXPECT_FALSE(HasCheckInTime(viewing.path));
             return status;
         },
         [&, this] { ExpectGets(0, 0); }},
        {"two versions with LF line ends", versions(EndOfLine::unixLf, FileTimeMode::current),
         shown("2\n", "4\n", 1, 0)},
        {"two versions with their check-in times",
         versions(EndOfLine::windows, FileTimeMode::checkIn), shown("2\n", "4\n", 2, 2)},
        {"a version against a local file with CR line ends",
         againstVersion(EndOfLine::mac, FileTimeMode::current), shown("3\n", "mine\n", 0, 0)},
        {"a version against a local file with its check-in time",
         againstVersion(EndOfLine::windows, FileTimeMode::checkIn), shown("3\n", "mine\n", 2, 2)},
        {"binary versions compared with LF line ends", compare(2, 1, EndOfLine::unixLf),
         compared(2, 1, 1)},
        {"binary versions compared with CR line ends", compare(1, 0, EndOfLine::mac),
         compared(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows delete, rename or add the same items, so each starts from an untouched
        // server. This also replaces the engine, which is why everything below that depends on it
        // is done after this line.
        Start();
        // The new engine's cache knows no working folder yet. The row that offers the local copy
        // for deletion finds a.txt through this mapping.
        ASSERT_EQ(Cache().SetWorkingFolder("$/Proj", work.Path()), 1);
        // Start leaves the work folder alone, so files of earlier rows would still lie there: a
        // left-over hist folder, for instance, could pass for the result of the next get. The
        // folder itself is made again because the mapping points to it.
        fs::remove_all(work.Path());
        fs::create_directories(work.Path());
        WriteFileAt(a, "alpha\n");
        test::MakeReadOnly(a);
        // Assigns to the same object instead of making another, as the engine was given its
        // address in Start. This drops the answers, questions and messages of the row before.
        windows = CScriptedWindows{};
        // Comes last in the preparation, so that the requests of logging in and refreshing lie
        // before the mark and the case is judged by its own alone.
        Mark();
        // Made anew in each round, because it is bound to the engine that Start has just created.
        CEngineCalls calls(*engine);
        CallOutput out;
        // A call that fails ends the test at this row: its check would read requests and files
        // that were never made.
        ASSERT_EQ(c.call(calls, out), 0) << out.message;
        c.check();
    }
}

}  // namespace
}  // namespace qst
