// QSTVCmd, the console client: one command per run, an interactive prompt, or commands
// read from a file that another process keeps appending to.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CancelWatcher.h"
#include "cli/CmdDrivers.h"
#include "cli/ConsoleShell.h"

int main(int argc, char** argv) {
    if (!qst::InstallConsoleSignalHandlers()) {
        std::cout << "Could not set control handler.\n";
    }
    const std::vector<std::string> args(argv, argv + argc);
    // The copy above is what the parser reads; process listings need not show passwords.
    qst::ScrubPasswordArguments(argc, argv);

    qst::CConsoleIo io{std::cin, std::cout, std::cerr};
    qst::CCmdDrivers drivers(io);
    qst::CConsoleShell shell(io, drivers, STDIN_FILENO);
    drivers.SetInputGuard(&shell.InputGuard());
    const int status = shell.Run(args);
    std::cout.flush();
    return status;
}
