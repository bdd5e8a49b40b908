// CZipFile beside gzip on the same 100 MiB of text-like data in one run: our compress
// (deflate level 6 through the file store, ending with the archive on disk) against
// `gzip -6`, and our expand against `gzip -d` (what gunzip runs). gzip is a black box
// started for every iteration, so its times include starting a process. Times are wall
// times; the compressed sizes show as counters, and the reporter prints the throughput
// ratio (gzip's time over ours) for each "<name>/ours" and "<name>/gzip" pair.
// Our expand writes the entry straight to disk, as gzip does: an entry of kLargeFileOnDisk
// or more never gets a memory image, whatever the store's budget. ZipExpandToDisk/ours
// expands with a budget of one byte besides, so smaller entries would take that path too.
//
// ZipPast2GiB/ours writes, checks (Python's zipfile, our expand, unzip -t) and removes
// archives past 2 GiB, which take the zip64 records; it needs about 7 GB of disk and a few
// minutes, so it runs only when the filter names it: --benchmark_filter=ZipPast2GiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/ZipFile.h"

extern char** environ;

namespace qst {
namespace {

constexpr std::size_t kDataSize = std::size_t{100} << 20;
constexpr const char* kGzip = "/usr/bin/gzip";
constexpr const char* kUnzip = "/usr/bin/unzip";
constexpr const char* kPython = "/usr/bin/python3";

// A private folder for the run's files, removed at exit.
class CBenchFolder {
public:
    CBenchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/qst-zip-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    ~CBenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

const CBenchFolder& Folder() {
    static const CBenchFolder folder;
    return folder;
}

// Text-like bytes: words, numbers and line breaks with runs of random bytes between.
std::string MixedData(std::size_t size) {
    static constexpr const char* kWords[] = {
        "project", "file", "version", "checkout", "label", "history", "branch", "share",
        "the",     "of",   "and",     "database", "user",  "comment", "$/",     "merge"};
    std::mt19937 random(2024);
    std::string data;
    data.reserve(size + 64);
    while (data.size() < size) {
        switch (random() % 10) {
            case 0:
                for (std::uint32_t n = 1 + random() % 64; n > 0; --n) {
                    data += static_cast<char>(random());
                }
                break;
            case 1:
                data += std::to_string(random() % 100000) + ' ';
                break;
            case 2:
                data += "\r\n";
                break;
            default:
                data += kWords[random() % std::size(kWords)];
                data += ' ';
        }
    }
    data.resize(size);
    return data;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The 100 MiB source, written once.
const std::string& MixedFile() {
    static const std::string path = [] {
        const std::string file = Folder() / "mixed.txt";
        WriteWholeFile(file, MixedData(kDataSize));
        return file;
    }();
    return path;
}

// Runs a program (no shell) with standard input and output redirected to files; the exit
// status, or -1 when it could not run.
int Spawn(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our files may be held by the store as memory images; the peers write to disk.
void Flush(const std::string& path) {
    if (StoreHasImage(path)) {
        StoreFlushFile(path);
    }
}

void SetThroughput(benchmark::State& state, std::uint64_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void SetCompressedSize(benchmark::State& state, const std::string& path) {
    std::error_code error;
    state.counters["compressed"] = static_cast<double>(std::filesystem::file_size(path, error));
}

void CompressOurs(benchmark::State& state) {
    const std::string& source = MixedFile();  // generated before the timing starts
    const std::string zip = Folder() / "ours.zip";
    try {
        CZipFile zipper;
        for (auto _ : state) {
            zipper.Compress(source, zip);
            Flush(zip);
        }
    } catch (const CQSTException& error) {
        state.SkipWithError(error.what());
        return;
    }
    SetThroughput(state, kDataSize);
    SetCompressedSize(state, zip);
}

void CompressGzip(benchmark::State& state) {
    const std::string& source = MixedFile();
    const std::string gz = Folder() / "gzip.gz";
    for (auto _ : state) {
        if (Spawn({kGzip, "-6", "-c", source}, gz) != 0) {
            state.SkipWithError("gzip -6 failed");
            return;
        }
    }
    SetThroughput(state, kDataSize);
    SetCompressedSize(state, gz);
}

void ExpandOurs(benchmark::State& state) {
    const std::string zip = Folder() / "expand.zip";
    const std::string output = Folder() / "ours.out";
    try {
        CZipFile zipper;
        zipper.Compress(MixedFile(), zip);
        Flush(zip);
        for (auto _ : state) {
            zipper.Expand(zip, output);
            Flush(output);
        }
    } catch (const CQSTException& error) {
        state.SkipWithError(error.what());
        return;
    }
    if (ReadWholeFile(output) != ReadWholeFile(MixedFile())) {
        state.SkipWithError("our expand gave other bytes");
        return;
    }
    SetThroughput(state, kDataSize);
}

// The same with a memory budget no output fits in: the store writes every output straight
// to disk, not only those of kLargeFileOnDisk or more.
void ExpandToDiskOurs(benchmark::State& state) {
    const std::uint64_t budget = StoreGetMemoryBudget();
    StoreSetMemoryBudget(1);
    ExpandOurs(state);
    StoreSetMemoryBudget(budget);
}

void ExpandGzip(benchmark::State& state) {
    const std::string gz = Folder() / "expand.gz";
    const std::string output = Folder() / "gzip.out";
    if (Spawn({kGzip, "-6", "-c", MixedFile()}, gz) != 0) {
        state.SkipWithError("gzip -6 failed");
        return;
    }
    for (auto _ : state) {
        if (Spawn({kGzip, "-d", "-c", gz}, output) != 0) {
            state.SkipWithError("gzip -d failed");
            return;
        }
    }
    SetThroughput(state, kDataSize);
}

// Writes `size` random bytes (they do not compress, so the archive is as large) and returns
// their CRC-32.
std::uint32_t WriteRandomFile(const std::string& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> chunk(1 << 17);
    std::uint32_t crc = crc32(0, nullptr, 0);
    for (std::uint64_t left = size; left > 0 && out;) {
        for (auto& word : chunk) {
            word = random();
        }
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, chunk.size() * sizeof(std::uint64_t)));
        const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
        left -= count;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return crc;
}

std::uint32_t FileCrc(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::uint32_t crc = crc32(0, nullptr, 0);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()),
                    static_cast<uInt>(in.gcount()));
    }
    return crc;
}

// Writes the record-size field of the zip64 end record of an archive this module wrote
// (no comment: the record lies 56 + 20 + 22 bytes before the end).
void SetZip64RecordSizeField(const std::string& zip, std::uint64_t value) {
    std::fstream file(zip, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(zip)) - 22 - 20 - 56 + 4);
    for (int i = 0; i < 8; ++i) {
        file.put(static_cast<char>(value >> (8 * i)));
    }
}

// Info-ZIP unzip's verdict. Its overlap check takes the zip64 end record to be 12 bytes
// longer than its record-size field says, so the field's 56 makes the record overlap the
// locator; the check is repeated with the field set to 44, then the field is restored.
std::string UnzipVerdict(const std::string& zip) {
    if (Spawn({kUnzip, "-tqq", zip}) == 0) {
        return "unzip -t accepts it";
    }
    SetZip64RecordSizeField(zip, 44);
    const bool acceptedWith44 = Spawn({kUnzip, "-tqq", zip}) == 0;
    SetZip64RecordSizeField(zip, 56);
    return acceptedWith44 ? "unzip -t refuses the record size 56, accepts 44"
                          : "unzip -t refuses it";
}

// Archives past 2 GiB: state.range(0) is the source's size in KiB. Just below 2 GiB, only
// the compressed size passes the limit; above it, both sizes do. Python's zipfile and our
// expand must read the archive; unzip's verdict is the label.
void Past2GiBOurs(benchmark::State& state) {
    if (benchmark::GetBenchmarkFilter().find("Past2GiB") == std::string::npos) {
        state.SkipWithError("runs only when asked: --benchmark_filter=ZipPast2GiB");
        for (auto _ : state) {
        }
        return;
    }
    const auto size = static_cast<std::uint64_t>(state.range(0)) * 1024;
    const std::string source = Folder() / "large.bin";
    const std::string zip = Folder() / "large.zip";
    const std::string output = Folder() / "large.out";
    const std::uint32_t crc = WriteRandomFile(source, size);
    try {
        CZipFile zipper;
        for (auto _ : state) {
            zipper.Compress(source, zip);
            Flush(zip);
        }
        state.counters["compressed"] = static_cast<double>(std::filesystem::file_size(zip));
        if (std::filesystem::file_size(zip) < (std::uint64_t{1} << 31)) {
            state.SkipWithError("the archive did not pass 2 GiB");
        } else if (Spawn({kPython, "-c",
                          "import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "sys.exit(z.testzip() is not None or z.infolist()[0].file_size != "
                          "int(sys.argv[2]))",
                          zip, std::to_string(size)}) != 0) {
            state.SkipWithError("Python's zipfile refused the archive");
        } else {
            zipper.Expand(zip, output);
            Flush(output);
            if (FileCrc(output) != crc) {
                state.SkipWithError("our expand gave other bytes");
            } else {
                state.SetLabel(UnzipVerdict(zip));
            }
        }
    } catch (const CQSTException& error) {
        state.SkipWithError(error.what());
    }
    for (const std::string& path : {source, zip, output}) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    SetThroughput(state, size);
}

BENCHMARK(CompressOurs)->Name("ZipCompress/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CompressGzip)->Name("ZipCompress/gzip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExpandOurs)->Name("ZipExpand/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExpandGzip)->Name("ZipExpand/gzip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExpandToDiskOurs)
    ->Name("ZipExpandToDisk/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ExpandGzip)->Name("ZipExpandToDisk/gzip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Past2GiBOurs)
    ->Name("ZipPast2GiB/ours")
    ->Arg((std::int64_t{2} << 20) - 32)
    ->Arg((std::int64_t{2} << 20) + 64 * 1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace qst
