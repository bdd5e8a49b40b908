/*
 * Runs child programs for the tests and gathers how they ended and what they printed. The
 * SpawnedProgram constructor starts the child with its output going to files in a temporary
 * folder; input can then be written and closed, and Wait reaps the child and reads those files
 * into the result. RunProgram and Spawn wrap that sequence in one call. The done flag guards the
 * process id: once the child is reaped, or was not started, no signal is sent and no further wait
 * is made.
 */
#include "tests/support/SpawnedProgram.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qst::test {
namespace {

// The pause between two looks, in WaitChild and WaitForOutput alike, so a time-out may be passed
// by about this much.
constexpr auto kWaitStep = 10ms;

}  // namespace

// The pointers lead into the strings of args, which must therefore outlive the vector and stay
// unchanged. The cast only meets the signature of posix_spawn, which does not write to the
// strings.
std::vector<char*> ArgumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

void WaitChild(pid_t pid, std::chrono::milliseconds timeout, ProgramResult& result) {
    // Without a limit the wait blocks; with one it polls, so the time can be checked.
    const bool bounded = timeout != kNoTimeLimit;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        // wait4 is used because it also reports the resource use of this one child. With WNOHANG
        // it returns 0 while the child still runs.
        const pid_t done = wait4(pid, &status, bounded ? WNOHANG : 0, &usage);
        if (done == pid) {
            result.peakMemoryKiB = usage.ru_maxrss;
            break;
        }
        // On a real error the result keeps its defaults, so the exit code stays -1.
        if (done < 0 && errno != EINTR) {
            return;
        }
        // A blocking wait gets here only when a signal interrupted it, so it simply starts again.
        if (!bounded) {
            continue;
        }
        // The time is checked after the look at the child, so even a limit of 0 ms reports a
        // program that has already ended with its own status.
        if (std::chrono::steady_clock::now() - start >= timeout) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so that no zombie stays and status is
            // filled for the code below. The peak memory is not recorded on this path.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& args, bool inputPipe,
                               const std::string& folder, const std::string& inputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (inputPipe) {
        // Close-on-exec keeps the write end out of the child, which would otherwise hold its own
        // input open and never see its end. The copy made by dup2 does not carry the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                         inputFile.empty() ? "/dev/null" : inputFile.c_str(),
                                         O_RDONLY, 0);
    }
    const std::string outPath = m_streams / "out";
    const std::string errPath = m_streams / "err";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty()) {
        // File actions run in the order they were added, so a relative input file is opened from
        // the test's working folder, before the change of folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> argv = ArgumentVector(args);
    // posix_spawnp returns the error number instead of setting errno.
    const int error = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (inputPipe) {
        // With the read end held only by the child, a write after its end fails with EPIPE instead
        // of filling a pipe nobody reads.
        close(pipeFds[0]);
        m_input = pipeFds[1];
    }
    if (error != 0) {
        // A failed start does not throw. Wait then returns the default result with exit code -1,
        // and Signal never passes -1 to kill, which would address every process it may signal.
        m_pid = -1;
        m_done = true;
    }
}

SpawnedProgram::~SpawnedProgram() {
    // Ending the input comes first; the wait of 0 ms then reaps the child, or kills it if it still
    // runs.
    CloseInput();
    if (!m_done) {
        Wait(0ms);
    }
}

void SpawnedProgram::WriteInput(const std::string& text) {
    // A program that has already ended leaves the pipe without a reader: the write fails
    // with EPIPE, and the SIGPIPE it raises must not end the test process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    // The SIGPIPE of a failed write goes to the writing thread, so blocking it in this thread is
    // enough.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t written = 0;
    // A write may take only part of the text, so the loop goes on from where it stopped. After
    // CloseInput nothing is written.
    while (m_input >= 0 && written < text.size()) {
        const ssize_t n = write(m_input, text.data() + written, text.size() - written);
        if (n <= 0) {
            if (n < 0 && errno == EPIPE) {
                const timespec noWait{};
                // Takes the pending SIGPIPE away without waiting; otherwise it would be delivered
                // as soon as the old mask is back.
                sigtimedwait(&pipeSignal, nullptr, &noWait);
            }
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SpawnedProgram::CloseInput() {
    if (m_input >= 0) {
        close(m_input);
        // The mark makes a second call harmless: the number may by then belong to another open
        // file.
        m_input = -1;
    }
}

std::string SpawnedProgram::Output() const {
    return ReadFile(m_streams / "out");
}

bool SpawnedProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The output is read again from the start at each step and before the clock is checked, so
    // text already there is found even with a time-out of zero.
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    return true;
}

void SpawnedProgram::Signal(int signalNumber) {
    if (!m_done) {
        kill(m_pid, signalNumber);
    }
}

ProgramResult SpawnedProgram::Wait(std::chrono::milliseconds timeout) {
    // Only the first call waits. Later ones return the stored result, whatever time they give.
    if (!m_done) {
        WaitChild(m_pid, timeout, m_result);
        m_done = true;
        m_result.out = ReadFile(m_streams / "out");
        m_result.err = ReadFile(m_streams / "err");
    }
    return m_result;
}

ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& input,
                         std::chrono::milliseconds timeout) {
    // The whole input is written before the wait begins, so the time limit counts from the end of
    // the writing. Output cannot hold the program up meanwhile, since it goes to files.
    SpawnedProgram program(args, true);
    program.WriteInput(input);
    program.CloseInput();
    return program.Wait(timeout);
}

ProgramResult Spawn(const std::vector<std::string>& args, const std::string& folder,
                    const std::string& inputFile) {
    SpawnedProgram program(args, false, folder, inputFile);
    return program.Wait(kNoTimeLimit);
}

CLiveProcess::CLiveProcess() : m_pid(fork()) {
    if (m_pid == 0) {
        pause();
        // _exit skips the exit handlers and static destructors the child has copied from the test
        // process.
        _exit(0);
    }
}

CLiveProcess::~CLiveProcess() {
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

}  // namespace qst::test
