// The get-version unit against the handler request layer, under both engines' policies.

#include "client/engine/GetVersionUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/GetUnitTestHelpers.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::BothPolicies;
using test::CUnitTestBed;

// Runs the get functions of the unit against a bed whose server answers are handlers set by each
// test, under the plug-in and the explorer policy. Handlers and prompt replies must be in place
// before the unit is called, because the unit draws on them while it runs. The tests then check
// its status together with what the bed recorded: questions, request codes and shown lines. Since
// WriteBodies writes "server <path>" as content, the text of a local file tells whether it was
// fetched or left alone.
CProjectVersionItem ListedFile(const std::string& path, bool checkedOut) {
    CProjectVersionItem item;
    item.name = path;
    item.version = 1;
    item.flag2 = checkedOut;
    return item;
}

// An answer for all files given at a checked-out file answers for the other writable
// copies only where one answer serves both.
TEST(GetVersionUnit, AnAnswerForAllReachesOtherWritableCopiesOnlyWhereThePolicySaysSo) {
    // otherAsked is true where the answer for all must not carry over, so that other.txt needs a
    // question of its own.
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        bool otherAsked;
    };
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), true},
        {"explorer", ExplorerEnginePolicy(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        // Both files exist before the get, with texts no server body can have, so an overwritten
        // file is told from a kept one by its content.
        const std::string work = bed.folder / "work";
        const std::string mine = work + "/mine.txt";
        const std::string other = work + "/other.txt";
        test::WriteFileAt(mine, "my changes");
        test::WriteFileAt(other, "local edit");
        bed.requests.listAtDate = [](CProjectVersionItemArray& items) {
            items = {ListedFile("$/P/mine.txt", true), ListedFile("$/P/other.txt", false)};
            return kStatusSuccess;
        };
        // This answer is the same for whichever file is asked about. That other.txt gets the plain
        // writable question therefore rests on its listing entry, whose flag2 is false.
        bed.requests.filesStatus = [](CServerFileStatusArray& states) {
            for (CServerFileStatus& state : states) {
                state.exists = true;
                state.checkedOutByMe = true;
            }
            return kStatusSuccess;
        };
        bed.requests.getByDate = test::WriteBodies;
        // Replies are given in the order of the questions: the "no" for all answers mine.txt, and
        // the "yes" is added only where other.txt is asked about too.
        bed.prompts.Reply(Answer::no, true);
        if (c.otherAsked) {
            bed.prompts.Reply(Answer::yes);
        }
        const COperationResult result = RunGetProjectAtDate(
            bed.Core(c.policy), {.projectPath = "$/P", .localFolder = work, .recursive = false},
            platform::COleDateTime(2024, 2, 1, 0, 0, 0), CGetOptions{});
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        // Under the plug-in policy the second question is answered "yes", so request 62 goes out
        // and other.txt becomes "server $/P/other.txt". Under the explorer policy the first "no"
        // settles both files, nothing is left to fetch, and the codes end at 68.
        std::vector<std::string> questions = {"writable+merge: " + mine +
                                              " is checked out, replace?"};
        std::vector<std::string> codes = {"71", "68"};
        if (c.otherAsked) {
            questions.push_back("writable: Your working folder contains a writable copy of " +
                                other + ".");
            codes.push_back("62");
        }
        EXPECT_EQ(bed.prompts.questions, questions);
        EXPECT_EQ(bed.requests.Codes(), codes);
        EXPECT_EQ(test::ReadFile(mine), "my changes");
        EXPECT_EQ(test::ReadFile(other), c.otherAsked ? "server $/P/other.txt" : "local edit");
    }
}

// Only the explorer enters a fetched IDE project file into its folder's MSSCCPRJ.SCC; an
// ordinary file never gets an entry.
TEST(GetVersionUnit, AFetchedProjectFileIsBoundWhereThePolicySaysSo) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), {}},
        {"explorer", ExplorerEnginePolicy(), {test::kBoundApp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        // The handler writes to the first record without a check, so the unit must ask about at
        // least one file. Version 3 is also the version fetched below.
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            infos[0].version = 3;
            return kStatusSuccess;
        };
        bed.requests.get = test::WriteBodies;
        // Both files go into the same folder through the same bed, so a wrong entry for a.txt
        // would show up beside that of App.csproj in the exact comparison below.
        for (const char* name : {"App.csproj", "a.txt"}) {
            const COperationResult result =
                FetchFileVersion(bed.Core(c.policy), std::string("$/P/") + name, 3,
                                 work + "/" + name, EndOfLine::windows, FileTimeMode::current);
            EXPECT_EQ(result.status, kStatusSuccess) << name << ": " << result.message;
        }
        EXPECT_EQ(test::ReadFile(work + "/a.txt"), "server $/P/a.txt");
        // For the plug-in the expected list is empty, which a folder without the file satisfies as
        // well.
        EXPECT_EQ(test::SccEntriesIn(work), c.entries);
    }
}

// A folder where the file is to go fails the get: nothing was fetched, so nothing may
// read as success.
TEST(GetVersionUnit, AFolderInPlaceOfTheFileFailsTheGet) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string local = bed.folder / "work/a.txt";
        // The last part of the path is created as a folder too, so the target a.txt itself is what
        // stands in the way.
        fs::create_directories(local);
        CGetFileOptions options;
        options.serverPath = "$/P/a.txt";
        options.localPath = local;
        const COperationResult result = RunGetFileVersion(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusFolderInTheWay);
        EXPECT_EQ(result.message, "a folder with the name " + local + " already exists");
        // The refusal has to come before the server is asked; no request handler is set in this
        // test.
        EXPECT_TRUE(bed.requests.calls.empty());
        // The failure must be in the file's own record as well as in the overall status. The size
        // is asserted first because the next lines read element 0.
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].itemName, "$/P/a.txt");
        EXPECT_EQ(result.files[0].status, kStatusFolderInTheWay);
    }
}

// A local path too long for the file, and a Cancel at the writable-copy question, in each
// engine's lines.
TEST(GetVersionUnit, EachEngineShowsItsOwnLines) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> tooLong;
        const char* cancelled;
    };
    // One bed serves both cases, so the lines are cleared before each run, and the file, the
    // handler and the reply are set anew.
    CUnitTestBed bed;
    // The slash and 259 letters make a path of 260 characters, which both engines must refuse.
    const std::string longPath = "/" + std::string(259, 'n');
    const std::string tooLong =
        "The length of the local file name \"" + longPath + "\" is too long";
    // The plug-in shows the action as a good line and the error as a second one, while the
    // explorer joins both in one failure line. After a cancel the plug-in still ends with "1
    // Completed", although the status says cancelled.
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         {"1 Getting file $/P/a.txt...", "0 " + tooLong},
         "1 Completed"},
        {"explorer",
         ExplorerEnginePolicy(),
         {"0 Getting file $/P/a.txt... : " + tooLong},
         "0 Getting files ... : Canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        bed.sink.lines.clear();
        CGetFileOptions options;
        options.serverPath = "$/P/a.txt";
        options.localPath = longPath;
        COperationResult result = RunGetFileVersion(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusLocalPathTooLong);
        EXPECT_EQ(bed.sink.LineTexts(), c.tooLong);

        // Without this the lines of the refused path would still be there when the cancelled run
        // is checked.
        bed.sink.lines.clear();
        options.localPath = bed.folder / "work/a.txt";
        test::WriteFileAt(options.localPath, "mine");
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            infos[0].version = 2;
            return kStatusSuccess;
        };
        bed.prompts.Reply(Answer::cancel);
        result = RunGetFileVersion(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser);
        EXPECT_EQ(bed.sink.LineTexts().back(), c.cancelled);
        // A cancel must leave the user's copy as it was, whichever line the engine shows.
        EXPECT_EQ(test::ReadFile(options.localPath), "mine");
    }
}

}  // namespace
}  // namespace qst
