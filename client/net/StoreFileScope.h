#pragma once

// Files of the transfer code opened through the in-memory file store. Opening a file that
// has no memory image may load it whole into memory, and the image outlives the open; a
// transfer that only reads a user's file must not leave it there. CStoreReadFile drops the
// image again when the open made it, and never one that was there before (it may hold
// changes not yet written to disk). A large file without an image is read on disk: loading
// it only to read it once from front to back would copy it for nothing.

#include <cstdint>
#include <string>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"

namespace qst {

// Read with others allowed to read, not to write.
inline constexpr unsigned kOpenShareRead = kModeRead | kShareDenyWrite | kTypeBinary;
// Create (truncating) and write, others allowed to read, not to write.
inline constexpr unsigned kOpenCreateWrite =
    kModeCreate | kModeWrite | kShareDenyWrite | kTypeBinary;

class CStoreReadFile {
public:
    // Opens the file for reading; throws the store's CQSTException.
    explicit CStoreReadFile(const std::string& path);
    // Closes the file and drops an image the open brought in.
    ~CStoreReadFile();
    CStoreReadFile(const CStoreReadFile&) = delete;
    CStoreReadFile& operator=(const CStoreReadFile&) = delete;

    CCachedFile& File() { return m_file; }
    void Close();

private:
    std::string m_path;
    bool m_hadImage = false;
    CCachedFile m_file;
};

// Opens a file the caller is about to create and fill, on disk when it will be large.
// scratchName: the path is a temporary name the caller just made (kModeScratchName).
void OpenForCreate(const std::string& path, std::uint64_t expectedSize, CCachedFile& file,
                   bool scratchName = false);

// Whether a file without a memory image is large enough to be read on disk.
bool ReadOnDisk(const std::string& path);

// Reads exactly count bytes; a file that ends first throws 113 (end of file).
void ReadExactly(CCachedFile& file, void* buffer, std::size_t count);

}  // namespace qst
