/*
 * Runs real proxy programs as child processes for the tunnel tests. A factory prepares the files
 * and command line its program needs and passes them to Start, which spawns the child and returns
 * once the port answers a connection or the child has reported it. The child's pid and the
 * parent's pipe ends stay in the object until Stop, called by the destructor, ends the child and
 * closes them. The log methods read the child's files afresh at each call.
 */
#include "tests/net/ProxyPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this; through it the child inherits the environment of
// the test process.
extern char** environ;

namespace qst::test {
namespace {

using namespace std::chrono_literals;

// Bounds both ways of waiting for a start: probing the port and reading the port line.
constexpr auto kStartBound = 10s;
// Time a child has to end after SIGTERM before Stop sends SIGKILL.
constexpr auto kStopGrace = 3s;
constexpr auto kPollStep = 20ms;

constexpr const char* kDanted = "/usr/sbin/danted";
constexpr const char* kMicrosocks = "/usr/bin/microsocks";
constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";
constexpr const char* kPython = "/usr/bin/python3";

// A file that cannot be opened gives an empty string, not an error, so the log can be asked for
// before the child has created it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs before anything is spawned, so that a missing program is reported with the package to
// install instead of as a bare spawn error.
void RequireProgram(const char* path, const char* package) {
    if (access(path, X_OK) != 0) {
        throw std::runtime_error(std::string(path) + " is missing: install the Debian package " +
                                 package + " (scripts/test does)");
    }
}

// Tries one connection and drops it at once; the proxy sees a client that sends nothing. Failing
// to create a socket counts as not listening, so the caller tries again until its time is up.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

}  // namespace

// Binding to port 0, left by the zeroed address, makes the kernel pick an unused port, which
// getsockname then reads back. The socket is closed because the proxy has to bind the port itself;
// nothing holds the number meanwhile, so callers ask for it shortly before the start.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The text is taken before close, which may change errno.
        const std::string error = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("no free loopback port: " + error);
    }
    close(fd);
    return ntohs(address.sin_port);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// This also covers a failed start: when Start throws, the factory's unique_ptr destroys the
// object, and a child already spawned is ended.
RunningProxy::~RunningProxy() {
    Stop();
}

// readsPortLine decides where stdout goes and how readiness is learnt. With true, stdout is a pipe
// from which ReadPortLine takes the port; with false, it goes to output.txt and WaitUntilListening
// probes m_port, which must be set beforehand. args[0] must be a full path, as posix_spawn does
// not search PATH.
void RunningProxy::Start(const std::vector<std::string>& args, bool readsPortLine) {
    m_outputPath = m_folder / "output.txt";
    int stdinPipe[2];
    int stdoutPipe[2] = {-1, -1};
    // Close-on-exec keeps the original descriptors out of the child, while the dup2 copies stay
    // open there. Otherwise the child would hold the write end of its own stdin and never see
    // end-of-file on it.
    if (pipe2(stdinPipe, O_CLOEXEC) != 0 || (readsPortLine && pipe2(stdoutPipe, O_CLOEXEC) != 0)) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], STDIN_FILENO);
    if (readsPortLine) {
        posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], STDOUT_FILENO);
    } else {
        // stdout and stderr open the file separately and so have separate offsets; O_APPEND keeps
        // them from overwriting each other.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The error number is the return value, not errno, so it survives the cleanup below and can be
    // checked after it.
    const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(stdinPipe[0]);
    // Nothing is written here. The child's stdin reaches end-of-file when Stop closes this end or
    // the test process dies.
    m_stdinFd = stdinPipe[1];
    if (readsPortLine) {
        // If the parent kept this end, ReadPortLine would see no end-of-file when the child dies
        // early.
        close(stdoutPipe[1]);
        m_stdoutFd = stdoutPipe[0];
    }
    if (error != 0) {
        // After a failed spawn the pid is unspecified, and Stop signals any value above 0.
        m_pid = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
    if (readsPortLine) {
        ReadPortLine();
    } else {
        WaitUntilListening();
    }
}

void RunningProxy::WaitUntilListening() {
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    while (!Accepts(m_port)) {
        int status = 0;
        // This call reaps an ended child, so the pid is forgotten at once; the system may give the
        // number to another process, which Stop must not signal.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("the proxy ended at start: " + Output());
        }
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error("the proxy does not listen: " + Output());
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

// The line may arrive in pieces, such as "PORT 40" and then "123" with the newline, so they are
// joined until a newline is there. The time left is worked out anew for each poll, so all pieces
// share one bound.
void RunningProxy::ReadPortLine() {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd waiting{m_stdoutFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("the scripted proxy gave no port: " + Output());
        }
        char buffer[64];
        const ssize_t got = read(m_stdoutFd, buffer, sizeof(buffer));
        // Zero is end-of-file: no process holds the write end any more, normally because the child
        // has ended.
        if (got <= 0) {
            throw std::runtime_error("the scripted proxy ended at start: " + Output());
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    if (line.rfind("PORT ", 0) != 0) {
        throw std::runtime_error("unexpected first line of the scripted proxy: " + line);
    }
    // Skips the five characters of "PORT "; stoi stops at the newline, so "PORT 40123" gives
    // 40123.
    m_port = std::stoi(line.substr(5));
}

std::string RunningProxy::Output() const {
    return ReadAll(m_outputPath);
}

// Resets the pid and the descriptors to -1, so a second call does nothing.
void RunningProxy::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + kStopGrace;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                // SIGKILL cannot be caught, so this wait may block; it also reaps the child, which
                // would otherwise stay a zombie.
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kPollStep);
        }
        m_pid = -1;
    }
    for (int* fd : {&m_stdinFd, &m_stdoutFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Only Scripted sets m_logPath; the other proxies fall back to their captured output.
std::vector<std::string> RunningProxy::LogLines() const {
    std::istringstream in(ReadAll(m_logPath.empty() ? m_outputPath : m_logPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Texts match as plain substrings, in any order but within the same line. An empty list matches
// every line.
std::vector<std::string> RunningProxy::FindLogLines(const std::vector<std::string>& texts) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
        bool all = true;
        for (const std::string& text : texts) {
            all = all && line.find(text) != std::string::npos;
        }
        if (all) {
            found.push_back(line);
        }
    }
    return found;
}

// The configuration sends the log to stderr, which Start appends to output.txt, where LogLines
// finds it.
std::unique_ptr<RunningProxy> RunningProxy::Dante() {
    RequireProgram(kDanted, "dante-server");
    // The constructor is private, so std::make_unique cannot be used.
    std::unique_ptr<RunningProxy> proxy(new RunningProxy());
    proxy->m_port = FreeLoopbackPort();
    // Run as root, dante wants to know whom to become; otherwise it stays who it is.
    const std::string users =
        geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "";
    const std::string config = proxy->m_folder.WriteFile("danted.conf",
                                                         "logoutput: stderr\n"
                                                         "internal: 127.0.0.1 port = " +
                                                             std::to_string(proxy->m_port) +
                                                             "\n"
                                                             "external: 127.0.0.1\n"
                                                             "clientmethod: none\n"
                                                             "socksmethod: none\n" +
                                                             users +
                                                             "client pass {\n"
                                                             "    from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                                                             "}\n"
                                                             "socks pass {\n"
                                                             "    from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                                                             "    command: connect\n"
                                                             "    protocol: tcp\n"
                                                             "}\n");
    proxy->Start({kDanted, "-f", config, "-p", proxy->m_folder / "danted.pid", "-N", "1"}, false);
    return proxy;
}

std::unique_ptr<RunningProxy> RunningProxy::Microsocks(const std::string& user,
                                                       const std::string& password) {
    RequireProgram(kMicrosocks, "microsocks");
    std::unique_ptr<RunningProxy> proxy(new RunningProxy());
    proxy->m_port = FreeLoopbackPort();
    proxy->Start({kMicrosocks, "-i", "127.0.0.1", "-p", std::to_string(proxy->m_port), "-u", user,
                  "-P", password},
                 false);
    return proxy;
}

// The two credentials stand on one line parted by a space, so neither may contain blanks. The -d
// option keeps the program in the foreground, so the pid Start holds is the proxy's own.
std::unique_ptr<RunningProxy> RunningProxy::Tinyproxy(const std::string& user,
                                                      const std::string& password) {
    RequireProgram(kTinyproxy, "tinyproxy");
    std::unique_ptr<RunningProxy> proxy(new RunningProxy());
    proxy->m_port = FreeLoopbackPort();
    const std::string config =
        proxy->m_folder.WriteFile("tinyproxy.conf", "Port " + std::to_string(proxy->m_port) +
                                                        "\n"
                                                        "Listen 127.0.0.1\n"
                                                        "Timeout 60\n"
                                                        "MaxClients 20\n"
                                                        "Allow 127.0.0.1\n"
                                                        "BasicAuth " +
                                                        user + " " + password +
                                                        "\n"
                                                        "LogLevel Info\n");
    proxy->Start({kTinyproxy, "-d", "-c", config}, false);
    return proxy;
}

// The script picks its own port, so none is asked for here. Its log has a separate file, since
// stdout carries the port line.
std::unique_ptr<RunningProxy> RunningProxy::Scripted(const std::string& scriptJson) {
    std::unique_ptr<RunningProxy> proxy(new RunningProxy());
    const std::string script = proxy->m_folder.WriteFile("script.json", scriptJson);
    proxy->m_logPath = proxy->m_folder / "log.jsonl";
    proxy->Start({kPython, std::string(QST_TEST_PROXY_DIR) + "/scripted_proxy.py", "--script",
                  script, "--log", proxy->m_logPath},
                 true);
    return proxy;
}

}  // namespace qst::test
