// File transfer over loopback: the pool's get (request 65 over five transfer connections,
// packages split into files on disk) beside a plain socket copy of the same bytes, and the
// bytes a delta exchange puts on the wire beside rsync's on the same pair of files.
//
// The server side is a small in-process peer of the transfer connection: the handshake of
// the plain mode and request 65 answered from bodies held in memory. The raw copy sends
// the same bytes from memory over one TCP connection and writes them into the same files
// with write(2). Both write every file to disk; each iteration starts without the files.
//
//   TransferGetLargeFile / TransferGetSmallFiles: counters ours_MBps, raw_MBps and ratio
//     (ours over raw; the goal for the large file is at least 0.5).
//   TransferDeltaWire: a 50 MiB file with 1% changed in 512 scattered places; counters
//     signature and delta bytes, literal bytes, rsync's literal and total bytes (rsync
//     --no-whole-file -I --stats between two local files), and the ratios. Runs only when
//     rsync is installed.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"
#include "client/net/DeltaTransfer.h"
#include "client/net/FileTransfer.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ParallelTransfer.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/SocketChannel.h"
#include "client/net/StoreFileScope.h"

// Each benchmark works on seeded random bytes in a temporary folder and reports our figure beside
// a peer's as counters. For the gets, RunGet hands one job per body to the session's transfer
// pool, whose connections reach CPackageServer and are answered there from the same vector of
// bodies; RawCopySeconds then moves those bodies through a CListener of its own. The server holds
// the bodies by reference, so they must outlive it. The delta benchmark opens no socket: it passes
// signature, delta and rebuilt file through the folder, takes the file sizes as wire bytes, then
// runs rsync once and reads the statistics it printed.
extern char** environ;

namespace qst {
namespace {

constexpr std::size_t kLargeFile = std::size_t{200} << 20;
constexpr int kSmallFiles = 2000;
constexpr std::size_t kDeltaFile = std::size_t{50} << 20;
constexpr int kDeltaEdits = 512;
constexpr const char* kRsync = "/usr/bin/rsync";

// A temporary folder tied to the object's life: the destructor deletes it with everything in it.
// It cannot be copied, because the first copy destroyed would delete the folder under the other.
class CBenchFolder {
public:
    CBenchFolder() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the pattern would start at the root folder.
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/qst-transfer-bench-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and the pattern holds the real name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    ~CBenchFolder() {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The generator is taken by reference and advances, so successive calls give different bytes,
// while a fixed seed repeats the same sequence in every run.
std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    // The tail that fills no whole word takes one draw per byte: for size 13 the loop above writes
    // bytes 0 to 7, and this one starts at 13 - 5 = 8 and makes five draws.
    for (std::size_t i = size - size % 8; i < size; ++i) {
        bytes[i] = static_cast<char>(random());
    }
    return bytes;
}

// A loopback listener; Accept hands out connected sockets.
class CListener {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
    // reads it back. Once listen has succeeded, a client can connect before anybody calls Accept;
    // the connection waits in the backlog.
    CListener() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket, 32) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        m_port = ntohs(address.sin_port);
    }
    ~CListener() {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
    }
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;
    int Port() const { return m_port; }
    // Blocks until a client connects. The caller owns the descriptor it gets; -1 means that accept
    // failed.
    int Accept() const { return accept(m_socket, nullptr, nullptr); }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Sends a body from memory in the wire's pieces, framed by hand so that the peer costs as
// little as it can: a frame header, then the piece straight from memory.
bool SendBody(CSocketChannel& channel, const std::string& body) {
    // Sends one frame. With withSize the payload begins with the size of the whole body as four
    // bytes, which the length in the header must count: a piece of 1000 bytes is announced as
    // 1004.
    const auto frame = [&](const char* data, std::size_t count, bool withSize) {
        const auto length = static_cast<std::int32_t>(count + (withSize ? 4 : 0));
        const std::int32_t header[3] = {length, length, 0};
        if (channel.WriteHeader(header) != 0) {
            return false;
        }
        if (withSize && channel.WriteInt32(static_cast<std::int32_t>(body.size())) != 0) {
            return false;
        }
        return channel.SendAll(data, count) == 0;
    };
    // Only the first frame carries the total size. An empty body still sends that frame, with a
    // length of 4 and a size of 0, and the loop below does not run.
    std::size_t sent = std::min(body.size(), kFirstBodyPiece);
    if (!frame(body.data(), sent, true)) {
        return false;
    }
    while (sent < body.size()) {
        const std::size_t piece = std::min(body.size() - sent, kBodyPiece);
        if (!frame(body.data() + sent, piece, false)) {
            return false;
        }
        sent += piece;
    }
    return true;
}

// The server side of transfer connections in the plain mode, serving request 65 from
// bodies in memory, one thread per connection.
class CPackageServer {
public:
    explicit CPackageServer(const std::vector<std::string>& bodies)
        : m_bodies(bodies), m_acceptor([this] { AcceptLoop(); }) {}
    // The order matters: the flag is set before the wake-up connection, so that the acceptor,
    // coming back from Accept, sees it and leaves its loop instead of starting another thread.
    ~CPackageServer() {
        m_stopping = true;
        {
            // Wakes the acceptor.
            // A wake that fails leaves the acceptor to its time-out.
            CSocketChannel wake;
            if (wake.Create() == 0) {
                static_cast<void>(
                    wake.Connect("127.0.0.1", static_cast<std::uint16_t>(m_listener.Port())));
            }
        }
        // m_connections has no lock, because only the acceptor adds to it while it runs. The list
        // may be walked here only after this join.
        m_acceptor.join();
        for (auto& [fd, thread] : m_connections) {
            shutdown(fd, SHUT_RDWR);
            thread.join();
        }
    }
    CPackageServer(const CPackageServer&) = delete;
    CPackageServer& operator=(const CPackageServer&) = delete;
    int Port() const { return m_listener.Port(); }

private:
    void AcceptLoop() {
        while (!m_stopping) {
            const int fd = m_listener.Accept();
            // The flag is tested again after Accept, since it may have been set while the thread
            // was blocked there. A connection accepted by then, such as the destructor's own, is
            // closed unserved.
            if (fd < 0 || m_stopping) {
                if (fd >= 0) {
                    close(fd);
                }
                continue;
            }
            m_connections.emplace_back(fd, std::thread([this, fd] { Serve(fd); }));
        }
    }

    // Runs on the connection's own thread until a read or write fails, the peer ends the
    // connection, or a request other than 65 arrives.
    void Serve(int fd) {
        CSocketChannel channel;
        channel.Attach(fd);
        std::int32_t magic = 0;
        std::string version;
        const std::uint8_t zero[4] = {};
        // The order of reads and writes is the protocol itself, and the || chain keeps it:
        // operands run from left to right and the first failure ends the connection. The client's
        // magic and version are read to move past them but are not compared with anything.
        if (channel.ReadInt32(magic) != 0 || channel.WriteInt32(kHandshakeMagic) != 0 ||
            channel.WriteString(kClientVersion) != 0 || channel.WriteRaw4(zero) != 0 ||
            channel.WriteInt32(0) != 0 || channel.WriteString("") != 0 ||
            channel.WriteRaw4(zero) != 0 || channel.WriteInt32(0) != 0 ||
            channel.ReadString(version) != 0 || channel.WriteInt32(0) != 0 ||
            channel.WriteInt32(0) != 0 || channel.WriteRaw4(zero) != 0 ||
            channel.WriteInt32(0) != 0) {
            return;
        }
        CReceiveBuffer receive;
        CSendBuffer send;
        std::string package;
        try {
            while (receive.Receive(channel) == 0) {
                if (receive.GetByte() != 65) {
                    return;
                }
                // These three fields are read and dropped, because the buffer is read in sequence
                // and the count comes after them.
                receive.GetBool();
                receive.GetBool();
                receive.GetInt32();
                const std::int32_t count = receive.GetInt32();
                package.clear();
                for (std::int32_t i = 0; i < count; ++i) {
                    // The index is the one RunGet put in the job, a position in m_bodies. A
                    // negative value becomes a huge unsigned one, so at() throws for it as for any
                    // other index out of range.
                    const auto index = static_cast<std::size_t>(receive.GetInt32());
                    receive.GetString();
                    package += m_bodies.at(index);
                }
                // All requested bodies go out as one body, joined in the order of the request with
                // no separators. Bodies of 10 and 20 bytes arrive as 30, to be divided by the file
                // sizes.
                if (!SendBody(channel, package)) {
                    return;
                }
                // A second message follows the body, with one date per requested file. The date is
                // the same fixed one for all.
                send.Reset();
                for (std::int32_t i = 0; i < count; ++i) {
                    if (send.PutDate(platform::COleDateTime(2024, 1, 1, 12, 0, 0)) != 0) {
                        return;
                    }
                }
                if (send.Send(channel, false) != 0) {
                    return;
                }
            }
        } catch (...) {
        }
    }

    const std::vector<std::string>& m_bodies;
    CListener m_listener;
    std::atomic<bool> m_stopping{false};
    std::vector<std::pair<int, std::thread>> m_connections;
    // Must stay the last member: members are initialized in the order of declaration, and the
    // thread uses the listener, the flag and the list as soon as it starts.
    std::thread m_acceptor;
};

// write may accept fewer bytes than it was given, so the rest is offered again from where it
// stopped. A count of 0 writes nothing.
void WriteWhole(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done <= 0) {
            throw std::runtime_error("write failed");
        }
        data += done;
        count -= static_cast<std::size_t>(done);
    }
}

// The raw copy: the bytes of every body over one TCP connection, each written into its
// own file.
double RawCopySeconds(const std::vector<std::string>& bodies,
                      const std::vector<std::string>& paths) {
    CListener listener;
    // The clock starts once the listener is ready, so the time covers the connection, the sender
    // thread, and the creation and writing of the files.
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        const int fd = listener.Accept();
        for (const std::string& body : bodies) {
            WriteWhole(fd, body.data(), body.size());
        }
        close(fd);
    });
    CSocketChannel channel;
    // A loopback connection that cannot be made leaves nothing to measure.
    if (channel.Create() != 0 ||
        channel.Connect("127.0.0.1", static_cast<std::uint16_t>(listener.Port())) != 0) {
        std::fprintf(stderr, "cannot connect to the local listener\n");
        std::exit(1);
    }
    std::vector<char> buffer(1 << 20);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const int out = open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t left = bodies[i].size();
        while (left > 0) {
            // The stream has no framing; the sizes known from bodies mark where files end. Asking
            // for no more than what is left keeps bytes of the next file out of this one: with
            // bodies of 3 and 5 bytes, the first recv asks for at most 3.
            const ssize_t got =
                recv(channel.Descriptor(), buffer.data(), std::min(left, buffer.size()), 0);
            if (got <= 0) {
                throw std::runtime_error("raw copy ended early");
            }
            WriteWhole(out, buffer.data(), static_cast<std::size_t>(got));
            left -= static_cast<std::size_t>(got);
        }
        close(out);
    }
    sender.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes each file out of the store as well as off the disk, since the pool's files may pass
// through the store while the raw copy writes with plain system calls. A file that does not exist
// yet, as before the first iteration, is no error for unlink's caller here.
void RemoveFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        TryStoreDiscardFile(path);
        unlink(path.c_str());
    }
}

void RunGet(benchmark::State& state, const std::vector<std::string>& bodies) {
    CBenchFolder folder;
    CPackageServer server(bodies);
    // Declared after the server and the folder, so it is destroyed before them: the session goes
    // while its server still runs, and the folder is deleted last.
    CQSTClientSession session;
    CConnectionInfo info;
    info.host = "127.0.0.1";
    info.port = server.Port();
    std::vector<std::string> paths;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        paths.push_back(folder / ("file" + std::to_string(i)));
        total += bodies[i].size();
    }
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        RemoveFiles(paths);
        // The jobs are built anew for each iteration, because the transfer records its outcome
        // (done, message) in them.
        CTransferJobArray jobs;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            CTransferJob job;
            job.index = static_cast<std::int32_t>(i);
            job.localPath = paths[i];
            job.size = bodies[i].size();
            job.serverName = "body";
            jobs.push_back(job);
        }
        const auto start = std::chrono::steady_clock::now();
        session.GetTransferPool()->ReceiveFiles(jobs, 0, 0, 1, 0.0F, kConnectionLocal,
                                                folder.Path(), info, &session);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One file that did not arrive makes the timing meaningless, so the whole benchmark is
        // marked as failed and left.
        for (const CTransferJob& job : jobs) {
            if (job.done != 1) {
                state.SkipWithError(("a file did not arrive: " + job.message).c_str());
                return;
            }
        }
        // Only the time of ReceiveFiles is reported as the iteration's time. The raw copy runs in
        // the same iteration but is added up separately, and removing files counts for neither.
        state.SetIterationTime(seconds);
        ours += seconds;
        RemoveFiles(paths);
        raw += RawCopySeconds(bodies, paths);
    }
    RemoveFiles(paths);
    // Both sums run over all iterations, so the bytes are multiplied by the iteration count too.
    // With 4 s for ours and 2 s for raw, the ratio is 2 / 4 = 0.5: half the raw speed.
    const double megabytes =
        static_cast<double>(total) * static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(total) * state.iterations());
    state.counters["ours_MBps"] = megabytes / ours;
    state.counters["raw_MBps"] = megabytes / raw;
    state.counters["ratio"] = raw / ours;
}

void TransferGetLargeFile(benchmark::State& state) {
    std::mt19937_64 random(1);
    const std::vector<std::string> bodies{RandomBytes(random, kLargeFile)};
    RunGet(state, bodies);
}

void TransferGetSmallFiles(benchmark::State& state) {
    std::mt19937_64 random(2);
    std::vector<std::string> bodies;
    for (int i = 0; i < kSmallFiles; ++i) {
        // Sizes run from 1 to 16384 bytes, never 0. The size is drawn before RandomBytes starts
        // drawing the content, so the sequence stays repeatable.
        bodies.push_back(RandomBytes(random, 1 + random() % 16384));
    }
    RunGet(state, bodies);
}

// Runs a program (no shell) and returns what it printed.
std::string RunProgram(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers borrow the strings in arguments, which stay alive until the call returns;
        // the array must end with a null pointer.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The test of failed comes first so that waitpid is not called with a pid that was never set.
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
    std::ifstream in(output);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Finds the first "label: number" in rsync's statistics and drops the thousands separators:
// "Literal data: 524,288 bytes" gives 524288. The label becomes part of the regular expression
// unescaped, so it must hold no special characters.
std::uint64_t StatsNumber(const std::string& stats, const std::string& label) {
    const std::regex pattern(label + R"(: ([0-9,]+))");
    std::smatch match;
    if (!std::regex_search(stats, match, pattern)) {
        throw std::runtime_error("rsync printed no \"" + label + "\"");
    }
    std::string digits = match[1];
    std::erase(digits, ',');
    return std::stoull(digits);
}

void TransferDeltaWire(benchmark::State& state) {
    if (access(kRsync, X_OK) != 0) {
        state.SkipWithError("rsync is not installed");
        return;
    }
    CBenchFolder folder;
    std::mt19937_64 random(3);
    const std::string base = RandomBytes(random, kDeltaFile);
    std::string changed = base;
    // 52428800 / 100 / 512 = 1024 bytes per edit, and 512 edits of 1024 bytes make 524288, 1% of
    // the file. Places are drawn independently and may overlap, so the changed part can be a
    // little smaller.
    const std::size_t editSize = kDeltaFile / 100 / kDeltaEdits;
    for (int i = 0; i < kDeltaEdits; ++i) {
        const std::size_t at = random() % (changed.size() - editSize);
        const std::string fresh = RandomBytes(random, editSize);
        // Replaces as many bytes as it inserts, so the file keeps its length and the later edits
        // their range.
        changed.replace(at, editSize, fresh);
    }
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, destroyed at the end of this statement; the file is therefore
        // flushed and closed before its path is returned.
        std::ofstream(folder / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return folder / name;
    };
    const std::string basePath = write("base", base);
    const std::string newPath = write("new", changed);
    const std::string rsyncTarget = folder / "rsync-target";

    std::uint64_t signatureBytes = 0;
    std::uint64_t deltaBytes = 0;
    std::uint64_t literalBytes = 0;
    for (auto _ : state) {
        CDeltaSignature signature;
        CDeltaCoder().BuildDeltaSignature(basePath, signature);
        // The signature goes through a file and is read back as the block table, so the file's
        // size gives the bytes that would travel, and the delta is built from what a receiver
        // would have read.
        WriteDeltaSignatureFile(signature, folder / "signature");
        CDeltaBlockTable table;
        ReadDeltaSignatureFile(folder / "signature", table);
        CDeltaCoder().BuildDeltaInformation(newPath, table, folder / "delta");
        signatureBytes = StoreGetFileSize(folder / "signature");
        deltaBytes = StoreGetFileSize(folder / "delta");
        // The literal bytes: walk the records.
        CStoreReadFile delta(folder / "delta");
        std::string bytes(static_cast<std::size_t>(deltaBytes), '\0');
        ReadExactly(delta.File(), bytes.data(), bytes.size());
        literalBytes = 0;
        // The walk skips the first 4 bytes and stops when no more than 16 are left, so neither end
        // is taken for a record. Each record starts with two bytes, low byte first: with the flag
        // set, 4 more bytes follow and no literal data; otherwise the value is the number of
        // literal bytes after it. Bytes 2C 01 without the flag mean 300 literals, and at moves on
        // by 302.
        for (std::size_t at = 4; at + 16 < bytes.size();) {
            const unsigned head = static_cast<unsigned char>(bytes[at]) |
                                  static_cast<unsigned char>(bytes[at + 1]) << 8;
            at += 2;
            if ((head & kDeltaBlockRunFlag) != 0) {
                at += 4;
            } else {
                literalBytes += head;
                at += head;
            }
        }
        bool matches = false;
        // Rebuilding the new file from the base and the delta proves that the sizes measured
        // belong to a delta that works; a mismatch discards the result.
        CDeltaCoder().ApplyDeltaInformation(basePath, folder / "rebuilt", folder / "delta",
                                            folder / "rebuild", matches);
        if (!matches) {
            state.SkipWithError("the rebuilt file does not match");
            return;
        }
        TryStoreDeleteFile(folder / "rebuilt");
    }
    // rsync overwrites its target, so it gets a copy of the base and the base itself stays
    // unchanged.
    std::filesystem::copy_file(basePath, rsyncTarget,
                               std::filesystem::copy_options::overwrite_existing);
    // Between local paths rsync copies whole files unless --no-whole-file is given. It also skips
    // files whose size and modification time agree; the sizes here are equal, so -I makes sure the
    // file is processed.
    const std::string stats = RunProgram(
        {kRsync, "--no-whole-file", "-I", "--stats", newPath, rsyncTarget}, folder / "rsync-stats");
    const auto rsyncLiteral = static_cast<double>(StatsNumber(stats, "Literal data"));
    // Both directions are added, because our total also counts the signature, which travels the
    // opposite way to the delta.
    const auto rsyncTotal = static_cast<double>(StatsNumber(stats, "Total bytes sent") +
                                                StatsNumber(stats, "Total bytes received"));
    // Ours on the wire: the signature and the delta as bodies, plus the four messages'
    // 12-byte headers and the two control messages.
    const auto oursTotal = static_cast<double>(signatureBytes + deltaBytes + 4 + 4 + 12 * 6 + 12);
    state.counters["signature_bytes"] = static_cast<double>(signatureBytes);
    state.counters["delta_bytes"] = static_cast<double>(deltaBytes);
    state.counters["literal_bytes"] = static_cast<double>(literalBytes);
    state.counters["rsync_literal_bytes"] = rsyncLiteral;
    state.counters["rsync_total_bytes"] = rsyncTotal;
    state.counters["literal_ratio"] = static_cast<double>(literalBytes) / rsyncLiteral;
    state.counters["wire_ratio"] = oursTotal / rsyncTotal;
}

// UseManualTime takes the value given to SetIterationTime instead of the loop's own time, which
// would include the raw copy. The iteration counts are fixed, so the library does not repeat these
// long runs to reach its minimum time.
BENCHMARK(TransferGetLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TransferGetSmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// One iteration is enough: the counters are byte counts from fixed seeds, not timings.
BENCHMARK(TransferDeltaWire)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qst
