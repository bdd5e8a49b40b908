// The comparison window's rules without a window: opening each kind of comparison into
// the views, moving between differences, the merge edits with their counts and lines-taken
// words, resolving every conflict, and saving with the conflict check and the questions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>

#include "difftool/app/rules/ComparisonFrame.h"
#include "tests/difftool/MergeTestSupport.h"
#include "tests/difftool/ViewTestSupport.h"

namespace qst::difftool {
namespace {

using Lines = std::vector<std::u16string>;

class CWindowDouble final : public IComparisonWindow {
public:
    Answer AskYesNoCancel(const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return Answer::cancel;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (yesNo.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::optional<std::string> ChooseSavePath(const std::string& name,
                                              const std::string& extension) override {
        ++saveDialogs;
        defaultName = name;
        defaultExtension = extension;
        return savePath;
    }
    void SetWindowTitle(const std::string& text) override { title = text; }
    void ShowMergeBar(bool show) override { mergeBar = show; }
    CTextView* ActiveView() override { return active; }

    std::deque<Answer> answers;
    std::deque<bool> yesNo;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    std::optional<std::string> savePath;
    int saveDialogs = 0;
    std::string defaultName;
    std::string defaultExtension;
    std::string title;
    bool mergeBar = false;
    CTextView* active = nullptr;
};

class CPathFieldsRecorder final : public IPathFields {
public:
    void SetPathText(int index, const std::string& text) override {
        texts[index == 0 ? 0 : 1] = text;
    }
    void SetSidePrefix(int index, bool on) override { prefix[index == 0 ? 0 : 1] = on; }
    std::string texts[2];
    bool prefix[2] = {false, false};
};

// A comparison window without windows: the application, the views with stand-in hosts, and
// the rules under test.
class FrameFixture {
public:
    FrameFixture() {
        left.SetHost(&leftHost);
        right.SetHost(&rightHost);
        merged.SetHost(&mergedHost);
        panes.AddPane(&left, 0, 0);
        panes.AddPane(&right, 0, 1);
        for (CTextView* view : std::initializer_list<CTextView*>{&left, &right, &merged}) {
            test::SizeView(*view, 10, 40);
        }
        location.SetRepaint([] {});
        location.SetClientSize(40, 210);
        frame.SetViews(&left, &right, &merged, &location);
        frame.SetStatusBar(&mainStatus);
        window.active = &left;
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // As the main window fills the path list before it opens a comparison.
    void List(const std::vector<std::string>& paths) {
        app.ClearPaths();
        for (const std::string& path : paths) {
            app.Paths().push_back(path);
        }
    }
    CDiffTextBuffer& Result() { return app.Buffer(kPaneMerged); }
    DiffBlock& Block(int index) { return app.Blocks()[static_cast<std::size_t>(index)]; }
    // The result's lines without placeholders and line ends (and without the empty last
    // line that stands for the text's final line end).
    Lines ResultLines() {
        Lines lines;
        const CDiffTextBuffer& result = Result();
        for (int row = 0; row < result.GetLineCount(); ++row) {
            if ((result.GetLineFlags(row) & kLineFlagGhost) == 0) {
                lines.emplace_back(result.GetLine(row).Text());
            }
        }
        if (!lines.empty() && lines.back().empty()) {
            lines.pop_back();
        }
        return lines;
    }

    test::TempDir folder;
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app{frontEnd};
    test::CFakeViewHost leftHost;
    test::CFakeViewHost rightHost;
    test::CFakeViewHost mergedHost;
    test::CStatusRecorder ownStatus;
    test::CStatusRecorder mainStatus;
    CPathFieldsRecorder fields;
    CWindowDouble window;
    CPaneGroup panes;
    CDiffTextView left;
    CDiffTextView right;
    CMergeTextView merged;
    CLocationView location;
    CComparisonFrameRules frame{app, window, &ownStatus, &fields};
};

// Base, theirs and yours of a three-way merge with three conflicts and one change of
// theirs alone: block 0 conflicts at line 2 (theirs one line, yours two), block 1 at line 5,
// block 2 is theirs' change of line 7 (taken into the result, nothing to resolve), block 3
// conflicts where theirs deleted line 9 and yours changed it.
const std::string kBase = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
const std::string kTheirs = "1\nT2\n3\n4\nT5\n6\nT7\n8\n10\n";
const std::string kYours = "1\nY2a\nY2b\n3\n4\nY5\n6\n7\n8\nY9\n10\n";

void OpenThreeWay(FrameFixture& f) {
    f.List(
        {f.Write("base.txt", kBase), f.Write("theirs.txt", kTheirs), f.Write("yours.txt", kYours)});
    ASSERT_TRUE(f.frame.OpenThreeWayMerge());
}

TEST(ComparisonFrameTest, OpeningEachKindSetsPanesTitlesAndPathFields) {
    FrameFixture f;
    OpenThreeWay(f);
    EXPECT_EQ(f.window.title, "Seamwright -- Three-Way Diff and Merge");
    EXPECT_TRUE(f.window.mergeBar);
    EXPECT_FALSE(f.frame.IsFirstFile());
    EXPECT_EQ(f.left.GetPaneNumber(), kPaneTheirs);
    EXPECT_EQ(f.right.GetPaneNumber(), kPaneYours);
    EXPECT_EQ(f.left.GetBuffer(), &f.app.Buffer(kPaneTheirs));
    EXPECT_EQ(f.merged.GetBuffer(), &f.Result());
    EXPECT_EQ(f.fields.texts[0], "Theirs -- " + f.folder.Path() + "/theirs.txt");
    EXPECT_EQ(f.fields.texts[1], "Yours -- " + f.folder.Path() + "/yours.txt");
    EXPECT_TRUE(f.fields.prefix[0] && f.fields.prefix[1]);
    EXPECT_EQ(f.frame.NavigationList(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(f.frame.CurrentDifference(), 0);
    EXPECT_EQ(f.mainStatus.panes[kStatusPaneState], "Conflicts: 3");
    EXPECT_EQ(f.ownStatus.panes[0], "Line: 1/" + std::to_string(f.left.GetLineCount()) + " ");
    // The result starts modified with no clean undo position (it was never saved).
    EXPECT_TRUE(f.Result().IsModified());
    EXPECT_EQ(f.Result().GetCleanPosition(), -1);

    // A plain diff of the same two files: no merged view, the changed count in pane 4.
    f.List({f.folder.Path() + "/base.txt", f.folder.Path() + "/yours.txt"});
    ASSERT_TRUE(f.frame.OpenDiff());
    EXPECT_EQ(f.window.title, "Seamwright -- Files Diff Only");
    EXPECT_FALSE(f.window.mergeBar);
    EXPECT_FALSE(f.app.IsTwoWayMerge());
    EXPECT_EQ(f.left.GetPaneNumber(), kPaneBase);
    EXPECT_EQ(f.merged.GetBuffer(), nullptr);
    EXPECT_EQ(f.fields.texts[0], f.folder.Path() + "/base.txt");
    EXPECT_FALSE(f.fields.prefix[0]);
    EXPECT_EQ(f.mainStatus.panes[kStatusPaneLine],
              "Changed: " + std::to_string(f.app.Buffer(kPaneBase).Counts().changed));

    // A two-way merge; labels stand in for the paths.
    f.List({f.folder.Path() + "/base.txt", f.folder.Path() + "/yours.txt"});
    ASSERT_TRUE(f.frame.OpenTwoWayMerge());
    EXPECT_EQ(f.window.title, "Seamwright -- Files Diff and Merge");
    EXPECT_TRUE(f.window.mergeBar);
    EXPECT_EQ(f.mainStatus.panes[kStatusPaneState],
              "Changed: " + std::to_string(f.Result().Counts().changed));

    // A failed run empties the panes and the path fields and keeps the old merge flag.
    f.List({f.folder.Path() + "/missing.txt", f.folder.Path() + "/yours.txt"});
    EXPECT_FALSE(f.frame.OpenDiff());
    EXPECT_EQ(f.fields.texts[0], "");
    EXPECT_EQ(f.fields.texts[1], "");
    EXPECT_TRUE(f.app.IsTwoWayMerge());
    EXPECT_TRUE(f.frame.NavigationList().empty());
    EXPECT_FALSE(f.frontEnd.messages.empty());
}

TEST(ComparisonFrameTest, TheCommandLinesComparisonIsShownWithItsLabels) {
    FrameFixture f;
    f.List(
        {f.Write("b", kBase), f.Write("t", kTheirs), f.Write("y", kYours), f.folder.Path() + "/r"});
    ASSERT_EQ(f.app.ParseCommandLine({"-Merge", "-VisualMerge", "-RightLabel", "mine",
                                      f.folder.Path() + "/b", f.folder.Path() + "/t",
                                      f.folder.Path() + "/y", f.folder.Path() + "/r"}),
              kParseValid);
    f.app.Paths().resize(4);
    ASSERT_TRUE(f.app.RunFileCompare(nullptr));
    f.frame.ShowComparison();
    EXPECT_EQ(f.left.GetPaneNumber(), kPaneTheirs);
    EXPECT_EQ(f.fields.texts[0], "Theirs -- " + f.folder.Path() + "/t");
    EXPECT_EQ(f.fields.texts[1], "Yours -- mine");
    EXPECT_EQ(f.merged.GetBuffer(), &f.Result());
    // Shown as the command line left it: no difference is current yet.
    EXPECT_EQ(f.frame.CurrentDifference(), -1);
    EXPECT_TRUE(f.frame.QueryCommand(kCmdNextDiff).enabled);
    f.frame.OnCommand(kCmdNextDiff);
    EXPECT_EQ(f.frame.CurrentDifference(), 0);
}

TEST(ComparisonFrameTest, NavigationStopsAtBothEndsAndMovesCaretsAndStrip) {
    FrameFixture f;
    OpenThreeWay(f);
    struct Step {
        int command;
        int current;  // after the command
        bool next, prev, first, last;
    };
    const Step steps[] = {
        {kCmdNextDiff, 1, true, true, true, true},    {kCmdNextDiff, 2, true, true, true, true},
        {kCmdNextDiff, 3, false, true, true, true},   {kCmdNextDiff, 3, false, true, true, true},
        {kCmdFirstDiff, 0, true, false, false, true}, {kCmdPrevDiff, 0, true, false, false, true},
        {kCmdLastDiff, 3, false, true, true, true},   {kCmdPrevDiff, 2, true, true, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        f.frame.OnCommand(step.command);
        EXPECT_EQ(f.frame.CurrentDifference(), step.current);
        EXPECT_EQ(f.frame.QueryCommand(kCmdNextDiff).enabled, step.next);
        EXPECT_EQ(f.frame.QueryCommand(kCmdPrevDiff).enabled, step.prev);
        EXPECT_EQ(f.frame.QueryCommand(kCmdFirstDiff).enabled, step.first);
        EXPECT_EQ(f.frame.QueryCommand(kCmdLastDiff).enabled, step.last);
        const int row = f.Block(step.current).leftFirst;
        EXPECT_EQ(f.left.GetCaretPosition(), (TextPosition{0, row}));
        EXPECT_EQ(f.right.GetCaretPosition(), (TextPosition{0, row}));
        EXPECT_GT(f.location.GetMarkerPosition(), 0);
    }

    // One difference: First stays enabled while it is current.
    FrameFixture one;
    one.List({one.Write("a", "x\ny\n"), one.Write("b", "x\nY\n")});
    ASSERT_TRUE(one.frame.OpenDiff());
    EXPECT_EQ(one.frame.NavigationList().size(), 1u);
    EXPECT_EQ(one.frame.CurrentDifference(), 0);
    EXPECT_TRUE(one.frame.QueryCommand(kCmdFirstDiff).enabled);
    EXPECT_FALSE(one.frame.QueryCommand(kCmdNextDiff).enabled);

    // A click inside a block makes it current; a click between blocks only remembers it.
    f.frame.OnSelectBlock(0, true);
    EXPECT_EQ(f.frame.CurrentDifference(), 0);
    EXPECT_EQ(f.left.GetCaretPosition(), (TextPosition{0, f.Block(0).leftFirst}));
    f.left.SetCaretPosition(TextPosition{0, 0});
    f.frame.OnSelectBlock(1, false);
    EXPECT_EQ(f.frame.CurrentDifference(), 1);
    EXPECT_EQ(f.left.GetCaretPosition(), (TextPosition{0, 0}));
}

// A merge the clients open because a conflict remains: both sides changed line 2 alike,
// yours alone changed line 4 (or, in kYoursDeletingFour, deleted it), and the two changed
// line 6 differently. Started as a client starts it (no merge type: the window opens for
// the conflict), with no difference current yet.
const std::string kClientBase = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n";
const std::string kClientTheirs = "one\nX\nthree\nfour\nfive\nT6\nseven\neight\n";
const std::string kClientYours = "one\nX\nthree\nY4\nfive\nY6\nseven\neight\n";
const std::string kYoursDeletingFour = "one\nX\nthree\nfive\nY6\nseven\neight\n";

void OpenClientMerge(FrameFixture& f, const std::string& yours) {
    const std::vector<std::string> paths = {
        f.Write("base.txt", kClientBase), f.Write("theirs.txt", kClientTheirs),
        f.Write("yours.txt", yours), f.folder.Path() + "/result.txt"};
    f.List(paths);
    ASSERT_EQ(f.app.ParseCommandLine({"-Merge", paths[0], paths[1], paths[2], paths[3]}),
              kParseValid);
    bool conflicts = false;
    ASSERT_TRUE(f.app.RunFileCompare(&conflicts));
    ASSERT_TRUE(conflicts);
    f.frame.ShowComparison();
    ASSERT_EQ(f.frame.CurrentDifference(), -1);
}

// Next Difference (F7) stops at every change of the merge in turn, whoever made it: the
// change both sides made (row 1), yours' own change of line 4 (row 3) and the conflict (row
// 5); Previous Difference (Shift+F7) goes back the same way. The location strip draws
// yours' own change as a band in yours' column.
TEST(ComparisonFrameTest, NavigationStopsAtEveryChangeOfAMerge) {
    for (const std::string& yours : {kClientYours, kYoursDeletingFour}) {
        SCOPED_TRACE(yours == kClientYours ? "yours replaces line 4" : "yours deletes line 4");
        FrameFixture f;
        ASSERT_NO_FATAL_FAILURE(OpenClientMerge(f, yours));
        ASSERT_EQ(f.app.Blocks().size(), 3u);
        struct Step {
            int command;
            int row;  // where both carets stand after it
            bool next;
            bool prev;
        };
        const Step steps[] = {
            {kCmdNextDiff, 1, true, false},  {kCmdNextDiff, 3, true, true},
            {kCmdNextDiff, 5, false, true},  {kCmdNextDiff, 5, false, true},
            {kCmdPrevDiff, 3, true, true},   {kCmdPrevDiff, 1, true, false},
            {kCmdPrevDiff, 1, true, false},  {kCmdLastDiff, 5, false, true},
            {kCmdFirstDiff, 1, true, false},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(step.command) + " to row " + std::to_string(step.row));
            f.frame.OnCommand(step.command);
            EXPECT_EQ(f.left.GetCaretPosition(), (TextPosition{0, step.row}));
            EXPECT_EQ(f.right.GetCaretPosition(), (TextPosition{0, step.row}));
            EXPECT_EQ(f.frame.QueryCommand(kCmdNextDiff).enabled, step.next);
            EXPECT_EQ(f.frame.QueryCommand(kCmdPrevDiff).enabled, step.prev);
        }

        const int rightBar = 9 * 40 / 16;  // the strip is 40 pixels wide
        const std::optional<ViewColour> changed = f.right.GetLineColors(3).text;
        ASSERT_TRUE(changed.has_value());
        const std::vector<StripShape> strip = f.location.Describe(ViewColour::Rgb(255, 255, 255));
        EXPECT_TRUE(std::any_of(strip.begin(), strip.end(), [&](const StripShape& shape) {
            return shape.kind == StripShape::Kind::fill && shape.x0 == rightBar &&
                   shape.colour == *changed;
        })) << "no band for yours' own change";
    }
}

// A change one side made alone is in the result already and has nothing to take or remove:
// a click on it in either side view, or the side commands sent for it, leave the result, the
// rows' marks, the counts and the undo history as they were, and the change stays when every
// conflict is resolved for either side; the result is then saved with it.
TEST(ComparisonFrameTest, AChangeOneSideMadeStaysWhateverIsTaken) {
    struct Variant {
        const char* name;
        std::string yours;
        Lines lineFour;  // what the result holds for line 4
    };
    const Variant variants[] = {
        {"yours replaces line 4", kClientYours, {u"Y4"}},
        {"yours deletes line 4", kYoursDeletingFour, {}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        FrameFixture f;
        ASSERT_NO_FATAL_FAILURE(OpenClientMerge(f, v.yours));
        ASSERT_EQ(f.app.Blocks().size(), 3u);
        const DiffBlock& own = f.Block(1);
        ASSERT_FALSE(own.IsTwoSided());
        ASSERT_EQ(own.rightOnly, 1);
        const auto withSix = [&](const std::u16string& six) {
            Lines lines = {u"one", u"X", u"three"};
            lines.insert(lines.end(), v.lineFour.begin(), v.lineFour.end());
            lines.insert(lines.end(), {u"five", six, u"seven", u"eight"});
            return lines;
        };
        const Lines initial = withSix(u"six");
        ASSERT_EQ(f.ResultLines(), initial);
        const int undoPosition = f.Result().GetUndoPosition();
        const auto rowFlags = [&](int pane) { return f.app.Buffer(pane).GetLineFlags(3); };
        const int theirFlags = rowFlags(kPaneTheirs);
        const int yourFlags = rowFlags(kPaneYours);

        struct Action {
            const char* what;
            std::function<void()> act;
        };
        const Action actions[] = {
            {"a click on theirs' row",
             [&] { f.left.OnLButtonDown(test::CellPoint(f.left, 0, 3), KeyModifiers{}); }},
            {"a click on yours' row",
             [&] { f.right.OnLButtonDown(test::CellPoint(f.right, 0, 3), KeyModifiers{}); }},
            {"theirs applied", [&] { f.frame.OnApplyChange(1, f.left); }},
            {"yours applied", [&] { f.frame.OnApplyChange(1, f.right); }},
            {"theirs removed", [&] { f.frame.OnRemoveChange(1, f.left); }},
            {"yours removed", [&] { f.frame.OnRemoveChange(1, f.right); }},
            {"both applied", [&] { f.frame.OnApplyBothChanges(1, f.right); }},
        };
        for (const Action& action : actions) {
            SCOPED_TRACE(action.what);
            action.act();
            EXPECT_EQ(f.ResultLines(), initial);
            EXPECT_EQ(rowFlags(kPaneTheirs), theirFlags);
            EXPECT_EQ(rowFlags(kPaneYours), yourFlags);
            EXPECT_EQ(f.Result().Counts().conflict, 1);
            EXPECT_EQ(f.Result().Counts().merged, 2);
            EXPECT_EQ(f.Result().GetUndoPosition(), undoPosition);
        }
        // The click made it the current difference; no side command is offered there.
        EXPECT_EQ(f.frame.CurrentDifference(), 1);
        for (CDiffTextView* side : {&f.left, &f.right}) {
            side->SetCaretPosition(TextPosition{0, 3});
            for (const int command : {kCmdApplyChange, kCmdRemoveChange, kCmdApplyBoth}) {
                EXPECT_FALSE(side->QueryCommand(command).enabled) << command;
            }
        }

        // Every conflict resolved for theirs, then for yours: the change stays each time,
        // and the result is saved with it.
        f.frame.OnResolveAll(kResolveWithLeft);
        EXPECT_EQ(f.ResultLines(), withSix(u"T6"));
        f.frame.OnResolveAll(kResolveWithRight);
        EXPECT_EQ(f.ResultLines(), withSix(u"Y6"));
        EXPECT_EQ(f.Result().Counts().conflict, 0);
        EXPECT_EQ(f.frame.SaveResult(), kSaveGoOn);
        EXPECT_TRUE(f.window.errors.empty());
        std::string saved;
        for (const std::u16string& line : withSix(u"Y6")) {
            saved += std::string(line.begin(), line.end()) + "\n";
        }
        EXPECT_EQ(test::ReadIfExists(f.folder.Path() + "/result.txt"), saved);
        EXPECT_TRUE(f.app.IsMergeAccepted());
    }
}

TEST(ComparisonFrameTest, ApplyingAndRemovingSidesFollowsTheCountTable) {
    FrameFixture f;
    OpenThreeWay(f);
    ASSERT_EQ(f.app.Blocks().size(), 4u);
    for (int block : {0, 1, 3}) {
        ASSERT_TRUE(f.Block(block).IsTwoSided()) << block;
    }
    const Lines initial = f.ResultLines();
    EXPECT_EQ(initial, (Lines{u"1", u"2", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"}));
    const int merged0 = f.Result().Counts().merged;
    EXPECT_EQ(merged0, 1);
    ASSERT_EQ(f.Result().Counts().conflict, 3);

    struct Step {
        const char* what;
        bool apply;
        bool leftSide;
        int block;
        Lines result;
        int mergedDelta;  // against the start
        int conflicts;
        int leftTaken;   // rightPad of the block
        int rightTaken;  // leftPad of the block
    };
    const Step steps[] = {
        {"theirs in: it replaces the base line",
         true,
         true,
         0,
         {u"1", u"T2", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"},
         1,
         2,
         1,
         0},
        {"yours too: after theirs, counts kept",
         true,
         false,
         0,
         {u"1", u"T2", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"},
         1,
         2,
         1,
         2},
        {"theirs out again: yours stays on its own",
         false,
         true,
         0,
         {u"1", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"},
         1,
         2,
         0,
         2},
        {"yours out: the base line comes back, counts reversed", false, false, 0, initial, 0, 3, 0,
         0},
        {"removing a side that is not in changes nothing", false, false, 0, initial, 0, 3, 0, 0},
        {"yours in",
         true,
         false,
         0,
         {u"1", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"},
         1,
         2,
         0,
         2},
        {"applying a side twice changes nothing",
         true,
         false,
         0,
         {u"1", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"9", u"10"},
         1,
         2,
         0,
         2},
        {"theirs deleted line 9: taking theirs gives no line, the base line goes",
         true,
         true,
         3,
         {u"1", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"10"},
         2,
         1,
         1,
         2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        CDiffTextView& sender = step.leftSide ? f.left : f.right;
        if (step.apply) {
            f.frame.OnApplyChange(step.block, sender);
        } else {
            f.frame.OnRemoveChange(step.block, sender);
        }
        EXPECT_EQ(f.ResultLines(), step.result);
        EXPECT_EQ(f.Result().Counts().merged - merged0, step.mergedDelta);
        EXPECT_EQ(f.Result().Counts().conflict, step.conflicts);
        if (step.block == 0) {
            EXPECT_EQ(f.Block(0).rightPad != 0, step.leftTaken != 0);
            EXPECT_EQ(f.Block(0).leftPad, step.rightTaken);
        }
    }
    // Theirs gave no line: its word says taken-but-empty, and yours now goes in at the
    // block's row without removing anything again.
    EXPECT_EQ(f.Block(3).rightPad, -1);
    f.frame.OnApplyChange(3, f.right);
    EXPECT_EQ(f.ResultLines(),
              (Lines{u"1", u"Y2a", u"Y2b", u"3", u"4", u"5", u"6", u"T7", u"8", u"Y9", u"10"}));
    EXPECT_EQ(f.Result().Counts().conflict, 1);
    EXPECT_EQ(f.Block(3).leftPad, 1);

    // Taken rows are flagged on the side, removed rows too.
    const int row = f.Block(0).rightFirst;
    EXPECT_NE(f.app.Buffer(kPaneYours).GetLineFlags(row) & kLineFlagTakenIntoResult, 0);
    f.frame.OnRemoveChange(0, f.right);
    EXPECT_NE(f.app.Buffer(kPaneYours).GetLineFlags(row) & kLineFlagRemovedFromResult, 0);
    EXPECT_EQ(f.app.Buffer(kPaneYours).GetLineFlags(row) & kLineFlagTakenIntoResult, 0);

    // An index out of range is no request.
    const Lines before = f.ResultLines();
    f.frame.OnApplyChange(7, f.left);
    f.frame.OnApplyChange(-1, f.right);
    EXPECT_EQ(f.ResultLines(), before);
}

TEST(ComparisonFrameTest, BothChangesAndResolvingAllPutWholeSidesIn) {
    FrameFixture f;
    OpenThreeWay(f);
    // Both from the left view: theirs first; from the right view: yours first.
    f.frame.OnApplyBothChanges(0, f.left);
    EXPECT_EQ(f.ResultLines()[1], u"T2");
    EXPECT_EQ(f.ResultLines()[2], u"Y2a");
    f.frame.OnApplyBothChanges(0, f.right);
    EXPECT_EQ(f.ResultLines()[1], u"Y2a");
    EXPECT_EQ(f.ResultLines()[3], u"T2");
    EXPECT_EQ(f.Result().Counts().conflict, 2);

    // With only theirs in everywhere, resolving with the right side leaves exactly yours.
    FrameFixture g;
    OpenThreeWay(g);
    for (int block : {0, 1, 3}) {
        g.frame.OnApplyChange(block, g.left);
    }
    g.frame.OnResolveAll(kResolveWithRight);
    for (int block : {0, 1, 3}) {
        EXPECT_EQ(g.Block(block).rightPad, 0) << block;
        EXPECT_NE(g.Block(block).leftPad, 0) << block;
    }
    EXPECT_EQ(g.ResultLines(),
              (Lines{u"1", u"Y2a", u"Y2b", u"3", u"4", u"Y5", u"6", u"T7", u"8", u"Y9", u"10"}));
    EXPECT_EQ(g.Result().Counts().conflict, 0);
    g.frame.OnResolveAll(kResolveWithLeft);
    EXPECT_EQ(g.ResultLines(), (Lines{u"1", u"T2", u"3", u"4", u"T5", u"6", u"T7", u"8", u"10"}));
    EXPECT_EQ(g.Result().Counts().conflict, 0);
}

// What a user does in the merged view and the side views, step by step, with what each step
// leaves: the result's lines, its conflict and merged counts, and block 0's lines-taken
// words. Undo and Redo take a side taken back together with its lines (typed ones too), its
// conflict and its counts; lines typed over a conflict resolve it; taking a side over typed
// lines asks first.
TEST(ComparisonFrameTest, SidesTakenAndLinesTypedAreUndoneAndRedoneWithTheirState) {
    FrameFixture f;
    OpenThreeWay(f);
    const KeyModifiers ctrl{false, true};
    const auto typeAt = [&](TextPosition at, std::u32string text) {
        f.merged.SetAnchor(at);
        f.merged.SetSelection(at, at);
        f.merged.SetCaretPosition(at);
        for (const char32_t c : text) {
            f.merged.OnChar(c);
        }
    };
    const auto undo = [&] { f.merged.OnKeyDown(ViewKey::letterZ, ctrl); };
    const auto redo = [&] { f.merged.OnKeyDown(ViewKey::letterY, ctrl); };
    const auto takeLeft = [&](int block) { f.frame.OnApplyChange(block, f.left); };
    const auto takeRight = [&](int block) { f.frame.OnApplyChange(block, f.right); };
    const Lines start = f.ResultLines();
    const auto with = [&](std::initializer_list<std::pair<int, std::u16string>> rows) {
        Lines lines = start;
        for (const auto& [row, text] : rows) {
            lines[static_cast<std::size_t>(row)] = text;
        }
        return lines;
    };
    // What the steps leave in the result.
    const Lines typed = with({{1, u"X2"}});
    const Lines theirs = with({{1, u"T2"}});
    Lines broken = with({{1, u"X"}});
    broken.insert(broken.begin() + 2, u"2");
    Lines yoursIn = with({{1, u"Y2a"}});
    yoursIn.insert(yoursIn.begin() + 2, u"Y2b");
    Lines allYours = with({{1, u"Y2a"}, {4, u"Y5"}, {8, u"Y9"}});
    allYours.insert(allYours.begin() + 2, u"Y2b");
    const Lines typedSecond = with({{4, u"Z5"}});
    const Lines theirsKeptZ = {u"1", u"T2", u"3", u"4", u"Z5", u"6", u"T7", u"8", u"10"};
    const Lines allTheirs = {u"1", u"T2", u"3", u"4", u"T5", u"6", u"T7", u"8", u"10"};
    // What the user does.
    const auto typeX = [&] { typeAt({0, 1}, U"X"); };
    const auto breakLine = [&] { typeAt({1, 1}, U"\r"); };
    const auto typeZ = [&] { typeAt({0, 4}, U"Z"); };
    const auto undoTwice = [&] {
        undo();
        undo();
    };
    const auto resolveLeft = [&] { f.frame.OnResolveAll(kResolveWithLeft); };
    const auto resolveRight = [&] { f.frame.OnResolveAll(kResolveWithRight); };
    const auto undoThenResolveLeft = [&] {
        undo();
        resolveLeft();
    };
    const auto takeTheirs = [&] { takeLeft(0); };
    const auto takeYours = [&] { takeRight(0); };

    struct Step {
        const char* what;
        std::function<void()> act;
        std::deque<bool> answers;  // to the questions the step asks, in order
        const Lines& result;
        int conflicts;
        int merged;
        int leftTaken;   // rightPad of block 0
        int rightTaken;  // leftPad of block 0
    };
    const Step steps[] = {
        {"typing over the conflict's line resolves it", typeX, {}, typed, 2, 2, 0, 0},
        {"theirs over it asks, then replaces it", takeTheirs, {true}, theirs, 2, 2, 1, 0},
        {"Undo: the typed line back, still resolved", undo, {}, typed, 2, 2, 0, 0},
        {"Undo of the typing: the conflict is back", undo, {}, start, 3, 1, 0, 0},
        {"Redo: typed again", redo, {}, typed, 2, 2, 0, 0},
        {"Redo: theirs again", redo, {}, theirs, 2, 2, 1, 0},
        {"Undo once more", undo, {}, typed, 2, 2, 0, 0},
        {"No keeps the typed line", takeTheirs, {false}, typed, 2, 2, 0, 0},
        {"a line break typed in it is the change's too", breakLine, {}, broken, 2, 2, 0, 0},
        {"yours replaces both typed lines", takeYours, {true}, yoursIn, 2, 2, 0, 2},
        {"Undo: both typed lines back", undo, {}, broken, 2, 2, 0, 0},
        {"Undo the line break and the typing", undoTwice, {}, start, 3, 1, 0, 0},
        {"theirs taken without typing", takeTheirs, {}, theirs, 2, 2, 1, 0},
        {"Undo: the base line and conflict are back", undo, {}, start, 3, 1, 0, 0},
        {"resolving all with yours is one step", resolveRight, {}, allYours, 0, 4, 0, 2},
        {"Undo takes all three back at once", undo, {}, start, 3, 1, 0, 0},
        {"typing over the second conflict", typeZ, {}, typedSecond, 2, 2, 0, 0},
        {"resolving asks: No keeps what was typed", resolveLeft, {false}, theirsKeptZ, 0, 4, 1, 0},
        {"Undo, resolve again: Yes replaces", undoThenResolveLeft, {true}, allTheirs, 0, 4, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        f.window.yesNo = step.answers;
        const std::size_t asked = f.window.questions.size();
        step.act();
        EXPECT_TRUE(f.window.yesNo.empty()) << "a question was not asked";
        for (std::size_t k = asked; k < f.window.questions.size(); ++k) {
            EXPECT_TRUE(f.window.questions[k] == kTextReplaceTyped ||
                        f.window.questions[k] ==
                            "Do you want to replace the lines you typed in 1 change(s)?")
                << f.window.questions[k];
        }
        EXPECT_EQ(f.ResultLines(), step.result);
        EXPECT_EQ(f.Result().Counts().conflict, step.conflicts);
        EXPECT_EQ(f.Result().Counts().merged, step.merged);
        EXPECT_EQ(f.Block(0).rightPad, step.leftTaken);
        EXPECT_EQ(f.Block(0).leftPad, step.rightTaken);
        EXPECT_EQ(f.mainStatus.panes[kStatusPaneState],
                  step.conflicts == 0 ? std::string("No Conflict")
                                      : "Conflicts: " + std::to_string(step.conflicts));
        // The side's rows show whether it is in.
        EXPECT_EQ((f.app.Buffer(kPaneTheirs).GetLineFlags(f.Block(0).leftFirst) &
                   kLineFlagTakenIntoResult) != 0,
                  step.leftTaken != 0);
        if (HasFailure()) {
            break;
        }
    }
}

// Typing right after a merge edit starts an undo step of its own, even within a run of typed
// characters, and the merge edit stays when only the typing is undone.
TEST(ComparisonFrameTest, TypingAfterAMergeEditIsUndoneOnItsOwn) {
    FrameFixture f;
    OpenThreeWay(f);
    const TextPosition end{1, 0};
    f.merged.SetCaretPosition(end);
    f.merged.OnChar(U'a');
    f.frame.OnApplyChange(1, f.right);
    f.merged.SetCaretPosition(TextPosition{2, 0});
    f.merged.OnChar(U'b');
    ASSERT_EQ(f.ResultLines()[0], u"1ab");
    ASSERT_EQ(f.ResultLines()[4], u"Y5");
    f.merged.OnKeyDown(ViewKey::letterZ, KeyModifiers{false, true});
    EXPECT_EQ(f.ResultLines()[0], u"1a");
    EXPECT_EQ(f.ResultLines()[4], u"Y5");
    EXPECT_EQ(f.Result().Counts().conflict, 2);
}

// A conflict resolved by typing alone is saved as typed, with no side taken.
TEST(ComparisonFrameTest, AConflictResolvedByTypingIsSaved) {
    FrameFixture f;
    const std::string result = f.folder.Path() + "/result.txt";
    f.List({f.Write("base.txt", kBase), f.Write("theirs.txt", kTheirs),
            f.Write("yours.txt", kYours), result});
    f.app.SetModeBits(kModeThreeWayMerge);
    f.app.SetMergeType(kMergeVisual);
    ASSERT_TRUE(f.app.RunFileCompare(nullptr));
    f.frame.ShowComparison();
    f.frame.OnApplyChange(1, f.left);
    f.frame.OnApplyChange(3, f.right);
    // The conflict's line is typed over: deleted, then typed anew.
    f.merged.SetAnchor(TextPosition{0, 1});
    f.merged.SetSelection(TextPosition{0, 1}, TextPosition{1, 1});
    f.merged.SetCaretPosition(TextPosition{1, 1});
    for (const char32_t c : std::u32string(U"both")) {
        f.merged.OnChar(c);
    }
    EXPECT_EQ(f.Result().Counts().conflict, 0);
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_TRUE(f.window.errors.empty());
    EXPECT_EQ(test::ReadIfExists(result), "1\nboth\n3\n4\nT5\n6\nT7\n8\nY9\n10\n");
    EXPECT_TRUE(f.app.IsMergeAccepted());
}

TEST(ComparisonFrameTest, AMergeEditLeavesNoCleanUndoPosition) {
    FrameFixture f;
    f.List({f.Write("base.txt", kBase), f.Write("theirs.txt", kTheirs),
            f.Write("yours.txt", kYours), f.folder.Path() + "/result.txt"});
    f.app.SetModeBits(kModeThreeWayMerge);
    f.app.SetMergeType(kMergeVisual);
    ASSERT_TRUE(f.app.RunFileCompare(nullptr));
    f.frame.ShowComparison();
    CDiffTextBuffer& result = f.Result();
    // Typing and undoing everything leaves a never-saved result modified.
    f.merged.SetCaretPosition(TextPosition{0, 0});
    f.merged.OnChar(U'x');
    f.merged.OnKeyDown(ViewKey::letterZ, KeyModifiers{false, true});
    EXPECT_EQ(result.GetUndoPosition(), 0);
    EXPECT_TRUE(result.IsModified());
    EXPECT_TRUE(f.frame.QueryCommand(kCmdSave).enabled);
    // Resolved and saved: clean.
    f.frame.OnResolveAll(kResolveWithLeft);
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_FALSE(result.IsModified());
    EXPECT_FALSE(f.frame.QueryCommand(kCmdSave).enabled);
    // A merge edit after the save, then typing undone: the edit is still unsaved.
    f.frame.OnResolveAll(kResolveWithRight);
    f.merged.SetCaretPosition(TextPosition{0, 0});
    f.merged.OnChar(U'y');
    f.merged.OnKeyDown(ViewKey::letterZ, KeyModifiers{false, true});
    EXPECT_TRUE(result.IsModified());
    f.window.answers = {Answer::no};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
}

TEST(ComparisonFrameTest, SavingIsRefusedWhileConflictsRemain) {
    FrameFixture f;
    const std::string result = f.folder.Path() + "/result.txt";
    f.Write("result.txt", "old\n");
    ASSERT_EQ(chmod(result.c_str(), 0640), 0);
    f.List({f.Write("base.txt", kBase), f.Write("theirs.txt", kTheirs),
            f.Write("yours.txt", kYours), result});
    f.app.SetModeBits(kModeThreeWayMerge);
    f.app.SetMergeType(kMergeVisual);
    ASSERT_TRUE(f.app.RunFileCompare(nullptr));
    f.frame.ShowComparison();

    // Three-way, two conflicts left: refused, the accepted flag cleared.
    f.frame.OnApplyChange(0, f.left);
    f.app.SetMergeAccepted(true);
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveFailed);
    EXPECT_EQ(f.window.questions.back(), "Save changes to " + result + "?");
    EXPECT_EQ(f.window.errors.back(), "Unable to save merged file, 2 conflict(s) remaining!");
    EXPECT_FALSE(f.app.IsMergeAccepted());
    f.window.savePath = f.folder.Path() + "/elsewhere.txt";
    EXPECT_EQ(f.frame.SaveMergeResultAs(), 0);
    EXPECT_EQ(f.window.errors.size(), 2u);
    EXPECT_EQ(test::ReadIfExists(result), "old\n");
    EXPECT_FALSE(test::ReadIfExists(f.folder.Path() + "/elsewhere.txt").has_value());

    // No and Cancel clear the flag too; Cancel stops the caller.
    f.app.SetMergeAccepted(true);
    f.window.answers = {Answer::cancel};
    EXPECT_EQ(f.frame.SaveModified(), kSaveCancelled);
    EXPECT_FALSE(f.app.IsMergeAccepted());
    f.window.answers = {Answer::no};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);

    // Resolved: written in place by temporary file and rename, keeping the file's mode.
    f.frame.OnResolveAll(kResolveWithRight);
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_TRUE(f.app.IsMergeAccepted());
    EXPECT_EQ(test::ReadIfExists(result), "1\nY2a\nY2b\n3\n4\nY5\n6\nT7\n8\nY9\n10\n");
    struct stat info {};
    ASSERT_EQ(stat(result.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Nothing left to save: no question.
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_TRUE(f.window.answers.empty());
}

TEST(ComparisonFrameTest, ATwoWayResultIsSavedAsItStandsAndSaveAsKeepsTheConflictCheck) {
    FrameFixture f;
    const std::string output = f.folder.Path() + "/out.txt";
    f.List({f.Write("a.txt", "one\ntwo\nthree\n"), f.Write("b.txt", "one\nTWO\nthree\n"), output});
    ASSERT_TRUE(f.frame.OpenTwoWayMerge());
    ASSERT_EQ(f.Result().Counts().conflict, 1);
    f.merged.SetCaretPosition(TextPosition{0, 0});
    f.merged.OnChar(U'>');
    ASSERT_TRUE(f.Result().IsModified());

    // Save As refuses while the change is left.
    f.window.savePath = f.folder.Path() + "/elsewhere.txt";
    EXPECT_EQ(f.frame.SaveMergeResultAs(), 0);
    EXPECT_EQ(f.window.errors.back(), "Unable to save merged file, 1 conflict(s) remaining!");
    EXPECT_FALSE(test::ReadIfExists(f.folder.Path() + "/elsewhere.txt").has_value());

    // Save writes the output with the change left out and the typing in; the merge's
    // accepted flag is a three-way merge's alone.
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_EQ(f.window.questions.back(), "Save changes to " + output + "?");
    EXPECT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(test::ReadIfExists(output), ">one\nthree\n");
    EXPECT_FALSE(f.Result().IsModified());
    EXPECT_FALSE(f.app.IsMergeAccepted());

    // Taking the right side resolves it; the result goes to the output file again.
    f.frame.OnApplyChange(0, f.right);
    EXPECT_EQ(f.Result().Counts().conflict, 0);
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_EQ(test::ReadIfExists(output), ">one\nTWO\nthree\n");
}

TEST(ComparisonFrameTest, AMergeOpenedFromTheMenuSavesThroughTheSaveAsDialog) {
    FrameFixture f;
    OpenThreeWay(f);
    f.frame.OnResolveAll(kResolveWithLeft);
    const std::string chosen = f.folder.Path() + "/merged.txt";

    // Yes, then the file dialog cancelled: the result stays open.
    f.window.answers = {Answer::yes};
    EXPECT_EQ(f.frame.SaveModified(), kSaveCancelled);
    EXPECT_EQ(f.window.questions.back(), "Do you want to save the changes?");
    EXPECT_EQ(f.window.defaultName, "yours.txt");
    EXPECT_EQ(f.window.defaultExtension, "txt");

    f.window.answers = {Answer::yes};
    f.window.savePath = chosen;
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
    EXPECT_EQ(test::ReadIfExists(chosen), "1\nT2\n3\n4\nT5\n6\nT7\n8\n10\n");
    ASSERT_EQ(f.app.Paths().size(), 4u);
    EXPECT_EQ(f.app.Paths()[3], chosen);
    EXPECT_FALSE(f.Result().IsModified());

    // Save As to a folder that cannot take the file: its error, nothing recorded.
    f.window.savePath = f.folder.Path() + "/no/such/folder/x.txt";
    EXPECT_EQ(f.frame.SaveMergeResultAs(), 0);
    EXPECT_EQ(f.window.errors.size(), 1u);
    EXPECT_EQ(f.app.Paths()[3], chosen);

    // A diff has no result: Save is disabled and asks nothing.
    f.List({f.folder.Path() + "/base.txt", f.folder.Path() + "/yours.txt"});
    ASSERT_TRUE(f.frame.OpenDiff());
    EXPECT_FALSE(f.frame.QueryCommand(kCmdSave).enabled);
    EXPECT_FALSE(f.frame.QueryCommand(kCmdSaveAs).enabled);
    EXPECT_EQ(f.frame.SaveModified(), kSaveGoOn);
}

// The Save command on each kind of comparison: a result with a file named for it (a
// client's merge names one of its own temporary files) is written there without a question,
// one without goes through the save dialog, and a three-way result with conflicts left is
// refused either way.
TEST(ComparisonFrameTest, SaveWritesTheNamedResultWithoutAQuestion) {
    enum class Kind { diff, twoWay, threeWay };
    struct Case {
        const char* what;
        Kind kind;
        bool named;    // the path list names the result's file, as a command line does
        bool resolve;  // every change taken from the right side first
        int saveDialogs;
        std::string error;
        std::optional<std::string> written;  // in the named or the chosen file
        bool accepted;
    };
    const std::string twoWayResolved = "one\nTWO\nthree\n";
    const std::string threeWayResolved = "1\nY2a\nY2b\n3\n4\nY5\n6\nT7\n8\nY9\n10\n";
    const std::string refused = "Unable to save merged file, 3 conflict(s) remaining!";
    const Case cases[] = {
        {"a plain diff", Kind::diff, false, false, 0, "", std::nullopt, false},
        {"a two-way merge with its output named", Kind::twoWay, true, true, 0, "", twoWayResolved,
         false},
        {"a two-way merge with its change left", Kind::twoWay, true, false, 0, "", "one\nthree\n",
         false},
        {"a two-way merge without an output", Kind::twoWay, false, true, 1, "", twoWayResolved,
         false},
        {"a three-way merge with its result named", Kind::threeWay, true, true, 0, "",
         threeWayResolved, true},
        {"a three-way merge without a result named", Kind::threeWay, false, true, 1, "",
         threeWayResolved, false},
        {"a named three-way result with conflicts left", Kind::threeWay, true, false, 0, refused,
         std::nullopt, false},
        {"a three-way result with conflicts left and none named", Kind::threeWay, false, false, 1,
         refused, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameFixture f;
        const std::string named = f.folder.Path() + "/named.txt";
        const std::string chosen = f.folder.Path() + "/chosen.txt";
        f.window.savePath = chosen;
        if (c.kind == Kind::threeWay) {
            f.List({f.Write("base.txt", kBase), f.Write("theirs.txt", kTheirs),
                    f.Write("yours.txt", kYours)});
        } else {
            f.List({f.Write("a.txt", "one\ntwo\nthree\n"), f.Write("b.txt", "one\nTWO\nthree\n")});
        }
        if (c.named) {
            f.app.Paths().push_back(named);
        }
        switch (c.kind) {
            case Kind::diff:
                ASSERT_TRUE(f.frame.OpenDiff());
                break;
            case Kind::twoWay:
                ASSERT_TRUE(f.frame.OpenTwoWayMerge());
                break;
            case Kind::threeWay:
                // A named result as a client's command line opens it, else from the menu.
                if (c.named) {
                    f.app.SetModeBits(kModeThreeWayMerge);
                    f.app.SetMergeType(kMergeVisual);
                    ASSERT_TRUE(f.app.RunFileCompare(nullptr));
                    f.frame.ShowComparison();
                } else {
                    ASSERT_TRUE(f.frame.OpenThreeWayMerge());
                }
                break;
        }
        if (c.resolve) {
            f.frame.OnResolveAll(kResolveWithRight);
        }
        EXPECT_EQ(f.frame.QueryCommand(kCmdSave).enabled, c.kind != Kind::diff);

        EXPECT_TRUE(f.frame.OnCommand(kCmdSave));
        EXPECT_EQ(f.window.questions, std::vector<std::string>{});
        EXPECT_EQ(f.window.saveDialogs, c.saveDialogs);
        EXPECT_EQ(f.window.errors,
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(test::ReadIfExists(c.named ? named : chosen), c.written);
        EXPECT_FALSE(test::ReadIfExists(c.named ? chosen : named).has_value());
        EXPECT_EQ(f.app.IsMergeAccepted(), c.accepted);
        if (c.written) {
            EXPECT_FALSE(f.Result().IsModified());
            EXPECT_FALSE(f.frame.QueryCommand(kCmdSave).enabled);
        } else if (c.kind != Kind::diff) {
            // The question stays where the result would be dropped.
            f.window.answers = {Answer::cancel};
            EXPECT_EQ(f.frame.SaveModified(), kSaveCancelled);
            EXPECT_EQ(f.window.questions.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace qst::difftool
