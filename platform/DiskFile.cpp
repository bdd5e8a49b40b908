#include "platform/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Leftovers.h"

namespace qst::platform {
namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// Attempts at a temporary name before the folder is taken to refuse new files.
constexpr int kNameAttempts = 100;

bool IsWriterStem(std::string_view stem) {
    constexpr std::string_view tag = CAtomicFileWriter::kTemporaryTag;
    return stem.size() > tag.size() + 1 && stem.front() == '.' && stem.ends_with(tag);
}

// The first writer of the process in a folder clears it of what killed writers left;
// later ones find it done. Marked done before the sweep, so other writers never wait.
void RemoveWriterLeftoversOnce(const std::string& folder) {
    static std::mutex lock;
    static auto* swept = new std::unordered_set<std::string>;  // used until exit
    {
        const std::lock_guard guard(lock);
        if (!swept->insert(folder).second) {
            return;
        }
    }
    RemoveLeftovers(folder, LeftoverKind::file, IsWriterStem);
}

// Six letters or digits.
std::string UniqueSuffix() {
    static constexpr char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kCharacters[pick(engine)];
    }
    return suffix;
}

}  // namespace

bool FolderExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int FollowLinks(const std::string& path, std::string& target) {
    // As many links as the system follows in one path.
    constexpr int kMostLinks = 40;
    target = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (followed == kMostLinks) {
            return ELOOP;
        }
        // One byte more than the link holds tells a link that grew meanwhile.
        std::vector<char> buffer(
            std::max<std::size_t>(static_cast<std::size_t>(info.st_size), PATH_MAX) + 1);
        const ssize_t length = readlink(target.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) == buffer.size()) {
            return ENAMETOOLONG;
        }
        std::string link(buffer.data(), static_cast<std::size_t>(length));
        if (link.empty() || link.front() != '/') {
            // Relative to the folder that holds the link.
            const std::size_t slash = target.rfind('/');
            link =
                (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = std::move(link);
    }
}

int GetFileAttributes(const std::string& path, std::uint32_t& attributes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    attributes = 0;
    if (S_ISDIR(info.st_mode)) {
        attributes |= kAttributeDirectory;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        attributes |= kAttributeReadOnly;
    }
    if (attributes == 0) {
        attributes = kAttributeNormal;
    }
    return 0;
}

int SetFileAttributes(const std::string& path, std::uint32_t attributes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    const mode_t current = info.st_mode & 07777;
    // Clearing read-only gives the owner write access; setting it takes every write bit.
    const mode_t wanted =
        (attributes & kAttributeReadOnly) != 0 ? current & ~kWriteBits : current | S_IWUSR;
    if (wanted != current && chmod(path.c_str(), wanted) != 0) {
        return errno;
    }
    return 0;
}

int GetFileTimes(const std::string& path, FileTimes& times) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return errno;
    }
    auto convert = [](const statx_timestamp& t) {
        return FileTimeFromUnix(static_cast<std::time_t>(t.tv_sec), t.tv_nsec);
    };
    times.lastWrite = convert(info.stx_mtime);
    times.lastAccess = convert(info.stx_atime);
    times.creation = (info.stx_mask & STATX_BTIME) != 0 ? convert(info.stx_btime) : times.lastWrite;
    return 0;
}

int SetLastWriteTime(const std::string& path, FileTime lastWrite) {
    timespec stamps[2]{};
    stamps[0].tv_nsec = UTIME_OMIT;
    std::time_t seconds = 0;
    long nanoseconds = 0;
    UnixFromFileTime(lastWrite, seconds, nanoseconds);
    stamps[1].tv_sec = seconds;
    stamps[1].tv_nsec = nanoseconds;
    return utimensat(AT_FDCWD, path.c_str(), stamps, 0) == 0 ? 0 : errno;
}

int GetFileSize(const std::string& path, std::uint64_t& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int CDiskFile::Open(const std::string& path, Access access, bool create, bool truncate,
                    mode_t mode) {
    // An object opened again lets go of its earlier file, whose work is over.
    static_cast<void>(Close());
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::read:
            flags |= O_RDONLY;
            break;
        case Access::write:
            flags |= O_WRONLY;
            break;
        case Access::readWrite:
            flags |= O_RDWR;
            break;
    }
    if (create) {
        flags |= O_CREAT;
    }
    if (truncate && access != Access::read) {
        flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return EISDIR;
    }
    m_fd = fd;
    return 0;
}

int CDiskFile::OpenRegularForReading(const std::string& path) {
    // An object opened again lets go of its earlier file, whose work is over.
    static_cast<void>(Close());
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    int error = fstat(fd, &info) != 0   ? errno
                : S_ISREG(info.st_mode) ? 0
                : S_ISDIR(info.st_mode) ? EISDIR
                                        : ENXIO;
    // Reads of a regular file do not look at the flag; cleared all the same.
    if (error == 0 && fcntl(fd, F_SETFL, 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

int CDiskFile::Read(void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < count) {
        const ssize_t n = read(m_fd, bytes + got, count - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int CDiskFile::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = write(m_fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int CDiskFile::Seek(std::int64_t offset, int origin, std::int64_t& position) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        return EINVAL;
    }
    const off_t result = lseek(m_fd, offset, kWhence[origin]);
    if (result < 0) {
        return errno;
    }
    position = result;
    return 0;
}

int CDiskFile::GetPosition(std::int64_t& position) const {
    const off_t result = lseek(m_fd, 0, SEEK_CUR);
    if (result < 0) {
        return errno;
    }
    position = result;
    return 0;
}

int CDiskFile::GetLength(std::int64_t& length) const {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) {
        return errno;
    }
    length = info.st_size;
    return 0;
}

void CDiskFile::Adopt(int fd) {
    // An object opened again lets go of its earlier file, whose work is over.
    static_cast<void>(Close());
    m_fd = fd;
}

int CDiskFile::Close() {
    if (m_fd < 0) {
        return 0;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is gone even when close reports an error; never retry it.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

mode_t ApplyWriteBits(mode_t mode, WriteBits bits) {
    switch (bits) {
        case WriteBits::clear:
            return mode & ~kWriteBits;
        case WriteBits::ownerWrite:
            return mode | S_IWUSR;
        case WriteBits::keep:
            break;
    }
    return mode;
}

int CAtomicFileWriter::Begin(const std::string& destination, mode_t mode, WriteBits bits) {
    Abort();
    struct stat existing {};
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return EISDIR;
    }
    // Only a file lends its bits: a pipe or a device in the way is replaced by a new file.
    m_replaces = exists && S_ISREG(existing.st_mode);
    if (m_replaces) {
        mode = existing.st_mode & 07777;
    }
    mode = ApplyWriteBits(mode, bits);
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    RemoveWriterLeftoversOnce(folder);

    const std::string tail = OwnedTempNamePrefix(kTemporaryTag);
    // A long name is shortened so that the temporary one stays a valid name.
    constexpr std::size_t kUniqueLength = 6;
    const std::size_t room = NAME_MAX - 1 - tail.size() - kUniqueLength;
    if (name.size() > room) {
        name.resize(room);
    }
    const std::string stem = folder + "." + name + tail;
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = stem + UniqueSuffix();
        // A new file's bits are the kernel's to narrow by the umask; a replacement's are
        // set exactly on Commit.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode & 0777);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    // Tells a sweeper of another process that this file is in use; where the file system
    // has no locks, the process id in the name still does, so a lock refused is no failure.
    static_cast<void>(MarkInUse(fd));
    m_file.Adopt(fd);
    m_temporary = temporary;
    m_destination = destination;
    m_mode = mode;
    m_hasLastWrite = false;
    return 0;
}

int CAtomicFileWriter::BeginThroughLinks(const std::string& destination, mode_t mode) {
    std::string target;
    if (const int error = FollowLinks(destination, target); error != 0) {
        Abort();
        return error;
    }
    return Begin(target, mode);
}

void CAtomicFileWriter::SetLastWriteTime(FileTime lastWrite) {
    m_lastWrite = lastWrite;
    m_hasLastWrite = true;
}

int CAtomicFileWriter::Commit() {
    if (m_temporary.empty()) {
        return EBADF;
    }
    const int fd = m_file.Descriptor();
    int error = 0;
    if (m_replaces && fchmod(fd, m_mode) != 0) {
        error = errno;
    }
    if (error == 0 && m_hasLastWrite) {
        timespec stamps[2]{};
        stamps[0].tv_nsec = UTIME_OMIT;
        std::time_t seconds = 0;
        long nanoseconds = 0;
        UnixFromFileTime(m_lastWrite, seconds, nanoseconds);
        stamps[1].tv_sec = seconds;
        stamps[1].tv_nsec = nanoseconds;
        if (futimens(fd, stamps) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = m_file.Close();
    }
    if (error == 0 && rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        Abort();
        return error;
    }
    m_temporary.clear();
    return 0;
}

void CAtomicFileWriter::Abort() {
    // The temporary file is removed unread: how its close went does not matter.
    static_cast<void>(m_file.Close());
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

}  // namespace qst::platform
