/*
 * Serves files by path from memory images while a memory budget lasts, and from the disk
 * otherwise. An open looks for the path's image and, failing that, loads one or opens the disk
 * file; a close gives up the opener's place but leaves the image in the map until a later
 * operation takes it out. Code that uses an image in the map holds the stripe lock of its path,
 * two-path operations take the copy-and-move lock before the stripes, and the map and budget locks
 * come last, for a single lookup or update. The map owns the images, and the tally of used memory
 * has to follow their allocated bytes.
 */
#include "client/foundation/MemoryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryFileEntry.h"
#include "client/foundation/PathLockTable.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/ReadWriteLock.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

constexpr std::uint64_t kBudgetExtra = 10485760;  // 10 MB above a sixteenth of memory

// The lock kind: bit 0 the kind, bit 1 set once the first lock has been made. One atomic
// word, so a late choice can never race with the first lock.
constexpr unsigned kLockKindFixed = 2;
std::atomic<unsigned> g_lockKind{static_cast<unsigned>(StoreLockKind::criticalSection)};

// Sets the fixed bit and returns the kind in one atomic step. fetch_or yields the word as it was
// before, and bit 0 is the same before and after, so repeated calls return the same kind.
StoreLockKind FixLockKind() {
    return static_cast<StoreLockKind>(g_lockKind.fetch_or(kLockKindFixed) & 1u);
}

// Process-wide state of the store, built on first use and destroyed at exit.
struct StoreState {
    // Members are initialised in the order they are declared, so the kind is fixed before the
    // locks below are made. StripeOf reads this copy to choose its lock table.
    const StoreLockKind lockKind = FixLockKind();
    const std::unique_ptr<CLockBase> copyMoveLock = StoreNewLock();
    const std::unique_ptr<CLockBase> mapLock = StoreNewLock();
    const std::unique_ptr<CLockBase> budgetLock = StoreNewLock();
    // Keyed by path. The images sit behind unique_ptr, so a pointer to one stays valid when the
    // map rehashes or the image moves to another key; it ends when the image is destroyed.
    std::unordered_map<std::string, std::unique_ptr<CMemoryFileEntry>> images;
    std::uint64_t budget = 0;
    // Sum of the allocated bytes reported through StoreAddMemoryUsed, guarded by budgetLock
    // together with budget.
    std::uint64_t used = 0;
    std::atomic<bool> budgetComputed{false};
};

StoreState& State() {
    static StoreState state;
    return state;
}

// Different paths can hash to the same stripe, so holding the stripe of one path may also hold up
// work on an unrelated one.
CLockBase& StripeOf(const std::string& path) {
    const std::uint32_t hash = HashStorePath(path);
    if (State().lockKind == StoreLockKind::readWrite) {
        return GetPathRWLockTable().LockFor(hash);
    }
    return GetPathLockTable().LockFor(hash);
}

// Both tables have kPathLockCount locks, so a path has the same index in either.
std::size_t StripeIndexOf(const std::string& path) {
    return GetPathLockTable().IndexFor(HashStorePath(path));
}

// Computes the default budget once. It has to run before RemainingMemory is consulted, because a
// budget still at 0 would send every new open to the disk.
void EnsureBudget() {
    StoreState& state = State();
    if (state.budgetComputed.load()) {
        return;
    }
    const std::uint64_t budget = StoreDefaultMemoryBudget();
    CWriteLockGuard guard(*state.budgetLock);
    // Checked again under the lock: another thread, or StoreSetMemoryBudget, may have set a budget
    // since the first check, and that value must not be overwritten by the default.
    if (!state.budgetComputed.load()) {
        state.budget = budget;
        state.budgetComputed = true;
    }
}

// Memory the store may still fill.
std::uint64_t RemainingMemory() {
    StoreState& state = State();
    CReadLockGuard guard(*state.budgetLock);
    // Usage can exceed the budget, for example after the budget is lowered. With a budget of 100
    // and 120 used, the unsigned subtraction would wrap to a huge number, so the result is 0
    // instead.
    return state.used < state.budget ? state.budget - state.used : 0;
}

// The map lock is released on return, so it does not protect the image behind the pointer. A
// caller that goes on to use the image must hold the path's stripe to keep it from being removed
// meanwhile.
CMemoryFileEntry* StoreFindEntry(const std::string& path) {
    StoreState& state = State();
    CReadLockGuard guard(*state.mapLock);
    const auto found = state.images.find(path);
    return found == state.images.end() ? nullptr : found->second.get();
}

// Takes ownership and destroys an image already stored under the path. The memory tally is left to
// the caller.
CMemoryFileEntry& StoreAddEntry(const std::string& path, std::unique_ptr<CMemoryFileEntry> image) {
    StoreState& state = State();
    CWriteLockGuard guard(*state.mapLock);
    auto& slot = state.images[path];
    slot = std::move(image);
    return *slot;
}

// Hands the image to the caller without touching the memory tally. A caller that destroys it must
// subtract its allocated bytes; one that puts it back must not.
std::unique_ptr<CMemoryFileEntry> StoreRemoveKey(const std::string& path) {
    StoreState& state = State();
    CWriteLockGuard guard(*state.mapLock);
    const auto found = state.images.find(path);
    if (found == state.images.end()) {
        return nullptr;
    }
    std::unique_ptr<CMemoryFileEntry> image = std::move(found->second);
    state.images.erase(found);
    return image;
}

void StoreRenameEntry(const std::string& source, const std::string& destination) {
    StoreState& state = State();
    CWriteLockGuard guard(*state.mapLock);
    const auto found = state.images.find(source);
    if (found == state.images.end()) {
        ThrowFileError(kStatusFileNotFound, destination);
    }
    std::unique_ptr<CMemoryFileEntry> image = std::move(found->second);
    // The old key is erased before the new one is inserted, since an insertion may rehash the map
    // and invalidate the iterator.
    state.images.erase(found);
    // The image's own path has to match its key, because WriteToDisk writes to the path the image
    // remembers.
    image->SetPath(destination);
    state.images[destination] = std::move(image);
}

// Removes the path's image without writing its content; its remembered attributes and
// times go onto the disk file. 110 while it is open.
void StoreDropEntry(const std::string& path) {
    CMemoryFileEntry* image = StoreFindEntry(path);
    if (image == nullptr) {
        return;
    }
    if (image->GetOpenCount() > 0) {
        ThrowFileError(kStatusSharingViolation, path);
    }
    // From here on the image is out of the store, even if the restoring below fails and throws.
    std::unique_ptr<CMemoryFileEntry> owned = StoreRemoveKey(path);
    StoreAddMemoryUsed(-owned->GetAllocated());
    // Both restores are attempted before either error is reported, so failing attributes do not
    // cost the file its times. When both fail, the error of the times is the one thrown.
    const int attributesError = owned->RestoreAttributes();
    const int timesError = owned->RestoreFileTimes();
    owned.reset();
    if (const int error = timesError != 0 ? timesError : attributesError; error != 0) {
        ThrowWin32FileError(error, path);
    }
}

void StoreWriteBackAndDrop(const std::string& path) {
    CMemoryFileEntry* image = StoreFindEntry(path);
    if (image == nullptr) {
        return;
    }
    // The bytes are written before the image is removed, so an exception here leaves the image in
    // the store with its content. An image that is still open is written too, and StoreDropEntry
    // then throws 110.
    image->WriteToDisk();
    StoreDropEntry(path);
}

// Opens a file that has no image: in memory when it fits, else on disk.
void OpenCachedFile(const std::string& path, unsigned mode, CCachedFile& file) {
    std::uint64_t size = 0;
    const bool create = (mode & kModeCreate) != 0;
    // The size on disk matters only when the existing bytes will be loaded. A create that
    // truncates starts with an empty image, so size stays 0 and the disk is not asked.
    const bool keepsContent = !create || (mode & kModeNoTruncate) != 0;
    if (keepsContent) {
        const int error = platform::GetFileSize(path, size);
        // A missing file is no error when the open is allowed to create it; the size is then 0.
        if (error != 0 && !(create && error == ENOENT)) {
            ThrowWin32FileError(error, path);
        }
        if (size > kLargestMemoryImage) {
            file.Open(path, mode, false);
            return;
        }
    }
    const std::uint64_t remaining = RemainingMemory();
    // The test for 0 is needed on its own: with nothing remaining and an empty file, 0 < 0 is
    // false and the file would be taken into memory despite a spent budget.
    if (remaining == 0 || remaining < size) {
        file.Open(path, mode, false);
        return;
    }

    auto created = std::make_unique<CMemoryFileEntry>(path);
    CMemoryFileEntry& image = *created;
    // The file gets a plain pointer before it is opened in memory. The pointer stays good when
    // created is moved into the map below, because only the ownership moves.
    file.SetMemoryEntry(&image);
    bool stored = false;
    try {
        file.Open(path, mode, true);
        StoreAddEntry(path, std::move(created));
        stored = true;
        // The change that AddOpen returns is ignored on purpose: GetAllocated on the next line
        // already includes it, and adding both would count the same bytes twice.
        image.AddOpen(mode);
        StoreAddMemoryUsed(image.GetAllocated());
    } catch (const CQSTException& e) {
        // The file lets go of the image before StoreRemoveKey destroys it, or it would be left
        // with a dangling pointer.
        file.Detach();
        if (stored) {
            StoreRemoveKey(path);
        }
        // Only a lack of memory falls back to the disk; a sharing violation, for example, goes on
        // to the caller. The tally needs no correction, since adding to it is the last step of the
        // try block.
        if (e.GetCode() != kStatusOutOfMemory) {
            throw;
        }
        file.Open(path, mode, false);
    }
}

}  // namespace

bool StoreSetLockKind(StoreLockKind kind) {
    const auto wanted = static_cast<unsigned>(kind);
    unsigned current = g_lockKind.load();
    // A failed exchange reloads current, so the loop notices when another thread makes the first
    // lock in between. It stores the kind without the fixed bit, which leaves later calls free to
    // choose again until a lock exists.
    while ((current & kLockKindFixed) == 0) {
        if (g_lockKind.compare_exchange_weak(current, wanted)) {
            return true;
        }
    }
    // Too late to change, so the call succeeds only if the fixed kind is the wanted one. With the
    // word at 3, a wanted 1 returns true and a wanted 0 returns false.
    return (current & 1u) == wanted;
}

// Reads the kind without fixing it, so asking does not prevent a later StoreSetLockKind.
StoreLockKind StoreGetLockKind() {
    return static_cast<StoreLockKind>(g_lockKind.load() & 1u);
}

// Takes the kind from the atomic word and not from State(), because State()'s constructor calls
// this function: entering State() again during its own initialisation is undefined behaviour.
std::unique_ptr<CLockBase> StoreNewLock() {
    if (FixLockKind() == StoreLockKind::readWrite) {
        return std::make_unique<CReadWriteLock>();
    }
    return std::make_unique<CCriticalSectionLock>();
}

void AttachCachedFileToEntry(unsigned mode, CCachedFile& file, CMemoryFileEntry& image) {
    // AddOpen comes first, so a refused open throws before any field of the file is changed. The
    // change it returns can be negative, when the open empties an image that held data.
    StoreAddMemoryUsed(image.AddOpen(mode));
    file.m_open = true;
    file.m_inMemory = true;
    file.m_path = image.GetPath();
    file.m_view.SetImage(&image);
    // StoreCloseFileUnlocked hands this mode back to ReleaseOpen, so it must be the one passed to
    // AddOpen or the image's tally would no longer balance.
    file.m_mode = mode;
}

// sysconf returns -1 when it cannot tell. The result is then 0, which leaves just the fixed 10 MB
// as the default budget.
std::uint64_t StorePhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : 0;
}

std::uint64_t StoreDefaultMemoryBudget() {
    // The shift divides by 16. A machine with 16 GB (17179869184 bytes) gets 1073741824 + 10485760
    // = 1084227584 bytes.
    return (StorePhysicalMemory() >> 4) + kBudgetExtra;
}

std::uint64_t StoreGetMemoryBudget() {
    EnsureBudget();
    StoreState& state = State();
    CReadLockGuard guard(*state.budgetLock);
    return state.budget;
}

std::uint64_t StoreGetMemoryUsed() {
    StoreState& state = State();
    CReadLockGuard guard(*state.budgetLock);
    return state.used;
}

void StoreSetMemoryBudget(std::uint64_t bytes) {
    StoreState& state = State();
    CWriteLockGuard guard(*state.budgetLock);
    state.budget = bytes;
    // Marks the budget as computed, so a later EnsureBudget keeps this value, even a value of 0,
    // which sends new opens to the disk.
    state.budgetComputed = true;
}

// Takes a signed change, as the image operations return it, and applies it to an unsigned tally. A
// decrease larger than the tally stops at 0: 100 used with a change of -300 gives 0, not a wrapped
// value.
void StoreAddMemoryUsed(std::int64_t delta) {
    StoreState& state = State();
    CWriteLockGuard guard(*state.budgetLock);
    if (delta >= 0) {
        state.used += static_cast<std::uint64_t>(delta);
    } else {
        const auto shrink = static_cast<std::uint64_t>(-delta);
        state.used = shrink < state.used ? state.used - shrink : 0;
    }
}

bool StoreHasImage(const std::string& path) {
    return StoreFindEntry(path) != nullptr;
}

bool StoreHoldsNoImage() {
    StoreState& state = State();
    CReadLockGuard guard(*state.mapLock);
    return state.images.empty();
}

void StoreOpenFile(const std::string& path, unsigned mode, CCachedFile& file) {
    // The file's earlier use is closed before the new path's stripe is taken, so closing runs
    // while this call holds no stripe.
    file.Close();
    EnsureBudget();
    // Held exclusively from the lookup to the insertion. Otherwise two threads opening the same
    // path could both find no image and each make one, and the second would destroy the first
    // while it is open.
    CWriteLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        AttachCachedFileToEntry(mode, file, *image);
        return;
    }
    OpenCachedFile(path, mode, file);
}

void StoreCloseFile(CCachedFile& file) {
    if (!file.IsOpen()) {
        return;
    }
    // Shared access is enough: the map does not change, and the image guards its open count with
    // its own lock. It still keeps out the operations that remove images, which hold the stripe
    // exclusively.
    CReadLockGuard stripe(StripeOf(file.GetFilePath()));
    StoreCloseFileUnlocked(file);
}

// For callers that already hold the stripe, such as StoreCopyFile under its pair lock. The image
// stays in the store after its last opener leaves, so the next open finds it there.
void StoreCloseFileUnlocked(CCachedFile& file) {
    if (!file.m_open) {
        return;
    }
    if (file.m_inMemory) {
        if (CMemoryFileEntry* image = file.m_view.GetImage()) {
            image->ReleaseOpen(file.m_mode);
        }
    }
    file.ClearState();
}

// Changes held only in memory are lost here; StoreFlushFile is the variant that writes them to
// disk first.
void StoreDiscardFile(const std::string& path) {
    CWriteLockGuard stripe(StripeOf(path));
    StoreDropEntry(path);
}

void StoreFlushFile(const std::string& path) {
    CWriteLockGuard stripe(StripeOf(path));
    StoreWriteBackAndDrop(path);
}

// ---- File operations --------------------------------------------------------------------

namespace {

// The copy-and-move lock, then the stripe of the first path, then the stripe of the second
// path when it differs; released in reverse.
class CPathPairLock {
public:
    CPathPairLock(const std::string& first, const std::string& second)
        : m_copyMove(*State().copyMoveLock), m_first(StripeOf(first)) {
        // The copy-and-move lock is already held by now. Without it, a transfer from A to B and
        // one from B to A could each hold one stripe and wait for the other.
        m_first.LockWrite();
        // Compares stripes and not paths, because two different paths can share a lock, and
        // locking it a second time in this thread could block forever.
        if (StripeIndexOf(second) != StripeIndexOf(first)) {
            m_second = &StripeOf(second);
            m_second->LockWrite();
        }
    }
    ~CPathPairLock() {
        if (m_second != nullptr) {
            m_second->UnlockWrite();
        }
        m_first.UnlockWrite();
    }
    CPathPairLock(const CPathPairLock&) = delete;
    CPathPairLock& operator=(const CPathPairLock&) = delete;

private:
    // Declared first, so it is acquired before the stripes and released after them: the
    // destructor's body unlocks the stripes, and the members are destroyed afterwards.
    CWriteLockGuard m_copyMove;
    CLockBase& m_first;
    CLockBase* m_second = nullptr;
};

// lstat does not follow links, so a dangling symbolic link or a directory also counts as an entry
// that occupies the name.
bool DiskEntryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// stat follows links, so a link to a file counts as a file, while a dangling link or a directory
// does not.
bool DiskFileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Copies a disk file's bytes, mode and last-write time. The destination is replaced in one
// step, so a failure leaves it as it was; an existing destination keeps its own mode.
void CopyDiskFile(const std::string& source, const std::string& destination, bool failIfExists) {
    if (failIfExists && DiskEntryExists(destination)) {
        ThrowWin32FileError(EEXIST, destination);
    }
    platform::CDiskFile in;
    if (const int error = in.Open(source, platform::Access::read, false, false); error != 0) {
        ThrowWin32FileError(error, destination);
    }
    struct stat info {};
    if (fstat(in.Descriptor(), &info) != 0) {
        ThrowWin32FileError(errno, destination);
    }
    platform::CAtomicFileWriter writer;
    if (const int error = writer.Begin(destination, info.st_mode & 07777); error != 0) {
        ThrowWin32FileError(error, destination);
    }
    std::vector<std::uint8_t> buffer(CMemoryFileEntry::kBlockSize);
    while (true) {
        std::size_t got = 0;
        if (const int error = in.Read(buffer.data(), buffer.size(), got); error != 0) {
            ThrowWin32FileError(error, destination);
        }
        if (got == 0) {
            break;
        }
        if (const int error = writer.File().Write(buffer.data(), got); error != 0) {
            ThrowWin32FileError(error, destination);
        }
    }
    // The access time is left alone. The last-write time is set after the final write, which would
    // otherwise move it, and before the commit, so the destination appears with the right time.
    const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    if (futimens(writer.File().Descriptor(), times) != 0) {
        ThrowWin32FileError(errno, destination);
    }
    if (const int error = writer.Commit(); error != 0) {
        ThrowWin32FileError(error, destination);
    }
}

// Renames on disk; failures are reported with the source path.
void MoveDiskFile(const std::string& source, const std::string& destination, unsigned flags) {
    std::uint32_t remembered = platform::kInvalidAttributes;
    // Read before the rename, because afterwards the name belongs to the moved file and the old
    // destination's attributes can no longer be found.
    const bool existed = platform::GetFileAttributes(destination, remembered) == 0;
    const bool replace = (flags & kMoveReplaceExisting) != 0;
    int error = 0;
    if (replace) {
        error = rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
    } else {
        error = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(),
                          RENAME_NOREPLACE) == 0
                    ? 0
                    : errno;
        if (error == EINVAL || error == ENOSYS) {
            // File systems without the no-replace rename: check, then rename.
            error = DiskEntryExists(destination)                       ? EEXIST
                    : rename(source.c_str(), destination.c_str()) == 0 ? 0
                                                                       : errno;
        }
    }
    // EXDEV means the two paths lie on different file systems, where a rename cannot work. Copying
    // and then removing the source takes its place if the flags permit it, and the copy refuses an
    // existing destination unless replacing was asked for.
    if (error == EXDEV && (flags & kMoveCopyAllowed) != 0) {
        CopyDiskFile(source, destination, !replace);
        error = unlink(source.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        ThrowWin32FileError(error, source);
    }
    if (existed) {
        // The move is done; should the read-only state not follow, the file keeps the
        // state of the file moved, which is no loss to report.
        static_cast<void>(platform::SetFileAttributes(destination, remembered));
    }
}

}  // namespace

void StoreDeleteFile(const std::string& path) {
    bool hadImage = false;
    {
        CWriteLockGuard stripe(StripeOf(path));
        // Noted before the drop, since afterwards nothing tells a file that lived only in memory
        // from one that never existed. An open image makes the drop throw 110, and the disk file
        // is then not touched.
        hadImage = StoreFindEntry(path) != nullptr;
        StoreDropEntry(path);
    }
    if (unlink(path.c_str()) != 0) {
        // A file that lived only in memory is gone once its image is.
        if (errno == ENOENT && hadImage) {
            return;
        }
        ThrowWin32FileError(errno, path);
    }
}

void StoreMoveFile(const std::string& source, const std::string& destination, unsigned flags) {
    if ((flags & kMoveDelayUntilReboot) != 0) {
        // Nothing waits for a reboot here: the move happens now, on disk.
        MoveDiskFile(source, destination, flags & ~kMoveDelayUntilReboot);
        return;
    }
    if (source == destination) {
        // A file moved onto itself stays where it is; dropping the destination's image would
        // drop the file.
        if (!StoreHasImage(source) && !DiskEntryExists(source)) {
            ThrowFileError(kStatusFileNotFound, source);
        }
        return;
    }
    bool sourceHadImage = false;
    {
        CPathPairLock locks(source, destination);
        CMemoryFileEntry* from = StoreFindEntry(source);
        // Both images are checked for openers before anything is changed, so a refused move leaves
        // the two of them as they were.
        if (from != nullptr && from->GetOpenCount() > 0) {
            ThrowFileError(kStatusSharingViolation, source);
        }
        if (CMemoryFileEntry* to = StoreFindEntry(destination)) {
            if (to->GetOpenCount() > 0) {
                ThrowFileError(kStatusSharingViolation, destination);
            }
            if ((flags & kMoveReplaceExisting) == 0) {
                ThrowFileError(kStatusAccessDenied, destination);
            }
            StoreDropEntry(destination);
        }
        if (from != nullptr) {
            // With an image the move is a change of key: no bytes are copied, and the memory tally
            // stays the same.
            StoreRenameEntry(source, destination);
            sourceHadImage = true;
        }
    }
    if (!sourceHadImage) {
        // The disk rename runs after the pair lock is released, so slow disk work does not hold up
        // other transfers.
        MoveDiskFile(source, destination, flags);
    }
}

void StoreCopyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    if (source == destination) {
        // The copy would have to replace the file it reads, as the system refuses it too.
        ThrowFileError(kStatusSharingViolation, destination);
    }
    EnsureBudget();
    bool copyOnDisk = false;
    {
        CPathPairLock locks(source, destination);
        CMemoryFileEntry* from = StoreFindEntry(source);
        // A source that is open may still be copied, provided it is not open exclusively and an
        // opener lets others read.
        if (from != nullptr && from->GetOpenCount() > 0 &&
            (from->IsOpenExclusively() || !from->AllowsOtherReaders())) {
            ThrowFileError(kStatusSharingViolation, source);
        }
        if (CMemoryFileEntry* to = StoreFindEntry(destination)) {
            if (failIfExists) {
                ThrowFileError(kStatusFileExists, destination);
            }
            if (to->GetOpenCount() > 0) {
                ThrowFileError(kStatusSharingViolation, destination);
            }
            // Dropping the old destination here also returns its memory to the budget before the
            // check below decides whether the copy fits.
            StoreDropEntry(destination);
        } else if (failIfExists && DiskEntryExists(destination)) {
            // A copy held in memory would replace the file at its next flush.
            ThrowWin32FileError(EEXIST, destination);
        }

        if (from != nullptr) {
            if (RemainingMemory() < static_cast<std::uint64_t>(from->GetLength())) {
                // The disk copy below reads the source's file, so the bytes held in memory have to
                // reach the disk first.
                StoreWriteBackAndDrop(source);
                copyOnDisk = true;
            } else {
                auto created = std::make_unique<CMemoryFileEntry>(destination);
                CCachedFile reader;
                CCachedFile writer;
                // The new image is not in the map yet, so other threads cannot find it while it is
                // being filled. A failed copy therefore leaves no partial destination in the
                // store.
                AttachCachedFileToEntry(kShareDenyWrite, reader, *from);
                AttachCachedFileToEntry(kModeReadWrite, writer, *created);
                try {
                    writer.CopyContentsFrom(reader);
                } catch (...) {
                    // The unlocked close is used because this thread already holds both stripes;
                    // StoreCloseFile would try to take one again.
                    StoreCloseFileUnlocked(writer);
                    StoreCloseFileUnlocked(reader);
                    throw;
                }
                StoreCloseFileUnlocked(writer);
                StoreCloseFileUnlocked(reader);
                CMemoryFileEntry& stored = StoreAddEntry(destination, std::move(created));
                StoreAddMemoryUsed(stored.GetAllocated());
            }
        } else {
            CCachedFile probe;
            OpenCachedFile(source, kTypeBinary | kShareDenyWrite | kModeRead, probe);
            const bool inMemory = probe.IsInMemory();
            StoreCloseFileUnlocked(probe);
            if (inMemory) {
                // Opening the probe has loaded the source's bytes into an image stored under the
                // source's path. Giving that image the destination's key makes it the copy, while
                // the source remains as its file on disk.
                StoreRenameEntry(source, destination);
            } else {
                copyOnDisk = true;
            }
        }
    }
    // Reached when the copy does not fit in memory. It runs after the pair lock is released.
    if (copyOnDisk) {
        CopyDiskFile(source, destination, failIfExists);
    }
}

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t NewFileMode(std::uint32_t attributes) {
    return (attributes & platform::kAttributeReadOnly) != 0 ? 0444 : 0666;
}

// Drops an image without putting anything of it on the disk: the file at its path is
// another one now.
void ForgetEntry(const std::string& path) {
    if (std::unique_ptr<CMemoryFileEntry> owned = StoreRemoveKey(path)) {
        StoreAddMemoryUsed(-owned->GetAllocated());
    }
}

void CommitInstalled(platform::CAtomicFileWriter& writer, const std::string& destination) {
    if (const int error = writer.Commit(); error != 0) {
        ThrowWin32FileError(error, destination);
    }
}

// Takes the image as const, so a failure at any step leaves its content whole and StoreInstallFile
// can put it back into the store.
void InstallImage(const CMemoryFileEntry& image, const std::string& destination,
                  platform::FileTime lastWrite, std::uint32_t newFileAttributes,
                  platform::WriteBits bits) {
    platform::CAtomicFileWriter writer;
    if (const int error = writer.Begin(destination, NewFileMode(newFileAttributes), bits);
        error != 0) {
        ThrowWin32FileError(error, destination);
    }
    writer.SetLastWriteTime(lastWrite);
    if (const int error = image.WriteTo(writer); error != 0) {
        ThrowWin32FileError(error, destination);
    }
    CommitInstalled(writer, destination);
}

// A source on disk is renamed over the destination once its mode and time are set through
// its own descriptor; across file systems it is copied into the destination's folder
// first.
void InstallDiskFile(const std::string& source, const std::string& destination,
                     platform::FileTime lastWrite, std::uint32_t newFileAttributes,
                     platform::WriteBits bits) {
    platform::CDiskFile in;
    if (const int error = in.Open(source, platform::Access::read, false, false); error != 0) {
        ThrowWin32FileError(error, source);
    }
    struct stat own {};
    if (fstat(in.Descriptor(), &own) != 0) {
        ThrowWin32FileError(errno, source);
    }
    struct stat existing {};
    const bool exists = stat(destination.c_str(), &existing) == 0;
    // Refused before the source's mode and time are changed below.
    if (exists && S_ISDIR(existing.st_mode)) {
        ThrowWin32FileError(EISDIR, destination);
    }
    const bool replaces = exists && S_ISREG(existing.st_mode);
    // A new file keeps the bits the umask left the source, less every write bit when it is
    // to be read-only.
    const mode_t mode =
        platform::ApplyWriteBits(replaces ? existing.st_mode & 07777
                                 : (newFileAttributes & platform::kAttributeReadOnly) != 0
                                     ? own.st_mode & 07777 & ~kWriteBits
                                     : (own.st_mode & 07777) | S_IWUSR,
                                 bits);
    long nanoseconds = 0;
    timespec stamps[2] = {{0, UTIME_OMIT}, {}};
    platform::UnixFromFileTime(lastWrite, stamps[1].tv_sec, nanoseconds);
    stamps[1].tv_nsec = nanoseconds;
    // Set before the rename, so the destination does not appear for a moment with the source's old
    // mode or time.
    if (fchmod(in.Descriptor(), mode) != 0 || futimens(in.Descriptor(), stamps) != 0) {
        ThrowWin32FileError(errno, source);
    }
    if (rename(source.c_str(), destination.c_str()) == 0) {
        return;
    }
    // Any other failure is final; only a rename across file systems goes on to the copy.
    if (errno != EXDEV) {
        ThrowWin32FileError(errno, destination);
    }
    platform::CAtomicFileWriter writer;
    if (const int error = writer.Begin(destination, NewFileMode(newFileAttributes), bits);
        error != 0) {
        ThrowWin32FileError(error, destination);
    }
    writer.SetLastWriteTime(lastWrite);
    std::vector<std::uint8_t> buffer(CMemoryFileEntry::kBlockSize);
    // Until now the descriptor has served only for metadata, so reading starts at the first byte.
    // A read of zero bytes marks the end.
    while (true) {
        std::size_t got = 0;
        if (const int error = in.Read(buffer.data(), buffer.size(), got); error != 0) {
            ThrowWin32FileError(error, source);
        }
        if (got == 0) {
            break;
        }
        if (const int error = writer.File().Write(buffer.data(), got); error != 0) {
            ThrowWin32FileError(error, destination);
        }
    }
    CommitInstalled(writer, destination);
    // The result is ignored: the destination is already complete, and a source left behind does
    // not undo the install.
    unlink(source.c_str());
}

}  // namespace

void StoreInstallFile(const std::string& source, const std::string& destination,
                      platform::FileTime lastWrite, std::uint32_t newFileAttributes,
                      platform::WriteBits bits) {
    if (source == destination) {
        ThrowFileError(kStatusSharingViolation, destination);
    }
    // The source's image is taken out of the store while it is written, so the disk work
    // holds no lock that other transfers wait for; a failure puts it back.
    std::unique_ptr<CMemoryFileEntry> image;
    {
        CPathPairLock locks(source, destination);
        const CMemoryFileEntry* from = StoreFindEntry(source);
        if (from != nullptr && from->GetOpenCount() > 0) {
            ThrowFileError(kStatusSharingViolation, source);
        }
        if (const CMemoryFileEntry* to = StoreFindEntry(destination);
            to != nullptr && to->GetOpenCount() > 0) {
            ThrowFileError(kStatusSharingViolation, destination);
        }
        // The image's bytes stay in the memory tally while it is outside the map. Putting it back
        // after a failure thus needs no correction, and a successful install subtracts them
        // further down.
        image = StoreRemoveKey(source);
    }
    if (image != nullptr) {
        try {
            InstallImage(*image, destination, lastWrite, newFileAttributes, bits);
        } catch (...) {
            CWriteLockGuard stripe(StripeOf(source));
            StoreAddEntry(source, std::move(image));
            throw;
        }
        StoreAddMemoryUsed(-image->GetAllocated());
        // An image loaded from a disk file leaves that file behind.
        unlink(source.c_str());
    } else {
        InstallDiskFile(source, destination, lastWrite, newFileAttributes, bits);
    }
    CWriteLockGuard stripe(StripeOf(destination));
    // An image loaded from the previous file would hide the new one from later opens. It is
    // forgotten and not dropped, because a drop would put the old attributes and times on the new
    // file. One that is open by now stays, since its openers point to it.
    if (const CMemoryFileEntry* stale = StoreFindEntry(destination);
        stale != nullptr && stale->GetOpenCount() == 0) {
        ForgetEntry(destination);
    }
}

std::uint32_t StoreGetFileAttributes(const std::string& path) {
    CReadLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        // A file that lives only in memory has no attributes of its own yet.
        const std::uint32_t attributes = image->GetAttributes();
        return attributes == platform::kInvalidAttributes ? platform::kAttributeNormal : attributes;
    }
    std::uint32_t attributes = 0;
    if (const int error = platform::GetFileAttributes(path, attributes); error != 0) {
        ThrowWin32FileError(error, path);
    }
    return attributes;
}

// With an image, the attributes are only remembered; they reach the disk file when StoreDropEntry
// restores them.
void StoreSetFileAttributes(const std::string& path, std::uint32_t attributes) {
    CReadLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        image->SetAttributes(attributes);
        return;
    }
    if (const int error = platform::SetFileAttributes(path, attributes); error != 0) {
        ThrowWin32FileError(error, path);
    }
}

platform::FileTime StoreGetFileTime(const std::string& path) {
    CReadLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        return image->GetLastWriteTime();
    }
    // A directory is reported as not found here, though the system could supply its times.
    if (!DiskFileExists(path)) {
        ThrowFileError(kStatusFileNotFound, path);
    }
    platform::FileTimes times;
    if (const int error = platform::GetFileTimes(path, times); error != 0) {
        ThrowWin32FileError(error, path);
    }
    return times.lastWrite;
}

void StoreSetFileTime(const std::string& path, platform::FileTime lastWrite) {
    CReadLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        // An open image refuses the new time with 110.
        image->SetLastWriteTime(lastWrite);
        return;
    }
    if (!DiskFileExists(path)) {
        ThrowFileError(kStatusFileNotFound, path);
    }
    if (const int error = platform::SetLastWriteTime(path, lastWrite); error != 0) {
        ThrowWin32FileError(error, path);
    }
}

std::uint64_t StoreGetFileSize(const std::string& path) {
    CReadLockGuard stripe(StripeOf(path));
    if (CMemoryFileEntry* image = StoreFindEntry(path)) {
        // The image's length takes precedence over the disk file's, which may lag behind it until
        // the next flush.
        return static_cast<std::uint64_t>(image->GetLength());
    }
    std::uint64_t size = 0;
    if (const int error = platform::GetFileSize(path, size); error != 0) {
        ThrowWin32FileError(error, path);
    }
    return size;
}

void StoreCheckFileExists(const std::string& path) {
    // Takes no stripe, since the pointer is only compared with null. The answer can be out of date
    // as soon as it is returned.
    if (StoreFindEntry(path) == nullptr && !DiskFileExists(path)) {
        ThrowFileError(kStatusFileNotFound, path);
    }
}

namespace {

// Runs a store routine; a failure becomes false with its text in the message.
template <class Routine>
bool TryStore(std::string* message, Routine routine) {
    // The message is written only on failure and may be null when the caller does not want the
    // text. Exceptions of other types carry no text of the store's own, so they yield a general
    // one, and none of them leaves this function.
    try {
        routine();
        return true;
    } catch (const CQSTException& e) {
        if (message != nullptr) {
            *message = e.GetMessage();
        }
    } catch (...) {
        if (message != nullptr) {
            *message = kTextGeneralError;
        }
    }
    return false;
}

}  // namespace

bool TryStoreCheckFileExists(const std::string& path, std::string* message) {
    // The lambda captures by reference, which holds because TryStore runs it before returning.
    return TryStore(message, [&] { StoreCheckFileExists(path); });
}

bool TryStoreDiscardFile(const std::string& path, std::string* message) {
    return TryStore(message, [&] { StoreDiscardFile(path); });
}

bool TryStoreDeleteFile(const std::string& path, std::string* message) {
    return TryStore(message, [&] { StoreDeleteFile(path); });
}

bool TryStoreSetFileAttributes(const std::string& path, std::uint32_t attributes,
                               std::string* message) {
    return TryStore(message, [&] { StoreSetFileAttributes(path, attributes); });
}

}  // namespace qst
