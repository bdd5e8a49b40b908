// QuillstoneExplorer started as a user starts it, on the test display with the test's
// private settings: it shows its main window with the Connect to Server dialog over it, and
// closing the two ends it cleanly, without a warning of its toolkit.

#include <gtest/gtest.h>
#include <wx/display.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "explorer/shell/rules/FrameLayout.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/SpawnedProgram.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// A program started on a loaded machine may take a while to show its first window.
constexpr std::chrono::milliseconds kProgramWindowWait{30000};

// The files a process has mapped, one per line of /proc/<pid>/maps.
std::string MappedFiles(int pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

// Whether the window shows the program's icon in the sizes a window manager asks for.
bool WaitForProgramIcon(unsigned long window) {
    return test::RunEventsUntil([window] {
        const std::vector<std::pair<int, int>> sizes = test::WindowIconSizes(window);
        const auto has = [&sizes](int side) {
            return std::find(sizes.begin(), sizes.end(), std::make_pair(side, side)) != sizes.end();
        };
        return has(16) && has(48);
    });
}

bool WaitForWindows(const test::SpawnedProgram& program, const std::string& title,
                    std::vector<unsigned long>& windows) {
    return test::RunEventsUntil(
        [&] {
            windows = test::FindWindowsByTitle(title, program.Pid());
            return !windows.empty();
        },
        kProgramWindowWait);
}

// Each start in settings of its own (the program inherits them), so one test's stored
// style never answers another's first-run question.
class QuillstoneExplorerProgram : public ::testing::Test {
protected:
    test::CPrivateDataFolders folders;
};

TEST_F(QuillstoneExplorerProgram, StartsToItsMainWindowAndEndsWhenItCloses) {
    // A user who chose the menus before: no first-run question.
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;

    test::SpawnedProgram program({QST_EXPLORER_PATH});
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitForWindows(program, "Orvanta Quillstone for VSS", windows))
        << "no main window: " << program.Wait(1s).err;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(test::GetWindowSize(windows.front(), width, height));
    EXPECT_GT(width, 300);
    EXPECT_GT(height, 200);
    // It draws nothing with OpenGL, so it never loads a GL driver (tens of MiB).
    const std::string maps = MappedFiles(program.Pid());
    EXPECT_FALSE(maps.empty());
    for (const char* driver : {"_dri.so", "libgallium", "libLLVM"}) {
        EXPECT_EQ(maps.find(driver), std::string::npos) << driver;
    }

    // Connect to Server comes up at once; closing it leaves the window disconnected.
    std::vector<unsigned long> connect;
    ASSERT_TRUE(WaitForWindows(program, "Connect to Server", connect)) << "no Connect to Server";
    // The main window and its dialogs show the program's icon, not the desktop's blank one.
    EXPECT_TRUE(WaitForProgramIcon(windows.front())) << "the main window has no icon";
    EXPECT_TRUE(WaitForProgramIcon(connect.front())) << "Connect to Server has no icon";
    ASSERT_TRUE(test::RequestWindowClose(connect.front()));
    ASSERT_TRUE(test::RequestWindowClose(windows.front()));
    const test::ProgramResult result = program.Wait(30s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    test::ExpectNoToolkitMessages(result.err, "QuillstoneExplorer");
    // It kept its layout for the next start.
    EXPECT_TRUE(CFrameProfile().LoadPaneLayout().has_value());
}

// The middle of a window on the screen; false when it is not shown.
bool MiddleOf(unsigned long window, wxPoint& middle) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!test::GetWindowScreenRect(window, x, y, width, height)) {
        return false;
    }
    middle = wxPoint(x + width / 2, y + height / 2);
    return true;
}

// A user who left the window maximised and the Output pane floating: at the next start the
// window manager maximises the window once it is on the screen, the floating pane stands over
// the window, and Connect to Server opens centred on the maximised window, above it and the pane.
TEST_F(QuillstoneExplorerProgram, ConnectToServerOpensCentredAboveTheMaximisedWindow) {
    if (!test::WindowManagerRuns()) {
        GTEST_SKIP() << "windows are maximised and stacked only by a window manager";
    }
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    ASSERT_TRUE(CFrameProfile().SavePaneLayout(
        "layout2|name=FileList;caption=;state=256;dir=5;layer=0;row=0;pos=0;prop=100000;"
        "bestw=20;besth=20;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;"
        "floath=-1|name=ProjectTree;caption=Project Tree;state=2044;dir=4;layer=0;row=0;pos=0;"
        "prop=100000;bestw=250;besth=850;minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;"
        "floatw=-1;floath=-1|name=Output;caption=Output;state=2099197;dir=3;layer=0;row=0;"
        "pos=0;prop=100000;bestw=650;besth=150;minw=120;minh=60;maxw=-1;maxh=-1;floatx=300;"
        "floaty=600;floatw=500;floath=200|dock_size(5,0,0)=20|dock_size(4,0,0)=240|",
        error))
        << error;

    test::SpawnedProgram program({QST_EXPLORER_PATH});
    std::vector<unsigned long> frames;
    ASSERT_TRUE(WaitForWindows(program, "Orvanta Quillstone for VSS", frames))
        << "no main window: " << program.Wait(1s).err;
    std::vector<unsigned long> connect;
    ASSERT_TRUE(WaitForWindows(program, "Connect to Server", connect)) << "no Connect to Server";
    std::vector<unsigned long> output;
    ASSERT_TRUE(WaitForWindows(program, "Output", output)) << "no floating Output pane";

    const wxRect screen = wxDisplay(0u).GetClientArea();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(test::GetWindowScreenRect(frames.front(), x, y, width, height));
    EXPECT_EQ(width, screen.GetWidth()) << "the main window is not maximised";
    wxPoint frameMiddle;
    wxPoint dialogMiddle;
    ASSERT_TRUE(MiddleOf(frames.front(), frameMiddle));
    ASSERT_TRUE(MiddleOf(connect.front(), dialogMiddle));
    // wx centres the dialog by its size without the window manager's frame, which then grows
    // it downwards by its title bar: off by that at most.
    EXPECT_NEAR(dialogMiddle.x, frameMiddle.x, 12);
    EXPECT_NEAR(dialogMiddle.y, frameMiddle.y,
                12 + test::FrameSizeOf(connect.front()).GetHeight() +
                    test::FrameSizeOf(frames.front()).GetHeight());
    const int frameAt = test::StackingPlace(frames.front());
    EXPECT_GT(test::StackingPlace(output.front()), frameAt) << "the floating pane is hidden";
    EXPECT_GT(test::StackingPlace(connect.front()), frameAt) << "Connect to Server is hidden";
    EXPECT_GT(test::StackingPlace(connect.front()), test::StackingPlace(output.front()));

    ASSERT_TRUE(test::RequestWindowClose(connect.front()));
    ASSERT_TRUE(test::RequestWindowClose(frames.front()));
    const test::ProgramResult result = program.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    test::ExpectNoToolkitMessages(result.err, "QuillstoneExplorer");
    // The pane is still floating at the next start.
    const std::optional<std::string> layout = CFrameProfile().LoadPaneLayout();
    ASSERT_TRUE(layout.has_value());
    const std::size_t state = layout->find("state=", layout->find("name=Output;"));
    ASSERT_NE(state, std::string::npos) << *layout;
    EXPECT_EQ(std::stol(layout->substr(state + 6)) & 1, 1) << *layout;
}

TEST_F(QuillstoneExplorerProgram, AFreshMachineIsAskedForTheDefaultStyleFirst) {
    test::SpawnedProgram program({QST_EXPLORER_PATH});
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitForWindows(program, "Default Style", windows))
        << "no first-run question: " << program.Wait(1s).err;
    EXPECT_TRUE(WaitForProgramIcon(windows.front())) << "the first-run question has no icon";
    // Closing the question leaves the ribbon, and the main window follows.
    ASSERT_TRUE(test::RequestWindowClose(windows.front()));
    std::vector<unsigned long> frames;
    ASSERT_TRUE(WaitForWindows(program, "Orvanta Quillstone for VSS", frames)) << "no main window";
    std::vector<unsigned long> connect;
    ASSERT_TRUE(WaitForWindows(program, "Connect to Server", connect)) << "no Connect to Server";
    ASSERT_TRUE(test::RequestWindowClose(connect.front()));
    ASSERT_TRUE(test::RequestWindowClose(frames.front()));
    const test::ProgramResult result = program.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    test::ExpectNoToolkitMessages(result.err, "QuillstoneExplorer");
    EXPECT_TRUE(CFrameProfile().HasCommandBarLayout(kRibbonBarsSection));
}

}  // namespace
}  // namespace qst
