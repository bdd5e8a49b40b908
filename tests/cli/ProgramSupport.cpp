/*
 * Runs a program on a pseudo-terminal and gathers what it prints. The constructor spawns it with
 * the terminal as its three standard streams, while the master side stays here for typing, reading
 * and querying the terminal settings. ReadUntil and Wait both collect output through ReadAvailable
 * into one transcript, so nothing is collected between those calls. Wait reaps the child once and
 * keeps the result; later calls return that same result.
 */
#include "tests/cli/ProgramSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace qst::test {
namespace {

constexpr auto kWaitStep = 10ms;

}  // namespace

std::string QstvCmdPath() {
    return QSTVCMD_PATH;
}

PtyProgram::PtyProgram(const std::vector<std::string>& args) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
    }
    // Close-on-exec keeps both descriptors out of spawned programs; the child opens the terminal
    // afresh by name below.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session: the terminal opened below becomes its controlling terminal, and the
    // program the foreground job on it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: the terminal must be open as descriptor 0
    // before it is copied to 1 and 2.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    std::vector<char*> argv = ArgumentVector(args);
    const int error = posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(slave);
    // posix_spawn reports failure through its return value. Marking the object done makes Wait
    // return the untouched result and keeps Signal from calling kill with -1, which would address
    // every process the user may signal.
    if (error != 0) {
        m_pid = -1;
        m_done = true;
    }
}

PtyProgram::~PtyProgram() {
    if (!m_done) {
        Wait(0ms);
    }
    if (m_master >= 0) {
        close(m_master);
    }
}

void PtyProgram::Type(const std::string& text) {
    [[maybe_unused]] const ssize_t written = write(m_master, text.data(), text.size());
}

void PtyProgram::ReadAvailable(int timeoutMs) {
    pollfd fd{m_master, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) {
        return;
    }
    char buffer[4096];
    const ssize_t got = read(m_master, buffer, sizeof buffer);
    if (got > 0) {
        m_transcript.append(buffer, static_cast<std::size_t>(got));
    } else {
        // The program has gone; nothing more will come.
        std::this_thread::sleep_for(kWaitStep);
    }
}

bool PtyProgram::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search starts again at m_mark after each read, so text split across two reads is still
    // found.
    while (m_transcript.find(text, m_mark) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ReadAvailable(50);
    }
    return true;
}

bool PtyProgram::TerminalIsCooked() const {
    termios settings{};
    if (tcgetattr(m_master, &settings) != 0) {
        return false;
    }
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

void PtyProgram::Signal(int signalNumber) {
    if (!m_done) {
        kill(m_pid, signalNumber);
    }
}

ProgramResult PtyProgram::Wait(std::chrono::milliseconds timeout) {
    if (m_done) {
        return m_result;
    }
    // The terminal is read meanwhile, so the program never blocks on a full terminal.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child still runs, so the loop alternates
        // between checking for the exit and reading output for up to 10 ms.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            if (WIFEXITED(status)) {
                m_result.exitCode = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                m_result.signal = WTERMSIG(status);
            }
            m_done = true;
            break;
        }
        ReadAvailable(10);
    }
    if (!m_done) {
        WaitChild(m_pid, 0ms, m_result);
        m_done = true;
    }
    ReadAvailable(0);
    m_result.out = m_transcript;
    return m_result;
}

}  // namespace qst::test
