/*
 * Picks between the disk and the in-memory store for each file, by whether an image exists and
 * whether the size reaches kLargeFileOnDisk. A reader remembers what it found at the open, and
 * Close uses that to decide if the image goes.
 */
#include "client/net/StoreFileScope.h"

#include "client/foundation/FileErrors.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"

namespace qst {

CStoreReadFile::CStoreReadFile(const std::string& path)
    : m_path(path), m_hadImage(StoreHasImage(path)) {
    // m_hadImage is taken before this open, because StoreOpenFile may load an image that Close
    // could not tell from an earlier one.
    if (!m_hadImage && ReadOnDisk(path)) {
        m_file.Open(path, kOpenShareRead, false);
    } else {
        StoreOpenFile(path, kOpenShareRead, m_file);
    }
}

bool ReadOnDisk(const std::string& path) {
    std::uint64_t size = 0;
    // A failed size query counts as not large, so the reader then opens through the store.
    return !StoreHasImage(path) && platform::GetFileSize(path, size) == 0 &&
           size >= kLargeFileOnDisk;
}

void OpenForCreate(const std::string& path, std::uint64_t expectedSize, CCachedFile& file,
                   bool scratchName) {
    if (expectedSize >= kLargeFileOnDisk) {
        // A file nobody else knows yet; an image left under its name would shadow it.
        TryStoreDiscardFile(path);
        file.Open(path, kOpenCreateWrite, false);
    } else {
        StoreOpenFile(path, kOpenCreateWrite | (scratchName ? kModeScratchName : 0), file);
    }
}

CStoreReadFile::~CStoreReadFile() {
    Close();
}

void CStoreReadFile::Close() {
    if (!m_file.IsOpen()) {
        return;
    }
    // Asked while the file is still open; the discard follows once this handle is closed.
    const bool inMemory = m_file.IsInMemory();
    m_file.Close();
    if (inMemory && !m_hadImage) {
        // Another reader may still hold it open; then the image stays, which is harmless.
        TryStoreDiscardFile(m_path);
    }
}

void ReadExactly(CCachedFile& file, void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // A read may return less than asked: for 10 bytes, reads of 6 and 4 take two passes.
        const std::size_t got = file.Read(bytes, count);
        if (got == 0) {
            ThrowFileError(kStatusEndOfFile, file.GetFilePath());
        }
        bytes += got;
        count -= got;
    }
}

}  // namespace qst
