// The rules of Seamwright's main window, folder window and dialogs without windows: the
// folder list's rows, counters, summary, order and what opening a row starts; what dropped
// files ask for; the selection dialogs' checks; the find dialog's flags and its history.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "difftool/app/rules/ComparisonFrame.h"
#include "difftool/app/rules/FolderView.h"
#include "difftool/app/rules/MainFrameRules.h"
#include "difftool/app/rules/SelectionDialogs.h"
#include "tests/difftool/ViewTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::TempDir;

// The ASSERT macro returns from the function it stands in, so here it ends only MakeFolder, while
// the caller goes on with the failure recorded. mkdir creates one level and fails on a folder that
// exists, so parents must be made first and each path only once.
void MakeFolder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// Two fixture trees with every kind of row: identical, different and one-sided files, a
// folder on both sides, folders on one side, and a link that cannot be read.
class FolderFixture {
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so the checks in
    // it are EXPECTs: a failed setup is recorded and the test body still runs.
    explicit FolderFixture(bool recursive) {
        // The leading slash serves the joined absolute paths, and side + 1 skips it for WriteFile,
        // whose names are relative to the temporary folder: "/l" + 1 is "l".
        for (const char* side : {"/l", "/r"}) {
            MakeFolder(dir.Path() + side);
            MakeFolder(dir.Path() + side + "/both");
            dir.WriteFile(std::string(side + 1) + "/same.txt", "same\n");
            // The side string is also the content, so the left inner.c holds "/l" and the right
            // one "/r": equal in length, different in bytes. The recursive test relies on this
            // difference.
            dir.WriteFile(std::string(side + 1) + "/both/inner.c", side);
        }
        // The lengths matter: "left\n" is 5 bytes and "right side\n" is 11, the sizes the row test
        // expects in the two size columns.
        dir.WriteFile("l/diff.txt", "left\n");
        dir.WriteFile("r/diff.txt", "right side\n");
        dir.WriteFile("l/lonly.md", "l\n");
        dir.WriteFile("r/ronly", "r\n");
        MakeFolder(dir.Path() + "/l/lsub");
        MakeFolder(dir.Path() + "/r/rsub");
        // A relative link target is looked up from the link's own folder, where no "nowhere"
        // exists, so following the link fails on either side. Both links share one name and so
        // make a single error row.
        EXPECT_EQ(symlink("nowhere", (dir.Path() + "/l/broken").c_str()), 0);
        EXPECT_EQ(symlink("nowhere", (dir.Path() + "/r/broken").c_str()), 0);
        std::string message;
        EXPECT_TRUE(
            RunFolderComparison(dir.Path() + "/l", dir.Path() + "/r", recursive, &results, message))
            << message;
    }
    TempDir dir;
    CFolderCompareItemArray results;
};

// The texts keep the order of the rows, so comparing a column with a list checks the sort order
// along with the values.
std::vector<std::string> Column(const std::vector<FolderRow>& rows, int column) {
    std::vector<std::string> texts;
    for (const FolderRow& row : rows) {
        texts.push_back(row.texts[column]);
    }
    return texts;
}

// The four flags are positional, in the order identical, left only, right only, different; a
// swapped pair still compiles. The Ignore options stay at their defaults.
CompareOptions Shown(bool identical, bool left, bool right, bool different) {
    CompareOptions options;
    options.showIdenticalFiles = identical;
    options.showLeftOnlyFiles = left;
    options.showRightOnlyFiles = right;
    options.showDifferentFiles = different;
    return options;
}

TEST(FolderViewTest, RowsCountersAndSummaryFollowTheShowOptions) {
    FolderFixture f(false);
    FolderCounters counters;
    const std::vector<FolderRow> all =
        BuildFolderRows(f.results, Shown(true, true, true, true), counters);
    // Folders come first, then everything else, each group by name. The indexes used below depend
    // on this: 1 is lsub, 3 is broken, 4 is diff.txt and 5 is lonly.md.
    EXPECT_EQ(Column(all, kColumnName),
              (std::vector<std::string>{"both", "lsub", "rsub", "broken", "diff.txt", "lonly.md",
                                        "ronly", "same.txt"}));
    // The folder on both sides has an empty result, even though the inner.c inside it differs
    // between the sides.
    EXPECT_EQ(Column(all, kColumnResult),
              (std::vector<std::string>{"", "Left Only", "Right Only", "Compare Error", "Different",
                                        "Left Only", "Right Only", "Identical"}));
    // The extension is given without its dot, and stays empty for folders and for a name without a
    // dot such as ronly.
    EXPECT_EQ(Column(all, kColumnExtension),
              (std::vector<std::string>{"", "", "", "", "txt", "md", "", "txt"}));
    std::vector<int> images;
    for (const FolderRow& row : all) {
        images.push_back(row.image);
    }
    EXPECT_EQ(images, (std::vector<int>{kImageFolderBoth, kImageFolderLeft, kImageFolderRight,
                                        kImageError, kImageDifferent, kImageFileLeft,
                                        kImageFileRight, kImageIdentical}));
    // Sizes of files only, on the sides they are on; dates of every item there.
    const FolderRow& diff = all[4];
    EXPECT_EQ(diff.texts[kColumnLeftSize], "5");
    EXPECT_EQ(diff.texts[kColumnRightSize], "11");
    EXPECT_EQ(all[1].texts[kColumnLeftSize], "");
    EXPECT_NE(all[1].texts[kColumnLeftDate], "");
    EXPECT_EQ(all[1].texts[kColumnRightDate], "");
    EXPECT_EQ(all[5].texts[kColumnRightSize], "");
    // The unreadable item says why.
    EXPECT_NE(all[3].errorText.find("broken"), std::string::npos);
    // The 8 is the total and each of the eight kinds in the summary text has one item, so the
    // eight ones add up to it. A new item in the fixture changes the total, one kind, the row
    // lists and the summary text together.
    const FolderCounters expected{8, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(counters, expected);

    struct Case {
        const char* what;
        CompareOptions options;
        std::vector<std::string> names;
    };
    // broken is in each list because no Show option hides an error row. The names are compared in
    // order, so filtering must leave the remaining rows in the order of the full list.
    const Case cases[] = {
        {"the command line's and menu's defaults: no identical rows",
         Shown(false, true, true, true),
         {"lsub", "rsub", "broken", "diff.txt", "lonly.md", "ronly"}},
        {"everything off: only comparison errors", Shown(false, false, false, false), {"broken"}},
        {"identical only: identical files and folders on both sides",
         Shown(true, false, false, false),
         {"both", "broken", "same.txt"}},
        {"left only: files and folders",
         Shown(false, true, false, false),
         {"lsub", "broken", "lonly.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh counters, which BuildFolderRows fills through its last
        // parameter. The first case shows only 6 rows and must still count 8.
        FolderCounters shownCounters;
        EXPECT_EQ(Column(BuildFolderRows(f.results, c.options, shownCounters), kColumnName),
                  c.names);
        // Counters count what is hidden too.
        EXPECT_EQ(shownCounters, expected);
    }

    // The whole text is compared exactly, down to the blank lines and the space before the line
    // break that precedes "directory" in the note.
    EXPECT_EQ(FolderSummaryText(counters),
              "Comparison result :\n\nIdentical files = 1\nDifferent files = 1\nFolders with the "
              "same name = 1\nComparison errors = 1\n\nComparison directories only in left "
              "folder = 1\nComparison directories only in right folder = 1\n\nComparison files "
              "only in left folder = 1\nComparison files only in right folder = 1\n\nTotal "
              "comparison files and directories = 8\n\n\nNote: You can view these through "
              "clicking menu \"View --> Show \ndirectory comparison result.\"");
    // The eight widths are shares of the width given and use it up: 170 + 140 + 160 + 110 + 80 +
    // 80 + 130 + 130 = 1000.
    EXPECT_EQ(FolderColumnWidths(1000), (std::vector<int>{170, 140, 160, 110, 80, 80, 130, 130}));
}

// Builds a row with just a name, a left size and a left time. A missing size leaves both the
// number and its text empty, and the time is set only as a number, with no date text.
FolderRow Row(const std::string& name, std::optional<std::int64_t> leftSize,
              std::optional<std::int64_t> leftTime) {
    FolderRow row;
    row.texts[kColumnName] = name;
    row.leftSize = leftSize;
    if (leftSize) {
        row.texts[kColumnLeftSize] = std::to_string(*leftSize);
    }
    row.leftTime = leftTime;
    return row;
}

TEST(FolderViewTest, SortingByEachColumnIsAStrictWeakOrder) {
    std::vector<FolderRow> rows = {
        Row("b", 300, 30),          Row("a", std::nullopt, std::nullopt),
        Row("c", 3000000000LL, 10), Row("d", 300, std::nullopt),
        Row("e", 20, 20),
    };
    // 3000000000 is above 2147483647, the largest signed 32-bit number, so this row shows that
    // sizes stay 64 bits wide both in the text and in the sort.
    EXPECT_EQ(rows[2].texts[kColumnLeftSize], "3000000000");
    CFolderSortState state;
    struct Click {
        int column;
        int sortColumn;
        bool ascending;
        std::vector<std::string> names;
    };
    // The clicks form one sequence, each building on the state the one before left: a second click
    // on a column turns the direction round, a click on another column keeps it. Descending is not
    // ascending read backwards: b and d, both 300, stay in the order b, d in both lists.
    const Click clicks[] = {
        // Sizes as numbers, missing first; equal sizes keep their order.
        {kColumnLeftSize, kColumnLeftSize, true, {"a", "e", "b", "d", "c"}},
        {kColumnLeftSize, kColumnLeftSize, false, {"c", "b", "d", "e", "a"}},
        // Another column keeps the direction.
        {kColumnName, kColumnName, false, {"e", "d", "c", "b", "a"}},
        {kColumnName, kColumnName, true, {"a", "b", "c", "d", "e"}},
        {kColumnLeftDate, kColumnLeftDate, true, {"a", "d", "c", "e", "b"}},
    };
    for (const Click& click : clicks) {
        state.OnColumnClick(click.column);
        EXPECT_EQ(state.Column(), click.sortColumn);
        EXPECT_EQ(state.Ascending(), click.ascending);
        // The rows are sorted in place, so each click starts from the previous result and ties
        // show that order. In the last click a and d both lack a time and stay a before d because
        // the sort by name came just before.
        SortFolderRows(rows, state.Column(), state.Ascending());
        EXPECT_EQ(Column(rows, kColumnName), click.names) << click.column;
    }

    // Irreflexive, asymmetric and transitive, equivalence transitive too, on rows with many
    // ties and missing values, in both directions and for every column.
    std::mt19937 random(7);
    std::vector<FolderRow> sample;
    // The value ranges are small on purpose: names have three values, sizes and times four with
    // the missing one, results two. With at most four values in a column, 24 rows must contain
    // ties in each of them. The checks below are laws that hold for whatever rows come out, so no
    // particular sample is expected.
    for (int i = 0; i < 24; ++i) {
        FolderRow row =
            Row(std::string(1, static_cast<char>('a' + random() % 3)),
                random() % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(random() % 3),
                random() % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(random() % 3));
        row.texts[kColumnResult] = random() % 2 == 0 ? "Different" : "";
        sample.push_back(row);
    }
    // Columns that the sample leaves empty are run too. Each column and direction goes through 24
    // * 24 * 24 = 13824 triples, so the cost grows with the cube of the sample size.
    for (int column = 0; column < kFolderColumns; ++column) {
        for (const bool ascending : {true, false}) {
            // The standard sorting algorithms have undefined behaviour when their comparison is
            // not a strict weak order, so the laws are checked on FolderRowBefore itself rather
            // than on a sorted result, which could look right by luck.
            const auto less = [&](const FolderRow& a, const FolderRow& b) {
                return FolderRowBefore(a, b, column, ascending);
            };
            for (const FolderRow& a : sample) {
                // This catches a descending order written as the negation of the ascending one:
                // for equal rows the negation says that each comes before the other, and a row
                // before itself.
                EXPECT_FALSE(less(a, a));
                for (const FolderRow& b : sample) {
                    EXPECT_FALSE(less(a, b) && less(b, a));
                    for (const FolderRow& c : sample) {
                        if (less(a, b) && less(b, c)) {
                            EXPECT_TRUE(less(a, c));
                        }
                        // Two rows are equivalent when neither comes before the other. If a
                        // missing size counted as equal to any size, missing would tie with both 1
                        // and 2 while 1 still came before 2, and this check would fail.
                        const bool ab = !less(a, b) && !less(b, a);
                        const bool bc = !less(b, c) && !less(c, b);
                        if (ab && bc) {
                            EXPECT_TRUE(!less(a, c) && !less(c, a));
                        }
                    }
                }
            }
        }
    }
}

TEST(FolderViewTest, OpeningARowStartsSeamwrightOrTheViewerWithArgumentVectors) {
    FolderFixture f(false);
    // Each fixture has a temporary folder of its own, so the paths l and r below go only with the
    // rows of f, and dl and dr only with those of deep.
    FolderFixture deep(true);
    FolderCounters counters;
    const std::vector<FolderRow> rows =
        BuildFolderRows(f.results, Shown(true, true, true, true), counters);
    // The lambda returns a value and so cannot use ASSERT. An unknown name records a failure and
    // yields an empty row, which keeps the loop over the cases going.
    const auto rowNamed = [&](const std::string& name) {
        for (const FolderRow& row : rows) {
            if (row.texts[kColumnName] == name) {
                return row;
            }
        }
        ADD_FAILURE() << name;
        return FolderRow{};
    };
    const std::string l = f.dir.Path() + "/l";
    const std::string r = f.dir.Path() + "/r";
    CompareOptions options = Shown(false, true, true, true);
    options.ignoreCase = true;
    const std::string self = "/opt/bin/Seamwright";
    // The switches have a fixed order, the Ignore ones before the Show ones, whatever order the
    // options were set in. Identical files are off in these options and add no switch.
    const std::vector<std::string> switches = {"-IgnoreCase", "-ShowDifferentFiles",
                                               "-ShowLeftOnlyFiles", "-ShowRightOnlyFiles"};
    // Takes its list by value, so it can append to it and hand it back: the paths come first, the
    // switches last.
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return arguments;
    };
    struct Case {
        const char* name;
        std::optional<LaunchPlan> plan;
    };
    // A plan holds the program and its arguments apart, so paths need no quoting. Only Seamwright
    // gets the switches; the viewer gets one path, which for the identical same.txt is the left
    // copy, though the file exists on both sides.
    const Case cases[] = {
        {"diff.txt", LaunchPlan{self, with({"-Diff", l + "/diff.txt", r + "/diff.txt"})}},
        {"same.txt", LaunchPlan{kDesktopViewer, {l + "/same.txt"}}},
        {"lonly.md", LaunchPlan{kDesktopViewer, {l + "/lonly.md"}}},
        {"ronly", LaunchPlan{kDesktopViewer, {r + "/ronly"}}},
        {"lsub", LaunchPlan{kDesktopViewer, {l + "/lsub"}}},
        // Two same-named folders: a new instance without -R.
        {"both", LaunchPlan{self, with({l + "/both", r + "/both"})}},
        // A dangling link names nothing to open.
        {"broken", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Roots keep no trailing "/".
        EXPECT_EQ(PlanRowOpen(rowNamed(c.name), l + "/", r + "//", options, self), c.plan);
    }
    // Recursive: a file below a folder on both sides, with its folder.
    FolderCounters deepCounters;
    const std::vector<FolderRow> deepRows =
        BuildFolderRows(deep.results, Shown(true, true, true, true), deepCounters);
    // The recursive result begins with a file where the flat one begins with the folder both. The
    // file's folder has a column of its own, without slashes, and is joined between root and name
    // when the row is opened. The ASSERT stops the test here if another row comes first, since the
    // checks after it all read this one.
    ASSERT_EQ(deepRows.front().texts[kColumnName], "inner.c");
    EXPECT_EQ(deepRows.front().texts[kColumnDirectory], "both");
    EXPECT_EQ(deepRows.front().texts[kColumnExtension], "c");
    const std::string dl = deep.dir.Path() + "/l";
    const std::string dr = deep.dir.Path() + "/r";
    EXPECT_EQ(PlanRowOpen(deepRows.front(), dl, dr, options, self),
              (LaunchPlan{self, with({"-Diff", dl + "/both/inner.c", dr + "/both/inner.c"})}));
    // A switch stands for an option that is turned on, so default options produce none.
    EXPECT_EQ(OptionSwitches(CompareOptions{}), std::vector<std::string>{});
    // The root folder keeps its only slash; stripping it like other trailing slashes would leave
    // an empty path.
    EXPECT_EQ(FolderRoot("/"), "/");
    EXPECT_EQ(FormatFolderDate(0), "1970-01-01 00:00:00");  // the tests run in UTC
}

TEST(MainFrameRulesTest, DroppedNamesAreCheckedAndPlannedWithoutTouchingThePathList) {
    TempDir dir;
    const std::string a = dir.WriteFile("a.txt", "a\n");
    const std::string b = dir.WriteFile("b.txt", "b\n");
    const std::string c = dir.WriteFile("c.txt", "c\n");
    MakeFolder(dir.Path() + "/f");
    MakeFolder(dir.Path() + "/g");
    const std::string f = dir.Path() + "/f";
    const std::string g = dir.Path() + "/g";
    const std::string missing = dir.Path() + "/missing";
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    // Paths() gives access to the application's own list. These two marker names match no file of
    // the test, so the check after the loop shows whether any of the planned drops changed the
    // list.
    app.Paths() = {"open", "comparison"};
    struct Case {
        const char* what;
        std::vector<std::string> names;
        DropAction action;
        std::size_t paths;
    };
    // The paths count is what the plan keeps, and it is filled even where the action does nothing.
    // Names after the third are not checked for existence, so a missing fourth is harmless, while
    // a missing one among the first three refuses the whole drop and leaves no paths, even though
    // a valid name came before it.
    const Case cases[] = {
        {"one file does nothing", {a}, DropAction::none, 1},
        {"two files: a diff", {a, b}, DropAction::compareFiles, 2},
        {"two folders", {f, g}, DropAction::compareFolders, 2},
        {"a file and a folder: closes only", {a, f}, DropAction::closeOnly, 2},
        {"three files: closes only", {a, b, c}, DropAction::closeOnly, 3},
        {"three with a folder: nothing", {a, b, f}, DropAction::none, 3},
        {"only the first three are looked at", {a, b, c, missing}, DropAction::closeOnly, 3},
        {"a missing name refuses the drop", {a, missing, b}, DropAction::refused, 0},
    };
    for (const Case& drop : cases) {
        SCOPED_TRACE(drop.what);
        const DropPlan plan = PlanDrop(app, drop.names);
        EXPECT_EQ(plan.action, drop.action);
        EXPECT_EQ(plan.paths.size(), drop.paths);
        // A search with rfind from position 0 can match only at the very start, so this is a
        // prefix test: the message must open with the missing name in quotes. The rest of its
        // wording is left open and printed on failure.
        if (drop.action == DropAction::refused) {
            EXPECT_EQ(plan.message.rfind("\"" + missing + "\" ", 0), 0u) << plan.message;
        }
    }
    EXPECT_EQ(app.Paths(), (std::vector<std::string>{"open", "comparison"}));

    // Without legend texts three panes get 80 each at a width of 800. With texts of 60, 75 and 95,
    // ten is added to each, giving 70, 85 and 105, and the larger of that and 80 is used: 80, 85
    // and 105. So 75 widens its pane although it is below 80.
    const std::vector<int> widths = StatusPaneWidths(800);
    EXPECT_EQ(widths, (std::vector<int>{-1, 80, 80, 80, 100, 100, 100}));
    // A legend text wider than its pane widens it, with room for its indent and the frame.
    EXPECT_EQ(StatusPaneWidths(800, {60, 75, 95}),
              (std::vector<int>{-1, 80, 85, 105, 100, 100, 100}));
    // OptionOfCommand returns a pointer into the options passed to it, so writing through it sets
    // the field itself. For a command that is no option it returns null, which a caller has to
    // test before using the pointer.
    CompareOptions options;
    *OptionOfCommand(options, kCmdIgnoreCase) = true;
    *OptionOfCommand(options, kCmdShowIdentical) = true;
    EXPECT_TRUE(options.ignoreCase && options.showIdenticalFiles && !options.ignoreEol);
    EXPECT_EQ(OptionOfCommand(options, kCmdAbout), nullptr);
}

TEST(MainFrameRulesTest, OptionsFilterFoldersOrCompareTheOpenFilesAgain) {
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    struct Case {
        const char* what;
        int command;
        std::vector<std::string> paths;
        bool folderMode;
        bool comparisonOpen;
        OptionAction action;
    };
    // Comparing again needs an Ignore command, two or more paths, no folder mode and an open
    // comparison. The three Ignore cases that only flip each take away one of the last three
    // conditions, so a dropped condition makes exactly one case fail. The Show options filter with
    // folder mode on or off.
    const Case cases[] = {
        {"not an option", kCmdAbout, {"a", "b"}, false, true, OptionAction::none},
        {"a Show option filters",
         kCmdShowLeftOnly,
         {"a", "b"},
         true,
         false,
         OptionAction::filterFolders},
        {"a Show option with files open filters too",
         kCmdShowIdentical,
         {"a", "b"},
         false,
         true,
         OptionAction::filterFolders},
        {"Ignore with files open compares again",
         kCmdIgnoreCase,
         {"a", "b", "c"},
         false,
         true,
         OptionAction::compareAgain},
        {"Ignore with nothing open only flips",
         kCmdIgnoreEol,
         {"a", "b"},
         false,
         false,
         OptionAction::flip},
        {"Ignore over a folder comparison only flips",
         kCmdIgnoreWhiteSpace,
         {"a", "b"},
         true,
         true,
         OptionAction::flip},
        {"Ignore with one path only flips",
         kCmdIgnoreTabstop,
         {"a"},
         false,
         true,
         OptionAction::flip},
    };
    for (const Case& option : cases) {
        SCOPED_TRACE(option.what);
        // The plan reads the paths and the folder mode from the application, so both are set anew
        // for each case and nothing carries over from the one before.
        app.Paths() = option.paths;
        app.SetFolderMode(option.folderMode);
        EXPECT_EQ(PlanOptionCommand(app, option.command, option.comparisonOpen), option.action);
    }

    // The main window answers for its menus and toolbar and hands the comparison its own
    // commands; a side view's merge menu is left to the view.
    for (const MenuEntry& entry : MainMenu()) {
        EXPECT_TRUE(IsMainWindowCommand(entry.command)) << entry.text;
    }
    EXPECT_TRUE(IsMainWindowCommand(kCmdFirstDiff));
    EXPECT_FALSE(IsMainWindowCommand(kCmdApplyBoth));
    EXPECT_TRUE(IsComparisonCommand(kCmdSave) && IsComparisonCommand(kCmdFindNext));
    EXPECT_FALSE(IsComparisonCommand(kCmdExit) || IsComparisonCommand(kCmdIgnoreCase));
}

TEST(SelectionDialogTest, ConfirmingChecksExistenceAndSamenessInFieldOrder) {
    TempDir dir;
    const std::string a = dir.WriteFile("a.txt", "a\n");
    const std::string b = dir.WriteFile("b.txt", "b\n");
    // This needs a file system that tells upper from lower case; elsewhere A.txt and a.txt would
    // be one file and the case about names differing in case could not hold.
    const std::string upper = dir.WriteFile("A.txt", "A\n");
    const std::string missing = dir.Path() + "/missing";
    const std::string link = dir.Path() + "/link";
    ASSERT_EQ(symlink("a.txt", link.c_str()), 0);
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool folders;
        bool ok;
        std::string message;
        bool errorIcon;
    };
    // Sameness is decided on the file reached, so a link to a.txt equals a.txt, and a trailing
    // slash does not make another folder. The paths a, b, a show that the first and third are
    // compared too, not just neighbours. When two paths are missing, the message names the earlier
    // field, and only this failure carries the error icon.
    const Case cases[] = {
        {"two files", {"  " + a + " ", b}, false, true, "", false},
        {"names differing in case are two files", {a, upper}, false, true, "", false},
        {"one file through a link", {a, link}, false, false, "The same file is selected!", false},
        {"base and yours equal", {a, b, a}, false, false, "The same file is selected!", false},
        {"the same folder",
         {dir.Path(), dir.Path() + "/"},
         true,
         false,
         "The same folder is selected!",
         false},
        {"the first missing path",
         {missing, dir.Path() + "/other"},
         false,
         false,
         "\"" + missing + "\" ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ConfirmSelection changes the list it is given, so it gets a copy and the cases stay
        // const.
        std::vector<std::string> paths = c.paths;
        const SelectionCheck check = ConfirmSelection(app, paths, c.folders);
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_EQ(check.errorIcon, c.errorIcon);
        // Only the start of the message is compared, because the text after a missing path's name
        // is not fixed here. Cases with an empty expected message skip the check.
        if (!c.message.empty()) {
            EXPECT_EQ(check.message.substr(0, c.message.size()), c.message);
        }
    }
    EXPECT_EQ(FolderRoot(dir.Path() + "/"), dir.Path());
    EXPECT_EQ(FolderRoot("/"), "/");
    // The trimmed paths are written back into the caller's list, with tabs removed as well as
    // spaces, so the caller goes on with names that can be opened.
    std::vector<std::string> trimmed = {"  " + a + "\t", b};
    EXPECT_TRUE(ConfirmSelection(app, trimmed, false).ok);
    EXPECT_EQ(trimmed[0], a);

    // The last argument tells whether two fields are enough: with true an empty third field does
    // not matter, with false a blank one disables OK. A field holding only spaces counts as empty.
    EXPECT_FALSE(FilesOkEnabled("a", "  ", "", true));
    EXPECT_TRUE(FilesOkEnabled(" a", "b ", "", true));
    EXPECT_FALSE(FilesOkEnabled("a", "b", " ", false));
    EXPECT_TRUE(AllFilled({"a", "b", "c"}));
    EXPECT_FALSE(AllFilled({"a", "", "c"}));
}

TEST(FindDialogTest, FlagsEnablingAndTheSearch) {
    FindFields fields;
    fields.text = u"x";
    fields.wholeWord = true;
    fields.regExp = true;
    fields.matchCase = true;
    fields.down = false;
    // Whole word and regular expression are both set here, and the regular expression wins: the
    // whole word flag is left out. This has to be checked before UpdateFindControls, which clears
    // the whole word field.
    EXPECT_EQ(FindFlagsOf(fields), kFindMatchCase | kFindRegExp | kFindDirectionUp);
    // The first value follows the text, true when there is something to find; the second follows
    // the regular expression box, false while it is ticked. The call with no text and no regular
    // expression further down gives the opposite pair.
    EXPECT_EQ(UpdateFindControls(fields), (FindControls{true, false}));
    EXPECT_FALSE(fields.wholeWord);
    fields.regExp = false;
    // Set again because the update above cleared it in the fields themselves, not in a copy.
    fields.wholeWord = true;
    fields.text.clear();
    EXPECT_EQ(UpdateFindControls(fields), (FindControls{false, true}));
    EXPECT_EQ(FindFlagsOf(fields), kFindMatchCase | kFindWholeWord | kFindDirectionUp);
    FindSetup setup;
    setup.text = u"abc";
    setup.flags = kFindWholeWord | kFindDirectionUp;
    const FindFields fromSetup = FindFieldsOf(setup);
    EXPECT_EQ(fromSetup.text, u"abc");
    EXPECT_FALSE(fromSetup.down);
    EXPECT_TRUE(fromSetup.wholeWord);

    // A search selects its match and becomes the view's last search; none moves the start
    // back to the beginning.
    test::CFakeViewHost host;
    // The view is given the address of the host, which is declared before it and so outlives it.
    CEditTextView view;
    view.SetHost(&host);
    CGhostTextBuffer buffer;
    test::FillBuffer(buffer, {u"alpha\r\n", u"beta\r\n", u"gamma"});
    view.AttachToBufferAndUpdate(&buffer);
    test::SizeView(view, 10, 40);
    FindFields search;
    search.text = u"ta";
    TextPosition start{0, 0};
    ASSERT_TRUE(RunFindNext(view, search, start));
    TextPosition selStart;
    TextPosition selEnd;
    view.GetSelection(selStart, selEnd);
    EXPECT_EQ(selStart, (TextPosition{2, 1}));
    EXPECT_EQ(selEnd, (TextPosition{4, 1}));
    EXPECT_EQ(view.GetLastFindText(), u"ta");
    search.text = u"zeta";
    // The start is deliberately not the beginning, so the return to {0, 0} after the failed search
    // can be seen.
    start = TextPosition{3, 2};
    EXPECT_FALSE(RunFindNext(view, search, start));
    EXPECT_EQ(start, (TextPosition{}));
    EXPECT_EQ(view.GetLastFindText(), u"ta");
    EXPECT_EQ(CannotFindText(u"zeta"), "Cannot find string \"zeta\"!");
    // The buffer is declared after the view and so is destroyed first. Detaching here keeps the
    // view from holding on to a buffer that is gone.
    view.DetachFromBuffer();
}

TEST(FindDialogTest, TheHistoryKeepsThirtyTwoTextsNewestFirst) {
    // Lists with the same key share their entries, so the check for an empty start holds only if
    // nothing was added under this key before.
    CHistoryList list("HistoryTest");
    list.Load();
    EXPECT_TRUE(list.Entries().empty());
    // Adding a text again moves it to the front instead of entering it twice, and an empty text is
    // ignored: after "one", "two" the list is two, one; the second "one" makes it one, two, and
    // the empty text leaves it so.
    list.Add(u"one");
    list.Add(u"two");
    list.Add(u"one");
    list.Add(u"");
    EXPECT_EQ(list.Entries(), (std::vector<std::u16string>{u"one", u"two"}));
    // The 40 texts differ in their second character, so none merges with another. With the two
    // already there that makes 42, and the ten oldest drop out: one, two and the first eight of
    // the loop.
    for (int i = 0; i < 40; ++i) {
        list.Add(u"t" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    }
    EXPECT_EQ(list.Entries().size(), 32u);
    EXPECT_EQ(list.Entries().front(), u"t" + std::u16string(1, static_cast<char16_t>(u'A' + 39)));
    // Another box of the same key starts with the same entries; loading twice adds nothing.
    CHistoryList other("HistoryTest");
    other.Load();
    other.Load();
    EXPECT_EQ(other.Entries(), list.Entries());
    EXPECT_EQ(CFindHistory::FirstEntry("HistoryTest"), list.Entries().front());
}

}  // namespace
}  // namespace qst::difftool
