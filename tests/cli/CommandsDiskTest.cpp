// The console client when the disk or its own process fails under a get: a write that
// fails (a file-size limit, or a small file system that is full) leaves the old copy
// exactly as it was, so the next get with room again replaces it; a run killed during a
// get leaves a temporary folder, and perhaps a partial file beside the working copy, which
// the next run removes, and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/LocalCache.h"
#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CommandSession;
using test::ProgramResult;
using test::ReadFile;

constexpr std::size_t kNewSize = 200 * 1024;

// $/P/big.bin: a small first version and a second of 200 KiB.
std::string Fixture() {
    return R"({"databases": {"Main": {
  "projects": [{"path": "$/P", "date": "2024-01-01T08:00:00"}],
  "files": {"$/P/big.bin": {"versions": [
    {"text": "old copy\n", "date": "2024-01-02T08:00:00"},
    {"text": ")" +
           std::string(kNewSize, 'n') + R"(", "date": "2024-02-01T08:00:00"}]}}}}})";
}

// Everything about a file that a failed get must leave alone.
struct FileState {
    std::string content;
    mode_t mode = 0;
    ino_t inode = 0;
    timespec modified{};

    static FileState Of(const std::string& path) {
        FileState state;
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        state.content = ReadFile(path);
        state.mode = info.st_mode;
        state.inode = info.st_ino;
        state.modified = info.st_mtim;
        return state;
    }
    bool operator==(const FileState& other) const {
        return content == other.content && mode == other.mode && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

void WriteAt(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Gets the first version, gets the second while `failing` makes its write fail, and checks
// that the old copy is untouched; then gets it again with room and finds the new version.
void ExpectAFailedGetLeavesTheOldCopy(CommandSession& session, const std::string& work,
                                      const std::function<ProgramResult()>& failingGet,
                                      const std::function<void()>& makeRoom,
                                      const std::string& reason) {
    const std::string file = work + "/big.bin";
    const ProgramResult first =
        session.Run({"GetFile", "-prj", "$/P", "-file", "big.bin", "-rev", "1", "-workdir", work});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const FileState before = FileState::Of(file);
    ASSERT_EQ(before.content, "old copy\n");
    ASSERT_EQ(before.mode & 0222, 0u) << "got read-only";
    const std::set<std::string> names = NamesIn(work);

    const ProgramResult failed = failingGet();
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_NE(failed.out.find("big.bin"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find(reason), std::string::npos) << failed.out;
    EXPECT_TRUE(FileState::Of(file) == before) << "content, mode, inode or time changed";
    EXPECT_EQ(NamesIn(work), names) << "nothing left beside it";

    makeRoom();
    const ProgramResult again = session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(again.out, session.LoginLines() + "Completed\n");
    EXPECT_EQ(ReadFile(file), std::string(kNewSize, 'n'));
    EXPECT_EQ(FileState::Of(file).mode & 0222, 0u);
}

TEST(CommandsDisk, AGetPastAFileSizeLimitLeavesTheOldCopyAsItWas) {
    CommandSession session(Fixture());
    const std::string work = session.Folder() / "work";
    ExpectAFailedGetLeavesTheOldCopy(
        session, work,
        [&] {
            const test::CFileSizeLimit limit(kNewSize / 2);
            return session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
        },
        [] {}, "File too large");
}

TEST(CommandsDisk, AGetOnAFullFileSystemLeavesTheOldCopyAsItWas) {
    CommandSession session(Fixture());
    const std::string mount = session.Folder() / "disk";
    fs::create_directories(mount);
    test::CSmallFileSystem disk(mount, 512 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string work = mount + "/work";
    ExpectAFailedGetLeavesTheOldCopy(
        session, work,
        [&] {
            disk.FillLeaving(kNewSize / 4);
            return session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
        },
        [&] { disk.Empty(); }, "There is not enough space on the disk");
}

// A project of many files, whose cache file is far larger than any one of them.
std::string ManyFilesFixture() {
    std::string files;
    for (int i = 0; i < 400; ++i) {
        files +=
            std::string(i == 0 ? "" : ",") + "\"$/P/file" + std::to_string(i) +
            ".txt\": {\"versions\": [{\"text\": \"x\\n\", \"date\": \"2024-01-02T08:00:00\"}]}";
    }
    return R"({"databases": {"Main": {
  "projects": [{"path": "$/P", "date": "2024-01-01T08:00:00"}],
  "files": {)" +
           files + "}}}}";
}

// The command's work done (the file checked out on the server and put in the working
// folder) and only the save of the cache file afterwards failing: the output says which
// step failed, and the exit status tells a script the change was made.
TEST(CommandsDisk, AFailedCacheSaveAfterTheWorkIsSaidAsSuchWithItsOwnExitStatus) {
    CommandSession session(ManyFilesFixture());
    const std::string work = session.Folder() / "work";
    const ProgramResult got = session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    ASSERT_EQ(got.exitCode, 0) << got.out;

    ProgramResult checkedOut;
    {
        // Room for the file and the settings, not for the cache of 400 files.
        const test::CFileSizeLimit limit(4096);
        checkedOut =
            session.Run({"CheckOutFile", "-prj", "$/P", "-file", "file7.txt", "-workdir", work});
    }
    EXPECT_EQ(checkedOut.exitCode, 2) << checkedOut.out;
    const std::string said = session.LoginLines() + "Completed\n" +
                             "The command's work was done, but saving the local cache file "
                             "failed: ";
    EXPECT_EQ(checkedOut.out.substr(0, said.size()), said) << checkedOut.out;
    EXPECT_NE(checkedOut.out.find("File too large"), std::string::npos) << checkedOut.out;
    struct stat info {};
    ASSERT_EQ(stat((work + "/file7.txt").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u) << "checked out: writable";

    // A failure of the work itself still ends with 1.
    const ProgramResult again =
        session.Run({"CheckOutFile", "-prj", "$/P", "-file", "nothing.txt", "-workdir", work});
    EXPECT_EQ(again.exitCode, 1) << again.out;
}

// The data folder full before the first command has made its cache file: the command's
// work is done, on the server and in the working folder, so the exit status says that only
// the save of the cache failed; and nothing is left in the cache file's place, neither an
// empty file nor one cut short, so the next command with room starts the cache afresh.
TEST(CommandsDisk, AFullDataFolderBeforeAnyCacheFileLeavesNoneAndOnlyTheSaveFails) {
    CommandSession session(Fixture());
    const std::string data = std::getenv("XDG_DATA_HOME");
    test::CSmallFileSystem disk(data, 256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    disk.FillLeaving(0);
    const std::string work = session.Folder() / "work";
    const std::string cacheFolder = data + "/Orvanta/Quillstone for VSS";
    const std::string cacheName =
        CacheServerName("127.0.0.1", session.Server().Port()) + "__Main_admin.qst";
    const std::string cacheFile = cacheFolder + "/" + cacheName;

    const ProgramResult full = session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    EXPECT_EQ(full.exitCode, 2) << full.out;
    const std::string said = session.LoginLines() + "Completed\n" +
                             "The command's work was done, but saving the local cache file "
                             "failed: ";
    EXPECT_EQ(full.out.substr(0, said.size()), said) << full.out;
    EXPECT_NE(full.out.find("No space left on device"), std::string::npos) << full.out;
    EXPECT_EQ(ReadFile(work + "/big.bin"), std::string(kNewSize, 'n'));
    EXPECT_FALSE(fs::exists(cacheFile)) << fs::file_size(cacheFile) << " bytes left";
    EXPECT_EQ(NamesIn(cacheFolder), std::set<std::string>{cacheName + ".lck"})
        << "nothing half-written beside it";

    disk.Empty();
    const ProgramResult again = session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(again.out, session.LoginLines() + "Completed\n");
    EXPECT_NE(ReadFile(cacheFile).find("big.bin"), std::string::npos) << "the cache holds the tree";
}

// The folders below the settings whose names carry the process id.
std::vector<std::string> FoldersOf(pid_t pid) {
    std::vector<std::string> found;
    const std::string tag = "~" + std::to_string(pid) + "~";
    for (const auto& entry : fs::recursive_directory_iterator(std::getenv("XDG_CONFIG_HOME"))) {
        if (entry.is_directory() &&
            entry.path().filename().string().find(tag) != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST(CommandsDisk, WhatARunKilledDuringAGetLeftIsRemovedByTheNextAndNothingElse) {
    CommandSession held(Fixture(), {"delay=65:60"});
    const std::string work = held.Folder() / "work";
    test::SpawnedProgram killed(held.Arguments({"GetProject", "-prj", "$/P", "-workdir", work}));
    // The server holds the package's reply: the body is with the client, which waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (held.Server().FindLogLines({"\"event\": \"hold\"", "\"held\": 65"}).empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the get never reached the body";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t pid = killed.Pid();
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait().signal, SIGKILL);
    const std::vector<std::string> leftFolders = FoldersOf(pid);
    ASSERT_EQ(leftFolders.size(), 1u) << "the killed run's temporary folder";

    // What a kill during the write of the working copy leaves, and what must stay: a file
    // of a run that still goes on, and the user's own files.
    const test::CLiveProcess live;
    const std::string partial = ".big.bin.~qst~" + std::to_string(pid) + "~Ab12Cd";
    const std::set<std::string> kept = {".big.bin.~qst~" + std::to_string(live.Pid()) + "~Ab12Cd",
                                        ".notes.~qst~draft", "notes.txt"};
    fs::create_directories(work);
    for (const std::string& name : kept) {
        WriteAt(work + "/" + name, "keep");
    }
    WriteAt(work + "/" + partial, "half a fi");

    CommandSession next(Fixture());
    const ProgramResult result = next.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(FoldersOf(pid).empty()) << leftFolders[0];
    std::set<std::string> expected = kept;
    expected.insert("big.bin");
    EXPECT_EQ(NamesIn(work), expected);
}

}  // namespace
}  // namespace qst
