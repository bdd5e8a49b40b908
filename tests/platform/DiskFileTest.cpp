/*
 * Tests writing a file through a temporary one that takes the target's place on Commit, and with
 * it link following, opening for reading and attributes kept as mode bits. A writer goes through
 * Begin, writes to File() and Commit; going out of scope or calling Abort before that drops the
 * temporary file. Calls report 0 or an errno value. Each test works in a temporary folder, and
 * several count its entries so that a leftover file shows.
 */
#include "platform/DiskFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/OleDateTime.h"
#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

// Counts the folder's direct entries, with links and subfolders as one each. The iterator leaves
// out "." and "..", so an empty folder gives 0.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(AtomicFileWriter, ReplacesOnCommitOnly) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("target", "old content");
    // Renaming over a file needs write permission on its folder, not on the file, so a read-only
    // target must still be replaceable.
    chmod(path.c_str(), 0444);

    {
        CAtomicFileWriter writer;
        ASSERT_EQ(writer.Begin(path), 0);
        ASSERT_EQ(writer.File().Write("half", 4), 0);
        // Gone without Commit: the old file stays and no temporary file is left.
    }
    EXPECT_EQ(test::ReadFile(path), "old content");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    CAtomicFileWriter writer;
    ASSERT_EQ(writer.Begin(path), 0);
    ASSERT_EQ(writer.File().Write("new", 3), 0);
    ASSERT_EQ(writer.Commit(), 0);
    EXPECT_EQ(test::ReadFile(path), "new");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u) << "the replaced file's mode is kept";
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFileWriter, NewFileTakesTheGivenModeAndFolderErrorsAreReported) {
    test::TempDir dir;
    CAtomicFileWriter writer;
    ASSERT_EQ(writer.Begin(dir / "fresh", 0640), 0);
    ASSERT_EQ(writer.Commit(), 0);
    struct stat info {};
    ASSERT_EQ(stat((dir / "fresh").c_str(), &info), 0);
    // A mask of 022 takes nothing from 0640, so 0640 is expected. The test leaves the process's
    // mask as it finds it, and one of 077 would give 0600 instead.
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~0022u);

    CAtomicFileWriter missing;
    // Both errors must come from Begin, before a caller has written anything. The second call also
    // shows that a writer whose Begin failed can be begun again.
    EXPECT_EQ(missing.Begin(dir / "no-folder/file"), ENOENT);
    EXPECT_EQ(missing.Begin(dir.Path()), EISDIR);
}

// Written through a link, the file it names is replaced in its own folder and keeps its
// mode, and the link stays. A link to a missing file creates that file; a chain that loops
// and a link to a folder are refused, with nothing written.
TEST(AtomicFileWriter, WritesThroughSymbolicLinks) {
    test::TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    const std::string target = dir.WriteFile("sub/target", "old");
    chmod(target.c_str(), 0640);
    // A relative link is resolved from the folder that holds it, not from the working directory.
    // "absolute" points to "relative", so following it takes two steps. symlink() stores its text
    // unchecked, which is what lets the dangling and looping links be made.
    ASSERT_EQ(symlink("sub/target", (dir / "relative").c_str()), 0);
    ASSERT_EQ(symlink((dir / "relative").c_str(), (dir / "absolute").c_str()), 0);
    ASSERT_EQ(symlink("sub/missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir / "to-folder").c_str()), 0);

    std::string followed;
    EXPECT_EQ(FollowLinks(dir / "absolute", followed), 0);
    EXPECT_EQ(followed, dir / "sub/target");
    // A path that is no link comes back unchanged.
    EXPECT_EQ(FollowLinks(target, followed), 0);
    EXPECT_EQ(followed, target);

    struct Case {
        const char* link;
        int begin;
        std::string written;  // where the text goes; empty when refused
    };
    const Case cases[] = {
        {"absolute", 0, target},
        {"dangling", 0, dir / "sub/missing"},
        {"loop-a", ELOOP, ""},
        {"to-folder", EISDIR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        CAtomicFileWriter writer;
        ASSERT_EQ(writer.BeginThroughLinks(dir / c.link), c.begin);
        if (c.begin != 0) {
            continue;
        }
        ASSERT_EQ(writer.File().Write("new", 3), 0);
        ASSERT_EQ(writer.Commit(), 0);
        EXPECT_EQ(test::ReadFile(c.written), "new");
        struct stat info {};
        // lstat reports on the link itself, where stat would follow it and report a regular file
        // even if the link had survived. A rename onto the link's own path would fail here.
        ASSERT_EQ(lstat((dir / c.link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The file and the one the dangling link named, nothing else.
    EXPECT_EQ(EntriesIn(dir / "sub"), 2u);
    // Seven entries are "sub" and the six links: relative, absolute, dangling, loop-a, loop-b and
    // to-folder. A temporary file made beside a link instead of beside its target would add to
    // them if left behind.
    EXPECT_EQ(EntriesIn(dir.Path()), 7u);
}

// The process's mask as the kernel reports it, read without changing it.
mode_t CurrentUmask() {
    // umask() can be read only by setting it, which would disturb the very mask the parallel test
    // watches, so the value is taken from the status file.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The line reads like "Umask:", a tab and "0027". substr(6) drops the label, stoul
            // skips the blank, and base 8 turns the digits into 027.
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    ADD_FAILURE() << "no Umask line in /proc/self/status";
    return 0;
}

// Sets the test's mask and puts the old one back.
class CUmaskScope {
public:
    // umask() returns the mask it replaces, so one call both sets and saves. The mask belongs to
    // the whole process, so threads that depend on it must be joined before the scope ends.
    // Copying is off because each copy would restore the mask once more.
    explicit CUmaskScope(mode_t mask) : m_old(umask(mask)) {}
    ~CUmaskScope() { umask(m_old); }
    CUmaskScope(const CUmaskScope&) = delete;
    CUmaskScope& operator=(const CUmaskScope&) = delete;

private:
    mode_t m_old;
};

// Gives the permission bits with set-uid, set-gid and sticky, without the file type. It follows
// links, and a path that cannot be read fails the test.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A writer that cleared the umask for a moment to learn it or to set an exact mode would let
// another thread create files open to everyone. Six threads make 900 files while the watcher looks
// for such a moment.
TEST(AtomicFileWriter, ParallelWritersLeaveTheUmaskAloneAndNewFilesFollowIt) {
    const CUmaskScope scope(027);
    test::TempDir dir;
    std::atomic<bool> writing{true};
    std::atomic<int> maskChanges{0};
    // Watches the mask, and makes folders while the writers run: none may come out open to
    // everyone.
    std::thread watcher([&] {
        for (int round = 0; writing.load(); ++round) {
            if (CurrentUmask() != 027) {
                ++maskChanges;
            }
            const std::string folder = dir / ("folder" + std::to_string(round));
            // Under 027 a folder asked for with 0777 comes out as 0750. Any other mode means that
            // the mask was different at the moment of the mkdir, even if the reading above missed
            // it.
            if (mkdir(folder.c_str(), 0777) == 0 && ModeOf(folder) != 0750) {
                ++maskChanges;
            }
        }
    });
    constexpr int kThreads = 6;
    constexpr int kFiles = 150;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                CAtomicFileWriter writer;
                const std::string path = dir / ("f" + std::to_string(t) + "-" + std::to_string(i));
                if (writer.Begin(path, i % 2 == 0 ? 0666 : 0444) != 0 ||
                    writer.File().Write("x", 1) != 0 || writer.Commit() != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // The flag is cleared only after the writers are joined, so the watcher covers all of their
    // work. It must be cleared before the watcher is joined, or its loop would never end.
    writing = false;
    watcher.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(maskChanges.load(), 0) << "the process's umask changed while files were written";
    EXPECT_EQ(CurrentUmask(), 027u);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = dir / ("f" + std::to_string(t) + "-" + std::to_string(i));
            // The mask 027 turns 0666 into 0640 for even numbers and 0444 into 0440 for odd ones.
            ASSERT_EQ(ModeOf(path), i % 2 == 0 ? 0640u : 0440u) << path;
        }
    }
}

TEST(AtomicFileWriter, TimeAndModeReachTheNewFileOnlyAndAFailureLeavesTheOldOneAsItWas) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("old", "old content");
    chmod(path.c_str(), 0444);
    // The first entry is the access time, left alone by UTIME_OMIT, and the second the
    // modification time. A fixed time in the past differs from both the present and newTime, so a
    // touched old file would show.
    timespec stamps[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const FileTime newTime = FileTimeFromUnix(1'600'000'000, 500'000);

    // Every way out short of a commit: the old file keeps content, mode, time and inode.
    for (const bool commitFails : {false, true}) {
        SCOPED_TRACE(commitFails ? "commit fails" : "abandoned");
        CAtomicFileWriter writer;
        // The 0666 given here is for a new file. As the target exists, its own 0444 counts, which
        // the mode check after the commit confirms.
        ASSERT_EQ(writer.Begin(path, 0666), 0);
        EXPECT_TRUE(writer.Replaces());
        writer.SetLastWriteTime(newTime);
        ASSERT_EQ(writer.File().Write("new", 3), 0);
        if (commitFails) {
            // A descriptor closed under the writer fails the commit as a failed write would.
            EXPECT_EQ(writer.File().Close(), 0);
            EXPECT_NE(writer.Commit(), 0);
        }
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(test::ReadFile(path), "old content");
    EXPECT_EQ(after.st_mode, before.st_mode);
    // A rename would bring in the new file's inode, so the same number proves that the old file
    // was never swapped out and put back as a copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    CAtomicFileWriter writer;
    ASSERT_EQ(writer.Begin(path, 0666), 0);
    writer.SetLastWriteTime(newTime);
    ASSERT_EQ(writer.File().Write("new", 3), 0);
    ASSERT_EQ(writer.Commit(), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(test::ReadFile(path), "new");
    EXPECT_EQ(after.st_mode & 07777, 0444u) << "the replaced file's mode";
    EXPECT_EQ(after.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(after.st_mtim.tv_nsec, 500'000);

    // A new file asked for read-only is read-only, and the umask still narrows it.
    const CUmaskScope scope(077);
    CAtomicFileWriter fresh;
    ASSERT_EQ(fresh.Begin(dir / "fresh", 0444), 0);
    EXPECT_FALSE(fresh.Replaces());
    ASSERT_EQ(fresh.Commit(), 0);
    // 0444 under the mask 077 leaves 0400.
    EXPECT_EQ(ModeOf(dir / "fresh"), 0400u);
}

// The write bits asked for apply to a replacement's old bits and to a new file's given
// ones alike, on the file before it is renamed into place.
TEST(AtomicFileWriter, WriteBitsChangeTheOldOrTheGivenBits) {
    struct Case {
        const char* what;
        int oldMode;  // -1: no file there yet
        WriteBits bits;
        mode_t expected;
    };
    // Begin is given 0444 in each case, so a result of 0640 can come only from the old file.
    // Clearing takes all three write bits, 0664 to 0444, while ownerWrite adds 0200 alone, 0444 to
    // 0644.
    const Case cases[] = {
        {"kept on a replacement", 0640, WriteBits::keep, 0640},
        {"taken from a replacement", 0664, WriteBits::clear, 0444},
        {"the owner's added to a read-only replacement", 0444, WriteBits::ownerWrite, 0644},
        {"a writable replacement stays as it was", 0640, WriteBits::ownerWrite, 0640},
        {"taken from a new file", -1, WriteBits::clear, 0444},
        {"the owner's added to a new file", -1, WriteBits::ownerWrite, 0644},
    };
    // 022 takes nothing from 0444 or 0644, so the new-file cases do not depend on the mask the
    // tests were started with.
    const CUmaskScope scope(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir / "file";
        if (c.oldMode >= 0) {
            dir.WriteFile("file", "old");
            // The mode is set by chmod because one given at creation would be narrowed by the
            // umask: 0664 would become 0644.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        CAtomicFileWriter writer;
        ASSERT_EQ(writer.Begin(path, 0444, c.bits), 0);
        ASSERT_EQ(writer.File().Write("new", 3), 0);
        ASSERT_EQ(writer.Commit(), 0);
        EXPECT_EQ(test::ReadFile(path), "new");
        EXPECT_EQ(ModeOf(path), c.expected);
    }
}

TEST(AtomicFileWriter, TemporaryNameCarriesTheProcessAndStaysAValidName) {
    test::TempDir dir;
    // 255 bytes is the longest name common Linux file systems take. A temporary name that simply
    // added its tag to such a target would be too long, so the target's part has to be shortened.
    for (const std::size_t length : {std::size_t{1}, std::size_t{200}, std::size_t{255}}) {
        const std::string name(length, 'n');
        CAtomicFileWriter writer;
        ASSERT_EQ(writer.Begin(dir / name), 0) << length;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // The target does not exist before Commit, so the one entry must be the temporary file.
        ASSERT_EQ(names.size(), 1u);
        const std::string& temporary = names.back();
        // The process id stands between two "~" so that a search for one process's files cannot
        // match a longer id: "~12~" is not found in "~123~".
        const std::string own =
            std::string(CAtomicFileWriter::kTemporaryTag) + "~" + std::to_string(getpid()) + "~";
        EXPECT_NE(temporary.find(own), std::string::npos) << temporary;
        EXPECT_LE(temporary.size(), 255u);
        // Abort must remove the file at once, while the writer still exists. The next length then
        // starts with an empty folder.
        writer.Abort();
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    }
}

TEST(DiskFile, OpenRegularForReadingRefusesWhatIsNotAFileWithoutWaiting) {
    test::TempDir dir;
    const std::string file = dir.WriteFile("settings", "a=1");
    ASSERT_EQ(symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        int expected;
    };
    // Links are followed and what they lead to decides: "link" opens, while "zero" is refused as a
    // device, whose reading would never end.
    const Case cases[] = {
        {"settings", 0}, {"link", 0},        {"pipe", ENXIO},
        {"zero", ENXIO}, {"folder", EISDIR}, {"missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pipe without a writer would hold a plain open for ever.
        auto opened = std::async(std::launch::async, [&] {
            CDiskFile opener;
            const int result = opener.OpenRegularForReading(dir / c.name);
            char byte = 0;
            std::size_t got = 0;
            if (result == 0) {
                EXPECT_EQ(opener.Read(&byte, 1, got), 0);
                EXPECT_EQ(got, 1u);
            }
            return result;
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the open waited";
        EXPECT_EQ(opened.get(), c.expected);
    }
}

TEST(FileAttributes, ReadOnlyIsTheAbsenceOfWriteBits) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("f", "x");
    chmod(path.c_str(), 0664);
    std::uint32_t attributes = 0;
    ASSERT_EQ(GetFileAttributes(path, attributes), 0);
    EXPECT_EQ(attributes, kAttributeNormal);

    ASSERT_EQ(SetFileAttributes(path, kAttributeReadOnly | kAttributeArchive), 0);
    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    ASSERT_EQ(GetFileAttributes(path, attributes), 0);
    // The mode has no place for the archive bit, so it is accepted when set but does not come
    // back.
    EXPECT_EQ(attributes, kAttributeReadOnly);

    ASSERT_EQ(SetFileAttributes(path, kAttributeNormal), 0);
    stat(path.c_str(), &info);
    // Clearing read-only gives write permission to the owner alone: 0444 becomes 0644, not the
    // 0664 the file began with.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_EQ(GetFileAttributes(dir.Path(), attributes), 0);
    EXPECT_EQ(attributes, kAttributeDirectory);
    EXPECT_EQ(GetFileAttributes(dir / "missing", attributes), ENOENT);
}

}  // namespace
}  // namespace qst::platform
