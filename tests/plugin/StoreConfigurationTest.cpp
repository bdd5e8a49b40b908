// The memory-store configuration (budget and the physical-page mode that Linux refuses)
// and the whole-file MD4 digest the diff tool uses, checked against the openssl program.

#include "client/foundation/StoreConfiguration.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/Digests.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

// Handed to posix_spawnp, so the openssl child gets this process's environment.
extern char** environ;

namespace qst {
namespace {

constexpr unsigned kReadShared = kModeRead | kShareDenyWrite | kTypeBinary;
constexpr unsigned kCreateWrite = kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary;

class StoreConfiguration : public testing::Test {
protected:
    // The budget is state of the whole process. Putting the default back after each test keeps one
    // test's budget from deciding whether a later test's files live in memory.
    void TearDown() override { StoreSetMemoryBudget(StoreDefaultMemoryBudget()); }
};

TEST_F(StoreConfiguration, BudgetFollowsTheRequestWithinPhysicalMemory) {
    const std::uint64_t physical = StorePhysicalMemory();
    ASSERT_GT(physical, 0u);
    const std::uint64_t physicalMegabytes = physical / kBytesPerMegabyte;
    // One sixteenth of physical memory plus 10 MiB: 16 GiB of memory gives 1 GiB + 10 MiB. The
    // assertion ties the default to this formula before the table uses it.
    const std::uint64_t fallback = physical / 16 + 10485760;
    ASSERT_EQ(StoreDefaultMemoryBudget(), fallback);

    struct Case {
        std::uint64_t megabytes;
        bool useDefault;
        std::uint64_t budget;
    };
    // physicalMegabytes is rounded down, so that many megabytes still fit and one more exceeds the
    // machine; the two rows mark the boundary. With a megabyte of 2^20 bytes, 2^44 + 1 of them
    // would wrap to a harmless-looking 1 MB, which is why the last row expects the fallback.
    const Case cases[] = {
        {0, false, 0},  // the diff tool's call: every file stays on disk
        {5, false, 5 * kBytesPerMegabyte},
        {physicalMegabytes, false, physicalMegabytes * kBytesPerMegabyte},
        {physicalMegabytes + 1, false, fallback},
        {5, true, fallback},
        {0, true, fallback},
        // Too large for 64 bits of bytes: larger than the machine, not wrapped round.
        {std::numeric_limits<std::uint64_t>::max(), false, fallback},
        {(std::uint64_t{1} << 44) + 1, false, fallback},
    };
    for (const Case& c : cases) {
        // No row expects 12345, so a call that left the budget alone fails here instead of passing
        // on the previous row's value.
        StoreSetMemoryBudget(12345);
        ConfigureMemoryStore(c.megabytes, 0, c.useDefault);
        EXPECT_EQ(StoreGetMemoryBudget(), c.budget)
            << c.megabytes << " MB, use default " << c.useDefault;
    }
}

TEST_F(StoreConfiguration, PhysicalPagesAreRefusedAfterTheBudgetIsSet) {
    for (const int mode : {1, -1, 2}) {
        StoreSetMemoryBudget(12345);
        try {
            ConfigureMemoryStore(7, mode, false);
            ADD_FAILURE() << "mode " << mode << " accepted";
        } catch (const CQSTException& e) {
            EXPECT_EQ(e.GetCode(), kStatusPrivilegeNotHeld);
            EXPECT_EQ(e.GetMessage(), "A required privilege is not held by the client");
        }
        // Checked after the exception: the new budget has replaced 12345, so the refusal neither
        // comes before the budget is stored nor undoes it.
        EXPECT_EQ(StoreGetMemoryBudget(), 7 * kBytesPerMegabyte);
    }
}

TEST_F(StoreConfiguration, AZeroBudgetKeepsEveryFileOnDisk) {
    test::TempDir folder;
    const std::string path = folder.WriteFile("small.txt", "tiny");
    ConfigureMemoryStore(0, 0, false);
    CCachedFile reader;
    StoreOpenFile(path, kReadShared, reader);
    EXPECT_FALSE(reader.IsInMemory());
    reader.Close();
    CCachedFile writer;
    // The writing side of the same rule: a new file must go straight to disk too, and closing it
    // must leave no image behind.
    StoreOpenFile(folder / "new.txt", kCreateWrite, writer);
    EXPECT_FALSE(writer.IsInMemory());
    writer.Write("x", 1);
    writer.Close();
    EXPECT_FALSE(StoreHasImage(folder / "new.txt"));
}

// Runs "openssl dgst -md4" on the file and returns the hex digest it prints.
std::string OpenSslMd4(const std::string& path) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in the order they were added, so standard output becomes the
    // pipe before both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // OpenSSL 3 keeps MD4 in its legacy provider. Naming a provider stops the default one from
    // loading by itself, so both are named.
    std::vector<std::string> words = {"openssl",   "dgst",    "-md4", "-provider", "legacy",
                                      "-provider", "default", "-r",   path};
    // The pointers lead into the strings of words, which must stay unchanged until the spawn call
    // returns.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the loop below, or read would wait for more data
    // after openssl has exited.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got = 0;
    // Reading to the end before waitpid means the child cannot block on a full pipe.
    while (spawned == 0 && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // The spawn result is tested first, because without a child pid holds nothing to wait for.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "openssl dgst -md4 failed on " << path;
        return {};
    }
    // "-r" prints "<hex> *<path>".
    return output.substr(0, output.find(' '));
}

std::string Md4Hex(const std::string& path) {
    Digest digest{};
    ComputeFileMD4(path, digest);
    return test::ToHex(digest);
}

TEST_F(StoreConfiguration, FileMd4MatchesOpenSsl) {
    test::TempDir folder;
    // Sizes around the 64 KiB reading piece and the 64-byte block.
    const std::size_t sizes[] = {0, 1, 55, 56, 64, 65535, 65536, 65537, 3 * 65536 + 17};
    // MD4 pads with one marker byte and an 8-byte length: 55 bytes fill a 64-byte block exactly
    // (55 + 1 + 8), while 56 need a second block.
    for (const std::size_t size : sizes) {
        const test::Bytes bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size));
        const std::string path = folder.WriteFile("file" + std::to_string(size),
                                                  std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(Md4Hex(path), OpenSslMd4(path)) << size << " bytes";
    }
    // The published digest of empty input, a check that does not depend on the openssl program.
    EXPECT_EQ(Md4Hex(folder / "file0"), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

TEST_F(StoreConfiguration, FileMd4ReadsAnImageHeldOnlyInMemory) {
    test::TempDir folder;
    const std::string path = folder / "image.txt";
    // 64 MiB, ample for three bytes, so the new file is held as an image.
    StoreSetMemoryBudget(std::uint64_t{1} << 26);
    CCachedFile writer;
    StoreOpenFile(path, kCreateWrite, writer);
    ASSERT_TRUE(writer.IsInMemory());
    writer.Write("abc", 3);
    writer.Close();
    ASSERT_TRUE(StoreHasImage(path));

    EXPECT_EQ(Md4Hex(path), "a448017aaf21d8525fc10ae87aa6729d");
    // openssl is another process and cannot see the image, so the bytes must reach the disk before
    // it reads the path.
    StoreFlushFile(path);
    EXPECT_EQ(OpenSslMd4(path), "a448017aaf21d8525fc10ae87aa6729d");
}

TEST_F(StoreConfiguration, FileMd4OfAMissingFileThrowsTheFileError) {
    test::TempDir folder;
    try {
        Md4Hex(folder / "missing");
        ADD_FAILURE() << "nothing thrown";
    } catch (const CQSTException& e) {
        EXPECT_EQ(e.GetCode(), kStatusFileNotFound);
    }
}

}  // namespace
}  // namespace qst
