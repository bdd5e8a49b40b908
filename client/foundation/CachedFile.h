#pragma once

// The file object of transfer, package, delta, digest and zip code. Behind it stands
// either a disk file or a memory image held by the in-memory file store; the store picks
// one when the file is opened through StoreOpenFile, and a write that would take the store
// past its memory budget moves the file to disk without the caller noticing. Every failure
// throws CQSTException with a file-layer code.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/DiskFile.h"

namespace qst {

// Open flags. The numbers are those the callers and the store's share tally use.
inline constexpr unsigned kModeRead = 0x0000;
inline constexpr unsigned kModeWrite = 0x0001;
inline constexpr unsigned kModeReadWrite = 0x0002;
inline constexpr unsigned kAccessMask = 0x0003;
inline constexpr unsigned kShareCompat = 0x0000;
inline constexpr unsigned kShareExclusive = 0x0010;
inline constexpr unsigned kShareDenyWrite = 0x0020;
inline constexpr unsigned kShareDenyRead = 0x0030;
inline constexpr unsigned kShareDenyNone = 0x0040;
inline constexpr unsigned kShareMask = 0x0070;
inline constexpr unsigned kModeCreate = 0x1000;
inline constexpr unsigned kModeNoTruncate = 0x2000;
// With kModeCreate: the name is one the caller just made for a scratch file of its own, so
// the disk is not asked about an older file of that name.
inline constexpr unsigned kModeScratchName = 0x10000;
inline constexpr unsigned kTypeText = 0x4000;
inline constexpr unsigned kTypeBinary = 0x8000;

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

class CMemoryFileEntry;

// A cursor on a memory image. It never owns the image.
class CMemoryFileView {
public:
    CMemoryFileView() = default;
    explicit CMemoryFileView(CMemoryFileEntry* image) : m_image(image) {}

    void SetImage(CMemoryFileEntry* image);
    CMemoryFileEntry* GetImage() const { return m_image; }

    void Open(unsigned mode);
    std::size_t Read(void* buffer, std::size_t count);
    // Writes at the position: bytes inside the image overwrite it, the rest is appended.
    // Returns the growth of the image's allocated memory.
    std::int64_t Write(const void* data, std::size_t count);
    std::int64_t Seek(std::int64_t offset, int origin);
    std::int64_t SeekToEnd();
    std::int64_t GetPosition() const;
    std::int64_t GetLength() const;
    void WriteToDisk();
    void CopyFrom(CMemoryFileView& source);
    // Clears position, block and image without checks.
    void Reset();

private:
    CMemoryFileEntry& Image() const;

    std::int64_t m_position = 0;
    CMemoryFileEntry* m_image = nullptr;
};

class CCachedFile {
public:
    CCachedFile() = default;
    explicit CCachedFile(CMemoryFileEntry* image) : m_view(image) {}
    ~CCachedFile();
    CCachedFile(const CCachedFile&) = delete;
    CCachedFile& operator=(const CCachedFile&) = delete;

    // Used by the store: opens on the memory image given by SetMemoryEntry, or on disk.
    void Open(const std::string& path, unsigned mode, bool inMemory);
    void Close();

    std::size_t Read(void* buffer, std::size_t count);
    void Write(const void* data, std::size_t count);
    // New position; -1 (nothing moved) for a memory image when the target lies outside it.
    std::int64_t Seek(std::int64_t offset, int origin);
    void SeekToBegin();
    std::int64_t SeekToEnd();
    std::int64_t GetPosition() const;
    std::int64_t GetLength() const;
    std::string GetFilePath() const;
    // The path's last component, with blanks and separators trimmed from both ends first.
    std::string GetFileName() const;
    // Makes this object's image a copy of the other's (both in memory mode).
    void CopyContentsFrom(CCachedFile& other);
    void SetMemoryEntry(CMemoryFileEntry* image) { m_view.SetImage(image); }

    // Forgets the file without releasing anything through the store: the store's own
    // clean-up when an open fails part of the way.
    void Detach() { ClearState(); }

    bool IsOpen() const { return m_open; }
    bool IsInMemory() const { return m_inMemory; }

private:
    friend void StoreCloseFileUnlocked(CCachedFile& file);
    friend void AttachCachedFileToEntry(unsigned mode, CCachedFile& file, CMemoryFileEntry& image);

    void CheckOpen() const;
    void CheckReadAccess() const;
    void CheckWriteAccess() const;
    void SpillToDisk(const void* data, std::size_t count);
    void ClearState();

    std::string m_path;
    bool m_inMemory = false;
    bool m_open = false;
    unsigned m_mode = 0;
    CMemoryFileView m_view;
    platform::CDiskFile m_disk;
};

}  // namespace qst
