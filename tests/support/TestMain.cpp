// Test entry shared by every suite: results must not depend on the machine, so each test
// process runs with a fixed time zone and locale, and with its home, XDG folders and
// machine-wide configuration inside a private folder that is removed afterwards, and
// without a display.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    qst::test::UseUtcAndUtf8();

    // Tests without windows run without a display, so a program they start (Seamwright)
    // never opens a window that nobody would close.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    qst::test::TempDir home;
    qst::test::UsePrivateFolders(home);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
