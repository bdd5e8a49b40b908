#include "platform/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Leftovers.h"

namespace qst::platform {
namespace {

constexpr char kFolderStem[] = "qst";

struct TempState {
    std::mutex lock;
    std::string configured;
    std::string folder;
    bool tried = false;
};

TempState& State() {
    static TempState state;
    return state;
}

void RemoveAtExit() {
    TempState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state.folder, ignored);
    }
}

// "qst~<pid>~XXXXXX" in base, held in use for the life of the process; the private folders
// of killed processes are removed first.
std::string MakeIn(const std::string& base) {
    struct stat info {};
    if (base.empty() || base[0] != '/' || stat(base.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return {};
    }
    RemoveLeftovers(base, LeftoverKind::folder,
                    [](std::string_view stem) { return stem == kFolderStem; });
    std::string pattern =
        base + (base.back() == '/' ? "" : "/") + OwnedTempNamePrefix(kFolderStem) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        return {};
    }
    // Kept open until exit: the lock on it is what marks the folder as in use.
    const int held = open(buffer.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0) {
        // The folder was just made under a unique name, so no other process holds the lock;
        // where the file system has no locks, the process id in the name still marks it.
        static_cast<void>(MarkInUse(held));
    }
    return buffer.data();
}

}  // namespace

void SetConfiguredTempFolder(const std::string& folder) {
    TempState& state = State();
    std::lock_guard guard(state.lock);
    state.configured = folder;
}

std::string ProcessTempFolder() {
    TempState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.tried) {
        state.tried = true;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        for (const std::string& base :
             {state.configured, std::string(runtime ? runtime : ""), std::string("/tmp")}) {
            state.folder = MakeIn(base);
            if (!state.folder.empty()) {
                std::atexit(&RemoveAtExit);
                break;
            }
        }
    }
    return state.folder;
}

}  // namespace qst::platform
