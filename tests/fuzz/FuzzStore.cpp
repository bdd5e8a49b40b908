/*
 * Moves whole files between strings and the store, with each read or write opening its own handle.
 */
#include "tests/fuzz/FuzzStore.h"

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"

namespace qst::fuzz {

void WriteStoreFile(const std::string& path, std::string_view bytes) {
    DeleteStoreFile(path);
    CCachedFile file;
    StoreOpenFile(path, kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary, file);
    file.Write(bytes.data(), bytes.size());
}

std::optional<std::string> ReadStoreFile(const std::string& path) {
    if (!TryStoreCheckFileExists(path)) {
        return std::nullopt;
    }
    CCachedFile file;
    StoreOpenFile(path, kModeRead | kShareDenyWrite | kTypeBinary, file);
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    // The file's length sizes the buffer and the count from Read trims it, so a shorter read
    // leaves no trailing zeros.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

void DeleteStoreFile(const std::string& path) {
    // The result is dropped, so callers are not told whether a file was there.
    TryStoreDeleteFile(path);
}

}  // namespace qst::fuzz
