// Package files: grouping jobs into packages, joining member files into one package file
// and cutting a received one back into the members, with their times and attributes.

#include "client/net/PackageFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// Each index is the position plus 100, so the expected lists of 0, 1, 2 show that a package names
// jobs by their place in the array, not by job.index.
CTransferJobArray JobsOfSizes(const std::vector<std::uint64_t>& sizes) {
    CTransferJobArray jobs;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        CTransferJob job;
        job.index = static_cast<std::int32_t>(i) + 100;
        job.size = sizes[i];
        job.progressText = "Getting $/f" + std::to_string(i);
        jobs.push_back(job);
    }
    return jobs;
}

// Looks at the owner's write bit alone. A path that stat cannot read counts as not read-only, so a
// false result does not prove that the file exists.
bool IsReadOnly(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

TEST(GroupPackages, JoinsSmallFilesAndSetsLargeOnesApart) {
    constexpr std::int32_t kSep = kPackageSeparator;
    const struct {
        const char* name;
        std::vector<std::uint64_t> sizes;
        // Exactly full still fits: 500 + 500 reaches 1000 and stays one package, and the next byte
        // opens another.
        std::uint64_t packageSize;
        int delta;
        // Read only with delta on, and the comparison is strict: with 500, a file of 500 bytes
        // still shares a package while one of 600 bytes travels alone.
        std::uint64_t threshold;
        // The expected flat list: job positions with kSep between packages. It may or may not end
        // with a separator, so readers must accept both forms, as the first two cases show.
        std::vector<std::int32_t> packages;
    } cases[] = {
        {"small files share a package, a larger one opens a new one",
         {0, 100, 200, 2000},
         1000,
         0,
         0,
         {0, 1, 2, kSep, 3}},
        {"a first job larger than a package ends it at once", {2000}, 1000, 0, 0, {0, kSep}},
        {"empty files ride along with the large one",
         {0, 0, 2000, 5},
         1000,
         0,
         0,
         {0, 1, 2, kSep, 3}},
        {"delta: a file above the threshold travels alone",
         {0, 600},
         1000,
         1,
         500,
         {0, kSep, 1, kSep}},
        {"delta: the threshold itself is not above it", {500, 500}, 1000, 1, 500, {0, 1}},
        {"delta off: the threshold means nothing", {0, 600}, 1000, 0, 500, {0, 1}},
        {"a package fills up exactly", {500, 500, 1}, 1000, 0, 0, {0, 1, kSep, 2}},
        {"no jobs", {}, 1000, 0, 0, {}},
        {"sizes past 4 GiB compare as 64-bit",
         {1, 5ULL << 32, 1},
         1000,
         0,
         0,
         {0, kSep, 1, kSep, 2}},
    };
    for (const auto& c : cases) {
        // The leftover 77 shows that GroupPackages replaces what the list held instead of
        // appending to it. In the 64-bit case, 5 << 32 has 32 zero low bits, so a 32-bit sum would
        // take that file for an empty one and keep all three jobs together.
        std::vector<std::int32_t> packages{77};
        GroupPackages(JobsOfSizes(c.sizes), packages, c.packageSize, c.delta, c.threshold);
        EXPECT_EQ(packages, c.packages) << c.name;
    }
    // Two separators in a row, or one at the end, produce no empty package: six entries give just
    // {0, 1} and {2}.
    EXPECT_EQ(PackagesOf({0, 1, kSep, kSep, 2, kSep}),
              (std::vector<std::vector<std::int32_t>>{{0, 1}, {2}}));
}

class PackageFilesTest : public ::testing::Test {
protected:
    // Registers a job without creating its file, so a test can leave the file missing or state a
    // wrong size. The index equals the position in m_jobs. The returned reference goes stale as
    // soon as another job is added, because the vector may move its elements.
    CTransferJob& AddJob(const std::string& name, std::uint64_t size = 0) {
        CTransferJob job;
        job.index = static_cast<std::int32_t>(m_jobs.size());
        job.localPath = m_folder / name;
        job.size = size;
        job.progressText = "Sending " + name;
        m_jobs.push_back(job);
        return m_jobs.back();
    }
    // Holds no separators, so the result stands for a single package made of all jobs in their
    // order.
    std::vector<std::int32_t> AllMembers() const {
        std::vector<std::int32_t> members;
        for (std::size_t i = 0; i < m_jobs.size(); ++i) {
            members.push_back(static_cast<std::int32_t>(i));
        }
        return members;
    }
    // The counter gives each package a new file name, so a second package in the same test cannot
    // overwrite or be confused with the first.
    std::string Package(const std::string& bytes) {
        return m_folder.WriteFile("package" + std::to_string(m_packages++), bytes);
    }

    // Members and packages lie side by side here, so a count of the folder's files includes the
    // packages written by Package().
    test::TempDir m_folder;
    CTransferJobArray m_jobs;
    int m_packages = 0;
};

TEST_F(PackageFilesTest, BuildJoinsTheMembersAndLeavesOutThoseThatCannotBeOpened) {
    m_folder.WriteFile("a", "first");
    m_folder.WriteFile("c", "third!");
    // The sizes 999 and 1 are wrong on purpose: BuildPackage has to measure the files itself and
    // write 5 and 6 back into the jobs.
    AddJob("a", 999);
    AddJob("b missing", 5);
    AddJob("c", 1);
    const platform::FileTime stamp = platform::FileTimeFromUnix(1700000000);
    StoreSetFileTime(m_jobs[2].localPath, stamp);

    // The member list goes in as {0, 1, 2} and comes back as {0, 2}. The times run parallel to the
    // shortened list, so times[1] belongs to job 2, not to job 1.
    std::vector<std::int32_t> members = AllMembers();
    std::vector<platform::COleDateTime> times;
    CRequestResultArray failures;
    const std::string package = m_folder / "package";
    // A member that cannot be opened does not fail the package. The call still returns 0, and the
    // loss shows in the job, in the member list and in the failures.
    ASSERT_EQ(BuildPackage(package, m_jobs, members, times, failures), 0);

    EXPECT_EQ(test::StoreRead(package), "firstthird!");
    EXPECT_EQ(members, (std::vector<std::int32_t>{0, 2}));
    ASSERT_EQ(times.size(), 2u);
    // File times count units of 100 ns, so dividing by 10000000 compares whole seconds and leaves
    // aside any fraction lost in the conversion to a member time.
    EXPECT_EQ(FileTimeFromMemberTime(times[1]) / 10000000, stamp / 10000000);
    EXPECT_EQ(m_jobs[0].size, 5u) << "the measured size replaces the driver's";
    EXPECT_EQ(m_jobs[2].size, 6u);
    EXPECT_EQ(m_jobs[0].done, 1);
    EXPECT_EQ(m_jobs[0].message, kTextCompleted);
    EXPECT_EQ(m_jobs[1].done, 0);
    EXPECT_EQ(m_jobs[1].message, kTextErrorOpeningLocal);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].status, 0);
    // A failure line is the job's progress text, then " : ", then the message that the job itself
    // carries.
    EXPECT_EQ(failures[0].message, "Sending b missing : Error opening local file");
    EXPECT_FALSE(StoreHasImage(m_jobs[0].localPath)) << "reading a member keeps no image";
}

TEST_F(PackageFilesTest, BuildKeepsAMemberImageThatHoldsUnwrittenChanges) {
    const std::string path = m_folder / "edited";
    {
        // The handle must be gone before the package is built. The inner block closes it, and the
        // check after the block makes sure that the content is still held as an image.
        CCachedFile file;
        StoreOpenFile(path, kOpenCreateWrite, file);
        // 14 is the length of the text without its terminating zero.
        file.Write("in memory only", 14);
    }
    ASSERT_TRUE(StoreHasImage(path));
    AddJob("edited");
    std::vector<std::int32_t> members = AllMembers();
    std::vector<platform::COleDateTime> times;
    CRequestResultArray failures;
    ASSERT_EQ(BuildPackage(m_folder / "package", m_jobs, members, times, failures), 0);
    EXPECT_EQ(test::StoreRead(m_folder / "package"), "in memory only");
    EXPECT_TRUE(StoreHasImage(path)) << "the changes not yet on disk were dropped";
}

TEST_F(PackageFilesTest, BuildRefusesAMemberThatABodyCannotCarry) {
    const std::string huge = m_folder.WriteFile("huge", "");
    // Stretches the empty file to 4294967296 bytes without writing any data. That is one more than
    // an unsigned 32-bit length can express.
    ASSERT_EQ(truncate(huge.c_str(), 1LL << 32), 0);
    m_folder.WriteFile("small", "tiny");
    // Both jobs state a size of 0, so the refusal has to come from the measured size of the file.
    AddJob("small");
    AddJob("huge");
    std::vector<std::int32_t> members = AllMembers();
    std::vector<platform::COleDateTime> times;
    CRequestResultArray failures;
    ASSERT_EQ(BuildPackage(m_folder / "package", m_jobs, members, times, failures), 0);
    EXPECT_EQ(members, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(test::StoreRead(m_folder / "package"), "tiny");
    EXPECT_EQ(m_jobs[1].done, 0);
    EXPECT_NE(m_jobs[1].message.find("4 GB"), std::string::npos) << m_jobs[1].message;
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(PackageFilesTest, SplitCutsThePackageAndGivesEachMemberItsTimeAndAttributes) {
    m_folder.WriteFile("writable", "old writable");
    m_folder.WriteFile("read-only", "old read-only");
    // Two members have an older file, one writable and one read-only, and two have none. Together
    // they cover keeping an existing file's attributes and choosing those of a new one.
    ASSERT_EQ(chmod((m_folder / "read-only").c_str(), 0444), 0);
    AddJob("writable", 3);
    AddJob("read-only", 4);
    AddJob("new", 5);
    AddJob("empty", 0);
    const platform::COleDateTime time(2021, 3, 4, 5, 6, 7);
    const std::vector<platform::COleDateTime> times(4, time);
    // The cuts follow the job sizes 3, 4, 5 and 0, which use the first 12 bytes. The empty member
    // still gets a file, and the surplus at the end belongs to nobody and is no error.
    ASSERT_EQ(SplitPackage(m_jobs,
                           Package("AAABBBBCCCCC"
                                   "surplus"),
                           AllMembers(), times),
              0);

    const char* expected[] = {"AAA", "BBBB", "CCCCC", ""};
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        EXPECT_EQ(m_jobs[i].done, 1) << i << ": " << m_jobs[i].message;
        EXPECT_EQ(m_jobs[i].message, kTextCompleted);
        EXPECT_FALSE(StoreHasImage(m_jobs[i].localPath)) << "written to disk: " << i;
        // Reads the disk, which is meaningful because the line before has ruled out an image that
        // still holds the content in memory.
        EXPECT_EQ(test::ReadFile(m_jobs[i].localPath), expected[i]) << i;
        platform::FileTimes stamps;
        ASSERT_EQ(platform::GetFileTimes(m_jobs[i].localPath, stamps), 0);
        EXPECT_EQ(stamps.lastWrite, FileTimeFromMemberTime(time)) << i;
    }
    EXPECT_FALSE(IsReadOnly(m_jobs[0].localPath)) << "an existing file keeps its attributes";
    EXPECT_TRUE(IsReadOnly(m_jobs[1].localPath));
    EXPECT_TRUE(IsReadOnly(m_jobs[2].localPath)) << "a new file ends read-only";
    // Five files are the four members and the package itself, so a temporary file left behind
    // would raise the count.
    EXPECT_TRUE(test::DiskFiles(m_folder.Path()).size() == 5u) << "only members and the package";
}

TEST_F(PackageFilesTest, APackageOfOneMemberMovesOntoItsPath) {
    m_folder.WriteFile("single", "old");
    AddJob("single", 7);
    const platform::COleDateTime time(2020, 1, 1, 0, 0, 0);
    // The single member's size of 7 equals the package's length, so the whole package is the
    // member's content.
    ASSERT_EQ(SplitPackage(m_jobs, Package("1234567"), AllMembers(), {time}), 0);
    EXPECT_EQ(m_jobs[0].done, 1) << m_jobs[0].message;
    EXPECT_EQ(test::ReadFile(m_jobs[0].localPath), "1234567");

    // One member and surplus bytes: the member gets its own bytes only.
    AddJob("single with surplus", 3);
    // The list {1} selects the second job while m_jobs still holds both: member numbers are
    // positions in the full job array, and the time at position 0 goes with the first listed
    // member.
    ASSERT_EQ(SplitPackage(m_jobs, Package("abcdef"), {1}, {time}), 0);
    EXPECT_EQ(test::ReadFile(m_jobs[1].localPath), "abc");
}

TEST_F(PackageFilesTest, AShortPackageWritesNoMember) {
    m_folder.WriteFile("existing", "keep me");
    AddJob("existing", 10);
    AddJob("new", 10);
    const std::string package = Package(std::string(10, 'x'));
    // The sizes add up to 20 and the package has 10 bytes. The first member alone could be filled,
    // yet nothing may be written, so the total has to be checked before the first member is
    // touched. An empty list of times is accepted.
    EXPECT_EQ(SplitPackage(m_jobs, package, AllMembers(), {}), kStatusPackageShort);
    EXPECT_EQ(test::ReadFile(m_jobs[0].localPath), "keep me");
    EXPECT_FALSE(test::StoreExists(m_jobs[1].localPath));
    EXPECT_EQ(m_jobs[0].done, 0);
}

TEST_F(PackageFilesTest, AMemberThatCannotBeWrittenFailsAloneAndTheNextStartsAtItsOwnBytes) {
    ASSERT_EQ(mkdir((m_folder / "a folder").c_str(), 0700), 0);
    AddJob("no such folder/member", 3);
    AddJob("a folder", 2);
    AddJob("fine", 4);
    // The third member starts at byte 3 + 2 = 5 although the first two fail: the offset advances
    // by a member's size whether or not it was written. Failures of members leave the return value
    // at 0.
    ASSERT_EQ(SplitPackage(m_jobs,
                           Package("111"
                                   "22"
                                   "3333"),
                           AllMembers(), {}),
              0);
    EXPECT_EQ(m_jobs[0].done, 0);
    EXPECT_FALSE(m_jobs[0].message.empty());
    EXPECT_EQ(m_jobs[1].done, 0) << "a folder is never replaced by a file";
    EXPECT_EQ(m_jobs[2].done, 1) << m_jobs[2].message;
    EXPECT_EQ(test::ReadFile(m_jobs[2].localPath), "3333");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "a folder"));
}

// A member whose new file cannot be written (the disk is full, here a file-size limit)
// fails, and its old file keeps everything: content, mode, time and inode. Nothing is set
// on the old file before the new one replaces it.
TEST_F(PackageFilesTest, AMemberThatCannotBeWrittenLeavesItsOldFileExactlyAsItWas) {
    // The limit is 65536 bytes and the large member has 131072, so its write breaks off partway,
    // while the 5 bytes of "small" fit.
    constexpr std::size_t kLimit = 64 * 1024;
    const std::string big(2 * kLimit, 'n');
    struct Case {
        const char* what;
        std::vector<std::string> members;  // the contents; the last one is too big
    };
    const Case cases[] = {
        {"a package of one member", {big}},
        {"a package of several members", {"small", big}},
    };
    const platform::COleDateTime time(2023, 5, 6, 7, 8, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases run in one fixture, so the jobs of the previous case have to go, or
        // AllMembers() would list them again.
        m_jobs.clear();
        // The members get a folder of their own, apart from the package in m_folder, so that
        // counting its files shows stray temporary files directly.
        test::TempDir folder;
        std::string bytes;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            CTransferJob job;
            job.index = static_cast<std::int32_t>(i);
            job.localPath = folder / ("member" + std::to_string(i));
            job.size = c.members[i].size();
            m_jobs.push_back(job);
            bytes += c.members[i];
        }
        const std::string old =
            folder.WriteFile("member" + std::to_string(c.members.size() - 1), "old content");
        ASSERT_EQ(chmod(old.c_str(), 0444), 0);
        // The time is set last because writing the content would change it. An old, fixed time
        // makes any later touch of the file visible.
        ASSERT_EQ(platform::SetLastWriteTime(old, platform::FileTimeFromUnix(1'000'000'000)), 0);
        struct stat before {};
        ASSERT_EQ(stat(old.c_str(), &before), 0);
        // The package as it arrives: in memory.
        const std::string package = m_folder / ("package of " + std::string(c.what));
        {
            CCachedFile file;
            StoreOpenFile(package, kOpenCreateWrite, file);
            file.Write(bytes.data(), bytes.size());
        }
        // The package has to be in memory before the limit applies, so that the limit strikes the
        // member's new file and not the package.
        ASSERT_TRUE(StoreHasImage(package));
        const std::vector<platform::COleDateTime> times(c.members.size(), time);
        {
            const test::CFileSizeLimit limit(kLimit);
            // The status stays 0 because the package itself was complete. The member's failure is
            // found in its job.
            ASSERT_EQ(SplitPackage(m_jobs, package, AllMembers(), times), 0);
        }
        const CTransferJob& failed = m_jobs.back();
        EXPECT_EQ(failed.done, 0);
        // This is the system's text for EFBIG, the error of a write beyond the process's file-size
        // limit.
        EXPECT_NE(failed.message.find("File too large"), std::string::npos) << failed.message;
        struct stat after {};
        ASSERT_EQ(stat(old.c_str(), &after), 0);
        EXPECT_EQ(test::ReadFile(old), "old content");
        EXPECT_EQ(after.st_mode, before.st_mode);
        // An equal inode shows that the old file was never swapped for another one, which equal
        // content alone could not tell.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_FALSE(StoreHasImage(old));
        if (c.members.size() > 1) {
            EXPECT_EQ(m_jobs[0].done, 1) << m_jobs[0].message;
            EXPECT_EQ(test::ReadFile(m_jobs[0].localPath), "small");
        }
        // Only the members' files: no temporary file stays beside them.
        EXPECT_EQ(test::DiskFiles(folder.Path()).size(), c.members.size());

        // With room again the same package puts the new file in place, read-only as the old
        // one was, with the member's time.
        const std::string again = Package(bytes);
        // Runs with the same jobs, so done has to change from 0 to 1. This package comes from
        // disk, unlike the one before.
        ASSERT_EQ(SplitPackage(m_jobs, again, AllMembers(), times), 0);
        EXPECT_EQ(m_jobs.back().done, 1) << m_jobs.back().message;
        EXPECT_EQ(test::ReadFile(old), big);
        EXPECT_TRUE(IsReadOnly(old));
        platform::FileTimes stamps;
        ASSERT_EQ(platform::GetFileTimes(old, stamps), 0);
        EXPECT_EQ(stamps.lastWrite, FileTimeFromMemberTime(time));
    }
}

TEST(PackageTimes, InvalidTimesBecomeNowAndValidOnesRoundTrip) {
    const platform::COleDateTime time(2022, 12, 31, 23, 59, 58);
    EXPECT_EQ(MemberTimeFromFileTime(FileTimeFromMemberTime(time)), time);
    platform::COleDateTime invalid(2022, 1, 1, 0, 0, 0);
    // The date itself remains a proper day in 2022. If the status were ignored, the result would
    // lie far outside the 5 seconds allowed below.
    invalid.SetStatus(platform::COleDateTime::invalid);
    const auto now = platform::GetCurrentFileTime();
    const auto took = FileTimeFromMemberTime(invalid);
    // 50000000 units of 100 ns are 5 seconds, which leaves room for a slow machine between the two
    // clock readings.
    EXPECT_LT(std::llabs(static_cast<long long>(took - now)), 50000000LL) << "within 5 s of now";
}

TEST(PackageNames, TemporaryNamesCarryTheirTag) {
    const std::string name = MakeTransferTempName("/folder", kTagSendBig);
    // rfind with start position 0 can match only at the beginning, so this is a test for a prefix.
    // What follows the prefix, up to the fixed ending of 11 characters, is left open.
    EXPECT_EQ(name.rfind("/folder/~_~_~_SendBigqstserver", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 11), "Q2S3T~_.tmp");
}

}  // namespace
}  // namespace qst
