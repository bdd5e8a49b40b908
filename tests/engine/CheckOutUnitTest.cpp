// The check-out unit against the handler request layer, under both engines' policies.

#include "client/engine/CheckOutUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/SccFile.h"
#include "client/net/ClientSession.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/support/UsersFile.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;
using test::IsWritable;

// A server that holds every file at version 3, checked out by nobody.
void ServeVersionThree(CUnitTestBed& bed) {
    // Only exists is set, so checkedOutByMe and checkOutProject keep the values the unit filled in
    // or their defaults. CheckedOutByMe wraps this handler to mark single files on top of it.
    bed.requests.filesStatus = [](CServerFileStatusArray& states) {
        for (CServerFileStatus& state : states) {
            state.exists = true;
        }
        return kStatusSuccess;
    };
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 3;
        }
        return kStatusSuccess;
    };
    // The reply is written into the items themselves: status and message for each file, then
    // number1 as the version, number2 as the icon code and text1 as the user holding the file. The
    // tests read the version and icon back from the cache.
    bed.requests.checkOut = [](std::vector<CCheckOutFileItem>& items) {
        for (CCheckOutFileItem& item : items) {
            item.status = kStatusSuccess;
            item.message = kTextCompleted;
            item.number1 = 3;
            item.number2 = kIconCheckedOut;
            item.text1 = "alice";
            // A body is written only when the item asks for a local copy, so a test with
            // getLocalCopy off gets no file on disk. The text "body" is what tells a replaced copy
            // from a user's own in the read-only test.
            if (item.getLocalCopy != 0) {
                test::WriteFileAt(item.localPath, "body");
            }
        }
        return kStatusSuccess;
    };
}

TEST(CheckOutUnit, ChecksOutAndRecordsTheCopyUnderEitherPolicy) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {bed.folder / "work/a.txt"};
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].status, kStatusSuccess);
        // The status request (68) comes first, then the file info (67), then the check-out itself
        // (72). The info request belongs to fetching the copy: with getLocalCopy off, the tests
        // below expect 68 and 72 alone.
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"68", "67", "72"}));
        EXPECT_TRUE(std::filesystem::exists(bed.folder / "work/a.txt"));
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(item.remoteVersion, 3);
        // The folder is expected under both policies here, whereas a check-in that keeps the file
        // checked out records it only under the explorer's.
        EXPECT_EQ(item.checkOutFolder, bed.folder / "work");
    }
}

// Marks the named files as checked out by the user, here or (elsewhere) at another location.
void CheckedOutByMe(CUnitTestBed& bed, const std::vector<std::string>& here,
                    const std::vector<std::string>& elsewhere) {
    // The handler installed so far is copied before it is replaced, so this has to run after
    // ServeVersionThree. In the other order ServeVersionThree would overwrite the marks made here.
    const auto base = bed.requests.filesStatus;
    // The lists are captured by value because callers pass temporaries, while the handler runs
    // later, inside RunCheckOut.
    bed.requests.filesStatus = [base, here, elsewhere](CServerFileStatusArray& states) {
        const int status = base(states);
        for (CServerFileStatus& state : states) {
            for (const std::string& path : here) {
                // The old value is kept with || so that a later name in the list cannot clear the
                // mark: with a and b listed, the state for a becomes true on the first pass and
                // stays true when compared with b.
                state.checkedOutByMe = state.checkedOutByMe || state.path == path;
            }
            // What sets these files apart is checkOutProject: the user holds them too, but under
            // $/Other instead of the project being checked out.
            for (const std::string& path : elsewhere) {
                if (state.path == path) {
                    state.checkedOutByMe = true;
                    state.checkOutProject = "$/Other";
                }
            }
        }
        return status;
    };
}

TEST(CheckOutUnit, AFileAlreadyCheckedOutHereIsMadeWritableOnlyByThePlugIn) {
    for (const auto& [engine, policy, writable] :
         std::vector<std::tuple<const char*, CEnginePolicy, bool>>{
             {"plug-in", PluginEnginePolicy(), true},
             {"explorer", ExplorerEnginePolicy(), false}}) {
        SCOPED_TRACE(engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        CheckedOutByMe(bed, {"$/P/a.txt"}, {});
        const std::string local = bed.folder.WriteFile("a.txt", "mine");
        // The copy starts out read-only, so if it is writable at the end, the run made it so.
        test::MakeReadOnly(local);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {local};
        const COperationResult result = RunCheckOut(bed.Core(policy), options);
        EXPECT_EQ(result.status, kStatusSuccess);
        ASSERT_EQ(result.files.size(), 1U);
        // The already-checked-out status stays with the file and does not fail the run, whose own
        // status is success. With no file left to check out, the run stops after the status
        // request.
        EXPECT_EQ(result.files[0].status, kStatusAlreadyCheckedOut);
        EXPECT_EQ(bed.requests.Codes(), std::vector<std::string>{"68"});
        EXPECT_EQ(IsWritable(local), writable);
    }
}

// A read-only copy in the way of a check-out is replaced without a question only when the
// client's record says it wrote it there; a user's own is asked about as a writable copy is,
// and Leave keeps its bytes and time (the checked-out copy becomes writable, as every one
// does).
TEST(CheckOutUnit, AReadOnlyCopyTheClientDidNotWriteIsAskedAbout) {
    // Each case is one origin of the read-only copy and one answer. An empty reply means that no
    // question may be asked, and replaced says whether the server's body or the user's bytes are
    // on disk afterwards.
    struct Case {
        const char* what;
        bool recorded;
        std::optional<Answer> reply;
        bool replaced;
    };
    const Case cases[] = {
        {"the client's own copy", true, std::nullopt, true},
        {"the user's own, left", false, Answer::no, false},
        {"the user's own, replaced", false, Answer::yes, true},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.what) + ", " + engine.engine);
            CUnitTestBed bed;
            ServeVersionThree(bed);
            const std::string work = bed.folder / "work";
            std::filesystem::create_directories(work);
            const std::string local = work + "/a.txt";
            // Project, working folder and file are entered in the cache in every case, so the
            // localCopies record below is the only difference between the client's own copy and
            // the user's.
            ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
            ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
            ASSERT_EQ(bed.cache.AddItem("$/P", "a.txt"), 1);
            // Mode 0440 makes the copy read-only. The facts are taken before the run so that the
            // file can be compared with them afterwards.
            const test::UsersFileFacts before = test::WriteUsersFile(local, "my notes\n", 0440);
            if (c.recorded) {
                CFileItemInfo* item = bed.cache.FindItem("$/P", "a.txt");
                ASSERT_NE(item, nullptr);
                // The record must be made after the file is written, because it holds the write
                // time read back from disk. Its version 1 is older than the server's 3, so the
                // copy is also out of date.
                item->localCopies[local] = {1, ReadLocalFileState(local).lastWriteTime};
            }
            if (c.reply) {
                bed.prompts.Reply(*c.reply);
            }
            CCheckOutOptions options;
            options.serverPaths = {"$/P/a.txt"};
            options.localPaths = {local};
            const COperationResult result = RunCheckOut(bed.Core(engine.policy), options);
            EXPECT_EQ(result.status, kStatusSuccess) << result.message;
            if (c.reply) {
                ASSERT_EQ(bed.prompts.questions.size(), 1U);
                // The question is of the same "writable" kind as for a writable copy; only its
                // text says that the copy is read-only and was not got from the server.
                EXPECT_EQ(bed.prompts.questions[0],
                          "writable: Your working folder contains a read-only copy of " + local +
                              " that was not got from the server.");
            } else {
                EXPECT_EQ(bed.prompts.questions, std::vector<std::string>{});
            }
            if (c.replaced) {
                EXPECT_EQ(test::ReadFile(local), "body");
            } else {
                test::UsersFileFacts after = test::FactsOf(local);
                EXPECT_TRUE(IsWritable(local));
                // The mode is the one fact allowed to change, since the check-out makes the copy
                // writable. Setting it back to the old value lets a single comparison cover all
                // the other facts.
                after.mode = before.mode;
                EXPECT_EQ(after, before) << "the user's file, byte for byte";
            }
        }
    }
}

// Cancel at "checked out to another location": the plug-in ends the run; the explorer skips
// that file and every later such file without asking again, and checks out the rest. Either
// way the run ends as cancelled, with the summary's failure line.
TEST(CheckOutUnit, CancelAtTheAnotherLocationQuestion) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int status;
        std::vector<std::string> codes;
        std::vector<int> statuses;
    };
    // Traced for the explorer: a.txt is asked about and cancelled, b.txt is not held elsewhere and
    // is sent, c.txt is skipped without a question. That gives canceled, success, canceled. The
    // plug-in stops at a.txt, so request 72 never goes out and all three files are canceled.
    const std::vector<Case> cases{
        {"plug-in",
         PluginEnginePolicy(),
         kStatusCanceledByUser,
         {"68"},
         {kStatusCanceledByUser, kStatusCanceledByUser, kStatusCanceledByUser}},
        {"explorer",
         ExplorerEnginePolicy(),
         kStatusCanceledByUser,
         {"68", "72"},
         {kStatusCanceledByUser, kStatusSuccess, kStatusCanceledByUser}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        CheckedOutByMe(bed, {}, {"$/P/a.txt", "$/P/c.txt"});
        std::vector<std::string> sent;
        // The served handler is saved first and called from the wrapper, which notes the paths
        // that reach the server and leaves the reply unchanged.
        const auto checkOut = bed.requests.checkOut;
        bed.requests.checkOut = [&](std::vector<CCheckOutFileItem>& items) {
            for (const CCheckOutFileItem& item : items) {
                sent.push_back(item.serverPath);
            }
            return checkOut(items);
        };
        bed.prompts.Reply(Answer::cancel);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt", "$/P/b.txt", "$/P/c.txt"};
        options.localPaths = {bed.folder / "a.txt", bed.folder / "b.txt", bed.folder / "c.txt"};
        // Without local copies there is no info request, so the expected codes hold 68 and, for
        // the explorer, 72.
        options.getLocalCopy = false;
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(bed.requests.Codes(), c.codes);
        // One question for two files held elsewhere shows that c.txt was settled by the answer
        // given for a.txt.
        EXPECT_EQ(bed.prompts.questions.size(), 1U);
        EXPECT_EQ(bed.prompts.continueKinds,
                  std::vector<ContinueQuestion>{ContinueQuestion::checkOut});
        // Two codes mean that the check-out request was sent, and then b.txt must be the only file
        // in it.
        EXPECT_EQ(sent, c.codes.size() == 2 ? std::vector<std::string>{"$/P/b.txt"}
                                            : std::vector<std::string>{});
        EXPECT_EQ(result.message, "Canceled");
        EXPECT_EQ(bed.sink.LineTexts().back(), "0 " + c.policy.texts.checkOutSummary + "Canceled");
        ASSERT_EQ(result.files.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(result.files[i].status, c.statuses[i]) << i;
        }
    }
}

// The explorer enters each IDE project file it checks out into its folder's MSSCCPRJ.SCC,
// bound to the login; an ordinary file gets no entry.
TEST(CheckOutUnit, SccBindingsOfCheckedOutProjectFiles) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/App.csproj", "$/P/a.txt"};
        options.localPaths = {bed.folder / "work/App.csproj", bed.folder / "work/a.txt"};
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        const std::string sccPath = bed.folder / "work/MSSCCPRJ.SCC";
        const bool writes = c.policy.writesSccBindings;
        ASSERT_EQ(std::filesystem::exists(sccPath), writes);
        // Under a policy that writes no bindings the missing file is the whole result, and there
        // is nothing to read back.
        if (!writes) {
            continue;
        }
        CSccFile scc;
        scc.SetPath(sccPath);
        std::string text;
        ASSERT_EQ(scc.Read(text), 1) << text;
        // Both files went into the same folder, so a single entry proves that a.txt was left out.
        ASSERT_EQ(scc.GetEntries().size(), 1U);
        // The section is named by the bare file name, and the project name below is the server
        // folder that holds the file.
        EXPECT_EQ(scc.GetEntries()[0].section, "[App.csproj]");
        EXPECT_EQ(scc.GetEntries()[0].auxPath, "SCC_Aux_Path = srv:2100:main");
        EXPECT_EQ(scc.GetEntries()[0].projectName, "SCC_Project_Name = $/P");
    }
}

// A Cancel at the writable-copy question ends the run with 30016 before anything is checked
// out, under either engine.
TEST(CheckOutUnit, CancelAtTheWritableCopyQuestionEndsTheRunAsCanceled) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        // Only a.txt has a local copy, left writable, so it alone raises the question. b.txt has
        // nothing in the way.
        const std::string local = bed.folder.WriteFile("a.txt", "edited");
        bed.prompts.Reply(Answer::cancel);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt", "$/P/b.txt"};
        options.localPaths = {local, bed.folder / "b.txt"};
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser);
        EXPECT_EQ(result.message, "Canceled");
        // This question comes after the info request, unlike the one about another location, which
        // the plug-in's run ends on after 68 alone. The missing 72 shows that nothing was checked
        // out.
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"68", "67"}));
        // b.txt is canceled as well, although no question was asked about it.
        for (const COperationResultItem& file : result.files) {
            EXPECT_EQ(file.status, kStatusCanceledByUser);
        }
        EXPECT_EQ(bed.sink.LineTexts().back(), "0 " + c.policy.texts.checkOutSummary + "Canceled");
    }
}

// A file the cache did not know keeps its check-out folder, also when no body is fetched (so
// nothing else enters it into the cache first).
TEST(CheckOutUnit, AnUncachedFileKeepsItsCheckOutFolder) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        // This guards the premise: if the bed already had the file in its cache, the test would
        // not cover the uncached case.
        ASSERT_EQ(bed.cache.HasItemByPath("$/P/a.txt"), 0);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {bed.folder / "work/a.txt"};
        options.getLocalCopy = false;
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"68", "72"}));
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(item.checkOutFolder, bed.folder / "work");
        EXPECT_EQ(item.iconCode, kIconCheckedOut);
    }
}

// A file the server does not hold, in each engine's lines.
TEST(CheckOutUnit, EachEngineShowsItsOwnLines) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> lines;
    };
    // The plug-in announces the file and reports the failure on a second line; the explorer joins
    // both into one line with " : ". The leading digit is 1 for the progress line and 0 for a line
    // that carries the failure.
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         {"1 Checking out file $/P/a.txt...", "0 $/P/a.txt not found"}},
        {"explorer", ExplorerEnginePolicy(), {"0 Checking out $/P/a.txt... : $/P/a.txt not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        // The states are left untouched, so exists is never set and the unit treats the file as
        // not found, although the request itself succeeds.
        bed.requests.filesStatus = [](CServerFileStatusArray&) { return kStatusSuccess; };
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {bed.folder / "a.txt"};
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        // A file the server lacks fails on its own: the run still succeeds, and no summary line
        // follows. A cancel, by contrast, changes the status of the whole run.
        EXPECT_EQ(result.status, kStatusSuccess);
        EXPECT_EQ(result.files[0].status, kStatusProjectNotFound);
        EXPECT_EQ(bed.sink.LineTexts(), c.lines);
    }
}

}  // namespace
}  // namespace qst
