// The plug-in engine's operations that change the server, driven by scripted requests and
// scripted answers: the questions of check out, undo, check in and add (writable copy,
// unchanged file, changed file at undo, deleted copy, checked out elsewhere) with Cancel and
// apply-to-all, a file the server refuses among several, the merge before a check-in, and a
// large check-out sent in batches over its progress ranges.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/Digests.h"
#include "client/foundation/StatusCodes.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CScriptedPluginEngine;
using test::IsWritable;
using test::kCancel;
using test::kMerge;
using test::kNo;
using test::kNoAll;
using test::kYes;
using test::kYesAll;
using test::Md5Of;
using test::ReadFile;
using test::TempDir;

// Requests answered by the test's handlers; every request is logged by code and size.
using CChangeRequests = test::CHandlerRequests;
using test::MakeReadOnly;

// Check-out options of the lists with the comment and the writable-copy preset; line ends
// and file times as code 0 gives them.
CCheckOutOptions CheckOut(const std::vector<std::string>& servers,
                          const std::vector<std::string>& locals, const std::string& comment,
                          Answer writable, bool getLocalCopy = true) {
    // The two lists run in parallel: entry i of localPaths is the working file of entry i of
    // serverPaths, and the results come back in that same order.
    return {.serverPaths = servers,
            .localPaths = locals,
            .comment = comment,
            .getLocalCopy = getLocalCopy,
            .writableFile = writable,
            .endOfLine = EndOfLine::mac,
            .fileTime = FileTimeMode::current};
}
using test::WriteFileAt;

using test::KeepIn;

// Fixture that stands in for a server. The tests fill the server table and flags, install handlers
// on a request layer, run one engine operation, then check the outcome, the request log, the
// project cache and the files on disk. gtest builds a new fixture for each test, but cases looped
// inside one test share its folder, table and flags. Those loops make their own request layer and
// engine, so that no log, cache record or apply-to-all answer passes from one case to the next.
class PluginChangeTest : public ::testing::Test {
protected:
    // The engine is handed the address of the request layer, so the layer has to outlive it.
    // Members are destroyed in reverse order of declaration, which is why requests stands before
    // engine below.
    void SetUp() override { engine.UseRequestLayer(&requests); }

    // A file on the server with this content at this version.
    void ServerFile(const std::string& path, const std::string& content, int version = 3) {
        // A second call for the same path replaces the entry. The default version 3 equals the
        // default checkedOutVersion, so a check-in sees no newer server version and goes ahead
        // without a merge unless a test gives another number.
        server[path] = {content, version};
    }
    // Returns the full path of the file written. Calling it again with the same name puts the
    // content back, which the looped tests rely on to start each case from a known file.
    std::string Local(const std::string& name, const std::string& content) {
        return folder.WriteFile(name, content);
    }

    // Information and status replies from the server table; the status reply says every
    // file exists and is checked out by the user unless the test changes it.
    void AnswerInfoAndStatus() { AnswerInfoAndStatus(requests); }
    // The handlers capture this, not copies, so they read the table and the flags when a request
    // arrives. A test may therefore change checkedOutByMe or otherProject after this call and the
    // next request sees the new value.
    void AnswerInfoAndStatus(CChangeRequests& target) {
        target.filesInfo = [this](CServerFileInfoArray& items, bool) {
            for (CServerFileInfo& item : items) {
                const auto found = server.find(item.path);
                if (found == server.end()) {
                    // An unknown path fails alone: the item carries the error while the request as
                    // a whole still returns success. Operations must look at each item and not
                    // just at the request's status.
                    item.itemStatus = 1;
                    item.itemMessage = "No such file";
                    continue;
                }
                item.version = found->second.version;
                // The digest is computed from the table's content, so a local file written with
                // the same text counts as unchanged and one with other text as changed.
                item.digest = Md5Of(found->second.content);
                item.checkedOutByUser = true;
                item.replyNumber = static_cast<std::int32_t>(found->second.content.size());
            }
            return kStatusSuccess;
        };
        target.filesStatus = [this](CServerFileStatusArray& items) {
            for (CServerFileStatus& item : items) {
                item.exists = server.count(item.path) != 0;
                // This flag starts false, so check-in tests have to set it to true first. Left
                // alone, a check-in of the file ends with kStatusNotCheckedOutByUser.
                item.checkedOutByMe = checkedOutByMe;
                item.checkOutProject = otherProject;
                // value1 is the version the user checked out and value2 the one the server has
                // now. The merge test makes them differ, 3 against 5, and both versions are then
                // fetched.
                item.value1 = checkedOutVersion;
                // The count test comes before the index on purpose. Indexing a map with an unknown
                // path would insert an entry, and later requests would then report that path as
                // existing.
                item.value2 = server.count(item.path) != 0 ? server[item.path].version : 0;
            }
            return kStatusSuccess;
        };
    }

    // The cache's record of a copy at path of $/P/<name>, as a get leaves it: version 1, the
    // time the file has now.
    void RecordCopy(const std::string& name, const std::string& path) {
        // The ASSERT macros return from this helper only, not from the calling test. Callers have
        // to wrap the call in ASSERT_NO_FATAL_FAILURE to stop when the record could not be made.
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
        ASSERT_EQ(cache.AddItem("$/P", name), 1);
        // The file has to exist already, since its time is read here. Writing to it after this
        // call could leave the recorded time behind the real one, and the copy would no longer
        // look like one a get left untouched.
        cache.FindItem("$/P", name)->localCopies[path] = {1,
                                                          ReadLocalFileState(path).lastWriteTime};
    }

    // count files $/P/f0 ... with local paths in the folder, all of which the status reply
    // says exist.
    void ManyExistingFiles(int count) {
        // The local paths are names only and nothing is written on disk. The names run from f0 to
        // f(count-1), so a count of 1234 ends at f1233.
        for (int i = 0; i < count; ++i) {
            manyServers.push_back("$/P/f" + std::to_string(i));
            manyLocals.push_back(folder / ("f" + std::to_string(i)));
        }
        // This replaces whatever status handler was installed before. The other reply fields keep
        // their defaults, so the files read as existing and not checked out by the user.
        requests.filesStatus = [](CServerFileStatusArray& items) {
            for (CServerFileStatus& item : items) {
                item.exists = true;
            }
            return kStatusSuccess;
        };
    }

    struct CServerCopy {
        std::string content;
        int version = 0;
    };
    // Content and version by server path. The handlers from AnswerInfoAndStatus look here at each
    // request, and entries stay for the rest of the test, across its looped cases.
    std::map<std::string, CServerCopy> server;
    bool checkedOutByMe = false;
    // Sent as the project of the check-out. Empty raises no question at check-in; another project
    // than the file's own, such as $/Q for $/P/a, makes the engine ask before going on.
    std::string otherProject;
    // The version the status reply gives as checked out. It has to equal the version in the server
    // table for a check-in without a merge.
    int checkedOutVersion = 3;

    // Keeps an outcome's text and records where the checks read them; gives its status.
    int Keep(COperationResult outcome) { return KeepIn(std::move(outcome), message, results); }

    TempDir folder;
    // Declared before engine so that it is destroyed after it; the engine works through the
    // address given in SetUp.
    CChangeRequests requests;
    CScriptedPluginEngine engine;
    // Text and records of the last outcome passed through Keep. Tests that run a second operation
    // clear results before it, so that index 0 belongs to the new run.
    std::string message;
    COperationResultItemArray results;
    // Parallel lists filled by ManyExistingFiles; they are empty in the tests that do not call it.
    std::vector<std::string> manyServers;
    std::vector<std::string> manyLocals;
};

// ---- Check out ---------------------------------------------------------------------------

TEST_F(PluginChangeTest, CheckOutSortsFilesByTheirStateAndLocalCopy) {
    // Six files, each taking another path through the check-out: one unknown to the server, one
    // already checked out by the user, one whose local path is a folder, one with no local copy,
    // one with an equal copy and one with a read-only copy that differs.
    ServerFile("$/P/missing.txt", "server");
    ServerFile("$/P/same.txt", "same");
    ServerFile("$/P/readonly.txt", "server");
    ServerFile("$/P/mine.txt", "mine");
    const std::string readOnly = Local("readonly.txt", "old");
    MakeReadOnly(readOnly);
    // A copy a get left there: replaced without a question.
    ASSERT_NO_FATAL_FAILURE(RecordCopy("readonly.txt", readOnly));
    const std::string mine = Local("mine.txt", "mine");
    // The copy is read-only at the start so that the later IsWritable check proves the engine
    // changed it.
    MakeReadOnly(mine);
    fs::create_directory(folder / "folder.txt");
    ServerFile("$/P/folder.txt", "x");
    AnswerInfoAndStatus();
    // Set after AnswerInfoAndStatus, which would otherwise overwrite it. The information handler
    // from that call stays in use; only the status reply is replaced here.
    requests.filesStatus = [](CServerFileStatusArray& items) {
        for (CServerFileStatus& item : items) {
            item.exists = item.path != "$/P/gone.txt";
            item.checkedOutByMe = item.path == "$/P/mine.txt";
        }
        return kStatusSuccess;
    };
    std::vector<CCheckOutFileItem> sent;
    requests.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
        // Copied before the reply fields are filled in, so sent holds what the engine asked for
        // and not what this handler answered.
        sent = items;
        for (CCheckOutFileItem& item : items) {
            item.status = kStatusSuccess;
            item.number1 = 3;
            // The cache check below reads 3 as the icon code. The batch tests set number2 alone
            // and find 3 there as well, so number1 is not needed for it.
            item.number2 = 3;
            item.text1 = "admin";
        }
        return kStatusSuccess;
    };
    // The three files that get refused stand first, so results 0 to 2 are refusals and 3 to 5 are
    // check-outs. The order of both lists has to stay in step with those indexes.
    const std::vector<std::string> servers{"$/P/gone.txt",    "$/P/mine.txt", "$/P/folder.txt",
                                           "$/P/missing.txt", "$/P/same.txt", "$/P/readonly.txt"};
    const std::vector<std::string> locals{folder / "gone.txt",       mine,
                                          folder / "folder.txt",     folder / "missing.txt",
                                          Local("same.txt", "same"), readOnly};
    // The run as a whole gives 0 although three of the six files are refused. Refusals of single
    // files show only in their own records.
    ASSERT_EQ(Keep(engine.CheckOut(CheckOut(servers, locals, "work", Answer::ask))), 0) << message;
    EXPECT_TRUE(engine.Questions().empty());
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0].status, kStatusProjectNotFound);
    EXPECT_EQ(results[0].message, "$/P/gone.txt not found");
    EXPECT_EQ(results[1].status, kStatusAlreadyCheckedOut);
    // A file the user already has checked out is not sent again, but its local copy is still made
    // writable so that the user can go on editing.
    EXPECT_TRUE(IsWritable(mine));
    EXPECT_EQ(results[2].status, kStatusFolderInTheWay);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(results[i].status, 0) << results[i].message;
    }
    // Request 68 for all, 67 for the three that passed, 72 with a body only where needed.
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"68 n=6", "67 n=3", "72 n=3"}));
    // The file equal to the server version is sent too, since it has to be checked out on the
    // server as well; it merely asks for no body.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].getLocalCopy, 1);  // missing
    EXPECT_EQ(sent[1].getLocalCopy, 0);  // equal to the server version
    EXPECT_EQ(sent[2].getLocalCopy, 1);  // read-only and different: replaced, no question
    // The chosen file is the one that fetched no body, which shows that the cache records a
    // check-out whether or not a local copy was replaced.
    const CFileItemInfo cached = engine.GetProjectTreeCache().GetItemByPath("$/P/same.txt");
    EXPECT_EQ(cached.iconCode, 3);
    EXPECT_EQ(cached.checkedOutUsers, "admin");
    EXPECT_EQ(cached.checkOutFolder, folder.Path());
}

// The writable-copy question, with the caller's preset and the user's answers.
TEST_F(PluginChangeTest, CheckOutWritableCopyQuestion) {
    // One run over three files whose writable copies differ from the server. A preset other than
    // ask settles the question beforehand, so its cases list no answers and expect no questions.
    struct Case {
        const char* name;
        Answer preset;
        std::vector<CPromptReply> answers;
        int status;
        // Get-body flag of each of the three files sent; empty: nothing was sent.
        std::vector<int> bodies;
        // How many times the engine asked. With three files in doubt, a count of 1 shows that an
        // apply-to-all answer also covered the second and third.
        std::size_t questions;
    };
    // In the first case a.txt is answered with replace and asks for a body (1), b.txt is left (0),
    // and merge for c.txt also leaves the copy in place (0), giving {1, 0, 0}. All three are still
    // checked out. In the cancel case the second question ends the run, so even the file already
    // answered is not sent. A preset outside the known answers ends as a cancel without asking.
    const std::vector<Case> cases{
        {"replace, leave, merge", Answer::ask, {kYes, kNo, kMerge}, 0, {1, 0, 0}, 3},
        {"replace for all", Answer::ask, {kYesAll}, 0, {1, 1, 1}, 1},
        {"leave for all", Answer::ask, {kNoAll}, 0, {0, 0, 0}, 1},
        {"preset replace", Answer::yes, {}, 0, {1, 1, 1}, 0},
        {"preset merge leaves the copy", Answer::merge, {}, 0, {0, 0, 0}, 0},
        {"cancel after a leave", Answer::ask, {kNo, kCancel}, kStatusCanceledByUser, {}, 2},
        {"an unknown preset", static_cast<Answer>(9), {}, kStatusCanceledByUser, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request layer and engine for each case: an apply-to-all answer, a cache record or
        // a logged call from the case before would change the counts checked here.
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        requests.calls.clear();
        std::vector<std::string> servers;
        std::vector<std::string> locals;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            servers.push_back(std::string("$/P/") + name);
            // Files written here are writable and have no record in the new engine's cache, and
            // their text differs from the server's. That combination is what raises the question.
            locals.push_back(Local(name, "changed here"));
            ServerFile(servers.back(), "server");
        }
        AnswerInfoAndStatus(fresh);
        std::vector<CCheckOutFileItem> sent;
        fresh.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
            sent = items;
            for (CCheckOutFileItem& item : items) {
                item.status = 0;
            }
            return kStatusSuccess;
        };
        // The engine takes its answers from this list in order. The check after the run that the
        // list is empty proves that each scripted answer was really asked for.
        run.answers.assign(c.answers.begin(), c.answers.end());
        COperationResultItemArray out;
        std::string text;
        const int status = KeepIn(run.CheckOut(CheckOut(servers, locals, "", c.preset)), text, out);
        EXPECT_EQ(status, c.status) << text;
        EXPECT_EQ(run.Questions().size(), c.questions);
        EXPECT_TRUE(run.answers.empty());
        // Stays empty when no check-out request went out, because sent is filled by the handler
        // alone. An empty expected list therefore means that nothing was sent, not that no body
        // was asked for.
        std::vector<int> bodies;
        for (const CCheckOutFileItem& item : sent) {
            bodies.push_back(item.getLocalCopy);
        }
        EXPECT_EQ(bodies, c.bodies);
        if (c.status == kStatusCanceledByUser) {
            EXPECT_EQ(text, "Canceled");
            // Nothing was checked out, and no result says otherwise.
            for (const COperationResultItem& record : out) {
                // This includes the file answered before the cancel. In the case with a leave and
                // then a cancel, a.txt had its answer, but its record must not read as checked
                // out.
                EXPECT_EQ(record.status, kStatusCanceledByUser);
            }
            // The questions come after the information request and before request 72, so a cancel
            // at any of them leaves the server as it was.
            EXPECT_EQ(fresh.calls.back(), "67 n=3");
            EXPECT_EQ(run.Lines().back(), "0 Checking out files ...: Canceled");
        }
    }
}

// The user already has the files checked out, but to another project. Yes sends the file again, no
// leaves it out, and cancel drops the whole run including files already accepted: {kYes, kCancel}
// sends 0 files while {kYes, kNo} sends 1. No for all also sends nothing, yet it counts as a
// completed run with status 0.
TEST_F(PluginChangeTest, CheckOutAnotherLocationQuestion) {
    for (const auto& [answers, status, sentCount] :
         std::vector<std::tuple<std::vector<CPromptReply>, int, std::size_t>>{
             {{kYes, kNo}, 0, 1},
             {{kYesAll}, 0, 2},
             {{kNoAll}, 0, 0},
             {{kYes, kCancel}, kStatusCanceledByUser, 0},
         }) {
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        fresh.filesStatus = [](CServerFileStatusArray& items) {
            for (CServerFileStatus& item : items) {
                item.exists = true;
                // Both fields are needed for this question: checked out by the user, and to a
                // project other than $/P. In the first test checkedOutByMe comes without a
                // project, and the file is reported as already checked out with no question.
                item.checkedOutByMe = true;
                item.checkOutProject = "$/Other";
            }
            return kStatusSuccess;
        };
        // Starts at 0 and is set only by the handler, so it stays 0 when the request is never
        // sent.
        std::size_t sent = 0;
        fresh.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
            sent = items.size();
            return kStatusSuccess;
        };
        run.answers.assign(answers.begin(), answers.end());
        COperationResultItemArray out;
        std::string text;
        EXPECT_EQ(
            KeepIn(run.CheckOut(CCheckOutOptions{.serverPaths = {"$/P/a.txt", "$/P/b.txt"},
                                                 .localPaths = {folder / "a.txt", folder / "b.txt"},
                                                 .getLocalCopy = false,
                                                 .endOfLine = EndOfLine::mac}),
                   text, out),
            status);
        EXPECT_EQ(sent, sentCount);
        ASSERT_FALSE(run.ContinueKinds().empty());
        // The front end is told which operation asks. The check-in test expects
        // ContinueQuestion::checkIn for its similar question, so the two must not be mixed up.
        EXPECT_EQ(run.ContinueKinds().back(), ContinueQuestion::checkOut);
        ASSERT_FALSE(run.Questions().empty());
        EXPECT_EQ(run.Questions()[0],
                  "You already have file $/P/a.txt checked out to another location, continue?");
    }
}

// Covers the split of a large request. The 1234 files need three batches, two full ones of 500 and
// a rest of 234.
TEST_F(PluginChangeTest, CheckOutOfManyFilesGoesInBatchesOverItsProgressRange) {
    ManyExistingFiles(1234);
    std::vector<std::string> batches;
    requests.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
        // The range is read inside the handler, while the batch is out, because the engine moves
        // it on for the next one. The first path of each batch shows that files are sent in list
        // order, without gaps or repeats.
        batches.push_back(
            std::to_string(items.size()) + " " + std::to_string(engine.GetSubRangeLow()) + "-" +
            std::to_string(engine.GetSubRangeHigh()) + " " + items.front().serverPath);
        for (CCheckOutFileItem& item : items) {
            item.status = 0;
            item.number2 = 3;
        }
        return kStatusSuccess;
    };
    ASSERT_EQ(Keep(engine.CheckOut(CCheckOutOptions{.serverPaths = manyServers,
                                                    .localPaths = manyLocals,
                                                    .comment = "",
                                                    .getLocalCopy = false,
                                                    .writableFile = Answer::ask,
                                                    .endOfLine = EndOfLine::mac,
                                                    .fileTime = FileTimeMode::current})),
              0);
    // The limits fit 20 + 65 * done / 1234 with the fraction dropped. After 500 files that is 20 +
    // 26 = 46, after 1000 it is 20 + 52 = 72, and after all 1234 it is 85. Each batch starts where
    // the one before ended, so the progress never runs backwards.
    EXPECT_EQ(batches, (std::vector<std::string>{"500 20-46 $/P/f0", "500 46-72 $/P/f500",
                                                 "234 72-85 $/P/f1000"}));
    EXPECT_EQ(results.size(), 1234u);
    // f1233 is the last file of the last, shorter batch; its cache record shows that the replies
    // of that batch were used too.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/P/f1233").iconCode, 3);
    EXPECT_EQ(engine.Percents().back(), 100);
}

// A batch that fails leaves the batches before it recorded (they are checked out on the
// server) and every later file carrying the failure; a refused file is reported alone.
TEST_F(PluginChangeTest, CheckOutBatchFailureAndARefusedFile) {
    // 1001 files make batches of 500, 500 and 1. The second one fails, so the single file of the
    // third is never sent and still has to carry the failure.
    ManyExistingFiles(1001);
    int batch = 0;
    requests.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
        // Returning before the loop leaves the items of this batch without an answer, as a lost
        // connection would.
        if (++batch == 2) {
            return kStatusSocketClosed;
        }
        for (CCheckOutFileItem& item : items) {
            // f7 lies in the first batch, which succeeds as a request. Its refusal must neither
            // stop the batch nor become the status of the run.
            item.status = item.serverPath == "$/P/f7" ? 1 : 0;
            item.message = item.status == 0 ? "Completed" : "Checked out by bob";
            item.number2 = 3;
        }
        return kStatusSuccess;
    };
    EXPECT_EQ(Keep(engine.CheckOut(CCheckOutOptions{.serverPaths = manyServers,
                                                    .localPaths = manyLocals,
                                                    .comment = "",
                                                    .getLocalCopy = false,
                                                    .writableFile = Answer::ask,
                                                    .endOfLine = EndOfLine::mac,
                                                    .fileTime = FileTimeMode::current})),
              kStatusSocketClosed);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_EQ(results[7].status, 1);
    EXPECT_EQ(results[7].message, "Checked out by bob");
    // Index 500 is the first file of the failed batch, and index 1000 is the only file of the
    // batch that was not sent. Both carry the status of the failed request.
    EXPECT_EQ(results[500].status, kStatusSocketClosed);
    EXPECT_EQ(results[1000].status, kStatusSocketClosed);
    // The cache follows the server file by file: f499 was checked out before the failure and is
    // recorded, while the refused f7 and the failed f500 leave no record.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/P/f499").iconCode, 3);
    EXPECT_EQ(engine.GetProjectTreeCache().HasItemByPath("$/P/f7"), 0);
    EXPECT_EQ(engine.GetProjectTreeCache().HasItemByPath("$/P/f500"), 0);
}

// The server answers with success and the user cancels during the same request. The cancel decides
// the status of the run, so a caller cannot take it for a complete one.
TEST_F(PluginChangeTest, ACancelDuringTheCheckOutRequestIsNeverSuccess) {
    requests.filesStatus = [](CServerFileStatusArray& items) {
        items[0].exists = true;
        return kStatusSuccess;
    };
    requests.checkOut = [](std::vector<CCheckOutFileItem>& items) {
        items[0].status = 0;
        return kStatusSuccess;
    };
    // Names the request code at which the cancel comes, here the check-out itself. The handler
    // above still runs and answers.
    requests.cancelOn = "72";
    EXPECT_EQ(Keep(engine.CheckOut(CCheckOutOptions{.serverPaths = {"$/P/a"},
                                                    .localPaths = {folder / "a"},
                                                    .comment = "",
                                                    .getLocalCopy = false,
                                                    .writableFile = Answer::ask,
                                                    .endOfLine = EndOfLine::mac,
                                                    .fileTime = FileTimeMode::current})),
              kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
}

// ---- Undo check out ----------------------------------------------------------------------

// What becomes of the local copy, by the mode and the copy's state.
TEST_F(PluginChangeTest, UndoLocalCopyByModeAndState) {
    // One file for each case. The mode says what should happen to the local copy, and the answers
    // are used only if that copy differs from the server version.
    struct Case {
        UndoLocalCopy mode;
        const char* local;  // nullptr: no local copy
        std::vector<CPromptReply> answers;
        // Whether a get request was sent. An equal copy in replace mode needs none, as it already
        // holds the server's content.
        bool fetched;
        bool exists;  // afterwards
    };
    // The text "server" matches the digest in the reply and "edited" does not. Only an edited copy
    // in replace or remove mode raises a question, since only there would work be lost; leave mode
    // keeps the copy and asks nothing.
    const std::vector<Case> cases{
        {UndoLocalCopy::replace, nullptr, {}, true, true},
        {UndoLocalCopy::replace, "server", {}, false, true},
        {UndoLocalCopy::replace, "edited", {kYes}, true, true},
        {UndoLocalCopy::replace, "edited", {kNo}, false, true},
        {UndoLocalCopy::remove, nullptr, {}, false, false},
        {UndoLocalCopy::remove, "server", {}, false, false},
        {UndoLocalCopy::remove, "edited", {kYes}, false, false},
        {UndoLocalCopy::remove, "edited", {kNo}, false, true},
        {UndoLocalCopy::leave, "edited", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + (c.local ? c.local : "none"));
        // A new folder for each case, since the cases with no local copy would otherwise find the
        // file of an earlier one.
        TempDir work;
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        const std::string local = work / "a.txt";
        if (c.local != nullptr) {
            work.WriteFile("a.txt", c.local);
        }
        fresh.filesInfo = [](CServerFileInfoArray& items, bool extended) {
            // Undo asks for the extended information, which the log shows as request 100;
            // check-out and check-in use the short form, logged as 67.
            EXPECT_TRUE(extended);
            items[0].version = 4;
            items[0].checkedOutByUser = true;
            // The same project as the file's own, so the question about a check-out elsewhere does
            // not come up and the answers all go to the changed-file question.
            items[0].checkOutProjects = "$/P";
            items[0].digest = Md5Of("server");
            return kStatusSuccess;
        };
        std::vector<CUndoCheckOutItem> undone;
        fresh.undo = [&](std::vector<CUndoCheckOutItem>& items) {
            // The copy is still there while the server is asked.
            EXPECT_EQ(fs::exists(local), c.local != nullptr);
            // For an undo the server's verdict on a file is in number2, with 0 for success, and
            // its text in text2. A nonzero number2 becomes the status of the file's record.
            items[0].number2 = 0;
            items[0].text2 = "Completed";
            undone = items;
            return kStatusSuccess;
        };
        bool fetched = false;
        fresh.get = [&](CGetFileItemArray& items) {
            fetched = true;
            // The version fetched is the one from the information reply, so the copy on disk
            // matches the digest it was compared with.
            EXPECT_EQ(items[0].version, 4);
            // The handler plays the server's part and writes the body. The engine then has to set
            // the file read-only, as checked further down.
            WriteFileAt(items[0].localPath, "server");
            return kStatusSuccess;
        };
        run.answers.assign(c.answers.begin(), c.answers.end());
        COperationResultItemArray out;
        std::string text;
        EXPECT_EQ(KeepIn(run.UndoCheckOut(CUndoCheckOutOptions{.serverPaths = {"$/P/a.txt"},
                                                               .localPaths = {local},
                                                               .localCopy = c.mode,
                                                               .changedFile = Answer::ask,
                                                               .makeReadOnly = true,
                                                               .endOfLine = EndOfLine::mac,
                                                               .fileTime = FileTimeMode::current}),
                         text, out),
                  0)
            << text;
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(fs::exists(local), c.exists);
        // No to the changed-file question does more than keep the copy: the file is left out of
        // the undo request and stays checked out on the server. The handler then never runs and
        // undone stays empty.
        const bool skipped = !c.answers.empty() && c.answers[0].choice == Answer::no;
        EXPECT_EQ(undone.size(), skipped ? 0u : 1u);
        if (c.fetched) {
            EXPECT_EQ(ReadFile(local), "server");
            EXPECT_FALSE(IsWritable(local));
        }
    }
}

// Two files and three kinds of question: changed copy, checked out by others, and checked out
// elsewhere. It pins down that a cancel does not mean the same at each of them.
TEST_F(PluginChangeTest, UndoQuestionsAndCancel) {
    struct Case {
        const char* name;
        std::string projects;
        bool mine;
        std::vector<CPromptReply> answers;
        int status;
        // Number of files that reached the undo request; 0 also when no request was sent.
        std::size_t undone;
    };
    // Two files with changed local copies, replace mode.
    const std::vector<Case> cases{
        {"changed: yes for all", "$/P", true, {kYesAll}, 0, 2},
        {"changed: no, yes", "$/P", true, {kNo, kYes}, 0, 1},
        {"changed: yes, cancel", "$/P", true, {kYes, kCancel}, kStatusCanceledByUser, 0},
        {"by others: yes for all, then changed for all", "$/P", false, {kYesAll, kYesAll}, 0, 2},
        // Cancel at a file checked out by others or elsewhere ends the examination and undoes
        // what was accepted before it: here nothing, and the run still completes.
        {"by others: cancel", "$/P", false, {kCancel}, 0, 0},
        {"elsewhere: no for all", "$/Q", true, {kNoAll}, 0, 0},
        {"elsewhere: cancel", "$/Q", true, {kCancel}, 0, 0},
        {"nobody has it", "", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        fresh.filesInfo = [&](CServerFileInfoArray& items, bool) {
            for (CServerFileInfo& item : items) {
                item.version = 2;
                // The two values choose the question. Not the user's with $/P set means checked
                // out by others, the user's with $/Q means elsewhere, and no project with no user
                // means that nobody has the file.
                item.checkedOutByUser = c.mine;
                item.checkOutProjects = c.projects;
                item.digest = Md5Of("server");
            }
            return kStatusSuccess;
        };
        std::size_t undone = 0;
        fresh.undo = [&](std::vector<CUndoCheckOutItem>& items) {
            undone = items.size();
            for (CUndoCheckOutItem& item : items) {
                item.number2 = 0;
            }
            return kStatusSuccess;
        };
        // Replace mode fetches the accepted files, so the request needs a success reply. Nothing
        // is written here because this test does not look at fetched content.
        fresh.get = [](CGetFileItemArray&) { return kStatusSuccess; };
        run.answers.assign(c.answers.begin(), c.answers.end());
        COperationResultItemArray out;
        std::string text;
        const std::vector<std::string> locals{work.WriteFile("a", "edited"),
                                              work.WriteFile("b", "edited")};
        EXPECT_EQ(KeepIn(run.UndoCheckOut(CUndoCheckOutOptions{.serverPaths = {"$/P/a", "$/P/b"},
                                                               .localPaths = locals,
                                                               .localCopy = UndoLocalCopy::replace,
                                                               .changedFile = Answer::ask,
                                                               .makeReadOnly = true,
                                                               .endOfLine = EndOfLine::mac,
                                                               .fileTime = FileTimeMode::current}),
                         text, out),
                  c.status);
        EXPECT_EQ(undone, c.undone);
        EXPECT_TRUE(run.answers.empty());
        if (c.projects.empty()) {
            // Not checked out by anybody: nothing to undo, and nothing failed.
            EXPECT_EQ(out[0].status, kStatusSuccess);
            EXPECT_EQ(out[0].message, "Completed");
        }
        if (c.status == kStatusCanceledByUser) {
            EXPECT_EQ(text, "Canceled");
            // The information request is the only one logged, so the yes given for the first file
            // had no effect on the server, and its edited copy is unchanged.
            EXPECT_EQ(fresh.calls, std::vector<std::string>{"100 n=2"});
            EXPECT_EQ(ReadFile(locals[0]), "edited");
        }
    }
}

// Remove mode with copies equal to the server version, so no question comes between. The server
// refuses a and releases b, and only b may lose its file; deleting the copy of a would take the
// working file from someone who still has it checked out.
TEST_F(PluginChangeTest, UndoRefusedFileKeepsItsLocalCopy) {
    const std::string a = Local("a", "server");
    const std::string b = Local("b", "server");
    requests.filesInfo = [](CServerFileInfoArray& items, bool) {
        for (CServerFileInfo& item : items) {
            item.checkedOutByUser = true;
            item.digest = Md5Of("server");
            item.version = 1;
        }
        return kStatusSuccess;
    };
    requests.undo = [](std::vector<CUndoCheckOutItem>& items) {
        // The two items are answered in request order. The first becomes a record with status 1
        // and the text "Refused", while the run itself still ends with 0.
        items[0].number2 = 1;
        items[0].text2 = "Refused";
        items[1].number2 = 0;
        return kStatusSuccess;
    };
    EXPECT_EQ(Keep(engine.UndoCheckOut(CUndoCheckOutOptions{.serverPaths = {"$/P/a", "$/P/b"},
                                                            .localPaths = {a, b},
                                                            .localCopy = UndoLocalCopy::remove,
                                                            .changedFile = Answer::ask,
                                                            .makeReadOnly = true,
                                                            .endOfLine = EndOfLine::mac,
                                                            .fileTime = FileTimeMode::current})),
              0);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(results[0].status, 1);
    EXPECT_EQ(results[0].message, "Refused");
    EXPECT_EQ(results[1].status, 0);
}

// ---- Check in ----------------------------------------------------------------------------

TEST_F(PluginChangeTest, CheckInUnchangedFileQuestion) {
    // Two files whose content equals the server version. The preset or the answers say whether
    // such files are checked in anyway, and keep says whether they stay checked out; calls is the
    // exact request log expected.
    struct Case {
        const char* name;
        bool keep;
        Answer preset;
        std::vector<CPromptReply> answers;
        int status;
        std::vector<std::string> calls;
    };
    // Yes sends both files with request 80. No turns the check-in into an undo, request 43, unless
    // the files are to stay checked out, in which case nothing is left to do and no request
    // follows the first two. A cancel at the second file also drops the first, although that one
    // had been accepted.
    const std::vector<Case> cases{
        {"check in anyway, for all",
         false,
         Answer::ask,
         {kYesAll},
         0,
         {"67 n=2", "68 n=2", "80 n=2"}},
        {"undo both", false, Answer::no, {}, 0, {"67 n=2", "68 n=2", "43 n=2"}},
        {"keep both checked out", true, Answer::no, {}, 0, {"67 n=2", "68 n=2"}},
        {"yes, then cancel",
         false,
         Answer::ask,
         {kYes, kCancel},
         kStatusCanceledByUser,
         {"67 n=2", "68 n=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        const std::vector<std::string> locals{work.WriteFile("a", "same"),
                                              work.WriteFile("b", "same")};
        ServerFile("$/P/a", "same");
        ServerFile("$/P/b", "same");
        // Without this the check-in would refuse both files as not checked out by the user and the
        // question would never be reached.
        checkedOutByMe = true;
        AnswerInfoAndStatus(fresh);
        std::vector<CCheckInFileItem> sent;
        fresh.checkIn = [&](std::vector<CCheckInFileItem>& items, bool) {
            // Taken before the handler writes the new version into the items, so sent shows the
            // request as the engine built it.
            sent = items;
            for (CCheckInFileItem& item : items) {
                item.number1 = 4;
            }
            return kStatusSuccess;
        };
        fresh.undo = [&](std::vector<CUndoCheckOutItem>& items) {
            // Local copies are removed only after the server released the files.
            EXPECT_TRUE(fs::exists(locals[0]));
            for (CUndoCheckOutItem& item : items) {
                item.number2 = 0;
            }
            return kStatusSuccess;
        };
        run.answers.assign(c.answers.begin(), c.answers.end());
        COperationResultItemArray out;
        std::string text;
        EXPECT_EQ(KeepIn(run.CheckIn(CCheckInOptions{.serverPaths = {"$/P/a", "$/P/b"},
                                                     .localPaths = locals,
                                                     .comment = "",
                                                     .keepCheckedOut = c.keep,
                                                     .unchangedFile = c.preset,
                                                     .makeReadOnly = true,
                                                     .removeLocalCopy = true,
                                                     .endOfLine = EndOfLine::mac,
                                                     .fileTime = FileTimeMode::current,
                                                     .mergeTool = "",
                                                     .mergeToolArguments = ""}),
                         text, out),
                  c.status)
            << text;
        EXPECT_EQ(fresh.calls, c.calls);
        for (const CCheckInFileItem& item : sent) {
            // The content is already on the server, so the request tells it that no body comes.
            // The loop has items only in the case that checks in anyway; in the others sent is
            // empty.
            EXPECT_EQ(item.noBody, 1);
        }
        if (c.status == kStatusCanceledByUser) {
            EXPECT_EQ(out[0].status, kStatusCanceledByUser);
            EXPECT_EQ(out[1].status, kStatusCanceledByUser);
        }
        // With remove-local-copy, a file checked in or undone loses its copy; one kept
        // checked out, or a cancelled run, leaves it.
        const bool removed = c.status == 0 && !c.keep;
        EXPECT_EQ(fs::exists(locals[0]), !removed);
        if (c.keep) {
            // makeReadOnly is set in these runs too, but a file kept checked out has to remain
            // editable, so keeping it takes precedence.
            EXPECT_TRUE(IsWritable(locals[0]));
        }
    }
}

// First a file the user does not have checked out and one with no local file, then a file checked
// out to another project. In none of these may a check-in request go out.
TEST_F(PluginChangeTest, CheckInRefusesFilesNotCheckedOutAndAsksAboutOtherProjects) {
    const std::string a = Local("a", "edited");
    ServerFile("$/P/a", "server");
    AnswerInfoAndStatus();
    EXPECT_EQ(Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/P/a", "$/P/none"},
                                                  .localPaths = {a, folder / "none"},
                                                  .comment = "",
                                                  .keepCheckedOut = false,
                                                  .unchangedFile = Answer::ask,
                                                  .makeReadOnly = true,
                                                  .removeLocalCopy = false,
                                                  .endOfLine = EndOfLine::mac,
                                                  .fileTime = FileTimeMode::current,
                                                  .mergeTool = "",
                                                  .mergeToolArguments = ""})),
              0);
    // The status reply decides this, not the information reply, which says checkedOutByUser for
    // any file in the table.
    EXPECT_EQ(results[0].status, kStatusNotCheckedOutByUser);
    EXPECT_EQ(results[0].message, "$/P/a has not been checked out by you");
    EXPECT_EQ(results[1].status, kStatusLocalFileMissing);
    // Both requests carry one file although two were given. The missing local file is found first
    // and dropped before the server is asked anything.
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"67 n=1", "68 n=1"}));

    // The handlers installed at the start read these members at each request, so they need not be
    // installed again.
    checkedOutByMe = true;
    otherProject = "$/Q";
    engine.answers = {kCancel};
    // The log and the records of the first run are cleared so that the checks below describe the
    // second run alone.
    requests.calls.clear();
    results.clear();
    EXPECT_EQ(Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/P/a"},
                                                  .localPaths = {a},
                                                  .comment = "",
                                                  .keepCheckedOut = false,
                                                  .unchangedFile = Answer::ask,
                                                  .makeReadOnly = true,
                                                  .removeLocalCopy = false,
                                                  .endOfLine = EndOfLine::mac,
                                                  .fileTime = FileTimeMode::current,
                                                  .mergeTool = "",
                                                  .mergeToolArguments = ""})),
              kStatusCanceledByUser);
    EXPECT_EQ(engine.Questions().back(),
              "File a is checked out to project $/Q, and you are in $/P, continue?");
    ASSERT_FALSE(engine.ContinueKinds().empty());
    EXPECT_EQ(engine.ContinueKinds().back(), ContinueQuestion::checkIn);
    // The question follows from the status reply, so both lookups are logged; the cancel then
    // stops the run before the check-in request.
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"67 n=1", "68 n=1"}));
}

// The server version moved on since the check-out: both versions are fetched, the merge
// tool runs, and only a result it wrote is sent.
TEST_F(PluginChangeTest, CheckInMergesFirstAndSendsOnlyAWrittenResult) {
    TempDir tools;
    // The fourth argument is the result file, which follows from the order of the placeholders in
    // mergeToolArguments below. Changing that order means changing the scripts too.
    const std::string good =
        tools.WriteFile("good.sh", "#!/bin/sh\nprintf 'merged' > \"$4\"\nexit 0\n");
    // This tool writes a result and then exits with 1. The exit code has to win: the text it left
    // must not be sent or copied over the working file.
    const std::string failing =
        tools.WriteFile("fail.sh", "#!/bin/sh\nprintf 'x' > \"$4\"\nexit 1\n");
    // This tool claims success but writes no result. The exit code alone is therefore not enough,
    // and the engine also has to find the file.
    const std::string silent = tools.WriteFile("silent.sh", "#!/bin/sh\nexit 0\n");
    for (const std::string& tool : {good, failing, silent}) {
        // The scripts are started as programs, which needs the execute permission for the owner.
        fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    }
    TempDir temp;
    struct Case {
        std::string tool;
        int fileStatus;
        const char* content;  // of the working file afterwards
    };
    for (const Case& c : std::vector<Case>{{good, 0, "merged"},
                                           {failing, kStatusMergeFailed, "mine"},
                                           {silent, kStatusLocalFileMissing, "mine"}}) {
        SCOPED_TRACE(c.tool);
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        // The fetched versions go to this folder. It is separate from the working folder, so they
        // cannot collide with the user's files.
        run.SetTempFolder(temp.Path());
        run.UseRequestLayer(&fresh);
        const std::string local = Local("a", "mine");
        // Version 5 against a checked-out version of 3 is what makes a merge necessary. Local puts
        // back "mine" in each case, since the good tool replaces it with "merged".
        ServerFile("$/P/a", "theirs", 5);
        checkedOutByMe = true;
        checkedOutVersion = 3;
        AnswerInfoAndStatus(fresh);
        std::vector<std::string> copies;
        fresh.get = [&](CGetFileItemArray& items) {
            EXPECT_EQ(items.size(), 2u);
            // The current server version comes first and the version the user started from second,
            // both in a single request. The handler relies on this order only for the checks.
            EXPECT_EQ(items[0].version, 5);
            EXPECT_EQ(items[1].version, 3);
            for (CGetFileItem& item : items) {
                // The paths are kept because the engine chooses the names; they are needed after
                // the run to see whether the copies are gone.
                copies.push_back(item.localPath);
                WriteFileAt(item.localPath, "v" + std::to_string(item.version));
            }
            return kStatusSuccess;
        };
        std::vector<std::string> sent;
        fresh.checkIn = [&](std::vector<CCheckInFileItem>& items, bool) {
            for (CCheckInFileItem& item : items) {
                // The content is read while the request is out, so it is what the server would
                // receive at that moment and not what the file holds later.
                sent.push_back(ReadFile(item.localPath));
            }
            return kStatusSuccess;
        };
        COperationResultItemArray out;
        std::string text;
        // The run returns 0 for each tool. A merge that fails is a failure of that file only, and
        // its status is in the file's record.
        EXPECT_EQ(KeepIn(run.CheckIn(CCheckInOptions{
                             .serverPaths = {"$/P/a"},
                             .localPaths = {local},
                             .comment = "",
                             .keepCheckedOut = false,
                             .unchangedFile = Answer::ask,
                             .makeReadOnly = false,
                             .removeLocalCopy = false,
                             .endOfLine = EndOfLine::mac,
                             .fileTime = FileTimeMode::current,
                             .mergeTool = c.tool,
                             .mergeToolArguments =
                                 "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"}),
                         text, out),
                  0)
            << text;
        EXPECT_EQ(out[0].status, c.fileStatus) << out[0].message;
        // After a failed or silent tool the working file still holds the user's own text. Only a
        // result that was written by a successful tool may replace it.
        EXPECT_EQ(ReadFile(local), c.content);
        EXPECT_EQ(sent, c.fileStatus == 0 ? std::vector<std::string>{"merged"}
                                          : std::vector<std::string>{});
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_NE(copies[0].find("CheckinMergeFile1"), std::string::npos);
        for (const std::string& copy : copies) {
            // The fetched copies are removed after a failed merge as well as after a good one, so
            // runs do not pile up files in the temporary folder.
            EXPECT_FALSE(fs::exists(copy)) << copy;
        }
    }
}

// Two changed files, one accepted and one refused, then a request that fails outright. A local
// copy may go only when the server has confirmed that very file, because it may hold the only
// edited version.
TEST_F(PluginChangeTest, CheckInRemovesALocalCopyOnlyAfterTheServerConfirmed) {
    const std::string a = Local("a", "edited a");
    const std::string b = Local("b", "edited b");
    ServerFile("$/P/a", "old");
    ServerFile("$/P/b", "old");
    checkedOutByMe = true;
    AnswerInfoAndStatus();
    requests.checkIn = [&](std::vector<CCheckInFileItem>& items, bool) {
        // Checked inside the handler: while the server has not answered, neither copy may have
        // been removed.
        EXPECT_TRUE(fs::exists(a) && fs::exists(b));
        items[0].status = 0;
        // The new server version. The cache check below finds it as remoteVersion of $/P/a.
        items[0].number1 = 4;
        items[1].status = 1;
        items[1].message = "Refused";
        return kStatusSuccess;
    };
    EXPECT_EQ(Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/P/a", "$/P/b"},
                                                  .localPaths = {a, b},
                                                  .comment = "c",
                                                  .keepCheckedOut = false,
                                                  .unchangedFile = Answer::ask,
                                                  .makeReadOnly = true,
                                                  .removeLocalCopy = true,
                                                  .endOfLine = EndOfLine::mac,
                                                  .fileTime = FileTimeMode::current,
                                                  .mergeTool = "",
                                                  .mergeToolArguments = ""})),
              0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ReadFile(b), "edited b");
    EXPECT_EQ(results[1].message, "Refused");
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/P/a").remoteVersion, 4);

    // A failed request: nothing counts as checked in and no copy goes.
    const std::string c = Local("c", "edited c");
    ServerFile("$/P/c", "old");
    // Fails as a whole and leaves the items untouched, so the engine cannot take their default
    // status for a confirmation.
    requests.checkIn = [](std::vector<CCheckInFileItem>&, bool) { return kStatusSocketClosed; };
    results.clear();
    EXPECT_EQ(Keep(engine.CheckIn(CCheckInOptions{.serverPaths = {"$/P/c"},
                                                  .localPaths = {c},
                                                  .comment = "",
                                                  .keepCheckedOut = false,
                                                  .unchangedFile = Answer::ask,
                                                  .makeReadOnly = true,
                                                  .removeLocalCopy = true,
                                                  .endOfLine = EndOfLine::mac,
                                                  .fileTime = FileTimeMode::current,
                                                  .mergeTool = "",
                                                  .mergeToolArguments = ""})),
              kStatusSocketClosed);
    EXPECT_TRUE(fs::exists(c));
    EXPECT_EQ(results[0].status, kStatusSocketClosed);
}

// ---- Add ---------------------------------------------------------------------------------

TEST_F(PluginChangeTest, AddDeletedCopyQuestion) {
    // Both files have a deleted copy of the same name on the server. It is either recovered or
    // purged, and the expected calls show which way the run took.
    struct Case {
        const char* name;
        Answer preset;
        std::vector<CPromptReply> answers;
        int status;
        std::vector<std::string> calls;
    };
    // Recovering sends 7 and then 67 for the versions, with no add, since the file is back on the
    // server. Purging sends 32 and then 40 to add the new file. The questions for both files are
    // settled before either way begins, so a cancel at the second leaves only the name check, 66,
    // in the log and nothing purged.
    const std::vector<Case> cases{
        {"recover, recover", Answer::ask, {kYes, kYes}, 0, {"66 n=2", "7 n=2", "67 n=2"}},
        {"recover for all", Answer::ask, {kYesAll}, 0, {"66 n=2", "7 n=2", "67 n=2"}},
        {"purge for all", Answer::ask, {kNoAll}, 0, {"66 n=2", "32 n=2", "40 n=2"}},
        {"preset purge", Answer::no, {}, 0, {"66 n=2", "32 n=2", "40 n=2"}},
        {"purge, cancel", Answer::ask, {kNo, kCancel}, kStatusCanceledByUser, {"66 n=2"}},
        {"preset cancel", Answer::cancel, {}, kStatusCanceledByUser, {"66 n=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        fresh.exists = [](CItemExistsEntryArray& items) {
            for (CItemExistsEntry& item : items) {
                item.exists = true;
                // The two flags together mean a deleted copy. With exists alone the name counts as
                // taken and the file is refused without a question.
                item.deletedCopy = true;
            }
            return kStatusSuccess;
        };
        fresh.purge = [](CItemResultArray& items) {
            for (CItemResult& item : items) {
                item.status = 0;
            }
            return kStatusSuccess;
        };
        // The items keep their default fields, and the run takes both files as recovered: request
        // 67 still goes out for two.
        fresh.recover = [](CRecoverItemArray&) { return kStatusSuccess; };
        fresh.filesInfo = [](CServerFileInfoArray& items, bool) {
            for (CServerFileInfo& item : items) {
                item.version = 6;
            }
            return kStatusSuccess;
        };
        fresh.add = [](std::vector<CAddFileItem>& items) {
            for (CAddFileItem& item : items) {
                item.status = 0;
            }
            return kStatusSuccess;
        };
        run.answers.assign(c.answers.begin(), c.answers.end());
        COperationResultItemArray out;
        std::string text;
        const std::string local = Local("x", "x");
        EXPECT_EQ(KeepIn(run.AddFiles(
                             {.localPaths = {local, Local("y", "y")},
                              .serverPaths = {"$/P/x", "$/P/y"},
                              .fileTypes = {AddedFileType::autoDetect, AddedFileType::autoDetect},
                              .endOfLine = EndOfLine::mac,
                              .deletedCopy = c.preset}),
                         text, out),
                  c.status);
        EXPECT_EQ(fresh.calls, c.calls);
        EXPECT_TRUE(run.answers.empty());
        // The status test has to come first. Cancelled cases log a single call, so reading the
        // second entry would run past the end of the list.
        if (c.status == 0 && c.calls[1] == "7 n=2") {
            // A recovered file's record takes the server's version; its local file stays.
            EXPECT_EQ(run.GetProjectTreeCache().GetItemByPath("$/P/x").remoteVersion, 6);
            EXPECT_TRUE(IsWritable(local));
        }
        if (c.status != 0) {
            EXPECT_EQ(text, "Canceled");
        }
    }
}

// Seven files, each ending differently: three fail on the local path, two on the name check, one
// at the add itself, and one is added. No refusal stops the files after it.
TEST_F(PluginChangeTest, AddChecksEachFileAndReportsEachRefusal) {
    fs::create_directory(folder / "dir");
    // Pads the path to exactly 259 characters. With a folder path of 20 characters that is 20 + 1
    // + 238. The folder path has to be no longer than 258, because the subtraction is unsigned and
    // would wrap.
    const std::string longPath = folder.Path() + "/" + std::string(258 - folder.Path().size(), 'n');
    // 260 characters, the shortest path that is refused for its length here. The path of 259
    // passes that check and is then reported as missing, as no such file was made; the two
    // together fix the limit.
    const std::string tooLong = longPath + "x";
    ASSERT_EQ(longPath.size(), 259u);
    requests.exists = [](CItemExistsEntryArray& items) {
        for (CItemExistsEntry& item : items) {
            item.exists = item.path == "$/P/taken";
            item.typeExcluded = item.path == "$/P/x.obj";
        }
        return kStatusSuccess;
    };
    requests.add = [](std::vector<CAddFileItem>& items) {
        for (CAddFileItem& item : items) {
            item.status = item.serverPath == "$/P/refused" ? 1 : 0;
            item.message = item.status ? "Refused" : "Completed";
        }
        return kStatusSuccess;
    };
    const std::vector<std::string> locals{tooLong,
                                          longPath,
                                          folder / "dir",
                                          Local("taken", "t"),
                                          Local("x.obj", "o"),
                                          Local("refused", "r"),
                                          Local("ok", "k")};
    const std::vector<std::string> servers{"$/P/long",  "$/P/259",     "$/P/dir", "$/P/taken",
                                           "$/P/x.obj", "$/P/refused", "$/P/ok"};
    // The vector of seven file types matches the length of the path lists, one entry for each
    // file.
    EXPECT_EQ(Keep(engine.AddFiles({.localPaths = locals,
                                    .serverPaths = servers,
                                    .fileTypes = std::vector<AddedFileType>(7),
                                    .makeReadOnly = true,
                                    .endOfLine = EndOfLine::mac,
                                    .deletedCopy = Answer::ask})),
              0);
    std::vector<int> statuses;
    for (const COperationResultItem& record : results) {
        statuses.push_back(record.status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{kStatusLocalPathTooLong, kStatusLocalFileMissing,
                                          kStatusFolderInTheWay, kStatusNameTaken,
                                          kStatusFileTypeExcluded, 1, 0}));
    // The name check carries the four files that passed the local checks. The taken name and the
    // excluded type are dropped from its reply, so the add carries two.
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"66 n=4", "40 n=2"}));
    // makeReadOnly applies only to the file the server accepted. The refused one stays writable,
    // since it is still just a local file.
    EXPECT_FALSE(IsWritable(locals[6]));
    EXPECT_TRUE(IsWritable(locals[5]));
    // A newly added file starts at version 1 in the cache, while a refused one gets no record.
    EXPECT_EQ(engine.GetProjectTreeCache().GetItemByPath("$/P/ok").remoteVersion, 1);
    EXPECT_EQ(engine.GetProjectTreeCache().HasItemByPath("$/P/refused"), 0);

    // Every file refused here: the name check still goes out, the add does not.
    requests.calls.clear();
    results.clear();
    EXPECT_EQ(Keep(engine.AddFiles({.localPaths = {folder / "none"},
                                    .serverPaths = {"$/P/none"},
                                    .fileTypes = {AddedFileType::autoDetect},
                                    .endOfLine = EndOfLine::mac,
                                    .deletedCopy = Answer::ask})),
              0);
    // The name check is sent with an empty list, which the log shows as n=0.
    EXPECT_EQ(requests.calls, std::vector<std::string>{"66 n=0"});
}

// An add of a whole folder sets no preset for deleted copies, so the engine has to ask. Purging
// one unasked would destroy it for good.
TEST_F(PluginChangeTest, AddFolderAsksAboutADeletedCopyInsteadOfPurgingIt) {
    TempDir tree;
    fs::create_directory(tree / "src");
    tree.WriteFile("src/a.txt", "a");
    requests.create = [](COperationResultItemArray& items) {
        // The new project is named after the parent project and the last part of the local folder,
        // $/P and src.
        EXPECT_EQ(items[0].itemName, "$/P/src");
        return kStatusSuccess;
    };
    requests.exists = [](CItemExistsEntryArray& items) {
        items[0].exists = true;
        items[0].deletedCopy = true;
        return kStatusSuccess;
    };
    engine.answers = {kCancel};
    EXPECT_EQ(Keep(engine.AddFolder({.parentProject = "$/P",
                                     .localFolder = tree / "src",
                                     .recursive = true,
                                     .endOfLine = EndOfLine::mac})),
              kStatusCanceledByUser);
    EXPECT_EQ(engine.Questions().size(), 1u);
    // The project is created before its files are checked, so it already exists when the question
    // comes. The cancel sends nothing to take it back.
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"4 n=1", "66 n=1"}));

    results.clear();
    EXPECT_EQ(Keep(engine.AddFolder({.parentProject = "$/P",
                                     .localFolder = tree / "src/a.txt",
                                     .recursive = true,
                                     .endOfLine = EndOfLine::mac})),
              kStatusLocalFolderNotFound);
    EXPECT_EQ(message, "Local folder not found");
}

// A request that fails before the add leaves no file of the run reading as added.
TEST_F(PluginChangeTest, AFailureBeforeTheAddLeavesNoFileReadingAsAdded) {
    // Two files, of which only the first has a deleted copy. The answer picks purge or recover,
    // and statuses holds the expected record of each file in list order.
    struct Case {
        const char* name;
        Answer answer;
        bool recoverSucceeds;
        std::vector<std::string> calls;
        std::vector<int> statuses;
    };
    // In the first two cases the second file, which needed neither purge nor recovery, still
    // carries the failure, because its add was never sent. In the third the first file was really
    // recovered and keeps 0, though the request after it failed.
    const std::vector<Case> cases{
        {"purge fails",
         Answer::no,
         false,
         {"66 n=2", "32 n=1"},
         {kStatusSocketClosed, kStatusSocketClosed}},
        {"recover fails",
         Answer::yes,
         false,
         {"66 n=2", "7 n=1"},
         {kStatusSocketClosed, kStatusSocketClosed}},
        {"information after the recovery fails",
         Answer::yes,
         true,
         {"66 n=2", "7 n=1", "67 n=1"},
         {0, kStatusSocketClosed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChangeRequests fresh;
        CScriptedPluginEngine run;
        run.UseRequestLayer(&fresh);
        fresh.exists = [](CItemExistsEntryArray& items) {
            // Only the first entry is touched. The second keeps its defaults and is a plain new
            // file, waiting for the add.
            items[0].exists = true;
            items[0].deletedCopy = true;
            return kStatusSuccess;
        };
        fresh.purge = [](CItemResultArray&) { return kStatusSocketClosed; };
        const bool recovers = c.recoverSucceeds;
        fresh.recover = [recovers](CRecoverItemArray& items) {
            if (!recovers) {
                return kStatusSocketClosed;
            }
            items[0].number = 0;
            items[0].text = "Completed";
            return kStatusSuccess;
        };
        fresh.filesInfo = [](CServerFileInfoArray&, bool) { return kStatusSocketClosed; };
        fresh.add = [](std::vector<CAddFileItem>&) {
            // Fails the test if the engine goes on to the add after a failed step.
            ADD_FAILURE() << "the add went out";
            return kStatusSuccess;
        };
        COperationResultItemArray out;
        std::string text;
        EXPECT_EQ(KeepIn(run.AddFiles(
                             {.localPaths = {Local("x", "x"), Local("y", "y")},
                              .serverPaths = {"$/P/x", "$/P/y"},
                              .fileTypes = {AddedFileType::autoDetect, AddedFileType::autoDetect},
                              .endOfLine = EndOfLine::mac,
                              .deletedCopy = c.answer}),
                         text, out),
                  kStatusSocketClosed);
        EXPECT_EQ(fresh.calls, c.calls);
        // An ASSERT, not an EXPECT, because the next lines index both entries.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].status, c.statuses[0]);
        EXPECT_EQ(out[1].status, c.statuses[1]);
    }
}

// Four pairs: an equal copy, a different one, a path the server does not know, and a missing local
// file whose server path is valid.
TEST_F(PluginChangeTest, CommonInfoTellsWhichLocalCopiesEqualTheServerVersion) {
    ServerFile("$/P/same", "same");
    ServerFile("$/P/other", "server");
    AnswerInfoAndStatus();
    const CCommonInfoResult info = engine.GetFilesCommonInfo(
        {.localPaths = {Local("same", "same"), Local("other", "local"), Local("unknown", "same"),
                        folder / "missing"},
         .serverPaths = {"$/P/same", "$/P/other", "$/P/unknown", "$/P/same"},
         .endOfLine = EndOfLine::mac});
    // The unknown path and the missing file do not fail the call; they only read as not the same.
    ASSERT_EQ(info.status, 0) << info.message;
    // A file the server reports with an error, or a local file that cannot be read, is not
    // the same, whatever its content.
    EXPECT_EQ(info.sameAsServer, (std::vector<bool>{true, false, false, false}));
    // All four pairs are sent, including the one whose local file is missing. Unlike a check-in,
    // this query does not drop such a pair before asking.
    EXPECT_EQ(requests.calls, std::vector<std::string>{"67 n=4"});
}

// ---- Recover and purge -------------------------------------------------------------------

TEST_F(PluginChangeTest, RecoverAndPurgeReportEachItem) {
    // The server answers for each item with a number, 0 for success, and a text. These become the
    // status of the record and the line shown to the user.
    requests.recover = [](CRecoverItemArray& items) {
        items[0].number = 0;
        items[0].text = "Completed";
        items[1].number = 1;
        items[1].text = "Not deleted";
        return kStatusSuccess;
    };
    EXPECT_EQ(Keep(engine.RecoverItems({.serverPaths = {"$/P/a", "$/P/b"}})), 0);
    EXPECT_EQ(results[1].status, 1);
    // The digit in front marks whether the line reports a failure: 0 for the refused item, 1 for
    // the others. The texts are compared letter for letter, so a change of wording in the engine
    // has to be made here too.
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Recoving $/P/a item...", "1 Completed",
                                        "1 Recoving $/P/b item...", "0 Not deleted"}));
    // A recovery alone does not put the item into the cache.
    EXPECT_EQ(engine.GetProjectTreeCache().HasItemByPath("$/P/a"), 0);

    // A purge cancelled after the server answered records the answers, then ends cancelled.
    requests.purge = [](CItemResultArray& items) {
        items[0].status = 0;
        return kStatusSuccess;
    };
    // The cancel comes with the purge request. What the server purged cannot be taken back, so the
    // record has to say so even though the run ends as cancelled.
    requests.cancelOn = "32";
    results.clear();
    EXPECT_EQ(Keep(engine.PurgeItems({.serverPaths = {"$/P/a"}})), kStatusCanceledByUser);
    EXPECT_EQ(results[0].status, 0);
    requests.calls.clear();
    // An empty list is a success without any request. The cancel is still set for request 32, so a
    // purge sent here would also show in the status.
    EXPECT_EQ(Keep(engine.PurgeItems({.serverPaths = {}})), 0);
    EXPECT_TRUE(requests.calls.empty());
}

}  // namespace
}  // namespace qst
