#pragma once

// Starting a program from the tests without a shell: posix_spawn with an argument vector
// (argv[0] is looked up on PATH unless it holds a "/"), the test process's own environment
// passed explicitly (the private home and XDG folders of the shared test main, so the
// program reads and writes only the test's settings), standard output and error captured,
// and every wait bounded unless the caller says otherwise: a program still running at the
// end of its time is killed and the result says so.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::test {

using namespace std::chrono_literals;

// A wait that lasts as long as the program runs.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

struct ProgramResult {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    bool timedOut = false;
    // The program's peak resident memory, in KiB (the kernel's count at its end).
    long peakMemoryKiB = 0;
    std::string out;
    std::string err;
};

// The argument vector posix_spawn takes: the strings' own buffers, then a null.
std::vector<char*> ArgumentVector(const std::vector<std::string>& args);
// Waits for the child within the time; kills it when the time is up.
void WaitChild(pid_t pid, std::chrono::milliseconds timeout, ProgramResult& result);

// A child that waits until the object goes: a live process whose id a test can hand out.
class CLiveProcess {
public:
    CLiveProcess();
    ~CLiveProcess();
    CLiveProcess(const CLiveProcess&) = delete;
    CLiveProcess& operator=(const CLiveProcess&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid;
};

class SpawnedProgram {
public:
    // Standard input is a pipe the test writes and closes, else the input file, else
    // /dev/null. An empty folder keeps the test's working folder.
    explicit SpawnedProgram(const std::vector<std::string>& args, bool inputPipe = false,
                            const std::string& folder = "", const std::string& inputFile = "");
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    void WriteInput(const std::string& text);
    void CloseInput();
    // Standard output so far.
    std::string Output() const;
    // Waits until standard output holds the text; false at the time-out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    void Signal(int signalNumber);
    // The program's process id (-1 when it did not start).
    pid_t Pid() const { return m_pid; }
    // Waits for the end; kills the program at the time-out.
    ProgramResult Wait(std::chrono::milliseconds timeout = 30s);

private:
    // Files rather than pipes: nothing can block however much either stream holds.
    TempDir m_streams;
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_done = false;
    ProgramResult m_result;
};

// Runs the program to its end with the given standard input.
ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& input = "",
                         std::chrono::milliseconds timeout = 30s);

// Runs the program to its end in the folder, standard input the file (empty: /dev/null),
// without a time limit.
ProgramResult Spawn(const std::vector<std::string>& args, const std::string& folder = "",
                    const std::string& inputFile = "");

}  // namespace qst::test
