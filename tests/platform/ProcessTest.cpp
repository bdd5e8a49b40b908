/*
 * Tests starting other programs: cutting an argument template into words, filling its
 * placeholders, running a child and collecting its exit status, and launching a program nobody
 * waits for. Small shell scripts act as the children and report through their exit status or a
 * file in a scratch folder. Some tests change how this process treats signals, which affects the
 * whole process, so they put the old setting back before checking results. Process states are read
 * from Linux's /proc.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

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

// Reads up to the end of the stream instead of asking for a size, since files under /proc report a
// size of 0. A missing file gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls for about five seconds, then gives up, so a child that never writes its file fails the
// test instead of hanging it.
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
    // The value holds spaces, quotes and its own placeholder. It must stay within one word and not
    // be expanded again, so splitting comes before replacing and inserted text is not searched.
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
    // After -c and the script, the shell takes the next argument as $0, here the output file, and
    // the rest as "$@". The script puts brackets round each word, so the empty last argument shows
    // as [].
    const Words arguments = {"-c",
                             "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"",
                             out,
                             "two words",
                             "\"quoted\"",
                             "$(touch pwned)",
                             ""};
    CChildProcess child;
    ASSERT_EQ(SpawnProcess("/bin/sh", arguments, child), 0);
    int exitCode = -1;
    ASSERT_EQ(WaitForProcess(child, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadText(out), "[two words]\n[\"quoted\"]\n[$(touch pwned)]\n[]\n");

    ASSERT_EQ(SpawnProcess("sh", {"-c", "exit 3"}, child), 0) << "found on PATH";
    ASSERT_EQ(WaitForProcess(child, exitCode), 0);
    EXPECT_EQ(exitCode, 3);
    ASSERT_EQ(SpawnProcess("/bin/sh", {"-c", "kill -TERM $$"}, child), 0);
    ASSERT_EQ(WaitForProcess(child, exitCode), 0);
    // A child ended by a signal reports 128 plus its number, as shells do: 143 for SIGTERM, which
    // is 15.
    EXPECT_EQ(exitCode, 128 + SIGTERM);

    // The failure to find the program is the return value of the start itself, not an exit status
    // to be fetched later.
    EXPECT_EQ(SpawnProcess(dir / "missing-program", {}, child), ENOENT);
    EXPECT_EQ(SpawnProcess("", {}, child), ENOENT);
}

TEST(Process, AChildDoesNotInheritAnIgnoredSigpipeOrSigchld) {
    test::TempDir dir;
    const std::string out = dir / "status";
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, while a handler is reset to the default.
    // Ignoring is therefore the setting a child could inherit.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    struct sigaction previousChild {};
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGCHLD, &ignore, &previousChild);
    CChildProcess child;
    const int error = SpawnProcess("/bin/sh", {"-c", "cat /proc/$$/status > \"$0\"", out}, child);
    int exitCode = -1;
    const int waited = error == 0 ? WaitForProcess(child, exitCode) : error;
    // Restored before the assertions, because a failed ASSERT leaves the test at once.
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGCHLD, &previousChild, nullptr);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(waited, 0);

    std::istringstream status(ReadText(out));
    std::string line;
    // Starts with every bit set, so both checks fail if the SigIgn line is never found.
    unsigned long long ignored = ~0ULL;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    // The mask keeps signal n in bit n - 1: SIGPIPE, 13, is bit 12.
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ULL << (SIGCHLD - 1)), 0u);
}

// Whether the process still holds the program's end: a zombie of ours, or not yet ended.
bool HasNotEnded(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain one, so the search runs from
    // the end. The state letter follows the last parenthesis and a space. A process that is gone
    // gives empty text and counts as ended.
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// A host that loaded a library of ours does with SIGCHLD what it likes: ignore it (the
// kernel then discards its children's ends) or reap every ended child in a handler. The
// program's exit status still comes back.
TEST(Process, TheExitStatusComesBackWhateverTheProcessDoesWithSigchld) {
    struct Row {
        const char* what;
        void (*disposition)(int);
        bool reapedFirst;  // the host reaps with waitpid(-1) before the library waits
    };
    const Row rows[] = {
        {"default", SIG_DFL, false},
        {"ignored", SIG_IGN, false},
        {"reaped by the host", SIG_DFL, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        struct sigaction use {};
        use.sa_handler = row.disposition;
        struct sigaction previous {};
        sigaction(SIGCHLD, &use, &previous);
        CChildProcess child;
        int exitCode = -1;
        int waited = -1;
        const int started = SpawnProcess("/bin/sh", {"-c", "exit 5"}, child);
        if (started == 0) {
            if (row.reapedFirst) {
                // Waits until the child is a zombie. Otherwise waitpid with WNOHANG could find it
                // still running, return 0 and leave its status for the library after all.
                for (int i = 0; i < 1000 && HasNotEnded(child.Pid()); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                while (waitpid(-1, nullptr, WNOHANG) > 0) {
                }
            }
            // In the last row the status is already consumed here, so it must reach the caller by
            // another way than waitpid on this child.
            waited = WaitForProcess(child, exitCode);
        }
        sigaction(SIGCHLD, &previous, nullptr);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(waited, 0);
        EXPECT_EQ(exitCode, 5);
    }
}

TEST(Process, ADetachedProgramIsCollectedWhenItEnds) {
    test::TempDir dir;
    const std::string out = dir / "pid";
    CProcessLauncher launcher;
    // The id is written to a second name and then moved, so the awaited file never appears half
    // written.
    ASSERT_EQ(launcher.Launch("/bin/sh", {"-c", "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out}),
              0);
    ASSERT_TRUE(WaitForFile(out));
    const std::string proc = "/proc/" + std::to_string(std::stoi(ReadText(out)));
    // Once collected, the process is gone; a zombie would stay listed.
    bool gone = false;
    // The file can appear shortly before the shell ends, so the check is repeated for up to about
    // five seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !std::filesystem::exists(proc);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(launcher.Launch(dir / "missing", {}), ENOENT);
}

}  // namespace
}  // namespace qst::platform
