#pragma once

// One memory image of the in-memory file store: the file's bytes in a list of blocks, its
// length, the attributes and times it will carry to disk, and the tally of the objects
// that have it open. Every operation takes the image's own lock. Internal to the store and
// the cached file object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/Locks.h"
#include "platform/OleDateTime.h"

namespace qst::platform {
class CAtomicFileWriter;
}

namespace qst {

// Heap memory of one block.
class CMemoryBlock {
public:
    // False when the memory cannot be had; size 0 succeeds with nothing allocated.
    [[nodiscard]] bool Allocate(std::size_t size);
    void Free();
    std::size_t GetSize() const { return m_size; }
    std::uint8_t* Data() const { return m_data.get(); }

    // Blocks larger than this fail to allocate, so tests can reach the fallbacks that
    // real memory pressure takes. 0 means no limit.
    static void SetLargestForTesting(std::size_t bytes);

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

struct MemoryBlockRecord {
    CMemoryBlock block;
    std::int64_t start = 0;  // offset of the block's first byte in the file
    std::size_t used = 0;    // bytes of file data in the block
};

// Tally of the objects that have an image open, by access and sharing.
struct OpenModeTally {
    std::uint16_t denyWrite = 0;
    std::uint16_t denyRead = 0;
    std::uint16_t denyNone = 0;
    std::uint16_t read = 0;
    std::uint16_t write = 0;
    std::uint16_t readWrite = 0;
    bool exclusive = false;

    static OpenModeTally Of(unsigned mode);
};

class CMemoryFileEntry {
public:
    static constexpr std::size_t kBlockSize = 0x10000;

    explicit CMemoryFileEntry(std::string path);
    CMemoryFileEntry(const CMemoryFileEntry&) = delete;
    CMemoryFileEntry& operator=(const CMemoryFileEntry&) = delete;

    // Fills the image: empty for a create, else the disk file's bytes, attributes and
    // times. Returns the change of the allocated total.
    std::int64_t Load(unsigned mode);
    // Admits one more opener when the sharing rules allow (else 110); an open that
    // creates the file empties the image. Returns the change of the allocated total.
    std::int64_t AddOpen(unsigned mode);
    void ReleaseOpen(unsigned mode);
    bool IsOpenCompatible(const OpenModeTally& mode) const;

    // Bytes at a position: inside the image they overwrite it, past its end they are
    // appended. Returns the change of the allocated total.
    std::int64_t WriteAt(std::int64_t position, const void* data, std::size_t count);
    std::int64_t Append(const void* data, std::size_t count);
    // Copies up to count bytes from a position; returns the bytes copied.
    std::size_t ReadAt(std::int64_t position, void* buffer, std::size_t count) const;
    // Writes the bytes to the disk file at the image's path; the image stays unchanged.
    void WriteToDisk() const;
    // Writes the bytes into a writer the caller has begun and will commit.
    [[nodiscard]] int WriteTo(platform::CAtomicFileWriter& writer) const;
    // Makes this image a copy of another. Returns the change of the allocated total.
    std::int64_t CopyFrom(const CMemoryFileEntry& source);

    void SetPath(const std::string& path);
    std::string GetPath() const;
    void SetAttributes(std::uint32_t attributes);
    // 110 while the image is open.
    void SetLastWriteTime(platform::FileTime time);
    // Put the remembered attributes and times on the disk file; an errno, or 0.
    [[nodiscard]] int RestoreAttributes() const;
    [[nodiscard]] int RestoreFileTimes() const;

    int GetOpenCount() const;
    std::int64_t GetLength() const;
    std::int64_t GetAllocated() const;
    // The remembered attributes; kInvalidAttributes when there are none.
    std::uint32_t GetAttributes() const;
    platform::FileTime GetLastWriteTime() const;
    // Openers that let others read: deny-write or deny-none openers.
    bool AllowsOtherReaders() const;
    bool IsOpenExclusively() const;

private:
    std::int64_t FreeBlocks();
    // WriteAt with the lock held.
    std::int64_t WriteAtLocked(std::int64_t position, const void* data, std::size_t count);
    // Adds a block of exactly size bytes; false when it cannot be had.
    [[nodiscard]] bool AddBlock(std::size_t size);
    // Appends with the lock held; returns nothing, the caller measures the growth.
    void AppendLocked(const std::uint8_t* data, std::size_t count);
    // Index of the block that holds a position inside the image.
    std::size_t FindBlock(std::int64_t position) const;
    void TouchLastWrite();

    // Of the store's lock kind (StoreNewLock): a critical section in the clients, a
    // reader/writer lock in the diff tool. Never taken twice by one thread.
    std::unique_ptr<CLockBase> m_lock;
    int m_openCount = 0;
    OpenModeTally m_tally;
    std::string m_path;
    std::int64_t m_allocated = 0;
    std::int64_t m_length = 0;
    std::uint32_t m_attributes;
    platform::FileTime m_lastWrite = 0;
    platform::FileTime m_creation = 0;
    bool m_timesChanged = false;
    bool m_attributesSet = false;
    std::vector<MemoryBlockRecord> m_blocks;
};

}  // namespace qst
