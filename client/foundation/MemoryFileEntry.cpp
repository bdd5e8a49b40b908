/*
 * Keeps a file's bytes in memory as a list of blocks, with its times, attributes and the tally of
 * its opens. Load or CopyFrom fills an entry, AddOpen and ReleaseOpen track its sharing, ReadAt
 * and WriteAt reach the bytes by offset, and WriteToDisk or WriteTo saves them, after which the
 * Restore methods can reapply attributes and time. Load, AddOpen, Append, WriteAt and CopyFrom
 * return the change in allocated bytes and report failure by throwing. FreeBlocks, AddBlock,
 * FindBlock, TouchLastWrite, IsOpenCompatible and the Locked methods take no lock themselves and
 * rely on the caller holding m_lock.
 */
#include "client/foundation/MemoryFileEntry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "client/foundation/CachedFile.h"
#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// Zero means no limit. A small limit makes larger allocations fail on purpose, which exercises the
// fallback to pieces. Relaxed ordering is enough because the number guards no other data.
std::atomic<std::size_t> g_largestBlockForTesting{0};

// A directory does not count as a file, and neither does a path whose attributes cannot be read
// for whatever reason.
bool DiskFileExists(const std::string& path) {
    std::uint32_t attributes = 0;
    return platform::GetFileAttributes(path, attributes) == 0 &&
           (attributes & platform::kAttributeDirectory) == 0;
}

}  // namespace

// The old memory goes first, so a failed call leaves the block empty rather than unchanged. Size 0
// succeeds and holds no memory.
bool CMemoryBlock::Allocate(std::size_t size) {
    Free();
    if (size == 0) {
        return true;
    }
    const std::size_t largest = g_largestBlockForTesting.load(std::memory_order_relaxed);
    if (largest != 0 && size > largest) {
        return false;
    }
    // nothrow turns a shortage into false, so callers can try smaller pieces. The bytes are left
    // uninitialized; only the first "used" bytes of a block record hold file content.
    m_data.reset(new (std::nothrow) std::uint8_t[size]);
    if (!m_data) {
        return false;
    }
    m_size = size;
    return true;
}

void CMemoryBlock::Free() {
    m_data.reset();
    m_size = 0;
}

void CMemoryBlock::SetLargestForTesting(std::size_t bytes) {
    g_largestBlockForTesting.store(bytes, std::memory_order_relaxed);
}

// Turns one open's mode into counts of 0 or 1 that AddOpen can add to the entry's tally and
// ReleaseOpen can take off again. An access value that is neither write nor read/write counts as
// reading.
OpenModeTally OpenModeTally::Of(unsigned mode) {
    OpenModeTally tally;
    switch (mode & kAccessMask) {
        case kModeWrite:
            tally.write = 1;
            break;
        case kModeReadWrite:
            tally.readWrite = 1;
            break;
        default:
            tally.read = 1;
            break;
    }
    switch (mode & kShareMask) {
        case kShareDenyWrite:
            tally.denyWrite = 1;
            break;
        case kShareDenyRead:
            tally.denyRead = 1;
            break;
        case kShareDenyNone:
            tally.denyNone = 1;
            break;
        default:  // compatibility and exclusive sharing admit nobody else
            tally.exclusive = true;
            break;
    }
    return tally;
}

CMemoryFileEntry::CMemoryFileEntry(std::string path)
    : m_lock(StoreNewLock()), m_path(std::move(path)), m_attributes(platform::kInvalidAttributes) {}

// The result is negative or zero: an entry holding 4096 bytes returns -4096. Callers that go on to
// add blocks ignore it and compare m_allocated before and after instead.
std::int64_t CMemoryFileEntry::FreeBlocks() {
    const std::int64_t freed = m_allocated;
    m_blocks.clear();
    m_allocated = 0;
    m_length = 0;
    return -freed;
}

bool CMemoryFileEntry::AddBlock(std::size_t size) {
    if (size == 0) {
        return true;
    }
    MemoryBlockRecord record;
    if (!record.block.Allocate(size)) {
        return false;
    }
    // A block starts where the allocated bytes so far end: after blocks of 100 and 50 bytes the
    // next starts at 150. That is also its file offset only if the earlier blocks are full, so the
    // last block must be filled before another is added.
    record.start = m_allocated;
    m_allocated += static_cast<std::int64_t>(size);
    m_blocks.push_back(std::move(record));
    return true;
}

std::size_t CMemoryFileEntry::FindBlock(std::int64_t position) const {
    // Every block but the last is full, so block starts are file offsets.
    const auto after = std::upper_bound(
        m_blocks.begin(), m_blocks.end(), position,
        [](std::int64_t value, const MemoryBlockRecord& block) { return value < block.start; });
    // upper_bound gives the first block that starts past the position, and the one before it holds
    // the byte: with starts 0, 100 and 150, position 120 gives index 1. There must be a block and
    // the position must not be negative, or the subtraction wraps.
    return static_cast<std::size_t>(after - m_blocks.begin()) - 1;
}

void CMemoryFileEntry::TouchLastWrite() {
    m_lastWrite = platform::GetCurrentFileTime();
    m_timesChanged = true;
}

std::int64_t CMemoryFileEntry::Load(unsigned mode) {
    CWriteLockGuard guard(*m_lock);
    const std::int64_t before = m_allocated;
    FreeBlocks();

    const bool create = (mode & kModeCreate) != 0;
    // An open that creates without truncating keeps an existing file's content.
    if (create && !((mode & kModeNoTruncate) != 0 && DiskFileExists(m_path))) {
        m_creation = m_lastWrite = platform::GetCurrentFileTime();
        m_timesChanged = true;
        // A scratch name is not looked up on disk. Any other new file takes the attributes of the
        // file already at its path, or the invalid value when there is none to read.
        if ((mode & kModeScratchName) != 0 ||
            platform::GetFileAttributes(m_path, m_attributes) != 0) {
            m_attributes = platform::kInvalidAttributes;
        }
        return m_allocated - before;
    }

    if (const int error = platform::GetFileAttributes(m_path, m_attributes); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    platform::CDiskFile disk;
    // Only reading follows, but a mode that writes also opens the disk file for writing, so a file
    // that may not be written is refused at load.
    const platform::Access access =
        (mode & kAccessMask) == kModeRead ? platform::Access::read : platform::Access::readWrite;
    if (const int error = disk.Open(m_path, access, false, false); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    platform::FileTimes times;
    if (const int error = platform::GetFileTimes(m_path, times); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    m_creation = times.creation;
    m_lastWrite = times.lastWrite;
    std::int64_t length = 0;
    if (const int error = disk.GetLength(length); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    if (length > 0) {
        // The whole file goes into one block. There is no fallback to pieces here, so a shortage
        // of memory is thrown.
        if (!AddBlock(static_cast<std::size_t>(length))) {
            ThrowFileError(kStatusOutOfMemory);
        }
        MemoryBlockRecord& block = m_blocks.back();
        std::size_t got = 0;
        if (const int error = disk.Read(block.block.Data(), block.block.GetSize(), got);
            error != 0) {
            ThrowWin32FileError(error, m_path);
        }
        // The file may have shrunk since it was measured. The used count and m_length are set only
        // after a full read, so a partial image is never offered as content.
        if (got != block.block.GetSize()) {
            ThrowFileError(kStatusEndOfFile, m_path);
        }
        block.used = got;
        m_length = length;
    }
    return m_allocated - before;
}

bool CMemoryFileEntry::IsOpenCompatible(const OpenModeTally& mode) const {
    if (m_openCount == 0) {
        return true;
    }
    if (m_tally.exclusive || mode.exclusive) {
        return false;
    }
    // One writer on either side is enough to refuse, even if it denies nothing to others. Past
    // this test both sides are readers, so in effect a further open succeeds only when neither
    // side is exclusive or denies reading.
    if (m_tally.write + m_tally.readWrite > 0 || mode.write + mode.readWrite > 0) {
        return false;
    }
    if (mode.denyRead > 0 && (m_tally.read > 0 || m_tally.denyWrite > 0)) {
        return false;
    }
    if (m_tally.denyRead > 0 && (mode.denyWrite > 0 || mode.read > 0)) {
        return false;
    }
    return true;
}

// Checking and counting happen under one lock, so two threads cannot both pass the check before
// either is counted. Refusals are thrown before any count changes.
std::int64_t CMemoryFileEntry::AddOpen(unsigned mode) {
    CWriteLockGuard guard(*m_lock);
    const OpenModeTally tally = OpenModeTally::Of(mode);
    if (!IsOpenCompatible(tally)) {
        ThrowFileError(kStatusSharingViolation, m_path);
    }
    const std::int64_t before = m_allocated;
    if ((mode & kModeCreate) != 0) {
        // Readers can pass the check above together, but a create could empty the content beneath
        // them, so it needs an entry nobody has open, even with kModeNoTruncate.
        if (m_openCount > 0) {
            ThrowFileError(kStatusSharingViolation, m_path);
        }
        if ((mode & kModeNoTruncate) == 0) {
            FreeBlocks();
            TouchLastWrite();
        }
    }
    ++m_openCount;
    m_tally.denyWrite += tally.denyWrite;
    m_tally.denyRead += tally.denyRead;
    m_tally.denyNone += tally.denyNone;
    m_tally.read += tally.read;
    m_tally.write += tally.write;
    m_tally.readWrite += tally.readWrite;
    m_tally.exclusive = m_tally.exclusive || tally.exclusive;
    return m_allocated - before;
}

// Must get the same mode that AddOpen got, since the mode decides which counts go down. The min
// calls keep an unmatched release from taking a count below zero.
void CMemoryFileEntry::ReleaseOpen(unsigned mode) {
    CWriteLockGuard guard(*m_lock);
    const OpenModeTally tally = OpenModeTally::Of(mode);
    if (m_openCount > 0) {
        --m_openCount;
    }
    m_tally.denyWrite -= std::min(m_tally.denyWrite, tally.denyWrite);
    m_tally.denyRead -= std::min(m_tally.denyRead, tally.denyRead);
    m_tally.denyNone -= std::min(m_tally.denyNone, tally.denyNone);
    m_tally.read -= std::min(m_tally.read, tally.read);
    m_tally.write -= std::min(m_tally.write, tally.write);
    m_tally.readWrite -= std::min(m_tally.readWrite, tally.readWrite);
    // A flag is enough here, because an exclusive open never shares the entry with another one.
    if (tally.exclusive) {
        m_tally.exclusive = false;
    }
}

void CMemoryFileEntry::AppendLocked(const std::uint8_t* data, std::size_t count) {
    if (!m_blocks.empty()) {
        MemoryBlockRecord& last = m_blocks.back();
        const std::size_t room = last.block.GetSize() - last.used;
        const std::size_t fill = std::min(room, count);
        // Tops up the last block before adding another, which FindBlock depends on. With 40 bytes
        // free and 70 to append, 40 go here and 30 into a new block.
        std::memcpy(last.block.Data() + last.used, data, fill);
        last.used += fill;
        m_length += static_cast<std::int64_t>(fill);
        data += fill;
        count -= fill;
    }
    if (count == 0) {
        return;
    }
    // One block for the rest keeps a typical image contiguous; pieces are the fallback.
    std::size_t piece = count;
    if (!AddBlock(piece)) {
        piece = std::min(count, kBlockSize);
        if (!AddBlock(piece)) {
            ThrowFileError(kStatusOutOfMemory, m_path);
        }
    }
    while (true) {
        MemoryBlockRecord& block = m_blocks.back();
        std::memcpy(block.block.Data(), data, piece);
        block.used = piece;
        // The length grows piece by piece, so if a later block cannot be had, the entry still
        // describes exactly the bytes that were stored.
        m_length += static_cast<std::int64_t>(piece);
        data += piece;
        count -= piece;
        if (count == 0) {
            return;
        }
        piece = std::min(count, kBlockSize);
        if (!AddBlock(piece)) {
            ThrowFileError(kStatusOutOfMemory, m_path);
        }
    }
}

std::int64_t CMemoryFileEntry::Append(const void* data, std::size_t count) {
    CWriteLockGuard guard(*m_lock);
    // m_length is read under the same lock as the write, so two threads appending at once cannot
    // get the same offset.
    return WriteAtLocked(m_length, data, count);
}

std::int64_t CMemoryFileEntry::WriteAt(std::int64_t position, const void* data, std::size_t count) {
    CWriteLockGuard guard(*m_lock);
    return WriteAtLocked(position, data, count);
}

std::int64_t CMemoryFileEntry::WriteAtLocked(std::int64_t position, const void* data,
                                             std::size_t count) {
    // A position equal to the length appends. One beyond it is refused, because nothing here fills
    // a gap.
    if (position < 0 || position > m_length) {
        ThrowFileError(kStatusSeekError, m_path);
    }
    const std::int64_t before = m_allocated;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The part that overwrites existing bytes; the rest is appended. With length 100, position 90
    // and count 30, 10 bytes are overwritten and 20 appended.
    const std::size_t inside = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), m_length - position));
    if (inside > 0) {
        std::size_t index = FindBlock(position);
        std::size_t done = 0;
        while (done < inside) {
            MemoryBlockRecord& block = m_blocks[index++];
            // Position moves forward with each copy, so the offset can be nonzero only in the
            // first block; the following ones are written from their start.
            const auto offset = static_cast<std::size_t>(position - block.start);
            const std::size_t n = std::min(block.used - offset, inside - done);
            std::memcpy(block.block.Data() + offset, bytes + done, n);
            done += n;
            position += static_cast<std::int64_t>(n);
        }
    }
    // Account what was appended even when a later piece fails, then let the failure go on.
    try {
        AppendLocked(bytes + inside, count - inside);
    } catch (...) {
        // Bytes inside the old length may have changed even when nothing was appended, so the time
        // moves although the caller gets an exception.
        TouchLastWrite();
        throw;
    }
    if (count > 0) {
        TouchLastWrite();
    }
    return m_allocated - before;
}

std::size_t CMemoryFileEntry::ReadAt(std::int64_t position, void* buffer, std::size_t count) const {
    CReadLockGuard guard(*m_lock);
    // Reading at or past the end gives 0 rather than an error, and a read across the end is cut
    // short: length 100, position 90 and count 30 return 10. The test also ensures that FindBlock
    // has a block to find.
    if (position < 0 || position >= m_length || count == 0) {
        return 0;
    }
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), m_length - position));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t index = FindBlock(position);
    std::size_t done = 0;
    while (done < count) {
        const MemoryBlockRecord& block = m_blocks[index++];
        const auto offset = static_cast<std::size_t>(position - block.start);
        const std::size_t n = std::min(block.used - offset, count - done);
        std::memcpy(out + done, block.block.Data() + offset, n);
        done += n;
        position += static_cast<std::int64_t>(n);
    }
    return done;
}

// The read lock is held through the whole save, so no write can land between two blocks.
// Attributes and times are not touched here; the Restore methods do that once the file is in
// place.
void CMemoryFileEntry::WriteToDisk() const {
    CReadLockGuard guard(*m_lock);
    platform::CAtomicFileWriter writer;
    if (const int error = writer.Begin(m_path); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
    for (const MemoryBlockRecord& block : m_blocks) {
        if (const int error = writer.File().Write(block.block.Data(), block.used); error != 0) {
            ThrowWin32FileError(error, m_path);
        }
    }
    if (const int error = writer.Commit(); error != 0) {
        ThrowWin32FileError(error, m_path);
    }
}

// Begin and Commit are left to the caller, as is the decision what to do on failure: the first
// write error is returned, not thrown.
int CMemoryFileEntry::WriteTo(platform::CAtomicFileWriter& writer) const {
    CReadLockGuard guard(*m_lock);
    for (const MemoryBlockRecord& block : m_blocks) {
        if (const int error = writer.File().Write(block.block.Data(), block.used); error != 0) {
            return error;
        }
    }
    return 0;
}

// This entry's lock is held throughout, but each call on the source takes the source's lock anew,
// so the source may change between them. A source that turns out shorter than measured is thrown
// as an end-of-file error.
std::int64_t CMemoryFileEntry::CopyFrom(const CMemoryFileEntry& source) {
    CWriteLockGuard guard(*m_lock);
    const std::int64_t before = m_allocated;
    FreeBlocks();
    m_attributes = source.GetAttributes();
    // Marks known attributes as set, so that RestoreAttributes puts them on the copy's file too.
    m_attributesSet = m_attributes != platform::kInvalidAttributes;
    m_creation = m_lastWrite = platform::GetCurrentFileTime();

    const std::int64_t length = source.GetLength();
    if (length == 0) {
        return m_allocated - before;
    }
    if (AddBlock(static_cast<std::size_t>(length))) {
        MemoryBlockRecord& block = m_blocks.back();
        block.used = source.ReadAt(0, block.block.Data(), block.block.GetSize());
        m_length = static_cast<std::int64_t>(block.used);
        if (m_length != length) {
            ThrowFileError(kStatusEndOfFile, m_path);
        }
        return m_allocated - before;
    }
    // Reached when one block for everything could not be had: the content goes over in pieces of
    // at most kBlockSize.
    std::vector<std::uint8_t> piece(kBlockSize);
    for (std::int64_t at = 0; at < length;) {
        const std::size_t got = source.ReadAt(at, piece.data(), piece.size());
        // Without this test a source that shrank meanwhile would keep the loop running forever,
        // since the offset would no longer advance.
        if (got == 0) {
            ThrowFileError(kStatusEndOfFile, m_path);
        }
        AppendLocked(piece.data(), got);
        at += static_cast<std::int64_t>(got);
    }
    return m_allocated - before;
}

void CMemoryFileEntry::SetPath(const std::string& path) {
    CWriteLockGuard guard(*m_lock);
    m_path = path;
}

std::string CMemoryFileEntry::GetPath() const {
    CReadLockGuard guard(*m_lock);
    return m_path;
}

void CMemoryFileEntry::SetAttributes(std::uint32_t attributes) {
    CWriteLockGuard guard(*m_lock);
    m_attributes = attributes;
    m_attributesSet = true;
}

void CMemoryFileEntry::SetLastWriteTime(platform::FileTime time) {
    CWriteLockGuard guard(*m_lock);
    // Refused while the entry is open, when writes through it may still stamp their own time.
    if (m_openCount > 0) {
        ThrowFileError(kStatusSharingViolation, m_path);
    }
    m_lastWrite = time;
    m_timesChanged = true;
}

int CMemoryFileEntry::RestoreAttributes() const {
    CReadLockGuard guard(*m_lock);
    // Load reads m_attributes without setting m_attributesSet, so only values from SetAttributes
    // or CopyFrom are written back. Having nothing to restore, or no file on disk, counts as
    // success.
    if (!m_attributesSet || m_attributes == platform::kInvalidAttributes ||
        !DiskFileExists(m_path)) {
        return 0;
    }
    return platform::SetFileAttributes(m_path, m_attributes);
}

int CMemoryFileEntry::RestoreFileTimes() const {
    CReadLockGuard guard(*m_lock);
    // A time that was only read from disk needs no restoring. Just the last-write time is put
    // back, not the creation time.
    if (!m_timesChanged || !DiskFileExists(m_path)) {
        return 0;
    }
    return platform::SetLastWriteTime(m_path, m_lastWrite);
}

int CMemoryFileEntry::GetOpenCount() const {
    CReadLockGuard guard(*m_lock);
    return m_openCount;
}

std::int64_t CMemoryFileEntry::GetLength() const {
    CReadLockGuard guard(*m_lock);
    return m_length;
}

// Adds up block sizes, not used bytes, so it can exceed the length while the last block has room.
std::int64_t CMemoryFileEntry::GetAllocated() const {
    CReadLockGuard guard(*m_lock);
    return m_allocated;
}

std::uint32_t CMemoryFileEntry::GetAttributes() const {
    CReadLockGuard guard(*m_lock);
    return m_attributes;
}

platform::FileTime CMemoryFileEntry::GetLastWriteTime() const {
    CReadLockGuard guard(*m_lock);
    return m_lastWrite;
}

bool CMemoryFileEntry::AllowsOtherReaders() const {
    CReadLockGuard guard(*m_lock);
    // Looks at the opens there are, so an entry that nobody has open gives false.
    return m_tally.denyWrite + m_tally.denyNone > 0;
}

bool CMemoryFileEntry::IsOpenExclusively() const {
    CReadLockGuard guard(*m_lock);
    return m_tally.exclusive;
}

}  // namespace qst
