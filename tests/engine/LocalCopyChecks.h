#pragma once

// Small checks on local copies for the tests of the check-out, check-in and undo units.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "client/foundation/Digests.h"

namespace qst::test {

inline Digest Md5Of(const std::string& text) {
    CMD5Context context;
    context.Update(text.data(), text.size());
    Digest digest{};
    context.Final(digest);
    return digest;
}

// By the mode bits: the tests may run as root, who may write anything.
inline bool IsWritable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

inline void MakeReadOnly(const std::string& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

}  // namespace qst::test
