/*
 * Builds and parses temporary names that carry their maker's process id, and sweeps a folder of
 * the entries whose maker has gone. RemoveLeftovers first reads the whole folder, filtering by
 * name, stem and process, and only then opens, locks and removes each candidate through
 * OpenLeftover. The lock taken with MarkInUse has the last word, after the process check. It lasts
 * while the descriptor stays open, so CDescriptor holds it until the removal is done.
 */
#include "platform/Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <vector>

namespace qst::platform {
namespace {

constexpr char kSeparator = '~';
constexpr std::size_t kUniqueLength = 6;
// Enough digits for any process id (pid_max is at most 2^22).
constexpr std::size_t kLongestPid = 10;

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Owns one descriptor and closes it on every way out, which also drops a lock taken through it.
// Copying is barred because two owners would close the same number twice.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The entry opened without following a link and without blocking on a pipe, checked to be
// of the kind and ours, and locked; -1 otherwise. The lock, held until the entry is gone,
// keeps a second sweeper from racing this one.
int OpenLeftover(int folderFd, const char* name, LeftoverKind kind) {
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (kind == LeftoverKind::folder) {
        flags |= O_DIRECTORY;
    }
    CDescriptor entry(openat(folderFd, name, flags));
    if (entry.Get() < 0) {
        return -1;
    }
    struct stat info {};
    // Checked on the open descriptor, not on the name, so the answer holds for the very entry that
    // is locked next.
    if (fstat(entry.Get(), &info) != 0 || info.st_uid != geteuid()) {
        return -1;
    }
    const bool rightKind =
        kind == LeftoverKind::file ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
    return rightKind && MarkInUse(entry.Get()) ? entry.Release() : -1;
}

}  // namespace

std::string OwnedTempNamePrefix(std::string_view stem) {
    std::string prefix(stem);
    prefix += kSeparator;
    prefix += std::to_string(getpid());
    prefix += kSeparator;
    return prefix;
}

bool ParseOwnedTempName(std::string_view name, std::string_view& stem, pid_t& maker) {
    // The shortest name that parses has nine characters, "~1~" and six letters, so the stem may be
    // empty.
    if (name.size() < kUniqueLength + 3) {
        return false;
    }
    const std::string_view unique = name.substr(name.size() - kUniqueLength);
    for (const char c : unique) {
        if (!IsLetterOrDigit(c)) {
            return false;
        }
    }
    std::string_view rest = name.substr(0, name.size() - kUniqueLength);
    if (rest.back() != kSeparator) {
        return false;
    }
    rest.remove_suffix(1);
    // Searching from the end lets the stem itself hold the separator: "a~b~4321~Xy12Zz" gives the
    // stem "a~b" and the maker 4321.
    const std::size_t before = rest.rfind(kSeparator);
    if (before == std::string_view::npos) {
        return false;
    }
    const std::string_view digits = rest.substr(before + 1);
    if (digits.empty() || digits.size() > kLongestPid || digits.front() == '0') {
        return false;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Ten digits fit a long long, so a number too large shows up against the limit of pid_t. The
    // end check refuses digits followed by something else, as in "12a".
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0 ||
        value > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    stem = rest.substr(0, before);
    maker = static_cast<pid_t>(value);
    return true;
}

bool ProcessIsRunning(pid_t pid) {
    // Signal 0 delivers nothing and only tests the id; EPERM still means that the process exists.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

bool MarkInUse(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void RemoveLeftovers(const std::string& folder, LeftoverKind kind,
                     const std::function<bool(std::string_view stem)>& wanted) {
    const int folderFd =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    DIR* listing = fdopendir(folderFd);
    if (listing == nullptr) {
        // fdopendir takes the descriptor over only when it succeeds; after that closedir closes
        // it.
        close(folderFd);
        return;
    }
    // Names first, removals after: the listing is not changed while it is read.
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(listing)) {
        std::string_view stem;
        pid_t maker = 0;
        // The stem points into the directory entry, which the next readdir may overwrite, so
        // candidates keep a copy of the name.
        if (ParseOwnedTempName(entry->d_name, stem, maker) && maker != getpid() && wanted(stem) &&
            !ProcessIsRunning(maker)) {
            candidates.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : candidates) {
        const CDescriptor entry(OpenLeftover(dirfd(listing), name.c_str(), kind));
        if (entry.Get() < 0) {
            continue;
        }
        if (kind == LeftoverKind::file) {
            unlinkat(dirfd(listing), name.c_str(), 0);
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder.empty() ? "." : folder) / name,
                                        ignored);
        }
    }
    closedir(listing);
}

}  // namespace qst::platform
