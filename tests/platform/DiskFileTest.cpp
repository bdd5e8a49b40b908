#include "platform/DiskFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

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
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~0022u);

    CAtomicFileWriter missing;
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
    ASSERT_EQ(symlink("sub/target", (dir / "relative").c_str()), 0);
    ASSERT_EQ(symlink((dir / "relative").c_str(), (dir / "absolute").c_str()), 0);
    ASSERT_EQ(symlink("sub/missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir / "to-folder").c_str()), 0);

    std::string followed;
    EXPECT_EQ(FollowLinks(dir / "absolute", followed), 0);
    EXPECT_EQ(followed, dir / "sub/target");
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
        ASSERT_EQ(lstat((dir / c.link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The file and the one the dangling link named, nothing else.
    EXPECT_EQ(EntriesIn(dir / "sub"), 2u);
    EXPECT_EQ(EntriesIn(dir.Path()), 7u);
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
    EXPECT_EQ(attributes, kAttributeReadOnly);

    ASSERT_EQ(SetFileAttributes(path, kAttributeNormal), 0);
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_EQ(GetFileAttributes(dir.Path(), attributes), 0);
    EXPECT_EQ(attributes, kAttributeDirectory);
    EXPECT_EQ(GetFileAttributes(dir / "missing", attributes), ENOENT);
}

}  // namespace
}  // namespace qst::platform
