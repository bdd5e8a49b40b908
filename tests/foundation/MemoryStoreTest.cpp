/*
 * Checks a store that keeps whole files as images in memory while a budget lasts and works on the
 * disk otherwise. Tests open a CCachedFile on a path through the store, use it and close it; an
 * image then stays under its path until it is flushed, discarded, deleted or moved. The budget,
 * the block size limit and the images are shared by the whole process, so the fixture sets the
 * first two before a test and drops the images after it. Expected refusals are caught as
 * exceptions and compared by status code, and contents are compared with plain files on the disk.
 */
#include "client/foundation/MemoryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryFileEntry.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DiskFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::Bytes;
using test::RandomBytes;

// The three ways these tests usually open a file. kCreateWrite empties a file that exists, kUpdate
// keeps its contents, and kReadShared lets other readers in but no writer.
constexpr unsigned kReadShared = kModeRead | kShareDenyWrite | kTypeBinary;
constexpr unsigned kCreateWrite = kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary;
constexpr unsigned kUpdate = kModeReadWrite | kShareDenyWrite | kTypeBinary;
// One gibibyte, far more than these tests write, so a file goes to disk only where a test lowers
// the budget.
constexpr std::uint64_t kLargeBudget = 1ull << 30;

// Each test gets its own folder and budget; images it leaves behind are dropped.
class MemoryStore : public testing::Test {
protected:
    void SetUp() override {
        StoreSetMemoryBudget(kLargeBudget);
        CMemoryBlock::SetLargestForTesting(0);
    }
    void TearDown() override {
        // The limit is process-wide, so it is reset here too and does not reach tests that do not
        // use this fixture.
        CMemoryBlock::SetLargestForTesting(0);
        for (const std::string& path : m_paths) {
            // Many of these paths have no image any more, or never had one, so the result is
            // ignored.
            TryStoreDiscardFile(path);
        }
    }

    // Only registers the path for TearDown; no file is made. Tests that create a disk file with
    // WriteFile add its path to m_paths themselves if the store may take it in.
    std::string PathOf(const std::string& name) {
        m_paths.push_back(m_dir / name);
        return m_paths.back();
    }

    // The file's bytes as the store sees them.
    static Bytes StoreBytes(const std::string& path) {
        CCachedFile file;
        StoreOpenFile(path, kReadShared, file);
        Bytes bytes(static_cast<std::size_t>(file.GetLength()));
        EXPECT_EQ(file.Read(bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }

    static Bytes DiskBytes(const std::string& path) {
        const std::string text = test::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }

    static bool OnDisk(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    test::TempDir m_dir;
    std::vector<std::string> m_paths;
};

// Runs the call and hands back the exception it threw, so a test can check code and message. Other
// exception types pass through. If nothing is thrown, the failure is recorded and a placeholder
// with code -1 is returned, because a fatal assertion cannot be used in a function that returns a
// value.
template <class Call>
CQSTException Thrown(Call call) {
    try {
        call();
    } catch (const CQSTException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return CQSTException("", -1);
}

// The same random writes, seeks, reads, reopens, truncations and flushes run on a file of
// the store and on a plain file; at every read and at the end the bytes must agree.
TEST_F(MemoryStore, RandomOperationsMatchPlainFiles) {
    struct Setting {
        const char* name;
        std::uint64_t budget;
        std::size_t largestBlock;
    };
    // The budget of 300000 is chosen against the largest single write below, 149999 bytes: two of
    // those make 299998 and still fit, a third does not. Files can therefore start in memory and
    // change to disk in the middle of a run.
    const Setting settings[] = {
        {"in memory", kLargeBudget, 0},
        {"small blocks", kLargeBudget, 4096},
        {"spills part of the way", 300000, 0},
        {"always on disk", 0, 0},
    };
    // The count at the end means something only from an empty store.
    ASSERT_EQ(StoreGetMemoryUsed(), 0u) << "an earlier test of this process left images";
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        StoreSetMemoryBudget(setting.budget);
        CMemoryBlock::SetLargestForTesting(setting.largestBlock);
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(seed);
            // A fixed seed gives the same sequence of steps on each run, so the setting and seed
            // shown in a failure are enough to repeat it.
            std::mt19937 random(seed);
            const std::string path = PathOf(std::string(setting.name) + std::to_string(seed));
            const std::string plainPath = path + ".plain";

            CCachedFile file;
            platform::CDiskFile plain;
            StoreOpenFile(path, kCreateWrite, file);
            ASSERT_EQ(plain.Open(plainPath, platform::Access::readWrite, true, true), 0);
            for (int step = 0; step < 120; ++step) {
                // Taken from the plain file before the step, as the range for a seek; the store's
                // file is compared with it again after the step.
                std::int64_t length = 0;
                ASSERT_EQ(plain.GetLength(length), 0);
                switch (random() % 8) {
                    case 0:
                    case 1:
                    case 2: {  // write at the position, small or across many blocks
                        // One write in four may be up to 149999 bytes, the rest stay below 3000. A
                        // size of zero can occur and must change nothing.
                        const std::size_t size =
                            random() % 4 == 0 ? random() % 150000 : random() % 3000;
                        const Bytes data = RandomBytes(random, size);
                        file.Write(data.data(), data.size());
                        ASSERT_EQ(plain.Write(data.data(), data.size()), 0);
                        break;
                    }
                    case 3: {  // seek anywhere inside
                        // The modulus is length + 1 so that the position just after the last byte
                        // is included. Anything beyond is left out, because an image refuses such
                        // a seek.
                        const std::int64_t target =
                            length == 0 ? 0 : static_cast<std::int64_t>(random() % (length + 1));
                        std::int64_t position = 0;
                        ASSERT_EQ(file.Seek(target, kSeekBegin), target);
                        ASSERT_EQ(plain.Seek(target, kSeekBegin, position), 0);
                        break;
                    }
                    case 4: {  // read from the position
                        // Often more than what is left in the file, so short reads and reads at
                        // the end are compared as well.
                        const std::size_t want = random() % 100000;
                        Bytes got(want), expected(want);
                        std::size_t plainGot = 0;
                        const std::size_t storeGot = file.Read(got.data(), want);
                        ASSERT_EQ(plain.Read(expected.data(), want, plainGot), 0);
                        ASSERT_EQ(storeGot, plainGot);
                        // Cuts both buffers to the bytes actually read before they are compared.
                        got.resize(storeGot);
                        expected.resize(plainGot);
                        ASSERT_EQ(got, expected);
                        break;
                    }
                    case 5: {  // close and reopen, at the start
                        file.Close();
                        // Reopening keeps the contents but starts at position 0. The plain file
                        // stays open throughout, so it is moved back to the start by hand to keep
                        // the two in step.
                        StoreOpenFile(path, kUpdate, file);
                        std::int64_t position = 0;
                        ASSERT_EQ(plain.Seek(0, kSeekBegin, position), 0);
                        break;
                    }
                    case 6: {  // close, flush to disk and reopen
                        file.Close();
                        // The file is closed first; flushing writes the image to its path and
                        // removes it from the store, so the reopen below has to start from the
                        // disk file.
                        StoreFlushFile(path);
                        ASSERT_EQ(DiskBytes(path), DiskBytes(plainPath));
                        StoreOpenFile(path, kUpdate, file);
                        std::int64_t position = 0;
                        ASSERT_EQ(plain.Seek(0, kSeekBegin, position), 0);
                        break;
                    }
                    case 7: {  // sometimes truncate by creating again
                        // Happens in one of four such draws; otherwise the step does nothing.
                        if (random() % 4 == 0) {
                            file.Close();
                            StoreOpenFile(path, kCreateWrite, file);
                            ASSERT_EQ(
                                plain.Open(plainPath, platform::Access::readWrite, true, true), 0);
                        }
                        break;
                    }
                }
                ASSERT_EQ(plain.GetLength(length), 0);
                // Compared after each step, so a wrong length is reported at the step that caused
                // it and not at some later read.
                ASSERT_EQ(file.GetLength(), length) << "step " << step;
            }
            std::int64_t length = 0;
            ASSERT_EQ(plain.GetLength(length), 0);
            EXPECT_EQ(file.GetLength(), length);
            file.Close();
            // Opening the file for this comparison may bring an image back into memory. The flush
            // that follows removes it again, which the final check for zero memory relies on.
            EXPECT_EQ(StoreBytes(path), DiskBytes(plainPath));
            StoreFlushFile(path);
            EXPECT_FALSE(StoreHasImage(path));
            EXPECT_EQ(DiskBytes(path), DiskBytes(plainPath));
        }
    }
    EXPECT_EQ(StoreGetMemoryUsed(), 0u) << "every image was flushed";
}

TEST_F(MemoryStore, WritesInsideAnImageLandAtTheirPosition) {
    const std::string path = PathOf("middle");
    CCachedFile file;
    StoreOpenFile(path, kCreateWrite, file);
    file.Write("0123456789", 10);
    ASSERT_TRUE(file.IsInMemory());
    // The first overwrite turns 0123456789 into 012abc6789 and leaves the position at 6. The
    // second starts at 8, replaces 8 and 9 with X and Y and adds Z and W, for a length of 12.
    ASSERT_EQ(file.Seek(3, kSeekBegin), 3);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetPosition(), 6);
    ASSERT_EQ(file.Seek(8, kSeekBegin), 8);
    file.Write("XYZW", 4);  // two bytes inside, two appended
    file.Close();
    const std::string expected = "012abc67XYZW";
    EXPECT_EQ(StoreBytes(path), Bytes(expected.begin(), expected.end()));
}

TEST_F(MemoryStore, SeekStaysInsideTheImage) {
    const std::string path = PathOf("seek");
    CCachedFile file;
    StoreOpenFile(path, kCreateWrite, file);
    file.Write("twenty bytes of data", 20);
    EXPECT_EQ(file.Seek(20, kSeekBegin), 20);
    // Position 20 is the end of the 20 bytes and is allowed; 21 is past it and refused with -1.
    EXPECT_EQ(file.Seek(21, kSeekBegin), -1);
    EXPECT_EQ(file.GetPosition(), 20) << "a refused seek leaves the position";
    EXPECT_EQ(file.Seek(-5, kSeekEnd), 15);
    // From 15 this would lead to -1, so it is refused. The next seek by 2 arrives at 17, which
    // shows that the position was still 15.
    EXPECT_EQ(file.Seek(-16, kSeekCurrent), -1);
    EXPECT_EQ(file.Seek(2, kSeekCurrent), 17);
    // 7 is not one of the three origins.
    EXPECT_EQ(file.Seek(0, 7), -1);
    // An offset this large is an error that throws, unlike the slightly too large 21 above, which
    // only returned -1.
    EXPECT_EQ(Thrown([&] { file.Seek(0xF0000000, kSeekBegin); }).GetCode(), kStatusSeekError);

    // Writing at the end of the image appends.
    file.Seek(20, kSeekBegin);
    file.Write("++", 2);
    EXPECT_EQ(file.GetLength(), 22);
    // Four bytes remain from here: the last two of the original text, "ta", and the two just
    // appended. A further read returns 0 and does not throw.
    file.Seek(18, kSeekBegin);
    char buffer[10] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 4u) << "only the bytes left";
    EXPECT_EQ(std::string(buffer, 4), "ta++");
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
}

TEST_F(MemoryStore, BudgetDecidesBetweenMemoryAndDisk) {
    const std::string path = PathOf("budget");
    const Bytes first = RandomBytes(1000, 1);
    // Set relative to what is in use, so exactly 1500 bytes are free whatever the store already
    // holds.
    StoreSetMemoryBudget(StoreGetMemoryUsed() + 1500);
    CCachedFile file;
    StoreOpenFile(path, kCreateWrite, file);
    file.Write(first.data(), first.size());
    const Bytes exact = RandomBytes(500, 2);
    file.Write(exact.data(), exact.size());
    EXPECT_TRUE(file.IsInMemory()) << "a write that reaches the budget exactly stays in memory";
    EXPECT_FALSE(OnDisk(path));

    // The total becomes 1501, so the whole file leaves memory, including the 1500 bytes written
    // before; the check of the disk bytes below covers them all.
    file.Write("!", 1);
    EXPECT_FALSE(file.IsInMemory()) << "one byte more goes to disk";
    EXPECT_FALSE(StoreHasImage(path));
    EXPECT_EQ(file.GetLength(), 1501);
    file.Close();
    Bytes all = first;
    all.insert(all.end(), exact.begin(), exact.end());
    all.push_back('!');
    EXPECT_EQ(DiskBytes(path), all);

    // A file larger than what is left of the budget opens on disk.
    CCachedFile again;
    // The image is gone and 1500 bytes are free again, one less than the file needs.
    StoreOpenFile(path, kReadShared, again);
    EXPECT_FALSE(again.IsInMemory());
    StoreSetMemoryBudget(kLargeBudget);
    CCachedFile third;
    StoreOpenFile(path, kReadShared, third);
    EXPECT_TRUE(third.IsInMemory());
}

// Not a test of the fixture, whose SetUp would replace the default budget with its own. On a
// machine with 8 GiB the expected value is 536870912 + 10485760 = 547356672 bytes.
TEST(MemoryStoreBudget, DefaultIsASixteenthOfMemoryAndTenMegabytes) {
    // The budget is computed once per process, so it is read in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::uint64_t physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                           static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            std::exit(StoreGetMemoryBudget() == physical / 16 + 10485760 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MemoryStore, AccessFollowsTheOpenMode) {
    const std::string path = m_dir.WriteFile("modes", "content");
    m_paths.push_back(path);
    struct Case {
        unsigned mode;
        bool canRead;
        bool canWrite;
    };
    const Case cases[] = {
        {kModeRead | kShareDenyWrite, true, false},
        {kModeWrite | kShareDenyWrite, false, true},
        {kModeReadWrite | kShareDenyWrite, true, true},
    };
    for (const bool inMemory : {true, false}) {
        // A budget of zero forces the second pass onto the disk, where the same access rules and
        // error codes must apply as in memory.
        StoreSetMemoryBudget(inMemory ? kLargeBudget : 0);
        for (const Case& c : cases) {
            CCachedFile file;
            StoreOpenFile(path, c.mode, file);
            ASSERT_EQ(file.IsInMemory(), inMemory);
            char buffer[4];
            if (c.canRead) {
                EXPECT_NO_THROW(file.Read(buffer, 4));
            } else {
                const CQSTException e = Thrown([&] { file.Read(buffer, 4); });
                EXPECT_EQ(e.GetCode(), kStatusAccessDenied);
                EXPECT_EQ(e.GetMessage(), "Access is denied File: " + path);
            }
            if (!c.canWrite) {
                EXPECT_EQ(Thrown([&] { file.Write("x", 1); }).GetCode(), kStatusAccessDenied);
            }
            file.Close();
            // Use after Close() is a different error from a forbidden access, whichever mode the
            // file had.
            EXPECT_EQ(Thrown([&] { file.GetLength(); }).GetCode(), kStatusInvalidHandle);
            EXPECT_EQ(Thrown([&] { file.Read(buffer, 1); }).GetCode(), kStatusInvalidHandle);
        }
        // Drops the image left by the first pass; the second pass expects the file to be opened on
        // disk.
        StoreDiscardFile(path);
    }
}

TEST_F(MemoryStore, SharingRulesOfOneImage) {
    const std::string path = m_dir.WriteFile("shared", "abc");
    m_paths.push_back(path);
    CCachedFile first, second, third;
    StoreOpenFile(path, kReadShared, first);
    StoreOpenFile(path, kReadShared, second);
    EXPECT_TRUE(second.IsInMemory());
    // The two open readers deny writing, so an update and a creation are both refused. The next
    // two opens only want to read, but refuse to share reading, which the open readers are already
    // doing.
    EXPECT_EQ(Thrown([&] { StoreOpenFile(path, kUpdate, third); }).GetCode(),
              kStatusSharingViolation);
    EXPECT_EQ(Thrown([&] { StoreOpenFile(path, kCreateWrite, third); }).GetCode(),
              kStatusSharingViolation);
    EXPECT_EQ(Thrown([&] { StoreOpenFile(path, kModeRead | kShareDenyRead, third); }).GetCode(),
              kStatusSharingViolation);
    EXPECT_EQ(Thrown([&] { StoreOpenFile(path, kModeRead | kShareExclusive, third); }).GetCode(),
              kStatusSharingViolation);
    // An image in use cannot be dropped either.
    EXPECT_EQ(Thrown([&] { StoreDiscardFile(path); }).GetCode(), kStatusSharingViolation);
    first.Close();
    second.Close();
    EXPECT_NO_THROW(StoreOpenFile(path, kUpdate, third));
    CCachedFile fourth;
    EXPECT_EQ(Thrown([&] { StoreOpenFile(path, kReadShared, fourth); }).GetCode(),
              kStatusSharingViolation)
        << "a writer admits nobody else";
}

TEST_F(MemoryStore, WriterSpillsWhenTheBudgetIsCut) {
    const std::string path = m_dir.WriteFile("spill", "abc");
    m_paths.push_back(path);
    CCachedFile writer;
    StoreOpenFile(path, kUpdate, writer);
    // Lowering the budget does not push out the image that is already open; the change takes
    // effect with the next write that needs room. The three old bytes must then reach the disk
    // together with the four new ones.
    StoreSetMemoryBudget(0);
    writer.SeekToEnd();
    writer.Write("defg", 4);
    EXPECT_FALSE(writer.IsInMemory());
    writer.Close();
    EXPECT_EQ(DiskBytes(path), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
}

TEST_F(MemoryStore, ClosedImageStaysInTheStore) {
    const std::string path = PathOf("memory-only");
    {
        CCachedFile file;
        StoreOpenFile(path, kCreateWrite, file);
        file.Write("hello", 5);
    }
    // The file exists only as an image, so the size, existence and attribute queries below are
    // answered from memory.
    EXPECT_FALSE(OnDisk(path));
    EXPECT_EQ(StoreGetFileSize(path), 5u);
    EXPECT_NO_THROW(StoreCheckFileExists(path));
    EXPECT_EQ(StoreGetFileAttributes(path), platform::kAttributeNormal);
    std::string message;
    EXPECT_TRUE(TryStoreCheckFileExists(path, &message));

    // Deleting works although there is no disk file to remove. Afterwards the Try forms return
    // false and put the error text into message instead of throwing.
    StoreDeleteFile(path);
    EXPECT_FALSE(StoreHasImage(path));
    EXPECT_FALSE(TryStoreCheckFileExists(path, &message));
    EXPECT_EQ(message, "The system cannot find the file specified File: " + path);
    EXPECT_FALSE(TryStoreDeleteFile(path, &message));
    EXPECT_EQ(message, "The system cannot find the file specified File: " + path);
}

TEST_F(MemoryStore, MoveRekeysImagesAndMovesDiskFiles) {
    const std::string source = PathOf("move-source");
    const std::string destination = PathOf("move-destination");
    {
        CCachedFile file;
        StoreOpenFile(source, kCreateWrite, file);
        file.Write("moved", 5);
        // The image is still open here, so it cannot be given another path.
        EXPECT_EQ(Thrown([&] { StoreMoveFile(source, destination, 0); }).GetCode(),
                  kStatusSharingViolation);
    }
    StoreMoveFile(source, destination, 0);
    EXPECT_FALSE(OnDisk(destination)) << "nothing moves on disk";
    EXPECT_FALSE(StoreHasImage(source));
    // The flush writes under the new path, which proves that the image now belongs to it. It also
    // leaves the destination as a plain disk file for the next part.
    StoreFlushFile(destination);
    EXPECT_EQ(test::ReadFile(destination), "moved");

    // Disk files move on disk; an existing destination needs the replace flag.
    const std::string other = m_dir.WriteFile("other", "other");
    const CQSTException e = Thrown([&] { StoreMoveFile(other, destination, 0); });
    EXPECT_EQ(e.GetCode(), kStatusAccessDenied);
    // The message names the source of the move, even though the destination is what stands in the
    // way.
    EXPECT_EQ(e.GetMessage(), "Access is denied File: " + other);
    StoreMoveFile(other, destination, kMoveReplaceExisting);
    EXPECT_EQ(test::ReadFile(destination), "other");
    EXPECT_FALSE(OnDisk(other));

    // An image at the destination is replaced only when asked.
    {
        CCachedFile file;
        StoreOpenFile(source, kCreateWrite, file);
        file.Write("again", 5);
    }
    {
        // Opening and closing is enough to bring the disk file into memory, so both paths have an
        // image for the move below.
        CCachedFile file;
        StoreOpenFile(destination, kReadShared, file);
    }
    EXPECT_EQ(Thrown([&] { StoreMoveFile(source, destination, 0); }).GetCode(),
              kStatusAccessDenied);
    StoreMoveFile(source, destination, kMoveReplaceExisting);
    EXPECT_EQ(StoreBytes(destination), (Bytes{'a', 'g', 'a', 'i', 'n'}));
}

TEST_F(MemoryStore, CopyCases) {
    const std::string source = m_dir.WriteFile("copy-source", "source bytes");
    m_paths.push_back(source);
    const std::string inMemory = PathOf("copy-in-memory");
    const std::string onDisk = m_dir.WriteFile("copy-existing", "old");
    m_paths.push_back(onDisk);

    // A source that fits is brought into memory and the copy lives there.
    StoreCopyFile(source, inMemory, true);
    EXPECT_TRUE(StoreHasImage(inMemory));
    EXPECT_FALSE(OnDisk(inMemory));
    EXPECT_EQ(StoreBytes(inMemory), StoreBytes(source));

    // Fail-if-exists refuses an image (115) and a disk file (as the system refuses it).
    EXPECT_EQ(Thrown([&] { StoreCopyFile(source, inMemory, true); }).GetCode(), kStatusFileExists);
    // The same refusal has another code when the destination is on disk: access denied instead of
    // file exists.
    const CQSTException e = Thrown([&] { StoreCopyFile(source, onDisk, true); });
    EXPECT_EQ(e.GetCode(), kStatusAccessDenied);
    EXPECT_EQ(test::ReadFile(onDisk), "old");

    // Copying over an image replaces it; an open image at either end is refused.
    {
        // A writer blocks the copy at both ends, as the destination that would be replaced and as
        // the source whose contents may still change.
        CCachedFile open;
        StoreOpenFile(inMemory, kUpdate, open);
        EXPECT_EQ(Thrown([&] { StoreCopyFile(source, inMemory, false); }).GetCode(),
                  kStatusSharingViolation);
        EXPECT_EQ(Thrown([&] { StoreCopyFile(inMemory, onDisk, false); }).GetCode(),
                  kStatusSharingViolation);
    }
    {
        // An open reader does not change the image, so its file can still be the source.
        CCachedFile reader;
        StoreOpenFile(inMemory, kReadShared, reader);
        EXPECT_NO_THROW(StoreCopyFile(inMemory, PathOf("copy-of-open-reader"), false));
    }
    StoreCopyFile(source, onDisk, false);
    EXPECT_EQ(StoreBytes(onDisk), StoreBytes(source));

    // Without room in memory the copy goes disk to disk and keeps the last-write time.
    StoreSetMemoryBudget(0);
    const std::string big = m_dir.WriteFile("copy-disk-source", "on disk only");
    // A time far in the past, so the equality below cannot hold by chance for a copy stamped with
    // the current time.
    EXPECT_EQ(platform::SetLastWriteTime(big, platform::FileTimeFromUnix(1000000000)), 0);
    const std::string copy = PathOf("copy-disk-destination");
    StoreCopyFile(big, copy, true);
    EXPECT_EQ(test::ReadFile(copy), "on disk only");
    EXPECT_EQ(StoreGetFileTime(copy), platform::FileTimeFromUnix(1000000000));
}

TEST_F(MemoryStore, CopyOrMoveOntoItselfLosesNothing) {
    // Run once for a file that is only an image and once for one on disk. A copy that emptied its
    // destination before reading would lose the bytes here, so it is refused whatever failIfExists
    // says.
    const std::string inMemory = PathOf("self-image");
    {
        CCachedFile file;
        StoreOpenFile(inMemory, kCreateWrite, file);
        file.Write("kept", 4);
    }
    const std::string onDisk = m_dir.WriteFile("self-disk", "disk");
    m_paths.push_back(onDisk);
    for (const std::string& path : {inMemory, onDisk}) {
        for (const bool failIfExists : {false, true}) {
            EXPECT_EQ(Thrown([&] { StoreCopyFile(path, path, failIfExists); }).GetCode(),
                      kStatusSharingViolation)
                << path;
        }
        // Moving a file to its own path succeeds and changes nothing, with or without the replace
        // flag.
        EXPECT_NO_THROW(StoreMoveFile(path, path, kMoveReplaceExisting)) << path;
        EXPECT_NO_THROW(StoreMoveFile(path, path, 0)) << path;
    }
    EXPECT_EQ(StoreBytes(inMemory), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_EQ(test::ReadFile(onDisk), "disk");
}

TEST_F(MemoryStore, TimesAndAttributesReachTheDiskWhenTheImageLeaves) {
    const std::string path = m_dir.WriteFile("timed", "abc");
    m_paths.push_back(path);
    const platform::FileTime stamp = platform::FileTimeFromUnix(1234567890);
    {
        CCachedFile file;
        // Besides bringing the file into memory, this shows that times cannot be set while a
        // reader has the image open.
        StoreOpenFile(path, kReadShared, file);
        EXPECT_EQ(Thrown([&] { StoreSetFileTime(path, stamp); }).GetCode(),
                  kStatusSharingViolation);
    }
    // With the image closed, the new time and attributes are kept with the image, and the store's
    // queries return them at once.
    StoreSetFileTime(path, stamp);
    StoreSetFileAttributes(path, platform::kAttributeReadOnly);
    EXPECT_EQ(StoreGetFileTime(path), stamp);
    EXPECT_EQ(StoreGetFileAttributes(path), platform::kAttributeReadOnly);
    platform::FileTimes before;
    EXPECT_EQ(platform::GetFileTimes(path, before), 0);
    EXPECT_NE(before.lastWrite, stamp) << "the disk file is untouched while the image stays";

    // Discarding does more than free memory here: the time and the read-only attribute set on the
    // image are carried to the disk file, while its contents stay as they were.
    StoreDiscardFile(path);
    platform::FileTimes after;
    EXPECT_EQ(platform::GetFileTimes(path, after), 0);
    EXPECT_EQ(after.lastWrite, stamp);
    std::uint32_t attributes = 0;
    EXPECT_EQ(platform::GetFileAttributes(path, attributes), 0);
    EXPECT_EQ(attributes, platform::kAttributeReadOnly);
    EXPECT_EQ(test::ReadFile(path), "abc");
}

TEST_F(MemoryStore, MissingFilesReportNotFound) {
    const std::string path = PathOf("missing");
    CCachedFile file;
    const CQSTException e = Thrown([&] { StoreOpenFile(path, kReadShared, file); });
    EXPECT_EQ(e.GetCode(), kStatusFileNotFound);
    EXPECT_EQ(e.GetMessage(), "The system cannot find the file specified File: " + path);
    // A failed open leaves the object closed.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Thrown([&] { StoreGetFileTime(path); }).GetCode(), kStatusFileNotFound);
    EXPECT_EQ(Thrown([&] { StoreGetFileSize(path); }).GetCode(), kStatusFileNotFound);
    EXPECT_EQ(Thrown([&] { StoreCheckFileExists(m_dir.Path()); }).GetCode(), kStatusFileNotFound)
        << "a folder is not a file";
    std::string message;
    EXPECT_FALSE(TryStoreSetFileAttributes(path, 0, &message));
    EXPECT_EQ(message, "The system cannot find the file specified File: " + path);
}

TEST_F(MemoryStore, MemoryInUseFollowsImages) {
    const std::uint64_t start = StoreGetMemoryUsed();
    const std::string path = PathOf("accounted");
    const Bytes data = RandomBytes(100000, 3);
    {
        CCachedFile file;
        StoreOpenFile(path, kCreateWrite, file);
        file.Write(data.data(), data.size());
    }
    // The use grows by exactly the 100000 bytes of data, so any bookkeeping of the store is not
    // part of the count.
    EXPECT_EQ(StoreGetMemoryUsed(), start + data.size());
    {
        CCachedFile file;  // creating again empties the image and gives its memory back
        StoreOpenFile(path, kCreateWrite, file);
        // The memory is returned by the open itself, before anything new is written.
        EXPECT_EQ(StoreGetMemoryUsed(), start);
        file.Write(data.data(), 10);
    }
    // Releases the 10 bytes just written, which brings the count back to where it began.
    StoreDiscardFile(path);
    EXPECT_EQ(StoreGetMemoryUsed(), start);
}

TEST_F(MemoryStore, FileNameIsTheLastComponent) {
    const std::string path = m_dir.WriteFile("name.txt", "x");
    m_paths.push_back(path);
    CCachedFile file;
    StoreOpenFile(path, kReadShared, file);
    EXPECT_EQ(file.GetFileName(), "name.txt");
    EXPECT_EQ(file.GetFilePath(), path);
}

// Four readers go through one image of 1 MiB 20 times each, while two writers keep creating and
// flushing files of their own. Opening, reading, budget accounting and flushing thus overlap
// across threads.
TEST_F(MemoryStore, ReadersOnOneImageRunInParallel) {
    const Bytes data = RandomBytes(1 << 20, 9);
    const std::string path = PathOf("parallel");
    {
        CCachedFile file;
        StoreOpenFile(path, kCreateWrite, file);
        file.Write(data.data(), data.size());
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                CCachedFile file;
                StoreOpenFile(path, kReadShared, file);
                Bytes got(data.size());
                std::size_t at = 0;
                // Pieces of 1000, 1777, 2554 and 3331 bytes, so the threads read at different
                // offsets and drift apart.
                const std::size_t piece = 1000 + 777 * static_cast<std::size_t>(t);
                while (at < got.size()) {
                    const std::size_t n = file.Read(got.data() + at, piece);
                    // Keeps a read that stops early from looping for ever; the unread rest of got
                    // stays zero and the comparison below counts it as a mismatch.
                    if (n == 0) {
                        break;
                    }
                    at += n;
                }
                if (got != data) {
                    ++mismatches;
                }
            }
        });
    }
    // Writers of other files run beside them.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            // Builds the path directly, because PathOf() adds to m_paths, which has no lock and is
            // shared by the threads. The flush at the end of each round leaves no image for
            // TearDown to drop.
            const std::string own = m_dir / ("writer" + std::to_string(t));
            for (int round = 0; round < 20; ++round) {
                CCachedFile file;
                StoreOpenFile(own, kCreateWrite, file);
                file.Write(data.data(), 50000);
                file.Close();
                StoreFlushFile(own);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qst
