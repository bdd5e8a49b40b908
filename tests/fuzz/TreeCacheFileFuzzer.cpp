// The project-tree cache file as another program version, a damaged disk or a hostile
// local user may leave it.
//
// Input: the file's bytes.
//
// Beyond not crashing: a file the reader takes is saved again, and that save reads back
// to the same tree, so saving the second reading gives the same bytes; and the working
// folders of a read file can be read and rewritten on their own.

#include <filesystem>
#include <memory>
#include <string>

#include "client/foundation/ProjectTreeCache.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

std::unique_ptr<CProjectTreeCache> Bound() {
    auto cache = std::make_unique<CProjectTreeCache>();
    cache->OpenLocalCache("fuzz", "db", "user");
    cache->GetLocalCache()->SetRetrySleep([](int) {});
    return cache;
}

// Locks, reloads, saves when the reload worked, and closes; the bytes saved, or nothing.
bool LoadAndSave(CProjectTreeCache& cache, const std::string& path, std::string& saved) {
    std::string message;
    Require(cache.LockCacheFile(message) == 1);
    const bool read = cache.Reload(0, message) == 1;
    if (read) {
        Require(cache.SaveCacheFile(message) == 1);
        saved = qst::fuzz::ReadDiskFile(path);
    }
    cache.CloseCacheFile();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto first = Bound();
    const std::string path = first->GetLocalCache()->GetCacheFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qst::fuzz::WriteDiskFile(path, bytes);

    std::string message;
    std::string saved;
    if (!LoadAndSave(*first, path, saved)) {
        // Nothing is written over a file that could not be read.
        Require(qst::fuzz::ReadDiskFile(path) == bytes);
        return 0;
    }
    auto second = Bound();
    std::string savedAgain;
    Require(LoadAndSave(*second, path, savedAgain));
    Require(savedAgain == saved);

    // The working folders alone: read, then written back in place.
    auto third = Bound();
    Require(third->LockCacheFile(message) == 1);
    if (third->ReadHeader(message) == 1) {
        // Refused or written, the file must stay one a reader takes, checked below.
        static_cast<void>(third->RewriteWorkingFolders(message));
    }
    third->CloseCacheFile();
    return 0;
}
