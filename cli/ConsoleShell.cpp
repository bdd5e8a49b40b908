/*
 * Runs the command given to the program and, if interactive mode is on afterwards, a prompt loop
 * that runs one command per line. Both paths parse first and then go through RunWatchedCommand,
 * which lets the watcher cancel a running operation. The status of the last line run or refused
 * becomes the exit status.
 */
#include "cli/ConsoleShell.h"

#include <cstring>
#include <ostream>

#include "cli/CommandTable.h"
#include "cli/TextHelpers.h"

namespace qst {
namespace {

// The help of Interactive tells the user to type "q"; "quit" is the loop's own word.
bool IsQuitWord(const std::string& word) {
    return EqualsNoCase(word, "quit") || EqualsNoCase(word, "q");
}

}  // namespace

CConsoleShell::CConsoleShell(CConsoleIo io, ICommandDrivers& drivers, int terminalFd)
    : m_io(io), m_drivers(drivers), m_params(io, &drivers), m_watcher(terminalFd) {}

int CConsoleShell::Run(const std::vector<std::string>& args) {
    if (!m_watcher.IsReady()) {
        return 1;
    }
    if (args.size() >= 2 && (EqualsNoCase(args[1], "-h") || EqualsNoCase(args[1], "-?"))) {
        m_io.out << CommandListText();
        m_io.out.flush();
        return 0;
    }
    if (m_params.ParseParameters(args) != 0) {
        m_io.out.flush();
        return 1;
    }
    int status = 1;
    if (!RunWatchedCommand(status)) {
        return 1;
    }
    if (m_params.Values().interactiveRequested != 0 && m_params.IsInteractive() == 0) {
        // Interactive could not connect or log in.
        return 1;
    }
    if (m_params.IsInteractive() == 0) {
        return status;
    }
    return RunPromptLoop(status);
}

int CConsoleShell::RunPromptLoop(int status) {
    std::vector<std::string> words;
    while (m_params.IsInteractive() != 0) {
        m_io.out << "QSTV>";
        m_io.out.flush();
        const bool gotLine = ReadLoopLine(words);
        // Only a line of that single word ends the loop; "q now" goes to the parser. ReadLoopLine
        // never reports an end for a command file, so there the quit word has to come from the
        // file.
        if (!gotLine || (words.size() == 1 && IsQuitWord(words[0]))) {
            m_params.SetInteractive(0);
            m_io.out << "\n";
            m_io.out.flush();
            break;
        }
        m_params.Reset();
        if (m_params.ParseParameters(words) != 0) {
            // A line that fails to parse counts as a failed command but does not end the loop;
            // quitting right after it returns 1.
            status = 1;
            continue;
        }
        if (!RunWatchedCommand(status)) {
            status = 1;
            break;
        }
        m_io.out << "\n";
        m_io.out.flush();
    }
    return status;
}

bool CConsoleShell::RunWatchedCommand(int& status) {
    CCmdLineParams& params = m_params;
    ICommandDrivers& drivers = m_drivers;
    const bool started = m_watcher.Start([&params, &drivers](bool fromKey) {
        // Between operations there is nothing to cancel, so the call is ignored.
        if (params.OperationRunning().load() == 0) {
            return;
        }
        drivers.RequestCancel();
        params.Cancelled() = 1;
        // Clearing the flag makes later calls return at the test above, so a key cancels an
        // operation once.
        if (fromKey) {
            params.OperationRunning() = 0;
        }
    });
    if (!started) {
        m_io.out << "Failed to create thread.\n";
        m_io.out.flush();
        return false;
    }
    status = m_params.Execute();
    m_watcher.Stop();
    m_io.out.flush();
    return true;
}

bool CConsoleShell::ReadLoopLine(std::vector<std::string>& words) {
    const std::string& commandFile = m_params.GetCommandFile();
    if (commandFile.empty()) {
        return ReadConsoleCommandLine(m_io.in, words);
    }
    const std::string line = m_follower.ReadLine(commandFile);
    // The line stands after the prompt as if typed there.
    m_io.out << MaskCommandLineEcho(line) << "\n";
    m_io.out.flush();
    // Splits the line as read, not the masked echo, so the parser gets the real passwords.
    words = SplitCommandLine(line);
    return true;
}

// Overwrites the values in argv itself, so they must have been copied before this is called. "-pwd
// abc" becomes "-pwd ***"; a switch in last place has no value and is left alone.
void ScrubPasswordArguments(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (EqualsNoCase(argv[i], "-pwd") || EqualsNoCase(argv[i], "-ppwd")) {
            char* value = argv[++i];
            std::memset(value, '*', std::strlen(value));
        }
    }
}

}  // namespace qst
