// The plug-in engine's gets against a scripted server: the per-file decisions of get latest
// version, the writable-copy question with its answers and merges, batches and their
// progress ranges, a failing batch, and server names that must not become local paths.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/Digests.h"
#include "client/foundation/StatusCodes.h"
#include "platform/OleDateTime.h"
#include "plugin/common/ToolSettings.h"
#include "tests/plugin/HeldToolFiles.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::AskingGet;
using test::FileGet;
using test::IsReadOnly;
using test::Md5Of;

// The engine, recording whether each question offered a merge.
class CGetEngine : public test::CScriptedPluginEngine {
public:
    using CQSTPluginEngine::Core;
    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override {
        // The flag is noted before the base class takes the scripted answer, so it is kept even
        // when the script has run out. Entries are in the order of the questions.
        mergeOffered.push_back(allowMerge);
        return CScriptedPluginEngine::AskLeaveOrReplaceWritableFile(allowMerge, question);
    }
    std::vector<bool> mergeOffered;
};

// A server of a few files with versions, answering the gets' requests.
class CFakeGetServer final : public IEngineRequests {
public:
    // The tests fill this by position, as in {{"a\n", "b\n"}, true, 1, 0}, so the order of the
    // fields must stay. An errorCode other than 0 makes request 67 fail for this file alone.
    struct File {
        std::vector<std::string> versions;  // version n is versions[n - 1]
        bool checkedOutByMe = false;
        int checkedOutVersion = 0;
        int errorCode = 0;
    };

    // The engine is kept by reference so that request 38 can log the progress range in force when
    // it is called. The engine must outlive this object's use of it.
    explicit CFakeGetServer(CQSTPluginEngine& engine) : m_engine(engine) {}

    std::map<std::string, File> files;
    // A project listing of 70/71 as the script gives it.
    CProjectVersionItemArray listing;
    // Which call of 38 fails (1-based), with which status; 0 none.
    int failGetCall = 0;
    // Returned by the call of 38 that failGetCall selects, and without effect while that is 0.
    int failStatus = kStatusSocketError;
    bool cancelFilesInfo = false;
    // Which call of 38 (1-based; 0 none), or whether 61, is cancelled during its bodies after
    // writing its first cancelAfter files.
    int cancelGetCall = 0;
    bool cancelVersionedGet = false;
    // The status of a failing 68; 0 none.
    int failStatusRequest = 0;
    std::size_t cancelAfter = 0;
    // One line per request in the order sent, such as "67 n=500" or "38 n=500 (15,46)". Tests
    // compare whole lists, so a change in the order, batch size or range shows up, and so does an
    // extra request.
    std::vector<std::string> calls;

    bool HasServerExtension() const override { return false; }
    // This and the next three requests have no part in a get. Each goes to Unexpected, which fails
    // the test and returns an error.
    int ListSubItems(const std::string&, bool, CSubItemInfoArray&, bool&,
                     std::string& message) override {
        return Unexpected(message);
    }
    int GetProjectTree(const std::string&, int, int, CServerItemInfoArray&, bool&,
                       std::string& message) override {
        return Unexpected(message);
    }
    int CreateProject(COperationResultItemArray&, const std::string&, bool&,
                      std::string& message) override {
        return Unexpected(message);
    }
    int Delete(CItemResultArray&, bool, bool&, std::string& message) override {
        return Unexpected(message);
    }

    // The request as a whole succeeds even when files in it fail, because failures are set per
    // item. A scripted cancel also returns success, with just the flag set, so the engine has to
    // look at the flag as well as the status.
    int GetFilesInfo(CServerFileInfoArray& items, int, bool& cancelled, std::string& message,
                     bool) override {
        calls.push_back("67 n=" + std::to_string(items.size()));
        cancelled = cancelFilesInfo;
        message = kTextCompleted;
        for (CServerFileInfo& item : items) {
            const auto found = files.find(item.path);
            if (found == files.end() || found->second.errorCode != 0) {
                // An unknown path gets status 1, a known one its scripted code, so a test can tell
                // which of the two reached its record.
                item.itemStatus = found == files.end() ? 1 : found->second.errorCode;
                item.itemMessage = "No such file";
                continue;
            }
            const File& file = found->second;
            // Version 0 asks for the latest and is replaced by the real number: a file with two
            // versions answers 2.
            if (item.version == 0) {
                item.version = static_cast<std::int32_t>(file.versions.size());
            }
            item.checkedOutByUser = file.checkedOutByMe;
            // The digest is that of the version answered, which is what the engine can hold
            // against the local copy. Version n sits at index n - 1, and at() throws for a version
            // that does not exist.
            item.digest = Md5Of(file.versions.at(static_cast<std::size_t>(item.version) - 1));
        }
        return kStatusSuccess;
    }
    int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                       std::string& message) override {
        calls.push_back("68 n=" + std::to_string(items.size()));
        cancelled = false;
        if (failStatusRequest != 0) {
            message = "Connection lost";
            return failStatusRequest;
        }
        message = kTextCompleted;
        for (CServerFileStatus& item : items) {
            // at() throws for a path the test did not set up, so this request accepts known files
            // only.
            const File& file = files.at(item.path);
            item.exists = true;
            item.checkedOutByMe = file.checkedOutByMe;
            // value1 is the version the user checked out and value2 the latest. 1 against 2 means
            // the server has moved on and a merge is possible; 2 against 2 leaves nothing to
            // merge.
            item.value1 = file.checkedOutVersion;
            item.value2 = static_cast<std::int32_t>(file.versions.size());
        }
        return kStatusSuccess;
    }
    int GetFileWithProgress(CGetFileItemArray& items, int, int, bool& cancelled,
                            std::string& message) override {
        // The range is read from the engine while the request runs, so the log shows which part of
        // the progress bar this batch was given.
        calls.push_back("38 n=" + std::to_string(items.size()) + " (" +
                        std::to_string(m_engine.GetSubRangeLow()) + "," +
                        std::to_string(m_engine.GetSubRangeHigh()) + ")");
        cancelled = false;
        // The counter rises before the comparison, so calls count from 1 and a setting of 0
        // matches none. A failing call returns before it writes a file.
        if (++m_getCalls == failGetCall) {
            message = "Connection lost";
            return failStatus;
        }
        if (m_getCalls == cancelGetCall) {
            return CancelDuringBodies(items, cancelled, message);
        }
        message = kTextCompleted;
        for (CGetFileItem& item : items) {
            const File& file = files.at(item.serverPath);
            const int version =
                item.version == 0 ? static_cast<int>(file.versions.size()) : item.version;
            Write(item.localPath, file.versions.at(version - 1));
            item.version = version;
            // Two fixed dates a month apart, so that the file time on disk shows which of them the
            // engine applied. FileTimesFollowTheMode expects the first for modification and the
            // second for checkIn.
            item.firstDate = platform::COleDateTime(2024, 2, 1, 10, 0, 0);
            item.secondDate = platform::COleDateTime(2024, 3, 1, 10, 0, 0);
            item.resultCode = kStatusSuccess;
            item.resultMessage = kTextCompleted;
        }
        return kStatusSuccess;
    }
    int ListFilesAtVersion(const std::string& project, int version, bool recursive,
                           CProjectVersionItemArray& items, int, bool& cancelled,
                           std::string& message) override {
        // The recursive flag is logged as 0 or 1, so a plain listing of version 1 reads "70 $/P 1
        // 0".
        calls.push_back("70 " + project + " " + std::to_string(version) + " " +
                        std::to_string(recursive));
        cancelled = false;
        message = kTextCompleted;
        // The script is copied, so the same listing can answer several gets. Names go out exactly
        // as the test wrote them, including those that must be refused.
        items = listing;
        return kStatusSuccess;
    }
    int GetFileVersion(const std::string& path, int version, bool, CGetFileItemArray& items, int,
                       int, bool& cancelled, std::string& message) override {
        calls.push_back("61 " + path + " " + std::to_string(version) +
                        " n=" + std::to_string(items.size()));
        cancelled = false;
        if (cancelVersionedGet) {
            return CancelDuringBodies(items, cancelled, message);
        }
        message = kTextCompleted;
        for (CGetFileItem& item : items) {
            // The first version is written whatever number was asked for, which fits the tests
            // here, as they ask for project version 1.
            Write(item.localPath, files.at(item.serverPath).versions.front());
            item.resultCode = kStatusSuccess;
        }
        return kStatusSuccess;
    }

    // Like the session when the user cancels while the bodies travel: the first cancelAfter
    // files are written, the others did not arrive, and the request ends cancelled.
    int CancelDuringBodies(CGetFileItemArray& items, bool& cancelled, std::string& message) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            CGetFileItem& item = items[k];
            // With cancelAfter 10, items 0 to 9 are written and succeed, and item 10 onward is
            // marked as not arrived. With 0 no file is written.
            if (k < cancelAfter) {
                const File& file = files.at(item.serverPath);
                const int version =
                    item.version == 0 ? static_cast<int>(file.versions.size()) : item.version;
                Write(item.localPath, file.versions.at(static_cast<std::size_t>(version) - 1));
                item.version = version;
                item.resultCode = kStatusSuccess;
                item.resultMessage = {};
            } else {
                item.resultCode = kStatusFileNotArrived;
                item.resultMessage = "Canceled";
            }
        }
        cancelled = true;
        message = "Canceled";
        // The cancel shows twice, in the flag and in the status. The tests expect the engine to
        // turn this into kStatusCanceledByUser for its caller.
        return kStatusTransferCanceled;
    }

    static void Write(const std::string& path, const std::string& text) {
        // Like the transfer: a temporary file renamed over the target.
        const std::string part = path + ".part";
        // The stream is a temporary that closes at the end of this statement, so the text is
        // complete before the rename.
        std::ofstream(part, std::ios::binary | std::ios::trunc) << text;
        // Renaming replaces the directory entry, so even a read-only target gives way. The new
        // file comes with ordinary permissions, so a read-only copy afterwards shows that the
        // engine set the flag itself.
        fs::rename(part, path);
    }

private:
    static int Unexpected(std::string& message) {
        // This marks the test as failed but does not stop it, so an error is returned as well and
        // the engine's call can end.
        ADD_FAILURE() << "a request the gets do not send";
        message = "unexpected";
        return kStatusGeneralError;
    }

    CQSTPluginEngine& m_engine;
    int m_getCalls = 0;
};

void WriteLocal(const std::string& path, const std::string& text, bool readOnly) {
    fs::create_directories(fs::path(path).parent_path());
    if (fs::exists(path)) {
        // A copy left read-only by an earlier step could not be opened for writing by an ordinary
        // user, so it is made writable first.
        chmod(path.c_str(), 0644);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The mode is set last, once the stream has closed and the text is written.
    chmod(path.c_str(), readOnly ? 0444 : 0644);
}

class PluginGet : public testing::Test {
protected:
    void SetUp() override {
        // From here the engine's requests go to the scripted server and not to a session, so the
        // tests need no connection.
        engine.UseRequestLayer(&server);
        engine.SetTempFolder(m_temp.Path());
        // The work folder lies one level below the temporary folder. A name that climbs out with
        // ".." then lands in m_folder, where a test can look for it and where it is still cleaned
        // up.
        m_work = m_folder.Path() + "/work";
        fs::create_directories(m_work);
    }

    std::string Local(const std::string& name) const { return m_work + "/" + name; }

    // The cache's record of the copy of $/P/<name> in the work folder, as a get leaves it:
    // version 1, the time the file has now.
    void RecordCopy(const std::string& name) {
        // The file must already be on disk, because its present write time goes into the record.
        // The assertions leave just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
        ASSERT_EQ(cache.AddItem("$/P", name), 1);
        cache.FindItem("$/P", name)->localCopies[Local(name)] = {
            1, ReadLocalFileState(Local(name)).lastWriteTime};
    }

    // Short names become pairs of $/P/name and a path in the work folder, at the same index in
    // both lists, so record i of the results belongs to names[i].
    int GetLatest(const std::vector<std::string>& names, Answer answer, bool makeWritable = false,
                  const std::string& tool = {}, const std::string& arguments = {},
                  FileTimeMode fileTimeMode = FileTimeMode::current) {
        std::vector<std::string> serverPaths;
        std::vector<std::string> localPaths;
        for (const std::string& name : names) {
            serverPaths.push_back("$/P/" + name);
            localPaths.push_back(Local(name));
        }
        return Keep(
            engine.GetLatest(CFileCopies{.serverPaths = serverPaths, .localPaths = localPaths},
                             CGetOptions{.makeWritable = makeWritable,
                                         .writableFile = answer,
                                         .endOfLine = EndOfLine::mac,
                                         .fileTime = fileTimeMode,
                                         .mergeTool = tool,
                                         .mergeArguments = arguments}));
    }

    // Keeps an outcome's text and records where the checks read them; gives its status.
    int Keep(COperationResult outcome) {
        return test::KeepIn(std::move(outcome), message, results);
    }
    // The same for a one-file get: its record, when it has one, goes to item.
    int KeepOne(COperationResult outcome, COperationResultItem& item) {
        return test::KeepOneIn(std::move(outcome), item, message, results);
    }

    // The server takes a reference to the engine when it is built, so the engine has to be
    // declared first.
    CGetEngine engine;
    CFakeGetServer server{engine};
    COperationResultItemArray results;
    std::string message;
    test::TempDir m_folder;
    test::TempDir m_temp;
    std::string m_work;
};

// Every way a writable local copy that differs from the server can be answered.
TEST_F(PluginGet, TheWritableCopyQuestionAsOneTable) {
    // Where preset is not ask, the answer column is a filler that is never queued.
    struct Row {
        const char* what;
        bool checkedOut;
        int checkedOutVersion;  // of 2
        Answer preset;
        Answer answer;  // to the question, when preset asks
        int status;
        std::string question;  // with "%s" for the local path; empty: none
        bool mergeOffered;
        std::string content;  // of the local file afterwards
        bool fetched;
    };
    // The user changed the third line and the server the first line of the same base, so a merge
    // can keep both changes without a conflict, and each possible outcome leaves a different text.
    const std::string local = "one\ntwo\nTHREE\n";
    const std::string latest = "ONE\ntwo\nthree\n";
    const std::string merged = "ONE\ntwo\nTHREE\n";
    // A file the user has not checked out has no merge: preset merge leaves it alone and the
    // question does not offer one. A file checked out at version 1 of 2 can be merged, while one
    // checked out at version 2 stays as it is, since the server has nothing newer.
    const Row rows[] = {
        {"other's file, replace", false, 0, Answer::yes, Answer::cancel, 0, "", false, latest,
         true},
        {"other's file, leave", false, 0, Answer::no, Answer::cancel, 0, "", false, local, false},
        {"other's file, preset merge leaves", false, 0, Answer::merge, Answer::cancel, 0, "", false,
         local, false},
        {"other's file, asked, replace", false, 0, Answer::ask, Answer::yes, 0,
         "Your working folder contains a writable copy of %s.", false, latest, true},
        {"other's file, asked, cancel", false, 0, Answer::ask, Answer::cancel, 30016,
         "Your working folder contains a writable copy of %s.", false, local, false},
        {"mine, asked, merge", true, 1, Answer::ask, Answer::merge, 0,
         "%s is checked out, replace?", true, merged, false},
        {"mine, merge, checked out at the latest", true, 2, Answer::merge, Answer::cancel, 0, "",
         false, local, false},
        {"mine, replace", true, 1, Answer::yes, Answer::cancel, 0, "", false, latest, true},
        {"mine, leave", true, 1, Answer::no, Answer::cancel, 0, "", false, local, false},
        {"mine, asked, cancel", true, 1, Answer::ask, Answer::cancel, 30016,
         "%s is checked out, replace?", true, local, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.files.clear();
        server.calls.clear();
        engine.mergeOffered.clear();
        // The engine collects questions over the whole table, so each row counts from where the
        // one before stopped.
        const std::size_t questionsBefore = engine.Questions().size();
        // The first version is the base the user started from, the second the latest on the
        // server.
        server.files["$/P/f.txt"] = {
            {"one\ntwo\nthree\n", latest}, row.checkedOut, row.checkedOutVersion, 0};
        // Each row's copy is made from the version the row checks out: the record an earlier
        // row's get left would name the version that get wrote.
        if (CFileItemInfo* item = engine.GetProjectTreeCache().FindItem("$/P", "f.txt")) {
            // In the first row the project is not in the cache yet and there is no item to clear.
            item->localCopies.clear();
        }
        WriteLocal(Local("f.txt"), local, false);
        // An answer is queued only when it will be asked for. One left over would be taken by the
        // next question of a later row.
        if (row.preset == Answer::ask) {
            engine.answers.push_back({row.answer, false});
        }
        // This runs the real merge tool, so the merged text in the table comes from an actual
        // three-way merge.
        EXPECT_EQ(
            GetLatest({"f.txt"}, row.preset, false, QST_SEAMWRIGHT, BuildMergeToolArguments()),
            row.status)
            << message;
        EXPECT_EQ(test::ReadFile(Local("f.txt")), row.content);
        const std::vector<std::string> questions = engine.Questions();
        if (row.question.empty()) {
            EXPECT_EQ(questions.size(), questionsBefore);
        } else {
            ASSERT_EQ(questions.size(), questionsBefore + 1);
            std::string expected = row.question;
            // The placeholder is two characters long and is replaced by the path, which is known
            // only at run time.
            expected.replace(expected.find("%s"), 2, Local("f.txt"));
            EXPECT_EQ(questions.back(), expected);
            EXPECT_EQ(engine.mergeOffered, std::vector<bool>{row.mergeOffered});
        }
        // A single batch gets the whole range from 15 to 90. A merge fetches its copies in another
        // way, so this line is absent for the merge row.
        const bool sentGet = std::find(server.calls.begin(), server.calls.end(),
                                       "38 n=1 (15,90)") != server.calls.end();
        EXPECT_EQ(sentGet, row.fetched);
        if (row.status == kStatusCanceledByUser) {
            EXPECT_EQ(message, "Canceled");
        } else {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].status, 0) << results[0].message;
            // The user's own file is never made read-only.
            EXPECT_EQ(IsReadOnly(Local("f.txt")), row.fetched && !row.checkedOut);
        }
        EXPECT_TRUE(fs::is_empty(engine.GetTempFolder())) << "merge copies are removed";
    }
}

// The tool is set to end with exit code 1 and to put "half\n" in its second argument, the result
// file. That half-done result must not reach f.txt.
TEST_F(PluginGet, AFailedMergeLeavesTheFileAndTheGetGoesOn) {
    server.files["$/P/f.txt"] = {{"a\n", "b\n"}, true, 1, 0};
    server.files["$/P/g.txt"] = {{"g\n"}, false, 0, 0};
    WriteLocal(Local("f.txt"), "mine\n", false);
    test::TempDir tools;
    const std::string tool = tools / "tool";
    fs::copy_file(QST_ARGV_RECORDER, tool);
    setenv("QST_ARGV_EXIT", "1", 1);
    setenv("QST_ARGV_RESULT_ARG", "2", 1);
    setenv("QST_ARGV_RESULT_TEXT", "half\n", 1);
    // The call as a whole succeeds although one file failed; the failure is in that file's own
    // record, and g.txt after it is still fetched.
    EXPECT_EQ(
        GetLatest({"f.txt", "g.txt"}, Answer::merge, false, tool, "%BASE_FILE% %RESULT_FILE%"),
        kStatusSuccess);
    // The variables apply to the whole process, so they are removed before a later test starts the
    // recorder.
    unsetenv("QST_ARGV_EXIT");
    unsetenv("QST_ARGV_RESULT_ARG");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, kStatusMergeFailed);
    EXPECT_EQ(results[0].message, kTextMergeFailed);
    EXPECT_EQ(test::ReadFile(Local("f.txt")), "mine\n");
    EXPECT_EQ(results[1].status, 0);
    EXPECT_EQ(test::ReadFile(Local("g.txt")), "g\n");
    const std::vector<std::string> lines = engine.Lines();
    // The line is searched for in the whole list because the get goes on and adds more lines after
    // it.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "0 Getting $/P/f.txt ... : Failed to merge file"),
        lines.end());
}

TEST_F(PluginGet, AFailedMergeOfOneFileGetIsNotReportedAsDone) {
    server.files["$/P/f.txt"] = {{"a\n", "b\n"}, true, 1, 0};
    WriteLocal(Local("f.txt"), "mine\n", false);
    test::TempDir tools;
    const std::string tool = tools / "tool";
    fs::copy_file(QST_ARGV_RECORDER, tool);
    setenv("QST_ARGV_EXIT", "1", 1);
    COperationResultItem result;
    // With a single file there is nothing to go on with, so its failure becomes the status and
    // text of the call, unlike in the list get, which reports success.
    EXPECT_EQ(KeepOne(engine.GetFileVersion(FileGet(
                          {.serverPath = "$/P/f.txt", .version = 0, .localPath = Local("f.txt")},
                          CGetOptions{.makeWritable = false,
                                      .writableFile = Answer::merge,
                                      .endOfLine = EndOfLine::mac,
                                      .fileTime = FileTimeMode::current,
                                      .mergeTool = tool,
                                      .mergeArguments = "%BASE_FILE% %RESULT_FILE%"})),
                      result),
              kStatusMergeFailed);
    unsetenv("QST_ARGV_EXIT");
    EXPECT_EQ(message, kTextMergeFailed);
    EXPECT_EQ(result.status, kStatusMergeFailed);
    EXPECT_EQ(test::ReadFile(Local("f.txt")), "mine\n");
    // The progress still runs to its end when the merge fails, so the display is not left half
    // way.
    EXPECT_EQ(engine.Percents().back(), 100);
}

TEST_F(PluginGet, ApplyToAllKeepsTheAnswerForTheSameKindOfFile) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        server.files[std::string("$/P/") + name] = {{"server\n"}, false, 0, 0};
        WriteLocal(Local(name), "local\n", false);
    }
    // The plain No settles a.txt alone, so b.txt is asked about again. The second answer applies
    // to all and covers c.txt, for which no answer is queued: a third question would fail the
    // test.
    engine.answers.push_back(test::kNo);
    engine.answers.push_back(test::kNoAll);
    EXPECT_EQ(GetLatest({"a.txt", "b.txt", "c.txt"}, Answer::ask), 0);
    EXPECT_EQ(engine.Questions().size(), 2u) << "the third file takes the kept answer";
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(test::ReadFile(Local(name)), "local\n");
    }
}

// Nine files take different ways through one run. Three never reach the server: dir because of the
// local folder, evil.txt and nameless because of their paths. gone.txt fails in request 67, the
// two equal files need no body, and ro.txt, missing.txt and mine-missing.txt remain for request
// 38.
TEST_F(PluginGet, PerFileDecisions) {
    server.files["$/P/same.txt"] = {{"same\n"}, false, 0, 0};
    server.files["$/P/mine-same.txt"] = {{"mine\n"}, true, 1, 0};
    server.files["$/P/ro.txt"] = {{"new\n"}, false, 0, 0};
    server.files["$/P/missing.txt"] = {{"m\n"}, false, 0, 0};
    server.files["$/P/mine-missing.txt"] = {{"mm\n"}, true, 1, 0};
    server.files["$/P/dir"] = {{"d\n"}, false, 0, 0};
    server.files["$/P/gone.txt"] = {{"x\n"}, false, 0, 7};
    // same.txt starts writable and mine-same.txt read-only, the opposite of what each should be
    // after a get, so the checks can tell whether the engine touched the flag.
    WriteLocal(Local("same.txt"), "same\n", false);
    WriteLocal(Local("mine-same.txt"), "mine\n", true);
    WriteLocal(Local("ro.txt"), "old\n", true);
    // This follows WriteLocal because it stores the file's write time. The record is what marks
    // the old read-only copy as one that a get put there.
    ASSERT_NO_FATAL_FAILURE(RecordCopy("ro.txt"));
    fs::create_directories(Local("dir"));

    std::vector<std::string> serverPaths = {
        "$/P/same.txt",    "$/P/mine-same.txt",    "$/P/ro.txt",
        "$/P/missing.txt", "$/P/mine-missing.txt", "$/P/dir",
        "$/P/gone.txt",    "$/P/evil.txt",         "$/P/nameless"};
    // The last two entries are a path that climbs out of the work folder and an empty one. Both
    // must fail on their own without stopping the others.
    std::vector<std::string> localPaths = {
        Local("same.txt"),    Local("mine-same.txt"),    Local("ro.txt"),
        Local("missing.txt"), Local("mine-missing.txt"), Local("dir"),
        Local("gone.txt"),    m_work + "/../evil.txt",   ""};
    ASSERT_EQ(Keep(engine.GetLatest(
                  CFileCopies{.serverPaths = serverPaths, .localPaths = localPaths}, AskingGet())),
              kStatusSuccess);
    EXPECT_TRUE(engine.Questions().empty()) << "no writable copy was in the way";
    EXPECT_EQ(server.calls, (std::vector<std::string>{"67 n=6", "68 n=1", "38 n=3 (15,90)"}));

    // Each file has a record in the order of the request, failed ones included, so the index can
    // be used to find it.
    ASSERT_EQ(results.size(), serverPaths.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].itemName, serverPaths[i]);
    }
    EXPECT_EQ(results[0].status, 0);
    EXPECT_TRUE(IsReadOnly(Local("same.txt"))) << "an unchanged copy becomes read-only";
    EXPECT_FALSE(IsReadOnly(Local("mine-same.txt"))) << "but never the user's own file";
    EXPECT_EQ(test::ReadFile(Local("ro.txt")), "new\n")
        << "a read-only copy a get put there is replaced";
    EXPECT_TRUE(IsReadOnly(Local("ro.txt")));
    EXPECT_EQ(test::ReadFile(Local("missing.txt")), "m\n");
    EXPECT_TRUE(IsReadOnly(Local("missing.txt")));
    EXPECT_FALSE(IsReadOnly(Local("mine-missing.txt")));
    EXPECT_EQ(results[5].status, kStatusFolderInTheWay);
    EXPECT_EQ(results[5].message, "A directory with the name " + Local("dir") + " already exists");
    // The status and text the server gave for this one file pass through to its record unchanged.
    EXPECT_EQ(results[6].status, 7);
    EXPECT_EQ(results[6].message, "No such file");
    EXPECT_EQ(results[7].status, kStatusPathNotFound);
    EXPECT_FALSE(fs::exists(m_folder / "evil.txt"));
    EXPECT_EQ(results[8].status, kStatusPathNotFound);
    EXPECT_EQ(results[8].message, "The name of $/P/nameless cannot be a local file name");

    // The cache learned the versions of the copies it holds.
    const CProjectTreeCache& cache = engine.GetProjectTreeCache();
    // Only copies that are on disk are entered; gone.txt, which the server refused, is not.
    for (const char* path : {"$/P/same.txt", "$/P/ro.txt", "$/P/missing.txt"}) {
        EXPECT_NE(cache.HasItemByPath(path), 0) << path;
    }
    EXPECT_EQ(cache.HasItemByPath("$/P/gone.txt"), 0);

    // Made writable on request.
    chmod(Local("same.txt").c_str(), 0444);
    // The content is equal, so the request for a writable copy has to be applied to a file that is
    // not fetched again.
    EXPECT_EQ(GetLatest({"same.txt"}, Answer::ask, true), 0);
    EXPECT_FALSE(IsReadOnly(Local("same.txt")));
}

TEST_F(PluginGet, AnEmptyListSendsNothing) {
    EXPECT_EQ(GetLatest({}, Answer::ask), 0);
    EXPECT_EQ(message, "Completed");
    // Even an empty run writes its opening and closing lines, both as information, but sends no
    // request and reports no progress.
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Getting files...: ", "1 Completed"}));
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(engine.Percents().empty());
}

TEST_F(PluginGet, FileTimesFollowTheMode) {
    server.files["$/P/t.txt"] = {{"t\n"}, false, 0, 0};
    struct Case {
        FileTimeMode mode;
        platform::COleDateTime expected;
    };
    // The two dates are those the scripted server sets on each file it sends.
    const Case cases[] = {
        {FileTimeMode::modification, platform::COleDateTime(2024, 2, 1, 10, 0, 0)},
        {FileTimeMode::checkIn, platform::COleDateTime(2024, 3, 1, 10, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // An equal copy would not be fetched again and would keep its old time, so it is deleted
        // before each run. On the first pass there is none, and remove then does nothing.
        fs::remove(Local("t.txt"));
        ASSERT_EQ(GetLatest({"t.txt"}, Answer::yes, true, {}, {}, c.mode), 0);
        const platform::COleDateTime written = CQSTClientSession::GetLocalFileTime(Local("t.txt"));
        EXPECT_EQ(written.Format(), c.expected.Format());
    }
    fs::remove(Local("t.txt"));
    ASSERT_EQ(GetLatest({"t.txt"}, Answer::yes, true, {}, {}, FileTimeMode::current), 0);
    // The server's dates lie in 2024, so a time after the start of 2025 shows that neither was
    // applied. This relies on the clock of the machine being later than that.
    EXPECT_GT(CQSTClientSession::GetLocalFileTime(Local("t.txt")).GetValue(),
              platform::COleDateTime(2025, 1, 1, 0, 0, 0).GetValue());
}

TEST_F(PluginGet, TwelveHundredFilesGoOutInBatchesOfFiveHundred) {
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        server.files["$/P/" + names.back()] = {{std::to_string(i)}, false, 0, 0};
    }
    ASSERT_EQ(GetLatest(names, Answer::ask), 0) << message;
    // The information for all files is collected before the first body is fetched. The range of 75
    // from 15 to 90 is shared by file count and rounded down: 15 + 75 * 500 / 1200 gives 46 and 15
    // + 75 * 1000 / 1200 gives 77.
    EXPECT_EQ(server.calls,
              (std::vector<std::string>{"67 n=500", "67 n=500", "67 n=200", "38 n=500 (15,46)",
                                        "38 n=500 (46,77)", "38 n=200 (77,90)"}));
    EXPECT_EQ(test::ReadFile(Local("f1199.txt")), "1199");
    EXPECT_EQ(engine.Percents().back(), 100);
}

TEST_F(PluginGet, AFailedBatchStillRecordsTheFilesWrittenBefore) {
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        server.files["$/P/" + names.back()] = {{std::to_string(i)}, false, 0, 0};
    }
    // The second batch starts at index 500, so f499.txt is the last file written and f500.txt the
    // first one lost.
    server.failGetCall = 2;
    EXPECT_EQ(GetLatest(names, Answer::ask), kStatusSocketError);
    EXPECT_EQ(server.calls.back(), "38 n=500 (46,77)") << "no batch after the failed one";
    const CProjectTreeCache& cache = engine.GetProjectTreeCache();
    EXPECT_NE(cache.HasItemByPath("$/P/f0.txt"), 0);
    EXPECT_NE(cache.HasItemByPath("$/P/f499.txt"), 0);
    EXPECT_EQ(cache.HasItemByPath("$/P/f500.txt"), 0);
    // The first batch is finished off in full, read-only flag included, even though the run as a
    // whole fails.
    EXPECT_TRUE(IsReadOnly(Local("f499.txt")));
    EXPECT_EQ(results[499].status, 0);
    EXPECT_EQ(results[500].status, kStatusSocketError);
    // The third batch was never sent, yet its files carry the error of the second, so that none of
    // them reads as got.
    EXPECT_EQ(results[1199].message, "Connection lost");
    const std::vector<std::string> lines = engine.Lines();
    EXPECT_EQ(lines.back(), "0 Getting files ... : Connection lost");
}

TEST_F(PluginGet, ABatchCancelledDuringItsBodiesRecordsTheFilesItWrote) {
    std::vector<std::string> names;
    for (int i = 0; i < 1200; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        server.files["$/P/" + names.back()] = {{std::to_string(i)}, false, 0, 0};
    }
    server.cancelGetCall = 2;
    server.cancelAfter = 10;
    // The server ended the request with kStatusTransferCanceled; the caller sees the status for a
    // cancel by the user.
    EXPECT_EQ(GetLatest(names, Answer::ask), kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(server.calls.back(), "38 n=500 (46,77)") << "no batch after the cancelled one";
    const CProjectTreeCache& cache = engine.GetProjectTreeCache();
    EXPECT_NE(cache.HasItemByPath("$/P/f499.txt"), 0);
    // Written by the cancelled batch: on disk, so in the cache, read-only and reported got.
    EXPECT_EQ(test::ReadFile(Local("f509.txt")), "509");
    EXPECT_NE(cache.HasItemByPath("$/P/f500.txt"), 0);
    EXPECT_NE(cache.HasItemByPath("$/P/f509.txt"), 0);
    EXPECT_TRUE(IsReadOnly(Local("f509.txt")));
    EXPECT_EQ(results[509].status, 0);
    // The scripted server leaves the message of a written file empty here, so the engine has
    // supplied this text.
    EXPECT_EQ(results[509].message, "Completed");
    // Not written: neither cached nor reported got.
    EXPECT_FALSE(fs::exists(Local("f510.txt")));
    EXPECT_EQ(cache.HasItemByPath("$/P/f510.txt"), 0);
    EXPECT_EQ(results[510].status, kStatusCanceledByUser);
    // The files of the batch that was never sent are marked as cancelled too.
    EXPECT_EQ(results[1199].status, kStatusCanceledByUser);
}

// 61 cancelled during its bodies: the files it wrote reach the cache, the others do not read
// as got.
TEST_F(PluginGet, AProjectVersionGetCancelledDuringItsBodiesRecordsTheFilesItWrote) {
    // The listing has a.txt first, and with cancelAfter 1 that is the file written before the
    // cancel.
    for (const char* name : {"a.txt", "b.txt"}) {
        server.files[std::string("$/P/") + name] = {{std::string(name) + "\n"}, false, 0, 0};
        CProjectVersionItem item;
        item.name = std::string("$/P/") + name;
        item.version = 1;
        server.listing.push_back(item);
    }
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    // Project, files and working folder are entered first so that the cache can report a local
    // version for the copies in this folder.
    ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
    ASSERT_NE(cache.AddItem("$/P", "a.txt"), 0);
    ASSERT_NE(cache.AddItem("$/P", "b.txt"), 0);
    ASSERT_NE(cache.SetWorkingFolder("$/P", m_work), 0);
    server.cancelVersionedGet = true;
    server.cancelAfter = 1;
    EXPECT_EQ(
        Keep(engine.GetProjectAtVersion(
            CProjectSelection{.projectPath = "$/P", .localFolder = m_work, .recursive = false}, 1,
            AskingGet())),
        kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a.txt\n");
    EXPECT_EQ(cache.GetItemByPath("$/P/a.txt").localVersion, 1);
    EXPECT_TRUE(IsReadOnly(Local("a.txt")));
    // A local version of 0 means that no copy is recorded, so b.txt has not been taken for a file
    // on disk.
    EXPECT_EQ(cache.GetItemByPath("$/P/b.txt").localVersion, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_EQ(results[1].status, kStatusCanceledByUser);
    EXPECT_EQ(results[1].message, "Canceled");
}

TEST_F(PluginGet, AOneFileGetCancelledDuringItsBodyEndsCancelled) {
    server.files["$/P/a.txt"] = {{"a"}, false, 0, 0};
    // cancelAfter is still 0, so the body does not arrive and no file may be left behind.
    server.cancelGetCall = 1;
    COperationResultItem result;
    EXPECT_EQ(KeepOne(engine.GetFileVersion(FileGet(
                          {.serverPath = "$/P/a.txt", .version = 0, .localPath = Local("a.txt")},
                          AskingGet())),
                      result),
              kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    // Unlike a call that fails before it has a record, this one returns a record for the file,
    // with the cancel in it.
    EXPECT_EQ(result.status, kStatusCanceledByUser);
    EXPECT_FALSE(fs::exists(Local("a.txt")));
}

TEST_F(PluginGet, ACancelDuringTheFileInformationEndsTheRun) {
    server.files["$/P/a.txt"] = {{"a"}, false, 0, 0};
    // Request 67 returns success and sets just the flag, so the run must end on the flag alone.
    server.cancelFilesInfo = true;
    EXPECT_EQ(GetLatest({"a.txt"}, Answer::ask), kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    EXPECT_FALSE(fs::exists(Local("a.txt")));
    EXPECT_EQ(engine.Lines().back(), "0 Getting files ... : Canceled");
    // The file was never asked for, but it still has a record, so the caller can see that it was
    // not fetched.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, kStatusCanceledByUser);
}

// A question answered with Cancel ends the run: no file after it reads as got.
TEST_F(PluginGet, ACancelledQuestionLeavesNoFileReadingAsGot) {
    server.files["$/P/a.txt"] = {{"server a"}, false, 0, 0};
    server.files["$/P/b.txt"] = {{"server b"}, false, 0, 0};
    WriteLocal(Local("a.txt"), "local a", false);
    // The writable a.txt differs from the server and raises the question. b.txt has no local copy
    // and would be fetched without one, had the run gone on.
    engine.answers = {test::kCancel};
    EXPECT_EQ(GetLatest({"a.txt", "b.txt"}, Answer::ask), kStatusCanceledByUser);
    EXPECT_FALSE(fs::exists(Local("b.txt")));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, kStatusCanceledByUser);
    EXPECT_EQ(results[1].status, kStatusCanceledByUser);
    EXPECT_EQ(results[1].message, "Canceled");

    // The same in a get of a project version.
    for (const char* name : {"$/P/a.txt", "$/P/b.txt"}) {
        CProjectVersionItem item;
        item.name = name;
        item.version = 1;
        server.listing.push_back(item);
    }
    // The first run left a.txt as it was, so the same question comes up again. Its answer has been
    // used up and a new one is queued.
    results.clear();
    engine.answers = {test::kCancel};
    EXPECT_EQ(
        Keep(engine.GetProjectAtVersion(
            CProjectSelection{.projectPath = "$/P", .localFolder = m_work, .recursive = false}, 1,
            AskingGet())),
        kStatusCanceledByUser);
    EXPECT_FALSE(fs::exists(Local("b.txt")));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, kStatusCanceledByUser);
}

// A failed status request of a project-version get leaves no listed file reading as got.
TEST_F(PluginGet, AFailedStatusRequestOfAVersionGetLeavesNoFileReadingAsGot) {
    server.files["$/P/a.txt"] = {{"a"}, true, 1, 0};
    CProjectVersionItem item;
    item.name = "$/P/a.txt";
    item.version = 1;
    // With this flag set on the listed file the get goes on to request 68, which is the one
    // scripted to fail. The status and text expected below can come from there alone.
    item.flag2 = true;
    server.listing.push_back(item);
    server.failStatusRequest = kStatusSocketError;
    EXPECT_EQ(
        Keep(engine.GetProjectAtVersion(
            CProjectSelection{.projectPath = "$/P", .localFolder = m_work, .recursive = false}, 1,
            AskingGet())),
        kStatusSocketError);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, kStatusSocketError);
    EXPECT_EQ(results[0].message, "Connection lost");
}

// A version get that finds every local copy already equal still records them.
TEST_F(PluginGet, AVersionGetWithNothingToFetchRecordsTheEqualCopies) {
    server.files["$/P/a.txt"] = {{"a\n"}, false, 0, 0};
    CProjectVersionItem item;
    item.name = "$/P/a.txt";
    item.version = 1;
    // The digest in the listing equals that of the local copy, so the file needs no body.
    item.digest = Md5Of("a\n");
    server.listing.push_back(item);
    WriteLocal(Local("a.txt"), "a\n", false);
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
    ASSERT_NE(cache.AddItem("$/P", "a.txt"), 0);
    ASSERT_NE(cache.SetWorkingFolder("$/P", m_work), 0);
    ASSERT_EQ(
        Keep(engine.GetProjectAtVersion(
            CProjectSelection{.projectPath = "$/P", .localFolder = m_work, .recursive = false}, 1,
            AskingGet())),
        kStatusSuccess)
        << message;
    // The listing is the only request: neither 61 nor any other follows it.
    EXPECT_EQ(server.calls, std::vector<std::string>{"70 $/P 1 0"});
    EXPECT_EQ(cache.GetItemByPath("$/P/a.txt").localVersion, 1);
    // The copy was written writable, so the flag shows that an equal file is finished off like a
    // fetched one.
    EXPECT_TRUE(IsReadOnly(Local("a.txt")));
}

// Names from a project listing become local paths only when they stay inside the folder.
TEST_F(PluginGet, AListedNameThatLeavesTheFolderFailsThatItemOnly) {
    server.files["$/P/good.txt"] = {{"good\n"}, false, 0, 0};
    // The second name climbs out of the folder and the third holds a control character. The hex
    // escape ends after 01, because the n that follows is not a hex digit.
    for (const char* name : {"$/P/good.txt", "$/P/../evil.txt", "$/P/bad\x01name.txt"}) {
        CProjectVersionItem item;
        item.name = name;
        item.version = 1;
        server.listing.push_back(item);
    }
    ASSERT_EQ(
        Keep(engine.GetProjectAtVersion(
            CProjectSelection{.projectPath = "$/P", .localFolder = m_work, .recursive = false}, 1,
            AskingGet())),
        kStatusSuccess)
        << message;
    // The two bad names are sorted out before the fetch, so request 61 asks for good.txt alone.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"70 $/P 1 0", "61 $/P 1 n=1"}));
    EXPECT_EQ(test::ReadFile(Local("good.txt")), "good\n");
    EXPECT_FALSE(fs::exists(m_folder / "evil.txt"));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, 0);
    // The record keeps the name just as the server listed it, so the caller can match it to the
    // listing.
    EXPECT_EQ(results[1].itemName, "$/P/../evil.txt");
    EXPECT_EQ(results[1].status, kStatusPathNotFound);
    EXPECT_EQ(results[2].status, kStatusPathNotFound);
}

// Which copy goes left and how each side is labelled: the lower version on the left, the
// latest (0) always on the right.
TEST_F(PluginGet, VersionDifferenceSidesAndLabels) {
    // Each version holds its own number as text, so the content of a copy shows which version was
    // fetched. The latest is 7.
    server.files["$/P/x.c"] = {{"1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n"}, false, 0, 0};
    test::TempDir tools;
    const std::string tool = tools / "difftool";
    fs::copy_file(QST_ARGV_RECORDER, tool);
    const std::string record = tools / "record";
    setenv("QST_ARGV_RECORD", record.c_str(), 1);
    // The copies go when the tool ends: it reads them first.
    const std::string go = tools.WriteFile("go", "");
    setenv("QST_ARGV_HOLD", go.c_str(), 1);
    struct Row {
        int first;
        int second;
        std::string left;  // copy name, then its content
        std::string leftText;
        std::string leftLabel;
        std::string right;
        std::string rightText;
        std::string rightLabel;
    };
    const std::string file = "File : $/P/x.c";
    // The digit at the end of a copy's name is its place in the request: for 7 and 3 the lower
    // version 3 was given second, so Version_3_x.c2 goes left. A 0 counts as higher than any
    // number, keeps the 0 in its name and gets a label without a version. Equal versions stay in
    // the order given, and their label has a colon.
    const Row rows[] = {
        {5, 5, "Version_5_x.c1", "5\n", file + " Version : 5", "Version_5_x.c2", "5\n",
         file + " Version : 5"},
        {0, 0, "Version_0_x.c1", "7\n", file, "Version_0_x.c2", "7\n", file},
        {7, 3, "Version_3_x.c2", "3\n", file + " Version 3", "Version_7_x.c1", "7\n",
         file + " Version 7"},
        {3, 7, "Version_3_x.c1", "3\n", file + " Version 3", "Version_7_x.c2", "7\n",
         file + " Version 7"},
        {4, 0, "Version_4_x.c1", "4\n", file + " Version 4", "Version_0_x.c2", "7\n", file},
        {0, 4, "Version_4_x.c2", "4\n", file + " Version 4", "Version_0_x.c1", "7\n", file},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + " " + std::to_string(row.second));
        // The record and the read marker of the row before must go first, or the wait below would
        // end at once on old arguments.
        fs::remove(record);
        fs::remove(go + ".read");
        ASSERT_EQ(Keep(engine.ShowVersionDifference(
                      {.firstPath = "$/P/x.c",
                       .firstVersion = row.first,
                       .secondPath = "$/P/x.c",
                       .secondVersion = row.second,
                       .endOfLine = EndOfLine::mac,
                       .tool = {.program = tool,
                                .argumentTemplate =
                                    "%FIRST_FILE% %SECOND_FILE% %FIRST_LABEL% %SECOND_LABEL%"}})),
                  kStatusSuccess)
            << message;
        // The tool is not waited for by the engine, so the test looks for its record for up to 200
        // times 50 ms, about ten seconds.
        for (int i = 0; i < 200 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<std::string> words;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line) && line != "--";) {
            words.push_back(line);
        }
        // The program itself stays at index 0 here, so the four arguments of the template are at 1
        // to 4.
        ASSERT_EQ(words.size(), 5u);
        std::map<std::string, std::string> held = test::ReadHeldFiles(go);
        EXPECT_EQ(fs::path(words[1]).filename(), row.left);
        // The content is taken from what the held tool read, as the copies are removed when it
        // ends.
        EXPECT_EQ(held[words[1]], row.leftText);
        EXPECT_EQ(words[3], row.leftLabel);
        EXPECT_EQ(fs::path(words[2]).filename(), row.right);
        EXPECT_EQ(held[words[2]], row.rightText);
        EXPECT_EQ(words[4], row.rightLabel);
    }
    // The hold file is about to vanish with its folder, and a tool started by a later test must
    // not be told to wait on it.
    unsetenv("QST_ARGV_HOLD");
}

TEST_F(PluginGet, DifferencesCheckPathsBeforeFetching) {
    test::TempDir tools;
    const std::string tool = tools / "difftool";
    fs::copy_file(QST_ARGV_RECORDER, tool);
    WriteLocal(Local("a.txt"), "a", false);
    // Folder, slash and filler make exactly 260 characters, which already counts as too long.
    const std::string overlong = m_work + "/" + std::string(260 - m_work.size() - 1, 'x');
    struct Case {
        const char* what;
        int status;
        // The call is stored and run in the loop, so message still holds the text of the case
        // being checked when it is compared.
        std::function<int()> run;
        std::string message;
    };
    // This engine is never given a temporary folder, which is what two of the cases need.
    CGetEngine noTemp;
    // The order of the checks is part of what is tested. With an overlong first file and a missing
    // second one the length is reported, and a missing local file is reported before the missing
    // temporary folder.
    const Case cases[] = {
        {"second local file missing", kStatusLocalFileMissing,
         [&] {
             return Keep(engine.ShowLocalDifference({.firstFile = Local("a.txt"),
                                                     .secondFile = Local("b.txt"),
                                                     .tool = {.program = tool}}));
         },
         "Local file \"" + Local("b.txt") + "\" not found"},
        {"overlong local file", kStatusLocalPathTooLong,
         [&] {
             return Keep(engine.ShowLocalDifference(
                 {.firstFile = overlong, .secondFile = Local("b.txt"), .tool = {.program = tool}}));
         },
         "The length of the local file name \"" + overlong + "\" is too long"},
        {"local file before the missing temporary folder", kStatusLocalFileMissing,
         [&] {
             return Keep(noTemp.ShowFileDifference({.localFile = Local("b.txt"),
                                                    .serverPath = "$/P/x.c",
                                                    .endOfLine = EndOfLine::mac,
                                                    .tool = {.program = tool}}));
         },
         "Local file \"" + Local("b.txt") + "\" not found"},
        {"no temporary folder", kStatusTempFolderUnavailable,
         [&] {
             return Keep(noTemp.ShowFileDifference({.localFile = Local("a.txt"),
                                                    .serverPath = "$/P/x.c",
                                                    .endOfLine = EndOfLine::mac,
                                                    .tool = {.program = tool}}));
         },
         "Temp directory is not availabel"},
        {"a server name that cannot be a file name", kStatusPathNotFound,
         [&] {
             return Keep(engine.ShowFileDifference({.localFile = Local("a.txt"),
                                                    .serverPath = "$/P/..",
                                                    .endOfLine = EndOfLine::mac,
                                                    .tool = {.program = tool}}));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.status);
        // An empty text in the table means that just the status is checked for that case.
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
    }
    EXPECT_TRUE(server.calls.empty()) << "nothing was fetched";
}

}  // namespace
}  // namespace qst
