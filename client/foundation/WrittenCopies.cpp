#include "client/foundation/WrittenCopies.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace qst {
namespace {

// Whatever can change a file's presence, content, time or mode, or the folder itself. A
// name the get put in place can be made again only after it was deleted or moved away, each
// of which is watched, and one made before the get's rename is replaced by it: creates
// need not be watched, which spares an event for each of the get's own temporary files.
constexpr std::uint32_t kWatchedEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE | IN_MODIFY |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

std::string FolderKey(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool Identity(const std::string& folder, std::uint64_t& device, std::uint64_t& inode) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

}  // namespace

CWrittenCopies::CWrittenCopies() : m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

CWrittenCopies::~CWrittenCopies() {
    if (m_watch >= 0) {
        close(m_watch);
    }
}

bool CWrittenCopies::WatchFolder(const std::string& folder) {
    const std::string key = FolderKey(folder);
    if (m_watch < 0 || key.empty() || m_folders.contains(key)) {
        return m_watch >= 0 && m_folders.contains(key);
    }
    // The identity before and after the watch is set: a folder replaced in between is
    // not the one watched.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t deviceAfter = 0;
    std::uint64_t inodeAfter = 0;
    if (!Identity(key, device, inode)) {
        return false;
    }
    const int watch = inotify_add_watch(m_watch, key.c_str(), kWatchedEvents);
    if (watch < 0) {
        return false;
    }
    if (!Identity(key, deviceAfter, inodeAfter) || deviceAfter != device || inodeAfter != inode ||
        m_byWatch.contains(watch)) {
        // Two paths of one folder share a watch: the events could not tell them apart.
        if (const auto other = m_byWatch.find(watch); other != m_byWatch.end()) {
            other->second->lost = true;
        }
        return false;
    }
    CFolder& entry = m_folders[key];
    entry.watch = watch;
    entry.device = device;
    entry.inode = inode;
    m_byWatch[watch] = &entry;
    return true;
}

void CWrittenCopies::Expect(const std::string& localPath) {
    CExpected expected;
    if (const std::size_t slash = localPath.rfind('/'); slash != std::string::npos) {
        if (CFolder* folder =
                FolderOf(std::string_view(localPath).substr(0, slash == 0 ? 1 : slash))) {
            const auto [at, added] = folder->names.try_emplace(localPath.substr(slash + 1));
            folder->dotNames = folder->dotNames || at->first.starts_with('.');
            if (added) {
                at->second.number = m_expected.size();
            }
            // Entries stay where they are while the map grows.
            expected = {folder, &at->first, &at->second};
        }
    }
    m_expected.push_back(expected);
}

void CWrittenCopies::Record(std::size_t expected, platform::FileTime lastWrite) {
    if (expected < m_expected.size() && m_expected[expected].entry != nullptr) {
        m_expected[expected].entry->recorded = true;
        m_expected[expected].entry->lastWrite = lastWrite;
    }
}

void CWrittenCopies::TakeEvents() {
    if (m_watch < 0) {
        return;
    }
    alignas(inotify_event) std::array<char, 65536> buffer;
    while (true) {
        const ssize_t got = read(m_watch, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // EAGAIN: nothing more for now. Any other failure means events may be lost.
            if (got == 0 || errno != EAGAIN) {
                m_overflowed = true;
            }
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                m_overflowed = true;
                continue;
            }
            const auto folder = m_byWatch.find(event->wd);
            if (folder == m_byWatch.end()) {
                continue;
            }
            if ((event->mask & kFolderGone) != 0) {
                folder->second->lost = true;
            }
            if (event->len == 0 || event->name[0] == '\0') {
                continue;
            }
            // The get's own temporary files are named with a leading dot: most events are
            // theirs, and need no search when no expected name has one.
            if (event->name[0] == '.' && !folder->second->dotNames) {
                continue;
            }
            const auto name = folder->second->names.find(std::string_view(event->name));
            if (name == folder->second->names.end()) {
                continue;
            }
            if ((event->mask & IN_MOVED_TO) != 0 && (event->mask & IN_ISDIR) == 0) {
                ++name->second.arrivals;
            } else {
                name->second.touched = true;
            }
        }
    }
}

std::optional<LocalFileState> CWrittenCopies::StateOf(const std::string& folder,
                                                      const std::string& name) {
    if (m_overflowed) {
        return std::nullopt;
    }
    CFolder* entry = FolderOf(folder);
    if (entry == nullptr || entry->lost) {
        return std::nullopt;
    }
    if (!entry->confirmed) {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        if (!Identity(FolderKey(folder), device, inode) || device != entry->device ||
            inode != entry->inode) {
            entry->lost = true;
            return std::nullopt;
        }
        entry->confirmed = true;
    }
    const CName* found = nullptr;
    if (m_nextAsked < m_expected.size() && m_expected[m_nextAsked].folder == entry &&
        *m_expected[m_nextAsked].name == name) {
        found = m_expected[m_nextAsked].entry;
    } else if (const auto named = entry->names.find(name); named != entry->names.end()) {
        found = &named->second;
    } else {
        return std::nullopt;
    }
    m_nextAsked = found->number + 1;
    const CName& copy = *found;
    // One arrival, and it was the get's own rename: the get's Record comes only for a
    // copy it put in place while the folder was watched.
    if (!copy.recorded || copy.arrivals != 1 || copy.touched) {
        return std::nullopt;
    }
    // The time as a look at the file reads it back.
    std::time_t seconds = 0;
    long nanoseconds = 0;
    platform::UnixFromFileTime(copy.lastWrite, seconds, nanoseconds);
    LocalFileState state;
    state.exists = true;
    state.lastWriteTime =
        platform::FileTimeToOleDateTime(platform::FileTimeFromUnix(seconds, nanoseconds));
    return state;
}

CWrittenCopies::CFolder* CWrittenCopies::FolderOf(std::string_view folder) {
    if (m_lastEntry != nullptr && folder == m_lastFolder) {
        return m_lastEntry;
    }
    const auto found = m_folders.find(FolderKey(std::string(folder)));
    if (found == m_folders.end()) {
        return nullptr;
    }
    // Entries stay where they are while the map grows, and none is ever removed.
    m_lastFolder.assign(folder);
    m_lastEntry = &found->second;
    return m_lastEntry;
}

}  // namespace qst
