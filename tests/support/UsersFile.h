#pragma once

// A file of the user's own in a working folder, as the user left it: its bytes, mode and
// modification time. A question answered so as to keep the user's work leaves all three.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/TempDir.h"

namespace qst::test {

struct UsersFileFacts {
    std::string bytes;
    mode_t mode = 0;
    std::time_t seconds = 0;
    long nanoseconds = 0;

    bool operator==(const UsersFileFacts&) const = default;
};

inline void PrintTo(const UsersFileFacts& facts, std::ostream* out) {
    *out << "bytes \"" << facts.bytes << "\", mode " << std::oct << facts.mode << std::dec
         << ", time " << facts.seconds << "." << facts.nanoseconds;
}

inline UsersFileFacts FactsOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {ReadFile(path), info.st_mode, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Writes the user's bytes with mode 0640 (or the mode given: 0440 for a file the user keeps
// read-only) and a time of the past that no write of ours gives.
inline UsersFileFacts WriteUsersFile(const std::string& path, const std::string& bytes,
                                     mode_t mode = 0640) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    const struct timespec when[2] = {{1769940000, 0}, {1769940000, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0) << path;
    return FactsOf(path);
}

}  // namespace qst::test
