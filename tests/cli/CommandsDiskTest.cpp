// The console client when its own process fails under a get: a run killed during a get
// leaves a temporary folder, and perhaps a partial file beside the working copy, which the
// next run removes, and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CommandSession;
using test::ProgramResult;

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

// A child that waits until the object goes: a live process whose id a name may carry.
class CLiveProcess {
public:
    CLiveProcess() : m_pid(fork()) {
        if (m_pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~CLiveProcess() {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    CLiveProcess(const CLiveProcess&) = delete;
    CLiveProcess& operator=(const CLiveProcess&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid;
};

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
    const CLiveProcess live;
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
