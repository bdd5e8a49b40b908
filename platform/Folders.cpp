/*
 * Works out the base folders from the environment with fixed defaults, and creates folder paths.
 * Nothing is cached, so each call reads the environment again.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qst::platform {
namespace {

// An absolute path from the environment, or nothing.
const char* AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

// A folder below the home folder, without a doubled separator when home is "/".
std::string BelowHome(const char* relative) {
    // HomeFolder returns a path that starts with "/", so back() has a character to look at. With
    // home "/" the result is "/.config", not "//.config".
    std::string home = HomeFolder();
    if (home.back() == '/') {
        home.pop_back();
    }
    return home + relative;
}

std::string FromEnvOr(const char* name, const std::string& fallback) {
    const char* value = AbsoluteFromEnv(name);
    return value ? std::string(value) : fallback;
}

}  // namespace

std::string HomeFolder() {
    if (const char* home = AbsoluteFromEnv("HOME")) {
        return home;
    }
    // sysconf gives -1 when the system states no limit, hence the fallback size. The strings of
    // entry live in buffer, so the result is copied out before buffer goes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/";
}

std::string UserProfileFolder() {
    return FromEnvOr("XDG_DATA_HOME", BelowHome("/.local/share"));
}

std::string AppDataFolder() {
    return FromEnvOr("XDG_CONFIG_HOME", BelowHome("/.config"));
}

std::string MachineConfigFolder() {
    return FromEnvOr("QST_MACHINE_CONFIG", "/etc/xdg");
}

bool MakeFolderPath(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    // Starting at 1 skips the root. For "/a//b/c" this makes "/a" and "/a//b", passing over the
    // second slash of the pair; the last folder follows after the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (slash > 0 && path[slash - 1] != '/') {
            mkdir(path.substr(0, slash).c_str(), mode);
        }
    }
    // The results of mkdir are ignored because an existing folder also makes it fail; the final
    // stat decides, and it accepts a link to a folder.
    mkdir(path.c_str(), mode);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace qst::platform
