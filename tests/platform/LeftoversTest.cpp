/*
 * Tests how leftover temporary entries are recognised by their names and cleared away. Such a name
 * joins a stem, the id of the process that made it and six letters or digits with tildes. The
 * removal tests use ids of ended and running processes, fill a scratch folder with entries that
 * should go and entries that should stay, and then trigger the clearing through an atomic file
 * write or a direct call. They compare the full listing of the folder afterwards, so a wrong
 * removal and a forgotten leftover both show.
 */
#include "platform/Leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/DiskFile.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t EndedProcess() {
    // The child leaves through _exit, so the copied test process runs no exit handlers and does
    // not flush buffers inherited from the parent.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    // Reaping matters: an unreaped child stays a zombie, and its id would still belong to an
    // existing process.
    waitpid(child, &status, 0);
    return child;
}


// Lists one level and does not descend. A set makes the comparison independent of the order in
// which the folder yields its entries.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(Leftovers, NamesParseOnlyInTheirOwnForm) {
    struct Case {
        const char* name;
        bool parses;
        const char* stem;
        pid_t pid;
    };
    // The id is the last field before the six characters, so a stem may hold tildes itself:
    // "~_~1202DM12345~99~zzzzzz" gives id 99. 99999999999 is refused because it does not fit a
    // 32-bit pid_t, and "1234~aB3dE9" because no stem precedes the id.
    const Case cases[] = {
        {".a.txt.~qst~1234~aB3dE9", true, ".a.txt.~qst", 1234},
        {"qst~7~XXXXXX", true, "qst", 7},
        {"~_~1202DM12345~99~zzzzzz", true, "~_~1202DM12345", 99},
        {".a.txt.~qst~1234~aB3dE", false, "", 0},   // five characters
        {".a.txt.~qst~1234~aB3dE!", false, "", 0},  // not a letter or digit
        {".a.txt.~qst~~aB3dE9", false, "", 0},      // no process id
        {".a.txt.~qst~0123~aB3dE9", false, "", 0},  // a leading zero
        {".a.txt.~qst~12a4~aB3dE9", false, "", 0},  // not a number
        {".a.txt.~qst~99999999999~aB3dE9", false, "", 0},
        {".a.txt.~qst~1234aB3dE9", false, "", 0},
        {"1234~aB3dE9", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view stem;
        pid_t pid = 0;
        ASSERT_EQ(ParseOwnedTempName(c.name, stem, pid), c.parses);
        if (c.parses) {
            EXPECT_EQ(stem, c.stem);
            EXPECT_EQ(pid, c.pid);
        }
    }
    std::string_view stem;
    pid_t pid = 0;
    // The prefix ends before the six characters, so the test supplies them to complete the name.
    const std::string own = OwnedTempNamePrefix("stem") + "abcdef";
    ASSERT_TRUE(ParseOwnedTempName(own, stem, pid));
    EXPECT_EQ(pid, getpid());
}

TEST(Leftovers, OnlyEntriesOfEndedProcessesThatNobodyHoldsAreRemoved) {
    const pid_t ended = EndedProcess();
    const test::CLiveProcess live;
    const std::string dead = std::to_string(ended);
    test::TempDir dir;
    // What a killed writer left, and what must stay.
    const std::string leftover = ".a.txt.~qst~" + dead + "~aB3dE9";
    // Serves both as the list of entries to create and as the expected survivors. Apart from the
    // user's file, the entries depart from the removable form in one respect, so a missing name
    // points at the rule that failed.
    const std::set<std::string> kept = {
        ".b.txt.~qst~" + std::to_string(live.Pid()) + "~aB3dE9",  // its writer runs
        ".c.txt.~qst~" + std::to_string(getpid()) + "~aB3dE9",    // this process's
        ".d.txt.~qst~" + dead + "~held00",                        // held by someone
        ".e.txt.~qst~" + dead + "~aB3dE",                         // not the form
        "a.txt",                                                  // the user's file
        "f.txt.~qst~" + dead + "~aB3dE9",                         // another stem
        ".g.txt.~qst~" + dead + "~link00",                        // a link
        ".h.txt.~qst~" + dead + "~fold00",                        // a folder
        ".i.txt.~qst~" + dead + "~pipe00",                        // a pipe
    };
    // The end of the name picks the kind of entry. The set is sorted and "." comes before "a", so
    // the link is made before a.txt exists; symlink does not need its target.
    for (const std::string& name : kept) {
        if (name.ends_with("link00")) {
            ASSERT_EQ(symlink((dir / "a.txt").c_str(), (dir / name).c_str()), 0);
        } else if (name.ends_with("fold00")) {
            ASSERT_EQ(mkdir((dir / name).c_str(), 0700), 0);
        } else if (name.ends_with("pipe00")) {
            ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
        } else {
            dir.WriteFile(name, "x");
        }
    }
    dir.WriteFile(leftover, "partial");
    const int holder = open((dir / (".d.txt.~qst~" + dead + "~held00")).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so it also conflicts with a second open
    // of the same file inside this process.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    // The first writer in the folder clears it; a writer in another folder touches nothing.
    test::TempDir other;
    other.WriteFile(leftover, "partial");
    CAtomicFileWriter writer;
    ASSERT_EQ(writer.Begin(dir / "new.txt"), 0);
    ASSERT_EQ(writer.Commit(), 0);
    // Closing drops the lock, so it has to wait until the writer has finished its pass over the
    // folder.
    close(holder);

    std::set<std::string> expected = kept;
    expected.insert("new.txt");
    EXPECT_EQ(NamesIn(dir.Path()), expected);
    EXPECT_EQ(NamesIn(other.Path()), std::set<std::string>{leftover});
}

TEST(Leftovers, FoldersGoWithWhatIsInThem) {
    const pid_t ended = EndedProcess();
    test::TempDir dir;
    test::TempDir outside;
    const std::string left = "~_~1202DM1~" + std::to_string(ended) + "~aaaaaa";
    const std::string mine = "~_~1202DM1~" + std::to_string(getpid()) + "~bbbbbb";
    // Has the ended id and the right stem but is a regular file, so a pass for folders must leave
    // it.
    const std::string file = "~_~1202DM1~" + std::to_string(ended) + "~cccccc";
    ASSERT_TRUE(fs::create_directories(dir / (left + "/sub")));
    // A link inside points out of the folder: what it points at stays.
    const std::string target = outside.WriteFile("keep", "keep");
    fs::create_symlink(target, dir / (left + "/sub/link"));
    ASSERT_TRUE(fs::create_directory(dir / mine));
    dir.WriteFile(file, "a file of the folder form");
    // The predicate sees the stem without id and ending, here "~_~1202DM1".
    RemoveLeftovers(dir.Path(), LeftoverKind::folder,
                    [](std::string_view stem) { return stem.starts_with("~_~"); });
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{mine, file}));
    EXPECT_EQ(test::ReadFile(target), "keep");
}

}  // namespace
}  // namespace qst::platform
