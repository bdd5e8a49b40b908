// Our three-way merge beside GNU `diff3 -m` on the same files in the same run: a base of
// 200,000 source-like lines and two versions of it, each with 2% of the lines edited at
// scattered places (a third replaced, a third deleted in runs of one to three, a third with
// one to three lines inserted), so that some edits of the two sides meet and conflict.
//
// Ours is the manual merge, which always writes its result (conflict markers included), so
// both write a merged file of the same size. Each iteration times both on the same files (in
// the page cache after the first run). The counters give both times, the ratio ours / diff3,
// and the conflicts each reported; the counts need not agree exactly, since among lines that
// repeat (braces, blank lines) the two may align an edit differently, and ours also counts
// the same change on both sides as a conflict.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "difftool/engine/DiffBlocks.h"

extern char** environ;

namespace qst::difftool {
namespace {

constexpr int kBaseLines = 200000;
constexpr int kEditsPerSide = kBaseLines / 50;  // 2%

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

// A copy of base with `edits` edits at distinct random lines.
std::vector<std::string> Edit(const std::vector<std::string>& base, int edits,
                              std::mt19937& random) {
    const int lines = static_cast<int>(base.size());
    std::vector<int> kind(static_cast<std::size_t>(lines), 0);  // 0 keep, 1-3 kinds
    std::uniform_int_distribution<int> where(0, lines - 1);
    std::uniform_int_distribution<int> pick(1, 3);
    for (int placed = 0; placed < edits;) {
        const int at = where(random);
        if (kind[static_cast<std::size_t>(at)] == 0) {
            kind[static_cast<std::size_t>(at)] = pick(random);
            ++placed;
        }
    }
    std::vector<std::string> out;
    out.reserve(base.size() + static_cast<std::size_t>(edits));
    for (int i = 0; i < lines; ++i) {
        const std::string& line = base[static_cast<std::size_t>(i)];
        switch (kind[static_cast<std::size_t>(i)]) {
            case 0:
                out.push_back(line);
                break;
            case 1:
                out.push_back(CodeLine(random));
                break;
            case 2:
                i += pick(random) - 1;  // this line and up to two more are gone
                break;
            default:
                for (int n = pick(random); n > 0; --n) {
                    out.push_back(CodeLine(random));
                }
                out.push_back(line);
        }
    }
    return out;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

struct MergeFiles {
    std::string folder;
    std::string base;
    std::string theirs;
    std::string yours;
};

// The files, removed with their folder when the program ends.
class CMergeFolder {
public:
    CMergeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qst-mergebench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_files.folder = pattern;
        std::mt19937 random(11);
        std::vector<std::string> base;
        base.reserve(kBaseLines);
        for (int i = 0; i < kBaseLines; ++i) {
            base.push_back(CodeLine(random));
        }
        m_files.base = pattern + "/base.txt";
        m_files.theirs = pattern + "/theirs.txt";
        m_files.yours = pattern + "/yours.txt";
        WriteLines(m_files.base, base);
        WriteLines(m_files.theirs, Edit(base, kEditsPerSide, random));
        WriteLines(m_files.yours, Edit(base, kEditsPerSide, random));
    }
    ~CMergeFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_files.folder, ignored);
    }
    CMergeFolder(const CMergeFolder&) = delete;
    CMergeFolder& operator=(const CMergeFolder&) = delete;

    const MergeFiles& Files() const { return m_files; }

private:
    MergeFiles m_files;
};

const MergeFiles& Files() {
    static const CMergeFolder kFolder;
    return kFolder.Files();
}

// Our merge into result.ours.txt; the number of conflicts, or -1 on failure.
int MergeOurs(const MergeFiles& files) {
    CDiffTextBuffer base(files.base);
    CDiffTextBuffer theirs(files.theirs);
    CDiffTextBuffer yours(files.yours);
    CDiffTextBuffer result(files.folder + "/result.ours.txt");
    CDiffBlockArray blocks;
    bool conflicts = false;
    std::string message;
    if (!blocks.MergeThreeBuffers(base, theirs, yours, result, kMergeManual, conflicts, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return -1;
    }
    return result.Counts().conflict;
}

// Conflict markers that open a conflict in a merged file.
int CountConflicts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    int conflicts = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<<<<<<", 0) == 0) {
            ++conflicts;
        }
    }
    return conflicts;
}

struct Diff3Run {
    double seconds = 0;
    bool ok = false;
};

// diff3 -m theirs base yours, its output written to result.diff3.txt.
Diff3Run RunDiff3(const MergeFiles& files) {
    Diff3Run run;
    const std::string output = files.folder + "/result.diff3.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = "diff3";
    std::string merge = "-m";
    std::string theirs = files.theirs;
    std::string base = files.base;
    std::string yours = files.yours;
    char* argv[] = {program.data(), merge.data(), theirs.data(),
                    base.data(),    yours.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "diff3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 0: merged cleanly, 1: conflicts; 2 is trouble.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return run;
}

void MergeTwoHundredThousandLinesTwoPercent(benchmark::State& state) {
    const MergeFiles& files = Files();
    double oursSeconds = 0;
    double diff3Seconds = 0;
    int ours = -1;
    bool diff3Ok = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ours = MergeOurs(files);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        oursSeconds += elapsed;
        const Diff3Run peer = RunDiff3(files);
        diff3Seconds += peer.seconds;
        diff3Ok = peer.ok;
    }
    if (ours < 0 || !diff3Ok) {
        state.SkipWithError("a merge failed");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["diff3_ms"] = diff3Seconds / runs * 1000;
    state.counters["ours_ms"] = oursSeconds / runs * 1000;
    state.counters["ratio"] = oursSeconds / diff3Seconds;
    state.counters["ours_conflicts"] = ours;
    state.counters["diff3_conflicts"] = CountConflicts(files.folder + "/result.diff3.txt");
}

BENCHMARK(MergeTwoHundredThousandLinesTwoPercent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace qst::difftool
