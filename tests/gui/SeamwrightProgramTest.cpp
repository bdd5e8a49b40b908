// Seamwright started as the explorer and the console client start it, on this process's own
// display, and driven with the keyboard through the X server (XTest) as a user would: its
// windows and message boxes, what it writes and the exit code the starting client reads.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "explorer/engine/ExplorerTools.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::test {
namespace {

using namespace std::chrono_literals;

const std::string kFixtures = std::string(QST_SOURCE_DIR) + "/tests/data/difftool/folders";

// A started program's first window may take long on a loaded machine.
constexpr auto kProgramWait = 30s;

// Waits for a shown window of the program with the title, other than the one given; 0
// when none came.
unsigned long WaitForWindow(const SpawnedProgram& program, const std::string& title,
                            unsigned long except = 0) {
    unsigned long found = 0;
    RunEventsUntil(
        [&] {
            for (const unsigned long window : FindWindowsByTitle(title, program.Pid())) {
                if (window != except) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        kProgramWait);
    return found;
}

// Waits until the window (or, given 0, every window with the title) is no longer shown.
bool WaitUntilGone(const SpawnedProgram& program, const std::string& title,
                   unsigned long window = 0) {
    return RunEventsUntil([&] {
        const std::vector<unsigned long> shown = FindWindowsByTitle(title, program.Pid());
        return window == 0 ? shown.empty()
                           : std::find(shown.begin(), shown.end(), window) == shown.end();
    });
}

bool WaitForPopup(bool shown) {
    return RunEventsUntil([shown] { return PopupMenuShown() == shown; });
}

// The simulated pointer's moves are scaled by the scale factor of this process's first
// top-level window that GTK has realised, and the process shows none of its own: one is
// kept realised but hidden for that.
void KeepScaleWindow() {
    static wxFrame* const window = [] {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Pointer scale");
        gtk_widget_realize(frame->GetHandle());
        return frame;
    }();
    (void)window;
}

// Keys reach the window the window manager made active: a new window is, and a click on
// its title bar makes any other so, as a user does.
void Activate(unsigned long window) {
    KeepScaleWindow();
    EXPECT_TRUE(ActivateWindow(window)) << "the window did not become active";
}

// Keys queue in the program in the order they are pressed; what a key brings up is waited
// for by the caller.
void Press(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator simulator;
    simulator.Char(key, modifiers);
}

// A box of the program stands centred over the window it belongs to, once the window manager
// has placed both.
void ExpectCentred(unsigned long box) {
    const unsigned long owner = OwnerOf(box);
    EXPECT_NE(owner, 0u) << "the box belongs to no window";
    std::string offCentre;
    RunEventsUntil([&] {
        offCentre = OffCentre(box, owner);
        return offCentre.empty();
    });
    EXPECT_EQ(offCentre, "") << "the box is not centred over its window";
}

// Answers the program's next message box (caption "Seamwright") with a key, once it is seen
// centred over its window; whether one came and went. A main window of that caption is not
// taken for it.
bool AnswerBox(const SpawnedProgram& program, int key, int modifiers = wxMOD_NONE,
               unsigned long mainWindow = 0) {
    const unsigned long box = WaitForWindow(program, "Seamwright", mainWindow);
    if (box == 0) {
        return false;
    }
    ExpectCentred(box);
    Activate(box);
    Press(key, modifiers);
    return WaitUntilGone(program, "Seamwright", box);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the program's end; a toolkit message on its standard error means one of its
// windows was built or used wrongly, and fails the test as one of this process's would.
ProgramResult WaitForEnd(SpawnedProgram& program) {
    const ProgramResult result = program.Wait(30s);
    ExpectNoToolkitMessages(result.err, "Seamwright");
    return result;
}

// Closes the main window as the window manager's close button does.
ProgramResult CloseProgram(SpawnedProgram& program, unsigned long window) {
    EXPECT_TRUE(RequestWindowClose(window));
    return WaitForEnd(program);
}

// Waits until the file holds the text, which the program writes after the user's answer.
bool WaitForFileText(const std::string& path, const std::string& text) {
    return RunEventsUntil([&] { return ReadFile(path) == text; });
}

// How many message boxes (caption "Seamwright") the program shows now; a main window of that
// caption is not counted.
std::size_t BoxesShown(const SpawnedProgram& program, unsigned long mainWindow) {
    std::vector<unsigned long> boxes = FindWindowsByTitle("Seamwright", program.Pid());
    std::erase(boxes, mainWindow);
    return boxes.size();
}

TEST(SeamwrightProgram, ADiffShowsBothFilesAndEndsWithOne) {
    TempDir dir;
    dir.WriteFile("old.txt", "alpha\nbeta\ngamma\n");
    dir.WriteFile("new.txt", "alpha\nBETA\ngamma\ndelta\n");
    SpawnedProgram program({SEAMWRIGHT_PATH, "-Diff", dir.Path() + "/old.txt",
                            dir.Path() + "/new.txt", "-LeftLabel", "old", "-RightLabel", "new"});
    const unsigned long window = WaitForWindow(program, "Seamwright -- Files Diff Only");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetWindowSize(window, width, height));
    EXPECT_GT(width, 400);
    EXPECT_GT(height, 300);
    // A diff has no result to save: closing asks nothing, and the clients read 1 as "no
    // merge was completed".
    const ProgramResult result = CloseProgram(program, window);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(ReadFile(dir.Path() + "/new.txt"), "alpha\nBETA\ngamma\ndelta\n");
}

// A three-way merge with one conflict (the second line) and one change of yours alone (the
// last line), as a client starts a visual merge.
struct VisualMerge {
    VisualMerge() {
        dir.WriteFile("base.txt", "one\ntwo\nthree\nfour\nfive\n");
        dir.WriteFile("theirs.txt", "one\nTWO (theirs)\nthree\nfour\nfive\n");
        dir.WriteFile("yours.txt", "one\nTWO (yours)\nthree\nfour\nFIVE\n");
        result = dir.Path() + "/out/result.txt";
    }
    std::vector<std::string> Arguments() const {
        return {SEAMWRIGHT_PATH,
                "-Merge",
                dir.Path() + "/base.txt",
                dir.Path() + "/theirs.txt",
                dir.Path() + "/yours.txt",
                result,
                "-VisualMerge"};
    }
    TempDir dir;
    std::string result;
};

TEST(SeamwrightProgram, AConflictResolvedWithTheKeyboardIsSavedAndTheMergeEndsWithZero) {
    VisualMerge merge;
    SpawnedProgram program(merge.Arguments());
    const unsigned long window = WaitForWindow(program, "Seamwright -- Files Diff and Merge");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    Activate(window);

    // Saving is refused while the conflict remains, with no question before the refusal (a
    // question answered with Enter would bring the refusal after it, over the next keys).
    Press('s', wxMOD_CONTROL);
    ASSERT_TRUE(AnswerBox(program, WXK_RETURN, wxMOD_NONE, window)) << "no refusal";
    EXPECT_FALSE(std::filesystem::exists(merge.result));

    // F7 goes to the conflict; the side view's menu takes their side in.
    Activate(window);
    Press(WXK_F7);
    Press(WXK_MENU);
    ASSERT_TRUE(WaitForPopup(true)) << "the side view's menu did not open";
    // The first item, "Apply Change".
    Press(WXK_DOWN);
    Press(WXK_RETURN);
    ASSERT_TRUE(WaitForPopup(false));

    // Saved to the result file at once.
    Activate(window);
    Press('s', wxMOD_CONTROL);
    const std::string merged = "one\nTWO (theirs)\nthree\nfour\nFIVE\n";
    EXPECT_TRUE(WaitForFileText(merge.result, merged))
        << "the result holds \"" << ReadFile(merge.result) << "\"";
    EXPECT_EQ(BoxesShown(program, window), 0u);

    const ProgramResult result = CloseProgram(program, window);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A check-in that met a newer version on the server, with visual merge on: the explorer
// starts Seamwright with its own argument list, the base and their version as copies in its
// temporary folder, the working file as yours, and a result in a private folder beside the
// working file. Ctrl+S writes that result at once, and the exit code tells the explorer to
// take it.
TEST(SeamwrightProgram, CtrlSSavesAClientsMergeToTheResultItNamedWithoutAQuestion) {
    TempDir dir;
    std::filesystem::create_directory(dir / "temp");
    std::filesystem::create_directory(dir / "work");
    const std::string base =
        dir.WriteFile("temp/~_~CheckinMergeFile2base", "one\ntwo\nthree\nfour\nfive\n");
    const std::string theirs =
        dir.WriteFile("temp/~_~CheckinMergeFile1theirs", "one\nTWO\nthree\nfour\nfive\n");
    const std::string yours = dir.WriteFile("work/notes.txt", "one\ntwo\nthree\nfour\nFIVE\n");
    std::string folder = dir / "work/~_~MergeResultXXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string result = folder + "/notes.txt";
    std::vector<std::string> arguments = BuildMergeCommandLine(
        SEAMWRIGHT_PATH, "", false, false, false, base, theirs, yours, result,
        "File : $/Project/notes.txt Version : 3", "File : " + yours, MergeMode::visual);
    arguments.insert(arguments.begin(), SEAMWRIGHT_PATH);
    SpawnedProgram program(arguments);
    const unsigned long window = WaitForWindow(program, "Seamwright -- Files Diff and Merge");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    Activate(window);

    Press('s', wxMOD_CONTROL);
    const std::string merged = "one\nTWO\nthree\nfour\nFIVE\n";
    EXPECT_TRUE(WaitForFileText(result, merged))
        << "the result holds \"" << ReadFile(result) << "\"";
    EXPECT_EQ(BoxesShown(program, window), 0u) << "saving asked something";

    // Saved: closing asks nothing more.
    const ProgramResult ended = CloseProgram(program, window);
    EXPECT_FALSE(ended.timedOut) << "the window stayed after the result was saved";
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(ReadFile(yours), "one\ntwo\nthree\nfour\nFIVE\n");
}

TEST(SeamwrightProgram, AVisualMergeClosedWithoutSavingWritesNothingAndEndsWithOne) {
    VisualMerge merge;
    SpawnedProgram program(merge.Arguments());
    const unsigned long window = WaitForWindow(program, "Seamwright -- Files Diff and Merge");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    // The result was never written, so closing asks; No drops it.
    ASSERT_TRUE(RequestWindowClose(window));
    ASSERT_TRUE(AnswerBox(program, 'n', wxMOD_ALT));
    const ProgramResult result = WaitForEnd(program);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_FALSE(std::filesystem::exists(merge.result));
}

TEST(SeamwrightProgram, TwoFolderTreesAreSummarisedThenListedAndTheRunEndsWithOne) {
    SpawnedProgram program({SEAMWRIGHT_PATH, kFixtures + "/left", kFixtures + "/right", "-R"});
    // The summary comes first, centred over the folder window as it stands on the screen
    // (maximised, where a window manager maximises it, which it may do after the box shows).
    const unsigned long box = WaitForWindow(program, "Seamwright");
    ASSERT_NE(box, 0u) << program.Wait(1s).err;
    const unsigned long window = WaitForWindow(program, "Directories Comparison");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(OwnerOf(box), window);
    ExpectCentred(box);
    Activate(box);
    Press(WXK_RETURN);
    ASSERT_TRUE(WaitUntilGone(program, "Seamwright", box));
    const ProgramResult result = CloseProgram(program, window);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
}

TEST(SeamwrightProgram, WindowRunsClosedUnsavedEndWithOne) {
    VisualMerge merge;
    const std::string folder = merge.dir.Path();
    merge.dir.WriteFile("old.txt", "alpha\nbeta\ngamma\n");
    merge.dir.WriteFile("new.txt", "alpha\nBETA\ngamma\n");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string title;
        std::string unwritten;
    };
    const Case cases[] = {
        {"a two-way merge",
         {SEAMWRIGHT_PATH, folder + "/old.txt", folder + "/new.txt", folder + "/out.txt"},
         "Seamwright",
         folder + "/out.txt"},
        {"an automatic merge that left a conflict",
         {SEAMWRIGHT_PATH, "-Merge", folder + "/base.txt", folder + "/theirs.txt",
          folder + "/yours.txt", merge.result},
         "Seamwright -- Files Diff and Merge",
         ""},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.what);
        SpawnedProgram program(run.arguments);
        const unsigned long window = WaitForWindow(program, run.title);
        ASSERT_NE(window, 0u) << program.Wait(1s).err;
        ASSERT_TRUE(RequestWindowClose(window));
        ASSERT_TRUE(AnswerBox(program, 'n', wxMOD_ALT, window));
        const ProgramResult result = WaitForEnd(program);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        if (!run.unwritten.empty()) {
            EXPECT_FALSE(std::filesystem::exists(run.unwritten));
        }
    }
}

TEST(SeamwrightProgram, ATwoWayMergeResolvedWithTheKeyboardIsSavedToItsOutput) {
    TempDir dir;
    dir.WriteFile("old.txt", "alpha\nbeta\ngamma\ndelta\n");
    dir.WriteFile("new.txt", "alpha\nBETA\ngamma\nDELTA\n");
    const std::string output = dir.Path() + "/out.txt";
    SpawnedProgram program(
        {SEAMWRIGHT_PATH, dir.Path() + "/old.txt", dir.Path() + "/new.txt", output});
    const unsigned long window = WaitForWindow(program, "Seamwright");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    Activate(window);
    // Resolve All Conflicts, With changes on the Right, by their mnemonics.
    Press(WXK_MENU);
    ASSERT_TRUE(WaitForPopup(true)) << "the side view's menu did not open";
    Press('c');
    Press('r');
    ASSERT_TRUE(WaitForPopup(false));

    Activate(window);
    Press('s', wxMOD_CONTROL);
    const std::string resolved = "alpha\nBETA\ngamma\nDELTA\n";
    EXPECT_TRUE(WaitForFileText(output, resolved))
        << "the output holds \"" << ReadFile(output) << "\"";
    EXPECT_EQ(BoxesShown(program, window), 0u);
    // A two-way merge completes no client's merge.
    const ProgramResult result = CloseProgram(program, window);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
}

// A two-way merge's output is the user's own file: saved with changes left unresolved, and
// closing after Yes ends the program instead of keeping the window.
TEST(SeamwrightProgram, ATwoWayMergeWithChangesLeftIsSavedAndClosedThroughTheQuestion) {
    TempDir dir;
    dir.WriteFile("old.txt", "alpha\nbeta\ngamma\ndelta\n");
    dir.WriteFile("new.txt", "alpha\nBETA\ngamma\nDELTA\n");
    const std::string output = dir.Path() + "/out.txt";
    SpawnedProgram program(
        {SEAMWRIGHT_PATH, dir.Path() + "/old.txt", dir.Path() + "/new.txt", output});
    const unsigned long window = WaitForWindow(program, "Seamwright");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    Activate(window);
    // F6 twice: from the left side to the right side, then to the merged result.
    Press(WXK_F6);
    Press(WXK_F6);
    wxUIActionSimulator simulator;
    simulator.Text("kept ");
    Press('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitForFileText(output, "kept alpha\ngamma\n"))
        << "the output holds \"" << ReadFile(output) << "\"";
    EXPECT_EQ(BoxesShown(program, window), 0u);

    Activate(window);
    simulator.Text("more ");
    ASSERT_TRUE(RequestWindowClose(window));
    ASSERT_TRUE(AnswerBox(program, WXK_RETURN, wxMOD_NONE, window)) << "no question";
    const ProgramResult result = WaitForEnd(program);
    EXPECT_FALSE(result.timedOut) << "the window stayed after the result was saved";
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(ReadFile(output), "kept more alpha\ngamma\n");
}

TEST(SeamwrightProgram, StartedAloneItOpensEmptyAndDiffsTheFilesChosenInItsDialog) {
    TempDir dir;
    dir.WriteFile("old.txt", "alpha\nbeta\n");
    dir.WriteFile("new.txt", "alpha\nBETA\n");
    SpawnedProgram program({SEAMWRIGHT_PATH});
    const unsigned long window = WaitForWindow(program, "Seamwright");
    ASSERT_NE(window, 0u) << program.Wait(1s).err;
    Activate(window);
    Press('d', wxMOD_CONTROL);
    const unsigned long dialog = WaitForWindow(program, "Select files to Diff");
    ASSERT_NE(dialog, 0u);
    Activate(dialog);
    // Original, its Browse button, Destination; Enter confirms.
    wxUIActionSimulator simulator;
    simulator.Text((dir.Path() + "/old.txt").c_str());
    Press(WXK_TAB);
    Press(WXK_TAB);
    simulator.Text((dir.Path() + "/new.txt").c_str());
    Press(WXK_RETURN);
    const unsigned long diff = WaitForWindow(program, "Seamwright -- Files Diff Only");
    ASSERT_NE(diff, 0u) << "the diff did not open";
    EXPECT_EQ(diff, window);
    const ProgramResult result = CloseProgram(program, window);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
}

}  // namespace
}  // namespace qst::test
