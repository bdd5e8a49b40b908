#include "platform/Process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

extern char** environ;

namespace qst::platform {
namespace {

bool IsWordBlank(char c) {
    return c == ' ' || c == '\t';
}

// What the watcher writes into its pipe: first whether the program started (its id, or
// the errno of the start), then how it ended (its wait status).
enum class ReportKind : int { started, failed, ended };
struct Report {
    ReportKind kind;
    int value;
};

// Room for the watcher's few calls; its stack is a copy made with the rest of the memory.
constexpr std::size_t kWatcherStackSize = 64 * 1024;

// Everything the watcher needs, prepared before it is made: between its start and the
// program's, only async-signal-safe calls run (the process may have had other threads).
struct WatchPlan {
    const char* path;
    char* const* argv;
    int reportEnd;
    int readEnd;
};

bool WriteReport(int fd, const Report& report) {
    const char* bytes = reinterpret_cast<const char*>(&report);
    std::size_t written = 0;
    while (written < sizeof report) {
        const ssize_t done = write(fd, bytes + written, sizeof report - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// False at the end of the pipe (the watcher died) or on an error.
bool ReadReport(int fd, Report& report) {
    char* bytes = reinterpret_cast<char*>(&report);
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t done = read(fd, bytes + got, sizeof report - got);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(done);
    }
    return true;
}

void Collect(pid_t watcher) {
    // A child that sends no signal at its end is collected only by a wait that asks for
    // every kind of child.
    while (waitpid(watcher, nullptr, __WALL) < 0 && errno == EINTR) {
    }
}

// The watcher: starts the program, reports its start, waits for it and reports its end.
int WatchProgram(void* data) {
    const WatchPlan& plan = *static_cast<const WatchPlan*>(data);
    close(plan.readEnd);
    // Signals were blocked before this copy was made, so no handler of the process has run
    // in it; each goes back to its default, the ignored ones too for SIGCHLD (whose end the
    // wait below must see) and SIGPIPE (which the program must not inherit ignored).
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) != 0) {
            continue;
        }
        const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
            if (!ignored || number == SIGCHLD || number == SIGPIPE) {
                struct sigaction byDefault {};
                byDefault.sa_handler = SIG_DFL;
                sigaction(number, &byDefault, nullptr);
            }
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    volatile int startError = 0;
    const pid_t program = vfork();
    if (program == 0) {
        execve(plan.path, plan.argv, environ);
        startError = errno;
        _exit(127);
    }
    if (program < 0 || startError != 0) {
        const int error = program < 0 ? errno : startError;
        if (program > 0) {
            while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        WriteReport(plan.reportEnd, {ReportKind::failed, error});
        return 0;
    }
    if (!WriteReport(plan.reportEnd, {ReportKind::started, program})) {
        return 0;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(program, &status, 0);
    } while (waited < 0 && errno == EINTR);
    WriteReport(plan.reportEnd, waited == program ? Report{ReportKind::ended, status}
                                                  : Report{ReportKind::failed, errno});
    return 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file a program name starts: a name holding "/" is a path; another is looked up on
// PATH (its default when unset). Empty when nothing runnable is found.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* variable = std::getenv("PATH");
    const std::string folders = variable != nullptr ? variable : "/bin:/usr/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string path = folder + "/" + program;
        if (IsExecutableFile(path)) {
            return path;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::vector<std::string> SplitArgumentTemplate(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && IsWordBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> ExpandArgumentTemplate(std::string_view text,
                                                const ArgumentPlaceholders& placeholders) {
    std::vector<std::string> words = SplitArgumentTemplate(text);
    for (std::string& word : words) {
        std::string expanded;
        std::size_t position = 0;
        while (position < word.size()) {
            const std::pair<std::string, std::string>* match = nullptr;
            for (const auto& placeholder : placeholders) {
                if (!placeholder.first.empty() &&
                    word.compare(position, placeholder.first.size(), placeholder.first) == 0) {
                    match = &placeholder;
                    break;
                }
            }
            if (match != nullptr) {
                expanded += match->second;
                position += match->first.size();
            } else {
                expanded.push_back(word[position]);
                ++position;
            }
        }
        word = std::move(expanded);
    }
    return words;
}

CChildProcess::~CChildProcess() {
    if (m_reports < 0) {
        return;
    }
    std::thread([child = std::move(*this)]() mutable {
        int exitCode = 0;
        static_cast<void>(WaitForProcess(child, exitCode));
    }).detach();
}

CChildProcess::CChildProcess(CChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_watcher(std::exchange(other.m_watcher, -1)),
      m_reports(std::exchange(other.m_reports, -1)) {}

CChildProcess& CChildProcess::operator=(CChildProcess&& other) noexcept {
    if (this != &other) {
        CChildProcess dropped(std::move(*this));
        m_pid = std::exchange(other.m_pid, -1);
        m_watcher = std::exchange(other.m_watcher, -1);
        m_reports = std::exchange(other.m_reports, -1);
    }
    return *this;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 CChildProcess& child) {
    child = CChildProcess();
    if (program.empty()) {
        return ENOENT;
    }
    const std::string path = ProgramFile(program);
    if (path.empty()) {
        return ENOENT;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int reports[2];
    if (pipe2(reports, O_CLOEXEC) != 0) {
        return errno;
    }
    const std::unique_ptr<char[]> stack(new char[kWatcherStackSize]);
    WatchPlan plan{path.c_str(), argv.data(), reports[1], reports[0]};
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // No CLONE_VM: the watcher gets a copy of the memory, as with fork. No signal at its end
    // (the low byte of the flags): nothing the process does with SIGCHLD touches it.
    const pid_t watcher = clone(&WatchProgram, stack.get() + kWatcherStackSize, 0, &plan);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(reports[1]);
    if (watcher < 0) {
        close(reports[0]);
        return cloneError;
    }
    Report first{};
    if (!ReadReport(reports[0], first) || first.kind != ReportKind::started) {
        close(reports[0]);
        Collect(watcher);
        return first.kind == ReportKind::failed && first.value != 0 ? first.value : ECHILD;
    }
    child.m_pid = first.value;
    child.m_watcher = watcher;
    child.m_reports = reports[0];
    return 0;
}

int WaitForProcess(CChildProcess& child, int& exitCode) {
    if (child.m_reports < 0) {
        return ECHILD;
    }
    Report end{};
    const bool reported = ReadReport(child.m_reports, end);
    close(std::exchange(child.m_reports, -1));
    Collect(std::exchange(child.m_watcher, -1));
    child.m_pid = -1;
    if (!reported || end.kind != ReportKind::ended) {
        return reported && end.value != 0 ? end.value : ECHILD;
    }
    const int status = end.value;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::function<void()> afterExit) {
    CChildProcess child;
    if (const int error = SpawnProcess(program, arguments, child); error != 0) {
        return error;
    }
    std::thread([child = std::move(child), afterExit = std::move(afterExit)]() mutable {
        int exitCode = 0;
        // Nobody waits for a detached program's end but this thread.
        static_cast<void>(WaitForProcess(child, exitCode));
        if (afterExit) {
            afterExit();
        }
    }).detach();
    return 0;
}

int CProcessLauncher::Launch(const std::string& program,
                             const std::vector<std::string>& arguments) {
    return StartDetachedProcess(program, arguments);
}

}  // namespace qst::platform
