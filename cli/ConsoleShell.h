#pragma once

// The program shell of the console client: one command from the program's command line,
// and, after a successful Interactive command, the prompt loop that reads one command line
// at a time from the console or from a command file and runs each the same way.
//
// Every command runs between the start and the stop of a cancel watcher, which lives
// exactly as long as the command. "quit" or "q" (any case) alone on a line ends the loop,
// and so does the end of the console's input; the exit status is that of the last command run.
//
// Exit status: 0 when the last command succeeded or printed a help text, and after
// "-h"/"-?"; 1 when parsing failed, the command failed or was refused, Interactive failed
// to log in, or the program could not set itself up.

#include <string>
#include <vector>

#include "cli/CancelWatcher.h"
#include "cli/CmdLineParams.h"
#include "cli/CommandLines.h"

namespace qst {

class CConsoleShell {
public:
    // terminalFd: where the watcher reads the cancel key (standard input in the program).
    CConsoleShell(CConsoleIo io, ICommandDrivers& drivers, int terminalFd);

    // Runs the program's command line (args[0] the program) and, when it entered
    // interactive mode, the prompt loop. Returns the exit status.
    [[nodiscard]] int Run(const std::vector<std::string>& args);
    // The prompt loop, entered with the status of the command that started it.
    [[nodiscard]] int RunPromptLoop(int status);

    CCmdLineParams& Params() { return m_params; }
    // For the prompts: stops the watcher's reading of keys while they read the console.
    IConsoleInputGuard& InputGuard() { return m_watcher; }

private:
    // Runs the parsed command with a watcher; false when the watcher could not start.
    [[nodiscard]] bool RunWatchedCommand(int& status);
    // The next loop line's words; false when the console's input has ended.
    [[nodiscard]] bool ReadLoopLine(std::vector<std::string>& words);

    CConsoleIo m_io;
    ICommandDrivers& m_drivers;
    CCmdLineParams m_params;
    CCancelWatcher m_watcher;
    CCommandFileFollower m_follower;
};

// The values of -pwd and -ppwd in an argument list replaced by asterisks of the same
// length, where the program overwrites its own command line so that process listings do
// not show them after the start. args[0] is not looked at.
void ScrubPasswordArguments(int argc, char** argv);

}  // namespace qst
