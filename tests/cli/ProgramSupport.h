#pragma once

// Running the QSTVCmd program from the tests: over pipes and files with SpawnedProgram
// (tests/support), or on a pseudo-terminal with PtyProgram, which runs the program in a
// session of its own, so that the terminal is its controlling terminal and it is the
// foreground job, as at a console.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/SpawnedProgram.h"

namespace qst::test {

// The program under test.
std::string QstvCmdPath();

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
