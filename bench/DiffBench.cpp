// Our line compare (load both files, hash, diff) beside GNU `diff -d` on the same pair in
// the same run: two 1,000,000-line files with 1% of their lines changed at scattered
// places, and two 100,000-line files with half of their lines changed.
//
// Each iteration times both on the same files (in the page cache after the first run). The
// counters give both times, the ratio ours / GNU, the changed lines each found (they must
// agree: both find a shortest edit script) and the peak resident memory of each. A peak is
// measured in a fresh process, since a child started from this one would report this
// one's peak: the benchmark program starts itself again with QST_DIFFBENCH_CHILD set, and
// that instance runs one compare (ours in itself, GNU diff as its child) and prints the
// peak instead of running the benchmarks.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DynamicTextBuffer.h"

extern char** environ;

namespace qst::difftool {
namespace {

struct Pair {
    std::string first;
    std::string second;
};

// Source-like lines: a third repeat everywhere (braces, blank lines, common statements),
// the rest are statements whose names and numbers rarely repeat.
std::string CodeLine(std::mt19937& random) {
    static const char* const kRepeated[] = {
        "}", "", "{", "    }", "        return 0;", "    } else {", "        break;"};
    std::uniform_int_distribution<int> roll(0, 99);
    const int r = roll(random);
    if (r < 33) {
        return kRepeated[static_cast<std::size_t>(r) % std::size(kRepeated)];
    }
    std::uniform_int_distribution<std::uint32_t> number(0, 999999);
    return "    result_" + std::to_string(number(random) % 5000) + " = compute(item_" +
           std::to_string(number(random)) + ", " + std::to_string(number(random)) + ");";
}

// The base text and a copy with `changes` edits at random places: a third replace a line,
// a third delete one to three lines, a third insert one to three lines.
Pair MakePair(const std::string& folder, const std::string& name, int lines, int changes,
              std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> base;
    base.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        base.push_back(CodeLine(random));
    }
    std::vector<int> edit(static_cast<std::size_t>(lines), 0);  // 0 keep, 1-3 kinds
    std::uniform_int_distribution<int> where(0, lines - 1);
    std::uniform_int_distribution<int> kind(1, 3);
    for (int placed = 0; placed < changes;) {
        const int at = where(random);
        if (edit[static_cast<std::size_t>(at)] == 0) {
            edit[static_cast<std::size_t>(at)] = kind(random);
            ++placed;
        }
    }
    Pair pair{folder + "/" + name + ".a.txt", folder + "/" + name + ".b.txt"};
    std::ofstream first(pair.first, std::ios::binary);
    std::ofstream second(pair.second, std::ios::binary);
    std::uniform_int_distribution<int> span(1, 3);
    for (int i = 0; i < lines; ++i) {
        const std::string& line = base[static_cast<std::size_t>(i)];
        first << line << '\n';
        switch (edit[static_cast<std::size_t>(i)]) {
            case 0:
                second << line << '\n';
                break;
            case 1:
                second << CodeLine(random) << '\n';
                break;
            case 2:
                i += span(random) - 1;  // this line and up to two more are gone
                break;
            default:
                for (int n = span(random); n > 0; --n) {
                    second << CodeLine(random) << '\n';
                }
                second << line << '\n';
        }
    }
    return pair;
}

// The pairs' folder, removed with them when the program ends.
class CScratchFolder {
public:
    CScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qst-diffbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& Folder() {
    static const CScratchFolder kFolder;
    return kFolder.Path();
}

const Pair& MillionLines() {
    static const Pair kPair = MakePair(Folder(), "million", 1000000, 10000, 1);
    return kPair;
}

const Pair& HalfChanged() {
    static const Pair kPair = MakePair(Folder(), "half", 100000, 50000, 2);
    return kPair;
}

// Our whole compare of a pair; returns the changed lines of both sides.
int CompareOurs(const Pair& pair) {
    CDynamicTextBuffer first(pair.first);
    CDynamicTextBuffer second(pair.second);
    std::string message;
    if (!first.LoadFile(message) || !second.LoadFile(message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return -1;
    }
    CDiffHunkArray hunks;
    bool identical = false;
    if (!hunks.CompareTwoFiles(first, second, CompareOptions(), identical, message, true)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return -1;
    }
    int changed = 0;
    for (const CDiffHunk& hunk : hunks) {
        changed += std::max(hunk.changedLastA - hunk.changedFirstA + 1, 0);
        changed += std::max(hunk.changedLastB - hunk.changedFirstB + 1, 0);
    }
    return changed;
}

struct GnuRun {
    double seconds = 0;
    int changed = -1;
};

// GNU diff -d on the pair, its normal output read from a pipe and its changed lines counted.
GnuRun RunGnuDiff(const Pair& pair) {
    GnuRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = "diff";
    std::string minimal = "-d";
    std::string first = pair.first;
    std::string second = pair.second;
    char* argv[] = {program.data(), minimal.data(), first.data(), second.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "diff", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    // Counting lines that start with '<' or '>' as the output streams by.
    int changed = 0;
    bool lineStart = true;
    char buffer[1 << 16];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (lineStart && (buffer[i] == '<' || buffer[i] == '>')) {
                ++changed;
            }
            lineStart = buffer[i] == '\n';
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.changed = WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? changed : -1;
    return run;
}

constexpr char kChildVariable[] = "QST_DIFFBENCH_CHILD";

long ReadStatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

// The child's work: "ours" or "gnu", then the two paths, one a line. Returns the peak in KiB.
long MeasureInThisProcess(const std::string& task) {
    std::istringstream lines(task);
    std::string what;
    Pair pair;
    std::getline(lines, what);
    std::getline(lines, pair.first);
    std::getline(lines, pair.second);
    if (what == "ours") {
        return CompareOurs(pair) < 0 ? -1 : ReadStatusKiB("VmHWM");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execlp("diff", "diff", "-d", pair.first.c_str(), pair.second.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
        return -1;
    }
    return usage.ru_maxrss;
}

// Runs before main: an instance started for a measurement does only that.
[[maybe_unused]] const bool kMeasuringChild = [] {
    const char* task = std::getenv(kChildVariable);
    if (task == nullptr) {
        return false;
    }
    std::printf("%ld\n", MeasureInThisProcess(task));
    std::fflush(stdout);
    _exit(0);
}();

// Peak resident memory of one compare, measured in a fresh instance of this program.
long PeakKiB(const std::string& what, const Pair& pair) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const std::string variable =
        std::string(kChildVariable) + "=" + what + "\n" + pair.first + "\n" + pair.second;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (spawned != 0) {
        return -1;
    }
    waitpid(pid, nullptr, 0);
    return output.empty() ? -1 : std::strtol(output.c_str(), nullptr, 10);
}

void RunPair(benchmark::State& state, const Pair& pair) {
    double gnuSeconds = 0;
    double ourSeconds = 0;
    GnuRun gnu;
    int ours = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ours = CompareOurs(pair);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        ourSeconds += elapsed;
        gnu = RunGnuDiff(pair);
        gnuSeconds += gnu.seconds;
    }
    if (ours < 0 || gnu.changed < 0) {
        state.SkipWithError("a compare failed");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["gnu_ms"] = gnuSeconds / runs * 1000;
    state.counters["ours_ms"] = ourSeconds / runs * 1000;
    state.counters["ratio"] = ourSeconds / gnuSeconds;
    state.counters["ours_changed"] = ours;
    state.counters["gnu_changed"] = gnu.changed;
    state.counters["ours_peak_MiB"] = static_cast<double>(PeakKiB("ours", pair)) / 1024;
    state.counters["gnu_peak_MiB"] = static_cast<double>(PeakKiB("gnu", pair)) / 1024;
}

void DiffMillionLinesOnePercent(benchmark::State& state) {
    RunPair(state, MillionLines());
}

void DiffHundredThousandLinesHalfChanged(benchmark::State& state) {
    RunPair(state, HalfChanged());
}

BENCHMARK(DiffMillionLinesOnePercent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(DiffHundredThousandLinesHalfChanged)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace qst::difftool
