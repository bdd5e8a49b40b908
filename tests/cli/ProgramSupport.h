#pragma once

// Running the QSTVCmd program from the tests: started with posix_spawn and an argument
// vector, with the test process's own environment passed explicitly (the private home
// and XDG folders of the shared test main, so the program reads and writes only the
// test's settings), its output captured, and every wait bounded: a program still running
// at the end of its time is killed and the result says so.
//
// PtyProgram runs the program on a pseudo-terminal in a session of its own, so that the
// terminal is its controlling terminal and it is the foreground job, as at a console.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::test {

using namespace std::chrono_literals;

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

// The program under test.
std::string QstvCmdPath();

class SpawnedProgram {
public:
    // Standard input is a pipe the test writes and closes, or /dev/null.
    explicit SpawnedProgram(const std::vector<std::string>& args, bool inputPipe = false,
                            const std::string& folder = "");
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
    // Waits for the end; kills the program at the time-out.
    ProgramResult Wait(std::chrono::milliseconds timeout = 30s);

private:
    TempDir m_streams;
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_done = false;
    ProgramResult m_result;
};

// Runs the program to its end with the given standard input.
ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& input = "",
                         std::chrono::milliseconds timeout = 30s);

class PtyProgram {
public:
    explicit PtyProgram(const std::vector<std::string>& args);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Types text at the terminal.
    void Type(const std::string& text);
    // Reads the terminal until the transcript after the last mark holds the text.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout = 15s);
    // Later ReadUntil calls look only at what comes after this point.
    void Mark() { m_mark = m_transcript.size(); }
    const std::string& Transcript() const { return m_transcript; }
    // Whether the terminal reads whole lines with echo, as a shell leaves it.
    bool TerminalIsCooked() const;
    void Signal(int signalNumber);
    ProgramResult Wait(std::chrono::milliseconds timeout = 30s);

private:
    void ReadAvailable(int timeoutMs);

    int m_master = -1;
    pid_t m_pid = -1;
    bool m_done = false;
    std::string m_transcript;
    std::size_t m_mark = 0;
    ProgramResult m_result;
};

}  // namespace qst::test
