// The rules of the explorer's history windows without a display: the History Options period
// for every date choice, the day-count check and the options kept for the run; the label
// filter; the File History window's row marks, buttons and kept selection; its export; the
// open-window registry, which never gives up a window whose handler is still running.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "explorer/shell/rules/HistoryRules.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::COleDateTime;

// The time parts default to midnight, so Day(y, m, d) in an expectation means the very start of
// that day and an end of day has to be spelled out as 23, 59, 59.
COleDateTime Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return COleDateTime(year, month, day, hour, minute, second);
}

// The invalid status is set explicitly, so the helper does not depend on the status a newly
// constructed date starts with.
COleDateTime Invalid() {
    COleDateTime date;
    date.SetStatus(COleDateTime::invalid);
    return date;
}

TEST(HistoryOptions, ThePeriodOfEveryDateChoice) {
    // The time of day is deliberately not midnight: the expected periods start at 00:00:00 and end
    // at 23:59:59, which shows that 14:25:07 is dropped and that today counts in full.
    const COleDateTime now = Day(2026, 3, 10, 14, 25, 7);
    const COleDateTime first = Day(1973, 1, 1);
    const COleDateTime last = Day(9999, 12, 31);
    HistoryOptionsState state;
    // The four dates carry times that must not survive. As an end, 9:30 on 6 May becomes 23:59:59;
    // as a start, 18:00 on the same day goes back to 00:00:00.
    state.beforeDate = Day(2010, 5, 6, 9, 30);
    state.afterDate = Day(2010, 5, 6, 18, 0);
    state.fromDate = Day(2012, 1, 20, 12, 0);
    state.toDate = Day(2011, 1, 2, 8, 0);
    struct Case {
        int choice;
        int days;
        HistoryPeriod period;
    };
    // Past days are counted back from the date of now, and the start day is included: 10 March
    // 2026 less 10 days is 28 February, as 2026 is no leap year. For a choice outside the known
    // values the day count is not used; it is 0 here, yet the start is seven days back, 3 March.
    const Case cases[] = {
        {kHistoryNoDateFilter, 0, {first, last}},
        {kHistoryOnOrBefore, 0, {first, Day(2010, 5, 6, 23, 59, 59)}},
        {kHistoryOnOrAfter, 0, {Day(2010, 5, 6), last}},
        // A From after To is sent as it stands.
        {kHistoryFromTo, 0, {Day(2012, 1, 20), Day(2011, 1, 2, 23, 59, 59)}},
        {kHistoryPastDays, 1, {Day(2026, 3, 9), Day(2026, 3, 10, 23, 59, 59)}},
        {kHistoryPastDays, 364, {Day(2025, 3, 11), Day(2026, 3, 10, 23, 59, 59)}},
        // Across the end of a month.
        {kHistoryPastDays, 10, {Day(2026, 2, 28), Day(2026, 3, 10, 23, 59, 59)}},
        // No radio checked: the last week.
        {-1, 0, {Day(2026, 3, 3), Day(2026, 3, 10, 23, 59, 59)}},
        {5, 0, {Day(2026, 3, 3), Day(2026, 3, 10, 23, 59, 59)}},
    };
    // One state serves all cases and just the choice and the day count change, so each choice is
    // also shown to ignore the dates that belong to the others.
    for (const Case& c : cases) {
        state.dateFilter = c.choice;
        state.pastDays = c.days;
        EXPECT_EQ(ComputeDateRange(state, now), c.period) << c.choice << " " << c.days;
    }
    // The open-ended limits must match the numeric constants exactly. The last day stands at
    // midnight, unlike the other ends, which are moved to 23:59:59.
    EXPECT_EQ(first.GetValue(), kHistoryFirstDay);
    EXPECT_EQ(last.GetValue(), kHistoryLastDay);
}

TEST(HistoryOptions, AnInvalidDateGivesAnInvalidEnd) {
    HistoryOptionsState state;
    state.beforeDate = Invalid();
    state.afterDate = Invalid();
    state.fromDate = Invalid();
    // This is the one valid date, so the From/To case below can show that an invalid start does
    // not spoil the end, which is still moved to 23:59:59.
    state.toDate = Day(2020, 2, 29, 6, 0);
    const COleDateTime now = Day(2026, 3, 10);
    state.dateFilter = kHistoryOnOrBefore;
    // An invalid input date must come through as an invalid end of the period rather than turn
    // into some real date. The other end comes from the fixed first day and stays valid.
    EXPECT_FALSE(ComputeDateRange(state, now).end.IsValid());
    EXPECT_TRUE(ComputeDateRange(state, now).start.IsValid());
    state.dateFilter = kHistoryOnOrAfter;
    EXPECT_FALSE(ComputeDateRange(state, now).start.IsValid());
    state.dateFilter = kHistoryFromTo;
    const HistoryPeriod range = ComputeDateRange(state, now);
    EXPECT_FALSE(range.start.IsValid());
    EXPECT_EQ(range.end, Day(2020, 2, 29, 23, 59, 59));
}

TEST(HistoryOptions, TheDayCountIsOneTo364ReadFromItsLeadingDigits) {
    // Reading stops at the first character that is not a digit, so a second line is ignored and
    // "12\n999" gives 12. Leading zeros do not matter. Text that starts with no digit, a minus
    // sign included, gives no value, and a number too long for an int is refused like any other
    // above 364.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 1},
        {"364", 364},
        {"7 days", 7},
        {"12\n999", 12},
        {"0", std::nullopt},
        {"365", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0007", 7},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ReadHistoryDayCount(text), expected) << text;
    }
}

TEST(HistoryOptions, EachFormReadsAndKeepsItsOwnLabelFlagsAndTheSharedDates) {
    FrameHistoryOptions remembered = DefaultHistoryOptions(Day(2026, 3, 10, 12, 0));
    // The second argument picks the form: false for the file's, true for the project's. Although
    // the last argument is true here as well, the file form loads recursive as false, while the
    // project form further down loads it as true.
    HistoryOptionsState file = LoadHistoryOptions(remembered, false, true);
    EXPECT_TRUE(file.includeLabels);
    EXPECT_FALSE(file.labelsOnly);
    EXPECT_FALSE(file.recursive);
    EXPECT_EQ(file.dateFilter, kHistoryNoDateFilter);
    EXPECT_EQ(file.pastDays, 7);
    EXPECT_EQ(file.user, "");

    // The user name is set here to show that it does not carry over: the project form loaded later
    // starts with an empty one.
    file.user = "alice";
    file.includeLabels = false;
    file.labelsOnly = true;
    file.dateFilter = kHistoryPastDays;
    file.pastDays = 30;
    file.fromDate = Day(2001, 1, 1);
    // Storing the file form writes the label flags of that form alone. If both forms shared one
    // pair of flags, projectIncludeLabels would turn false here and the project form would open
    // without labels.
    StoreHistoryOptions(file, false, remembered);
    EXPECT_FALSE(remembered.fileIncludeLabels);
    EXPECT_TRUE(remembered.fileLabelsOnly);
    EXPECT_TRUE(remembered.projectIncludeLabels);

    HistoryOptionsState project = LoadHistoryOptions(remembered, true, true);
    EXPECT_EQ(project.user, "");
    EXPECT_TRUE(project.recursive);
    EXPECT_TRUE(project.includeLabels);
    // The date choice, the day count and the From date were set through the file form, so reading
    // them back in the project form proves that the two share one set.
    EXPECT_EQ(project.dateFilter, kHistoryPastDays);
    EXPECT_EQ(project.pastDays, 30);
    EXPECT_EQ(project.fromDate, Day(2001, 1, 1));
    project.includeFileHistory = true;
    project.labelsOnly = true;
    StoreHistoryOptions(project, true, remembered);
    EXPECT_TRUE(remembered.projectIncludeFileHistory);
    EXPECT_TRUE(remembered.projectLabelsOnly);
}

TEST(HistoryOptions, EachChoiceEnablesOnlyItsOwnDateControls) {
    // A value-initialized set has all four flags off. The third flag covers From and To together,
    // since one choice uses both dates.
    EXPECT_EQ(DateControlsFor(kHistoryNoDateFilter), HistoryDateControls{});
    EXPECT_EQ(DateControlsFor(kHistoryOnOrBefore),
              (HistoryDateControls{true, false, false, false}));
    EXPECT_EQ(DateControlsFor(kHistoryOnOrAfter), (HistoryDateControls{false, true, false, false}));
    EXPECT_EQ(DateControlsFor(kHistoryFromTo), (HistoryDateControls{false, false, true, false}));
    EXPECT_EQ(DateControlsFor(kHistoryPastDays), (HistoryDateControls{false, false, false, true}));
}

// ---- Label filter and rows ---------------------------------------------------------------

CFileHistoryEntry Entry(int version, const std::string& label, bool pinned = false,
                        bool noVersion = false) {
    CFileHistoryEntry entry;
    entry.version = version;
    entry.user = "alice";
    entry.date = Day(2026, 1, 2, 3, 4, 5);
    // The label text alone decides which kind of entry is built, so Entry(3, "") and Entry(3,
    // "v1") share a version but stand for a check-in and a label.
    entry.action = label.empty() ? "Checked in $/P" : "Labeled";
    entry.label = label;
    entry.comment = "c" + std::to_string(version);
    entry.pinned = pinned;
    // The version number stays in the entry even when this flag is set, so code that looks for a
    // version has to check the flag too.
    entry.noVersion = noVersion;
    return entry;
}

TEST(HistoryLabelFilter, WithoutLabelsLabelsOnlyOrAll) {
    // Version 3 appears twice, as a check-in and as a label, because the filter must judge entries
    // one by one and not drop or keep a whole version.
    const CFileHistoryEntryArray entries = {Entry(3, ""), Entry(3, "v1"), Entry(2, ""),
                                            Entry(1, "beta")};
    auto versionsAndLabels = [](const CFileHistoryEntryArray& shown) {
        std::string text;
        for (const auto& entry : shown) {
            // Version and label are joined and followed by a space, so one string checks both
            // which entries remain and their order: the label entry of version 3 reads "3v1 ".
            text += std::to_string(entry.version) + entry.label + " ";
        }
        return text;
    };
    struct Case {
        bool include, only;
        const char* shown;
    };
    const Case cases[] = {
        {false, false, "3 2 "},
        // Labels Only is left checked but disabled when Include Labels is off: ignored.
        {false, true, "3 2 "},
        {true, false, "3 3v1 2 1beta "},
        {true, true, "3v1 1beta "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionsAndLabels(ApplyLabelFilter(entries, c.include, c.only)), c.shown)
            << c.include << c.only;
    }
    CProjectHistoryEntry project;
    project.label = "L";
    // The same filter takes project entries. Of the two, the default-constructed one has no label
    // and is dropped under labels only, which leaves one.
    EXPECT_EQ(ApplyLabelFilter(CProjectHistoryEntryArray{project, {}}, true, true).size(), 1u);
}

TEST(FileHistoryRows, MarksAndTexts) {
    // A row has room for one mark, and the pin wins over the label: a labeled entry that is also
    // pinned shows the pin.
    EXPECT_EQ(FileHistoryRowImage(Entry(2, "", true)), kHistoryImagePinned);
    EXPECT_EQ(FileHistoryRowImage(Entry(2, "v1", true)), kHistoryImagePinned);
    EXPECT_EQ(FileHistoryRowImage(Entry(2, "v1")), kHistoryImageLabel);
    EXPECT_EQ(FileHistoryRowImage(Entry(2, "")), kHistoryImageNone);
    // The date text stops at the minutes, so the entry's 03:04:05 is shown as 03:04.
    EXPECT_EQ(
        FileHistoryRowTexts(Entry(12, ""), kExplorerHistoryRow),
        (std::vector<std::string>{"12", "alice", "2026-01-02 03:04", "Checked in $/P", "c12"}));
    // The entry still holds version 12, but noVersion blanks the cell, so the user is not shown a
    // number that is not the entry's own.
    EXPECT_EQ(FileHistoryRowTexts(Entry(12, "x", false, true), kExplorerHistoryRow)[0], "");
    EXPECT_EQ(HistoryCountText(0), "History: 0 items");
    EXPECT_EQ(HistoryCountText(3), "History: 3 items");
    // The caption names what a click will do, not the present state: a pinned file offers Unpin.
    EXPECT_EQ(PinButtonText(true), "&Unpin");
    EXPECT_EQ(PinButtonText(false), "&Pin");
}

TEST(FileHistoryRows, PinMarksTheFirstEntryWithTheVersionAndUnpinClearsThem) {
    // Newest first: a label entry without a version of its own above version 2.
    const CFileHistoryEntryArray entries = {Entry(3, ""), Entry(2, "v2", false, true), Entry(2, ""),
                                            Entry(1, "")};
    const auto pins = [](const CFileHistoryEntryArray& shown) {
        std::string marks;
        for (const CFileHistoryEntry& entry : shown) {
            marks += entry.pinned ? 'P' : '.';
        }
        return marks;
    };
    // The number is the selected row and the text the expected marks. Row 1 is the label entry
    // with noVersion set, so the mark goes to row 2, the first entry that really has version 2.
    // Row 4 is one past the end and marks nothing.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "P..."}, {1, "..P."}, {2, "..P."}, {3, "...P"}, {4, "...."}};
    for (const auto& [row, marks] : cases) {
        // A fresh copy for each case keeps the marks of one row from showing up in the next.
        CFileHistoryEntryArray shown = entries;
        MarkPinnedVersion(shown, row);
        EXPECT_EQ(pins(shown), marks) << row;
        ClearPinnedMarks(shown);
        EXPECT_EQ(pins(shown), "....") << row;
    }
}

TEST(FileHistoryButtons, BySelectionLabelsOnlyAndCheckOut) {
    using B = FileHistoryButtons;
    struct Case {
        std::size_t selected;
        bool labelsOnly;
        std::optional<int> image;
        B buttons;  // export, diff, pin, details, get, view
    };
    // Export needs at least one row and diff one or two; the remaining buttons need exactly one.
    // Pin has two further conditions: it is off when the list shows labels only and when the image
    // is 3 to 6. Images 2 and 7 are the neighbours that pin both ends of that range.
    const Case cases[] = {
        {0, false, 0, {false, false, false, false, false, false}},
        {1, false, 0, {true, true, true, true, true, true}},
        {2, false, 0, {true, true, false, false, false, false}},
        {3, false, 0, {true, false, false, false, false, false}},
        {7, false, 0, {true, false, false, false, false, false}},
        {1, true, 0, {true, true, false, true, true, true}},
        // Not in the cache: the table alone decides.
        {1, false, std::nullopt, {true, true, true, true, true, true}},
        // Checked out (3 to 6), by one user or several, shared or not.
        {1, false, 3, {true, true, false, true, true, true}},
        {1, false, 4, {true, true, false, true, true, true}},
        {1, false, 5, {true, true, false, true, true, true}},
        {1, false, 6, {true, true, false, true, true, true}},
        {1, false, 2, {true, true, true, true, true, true}},
        {1, false, 7, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // A missing image is printed as -1, for the failure message only; the function itself
        // receives the empty optional.
        EXPECT_EQ(FileHistoryButtonStates(c.selected, c.labelsOnly, c.image), c.buttons)
            << c.selected << " " << c.labelsOnly << " " << c.image.value_or(-1);
    }
}

TEST(FileHistoryRows, NameInProjectAndKeptSelection) {
    // The project path and one separator are removed, whether or not the project already ends in a
    // slash. What is left may still hold folders, as in "Sub/a.txt"; it is not simply the last
    // part of the path.
    EXPECT_EQ(FileNameInProject("$/P", "$/P/a.txt"), "a.txt");
    EXPECT_EQ(FileNameInProject("$/P/", "$/P/a.txt"), "a.txt");
    EXPECT_EQ(FileNameInProject("$/P", "$/P/Sub/a.txt"), "Sub/a.txt");

    // The remembered rows are read and written by the call: a selection that is not empty replaces
    // them, and an empty one brings them back, limited to rows that still exist. With 3 rows, {2,
    // 4} gives {2}, because 4 is past the last index.
    std::vector<std::size_t> remembered = {0};
    EXPECT_EQ(KeptSelection(5, {2, 4}, remembered), (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(remembered, (std::vector<std::size_t>{2, 4}));
    // A click on empty space: the remembered rows again.
    EXPECT_EQ(KeptSelection(5, {}, remembered), (std::vector<std::size_t>{2, 4}));
    // Rows past the end are not selected.
    EXPECT_EQ(KeptSelection(3, {}, remembered), (std::vector<std::size_t>{2}));
    EXPECT_EQ(KeptSelection(0, {}, remembered), std::vector<std::size_t>{});
}

TEST(FileHistoryExport, EachCellFollowedByATabAndLinesEndingInCrLf) {
    test::TempDir dir;
    const std::string path = dir.Path() + "/QSTV_FileHistory.txt";
    std::string message;
    // The fifth cell is empty but still gets its tab, which is why two tabs stand before the first
    // line end. Rows may differ in length: the second has one cell and one tab. The assertion
    // stops the test, as there would be nothing to read back after a failed write.
    ASSERT_TRUE(WriteHistoryExport(
        path, HistoryExportText({{"2", "alice", "2026-01-02 03:04", "Checked in", ""}, {"1"}}),
        message));
    // Binary mode matters: in text mode some platforms turn CR LF into LF on reading, and the line
    // ends could not be checked.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "2\talice\t2026-01-02 03:04\tChecked in\t\t\r\n1\t\r\n");
    // An empty list makes an empty file.
    ASSERT_TRUE(WriteHistoryExport(path, HistoryExportText({}), message));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The export does not create missing folders, unlike the Get below. It fails and leaves a text
    // in message for the caller to show.
    EXPECT_FALSE(WriteHistoryExport(dir.Path() + "/none/x.txt", "x", message));
    EXPECT_FALSE(message.empty());
}

// A history window's Get makes the folder it writes into, parents included; where a file
// stands in the way it says so and the window fetches nothing.
TEST(HistoryGet, TheTargetFolderIsMadeOrTheFailureSaysWhich) {
    test::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before any case runs into it.
    std::ofstream(dir.Path() + "/plain") << "x";
    // An empty failure means success, and an empty folder means there is no folder to check
    // afterwards.
    struct Case {
        const char* name;
        std::string target;
        bool project;
        std::string folder;
        std::string failure;
    };
    // For a file the folder is the target's parent, so "a.txt" itself is never made into a
    // directory; for a project it is the target. The failure text names the folder that was
    // wanted, "/plain/sub", and not the file "/plain" that blocks it.
    const Case cases[] = {
        {"file into an existing folder", dir.Path() + "/a.txt", false, dir.Path(), ""},
        {"file into missing folders", dir.Path() + "/new/deep/a.txt", false,
         dir.Path() + "/new/deep", ""},
        {"project into missing folders", dir.Path() + "/proj/sub", true, dir.Path() + "/proj/sub",
         ""},
        {"file below a file", dir.Path() + "/plain/sub/a.txt", false, "",
         "Error creating local folder " + dir.Path() + "/plain/sub"},
        {"project below a file", dir.Path() + "/plain/proj", true, "",
         "Error creating local folder " + dir.Path() + "/plain/proj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrepareHistoryGetFolder(c.target, c.project), c.failure);
        if (!c.folder.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder));
        }
    }
}

// ---- Project History ----------------------------------------------------------------------

CProjectHistoryEntry ProjectEntry(const std::string& path, bool project, const std::string& action,
                                  const COleDateTime& date, const std::string& label = "") {
    // The version is not set here; tests that depend on it assign it afterwards.
    CProjectHistoryEntry entry;
    entry.itemPath = path;
    entry.isProject = project;
    entry.action = action;
    entry.date = date;
    entry.label = label;
    entry.user = "bob";
    entry.comment = "c";
    return entry;
}

TEST(ProjectHistory, ButtonsMarksAndTexts) {
    using B = ProjectHistoryButtons;  // details, get, view, share, export
    EXPECT_EQ(ProjectHistoryButtonStates(0, false), (B{false, false, false, false, false}));
    EXPECT_EQ(ProjectHistoryButtonStates(1, false), (B{true, true, true, true, true}));
    // The second argument takes away view and nothing else, and it makes no difference once
    // several rows are selected: then export alone remains.
    EXPECT_EQ(ProjectHistoryButtonStates(1, true), (B{true, true, false, true, true}));
    EXPECT_EQ(ProjectHistoryButtonStates(2, false), (B{false, false, false, false, true}));
    EXPECT_EQ(ProjectHistoryButtonStates(5, true), (B{false, false, false, false, true}));
    EXPECT_EQ(ProjectHistoryRowImage(ProjectEntry("$/P", true, "Labeled", Day(2020, 1, 1), "v1")),
              0);
    EXPECT_EQ(ProjectHistoryRowImage(ProjectEntry("$/P", true, "Added", Day(2020, 1, 1))), 1);
    EXPECT_EQ(
        ProjectHistoryRowTexts(
            ProjectEntry("$/P/a.txt", false, "Checked in", Day(2020, 1, 2, 3, 4))),
        (std::vector<std::string>{"$/P/a.txt", "bob", "2020-01-02 03:04", "Checked in", "c"}));
}

TEST(ProjectHistory, TheWholeProjectOnlyAfterItsCreation) {
    // Row order matters as much as the dates. "$/P" has two creation entries, rows 1 and 3, and
    // the one further down, from 2019, is the limit to compare with.
    const CProjectHistoryEntryArray shown = {
        ProjectEntry("$/P/a.txt", false, "Checked in", Day(2020, 3, 1)),
        ProjectEntry("$/P", true, "Created $/P", Day(2020, 2, 1)),
        ProjectEntry("$/P/a.txt", false, "Added", Day(2020, 1, 1)),
        // An older "Created" of the same path: the last one listed counts.
        ProjectEntry("$/P", true, "Created", Day(2019, 1, 1)),
        ProjectEntry("$/Q", true, "Created $/Q", Day(2021, 1, 1)),
    };
    struct Case {
        std::size_t row;
        const char* current;
        bool can;
    };
    // The entry must be strictly later than the creation. Row 1 passes for "$/P" because 1
    // February 2020 is after 1 January 2019; had row 1 itself been taken as the creation, it would
    // fail. "$/p" matches no creation entry, so nothing limits it. Row 9 does not exist and is
    // refused.
    const Case cases[] = {
        {0, "$/P", true},
        // The creation entry itself is not later than itself.
        {3, "$/P", false},
        {1, "$/P", true},
        {2, "$/P", true},
        {4, "$/P", true},
        // "$/Q" was created in 2021.
        {0, "$/Q", false},
        {4, "$/Q", false},
        // No creation entry of the project: every date passes.
        {2, "$/R", true},
        // Paths compare exactly.
        {3, "$/p", true},
        {9, "$/P", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanGetProjectAt(shown, c.row, c.current), c.can) << c.row << " " << c.current;
    }
    // "Created" must begin the action.
    EXPECT_TRUE(
        CanGetProjectAt({ProjectEntry("$/P", true, "Re-Created", Day(2020, 1, 1))}, 0, "$/P"));
}

TEST(ProjectHistory, GetAsksUnlessTheEntryIsTheCurrentProjects) {
    const COleDateTime day = Day(2020, 1, 1);
    EXPECT_EQ(ProjectHistoryGetKind(ProjectEntry("$/P", true, "Labeled", day), "$/P"),
              ProjectHistoryGet::currentProject);
    // Lying below the current project is not enough: a subproject's entry leads to the question
    // just as a file's does. The path has to be the current project's own.
    EXPECT_EQ(ProjectHistoryGetKind(ProjectEntry("$/P/Sub", true, "Added", day), "$/P"),
              ProjectHistoryGet::askWholeProject);
    EXPECT_EQ(ProjectHistoryGetKind(ProjectEntry("$/P/a.txt", false, "Added", day), "$/P"),
              ProjectHistoryGet::askWholeProject);
}

TEST(ProjectHistory, ShareTakesTheProjectsVersionOrElseTheEntrysDate) {
    const COleDateTime day = Day(2020, 1, 1);
    struct Case {
        CProjectHistoryEntry entry;
        bool byVersion;
        int version;
    };
    // All three entries get a version that is not 0, so the zeros expected for the file and the
    // subproject prove that their own versions are left out: those numbers do not count versions
    // of "$/P".
    auto own = ProjectEntry("$/P", true, "Labeled", day);
    own.version = 7;
    auto file = ProjectEntry("$/P/a.txt", false, "Checked in", day);
    file.version = 3;
    auto sub = ProjectEntry("$/P/Sub", true, "Added", day);
    sub.version = 2;
    const Case cases[] = {{own, true, 7}, {file, false, 0}, {sub, false, 0}};
    for (const Case& c : cases) {
        const ProjectHistoryShare share = ProjectHistoryShareOf(c.entry, "$/P");
        // What is shared is the current project, whichever entry is selected. The date is filled
        // in even when byVersion is true, so a caller has to look at byVersion to know which of
        // the two applies.
        EXPECT_EQ(share.project, "$/P") << c.entry.itemPath;
        EXPECT_EQ(share.byVersion, c.byVersion) << c.entry.itemPath;
        EXPECT_EQ(share.version, c.version) << c.entry.itemPath;
        EXPECT_EQ(share.date, day) << c.entry.itemPath;
    }
}

TEST(FileDifference, TheBrowseFilterOffersTheComparedFilesTypeFirst) {
    // The extension is put in capitals for the description and kept as it is in the pattern. A
    // name without one, or an empty path, leaves just the entry for all files.
    EXPECT_EQ(FileDifferenceBrowseFilter("$/Web/index.htm"),
              "HTM Files(*.htm)|*.htm|All Files(*.*)|*.*");
    EXPECT_EQ(FileDifferenceBrowseFilter("$/Web/README"), "All Files(*.*)|*.*");
    EXPECT_EQ(FileDifferenceBrowseFilter(""), "All Files(*.*)|*.*");
    // The extension is what follows the last dot, without the dot and with its case unchanged.
    EXPECT_EQ(CompareExtension("$/a.tar.Gz"), "Gz");
}

// ---- Open-window registry ----------------------------------------------------------------

TEST(HistoryWindowRegistry, AClosedWindowIsDeletedOnlyWhenNoHandlerRuns) {
    // Plain local ints serve as windows, since the registry needs nothing but their addresses. It
    // must hand pointers back for the caller to delete and never delete them itself, which would
    // be an error on locals.
    int a = 0, b = 0, c = 0;
    CHistoryWindowRegistry<int> registry;
    registry.Register(&a);
    registry.Register(&b);
    registry.Register(&c);
    registry.MarkClosed(&a);
    registry.MarkClosed(&b);
    // b's Get is still inside the engine: it stays until it returns.
    auto busy = [&](int* window) { return window == &b; };
    // Closing only marks a window; TakeClosed gives up the marked ones for which the predicate is
    // false. Here a is handed over and leaves the registry, while b stays registered for a later
    // call. c was never closed and is not considered.
    EXPECT_EQ(registry.TakeClosed(busy), std::vector<int*>{&a});
    EXPECT_TRUE(registry.IsRegistered(&b));
    EXPECT_TRUE(registry.IsShown(&c));
    // Once no handler runs, b is handed over. a does not come back a second time, which would lead
    // the caller to delete it twice.
    EXPECT_EQ(registry.TakeClosed([](int*) { return false; }), std::vector<int*>{&b});
    // TakeAll also gives up windows that are still shown, here c, and leaves the registry empty.
    EXPECT_EQ(registry.TakeAll().size(), 1u);
    EXPECT_EQ(registry.Size(), 0u);
}

// A window destroyed with its owner, shown or closed, is no longer the registry's to delete.
TEST(HistoryWindowRegistry, AWindowGoneWithItsOwnerIsForgotten) {
    int shown = 0, closed = 0;
    CHistoryWindowRegistry<int> registry;
    registry.Register(&shown);
    registry.Register(&closed);
    registry.MarkClosed(&closed);
    registry.Forget(&shown);
    registry.Forget(&closed);
    // Forgetting a window that is already gone has no effect, so an owner's teardown need not know
    // whether the registry still holds it.
    registry.Forget(&closed);
    EXPECT_FALSE(registry.IsRegistered(&shown));
    EXPECT_TRUE(registry.Shown().empty());
    // The closed mark must go together with the entry. If it stayed behind, this call would hand
    // out a pointer to a window its owner has already destroyed.
    EXPECT_TRUE(registry.TakeClosed([](int*) { return false; }).empty());
    EXPECT_EQ(registry.Size(), 0u);
}

}  // namespace
}  // namespace qst
