// QuillstoneExplorer started as a user starts it, on the test display with the test's
// private settings: it shows its main window, and closing the window ends it cleanly.

#include <gtest/gtest.h>

#include <thread>

#include "explorer/shell/rules/FrameLayout.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/SpawnedProgram.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

bool WaitForWindows(const test::SpawnedProgram& program, const std::string& title,
                    std::vector<unsigned long>& windows) {
    for (int tries = 0; tries < 300; ++tries) {
        windows = test::FindWindowsByTitle(title, program.Pid());
        if (!windows.empty()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(QuillstoneExplorerProgram, StartsToItsMainWindowAndEndsWhenItCloses) {
    // A user who chose the menus before: no first-run question.
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;

    test::SpawnedProgram program({QST_EXPLORER_PATH});
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitForWindows(program, "Orvanta Quillstone for VSS", windows))
        << program.Wait(1s).err;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(test::GetWindowSize(windows.front(), width, height));
    EXPECT_GT(width, 300);
    EXPECT_GT(height, 200);

    ASSERT_TRUE(test::RequestWindowClose(windows.front()));
    const test::ProgramResult result = program.Wait(30s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // It kept its layout for the next start.
    EXPECT_TRUE(CFrameProfile().LoadPaneLayout().has_value());
}

TEST(QuillstoneExplorerProgram, AFreshMachineIsAskedForTheDefaultStyleFirst) {
    test::SpawnedProgram program({QST_EXPLORER_PATH});
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitForWindows(program, "Default Style", windows)) << program.Wait(1s).err;
    // Closing the question leaves the ribbon, and the main window follows.
    ASSERT_TRUE(test::RequestWindowClose(windows.front()));
    std::vector<unsigned long> frames;
    ASSERT_TRUE(WaitForWindows(program, "Orvanta Quillstone for VSS", frames));
    ASSERT_TRUE(test::RequestWindowClose(frames.front()));
    const test::ProgramResult result = program.Wait(30s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(CFrameProfile().HasCommandBarLayout(kRibbonBarsSection));
}

}  // namespace
}  // namespace qst
