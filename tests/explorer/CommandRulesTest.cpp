// The explorer's operation commands apart from their windows: when the option dialog shows,
// what each command hands the engine with and without its dialog, the folder it makes
// first, the frame's enabling table, the facts it gathers and the Cloak text, and the projects a
// jump to a typed server path adds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/foundation/ProjectTreeCache.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/CacheSearches.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/Differences.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using Strings = std::vector<std::string>;

// A selection in the project tree: the flag is false and there are no file names or rows, so the
// project itself is what a command acts on.
CommandSelection Tree(const std::string& project) {
    return {project, false, {}, {}};
}

// A selection in the file list. Rows are numbered from 0 in the order of the names, so {"a", "b"}
// gets rows {0, 1} and the two arrays stay the same length. With no names it is a list with
// nothing selected, which is not the same as a tree selection.
CommandSelection List(const std::string& project, Strings names) {
    std::vector<int> rows;
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        rows.push_back(row);
    }
    // The names are moved away only here, after the loop above has used their count.
    return {project, true, std::move(names), std::move(rows)};
}

// The settings most tests start from. The expected calls below repeat these values, so a change
// here has to be made there too: unixLf and checkIn in the get and check-out options, yes for a
// changed file in the undo, no for an unchanged file in the check-in.
CommandSettings Settings() {
    CommandSettings settings;
    settings.recursive = true;
    settings.endOfLine = EndOfLine::unixLf;
    settings.fileTime = FileTimeMode::checkIn;
    settings.makeReadOnly = true;
    settings.unchangedFile = Answer::no;
    settings.changedFile = Answer::yes;
    return settings;
}

// Stands in for the lookup of a project's own working folder and finds none. In the tests that
// pass it, the local paths must therefore come from the working folder argument or from the
// dialog.
std::string NoFolder(const std::string&) {
    return {};
}

// The tree and the list have flags of their own. Get Latest has 1 in the tree and 0 in the list,
// so its dialog shows in the tree and is skipped in the list unless Shift is down; Check Out has
// them the other way round. Shift adds the dialog where the flag would skip it.
TEST(OperationCommands, TheDialogShowsByItsFlagOrWithShift) {
    CommandSettings settings;
    settings.tree = {1, 0, 1, 1};
    settings.list = {0, 1, 0, 1};
    struct Case {
        EverydayCommand command;
        bool list;
        bool shift;
        bool shown;
    };
    const Case cases[] = {
        {EverydayCommand::getLatest, false, false, true},
        {EverydayCommand::getLatest, true, false, false},
        {EverydayCommand::getLatest, true, true, true},
        {EverydayCommand::checkOut, false, false, false},
        {EverydayCommand::checkOut, false, true, true},
        {EverydayCommand::checkOut, true, false, true},
        {EverydayCommand::undoCheckOut, true, false, false},
        {EverydayCommand::undoCheckOut, false, false, true},
        // Check In always asks.
        {EverydayCommand::checkIn, true, false, true},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the message prints the command's number, the list flag and
        // Shift to identify the failing one.
        EXPECT_EQ(ShowsOptionDialog(c.command, c.list, settings, c.shift), c.shown)
            << static_cast<int>(c.command) << " list " << c.list << " shift " << c.shift;
    }
}

// A slash goes between project and name only where the project does not end in one already: "$/"
// and "a.txt" give "$/a.txt", while "$/P" needs the slash added.
TEST(OperationCommands, ServerPathsTakeNoSecondSlashAfterTheRoot) {
    EXPECT_EQ(ServerPathOfFile("$/", "a.txt"), "$/a.txt");
    EXPECT_EQ(ServerPathOfFile("$/P", "a.txt"), "$/P/a.txt");
    EXPECT_EQ(ServerPathOfFile("$/P/", "a.txt"), "$/P/a.txt");
}

// Emptiness matters in the list alone: a tree selection carries no names either, yet it still has
// its project to act on.
TEST(OperationCommands, AFileCommandWithNoFileSelectedDoesNothing) {
    EXPECT_TRUE(HasNothingToActOn(List("$/P", {})));
    EXPECT_FALSE(HasNothingToActOn(Tree("$/P")));
    EXPECT_FALSE(HasNothingToActOn(List("$/P", {"a"})));
    EXPECT_TRUE(NeedsWorkingFolder(EverydayCommand::undoCheckOut));
    EXPECT_FALSE(NeedsWorkingFolder(EverydayCommand::checkIn));
}

// The engine call of each command when its dialog is skipped.
TEST(OperationCommands, SkippedDialogsHandTheEngineTheDefaults) {
    // These settings are handed to both steps below, the one that fills in the skipped dialog and
    // the one that assembles the call.
    const CommandSettings settings = Settings();
    const std::string work = "/home/u/work";
    struct Case {
        const char* name;
        EverydayCommand command;
        CommandSelection selection;
        EverydayCallPlan expected;
    };
    // The settings' end of line and file times; the writable-file question asked.
    CGetLatestOptions get;
    // The members not set here keep their defaults, and the plan is compared with them as well as
    // with the two taken from the settings.
    get.endOfLine = EndOfLine::unixLf;
    get.fileTime = FileTimeMode::checkIn;
    CCheckOutOptions checkOut;
    checkOut.endOfLine = EndOfLine::unixLf;
    checkOut.fileTime = FileTimeMode::checkIn;
    // The local copy made the server's again, a changed one without asking, read-only.
    CUndoCheckOutOptions undo;
    // The undo expectation gets no file time, unlike the other two: the settings say checkIn, but
    // the expected options keep their default.
    undo.localCopy = UndoLocalCopy::replace;
    undo.changedFile = Answer::yes;
    undo.makeReadOnly = true;
    undo.endOfLine = EndOfLine::unixLf;
    // Expected for the tree cases. recursive comes from the settings, while localFoldersBelow is
    // false because no dialog has ticked its box. The list cases expect no project at all and
    // carry paths instead.
    const CProjectSelection project{
        .projectPath = "$/P", .localFolder = work, .recursive = true, .localFoldersBelow = false};
    // Takes the options by value, so get, checkOut and undo above stay as they are for the other
    // rows. The two path arrays run in parallel: entry i of one is the server path of the file
    // whose local path is entry i of the other.
    const auto listed = [](auto options, Strings serverPaths, Strings localPaths) {
        options.serverPaths = std::move(serverPaths);
        options.localPaths = std::move(localPaths);
        return EverydayOptions{options};
    };
    // The second part of each expected plan lists the folders to create. Get Latest and Check Out
    // name the working folder there, in the tree and in the list; the undo names none.
    const std::vector<Case> cases = {
        {"get tree",
         EverydayCommand::getLatest,
         Tree("$/P"),
         {{.byFieldName = ByFieldName{}, .project = project, .options = get}, {work}}},
        {"get one",
         EverydayCommand::getLatest,
         List("$/P", {"a.txt"}),
         {{.byFieldName = ByFieldName{},
           .project = std::nullopt,
           .options = listed(get, {"$/P/a.txt"}, {work + "/a.txt"})},
          {work}}},
        {"get several",
         EverydayCommand::getLatest,
         List("$/P", {"a.txt", "b.txt"}),
         {{.byFieldName = ByFieldName{},
           .project = std::nullopt,
           .options = listed(get, {"$/P/a.txt", "$/P/b.txt"}, {work + "/a.txt", work + "/b.txt"})},
          {work}}},
        {"check out tree",
         EverydayCommand::checkOut,
         Tree("$/P"),
         {{.byFieldName = ByFieldName{}, .project = project, .options = checkOut}, {work}}},
        {"check out one",
         EverydayCommand::checkOut,
         List("$/P", {"a.txt"}),
         {{.byFieldName = ByFieldName{},
           .project = std::nullopt,
           .options = listed(checkOut, {"$/P/a.txt"}, {work + "/a.txt"})},
          {work}}},
        {"undo tree",
         EverydayCommand::undoCheckOut,
         Tree("$/P"),
         {{.byFieldName = ByFieldName{}, .project = project, .options = undo}, {}}},
        {"undo one",
         EverydayCommand::undoCheckOut,
         List("$/P", {"a.txt"}),
         {{.byFieldName = ByFieldName{},
           .project = std::nullopt,
           .options = listed(undo, {"$/P/a.txt"}, {work + "/a.txt"})},
          {}}},
    };
    for (const Case& c : cases) {
        // Yields the same kind of result that a confirmed dialog would, so the assembly that
        // follows has one form of input whether or not the user was asked.
        const OptionDialogResult options =
            SkippedDialogOptions(c.command, c.selection, work, settings);
        const EverydayCallPlan plan =
            AssembleEverydayCall(c.command, c.selection, options, work, settings, NoFolder);
        // The folders are compared apart from the call, since they are work to be done before the
        // engine is called and are no part of what it receives.
        EXPECT_EQ(plan.call, c.expected.call) << c.name;
        EXPECT_EQ(plan.foldersToCreate, c.expected.foldersToCreate) << c.name;
    }
}

// The values a confirmed dialog gave, carried to the engine.
TEST(OperationCommands, DialogValuesReachTheEngineCall) {
    // Several values chosen below differ from these settings on purpose of the comparison: where a
    // result matches one source, it cannot have come from the other.
    const CommandSettings settings = Settings();
    // Plays a confirmed dialog: the path /data/out, both boxes ticked and the given options. The
    // calls below pass "/w" as the working folder, so the path in the result shows which of the
    // two was used.
    const auto chosen = [](EverydayOptions options) {
        OptionDialogResult result;
        result.path = "/data/out";
        result.recursive = true;
        result.secondBox = true;
        result.options = std::move(options);
        return result;
    };

    CGetLatestOptions getOptions;
    getOptions.makeWritable = true;
    getOptions.writableFile = Answer::merge;
    // The settings say unixLf and checkIn; a mac line end and the modification time in the result
    // prove that the dialog's values win for a get.
    getOptions.endOfLine = EndOfLine::mac;
    getOptions.fileTime = FileTimeMode::modification;
    const EverydayCall get = AssembleEverydayCall(EverydayCommand::getLatest, Tree("$/P"),
                                                  chosen(getOptions), "/w", settings, NoFolder)
                                 .call;
    // The dialog's folder replaces "/w", and the ticked second box becomes localFoldersBelow,
    // which was false with the dialog skipped.
    EXPECT_EQ(get.project, (CProjectSelection{.projectPath = "$/P",
                                              .localFolder = "/data/out",
                                              .recursive = true,
                                              .localFoldersBelow = true}));
    // The whole options value is compared, so the assembly may not alter any member that the
    // comparison covers.
    EXPECT_EQ(get.options, EverydayOptions{getOptions});

    // Check Out of several files makes the target whatever "Don't get local copy" says;
    // of one file or a project it does not.
    CCheckOutOptions checkOutOptions;
    checkOutOptions.comment = "why";
    checkOutOptions.getLocalCopy = false;
    // Used for three selections. For several files and for a project its path is a folder; for one
    // file the path has to name the file, which is why a changed copy is made below.
    const OptionDialogResult checkOut = chosen(checkOutOptions);
    const EverydayCallPlan several = AssembleEverydayCall(
        EverydayCommand::checkOut, List("$/P", {"a", "b"}), checkOut, "/w", settings, NoFolder);
    EXPECT_EQ(several.foldersToCreate, Strings{"/data/out"});
    EXPECT_EQ(std::get<CCheckOutOptions>(several.call.options).comment, "why");
    // The folder is made, yet the choice not to fetch a local copy still reaches the engine
    // unchanged.
    EXPECT_FALSE(std::get<CCheckOutOptions>(several.call.options).getLocalCopy);
    OptionDialogResult oneFile = checkOut;
    // With one file the path is the file's own target. The plan must not list it as a folder to
    // create, or a folder would take the file's place.
    oneFile.path = "/data/out/a";
    EXPECT_EQ(AssembleEverydayCall(EverydayCommand::checkOut, List("$/P", {"a"}), oneFile, "/w",
                                   settings, NoFolder)
                  .foldersToCreate,
              Strings{});
    EXPECT_EQ(AssembleEverydayCall(EverydayCommand::checkOut, Tree("$/P"), checkOut, "/w", settings,
                                   NoFolder)
                  .foldersToCreate,
              Strings{});

    // Check In of one file hands the "From" text over as that file's path unchanged; its
    // end of line and the unchanged-file answer are the settings'.
    CCheckInOptions checkInOptions;
    // Neither the end of line nor the unchanged-file answer is set here, so the values checked
    // below have to be filled in by the assembly.
    checkInOptions.comment = "why";
    checkInOptions.keepCheckedOut = true;
    OptionDialogResult from = chosen(checkInOptions);
    from.path = "/else/where/renamed.txt";
    // The project is the root, so this also covers the server path without a doubled slash.
    const EverydayCallPlan checkIn = AssembleEverydayCall(
        EverydayCommand::checkIn, List("$/", {"a.txt"}), from, "/w", settings, NoFolder);
    const auto& checkedIn = std::get<CCheckInOptions>(checkIn.call.options);
    EXPECT_EQ(checkedIn.serverPaths, Strings{"$/a.txt"});
    // The local name differs from the server's a.txt: nothing is appended to the path and the name
    // is not corrected.
    EXPECT_EQ(checkedIn.localPaths, Strings{"/else/where/renamed.txt"});
    EXPECT_EQ(checkIn.foldersToCreate, Strings{});
    EXPECT_EQ(checkedIn.endOfLine, EndOfLine::unixLf);
    EXPECT_EQ(checkedIn.unchangedFile, Answer::no);
    EXPECT_TRUE(checkedIn.keepCheckedOut);
    // With two files the same dialog path is taken as a folder and each name is appended to it:
    // "/data/out" and "a" give "/data/out/a".
    const EverydayCall checkInMany =
        AssembleEverydayCall(EverydayCommand::checkIn, List("$/P", {"a", "b"}),
                             chosen(checkInOptions), "/w", settings, NoFolder)
            .call;
    EXPECT_EQ(LocalPathsOf(checkInMany.options), (Strings{"/data/out/a", "/data/out/b"}));

    CommandSettings undoSettings = settings;
    // Settings() answers yes for a changed file; this copy asks instead, and the undo call below
    // is expected to ask as well.
    undoSettings.changedFile = Answer::ask;
    CUndoCheckOutOptions undoOptions;
    undoOptions.localCopy = UndoLocalCopy::remove;
    const EverydayCall undo =
        AssembleEverydayCall(EverydayCommand::undoCheckOut, Tree("$/P"), chosen(undoOptions), "/w",
                             undoSettings, NoFolder)
            .call;
    // What to do with the local copy is the dialog's choice: remove, where the skipped dialog gave
    // replace.
    EXPECT_EQ(std::get<CUndoCheckOutOptions>(undo.options).localCopy, UndoLocalCopy::remove);
    EXPECT_EQ(std::get<CUndoCheckOutOptions>(undo.options).changedFile, Answer::ask);
    // Undo works in the working folder, whatever path a dialog carried.
    ASSERT_TRUE(undo.project.has_value());
    EXPECT_EQ(undo.project->localFolder, "/w");
}

// Around the call the flow finds each part's working folder by the window's rule, refreshes
// the main window's views as the window says, and hands back the call's status.
TEST(OperationCommands, TheEverydayFlowFindsTheFoldersAndRefreshesTheViews) {
    // Reports Shift as held down, which makes the option dialog show whatever its flag says, and
    // then confirms it without touching the result. The flow thus goes on with the values it
    // filled in itself. No viewer is ever chosen.
    class CConfirmingDialogs final : public IOperationDialogs {
    public:
        bool ShiftDown() override { return true; }
        bool AskOptions(EverydayCommand, const OptionDialogInput&, OptionDialogResult&) override {
            return true;
        }
        bool ChooseViewer(const std::string&, std::string&, std::string&) override { return false; }
    };
    struct Case {
        const char* name;
        EverydayCommand command;
        std::vector<CommandSelection> parts;
        // Whether the flow asks the host for the working folder. Where this is false, the expected
        // logs hold no "working folder?" entry.
        bool asksFolder;
        EverydayRefresh refresh;
        // The status the scripted engine call returns. It has to come back from the flow, and for
        // a check-out it also decides whether the views are refreshed.
        int status;
        bool ran;
        // What the flow asked of the host and the views, in order.
        Strings log;
        // How many times the file list is read again from the server, counted apart from the log
        // because it is an engine call and not a call on the views.
        std::size_t refreshReads;
    };
    using enum EverydayCommand;
    using enum EverydayRefresh;
    // The refresh kinds differ in what they touch. For selection, a tree get rebuilds the project
    // while a list command rewrites its rows. For checkOuts, a successful check-out reads the list
    // again and refills it, a failed one leaves it alone, an undo refills without reading even
    // with status 1, and a get does nothing. For fileList, the list is refilled after a get too.
    const Case cases[] = {
        {"no working folder given",
         getLatest,
         {Tree("$/R")},
         true,
         selection,
         0,
         false,
         {"working folder? $/R"},
         0},
        {"the project's views after a get",
         getLatest,
         {Tree("$/P")},
         true,
         selection,
         0,
         true,
         {"working folder? $/P", "create /w", "refill", "rebuild $/P", "fill $/P above"},
         0},
        {"the rows after a list command, its status handed back",
         checkIn,
         {List("$/P", {"a"})},
         false,
         selection,
         5,
         true,
         {"rewrite rows"},
         0},
        {"a check-out read again from the server",
         checkOut,
         {List("$/P", {"a"})},
         true,
         checkOuts,
         0,
         true,
         {"working folder? $/P", "create /w", "refill"},
         1},
        {"a failed check-out across projects leaves the views",
         checkOut,
         {List("$/P", {"a"}), List("$/Q", {"b"})},
         true,
         checkOuts,
         1,
         true,
         {"working folder? $/P", "working folder? $/Q", "create /w", "create /q"},
         0},
        {"an undo refills without reading",
         undoCheckOut,
         {List("$/P", {"a"})},
         false,
         checkOuts,
         1,
         true,
         {"refill"},
         0},
        {"a get changes no check-out",
         getLatest,
         {List("$/P", {"a"})},
         true,
         checkOuts,
         0,
         true,
         {"working folder? $/P", "create /w"},
         0},
        {"the file list after any other window's command",
         getLatest,
         {List("$/P", {"a"})},
         true,
         fileList,
         0,
         true,
         {"working folder? $/P", "create /w", "refill"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CExplorerHostDouble host;
        // The project the views stand on; the tree get's expected "fill $/P above" refers to it.
        host.cache.SetCurrentProject("$/P");
        // "$/R" is left out, so the first case gets no folder for it and the flow must end there:
        // nothing is created, called or refreshed.
        host.workingFolderAnswers = {{"$/P", "/w"}, {"$/Q", "/q"}};
        // Scripts a single engine result, enough for the one everyday call a case may make.
        host.calls.script = {{c.status}};
        CConfirmingDialogs dialogs;
        EverydayFlow flow;
        flow.command = c.command;
        for (const CommandSelection& part : c.parts) {
            // The folder of each part is left blank for the flow to find. With two parts it asks
            // about both before it creates either, as the log of the two-project case shows.
            flow.parts.push_back({part, {}});
        }
        // Parts from different projects need folders of their own: "$/P" goes to /w and "$/Q" to
        // /q.
        flow.eachInItsFolder = c.parts.size() > 1;
        flow.asksFolder = c.asksFolder;
        flow.refresh = c.refresh;
        // The host double is passed twice because it plays both the host and the views. Both write
        // to one log, so the order between them can be checked.
        const EverydayOutcome outcome = RunEverydayFlow(flow, host, host, dialogs, {});
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(outcome.ran, c.ran);
        // A flow that ended before its call reports 0, the same as success, so a caller has to
        // look at ran to tell the two apart.
        EXPECT_EQ(outcome.status, c.ran ? c.status : 0);
        // One call at most, even for the selection across two projects: its parts travel together.
        EXPECT_EQ(host.calls.Made<EverydayCall>().size(), c.ran ? 1u : 0u);
        EXPECT_EQ(host.calls.Made<RefreshFileListCall>().size(), c.refreshReads);
    }
}

TEST(OperationCommands, TheDialogIsHandedTheSelection) {
    const CommandSettings settings = Settings();
    const OptionDialogInput one =
        OptionDialogInputFor(EverydayCommand::checkOut, List("$/P", {"a"}), settings);
    // One selected file makes Check Out's dialog a single-file one, named by fileName. Get Latest
    // below does not use that form even for one file and passes the name in selectedNames.
    EXPECT_TRUE(one.listMode && one.singleFile);
    EXPECT_EQ(one.fileName, "a");
    EXPECT_EQ(one.defaultEndOfLine, EndOfLine::unixLf);
    const OptionDialogInput get =
        OptionDialogInputFor(EverydayCommand::getLatest, List("$/P", {"a"}), settings);
    EXPECT_FALSE(get.singleFile);
    EXPECT_EQ(get.selectedNames, Strings{"a"});
    // In the tree there is no file to name, so the dialog is given the project's path.
    EXPECT_EQ(OptionDialogInputFor(EverydayCommand::checkIn, Tree("$/P"), settings).itemPath,
              "$/P");
}

// The icon code decides first whether a file is checked out at all, and then how the users' text
// is read. Under the codes for several users it is split at the commas, so "bob,Admin" contains
// admin; under a single user's code it must equal the name as a whole. Case is ignored in both.
TEST(OperationCommands, CheckOutStateOfACachedFile) {
    struct Case {
        int code;
        const char* users;
        bool checkedOut;
        bool mine;
    };
    // The pinned row has the user's name in its text but a code that means no check-out, so both
    // answers are false.
    const Case cases[] = {
        {kIconNotCheckedOut, "", false, false},
        {kIconCheckedOut, "ADMIN", true, true},
        {kIconSharedCheckedOut, "bob", true, false},
        {kIconCheckedOutBySeveral, "bob,Admin", true, true},
        {kIconSharedCheckedOutBySeveral, "bob,carol", true, false},
        // A single user's code compares the whole text.
        {kIconCheckedOut, "bob,admin", true, false},
        {kIconPinned, "admin", false, false},
    };
    for (const Case& c : cases) {
        CFileItemInfo item;
        item.iconCode = c.code;
        item.checkedOutUsers = c.users;
        const ItemCheckOutState state = CheckOutStateOf(item, "admin");
        EXPECT_EQ(state.checkedOut, c.checkedOut) << c.code << " " << c.users;
        EXPECT_EQ(state.checkedOutByMe, c.mine) << c.code << " " << c.users;
    }
    // These two loops cover the codes 0 to 7 between them, each exactly once, so a change to the
    // set of shared codes shows up in one of them.
    for (const int code : {2, 4, 6, 7}) {
        EXPECT_TRUE(IsSharedFileStateCode(code)) << code;
    }
    for (const int code : {0, 1, 3, 5}) {
        EXPECT_FALSE(IsSharedFileStateCode(code)) << code;
    }
}

// One state is changed step by step, so the order of the checks matters: a fact set early, such as
// the project being a web project, still holds in the later steps.
TEST(OperationCommands, EnablingOfTheCommandsThatLookAtTheSelectedFiles) {
    FrameCommandState state;
    state.connected = true;
    state.currentProjectIsRoot = false;
    // The tree: the project commands.
    EXPECT_TRUE(FrameCommandEnabled(cmd::kCheckOut, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kRename, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kBranch, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kCloakProject, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kWebDeploy, state));
    // Web Deploy was off a moment ago with everything else the same, so this fact alone turns it
    // on.
    state.currentProjectIsWeb = true;
    EXPECT_TRUE(FrameCommandEnabled(cmd::kWebDeploy, state));
    // The root cannot be renamed. It stays the current project for the rest of the test, and the
    // file commands below are enabled regardless.
    state.currentProjectIsRoot = true;
    EXPECT_FALSE(FrameCommandEnabled(cmd::kRename, state));

    // The list.
    state.fileListActive = true;
    EXPECT_FALSE(FrameCommandEnabled(cmd::kCheckOut, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kCloakProject, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kWebDeploy, state));
    state.selectedFiles = 2;
    // One suitable file is enough: the second allows Check Out and Branch, which the first refuses
    // when it is alone below. Rename stays off while two files are selected.
    state.selectedFileFacts = {{true, true, false}, {false, false, true}};
    EXPECT_TRUE(FrameCommandEnabled(cmd::kCheckOut, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kCheckIn, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kUndoCheckOut, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kBranch, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kRename, state));
    state.selectedFiles = 1;
    // The facts are replaced together with the count, so there is one entry for each selected
    // file.
    state.selectedFileFacts = {{true, true, false}};
    EXPECT_FALSE(FrameCommandEnabled(cmd::kCheckOut, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kRename, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kBranch, state));
    // A file with no fact set has nothing to check in or undo, but may be renamed.
    state.selectedFileFacts = {{false, false, false}};
    EXPECT_FALSE(FrameCommandEnabled(cmd::kCheckIn, state));
    EXPECT_FALSE(FrameCommandEnabled(cmd::kUndoCheckOut, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kRename, state));
    // Nothing while an operation runs.
    state.operationRunning = true;
    EXPECT_FALSE(FrameCommandEnabled(cmd::kCheckOut, state));
    EXPECT_TRUE(FrameCommandEnabled(cmd::kStopOperation, state));
}

// The commands that change only the window: usable whatever the connection does.
bool ChangesOnlyTheWindow(int command) {
    // The middle part is a range of command numbers, so every number from kStyleSourceSafe to
    // kRightToLeft counts. A new command placed in between joins the group without a change here,
    // which is wrong if it needs the engine.
    return command == cmd::kViewOutput || command == cmd::kViewProjectTree ||
           (command >= cmd::kStyleSourceSafe && command <= cmd::kRightToLeft) ||
           command == cmd::kCustomize;
}

// A state in which every fact speaks for enabling.
FrameCommandState PermissiveState(bool connected, bool operationRunning, bool fileListActive) {
    FrameCommandState state;
    state.connected = connected;
    state.operationRunning = operationRunning;
    state.fileListActive = fileListActive;
    // Must agree with selectedFileFacts below, which holds one entry for the one file.
    state.selectedFiles = 1;
    state.cacheRead = true;
    // False because the root rules out commands such as Rename.
    state.currentProjectIsRoot = false;
    state.workingFolderExists = true;
    state.selectedFileFacts = {{false, false, true}};
    state.currentProjectIsWeb = true;
    return state;
}

TEST(FrameEnabling, EveryCommandHasARuleAndAHandlerAndANumberWithoutOneIsNeverEnabled) {
    // Walks the command table itself, so a command added there without an enabling row or a
    // handler fails here without this test being edited.
    for (const CommandRow& info : AllCommands()) {
        EXPECT_TRUE(FrameCommandHasEnablingRow(info.id)) << info.menuText;
        EXPECT_NE(info.handler, nullptr) << info.menuText;
    }
    // Numbers between and beside the table's: no row, and disabled even when everything
    // would allow them.
    for (const int number : {0, 1, 32779, 32783, 32842, 35002}) {
        EXPECT_FALSE(FrameCommandHasEnablingRow(number)) << number;
        for (const bool list : {false, true}) {
            EXPECT_FALSE(FrameCommandEnabled(number, PermissiveState(true, false, list))) << number;
            EXPECT_FALSE(FrameCommandEnabled(number, PermissiveState(true, true, list))) << number;
        }
    }
}

TEST(FrameEnabling, WhileAnOperationRunsOnlyStopAndTheWindowsOwnCommandsAreUsable) {
    for (const CommandRow& info : AllCommands()) {
        for (const bool list : {false, true}) {
            // Checked for the tree and the list alike: once an operation runs, the focus makes no
            // difference to which commands are usable.
            const bool expected = info.id == cmd::kStopOperation || ChangesOnlyTheWindow(info.id);
            EXPECT_EQ(FrameCommandEnabled(info.id, PermissiveState(true, true, list)), expected)
                << info.menuText << (list ? " in the list" : " in the tree");
        }
    }
}

TEST(FrameEnabling, DisconnectedOnlyTheLocalCommandsAreUsable) {
    // The complete list for the disconnected state, apart from the window's own commands. A
    // command newly allowed without a connection has to be added here. Stop is absent, since no
    // operation runs in this state.
    const std::vector<int> local = {cmd::kConnectToServer, cmd::kExit,        cmd::kImportUserKey,
                                    cmd::kHelpContents,    cmd::kHelpSearch,  cmd::kHelpIndex,
                                    cmd::kAbout,           cmd::kSetSleepTime};
    for (const CommandRow& info : AllCommands()) {
        const bool expected = ChangesOnlyTheWindow(info.id) ||
                              std::find(local.begin(), local.end(), info.id) != local.end();
        // The other facts all speak for enabling, so a command that is off here is off because of
        // the connection.
        EXPECT_EQ(FrameCommandEnabled(info.id, PermissiveState(false, false, false)), expected)
            << info.menuText;
    }
}

// The facts come in groups that are read on demand, so that refreshing a menu does not read the
// disk or look up every selected file for commands that ignore them.
TEST(FrameEnabling, FactsAreGatheredOnlyForTheCommandsThatLookAtThem) {
    struct Case {
        int command;
        bool list;
        bool running;
        FrameFactsWanted wanted;
    };
    // The flags stand in the order of the checks below: the cache, the working folder, the
    // selected files' facts, the current project's record. Explore Working Folder wants the folder
    // in both the tree and the list; Check Out wants the files' facts in the list alone.
    const Case cases[] = {
        {cmd::kRefresh, false, false, {true, false, false, false}},
        {cmd::kExploreWorkingFolder, false, false, {true, true, false, false}},
        {cmd::kExploreWorkingFolder, true, false, {true, true, false, false}},
        {cmd::kCheckOut, true, false, {true, false, true, false}},
        {cmd::kCheckIn, true, false, {true, false, true, false}},
        {cmd::kUndoCheckOut, true, false, {true, false, true, false}},
        {cmd::kRename, true, false, {true, false, true, false}},
        {cmd::kBranch, true, false, {true, false, true, false}},
        // In the tree the selected files do not count.
        {cmd::kCheckOut, false, false, {true, false, false, false}},
        {cmd::kCloakProject, false, false, {true, false, false, true}},
        {cmd::kWebDeploy, true, false, {true, false, false, true}},
        // The worker owns the cache while an operation runs: nothing is read.
        {cmd::kCheckOut, true, true, {false, false, false, false}},
        {cmd::kCloakProject, false, true, {false, false, false, false}},
        {cmd::kExploreWorkingFolder, false, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        // Only these three facts are set, since they are known before the question which others to
        // gather is asked.
        FrameCommandState state;
        state.connected = true;
        state.fileListActive = c.list;
        state.operationRunning = c.running;
        const FrameFactsWanted wanted = FrameFactsFor(c.command, state);
        const std::string where = std::to_string(c.command) + (c.list ? " list" : " tree") +
                                  (c.running ? " running" : "");
        EXPECT_EQ(wanted.cache, c.wanted.cache) << where;
        EXPECT_EQ(wanted.workingFolder, c.wanted.workingFolder) << where;
        EXPECT_EQ(wanted.selectedFileFacts, c.wanted.selectedFileFacts) << where;
        EXPECT_EQ(wanted.currentProjectRecord, c.wanted.currentProjectRecord) << where;
    }
}

// The text depends on two facts: the project must be cloaked and the cache must have been read.
// With cacheRead false the cloaked flag is not to be relied on, so even a cloaked project reads
// "&Cloak Project".
TEST(FrameEnabling, CloakReadsUncloakForACloakedProjectInTheClassicMenusOnly) {
    struct Case {
        int command;
        bool cacheRead;
        bool cloaked;
        std::string text;
    };
    // Refresh keeps its text although the project is cloaked, and a number without a command,
    // 32779, has an empty text and no error.
    const Case cases[] = {
        {cmd::kCloakProject, true, false, "&Cloak Project"},
        {cmd::kCloakProject, true, true, "&Uncloak Project"},
        // Unread (no engine, or an operation owns the cache): the table's text.
        {cmd::kCloakProject, false, true, "&Cloak Project"},
        {cmd::kRefresh, true, true, "&Refresh\tF5"},
        {32779, true, true, ""},
    };
    for (const Case& c : cases) {
        FrameCommandState state;
        state.cacheRead = c.cacheRead;
        state.currentProjectCloaked = c.cloaked;
        EXPECT_EQ(FrameCommandMenuText(c.command, state), c.text) << c.command;
    }
    // Of these four calls just the Cloak command with the flags true and false follows the state.
    // Web Deploy with the same flags does not, so the command counts as well as the flags.
    EXPECT_TRUE(FrameMenuTextFollowsState(cmd::kCloakProject, true, false));
    EXPECT_FALSE(FrameMenuTextFollowsState(cmd::kCloakProject, false, false));
    EXPECT_FALSE(FrameMenuTextFollowsState(cmd::kCloakProject, true, true));
    EXPECT_FALSE(FrameMenuTextFollowsState(cmd::kWebDeploy, true, false));
}

TEST(OperationCommands, TheFileEditFileOpens) {
    test::TempDir root;
    const std::string checkOut = root.Path() + "/checkout";
    const std::string work = root.Path() + "/work";
    std::filesystem::create_directories(checkOut);
    // A folder that bears a file's name, for the case in which the path exists but cannot be
    // edited.
    std::filesystem::create_directories(work + "/dir.txt");
    // a.txt exists in both folders, so the first case shows which one is preferred, not merely
    // which one has the file.
    std::ofstream(checkOut + "/a.txt") << "a";
    std::ofstream(work + "/a.txt") << "a";
    struct Case {
        std::string checkOutFolder;
        std::string workingFolder;
        std::string name;
        std::string path;
        std::string failure;
    };
    // The check-out folder is used when there is one, otherwise the working folder, and blanks
    // around either are trimmed. With neither, no path can be formed, so the message has nothing
    // between its two blanks. A missing file and a folder of the same name fail with different
    // texts, and path stays empty in both.
    const Case cases[] = {
        {" " + checkOut + " ", work, "a.txt", checkOut + "/a.txt", ""},
        {"", " " + work, "a.txt", work + "/a.txt", ""},
        {"", "", "a.txt", "", "Local file  not found"},
        {"", work, "b.txt", "", "Local file " + work + "/b.txt not found"},
        {"", work, "dir.txt", "",
         "A directory with the same name \"" + work + "/dir.txt\" exists already."},
    };
    for (const Case& c : cases) {
        const FileToEdit target = LocateFileToEdit(c.checkOutFolder, c.workingFolder, c.name);
        EXPECT_EQ(target.path, c.path) << c.name;
        EXPECT_EQ(target.failure, c.failure) << c.name;
    }
    CommandSettings settings;
    // With the list's flag at 0 the choice is hidden in the first call below; setting either of
    // the two boolean arguments to true shows it.
    settings.list.editAndView = 0;
    EXPECT_FALSE(ShowsViewEditChoice(false, settings, false));
    EXPECT_TRUE(ShowsViewEditChoice(false, settings, true));
    EXPECT_TRUE(ShowsViewEditChoice(true, settings, false));
}

TEST(OperationCommands, AJumpAddsEveryProjectFromTheRootDown) {
    // The text must begin with "$/": a path without it, or with a character before it, is not
    // taken as a server path. The bare root is accepted.
    EXPECT_TRUE(IsGoToLocationText("$/A/B/"));
    EXPECT_TRUE(IsGoToLocationText("$/"));
    EXPECT_FALSE(IsGoToLocationText("A/B"));
    EXPECT_FALSE(IsGoToLocationText("x$/A"));
    EXPECT_FALSE(IsGoToLocationText(""));
    // Parents come before their children, since a project can only be added below one that is
    // there. The slash at the end adds no empty last part, and the root itself is not in the
    // chain, so "$/" gives nothing to add.
    EXPECT_EQ(ProjectChainBelowRoot("$/A/B/"), (Strings{"$/A", "$/A/B"}));
    EXPECT_EQ(ProjectChainBelowRoot("$/A"), Strings{"$/A"});
    EXPECT_EQ(ProjectChainBelowRoot("$/"), Strings{});
    EXPECT_EQ(CannotFindLocationText("$/Nope"),
              "Cannot find '$/Nope'.Make sure the server path is correct.");
}

// ---- Item commands, history, differences, searches ----------------------------------------------

TEST(ItemCommands, PropertiesHistoryAndDifferencesActOnTheSelection) {
    // The tree gives the project and a single listed file gives that file. Two files give no
    // target, because properties and history are about one item.
    EXPECT_EQ(TargetOf(false, "$/P", {}), (ItemTarget{ItemTarget::project, "$/P"}));
    EXPECT_EQ(TargetOf(true, "$/", {"a.txt"}), (ItemTarget{ItemTarget::file, "$/a.txt"}));
    EXPECT_EQ(TargetOf(true, "$/P", {"a", "b"}).kind, ItemTarget::none);
    EXPECT_EQ(GettingPropertiesText("$/P/a"), "Getting $/P/a properties...");
    EXPECT_EQ(GettingHistoryText({ItemTarget::file, "$/P/a"}), "Getting file $/P/a history...");
    EXPECT_EQ(GettingHistoryText({ItemTarget::project, "$/P"}), "Getting project $/P history...");
    // In the tree the number of files is ignored: 3 selected files still mean a project
    // difference. In the list one and two files have meanings of their own, and three have none.
    EXPECT_EQ(DifferenceKindOf(false, 3), DifferenceKind::project);
    EXPECT_EQ(DifferenceKindOf(true, 1), DifferenceKind::oneFile);
    EXPECT_EQ(DifferenceKindOf(true, 2), DifferenceKind::twoFiles);
    EXPECT_EQ(DifferenceKindOf(true, 3), DifferenceKind::none);
}

// Two files are compared by digest only when both are binary; the second is asked about
// only after a binary first, and a failed request ends the choice.
TEST(ItemCommands, TwoFilesAreComparedAsBinaryOnlyWhenBothAre) {
    struct Case {
        const char* name;
        bool firstBinary;
        bool secondBinary;
        int firstStatus;
        int secondStatus;
        TwoFileComparison expected;
        // The files asked about, in order: 0 is the first and 1 the second. A lone {0} means the
        // second request was never made.
        std::vector<int> asked;
    };
    // In the failing rows both files claim to be binary, yet the expected choice is not binary:
    // the failed status is handed back as it came and the answer that accompanied it is not used.
    const Case cases[] = {
        {"text and text", false, false, 0, 0, {0, false}, {0}},
        {"text and binary", false, true, 0, 0, {0, false}, {0}},
        {"binary and text", true, false, 0, 0, {0, false}, {0, 1}},
        {"binary and binary", true, true, 0, 0, {0, true}, {0, 1}},
        {"first request fails", true, true, 11002, 0, {11002, false}, {0}},
        {"second request fails", true, true, 0, 30004, {30004, false}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        const TwoFileComparison comparison = ChooseTwoFileComparison([&](int file, bool& binary) {
            asked.push_back(file);
            // Set even when the status returned is a failure, so the test would notice if the
            // choice trusted it.
            binary = file == 0 ? c.firstBinary : c.secondBinary;
            return file == 0 ? c.firstStatus : c.secondStatus;
        });
        EXPECT_EQ(comparison, c.expected) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

// Letters match in either case; no other characters fold, so '1' never matches 'Q'.
TEST(ItemCommands, TheWildcardTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A question mark takes exactly one character, so "a?c" refuses "ac"; a star may take none, so
    // "a**" accepts "a". "*b" against "abab" needs a star that can be extended: stopping at the
    // first b leaves "ab" over. The characters @ and `, like [ and {, differ by 0x20 just as the
    // two cases of a letter do, so folding by that bit without checking for letters would match
    // them wrongly. The same goes for the bytes \xc3 and \xe3.
    const Case cases[] = {
        {"*.C", "main.c", true},
        {"*.C", "MAIN.C", true},
        {"*.c", "main.cpp", false},
        {"a?c", "abc", true},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*b", "abab", true},
        {"a**", "a", true},
        {"1", "Q", false},
        {"Q", "1", false},
        {"@", "`", false},
        {"[", "{", false},
        {"\xc3\xa9", "\xe3\xa9", false},
        {"\xc3\xa9", "\xc3\xa9", true},
        {"read?e.txt", "README.TXT", true},
    };
    for (const Case& c : cases) {
        // The pattern comes first and the name second; the two are not interchangeable, since
        // wildcards count in the pattern alone.
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(ItemCommands, SearchesWalkTheCacheFromTheArea) {
    CProjectTreeCache cache;
    cache.Reset();
    // The parent has to be there before its child, so P is added first. The calls are ASSERTs
    // because the searches below mean nothing on a half-built tree.
    ASSERT_EQ(cache.AddProject("$/", "P"), 1);
    // zeta is added before Alpha, the reverse of the order expected from the search, so the result
    // cannot simply follow the order of adding.
    ASSERT_EQ(cache.AddProject("$/P", "zeta"), 1);
    ASSERT_EQ(cache.AddProject("$/P", "Alpha"), 1);
    struct File {
        const char* project;
        const char* name;
        int code;
        const char* users;
    };
    // Five files, four of them checked out. The two entries for bob and admin differ by the blank
    // after the comma, which decides whether admin is found.
    const File files[] = {
        {"$/P", "main.c", kIconCheckedOut, "Admin"},
        {"$/P", "notes.txt", kIconNotCheckedOut, ""},
        {"$/P/zeta", "z.C", kIconCheckedOutBySeveral, "bob,admin"},
        {"$/P/Alpha", "a.c", kIconSharedCheckedOutBySeveral, "bob, admin"},
        {"$/P/Alpha", "b.h", kIconSharedCheckedOut, "carol"},
    };
    for (const File& f : files) {
        CFileItemInfo item;
        item.name = f.name;
        item.iconCode = f.code;
        item.checkedOutUsers = f.users;
        ASSERT_EQ(cache.AddItemFromFile(f.project, item), 1) << f.name;
    }
    // Reduces the rows to their paths, so one comparison covers which files were found and in what
    // order.
    auto paths = [](const CSearchResultItemArray& rows) {
        Strings out;
        for (const CSearchResultItem& row : rows) {
            out.push_back(row.path);
        }
        return out;
    };
    CSearchResultItemArray rows;
    // Without the sub-projects just the area's own files are looked at, so a.c and z.C are not
    // found although they match.
    CollectWildcardMatches(cache, "$/P", "*.c", false, rows);
    EXPECT_EQ(paths(rows), Strings{"$/P/main.c"});
    // The array is used for all the searches, so it is emptied before each one and the exact lists
    // below hold that search's rows alone.
    rows.clear();
    // Sub-projects by name without regard to case, depth first.
    CollectWildcardMatches(cache, SearchStartProject("$/P", kSearchAllProjects), "*.c", true, rows);
    // A project's own files come before those of its sub-projects, then Alpha before zeta. z.C is
    // found because letters match in either case.
    EXPECT_EQ(paths(rows), (Strings{"$/P/main.c", "$/P/Alpha/a.c", "$/P/zeta/z.C"}));
    // A row also carries the check-out facts as the cache holds them, with the user's name spelled
    // as it was stored.
    EXPECT_EQ(rows.front().checkedOutUsers, "Admin");
    EXPECT_EQ(rows.front().stateCode, kIconCheckedOut);

    rows.clear();
    // The blanks around the name typed are trimmed and its case is ignored, so it finds "Admin" in
    // main.c. The blanks inside the cached list are not trimmed.
    CollectCheckedOutFiles(cache, "$/P", " admin ", true, rows);
    // "bob, admin" keeps the blank after its comma: not admin's.
    EXPECT_EQ(paths(rows), (Strings{"$/P/main.c", "$/P/zeta/z.C"}));
    rows.clear();
    // With no user given, a check-out by anyone counts: four rows, with notes.txt the one left
    // out.
    CollectCheckedOutFiles(cache, "$/P", "", true, rows);
    EXPECT_EQ(rows.size(), 4u);
    // Its icon code is left at the default, so a name in the users' text is not enough by itself
    // to make the file count as checked out.
    CFileItemInfo notOut;
    notOut.checkedOutUsers = "admin";
    EXPECT_FALSE(IsFileCheckedOutByUser(notOut, "admin"));
}

}  // namespace
}  // namespace qst
