#pragma once

// The in-memory file store: a process-wide write-back cache of whole files, keyed by the
// exact path. Files opened through it may live as memory images that outlast the object
// that opened them; an image leaves memory only when it is flushed, spilled by a write past
// the memory budget, discarded or deleted. The file routines look at the image first and
// at the disk second, so a file held only in memory behaves like a file on disk.
//
// Locks, outermost first: the copy-and-move lock (move and copy only), the stripe lock of
// a path (and of a second path whose stripe differs), the map lock or the budget lock
// (never both), the lock of one image.

#include <cstdint>
#include <memory>
#include <string>

#include "client/foundation/Locks.h"
#include "platform/DiskFile.h"
#include "platform/OleDateTime.h"

namespace qst {

class CCachedFile;

// The kind of lock the store is built on, chosen once per process before the store is
// first used: the clients keep the default, critical sections; the diff tool chooses
// reader/writer locks. It covers the three process-wide locks, the stripe table and the
// lock of every image. The store never takes a lock it already holds, so either kind works.
enum class StoreLockKind { criticalSection, readWrite };

// True when the store now uses that kind. Once the store has made its first lock the kind
// is fixed, and asking for the other one changes nothing and gives false.
[[nodiscard]] bool StoreSetLockKind(StoreLockKind kind);
StoreLockKind StoreGetLockKind();
// A new lock of the store's kind (this fixes the kind).
std::unique_ptr<CLockBase> StoreNewLock();

// Move flags.
inline constexpr unsigned kMoveReplaceExisting = 0x1;
inline constexpr unsigned kMoveCopyAllowed = 0x2;
inline constexpr unsigned kMoveDelayUntilReboot = 0x4;

// Files above this size never enter memory.
inline constexpr std::uint64_t kLargestMemoryImage = 0x40000000;
// Files at least this large are read and written on disk rather than through a memory image
// when they have none: an image would only copy them on their way from and to the disk, and
// the memory of a transfer would grow with the file.
inline constexpr std::uint64_t kLargeFileOnDisk = std::uint64_t{32} << 20;

void StoreOpenFile(const std::string& path, unsigned mode, CCachedFile& file);
void StoreCloseFile(CCachedFile& file);
void StoreCloseFileUnlocked(CCachedFile& file);
// Drops the path's image without writing it; 110 while it is open.
void StoreDiscardFile(const std::string& path);
// Writes the path's image to disk and drops it.
void StoreFlushFile(const std::string& path);

void StoreDeleteFile(const std::string& path);
void StoreMoveFile(const std::string& source, const std::string& destination, unsigned flags);
void StoreCopyFile(const std::string& source, const std::string& destination, bool failIfExists);
// Puts a finished file in place: the source's bytes become the destination, stamped with
// lastWrite, and the source is gone. The new file takes an existing destination's
// permission bits, or else read-only or normal as newFileAttributes says; its mode and
// time are set on it before one rename replaces the destination, so the old file is
// never touched and any failure leaves it exactly as it was (content, mode, time, and any
// image of it), with the source still there. bits then changes the write bits of either,
// so the file lands read-only or writable without a later change of its mode.
void StoreInstallFile(const std::string& source, const std::string& destination,
                      platform::FileTime lastWrite, std::uint32_t newFileAttributes,
                      platform::WriteBits bits = platform::WriteBits::keep);
std::uint32_t StoreGetFileAttributes(const std::string& path);
void StoreSetFileAttributes(const std::string& path, std::uint32_t attributes);
platform::FileTime StoreGetFileTime(const std::string& path);
void StoreSetFileTime(const std::string& path, platform::FileTime lastWrite);
std::uint64_t StoreGetFileSize(const std::string& path);
// Passes when the path has an image or names an existing file that is not a folder;
// else throws 101.
void StoreCheckFileExists(const std::string& path);

// The same, reporting failure as false and its text in the message instead of throwing.
bool TryStoreCheckFileExists(const std::string& path, std::string* message = nullptr);
// Also the removal of a temporary file once its work is done or failed: such a caller may
// drop the result, as a removal that fails leaves only the temporary file behind.
bool TryStoreDiscardFile(const std::string& path, std::string* message = nullptr);
bool TryStoreDeleteFile(const std::string& path, std::string* message = nullptr);
[[nodiscard]] bool TryStoreSetFileAttributes(const std::string& path, std::uint32_t attributes,
                                             std::string* message = nullptr);

// The machine's physical memory in bytes (0 when unknown), and the budget the store starts
// with: physical memory / 16 + 10 MB.
std::uint64_t StorePhysicalMemory();
std::uint64_t StoreDefaultMemoryBudget();
// The memory budget: the default unless set.
std::uint64_t StoreGetMemoryBudget();
std::uint64_t StoreGetMemoryUsed();
void StoreSetMemoryBudget(std::uint64_t bytes);
// Adds the growth (or, negative, the shrinking) of an image's memory to the memory in use.
void StoreAddMemoryUsed(std::int64_t delta);
// Whether the path has a memory image now.
bool StoreHasImage(const std::string& path);
// Whether no path has a memory image now.
bool StoreHoldsNoImage();

}  // namespace qst
