// The explorer engine without a server: its progress and status slots, its private
// temporary folder, its questions as the dialogs answer them, and the entries whose
// failures a scripted request layer shows best (malformed and cancelled replies).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/ProjectUnits.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerTestEngine.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CheckInOptions;
using test::CTestExplorerEngine;
using test::GetLatestOptions;
using test::TempDir;

// ---- Progress and status ----------------------------------------------------------------

TEST(ExplorerEngineProgress, AStepsPercentLandsInTheSubRangeTruncatedTowardZero) {
    // The expected position is low + (high - low) * percent / 100 in integer arithmetic. The
    // falling row separates truncation from rounding down: 20 + (-330 / 100) is 20 - 3 = 17, where
    // rounding down would give 16. The rows at 0 and 100 percent pin both ends of a range.
    struct Case {
        int low;
        int high;
        int percent;
        int position;
    };
    const Case cases[] = {
        {5, 15, 50, 10},   // the middle of a sub-range
        {0, 100, 33, 33},  // the whole bar
        {10, 13, 50, 11},  // 10 + 150 / 100
        {20, 10, 33, 17},  // a falling range: 20 + (-330 / 100), the quotient toward zero
        {40, 60, 0, 40},  {40, 60, 100, 60},
    };
    // One engine serves the whole table, so a row must not depend on the range or position the row
    // before it left behind.
    CTestExplorerEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high) + " at " +
                     std::to_string(c.percent));
        // Forgets the events of the previous row. The comparison below expects a single event,
        // which also shows that setting a sub-range sends nothing by itself.
        engine.ClearWindow();
        // The range has to be set before the percent, because the percent is turned into a
        // position at the moment it is reported; a later range would not move a position already
        // sent.
        engine.SetSubRange(c.low, c.high);
        engine.SetProgress(c.percent);
        EXPECT_EQ(engine.GetSubRangeLow(), c.low);
        EXPECT_EQ(engine.GetSubRangeHigh(), c.high);
        EXPECT_EQ(engine.GetLastProgress(), c.position);
        EXPECT_EQ(engine.window.events,
                  std::vector<std::string>{"pos " + std::to_string(c.position)});
    }

    // The session's transfer drivers report a phase of their own through the same slot.
    engine.ClearWindow();
    // The two scalings nest: 100 percent of a phase that fills half the step is 50 percent of the
    // step, and 50 percent of 20..40 is 20 + 20 * 50 / 100 = 30.
    engine.SetSubRange(20, 40);
    engine.SetProgressRange(50, 0);  // the driver's phase is the first half of the step
    engine.SetScaledProgress(100);
    EXPECT_EQ(engine.window.events, std::vector<std::string>{"pos 30"});
}

TEST(ExplorerEngineProgress, TheWindowIsToldOfPositionsBeginAndEndAndNothingWithoutOne) {
    CTestExplorerEngine engine;
    engine.BeginProgress();
    // A position sent this way reaches the window as the number given, 77, between the begin and
    // end events and in the order of the calls.
    engine.SendProgressPosition(77);
    engine.EndProgress();
    EXPECT_EQ(engine.window.events, (std::vector<std::string>{"begin", "pos 77", "end"}));

    // From here on the engine has no window, so progress and status calls must return without
    // using the pointer. The recording window still holds its three earlier events, and a count
    // that stays at three shows that none of the later calls reached it.
    engine.SetProgressWindow(nullptr);
    engine.BeginProgress();
    engine.SetProgress(50);
    engine.ReportStatus("a", "b", kLineFailure);
    EXPECT_EQ(engine.window.events.size(), 3u);
}

TEST(ExplorerEngineStatus, LinesWithoutTextAreNotShown) {
    // The digit at the start of a shown line is its kind, 0 for a failure and 1 for information.
    // The first text is shown as information whatever kind is passed; the kind applies to the
    // second text. So "Getting a..." with "Refused" and kLineFailure gives a line of kind 1 and
    // then one of kind 0.
    struct Case {
        const char* first;
        const char* second;
        int kind;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"", "", kLineFailure, {}},
        {"", "Refused", kLineFailure, {"0 Refused"}},
        {"", "Completed", kLineInformation, {"1 Completed"}},
        {"Getting a...", "", kLineFailure, {"1 Getting a..."}},
        {"Getting a...", "Refused", kLineFailure, {"1 Getting a...", "0 Refused"}},
    };
    for (const Case& c : cases) {
        // A new engine for each row lets the report count below start from zero.
        CTestExplorerEngine engine;
        engine.ReportStatus(c.first, c.second, c.kind);
        EXPECT_EQ(engine.Lines(), c.shown) << c.first << "|" << c.second;
        // Both lines of a message travel in one report, so two texts still count as 1. When both
        // texts are empty the window is not called at all, rather than being given an empty
        // report.
        EXPECT_EQ(engine.window.reports, c.shown.empty() ? 0 : 1);
    }

    CTestExplorerEngine engine;
    // A ready list follows the same rule: the empty line in the middle is dropped, the others keep
    // their order and kinds, and the whole list is one report.
    engine.ShowStatusMessages({{1, "one"}, {0, ""}, {0, "two"}});
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 one", "0 two"}));
    EXPECT_EQ(engine.window.reports, 1);
}

TEST(ExplorerEngineStatus, OperationWords) {
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(0), "Getting");
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(1), "Checking out");
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(2), "Checking in");
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(3), "Undoing Check out");
    // The known operations are 0 to 3. The numbers just outside, 4 and -1, must give an empty
    // word, so a lookup has to check both ends of the range.
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(4), "");
    EXPECT_EQ(CQSTOperationEngine::GetOperationName(-1), "");
}

// ---- The private temporary folder -------------------------------------------------------

TEST(ExplorerEngineTempFolder, IsPrivateReplacedWithItsContentsAndGoesWithTheEngine) {
    TempDir base;
    const std::string first = base / "first";
    const std::string second = base / "second";
    fs::create_directories(first);
    fs::create_directories(second);

    // Declared outside the inner block, because the path is still needed after the engine has been
    // destroyed.
    std::string made;
    {
        // The engine lives in a block of its own, so that its destructor runs before the last
        // checks of the test.
        CTestExplorerEngine engine;
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with". The rest of the instance name is left open.
        EXPECT_EQ(engine.GetInstanceName().rfind("~_~0918KX", 0), 0u) << engine.GetInstanceName();
        // An engine makes no folder on its own; there is none until SetTempFolder names a parent
        // for it.
        EXPECT_EQ(engine.GetTempFolder(), "");

        engine.SetTempFolder(first);
        made = engine.GetTempFolder();
        // This has to stop the test on failure: with an empty path the lines below would write to
        // "/copy.txt" and "/sub" at the root of the file system.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(fs::path(made).parent_path(), fs::path(first));
        // The folder's name has to begin with the instance name, but something may follow it.
        EXPECT_EQ(fs::path(made).filename().string().rfind(engine.GetInstanceName(), 0), 0u);
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        // The mask drops the file type bits that stat returns along with the permissions. 0700
        // leaves read, write and search to the owner and nothing to the group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The stream is a temporary, so it is closed, and the text written, by the end of the
        // statement.
        std::ofstream(made + "/copy.txt") << "server version";
        fs::create_directories(made + "/sub");
        std::ofstream(made + "/sub/deep.txt") << "x";
        // A read-only file is put into the folder so that removing the folder is also tried with
        // contents that cannot be written to.
        fs::permissions(made + "/copy.txt", fs::perms::owner_read);

        // A link inside to a folder outside: removing the folder never follows it.
        const std::string outside = base / "outside";
        // This folder lies beside the engine's parent folders, not inside them. If removal went
        // through the link, keep.txt would be gone, and the check after the switch would show it.
        fs::create_directories(outside);
        std::ofstream(outside + "/keep.txt") << "not the engine's";
        fs::create_directory_symlink(outside, made + "/link");

        // Another folder: the first one goes with what it holds.
        engine.SetTempFolder(second + "/");
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
        // The new parent was given with a trailing slash; the folder must still come out directly
        // below it.
        made = engine.GetTempFolder();
        EXPECT_EQ(fs::path(made).parent_path(), fs::path(second));

        // A folder that does not exist gives none; the one made before goes too.
        engine.SetTempFolder(base / "missing");
        // At this point the variable still names the folder made below "second", so the next check
        // is about that old folder. The last one shows that the missing parent is not created on
        // the way.
        EXPECT_EQ(engine.GetTempFolder(), "");
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(fs::exists(base / "missing"));

        // A parent that works must give a folder again after one that failed. The folder has to
        // exist here, or the check after the block would pass without the destructor having
        // removed anything.
        engine.SetTempFolder(first);
        made = engine.GetTempFolder();
        ASSERT_TRUE(fs::exists(made));
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(first)) << "only the engine's own folder is removed";
}

// ---- Questions --------------------------------------------------------------------------

TEST(ExplorerQuestions, EachPromptShowsItsDialogAndTurnsItsButtonsIntoAnAnswer) {
    // Names the prompt method to call. The first two values go to the same method and differ in
    // its first argument, which decides whether a merge is offered and so which dialog appears.
    enum class Prompt { writableMerge, writable, yesNo, undoChanged, recover, continueOut };
    struct Case {
        const char* name;
        Prompt prompt;
        // Button, option and box are what the user does in the dialog. The box decides about "all"
        // where the dialog uses it; in the yes/no dialogs it has no effect, since "yes" with the
        // box ticked still answers for one file, and the "all" buttons do that job there.
        QuestionButton button;
        // The meaning of an option belongs to its dialog. For a writable file 0 leaves and 1
        // replaces, so 1 is a yes; for a deleted copy 0 recovers and 1 purges, so 1 is a no. An
        // option outside these, such as 2, becomes a cancel.
        int option;
        bool box;
        QuestionDialog dialog;
        Answer choice;
        bool applyToAll;
    };
    using A = Answer;
    using B = QuestionButton;
    using D = QuestionDialog;
    // A cancel never applies to all, whatever the box said.
    const std::vector<Case> cases = {
        {"merge offered: replace", Prompt::writableMerge, B::replace, 0, false, D::threeWayMerge,
         A::yes, false},
        {"merge offered: merge for all", Prompt::writableMerge, B::merge, 0, true, D::threeWayMerge,
         A::merge, true},
        {"merge offered: leave", Prompt::writableMerge, B::leave, 0, false, D::threeWayMerge, A::no,
         false},
        {"merge offered: cancel", Prompt::writableMerge, B::cancel, 0, true, D::threeWayMerge,
         A::cancel, false},
        {"writable: OK untouched leaves", Prompt::writable, B::ok, 0, false, D::writableFile, A::no,
         false},
        {"writable: replace for all", Prompt::writable, B::ok, 1, true, D::writableFile, A::yes,
         true},
        {"writable: cancel", Prompt::writable, B::cancel, 1, true, D::writableFile, A::cancel,
         false},
        {"writable: a button it lacks", Prompt::writable, B::merge, 1, true, D::writableFile,
         A::cancel, false},
        {"yes", Prompt::yesNo, B::yes, 0, true, D::yesNoAll, A::yes, false},
        {"yes all", Prompt::yesNo, B::yesAll, 0, false, D::yesNoAll, A::yes, true},
        {"no", Prompt::yesNo, B::no, 0, true, D::yesNoAll, A::no, false},
        {"no all", Prompt::yesNo, B::noAll, 0, false, D::yesNoAll, A::no, true},
        {"yes/no: cancel", Prompt::yesNo, B::cancel, 0, true, D::yesNoAll, A::cancel, false},
        {"yes/no: OK is no answer", Prompt::yesNo, B::ok, 0, false, D::yesNoAll, A::cancel, false},
        {"changed copy: no all", Prompt::undoChanged, B::noAll, 0, false, D::yesNoAllCompact, A::no,
         true},
        {"changed copy: yes", Prompt::undoChanged, B::yes, 0, false, D::yesNoAllCompact, A::yes,
         false},
        {"deleted copy: OK untouched recovers", Prompt::recover, B::ok, 0, false, D::recoverPurge,
         A::yes, false},
        {"deleted copy: purge for all", Prompt::recover, B::ok, 1, true, D::recoverPurge, A::no,
         true},
        {"deleted copy: an option it lacks", Prompt::recover, B::ok, 2, true, D::recoverPurge,
         A::cancel, false},
        {"continue: yes all", Prompt::continueOut, B::yesAll, 0, false, D::yesNoAllWithTopic,
         A::yes, true},
        {"continue: cancel", Prompt::continueOut, B::cancel, 0, true, D::yesNoAllWithTopic,
         A::cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a new engine for each row, the list of asked questions holds this row's question
        // alone.
        CTestExplorerEngine engine;
        IEnginePrompts& prompts = engine.Core().Prompts();
        // The answer has to be in place before the prompt is called, because the prompt shows its
        // dialog and returns the reply within the same call.
        engine.questions.Close(c.button, c.option, c.box);
        const std::string text = std::string("Question: ") + c.name;
        CPromptReply reply;
        switch (c.prompt) {
            case Prompt::writableMerge:
                reply = prompts.AskLeaveOrReplaceWritableFile(true, text);
                break;
            case Prompt::writable:
                reply = prompts.AskLeaveOrReplaceWritableFile(false, text);
                break;
            case Prompt::yesNo:
                reply = prompts.AskCheckInOrUndoUnchangedFile(text);
                break;
            case Prompt::undoChanged:
                reply = prompts.AskUndoCheckOutChangedFile(text);
                break;
            case Prompt::recover:
                reply = prompts.AskRecoverOrPurgeDeletedCopy(text);
                break;
            case Prompt::continueOut:
                reply = prompts.AskContinueCheckedOutFile(ContinueQuestion::undoCheckOut, text);
                break;
        }
        EXPECT_EQ(reply.choice, c.choice);
        EXPECT_EQ(reply.applyToAll, c.applyToAll);
        // The checks below read the first element, so the test must stop here if no dialog was
        // shown. A count above one would mean that a single prompt asked twice.
        ASSERT_EQ(engine.questions.asked.size(), 1u);
        EXPECT_EQ(engine.questions.asked[0].dialog, c.dialog);
        EXPECT_EQ(engine.questions.asked[0].text, text);
        // Only the continue dialog carries a help topic: the question's kind.
        EXPECT_EQ(engine.questions.asked[0].helpTopic, c.dialog == D::yesNoAllWithTopic ? 2 : 0);
    }
}

// Enter presses each dialog's default button. Where an answer can lose the user's work, the
// default is the one that keeps it: the changed local copy stays, the changed file stays
// checked out.
TEST(ExplorerQuestions, EnterGivesTheAnswerThatLosesNothing) {
    using B = QuestionButton;
    using D = QuestionDialog;
    // Pairs each dialog with the button Enter presses and the answer that results. A change of a
    // default button, or of the option a dialog starts with, has to be weighed against this table.
    const struct {
        QuestionDialog dialog;
        QuestionButton button;
        int choice;
    } cases[] = {
        {D::writableFile, B::ok, kAnswerNo},         // leave the local copy
        {D::threeWayMerge, B::leave, kAnswerNo},     // leave the local copy
        {D::yesNoAllCompact, B::no, kAnswerNo},      // keep the changed file checked out
        {D::recoverPurge, B::ok, kAnswerYes},        // recover, not purge
        {D::yesNoAll, B::yes, kAnswerYes},           // loses nothing either way
        {D::yesNoAllWithTopic, B::yes, kAnswerYes},  // go on with the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dialog));
        EXPECT_EQ(DefaultButtonOf(c.dialog), c.button);
        // Nothing but the button is set. For the two dialogs that close with OK the answer
        // therefore rests on the option a new outcome holds: it must be the first one, which
        // leaves the writable file and recovers the deleted copy.
        CQuestionOutcome untouched;
        untouched.button = DefaultButtonOf(c.dialog);
        EXPECT_EQ(AnswerOfQuestion(c.dialog, untouched).choice, c.choice);
    }
}

// Each dialog knows its question, and so which of its answers throw the user's work away (the
// answers it marks for the layout check): every such answer and nothing else.
TEST(ExplorerQuestions, EachDialogKnowsTheAnswersThatLoseWork) {
    using B = QuestionButton;
    using D = QuestionDialog;
    using Q = EngineQuestion;
    // A button that loses work, and for OK the radio option it answers with.
    struct Losing {
        QuestionButton button;
        // Compared for OK alone. For the other buttons in the table the 0 is a filler, and they
        // lose work with either option.
        int option;
    };
    // An empty list is a claim too: no button of that dialog, with either option, may be marked as
    // losing work.
    const struct {
        QuestionDialog dialog;
        EngineQuestion question;
        std::vector<Losing> losing;
    } cases[] = {
        {D::writableFile, Q::writableFile, {{B::ok, 1}}},             // replace the local copy
        {D::threeWayMerge, Q::writableFileMerge, {{B::replace, 0}}},  // replace the local copy
        {D::yesNoAllCompact, Q::changedFile, {{B::yes, 0}, {B::yesAll, 0}}},  // changes go
        {D::recoverPurge, Q::deletedCopy, {}},  // purging keeps the local file to add anew
        {D::yesNoAll, Q::unchangedFile, {}},
        {D::yesNoAllWithTopic, Q::continueCheckedOut, {}},
    };
    // The buttons are tried on every dialog, including those a dialog does not have, which must
    // not be marked either. The list is written by hand, so a new button goes untested until it is
    // added here.
    const QuestionButton every[] = {B::cancel, B::ok,     B::replace, B::merge, B::leave,
                                    B::yes,    B::yesAll, B::no,      B::noAll};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dialog));
        EXPECT_EQ(QuestionOf(c.dialog), c.question);
        for (const QuestionButton button : every) {
            // Two options for each of the nine buttons make 18 outcomes per dialog.
            for (const int option : {0, 1}) {
                CQuestionOutcome outcome;
                outcome.button = button;
                outcome.selectedOption = option;
                const bool expected =
                    std::any_of(c.losing.begin(), c.losing.end(), [&](const Losing& losing) {
                        // For example, OK on the writable file dialog matches with option 1 and
                        // not with option 0, while the replace button on the merge dialog matches
                        // with both.
                        return losing.button == button &&
                               (button != B::ok || losing.option == option);
                    });
                // Comparing with the expected value, instead of testing the losing rows alone,
                // also catches an answer that is marked although it loses nothing.
                EXPECT_EQ(LosesWork(c.dialog, outcome), expected)
                    << static_cast<int>(button) << " " << option;
            }
        }
        // Enter, with the radio options as the dialog opens them, keeps the work.
        CQuestionOutcome untouched;
        untouched.button = DefaultButtonOf(c.dialog);
        // Set openly here, so that this check does not depend on what a new outcome starts with.
        untouched.selectedOption = 0;
        EXPECT_FALSE(LosesWork(c.dialog, untouched));
    }
}

// With no one to ask, the prompt must neither use the null pointer nor make up a yes or a no. It
// returns a cancel, and one that is not marked for all files.
TEST(ExplorerQuestions, WithoutDialogsEveryQuestionIsCancelled) {
    CTestExplorerEngine engine;
    engine.SetQuestionDialogs(nullptr);
    const CPromptReply reply = engine.Core().Prompts().AskCheckInOrUndoUnchangedFile("Go on?");
    EXPECT_EQ(reply.choice, Answer::cancel);
    EXPECT_FALSE(reply.applyToAll);
}

// ---- Paths and names --------------------------------------------------------------------

TEST(ExplorerPaths, SplittingAndMappingServerAndLocalPaths) {
    struct Split {
        const char* path;
        const char* parent;
        const char* name;
    };
    // The last slash divides the path. The root is its own parent with an empty name, and a path
    // that ends in a slash also has an empty name: "$/A/B/" gives the parent "$/A/B", not "$/A".
    for (const Split& row : std::vector<Split>{{"$/A/b.txt", "$/A", "b.txt"},
                                               {"$/A", "$/", "A"},
                                               {"$/", "$/", ""},
                                               {"$/A/B/", "$/A/B", ""}}) {
        std::string parent;
        std::string name;
        SplitProjectPath(row.path, parent, name);
        EXPECT_EQ(parent, row.parent) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }
    // Local paths follow the same rule with "/" as the root, so the parent of "/x.txt" keeps its
    // slash instead of becoming empty.
    for (const Split& row : std::vector<Split>{
             {"/w/a/x.txt", "/w/a", "x.txt"}, {"/x.txt", "/", "x.txt"}, {"/", "/", ""}}) {
        std::string folder;
        std::string name;
        SplitLocalPath(row.path, folder, name);
        EXPECT_EQ(folder, row.parent) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }

    // A server item becomes a local path only below its own project, and only when every
    // step of the way is a name a folder can hold.
    struct Map {
        // An empty expected local path means that the item is refused, and a caller has to treat
        // it that way. The first two rows show that a trailing slash on the folder is not doubled,
        // and that the result keeps the spelling of the item: "$/a/B/c.txt" matches the project
        // "$/A" and gives "/w/B/c.txt".
        const char* project;
        const char* folder;
        const char* item;
        const char* local;
    };
    const std::vector<Map> maps = {
        {"$/A", "/w/", "$/A/b/c.txt", "/w/b/c.txt"},
        {"$/A", "/w", "$/a/B/c.txt", "/w/B/c.txt"},  // server paths compare without case
        {"$/", "/w", "$/top.txt", "/w/top.txt"},
        {"$/A", "/w", "$/A", ""},                // the project itself
        {"$/A", "/w", "$/AB/c.txt", ""},         // a sibling whose name begins alike
        {"$/A", "/w", "$/Other/b.txt", ""},      // not below the project at all
        {"$/A", "/w", "$/A/../etc/passwd", ""},  // a step that leaves the folder
        {"$/A", "/w", "$/A/./b.txt", ""},        // a step that names no folder
        {"$/A", "/w", "$/A//b.txt", ""},         // an empty step
        {"$/A", "/w", "$/A/b\\..\\c.txt", ""},   // a separator inside a name
        {"$/A", "/w", "$/A/b\x01.txt", ""},      // a control character
        {"A", "/w", "$/A/b.txt", ""},            // a project that is no server path
        {"$/A", "", "$/A/b.txt", ""},            // no local folder
    };
    for (const Map& row : maps) {
        EXPECT_EQ(MapProjectPathToLocal(row.project, row.folder, row.item), row.local)
            << row.project << " " << row.folder << " " << row.item;
    }
}

TEST(ExplorerPaths, NamesFromTheServerOrTheUserThatBecomeLocalPaths) {
    // A name in a reply joined to a local folder.
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "a\nb"}) {
        // Preset so that a refusal can be seen to leave the output path alone. Among the refused
        // names, the one with a zero byte is built with its length, 3; made from the plain literal
        // it would end after "a" and be a valid name.
        std::string path = "unchanged";
        std::string message;
        EXPECT_EQ(JoinLocalItemPath("/w", bad, path, message), kStatusPathNotFound) << bad;
        EXPECT_EQ(path, "unchanged");
        EXPECT_FALSE(message.empty());
    }
    std::string path;
    std::string message;
    // Two leading dots are fine when more follows, because just the names "." and ".." themselves
    // are steps. The exact text also shows that the slash at the end of the folder is not doubled.
    ASSERT_EQ(JoinLocalItemPath("/w/", "..x.txt", path, message), 0);
    EXPECT_EQ(path, "/w/..x.txt");

    // A project path a user types: each name is checked; "." and ".." name no project and
    // would lead a working folder out of its parent, so they are refused too.
    struct Check {
        const char* path;
        bool valid;
        std::string message;
    };
    // The refusal text depends on the fault. A step made of dots is named by itself, so "$/A/../B"
    // ends in ".."; an empty step or a missing "$/" gives the whole path; the root gives the bare
    // text; and a forbidden character has a text of its own. Spaces around a path do not make it
    // invalid.
    const std::vector<Check> checks = {
        {"$/A/B", true, ""},
        {"  $/A/B  ", true, ""},
        {"$/A/./B", false, std::string(kTextInvalidProjectName) + "."},
        {"$/A/../B", false, std::string(kTextInvalidProjectName) + ".."},
        {"$/A/.../B", false, std::string(kTextInvalidProjectName) + "..."},
        {"$/A//B", false, std::string(kTextInvalidProjectName) + "$/A//B"},
        {"$/A/B%", false, kTextInvalidCharacter},
        {"$/A/B\\C", false, kTextInvalidCharacter},
        {"$/", false, kTextInvalidProjectName},
        {"A/B", false, std::string(kTextInvalidProjectName) + "A/B"},
    };
    for (const Check& row : checks) {
        std::string why;
        EXPECT_EQ(IsValidProjectPath(row.path, why), row.valid) << row.path;
        // The text is compared for refused paths alone; what the variable holds after a valid one
        // is left open.
        if (!row.valid) {
            EXPECT_EQ(why, row.message) << row.path;
        }
    }

    // Whether a check-out's project is one of the current projects.
    EXPECT_TRUE(IsProjectInPathList("$/A/x.txt", ""));
    // The list is separated by semicolons. An empty list accepts any project, and case and a
    // trailing slash in an entry do not matter. The file's own project must be listed:
    // "$/A/B/x.txt" is refused although "$/A", which lies above it, is in the list.
    EXPECT_TRUE(IsProjectInPathList("$/b/x.txt", "$/A;$/B/"));
    EXPECT_TRUE(IsProjectInPathList("$/a/x.txt", "$/A;$/B/"));
    EXPECT_FALSE(IsProjectInPathList("$/A/B/x.txt", "$/A;$/B/"));
}

// ---- The slots as the shared work sees them ---------------------------------------------

TEST(ExplorerEngineSlots, TheOperationsQuestionsReachTheirDialogsWithTheirHelpTopics) {
    CTestExplorerEngine engine;
    IEnginePrompts& prompts = engine.Core().Prompts();
    for (int k = 0; k < 8; ++k) {
        engine.questions.Close(QuestionButton::yesAll);
    }
    engine.questions.Close(QuestionButton::ok, 1, true);
    engine.questions.Close(QuestionButton::merge);

    EXPECT_EQ(prompts.AskCheckInOrUndoUnchangedFile("unchanged?").choice, Answer::yes);
    EXPECT_EQ(prompts.AskUndoCheckOutChangedFile("changed?").choice, Answer::yes);
    for (const ContinueQuestion kind :
         {ContinueQuestion::checkIn, ContinueQuestion::checkOut, ContinueQuestion::undoCheckOut}) {
        // The yes comes from the "yes all" button, so it must also be passed on as an answer for
        // all files.
        const CPromptReply reply = prompts.AskContinueCheckedOutFile(kind, "go on?");
        EXPECT_EQ(reply.choice, Answer::yes);
        EXPECT_TRUE(reply.applyToAll);
    }
    // The replies of these three prompts are not looked at. They are asked for the dialogs they
    // bring up, which the list below compares.
    prompts.AskRecoverOrPurgeDeletedCopy("recover?");
    prompts.AskLeaveOrReplaceWritableFile(false, "replace?");
    prompts.AskLeaveOrReplaceWritableFile(true, "merge?");

    using D = QuestionDialog;
    // Reduces the questions to dialog and help topic, in the order they were asked, so a swapped
    // dialog and a swapped order both show. The topics of the continue dialog are 0, 1 and 2 for
    // check in, check out and undo; the 0 there is a real topic, while for the other dialogs it
    // means none.
    std::vector<std::pair<D, int>> shown;
    for (const CQuestion& question : engine.questions.asked) {
        shown.emplace_back(question.dialog, question.helpTopic);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<D, int>>{{D::yesNoAll, 0},
                                                     {D::yesNoAllCompact, 0},
                                                     {D::yesNoAllWithTopic, 0},
                                                     {D::yesNoAllWithTopic, 1},
                                                     {D::yesNoAllWithTopic, 2},
                                                     {D::recoverPurge, 0},
                                                     {D::writableFile, 0},
                                                     {D::threeWayMerge, 0}}));

    // A step the shared work reports lands in the engine's sub-range.
    engine.ClearWindow();
    // Starting the step already moves the bar to its low end, 40. Reporting 50 percent then gives
    // 40 + 20 * 50 / 100 = 50, and the engine's own last position must agree with what the window
    // was told.
    engine.Core().StepProgress(40, 60);
    engine.Core().Sink().ReportStepProgress(50);
    EXPECT_EQ(engine.window.events, (std::vector<std::string>{"pos 40", "pos 50"}));
    EXPECT_EQ(engine.GetLastProgress(), 50);
}

// ---- Entries over a scripted request layer ----------------------------------------------

class ExplorerScriptedTest : public ::testing::Test {
protected:
    // The entries send their requests to the scripted layer from the start, so these tests run
    // without a server.
    ExplorerScriptedTest() { engine.UseRequestLayer(&requests); }

    // Every project, item and state of the cache below the project, as text.
    std::vector<std::string> Snapshot(const std::string& project) {
        // The project's own path comes first, so a project without items or sub-projects still
        // leaves a line, and one that appears or vanishes changes the result.
        std::vector<std::string> shown{project};
        CFileItemInfoArray items;
        cache().GetProjectItems(project, items);
        for (const CFileItemInfo& item : items) {
            // The text holds the path, the icon code and the users who have the file checked out.
            // A change to another field of the item would not show in a comparison of two
            // snapshots.
            shown.push_back(JoinProjectPath(project, item.name) + " " +
                            std::to_string(item.iconCode) + " " + item.checkedOutUsers);
        }
        CProjectInfoArray subs;
        // Goes down into each sub-project and adds its lines after the project's own items. The
        // order follows the cache, so two snapshots are equal only if the order is too.
        cache().GetSubProjects(project, subs);
        for (const CProjectInfo& sub : subs) {
            const std::vector<std::string> below = Snapshot(JoinProjectPath(project, sub.name));
            shown.insert(shown.end(), below.begin(), below.end());
        }
        return shown;
    }
    CProjectTreeCache& cache() { return engine.GetProjectTreeCache(); }

    // Declared before the engine on purpose to be kept that way: members are destroyed in reverse
    // order, so the request layer outlives the engine that was given a pointer to it.
    test::CHandlerRequests requests;
    CTestExplorerEngine engine;
    bool cancelled = false;
    std::string message;
};

TEST_F(ExplorerScriptedTest, ACheckedOutReplyWithBadLinksEndsWith12008AndLeavesTheCache) {
    cache().AddProject("$/", "P");
    cache().AddItem("$/P", "a.txt");
    // Reads the item, changes the copy and writes it back, so that the cache holds a check-out. An
    // entry that cleared the old check-outs before it had checked the reply would lose this one,
    // and the snapshot would differ.
    CFileItemInfo mine = cache().GetItem("$/P", "a.txt");
    mine.iconCode = kIconCheckedOut;
    mine.checkedOutUsers = "admin";
    cache().UpdateItem("$/P", "a.txt", mine);
    const std::vector<std::string> before = Snapshot("$/P");

    // The links are positions in the reply's own list, counted from 0. In the first reply the
    // entry at 1 names 1 as its next file, which is itself; in the second, 7 lies outside a list
    // of one; in the third, "P" names position 1 in two of its links.
    const std::vector<CServerItemInfoArray> replies = {
        // A file chain that loops back on itself.
        {test::TreeItem("P", -1, 1), test::TreeItem("b.txt", -1, -1, 1)},
        // A sub-project link past the end of the list.
        {test::TreeItem("P", 7)},
        // An item linked to twice.
        {test::TreeItem("P", 1, 1), test::TreeItem("S")},
    };
    for (const CServerItemInfoArray& reply : replies) {
        engine.ClearWindow();
        // The request itself reports success, so the error expected below can come only from the
        // check of the links and not from the transfer.
        requests.checkedOut = [&](CServerItemInfoArray& items) {
            items = reply;
            return kStatusSuccess;
        };
        EXPECT_EQ(engine.GetCheckedOutItems("$/P", true, cancelled, message),
                  kStatusThreadOrBufferError);
        // The links must be checked before the merge begins. An error found halfway through would
        // leave the cache with part of the reply.
        EXPECT_EQ(Snapshot("$/P"), before);
        const std::vector<std::string> lines = engine.Lines();
        // The two lines are read by index below, so a different count has to stop the test first.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "1 Getting checked out items info of $/P...");
        // The failure line and the message handed to the caller carry the same text.
        EXPECT_EQ(lines[1], "0 " + message);
    }
}

TEST_F(ExplorerScriptedTest, ACancelEndsAnEntryWith30016AndAFailureLine) {
    cache().AddProject("$/", "Web");
    cache().MarkProjects({"$/Web"});

    // This handler would succeed, so a cancelled status can come only from the cancel set up
    // below. The same holds for the label and tree handlers further down.
    requests.webProjects = [](std::vector<std::string>& projects, std::vector<std::string>&) {
        projects = {"$/Web"};
        return kStatusSuccess;
    };
    // Holds the code of the request that is to end as cancelled. It has to be changed before each
    // of the three entries, because each of them sends a different request.
    requests.cancelOn = "37";
    EXPECT_EQ(engine.GetWebProjects(message), kStatusCanceledByUser);
    // This entry shows a single line, a failure that names the work and the cancel together. The
    // label and refresh entries below first announce their work and then add the cancel as a
    // second line.
    EXPECT_EQ(engine.Lines(), std::vector<std::string>{"0 Getting web projects ... : Canceled"});

    engine.ClearWindow();
    requests.label = [](const std::string&, const std::string&, platform::COleDateTime&) {
        return kStatusSuccess;
    };
    requests.cancelOn = "33";
    // The helper splits the result into the status it returns, the cancelled flag and the message,
    // so this entry can be checked like those that fill these variables themselves.
    EXPECT_EQ(test::Outcome(engine.Label({.itemPath = "$/Web", .label = "L1", .comment = ""}),
                            cancelled, message),
              kStatusCanceledByUser);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Labeling $/Web...", "0 Canceled"}));

    // A tree reply that arrived whole is merged, yet the refresh ends cancelled and reads no
    // web projects.
    engine.ClearWindow();
    // The root links to position 1, the entry "New", so a merge of this reply adds the project
    // "$/New" to the cache.
    requests.tree = [](CServerItemInfoArray& items) {
        items = {test::TreeItem("$/", 1), test::TreeItem("New")};
        return kStatusSuccess;
    };
    // Drops the calls of the two entries above. Without this the list of codes checked below would
    // also hold their requests.
    requests.calls.clear();
    requests.cancelOn = "59";
    EXPECT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message),
              kStatusCanceledByUser);
    // The tree request must be the last one sent. A refresh that carried on after the cancel would
    // add the web projects request to this list.
    EXPECT_EQ(requests.Codes(), std::vector<std::string>{"59"});
    // The project is in the cache, so the merge took place although the entry reports a cancel. A
    // caller must not take a cancelled refresh to mean that the cache is unchanged.
    EXPECT_NE(cache().HasProject("$/New"), 0);
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Updating project tree of $/...", "0 Canceled"}));
}

TEST_F(ExplorerScriptedTest, TheWebProjectsMarkExactlyTheirCachedProjects) {
    cache().AddProject("$/", "A");
    cache().AddProject("$/", "B");
    // Starts with the mark on the wrong project, so the reply has to do both things: take it from
    // "$/A" and give it to "$/B".
    cache().MarkProjects({"$/A"});
    // "$/Missing" is not in the cache. It must be passed over without an error and without keeping
    // "$/B" from being marked.
    std::vector<std::string> served = {"$/B", "$/Missing"};
    // The handler refers to the list above instead of copying it, so changing that list later in
    // the test changes the next reply.
    requests.webProjects = [&](std::vector<std::string>& projects,
                               std::vector<std::string>& folders) {
        projects = served;
        // Projects and folders are parallel lists, so the folder list is given the same length as
        // the projects.
        folders.assign(served.size(), "/srv/www");
        return kStatusSuccess;
    };
    EXPECT_EQ(engine.GetWebProjects(message), 0);
    EXPECT_FALSE(cache().GetProjectInfo("$/A").webProject);
    EXPECT_TRUE(cache().GetProjectInfo("$/B").webProject);
    EXPECT_TRUE(engine.Lines().empty()) << "success is silent";

    // An empty reply is a valid answer that means no web projects, so the mark set a moment ago
    // has to go.
    served.clear();
    EXPECT_EQ(engine.GetWebProjects(message), 0);
    EXPECT_FALSE(cache().GetProjectInfo("$/B").webProject);

    // The list entry hands the lists out and leaves the marks alone.
    served = {"$/A"};
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    // "$/A" is in the reply but stays unmarked in the cache, which separates this entry from
    // GetWebProjects although both are served by the same handler.
    EXPECT_EQ(engine.ListWebProjects(projects, folders, message), 0);
    EXPECT_EQ(projects, std::vector<std::string>{"$/A"});
    EXPECT_EQ(folders, std::vector<std::string>{"/srv/www"});
    EXPECT_FALSE(cache().GetProjectInfo("$/A").webProject);
}

// ---- The check-out folders it keeps ------------------------------------------------------

// Undo of listed files uses each file's check-out folder on this computer; a folder the
// cache records for another computer is never used.
TEST(ExplorerEngineCheckOutFolders, UndoOfListedFilesUsesTheFoldersOfThisComputerOnly) {
    // A plain engine is enough, because the test fills the cache by hand and stops at the
    // assembled options; the undo itself is not run.
    CQSTOperationEngine engine;
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    ASSERT_EQ(cache.AddProject("$/", "P"), 1);
    for (const char* name : {"here.txt", "there.txt", "plain.txt"}) {
        ASSERT_EQ(cache.AddItem("$/P", name), 1);
    }
    // Records the folder as a check-out on this computer. The next file gets its folder and a
    // foreign computer name written straight into its cache entry, and the third gets no record at
    // all.
    engine.SetCachedCheckOutFolder("$/P/here.txt", "/home/u/elsewhere");
    CFileItemInfo there = cache.GetItemByPath("$/P/there.txt");
    there.checkOutFolder = "/mnt/other-pc/work";
    there.checkOutComputer = "other-pc";
    cache.UpdateItemByPath("$/P/there.txt", there);

    CommandSettings settings;
    settings.recursive = true;
    settings.endOfLine = EndOfLine::unixLf;
    settings.fileTime = FileTimeMode::checkIn;
    settings.unchangedFile = Answer::no;
    settings.changedFile = Answer::yes;
    const CommandSelection selection{
        "$/P", true, {"here.txt", "there.txt", "plain.txt"}, {0, 1, 2}};
    // The lookup passed as the last argument is asked for a file's check-out folder by its server
    // path. Where it yields no folder of this computer, the file falls back to the working folder
    // "/w".
    const EverydayCall call =
        AssembleEverydayCall(
            EverydayCommand::undoCheckOut, selection,
            SkippedDialogOptions(EverydayCommand::undoCheckOut, selection, "/w", settings), "/w",
            settings, [&](const std::string& path) { return engine.GetLocalCheckOutFolder(path); })
            .call;
    // One path for each selected file, in the order of the selection. The folder recorded for
    // other-pc does not appear: on this computer that path could be missing or belong to something
    // else.
    EXPECT_EQ(
        LocalPathsOf(call.options),
        (std::vector<std::string>{"/home/u/elsewhere/here.txt", "/w/there.txt", "/w/plain.txt"}));
}

// ---- What the calls hand to the typed entries ----------------------------------------------

// Keeps what the typed entries receive instead of running them.
class COptionsKeepingEngine final : public CQSTOperationEngine {
public:
    // The three fields are empty until an entry is called, so a call that reaches no entry, or one
    // of the wrong group, is seen as a missing value. For calls with listed files this one stays
    // empty, as they have no project.
    std::optional<CProjectSelection> project;
    std::optional<EverydayOptions> options;
    std::optional<CGetFileOptions> fileOptions;

    COperationResult GetLatest(const CGetLatestOptions& given) override {
        return Keep(std::nullopt, given);
    }
    // A project's get takes the copy options only: its files are the project's.
    COperationResult GetLatest(const CProjectSelection& selection,
                               const CGetOptions& given) override {
        // The table compares CGetLatestOptions, so the copy options are placed into one. The
        // assignment through the base reference fills the base part alone; the path lists stay
        // empty, as the project rows expect.
        CGetLatestOptions kept;
        static_cast<CGetOptions&>(kept) = given;
        return Keep(selection, kept);
    }
    COperationResult CheckOut(const CCheckOutOptions& given) override {
        return Keep(std::nullopt, given);
    }
    COperationResult CheckOut(const CProjectSelection& selection,
                              const CCheckOutOptions& given) override {
        return Keep(selection, given);
    }
    COperationResult CheckIn(const CCheckInOptions& given) override {
        return Keep(std::nullopt, given);
    }
    COperationResult CheckIn(const CProjectSelection& selection,
                             const CCheckInOptions& given) override {
        return Keep(selection, given);
    }
    COperationResult UndoCheckOut(const CUndoCheckOutOptions& given) override {
        return Keep(std::nullopt, given);
    }
    COperationResult UndoCheckOut(const CProjectSelection& selection,
                                  const CUndoCheckOutOptions& given) override {
        return Keep(selection, given);
    }
    COperationResult GetFileVersion(const CGetFileOptions& given) override {
        // Kept apart from the everyday options, because a file version call has its own type with
        // one path, a version and a target.
        fileOptions = given;
        return {};
    }

private:
    // All everyday entries end here, so they store their arguments in the same way. The default
    // result they return has to come out of the call as status 0, which the test asserts for each
    // row.
    COperationResult Keep(const std::optional<CProjectSelection>& selection,
                          const EverydayOptions& given) {
        project = selection;
        options = given;
        return {};
    }
};

// Each everyday call and each file version call reaches its typed entry with the options it
// holds, unchanged: the selection, and every field of the unit's options. Values of one type
// differ within a row, and the flags take each pattern across an entry's rows, so two fields
// mixed up on the way show.
TEST(ExplorerEngineEntries, TheCallsHandTheirOptionsToTheTypedEntriesUnchanged) {
    const std::vector<std::string> servers{"$/P/a.txt"};
    const std::vector<std::string> locals{"/w/a.txt"};
    // The two flags sit side by side and have the same type, so the compiler would not notice if
    // they were swapped. The rows use true with false and false with true, which makes a swap
    // visible.
    const auto tree = [](bool recursive, bool buildTree) {
        return CProjectSelection{.projectPath = "$/P",
                                 .localFolder = "/w",
                                 .recursive = recursive,
                                 .localFoldersBelow = buildTree};
    };
    // The entry text is just a label for failure messages. A row has either a project and empty
    // path lists, or no project and filled lists, which is how the two forms of each entry are
    // told apart.
    struct Case {
        const char* entry;
        std::optional<CProjectSelection> project;
        EverydayOptions options;
    };
    const Case cases[] = {
        {"GetLatestVersion", tree(true, false),
         GetLatestOptions({.serverPaths = {},
                           .localPaths = {},
                           .makeWritable = true,
                           .writableFile = Answer::no,
                           .endOfLine = EndOfLine::unixLf,
                           .fileTime = FileTimeMode::checkIn})},
        {"GetLatestVersion", tree(false, true),
         GetLatestOptions({.serverPaths = {},
                           .localPaths = {},
                           .makeWritable = true,
                           .writableFile = Answer::merge,
                           .endOfLine = EndOfLine::mac,
                           .fileTime = FileTimeMode::modification})},
        {"GetLatestVersion of listed files", std::nullopt,
         GetLatestOptions({.serverPaths = servers,
                           .localPaths = locals,
                           .makeWritable = true,
                           .writableFile = Answer::no,
                           .endOfLine = EndOfLine::unixLf,
                           .fileTime = FileTimeMode::checkIn})},
        {"CheckOut", tree(true, false),
         CCheckOutOptions{.serverPaths = {},
                          .localPaths = {},
                          .comment = "why",
                          .getLocalCopy = false,
                          .writableFile = Answer::no,
                          .endOfLine = EndOfLine::unixLf,
                          .fileTime = FileTimeMode::checkIn}},
        {"CheckOut", tree(false, true),
         CCheckOutOptions{.serverPaths = {},
                          .localPaths = {},
                          .comment = "",
                          .getLocalCopy = false,
                          .writableFile = Answer::yes,
                          .endOfLine = EndOfLine::mac,
                          .fileTime = FileTimeMode::modification}},
        {"CheckOut of listed files", std::nullopt,
         CCheckOutOptions{.serverPaths = servers,
                          .localPaths = locals,
                          .comment = "why",
                          .getLocalCopy = false,
                          .writableFile = Answer::no,
                          .endOfLine = EndOfLine::unixLf,
                          .fileTime = FileTimeMode::checkIn}},
        // Any two of CheckIn's five flags differ in one of its rows.
        {"CheckIn", tree(true, false),
         CheckInOptions({.serverPaths = {},
                         .localPaths = {},
                         .comment = "why",
                         .keepCheckedOut = true,
                         .unchangedFile = Answer::no,
                         .endOfLine = EndOfLine::unixLf})},
        {"CheckIn", tree(false, true),
         CheckInOptions({.serverPaths = {},
                         .localPaths = {},
                         .comment = "",
                         .keepCheckedOut = true,
                         .unchangedFile = Answer::yes,
                         .makeReadOnly = false,
                         .endOfLine = EndOfLine::mac})},
        {"CheckIn", tree(false, false),
         CheckInOptions(
             {.serverPaths = {}, .localPaths = {}, .comment = "x", .removeLocalCopy = true})},
        {"CheckIn of listed files", std::nullopt,
         CheckInOptions({.serverPaths = servers,
                         .localPaths = locals,
                         .comment = "why",
                         .keepCheckedOut = true,
                         .unchangedFile = Answer::no,
                         .endOfLine = EndOfLine::unixLf})},
        {"CheckIn of listed files", std::nullopt,
         CheckInOptions({.serverPaths = servers,
                         .localPaths = locals,
                         .comment = "",
                         .unchangedFile = Answer::yes,
                         .removeLocalCopy = true,
                         .endOfLine = EndOfLine::mac})},
        {"UndoCheckOut", tree(true, false),
         CUndoCheckOutOptions{.serverPaths = {},
                              .localPaths = {},
                              .localCopy = UndoLocalCopy::remove,
                              .changedFile = Answer::no,
                              .makeReadOnly = true,
                              .endOfLine = EndOfLine::unixLf,
                              .fileTime = FileTimeMode::current}},
        {"UndoCheckOut", tree(false, true),
         CUndoCheckOutOptions{.serverPaths = {},
                              .localPaths = {},
                              .localCopy = UndoLocalCopy::leave,
                              .changedFile = Answer::yes,
                              .makeReadOnly = true,
                              .endOfLine = EndOfLine::unixLf,
                              .fileTime = FileTimeMode::current}},
        {"UndoCheckOut of listed files", std::nullopt,
         CUndoCheckOutOptions{.serverPaths = servers,
                              .localPaths = locals,
                              .localCopy = UndoLocalCopy::remove,
                              .changedFile = Answer::no,
                              .makeReadOnly = true,
                              .endOfLine = EndOfLine::unixLf,
                              .fileTime = FileTimeMode::current}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new engine for each row, so that the values compared below cannot be left over from
        // the row before.
        COptionsKeepingEngine engine;
        CEngineCalls calls(engine);
        ASSERT_EQ(calls.Call(EverydayCall{
                      .byFieldName = ByFieldName{}, .project = c.project, .options = c.options}),
                  0);
        // Compares the presence of a project as well as its fields: a row of listed files fails if
        // the call went to the form that takes a project.
        EXPECT_EQ(engine.project, c.project);
        EXPECT_EQ(engine.options, c.options);
    }

    // One file at a version: the file's path joined, the version and the target.
    COptionsKeepingEngine engine;
    CEngineCalls calls(engine);
    // The call carries project and name separately and the entry takes one server path, so "$/P"
    // and "a.txt" must arrive as "$/P/a.txt". The target becomes the local path, and the answer
    // for a writable file arrives as writableFile.
    ASSERT_EQ(calls.Call(GetFileVersionCall{.byFieldName = ByFieldName{},
                                            .project = "$/P",
                                            .name = "a.txt",
                                            .version = 7,
                                            .target = "/w/b.txt",
                                            .makeWritable = true,
                                            .replaceWritable = Answer::no,
                                            .endOfLine = EndOfLine::unixLf,
                                            .fileTimeMode = FileTimeMode::checkIn}),
              0);
    // Stops the test if the entry was not reached, since the lines below read through the
    // optional.
    ASSERT_TRUE(engine.fileOptions.has_value());
    EXPECT_EQ(engine.fileOptions->serverPath, "$/P/a.txt");
    EXPECT_EQ(engine.fileOptions->version, 7);
    EXPECT_EQ(engine.fileOptions->localPath, "/w/b.txt");
    // Looks at the copy options through their base type, which leaves out the path, version and
    // target already checked above and lets them be compared with the base part of a get's
    // options.
    const CGetOptions& copies = *engine.fileOptions;
    const CGetOptions& expected = GetLatestOptions({.serverPaths = {},
                                                    .localPaths = {},
                                                    .makeWritable = true,
                                                    .writableFile = Answer::no,
                                                    .endOfLine = EndOfLine::unixLf,
                                                    .fileTime = FileTimeMode::checkIn});
    EXPECT_EQ(copies, expected);
}

}  // namespace
}  // namespace qst
