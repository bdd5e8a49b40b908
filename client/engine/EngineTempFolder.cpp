// An engine's private temporary folder.

#include "client/engine/EngineTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "platform/Leftovers.h"

namespace qst {
namespace {

constexpr long long kTickModulus = 1000;
// Every engine's instance name begins so.
constexpr std::string_view kInstancePrefix = "~_~";

bool IsExistingFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string MakeEngineInstanceName(const std::string& tag) {
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return "~_~" + tag + std::to_string(static_cast<unsigned>(getpid())) +
           std::to_string(static_cast<unsigned>(gettid())) +
           std::to_string(static_cast<unsigned>(ticks % kTickModulus));
}

CEngineTempFolder::CEngineTempFolder(std::string instanceName)
    : m_instanceName(std::move(instanceName)) {}

CEngineTempFolder::~CEngineTempFolder() {
    Remove();
}

void CEngineTempFolder::Recreate(const std::string& base) {
    Remove();
    if (!IsExistingFolder(base)) {
        return;
    }
    platform::RemoveLeftovers(base, platform::LeftoverKind::folder, [](std::string_view stem) {
        return stem.starts_with(kInstancePrefix);
    });
    std::string pattern = base.back() == '/' ? base : base + "/";
    pattern += platform::OwnedTempNamePrefix(m_instanceName);
    pattern += "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) {
        m_path = name.data();
        m_held = open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_held >= 0) {
            // Just made under a unique name: no other process holds it, and where the file
            // system has no locks, the process id in the name still marks it.
            static_cast<void>(platform::MarkInUse(m_held));
        }
    }
}

void CEngineTempFolder::Remove() {
    if (m_path.empty()) {
        return;
    }
    // The folder is private to this process; whatever cannot be removed now, the next run
    // removes as the leftover of a process that no longer runs.
    static_cast<void>(DeleteFolderRecursive(m_path));
    rmdir(m_path.c_str());
    m_path.clear();
    if (m_held >= 0) {
        close(m_held);
        m_held = -1;
    }
}

}  // namespace qst
