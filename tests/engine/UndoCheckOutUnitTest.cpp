// The undo check-out unit against the handler request layer, under both engines' policies.

#include "client/engine/UndoCheckOutUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;

// A server whose files the user has checked out in the projects named, at version 4 with the
// content "server"; it undoes whatever it is sent and serves the bodies.
void ServeCheckedOutFiles(CUnitTestBed& bed, const std::string& projects = "$/P") {
    bed.requests.filesInfo = [projects](CServerFileInfoArray& infos, bool extended) {
        EXPECT_TRUE(extended);
        for (CServerFileInfo& info : infos) {
            info.version = 4;
            info.checkedOutByUser = true;
            info.checkOutProjects = projects;
            info.digest = test::Md5Of("server");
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
            test::WriteFileAt(item.localPath, "server");
        }
        return kStatusSuccess;
    };
}

CUndoCheckOutOptions OneFile(CUnitTestBed& bed) {
    CUndoCheckOutOptions options;
    options.serverPaths = {"$/P/a.txt"};
    options.localPaths = {bed.folder / "a.txt"};
    return options;
}

// The copy fetched again after the undo: by the caller's file-time mode under the plug-in,
// always with the current time under the explorer.
TEST(UndoCheckOutUnit, FileTimeOfTheFetchedCopy) {
    for (const auto& [engine, policy, modes] :
         std::vector<std::tuple<const char*, CEnginePolicy, std::pair<int, int>>>{
             {"plug-in", PluginEnginePolicy(), {1, 1}},
             {"explorer", ExplorerEnginePolicy(), {1, 0}}}) {
        SCOPED_TRACE(engine);
        CUnitTestBed bed;
        ServeCheckedOutFiles(bed);
        CUndoCheckOutOptions options = OneFile(bed);
        options.localCopy = UndoLocalCopy::replace;
        options.endOfLine = EndOfLine::unixLf;
        options.fileTime = FileTimeMode::modification;
        const COperationResult result = RunUndoCheckOut(bed.Core(policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"100", "43", "38"}));
        EXPECT_EQ(bed.requests.fetchModes, (std::vector<std::pair<int, int>>{modes}));
        EXPECT_EQ(test::ReadFile(options.localPaths[0]), "server");
    }
}

// A failed information request: the explorer also ends the progress.
TEST(UndoCheckOutUnit, AFailedInformationRequestEndsTheProgressUnderTheExplorer) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        bed.requests.filesInfo = [](CServerFileInfoArray&, bool) { return kStatusSocketClosed; };
        const COperationResult result = RunUndoCheckOut(bed.Core(c.policy), OneFile(bed));
        EXPECT_EQ(result.status, kStatusSocketClosed);
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].status, kStatusSocketClosed);
        const std::vector<std::string>& events = bed.sink.events;
        const std::vector<std::string> failureLine{"0 Getting files common info...: " +
                                                   result.message};
        const std::vector<std::string> tail =
            c.policy.checkOut.undoInfoFailureEndsProgress
                ? std::vector<std::string>{"pos 100", "range 0 100", failureLine[0], "end"}
                : std::vector<std::string>{"pos 100", "range 0 100", failureLine[0]};
        ASSERT_GE(events.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(events.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                           events.end()),
                  tail);
    }
}

// The question about a file checked out to another location: the explorer passes the
// check-out's question kind, the plug-in the undo's.
TEST(UndoCheckOutUnit, KindOfTheAnotherLocationQuestion) {
    for (const auto& [engine, policy, kind] :
         std::vector<std::tuple<const char*, CEnginePolicy, ContinueQuestion>>{
             {"plug-in", PluginEnginePolicy(), ContinueQuestion::undoCheckOut},
             {"explorer", ExplorerEnginePolicy(), ContinueQuestion::checkOut}}) {
        SCOPED_TRACE(engine);
        CUnitTestBed bed;
        ServeCheckedOutFiles(bed, "$/Q");
        bed.prompts.Reply(Answer::no);
        const COperationResult result = RunUndoCheckOut(bed.Core(policy), OneFile(bed));
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(bed.requests.Codes(), std::vector<std::string>{"100"});
        EXPECT_EQ(bed.prompts.questions,
                  std::vector<std::string>{"continue: You already have file $/P/a.txt checked "
                                           "out to another location, continue?"});
        EXPECT_EQ(bed.prompts.continueKinds, std::vector<ContinueQuestion>{kind});
    }
}

// Cancel at the question about a file checked out by others, or by the user to another
// location: no later file is looked at and the files accepted before it are undone. The
// plug-in then reports "Completed" and 0, the explorer ends as cancelled with the summary's
// failure line. A Cancel at the first file leaves nothing to undo and sends no undo.
TEST(UndoCheckOutUnit, CancelAtTheQuestionAboutAFileCheckedOutElsewhere) {
    constexpr char kOthers[] = "continue: File $/P/{}.txt is checked out by others. continue?";
    constexpr char kElsewhere[] =
        "continue: You already have file $/P/{}.txt checked out to another location, "
        "continue?";
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        const char* question;  // with "{}" for the file's name
        std::size_t asked;     // the file asked about; the others are the user's own
        std::vector<std::string> undone;
        int status;
        const char* lastLine;
    };
    constexpr int kCanceled = kStatusCanceledByUser;
    const char* const completed = "1 Undoing check out $/P/a.txt...: Completed";
    const char* const canceled = "0 Undoing check out files ... : Canceled";
    const std::vector<Case> cases{
        {"plug-in", PluginEnginePolicy(), kOthers, 1, {"$/P/a.txt"}, kStatusSuccess, completed},
        {"plug-in", PluginEnginePolicy(), kElsewhere, 1, {"$/P/a.txt"}, kStatusSuccess, completed},
        {"plug-in", PluginEnginePolicy(), kOthers, 0, {}, kStatusSuccess, nullptr},
        {"explorer", ExplorerEnginePolicy(), kOthers, 1, {"$/P/a.txt"}, kCanceled, canceled},
        {"explorer", ExplorerEnginePolicy(), kElsewhere, 1, {"$/P/a.txt"}, kCanceled, canceled},
        {"explorer", ExplorerEnginePolicy(), kOthers, 0, {}, kCanceled, canceled},
    };
    const std::vector<std::string> names = {"a", "b", "c"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " " + c.question + " at " + names[c.asked]);
        CUnitTestBed bed;
        ServeCheckedOutFiles(bed);
        const auto mine = bed.requests.filesInfo;
        const bool others = c.question == kOthers;
        bed.requests.filesInfo = [&](CServerFileInfoArray& infos, bool extended) {
            const int status = mine(infos, extended);
            if (others) {
                infos[c.asked].checkedOutByUser = false;
            } else {
                infos[c.asked].checkOutProjects = "$/Q";
            }
            return status;
        };
        std::vector<std::string> undone;
        const auto undo = bed.requests.undo;
        bed.requests.undo = [&](std::vector<CUndoCheckOutItem>& items) {
            for (const CUndoCheckOutItem& item : items) {
                undone.push_back(item.serverPath);
            }
            return undo(items);
        };
        bed.prompts.Reply(Answer::cancel);
        CUndoCheckOutOptions options;
        options.localCopy = UndoLocalCopy::leave;
        for (const std::string& name : names) {
            options.serverPaths.push_back("$/P/" + name + ".txt");
            options.localPaths.push_back(bed.folder / (name + ".txt"));
        }
        const COperationResult result = RunUndoCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.status == kStatusSuccess ? "Completed" : "Canceled");
        EXPECT_EQ(undone, c.undone);
        const std::vector<std::string> codes = c.undone.empty()
                                                   ? std::vector<std::string>{"100"}
                                                   : std::vector<std::string>{"100", "43"};
        EXPECT_EQ(bed.requests.Codes(), codes);
        std::string question = c.question;
        question.replace(question.find("{}"), 2, names[c.asked]);
        EXPECT_EQ(bed.prompts.questions, std::vector<std::string>{question});
        // The files from the one asked about on are not undone, and say so.
        ASSERT_EQ(result.files.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(result.files[i].status, i < c.asked ? kStatusSuccess : kCanceled) << i;
        }
        const std::vector<std::string> lines = bed.sink.LineTexts();
        if (c.lastLine != nullptr) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.lastLine);
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), canceled), c.status == kCanceled ? 1 : 0);
    }
}

}  // namespace
}  // namespace qst
