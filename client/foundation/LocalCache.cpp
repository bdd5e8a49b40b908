/*
 * Places one user's cache file on disk, takes an advisory lock beside it and hands out the open
 * file. The constructor works out the paths once; Open then makes the folder, polls for the lock,
 * brings over an older file if the new place is empty, and opens the cache. Failures past the
 * folder step let the lock go again before Open returns or throws. Result conventions differ: most
 * int functions here return 1 for success, but TakeLock and PrepareCacheFile return 0 for success
 * and an errno otherwise.
 */
#include "client/foundation/LocalCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/DisplayText.h"
#include "platform/Folders.h"

namespace qst {
namespace {

// Owner may read and write, nobody else; the lock file, the cache and a moved copy are all opened
// with it.
constexpr mode_t kPrivateFileMode = 0600;
constexpr std::size_t kCopyPieceSize = 4096;

constexpr char kTextNoAppDataFolder[] = "Error getting \"Application Data\" directory.";
constexpr char kTextNoProfileFolder[] = "Error getting user home directory.";

// A name for a message: control characters would garble it, so they show as "?".
std::string Printable(std::string_view name) {
    return platform::DisplayTextWithoutControls(name);
}

void Show(IMessageBoxPrompt* prompt, const std::string& text) {
    if (prompt != nullptr) {
        prompt->ShowMessageBox(text, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
}

// Drops trailing "/" so that joining adds exactly one.
std::string WithoutTrailingSlash(std::string folder) {
    // The root folder "/" becomes empty here, which still joins to an absolute path because the
    // caller adds its own "/".
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string ProductFolderUnder(const std::string& base) {
    return WithoutTrailingSlash(base) + "/" + kMakerFolderName + "/" + kProductFolderName;
}

}  // namespace

// A negative pause counts as 0. The tries are kept as given, so zero or fewer means IsExhausted is
// true from the start and a loop over it never runs.
CRetryCounter::CRetryCounter(int tries, int pause, RetrySleep sleep)
    : m_tries(tries), m_pause(pause < 0 ? 0 : pause), m_sleep(std::move(sleep)) {}

// The pause comes before the try is used up, so the last failed try is followed by a pause too: 10
// tries at 500 ms hold a caller for about 5 seconds.
void CRetryCounter::Wait() {
    if (m_sleep) {
        m_sleep(m_pause);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pause));
    }
    --m_tries;
}

int GetUserProfileFolder(std::string& path) {
    path = platform::UserProfileFolder();
    return path.empty() ? 0 : 1;
}

int CreateProjectTreeCacheDir(const std::string& folder, IMessageBoxPrompt* prompt,
                              std::string& message) {
    if (FolderExists(folder)) {
        return 1;
    }
    struct stat info {};
    // FolderExists has already said no, so whatever stat finds here is taken for a file standing
    // in the folder's way.
    if (stat(folder.c_str(), &info) == 0) {
        message = "A file with the same name \"" + folder + "\" exists already.";
        Show(prompt, message);
        return 0;
    }
    if (!CUserKeyStore::CreateFolderTree(folder)) {
        message = "Error creating directory " + folder + " for project tree cache file.";
        Show(prompt, message);
        return 0;
    }
    return 1;
}

bool IsValidCacheNamePart(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative, compare below 0x20 and get the name refused.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string CacheServerName(const std::string& host, int port) {
    const std::string portText = std::to_string(port);
    // The usual port is kept as text, hence the conversion before comparing. Host "build" on port
    // 7001, if that is not the usual one, gives "build:7001".
    return portText == kDefaultRecentPort ? host : host + ":" + portText;
}

CLocalCache::CLocalCache(const std::string& first, const std::string& second,
                         const std::string& third, int retryCount, int retryPause,
                         IMessageBoxPrompt* prompt)
    : m_retryCount(retryCount), m_retryPause(retryPause), m_prompt(prompt) {
    m_placed = ComputeCacheRoot(first, second, third, m_cacheFolder, m_cacheFilePath,
                                m_olderCacheFilePath, m_message, m_prompt);
    // After a failed placement this is only the suffix, but Open checks m_placed before it uses
    // any path.
    m_lockFilePath = m_cacheFilePath + kCacheLockFileSuffix;
}

CLocalCache::~CLocalCache() {
    Close();
}

int CLocalCache::ComputeCacheRoot(const std::string& first, const std::string& second,
                                  const std::string& third, std::string& cacheFolder,
                                  std::string& cacheFilePath, std::string& olderCacheFilePath,
                                  std::string& message, IMessageBoxPrompt* prompt) {
    for (const std::string* name : {&first, &second, &third}) {
        if (!IsValidCacheNamePart(*name)) {
            message =
                "The name \"" + Printable(*name) + "\" cannot be part of a local cache file name.";
            Show(prompt, message);
            return 0;
        }
    }
    // "host", "db" and "ann" give "host__db_ann.qst", and the lock adds ".lck". The length is
    // checked on the lock name because it is the longer of the two.
    const std::string fileName = first + "__" + second + "_" + third + kCacheFileExtension;
    const std::string lockName = fileName + kCacheLockFileSuffix;
    if (lockName.size() > kMaxCacheFileNameLength) {
        message = "The name of local cache file \"" + fileName + "\" is too long.";
        Show(prompt, message);
        return 0;
    }

    std::string appData;
    // Unlike a refused name or length, a missing base folder is reported through message alone,
    // without the prompt.
    if (!CUserKeyStore::GetAppDataFolder(appData)) {
        message = kTextNoAppDataFolder;
        return 0;
    }
    std::string profile;
    if (!GetUserProfileFolder(profile)) {
        message = kTextNoProfileFolder;
        return 0;
    }
    const std::string olderFolder = ProductFolderUnder(appData);
    const std::string folder = ProductFolderUnder(profile);
    // The folders are measured with the longest name that goes into them.
    for (const std::string* candidate : {&olderFolder, &folder}) {
        // The 1 is the joining "/". The test is >= because PATH_MAX counts the closing NUL, so a
        // path of exactly that many characters is already too long.
        if (candidate->size() + 1 + lockName.size() >= kMaxCachePathLength) {
            message = "The length of local cache directory \"" + *candidate + "\" is too long.";
            Show(prompt, message);
            return 0;
        }
    }
    // The outputs are set only after every check has passed, so a failure leaves the caller's
    // paths as they were.
    cacheFolder = folder;
    cacheFilePath = folder + "/" + fileName;
    olderCacheFilePath = olderFolder + "/" + fileName;
    return 1;
}

platform::CDiskFile* CLocalCache::Fail(std::string message) {
    Close();
    m_message = std::move(message);
    return nullptr;
}

int CLocalCache::TakeLock() {
    int fd;
    do {
        // O_CREAT without O_EXCL lets the first process make the file and later ones open the same
        // one. O_NOFOLLOW fails on a symbolic link instead of locking its target, and O_CLOEXEC
        // keeps programs we start from inheriting the lock.
        fd = open(m_lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  kPrivateFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved before close can change it. EAGAIN is folded into EWOULDBLOCK, as the two
        // may be different numbers, so Open needs to compare with only one.
        const int error = errno == EAGAIN ? EWOULDBLOCK : errno;
        close(fd);
        return error;
    }
    m_lockFile.Adopt(fd);
    m_lockHeld = true;
    return 0;
}

int CLocalCache::PrepareCacheFile(bool& missing) {
    missing = false;
    struct stat info {};
    if (stat(m_cacheFilePath.c_str(), &info) == 0) {
        return 0;
    }
    // Only ENOENT means there is no cache yet. Another error, such as a refused permission, must
    // not pass for a missing file, or an existing cache would be treated as new.
    if (errno != ENOENT) {
        return errno;
    }
    struct stat older {};
    if (stat(m_olderCacheFilePath.c_str(), &older) == 0 && S_ISREG(older.st_mode) &&
        CopyCacheFile(m_olderCacheFilePath, m_cacheFilePath)) {
        // The older file is deleted only after its copy is complete. If the delete fails, the
        // leftover does no harm to later opens, which find the new file first.
        ClearReadOnly(m_olderCacheFilePath);
        unlink(m_olderCacheFilePath.c_str());
        return 0;
    }
    missing = true;
    return 0;
}

platform::CDiskFile* CLocalCache::Open() {
    if (!m_placed) {
        return nullptr;
    }
    // flock treats two separate opens of a file as rivals even within one process, so a lock left
    // from an earlier Open would make this one look busy.
    Close();
    if (!CreateProjectTreeCacheDir(m_cacheFolder, m_prompt, m_message)) {
        return nullptr;
    }

    CRetryCounter counter(m_retryCount, m_retryPause, m_retrySleep);
    // Starting as busy makes a retry count of zero end in the lock message rather than look like
    // success.
    int error = EWOULDBLOCK;
    while (!counter.IsExhausted()) {
        error = TakeLock();
        if (error != EWOULDBLOCK) {
            break;
        }
        counter.Wait();
    }
    if (error == EWOULDBLOCK) {
        return Fail(kTextCacheLockFailed);
    }
    if (error != 0) {
        return Fail(FormatSystemErrorText(error, m_lockFilePath));
    }

    // The older file is moved under the lock, so two processes starting together cannot
    // both move it, nor one create an empty cache over the other's moved one.
    bool missing = false;
    // Copying the older file can throw. Without the release here, the lock would stay held until
    // this object is closed or destroyed.
    try {
        error = PrepareCacheFile(missing);
    } catch (...) {
        Close();
        throw;
    }
    if (error != 0) {
        return Fail(FormatSystemErrorText(error, m_cacheFilePath));
    }
    m_new = missing;
    if (m_new) {
        return &m_cacheFile;
    }
    ClearReadOnly(m_cacheFilePath);
    error = m_cacheFile.Open(m_cacheFilePath, platform::Access::readWrite, false, false,
                             kPrivateFileMode);
    if (error != 0) {
        return Fail(FormatSystemErrorText(error, m_cacheFilePath));
    }
    // The tree names the user's projects and working folders: a file made readable to others
    // by an older client becomes private too (every save keeps the file's bits).
    struct stat info {};
    // 077 covers the group and other bits and 0700 keeps the owner's, so 0644 becomes 0600.
    // Working on the descriptor changes the very file that was opened, whatever the path names by
    // now.
    if (fstat(m_cacheFile.Descriptor(), &info) == 0 && (info.st_mode & 077) != 0) {
        fchmod(m_cacheFile.Descriptor(), info.st_mode & 0700);
    }
    return &m_cacheFile;
}

void CLocalCache::Close() {
    // The cache's writes report their own failures; closing adds nothing to lose.
    static_cast<void>(m_cacheFile.Close());
    // The lock goes last: released earlier, it would let another process in while this one still
    // has the cache open.
    static_cast<void>(m_lockFile.Close());
    m_lockHeld = false;
    m_new = false;
}

int CLocalCache::CloseHandingOverLock() {
    // The lock belongs to the open file, which a duplicate keeps open.
    const int held = m_lockHeld ? fcntl(m_lockFile.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    // The duplicate already exists when our own descriptor closes, so there is no moment at which
    // another process could take the lock.
    Close();
    return held;
}

void CLocalCache::ClearReadOnly(const std::string& path) {
    std::uint32_t attributes = 0;
    if (platform::GetFileAttributes(path, attributes) == 0 &&
        (attributes & platform::kAttributeReadOnly) != 0) {
        // A file that stays read-only fails the write that follows, which reports it.
        static_cast<void>(platform::SetFileAttributes(path, platform::kAttributeNormal));
    }
}

int CLocalCache::CopyCacheFile(const std::string& source, const std::string& destination) {
    platform::CDiskFile input;
    // A 0 from here or from Begin makes PrepareCacheFile report the cache as missing, while errors
    // after that point throw and stop the open.
    if (input.Open(source, platform::Access::read, false, false) != 0) {
        return 0;
    }
    platform::CAtomicFileWriter output;
    if (output.Begin(destination, kPrivateFileMode) != 0) {
        return 0;
    }
    char piece[kCopyPieceSize];
    for (;;) {
        std::size_t got = 0;
        if (const int error = input.Read(piece, sizeof piece, got); error != 0) {
            ThrowWin32FileError(error, source);
        }
        // No error and no bytes means the end of the file, so an empty source still gets an empty
        // copy.
        if (got == 0) {
            break;
        }
        if (const int error = output.File().Write(piece, got); error != 0) {
            ThrowWin32FileError(error, destination);
        }
    }
    if (const int error = output.Commit(); error != 0) {
        ThrowWin32FileError(error, destination);
    }
    return 1;
}

}  // namespace qst
