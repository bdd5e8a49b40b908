#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

using Words = std::vector<std::string>;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ArgumentTemplate, SplitsWithDoubleQuotesOnly) {
    const std::pair<const char*, Words> cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  -x   y  ", {"-x", "y"}},
        {"\"a b\" c", {"a b", "c"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed rest", {"unclosed rest"}},
        {"$HOME `id` $(id) 'single' a\\ b", {"$HOME", "`id`", "$(id)", "'single'", "a\\", "b"}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(SplitArgumentTemplate(text), words) << text;
    }
}

TEST(ArgumentTemplate, PlaceholdersAreReplacedInsideTheirWord) {
    const ArgumentPlaceholders placeholders = {{"%FILE%", "/a b/\"c\" %FILE%"}, {"%2%", "two"}};
    const std::pair<const char*, Words> cases[] = {
        {"%FILE%", {"/a b/\"c\" %FILE%"}},
        {"-o=%FILE% %2%%2%", {"-o=/a b/\"c\" %FILE%", "twotwo"}},
        {"\"%FILE% and %2%\"", {"/a b/\"c\" %FILE% and two"}},
        {"%file% %FILE", {"%file%", "%FILE"}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(ExpandArgumentTemplate(text, placeholders), words) << text;
    }
}

TEST(Process, ArgumentsArriveUnchangedAndExitStatusComesBack) {
    test::TempDir dir;
    const std::string out = dir / "out";
    const Words arguments = {"-c",
                             "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"",
                             out,
                             "two words",
                             "\"quoted\"",
                             "$(touch pwned)",
                             ""};
    pid_t pid = 0;
    ASSERT_EQ(SpawnProcess("/bin/sh", arguments, pid), 0);
    int exitCode = -1;
    ASSERT_EQ(WaitForProcess(pid, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadText(out), "[two words]\n[\"quoted\"]\n[$(touch pwned)]\n[]\n");

    ASSERT_EQ(SpawnProcess("sh", {"-c", "exit 3"}, pid), 0) << "found on PATH";
    ASSERT_EQ(WaitForProcess(pid, exitCode), 0);
    EXPECT_EQ(exitCode, 3);
    ASSERT_EQ(SpawnProcess("/bin/sh", {"-c", "kill -TERM $$"}, pid), 0);
    ASSERT_EQ(WaitForProcess(pid, exitCode), 0);
    EXPECT_EQ(exitCode, 128 + SIGTERM);

    EXPECT_EQ(SpawnProcess(dir / "missing-program", {}, pid), ENOENT);
    EXPECT_EQ(SpawnProcess("", {}, pid), ENOENT);
}

TEST(Process, AChildDoesNotInheritAnIgnoredSigpipe) {
    test::TempDir dir;
    const std::string out = dir / "status";
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGPIPE, &ignore, &previous);
    pid_t pid = 0;
    const int error = SpawnProcess("/bin/sh", {"-c", "cat /proc/$$/status > \"$0\"", out}, pid);
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_EQ(error, 0);
    int exitCode = -1;
    ASSERT_EQ(WaitForProcess(pid, exitCode), 0);

    std::istringstream status(ReadText(out));
    std::string line;
    unsigned long long ignored = ~0ULL;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
}

TEST(Process, ADetachedProgramIsCollectedWhenItEnds) {
    test::TempDir dir;
    const std::string out = dir / "pid";
    CProcessLauncher launcher;
    ASSERT_EQ(launcher.Launch("/bin/sh", {"-c", "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out}),
              0);
    ASSERT_TRUE(WaitForFile(out));
    const std::string proc = "/proc/" + std::to_string(std::stoi(ReadText(out)));
    // Once collected, the process is gone; a zombie would stay listed.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !std::filesystem::exists(proc);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(launcher.Launch(dir / "missing", {}), ENOENT);
}

}  // namespace
}  // namespace qst::platform
