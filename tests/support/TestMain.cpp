// Test entry shared by every suite: results must not depend on the machine, so each test
// process runs with a fixed time zone and locale, and with its home, XDG folders and
// machine-wide configuration inside a private folder that is removed afterwards, and
// without a display.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");

    // Tests without windows run without a display, so a program they start (Seamwright)
    // never opens a window that nobody would close.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    qst::test::TempDir home;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"QST_MACHINE_CONFIG", "/etc-xdg"},
    };
    for (const auto& [name, suffix] : folders) {
        std::string path = home.Path() + suffix;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
