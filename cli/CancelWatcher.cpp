#include "cli/CancelWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qst {
namespace {

// The signal handlers' state: only lock-free atomics and plain descriptors, since a
// handler may only read and write those.
std::atomic<bool> g_sigintCancels{false};
std::atomic<int> g_signalPipeWrite{-1};
int g_signalPipeRead = -1;
// The terminal's settings before a watcher changed them, for a handler to put back.
termios g_savedTerminal{};
std::atomic<int> g_changedTerminalFd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void RestoreTerminalFromHandler() {
    const int fd = g_changedTerminalFd.load();
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &g_savedTerminal);
    }
}

// Ends the process by the signal's default action, after the terminal is put back.
void DieBySignal(int signalNumber) {
    RestoreTerminalFromHandler();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    // Delivered when the handler returns and the signal is unblocked again.
    raise(signalNumber);
}

void OnConsoleSignal(int signalNumber) {
    const int savedErrno = errno;
    if (signalNumber == SIGINT && g_sigintCancels.load()) {
        const int fd = g_signalPipeWrite.load();
        if (fd >= 0) {
            const char byte = 'i';
            [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
        }
    } else {
        DieBySignal(signalNumber);
    }
    errno = savedErrno;
}

bool MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

void Drain(int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

bool IsForegroundTerminal(int fd) {
    return isatty(fd) != 0 && tcgetpgrp(fd) == getpgrp();
}

}  // namespace

bool InstallConsoleSignalHandlers() {
    static const bool installed = [] {
        int readEnd = -1;
        int writeEnd = -1;
        if (!MakePipe(readEnd, writeEnd)) {
            return false;
        }
        g_signalPipeRead = readEnd;
        g_signalPipeWrite = writeEnd;
        struct sigaction action {};
        action.sa_handler = OnConsoleSignal;
        sigemptyset(&action.sa_mask);
        // A prompt's read goes on after a Ctrl+C that only cancelled.
        action.sa_flags = SA_RESTART;
        bool ok = true;
        // SIGQUIT (the keyboard's quit key) and SIGPIPE (a reader of the output that has
        // gone) end the program too, and must not leave the terminal in single-key mode.
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            ok = sigaction(signalNumber, &action, nullptr) == 0 && ok;
        }
        return ok;
    }();
    return installed;
}

CCancelWatcher::CCancelWatcher(int terminalFd, TerminalCheck mayReadKeys)
    : m_terminalFd(terminalFd),
      m_mayReadKeys(mayReadKeys ? std::move(mayReadKeys) : IsForegroundTerminal) {
    if (!MakePipe(m_wakeRead, m_wakeWrite)) {
        m_wakeRead = -1;
        m_wakeWrite = -1;
    }
}

CCancelWatcher::~CCancelWatcher() {
    Stop();
    if (m_wakeRead >= 0) {
        close(m_wakeRead);
        close(m_wakeWrite);
    }
}

bool CCancelWatcher::Start(CancelAction action) {
    Stop();
    if (!IsReady()) {
        return false;
    }
    {
        std::lock_guard guard(m_lock);
        m_stop = false;
        m_keySeen = false;
        m_action = std::move(action);
    }
    Drain(m_wakeRead);
    if (g_signalPipeRead >= 0) {
        // A Ctrl+C of an earlier command is no cancel of this one.
        Drain(g_signalPipeRead);
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    g_sigintCancels = true;
    return true;
}

void CCancelWatcher::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    g_sigintCancels = false;
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    Wake();
    m_thread.join();
}

void CCancelWatcher::BeginPromptInput() {
    std::unique_lock guard(m_lock);
    m_promptActive = true;
    if (!m_thread.joinable()) {
        return;
    }
    guard.unlock();
    Wake();
    guard.lock();
    m_changed.wait(guard, [this] { return !m_terminalHeld; });
}

void CCancelWatcher::EndPromptInput() {
    {
        std::lock_guard guard(m_lock);
        m_promptActive = false;
    }
    Wake();
}

void CCancelWatcher::Wake() {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t ignored = write(m_wakeWrite, &byte, 1);
}

void CCancelWatcher::SettleTerminalLocked() {
    const bool wanted = !m_stop && !m_promptActive && !m_keySeen && m_terminalFd >= 0 &&
                        m_mayReadKeys(m_terminalFd);
    if (wanted && !m_terminalHeld) {
        termios settings{};
        if (tcgetattr(m_terminalFd, &settings) != 0) {
            return;
        }
        g_savedTerminal = settings;
        // Single keys, no echo; Ctrl+C still raises SIGINT.
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        g_changedTerminalFd = m_terminalFd;
        if (tcsetattr(m_terminalFd, TCSANOW, &settings) != 0) {
            g_changedTerminalFd = -1;
            return;
        }
        m_terminalHeld = true;
    } else if (!wanted && m_terminalHeld) {
        tcsetattr(m_terminalFd, TCSANOW, &g_savedTerminal);
        g_changedTerminalFd = -1;
        m_terminalHeld = false;
        m_changed.notify_all();
    }
}

void CCancelWatcher::Run() {
    for (;;) {
        bool readKeys = false;
        {
            std::lock_guard guard(m_lock);
            SettleTerminalLocked();
            if (m_stop) {
                m_changed.notify_all();
                return;
            }
            readKeys = m_terminalHeld;
        }
        pollfd fds[3] = {{m_wakeRead, POLLIN, 0},
                         {g_signalPipeRead, POLLIN, 0},
                         {readKeys ? m_terminalFd : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            Drain(m_wakeRead);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            Drain(g_signalPipeRead);
            m_action(false);
        }
        if (readKeys && fds[2].revents != 0) {
            char keys[64];
            const ssize_t got = read(m_terminalFd, keys, sizeof keys);
            bool cancelKey = false;
            for (ssize_t i = 0; i < got; ++i) {
                cancelKey = cancelKey || keys[i] == 'c' || keys[i] == 'C';
            }
            const bool terminalGone = (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                                      (got < 0 && errno != EINTR && errno != EAGAIN);
            std::lock_guard guard(m_lock);
            if (cancelKey && !m_promptActive) {
                m_action(true);
            }
            // After the cancel key, or when the terminal has gone, keys are read no more.
            if (cancelKey || terminalGone) {
                m_keySeen = true;
            }
        }
    }
}

}  // namespace qst
