// The file work of a three-way merge: the shortcuts that settle a merge from the files'
// digests alone, and the copy they make of the winning file.

#include "difftool/engine/MergeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "difftool/engine/LineHash.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

constexpr std::size_t kCopyChunk = 65536;

}  // namespace

bool SetFileTimesKeepAttributes(const std::string& path, const platform::FileTime* /*creation*/,
                                const platform::FileTime* access,
                                const platform::FileTime* lastWrite) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    timespec stamps[2]{};
    const platform::FileTime* times[2] = {access, lastWrite};
    for (int i = 0; i < 2; ++i) {
        if (times[i] == nullptr) {
            stamps[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        std::time_t seconds = 0;
        long nanoseconds = 0;
        platform::UnixFromFileTime(*times[i], seconds, nanoseconds);
        stamps[i].tv_sec = seconds;
        stamps[i].tv_nsec = nanoseconds;
    }
    // Setting times needs no write permission from the owner: a read-only file stays so.
    return utimensat(AT_FDCWD, path.c_str(), stamps, 0) == 0;
}

bool CopyResultFile(const std::string& source, const std::string& target, bool failIfExists) {
    if (IsSameFile(source, target)) {
        const platform::FileTime now = platform::GetCurrentFileTime();
        return SetFileTimesKeepAttributes(target, nullptr, nullptr, &now);
    }
    struct stat info {};
    if (failIfExists && lstat(target.c_str(), &info) == 0) {
        return false;
    }
    platform::CDiskFile input;
    if (input.Open(source, platform::Access::read, false, false) != 0) {
        return false;
    }
    platform::CAtomicFileWriter output;
    if (output.BeginThroughLinks(target) != 0) {
        return false;
    }
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        std::size_t got = 0;
        if (input.Read(chunk.data(), chunk.size(), got) != 0) {
            return false;  // the writer's destructor removes the temporary file
        }
        if (got == 0) {
            break;
        }
        if (output.File().Write(chunk.data(), got) != 0) {
            return false;
        }
    }
    // The new file is written now: its last-write time is the current time.
    return output.Commit() == 0;
}

bool MergeQuickPath(const CDiffTextBuffer& base, const CDiffTextBuffer& theirs,
                    const CDiffTextBuffer& yours, const CDiffTextBuffer& result, bool& failed,
                    std::string& message) {
    failed = false;
    message.clear();
    const auto settle = [&](const CDiffTextBuffer& source) {
        if (!CopyResultFile(source.GetPath(), result.GetPath(), false)) {
            message = kTextMergeSaveFailed;
            failed = true;
        }
        return true;
    };
    // Only yours changed, only theirs changed, both made the same change: in this order.
    const std::pair<const CDiffTextBuffer*, const CDiffTextBuffer*> pairs[] = {
        {&base, &theirs}, {&base, &yours}, {&yours, &theirs}};
    const CDiffTextBuffer* const winners[] = {&yours, &theirs, &yours};
    // Each file is digested once however many pairs it is in.
    CFileIdentity files;
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        bool identical = false;
        if (!files.Identical(pairs[i].first->GetPath(), pairs[i].second->GetPath(), identical,
                             message)) {
            failed = true;
            return true;
        }
        if (identical) {
            return settle(*winners[i]);
        }
    }
    return false;
}

}  // namespace qst::difftool
