// The check-in unit against the handler request layer, under both engines' policies.

#include "client/engine/CheckInUnit.h"
#include "client/engine/EngineHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

using test::BothPolicies;
using test::CUnitTestBed;
using test::IsWritable;
using test::Md5Of;

// A server whose files the user has checked out at version 3, with the server content of
// each; a file in movedOn has version 5 on the server, one in otherProject is checked out
// to that project. It checks in and undoes whatever it is sent.
struct CCheckInServer {
    std::map<std::string, std::string> content;
    std::map<std::string, std::string> otherProject;
    std::set<std::string> movedOn;
    // What reached the check-in request: each file's server path and its local content.
    std::vector<std::pair<std::string, std::string>> sent;

    void Serve(CUnitTestBed& bed) {
        bed.requests.filesInfo = [this](CServerFileInfoArray& infos, bool) {
            for (CServerFileInfo& info : infos) {
                info.version = movedOn.count(info.path) != 0 ? 5 : 3;
                info.digest = Md5Of(content[info.path]);
            }
            return kStatusSuccess;
        };
        bed.requests.filesStatus = [this](CServerFileStatusArray& states) {
            for (CServerFileStatus& state : states) {
                state.exists = true;
                state.checkedOutByMe = true;
                state.checkOutProject = otherProject[state.path];
                state.value1 = 3;
                state.value2 = movedOn.count(state.path) != 0 ? 5 : 3;
            }
            return kStatusSuccess;
        };
        bed.requests.checkIn = [this](std::vector<CCheckInFileItem>& items, bool keep) {
            for (CCheckInFileItem& item : items) {
                sent.emplace_back(item.serverPath, test::ReadFile(item.localPath));
                item.status = kStatusSuccess;
                item.message = kTextCompleted;
                item.number1 = 4;
                item.number2 = keep ? kIconCheckedOut : kIconNotCheckedOut;
                item.text1 = keep ? "alice" : "";
            }
            return kStatusSuccess;
        };
        bed.requests.undo = [](std::vector<CUndoCheckOutItem>& items) {
            for (CUndoCheckOutItem& item : items) {
                item.number1 = kIconNotCheckedOut;
                item.number2 = kStatusSuccess;
                item.text2 = kTextCompleted;
            }
            return kStatusSuccess;
        };
        bed.requests.get = [](CGetFileItemArray& items) {
            for (CGetFileItem& item : items) {
                test::WriteFileAt(item.localPath, "v" + std::to_string(item.version));
            }
            return kStatusSuccess;
        };
    }

    std::vector<std::string> SentPaths() const {
        std::vector<std::string> paths;
        for (const auto& [path, body] : sent) {
            paths.push_back(path);
        }
        return paths;
    }
};

// Files $/P/<name> with local copies in the bed's "work" folder: each name with its local
// content; the server holds "server" for each.
CCheckInOptions FilesOf(CUnitTestBed& bed, CCheckInServer& server,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    CCheckInOptions options;
    for (const auto& [name, local] : files) {
        options.serverPaths.push_back("$/P/" + name);
        options.localPaths.push_back(bed.folder / ("work/" + name));
        test::WriteFileAt(options.localPaths.back(), local);
        server.content["$/P/" + name] = "server";
    }
    return options;
}

// Cancel at "checked out to another project": the plug-in ends the run; the explorer skips
// that file and every later such file without asking again, and checks in the rest. Either
// way the run ends as cancelled, with the summary's failure line.
TEST(CheckInUnit, CancelAtTheOtherProjectQuestion) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> codes;
        std::vector<std::string> sent;
        std::vector<int> statuses;
    };
    const std::vector<Case> cases{
        {"plug-in",
         PluginEnginePolicy(),
         {"67", "68"},
         {},
         {kStatusCanceledByUser, kStatusCanceledByUser, kStatusCanceledByUser}},
        {"explorer",
         ExplorerEnginePolicy(),
         {"67", "68", "80"},
         {"$/P/b"},
         {kStatusCanceledByUser, kStatusSuccess, kStatusCanceledByUser}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        const CCheckInOptions options =
            FilesOf(bed, server, {{"a", "edited"}, {"b", "edited"}, {"c", "edited"}});
        server.otherProject = {{"$/P/a", "$/Other"}, {"$/P/c", "$/Other"}};
        bed.prompts.Reply(Answer::cancel);
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser) << result.message;
        EXPECT_EQ(result.message, "Canceled");
        EXPECT_EQ(bed.sink.LineTexts().back(), "0 " + c.policy.texts.checkInSummary + "Canceled");
        EXPECT_EQ(bed.requests.Codes(), c.codes);
        EXPECT_EQ(server.SentPaths(), c.sent);
        ASSERT_EQ(result.files.size(), c.statuses.size());
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            EXPECT_EQ(result.files[i].status, c.statuses[i]) << i;
        }
        EXPECT_EQ(bed.prompts.questions,
                  std::vector<std::string>{
                      "continue: File a is checked out to project $/Other, and you are in $/P, "
                      "continue?"});
        EXPECT_EQ(bed.prompts.continueKinds,
                  std::vector<ContinueQuestion>{ContinueQuestion::checkIn});
    }
}

// An answer to the unchanged-file question that is neither yes, no nor cancel: the plug-in
// ends the run as cancelled; the explorer leaves the file out and checks in the rest.
TEST(CheckInUnit, UnexpectedAnswerForAnUnchangedFile) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int status;
        std::vector<std::string> codes;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases{
        {"plug-in", PluginEnginePolicy(), kStatusCanceledByUser, {"67", "68"}, {}},
        {"explorer", ExplorerEnginePolicy(), kStatusSuccess, {"67", "68", "80"}, {"$/P/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options = FilesOf(bed, server, {{"a", "server"}, {"b", "edited"}});
        options.unchangedFile = Answer::merge;
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(bed.requests.Codes(), c.codes);
        EXPECT_EQ(server.SentPaths(), c.sent);
        EXPECT_TRUE(bed.prompts.questions.empty());
        EXPECT_TRUE(fs::exists(options.localPaths[0]));
    }
}

// A Cancel at the unchanged-file question ends the run with 30016 "Canceled" and sends
// nothing, also for the changed file decided before it, under either engine.
TEST(CheckInUnit, CancelAtTheUnchangedFileQuestionEndsTheRunAsCanceled) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options = FilesOf(bed, server, {{"a", "edited"}, {"b", "server"}});
        options.removeLocalCopy = true;
        bed.prompts.Reply(Answer::cancel);
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser);
        EXPECT_EQ(result.message, "Canceled");
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"67", "68"}));
        ASSERT_EQ(result.files.size(), 2U);
        EXPECT_EQ(result.files[0].status, kStatusCanceledByUser);
        EXPECT_EQ(result.files[1].status, kStatusCanceledByUser);
        EXPECT_TRUE(fs::exists(options.localPaths[0]));
        EXPECT_TRUE(fs::exists(options.localPaths[1]));
        EXPECT_EQ(bed.sink.LineTexts().back(), "0 " + c.policy.texts.checkInSummary + "Canceled");
    }
}

// The base and latest copies of a merge: fetched with the caller's end-of-line and file-time
// modes by the plug-in, with Windows line ends and the current time by the explorer.
TEST(CheckInUnit, ModesOfTheMergeCopies) {
    for (const auto& [engine, policy, modes] :
         std::vector<std::tuple<const char*, CEnginePolicy, std::pair<int, int>>>{
             {"plug-in", PluginEnginePolicy(), {1, 1}},
             {"explorer", ExplorerEnginePolicy(), {2, 0}}}) {
        SCOPED_TRACE(engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options = FilesOf(bed, server, {{"a", "mine"}});
        server.movedOn = {"$/P/a"};
        const std::string tool =
            bed.folder.WriteFile("merge.sh", "#!/bin/sh\nprintf 'merged' > \"$4\"\nexit 0\n");
        fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
        options.mergeTool = tool;
        options.mergeToolArguments = "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%";
        options.endOfLine = EndOfLine::unixLf;
        options.fileTime = FileTimeMode::modification;
        const COperationResult result = RunCheckIn(bed.Core(policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(bed.requests.fetchModes, (std::vector<std::pair<int, int>>{modes}));
        EXPECT_EQ(server.sent,
                  (std::vector<std::pair<std::string, std::string>>{{"$/P/a", "merged"}}));
        EXPECT_TRUE(fs::is_empty(bed.tempFolder));
    }
}

// The base of a check-in's merge is the version the local copy was made from, as its record
// says: a check-in from another folder that keeps the file checked out moves the server's
// checked-out version on, and comparing the latest version with that alone would send the
// copy over the newer version and drop its change. Without a record (or with one the server
// cannot have made) the server's checked-out version is the base, as before.
TEST(CheckInUnit, MergesFromTheVersionTheLocalCopyWasMadeFrom) {
    struct Case {
        const char* what;
        std::int32_t recorded;  // 0: no record of the copy
        bool movedOn;           // latest 5, else 3; checked out at 3 either way
        std::string sent;       // what reached the check-in
    };
    const Case cases[] = {
        {"copy of 2, latest checked in elsewhere and kept checked out", 2, false,
         "base v2, theirs v3"},
        {"copy of 2, newer versions since", 2, true, "base v2, theirs v5"},
        {"copy of the latest version", 3, false, "mine"},
        {"no record, checked-out version latest", 0, false, "mine"},
        {"no record, newer versions since", 0, true, "base v3, theirs v5"},
        {"a record past the latest version", 7, true, "base v3, theirs v5"},
    };
    for (const auto& [engine, policy] : BothPolicies()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(engine) + ": " + c.what);
            CUnitTestBed bed;
            CCheckInServer server;
            server.Serve(bed);
            CCheckInOptions options = FilesOf(bed, server, {{"a", "mine"}});
            if (c.movedOn) {
                server.movedOn = {"$/P/a"};
            }
            if (c.recorded != 0) {
                ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
                ASSERT_EQ(bed.cache.AddItem("$/P", "a"), 1);
                CFileItemInfo* item = bed.cache.FindItem("$/P", "a");
                ASSERT_NE(item, nullptr);
                item->localCopies[options.localPaths[0]] = {c.recorded, {}, 4};
            }
            const std::string tool = bed.folder.WriteFile(
                "merge.sh",
                "#!/bin/sh\nprintf 'base %s, theirs %s' \"$(cat \"$1\")\" \"$(cat \"$2\")\" "
                "> \"$4\"\n");
            fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
            options.mergeTool = tool;
            options.mergeToolArguments = "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%";
            const COperationResult result = RunCheckIn(bed.Core(policy), options);
            EXPECT_EQ(result.status, kStatusSuccess) << result.message;
            EXPECT_EQ(server.sent,
                      (std::vector<std::pair<std::string, std::string>>{{"$/P/a", c.sent}}));
        }
    }
}

// With keep-checked-out the explorer makes the checked-in copy writable; the plug-in leaves
// it as it is.
TEST(CheckInUnit, KeptCheckedOutCopyIsMadeWritableOnlyByTheExplorer) {
    for (const auto& [engine, policy, writable] :
         std::vector<std::tuple<const char*, CEnginePolicy, bool>>{
             {"plug-in", PluginEnginePolicy(), false},
             {"explorer", ExplorerEnginePolicy(), true}}) {
        SCOPED_TRACE(engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options = FilesOf(bed, server, {{"a", "edited"}});
        options.keepCheckedOut = true;
        test::MakeReadOnly(options.localPaths[0]);
        const COperationResult result = RunCheckIn(bed.Core(policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(server.SentPaths(), std::vector<std::string>{"$/P/a"});
        EXPECT_EQ(IsWritable(options.localPaths[0]), writable);
    }
}

// With keep-checked-out on a server with the extension, the explorer records the session's
// computer and the local folder as the check-out location; the plug-in records neither.
TEST(CheckInUnit, KeptCheckedOutFileRecordsItsLocationOnlyUnderTheExplorer) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        bed.requests.extension = true;
        bed.identity.computerName = "desk-7";
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options = FilesOf(bed, server, {{"a", "edited"}});
        options.keepCheckedOut = true;
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a");
        EXPECT_EQ(item.iconCode, kIconCheckedOut);
        EXPECT_EQ(item.remoteVersion, 4);
        const bool records = c.policy.checkOut.keepCheckedOutRecordsCheckOutFolder;
        EXPECT_EQ(item.checkOutFolder, records ? bed.folder / "work" : "");
        EXPECT_EQ(item.checkOutComputer, records ? "desk-7" : "");
    }
}

// A cancel raised during the status request ends the plug-in's run; the explorer goes on.
TEST(CheckInUnit, CancelDuringTheStatusRequest) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int status;
        std::vector<std::string> codes;
    };
    const std::vector<Case> cases{
        {"plug-in", PluginEnginePolicy(), kStatusCanceledByUser, {"67", "68"}},
        {"explorer", ExplorerEnginePolicy(), kStatusSuccess, {"67", "68", "80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        const CCheckInOptions options = FilesOf(bed, server, {{"a", "edited"}});
        bed.requests.cancelOn = "68";
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(bed.requests.Codes(), c.codes);
    }
}

// The undo of unchanged files fails after it reached the server: the file the reply
// answered is recorded as released (cache and read-only copy); the other keeps its copy and
// carries the failure, and nothing is checked in, under either engine.
TEST(CheckInUnit, AFailedUndoStillRecordsTheFilesItsReplyAnswered) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CCheckInServer server;
        server.Serve(bed);
        CCheckInOptions options =
            FilesOf(bed, server, {{"a", "server"}, {"b", "server"}, {"c", "edited"}});
        options.unchangedFile = Answer::no;
        options.makeReadOnly = true;
        bed.requests.undo = [](std::vector<CUndoCheckOutItem>& items) {
            items[0].number1 = kIconNotCheckedOut;
            items[0].number2 = kStatusSuccess;
            items[0].text2 = kTextCompleted;
            return kStatusSocketClosed;
        };
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSocketClosed);
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"67", "68", "43"}));
        ASSERT_EQ(result.files.size(), 3U);
        EXPECT_EQ(result.files[0].status, kStatusSuccess);
        EXPECT_EQ(result.files[1].status, kStatusSocketClosed);
        EXPECT_EQ(result.files[2].status, kStatusSocketClosed);
        EXPECT_FALSE(IsWritable(options.localPaths[0]));
        EXPECT_TRUE(IsWritable(options.localPaths[1]));
        ASSERT_NE(bed.cache.HasItemByPath("$/P/a"), 0);
        EXPECT_EQ(bed.cache.GetItemByPath("$/P/a").remoteVersion, 3);
        EXPECT_EQ(bed.cache.HasItemByPath("$/P/b"), 0);
        EXPECT_TRUE(server.sent.empty());
    }
}

// A file the user does not hold checked out, and a missing local copy, in each engine's
// lines.
TEST(CheckInUnit, EachEngineShowsItsOwnLines) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> lines;
    };
    CUnitTestBed bed;
    const std::string missing = bed.folder / "work/m";
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         {"1 Checking in $/P/m ...", "0 " + missing + " not found",
          "1 Getting files common info...", "1 Completed", "1 Checking in $/P/a file...",
          "0 $/P/a has not been checked out by you"}},
        {"explorer",
         ExplorerEnginePolicy(),
         {"0 Checking in $/P/m ... : " + missing + " not found", "1 Getting files common info...",
          "1 Completed", "1 Checking in $/P/a ...",
          "0 You do not have file $/P/a currently checked out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        bed.sink.lines.clear();
        CCheckInServer server;
        server.Serve(bed);
        bed.requests.filesStatus = [](CServerFileStatusArray& states) {
            for (CServerFileStatus& state : states) {
                state.exists = true;
            }
            return kStatusSuccess;
        };
        CCheckInOptions options = FilesOf(bed, server, {{"a", "edited"}});
        options.serverPaths.insert(options.serverPaths.begin(), "$/P/m");
        options.localPaths.insert(options.localPaths.begin(), missing);
        const COperationResult result = RunCheckIn(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess);
        EXPECT_EQ(result.files[0].status, kStatusLocalFileMissing);
        EXPECT_EQ(result.files[1].status, kStatusNotCheckedOutByUser);
        EXPECT_EQ(bed.sink.LineTexts(), c.lines);
    }
}

}  // namespace
}  // namespace qst
