#pragma once

// Where a client keeps its local copy of a server's project tree, and the lock that lets
// several processes of one user share it.
//
// One cache file per server, database and user: "<server>__<database>_<user>.qst" in
// "Orvanta/Quillstone for VSS" under the user's profile folder ($XDG_DATA_HOME), where the
// server is its host and, unless it listens on the usual port, ":<port>" (CacheServerName).
// Earlier versions kept it in the same folders under the application-data folder
// ($XDG_CONFIG_HOME); a file found only there is moved on first use.
//
// The cache file is guarded by "<cache file>.lck". A process holds an exclusive advisory
// lock (flock) on it while it works on the cache; every process and every CLocalCache
// object of ours asks for the same lock, so they take turns. The lock file itself is
// never written and stays on disk; only the lock counts. A busy lock is tried again a
// number of times with a pause between tries, through a sleep function that a front end
// can replace so its windows keep running while it waits.
//
// The server name, database alias and user name become part of a file name, so each is
// checked: no empty name, ".", "..", "/", "\", NUL or control character.

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "client/foundation/MessageBoxPrompt.h"
#include "platform/DiskFile.h"

namespace qst {

inline constexpr char kCacheFileExtension[] = ".qst";
inline constexpr char kCacheLockFileSuffix[] = ".lck";
// How the project-tree cache asks for the lock: 10 tries, 500 ms apart.
inline constexpr int kCacheLockRetryCount = 10;
inline constexpr int kCacheLockRetryPause = 500;
// Paths at or past the system's limit cannot be opened, so they are refused up front.
inline constexpr std::size_t kMaxCachePathLength = PATH_MAX;
inline constexpr std::size_t kMaxCacheFileNameLength = NAME_MAX;

inline constexpr char kTextCacheLockFailed[] =
    "Failed to update cache file. Please try again later";

// Waits the given number of milliseconds between two tries.
using RetrySleep = std::function<void(int milliseconds)>;

// Counts the tries of an operation that may be busy; each wait sleeps the pause and uses
// up one try.
class CRetryCounter {
public:
    // An empty sleep function sleeps the calling thread.
    CRetryCounter(int tries, int pause, RetrySleep sleep = {});

    bool IsExhausted() const { return m_tries <= 0; }
    void Wait();

private:
    int m_tries;
    int m_pause;
    RetrySleep m_sleep;
};

using platform::FolderExists;
// The user's profile folder; 1 when found.
[[nodiscard]] int GetUserProfileFolder(std::string& path);
// 1 when the folder exists or was made (with its parents, 0700). Otherwise 0, and the
// reason goes to the message box (when one is given) and into message.
[[nodiscard]] int CreateProjectTreeCacheDir(const std::string& folder, IMessageBoxPrompt* prompt,
                                            std::string& message);
// True when a server, database or user name may be part of a cache file name.
bool IsValidCacheNamePart(std::string_view name);
// The server's part of a cache file name: the host, with ":" and the port after it unless
// the port is the usual one (kDefaultRecentPort). Two servers on one host (two ports of a
// machine, or tunnels to loopback) hold different trees and must never share a cache; the
// caches of servers on the usual port keep the names they always had.
std::string CacheServerName(const std::string& host, int port);

class CLocalCache {
public:
    // Places the cache for the three texts (server, database alias, user name, in the
    // project-tree cache's order). Nothing is made on disk yet. A placement that fails
    // leaves the object unplaced, with the reason in GetMessage; the prompt (which may be
    // null) has then been shown the reasons the user must see.
    CLocalCache(const std::string& first, const std::string& second, const std::string& third,
                int retryCount, int retryPause, IMessageBoxPrompt* prompt = nullptr);
    ~CLocalCache();
    CLocalCache(const CLocalCache&) = delete;
    CLocalCache& operator=(const CLocalCache&) = delete;

    // Replaces the wait between lock tries (the default sleeps the calling thread); a
    // graphical front end keeps its windows running there.
    void SetRetrySleep(RetrySleep sleep) { m_retrySleep = std::move(sleep); }

    // 1 when placed: the folder and the paths are filled; 0 with the reason in message.
    [[nodiscard]] static int ComputeCacheRoot(const std::string& first, const std::string& second,
                                              const std::string& third, std::string& cacheFolder,
                                              std::string& cacheFilePath,
                                              std::string& olderCacheFilePath, std::string& message,
                                              IMessageBoxPrompt* prompt);

    // Takes the lock and opens the cache file for reading and writing, making the folder and
    // moving a file from the older place as needed. When there is no file yet (IsNew), none
    // is made: the file returned is not open, and the first save writes the file whole, so
    // a save that fails leaves no empty file for the next process to take for a damaged
    // cache. Null on failure, with the reason in GetMessage (kTextCacheLockFailed when the
    // lock stayed busy through every try); the lock is then not held. Read or write errors
    // while moving the older file throw CQSTException.
    platform::CDiskFile* Open();
    // Closes the cache file and releases the lock; the object may be opened again.
    void Close();
    // Closes the cache file as Close does, but hands the lock over instead of releasing it:
    // a descriptor that holds it until it is closed, or -1 (the lock then released) when
    // none could be made.
    int CloseHandingOverLock();

    // Makes a read-only file writable; a missing file is left alone.
    static void ClearReadOnly(const std::string& path);
    // Copies a file by temporary file and rename. 1 when copied; 0 when either file
    // cannot be opened. Read and write errors throw CQSTException.
    [[nodiscard]] static int CopyCacheFile(const std::string& source,
                                           const std::string& destination);

    bool IsPlaced() const { return m_placed != 0; }
    bool IsLockHeld() const { return m_lockHeld; }
    // True when the last open found no cache file: the cache starts afresh.
    bool IsNew() const { return m_new; }
    const std::string& GetCacheFolder() const { return m_cacheFolder; }
    const std::string& GetCacheFilePath() const { return m_cacheFilePath; }
    const std::string& GetOlderCacheFilePath() const { return m_olderCacheFilePath; }
    const std::string& GetLockFilePath() const { return m_lockFilePath; }
    const std::string& GetMessage() const { return m_message; }

private:
    // 0, EWOULDBLOCK while another holder has it, or another errno.
    [[nodiscard]] int TakeLock();
    // Moves the file from the older place, or tells that there is no cache file yet.
    [[nodiscard]] int PrepareCacheFile(bool& missing);
    platform::CDiskFile* Fail(std::string message);

    bool m_lockHeld = false;
    platform::CDiskFile m_cacheFile;
    bool m_new = false;
    platform::CDiskFile m_lockFile;
    std::string m_lockFilePath;
    std::string m_cacheFilePath;
    std::string m_olderCacheFilePath;
    std::string m_cacheFolder;
    std::string m_message;
    int m_placed = 0;
    int m_retryCount;
    int m_retryPause;
    IMessageBoxPrompt* m_prompt;
    RetrySleep m_retrySleep;
};

}  // namespace qst
