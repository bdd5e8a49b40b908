#include "platform/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace qst::platform {
namespace {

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

std::string MakeIn(const std::string& base) {
    struct stat info {};
    if (base.empty() || base[0] != '/' || stat(base.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return {};
    }
    std::string pattern = base + (base.back() == '/' ? "" : "/") + "qst-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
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
