#pragma once

// The file-status cache of one IDE context of the source-control provider. IDEs ask for
// the status of every file they show, again on every refresh; the provider answers such
// repeated questions from here without asking the server. The cache keeps, per local file,
// the status flags last reported and when they were stored, and the server projects known
// to exist, so that opening a project at or below one of them needs no check. It lives
// only in memory and never talks to the server.
//
// Entries are keyed by the exact local path (local paths compare exactly here). In mode 0
// an entry answers while it is younger than the process-wide time-out; in mode 1 (while
// the IDE's commands are watched) until the cache is cleared. Time comes from a clock the
// owner gives, so that tests can set it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

// The local date and time, in whole seconds.
class ILocalClock {
public:
    virtual ~ILocalClock() = default;
    virtual platform::COleDateTime Now() const = 0;
};

// The system's clock.
const ILocalClock& SystemLocalClock();

// Minutes an entry stays fresh in mode 0, for every context of the process; 60 until set.
void SetStatusCacheTimeout(std::uint32_t minutes);
std::uint32_t GetStatusCacheTimeout();

struct CSccStatusEntry {
    std::string path;
    std::int32_t status = 0;
    platform::COleDateTime stored;
};

class CSccStatusCache {
public:
    static constexpr int kModeExpireByAge = 0;
    static constexpr int kModeNeverExpire = 1;

    // The clock must outlive the cache; null is the system's clock.
    explicit CSccStatusCache(const ILocalClock* clock = nullptr);
    virtual ~CSccStatusCache() = default;

    // An entry for the path stored now, with the given flags.
    CSccStatusEntry MakeEntry(const std::string& path, std::int32_t status) const;

    // Empties the projects and the entries; the mode stays.
    void Clear();
    // Appends the project as it is, duplicates included.
    void AddProject(const std::string& projectPath);
    // True when the path (trailing "/"s ignored) is a listed project or an ancestor of one,
    // compared without regard to ASCII case.
    bool IsProjectKnownToExist(const std::string& projectPath) const;
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    // False when no entry is stored for the path (out untouched). Otherwise out receives
    // the entry; mode 1 answers true, another mode than 0 false; mode 0 answers true while
    // the entry's age in minutes (rounded to the second) is below the time-out, else
    // removes the entry and answers false. An entry stored in the future is fresh.
    bool IsFresh(const std::string& path, CSccStatusEntry& out);
    // Stores the entry under its path, replacing what was there.
    void SetEntry(const CSccStatusEntry& entry);
    void RemoveEntry(const std::string& path);
    // Moves the entry of oldPath to newPath, stored now with its flags; nothing when there
    // is none.
    void RenameEntry(const std::string& oldPath, const std::string& newPath);

    std::size_t EntryCount() const { return m_entries.size(); }
    const std::vector<std::string>& GetProjects() const { return m_projects; }

private:
    const ILocalClock& m_clock;
    std::vector<std::string> m_projects;
    std::unordered_map<std::string, CSccStatusEntry> m_entries;
    int m_mode = kModeExpireByAge;
};

}  // namespace qst
