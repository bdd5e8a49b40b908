/*
 * Runs the Python test server as a child process and lets tests read its log. The constructor
 * turns the options into arguments, starts the server on two pipes and waits until it prints its
 * port. The pipe to its input stays open while the server is wanted; Stop ends and reaps the
 * process and closes both pipes, and is also the way out when the port never comes. What the
 * server did is read back from its log file, which is searched afresh on each query.
 */
#include "tests/support/TestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace qst::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The time the server has to act on SIGTERM before Stop kills it.
constexpr auto kStopGrace = std::chrono::seconds(3);
constexpr auto kWaitStep = std::chrono::milliseconds(10);
// A start slower than this is reported.
constexpr auto kSlowStart = std::chrono::seconds(3);

// Reads errno, so it must be called before anything else can change it.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Starts a program with an argument vector (no shell). Its stdin and stdout are the given
// descriptors, or /dev/null and the stderr file when they are -1; stderr goes to the file.
// Returns the child's process id.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd,
            const std::string& stderrPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        // The pipe ends are close-on-exec, but the copy made here is not, so the child keeps just
        // the ends it needs.
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else {
        // Output and errors may go to one file through two separate opens. Appending keeps them
        // from writing over each other.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Unlike posix_spawnp this does not search PATH, so args[0] must be a path.
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // The error comes as the return value; it is put into errno for SystemError to describe.
        errno = error;
        throw SystemError("cannot start " + args[0]);
    }
    return pid;
}

// A file that cannot be opened gives an empty text, so this can be used while building an error
// message.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blocks until the script ends, without a time limit, and puts its log into the exception when it
// fails.
void MakeCertificates(const std::string& folder, const std::string& log) {
    pid_t pid = Spawn({"/bin/bash", TestServer::ServerDirectory() + "/make_test_ca.sh", folder}, -1,
                      -1, log);
    int status = 0;
    // A signal can interrupt the wait while the script still runs, so only other errors give up.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw SystemError("waiting for make_test_ca.sh");
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("make_test_ca.sh failed: " + ReadText(log));
    }
}

// Gives the file name without its extension. Trusted leaves the switch and gets the name at the
// end.
const char* CertificateStem(ServerCertificate certificate) {
    switch (certificate) {
        case ServerCertificate::WrongHost:
            return "wronghost";
        case ServerCertificate::UnrelatedCa:
            return "other-server";
        case ServerCertificate::Trusted:
            break;
    }
    return "server";
}

}  // namespace

std::string TestServer::ServerDirectory() {
    // The environment variable goes before the folder compiled in, and an empty one counts as
    // unset.
    const char* overridden = std::getenv("QST_TEST_SERVER_DIR");
    if (overridden && *overridden) {
        return overridden;
    }
#ifdef QST_TEST_SERVER_DIR
    return QST_TEST_SERVER_DIR;
#else
    throw std::runtime_error("QST_TEST_SERVER_DIR is not set");
#endif
}

const std::string& TestServer::CertificateFolder() {
    // Made once: every TLS test of the process shares the same CA and certificates.
    static std::once_flag once;
    // Set only once the script has succeeded. If it throws, call_once does not count the call as
    // done, and the next caller tries again with a new folder.
    static std::unique_ptr<TempDir> folder;
    std::call_once(once, [] {
        auto made = std::make_unique<TempDir>();
        MakeCertificates(made->Path() + "/certs", made->Path() + "/make_test_ca.log");
        folder = std::move(made);
    });
    // Initialised after call_once has returned, when folder is certain to be set.
    static const std::string path = folder->Path() + "/certs";
    return path;
}

TestServer::TestServer(TestServerOptions options)
    : m_logPath(m_folder / "server-log.jsonl"), m_stderrPath(m_folder / "server-stderr.txt") {
    // Port 0 lets the system pick a free port, so servers running side by side do not collide;
    // ReadPort learns the number.
    std::vector<std::string> args = {kPython,  ServerDirectory() + "/qst_test_server.py",
                                     "--port", "0",
                                     "--mode", std::to_string(options.mode),
                                     "--log",  m_logPath};
    // Only mode 2 is given certificates, and the first such server of the process has them made.
    // WrongHost, for example, passes wronghost.pem and wronghost.key, while the CA file is ca.pem
    // for every choice.
    if (options.mode == 2) {
        std::string certs = CertificateFolder();
        std::string stem = certs + "/" + CertificateStem(options.certificate);
        args.insert(args.end(),
                    {"--cert", stem + ".pem", "--key", stem + ".key", "--ca", certs + "/ca.pem"});
    }
    // From here on an option left empty or zero adds no argument.
    if (!options.versions.empty()) {
        args.insert(args.end(), {"--versions", options.versions});
    }
    for (const auto& user : options.users) {
        args.insert(args.end(), {"--user", user});
    }
    if (!options.dataPath.empty()) {
        args.insert(args.end(), {"--data", options.dataPath});
    }
    if (options.serverExtension != 0) {
        args.insert(args.end(), {"--server-extension", std::to_string(options.serverExtension)});
    }
    if (!options.now.empty()) {
        args.insert(args.end(), {"--now", options.now});
    }
    // Bodies travel as files in the private folder: any bytes, any size.
    int bodyNumber = 0;
    // One numbering runs through both lists, so no body overwrites another. Login "ann", index 2
    // and name "a.txt" as the first prepared body give "ann:2:a.txt=" and then the path of
    // transfer-body-0; as a base the name is left out.
    for (const auto& [option, bodies] :
         {std::pair{"--prepare", &options.prepared}, std::pair{"--base", &options.bases}}) {
        for (const auto& body : *bodies) {
            std::string path =
                m_folder.WriteFile("transfer-body-" + std::to_string(bodyNumber++), body.bytes);
            std::string key = body.login + ":" + std::to_string(body.index);
            if (!body.name.empty() && std::string_view(option) == "--prepare") {
                key += ":" + body.name;
            }
            args.insert(args.end(), {option, key + "=" + path});
        }
    }
    args.insert(args.end(), {"--received", ReceivedFolder()});
    for (const auto& fault : options.faults) {
        args.insert(args.end(), {"--fault", fault});
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());

    int stdinPipe[2];
    int stdoutPipe[2];
    // Without close-on-exec the server would inherit the write end of its own input and never see
    // the end of file there.
    if (pipe2(stdinPipe, O_CLOEXEC) != 0) {
        throw SystemError("pipe");
    }
    if (pipe2(stdoutPipe, O_CLOEXEC) != 0) {
        close(stdinPipe[0]);
        close(stdinPipe[1]);
        throw SystemError("pipe");
    }
    try {
        m_pid = Spawn(args, stdinPipe[0], stdoutPipe[1], m_stderrPath);
    } catch (...) {
        // The descriptors are not yet in members, and a constructor that throws gets no destructor
        // call, so all four are closed by hand.
        for (int fd : {stdinPipe[0], stdinPipe[1], stdoutPipe[0], stdoutPipe[1]}) {
            close(fd);
        }
        throw;
    }
    // The child has its ends; this side keeps the write end of stdin open for the server's
    // whole life (end of file there tells it to exit) and reads the port from stdout.
    close(stdinPipe[0]);
    // If this side kept the write end, reading would not report an end of file when the server
    // exits early.
    close(stdoutPipe[1]);
    m_stdinFd = stdinPipe[1];
    m_stdoutFd = stdoutPipe[0];
    try {
        ReadPort(options.startTimeoutMs);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the server is
        // stopped here.
        Stop();
        throw;
    }
}

TestServer::~TestServer() {
    Stop();
}

void TestServer::ReadPort(int timeoutMs) {
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::milliseconds(timeoutMs);
    const auto waited = [started] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count()) +
               " ms";
    };
    std::string line;
    // A read may bring part of the line or more than it, so the bytes are gathered until a line
    // feed has come.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Also keeps a negative time from poll, which would take it as a wait without end.
        if (left <= 0) {
            throw std::runtime_error("the test server printed no port within " + waited() +
                                     "; stderr: " + ReadText(m_stderrPath));
        }
        pollfd readable{m_stdoutFd, POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            throw SystemError("poll");
        }
        // Neither a time-out nor an interruption decides anything here; the top of the loop checks
        // the clock.
        if (ready <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t count = read(m_stdoutFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is the end of file: no process holds the write end any more.
        if (count <= 0) {
            throw std::runtime_error("the test server exited before it listened, after " +
                                     waited() + "; stderr: " + ReadText(m_stderrPath));
        }
        line.append(buffer, static_cast<std::size_t>(count));
    }
    // A slow start is the machine's load, worth seeing beside a test that fails for time.
    if (std::chrono::steady_clock::now() - started > kSlowStart) {
        std::fprintf(stderr, "the test server listened after %s\n", waited().c_str());
    }
    line.resize(line.find('\n'));
    constexpr std::string_view kPrefix = "PORT ";
    if (line.rfind(kPrefix, 0) != 0) {
        throw std::runtime_error("unexpected first line from the test server: " + line);
    }
    // "PORT 40123" is read from its sixth character and gives 40123. Text that is no number gives
    // 0, which the range check refuses.
    m_port = std::atoi(line.c_str() + kPrefix.size());
    if (m_port <= 0 || m_port > 65535) {
        throw std::runtime_error("bad port line from the test server: " + line);
    }
}

// Looks without blocking. If the server has ended, this look also reaps it, so the status is
// stored for Stop to return and the process id is cleared.
bool TestServer::IsRunning() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        m_status = status;
        m_pid = -1;
        return false;
    }
    return done == 0;
}

// May be called again: without a process it only closes what is open and returns the stored
// status. That is the raw wait status, to be taken apart with WIFEXITED and its kin, or -1 when
// the wait failed.
int TestServer::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        bool reaped = false;
        while (!reaped && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            // An error other than an interruption means there is no child left to wait for, so the
            // loop ends instead of using up the grace time.
            if (done == m_pid || (done < 0 && errno != EINTR)) {
                m_status = done == m_pid ? status : -1;
                reaped = true;
            } else {
                std::this_thread::sleep_for(kWaitStep);
            }
        }
        if (!reaped) {
            kill(m_pid, SIGKILL);
            int status = 0;
            // SIGKILL cannot be caught, so this wait needs no limit; it only repeats after an
            // interruption.
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
        }
        // Once reaped, the id may be given to another process, so it must not be signalled again.
        m_pid = -1;
    }
    // Pointers, so that each member is set to -1 and a later call does not close the number again.
    for (int* fd : {&m_stdinFd, &m_stdoutFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    return m_status;
}

void TestServer::ReleaseHeldReplies() {
    if (m_pid > 0) {
        // SIGUSR1 ends a process that has no handler for it, so this relies on the server handling
        // the signal.
        kill(m_pid, SIGUSR1);
    }
}

// Login 7 and index 2 give the name "7-2". Whether the file exists is not checked.
std::string TestServer::ReceivedPath(int loginId, int index) const {
    return ReceivedFolder() + "/" + std::to_string(loginId) + "-" + std::to_string(index);
}

// Reads the file from the start each time, so lines added since the last call are seen. A log that
// does not exist yet gives no lines.
std::vector<std::string> TestServer::LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(m_logPath);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> TestServer::FindLogLines(const std::vector<std::string>& texts) const {
    std::vector<std::string> found;
    for (const auto& line : LogLines()) {
        // A line must hold every text, in any order; an empty list matches every line.
        bool all = true;
        for (const auto& text : texts) {
            all = all && line.find(text) != std::string::npos;
        }
        if (all) {
            found.push_back(line);
        }
    }
    return found;
}

std::size_t TestServer::Connections() const {
    // The search is on raw text, so the space after the colon is part of the match.
    return FindLogLines({"\"event\": \"connect\""}).size();
}

std::size_t TestServer::Requests(int code) const {
    // The comma after the number keeps code 12 from matching 120.
    return FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
        .size();
}

std::vector<std::string> TestServer::WaitForLogLines(const std::vector<std::string>& texts,
                                                     std::size_t count,
                                                     std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto found = FindLogLines(texts);
        // The log is searched before the clock is checked, so there is at least one look. At the
        // time-out the lines found so far come back, perhaps fewer than count, so the caller must
        // check the size.
        if (found.size() >= count || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qst::test
