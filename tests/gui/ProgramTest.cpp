// QuillstoneExplorer started as a user starts it, on the test display with the test's
// private settings: it shows its main window with the Connect to Server dialog over it, and
// closing the two ends it cleanly, without a warning of its toolkit.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
