/*
 * Remembers file statuses and known projects in memory, and decides by mode and age whether a
 * stored status may still answer. Entries, projects and mode belong to one cache, while the
 * time-out is shared by the process and read at each check, so a change also affects entries
 * already stored. The containers have no lock, so calls on one cache must not overlap between
 * threads.
 */
#include "plugin/common/SccStatusCache.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr std::uint32_t kDefaultTimeoutMinutes = 60;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kHalfSecondInDays = 0.5 / 86400.0;

std::atomic<std::uint32_t> g_statusCacheTimeout{kDefaultTimeoutMinutes};

class CSystemLocalClock : public ILocalClock {
public:
    platform::COleDateTime Now() const override {
        return platform::COleDateTime::FromTimeT(std::time(nullptr));
    }
};

// The path without its trailing "/"s, then one "/".
std::string WithOneTrailingSlash(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') {
        --end;
    }
    return path.substr(0, end) + "/";
}

}  // namespace

const ILocalClock& SystemLocalClock() {
    static const CSystemLocalClock clock;
    return clock;
}

void SetStatusCacheTimeout(std::uint32_t minutes) {
    g_statusCacheTimeout.store(minutes);
}

std::uint32_t GetStatusCacheTimeout() {
    return g_statusCacheTimeout.load();
}

CSccStatusCache::CSccStatusCache(const ILocalClock* clock)
    : m_clock(clock != nullptr ? *clock : SystemLocalClock()) {}

CSccStatusEntry CSccStatusCache::MakeEntry(const std::string& path, std::int32_t status) const {
    return {path, status, m_clock.Now()};
}

void CSccStatusCache::Clear() {
    m_projects.clear();
    m_entries.clear();
}

void CSccStatusCache::AddProject(const std::string& projectPath) {
    m_projects.push_back(projectPath);
}

bool CSccStatusCache::IsProjectKnownToExist(const std::string& projectPath) const {
    const std::string wanted = WithOneTrailingSlash(projectPath);
    for (const std::string& project : m_projects) {
        // The closing "/" on both sides makes the prefix end at a whole folder name: "$/a" matches
        // the listed "$/a/b" but not "$/ab".
        const std::string listed = WithOneTrailingSlash(project);
        // The wanted path is the listed project or one of its ancestors.
        if (platform::EqualsNoCaseAscii(std::string_view(listed).substr(0, wanted.size()),
                                        wanted)) {
            return true;
        }
    }
    return false;
}

bool CSccStatusCache::IsFresh(const std::string& path, CSccStatusEntry& out) {
    const auto found = m_entries.find(path);
    if (found == m_entries.end()) {
        return false;
    }
    out = found->second;
    if (m_mode != kModeExpireByAge) {
        return m_mode == kModeNeverExpire;
    }
    double ageDays = m_clock.Now() - found->second.stored;
    // Half a second away from zero keeps floating-point error from losing a minute: exactly 60
    // minutes might compute as 59.9999 and truncate to 59.
    ageDays += ageDays > 0 ? kHalfSecondInDays : -kHalfSecondInDays;
    const auto ageMinutes = static_cast<std::int64_t>(std::trunc(ageDays * kMinutesPerDay));
    // Compared as signed numbers, so the negative age of an entry stored minutes ahead stays below
    // the time-out. With 60, an age of 59:59 is fresh and 60:00 is not.
    if (static_cast<std::int64_t>(GetStatusCacheTimeout()) > ageMinutes) {
        return true;
    }
    m_entries.erase(found);
    return false;
}

void CSccStatusCache::SetEntry(const CSccStatusEntry& entry) {
    m_entries[entry.path] = entry;
}

void CSccStatusCache::RemoveEntry(const std::string& path) {
    m_entries.erase(path);
}

void CSccStatusCache::RenameEntry(const std::string& oldPath, const std::string& newPath) {
    const auto found = m_entries.find(oldPath);
    if (found == m_entries.end()) {
        return;
    }
    // Copied first, because erase invalidates found.
    CSccStatusEntry entry = found->second;
    m_entries.erase(found);
    entry.path = newPath;
    entry.stored = m_clock.Now();
    m_entries[newPath] = entry;
}

}  // namespace qst
