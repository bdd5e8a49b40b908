/*
 * Fixes the time zone and locale and points the home and configuration variables into a given
 * folder, through the environment, so child programs inherit the settings.
 */
#include "tests/support/TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

namespace qst::test {

void UseUtcAndUtf8() {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Makes the C library take up the changed TZ now.
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
}

void UsePrivateFolders(const TempDir& home) {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"QST_MACHINE_CONFIG", "/etc-xdg"},
    };
    for (const auto& [name, suffix] : folders) {
        // HOME has an empty suffix and so is the folder itself.
        std::string path = home.Path() + suffix;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }
}

}  // namespace qst::test
